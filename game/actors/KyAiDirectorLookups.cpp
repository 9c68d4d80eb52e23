// The AI director settings lookups that depend on the game's play mode and
// hashed names; they live here because the play mode is a gameplay service.
#include <algorithm>

#include "game/data/KyAiDirectorSettings.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"

namespace
{
constexpr uint32_t kPlayModeTradeShow = 1;

// Without a query service the answer is false, so the normal values apply.
bool IsTradeShow()
{
    const KyGameplayQueries* queries = KyGameServices::Get().m_gameplayQueries;
    return queries != nullptr && queries->GetPlayMode() == kPlayModeTradeShow;
}

bool Contains(const std::vector<KyHash>& hashes, const KyStringFixed<64>& name)
{
    return std::find(hashes.begin(), hashes.end(), KyHash(name.CStr())) != hashes.end();
}
}  // namespace

const KyAiEnemyCategory* KyAiDirectorSettings::FindEnemy(const char* name) const
{
    // The wanted name is hashed once, before the loop. A name that hashes to kInvalid stops here,
    // so it can't match a category whose own name hashes to kInvalid too.
    const uint32_t key = KyHash::Compute(name);
    if (key == KyHash::kInvalid)
        return nullptr;
    for (const KyAiEnemyCategory& enemy : categories)
        if (KyHash::Compute(enemy.name.CStr()) == key)
            return &enemy;
    return nullptr;
}

int32_t KyAiEnemyCategory::GetPerformanceRequired() const
{
    // Unlike the time threshold, this value has no fallback: in the trade show it is used even
    // when negative.
    return static_cast<int32_t>(IsTradeShow() ? tradeshowperformancerequired : performancerequired);
}

int32_t KyAiAggressionLevel::GetTimeThreshold() const
{
    // With a trade-show threshold of -1 and a normal one of 30 the trade show gets 30; a threshold
    // of 0 counts as set and gives 0.
    return IsTradeShow() && tradeshowtimethreshold >= 0 ? tradeshowtimethreshold : timethreshold;
}

bool KyAiDirectorSettings::SpawnRuleHasCategory(const std::vector<KyHash>& categoryHashes,
                                                const char* ruleName) const
{
    const uint32_t key = KyHash::Compute(ruleName);
    if (key == KyHash::kInvalid)
        return false;
    // The first rule of that name decides; a later one with the same name is not looked at.
    const auto rule = std::find_if(spawnrules.begin(), spawnrules.end(),
                                   [key](const KyAiSpawnRule& r) { return KyHash::Compute(r.name.CStr()) == key; });
    if (rule == spawnrules.end())
        return false;
    // A category text that is set settles the answer: when it is not among the hashes, the
    // instances are not tried.
    if (!rule->category.IsEmpty())
        return Contains(categoryHashes, rule->category);
    return std::any_of(rule->instances.begin(), rule->instances.end(),
                       [&](const KyAiSpawnRuleInstance& instance) { return Contains(categoryHashes, instance.category); });
}
