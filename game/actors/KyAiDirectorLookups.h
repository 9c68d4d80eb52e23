#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyHash.h"
#include "game/data/KyAiDirectorSettings.h"

// Lookups over the AI director settings. Names are matched by their KyHash,
// so letter case and slash direction do not matter. In play mode 1 (the
// trade show) the trade-show values apply.
namespace KyAiDirectorLookups
{
// The first enemy category of that name, or null.
const KyAiEnemyCategory* FindEnemy(const KyAiDirectorSettings& settings, const char* name);
// "tradeshowperformancerequired" in play mode 1, else "performancerequired".
int32_t GetPerformanceRequired(const KyAiEnemyCategory& enemy);
// "tradeshowtimethreshold" in play mode 1 when it is 0 or more, else "timethreshold".
int32_t GetTimeThreshold(const KyAiAggressionLevel& level);
// Whether the named rule spawns one of the categories: by its "category" text
// when that is set, else by any of its category instances.
bool SpawnRuleHasCategory(const KyAiDirectorSettings& settings, const std::vector<KyHash>& categories,
                          const char* ruleName);
}  // namespace KyAiDirectorLookups
