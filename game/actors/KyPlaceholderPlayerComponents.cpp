#include "game/actors/KyPlaceholderPlayerComponents.h"

#include <cmath>

KY_DEFINE_PLACEHOLDER_COMPONENT(KyArmoryComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyBeamWeaponComponent, KyComponentBase)

float KyArmoryComponent::GetAbsoluteRatio(const tRatioPair& pair)
{
    if (pair.first == 0.0f)
        return 0.0f;
    return std::fabs(pair.second / pair.first);
}
