#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

// How one piece of equipment (a hat, a gun) shows on a character clip: which
// nested clip, on which frame, shown or hidden. The equipment display
// component keeps a list of these; "SetEquipmentDisplayInfo" carries one.
struct KyEquipmentDisplayData
{
    KyStringFixed<64> attachmentName;  // a library symbol when useNamedClip, else an instance name
    uint8_t useNamedClip = 0;
    uint8_t hidden = 0;
    uint8_t perpetual = 0;  // start the clip's "perpetual" child
    uint8_t frame = 0;      // 0: the last frame
};
