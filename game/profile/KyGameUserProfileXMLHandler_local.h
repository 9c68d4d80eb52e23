#pragma once

// What the profile document's source files share: one class split by the
// groups it writes, reading the profile record through here.
#include "game/profile/KyGameUserProfile.h"
