#include "game/online/KyCurrentLevelRange.h"

namespace
{
const KyLevelRange* g_currentLevelRange = nullptr;
}  // namespace

namespace KyLevelUtils
{
void SetCurrentLevelRange(const KyLevelRange* range) { g_currentLevelRange = range; }
const KyLevelRange* GetLevelRange() { return g_currentLevelRange; }
}  // namespace KyLevelUtils
