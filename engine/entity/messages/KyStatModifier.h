#pragma once

#include <cstdint>

// One stat modifier of the design data: a stat (the KyHash of its name, such
// as "deltahealthregenrate") changed by a value that is a float or a signed
// integer, as the stat's metadata says. The stat-modifier messages pass it by
// const pointer; the design-data readers fill it.
struct KyStatModifier
{
    uint32_t stat = 0xFFFFFFFFu;
    union
    {
        float f;
        int32_t i;
    } value{0.0f};

    float GetFloat() const { return value.f; }
    int32_t GetInt() const { return value.i; }
    void SetFloat(float v) { value.f = v; }
    void SetInt(int32_t v) { value.i = v; }

    // These two need the stat metadata of the game's design data and are
    // defined with its readers (game/data/KyStatModifier.cpp).
    // out = from blended towards to by factor (clamped to [0, 1]); integers
    // round half away from zero. False for different or unknown stats and for
    // stats that are neither float nor integer.
    static bool Interpolate(const KyStatModifier& from, const KyStatModifier& to, KyStatModifier& out, float factor);
    // Sets the value to 0 for a known float or integer stat.
    static bool ClearValue(KyStatModifier& entry);
    // The stat's value type in the metadata: 0 float, 1 integer, -1 unknown
    // (or no metadata loaded).
    static int32_t GetParamType(uint32_t stat);
};
