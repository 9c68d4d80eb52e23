#pragma once

#include <cstdint>

// A colour transform: each channel (R, G, B, A) is multiplied by its multiplier
// and offset by its additive term. Identity: multipliers 1, additive terms 0.
struct KyColorTransform
{
    float m_multiply[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_add[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    static KyColorTransform Identity() { return KyColorTransform(); }

    // The child's transform seen through its parent's, per channel: multiplier
    // = child x parent clamped to [0, 1]; additive term = child add x parent
    // multiplier + parent add, clamped to [-1, 1].
    static KyColorTransform Multiply(const KyColorTransform& child, const KyColorTransform& parent);

    // Multipliers from a packed 0xRRGGBBAA colour (each byte / 255), additive terms 0.
    static KyColorTransform FromRGBA32(uint32_t rgba);

    // A packed 0xRRGGBBAA colour with each channel scaled by its multiplier
    // (the additive terms are not applied), rounded back to 8 bits.
    uint32_t MultiplyRGBA32(uint32_t rgba) const;

    bool IsIdentity() const;

    bool operator==(const KyColorTransform& other) const;
    bool operator!=(const KyColorTransform& other) const { return !(*this == other); }
};
