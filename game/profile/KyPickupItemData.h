#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/KyUuid.h"

// What a loot pickup gives: the loot's performance level, tier and boost
// offsets, its identity and the drop event whose table turns it into an item,
// and whether it asks to be drawn into the extraction beam. Copied whole; the
// pickup replicates it in a 31-byte little-endian wire form.
struct KyPickupItemData
{
    static constexpr size_t kWireSize = 31;

    uint32_t m_perfLevel = 0;
    int32_t m_deltaTier = 0;
    float m_deltaBoost = 0.0f;
    KyUuid m_uuid;
    int32_t m_event = -1;
    bool m_vacuumOnExtract = false;

    // The event is clamped to a signed byte.
    void ToStream(uint8_t (&out)[kWireSize]) const;
    // False (record unchanged) when fewer than kWireSize bytes are given.
    bool FromStream(const uint8_t* in, size_t size);
};
