/*
 * Holds an entity's retreat state and answers the messages that change or query it. A request that
 * turns the state on is passed to the entity's other components as a CommandRetreat message. From
 * then on each PostTick compares the entity's position with the active camera's view and, once it
 * is far enough outside, asks the entity to despawn. The permission flags shape only the answers
 * to queries; a retreat request does not consult them.
 */
#include "game/actors/KyRetreatMessageReceiverComponent.h"

#include <new>

#include <tinyxml2.h>

#include "engine/core/KyAABB.h"
#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/camera/KyCameraUtils.h"

KY_DEFINE_TYPE_RECORD(KyRetreatMessageReceiverComponent, KyComponentBase::GetStaticType())

namespace
{
constexpr uint32_t kRetreatMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kRetreatMsgRequest = KyHash::Compute("RequestRetreat");
constexpr uint32_t kRetreatMsgCommand = KyHash::Compute("CommandRetreat");
constexpr uint32_t kRetreatMsgIsInRetreat = KyHash::Compute("IsInRetreat");
constexpr uint32_t kRetreatMsgAbleToRetreat = KyHash::Compute("AbleToRetreat");
constexpr uint32_t kRetreatMsgSetAllowed = KyHash::Compute("SetAllowedToRetreat");
constexpr uint32_t kRetreatMsgIsAllowed = KyHash::Compute("IsAllowedToRetreat");
constexpr uint32_t kRetreatMsgShieldBattery = KyHash::Compute("SetRetreatBlockedByActiveShieldBattery");
constexpr uint32_t kRetreatMsgIsAmbusher = KyHash::Compute("IsAmbusher");
constexpr uint32_t kRetreatMsgDespawnDistance = KyHash::Compute("RequestDespawnDueToDistance");
constexpr uint32_t kRetreatMsgHealthIsAlive = KyHash::Compute("HealthIsAlive");

// A bool child: a number above 0 or "true" is true, 0 or "false" false;
// anything else leaves the value.
void RetreatReadBoolChild(const tinyxml2::XMLElement* element, const char* name, bool& value)
{
    if (const tinyxml2::XMLElement* child = element->FirstChildElement(name))
        KySerialize::FromXML(child, value);
}
}  // namespace

KyRetreatMessageReceiverComponent::KyRetreatMessageReceiverComponent(int32_t priority) : KyComponentBase(priority)
{
    // The component's own tick stays off because the per-frame check is driven by the PostTick
    // subscription made in PostInitialize.
    SetTickEnabled(false);
}

KyRetreatMessageReceiverComponent::~KyRetreatMessageReceiverComponent() = default;

KyComponentBase* KyRetreatMessageReceiverComponent::Create()
{
    return new (std::nothrow) KyRetreatMessageReceiverComponent();
}

KyComponentBase* KyRetreatMessageReceiverComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const KyRetreatMessageReceiverComponent*>(source);
        auto* to = static_cast<KyRetreatMessageReceiverComponent*>(copy);
        // Only the two configured values carry over; a clone does not inherit a retreat in
        // progress, the permission flags or an earlier despawn request.
        to->m_handleDespawn = from->m_handleDespawn;
        to->m_despawnDistanceBuffer = from->m_despawnDistanceBuffer;
    }
    return copy;
}

bool KyRetreatMessageReceiverComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    KyComponentBase::ReadXml(element);
    RetreatReadBoolChild(element, "handledespawn", m_handleDespawn);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("despawnoffscreendistbuffer"))
        KySerialize::FromXML(child, m_despawnDistanceBuffer);
    return true;
}

void KyRetreatMessageReceiverComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->SubscribeToMsg(m_owner, kRetreatMsgPostTick);
        m_subscribed = true;
    }
}

void KyRetreatMessageReceiverComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
        entities->UnSubscribeToMsg(m_owner, kRetreatMsgPostTick);
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

int32_t KyRetreatMessageReceiverComponent::HandleRequestRetreat(KyEntityMessage& message)
{
    message.SetFlag(KyEntityMessage::kFlagHandled);
    const KyRetreatRequestData request = message.GetArgument<KyRetreatRequestData>();
    // Remembered so that only a change from false to true sends the command; repeating a request
    // or cancelling a retreat sends nothing.
    const bool before = m_inRetreat.load();
    if (request.reason == kRetreatReasonAlways)
        m_inRetreat.exchange(request.retreat);
    else
    {
        KyEntityMessage ambusher(kRetreatMsgIsAmbusher);
        // An entity that answers IsAmbusher with Handled accepts only kRetreatReasonAmbushers
        // here, while any other entity accepts every reason. A refused request leaves the state as
        // it was, yet the sender still gets Handled.
        if (SendMsgToEntity(ambusher) != kMsgResultHandled || request.reason == kRetreatReasonAmbushers)
            m_inRetreat.exchange(request.retreat);
    }
    if (!before && m_inRetreat.load())
    {
        // The new state is stored before this goes out, so a component that asks IsInRetreat while
        // handling the command already gets Handled.
        KyEntityMessage command(kRetreatMsgCommand);
        command.SetArgument(request);
        SendMsgToEntity(command);
    }
    return kMsgResultHandled;
}

int32_t KyRetreatMessageReceiverComponent::CheckOffScreen(bool paused)
{
    if (paused || !m_handleDespawn || !m_inRetreat.load() || m_despawnRequested)
        return kMsgResultNoMatch;
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    // Remote copies leave the despawn decision to the side that owns the entity.
    if (entity == nullptr || entity->GetAuthorityState() == kEntityAuthorityRemote)
        return kMsgResultNoMatch;
    KyCameraOrthographic camera;
    KyCameraUtils::CopyActiveCamera(0.0f, camera);
    const Math::KyAABB view = camera.GetViewRect();
    const float x = entity->GetPosition().x;
    // Only the horizontal position counts. With a view from -10 to 10 and a buffer of 2, the
    // entity goes at 12.5 or -12.5 but stays at exactly 12, at whatever height.
    if (x < view.m_minX - m_despawnDistanceBuffer || x > view.m_maxX + m_despawnDistanceBuffer)
    {
        // Set before sending, so the request goes out once even if handling it leads back here or
        // the entity lives on for further ticks.
        m_despawnRequested = true;
        KyEntityMessage despawn(kRetreatMsgDespawnDistance);
        SendMsgToEntity(despawn);
        return kMsgResultHandled;
    }
    return kMsgResultNotHandled;
}

int32_t KyRetreatMessageReceiverComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kRetreatMsgPostTick:
        return CheckOffScreen(message.GetResult<bool>());
    case kRetreatMsgRequest:
        return HandleRequestRetreat(message);
    case kRetreatMsgIsInRetreat:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The answer is the return code, unlike IsAllowedToRetreat, which returns Handled in both
        // cases and puts its answer in the argument.
        return m_inRetreat.load() ? kMsgResultHandled : kMsgResultNoMatch;
    case kRetreatMsgAbleToRetreat:
    {
        if (m_inRetreat.load() || !m_allowedToRetreat.load() || m_blockedByShieldBattery.load())
            return kMsgResultNoMatch;
        KyEntityMessage alive(kRetreatMsgHealthIsAlive);
        alive.SetArgument(true);
        // The argument starts as true, and only a handler that sets it to false vetoes the
        // retreat. An entity where nothing handles HealthIsAlive therefore counts as able to
        // retreat.
        if (SendMsgToEntity(alive) == kMsgResultHandled && !alive.GetArgument<bool>())
            return kMsgResultNoMatch;
        return kMsgResultHandled;
    }
    case kRetreatMsgSetAllowed:
        m_allowedToRetreat.exchange(message.GetArgument<bool>());
        return kMsgResultHandled;
    case kRetreatMsgIsAllowed:
        // The two flags are kept apart so that clearing one does not undo the other: with
        // permission withdrawn and the battery block set, lifting the block still gives false
        // until SetAllowedToRetreat passes true.
        message.SetArgument(m_allowedToRetreat.load() && !m_blockedByShieldBattery.load());
        return kMsgResultHandled;
    case kRetreatMsgShieldBattery:
        m_blockedByShieldBattery.exchange(message.GetArgument<bool>());
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}
