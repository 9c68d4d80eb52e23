#pragma once

// The heavy records the bosses' own sources share (the director's spawn
// request), read through this one header so that the widely included spawn
// message header stays within its includer budget.
#include "engine/entity/messages/KySpawnMessage.h"
