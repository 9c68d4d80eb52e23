/*
 * Runs a mothership tractor beam through its life as a chain of named states that play clips,
 * switch the beam component on the same entity and move on when a clip or timer ends. A normal
 * beam goes from targeting through the yellow pull and the red lock to off, then destroys itself;
 * a huge one grows into the full-screen yellow and red beams and stays red until a message moves
 * it. Messages bring the numbers the states use. Tick slides the entity toward its destination x
 * and runs the state machine; the PostTick message drives the states' second step and refreshes
 * the flags behind the huge-beam queries.
 */
#include "game/actors/bosses/KyTractorBeamStateMachineComponent.h"

#include <cmath>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/media/KyAudioControl.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyMothershipStates_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/online/KySoundMessage.h"

KY_DEFINE_TYPE_RECORD(KyMothershipBossTractorBeamStateMachineComponent, KyComponentBase::GetStaticType())

namespace
{
namespace TractorBeamMsg
{
// These ids are hashes of the exact spelling, so a sender must hash the same text, letter for
// letter. They also serve as case labels in HandleMessage, where two names with the same hash
// would not compile.
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t SetDestinationX = KyHash::Compute("SetDestinationX");
constexpr uint32_t RequestConstantPull = KyHash::Compute("RequestConstantPullBeam");
constexpr uint32_t RequestLock = KyHash::Compute("RequestLockEntitiseInBeam");
constexpr uint32_t RequestOff = KyHash::Compute("RequestTractorBeamOff");
constexpr uint32_t RequestFinalSqueeze = KyHash::Compute("RequestFinalSqueezeBeam");
constexpr uint32_t WhiteInit = KyHash::Compute("UpdateWhiteBeamInitData");
constexpr uint32_t YellowInit = KyHash::Compute("UpdateYellowBeamInitData");
constexpr uint32_t RedInit = KyHash::Compute("UpdateRedBeamInitData");
constexpr uint32_t PurpleInit = KyHash::Compute("UpdatePurpleBeamInitData");
constexpr uint32_t HugeYellow = KyHash::Compute("IsHugeYellowTractorBeamPresent");
constexpr uint32_t HugeRed = KyHash::Compute("IsHugeRedTractorBeamPresent");
constexpr uint32_t SetBeamMode = KyHash::Compute("SetBeamMode");
constexpr uint32_t Enable = KyHash::Compute("EnableTractorBeam");
constexpr uint32_t Percentage = KyHash::Compute("SetTargetedBeamPercentage");
constexpr uint32_t MaxSpeed = KyHash::Compute("SetTargetedBeamMaxSpeed");
constexpr uint32_t MaxDistToEnd = KyHash::Compute("SetTractorBeamConstantForceMaxDistToEnd");
constexpr uint32_t PullAmount = KyHash::Compute("SetTractorBeamConstantForcePullAmount");
constexpr uint32_t BeamSpawned = KyHash::Compute("GrandMothershipTractorBeamSpawned");
constexpr uint32_t AllowDestination = KyHash::Compute("AllowBeamDestinationUpdates");
constexpr uint32_t LockInEntities = KyHash::Compute("BeamSetToLockInEntities");
constexpr uint32_t SetEmitterState = KyHash::Compute("SetEmitterState");
constexpr uint32_t MusicUpdate = KyHash::Compute("RequestMusicParametersUpdate");
constexpr uint32_t DrainJuice = KyHash::Compute("Relic.StartDrainingJuice");
constexpr uint32_t CancelSkyRanger = KyHash::Compute("CancelSkyRanger");
constexpr uint32_t JuiceRegen = KyHash::Compute("Relic.EnableJuiceRegen");
constexpr uint32_t Topper = KyHash::Compute("MothershipBossAi.RequestCollisionTopper");
}  // namespace TractorBeamMsg

// The subscription goes by name while HandleMessage compares hashes, so these strings must stay
// the same as those behind HugeYellow and HugeRed.
constexpr const char* kTractorBeamQueries[] = {"IsHugeYellowTractorBeamPresent", "IsHugeRedTractorBeamPresent"};
}  // namespace

// HandleMessage passes requests to the top state through these virtuals, and the defaults here
// answer for the states that have no special reaction. A lock request, for example, jumps straight
// to the red lock, but StateConstantPullUpBeam overrides it to play the charge clip first.
// RequestOff does nothing by default; only StateLockEntitiesInBeam acts on it.
class KyMothershipBossTractorBeamStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyMothershipBossTractorBeamStateMachineComponent& owner) : m_owner(owner) {}
    virtual void PostTick(float dt) { (void)dt; }
    virtual bool IsHugeYellow() const { return false; }
    virtual bool IsHugeRed() const { return false; }
    virtual void RequestTargeting() { m_owner.GotoState("targeting"); }
    virtual void RequestConstantPull() { m_owner.GotoState("constantpullupbeam"); }
    virtual void RequestLockEntities() { m_owner.GotoState("lockentitiesinbeam"); }
    virtual void RequestOff() {}

protected:
    KyMothershipBossTractorBeamStateMachineComponent& m_owner;
};

namespace
{
namespace KyTractorBeamStatesLocal
{
using Beam = KyMothershipBossTractorBeamStateMachineComponent;
namespace Msg = TractorBeamMsg;

// A state that plays its clip and goes on once the clip has played through.
class StateClip : public Beam::StateBase
{
public:
    // The pointer to the next state's name is stored, not the text, so pass a string literal or
    // something that outlives the state. onPostTick picks which of the two steps checks the clip;
    // the other one then does nothing.
    StateClip(Beam& owner, const char* next, bool onPostTick) : StateBase(owner), m_next(next), m_onPostTick(onPostTick)
    {
    }
    void Tick(float) override
    {
        if (!m_onPostTick && m_owner.IsAnimFinished())
            m_owner.GotoState(m_next);
    }
    void PostTick(float) override
    {
        // A state that overrides PostTick replaces this check, so it can only do that without
        // getting stuck if it was built with onPostTick false, as StateTargetingOn is.
        if (m_onPostTick && m_owner.GetEntity() != nullptr && m_owner.IsAnimFinished())
            m_owner.GotoState(m_next);
    }

private:
    const char* m_next;
    bool m_onPostTick;
};

// The first state of every beam. The sound is started before the parameter is set because
// SetBeamParameter does nothing without a playing handle. Its 0 is the first step of the "Beam"
// parameter: the change to yellow sets 1 and the change to red sets 2.
class StateTargetingOn : public StateClip
{
public:
    explicit StateTargetingOn(Beam& owner) : StateClip(owner, "targeting", false) {}
    void OnEnter(const char*) override
    {
        m_owner.PlayAnim("target_on");
        m_owner.EnableBeam(false);
        m_owner.RestartSound();
        m_owner.SetBeamParameter(0.0f);
        m_emitterSent = false;
    }
    void PostTick(float) override
    {
        // The emitter message goes out on the first PostTick after entering and only once per
        // entry. The flag is set even when there is no entity manager, so the message is not tried
        // again.
        if (m_emitterSent)
            return;
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage emitter(Msg::SetEmitterState);
            emitter.SetArgument(int32_t(1));
            entities->SendMsgToSubscribers(emitter);
        }
        m_emitterSent = true;
    }

private:
    bool m_emitterSent = false;
};

// Aims with the beam disabled, so nothing is pulled yet. The time is copied on entry: white data
// that arrives while this state is running counts only the next time it is entered.
class StateTargeting : public Beam::StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.PlayAnim("target_idle");
        m_timer = m_owner.white.targetingTime;
        m_owner.EnableBeam(false);
    }
    void Tick(float dt) override
    {
        m_timer -= dt;
        // This is where the two life paths part: a huge beam grows to full screen, a normal one
        // turns yellow in place. With a targetingTime of 1.5 and steps of 0.5, the third Tick
        // brings the timer to 0 and leaves.
        if (m_timer <= 0.0f)
            m_owner.GotoState(m_owner.GetSettings().isHuge ? "whitegrow2yellowfs" : "targetingtoconstantpull");
    }
    void RequestConstantPull() override { m_owner.GotoState("constantpulltelltolock"); }

private:
    float m_timer = 0.0f;
};

// The beam stays disabled for the whole colour change; the pull begins only when the next state
// calls EnterConstantPull.
class StateTargetingToConstantPull : public StateClip
{
public:
    explicit StateTargetingToConstantPull(Beam& owner) : StateClip(owner, "constantpullupbeam", false) {}
    void OnEnter(const char*) override
    {
        m_owner.PlayAnim("target2yellow");
        m_owner.EnableBeam(false);
        m_owner.BroadcastAllowDestinationUpdates(false);
        m_owner.SetBeamParameter(1.0f);
    }
};

// The yellow pull: the constant pull along the beam for its time.
void EnterConstantPull(Beam& owner, const char* clip)
{
    // Shared by the normal and the full-screen yellow states. The settings and the mode are sent
    // before the beam is enabled, so it never starts pulling with values left from an earlier
    // state.
    owner.PlayAnim(clip);
    owner.SendBeam(Msg::MaxDistToEnd, owner.yellow.maxDistToEnd);
    owner.SendBeam(Msg::PullAmount, owner.yellow.pullAmount);
    owner.SendBeamMode(0);
    owner.EnableBeam(true);
}

class StateConstantPullUpBeam : public Beam::StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_timer = m_owner.yellow.pullUpTime;
        EnterConstantPull(m_owner, "yellow_idle");
    }
    void Tick(float dt) override
    {
        m_timer -= dt;
        if (m_timer <= 0.0f)
            m_owner.GotoState("constantpulltelltolock");
    }
    // An early lock request ends the pull the same way as the timer does, so the charge clip is
    // still seen before the beam turns red.
    void RequestLockEntities() override { m_owner.GotoState("constantpulltelltolock"); }

private:
    float m_timer = 0.0f;
};

// Sends no mode and no pull settings, so the beam goes on with those it has. Enabling it still
// matters: StateTargeting can jump here directly on a request, and it leaves the beam off.
class StateConstantPullFlicker : public StateClip
{
public:
    explicit StateConstantPullFlicker(Beam& owner) : StateClip(owner, "constantpulltolock", false) {}
    void OnEnter(const char*) override
    {
        m_owner.PlayAnim("yellow_charge");
        m_owner.EnableBeam(true);
    }
};

// Already switches to the targeted mode while the clip plays, which gathers the held entities
// halfway down the beam. The 50 is only for this change: StateLockEntitiesInBeam replaces it with
// redPercentage. The speed limit is not sent here, so the one the beam component already holds
// applies until then.
class StateConstantPullToLock : public StateClip
{
public:
    explicit StateConstantPullToLock(Beam& owner) : StateClip(owner, "lockentitiesinbeam", true) {}
    void OnEnter(const char*) override
    {
        m_owner.PlayAnim("yellow2red");
        m_owner.BroadcastAllowDestinationUpdates(false);
        m_owner.SendBeam(Msg::Percentage, 50.0f);
        m_owner.SendBeamMode(1);
        m_owner.EnableBeam(true);
        m_owner.SetBeamParameter(2.0f);
    }
};

// Holds the entities at redPercentage of the beam for red.lockTime, or until RequestOff ends it
// early.
class StateLockEntitiesInBeam : public Beam::StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_owner.PlayAnim("red_idle");
        m_owner.SendBeam(Msg::MaxSpeed, m_owner.red.maxSpeed);
        m_owner.SendBeam(Msg::Percentage, m_owner.redPercentage);
        m_owner.SendBeamMode(1);
        m_owner.EnableBeam(true);
        m_lockAnnounced = false;
        m_timer = m_owner.red.lockTime;
    }
    void PostTick(float dt) override
    {
        // The announcement comes before the timer check, so even a lockTime of 0 broadcasts the
        // lock once before the state leaves. With 0.03 and steps of 0.02, the first PostTick
        // announces and leaves 0.01, and the second goes below 0 and moves on.
        if (!m_lockAnnounced)
        {
            m_owner.Broadcast(Msg::LockInEntities);
            m_lockAnnounced = true;
        }
        m_timer -= dt;
        if (m_timer <= 0.0f)
            m_owner.GotoState("lockentitiestooff");
    }
    void RequestOff() override { m_owner.GotoState("lockentitiestooff"); }

private:
    bool m_lockAnnounced = false;
    float m_timer = 0.0f;
};

// Disabling the beam on entry frees the held entities at the start of the closing clip, not at its
// end. The entity itself lives until the clip has finished, and then DestroyBeam removes it.
class StateLockEntitiesToOff : public Beam::StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_shutdownStarted = false;
        m_owner.PlayAnim("red_off");
        m_owner.EnableBeam(false);
    }
    void PostTick(float) override
    {
        if (m_owner.GetEntity() == nullptr)
            return;
        // The emitter message and the sound stop must happen once, while the clip check below runs
        // on every PostTick until the end. OnEnter clears the flag.
        if (!m_shutdownStarted)
        {
            if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            {
                KyEntityMessage emitter(Msg::SetEmitterState);
                emitter.SetArgument(int32_t(7));
                entities->SendMsgToSubscribers(emitter);
            }
            m_owner.StopSound();
            m_shutdownStarted = true;
        }
        if (m_owner.IsAnimFinished())
            m_owner.DestroyBeam();
    }

private:
    bool m_shutdownStarted = false;
};

class StateWhiteGrowToYellowFS : public StateClip
{
public:
    explicit StateWhiteGrowToYellowFS(Beam& owner) : StateClip(owner, "yellowfs", true) {}
    void OnEnter(const char*) override
    {
        m_owner.PlayAnim("grow");
        m_owner.EnableBeam(false);
        m_owner.SetBeamParameter(1.0f);
        m_owner.BroadcastAllowDestinationUpdates(false);
        m_owner.Broadcast(Msg::MusicUpdate);
    }
    bool IsHugeYellow() const override { return true; }
};

// The full-screen version of the yellow pull. It uses the same yellow data as the normal beam, but
// its timer runs in PostTick instead of Tick.
class StateYellowFS : public Beam::StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_timer = m_owner.yellow.pullUpTime;
        EnterConstantPull(m_owner, "fullscreen_yel");
        m_owner.BroadcastBool(Msg::JuiceRegen, false);
        m_owner.Broadcast(Msg::DrainJuice);
        m_owner.BroadcastBool(Msg::Topper, false);
        m_cancelPending = true;
    }
    void PostTick(float dt) override
    {
        m_timer -= dt;
        if (m_timer <= 0.0f)
            m_owner.GotoState("yellowfs2redfs");
        // Stands after the timer check and does not depend on it, so the cancel still goes out
        // when pullUpTime is so short that the first PostTick already asks for the next state.
        if (m_cancelPending)
        {
            m_owner.Broadcast(Msg::CancelSkyRanger);
            m_cancelPending = false;
        }
    }
    bool IsHugeYellow() const override { return true; }

private:
    bool m_cancelPending = true;
    float m_timer = 0.0f;
};

// Counts as red from its start: the yellow query stops being true with the change of colour, not
// when the red beam is fully there.
class StateYellowFSToRedFS : public StateClip
{
public:
    explicit StateYellowFSToRedFS(Beam& owner) : StateClip(owner, "redfs", true) {}
    void OnEnter(const char*) override
    {
        m_owner.Broadcast(Msg::MusicUpdate);
        m_owner.PlayAnim("fullscreen_yel2red");
        m_owner.SetBeamParameter(2.0f);
    }
    bool IsHugeRed() const override { return true; }
};

// The last full-screen beams: the red lock and the purple squeeze.
class StateFullScreen : public Beam::StateBase
{
public:
    // One class serves two states with the same clip: red holds the entities at a point (mode 1),
    // purple squeezes them together there (mode 2) and sends no speed limit. There is no timer or
    // clip check, so the state lasts until a request message changes it or the entity goes away.
    StateFullScreen(Beam& owner, bool purple) : StateBase(owner), m_purple(purple) {}
    void OnEnter(const char*) override
    {
        m_owner.PlayAnim("fullscreen");
        m_owner.BroadcastAllowDestinationUpdates(false);
        m_owner.SendBeam(Msg::Percentage, m_purple ? m_owner.purplePercentage : m_owner.redPercentage);
        if (!m_purple)
            m_owner.SendBeam(Msg::MaxSpeed, m_owner.red.maxSpeed);
        m_owner.SendBeamMode(m_purple ? 2 : 1);
        m_owner.EnableBeam(true);
        m_owner.BroadcastBool(Msg::Topper, false);
    }
    bool IsHugeRed() const override { return !m_purple; }

private:
    bool m_purple;
};
}  // namespace KyTractorBeamStatesLocal
}  // namespace

// --- life ----------------------------------------------------------------------------------

KyMothershipBossTractorBeamStateMachineComponent::KyMothershipBossTractorBeamStateMachineComponent() = default;

KyMothershipBossTractorBeamStateMachineComponent::~KyMothershipBossTractorBeamStateMachineComponent() = default;

KyComponentBase* KyMothershipBossTractorBeamStateMachineComponent::Create()
{
    return CreateBody<KyMothershipBossTractorBeamStateMachineComponent>();
}

KyComponentBase* KyMothershipBossTractorBeamStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyMothershipBossTractorBeamStateMachineComponent>(source);
}

bool KyMothershipBossTractorBeamStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // A null element counts as success and leaves the settings as they are; a failure of the base
    // class with a real element is reported as false.
    if (!KyComponentBase::ReadXml(element) || element == nullptr)
        return element == nullptr;
    KyStateMachineUtils::ReadXmlFloat(element, "chaseradius", m_settings.chaseRadius);
    KyStateMachineUtils::ReadXmlFloat(element, "chasespeed", m_settings.chaseSpeed);
    KyStateMachineUtils::ReadXmlBool(element, "ishuge", m_settings.isHuge);
    KyStateMachineUtils::ReadXmlName(element, "sound", m_settings.sound);
    return true;
}

void KyMothershipBossTractorBeamStateMachineComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    // Looking for the first state keeps a second PostInitialize from building and adding the whole
    // set again. The machine is still sent back to its start below.
    if (m_states->FindState("ontotargeting") == nullptr)
    {
        using namespace KyTractorBeamStatesLocal;
        // The order must match kStateNames, because the loop pairs the two by index. A swapped
        // entry would still compile but put a state under another one's name, and GotoState would
        // then enter the wrong one.
        IBaseState* states[kStateCount] = {
            new StateTargetingOn(*this),           new StateTargeting(*this),
            new StateTargetingToConstantPull(*this), new StateConstantPullUpBeam(*this),
            new StateConstantPullFlicker(*this),   new StateConstantPullToLock(*this),
            new StateLockEntitiesInBeam(*this),    new StateLockEntitiesToOff(*this),
            new StateWhiteGrowToYellowFS(*this),   new StateYellowFS(*this),
            new StateYellowFSToRedFS(*this),       new StateFullScreen(*this, false),
            new StateFullScreen(*this, true)};
        for (int32_t i = 0; i < kStateCount; ++i)
            m_states->AddState(kStateNames[i], states[i]);
    }
    m_states->ChangeState("ontotargeting", 0.0f, true);
    SubscribePostTick(true);
    if (!m_queriesSubscribed)
    {
        KyGameEntityUtils::SubscribeToNamedMessages(m_owner, kTractorBeamQueries, std::size(kTractorBeamQueries), true);
        m_queriesSubscribed = true;
    }
    if (KyComponentCollision* collision = GetCollision())
    {
        // Without gravity the entity keeps its height, and Tick moves it sideways only.
        collision->m_gravityEnabled = false;
        collision->UpdateGravityScale();
    }
    // Starting with its own x as the destination keeps the beam still until a SetDestinationX
    // arrives. The spawn broadcast comes after this, so a destination sent in answer to it is not
    // overwritten.
    m_destinationX = entity->GetPosition().x;
    Broadcast(TractorBeamMsg::BeamSpawned);
}

void KyMothershipBossTractorBeamStateMachineComponent::RemoveEntity()
{
    SubscribePostTick(false);
    if (m_queriesSubscribed)
        KyGameEntityUtils::SubscribeToNamedMessages(m_owner, kTractorBeamQueries, std::size(kTractorBeamQueries), false);
    m_queriesSubscribed = false;
    StopSound();
    KyComponentBase::RemoveEntity();
}

// Turns the distance to the destination into a speed. With a radius of 50 and a speed of 200, a
// distance of 300 gives 200, -300 gives -200, and 20 gives 20, so the beam slows down as it closes
// in. Within 0.1, or when the distance is not finite, it stands still, which avoids trembling
// around the goal.
float KyMothershipBossTractorBeamStateMachineComponent::ChaseVelocity(float difference, float chaseRadius,
                                                                       float chaseSpeed)
{
    if (!std::isfinite(difference) || std::fabs(difference) <= 0.1f)
        return 0.0f;
    // Limited both ways: a destination far on either side is chased at the
    // chase speed, not at the whole distance per second.
    if (difference > chaseRadius)
        return chaseSpeed;
    if (difference < -chaseRadius)
        return -chaseSpeed;
    return difference;
}

void KyMothershipBossTractorBeamStateMachineComponent::Tick(float dt)
{
    const KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    const float x = ChaseVelocity(m_destinationX - entity->GetPosition().x, m_settings.chaseRadius,
                                  m_settings.chaseSpeed);
    // A step of zero length leaves the last velocity in place. The state machine below ticks
    // either way.
    if (KyComponentCollision* collision = GetCollision(); collision != nullptr && dt > 0.0f)
        collision->SetMoveVelocity(Math::KyVector2(x, 0.0f));
    KyEnemyStateMachineComponent::Tick(dt);
}

int32_t KyMothershipBossTractorBeamStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    auto* top = TopStateAs<StateBase>();
    switch (message.GetId())
    {
    case TractorBeamMsg::PostTick:
        // When the message already carries a true result, the state is not run and both huge flags
        // keep their last values.
        if (message.GetResult<bool>())
            return kMsgResultNotHandled;
        if (top != nullptr)
            top->PostTick(message.GetArgument<float>());
        // The state may have asked for a change in its PostTick, so the top is fetched again
        // before the flags are taken from it. Queries are answered from these flags and thus show
        // the beam as of the last PostTick.
        top = TopStateAs<StateBase>();
        m_hugeYellowPresent = top != nullptr && top->IsHugeYellow();
        m_hugeRedPresent = top != nullptr && top->IsHugeRed();
        return kMsgResultNotHandled;
    case TractorBeamMsg::SetDestinationX:
    {
        const float x = message.GetArgument<float>();
        // A value that is not finite is dropped and the beam keeps heading for its last
        // destination.
        if (std::isfinite(x))
            m_destinationX = x;
        return kMsgResultHandled;
    }
    case TractorBeamMsg::RequestConstantPull:
        if (top != nullptr)
            top->RequestConstantPull();
        return kMsgResultHandled;
    case TractorBeamMsg::RequestLock:
        if (top != nullptr)
            top->RequestLockEntities();
        return kMsgResultHandled;
    case TractorBeamMsg::RequestOff:
        if (top != nullptr)
            top->RequestOff();
        return kMsgResultHandled;
    case TractorBeamMsg::RequestFinalSqueeze:
        if (top != nullptr)
            GotoState("purplefs");
        return kMsgResultHandled;
    case TractorBeamMsg::WhiteInit:
        // The data is copied, so the sender's object need not outlive the message. The same holds
        // for yellow and red.
        if (const auto* data = message.GetArgument<WhiteBeamData*>())
            white = *data;
        return kMsgResultHandled;
    case TractorBeamMsg::YellowInit:
        if (const auto* data = message.GetArgument<YellowBeamData*>())
            yellow = *data;
        return kMsgResultHandled;
    case TractorBeamMsg::RedInit:
        if (const auto* data = message.GetArgument<RedBeamData*>())
        {
            red = *data;
            // The red message uses both slots: the argument points to the data and the result
            // carries the percentage. With a null pointer neither is taken.
            redPercentage = message.GetResult<float>();
        }
        return kMsgResultHandled;
    case TractorBeamMsg::PurpleInit:
        purplePercentage = message.GetArgument<float>();
        return kMsgResultHandled;
    case TractorBeamMsg::HugeYellow:
        // Only true is ever written. With several beams answering the same query, one that is not
        // huge must not wipe out the yes of another.
        if (m_hugeYellowPresent)
            message.SetArgument(true);
        return kMsgResultHandled;
    case TractorBeamMsg::HugeRed:
        if (m_hugeRedPresent)
            message.SetArgument(true);
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

// Names the same twelve ids as the switch above; keep the two in step when a message is added or
// removed.
KY_DEFINE_HANDLED_MESSAGES(KyMothershipBossTractorBeamStateMachineComponent, TractorBeamMsg::PostTick,
                           TractorBeamMsg::SetDestinationX, TractorBeamMsg::RequestConstantPull, TractorBeamMsg::RequestLock,
                           TractorBeamMsg::RequestOff, TractorBeamMsg::RequestFinalSqueeze, TractorBeamMsg::WhiteInit,
                           TractorBeamMsg::YellowInit, TractorBeamMsg::RedInit, TractorBeamMsg::PurpleInit,
                           TractorBeamMsg::HugeYellow, TractorBeamMsg::HugeRed)

// --- for the states ------------------------------------------------------------------------

void KyMothershipBossTractorBeamStateMachineComponent::GotoState(const char* name)
{
    KyStateMachineUtils::GotoState(*m_states, name);
}

void KyMothershipBossTractorBeamStateMachineComponent::PlayAnim(const char* label)
{
    KyStateMachineUtils::PlayAnimation(m_owner, label, false);
}

bool KyMothershipBossTractorBeamStateMachineComponent::IsAnimFinished() const
{
    // An entity without a movie clip counts as finished, otherwise the clip states would wait
    // forever. With a clip, being on the last frame is not enough: it must also have stopped.
    if (KyGameEntityUtils::GetEntityMovieClipObject(m_owner) == nullptr)
        return true;
    return KyGameEntityUtils::IsEntityAnimationAtEnd(m_owner) && KyGameEntityUtils::IsEntityAnimationStopped(m_owner);
}

// Goes to the beam's own entity, where KyTractorBeamComponent lives, while the Broadcast methods
// reach subscribers through the entity manager.
void KyMothershipBossTractorBeamStateMachineComponent::SendBeam(uint32_t id, float value)
{
    KyEntityMessage message(id);
    message.SetArgument(value);
    SendMsgToEntity(message);
}

// The number is one of KyTractorBeamComponent's modes: 0 constant pull, 1 targeted, 2 final
// squeeze.
void KyMothershipBossTractorBeamStateMachineComponent::SendBeamMode(int32_t mode)
{
    KyEntityMessage message(TractorBeamMsg::SetBeamMode);
    message.SetArgument(mode);
    SendMsgToEntity(message);
}

void KyMothershipBossTractorBeamStateMachineComponent::EnableBeam(bool enable)
{
    KyEntityMessage message(TractorBeamMsg::Enable);
    message.SetArgument(enable);
    SendMsgToEntity(message);
}

void KyMothershipBossTractorBeamStateMachineComponent::Broadcast(uint32_t id)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        entities->SendMsgToSubscribers(message);
    }
}

void KyMothershipBossTractorBeamStateMachineComponent::BroadcastBool(uint32_t id, bool value)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        message.SetArgument(value);
        entities->SendMsgToSubscribers(message);
    }
}

void KyMothershipBossTractorBeamStateMachineComponent::BroadcastAllowDestinationUpdates(bool allow)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        // The message carries a pointer to this local handle, so a receiver must copy it during
        // the call and not keep the pointer. The handle tells which beam is meant, and the result
        // slot holds the permission. This component itself goes on accepting SetDestinationX, so
        // holding still is up to the sender.
        KyEntityHandle self = m_owner;
        KyEntityMessage message(TractorBeamMsg::AllowDestination);
        message.SetArgument(&self);
        message.SetResult(allow);
        entities->SendMsgToSubscribers(message);
    }
}

void KyMothershipBossTractorBeamStateMachineComponent::RestartSound()
{
    // Stopping first matters because m_sound is about to be reused: a looping sound whose handle
    // was overwritten could no longer be stopped from here.
    StopSound();
    if (m_settings.sound.CStr()[0] != '\0')
        KySoundMessage::RequestPlaySound(m_sound, m_owner, m_owner, m_settings.sound.CStr(), true, false, true);
}

void KyMothershipBossTractorBeamStateMachineComponent::StopSound()
{
    if (m_sound.IsEmpty())
        return;
    KySoundMessage::RequestStopSound(m_owner, m_owner, m_sound);
    // Clearing the handle makes further calls harmless, which the closing path relies on:
    // StateLockEntitiesToOff, DestroyBeam and RemoveEntity each stop the sound.
    m_sound = KySoundPlayHandle();
}

void KyMothershipBossTractorBeamStateMachineComponent::SetBeamParameter(float value)
{
    if (m_sound.IsEmpty())
        return;
    KyAudioControl::SetSoundParameter(m_sound, "Beam", value);
}

void KyMothershipBossTractorBeamStateMachineComponent::DestroyBeam()
{
    StopSound();
    if (KyEntity* entity = GetEntity())
        entity->Destroy();
}
