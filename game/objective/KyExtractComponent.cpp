#include "game/objective/KyExtractComponent.h"

#include <cmath>

#include "game/objective/KyObjectiveLevel_local.h"

namespace
{
KyExtractComponent* g_currentExtractComponent = nullptr;

// The current beam box when it is valid, else null.
const Math::KyAABB* ExtractCurrentBox()
{
    if (g_currentExtractComponent == nullptr || !g_currentExtractComponent->GetBeamBox().m_valid)
        return nullptr;
    return &g_currentExtractComponent->GetBeamBox();
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyExtractComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyExtractComponent::Create() { return new (std::nothrow) KyExtractComponent(); }

KyComponentBase* KyExtractComponent::Clone(const KyComponentBase* source)
{
    return KyPlaceholderComponent::CloneAs<KyExtractComponent>(source);
}

KyExtractComponent::~KyExtractComponent()
{
    if (g_currentExtractComponent == this)
        g_currentExtractComponent = nullptr;
}

void KyExtractComponent::PostInitialize()
{
    KyPlaceholderComponent::PostInitialize();
    g_currentExtractComponent = this;
}

void KyExtractComponent::RemoveEntity()
{
    g_currentExtractComponent = nullptr;
    KyPlaceholderComponent::RemoveEntity();
}

KyExtractComponent* KyExtractComponent::GetCurrent() { return g_currentExtractComponent; }
void KyExtractComponent::SetCurrent(KyExtractComponent* component) { g_currentExtractComponent = component; }

bool KyExtractComponent::IsInsideExtractZone(const Math::KyVector2& point)
{
    const Math::KyAABB* box = ExtractCurrentBox();
    return box != nullptr && box->Contains(point);
}

bool KyExtractComponent::IsNearExtractZone(const Math::KyVector2& point, float distance)
{
    const Math::KyAABB* box = ExtractCurrentBox();
    if (box == nullptr)
        return false;
    const float centre = (box->m_minX + box->m_maxX) * 0.5f;
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    const float horizontal = range != nullptr && range->m_right > range->m_left
                                 ? KyMathUtils::WrappedDistance(point.x, centre, range->m_left, range->m_right)
                                 : std::fabs(point.x - centre);
    return distance >= horizontal;
}

void KyExtractComponent::PushOutOfExtractZone(Math::KyVector2& point, float distance)
{
    if (!IsNearExtractZone(point, distance))
        return;
    const Math::KyAABB* box = ExtractCurrentBox();
    const float centre = (box->m_minX + box->m_maxX) * 0.5f;
    point.x = point.x < centre ? centre - distance : centre + distance;
}
