/*
 * Maps an ability name to its enum value by its position in a table; null or unmatched text keeps
 * the current type.
 */
#include "game/profile/KyRelicData.h"

#include <cstring>

void KyRelicData::SetActiveAbilityTypeFromString(const char* text)
{
    // The index is stored as the type, so this order must match ActiveAbilityType: "leapkill" is
    // at index 3, which is kAbilityLeapKill.
    static const char* const kNames[] = {"grenade", "fly", "pose", "leapkill", "weaponswap", "modapplication",
                                         "spawnassist"};
    if (text == nullptr)
        return;
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(kNames) / sizeof(kNames[0])); ++i)
    {
        if (std::strcmp(kNames[i], text) == 0)
        {
            m_activeAbilityType = i;
            return;
        }
    }
}
