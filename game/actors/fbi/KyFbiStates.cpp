/*
 * Drives the standing, running, turning, shooting, melee and sniper behaviour of an agent as
 * states on one stack, over a base class of shared helpers. Ticks and control messages change
 * state through GotoStateNow, and many of the OnEnter methods set the acceleration that
 * SetMoveSpeed uses afterwards. The peer with local authority picks shoot targets, orders shots
 * and ends shooting attacks; other peers follow its records and events. Aim data lives on the
 * owning component, not in the state, so a shot must go through PrepareShot, then RaiseAction,
 * then StartShot.
 */
#include "game/actors/fbi/KyFbiStates.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyEnemyUtils.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KySoundMessage.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/fbi/KyFbiAiComponent.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/data/KyGameDesignData.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyTunableUtils.h"
#include "game/camera/KyCameraUtils.h"
#include "engine/physics/KyQueryAttackRayCast.h"
#include "game/actors/KyEntityCreation.h"
#include "game/camera/KyGameCameraManager.h"

using Fbi = KyFbiStateMachineComponent;

namespace
{
constexpr uint32_t kFbiMsgAiMoving = KyHash::Compute("NotifyOfAiMoving");
constexpr uint32_t kFbiMsgIsLobShot = KyHash::Compute("ArmoryIsLobShot");
constexpr uint32_t kFbiMsgInflictMelee = KyHash::Compute("ArmoryInflictMeleeAttack");
constexpr uint32_t kFbiMsgEndMelee = KyHash::Compute("ArmoryEndMeleeAttack");
constexpr float kFbiFootstepInterval = 0.3f;
// Works as both the threshold and the result in QuantiseAimAngle, and as the range in which
// StartShot picks the plain "shoot" clip. Changing it shifts all three together.
constexpr float kFbiAngleQuantum = 30.0f;
// Negative angles point towards negative y, the same sense as the negative launch speeds from
// LaunchSpeed.
constexpr float kFbiLobAngle = -30.0f;
constexpr float kFbiOffScreenAimFactor = 0.5f;

// Gives null when there is no design data instance, so callers fall back to zero for the times
// they read from it.
const KyAiDirectorSettings* FbiSettings()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetAiDirectorSettings() : nullptr;
}

// The view's edges may come in either order, hence the min and max on each axis. A position
// exactly on an edge counts as in view, and with no active camera nothing does.
bool FbiInView(const KyEntity& entity)
{
    KyBounds2D view;
    if (!KyCameraUtils::GetActiveCameraView(view))
        return false;
    const float x = entity.GetPosition().x;
    const float y = entity.GetPosition().y;
    return x >= std::min(view.m_left, view.m_right) && x <= std::max(view.m_left, view.m_right) &&
           y >= std::min(view.m_top, view.m_bottom) && y <= std::max(view.m_top, view.m_bottom);
}

// A value that is neither side leaves the facing alone, so GroundMove can pass its "no direction"
// value straight through.
void FbiFace(const KyEntityHandle& owner, uint8_t side)
{
    if (side == KyGameEntityUtils::kFacingLeft || side == KyGameEntityUtils::kFacingRight)
        KyGameEntityUtils::SetEntityFacing(owner, 1, side == KyGameEntityUtils::kFacingLeft);
}

// Takes an id hashed ahead of time, where SendOwn hashes a name when it is called.
void FbiSendOwn(Fbi& component, uint32_t id)
{
    KyEntityMessage message(id);
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    component.SendMsgToEntity(message);
}
}  // namespace

// --- base --------------------------------------------------------------------------

KyEntity* Fbi::StateBase::OwnerEntity() const { return Owner().IsValid() ? Owner().Get() : nullptr; }

// The cooldown runs only while the armory reports firing complete, so a long burst does not use it
// up. With 0.5 left and ticks of 0.1, three ticks of firing leave it at 0.5, and about five more
// ticks bring it to zero. Returns true while time remains.
bool Fbi::StateBase::CoolingDown(float& cooldown, float dt) const
{
    if (KyArmoryMessage::IsFiringComplete(&m_owner, Owner()))
        cooldown -= dt;
    return cooldown > 0.0f;
}

// Does nothing for a null name, the state already on top or an unregistered state, so asking for
// the current state does not enter it again. It gives no sign of which happened; a caller that
// needs to know must look at the stack afterwards.
void Fbi::StateBase::GotoStateNow(const char* name)
{
    KyStateStack& stack = m_owner.GetStateStack();
    // Most calls name the state already on top: the top's name, at hand in
    // the stack, is asked first, the registered states' map after.
    if (name == nullptr || stack.IsTopState(name) || stack.FindState(name) == nullptr)
        return;
    stack.ChangeState(name, 0.0f, true);
}

// True means the agent is off the ground, not that the state changed: a copy that follows the
// ground record gets true and stays in its state until the record moves it. Callers stop their own
// ground handling on true.
bool Fbi::StateBase::CheckFall()
{
    if (m_owner.IsOwnerCollisionFlagSet())
        return false;
    if (m_owner.FollowsGroundRecord())
        return true;
    KyStateStack& stack = m_owner.GetStateStack();
    // Remembered before the change so that kGroundLeft is raised once, on the step into "fall". An
    // agent already falling, or one without a "fall" state, raises nothing.
    const bool falling = stack.IsTopState("fall");
    GotoStateNow("fall");
    if (!falling && stack.IsTopState("fall"))
        m_owner.RaiseGround(kGroundLeft);
    return true;
}

// The caller owns the waited time and must reset it for each move. A copy holds on for the record
// until kRecordWait has passed, then goes idle by itself. Elsewhere falling wins over idling, and
// kGroundStood is raised only when the agent did not fall.
void Fbi::StateBase::EndGroundMove(float& waited, float dt)
{
    if (m_owner.FollowsGroundRecord())
    {
        waited += dt;
        if (waited >= kRecordWait)
            GotoStateNow("idle");
        return;
    }
    if (CheckFall())
        return;
    GotoStateNow("idle");
    m_owner.RaiseGround(kGroundStood);
}

// Time builds up only when this is called, so a caller decides when the wait begins. An agent that
// does not follow ground entries gets false at once and never waits.
bool Fbi::StateBase::WaitsForGroundEntry(float& waited, float dt) const
{
    if (!m_owner.FollowsGroundEntries())
        return false;
    waited += dt;
    return waited < kRecordWait;
}

// The step is the current acceleration times the last tick's length: an acceleration of 20 and a
// tick of 0.05 give 1. Both speed and step go through ScaleMoveStep with the slow factor before
// the body gets them, and a missing stats component passes a factor of 0.
void Fbi::StateBase::SetMoveSpeed(float speed)
{
    KyComponentCollision* collision = m_owner.GetCollision();
    if (collision == nullptr)
        return;
    float step = m_owner.GetCurrentAccel() * m_owner.GetLastDt();
    const KyMovementStatsComponent* stats = m_owner.GetMovementStats();
    ScaleMoveStep(speed, step, collision->GetLinearVelocity().x, stats != nullptr ? stats->GetSlowFactor() : 0.0f);
    collision->ApproachMoveSpeed(speed, step);
}

// Returns false without touching the result on a peer that lacks local authority, so its caller
// leaves the component's stored shoot data as it stands.
bool Fbi::StateBase::BeginShotAim(ShotAim& out) const
{
    const KyEntity* entity = OwnerEntity();
    if (entity == nullptr || !KyStateMachineUtils::OwnerHasLocalAuthority(m_owner))
        return false;
    if (!KyEnemyUtils::RequestShootTarget(Owner(), Owner(), out.target))
        out.target = Math::KyVector2();
    const KyAiDirectorSettings* settings = FbiSettings();
    out.aimTime = m_owner.GetAimTimeDelta() + (settings != nullptr ? settings->aimtime : 0.0f);
    // The off-screen factor comes before the armory's cooldown is applied, because the cooldown
    // must not be shortened. An aim time of 1.0 drops to 0.5 off screen, and a remaining cooldown
    // of 0.8 lifts it to 0.8; the other order would give 0.5 and end the aim too early.
    if (!FbiInView(*entity))
        out.aimTime *= kFbiOffScreenAimFactor;
    if (!KyArmoryMessage::CanRequestShoot(Owner(), Owner()))
        out.aimTime = std::max(out.aimTime, KyArmoryMessage::GetMaxFireCooldown(Owner(), Owner()));
    out.cooldown = settings != nullptr ? settings->aimcooldown : 0.0f;
    return true;
}

// Callers end the attack on false, so the unknown cases, no fire distance and no target, answer
// true and let it go on. Squares are compared to spare a root: at distance 5, an offset of 3 and 4
// gives 25 against 25 and counts as beyond.
bool Fbi::StateBase::IsTargetBeyondFireDistance() const
{
    const float distance = KyArmoryMessage::GetAiFireDistance(Owner(), Owner());
    if (!(distance > 0.0f))
        return true;
    Math::KyVector2 target;
    if (!KyEnemyUtils::RequestShootTarget(Owner(), Owner(), target))
        return true;
    const Math::KyVector2 at = KyStateMachineUtils::GetOwnerPosition(Owner());
    const float dx = target.x - at.x;
    const float dy = target.y - at.y;
    return dx * dx + dy * dy >= distance * distance;
}

bool Fbi::StateBase::GroundRideStart()
{
    GotoStateNow(m_owner.GetGroundRideStateName());
    m_owner.RaiseReaction(kReactionRideStart);
    return true;
}

void Fbi::StateBase::Face(bool left) const { KyGameEntityUtils::SetEntityFacing(Owner(), 1, left); }

// Facing is the sign of the x scale, so mirroring the entity is what turns it. Without an entity
// the answer is false.
bool Fbi::StateBase::FacesLeft() const
{
    const KyEntity* entity = OwnerEntity();
    return entity != nullptr && entity->GetScale().x < 0.0f;
}

bool Fbi::StateBase::ActiveCameraCentreX(float& x)
{
    KyBounds2D view;
    if (!KyCameraUtils::GetActiveCameraView(view))
        return false;
    x = (view.m_left + view.m_right) * 0.5f;
    return true;
}

// The fallback serves twice, as the starting value and in place of a result that is infinite or
// not a number, so a state's timers do not start from such a value.
float Fbi::StateBase::Tunable(const char* name, float fallback) const
{
    float value = fallback;
    KyTunableUtils::GetScalar(Owner(), KyHash::Compute(name), fallback, value);
    return std::isfinite(value) ? value : fallback;
}

bool Fbi::StateBase::IsAlive() const { return m_owner.IsAliveForStates(); }

void Fbi::StateBase::Play(const char* label, bool restart) const
{
    KyStateMachineUtils::PlayAnimation(Owner(), label, restart);
}

bool Fbi::StateBase::AnimationStopped() const
{
    // An agent without a drawing has nothing left to play.
    const KyEntity* entity = OwnerEntity();
    if (entity == nullptr || entity->GetComponent<KyGraphicComponent>() == nullptr)
        return true;
    return KyGameEntityUtils::IsEntityAnimationStopped(Owner());
}

// Having no drawing or no entity counts as stopped, so a state does not wait for the end of a clip
// it cannot play.
bool Fbi::StateBase::AnimationStoppedAtEnd() const
{
    bool drawn = false;
    const bool stopped = KyGameEntityUtils::StopEntityAnimationAtEnd(Owner(), &drawn);
    return stopped || !drawn || OwnerEntity() == nullptr;
}

// Solves v = sqrt(2 * height * gravity) for the speed that just reaches the height, limits it to
// the cap and negates it, since up is negative y. Height 2 under gravity 25 gives -10, or -8 with
// a cap of 8. A height that is zero, negative or not a number yields the default launch.
float Fbi::StateBase::LaunchSpeed(float height, float cap) const
{
    if (!(height > 0.0f))
        return StateJump::kDefaultLaunch;
    const KyComponentCollision* collision = m_owner.GetCollision();
    const float gravity = collision != nullptr ? std::fabs(collision->GetGravity()) : 0.0f;
    return -std::min(std::sqrt(2.0f * height * gravity), cap);
}

// Height grows with the square of the launch speed, so scaling by the root keeps a jump's height
// when gravity is scaled by the same factor. A factor of 0.25 turns -10 into -5; a factor of 0, or
// no stats, leaves the speed unchanged.
void Fbi::StateBase::SetVerticalLaunch(float speed) const
{
    KyComponentCollision* collision = m_owner.GetCollision();
    if (collision == nullptr)
        return;
    const KyMovementStatsComponent* stats = m_owner.GetMovementStats();
    const float factor = stats != nullptr ? stats->GetSlowFactor() : 0.0f;
    collision->SetVerticalSpeed(factor > 0.0f ? speed * std::sqrt(factor) : speed);
}

// The body and its ground probe are switched as a pair, so a state that turns them off has one
// call to turn both back on.
void Fbi::StateBase::ActivateBody(bool active) const
{
    KyComponentCollision* collision = m_owner.GetCollision();
    if (collision == nullptr)
        return;
    collision->GetInterface().SetBodyActive(active);
    collision->SetGroundProbeEnabled(active);
}

void Fbi::StateBase::SendOwn(const char* name) const
{
    KyEntityMessage message(KyHash::Compute(name));
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    m_owner.SendMsgToEntity(message);
}

void Fbi::StateBase::PlayVoice(const char* sound) const
{
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, Owner(), Owner(), sound, true, false, false);
}

// The killer is stored only for bodies flagged to explode on death. Returns true whichever death
// state is chosen.
bool Fbi::StateBase::DefaultDeath(const KyEntityHandle& killer)
{
    if ((m_owner.GetBodyFlags() & kBodyExplodeOnDeath) != 0)
        m_owner.SetLastKiller(killer);
    m_owner.ChooseDeathState();
    // Must run before GetDeathState is read below, since it makes the choice that decides between
    // "tumble" and "death". The gore check is likewise set before "tumble" is entered.
    if (m_owner.GetDeathState().useTumble)
    {
        m_owner.SetTumbleGoreCheck(true);
        GotoStateNow("tumble");
    }
    else
        GotoStateNow("death");
    return true;
}

void Fbi::StateBase::AllowRide(bool allow) const { KyDuvevRideMessage::SetStateMachineAllowRide(Owner(), Owner(), allow); }

bool Fbi::StateBase::OnDeath(const KyEntityHandle& killer) { return DefaultDeath(killer); }

// --- idle, run, turn ---------------------------------------------------------------------

void Fbi::StateIdle::OnEnter(const char* previous)
{
    (void)previous;
    // An agent that carries a rider does not stay idle: its authority moves on to the ride state
    // from inside this OnEnter. The early return matters, because the idle clip and acceleration
    // below would otherwise be applied on top of the ride state.
    if (KyStateMachineUtils::OwnerHasLocalAuthority(m_owner) && KyDuvevRideMessage::GetDuvevRider(Owner()).IsValid())
    {
        // Recorded before the change, so the idle entry comes ahead of whatever the ride state
        // records.
        m_owner.RecordGroundEntry(kGroundEntryIdle);
        GotoStateNow(m_owner.GetGroundRideStateName());
        m_owner.RaiseReaction(kReactionRideStart);
        m_owner.ResetJuggleSpeed();
        return;
    }
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelIdle));
    KyStateMachineUtils::PlayAnimation(Owner(), "idle", false);
    if (KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(Owner()))
    {
        // The "guy" starts its breathing at a random frame, so agents side by
        // side do not move as one.
        KyMovieClipRef guy = clip->GetChildByName("guy");
        if (guy.IsValid())
        {
            const uint16_t frames = guy.GetTotalFrames();
            // The remainder plus one gives 1 to frames: with 10 frames, a draw of 27 starts at
            // frame 8. A clip of one frame or none takes frame 1, which also avoids dividing by
            // zero.
            const uint16_t frame =
                frames > 1 ? uint16_t(KyRandNonDetNumManager::GetInstance()->Draw() % frames + 1) : uint16_t(1);
            guy.GotoAndPlay(frame);
        }
    }
    AllowRide(true);
    m_owner.ResetJuggleSpeed();
    m_owner.RecordGroundEntry(kGroundEntryIdle);
}

void Fbi::StateIdle::Tick(float dt)
{
    (void)dt;
    SetMoveSpeed(0.0f);
    CheckFall();
}

bool Fbi::StateIdle::OnControlJump()
{
    GotoStateNow("jump");
    return true;
}

bool Fbi::StateIdle::OnStartShoot()
{
    GotoStateNow(m_owner.GetRole() == kRoleSniper ? "snipershoot" : "shoot");
    return true;
}

// Picks one action per control message, in order: hop back, dodge, turn, then run or idle. A move
// of 1 is towards negative x and 2 towards positive x.
void Fbi::StateIdle::GroundMove(const KyControlCharacterMessage::tControlData& control)
{
    KyEntity* entity = OwnerEntity();
    if (entity == nullptr)
        return;
    // A hop back wins over a dodge; both need their state.
    if (control.extra != 0)
    {
        // The code is stored before the change so that "hopback" already has it when it is
        // entered; the dodge below works the same way.
        if (auto* hop = static_cast<StateHopBack*>(m_owner.FindState("hopback")))
            hop->m_code = control.extra;
        GotoStateNow("hopback");
        return;
    }
    if (control.roll != 0)
    {
        if (auto* dodge = static_cast<StateDodge*>(m_owner.FindState("dodge")))
            dodge->m_code = control.roll;
        GotoStateNow("dodge");
        return;
    }
    const uint8_t facing = entity->GetScale().x > 0.0f ? KyGameEntityUtils::kFacingRight : KyGameEntityUtils::kFacingLeft;
    const uint8_t wanted = control.move == 1 || control.move == 2 ? uint8_t(control.move) : uint8_t(0);
    // A copy that idles, runs and turns by its agent's record only runs
    // where it faces, while the record has it running.
    const bool byRecord = m_owner.FollowsGroundEntries();
    if (byRecord && (!m_owner.GetStateStack().IsTopState("run") || wanted != facing))
        return;
    // The turn uses up this message, and the run begins with a later one once the turn is over. A
    // drawing without a "turn" label skips this and is flipped at once by FbiFace further down.
    if (!byRecord && wanted != 0 && wanted != facing && KyGameEntityUtils::EntityHasFrameLabel(Owner(), "turn"))
    {
        m_owner.EnterTurn();
        return;
    }
    const KyMovementStatsComponent* stats = m_owner.GetMovementStats();
    const float run = stats != nullptr ? stats->GetSpeed(KyMovementStatsComponent::kRun) : 0.0f;
    float speed = wanted == 1 ? -run : wanted == 2 ? run : 0.0f;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        // Listeners (a slowing zone) may change the speed.
        KyEntityMessage moving(kFbiMsgAiMoving);
        const KyEntityHandle handle = Owner();
        // The speed travels as the message argument, which listeners may overwrite and which is
        // read back after the send. The result slot points at the local handle, so a listener must
        // not keep that pointer past the call. A changed speed that is not finite is ignored.
        moving.SetArgument(speed);
        moving.SetResult<const KyEntityHandle*>(&handle);
        entities->SendMsgToSubscribers(moving);
        const float changed = moving.GetArgument<float>();
        if (std::isfinite(changed))
            speed = changed;
    }
    // Applied before the state change, so the message that starts a run still uses the
    // acceleration of the state being left; StateRun's OnEnter sets its own afterwards.
    SetMoveSpeed(speed);
    if (byRecord)
        return;
    FbiFace(Owner(), wanted);
    const float sign = control.move == 2 ? 1.0f : -1.0f;
    // Facing was set above, so an agent pushing against a wall looks at it but stays in "idle"
    // instead of running on the spot. A move of 0 is tested first, so the sign computed for it
    // goes unused.
    if (control.move == 0 || KyGameEntityUtils::IsBlockedInDirection(Owner(), sign))
        GotoStateNow("idle");
    else
        GotoStateNow("run");
}

void Fbi::StateRun::OnEnter(const char* previous)
{
    (void)previous;
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelRun));
    m_owner.ResetJuggleSpeed();
    KyStateMachineUtils::PlayAnimation(Owner(), "run", false);
    // Starts full, so the first footstep comes one interval into the run and not on its first
    // frame.
    m_footstepTimer = kFbiFootstepInterval;
    AllowRide(true);
    m_owner.RecordGroundEntry(kGroundEntryRun);
}

void Fbi::StateRun::Tick(float dt)
{
    // The timer restarts from the full interval and drops any overshoot, giving at most one
    // footstep a tick. With ticks of 0.2 the steps come at 0.4 and 0.8, not every 0.3. The running
    // speed is not set here but in GroundMove, when a control arrives.
    m_footstepTimer -= dt;
    if (m_footstepTimer <= 0.0f)
    {
        m_owner.RequestFootstepParticle();
        m_footstepTimer = kFbiFootstepInterval;
    }
    CheckFall();
}

void Fbi::StateTurn::OnEnter(const char* previous)
{
    (void)previous;
    KyStateMachineUtils::PlayAnimation(Owner(), "turn", false);
    AllowRide(true);
    m_owner.ResetJuggleSpeed();
    m_recordWait = 0.0f;
    m_owner.RecordGroundEntry(kGroundEntryTurn);
}

void Fbi::StateTurn::Tick(float dt)
{
    if (m_keepSpeed)
        SetMoveSpeed(m_keptSpeed);
    // The clip test comes first, so the wait for the record starts counting only when the turn has
    // played to its end. A copy whose record stays silent finishes the turn by itself after
    // kRecordWait.
    if (!KyGameEntityUtils::StopEntityAnimationAtEnd(Owner()) || WaitsForGroundEntry(m_recordWait, dt))
        return;
    // Negating keeps the size of the scale, so -1.5 becomes 1.5. The flip must happen exactly once
    // per turn, which is why the state is left right after it.
    if (KyEntity* entity = OwnerEntity())
        entity->SetScaleX(-entity->GetScale().x);
    m_keepSpeed = false;
    GotoStateNow(m_owner.GetRole() == kRoleJetpack ? "jetpackidle" : "idle");
}

// --- shoot ------------------------------------------------------------------------------

void Fbi::StateShoot::OnEnter(const char* previous)
{
    (void)previous;
    m_aimTimer = 0.0f;
    m_cooldown = 0.0f;
    m_phase = 0;
    m_recovery = false;
    m_shotsLeft = m_owner.GetShotsPerAttack();
    // Order matters: this stores the shot on the component, RaiseAction then announces it, and
    // StartShot reads it back. On a copy PrepareShot changes nothing, and StartShot works from the
    // data the component already holds.
    PrepareShot();
    m_owner.RaiseAction(kActionShoot);
    StartShot();
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelSlide));
    m_owner.ResetJuggleSpeed();
    AllowRide(true);
}

void Fbi::StateShoot::PrepareShot()
{
    ShotAim shot;
    if (!BeginShotAim(shot))
        return;
    const KyEntity* entity = OwnerEntity();
    const Math::KyVector2& target = shot.target;
    const float aim = shot.aimTime;
    const float cooldown = shot.cooldown;
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    const uint8_t facing = at.x > target.x ? KyGameEntityUtils::kFacingLeft : KyGameEntityUtils::kFacingRight;
    KyEntityMessage lob(kFbiMsgIsLobShot);
    if (const_cast<Fbi&>(m_owner).SendMsgToEntity(lob) == kMsgResultHandled)
    {
        m_owner.SetShootData(kFbiLobAngle, aim, cooldown, facing, false, true);
        return;
    }
    // The angle is measured from straight ahead, so left-facing shots are mirrored. A target 10 to
    // the left and 10 towards positive y gives 135 and becomes 45; one 10 towards negative y gives
    // -135 and becomes -45.
    float angle = std::atan2(target.y - at.y, target.x - at.x) * 180.0f / 3.14159265f;
    if (facing == KyGameEntityUtils::kFacingLeft)
        angle = angle > 0.0f ? 180.0f - angle : -180.0f - angle;
    const KyFbiAiComponent* ai = entity->GetComponent<KyFbiAiComponent>();
    // Checked after the lob, so an agent whose armory answers the lob message keeps the lob angle
    // even when its shots are aimed.
    if (ai != nullptr && ai->IsAimedShot())
    {
        m_owner.SetShootData(0.0f, aim, cooldown, facing, true, false);
        return;
    }
    m_owner.SetShootData(QuantiseAimAngle(angle), aim, cooldown, facing, false, false);
}

// Gives one of three angles: 45 becomes 30, -31 becomes -30, and anything from -30 to 30 inclusive
// becomes 0.
float Fbi::StateShoot::QuantiseAimAngle(float degrees)
{
    return degrees > kFbiAngleQuantum ? kFbiAngleQuantum : degrees < -kFbiAngleQuantum ? -kFbiAngleQuantum : 0.0f;
}

void Fbi::StateShoot::StartShot()
{
    const ShootData& shot = m_owner.GetShootData();
    m_aimTimer = shot.aimTime;
    m_cooldown = shot.cooldown;
    m_phase = 0;
    FbiFace(Owner(), shot.facing);
    const KyEntity* entity = OwnerEntity();
    auto* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    if (graphic == nullptr)
        return;
    if (shot.up)
        graphic->PlayAnim("shootup", false);
    else if (shot.low)
        graphic->PlayAnim("shootlow", false);
    else if (shot.angle >= -kFbiAngleQuantum && shot.angle <= kFbiAngleQuantum)
    {
        graphic->PlayAnim("shoot", false);
        // Only the plain clip is followed by "shootrecovery". The flag is cleared in OnEnter and
        // not between shots, so one such shot is enough for the whole attack to end with the
        // recovery.
        m_recovery = true;
    }
}

// Phase 0 covers aiming and waiting for the arm, phase 1 means the shot was ordered, and phase 2
// means the armory reported firing complete. StartShot returns to phase 0 for each further shot.
void Fbi::StateShoot::Tick(float dt)
{
    SetMoveSpeed(0.0f);
    KyGameEntityUtils::IsEntityAnimationAtEnd(Owner());
    m_aimTimer -= dt;
    // Only the agent's authority calls the attack off or ends it; the other
    // peers end it when its shot-ended event is replayed, so a copy that sees
    // the target nearer or finishes its clip earlier still follows the
    // authority's states.
    const bool authority = KyStateMachineUtils::OwnerHasLocalAuthority(m_owner);
    if (m_aimTimer > 0.0f)
    {
        if (m_phase != 1 && authority && !IsTargetBeyondFireDistance())
        {
            // Raised before leaving, since the other peers rely on this event to end their own
            // copy of the attack.
            m_owner.RaiseAction(kActionShootEnd);
            GotoStateNow("idle");
            return;
        }
        CheckFall();
        return;
    }
    if (m_phase == 0)
    {
        if (KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(Owner()))
        {
            // The shot leaves when the arm has come up to aim.
            const KyMovieClipRef guy = clip->GetChildByName("guy");
            // A missing clip or label gives 0, and the shot then leaves as soon as the aim time is
            // up. With the label at frame 12, a clip still on frame 9 holds the shot back for
            // another tick.
            const uint16_t setup = guy.IsValid() ? guy.GetFrameNumberFromLabel("setupaim") : uint16_t(0);
            if (setup != 0 && guy.GetCurrentFrame() < setup)
                return;
        }
        if (KyStateMachineUtils::OwnerHasLocalAuthority(m_owner))
            KyControlEnemyMessage::Shoot(Owner(), Owner(), m_owner.GetShootData().angle, nullptr, false);
        // Counted on each peer, though only the authority orders the shot, so copies step through
        // the same number of shots.
        --m_shotsLeft;
        m_phase = 1;
        // The shot may have queued a state change. Stopping here keeps a state that is about to be
        // left from preparing another shot.
        if (m_owner.GetStateStack().HasPendingTransitions())
            return;
    }
    if (m_phase == 1 || m_phase == 2)
    {
        if (KyArmoryMessage::IsFiringComplete(&m_owner, Owner()))
        {
            m_phase = 2;
            m_cooldown -= dt;
        }
        if (m_cooldown > 0.0f)
        {
            CheckFall();
            return;
        }
        if (m_shotsLeft > 0)
        {
            // The target and angle are taken afresh for each shot, so a burst follows a moving
            // target between shots.
            PrepareShot();
            m_owner.RaiseAction(kActionShoot);
            StartShot();
        }
        else if (m_recovery)
        {
            // Requested again on each tick, which works because restart is false: restarting would
            // keep the clip from reaching its stop, and the attack would not end. A copy remains
            // here until the shot-ended event arrives.
            KyStateMachineUtils::PlayAnimation(Owner(), "shootrecovery", false);
            if (authority && KyGameEntityUtils::IsEntityAnimationStopped(Owner()))
            {
                m_owner.RaiseAction(kActionShootEnd);
                GotoStateNow("idle");
                return;
            }
        }
        else if (authority)
        {
            m_owner.RaiseAction(kActionShootEnd);
            GotoStateNow("idle");
            return;
        }
    }
    CheckFall();
}

void Fbi::StateShoot::OnExit(const char* next)
{
    (void)next;
    AllowRide(false);
    // A shot ordered but not reported fired is called off.
    if (m_phase == 1)
        KyArmoryMessage::CancelShoot(Owner());
}

// --- melee -------------------------------------------------------------------------------

void Fbi::StateMeleeAttack::OnEnter(const char* previous)
{
    (void)previous;
    // The label must be chosen before the state is entered, as it is read only at this point.
    KyStateMachineUtils::PlayAnimation(Owner(), m_attackLabel.CStr(), false);
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelSlide));
    m_owner.ResetJuggleSpeed();
    AllowRide(true);
}

void Fbi::StateMeleeAttack::Tick(float dt)
{
    (void)dt;
    KyGameEntityUtils::IsEntityAnimationAtEnd(Owner());
    SetMoveSpeed(0.0f);
    const int32_t frame = KyGameEntityUtils::GetEntityCurrentFrame(Owner());
    // The clip can stay on one frame over several ticks. Acting only on a change of frame sends
    // the damage message once when "attack" is reached, not on each tick spent there.
    if (frame != m_lastFrame)
    {
        m_lastFrame = frame;
        if (frame == KyGameEntityUtils::GetEntityFrameFromLabel(Owner(), "attack"))
            FbiSendOwn(m_owner, kFbiMsgInflictMelee);
    }
    if (KyGameEntityUtils::IsEntityAnimationStopped(Owner()))
    {
        GotoStateNow("idle");
        return;
    }
    CheckFall();
}

void Fbi::StateMeleeAttack::OnExit(const char* next)
{
    (void)next;
    // Sent on each exit, including one forced by a fall, so an attack cut short is closed as well.
    FbiSendOwn(m_owner, kFbiMsgEndMelee);
    AllowRide(false);
}

// --- the sniper: standing watch, aiming with a laser sight, one well-aimed
// shot at a time, and running off from a target that came close ----------------------

namespace
{
constexpr uint32_t kSniperMsgFaceState = KyHash::Compute("CharacterChangeFaceState");
// What the laser beam stops at: the attack-ray filter of the sniper's sight.
constexpr uint16_t kSniperLaserFilter = 33;
constexpr float kSniperDegrees = 180.0f / 3.14159265f;
constexpr int32_t kSniperScaredFace = 1;

void SniperFaceState(Fbi& owner, int32_t face)
{
    KyEntityMessage message(kSniperMsgFaceState);
    message.SetArgument(face);
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    owner.SendMsgToEntity(message);
}

// A target that is no longer live yields a default vector, not an error, so the result alone does
// not tell whether there is a target.
Math::KyVector2 SniperTargetPosition(const KyEntityHandle& target)
{
    const KyEntity* entity = FbiLiveEntity(target);
    return entity != nullptr ? Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y) : Math::KyVector2();
}
}  // namespace

void Fbi::SetSniperFleeDirection(int32_t code)
{
    if (auto* flee = static_cast<StateSniperFlee*>(FindState("sniperflee")))
        flee->m_direction = code == 2 ? -1.0f : 1.0f;
}

// --- idle ------------------------------------------------------------------------------------

int32_t Fbi::StateSniperIdle::FleeCode(const Fbi& owner, const Math::KyVector2& target)
{
    // Only the authority decides to flee; elsewhere the answer is 0, which means stay.
    if (!KyStateMachineUtils::OwnerHasLocalAuthority(owner))
        return 0;
    const Math::KyVector2 at = KyStateMachineUtils::GetOwnerPosition(owner.GetEntityHandle());
    const float reach = 1.0f;
    float distance = reach;
    KyTunableUtils::GetScalar(owner.GetEntityHandle(), KyHash::Compute("sniperfleedistance"), reach, distance);
    const float dx = target.x - at.x;
    const float dy = target.y - at.y;
    // Compared as squares, with the limit itself included: a tunable distance of 3 and an offset
    // of 2 and 2 give 9 against 8, so the target is close enough. The negated form also rejects a
    // distance that is not a number.
    if (!(distance * distance >= dx * dx + dy * dy))
        return 0;
    return target.x < at.x ? 2 : 1;
}

// Shared with StateSniperShoot. True means a code was given and acted on, even if "sniperflee" is
// not registered or is already on top, so a caller must stop its tick on true.
bool Fbi::StateSniperIdle::Flee(Fbi& owner, int32_t code)
{
    if (code == 0)
        return false;
    // The event and the direction both come before the change, because the flee state's OnEnter
    // reads the direction straight away.
    owner.RaiseSniperFlee(code);
    owner.SetSniperFleeDirection(code);
    KyStateStack& stack = owner.GetStateStack();
    if (stack.FindState("sniperflee") != nullptr && !stack.IsTopState("sniperflee"))
        stack.ChangeState("sniperflee", 0.0f, true);
    return true;
}

void Fbi::StateSniperIdle::Tick(float dt)
{
    (void)dt;
    Math::KyVector2 target;
    // Fleeing is tried before braking. Once it succeeds another state may be on top, so the rest
    // of this tick must not run.
    if (KyStateMachineUtils::OwnerHasLocalAuthority(m_owner) &&
        KyEnemyUtils::RequestShootTarget(Owner(), Owner(), target) && Flee(m_owner, FleeCode(m_owner, target)))
        return;
    SetMoveSpeed(0.0f);
    CheckFall();
}

// --- flee --------------------------------------------------------------------------------------

void Fbi::StateSniperFlee::OnEnter(const char* previous)
{
    (void)previous;
    Play("fbialien", false);
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelRun));
    // Paired with the reset in OnExit; the block lasts exactly as long as the flight.
    m_owner.SetBlocked(true);
    m_owner.ResetJuggleSpeed();
    // Reduced to -1 or 1 because it multiplies the speed in Tick, where any other size would
    // change how fast the agent runs.
    m_direction = m_direction < 0.0f ? -1.0f : 1.0f;
    Face(m_direction < 0.0f);
    m_timer = Tunable("sniperfleetime", 1.0f);
    SniperFaceState(m_owner, kSniperScaredFace);
    AllowRide(true);
}

void Fbi::StateSniperFlee::Tick(float dt)
{
    m_timer -= dt;
    if (m_timer > 0.0f)
    {
        SetMoveSpeed(m_owner.GetFreakOutSpeed() * m_direction);
        return;
    }
    // Goes straight back to shooting without passing through idle, and the role decides which
    // shooting state that is.
    GotoStateNow(m_owner.GetRole() == kRoleSniper ? "snipershoot" : "shoot");
}

void Fbi::StateSniperFlee::OnExit(const char* next)
{
    (void)next;
    m_owner.SetBlocked(false);
    // With a rider on, the face is left as it is; otherwise 0 undoes the face set on entry.
    if (!KyDuvevRideMessage::GetDuvevRider(Owner()).IsValid())
        SniperFaceState(m_owner, 0);
    AllowRide(false);
}

// --- shoot -------------------------------------------------------------------------------------

Fbi::StateSniperShoot::~StateSniperShoot() { ReleaseLaserSight(); }

void Fbi::StateSniperShoot::PrepareShot()
{
    // Copies keep the target and lob flag already stored on the component, which StartShot and
    // TrackTarget read.
    if (!KyStateMachineUtils::OwnerHasLocalAuthority(m_owner))
        return;
    const KyEntityHandle target = KyControlEnemyMessage::RequestShootTargetEntity(Owner(), Owner());
    KyEntityMessage lob(kFbiMsgIsLobShot);
    lob.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    m_owner.SetSniperTarget(target, m_owner.SendMsgToEntity(lob) == kMsgResultHandled);
}

void Fbi::StateSniperShoot::StartShot()
{
    m_aim = SniperTargetPosition(m_owner.GetSniperTarget());
    // The delta may be negative, so the sum is held to kLeastAimTime and there is some tracking
    // before each shot.
    m_aimTimer = std::max(m_owner.GetAimTime() + m_owner.GetAimTimeDelta(), kLeastAimTime);
    const KyAiDirectorSettings* settings = FbiSettings();
    m_cooldown = settings != nullptr ? settings->aimcooldown : 0.0f;
    m_preFireTimer = m_owner.GetSniperPreFireTime();
    m_fired = false;
}

int32_t Fbi::StateSniperShoot::TrackTarget()
{
    const Math::KyVector2 target = SniperTargetPosition(m_owner.GetSniperTarget());
    // Without a target the position is just a default vector, and a sniper standing near that
    // point would flee from nothing.
    if (m_owner.GetSniperTarget().IsValid())
        if (const int32_t code = StateSniperIdle::FleeCode(m_owner, target))
            return code;
    // Each call closes a fixed share of the remaining gap, so the aim trails a moving target. At a
    // speed of 0.1, a gap of 10 shrinks to 9 and then 8.1; a speed of 1 lands on the target at
    // once.
    const float speed = m_owner.GetSniperAimSpeed();
    m_aim = Math::KyVector2(m_aim.x + (target.x - m_aim.x) * speed, m_aim.y + (target.y - m_aim.y) * speed);
    const Math::KyVector2 at = KyStateMachineUtils::GetOwnerPosition(Owner());
    Face(at.x > m_aim.x);
    if (m_owner.IsSniperTargetLob())
    {
        Play("shootup", false);
        m_aimAngle = kFbiLobAngle;
        return 0;
    }
    float a = std::atan2(m_aim.y - at.y, m_aim.x - at.x) * kSniperDegrees;
    // Mirrored as in StateShoot::PrepareShot so that 0 is straight ahead, but kept exact and not
    // reduced to three angles. UpdateLaserSight undoes the mirroring when it draws the beam.
    if (FacesLeft())
        a = a > 0.0f ? 180.0f - a : -180.0f - a;
    m_aimAngle = a;
    Play("shootlow", false);
    return 0;
}

void Fbi::StateSniperShoot::OnEnter(const char* previous)
{
    (void)previous;
    m_shotsLeft = m_owner.GetShotsPerAttack();
    m_fireStarted = false;
    PrepareShot();
    m_owner.RaiseAction(kActionSniperShoot);
    StartShot();
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelSlide));
    m_owner.ResetJuggleSpeed();
    AllowRide(true);
}

void Fbi::StateSniperShoot::Tick(float dt)
{
    SetMoveSpeed(0.0f);
    // Tracking stops when the aim time is up, so the angle stays frozen through the pre-fire delay
    // and the shot goes where the beam last pointed. A target that moves in that time is not
    // followed.
    if (!m_fired && m_aimTimer > 0.0f)
    {
        const int32_t code = TrackTarget();
        if (code != 0 && KyStateMachineUtils::OwnerHasLocalAuthority(m_owner) && StateSniperIdle::Flee(m_owner, code))
            return;
    }
    m_aimTimer -= dt;
    // As in "shoot": a copy ends the attack on the authority's shot-ended event.
    const bool authority = KyStateMachineUtils::OwnerHasLocalAuthority(m_owner);
    if (m_aimTimer > 0.0f)
    {
        if (authority && !IsTargetBeyondFireDistance())
        {
            m_owner.RaiseAction(kActionShootEnd);
            GotoStateNow("idle");
        }
        return;
    }
    if (!m_fired)
    {
        m_preFireTimer -= dt;
        // Only the authority sets m_fired, so a copy does not get past this block by itself and
        // stays here until an event moves it on.
        if (m_preFireTimer <= 0.0f && KyStateMachineUtils::OwnerHasLocalAuthority(m_owner))
        {
            KyControlEnemyMessage::Shoot(Owner(), Owner(), m_aimAngle, nullptr, false);
            --m_shotsLeft;
            m_fired = true;
        }
        return;
    }
    if (CoolingDown(m_cooldown, dt))
        return;
    if (m_shotsLeft <= 0)
    {
        if (!authority)
            return;
        m_owner.RaiseAction(kActionShootEnd);
        GotoStateNow("idle");
        return;
    }
    PrepareShot();
    m_owner.RaiseAction(kActionSniperShoot);
    StartShot();
}

// Draws the beam from the angle and timers that Tick left behind, and leaves it untouched while
// paused.
void Fbi::StateSniperShoot::PostTick(float dt, bool paused)
{
    (void)dt;
    if (!paused)
        UpdateLaserSight();
}

void Fbi::StateSniperShoot::OnExit(const char* next)
{
    (void)next;
    AllowRide(false);
    ReleaseLaserSight();
}

float Fbi::StateSniperShoot::LaserScale(float worldLength)
{
    return worldLength / KyGameCameraManager::kPixelToWorld / kLaserArtPixels;
}

void Fbi::StateSniperShoot::UpdateLaserSight()
{
    KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(Owner());
    const KyMovieClipRef sight = clip != nullptr ? clip->FindDescendantByName("lasersight") : KyMovieClipRef();
    if (!sight.IsValid())
        return;
    Math::KyVector3 point;
    sight.GetWorldPosition(point);
    const Math::KyVector2 from(point.x, point.y);
    // Testing for a null handle, not a live entity, limits an attack to one beam: if the graphic
    // ends early it is not made again until ReleaseLaserSight clears the handle. If creation fails
    // the handle stays null and the next update tries again.
    if (!m_fired && m_laser.IsNull())
    {
        // A one-time graphic: it ends itself once its clip has played out.
        const float at[2] = {from.x, from.y};
        const int32_t depth = OwnerEntity() != nullptr ? OwnerEntity()->GetDepth() + 1 : 0;
        if (KyEntity* made = KyGameEntityUtils::CreateGenericEntityNonNetworked(at, depth, kLaserClip, 1, true))
            m_laser = made->GetHandle();
    }
    // The graphic can end by itself, so the stored handle is looked up anew on each update before
    // it is used.
    KyEntity* laser = FbiLiveEntity(m_laser);
    KyMovieClipObject* beam = laser != nullptr ? KyGameEntityUtils::GetEntityMovieClipObject(m_laser) : nullptr;
    if (!m_fired && m_aimTimer > 0.0f)
    {
        // The beam runs along the aim until the first thing it meets.
        Math::KyVector2 d(std::cos(m_aimAngle / kSniperDegrees), std::sin(m_aimAngle / kSniperDegrees));
        // The aim angle is measured from straight ahead, so a left-facing agent needs its x
        // direction turned back into world space.
        if (FacesLeft())
            d.x = -d.x;
        const Math::KyVector2 end(from.x + d.x * kLaserReach, from.y + d.y * kLaserReach);
        Math::KyVector2 stop = end;
        if (m_laserRay.FindTargets(from, end, kSniperLaserFilter, Owner()))
            stop = m_laserRay.GetTargets().front().m_point;
        const float dx = stop.x - from.x;
        const float dy = stop.y - from.y;
        m_beamLength = std::sqrt(dx * dx + dy * dy);
        if (beam == nullptr)
            return;
        laser->SetPosition(from.x, from.y);
        laser->SetScaleX(LaserScale(m_beamLength));
        laser->SetRotation(std::atan2(dy, dx) * kSniperDegrees);
        // Sent back to "seek" on each update, which holds the clip away from its end; running out
        // would end the one-time graphic while the sniper still aims.
        beam->GotoAndPlayLabel("seek");
        return;
    }
    if (beam == nullptr)
        return;
    // Triggered by the end of the aim time and not by the shot, so the "fire" part starts while
    // the pre-fire delay is still running. The flag keeps later updates from restarting it.
    if (!m_fireStarted)
    {
        m_fireStarted = true;
        beam->GotoAndPlayLabel("fire");
    }
    const uint16_t frames = beam->GetFrameCount();
    // Holds the clip one frame short of its end, at frame 19 of 20, so the graphic lives until
    // ReleaseLaserSight lets it play on.
    if (frames > 1 && beam->GetCurrentFrame() >= frames - 1)
        beam->Stop();
}

// Lets the beam finish instead of destroying it: a beam that never fired jumps to its last frame,
// and one held near its end resumes.
void Fbi::StateSniperShoot::ReleaseLaserSight()
{
    KyMovieClipObject* beam = m_laser.IsValid() ? KyGameEntityUtils::GetEntityMovieClipObject(m_laser) : nullptr;
    if (beam != nullptr)
    {
        // The clip runs out and its one-time graphic ends the entity.
        if (!m_fireStarted)
            beam->GotoAndPlay(beam->GetFrameCount());
        else
            beam->Play();
    }
    // With the handle cleared, a second call, as from the destructor after OnExit, finds no beam
    // and does nothing, and the next attack makes a new one.
    m_laser = KyEntityHandle();
}
