/*
 * Sends ContinuePlatformTriggered once the trigger has stayed occupied by players for the stand
 * time, then destroys its entity. Trigger messages maintain the list of standing players, and
 * PostTick counts down while that list is not empty. Firing sets m_triggered, and the next
 * unpaused tick moves on to m_done and the destruction. Until then each unpaused tick refreshes a
 * compass marker, which RemoveEntity clears.
 */
#include "game/level/KyContinuePlatformComponent.h"

#include <algorithm>
#include <new>
#include <tinyxml2.h>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/level/KyLevelCompass_local.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KySerialize.h"
#include "game/level/KyLevelUtils.h"

namespace
{
constexpr uint32_t kCpPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kCpTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kCpTriggered = KyHash::Compute("ContinuePlatformTriggered");
}  // namespace

KY_DEFINE_TYPE_RECORD(KyContinuePlatformComponent, KyComponentBase::GetStaticType())

KyContinuePlatformComponent::KyContinuePlatformComponent(int32_t priority) : KyComponentBase(priority)
{
    // The countdown is driven by the subscribed PostTick message, not by the component's own tick.
    SetTickEnabled(false);
}

KyContinuePlatformComponent::~KyContinuePlatformComponent() = default;

KyComponentBase* KyContinuePlatformComponent::Create() { return new (std::nothrow) KyContinuePlatformComponent(); }

KyComponentBase* KyContinuePlatformComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    static_cast<KyContinuePlatformComponent*>(created)->m_standTime =
        static_cast<const KyContinuePlatformComponent*>(source)->m_standTime;
    return created;
}

bool KyContinuePlatformComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return false;
    KySerialize::FromXML(element->FirstChildElement("standtime"), m_standTime);
    return true;
}

void KyContinuePlatformComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), kCpPostTick);
}

// The marker is cleared first, while GetEntity can still supply the position that the broadcast
// needs.
void KyContinuePlatformComponent::RemoveEntity()
{
    if (GetEntity() != nullptr)
        BroadcastCompass(false);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), kCpPostTick);
    KyComponentBase::RemoveEntity();
}

// The bounds are computed only for an active marker; the clearing update sends the box as
// constructed.
void KyContinuePlatformComponent::BroadcastCompass(bool active)
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    const Math::KyVector3 position = entity->GetWorldPosition();
    KyBounds2D box;
    if (active)
        KyEntityUtils::GetGraphicBounds(entity, box);
    const uint32_t palette[2] = {0, 0};
    // Active: an off-screen marker in list 2; inactive: the clearing update.
    KyUpdateCompassMessage::Broadcast(2, 0, nullptr, active, false,
                                      active ? KyUpdateCompassMessage::kVisibilityOffScreen
                                             : KyUpdateCompassMessage::kVisibilityNever,
                                      false, position, box, Math::KyVector3(), palette, 0, nullptr);
}

// Any flag except kFlagLeft counts as standing, so a later event also lists a player whose entry
// was not recorded. Players are kept once each, by index, so a single leave removes them.
int32_t KyContinuePlatformComponent::OnTrigger(const KyEntityMessage& message)
{
    if (m_triggered || m_done)
        return kMsgResultNoMatch;
    const KyEntityHandle other = KyTriggerMessage::GetOtherHandle(message);
    if (!KyGameEntityUtils::IsPlayerEntity(other))
        return kMsgResultNoMatch;
    if (other.GetIndex() == 0 || KyEntityMgr::PeekInstance() == nullptr)
        return kMsgResultNotHandled;
    auto same = [&other](const KyEntityHandle& h) { return h.GetIndex() == other.GetIndex(); };
    auto found = std::find_if(m_standing.begin(), m_standing.end(), same);
    if (KyTriggerMessage::GetFlag(message) == KyTriggerMessage::kFlagLeft)
    {
        if (found != m_standing.end())
            m_standing.erase(found);
    }
    else if (found == m_standing.end())
        m_standing.push_back(other);
    return kMsgResultHandled;
}

int32_t KyContinuePlatformComponent::OnPostTick(float dt, bool paused)
{
    KyEntity* entity = GetEntity();
    if (paused || entity == nullptr || m_done)
        return kMsgResultNoMatch;
    // The destruction waits for the tick after firing. m_done is set before Destroy, so triggers
    // and ticks that arrive from then on are refused.
    if (m_triggered)
    {
        m_triggered = false;
        m_done = true;
        entity->Destroy();
        return kMsgResultNoMatch;
    }
    BroadcastCompass(true);
    // The full stand time is restored only on a tick with nobody standing. With a time of 2 and
    // ticks of 0.5, the fourth occupied tick fires; an empty tick after three starts again at 2,
    // while a second player who stays keeps the count going.
    if (m_standing.empty())
        m_timer = m_standTime;
    else
    {
        if (m_timer > 0.0f)
            m_timer -= dt;
        // A stand time of 0 (or a count-down already run out) fires on the first tick with someone standing.
        if (m_timer <= 0.0f)
        {
            if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            {
                KyEntityMessage fired(kCpTriggered);
                entities->SendMsgToSubscribers(fired);
            }
            // Set even without an entity manager, so the platform still finishes though nothing is
            // announced.
            m_triggered = true;
        }
    }
    return kMsgResultHandled;
}

int32_t KyContinuePlatformComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kCpTrigger)
        return OnTrigger(message);
    // PostTick carries the elapsed time as its argument and the pause flag in the result slot; a
    // paused tick changes neither timer nor marker.
    if (message.GetId() == kCpPostTick)
        return OnPostTick(message.GetArgument<float>(), message.GetResult<bool>());
    return KyComponentBase::HandleMessage(message);
}
