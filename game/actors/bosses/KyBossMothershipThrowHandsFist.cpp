// The throw-hands fist and the extract-and-smack fist: the two fists that
// fly across the screen with their melee attack on.
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyAABB.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyBossMothershipFists.h"
#include "game/actors/bosses/KyBosses_local.h"
#include "game/camera/KyCameraUtils.h"

KY_DEFINE_TYPE_RECORD(KyBossMothershipThrowHandsFistStateMachineComponent, KyComponentBase::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyBossMothershipEnSFistStateMachineComponent, KyComponentBase::GetStaticType())

class KyBossMothershipThrowHandsFistStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyBossMothershipThrowHandsFistStateMachineComponent& owner) : m_owner(owner) {}
    virtual void PostTick(float dt) { (void)dt; }
    virtual bool IsActive() const { return true; }
    virtual bool OnHurtTrigger() { return false; }

protected:
    KyBossMothershipThrowHandsFistStateMachineComponent& m_owner;
};

namespace ThrowHandsLocal
{
using Fist = KyBossMothershipThrowHandsFistStateMachineComponent;
using StateBase = Fist::StateBase;

constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t ResetFistBehavior = KyHash::Compute("ResetFistBehavior");
constexpr uint32_t IsActive = KyHash::Compute("IsActive");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t ActivateFixture = KyHash::Compute("Collision.ActivateFixtureForVolume");
constexpr uint32_t AddBeamImmunity = KyHash::Compute("AddEntityForBeamImmunity");
constexpr uint32_t OnHitEnemy = KyHash::Compute("OnHitEnemy");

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
        if (m_owner.GetEntity() == nullptr)
            return;
        m_owner.SetHidden(true);
        m_owner.SetConstantSpeed(0.0f);
        m_owner.SetMainHit(false);
    }
    void OnExit(const char*) override
    {
        if (m_owner.GetEntity() == nullptr)
            return;
        m_owner.SetHidden(false);
        m_owner.SetMainHit(true);
    }
    void Tick(float dt) override { m_owner.CountDownLaunch(m_launchTimer, dt); }
    bool IsActive() const override { return m_launchTimer > 0.0f; }

    float m_launchTimer = 0.0f;
};

class StateInitialMovement : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_timer = m_owner.GetSettings().timeTillAccel;
        m_owner.SetConstantSpeed(m_owner.GetSettings().initialSpeed);
        m_owner.SetMainHit(true);
        m_owner.SendAttackStart();
        m_owner.PlayAnim("idle");
    }
    void Tick(float dt) override
    {
        m_timer -= dt;
        if (m_timer < 0.0f)
            m_owner.GotoState("boostforward", false);
    }
    bool OnHurtTrigger() override
    {
        m_owner.GotoState("hurt", false);
        return true;
    }

private:
    float m_timer = 0.0f;
};

class StateBoostForward : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        if (previous != nullptr && std::strcmp(previous, "initialmovement") == 0)
            m_owner.SendToController("FistGoingFast", false);
        m_owner.AccelerateToTargetSpeed();
        m_owner.EnableMelee(true);
        m_owner.PlayTakeoffSound();
    }
    void OnExit(const char*) override { m_owner.EnableMelee(false); }
    void PostTick(float) override
    {
        if (m_owner.HasLeftCameraView())
            m_owner.GotoState("idleinactive", false);
    }
    bool OnHurtTrigger() override
    {
        m_owner.GotoState("hurt", false);
        return true;
    }
};

class StateHurt : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.SetConstantSpeed(0.0f);
        m_owner.SendToControllerWithFlag("FistHasBeenHurt", false, false);
        m_owner.SetMainHit(false);
        m_owner.PlayAnim("shake");
    }
    void Tick(float) override
    {
        KyGameEntityUtils::IsEntityAnimationAtEnd(m_owner.GetEntityHandle());
        if (KyGameEntityUtils::IsEntityAnimationStopped(m_owner.GetEntityHandle()))
            m_owner.GotoState("backoff", false);
    }
};

class StateBackOff : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.SetConstantSpeed(0.0f);
        m_owner.SetMainHit(false);
        m_owner.SendToController("FistHasBeenRetreated", false);
        m_owner.PlayAnim("backoff");
    }
    void PostTick(float) override
    {
        KyGameEntityUtils::IsEntityAnimationAtEnd(m_owner.GetEntityHandle());
        if (KyGameEntityUtils::IsEntityAnimationStopped(m_owner.GetEntityHandle()))
            m_owner.GotoState("idleinactive", false);
    }
};

class StateDeath : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.SendToControllerWithFlag("FistHasBeenHurt", true, false);
        m_owner.SetMainHit(false);
        if (KyGameEntityUtils::EntityHasFrameLabel(m_owner.GetEntityHandle(), "death"))
            m_owner.PlayAnim("death");
    }
    void PostTick(float) override
    {
        m_owner.FinishDeath("KyBossMothershipThrowHandsFistStateMachineComponent::StateDeath::PostTick");
    }
};
}  // namespace ThrowHandsLocal

KyBossMothershipThrowHandsFistStateMachineComponent::KyBossMothershipThrowHandsFistStateMachineComponent() = default;

KyBossMothershipThrowHandsFistStateMachineComponent::~KyBossMothershipThrowHandsFistStateMachineComponent() = default;

KyComponentBase* KyBossMothershipThrowHandsFistStateMachineComponent::Create()
{
    return CreateBody<KyBossMothershipThrowHandsFistStateMachineComponent>();
}

KyComponentBase* KyBossMothershipThrowHandsFistStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyBossMothershipThrowHandsFistStateMachineComponent>(source);
}

bool KyBossMothershipThrowHandsFistStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    return ReadFistXml(element, true);
}

void KyBossMothershipThrowHandsFistStateMachineComponent::PostInitialize()
{
    using namespace ThrowHandsLocal;
    KyComponentBase::PostInitialize();
    if (m_states->FindState("initialize") == nullptr)
    {
        m_states->AddState("initialize", new StateInitialize(*this));
        m_states->AddState("idleinactive", new StateIdleInActive(*this));
        m_states->AddState("initialmovement", new StateInitialMovement(*this));
        m_states->AddState("boostforward", new StateBoostForward(*this));
        m_states->AddState("hurt", new StateHurt(*this));
        m_states->AddState("backoff", new StateBackOff(*this));
        m_states->AddState("death", new StateDeath(*this));
    }
    SubscribePostTick(true);
    m_healthFraction = QueryHealthFraction();
    RememberHealth();
    ApplyDeflectModifier();
    m_states->ChangeState("initialize", 0.0f, false);
}

void KyBossMothershipThrowHandsFistStateMachineComponent::RemoveEntity()
{
    SubscribePostTick(false);
    KyComponentBase::RemoveEntity();
}

void KyBossMothershipThrowHandsFistStateMachineComponent::Tick(float dt)
{
    if (GetEntity() != nullptr)
        m_states->Update(dt);
}

int32_t KyBossMothershipThrowHandsFistStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    using namespace ThrowHandsLocal;
    switch (message.GetId())
    {
    case PostTick:
    {
        KyEntity* entity = GetEntity();
        if (entity == nullptr || message.GetResult<bool>())
            return kMsgResultNotHandled;
        if (UpdateHealthFraction("KyBossMothershipThrowHandsFistStateMachineComponent::HandlePostTickMessage") >= 0)
            if (StateBase* top = TopStateAs<StateBase>())
                top->OnHurtTrigger();
        const Math::KyVector2 p(entity->GetPosition().x, entity->GetPosition().y);
        AccumulateTravel(p);
        m_lastPosition = p;
        if (StateBase* top = TopStateAs<StateBase>())
            top->PostTick(message.GetArgument<float>());
        return kMsgResultHandled;
    }
    case ResetFistBehavior:
    {
        RestartTravel();
        auto* idle = static_cast<StateIdleInActive*>(m_states->FindState("idleinactive"));
        Launch(message.GetArgument<float>(), message.GetResult<float>(), idle != nullptr ? &idle->m_launchTimer : nullptr);
        return kMsgResultHandled;
    }
    case ThrowHandsLocal::IsActive:
    {
        const StateBase* top = TopStateAs<StateBase>();
        if (top == nullptr)
            return kMsgResultNotHandled;
        return top->IsActive() ? kMsgResultHandled : kMsgResultNoMatch;
    }
    case InformDeath:
        m_states->ChangeState("death", 0.0f, true);
        return kMsgResultHandled;
    default:
        break;
    }
    int32_t result = kMsgResultHandled;
    if (HandleFistMessage(message, result))
        return result;
    return KyComponentBase::HandleMessage(message);
}

bool KyBossMothershipThrowHandsFistStateMachineComponent::HasLeftView(float x, float scaleX, float minX, float maxX)
{
    return scaleX > 0.0f ? x > maxX + kScreenExitMargin : x < minX - kScreenExitMargin;
}

bool KyBossMothershipThrowHandsFistStateMachineComponent::HasLeftCameraView() const
{
    const KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return false;
    KyCameraOrthographic camera;
    if (!KyCameraUtils::CopyActiveCamera(0.0f, camera))
        return false;
    const Math::KyAABB view = camera.GetViewRect();
    return HasLeftView(entity->GetPosition().x, entity->GetScale().x, view.m_minX, view.m_maxX);
}

void KyBossMothershipThrowHandsFistStateMachineComponent::SetMainHit(bool on)
{
    KyEntityMessage message(ThrowHandsLocal::ActivateFixture);
    message.SetArgument(KyStringFixed<64>("mainhit"));
    message.SetResult(on);
    SendMsgToEntity(message);
}

void KyBossMothershipThrowHandsFistStateMachineComponent::SendAttackStart()
{
    const KyEntity* entity = GetEntity();
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entity == nullptr || entities == nullptr)
        return;
    KyEntityMessage start(KyHash::Compute(entity->GetScale().x > 0.0f ? "RightFistAttackStart" : "LeftFistAttackStart"));
    entities->SendMsg(m_controller, start);
}

bool KyBossMothershipThrowHandsFistStateMachineComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    return WriteCreationData(stream, mode, true);
}

bool KyBossMothershipThrowHandsFistStateMachineComponent::FromSnapshot(KyInputStream& stream)
{
    return ReadCreationData(stream, true);
}

// --- the extract-and-smack fist ------------------------------------------------------------

class KyBossMothershipEnSFistStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyBossMothershipEnSFistStateMachineComponent& owner) : m_owner(owner) {}

protected:
    KyBossMothershipEnSFistStateMachineComponent& m_owner;
};

namespace EnSFistLocal
{
using StateBase = KyBossMothershipEnSFistStateMachineComponent::StateBase;

class StateInitialize : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override { m_owner.GotoState("slowmovement", false); }
};

class StateSlowMovement : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_timer = m_owner.GetSettings().timeTillAccel;
        m_owner.SetConstantSpeed(m_owner.GetSettings().initialSpeed);
    }
    void Tick(float dt) override
    {
        m_timer -= dt;
        if (m_timer < 0.0f)
            m_owner.GotoState("boostforward", false);
    }

private:
    float m_timer = 0.0f;
};

// Final: the fist keeps its speed and its melee attack until it is removed.
class StateBoostForward : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.AccelerateToTargetSpeed();
        m_owner.EnableMelee(true);
        m_owner.PlayTakeoffSound();
    }
};
}  // namespace EnSFistLocal

KyBossMothershipEnSFistStateMachineComponent::KyBossMothershipEnSFistStateMachineComponent() = default;

KyBossMothershipEnSFistStateMachineComponent::~KyBossMothershipEnSFistStateMachineComponent() = default;

KyComponentBase* KyBossMothershipEnSFistStateMachineComponent::Create()
{
    return CreateBody<KyBossMothershipEnSFistStateMachineComponent>();
}

KyComponentBase* KyBossMothershipEnSFistStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyBossMothershipEnSFistStateMachineComponent>(source);
}

bool KyBossMothershipEnSFistStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    return ReadFistXml(element, false);
}

void KyBossMothershipEnSFistStateMachineComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    if (m_states->FindState("initialize") == nullptr)
    {
        m_states->AddState("initialize", new EnSFistLocal::StateInitialize(*this));
        m_states->AddState("slowmovement", new EnSFistLocal::StateSlowMovement(*this));
        m_states->AddState("boostforward", new EnSFistLocal::StateBoostForward(*this));
    }
    m_states->ChangeState("initialize", 0.0f, false);
}

void KyBossMothershipEnSFistStateMachineComponent::RemoveEntity() { KyComponentBase::RemoveEntity(); }

void KyBossMothershipEnSFistStateMachineComponent::Tick(float dt)
{
    if (GetEntity() != nullptr)
        m_states->Update(dt);
}

int32_t KyBossMothershipEnSFistStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != ThrowHandsLocal::OnHitEnemy)
        return KyComponentBase::HandleMessage(message);
    const auto* hit = message.GetArgument<const KyDamageMessage::tApplyDamageInfo*>();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && hit != nullptr)
    {
        KyEntityMessage immunity(ThrowHandsLocal::AddBeamImmunity);
        immunity.SetArgument(hit->victim);
        entities->SendMsgToSubscribers(immunity);
    }
    return kMsgResultHandled;
}

bool KyBossMothershipEnSFistStateMachineComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    return WriteCreationData(stream, mode, false);
}

bool KyBossMothershipEnSFistStateMachineComponent::FromSnapshot(KyInputStream& stream)
{
    return ReadCreationData(stream, false);
}
