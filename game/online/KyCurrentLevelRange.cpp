#include "game/online/KyCurrentLevelRange.h"

namespace
{
const KyLevelRange* g_currentLevelRange = nullptr;
float g_levelPlayTime = 0.0f;
}  // namespace

namespace KyLevelUtils
{
void SetCurrentLevelRange(const KyLevelRange* range) { g_currentLevelRange = range; }
const KyLevelRange* GetLevelRange() { return g_currentLevelRange; }
void SetLevelPlayTime(float seconds) { g_levelPlayTime = seconds; }
float GetLevelPlayTime() { return g_levelPlayTime; }
}  // namespace KyLevelUtils
