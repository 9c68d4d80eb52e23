#include "game/level/KyLevelUtils.h"

#include <algorithm>
#include <cmath>

#include "game/actors/KyGameServices.h"

namespace KyLevelUtils
{
const KyLevelRange* GetLevelRange() { return KyGameServices::Get().m_levelRange; }
}  // namespace KyLevelUtils

namespace KyMathUtils
{
float WrappedDistance(float a, float b, float minimum, float maximum)
{
    const float direct = std::fabs(a - b);
    const float width = maximum - minimum;
    if (!(width > 0.0f))
        return direct;
    const float within = std::fmod(direct, width);
    return std::min(within, width - within);
}
}  // namespace KyMathUtils
