/*
 * Combines colour transforms down a parent chain and converts them from and onto packed colours,
 * with channel 0 in the highest byte.
 */
#include "engine/render/KyColorTransform.h"

#include <algorithm>

KyColorTransform KyColorTransform::Multiply(const KyColorTransform& child, const KyColorTransform& parent)
{
    KyColorTransform result;
    for (int channel = 0; channel < 4; ++channel)
    {
        result.m_multiply[channel] = std::clamp(child.m_multiply[channel] * parent.m_multiply[channel], 0.0f, 1.0f);
        // The child's offset is scaled by the parent before the parent's own is added, so argument
        // order matters: 0.2 * 0.5 + 0.1 = 0.2.
        result.m_add[channel] =
            std::clamp(child.m_add[channel] * parent.m_multiply[channel] + parent.m_add[channel], -1.0f, 1.0f);
    }
    return result;
}

KyColorTransform KyColorTransform::FromRGBA32(uint32_t rgba)
{
    KyColorTransform result;
    for (int channel = 0; channel < 4; ++channel)
        result.m_multiply[channel] = static_cast<float>((rgba >> (24 - 8 * channel)) & 0xFFu) / 255.0f;
    return result;
}

uint32_t KyColorTransform::MultiplyRGBA32(uint32_t rgba) const
{
    uint32_t result = 0;
    for (int channel = 0; channel < 4; ++channel)
    {
        const int shift = 24 - 8 * channel;
        const float value = static_cast<float>((rgba >> shift) & 0xFFu) * std::clamp(m_multiply[channel], 0.0f, 1.0f);
        // Adding 0.5 rounds to nearest: 255 * 0.5 = 127.5 becomes 128. The clamped multiplier
        // keeps the value within 255, so no bits spill into the next channel.
        result |= static_cast<uint32_t>(value + 0.5f) << shift;
    }
    return result;
}

bool KyColorTransform::IsIdentity() const { return *this == KyColorTransform(); }

bool KyColorTransform::operator==(const KyColorTransform& other) const
{
    for (int channel = 0; channel < 4; ++channel)
    {
        // Exact comparison, without tolerance; a NaN makes a transform unequal even to itself.
        if (m_multiply[channel] != other.m_multiply[channel] || m_add[channel] != other.m_add[channel])
            return false;
    }
    return true;
}
