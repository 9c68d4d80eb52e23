// What an FBI agent does on foot when a player's alien rides or flips it:
// "alienride" (panics and runs with the rider), "resistride" (an armoured
// agent throws it), the shield guy's ride and throw, and "getflipped"
// (carried over the flipper's head and thrown).
#include <algorithm>
#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/fbi/KyFbiStates.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/components/KyTunableUtils.h"
#include "game/data/KyGameDesignData.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyVehicleMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyEnemyUtils.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/components/KyGraphicComponent.h"
#include "game/online/KySoundMessage.h"

using Fbi = KyFbiStateMachineComponent;

namespace
{
constexpr uint16_t kFbiRideMaskBit = 0x200;
constexpr uint16_t kFbiRideCategoryBit = 0x20;
constexpr float kFbiFootstepTime = 0.3f;
// Seconds of unbroken ground contact that StateGetFlipped::PostTick waits for before a thrown
// agent counts as landed.
constexpr float kFbiFlipLanding = 0.025f;

// Returns null when there is no design data. Callers must allow for that: OnEnter falls back to 0
// and Tick skips the head ride roll.
const KyAiDirectorSettings* FbiRideSettings()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetAiDirectorSettings() : nullptr;
}

}  // namespace

// --- alien ride ------------------------------------------------------------------------------

// The ride volume (key 1) takes the rider's bits; the main volumes (key 0)
// change category while ridden.
void Fbi::StateBase::SetRideCollision(bool on) const
{
    KyComponentCollision* collision = m_owner.GetCollision();
    if (collision == nullptr)
        return;
    KyCollisionInterface& volumes = collision->GetInterface();
    volumes.SetVolumeMaskBits(1, kFbiRideMaskBit, on);
    volumes.SetVolumeCategoryBits(1, kFbiRideCategoryBit, on);
    // Volume 0 swaps two category bits: 0x10 is set exactly when 0x80 is cleared. Both calls must
    // stay paired, or ending the ride would not undo what starting it did.
    volumes.SetVolumeCategoryBits(0, 0x80, !on);
    volumes.SetVolumeCategoryBits(0, 0x10, on);
}

// Turns a raw draw into a fraction by dividing it by the generator's mask. Both are cast to float
// first, since an integer division would drop the fraction.
float Fbi::StateDuvevRideFreakout::NextUnit(KyRandNumGenerator<KyRandomSeed>& generator)
{
    return float(generator.Draw()) / float(generator.GetMask());
}

void Fbi::StateDuvevRideFreakout::OnEnter(const char* previous)
{
    (void)previous;
    // The same network id gives the same seed, so the sequences can be repeated for one entity.
    // There are two generators so that rider requests, which draw from m_steerRandom, do not shift
    // the m_freak sequence behind the timed turns and the tumble roll.
    const uint32_t seed = uint32_t(Owner().GetNetworkId());
    m_freak.Reseed(seed);
    m_steerRandom.Reseed(seed);
    Play("fbialien", false);
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelRun));
    m_owner.SetBlocked(true);
    m_owner.ResetJuggleSpeed();
    KyComponentCollision* collision = m_owner.GetCollision();
    // The offset is added to the current one, and OnExit subtracts the same amount. GetRideZAdjust
    // must therefore return the same value at both ends of the ride.
    if (collision != nullptr && m_owner.GetRideZAdjust() != 0)
        collision->SetZOffset(collision->GetZOffset() + m_owner.GetRideZAdjust());
    // Time until the first random turn, from 0.2 up to about 2 seconds. A draw of 0.5 gives 0.2 +
    // 0.9 = 1.1 seconds.
    m_freakTimer = 0.2f + 1.8f * NextUnit(m_freak);
    m_steer = FacesLeft() ? -1.0f : 1.0f;
    m_owner.ClearReaction(kReactionRideValue);
    m_footstepTimer = kFbiFootstepTime;
    m_headRideArmed = false;
    const KyAiDirectorSettings* settings = FbiRideSettings();
    m_headRideTimer = settings != nullptr ? settings->headridetumblechancestart : 0.0f;
    // OnExit passes this to ForceDismount. It stays true unless OnDuvevRideEnd replaces it with
    // its own flag.
    m_dismount = true;
    m_wallTimer = m_owner.GetRideHitWallInvulnerable();
    // A negative setting turns the wall check off for the whole ride, while zero lets a wall end
    // the ride from the first tick.
    m_wallCheck = m_owner.GetRideHitWallInvulnerable() >= 0.0f;
    SetRideCollision(true);
}

// Ends the ride with the rider thrown at the agent's own signed speed. This dismount has to go out
// before the state change, because OnExit sends another one with a zero vector.
void Fbi::StateDuvevRideFreakout::EndInTumble(float speed)
{
    KyDuvevRideMessage::ForceDismount(Owner(), true, Math::KyVector2(speed, -1.0f));
    m_owner.SetHurtPush(Math::KyVector2());
    m_owner.SetTumbleGoreCheck(false);
    GotoStateNow("tumble");
    m_owner.RequestDuvevRideTumble(speed);
}

void Fbi::StateDuvevRideFreakout::Tick(float dt)
{
    // With a steer chance of 1 or more the agent makes no random turns, and after OnEnter m_steer
    // changes only through OnDuvevRideRequestMove.
    if (m_owner.GetFreakOutSteerChance() < 1.0f)
    {
        m_freakTimer -= dt;
        if (m_freakTimer < 0.0f)
        {
            m_freakTimer = 0.2f + 1.8f * NextUnit(m_freak);
            // The low bit of the draw picks the side, so the new direction is often the old one.
            // The reaction is raised only on a real change of direction.
            const float steer = (m_freak.Draw() & 1u) != 0 ? -1.0f : 1.0f;
            if (steer != m_steer)
                m_owner.RaiseReaction(kReactionRideValue);
            m_steer = steer;
        }
    }
    Face(m_steer <= 0.0f);
    const float speed = m_owner.GetFreakOutSpeed() * m_steer;
    SetMoveSpeed(speed);
    m_footstepTimer -= dt;
    if (m_footstepTimer <= 0.0f)
    {
        m_owner.RequestFootstepParticle();
        m_footstepTimer = kFbiFootstepTime;
    }
    const KyAiDirectorSettings* settings = FbiRideSettings();
    // The roll needs the ride start flag and a chance above zero, and its timer stands still until
    // both hold.
    if (m_owner.GetAlienRideStartFlag() && settings != nullptr && settings->headridetumblechance > 0.0f)
    {
        m_headRideTimer -= dt;
        // The chance is a percentage: 25 passes when the draw from 0 to 100 is 25 or less. With a
        // start time of 3 and a repeat time of 2, the timer arms at about 3 seconds and the first
        // real roll comes at about 5, then 7.
        if (m_headRideTimer <= 0.0f)
        {
            // The first expiry only arms the roll.
            if (m_headRideArmed && settings->headridetumblechance >= m_freak.RandRange(0.0f, 100.0f))
            {
                EndInTumble(speed);
                // Leaves at once so that the wall check below cannot end the same ride a second
                // time.
                return;
            }
            m_headRideTimer = settings->headridetumblechancetime;
            m_headRideArmed = true;
        }
    }
    if (m_wallCheck)
    {
        // Counts down to zero and stays there. With a setting of 0.5, walls are ignored for the
        // first half second, and after that the first wall in the running direction ends the ride.
        m_wallTimer = std::max(0.0f, m_wallTimer - dt);
        if (m_wallTimer <= 0.0f && KyGameEntityUtils::IsBlockedInDirection(Owner(), m_steer))
            EndInTumble(speed);
    }
}

// Returns false only when this machine has no authority over the agent. A request the agent
// ignores still returns true, so the result does not say whether it turned.
bool Fbi::StateDuvevRideFreakout::OnDuvevRideRequestMove(bool right)
{
    if (!KyStateMachineUtils::OwnerHasLocalAuthority(m_owner))
        return false;
    // The chance is the probability that the panicking agent obeys.
    if (m_owner.GetFreakOutSteerChance() > NextUnit(m_steerRandom))
    {
        // A steer chance of 0.7 obeys when the draw is below 0.7. A chance of 0 fails every time,
        // because the comparison is strict and the draw is not negative.
        const float steer = right ? 1.0f : -1.0f;
        if (steer != m_steer)
            m_owner.RaiseReaction(kReactionRideValue);
        m_steer = steer;
    }
    return true;
}

bool Fbi::StateDuvevRideFreakout::OnDuvevRideEnd(bool flag)
{
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        // Drops the ride bits of volume 1 straight away, even when no state change follows. The
        // categories of volume 0 are put back later by OnExit.
        collision->GetInterface().SetVolumeMaskBits(1, kFbiRideMaskBit, false);
        collision->GetInterface().SetVolumeCategoryBits(1, kFbiRideCategoryBit, false);
    }
    // Must be stored before the change to "faceplant", since OnExit reads it for the dismount. A
    // dead agent, or one without local authority, does not change state here.
    m_dismount = flag;
    if (IsAlive() && KyStateMachineUtils::OwnerHasLocalAuthority(m_owner))
        GotoStateNow("faceplant");
    return true;
}

void Fbi::StateDuvevRideFreakout::OnExit(const char* next)
{
    (void)next;
    KyComponentCollision* collision = m_owner.GetCollision();
    // Clears the ride bits again if OnDuvevRideEnd has already done so, which is harmless, and
    // also restores volume 0.
    SetRideCollision(false);
    KyDuvevRideMessage::ForceDismount(Owner(), m_dismount, Math::KyVector2());
    m_owner.SetBlocked(false);
    if (collision != nullptr && m_owner.GetRideZAdjust() != 0)
        collision->SetZOffset(collision->GetZOffset() - m_owner.GetRideZAdjust());
}

// --- resist ------------------------------------------------------------------------------------

void Fbi::StateResistDuvevRide::OnEnter(const char* previous)
{
    (void)previous;
    // Start value for the frame change test in ThrowOnAttackFrame.
    m_lastFrame = 0;
    m_dismount = true;
    Play("resist", false);
    m_owner.SetBlocked(true);
    m_owner.ResetJuggleSpeed();
    if (KyComponentCollision* collision = m_owner.GetCollision())
        collision->SetZOffset(collision->GetZOffset() + m_owner.GetRideZAdjust());
    SetMoveSpeed(0.0f);
}

void Fbi::StateResistDuvevRide::Tick(float dt)
{
    (void)dt;
    SetMoveSpeed(0.0f);
    ThrowOnAttackFrame(KyGameEntityUtils::GetEntityCurrentFrame(Owner()),
                       KyGameEntityUtils::GetEntityFrameFromLabel(Owner(), "attack"));
    if (AnimationStoppedAtEnd())
        GotoStateNow(m_owner.GetRole() == kRoleJetpack ? "jetpackidle" : "idle");
    CheckFall();
}

// Acts once on each arrival at the attack frame, however many ticks that frame lasts. With the
// label at frame 12, ticks that see 11, 12, 12 and 13 throw once, on the first 12.
void Fbi::StateResistDuvevRide::ThrowOnAttackFrame(int32_t frame, int32_t attackFrame)
{
    if (frame == m_lastFrame)
        return;
    m_lastFrame = frame;
    if (frame != attackFrame)
        return;
    // The rider is flung ahead of the agent and up.
    float vx = Tunable("armorthrowhorizontal", 8.0f);
    // The horizontal value is written for an agent facing right: 8 throws the rider right, and
    // becomes -8 when the agent faces left.
    if (FacesLeft())
        vx = -vx;
    const float vy = Tunable("armorthrowvertical", -2.0f);
    KyDuvevRideMessage::ForceDismount(Owner(), true, Math::KyVector2(vx, vy));
}

void Fbi::StateResistDuvevRide::OnExit(const char* next)
{
    (void)next;
    m_owner.SetBlocked(false);
    if (KyComponentCollision* collision = m_owner.GetCollision())
        collision->SetZOffset(collision->GetZOffset() - m_owner.GetRideZAdjust());
    // Covers a state that ends before the attack frame: the rider is then let go with no throw
    // velocity.
    KyDuvevRideMessage::ForceDismount(Owner(), m_dismount, Math::KyVector2());
}

// --- shield guy ----------------------------------------------------------------------------------

void Fbi::StateShieldGuyDuvevRide::OnEnter(const char* previous)
{
    (void)previous;
    Play("ride", false);
    // Only the ride volume changes here. Unlike the panicking ride, this one leaves the categories
    // of volume 0 alone, so it does not use SetRideCollision.
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        collision->GetInterface().SetVolumeMaskBits(1, kFbiRideMaskBit, true);
        collision->GetInterface().SetVolumeCategoryBits(1, kFbiRideCategoryBit, true);
    }
    m_owner.ResetJuggleSpeed();
}

void Fbi::StateShieldGuyDuvevRide::Tick(float dt)
{
    (void)dt;
    // The change of state is what triggers the throw, because the rider is released in OnExit.
    if (AnimationStoppedAtEnd())
        GotoStateNow("shieldguyalienridethrow");
}

void Fbi::StateShieldGuyDuvevRide::OnExit(const char* next)
{
    (void)next;
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        collision->GetInterface().SetVolumeMaskBits(1, kFbiRideMaskBit, false);
        collision->GetInterface().SetVolumeCategoryBits(1, kFbiRideCategoryBit, false);
    }
    // Runs on every way out of the state, so an interrupted ride also throws its rider. If the
    // rider has already left, nothing is sent.
    if (KyDuvevRideMessage::GetDuvevRider(Owner()).IsValid())
    {
        // The sign is opposite to the armoured throw: -5 sends the rider left of an agent facing
        // right, and 5 sends it right of one facing left, so it flies off behind the agent.
        float vx = Tunable("throwforcehorizontal", -5.0f);
        if (FacesLeft())
            vx = -vx;
        const float vy = Tunable("throwforcevertical", -10.0f);
        KyDuvevRideMessage::ForceDismount(Owner(), true, Math::KyVector2(vx, vy));
    }
}

// The rider was released when the "ride" animation state ended, so this state just plays out the
// throw and returns to "idle".
void Fbi::StateShieldGuyDuvevRideThrow::OnEnter(const char* previous)
{
    (void)previous;
    Play("throw", false);
    m_owner.ResetJuggleSpeed();
}

void Fbi::StateShieldGuyDuvevRideThrow::Tick(float dt)
{
    (void)dt;
    if (AnimationStoppedAtEnd())
        GotoStateNow("idle");
}

// --- flip ----------------------------------------------------------------------------------------

void Fbi::StateGetFlipped::ApplyGravityPercent(bool on)
{
    // Zero means that gravity is left as it is. Switching off must use the same percentage as
    // switching on, so OnExit calls this before it clears m_gravityPercent.
    if (m_gravityPercent != 0)
        KyStateMachineUtils::ApplyGravityPercent(m_owner, m_gravityPercent, on);
}

void Fbi::StateGetFlipped::OnEnter(const char* previous)
{
    (void)previous;
    // Phase 0 is the carry, and any other phase is the flight after release. The spin count and
    // gravity percentage are read here but not set, so they must be filled in before the state is
    // entered.
    m_phase = 0;
    m_angle = 3.1415927f;
    m_spinRate = SpinRateFor(m_spins);
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        collision->ApproachMoveSpeed(0.0f, 128.0f);
        collision->SetVerticalSpeed(0.0f);
        // Gravity is off during the carry because Tick sets the velocity that keeps the body on
        // its arc. Release and OnExit both turn it on again.
        collision->m_gravityEnabled = false;
    }
    ApplyGravityPercent(true);
    Play("landing1", false);
    m_lastHitCentre = KyStateMachineUtils::GetOwnerHitCenter(Owner());
    m_owner.SetFlinchBlocked(true);
    m_owner.ResetJuggleSpeed();
}

void Fbi::StateGetFlipped::Tick(float dt)
{
    // Moves the body only during the carry. The test on dt also rejects NaN and protects the
    // divisions by dt below.
    if (m_phase != 0 || !(dt > 0.0f) || OwnerEntity() == nullptr)
        return;
    m_angle -= dt * m_spinRate;
    const Math::KyVector2 p = KyStateMachineUtils::GetOwnerPosition(Owner());
    Math::KyVector2 target = p;
    if (m_flipper.IsValid())
    {
        // Carried along an arc over the flipper's head.
        const Math::KyVector2 c = KyStateMachineUtils::GetOwnerHitCenter(m_flipper);
        // As m_angle falls from pi to 0, t runs from pi/2 to 3pi/2. The offset starts at (0, 0.5),
        // passes (-0.5, 0) halfway and ends at (0, -0.5), with 0.75 added to y throughout. Facing
        // left mirrors x. The clamp holds the body at the end of the arc if the angle drops below
        // zero.
        const float t = 4.712389f - std::max(m_angle, 0.0f);
        float ox = 0.5f * std::cos(t);
        const float oy = 0.5f * std::sin(t);
        if (FacesLeft())
            ox = -ox;
        target = Math::KyVector2(c.x + ox, c.y + 0.75f + oy);
    }
    // Sets the velocity that covers the remaining distance in one tick: 0.1 units with a dt of
    // 0.05 gives 2. Without a valid flipper the target is the agent's own position, so it hangs
    // still.
    if (KyComponentCollision* collision = m_owner.GetCollision())
        collision->SetMoveVelocity(Math::KyVector2((target.x - p.x) / dt, (target.y - p.y) / dt));
}

void Fbi::StateGetFlipped::PostTick(float dt, bool paused)
{
    if (paused || OwnerEntity() == nullptr)
        return;
    KyComponentCollision* collision = m_owner.GetCollision();
    if (m_phase == 0)
    {
        if (!KyStateMachineUtils::ReleaseFlipped(m_phase, m_angle, collision, m_throw))
            return;
        if (collision != nullptr)
            collision->m_gravityEnabled = true;
        Play((KyRandNumManager::GetInstance()->Draw() & 1u) != 0 ? "tumble3" : "tumble1", true);
        // The sweep must start from the point of release. Otherwise its first segment would reach
        // back to where the carry began.
        m_lastHitCentre = KyStateMachineUtils::GetOwnerHitCenter(Owner());
        return;
    }
    // Thrown: the body hits the enemies it passes, on the flipper's behalf.
    const Math::KyVector2 h = KyStateMachineUtils::GetOwnerHitCenter(Owner());
    // Sweeps from the last hit centre to the present one, so that a fast body does not skip
    // enemies between two ticks.
    KyArmoryMessage::RequestMeleeSweepAttack(Owner(), "alienflipagentattack", m_lastHitCentre, h, 0.0f, false, 0.0f,
                                             m_flipper, 0);
    m_lastHitCentre = h;
    if (m_owner.GetRole() == kRoleJetpack)
    {
        // A thrown jetpack blows up at its first contact.
        const KyComponentCollision* collision = m_owner.GetCollision();
        if (collision != nullptr && (collision->GetContacts().m_hadContact || collision->IsOnGround()))
            BlowUpJetpack(m_flipper);
        return;
    }
    if (m_owner.IsOwnerCollisionFlagSet())
    {
        // After release m_angle no longer holds an angle. Leaving the ground resets it, so contact
        // must be continuous: at 0.016 seconds a tick, the second tick in a row reaches 0.032 and
        // passes the 0.025 limit.
        m_angle += dt;  // the ground timer
        if (m_angle > kFbiFlipLanding)
            GotoStateNow(IsAlive() ? "faceplant" : "death");
    }
    else
        m_angle = 0.0f;
}

void Fbi::StateGetFlipped::OnExit(const char* next)
{
    (void)next;
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        collision->m_gravityEnabled = true;
        // An interrupted carry would leave the agent with the arc's velocity, so it is stopped. A
        // body already thrown keeps its speed.
        if (m_phase == 0)
            collision->SetMoveVelocity(Math::KyVector2());
    }
    KyArmoryMessage::EndMeleeSweepAttack(Owner(), Owner());
    ApplyGravityPercent(false);
    // Clears what the flip was set up with, so that the next one cannot inherit an old flipper,
    // throw or spin count.
    m_flipper = KyEntityHandle();
    m_throw = Math::KyVector2();
    m_spins = 0;
    m_gravityPercent = 0;
    m_owner.SetFlinchBlocked(false);
}

// --- driving a vehicle ("ride") ------------------------------------------------------------
// The vehicle is another entity the agent is mounted on; the agent steers it,
// shoots through its gun and shows its shield's damage.
namespace
{
constexpr uint32_t kRideMsgIsLobShot = KyHash::Compute("ArmoryIsLobShot");
constexpr uint32_t kRideMsgIsVehicle = KyHash::Compute("Vehicle.RequestIsVehicle");
constexpr uint32_t kRideMsgMountUpdate = KyHash::Compute("InformMountPositionUpdate");
constexpr float kRideAimQuantum = 30.0f;
// The replay's cooldown of an attack the authority started.
constexpr float kRideRemoteAttackTimer = 0.0078125f;
// Ride events bits 2-3: an attack started (1) or ended (2).
constexpr uint8_t kRideAttackStarted = 1 << 2;
constexpr uint8_t kRideAttackEnded = 2 << 2;

// Asks an entity a yes or no question by message. An entity that is not live, or that does not
// handle the message, counts as no.
bool RideEntityAnswers(const KyEntityHandle& entity, uint32_t id)
{
    KyEntity* target = FbiLiveEntity(entity);
    if (target == nullptr)
        return false;
    KyEntityMessage query(id);
    return target->HandleMessage(query) == kMsgResultHandled;
}
}  // namespace

// Returns a null handle when the agent has no mount or the mount does not answer as a vehicle. The
// shooting code then falls back to the agent itself.
KyEntityHandle Fbi::GetRiddenVehicle(const KyEntityHandle& owner)
{
    const KyEntityHandle mount = KyCharacterUtils::GetMount(owner);
    return RideEntityAnswers(mount, kRideMsgIsVehicle) ? mount : KyEntityHandle();
}

bool Fbi::CheckSpawnVehicleRide(const KyEntityHandle& vehicle)
{
    // The order matters: the state is looked up before mounting, so an agent without "ride" is not
    // left mounted, and mounting comes before the state change because StateRide::OnEnter reads
    // the mount.
    if (!vehicle.IsNull() && FindState("ride") != nullptr && KyCharacterUtils::Mount(m_owner, vehicle))
    {
        m_states->ChangeState("ride", 0.0f, true);
        return true;
    }
    KyLog(kLogError, g_logChannelDefault, "KyFbiStateMachineComponent::CheckSpawnVehicleRide",
          "Failed to spawn driving vehicle");
    return false;
}

// Returns the attack to phase 0, no attack. Phase 1 is the aim countdown and phase 2 is the wait
// after a shot.
void Fbi::StateRide::ResetShooting()
{
    m_phase = 0;
    m_timer = 0.0f;
    m_shotsLeft = 0;
    m_firingComplete = false;
}

void Fbi::StateRide::OnEnter(const char* previous)
{
    (void)previous;
    // The flag changes before RefreshHitBox is called, here and in OnExit. Keep that order, so the
    // refresh runs with the new value in place.
    m_invulnerable = true;
    ResetShooting();
    KyCharacterUtils::RefreshHitBox(Owner());
    const KyEntityHandle mount = KyCharacterUtils::GetMount(Owner());
    if (mount.IsNull())
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyFbiStateMachineComponent::StateRide::OnEnter",
              "Tried to mount invalid entity");
        if (!m_owner.GetStateStack().IsTopState("idle"))
            m_owner.GetStateStack().ChangeState("idle", 0.0f, false);
        return;
    }
    Play("ride", false);
    m_owner.SetBlocked(true);
    m_owner.ResetJuggleSpeed();
    // 1 is an undamaged shield, which CanopyFrame maps to the first frame.
    m_shieldDamage.exchange(1.0f);
    m_shieldSound = "";
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        // The agent is placed by UpdateRidePosition, so its own movement collision is switched off
        // and its velocity cleared. OnExit must restore each of these volume, probe and mask
        // settings.
        collision->SetMainVolumeEnabled(false);
        collision->SetGroundProbeEnabled(false);
        collision->SetMoveVelocity(Math::KyVector2());
        collision->GetInterface().SetVolumeMaskBits(1, 0x40, false);
        collision->GetInterface().SetVolumeMaskBits(0, 0x02, false);
    }
    KyDuvevRideMessage::Start(mount, Owner());
}

void Fbi::StateRide::Tick(float dt) { UpdateShooting(dt); }

void Fbi::StateRide::OnExit(const char* next)
{
    (void)next;
    // An attack cut short by leaving the vehicle still raises the ended event that UpdateShooting
    // would have raised.
    if (m_phase != 0)
        m_owner.RaiseRide(kRideAttackEnded);
    m_owner.SetBlocked(false);
    const KyEntityHandle mount = KyCharacterUtils::GetMount(Owner());
    if (!mount.IsNull())
    {
        // The end of the ride is posted while the two are still mounted, using the handle fetched
        // before Dismount.
        KyDuvevRideMessage::PostDuvevRideEnd(mount, Owner(), true);
        KyCharacterUtils::Dismount(Owner(), mount);
    }
    // UpdateRidePosition copies the mount's rotation to the agent, so it is levelled when the ride
    // ends.
    if (KyEntity* owner = OwnerEntity())
        owner->SetRotation(0.0f);
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        collision->SetMainVolumeEnabled(true);
        collision->SetGroundProbeEnabled(true);
        collision->GetInterface().SetVolumeMaskBits(1, 0x40, true);
        collision->GetInterface().SetVolumeMaskBits(0, 0x02, true);
    }
    m_invulnerable = false;
    KyCharacterUtils::RefreshHitBox(Owner());
}

// Move code 1 maps to kRideMove2 and 2 to kRideMove1, and anything else means no movement. During
// an attack the result is no movement too, which keeps control input from undoing the stop sent by
// StartShot.
int32_t Fbi::StateRide::RideCodeFor(int32_t moveCode) const
{
    if (m_phase != 0)
        return KyDuvevRideMessage::kRideMoveNone;
    return moveCode == 1 ? KyDuvevRideMessage::kRideMove2
           : moveCode == 2 ? KyDuvevRideMessage::kRideMove1
                           : KyDuvevRideMessage::kRideMoveNone;
}

void Fbi::StateRide::OnControlMove(const KyControlCharacterMessage::tControlData& control)
{
    const KyEntityHandle mount = KyCharacterUtils::GetMount(Owner());
    if (!mount.IsNull())
        KyDuvevRideMessage::PostRequestMove(mount, KyDuvevRideMessage::eRideMove(RideCodeFor(control.move)));
}

bool Fbi::StateRide::OnStartShoot()
{
    // A second request during an attack is refused. The started event below is raised once per
    // attack, not per shot, because later shots call StartShot directly from UpdateShooting.
    if (m_phase != 0)
        return false;
    m_shotsLeft = m_owner.GetShotsPerAttack();
    if (m_shotsLeft <= 0)
    {
        ResetShooting();
        return false;
    }
    StartShot();
    m_owner.RaiseRide(kRideAttackStarted);
    return true;
}

float Fbi::StateRide::VehicleAimAngle(const Math::KyVector2& origin, const Math::KyVector2& target, uint8_t facing,
                                      bool lob)
{
    if (lob)
        return -kRideAimQuantum;
    float a = std::atan2(target.y - origin.y, target.x - origin.x) * 180.0f / 3.14159265f;
    // Mirrors a leftward angle into the rightward range, keeping up and down: 135 becomes 45, and
    // -170 becomes -10.
    if (facing == KyGameEntityUtils::kFacingLeft)
        a = a > 0.0f ? 180.0f - a : -180.0f - a;
    // Snaps to three aims: 45 gives 30, 20 gives 0 and -50 gives -30. Exactly 30 or -30 still
    // gives 0.
    return a > kRideAimQuantum ? kRideAimQuantum : a < -kRideAimQuantum ? -kRideAimQuantum : 0.0f;
}

void Fbi::StateRide::PrepareShot(const KyEntityHandle& vehicle)
{
    ShotAim shot;
    if (!BeginShotAim(shot))
        return;
    const KyEntity* owner = OwnerEntity();
    const Math::KyVector2& target = shot.target;
    // Facing is judged from the driver's position, while the angle is measured from the vehicle if
    // there is one. Equal x counts as facing right.
    const uint8_t facing =
        owner->GetPosition().x > target.x ? KyGameEntityUtils::kFacingLeft : KyGameEntityUtils::kFacingRight;
    const KyEntity* from = vehicle.IsValid() ? vehicle.Get() : owner;
    const Math::KyVector2 origin(from->GetPosition().x, from->GetPosition().y);
    const float angle = VehicleAimAngle(origin, target, facing, RideEntityAnswers(vehicle, kRideMsgIsLobShot));
    m_owner.SetShootData(angle, shot.aimTime, shot.cooldown, facing, false, false);
}

void Fbi::StateRide::StartShot()
{
    const KyEntityHandle vehicle = Fbi::GetRiddenVehicle(Owner());
    // Must run first, since it fills in the shoot data from which the aim time and facing are read
    // below.
    PrepareShot(vehicle);
    m_phase = 1;
    m_timer = m_owner.GetShootData().aimTime;
    if (vehicle.IsNull())
        return;
    // The vehicle stops while its driver aims, and turns to the target.
    KyDuvevRideMessage::PostRequestMove(vehicle, KyDuvevRideMessage::kRideMoveNone);
    KyVehicleMessage::PostRequestSetFacing(vehicle, KyFaceDirection(m_owner.GetShootData().facing));
}

void Fbi::StateRide::UpdateShooting(float dt)
{
    // Only the machine with authority runs the attack timers. Elsewhere ApplyRemoteAttack sets the
    // phase.
    if (OwnerEntity() == nullptr || !KyStateMachineUtils::OwnerHasLocalAuthority(m_owner))
        return;
    if (m_phase == 1)
    {
        m_timer -= dt;
        if (m_timer > 0.0f)
            return;
        const float angle = m_owner.GetShootData().angle;
        const KyEntityHandle vehicle = Fbi::GetRiddenVehicle(Owner());
        if (!vehicle.IsNull())
        {
            const KyControlEnemyMessage::tShootData shot(nullptr, angle, false);
            KyVehicleMessage::ForwardEnemyShoot(vehicle, Owner(), &shot);
        }
        else
            KyControlEnemyMessage::PostShoot(Owner(), Owner(), angle, nullptr, false);
        m_phase = 2;
        m_timer = m_owner.GetShootData().cooldown;
        // Counts the shot just fired. The flag is then cleared so that the cooldown waits until
        // PostTick finds this shot complete, not an earlier one.
        --m_shotsLeft;
        m_firingComplete = false;
        return;
    }
    if (m_phase != 2)
        return;
    // The cooldown runs only after firing is complete. With two shots, an aim time of 0.5 and a
    // cooldown of 1, the second aim starts 1 second after the first shot has finished, not 1
    // second after it began.
    if (m_firingComplete)
        m_timer -= dt;
    if (m_timer > 0.0f)
        return;
    if (m_shotsLeft > 0)
    {
        // Each further shot aims afresh at the target and goes through phase 1 again.
        StartShot();
        return;
    }
    ResetShooting();
    m_owner.RaiseRide(kRideAttackEnded);
}

void Fbi::StateRide::ApplyRemoteAttack(bool started)
{
    if (started)
    {
        // Skips the aiming phase, so no shot is fired from here. Without local authority
        // UpdateShooting returns before touching the timer, and the phase holds until the ended
        // event resets it.
        m_phase = 2;
        m_timer = kRideRemoteAttackTimer;
    }
    else
        ResetShooting();
}

void Fbi::StateRide::SetShieldDamage(float fraction, const char* sound)
{
    // A NaN would pass through std::clamp unchanged, so a non-finite value is dropped and the
    // earlier damage and sound are kept.
    if (!std::isfinite(fraction))
        return;
    m_shieldDamage.exchange(std::clamp(fraction, 0.0f, 1.0f));
    m_shieldSound = sound != nullptr ? sound : "";
}

uint16_t Fbi::StateRide::CanopyFrame(uint16_t frameCount, float fraction)
{
    const float damage = 1.0f - std::clamp(fraction, 0.0f, 1.0f);
    const int32_t frame = int32_t(std::trunc(float(frameCount) * damage)) + 1;
    return uint16_t(std::min<int32_t>(frame, frameCount));
}

void Fbi::StateRide::UpdateCanopy()
{
    KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(Owner());
    if (clip == nullptr)
        return;
    KyMovieClipRef canopy = clip->FindDescendantByName("canopy");
    const uint16_t frames = canopy.IsValid() ? canopy.GetTotalFrames() : uint16_t(0);
    if (frames <= 1)
        return;
    // The canopy shows the damage, it does not animate on its own.
    if (canopy.IsPlaying())
        canopy.Stop();
    const uint16_t target = CanopyFrame(frames, m_shieldDamage.load());
    // An unchanged frame ends the update here, so the damage sound plays when the canopy visibly
    // changes and not on every tick.
    if (target == canopy.GetCurrentFrame())
        return;
    if (!m_shieldSound.IsEmpty())
    {
        KySoundPlayHandle ignored;
        KySoundMessage::RequestPlaySound(ignored, Owner(), Owner(), m_shieldSound.CStr(), true, false, true);
    }
    canopy.GotoFrame(target, false);
}

// Copies the mount's facing, depth, rotation and anchor to the agent. Returns false when the mount
// gives no ride information, and PostTick then ends the ride.
bool Fbi::StateRide::UpdateRidePosition(float dt)
{
    const KyEntityHandle mount = KyCharacterUtils::GetMount(Owner());
    KyDuvevRideMessage::tMountRideInfo info;
    if (!KyDuvevRideMessage::QueryMountRideInfo(mount, &info))
        return false;
    if (info.updateRiderFacing)
        Face(info.scaleX < 0.0f);
    KyEntity* owner = OwnerEntity();
    if (owner != nullptr && m_owner.GetCollision() != nullptr)
    {
        KyComponentCollision* collision = m_owner.GetCollision();
        collision->SetVerticalSpeed(0.0f);
        m_owner.RequestZOrder(info.depth - 1);
        collision->SetGroundProbeEnabled(false);
        owner->SetRotation(info.rotation);
        owner->Teleport(Math::KyVector2(info.anchorX, info.anchorY), true);
    }
    // If something rides the agent in turn, it is told after the teleport, so it can follow the
    // agent's new position.
    if (KyEntity* rider = KyCharacterUtils::GetRider(Owner()).Get(); rider != nullptr && KyEntityMgr::PeekInstance())
    {
        KyEntityMessage update(kRideMsgMountUpdate);
        update.SetArgument(dt);
        rider->HandleMessage(update);
    }
    return true;
}

void Fbi::StateRide::PostTick(float dt, bool paused)
{
    if (paused)
        return;
    UpdateCanopy();
    if (KyStateMachineUtils::OwnerHasLocalAuthority(m_owner))
    {
        if (m_phase != 0)
        {
            const KyEntityHandle vehicle = Fbi::GetRiddenVehicle(Owner());
            // Asks about the same entity that UpdateShooting fired through: the vehicle, or the
            // agent when there is none.
            m_firingComplete = KyArmoryMessage::IsFiringComplete(&m_owner, vehicle.IsNull() ? Owner() : vehicle);
        }
        else
            m_firingComplete = false;
    }
    const KyEntityHandle mount = KyCharacterUtils::GetMount(Owner());
    if (mount.IsValid() && mount.Get() != nullptr)
    {
        // When the mount is itself mounted on something, the agent stays in this state but is not
        // positioned from here.
        if (!KyCharacterUtils::GetMount(mount).IsNull())
            return;
        if (!UpdateRidePosition(dt))
            GotoStateNow("idle");
        return;
    }
    // The mount is gone, so the agent falls back to "idle" unless that state is already on top.
    if (!m_owner.GetStateStack().IsTopState("idle"))
        m_owner.GetStateStack().ChangeState("idle", 0.0f, false);
}

bool Fbi::StateRide::OnDeath(const KyEntityHandle& killer)
{
    // A death without a killer also posts a removal request, ahead of the normal death handling.
    if (killer.IsNull())
        KyVehicleMessage::PostRequestRemove(Owner());
    return StateBase::OnDeath(killer);
}
