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

// The fist's states. PostTick runs from the fist's "PostTick" handler, Tick
// from the stack's update; the questions answer the mothership's queries.
class KyBossMothershipFistsTogetherFistStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyBossMothershipFistsTogetherFistStateMachineComponent& owner) : m_owner(owner) {}
    virtual void PostTick(float dt) { (void)dt; }
    virtual bool IsActive() const { return true; }
    virtual bool IsSmackingFists() const { return false; }
    virtual bool IsFistResolving() const { return false; }
    virtual void RequestBackOff() {}
    // A hurt trigger fired; true when the state reacted to it.
    virtual bool OnHurtTrigger() { return false; }

protected:
    KyBossMothershipFistsTogetherFistStateMachineComponent& m_owner;
};

namespace FistsTogetherLocal
{
using Fist = KyBossMothershipFistsTogetherFistStateMachineComponent;
using StateBase = Fist::StateBase;

constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t Trigger = KyHash::Compute("Trigger");
constexpr uint32_t ResetFistBehavior = KyHash::Compute("ResetFistBehavior");
constexpr uint32_t MakeInActive = KyHash::Compute("MakeInActive");
constexpr uint32_t RequestBackOff = KyHash::Compute("RequestBackOff");
constexpr uint32_t IsActive = KyHash::Compute("IsActive");
constexpr uint32_t IsSmackingFists = KyHash::Compute("IsSmackingFists");
constexpr uint32_t IsFistResolving = KyHash::Compute("IsFistResolving");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t NotifyAttacked = KyHash::Compute("FistsTogether.NotifyAttackedByTogetherFist");
constexpr uint32_t HasBeenAttacked = KyHash::Compute("FistsTogether.HasBeenAttackedByTogetherFist");
constexpr uint32_t CharacterIsAI = KyHash::Compute("CharacterIsAI");
constexpr uint32_t DealDirectDamage = KyHash::Compute("DealDirectDamageToOtherEntity");

constexpr const char* kSubscriptions[] = {"PostTick", "RequestBackOff", "FistsTogether.NotifyAttackedByTogetherFist",
                                          "FistsTogether.HasBeenAttackedByTogetherFist"};

class StateInitialize : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override { m_owner.GotoState("idleinactive", false); }
};

class StateIdleInActive : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.SetHidden(true);
        m_owner.SetHitVolumeAttackable(false);
    }
    void OnExit(const char*) override
    {
        m_owner.SetHidden(false);
        m_owner.SetHitVolumeAttackable(true);
    }
    void Tick(float dt) override { m_owner.CountDownLaunch(m_launchTimer, dt); }
    bool IsActive() const override { return false; }

    float m_launchTimer = 0.0f;
};

// The two flight states: a back-off request or a hurt trigger ends them.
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

class StateInitialMovement : public StateFlight
{
public:
    using StateFlight::StateFlight;
    void OnEnter(const char*) override
    {
        m_timer = m_owner.GetSettings().timeTillAccel;
        m_owner.SetConstantSpeed(m_owner.GetSettings().initialSpeed);
        m_owner.PlayAnim("idle");
    }
    void PostTick(float dt) override
    {
        m_timer -= dt;
        if (m_timer < 0.0f)
            m_owner.GotoState("boostforward", true);
    }

private:
    float m_timer = 0.0f;
};

class StateBoostForward : public StateFlight
{
public:
    using StateFlight::StateFlight;
    void OnEnter(const char*) override;
    void PostTick(float) override
    {
        if (m_stopDistance <= m_owner.GetTravelledDistance())
            m_owner.GotoState("smack", true);
    }

private:
    float m_stopDistance = 0.0f;
};

class StateSmack : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.PlaceForSmack(m_owner.ComputeStopDistance());
        m_owner.SetConstantSpeed(0.0f);
        m_owner.PlayAnim("smack");
        m_selfSmackPending = true;
        m_owner.SetDamaging(true);
    }
    void PostTick(float) override
    {
        const KyEntityHandle& fist = m_owner.GetEntityHandle();
        if (m_selfSmackPending && KyGameEntityUtils::GetEntityCurrentFrame(fist) >= Fist::kSelfSmackFrame)
        {
            m_owner.ApplySelfSmackDamage();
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

class StateBackOff : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override;
    void PostTick(float) override
    {
        KyGameEntityUtils::IsEntityAnimationAtEnd(m_owner.GetEntityHandle());
        if (KyGameEntityUtils::IsEntityAnimationStopped(m_owner.GetEntityHandle()))
            m_owner.GotoState("idleinactive", false);
    }
    bool IsFistResolving() const override { return true; }
};

class StateDeath : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override;
    void PostTick(float) override
    {
        m_owner.FinishDeath("KyBossMothershipFistsTogetherFistStateMachineComponent::StateDeath::PostTick");
    }
};
}  // namespace FistsTogetherLocal

void FistsTogetherLocal::StateBoostForward::OnEnter(const char*)
{
    m_owner.SendToController("FistGoingFast", true);
    m_owner.AccelerateToTargetSpeed();
    m_stopDistance = m_owner.ComputeStopDistance();
    m_owner.SetDamaging(true);
    m_owner.PlayTakeoffSound();
}

void FistsTogetherLocal::StateHurt::OnEnter(const char*)
{
    m_owner.ClearHurtPending();
    m_owner.BroadcastBackOff();
    m_owner.SendToControllerWithFlag("FistHasBeenHurt", false, true);
    m_owner.SetConstantSpeed(0.0f);
    m_owner.PlayAnim("shake");
}

void FistsTogetherLocal::StateBackOff::OnEnter(const char*)
{
    m_owner.SetConstantSpeed(0.0f);
    m_owner.SendToController("FistHasBeenRetreated", true);
    m_owner.PlayAnim("backoff");
}

void FistsTogetherLocal::StateDeath::OnEnter(const char*)
{
    m_owner.BroadcastBackOff();
    m_owner.SendToControllerWithFlag("FistHasBeenHurt", true, true);
    m_owner.SetHitVolumeAttackable(false);
    if (KyGameEntityUtils::EntityHasFrameLabel(m_owner.GetEntityHandle(), "death"))
        m_owner.PlayAnim("death");
}

// --- the component ---------------------------------------------------------------------------

KyBossMothershipFistsTogetherFistStateMachineComponent::KyBossMothershipFistsTogetherFistStateMachineComponent() =
    default;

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
    if (m_states->FindState("initialize") == nullptr)
    {
        m_states->AddState("initialize", new StateInitialize(*this));
        m_states->AddState("idleinactive", new StateIdleInActive(*this));
        m_states->AddState("initialmovement", new StateInitialMovement(*this));
        m_states->AddState("boostforward", new StateBoostForward(*this));
        m_states->AddState("smack", new StateSmack(*this));
        m_states->AddState("hurt", new StateHurt(*this));
        m_states->AddState("backoff", new StateBackOff(*this));
        m_states->AddState("death", new StateDeath(*this));
    }
    SubscribeFistMessages(true);
    m_startPosition = m_lastPosition = Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y);
    m_hurtPending = false;
    m_healthFraction = QueryHealthFraction();
    RememberHealth();
    ApplyDeflectModifier();
    m_states->ChangeState("initialize", 0.0f, false);
}

void KyBossMothershipFistsTogetherFistStateMachineComponent::SubscribeFistMessages(bool on)
{
    if (on == m_fistSubscribed || !m_owner.IsValid())
        return;
    KyGameEntityUtils::SubscribeToNamedMessages(m_owner, FistsTogetherLocal::kSubscriptions,
                                                std::size(FistsTogetherLocal::kSubscriptions), on);
    m_fistSubscribed = on;
}

void KyBossMothershipFistsTogetherFistStateMachineComponent::RemoveEntity()
{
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

int32_t KyBossMothershipFistsTogetherFistStateMachineComponent::AskTop(bool (StateBase::*question)() const) const
{
    const StateBase* top = TopStateAs<StateBase>();
    if (top == nullptr)
        return kMsgResultNotHandled;
    return (top->*question)() ? kMsgResultHandled : kMsgResultNoMatch;
}

int32_t KyBossMothershipFistsTogetherFistStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    using namespace FistsTogetherLocal;
    switch (message.GetId())
    {
    case PostTick:
        return HandlePostTickMessage(message);
    case Trigger:
        return HandleTriggerMessage(message);
    case ResetFistBehavior:
        LaunchFist(message.GetArgument<float>(), message.GetResult<float>());
        return kMsgResultHandled;
    case MakeInActive:
        if (TopState() != nullptr)
            GotoState("idleinactive", false);
        return kMsgResultHandled;
    case RequestBackOff:
        if (StateBase* top = TopStateAs<StateBase>())
            top->RequestBackOff();
        return kMsgResultHandled;
    case FistsTogetherLocal::IsActive:
        return AskTop(&StateBase::IsActive);
    case IsSmackingFists:
        return AskTop(&StateBase::IsSmackingFists);
    case IsFistResolving:
        return AskTop(&StateBase::IsFistResolving);
    case InformDeath:
        m_states->ChangeState("death", 0.0f, true);
        return kMsgResultHandled;
    case NotifyAttacked:
    {
        const KyEntityHandle other = message.GetArgument<KyEntityHandle>();
        if (!HasAttacked(other))
            m_attackedEntities.push_back(other);
        return kMsgResultHandled;
    }
    case HasBeenAttacked:
        if (HasAttacked(message.GetArgument<KyEntityHandle>()))
            message.SetResult(true);
        return kMsgResultHandled;
    default:
        break;
    }
    int32_t result = kMsgResultHandled;
    if (HandleFistMessage(message, result))
        return result;
    return KyComponentBase::HandleMessage(message);
}

bool KyBossMothershipFistsTogetherFistStateMachineComponent::HasAttacked(const KyEntityHandle& entity) const
{
    for (const KyEntityHandle& attacked : m_attackedEntities)
        if (attacked.GetIndex() == entity.GetIndex())
            return true;
    return false;
}

void KyBossMothershipFistsTogetherFistStateMachineComponent::LaunchFist(float launchDelay, float centerDistance)
{
    RestartTravel();
    m_startPosition = m_lastPosition;
    m_attackedEntities.clear();
    auto* idle = static_cast<FistsTogetherLocal::StateIdleInActive*>(m_states->FindState("idleinactive"));
    Launch(launchDelay, centerDistance, idle != nullptr ? &idle->m_launchTimer : nullptr);
}

int32_t KyBossMothershipFistsTogetherFistStateMachineComponent::HandlePostTickMessage(KyEntityMessage& message)
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr || message.GetResult<bool>())
        return kMsgResultNotHandled;
    const float dt = message.GetArgument<float>();
    if (UpdateHealthFraction("KyBossMothershipFistsTogetherFistStateMachineComponent::HandlePostTickMessage") >= 0)
    {
        StateBase* top = TopStateAs<StateBase>();
        if (top != nullptr && !top->OnHurtTrigger())
            m_hurtPending = true;
    }
    const Math::KyVector2 p(entity->GetPosition().x, entity->GetPosition().y);
    AccumulateTravel(p);
    if (StateBase* top = TopStateAs<StateBase>())
        top->PostTick(dt);
    m_lastPosition = p;
    return kMsgResultHandled;
}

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
    if (entities->SendMsg(other, isAi) == kMsgResultHandled)
        return kMsgResultNotHandled;
    if (HasAttacked(other))
        return kMsgResultNoMatch;
    KyEntityMessage asked(HasBeenAttacked);
    asked.SetArgument(other);
    asked.SetResult(false);
    entities->SendMsgToSubscribers(asked);
    if (asked.GetResult<bool>())
    {
        m_attackedEntities.push_back(other);
        return kMsgResultHandled;
    }
    if (GetEntity() != nullptr && m_damaging)
    {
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
    if (entity == nullptr || !(m_settings.defaultSelfSmackDamagePct > 0.0f))
        return;
    float health = 0.0f, maxHealth = 0.0f;
    KyDamageMessage::QueryHealth(m_owner, m_owner, health, maxHealth);
    KyDamageMessage::ApplyDamage(m_owner, m_owner, KyHash(), kDamageSourceUnknown,
                                 maxHealth * m_settings.defaultSelfSmackDamagePct, KyApplyStatusEffectList(),
                                 KyDamageFlags(), Math::KyVector2(0.0f, 0.0f),
                                 Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y), 0.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, 0.0f, false, false, false, true);
}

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
    return WriteCreationData(stream, mode, true);
}

bool KyBossMothershipFistsTogetherFistStateMachineComponent::FromSnapshot(KyInputStream& stream)
{
    return ReadCreationData(stream, true);
}
