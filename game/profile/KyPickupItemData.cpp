/*
 * Packs a pickup record into its 31-byte buffer and restores it from one. Both directions share
 * one layout: event at 0, vacuum flag at 1, 32-bit words at 2, 6 and 10, the UUID bytes at 14 and
 * their validity at 30. A field moved in one method must move in the other, and kWireSize must
 * still cover the last offset.
 */
#include "game/profile/KyPickupItemData.h"

#include <algorithm>
#include <cstring>

namespace
{
void PickupWireWrite32(uint8_t* out, uint32_t value)
{
    for (int32_t i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t PickupWireRead32(const uint8_t* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}
}  // namespace

void KyPickupItemData::ToStream(uint8_t (&out)[kWireSize]) const
{
    // An event of 300 goes out as 127 and reads back as 127; -1 goes out as 0xFF, and the signed
    // cast in FromStream restores -1.
    out[0] = static_cast<uint8_t>(static_cast<int8_t>(std::clamp(m_event, -128, 127)));
    out[1] = m_vacuumOnExtract ? 1 : 0;
    PickupWireWrite32(out + 2, m_perfLevel);
    PickupWireWrite32(out + 6, static_cast<uint32_t>(m_deltaTier));
    uint32_t boost = 0;
    // The float travels as its bit pattern, so it takes the same byte order as the integers and
    // loses no precision.
    std::memcpy(&boost, &m_deltaBoost, sizeof(boost));
    PickupWireWrite32(out + 10, boost);
    std::memcpy(out + 14, m_uuid.m_data, 16);
    out[30] = m_uuid.IsValid() ? 1 : 0;
}

bool KyPickupItemData::FromStream(const uint8_t* in, size_t size)
{
    if (in == nullptr || size < kWireSize)
        return false;
    m_event = static_cast<int8_t>(in[0]);
    m_vacuumOnExtract = in[1] != 0;
    m_perfLevel = PickupWireRead32(in + 2);
    m_deltaTier = static_cast<int32_t>(PickupWireRead32(in + 6));
    const uint32_t boost = PickupWireRead32(in + 10);
    std::memcpy(&m_deltaBoost, &boost, sizeof(boost));
    std::memcpy(m_uuid.m_data, in + 14, 16);
    m_uuid.m_valid = in[30] != 0;
    return true;
}
