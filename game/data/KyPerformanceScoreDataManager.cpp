/*
 * Takes the parsed performance score data, trims it and answers lookups in it. SetData stores a
 * copy, cuts long reward sets, counts the distinct guns and finally publishes the two score
 * factors, which live outside the manager and are shared by its instances. The reward item helpers
 * translate between type words and numbers and compare two items without touching that state.
 */
#include "game/data/KyPerformanceScoreDataManager.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/core/KyLog.h"

namespace
{
// The index is the KyPerformanceRewardType value, so the order must follow the enum: "boost" at
// index 4 is kPerformanceRewardBoost.
constexpr const char* kPerformanceRewardTypeNames[] = {"slot",           "gun",        "hat",     "palette",
                                                       "boost",          "relic",      "rewardset",
                                                       "mothershipcoin", "lunchmoney", "lootbox", "lootboxitem"};
constexpr int32_t kPerformanceRewardTypeCount =
    static_cast<int32_t>(sizeof(kPerformanceRewardTypeNames) / sizeof(kPerformanceRewardTypeNames[0]));
}  // namespace

const char* KyPerformanceRewardItem::GetTypeName(int32_t type)
{
    return type >= 0 && type < kPerformanceRewardTypeCount ? kPerformanceRewardTypeNames[type] : "";
}

int32_t KyPerformanceRewardItem::GetTypeFromName(const char* name)
{
    if (name == nullptr)
        return kPerformanceRewardInvalid;
    for (int32_t i = 0; i < kPerformanceRewardTypeCount; ++i)
        if (std::strcmp(kPerformanceRewardTypeNames[i], name) == 0)
            return i;
    return kPerformanceRewardInvalid;
}

bool KyPerformanceRewardItem::IsSameItem(const KyPerformanceRewardItem& a, const KyPerformanceRewardItem& b)
{
    if (a.type != b.type)
        return false;
    switch (a.type)
    {
    case kPerformanceRewardSlot:
    case kPerformanceRewardGun:
    case kPerformanceRewardPalette:
    case kPerformanceRewardRelic:
        return std::strcmp(a.id.CStr(), b.id.CStr()) == 0;
    case kPerformanceRewardHat:
        return a.numberId == b.numberId;
    case kPerformanceRewardBoost:
        return a.idHash == b.idHash;
    // Reward sets, currencies and invalid types do not match, not even an item compared with
    // itself.
    default:
        return false;
    }
}

void KyPerformanceScoreDataManager::SetData(const KyPerformanceScoreData& data)
{
    m_data = data;
    for (KyPerformanceRewardSet& set : m_data.rewardSets)
    {
        if (set.items.size() <= kMaxRewardSetItems)
            continue;
        KyLog(kLogWarning, g_logChannelDefault, "KyPerformanceScoreDataManager::SetData",
              "Reward set 0x%x has %u items; only the first %u are given.", set.idHash,
              static_cast<uint32_t>(set.items.size()), kMaxRewardSetItems);
        set.items.resize(kMaxRewardSetItems);
    }
    // Counting comes after the cut, so a gun found only past the limit is left out. A gun in
    // several sets counts once: sets with guns A, B and B, C give 3.
    std::vector<uint32_t> guns;
    guns.reserve(32);
    for (const KyPerformanceRewardSet& set : m_data.rewardSets)
        for (const KyPerformanceRewardItem& item : set.items)
            if (item.type == kPerformanceRewardGun && std::find(guns.begin(), guns.end(), item.idHash) == guns.end())
                guns.push_back(item.idHash);
    m_gunRewardCount = static_cast<uint32_t>(guns.size());
    SetScoreFactor(1, m_data.permaDeathMultiplier);
    SetScoreFactor(0, m_data.permaKeepMultiplier);
}

namespace
{
// Atomic because the loader thread writes while the game thread may read. The two stores in
// SetData are separate, so a reader between them can see one new factor and one old.
std::atomic<double> g_performanceScoreFactors[2] = {1.0, 1.0};
}

void KyPerformanceScoreDataManager::SetScoreFactor(int32_t index, float value)
{
    if (index == 0 || index == 1)
        g_performanceScoreFactors[index].store(static_cast<double>(value));
}

double KyPerformanceScoreDataManager::GetScoreFactor(int32_t index)
{
    return index == 0 || index == 1 ? g_performanceScoreFactors[index].load() : 1.0;
}

// With duplicate hashes the first set wins. The pointer leads into m_data, so the next SetData can
// leave it dangling.
const KyPerformanceRewardSet* KyPerformanceScoreDataManager::FindRewardSet(uint32_t idHash) const
{
    for (const KyPerformanceRewardSet& set : m_data.rewardSets)
        if (set.idHash == idHash)
            return &set;
    return nullptr;
}
