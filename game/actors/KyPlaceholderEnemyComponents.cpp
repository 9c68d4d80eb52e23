/*
 * Keeps the list of active FBI vans and defines the placeholder components of the enemies. Vans
 * enter and leave the list through RegisterActiveVan and UnregisterActiveVan, which compare
 * handles by index. The two queries walk the same list in registration order and skip handles that
 * are no longer valid, so a van that has gone does not disturb them while it is still listed.
 */
#include "game/actors/KyPlaceholderEnemyComponents.h"

#include <algorithm>
#include <vector>

#include "engine/entity/KyEntity.h"

namespace
{
// The one list shared by the four van functions. As a function-local static it is built on first
// use, so it does not depend on the initialization order of other files.
std::vector<KyEntityHandle>& ActiveVans()
{
    static std::vector<KyEntityHandle> vans;
    return vans;
}
}  // namespace

// Returns the earliest registered van that is still valid, or a default handle when there is none.
KyEntityHandle KyFbiVanStateMachineComponent::GetFirstActiveVan()
{
    for (const KyEntityHandle& van : ActiveVans())
        if (van.IsValid())
            return van;
    return KyEntityHandle();
}

// Tests whether a valid van lies within 4 units of the point, measured on x and y only; height
// plays no part.
bool KyFbiVanStateMachineComponent::IsNearActiveVan(const Math::KyVector2& point)
{
    // The handle has to be valid and also resolve to an entity before its position is read.
    for (const KyEntityHandle& van : ActiveVans())
        if (const KyEntity* entity = van.IsValid() ? van.Get() : nullptr)
        {
            const float dx = entity->GetPosition().x - point.x;
            const float dy = entity->GetPosition().y - point.y;
            // Compares squared distances, which saves the square root; 16 is 4 squared and the
            // edge counts as near. Offsets of 3 and 2 give 13 and pass, 3 and 3 give 18 and fail.
            if (dx * dx + dy * dy <= 16.0f)
                return true;
        }
    return false;
}

// Registering a van twice leaves one element, so a single unregister is enough to remove it.
void KyFbiVanStateMachineComponent::RegisterActiveVan(const KyEntityHandle& van)
{
    std::vector<KyEntityHandle>& vans = ActiveVans();
    if (std::none_of(vans.begin(), vans.end(), [&](const KyEntityHandle& h) { return h.GetIndex() == van.GetIndex(); }))
        vans.push_back(van);
}

// Removes the van and keeps the others in order, which GetFirstActiveVan relies on; a van that is
// not listed changes nothing.
void KyFbiVanStateMachineComponent::UnregisterActiveVan(const KyEntityHandle& van)
{
    std::vector<KyEntityHandle>& vans = ActiveVans();
    vans.erase(std::remove_if(vans.begin(), vans.end(),
                              [&](const KyEntityHandle& h) { return h.GetIndex() == van.GetIndex(); }),
               vans.end());
}

KY_DEFINE_PLACEHOLDER_COMPONENT(KyFbiAiComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyFbiBulldogzerAiComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyFbiHackerAiComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyFbiJetpackAiComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyFbiMiniMechStateMachineComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyFbiShieldGuyAiComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyFbiSkyVanAiComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyFbiSkyVanStateMachineComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyFbiSniperAiComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyFbiStateMachineComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyFbiSurfMissileStateMachineComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyFbiVanAiComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyFbiVanStateMachineComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyBombardStateMachineComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyDigestorAiComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyDigestorStateMachineComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyDroneAiComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyDroneStateMachineComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyFlyBotAiComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyFlyBotStateMachineComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyFrogBotAiComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyFrogBotStateMachineComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyHunterAiComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyHunterStateMachineComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyInchwormAiComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyInchwormStateMachineComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyKeyBotAiComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyKeyBotStateMachineComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyMiniWaspStateMachineComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KySpiderbotAiComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KySpiderbotStateMachineComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyTurretAiComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyTurretStateMachineComponent, KyComponentBase)
