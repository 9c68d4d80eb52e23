#pragma once

// The compass update that the level's marker components broadcast, read here
// so that the compass message keeps its own includer count.
#include "engine/entity/messages/KyCompassMessage.h"
