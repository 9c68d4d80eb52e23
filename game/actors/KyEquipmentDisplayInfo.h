#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

// One piece of equipment shown on a character clip: the attachment (a
// library export when the named-clip flag is set, else an instance name), the
// frame it shows, and whether it is hidden or runs its "perpetual" child.
// "SetEquipmentDisplayInfo" carries one by value.
struct KyEquipmentDisplayInfo
{
    KyStringFixed<64> attachmentName;
    uint8_t useNamedClip = 0;
    uint8_t hidden = 0;
    uint8_t perpetual = 0;
    uint8_t frame = 0;
};
