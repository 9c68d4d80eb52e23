#pragma once

#include <cstdint>

#include "engine/core/KyRandomRange.h"
#include "engine/entity/KyEntityHandle.h"

// The records of the positional marker messages ("RequestMarkers",
// "GetRequestedPositionalMarkers", "GetPositionalMarkers"), which the marker
// manager answers and the entities that want ground markers send.

// One marker as callers see it: a requested position (id = request id, no
// entity) or a spawned marker (id -1, its entity).
struct KyPositionalMarkerInstanceData
{
    int32_t id = -1;
    KyEntityHandle handle;
    float x = 0.0f;
    float y = 0.0f;
    uint32_t reserved = 0;
    uint8_t reservedByte = 0;
};

// The argument of "RequestMarkers": count positions, the first one spacing
// beyond the first offset from the owner, each further one spacing further.
struct KyRequestPositionalMarkersData
{
    uint32_t count = 0;
    KyRandomRange firstOffset;
    KyRandomRange spacing;
    bool leftward = false;
};
