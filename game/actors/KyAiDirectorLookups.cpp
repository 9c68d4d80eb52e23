#include "game/actors/KyAiDirectorLookups.h"

#include <algorithm>

#include "game/actors/KyGameServices.h"
#include "game/actors/KyGameplayQueries.h"

namespace
{
constexpr uint32_t kPlayModeTradeShow = 1;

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

namespace KyAiDirectorLookups
{
const KyAiEnemyCategory* FindEnemy(const KyAiDirectorSettings& settings, const char* name)
{
    const uint32_t key = KyHash::Compute(name);
    if (key == KyHash::kInvalid)
        return nullptr;
    for (const KyAiEnemyCategory& enemy : settings.categories)
        if (KyHash::Compute(enemy.name.CStr()) == key)
            return &enemy;
    return nullptr;
}

int32_t GetPerformanceRequired(const KyAiEnemyCategory& enemy)
{
    return static_cast<int32_t>(IsTradeShow() ? enemy.tradeshowperformancerequired : enemy.performancerequired);
}

int32_t GetTimeThreshold(const KyAiAggressionLevel& level)
{
    return IsTradeShow() && level.tradeshowtimethreshold >= 0 ? level.tradeshowtimethreshold : level.timethreshold;
}

bool SpawnRuleHasCategory(const KyAiDirectorSettings& settings, const std::vector<KyHash>& categories,
                          const char* ruleName)
{
    const uint32_t key = KyHash::Compute(ruleName);
    if (key == KyHash::kInvalid)
        return false;
    const auto rule = std::find_if(settings.spawnrules.begin(), settings.spawnrules.end(),
                                   [key](const KyAiSpawnRule& r) { return KyHash::Compute(r.name.CStr()) == key; });
    if (rule == settings.spawnrules.end())
        return false;
    if (!rule->category.IsEmpty())
        return Contains(categories, rule->category);
    return std::any_of(rule->instances.begin(), rule->instances.end(),
                       [&](const KyAiSpawnRuleInstance& instance) { return Contains(categories, instance.category); });
}
}  // namespace KyAiDirectorLookups
