// The grab arm and its ten states: it rests hidden until the mothership
// starts an agent toss, comes in (after a delay), idles empty-handed, grabs
// agents, idles loaded, throws them and withdraws.
#include "game/actors/bosses/KyBossMothershipGrabArmStateMachineComponent.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include <tinyxml2.h>

#include "engine/entity/KyMemoryBufferOutputStream.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyBosses_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/camera/KyCameraUtils.h"
#include "game/components/KyGraphicComponent.h"
#include "game/online/KySoundMessage.h"
#include "engine/render/KyCameraOrthographic.h"

KY_DEFINE_TYPE_RECORD(KyBossMothershipGrabArmStateMachineComponent,
                      KyBaseBossMothershipAppendageStateMachineComponent::GetStaticType())

// The state base: PostTick is run by the component at each "PostTick", and
// IsInactive answers whether the arm rests out of sight.
class KyBossMothershipGrabArmStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyBossMothershipGrabArmStateMachineComponent& owner) : m_owner(owner) {}
    virtual void PostTick(float dt) { (void)dt; }
    // Of the states written out here, only StateIdleInActive and StateSimulateSpawnOut override
    // this. An arm still waiting out its initial delay therefore counts as active already, and
    // holds back the report of another arm that finishes.
    virtual bool IsInactive() const { return false; }

protected:
    KyBossMothershipGrabArmStateMachineComponent& m_owner;
};

// Named rather than anonymous: the unity build joins this file with the
// other bosses' sources.
namespace GrabArmLocal
{
using Arm = KyBossMothershipGrabArmStateMachineComponent;
using StateBase = Arm::StateBase;

constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t InitializeForAttack = KyHash::Compute("Appendage.InitializeForAttack");
constexpr uint32_t IsGrabArmActive = KyHash::Compute("IsGrabArmActive");
constexpr uint32_t AllowCheckForGround = KyHash::Compute("AllowCheckForGround");
constexpr uint32_t RequestZOrderChange = KyHash::Compute("RequestZOrderChange");
constexpr uint32_t GetAllOfEnemyCategory = KyHash::Compute("GetAllOfEnemyCategory");
// Unlike the hashes above, this one is no message: PlayGrabAgentsSound uses it as the key of a
// tunable string.
constexpr uint32_t GrabAgents = KyHash::Compute("grabagents");
constexpr float kRadToDeg = 180.0f / 3.14159265f;

void AllowGround(Arm& arm, bool allow)
{
    KyEntityMessage message(AllowCheckForGround);
    message.SetArgument(allow);
    arm.SendMsgToEntity(message);
}

void ZOrder(Arm& arm, int32_t depth)
{
    KyEntityMessage message(RequestZOrderChange);
    message.SetArgument(depth);
    arm.SendMsgToEntity(message);
}

// A missing child element leaves the whole set as it was, so earlier values survive.
void ReadMovement(const tinyxml2::XMLElement* element, const char* name, KyBaseBossMothershipAppendageStateMachineComponent::MovementSet& out)
{
    const tinyxml2::XMLElement* set = element->FirstChildElement(name);
    if (set == nullptr)
        return;
    KyStateMachineUtils::ReadXmlFloat(set, "accel", out.accel);
    KyStateMachineUtils::ReadXmlFloat(set, "decel", out.decel);
    KyStateMachineUtils::ReadXmlFloat(set, "maxspeed", out.maxSpeed);
    KyStateMachineUtils::ReadXmlFloat(set, "targetdistthresholdformovement", out.targetDistThresholdForMovement);
    KyStateMachineUtils::ReadXmlFloat(set, "grounddistforinposition", out.groundDistForInPosition);
}

// A plain function for the replay's callback. The context must be the arm itself, as ReadIdleTimes
// passes it, because the cast back from void* is unchecked. The arm's bool answer is dropped here.
void ApplyEvent(void* context, const uint8_t* data, size_t size) { static_cast<Arm*>(context)->ApplyEvent(data, size); }

// A pass-through state: it hides the arm, takes it off gravity and the ground, and moves on to
// "idleinactive" from within OnEnter. Without an entity it stays where it is.
class StateSpawn : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        if (m_owner.GetEntity() == nullptr)
            return;
        m_owner.SetRootVisibility(false);
        m_owner.DisableGravityAndGroundMask();
        m_owner.ChangeStateIfDifferent("idleinactive");
    }
};

// Has no OnEnter of its own, so HandleInitializeForAttack must set m_timer before it enters this
// state. Left at zero, the wait would end on the first tick.
class StateInitialDelayBeforeSpawnIn : public StateBase
{
public:
    using StateBase::StateBase;
    void Tick(float dt) override
    {
        m_timer -= dt;
        if (m_timer <= 0.0f)
            m_owner.ChangeStateIfDifferent("simulatespawnin");
    }
    float m_timer = 0.0f;
};

class StateSimulateSpawnIn : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        if (m_owner.GetEntity() == nullptr)
            return;
        // The glide belongs to the state, but the component fills it here and advances it in
        // StepSpawnIn, which returns true when the arm has arrived.
        m_owner.BeginSpawnIn(m_glide);
        m_owner.ChangeAnimByLabel("hand", "idle");
        // Ground checks stay off while the arm glides in; StateIdleActive turns them on again.
        AllowGround(m_owner, false);
    }
    void Tick(float dt) override
    {
        if (m_owner.StepSpawnIn(m_glide, dt))
            m_owner.ChangeStateIfDifferent("idleactive");
    }

private:
    Arm::SpawnGlide m_glide;
};

class StateIdleInActive : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        if (m_owner.GetEntity() == nullptr)
            return;
        m_owner.SetRootVisibility(false);
        m_owner.SetBodyActive(false);
        AllowGround(m_owner, false);
        m_owner.EnableMainHit(false);
    }
    void OnExit(const char* next) override
    {
        (void)next;
        // Only the main hit is given back on leaving. The ground check returns in StateIdleActive,
        // and this state does not restore visibility or the body.
        m_owner.EnableMainHit(true);
    }
    bool IsInactive() const override { return true; }
};

// Serves both halves of the cycle, empty-handed and loaded. A round goes from idle to "reload",
// back to idle with an agent, and on to "attack".
class StateIdleActive : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        const Arm::Settings& grab = m_owner.GetGrabSettings();
        // The name of the previous state is what tells a loaded hand from an empty one, so
        // renaming "reload" must be done here too. A null name counts as empty-handed.
        if (previous != nullptr && std::strcmp(previous, "reload") == 0)
        {
            m_owner.ChangeAnimByLabel("hand", "loaded");
            m_owner.SetMovementParameters(grab.preTossMovement);
            // The time is copied on entry, so a value that arrives from a peer during this idle
            // takes effect only at the next one.
            m_timer = m_owner.GetIdleWithAgent();
            m_holding = true;
        }
        else
        {
            m_owner.ChangeAnimByLabel("hand", "idle");
            m_owner.SetMovementParameters(grab.genMovement);
            m_timer = m_owner.GetIdleWithoutAgent();
            m_holding = false;
        }
        AllowGround(m_owner, true);
        m_owner.m_followInPosition = true;
    }
    void Tick(float dt) override
    {
        m_timer -= dt;
        // With an empty hand the arm goes to fetch agents, with a loaded one it throws. For a
        // loaded time of 1.5 seconds the throw starts on the first tick at which the ticks since
        // entry add up to 1.5 or more.
        if (m_timer <= 0.0f)
            m_owner.ChangeStateIfDifferent(m_holding ? "attack" : "reload");
    }
    void OnExit(const char* next) override
    {
        (void)next;
        // The slower or faster pre-toss movement applies to the loaded idle alone; putting the
        // general set back here covers each way out, death included.
        m_owner.SetMovementParameters(m_owner.GetGrabSettings().genMovement);
    }

private:
    float m_timer = 0.0f;
    bool m_holding = false;
};

// Grabs agents while still following. Tick watches for the end of the clip, and PostTick ties the
// effect, the sound and the drawing depth to what the clip shows.
class StateReload : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        KyEntity* entity = m_owner.GetEntity();
        if (entity == nullptr)
            return;
        m_owner.ChangeAnimByLabel("hand", "reload");
        m_owner.m_followInPosition = true;
        m_lastFrame = 0;
        m_effectDone = false;
        // The depth is saved before the clip can bring the arm to the front, so PostTick can put
        // it back.
        m_savedDepth = entity->GetDepth();
    }
    void Tick(float dt) override
    {
        (void)dt;
        if (m_owner.IsHandAnimFinished())
            m_owner.ChangeStateIfDifferent("idleactive");
    }
    void PostTick(float dt) override
    {
        (void)dt;
        KyEntity* entity = m_owner.GetEntity();
        if (entity == nullptr)
            return;
        const Arm::Settings& grab = m_owner.GetGrabSettings();
        Math::KyVector2 tumble;
        // The clip lookup comes last because it fills tumble, and it is no longer needed once the
        // effect has played. The effect waits for the first tick on which "tumble" can be found in
        // the hand.
        if (!m_effectDone && !grab.reloadEffect.IsEmpty() && m_owner.GetInternalClipOnClip("hand", "tumble", tumble))
        {
            // The effect takes an offset from the entity, not a world position: a tumble at (130,
            // 40) on an entity at (100, 50) gives (30, -10).
            const Math::KyVector2 offset(tumble.x - entity->GetPosition().x, tumble.y - entity->GetPosition().y);
            KyParticleMessageDefs::SpawnEffect(m_owner.GetEntityHandle(), grab.reloadEffect, offset, 10,
                                               "KyBossMothershipGrabArmStateMachineComponent::StateReload::PostTick");
            // The sound shares the effect's condition, so without a configured reload effect, or
            // without a "tumble" clip, it is not played either.
            m_owner.PlayGrabAgentsSound();
            m_effectDone = true;
        }
        const uint16_t frame = m_owner.GetCurrentFrameByLabel("hand");
        // A clip can show the same frame for several ticks. Comparing with the last frame seen
        // lets each depth change go out once, on arrival at the frame.
        if (frame == Arm::kGrabFrontFrame && m_lastFrame != Arm::kGrabFrontFrame)
            ZOrder(m_owner, Arm::kGrabFrontDepth);
        if (frame == Arm::kGrabBackFrame && m_lastFrame != Arm::kGrabBackFrame)
            ZOrder(m_owner, m_savedDepth);
        m_lastFrame = frame;
    }

private:
    int32_t m_savedDepth = 0;
    uint16_t m_lastFrame = 0;
    bool m_effectDone = false;
};

// The arm stands still to throw its agent, fires once at a fixed frame of the clip and then leaves
// for the state that AfterAttackState names.
class StateAttack : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        StopFollowing();
        m_owner.ChangeAnimByLabel("hand", "throw");
        m_lastFrame = 0;
    }
    void Tick(float dt) override
    {
        (void)dt;
        // The end of the clip is tested first and returns, because the hand is then switched to
        // "idle" and its frame number no longer belongs to the throw.
        if (m_owner.IsHandAnimFinished())
        {
            m_owner.ChangeAnimByLabel("hand", "idle");
            m_owner.ChangeStateIfDifferent(m_owner.AfterAttackState());
            return;
        }
        const uint16_t frame = m_owner.GetCurrentFrameByLabel("hand");
        // The shot is taken on arrival at the throw frame, so several ticks on that frame still
        // give one shot.
        if (frame == Arm::kThrowFrame && m_lastFrame != Arm::kThrowFrame)
        {
            const float angle = m_owner.CalculateShootAngle();
            KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipGrabArmStateMachineComponent::StateAttack::Tick",
                  "[ GMA ] grab arm tosses its agent at %.1f degrees", angle);
            KyControlEnemyMessage::Shoot(m_owner.GetEntityHandle(), m_owner.GetEntityHandle(), angle, nullptr, false);
        }
        m_lastFrame = frame;
    }
    void OnExit(const char* next) override
    {
        (void)next;
        // Repeated on the way out so that the next state starts without following or leftover
        // speed, whichever way the attack ended.
        StopFollowing();
    }

private:
    void StopFollowing()
    {
        m_owner.m_followInPosition = false;
        // Clearing the follow flag alone would leave the last speed in place, so both components
        // are zeroed with it.
        m_owner.m_velocityX = 0.0f;
        m_owner.m_velocityY = 0.0f;
    }
    uint16_t m_lastFrame = 0;
};

// Withdraws the arm and, if no other arm is still active, lets the controlling entity know that
// the action is over.
class StateSimulateSpawnOut : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        if (m_owner.GetEntity() == nullptr)
            return;
        m_owner.BeginSpawnOut(m_glide);
        AllowGround(m_owner, false);
    }
    void PostTick(float dt) override
    {
        // The step runs in PostTick, unlike the way in, which runs in Tick. It returns true once
        // the arm is out.
        if (!m_owner.StepSpawnOut(m_glide, dt))
            return;
        // The arm is put to rest before the report, so anything the report sets off finds it
        // inactive already.
        m_owner.ChangeStateIfDifferent("idleinactive");
        m_owner.NotifyIfLastArm();
    }
    // The arm counts as inactive as soon as the glide has run out, even before the change to
    // "idleinactive". Another arm asking at that moment is not held up by this one.
    bool IsInactive() const override { return m_glide.timer <= 0.0f; }

private:
    Arm::SpawnGlide m_glide;
};

// Handed to the death state as a function, which is why it takes the appendage base and not the
// grab arm. An arm without an entity or graphic plays nothing.
void PlayDeathClip(KyBaseBossMothershipAppendageStateMachineComponent& arm)
{
    if (KyEntity* entity = arm.GetEntity())
        if (KyGraphicComponent* graphic = entity->GetComponent<KyGraphicComponent>())
            graphic->PlayAnim("die", false);
}
}  // namespace GrabArmLocal

KyBossMothershipGrabArmStateMachineComponent::KyBossMothershipGrabArmStateMachineComponent() = default;

KyBossMothershipGrabArmStateMachineComponent::~KyBossMothershipGrabArmStateMachineComponent() = default;

KyComponentBase* KyBossMothershipGrabArmStateMachineComponent::Create()
{
    return CreateBody<KyBossMothershipGrabArmStateMachineComponent>();
}

KyComponentBase* KyBossMothershipGrabArmStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyBossMothershipGrabArmStateMachineComponent>(source);
}

bool KyBossMothershipGrabArmStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // One line covers two cases: a null element gives true whatever the base returned, and a real
    // element that the base rejects gives false.
    if (!KyBaseBossMothershipAppendageStateMachineComponent::ReadXml(element) || element == nullptr)
        return element == nullptr;
    GrabArmLocal::ReadMovement(element, "genmovement", m_grab.genMovement);
    GrabArmLocal::ReadMovement(element, "pretossmovement", m_grab.preTossMovement);
    KyStateMachineUtils::ReadXmlName(element, "reloadeffect", m_grab.reloadEffect);
    KyStateMachineUtils::ReadXmlFloat(element, "relativeshootangle", m_grab.relativeShootAngle);
    KyStateMachineUtils::ReadXmlRange(element, "idletimewithoutagentinhand", m_grab.idleTimeWithoutAgentInHand);
    KyStateMachineUtils::ReadXmlRange(element, "idletimewithagentinhand", m_grab.idleTimeWithAgentInHand);
    // The movement is applied at once only if the XML has the element; otherwise the parameters in
    // force are left alone.
    if (element->FirstChildElement("genmovement") != nullptr)
        SetMovementParameters(m_grab.genMovement);
    return true;
}

void KyBossMothershipGrabArmStateMachineComponent::BuildStates()
{
    using namespace GrabArmLocal;
    // "spawn" stands for the whole set, so a repeated PostInitialize does not add the states
    // again.
    if (m_states->FindState("spawn") != nullptr)
        return;
    // The names are the keys used by each state change and by the FindState lookups, so a name and
    // its uses must change together.
    m_states->AddState("spawn", new GrabArmLocal::StateSpawn(*this));
    m_states->AddState("initialdelaybeforespawnin", new GrabArmLocal::StateInitialDelayBeforeSpawnIn(*this));
    m_states->AddState("simulatespawnin", new GrabArmLocal::StateSimulateSpawnIn(*this));
    m_states->AddState("idleinactive", new GrabArmLocal::StateIdleInActive(*this));
    m_states->AddState("idleactive", new GrabArmLocal::StateIdleActive(*this));
    m_states->AddState("reload", new GrabArmLocal::StateReload(*this));
    m_states->AddState("attack", new GrabArmLocal::StateAttack(*this));
    m_states->AddState("postattacklinger", new KyAppendagePostAttackLingerState<GrabArmLocal::StateBase>(*this));
    m_states->AddState("simulatespawnout", new GrabArmLocal::StateSimulateSpawnOut(*this));
    m_states->AddState("death", new KyAppendageDeathState<GrabArmLocal::StateBase>(*this, GrabArmLocal::PlayDeathClip,
                                                                                     true, false));
}

void KyBossMothershipGrabArmStateMachineComponent::PostInitialize()
{
    KyBaseBossMothershipAppendageStateMachineComponent::PostInitialize();
    BuildStates();
    m_states->ChangeState("spawn", 0.0f, true);
}

void KyBossMothershipGrabArmStateMachineComponent::RemoveEntity()
{
    KyBaseBossMothershipAppendageStateMachineComponent::RemoveEntity();
}

void KyBossMothershipGrabArmStateMachineComponent::Tick(float dt)
{
    if (GetEntity() != nullptr)
        m_states->Update(dt);
}

int32_t KyBossMothershipGrabArmStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    using namespace GrabArmLocal;
    switch (message.GetId())
    {
    case PostTick:
    {
        const float dt = message.GetArgument<float>();
        const bool skip = message.GetResult<bool>();
        // The base part runs even when skip is set; only the state's own step and the idle times
        // are left out.
        HandleBasePostTick(dt, skip);
        if (GetEntity() == nullptr || skip)
            return kMsgResultNotHandled;
        if (StateBase* top = TopStateAs<StateBase>())
            top->PostTick(dt);
        // The entity is fetched again because the state's PostTick may have run code that removed
        // it. Only a peer without authority over the arm reads the times, since the side with
        // authority rolled them itself.
        if (const KyEntity* entity = GetEntity(); entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityRemote)
            ReadIdleTimes();
        // PostTick answers "not handled" on both paths, although the arm has acted on it.
        return kMsgResultNotHandled;
    }
    case InformDeath:
        // The damage is passed on before the change of state, while the handle in the message is
        // at hand and the arm has not yet entered "death".
        DamageControllingEntity(message.GetArgument<KyEntityHandle>());
        m_states->ChangeState("death", 0.0f, true);
        return kMsgResultHandled;
    case InitializeForAttack:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        HandleInitializeForAttack(message.GetArgument<KyAppendageReInitializeData>());
        return kMsgResultHandled;
    // The answer lies in the return code, not in the message's result; NotifyIfLastArm reads it
    // that way.
    case IsGrabArmActive: return IsActive() ? kMsgResultHandled : kMsgResultNoMatch;
    default: return KyBaseBossMothershipAppendageStateMachineComponent::HandleMessage(message);
    }
}

// The appendage's list and the arm's own.
KY_DEFINE_HANDLED_MESSAGES_WITH(KyBossMothershipGrabArmStateMachineComponent,
                                (KyBaseBossMothershipAppendageStateMachineComponent::HandledMessages()),
                                GrabArmLocal::PostTick, GrabArmLocal::InformDeath, GrabArmLocal::InitializeForAttack,
                                GrabArmLocal::IsGrabArmActive)

void KyBossMothershipGrabArmStateMachineComponent::HandleInitializeForAttack(const KyAppendageReInitializeData& data)
{
    // Starts an attack: the base takes its share of the data, both idle times are rolled once and
    // sent to the peers, and the arm comes in at once or after its delay.
    HandleAppendageInitializeForAttack(data);
    const char* caller = "KyBossMothershipGrabArmStateMachineComponent::HandleAppendageInitializeForAttack";
    m_idleWithoutAgent = m_grab.idleTimeWithoutAgentInHand.Roll(caller);
    m_idleWithAgent = m_grab.idleTimeWithAgentInHand.Roll(caller);
    m_initialDelay = data.initialDelay;
    // Sent right after the rolls, so that remote peers can use the same times and not roll their
    // own.
    SendIdleTimes();
    // A delay of zero or less goes straight to the glide; a delay of 1.5 first spends that long in
    // "initialdelaybeforespawnin".
    if (m_initialDelay <= 0.0f)
    {
        m_states->ChangeState("simulatespawnin", 0.0f, true);
        return;
    }
    // The cast is unchecked and relies on BuildStates having registered this very type under this
    // name.
    auto* delay = static_cast<GrabArmLocal::StateInitialDelayBeforeSpawnIn*>(
        m_states->FindState("initialdelaybeforespawnin"));
    if (delay == nullptr)
        return;
    // Set before the state is entered, so that the first tick already counts down from the full
    // delay.
    delay->m_timer = m_initialDelay;
    m_states->ChangeState("initialdelaybeforespawnin", 0.0f, true);
}

bool KyBossMothershipGrabArmStateMachineComponent::IsActive() const
{
    const StateBase* top = TopStateAs<StateBase>();
    // Without a state on top the arm counts as inactive.
    return top != nullptr && !top->IsInactive();
}

// Lets the controlling entity know only when no other arm is active. If two arms withdraw, the
// first to finish finds the other still active and returns, and the second makes the report.
void KyBossMothershipGrabArmStateMachineComponent::NotifyIfLastArm()
{
    std::vector<KyEntityHandle> arms;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage ask(GrabArmLocal::GetAllOfEnemyCategory);
        ask.SetArgument(KyStringFixed<64>(kCategory));
        // Whoever answers adds to the local vector through this pointer, so it must be used only
        // during the send and not kept.
        ask.SetResult(&arms);
        entities->SendMsgToSubscribers(ask);
        for (const KyEntityHandle& arm : arms)
        {
            // The arm leaves itself out, so its own state has no say in the result.
            if (arm == m_owner)
                continue;
            KyEntityMessage active(GrabArmLocal::IsGrabArmActive);
            if (entities->SendMsg(arm, active) == kMsgResultHandled)
                return;
        }
    }
    // Also reached when there is no entity manager or no other arm answered, so the controlling
    // entity is not left waiting in those cases.
    NotifyControllingEntityThatActionFinished();
}

// Takes the direction from "damage_receiver" to "muzzle" in the current pose and returns it in
// degrees plus the configured offset. Facing left, with the receiver at (100, 100) and the muzzle
// at (70, 140), the direction (-0.6, 0.8) is mirrored to (0.6, 0.8), about 53.1 degrees; an offset
// of 10 makes it 63.1.
float KyBossMothershipGrabArmStateMachineComponent::CalculateShootAngle() const
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return 0.0f;
    const Math::KyVector2 position(entity->GetPosition().x, entity->GetPosition().y);
    KyGraphicComponent* graphic = entity->GetComponent<KyGraphicComponent>();
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    // Falls back to the entity's position, with a warning, if the clip or the named child is
    // missing, so the throw still gets an angle.
    auto origin = [&](const char* name, const char* warning) {
        KyMovieClipRef found = clip != nullptr ? clip->FindDescendantByName(name) : KyMovieClipRef();
        if (!found.IsValid())
        {
            KyLog(kLogWarning, g_logChannelDefault,
                  "KyBossMothershipGrabArmStateMachineComponent::StateAttack::CalculateShootAngle", "%s", warning);
            return position;
        }
        Math::KyVector3 at(0.0f, 0.0f, 0.0f);
        found.GetWorldPosition(at);
        return Math::KyVector2(at.x, at.y);
    };
    const Math::KyVector2 receiver =
        origin("damage_receiver", "failed to find nested invis-clip \"damage_receiver\" for shoot angle calculation!");
    const Math::KyVector2 muzzle =
        origin("muzzle", "failed to find nested invis-clip \"muzzle\" for shoot angle calculation!");
    float dx = muzzle.x - receiver.x;
    float dy = muzzle.y - receiver.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Both points can coincide, for example when both fall back to the entity's position; the test
    // avoids a division by zero.
    if (length > 0.0f)
    {
        dx /= length;
        dy /= length;
    }
    // The angle is measured as if the arm faced right, so the horizontal part is mirrored for the
    // other side.
    const float x = GetFaceDirection() == kFaceRight ? dx : -dx;
    return std::atan2(dy, x) * GrabArmLocal::kRadToDeg + m_grab.relativeShootAngle;
}

void KyBossMothershipGrabArmStateMachineComponent::PlayGrabAgentsSound()
{
    KyStringFixed<64> name;
    KyTunableUtils::GetString(m_owner, GrabArmLocal::GrabAgents, KyStringFixed<64>(), name);
    // An empty string is the default when the tunable gives no name, and means that no sound is
    // requested.
    if (name.IsEmpty())
        return;
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, m_owner, m_owner, name.CStr(), true, false, true);
}

// --- the idle times between peers ---------------------------------------------------------------

void KyBossMothershipGrabArmStateMachineComponent::SendIdleTimes()
{
    const KyEntity* entity = GetEntity();
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    // Only the side with authority sends, so the rolled times have a single source.
    if (entity == nullptr || channel == nullptr || !HasLocalAuthority())
        return;
    uint8_t body[kEventSize];
    KyMemoryBufferOutputStream stream(body, sizeof(body));
    // The layout is one byte for the kind and two four-byte values, nine bytes in all. kEventSize
    // and the offsets 1 and 5 in ApplyEvent have to match it.
    stream.WriteU8(kEventIdleTimes);
    // The bits are copied unchanged, so the peer gets exactly the same float and not a rounded
    // one.
    stream.WriteU32(std::bit_cast<uint32_t>(m_idleWithoutAgent));
    stream.WriteU32(std::bit_cast<uint32_t>(m_idleWithAgent));
    channel->Send(*entity, uint8_t(GetSerial()), body, stream.GetLength());
}

void KyBossMothershipGrabArmStateMachineComponent::ReadIdleTimes()
{
    if (KyComponentNetChannel* channel = KyComponentNetChannel::Get())
        m_eventCursor = KyComponentNetEvents::Replay(*channel, m_owner, uint8_t(GetSerial()), m_eventCursor,
                                                     GrabArmLocal::ApplyEvent, this);
}

bool KyBossMothershipGrabArmStateMachineComponent::ApplyEvent(const uint8_t* data, size_t size)
{
    // Null data, a short buffer or another kind of event is refused before a byte beyond the first
    // is read, and both times keep their values.
    if (data == nullptr || size < kEventSize || data[0] != kEventIdleTimes)
        return false;
    // Puts the value together lowest byte first, whatever the byte order of the machine: the bytes
    // 00 00 C0 3F give 0x3FC00000, which is 1.5.
    auto readFloat = [data](size_t at) {
        return std::bit_cast<float>(uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                                     uint32_t(data[at + 3]) << 24);
    };
    m_idleWithoutAgent = readFloat(1);
    m_idleWithAgent = readFloat(5);
    return true;
}
