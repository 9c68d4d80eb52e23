#pragma once

#include <cstdint>

// A relic's definition. Placeholder: holds the active-ability type that the
// relic library reader sets; the rest of the relic record comes with the loot
// and inventory issue.
struct KyRelicData
{
    enum ActiveAbilityType : int32_t
    {
        kAbilityGrenade = 0,
        kAbilityFly = 1,
        kAbilityPose = 2,
        kAbilityLeapKill = 3,
        kAbilityWeaponSwap = 4,
        kAbilityModApplication = 5,
        kAbilitySpawnAssist = 6,
    };

    int32_t m_activeAbilityType = kAbilityGrenade;

    // The type of the matching name (case-sensitive); an unknown name leaves
    // the type unchanged.
    void SetActiveAbilityTypeFromString(const char* text);
};
