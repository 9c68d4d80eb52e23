// The level-flow states of the player character.
#include "game/actors/KyCharacterStates_flow.h"

#include <cmath>
#include <string_view>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/media/KyAudioLibrary.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/IKyNetworkPosition.h"
#include "game/components/KyComponentInterface.h"

using Machine = KyCharacterStateMachineComponent;
using Tuning = KyCharacterTuning;

namespace KyFlowStatesLocal
{
// Marks an x that was not given. ExitMothershipPort compares with ==, so a caller must pass
// exactly this value; 0.0f counts as a real position.
constexpr float kNoPosition = 1.1754944e-38f;

void SendToSubscribers(const char* name)
{
    // Without an entity manager the message is silently dropped.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(KyHash::Compute(name));
        entities->SendMsgToSubscribers(message);
    }
}

void SendBool(Machine& component, const char* name, bool value)
{
    KyEntityMessage message(KyHash::Compute(name));
    message.SetArgument(value);
    component.SendMsgToEntity(message);
}

void AllowRide(Machine& component, bool allow)
{
    // The owner's handle fills both handle parameters, so the owner is sender and target alike.
    KyDuvevRideMessage::SetStateMachineAllowRide(component.GetEntityHandle(), component.GetEntityHandle(), allow);
}

// The owner's network position, when it has one, stops (or resumes) moving it
// toward the received positions.
void HoldNetworkPosition(Machine& component, bool hold)
{
    if (IKyNetworkPosition* position = KyFindComponentInterface<IKyNetworkPosition>(component.GetEntity()))
        position->SetPositionHold(hold);
}

// "PlayerExtracted" with the owner's player index to the subscribers.
void InformPlayerExtracted(const KyEntityHandle& owner)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (owner.IsNull() || entities == nullptr)
        return;
    KyEntityMessage message(KyHash::Compute("PlayerExtracted"));
    message.SetArgument(KyGameEntityUtils::GetPlayerIndex(owner));
    entities->SendMsgToSubscribers(message);
}

// The reset shared by "setupidle" and "extract": unlike the ground reset it
// leaves down shots disallowed and clears the shoot-direction override.
void SetupReset(Machine& c)
{
    c.m_jumpsUsed = 0;
    c.m_diveAvailable = true;
    c.m_downShotAllowed = false;
    c.m_shootDirectionOverride = false;
    c.m_kickbackVerticalSpeed = c.GetKickbackVerticalVelocity();
    c.m_flipSpeedFactor = 1.0f;
    c.SetMoveAccel(c.GetTuning().accel[Tuning::kAccelIdle]);
}
}  // namespace KyFlowStatesLocal

using namespace KyFlowStatesLocal;

void KyCharacterFlowStates::SetOwnerVisible(Machine& component, bool visible)
{
    if (KyMovieClipObject* clip = component.GetClip())
        clip->SetVisible(visible);
}

void KyCharacterFlowStates::ExitMothershipPort(Machine::StateBase& state, float x)
{
    // The offset is stored before the state change because the state's OnEnter reads it to shape
    // the jump. It is relative to where the owner stands now: x = 500 with the owner at 420 gives
    // 80. With no x or no owner it is 0, which means a jump straight up.
    Machine* c = state.GetComponent();
    auto* port = static_cast<Machine::StateExitMothershipPort*>(c->FindState("exitmothershipport"));
    const KyEntity* owner = state.Owner();
    if (port != nullptr)
        port->m_targetOffset = (x == kNoPosition || owner == nullptr) ? 0.0f : x - owner->GetPosition().x;
    state.ChangeStateIfNotCurrent("exitmothershipport");
}

// --- setupidle ------------------------------------------------------------------------

void Machine::StateSetupIdle::OnEnter(const char* previous)
{
    (void)previous;
    PlayAnim("duck", true, false);
    PlayAnim("idle", true, !m_optionFlag);
    // The option flag has to be set before the state is entered. It freezes the idle right after
    // it starts, and OnExit clears it, so it lasts for one stay only.
    if (m_optionFlag)
        Guy().Stop();
    SetupReset(*m_component);
    m_timer = 0.0f;
    m_shootEnabled = m_shootHeldLast = false;
    m_cycleCount = 0;
    // This and the three calls below are undone in OnExit; a new switch added here needs its
    // counterpart there.
    m_component->SetGlowSuppressed(true);
    AllowRide(*m_component, false);
    SendBool(*m_component, "SetPlayerStateBlockJuicePickup", true);
    SendBool(*m_component, "ToggleAttachedVisuals", false);
}

void Machine::StateSetupIdle::EnableShoot(bool enable)
{
    // Only the change from off to on moves the timer, so repeated calls with true do not disturb a
    // running cycle.
    if (enable && !m_shootEnabled)
        m_timer = kEnableShootTime;
    m_shootEnabled = enable;
}

// Plays a fake trigger on a repeating timer. Each cycle waits until its threshold, holds fire up
// to kCycle, then reports a release and starts over.
void Machine::StateSetupIdle::Tick(float dt)
{
    UpdateGunArm();
    bool pressed = false, held = false, released = false;
    const float old = m_timer;
    m_timer += dt;
    // Cycles 0, 2, 4 use the even threshold and 1, 3, 5 the odd one, so the wait before firing
    // alternates.
    const float threshold = (m_cycleCount % 2) != 0 ? kOddThreshold : kEvenThreshold;
    if (m_timer >= kCycle)
    {
        // Restarts from zero rather than carrying the overshoot over. The release is reported only
        // if the previous tick was holding fire.
        m_timer = 0.0f;
        ++m_cycleCount;
        released = m_shootHeldLast;
    }
    else if (m_timer >= threshold && m_shootEnabled)
    {
        held = true;
        // True only on the tick that crosses the threshold. With a threshold of 1.0, a step from
        // 0.95 to 1.05 presses; on the next tick old is 1.05, so fire is merely held.
        pressed = old < threshold;
    }
    const KyEntityHandle owner = m_component->GetEntityHandle();
    // Sent on every tick, even when all the flags are false.
    KyControlCharacterMessage::Shoot(owner, owner, pressed, held, released, false, false);
    m_shootHeldLast = held;
}

void Machine::StateSetupIdle::OnExit(const char* next)
{
    (void)next;
    SendBool(*m_component, "ToggleAttachedVisuals", true);
    AllowRide(*m_component, true);
    SendBool(*m_component, "SetPlayerStateBlockJuicePickup", false);
    m_optionFlag = false;
    m_component->SetGlowSuppressed(false);
}

// --- exitmothershipport -------------------------------------------------------------

void Machine::StateExitMothershipPort::OnEnter(const char* previous)
{
    (void)previous;
    const int32_t index = KyGameEntityUtils::GetPlayerIndex(m_component->GetEntityHandle());
    // 1 for player 0 down to 0 for player 3: the lower the index, the higher and farther the jump.
    const float e = 1.0f - float(index) / 3.0f;
    const float j = m_component->GetJumpOverride();
    // Negative because y grows downward. The strength runs from 0.75 to 1.5 times the jump value
    // j: player 0 gets -1.5j, player 1 -1.25j, player 2 -1.0j and player 3 -0.75j.
    const float vy = -(0.75f * j + (1.5f * j - 0.75f * j) * e);
    const float d = m_targetOffset;
    float vx = 0.0f;
    float accel = kStraightUpAccel;
    // Small offsets keep vx at 0 with the fixed acceleration, which also keeps a zero offset away
    // from the division below.
    if (std::fabs(d) > kStraightUpOffset)
    {
        vx = d + (3.0f * d - d) * e;
        // This is the constant braking that uses up vx over exactly the distance |d|, while Tick
        // keeps asking for zero move velocity. For d = 60, player 3 gets vx = 60 and 3600 / 120 =
        // 30; player 0 gets vx = 180 and 32400 / 120 = 270. Both cover 60, so changing the vx
        // formula alone keeps the landing spot.
        accel = vx * vx / (2.0f * std::fabs(d));
    }
    m_component->SetMoveAccel(accel);
    if (KyComponentCollision* collision = m_component->GetCollision())
        collision->SetMoveVelocity(Math::KyVector2(vx, vy));
    // A straight jump leaves the facing as it was.
    if (vx != 0.0f)
        KyGameEntityUtils::SetEntityFacing(m_component->GetEntityHandle(), 1, vx < 0.0f);
    PlayAnim("jump", false, false);
    m_rising = true;
    m_landing = false;
    // Every machine plays the jump out itself: a copy is not pulled back meanwhile.
    HoldNetworkPosition(*m_component, true);
}

void Machine::StateExitMothershipPort::Tick(float dt)
{
    (void)dt;
    UpdateGunArm();
    KyComponentCollision* collision = m_component->GetCollision();
    // Swaps to the falling animation once, when the jump animation has stopped in the air;
    // clearing m_rising keeps it from restarting on later ticks.
    if (m_rising && collision != nullptr && !collision->IsOnGround() &&
        KyGameEntityUtils::IsEntityAnimationStopped(m_component->GetEntityHandle()))
    {
        PlayAnim("descend", false, false);
        m_rising = false;
    }
    // m_landing is still false on the first tick, so ground contact from the moment of take-off is
    // not taken for a landing.
    if (m_landing && collision != nullptr && collision->IsOnGround())
    {
        Math::KyVector2 cached(0.0f, 0.0f);
        KyEntityMessage request(KyHash::Compute("RequestCachedPhysicsVelocity"));
        // The handler writes its answer through this pointer to a local, so it must do so before
        // the send returns. If nothing answers, cached stays zero and no landing is detected.
        request.SetArgument<Math::KyVector2*>(&cached);
        m_component->SendMsgToEntity(request);
        // Only downward speed counts as landing. Ground contact while rising or at rest falls
        // through to the normal steps below.
        if (cached.y > 0.0f)
        {
            collision->SetMoveVelocity(Math::KyVector2(0.0f, 0.0f));
            return;
        }
    }
    m_landing = true;
    m_component->SetMoveVelocity(0.0f);
}

void Machine::StateExitMothershipPort::OnExit(const char* next)
{
    (void)next;
    // Cleared so that a later entry without a new target goes straight up instead of reusing the
    // old offset.
    m_targetOffset = 0.0f;
    HoldNetworkPosition(*m_component, false);
}

// --- extract -----------------------------------------------------------------------------

void Machine::StateExtract::OnEnter(const char* previous)
{
    (void)previous;
    m_time = m_remoteTimer = 0.0f;
    PlayAnim("descend", false, false);
    SetupReset(*m_component);
    m_component->m_controlDisabled = true;
    m_component->SetPushBlockFlags(1, true);
    m_component->SetGlowSuppressed(true);
    KyDuvevRideMessage::ForceDismount(m_component->GetEntityHandle(), false, Math::KyVector2(0.0f, 0.0f));
    SendToSubscribers("RequestRefreshCameraTargets");
    KyAudioUtils::PlaySoundByName("sb_objective_extract");
    m_component->SetStateInvulnerable(true);
    AllowRide(*m_component, false);
    // Only the owner's own machine sends the request; Tick repeats it. The "PlayerExtracted"
    // message below has no such check and goes out wherever the state is entered.
    if (m_component->IsOwnerLocal())
        SendToOwner("PlayerControl.RequestRemoteExtractState");
    InformPlayerExtracted(m_component->GetEntityHandle());
}

void Machine::StateExtract::Tick(float dt)
{
    UpdateGunArm();
    if (KyComponentCollision* collision = m_component->GetCollision())
    {
        // Both steps are per tick and not scaled by dt: ten ticks add -10 to the vertical speed
        // whatever their length.
        collision->ApproachMoveSpeed(0.0f, 1.0f);
        // The beam lifts ever faster: y grows downward.
        collision->AddVerticalSpeed(-1.0f, false);
    }
    m_time += dt;
    // Hides the owner again on each tick past the limit, until OnExit makes it visible.
    if (m_time > kHideTime)
        KyCharacterFlowStates::SetOwnerVisible(*m_component, false);
    if (m_component->IsOwnerLocal())
    {
        m_remoteTimer += dt;
        if (m_remoteTimer > kRemoteRepeat)
        {
            // Starting from zero drops the overshoot, so the real interval is slightly longer than
            // kRemoteRepeat.
            m_remoteTimer = 0.0f;
            SendToOwner("PlayerControl.RequestRemoteExtractState");
        }
    }
}

void Machine::StateExtract::OnExit(const char* next)
{
    (void)next;
    m_component->m_controlDisabled = false;
    m_component->SetPushBlockFlags(1, false);
    m_component->SetGlowSuppressed(false);
    SendToSubscribers("RequestRefreshCameraTargets");
    // Adding the negated speed cancels it: -40 plus 40 leaves 0. Otherwise the lift built up in
    // Tick would carry into the next state.
    if (KyComponentCollision* collision = m_component->GetCollision())
        collision->AddVerticalSpeed(-collision->GetVerticalSpeed(), false);
    KyCharacterFlowStates::SetOwnerVisible(*m_component, true);
    m_component->SetStateInvulnerable(false);
    AllowRide(*m_component, true);
}

// --- waitendlevel -----------------------------------------------------------------------

void Machine::StateWaitEndLevel::OnEnter(const char* previous)
{
    (void)previous;
    m_component->SetStateInvulnerable(true);
    AllowRide(*m_component, false);
    SendBool(*m_component, "SetPlayerStateBlockJuicePickup", true);
    m_component->m_controlDisabled = true;
    m_component->m_downShotAllowed = false;
    // Hidden at once, without the delay that "extract" uses.
    KyCharacterFlowStates::SetOwnerVisible(*m_component, false);
}

// --- interactwithmenu ---------------------------------------------------------------------

void Machine::StateInteractWithMenu::OnEnter(const char* previous)
{
    (void)previous;
    PlayAnim("idle", false, false);
    m_component->SetStateInvulnerable(true);
    AllowRide(*m_component, false);
    m_component->m_controlDisabled = true;
    m_component->m_downShotAllowed = false;
    m_timer = 0.0f;
}

void Machine::StateInteractWithMenu::Tick(float dt)
{
    UpdateGunArm();
    // Runs for remote copies too; only the repeated message below is limited to the local owner.
    m_component->SetMoveVelocity(0.0f);
    if (!m_component->IsOwnerLocal())
        return;
    m_timer += dt;
    // Nothing is sent on entry, so the first message goes out after a full kRepeat.
    if (m_timer >= kRepeat)
    {
        m_timer = 0.0f;
        SendToOwner("InformEnterInteractWithMenuState");
    }
}

void Machine::StateInteractWithMenu::OnExit(const char* next)
{
    (void)next;
    m_component->SetStateInvulnerable(false);
    AllowRide(*m_component, true);
    m_component->m_controlDisabled = false;
    // Sets down shots to allowed outright rather than restoring the value from before the state.
    m_component->m_downShotAllowed = true;
}

void Machine::StateInteractWithMenu::OnRequestExitMothershipPort(float x)
{
    KyCharacterFlowStates::ExitMothershipPort(*this, x);
}

// --- showoffpose --------------------------------------------------------------------------

void Machine::StateShowOffPose::OnEnter(const char* previous)
{
    // The null test must come first, since building a string_view from a null pointer is
    // undefined. Coming from the ride's pose, the animation is not restarted and the control lock
    // is not set here.
    const bool fromRide = previous != nullptr && std::string_view(previous) == "rideshowoffpose";
    if (!fromRide)
    {
        m_component->m_controlDisabled = true;
        PlayAnim("pose", false, false);
    }
    m_component->ResetSprint();
}

void Machine::StateShowOffPose::Tick(float dt)
{
    (void)dt;
    UpdateGunArm();
    m_component->SetMoveVelocity(0.0f);
}

void Machine::StateShowOffPose::PostTick(float dt, bool paused)
{
    (void)dt;
    (void)paused;
    const KyEntityHandle owner = m_component->GetEntityHandle();
    // The pose lasts as long as its animation, and this check ignores the paused argument.
    if (!KyGameEntityUtils::IsEntityAnimationAtEnd(owner))
        return;
    ChangeStateIfNotCurrent(KyGameEntityUtils::IsCollisionFlagSet(owner) ? "idle" : "fall");
}

// Cancelling goes to "fall" even on the ground, unlike the natural end of the pose, which picks
// "idle" there.
void Machine::StateShowOffPose::OnDeactivateAbility() { ChangeStateIfNotCurrent("fall"); }

void Machine::StateShowOffPose::OnExit(const char* next)
{
    (void)next;
    // Control is given back on each exit, including after an entry from "rideshowoffpose", where
    // OnEnter did not take it.
    m_component->m_controlDisabled = false;
    // Sent whether the pose ran to its end or was cut short.
    SendBool(*m_component, "AbilityDeactivatedNotification", true);
}
