/*
 * Flies a fist forward, stops it at a computed distance, plays its smack and sends it to back off,
 * with a shake first if a hurt is pending. Messages come in through HandleMessage, which answers
 * them itself or passes them to the state on top, while the states call back into the component to
 * move, animate and deal damage. A damaging flag, raised in flight and lowered partway through the
 * smack, decides whether trigger contacts count. Fists share their hits by messages to
 * subscribers, so that an entity struck by one is not struck again by another in the same attack.
 * PostInitialize must run before messages or ticks can reach a state.
 */
#include <cmath>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyEngine.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyBossMothershipFists.h"
#include "game/actors/bosses/KyBosses_local.h"

KY_DEFINE_TYPE_RECORD(KyBossMothershipFistsTogetherFistStateMachineComponent, KyComponentBase::GetStaticType())

// The fists-together fist's own states on top of the shared ones: they
// reach the fists-together fist's own operations.
class KyBossMothershipFistsTogetherFistStateMachineComponent::StateBase : public KyBossMothershipFistComponentBase::StateBase
{
public:
    explicit StateBase(KyBossMothershipFistsTogetherFistStateMachineComponent& owner)
        : KyBossMothershipFistComponentBase::StateBase(owner), m_owner(owner)
    {
    }

protected:
    KyBossMothershipFistsTogetherFistStateMachineComponent& m_owner;
};

namespace FistsTogetherLocal
{
using Fist = KyBossMothershipFistsTogetherFistStateMachineComponent;
using StateBase = Fist::StateBase;

// These hashes are compile-time constants because HandleMessage uses them as case labels. The text
// is the identity of the message, so changing a string cuts the link to whoever sends or handles
// it.
constexpr uint32_t Trigger = KyHash::Compute("Trigger");
constexpr uint32_t MakeInActive = KyHash::Compute("MakeInActive");
constexpr uint32_t RequestBackOff = KyHash::Compute("RequestBackOff");
constexpr uint32_t IsSmackingFists = KyHash::Compute("IsSmackingFists");
constexpr uint32_t IsFistResolving = KyHash::Compute("IsFistResolving");
constexpr uint32_t NotifyAttacked = KyHash::Compute("FistsTogether.NotifyAttackedByTogetherFist");
constexpr uint32_t HasBeenAttacked = KyHash::Compute("FistsTogether.HasBeenAttackedByTogetherFist");
constexpr uint32_t CharacterIsAI = KyHash::Compute("CharacterIsAI");
constexpr uint32_t DealDirectDamage = KyHash::Compute("DealDirectDamageToOtherEntity");

// Names, not hashes, are needed for subscribing, so three of these repeat the strings hashed above
// and must stay identical to them. BroadcastBackOff and HandleTriggerMessage send those three to
// subscribers; a name dropped here would no longer reach the other fists that way.
constexpr const char* kSubscriptions[] = {"PostTick", "RequestBackOff", "FistsTogether.NotifyAttackedByTogetherFist",
                                          "FistsTogether.HasBeenAttackedByTogetherFist"};

// A back-off request or a hurt trigger ends the boost.
class StateFlight : public StateBase
{
public:
    using StateBase::StateBase;
    void RequestBackOff() override { m_owner.GotoState("backoff", false); }
    bool OnHurtTrigger() override
    {
        m_owner.GotoState("hurt", false);
        return true;
    }
};

// The flight ends by distance, by a back-off request or by a hurt trigger, the last two inherited
// from StateFlight.
class StateBoostForward : public StateFlight
{
public:
    using StateFlight::StateFlight;
    void OnEnter(const char*) override;
    void PostTick(float) override
    {
        // The travelled distance may overshoot within one tick. With a stop distance of 460,
        // readings of 452 and then 467 enter the smack at 467, and PlaceForSmack puts the fist
        // back at 460.
        if (m_stopDistance <= m_owner.GetTravelledDistance())
            m_owner.GotoState("smack", true);
    }

private:
    float m_stopDistance = 0.0f;
};

// It derives from StateBase and not StateFlight, so the immediate jumps to "backoff" and "hurt" do
// not apply here. A pending hurt is looked at when the clip has reached its last frame.
class StateSmack : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        // The position is corrected before the speed is zeroed and the clip starts, so the smack
        // plays at the exact stop distance.
        m_owner.PlaceForSmack(m_owner.ComputeStopDistance());
        m_owner.SetConstantSpeed(0.0f);
        m_owner.PlayAnim("smack");
        m_selfSmackPending = true;
        m_owner.SetDamaging(true);
    }
    void PostTick(float) override
    {
        const KyEntityHandle& fist = m_owner.GetEntityHandle();
        // The comparison is "at or past" because a tick can skip the exact frame; the pending flag
        // then keeps the damage to once per smack.
        if (m_selfSmackPending && KyGameEntityUtils::GetEntityCurrentFrame(fist) >= Fist::kSelfSmackFrame)
        {
            m_owner.ApplySelfSmackDamage();
            // From this frame to the end of the clip, contacts deal no more damage, and the list
            // of attacked entities is emptied.
            m_owner.SetDamaging(false);
            m_selfSmackPending = false;
        }
        KyGameEntityUtils::IsEntityAnimationAtEnd(fist);
        if (KyGameEntityUtils::GetEntityCurrentFrame(fist) == KyGameEntityUtils::GetEntityTotalFrames(fist))
            m_owner.GotoState(m_owner.IsHurtPending() ? "hurt" : "backoff", false);
    }
    bool IsSmackingFists() const override { return true; }

private:
    bool m_selfSmackPending = true;
};

class StateHurt : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override;
    void Tick(float) override
    {
        const KyEntityHandle& fist = m_owner.GetEntityHandle();
        KyGameEntityUtils::IsEntityAnimationAtEnd(fist);
        if (KyGameEntityUtils::GetEntityCurrentFrame(fist) == KyGameEntityUtils::GetEntityTotalFrames(fist))
            m_owner.GotoState("backoff", false);
    }
    bool IsFistResolving() const override { return true; }
};

}  // namespace FistsTogetherLocal

void FistsTogetherLocal::StateBoostForward::OnEnter(const char*)
{
    // The controller is told first, then the fist is sped up. The damaging window opened here is
    // still open when the smack begins, and closes at the self-smack frame.
    m_owner.SendToController("FistGoingFast", true);
    m_owner.AccelerateToTargetSpeed();
    m_stopDistance = m_owner.ComputeStopDistance();
    m_owner.SetDamaging(true);
    m_owner.PlayTakeoffSound();
}

void FistsTogetherLocal::StateHurt::OnEnter(const char*)
{
    // The pending flag is consumed on entry, so the same hurt does not send a later smack here
    // again.
    m_owner.ClearHurtPending();
    // Subscribed fists that are still in "boostforward" give up their flight and go to "backoff",
    // so a hurt fist does not leave its partner to smack alone.
    m_owner.BroadcastBackOff();
    m_owner.SendToControllerWithFlag("FistHasBeenHurt", false, true);
    m_owner.SetConstantSpeed(0.0f);
    m_owner.PlayAnim("shake");
}

void KyBossMothershipFistsTogetherFistStateMachineComponent::OnDeathStart()
{
    // A dying fist also releases its partners from the attack, through the same request that a
    // hurt fist sends.
    BroadcastBackOff();
    SetHitVolumeAttackable(false);
}

void KyBossMothershipFistsTogetherFistStateMachineComponent::OnLaunched()
{
    // Both the direction and the origin used by PlaceForSmack come from this point, so it has to
    // be set at each launch and before the fist moves.
    m_startPosition = m_lastPosition;
    m_attackedEntities.clear();
}

// --- the component ---------------------------------------------------------------------------

KyBossMothershipFistsTogetherFistStateMachineComponent::KyBossMothershipFistsTogetherFistStateMachineComponent()
{
    m_postReports = true;
    m_driftTimedInPostTick = true;
}

KyBossMothershipFistsTogetherFistStateMachineComponent::~KyBossMothershipFistsTogetherFistStateMachineComponent() =
    default;

KyComponentBase* KyBossMothershipFistsTogetherFistStateMachineComponent::Create()
{
    return CreateBody<KyBossMothershipFistsTogetherFistStateMachineComponent>();
}

KyComponentBase* KyBossMothershipFistsTogetherFistStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyBossMothershipFistsTogetherFistStateMachineComponent>(source);
}

bool KyBossMothershipFistsTogetherFistStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    return ReadFistXml(element, true);
}

// What is left of the way to the centre once the reach of the smack clip, converted from pixels to
// world units, and the fist's length are taken off. For a centre distance of 600, a clip movement
// of 120 pixels at 0.5 and a length of 80, the result is 600 - 60 - 80 = 460.
float KyBossMothershipFistsTogetherFistStateMachineComponent::StopDistance(float centerDistance,
                                                                           float smashAnimPixelMovement,
                                                                           float pixelToWorld, float totalFistLength)
{
    return centerDistance - smashAnimPixelMovement * pixelToWorld - totalFistLength;
}

float KyBossMothershipFistsTogetherFistStateMachineComponent::ComputeStopDistance() const
{
    return StopDistance(m_centerDistance, m_settings.smashAnimPixelMovement, KyEngine::GetPixelToWorld(),
                        m_settings.totalFistLength);
}

void KyBossMothershipFistsTogetherFistStateMachineComponent::PostInitialize()
{
    using namespace FistsTogetherLocal;
    KyComponentBase::PostInitialize();
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    // "initialize" comes from AddSharedStates and stands for the whole set, so a second call does
    // not add the states twice.
    if (m_states->FindState("initialize") == nullptr)
    {
        AddSharedStates();
        m_states->AddState("boostforward", new StateBoostForward(*this));
        m_states->AddState("smack", new StateSmack(*this));
        m_states->AddState("hurt", new StateHurt(*this));
    }
    SubscribeFistMessages(true);
    // Start and last position begin equal, so there is no direction of travel until the fist has
    // moved.
    m_startPosition = m_lastPosition = Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y);
    m_hurtPending = false;
    m_healthFraction = QueryHealthFraction();
    RememberHealth();
    ApplyDeflectModifier();
    m_states->ChangeState("initialize", 0.0f, false);
}

void KyBossMothershipFistsTogetherFistStateMachineComponent::SubscribeFistMessages(bool on)
{
    // Repeated calls with the same value do nothing. An invalid owner leaves the flag as it was,
    // so a later call can still do the work.
    if (on == m_fistSubscribed || !m_owner.IsValid())
        return;
    KyGameEntityUtils::SubscribeToNamedMessages(m_owner, FistsTogetherLocal::kSubscriptions,
                                                std::size(FistsTogetherLocal::kSubscriptions), on);
    m_fistSubscribed = on;
}

void KyBossMothershipFistsTogetherFistStateMachineComponent::RemoveEntity()
{
    // Unsubscribing needs a valid m_owner, so it comes before the base class lets go of the
    // entity.
    SubscribeFistMessages(false);
    m_attackedEntities.clear();
    m_damaging = false;
    KyComponentBase::RemoveEntity();
}

void KyBossMothershipFistsTogetherFistStateMachineComponent::Tick(float dt)
{
    if (GetEntity() != nullptr)
        m_states->Update(dt);
}

int32_t KyBossMothershipFistsTogetherFistStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    using namespace FistsTogetherLocal;
    switch (message.GetId())
    {
    case Trigger:
        return HandleTriggerMessage(message);
    case MakeInActive:
        if (TopState() != nullptr)
            GotoState("idleinactive", false);
        return kMsgResultHandled;
    case RequestBackOff:
        if (auto* top = TopStateAs<KyBossMothershipFistComponentBase::StateBase>())
            top->RequestBackOff();
        return kMsgResultHandled;
    case IsSmackingFists:
        return AskTop(&KyBossMothershipFistComponentBase::StateBase::IsSmackingFists);
    case IsFistResolving:
        return AskTop(&KyBossMothershipFistComponentBase::StateBase::IsFistResolving);
    case NotifyAttacked:
    {
        // HandleTriggerMessage does not list an entity it strikes; the entry is made here, when
        // the subscribed message arrives. The check keeps duplicates out.
        const KyEntityHandle other = message.GetArgument<KyEntityHandle>();
        if (!HasAttacked(other))
            m_attackedEntities.push_back(other);
        return kMsgResultHandled;
    }
    case HasBeenAttacked:
        // Only a yes is written. The asker presets false, so one fist's yes is not overwritten by
        // another that has not struck the entity.
        if (HasAttacked(message.GetArgument<KyEntityHandle>()))
            message.SetResult(true);
        return kMsgResultHandled;
    default:
        break;
    }
    int32_t result = kMsgResultHandled;
    // The flight's handler is tried first and the fist's only if that declines; whichever accepts
    // leaves its answer in result.
    if (HandleFlightMessage(message, result) || HandleFistMessage(message, result))
        return result;
    return KyComponentBase::HandleMessage(message);
}

// Its own and the flight's and the fist's.
KY_DEFINE_HANDLED_MESSAGES_WITH(KyBossMothershipFistsTogetherFistStateMachineComponent, (FlightMessages(), FistMessages()),
                                FistsTogetherLocal::Trigger, FistsTogetherLocal::MakeInActive,
                                FistsTogetherLocal::RequestBackOff, FistsTogetherLocal::IsSmackingFists,
                                FistsTogetherLocal::IsFistResolving, FistsTogetherLocal::NotifyAttacked,
                                FistsTogetherLocal::HasBeenAttacked)

bool KyBossMothershipFistsTogetherFistStateMachineComponent::HasAttacked(const KyEntityHandle& entity) const
{
    // Handles are compared by index alone.
    for (const KyEntityHandle& attacked : m_attackedEntities)
        if (attacked.GetIndex() == entity.GetIndex())
            return true;
    return false;
}

// Turns a contact into at most one strike per entity and attack. It filters out the fist itself,
// contacts outside the damaging window and AI characters, then asks the other fists before it
// strikes.
int32_t KyBossMothershipFistsTogetherFistStateMachineComponent::HandleTriggerMessage(KyEntityMessage& message)
{
    using namespace FistsTogetherLocal;
    const KyEntityHandle other = KyTriggerMessage::GetOtherHandle(message);
    if (other.GetIndex() == m_owner.GetIndex())
        return kMsgResultNotHandled;
    if (!m_damaging)
        return kMsgResultHandled;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return kMsgResultHandled;
    KyEntityMessage isAi(CharacterIsAI);
    // The answer is the return code: an entity that handles this message counts as AI and is left
    // alone.
    if (entities->SendMsg(other, isAi) == kMsgResultHandled)
        return kMsgResultNotHandled;
    if (HasAttacked(other))
        return kMsgResultNoMatch;
    KyEntityMessage asked(HasBeenAttacked);
    asked.SetArgument(other);
    asked.SetResult(false);
    entities->SendMsgToSubscribers(asked);
    // This fist's own list was checked above, so a yes comes from another subscriber. Listing the
    // entity here saves asking again on its next contact.
    if (asked.GetResult<bool>())
    {
        m_attackedEntities.push_back(other);
        return kMsgResultHandled;
    }
    // Both conditions are tested again because the messages sent since the first test may have run
    // code that changed them.
    if (GetEntity() != nullptr && m_damaging)
    {
        // The strike goes to the fist's own entity, with the entity to be hurt as its argument.
        KyEntityMessage strike(DealDirectDamage);
        strike.SetArgument(other);
        SendMsgToEntity(strike);
    }
    KyEntityMessage notify(NotifyAttacked);
    notify.SetArgument(other);
    entities->SendMsgToSubscribers(notify);
    return kMsgResultHandled;
}

void KyBossMothershipFistsTogetherFistStateMachineComponent::SetDamaging(bool on)
{
    m_damaging = on;
    // Only switching off clears the list. Switching on again, as the smack does after the flight,
    // keeps it, so an entity hit in flight is not hit a second time by the smack.
    if (!on)
        m_attackedEntities.clear();
}

void KyBossMothershipFistsTogetherFistStateMachineComponent::SetHitVolumeAttackable(bool on)
{
    if (KyComponentCollision* collision = GetCollision())
        collision->GetInterface().SetVolumeMaskBits(1, 0x0040, on);
}

void KyBossMothershipFistsTogetherFistStateMachineComponent::ApplySelfSmackDamage()
{
    KyEntity* entity = GetEntity();
    // Written as a negated "greater than", the test also turns away a NaN percentage, along with
    // zero and negative ones.
    if (entity == nullptr || !(m_settings.defaultSelfSmackDamagePct > 0.0f))
        return;
    float health = 0.0f, maxHealth = 0.0f;
    KyDamageMessage::QueryHealth(m_owner, m_owner, health, maxHealth);
    // The amount is a fraction of maximum health, not of what is left: with a maximum of 1000 and
    // a setting of 0.1 it is 100, however hurt the fist already is. The fist is passed for both
    // handles.
    KyDamageMessage::ApplyDamage(m_owner, m_owner, KyHash(), kDamageSourceUnknown,
                                 maxHealth * m_settings.defaultSelfSmackDamagePct, KyApplyStatusEffectList(),
                                 KyDamageFlags(), Math::KyVector2(0.0f, 0.0f),
                                 Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y), 0.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, 0.0f, false, false, false, true);
}

// Moves the fist along its line of flight to exactly stopDistance from the start. From (0, 0) with
// a last position of (300, 400) the direction is (0.6, 0.8), so a distance of 460 gives (276,
// 368). Without any movement the direction stays zero and the fist lands on its start position.
void KyBossMothershipFistsTogetherFistStateMachineComponent::PlaceForSmack(float stopDistance)
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    float dx = m_lastPosition.x - m_startPosition.x;
    float dy = m_lastPosition.y - m_startPosition.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0.0f)
    {
        dx /= length;
        dy /= length;
    }
    entity->Teleport(Math::KyVector2(m_startPosition.x + dx * stopDistance, m_startPosition.y + dy * stopDistance),
                     true);
}

void KyBossMothershipFistsTogetherFistStateMachineComponent::BroadcastBackOff()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage backOff(FistsTogetherLocal::RequestBackOff);
        entities->SendMsgToSubscribers(backOff);
    }
}

bool KyBossMothershipFistsTogetherFistStateMachineComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    // FromSnapshot passes the same flag to read this data back, so the two have to change
    // together.
    return WriteCreationData(stream, mode, true);
}

bool KyBossMothershipFistsTogetherFistStateMachineComponent::FromSnapshot(KyInputStream& stream)
{
    return ReadCreationData(stream, true);
}
