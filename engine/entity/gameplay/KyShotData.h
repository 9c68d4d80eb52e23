#pragma once

#include <cstdint>
#include <vector>

// The tail of the armory's description of one shot: the values a gun's
// defaults fill when the shot leaves them unset. Placeholder: only these
// members; the armory issue adds the rest of the description in front of them.
struct KyShotData
{
    static constexpr int32_t kSingleCount = 6;
    static constexpr int32_t kBlockCount = 16;  // four groups of four
    static constexpr int32_t kGroupCount = 4;

    // Unset while below 0.
    float singles[kSingleCount] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    // Unset while the first value is not above 0.
    float block[kBlockCount] = {};
    // Unset while the first value is not above 0; filled scaled.
    float group[kGroupCount] = {};

    // Fills the unset values from the gun's defaults: the group as the
    // defaults' group times the scale, the block as a copy, each single
    // value on its own.
    void ApplyDefaults(float scale, const KyShotData& defaults);
};

// One modifier of a shot: a stat name hash and its value.
struct KyShotModifier
{
    uint32_t stat = 0;
    float value = 0.0f;
};

// The modifiers that change a gun's shots, with four running values.
struct KyShotModifierList
{
    std::vector<KyShotModifier> modifiers;
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
