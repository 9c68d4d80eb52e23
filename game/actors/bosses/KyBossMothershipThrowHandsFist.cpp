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

// Drives two fists through state machines in which boostforward is the dangerous part: it speeds
// the fist up and turns its melee attack on. The throw-hands fist adds its own boostforward and
// hurt to the shared fist states, reports its progress to its controller, and goes to idleinactive
// once it is past the screen edge it flies towards. The extract-and-smack fist has just three
// states, initialize, slowmovement and boostforward, and stays in the last. When it hits an enemy
// it announces the victim for beam immunity.
KY_DEFINE_TYPE_RECORD(KyBossMothershipThrowHandsFistStateMachineComponent, KyComponentBase::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyBossMothershipEnSFistStateMachineComponent, KyComponentBase::GetStaticType())

class KyBossMothershipThrowHandsFistStateMachineComponent::StateBase : public KyBossMothershipFistComponentBase::StateBase
{
public:
    explicit StateBase(KyBossMothershipThrowHandsFistStateMachineComponent& owner)
        : KyBossMothershipFistComponentBase::StateBase(owner), m_owner(owner)
    {
    }

protected:
    // The owner is held under its concrete type, so the states below can call members such as
    // HasLeftCameraView and SetMainHit without a cast.
    KyBossMothershipThrowHandsFistStateMachineComponent& m_owner;
};

namespace ThrowHandsLocal
{
using Fist = KyBossMothershipThrowHandsFistStateMachineComponent;
using StateBase = Fist::StateBase;

constexpr uint32_t ActivateFixture = KyHash::Compute("Collision.ActivateFixtureForVolume");
// This id and the next are used by the extract-and-smack fist further down, not by the throw-hands
// fist.
constexpr uint32_t AddBeamImmunity = KyHash::Compute("AddEntityForBeamImmunity");
constexpr uint32_t OnHitEnemy = KyHash::Compute("OnHitEnemy");

class StateBoostForward : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        // The controller is told when the fist speeds up out of its initial movement; entering
        // from another state sends nothing. A missing previous name counts as another state.
        if (previous != nullptr && std::strcmp(previous, "initialmovement") == 0)
            m_owner.SendToController("FistGoingFast", false);
        m_owner.AccelerateToTargetSpeed();
        m_owner.EnableMelee(true);
        m_owner.PlayTakeoffSound();
    }
    // Tied to leaving the state, so the melee attack ends on the way to hurt as well as on the way
    // to idleinactive.
    void OnExit(const char*) override { m_owner.EnableMelee(false); }
    void PostTick(float) override
    {
        if (m_owner.HasLeftCameraView())
            m_owner.GotoState("idleinactive", false);
    }
    // True tells the caller that the trigger was taken.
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
        // The fist stops where it was struck and shakes there; "backoff" then takes over its
        // movement.
        m_owner.SetConstantSpeed(0.0f);
        m_owner.SendToControllerWithFlag("FistHasBeenHurt", false, false);
        // Nothing in this state turns "mainhit" back on. OnInitialMovement and OnHiddenChanged do
        // that for the next flight.
        m_owner.SetMainHit(false);
        m_owner.PlayAnim("shake");
    }
    void Tick(float) override
    {
        // Called for its effect, not its answer: a clip standing on its last frame is stopped by
        // the check, and the test below then sees it as stopped. Without this call the fist could
        // stay in hurt.
        KyGameEntityUtils::IsEntityAnimationAtEnd(m_owner.GetEntityHandle());
        if (KyGameEntityUtils::IsEntityAnimationStopped(m_owner.GetEntityHandle()))
            m_owner.GotoState("backoff", false);
    }
};

}  // namespace ThrowHandsLocal

KyBossMothershipThrowHandsFistStateMachineComponent::KyBossMothershipThrowHandsFistStateMachineComponent()
{
    m_activeWhileLaunchPending = true;
}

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
    // The shared states and the two own ones are added once, even if PostInitialize runs again.
    if (m_states->FindState("initialize") == nullptr)
    {
        AddSharedStates();
        m_states->AddState("boostforward", new StateBoostForward(*this));
        m_states->AddState("hurt", new StateHurt(*this));
    }
    SubscribePostTick(true);
    // The health is taken and remembered before the first state is entered, so a state's OnEnter
    // already finds the current fraction.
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
    int32_t result = kMsgResultHandled;
    // The flight gets the message first and the fist sees it only if the flight declined.
    // Whichever takes it writes the result; a message neither knows goes to the component base.
    if (HandleFlightMessage(message, result) || HandleFistMessage(message, result))
        return result;
    return KyComponentBase::HandleMessage(message);
}

// The flight's and the fist's.
KyHandledMessageIds KyBossMothershipThrowHandsFistStateMachineComponent::HandledMessages() const
{
    // Built at the first call and shared by all instances, which works because the list depends on
    // the type alone. It has to cover what HandleFlightMessage and HandleFistMessage accept.
    static const KyHandledMessageIds kJoined = [] {
        const KyHandledMessageIds parts[] = {FlightMessages(), FistMessages()};
        return JoinHandledMessages(GetStaticType(), parts, uint32_t(sizeof(parts) / sizeof(parts[0])));
    }();
    return kJoined;
}

void KyBossMothershipThrowHandsFistStateMachineComponent::OnHiddenChanged(bool hidden)
{
    // Hiding also stops the fist. Showing it again brings back just the "mainhit" fixture and
    // leaves the speed to the states.
    if (hidden)
        SetConstantSpeed(0.0f);
    SetMainHit(!hidden);
}

void KyBossMothershipThrowHandsFistStateMachineComponent::OnInitialMovement()
{
    SetMainHit(true);
    SendAttackStart();
}

bool KyBossMothershipThrowHandsFistStateMachineComponent::HasLeftView(float x, float scaleX, float minX, float maxX)
{
    // The sign of the horizontal scale gives the flight direction, and only the edge ahead counts.
    // In a view from -8 to 8, a fist with scale 1 has left once x is above 8 plus the margin; at x
    // = -20 it is still on its way in. That lets it start beyond the opposite edge without being
    // retired at once. A scale of 0 is treated as flying left.
    return scaleX > 0.0f ? x > maxX + kScreenExitMargin : x < minX - kScreenExitMargin;
}

bool KyBossMothershipThrowHandsFistStateMachineComponent::HasLeftCameraView() const
{
    const KyEntity* entity = GetEntity();
    // Without an entity or an active camera the answer is no, so the fist goes on flying instead
    // of being retired on a guess.
    if (entity == nullptr)
        return false;
    KyCameraOrthographic camera;
    if (!KyCameraUtils::CopyActiveCamera(0.0f, camera))
        return false;
    // Just the horizontal limits are used; leaving through the top or bottom does not end the
    // flight.
    const Math::KyAABB view = camera.GetViewRect();
    return HasLeftView(entity->GetPosition().x, entity->GetScale().x, view.m_minX, view.m_maxX);
}

void KyBossMothershipThrowHandsFistStateMachineComponent::SetMainHit(bool on)
{
    KyEntityMessage message(ThrowHandsLocal::ActivateFixture);
    // The argument names the fixture and the result slot carries the wanted on or off state. The
    // message goes to the fist's own entity.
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
    // The same sign that decides the exit edge picks the name: a fist flying right announces
    // itself as the right one. A scale of 0 gives the left name.
    KyEntityMessage start(KyHash::Compute(entity->GetScale().x > 0.0f ? "RightFistAttackStart" : "LeftFistAttackStart"));
    entities->SendMsg(m_controller, start);
}

bool KyBossMothershipThrowHandsFistStateMachineComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    // The flag must be the same as in FromSnapshot, or the reader would expect a different layout
    // from the one written. The extract-and-smack fist passes false in both places.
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
    // This base comes straight from KyBaseEmptyState, so these states have none of the flight and
    // hurt hooks of the throw-hands states.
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
        // Reloaded at each entry, so the delay is always counted in full.
        m_timer = m_owner.GetSettings().timeTillAccel;
        m_owner.SetConstantSpeed(m_owner.GetSettings().initialSpeed);
    }
    void Tick(float dt) override
    {
        m_timer -= dt;
        // The timer has to fall below zero. With a delay of 0.5 and steps of 0.25 it reads 0.25,
        // then 0, and the boost starts at the third tick with -0.25.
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
    // Guards against adding the three states twice; entering "initialize" below leads directly
    // into slowmovement.
    if (m_states->FindState("initialize") == nullptr)
    {
        m_states->AddState("initialize", new EnSFistLocal::StateInitialize(*this));
        m_states->AddState("slowmovement", new EnSFistLocal::StateSlowMovement(*this));
        m_states->AddState("boostforward", new EnSFistLocal::StateBoostForward(*this));
    }
    m_states->ChangeState("initialize", 0.0f, false);
}

// PostInitialize subscribes to nothing here, so there is no "PostTick" to give back as with the
// throw-hands fist.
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
    // The argument is a pointer to the damage record and may be null; then nothing is announced,
    // but the message still counts as handled.
    const auto* hit = message.GetArgument<const KyDamageMessage::tApplyDamageInfo*>();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && hit != nullptr)
    {
        KyEntityMessage immunity(ThrowHandsLocal::AddBeamImmunity);
        immunity.SetArgument(hit->victim);
        // Goes to whoever subscribed, so the fist need not know who keeps the list of immune
        // entities.
        entities->SendMsgToSubscribers(immunity);
    }
    return kMsgResultHandled;
}

// Must name the same ids that HandleMessage above picks out; a new case there needs its id added
// here.
KY_DEFINE_HANDLED_MESSAGES(KyBossMothershipEnSFistStateMachineComponent, ThrowHandsLocal::OnHitEnemy)

bool KyBossMothershipEnSFistStateMachineComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    return WriteCreationData(stream, mode, false);
}

bool KyBossMothershipEnSFistStateMachineComponent::FromSnapshot(KyInputStream& stream)
{
    return ReadCreationData(stream, false);
}
