/*
 * Holds a borrowed pointer to the current range and the play time in file-level variables, and
 * checks points against that range one axis at a time.
 */
#include "game/online/KyCurrentLevelRange.h"

#include <algorithm>
#include <cmath>

namespace
{
// Not owned: each bounds check reads through it, so the range must stay alive until another or
// null is set.
const KyLevelRange* g_currentLevelRange = nullptr;
float g_levelPlayTime = 0.0f;
constexpr float kFarBeyondAnyLevel = 1.0e6f;
}  // namespace

namespace KyLevelUtils
{
void SetCurrentLevelRange(const KyLevelRange* range) { g_currentLevelRange = range; }
const KyLevelRange* GetLevelRange() { return g_currentLevelRange; }
bool IsWithinLevelBounds(float x, float y)
{
    // Written so that a value that is no number fails every comparison.
    if (!(std::fabs(x) <= kFarBeyondAnyLevel) || !(std::fabs(y) <= kFarBeyondAnyLevel))
        return false;
    const KyLevelRange* range = g_currentLevelRange;
    if (range == nullptr)
        return true;
    if (range->m_right > range->m_left)
    {
        // With left 0, right 100 and m_width 120 the slack is 120, so x passes from -120 to 220.
        const float slack = std::max(range->m_width, range->m_right - range->m_left);
        if (!(x >= range->m_left - slack && x <= range->m_right + slack))
            return false;
    }
    if (range->m_bottom > range->m_top)
    {
        // Top -10 and bottom 50 give slack 60, so y passes from -70 to 110.
        const float slack = range->m_bottom - range->m_top;
        if (!(y >= range->m_top - slack && y <= range->m_bottom + slack))
            return false;
    }
    return true;
}

void SetLevelPlayTime(float seconds) { g_levelPlayTime = seconds; }
float GetLevelPlayTime() { return g_levelPlayTime; }
}  // namespace KyLevelUtils
