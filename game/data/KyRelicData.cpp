/*
 * Turns a relic's ability word into its type number by a linear search.
 */
#include "game/data/KyRelicData.h"

#include <cstring>

namespace KyRelicUtils
{
void GetAbilityTypeFromString(const char* text, int32_t& type)
{
    // A word's index is the stored type, so the order must follow KyRelicAbilityType: "leapkill"
    // at index 3 is kRelicAbilityLeapKill.
    static const char* const kNames[] = {"grenade", "fly", "pose", "leapkill", "weaponswap", "modapplication",
                                         "spawnassist"};
    if (text == nullptr)
        return;
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(kNames) / sizeof(kNames[0])); ++i)
    {
        if (std::strcmp(kNames[i], text) == 0)
        {
            type = i;
            return;
        }
    }
}
}  // namespace KyRelicUtils

void KyRelicData::SetActiveAbilityTypeFromString(const char* text)
{
    KyRelicUtils::GetAbilityTypeFromString(text, m_activeAbilityType);
}
