#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

struct KyGunData;

namespace KyArmoryUtils
{
// The loaded design's definition of the gun of that name (null when none, for
// an empty name or before the design is loaded). Declared apart from the
// armory's other utilities so that the few places that only look a gun up
// need neither the armory library nor the utilities' heavier header.
const KyGunData* FindDesignGun(const char* name);
// The clip and frame that show the gun of that name in menus; false without one.
bool FindDesignGunDisplay(const char* name, KyStringFixed<64>& clip, uint32_t& frame);
}  // namespace KyArmoryUtils
