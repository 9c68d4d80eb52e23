/*
 * Installs a new set of performance data and derives the count of distinct gun rewards and the
 * profiles' two score factors from it; a separate lookup turns reward type words into numbers.
 */
#include "game/profile/KyPerformanceScoreDataManager.h"

#include <algorithm>
#include <cstring>

#include "game/profile/KyGameUserProfile.h"

void KyPerformanceScoreDataManager::SetData(const KyPerformanceScoreData& data)
{
    m_data = data;
    std::vector<uint32_t> guns;
    // A gun counts once however often the sets name it: sets {A, B} and {B, C} give 3. Guns in
    // rewardLevelItems are not counted.
    for (const KyPerformanceRewardSet& set : m_data.rewardSets)
        for (const KyPerformanceRewardItem& item : set.items)
            if (item.type == kPerformanceRewardGun && std::find(guns.begin(), guns.end(), item.idHash) == guns.end())
                guns.push_back(item.idHash);
    m_gunRewardCount = static_cast<uint32_t>(guns.size());
    KyGameUserProfile::SetPerformanceScoreFactor(1, m_data.permaDeathMultiplier);
    KyGameUserProfile::SetPerformanceScoreFactor(0, m_data.permaKeepMultiplier);
}

namespace KyPerformanceScoreDataUtils
{
int32_t GetRewardTypeFromString(const char* text)
{
    static const char* const kWords[] = {"slot",       "gun",     "hat",        "palette",
                                         "boost",      "relic",   "rewardset",  "mothershipcoin",
                                         "lunchmoney", "lootbox", "lootboxitem"};
    if (text == nullptr)
        return kPerformanceRewardInvalid;
    // The position in the list is the answer ("gun" gives 1), so reordering the words changes the
    // types.
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(kWords) / sizeof(kWords[0])); ++i)
        if (std::strcmp(kWords[i], text) == 0)
            return i;
    return kPerformanceRewardInvalid;
}
}  // namespace KyPerformanceScoreDataUtils
