#pragma once

// For the level components that send or read hits (props, hazards, spawners):
// the damage message, read through this one header so that its heavy list
// types stay out of the many files that include the damage message's readers.
#include "game/online/KyDamageMessage.h"
