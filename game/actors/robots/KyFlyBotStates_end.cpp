// The fly bot's states that take it out of its AI's hands: a ride, its
// death, the delayed death bomb and the circling of the Megabot boss.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/robots/KyFlyBotStates_local.h"
#include "game/components/KyGraphicComponent.h"
#include "game/online/KyHealthUtils.h"
#include "game/online/KySoundMessage.h"

namespace
{
// While an alien rides it the bot is on the players' side: its body collides
// as a player's ("playercollide" for "enemycollide") and its hit volume is a
// player's that enemy attacks can reach ("playerhitvolume", mask
// "enemyattackvolume").
void SetRideCollisionBits(KyComponentCollision& collision, bool riding)
{
    KyCollisionInterface& volumes = collision.GetInterface();
    // Both directions write fixed values instead of restoring remembered ones, so the call with
    // false in OnExit undoes the four changes made on entry. The 0x80 and 0x10 categories swap
    // together; changing one line alone would leave the body in both categories or in neither.
    volumes.SetVolumeCategoryBits(kCollisionVolumePhysical, 0x80, !riding);
    volumes.SetVolumeCategoryBits(kCollisionVolumePhysical, 0x10, riding);
    volumes.SetVolumeMaskBits(kCollisionVolumeHit, 0x200, riding);
    volumes.SetVolumeCategoryBits(kCollisionVolumeHit, 0x20, riding);
}

void PlayBotSound(const KyEntityHandle& owner, const char* name)
{
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, owner, owner, name, true, false, true);
}

void SendToOwner(KyComponentBase& component, const char* name, bool value)
{
    // The name is hashed at run time, so it has to match the receiver's spelling exactly; the
    // compiler cannot catch a typo here.
    KyEntityMessage message(KyHash::Compute(name));
    message.SetArgument(value);
    component.SendMsgToEntity(message);
}
}  // namespace

// --- alienride ----------------------------------------------------------------------------

void KyFlyBotStateMachineComponent::StateDuvevRide::OnEnter(const char* previousState)
{
    (void)previousState;
    KyFlyBotStateMachineComponent& bot = m_owner;
    // The state object keeps its fields between rides, so whatever the last ride left behind is
    // cleared before anything can read it.
    m_rideTime = 0.0f;
    m_driftSpeed = 0.0f;
    m_moveRequest = 0.0f;
    m_landed = false;
    if (KyComponentCollision* collision = bot.GetCollision())
    {
        // Saved before the ride's own limit replaces it; OnExit puts this value back.
        m_savedSpeedLimit = collision->m_maxMoveSpeed;
        collision->m_maxMoveSpeed = bot.m_rideBoostMaxHorz;
        // Up is negative y. The ride starts with a downward nudge of 5, then loses three quarters
        // of any climb beyond the boost speed. With a boost speed of 10 and a vertical speed of
        // -20: v is -15, c is 5, and v ends at -11.25. A bot that climbs slower than the limit, or
        // falls, gives c <= 0 and is left alone.
        float v = collision->GetVerticalSpeed() + 5.0f;
        const float c = std::min(-bot.m_rideBoostSpeed, 0.0f) - v;
        if (c > 0.0f)
            v += 0.75f * c;
        collision->SetVerticalSpeed(v);
        SetRideCollisionBits(*collision, true);
    }
    // With no horizontal boost nothing is drawn and the stream counter stays put, so peers must
    // agree on this setting to stay in step.
    if (std::fabs(bot.m_rideBoostSpeedHorz) > 1e-6f)
    {
        // Every peer draws the same drift from the ride stream.
        KyRandomStream stream(bot.m_spawnSeed, bot.m_rideStreamCounter);
        const float r = stream.RangeFloat(-1.0f, 1.0f);
        // Stored back so that the next ride draws the following number and not the same one again.
        // It is kept in 8 bits, so it wraps after 255.
        bot.m_rideStreamCounter = static_cast<uint8_t>(stream.m_counter);
        // The draw picks the side by its sign and the strength by its size, from 62.5% up to the
        // full speed. For a speed of 4 and r = -0.5 the size is 4 * 0.8125 = 3.25, and the drift
        // is -3.25.
        const float size = std::fabs(bot.m_rideBoostSpeedHorz) * (0.625f + 0.375f * std::fabs(r));
        m_driftSpeed = r > 0.0f ? size : (r < 0.0f ? -size : 0.0f);
    }
    Play("idle");
    // A facing of 0 means no preference and keeps the current one; 1 passes true, and any other
    // value false.
    if (bot.m_facing != 0)
        KyGameEntityUtils::SetEntityFacing(Owner(), 1, bot.m_facing == 1);
    if (KyEntity* entity = OwnerEntity())
        entity->SetRotation(0.0f);
    SetEyes(true);
}

void KyFlyBotStateMachineComponent::StateDuvevRide::Tick(float dt)
{
    KyFlyBotStateMachineComponent& bot = m_owner;
    KyComponentCollision* collision = bot.GetCollision();
    if (collision == nullptr)
        return;
    // The rider's steering arrives through OnRideMove as +1 or -1 and is used up here, so one
    // request adds 0.2 to the horizontal speed for one tick only.
    float vx = m_moveRequest * 0.2f + collision->GetMoveSpeed();
    float vy = collision->GetVerticalSpeed();
    m_moveRequest = 0.0f;
    m_rideTime += dt;
    // Two phases: until the boost time is over the bot gains upward speed and drifts; afterwards
    // it accelerates downward from its actual velocity, with std::min capping the fall at the
    // maximum speed.
    if (m_rideTime < bot.m_rideBoostTime)
    {
        vx += m_driftSpeed;
        vy -= bot.m_rideBoostSpeed * dt;
    }
    else
        vy = std::min(bot.m_rideFallMaxSpeed, bot.m_rideFallAccel * dt + collision->GetLinearVelocity().y);
    // The same soft limit on climbing as in OnEnter, applied each tick because the boost keeps
    // adding upward speed. It has no effect on a falling bot.
    const float c = std::min(-bot.m_rideBoostSpeed, 0.0f) - vy;
    if (c > 0.0f)
        vy += 0.75f * c;
    Math::KyVector2 v(vx, vy);
    bot.ApplyKnock(true, dt, v);
    collision->SetMoveVelocity(v);
    if (collision->GetContacts().m_hadContact)
    {
        // Only noted here; PostTick does the crash. Moving the ride time past the boost time means
        // that a contact during the climb also ends the boost, and later ticks fall.
        m_landed = true;
        m_rideTime = bot.m_rideBoostTime + 1.0f;
    }
}

bool KyFlyBotStateMachineComponent::StateDuvevRide::OnRideMove(bool up)
{
    m_moveRequest = up ? 1.0f : -1.0f;
    return true;
}

void KyFlyBotStateMachineComponent::StateDuvevRide::PostTick(float dt, bool paused)
{
    (void)dt;
    (void)paused;
    if (!m_landed)
        return;
    // Cleared before Crash so that one landing is handled once.
    m_landed = false;
    // The rider is fetched before the crash, so the same handle serves both as the one credited to
    // Crash and as the test for throwing the rider off.
    const KyEntityHandle rider = KyDuvevRideMessage::GetDuvevRider(Owner());
    m_owner.Crash(rider);
    if (rider.IsValid())
        KyStateMachineUtils::ForceOffRider(Owner());
}

void KyFlyBotStateMachineComponent::StateDuvevRide::OnExit(const char* nextState)
{
    (void)nextState;
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        collision->m_maxMoveSpeed = m_savedSpeedLimit;
        SetRideCollisionBits(*collision, false);
    }
    SetEyes(false);
    // Runs on every way out of the state, so a bot that leaves the ride without landing drops its
    // rider too.
    KyDuvevRideMessage::ForceDismount(Owner(), true, Math::KyVector2());
}

// --- getflipped ------------------------------------------------------------------------

void KyFlyBotStateMachineComponent::StateGetFlipped::OnEnter(const char* previousState)
{
    (void)previousState;
    m_landed = false;
    // The swing angle counts down from pi to 0. m_flipper, m_throw, m_spin and m_gravityPercent
    // must be set before the state is entered, as OnExit clears them.
    m_angle = 3.1415927f;
    m_spinRate = SpinRate(m_spin);
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        // During the swing Tick alone places the bot, so its own motion and gravity are held off.
        collision->m_movementHold |= KyComponentCollision::kMovementHoldOwnMotion;
        collision->m_gravityEnabled = false;
    }
    Play("landing1");
    m_anchor = KyStateMachineUtils::GetOwnerHitCenter(Owner());
    // OnExit reverses this with the same m_gravityPercent, so the value must not change while the
    // state runs.
    KyStateMachineUtils::ApplyGravityPercent(m_owner, m_gravityPercent, true);
}

void KyFlyBotStateMachineComponent::StateGetFlipped::Tick(float dt)
{
    KyEntity* entity = OwnerEntity();
    if (m_landed || dt <= 0.0f || entity == nullptr)
        return;
    // Counted down before the flipper is looked up, so a bot whose flipper has vanished still
    // reaches the end of the swing and is released.
    m_angle -= dt * m_spinRate;
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    // A flipper that is gone leaves the bot where it is.
    const KyEntity* flipper = m_flipper.IsValid() ? m_flipper.Get() : nullptr;
    const Math::KyVector2 centre = flipper != nullptr ? KyStateMachineUtils::GetOwnerHitCenter(m_flipper) : at;
    // Half a circle of radius 0.5 about a point 0.4 below the flipper's
    // centre, from below it to above it.
    const float a = 4.712389f - std::max(m_angle, 0.0f);
    // At m_angle = pi, a is pi/2 and d is (0, 0.5); halfway, d is (-0.5, 0); at 0, d is (0, -0.5).
    // A mirrored bot swings round the other side.
    Math::KyVector2 d(0.5f * std::cos(a), 0.5f * std::sin(a));
    if (entity->GetScale().x < 0.0f)
        d.x = -d.x;
    // With the 0.4 offset the bot travels from 0.9 below the flipper's centre to 0.1 above it.
    const Math::KyVector2 target(centre.x + d.x, centre.y + 0.4f + d.y);
    if (flipper == nullptr)
        return;
    // The velocity that covers the remaining distance in exactly one tick. The early return on dt
    // <= 0 keeps this from dividing by zero.
    if (KyComponentCollision* collision = m_owner.GetCollision())
        collision->SetMoveVelocity(Math::KyVector2((target.x - at.x) / dt, (target.y - at.y) / dt));
}

void KyFlyBotStateMachineComponent::StateGetFlipped::PostTick(float dt, bool paused)
{
    if (paused)
        return;
    KyComponentCollision* collision = m_owner.GetCollision();
    if (!m_landed)
    {
        if (m_angle > 0.0f)
            return;
        // The swing is over and the throw begins. From here on m_landed means released, Tick no
        // longer steers, and m_angle is reused as the contact timer.
        m_landed = true;
        m_angle = 0.0f;
        m_spinRate = 0.0f;
        if (collision != nullptr)
        {
            // The leftover swing speed is braked first, so that the push carries the throw.
            collision->ApproachMoveSpeed(0.0f, 128.0f);
            collision->SetPushVelocity(m_throw, nullptr);
            collision->m_gravityEnabled = true;
        }
        // Reset at the release point, so the first sweep covers the flight and not the arc of the
        // swing.
        m_anchor = KyStateMachineUtils::GetOwnerHitCenter(Owner());
        return;
    }
    // Thrown: the bot hits what it passes, on the flipper's behalf.
    const Math::KyVector2 centre = KyStateMachineUtils::GetOwnerHitCenter(Owner());
    KyArmoryMessage::RequestMeleeSweepAttack(Owner(), "alienflipflybotattack", centre, m_anchor, 0.0f, true, 0.0f,
                                             m_flipper, 64);
    // The next sweep starts where this one ended, leaving no gap along the path however fast the
    // bot flies.
    m_anchor = centre;
    if (collision != nullptr && collision->GetContacts().m_hadContact)
    {
        // Contact must be unbroken, as any tick without it resets the timer. At 60 ticks a second
        // the first touch gives 0.017, below the 0.025 limit, and the second gives 0.033 and
        // crashes.
        m_angle += dt;
        // One crash: a contact that lasts does not deal the damage again.
        if (m_angle > kCrashContactTime && !m_owner.HasCrashed())
            m_owner.Crash(m_flipper);
    }
    else
        m_angle = 0.0f;
}

void KyFlyBotStateMachineComponent::StateGetFlipped::OnExit(const char* nextState)
{
    (void)nextState;
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        collision->m_movementHold &= ~KyComponentCollision::kMovementHoldOwnMotion;
        collision->m_gravityEnabled = true;
        // Leaving mid-swing would otherwise keep the large velocity that was chasing the target
        // point. After the release the throw's motion is kept.
        if (!m_landed)
            collision->SetMoveVelocity(Math::KyVector2());
    }
    KyArmoryMessage::EndMeleeSweepAttack(Owner(), Owner());
    KyStateMachineUtils::ApplyGravityPercent(m_owner, m_gravityPercent, false);
    m_flipper = KyEntityHandle();
    m_throw = Math::KyVector2();
    m_spin = 0;
    m_gravityPercent = 0;
}

// --- death ------------------------------------------------------------------------------

void KyFlyBotStateMachineComponent::StateDeath::OnEnter(const char* previousState)
{
    (void)previousState;
    Play("landing1");
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        collision->m_gravityEnabled = true;
        collision->ApplyAngularImpulse(-0.1f);
        // A dying fly bot falls as its death moves it (the key bot's does not hold).
        if (std::strcmp(m_owner.GetTypeName(), KyFlyBotStateMachineComponent::kTypeName) == 0)
            collision->m_movementHold |= KyComponentCollision::kMovementHoldOwnMotion;
    }
    // These flags make each effect and the explosion happen once per death, so they start afresh
    // on every entry.
    m_exploded = false;
    m_zeroHpSpawned = false;
    m_onGround = false;
    m_groundSpawned = false;
    KyStateMachineUtils::ForceOffRider(Owner());
}

void KyFlyBotStateMachineComponent::StateDeath::PostTick(float dt, bool paused)
{
    (void)dt;
    (void)paused;
    KyFlyBotStateMachineComponent& bot = m_owner;
    if (!m_zeroHpSpawned)
    {
        m_zeroHpSpawned = true;
        KyParticleMessageDefs::SpawnEffect(Owner(), bot.GetZeroHpParticle(),
                                           "KyFlyBotStateMachineComponent::StateDeath::PostTick");
    }
    // Tick sets m_onGround on the first ground contact and it stays set, so even a brief touch
    // brings the ground effect.
    if (m_onGround && !m_groundSpawned)
    {
        m_groundSpawned = true;
        KyParticleMessageDefs::SpawnEffect(Owner(), bot.GetDeathGroundParticle(),
                                           "KyFlyBotStateMachineComponent::StateDeath::PostTick");
    }
    if (m_exploded)
        return;
    const KyComponentCollision* collision = bot.GetCollision();
    // The explosion waits for an impact. A bot that already crashed, for instance when thrown,
    // goes off on the first post-tick; one without a collision component can only go off that way.
    if (!bot.HasCrashed() && (collision == nullptr || !collision->GetContacts().m_hadContact))
        return;
    if (bot.UsesDeathBomb())
    {
        // The bomb takes over the blast: no death explosion, no "die" clip, and m_exploded stays
        // false, so Tick does not despawn the bot.
        bot.RequestBombExplode(bot.RollDeathBombDelay());
        return;
    }
    bot.ThrowDeathExplosion();
    Play("die");
    m_exploded = true;
}

void KyFlyBotStateMachineComponent::StateDeath::Tick(float dt)
{
    KyEntity* entity = OwnerEntity();
    if (entity == nullptr)
        return;
    // Checked only after the explosion, since the "landing1" clip played on entry may also stop,
    // and that must not despawn a bot still falling.
    if (m_exploded)
        if (const KyGraphicComponent* graphic = entity->GetComponent<KyGraphicComponent>())
            if (KyMovieClipObject* object = graphic->GetClip())
            {
                KyMovieClipRef clip(object->GetClip(), object);
                if (!clip.IsPlaying() || clip.GetCurrentFrame() >= clip.GetTotalFrames())
                {
                    clip.Stop();
                    m_owner.RequestDespawn(true);
                }
            }
    KyComponentCollision* collision = m_owner.GetCollision();
    if (collision == nullptr)
        return;
    if (collision->IsOnGround())
        m_onGround = true;
    const Math::KyVector2& knock = m_owner.GetKnock();
    // Compares the squared length, so a knock shorter than 0.001 counts as none and the fall is
    // left to physics.
    if (knock.x * knock.x + knock.y * knock.y > 1e-6f)
    {
        Math::KyVector2 v = collision->GetLinearVelocity();
        m_owner.ApplyKnock(true, dt, v);
        collision->SetMoveVelocity(v);
    }
    // Friction while touching something: each tick takes off 1/32 of the speed, but at least
    // 0.0625 so that the bot really stops. A speed of 8 loses 0.25; from 2 downwards the minimum
    // applies.
    if (collision->GetContacts().m_hadContact)
        collision->ApproachMoveSpeed(0.0f, std::max(0.0625f, collision->GetMoveSpeed() * 0.03125f));
}

// --- bombexplode ----------------------------------------------------------------------------

void KyFlyBotStateMachineComponent::StateBombExplode::OnEnter(const char* previousState)
{
    (void)previousState;
    KyStateMachineUtils::ForceOffRider(Owner());
    SetGravity(true);
    // m_delay is read here, so it must be set before entry. A negative delay is raised to 0,
    // because a negative timer means that the blast has already happened and would skip it.
    m_timer = std::max(m_delay, 0.0f);
}

void KyFlyBotStateMachineComponent::StateBombExplode::PostTick(float dt, bool paused)
{
    if (paused)
        return;
    KyFlyBotStateMachineComponent& bot = m_owner;
    if (KyComponentCollision* collision = bot.GetCollision())
        collision->ApproachMoveSpeed(0.0f, 0.1f);
    // The timer's sign is the phase: zero or more is the fuse, negative is after the blast.
    if (m_timer < 0.0f)
    {
        m_sinceBlast += dt;
        // A gun blast plays out its animation first; a grenade flies alone.
        if (m_sinceBlast >= kGoneAfterBlast &&
            (!bot.m_bombExplosionIsGun || KyGameEntityUtils::IsEntityAnimationAtEnd(Owner())))
            bot.RequestDespawn(true);
        return;
    }
    // A delay of 0 still passes through here, so the bomb goes off on the first unpaused
    // post-tick.
    m_timer -= dt;
    if (m_timer > 0.0f)
        return;
    m_timer = -1.0f;
    m_sinceBlast = 0.0f;
    bot.ThrowBombExplosion();
    Play("die");
    if (KyEntity* entity = OwnerEntity())
        entity->SetVisible(false);
}

// --- circlemegabot ----------------------------------------------------------------------

void KyFlyBotStateMachineComponent::StateCircleMegabot::SetTargets(const KyEntityHandle& megabot,
                                                                   const KyEntityHandle& partner)
{
    m_megabot = megabot;
    m_partner = partner;
    // Also selects the starting side: 0 degrees without a partner, 180 with one.
    m_hasPartner = partner.IsValid() ? 1 : 0;
    m_orbitRadius = 2.0f;
    // The two buddies start on opposite sides of the boss.
    m_orbitAngle = float(m_hasPartner) * 180.0f;
    if (OwnerEntity() == nullptr)
        return;
    SendToOwner(m_owner, "RequestEnableDespawn", false);
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        // Circling, it passes through the players, the terrain and the platforms.
        collision->GetInterface().SetVolumeMaskBits(kCollisionVolumePhysical, 0x10 | 0x1 | 0x2, false);
        collision->m_gravityEnabled = false;
        collision->UpdateGravityScale();
    }
}

void KyFlyBotStateMachineComponent::StateCircleMegabot::OnEnter(const char* previousState)
{
    (void)previousState;
    SendToOwner(m_owner, "BeamWeaponSetManualAimDir", true);
    KyEntityMessage score(KyHash::Compute("Score.SetDeathEvent"));
    score.SetArgument<uint32_t>(0xFFFFFFFFu);
    m_owner.SendMsgToEntity(score);
}

void KyFlyBotStateMachineComponent::StateCircleMegabot::Tick(float dt)
{
    // A buddy with a partner turns at the partner's speed and one without at its own, so a pair
    // where only one knows the other shares one pace and stays opposite. Without movement stats
    // the angle stands still.
    const KyEntity* pacer = m_partner.IsValid() ? m_partner.Get() : OwnerEntity();
    if (const KyMovementStatsComponent* stats =
            pacer != nullptr ? pacer->GetComponent<KyMovementStatsComponent>() : nullptr)
        m_orbitAngle += dt * 25.0f * stats->GetSpeed(KyMovementStatsComponent::kAir);
    if (m_megabot.IsValid() && KyHealthUtils::IsAlive(m_megabot))
    {
        const KyEntity* megabot = m_megabot.Get();
        const float radians = m_orbitAngle * 0.017453292f;
        // Angle 0 lies at positive x from the boss and 90 below it. At 180 degrees and radius 2
        // the point is 2 units to its negative x side.
        m_orbitPoint = Math::KyVector2(megabot->GetPosition().x + m_orbitRadius * std::cos(radians),
                                       megabot->GetPosition().y + m_orbitRadius * std::sin(radians));
        KyEntity* entity = OwnerEntity();
        if (entity == nullptr)
            return;
        // A paused tick (dt 0) moves nothing rather than dividing by it.
        if (dt > 0.0f)
            if (KyComponentCollision* collision = m_owner.GetCollision())
                collision->SetMoveVelocity(Math::KyVector2((m_orbitPoint.x - entity->GetPosition().x) / dt,
                                                           (m_orbitPoint.y - entity->GetPosition().y) / dt));
        // The bot turns with its orbit: below the boss, at 90 degrees, its rotation is 0. The
        // orbit angle itself keeps growing, hence the wrap.
        entity->SetRotation(KyStateMachineUtils::WrapDegrees(m_orbitAngle - 90.0f));
        m_owner.SetForceShootAngle(m_orbitAngle);
        return;
    }
    // Reached when the boss is dead or gone: its buddies die with it.
    KyStateMachineUtils::GotoState(m_owner.GetStateStack(), "death");
    // Falling dead, it meets the level again.
    if (KyComponentCollision* collision = m_owner.GetCollision())
        collision->GetInterface().SetVolumeMaskBits(kCollisionVolumePhysical, 0x1 | 0x2, true);
}

void KyFlyBotStateMachineComponent::StateCircleMegabot::PostTick(float dt, bool paused)
{
    // The malfunction clock stops while the game is paused, and also once the boss is dead, so a
    // buddy does not recover after the boss has fallen.
    if (paused || !m_megabot.IsValid() || !KyHealthUtils::IsAlive(m_megabot) || m_malfunctionTimer <= 0.0f)
        return;
    m_malfunctionTimer -= dt;
    if (m_malfunctionTimer <= 0.0f)
    {
        PlayBotSound(Owner(), "sb_megabot_buddy_reactivate");
        KyParticleMessageDefs::RemoveEffect(Owner(), Owner(), m_malfunctionEffect);
        m_malfunctionEffect = nullptr;
        SendToOwner(m_owner, "SetCollisionHitBoxEnabled", true);
        return;
    }
    // Revived during the last second, before the timer runs out and IsAiControlled hands the bot
    // back to its AI. Only the peer with authority asks, and it asks again on later post-ticks
    // until the bot is alive.
    if (m_malfunctionTimer <= 1.0f && KyStateMachineUtils::OwnerHasLocalAuthority(m_owner) &&
        !KyStateMachineUtils::IsOwnerAlive(m_owner))
    {
        KyEntityMessage revive(KyHash::Compute("ReturnToLife"));
        m_owner.SendMsgToEntity(revive);
    }
}

void KyFlyBotStateMachineComponent::StateCircleMegabot::StartMalfunctionEffect()
{
    // OnDeath leads here, so a further death during a malfunction neither restarts the clock nor
    // repeats the sound.
    if (m_malfunctionTimer > 0.0f)
        return;
    if (m_malfunctionEffect == nullptr)
        m_malfunctionEffect =
            KyParticleMessageDefs::AddEffect(Owner(), Owner(), KyStringFixed<64>("beambot_malfunction"),
                                             "KyFlyBotStateMachineComponent::StateCircleMegabot::StartMalfunctionEffect");
    PlayBotSound(Owner(), "sb_megabot_buddy_malfunction");
    m_malfunctionTimer = kMalfunctionTime;
}

void KyFlyBotStateMachineComponent::StateCircleMegabot::OnExit(const char* nextState)
{
    (void)nextState;
    // The state may end in mid-malfunction, when PostTick has not yet removed the effect.
    if (m_malfunctionEffect != nullptr)
    {
        KyParticleMessageDefs::RemoveEffect(Owner(), Owner(), m_malfunctionEffect);
        m_malfunctionEffect = nullptr;
    }
    SendToOwner(m_owner, "BeamWeaponSetManualAimDir", false);
    m_owner.SetForceShootAngle(90.0f);
}
