/*
 * Registers the bot's states and carries out four of them: spawn, fly, flyboost and frozen. Spawn
 * hands over to fly, which in each tick turns the destination into a target, steers towards it,
 * adds wall pushes and knocks, and gives the velocity to the collision body. A bot that may boost
 * leaves fly for flyboost when its destination is far off, and comes back on arrival or contact.
 * Velocity, knock, hover phase and destination live in the component, so the states share them;
 * timers and probe results of a single state stay in that state. Y grows downwards throughout, so
 * climbing means a negative y velocity.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/robots/KyFlyBotStates_local.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyLevelQueries.h"
#include "game/online/KyLevelRange.h"
#include "game/online/KySoundMessage.h"

namespace
{
constexpr float kTwoPi = 6.2831855f;
// Start value of the ground probe's search for the smallest y, and the mark of a ray that met
// nothing. Real hits must lie below this number.
constexpr float kNoProbeHit = 1000000.0f;
constexpr uint32_t kBoostDistance = KyHash::Compute("boostdistance");
constexpr uint32_t kBoostSpeed = KyHash::Compute("boostspeed");

// Null when the entity, its graphic component or the clip is absent, so callers need just one
// test.
KyMovieClipObject* GraphicClip(const KyEntity* entity)
{
    const KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    return graphic != nullptr ? graphic->GetClip() : nullptr;
}

// Spares the square root; the 1e-6 it is compared with stands for a length of 0.001.
float LengthSquared(const Math::KyVector2& v) { return v.x * v.x + v.y * v.y; }
}  // namespace

// --- building ------------------------------------------------------------------------

void KyFlyBotStateMachineComponent::BuildStates()
{
    AddFlightStates();
    m_states->AddState("circlemegabot", new StateCircleMegabot(*this));
    // Comes last because "spawn" must be registered before it can be entered.
    m_states->ChangeState("spawn", 0.0f, true);
}

void KyFlyBotStateMachineComponent::AddFlightStates()
{
    m_states->AddState("spawn", new StateSpawn(*this));
    m_states->AddState("fly", new StateFly(*this));
    m_states->AddState("flyboost", new StateFlyBoost(*this));
    m_states->AddState("alienride", new StateDuvevRide(*this));
    m_states->AddState("getflipped", new StateGetFlipped(*this));
    m_states->AddState("death", new StateDeath(*this));
    m_states->AddState("bombexplode", new StateBombExplode(*this));
    m_states->AddState("frozen", new StateFrozen(*this));
    // The states move the body through its move velocity; the bot carries
    // itself: no gravity while it flies.
    if (KyComponentCollision* collision = GetCollision())
    {
        collision->m_characterMotion = true;
        collision->m_gravityEnabled = false;
        collision->UpdateGravityScale();
    }
}

// --- the state base ---------------------------------------------------------------------

KyEntity* KyFlyBotStateMachineComponent::StateBase::OwnerEntity() const
{
    // Null once the handle is no longer valid, so the states test the result before they use it.
    const KyEntityHandle& owner = Owner();
    return owner.IsValid() ? owner.Get() : nullptr;
}

void KyFlyBotStateMachineComponent::StateBase::OnDeath()
{
    // A further death call while "death" is on top must not start that state again.
    if (!m_owner.GetStateStack().IsTopState("death"))
        GotoStateNow("death");
}

void KyFlyBotStateMachineComponent::StateBase::Play(const char* label) const
{
    KyStateMachineUtils::PlayAnimation(Owner(), label, false);
}

void KyFlyBotStateMachineComponent::StateBase::SetEyes(bool on) const
{
    if (KyMovieClipObject* clip = GraphicClip(OwnerEntity()))
        clip->FindDescendantByName("eyes").GotoFrame(on ? 1 : 2, false);
}

void KyFlyBotStateMachineComponent::StateBase::SetGravity(bool on) const
{
    if (KyComponentCollision* collision = m_owner.GetCollision())
        collision->m_gravityEnabled = on;
}

// Ignores a name that was not registered as well as the state already on top, so callers need no
// check and a running state is not entered twice.
void KyFlyBotStateMachineComponent::StateBase::GotoStateNow(const char* name)
{
    KyStateStack& stack = m_owner.GetStateStack();
    if (stack.IsTopState(name) || stack.FindState(name) == nullptr)
        return;
    stack.ChangeState(name, 0.0f, true);
}

// --- spawn ------------------------------------------------------------------------------

void KyFlyBotStateMachineComponent::StateSpawn::OnEnter(const char* previousState)
{
    (void)previousState;
    // Spawn has no flight logic of its own. StateFly::OnEnter recognises the name "spawn" as its
    // predecessor and then arranges the roll of the initial speed.
    KyStateMachineUtils::GotoState(m_owner.GetStateStack(), "fly");
    SetEyes(false);
}

// --- fly --------------------------------------------------------------------------------

void KyFlyBotStateMachineComponent::StateFly::OnEnter(const char* previousState)
{
    // Starts over on each entry, not just the first; Steer then eases it towards 1.
    m_speedFactor = m_owner.m_initialSpeedMult;
    Play("idle");
    SetGravity(false);
    // Speed from the state before is dropped here. What should outlast the change has to arrive as
    // a knock or as a push on the body.
    m_owner.m_velocity = Math::KyVector2();
    // Only a bot fresh from "spawn" gets the initial speed; one that returns from a boost starts
    // from rest.
    m_firstTick = previousState != nullptr && std::strcmp(previousState, "spawn") == 0;
    SetEyes(false);
    // Aliens may mount the bot only while it flies.
    KyDuvevRideMessage::SetStateMachineAllowRide(Owner(), Owner(), true);
}

void KyFlyBotStateMachineComponent::StateFly::OnExit(const char* nextState)
{
    (void)nextState;
    // Withdraws the permission given in OnEnter, whichever state comes next.
    KyDuvevRideMessage::SetStateMachineAllowRide(Owner(), Owner(), false);
}

// Keeps the highest solid point under the bot. Hits may arrive in any order, so each is compared
// with the best so far: y 12 and then 9 leaves 9, and so does 9 and then 12. Sensors are passed
// over because they are no ground.
bool KyFlyBotStateMachineComponent::StateFly::OnProbeHit(b2Fixture* fixture, const Math::KyVector2& point,
                                                         const Math::KyVector2& normal, float fraction)
{
    (void)normal;
    (void)fraction;
    if (fixture != nullptr && fixture->IsSensor())
        return true;
    if (point.y < m_probe.y)
        m_probe = point;
    return true;
}

// Brings the bot round to the side asked for: 1 is left, 2 is right, 0 asks for nothing. Without a
// "turn" animation it flips at once; otherwise the entity keeps its old facing until the animation
// has run to its end.
void KyFlyBotStateMachineComponent::StateFly::Turn(float dt)
{
    const uint8_t facing = m_owner.m_facing;
    KyEntity* entity = OwnerEntity();
    if (entity == nullptr || facing == 0)
        return;
    const KyGraphicComponent* graphic = entity->GetComponent<KyGraphicComponent>();
    const bool left = facing == 1;
    if (graphic == nullptr || !graphic->HasLabel("turn"))
    {
        KyGameEntityUtils::SetEntityFacing(Owner(), 1, left);
        return;
    }
    // The scale still shows the old side during a turn, so facing != current means "keep turning"
    // and equality means "go back".
    const uint8_t current = entity->GetScale().x > 0.0f ? 2 : 1;
    KyStringFixed<64> label;
    KyGameEntityUtils::GetEntityCurrentFrameLabel(label, Owner());
    KyMovieClipObject* object = graphic->GetClip();
    if (std::strcmp(label.CStr(), "turn") == 0 && object != nullptr)
    {
        // The turn is stepped by hand, forwards towards the new side and
        // back again when the bot changes its mind half way.
        KyMovieClipRef clip(object->GetClip(), object);
        clip.Stop();
        m_turnTimer -= dt;
        bool over = false;
        if (facing != current)
        {
            // Moves one frame at most per tick, since the timer is refilled and not topped up. At
            // 60 ticks a second that is a frame about every second tick.
            if (m_turnTimer <= 0.0f)
            {
                clip.NextFrame();
                m_turnTimer = kTurnFrameTime;
            }
            over = clip.GetCurrentFrame() >= clip.GetTotalFrames();
        }
        else
        {
            if (m_turnTimer <= 0.0f)
            {
                clip.PrevFrame();
                m_turnTimer = kTurnFrameTime;
            }
            // Back at the first frame the turn is called off, and the facing set below is the one
            // the bot already has.
            over = clip.GetCurrentFrame() <= 1;
        }
        if (over)
        {
            Play("idle");
            KyGameEntityUtils::SetEntityFacing(Owner(), 1, left);
        }
        SetEyes(false);
    }
    else if (facing != current)
    {
        Play("turn");
        m_turnTimer = kTurnFrameTime;
        SetEyes(false);
    }
}

void KyFlyBotStateMachineComponent::StateFly::Tick(float dt)
{
    KyEntity* entity = OwnerEntity();
    if (entity == nullptr)
        return;
    KyFlyBotStateMachineComponent& bot = m_owner;
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);

    if (m_firstTick)
    {
        const KyRandomRange& sx = bot.m_initialSpeedX;
        const KyRandomRange& sy = bot.m_initialSpeedY;
        if (sx.m_spread > 0.0f || sx.m_base != 0.0f || sy.m_spread > 0.0f || sy.m_base != 0.0f)
        {
            // Seeded from the spawn seed so that peers roll the same speed. X is drawn before y,
            // and an axis without spread draws nothing; changing that order would change the
            // results. Base 2, spread 3 and a unit of 0.5 give 3.5.
            KyRandomStream stream(bot.m_spawnSeed, 0);
            const float vx = sx.m_spread > 0.0f ? sx.m_base + sx.m_spread * stream.NextUnit() : sx.m_base;
            const float vy = sy.m_spread > 0.0f ? sy.m_base + sy.m_spread * stream.NextUnit() : sy.m_base;
            bot.m_velocity = Math::KyVector2(vx, vy);
        }
        m_firstTick = false;
    }

    if (bot.m_allowedToBoost)
    {
        float boostDistance = 10.0f;
        KyTunableUtils::GetScalar(Owner(), kBoostDistance, 10.0f, boostDistance);
        const Math::KyVector2 toGo(bot.m_destination.x - at.x, bot.m_destination.y - at.y);
        // The return below skips steering for this tick, so the velocity stays as it was when the
        // boost is requested.
        if (toGo.Length() > boostDistance)
        {
            KyStateMachineUtils::GotoState(bot.GetStateStack(), "flyboost");
            return;
        }
    }

    Math::KyVector2 target = bot.m_destination;
    // True when the bot is more than 0.75 below its destination. Taken before hover is added, so
    // the wobble cannot switch it on and off.
    const bool low = at.y - target.y > 0.75f;
    if (bot.m_hoverAmount > 0.0f)
    {
        // A quarter turn per second, so one hover cycle lasts four seconds.
        bot.m_hoverPhase += dt * 1.5707964f;
        if (bot.m_hoverPhase > kTwoPi)
            bot.m_hoverPhase -= kTwoPi;
        target.y += std::sin(bot.m_hoverPhase) * bot.m_hoverAmount;
    }
    // Holds the hover but not the bob; Steer checks this point against the upper altitude limit.
    bot.m_targetPoint = target;

    Math::KyVector2 delta(target.x - at.x, target.y - at.y);
    const BobSettings& bob = bot.m_bob;
    if (bob.amplitude0 != 0.0f || bob.amplitude1 != 0.0f)
    {
        const float t = bot.m_flightClock;
        // Fades the bob in over one unit of the flight clock after the delay: with a delay of 2,
        // clock 2.5 gives 0.5 and 3 gives 1. The base offset is faded too, so the bot doesn't jump
        // when the bob sets in. A retreating bot doesn't bob.
        const float weight = bot.m_retreating ? 0.0f : std::clamp(t - bob.delayTime, 0.0f, 1.0f);
        const float a = t * kTwoPi;
        delta.y = weight * (std::sin(a * bob.frequency0) * bob.amplitude0 + bob.baseY +
                            std::sin(a * bob.frequency1) * bob.amplitude1) +
                  target.y - at.y;
    }
    if (std::fabs(delta.x) > 50.0f)
        if (const KyLevelRange* range = KyLevelUtils::GetLevelRange(); range != nullptr && range->m_width > 0.0f)
            delta.x = KyMathUtils::WrappedDelta(at.x, target.x, range->m_left, range->m_right);

    Turn(dt);
    Steer(dt, at, delta, low);

    Math::KyVector2 velocity = bot.m_velocity;
    // The left push wins when both are set. Knocks are added afterwards, so they can still carry
    // the speed past this bound.
    if (bot.m_leftWallPush > 0.0f)
        velocity.x = std::max(velocity.x, bot.m_leftWallPush);
    else if (bot.m_rightWallPush > 0.0f)
        velocity.x = std::min(velocity.x, -bot.m_rightWallPush);
    bot.ApplyKnock(false, dt, velocity);
    bot.m_velocity = velocity;

    if (KyComponentCollision* collision = bot.GetCollision())
    {
        // Lifts the bot off whatever it touches. The lift is stored in m_velocity as well, so next
        // tick's steering builds on it.
        if (collision->GetContacts().m_hadContact)
            velocity.y -= 1.0f;
        bot.m_velocity = velocity;
        collision->SetMoveVelocity(velocity);
        // The body leans into its horizontal speed.
        float angle = velocity.x * bot.m_leanFactor;
        if (bot.m_rotationLimit > 1e-6f)
            angle = std::clamp(angle, -bot.m_rotationLimit, bot.m_rotationLimit);
        // A boost can leave the body steeply tilted, so a bot that may boost is turned gradually
        // instead of snapping to its lean.
        if (bot.m_allowedToBoost)
            KyStateMachineUtils::RotateTowardsAngle(Owner(), dt, angle);
        else
            entity->SetRotation(angle);
    }

    if (bot.m_spawnerDiedCountdown > 0.0f)
    {
        KyMovieClipRef warning = bot.GetWarningClip();
        if (warning.IsPlaying())
            warning.GotoAndPlay(1);
        warning.SetVisible(true);
        bot.m_spawnerDiedCountdown -= dt;
        if (bot.m_spawnerDiedCountdown <= 0.0f)
        {
            // Exactly 0 closes this block for later ticks, so the countdown asks for death once.
            bot.m_spawnerDiedCountdown = 0.0f;
            bot.RequestDeath();
        }
    }
}

// Accelerates m_velocity in proportion to the distance left, then clamps its length. The altitude
// limits come first because they rewrite delta.y and set limited, which rules out both the dash
// and the cap on climbing.
void KyFlyBotStateMachineComponent::StateFly::Steer(float dt, const Math::KyVector2& at, Math::KyVector2 delta,
                                                    bool low)
{
    KyFlyBotStateMachineComponent& bot = m_owner;
    const KyEntity* entity = OwnerEntity();
    const KyMovementStatsComponent* stats =
        entity != nullptr ? entity->GetComponent<KyMovementStatsComponent>() : nullptr;
    if (stats == nullptr)
        return;
    const float air = stats->GetSpeed(KyMovementStatsComponent::kAir);
    const float rising = stats->GetSpeed(KyMovementStatsComponent::kAirRising);
    bool limited = false;
    if (bot.m_targetPoint.y <= -bot.m_altitudeMax)
    {
        // Aims at the ceiling instead of the target: with a maximum of 50, a bot at y -48 gets a
        // delta of -2.
        delta.y = -bot.m_altitudeMax - at.y;
        limited = true;
    }
    else
    {
        m_probe = Math::KyVector2(at.x, kNoProbeHit);
        KyCollisionQueryRayCast ray;
        ray.m_callback.Set<&StateFly::OnProbeHit>(this);
        if (b2Body* body = KyCollisionMessage::QueryPhysicsBody(Owner()))
            ray.AddExcludedBody(body);
        ray.RunQuery(at, Math::KyVector2(at.x, at.y + 100.0f));
        if (m_probe.y < kNoProbeHit && std::fabs(at.y - m_probe.y) <= bot.m_altitudeMin)
        {
            // Too near the ground, the bot climbs at least to its minimum height. At y 10 with
            // ground at 12 and a minimum of 5, the bound is 12 - 5 - 10 = -3; a delta of -4
            // already climbs harder and is kept.
            delta.y = std::min(delta.y, m_probe.y - bot.m_altitudeMin - at.y);
            limited = true;
        }
    }
    Math::KyVector2& velocity = bot.m_velocity;
    float speed = air;
    if (!limited)
    {
        const float dash = bot.m_dashSpeed;
        speed = air + dash;
        if (dash > 0.0f)
        {
            // A dash follows the current heading, or the way to the target when the bot stands
            // still. It is added in full each tick; the clamp below keeps the total in bounds.
            Math::KyVector2 along = LengthSquared(velocity) <= 1e-6f ? delta : velocity;
            along.Normalize();
            velocity = Math::KyVector2(velocity.x + along.x * dash, velocity.y + along.y * dash);
        }
    }
    float accel = air;
    float limit = speed;
    // A multiplier above 0 scales acceleration and limit and takes precedence over the off-camera
    // speed, which scales the limit alone.
    if (bot.m_speedMultiplier > 0.0f)
    {
        accel = air * bot.m_speedMultiplier;
        limit = speed * bot.m_speedMultiplier;
    }
    else if (bot.m_offCamera && bot.m_offCamSpeed != 1.0f)
        limit = speed * bot.m_offCamSpeed;
    velocity = Math::KyVector2(velocity.x + delta.x * accel * dt, velocity.y + delta.y * accel * dt);
    if (bot.m_retreating)
    {
        // Repeats every tick, so a retreating bot soon reaches its raised limit.
        velocity = Math::KyVector2(velocity.x * 3.2f, velocity.y * 3.2f);
        limit *= 3.2f;
    }
    velocity.ClampLength(m_speedFactor * limit);
    // Closes a fixed share of the gap to 1 per tick: from 3 with a damp of 0.1 it goes to 2.8,
    // then 2.62. A damp of 0 keeps the factor as it is.
    m_speedFactor += (1.0f - m_speedFactor) * bot.m_initialSpeedMultDamp;
    // Caps vertical speed while the bot is well below its destination. It follows the length
    // clamp, so the horizontal part is untouched.
    if (low && !bot.m_retreating && !limited && std::fabs(velocity.y) > rising)
        velocity.y = std::clamp(velocity.y, -rising, rising);
}

// --- flyboost ---------------------------------------------------------------------------

void KyFlyBotStateMachineComponent::StateFlyBoost::OnEnter(const char* previousState)
{
    (void)previousState;
    m_owner.SetJetSmoke(true);
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, Owner(), Owner(), "sb_wep_flamethrower", true, false, true);
    Play("idle");
}

// Flies straight at the destination at constant speed, without the acceleration, hover or knocks
// of normal flight.
void KyFlyBotStateMachineComponent::StateFlyBoost::Tick(float dt)
{
    KyEntity* entity = OwnerEntity();
    if (entity == nullptr)
        return;
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    Math::KyVector2 delta(m_owner.m_destination.x - at.x, m_owner.m_destination.y - at.y);
    float speed = 10.0f;
    KyTunableUtils::GetScalar(Owner(), kBoostSpeed, 10.0f, speed);
    // Must be read before Normalize reduces delta to a direction.
    const float distance = delta.Length();
    delta.Normalize();
    KyComponentCollision* collision = m_owner.GetCollision();
    float targetAngle = 0.0f;
    // Ends the boost once the rest fits into one step, about 0.17 at speed 10 and 60 ticks a
    // second, so the bot doesn't overshoot. Touching something ends it too.
    if (distance > speed * dt && collision != nullptr && !collision->GetContacts().m_hadContact)
    {
        const Math::KyVector2 v(delta.x * speed, delta.y * speed);
        if (v.x > 0.0f)
            KyGameEntityUtils::SetEntityFacing(Owner(), 1, false);
        else if (v.x < 0.0f)
            KyGameEntityUtils::SetEntityFacing(Owner(), 1, true);
        // Straight up is -90 degrees and becomes 0, the upright pose; flight to the right becomes
        // 90.
        targetAngle = v.GetAngleDegrees() + 90.0f;
        collision->SetMoveVelocity(v);
    }
    else
    {
        KyStateMachineUtils::GotoState(m_owner.GetStateStack(), "fly");
        m_owner.SetJetSmoke(false);
    }
    if (KyMovieClipObject* clip = GraphicClip(entity))
        clip->GetChildByName("body").GotoLabel("boost", false);
    KyStateMachineUtils::RotateTowardsAngle(Owner(), dt, targetAngle);
}

void KyFlyBotStateMachineComponent::StateFlyBoost::OnExit(const char* nextState)
{
    (void)nextState;
    // Needed for exits that Tick did not start, such as a death in mid-boost.
    m_owner.SetJetSmoke(false);
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        const Math::KyVector2 v = collision->GetLinearVelocity();
        // Passes on a quarter of the speed as a push, 2.5 out of 10, because StateFly clears
        // m_velocity on entry and the bot would otherwise stop dead.
        collision->AddPushVelocity(Math::KyVector2(v.x * 0.25f, v.y * 0.25f), nullptr);
    }
    // A living bot is levelled by later flight ticks; a dead one gets no such ticks and is set
    // upright here.
    if (!KyStateMachineUtils::IsOwnerAlive(m_owner))
        if (KyEntity* entity = OwnerEntity())
            entity->SetRotation(0.0f);
}

// --- frozen -----------------------------------------------------------------------------

void KyFlyBotStateMachineComponent::StateFrozen::OnEnter(const char* previousState)
{
    (void)previousState;
    KyGameEntityUtils::StopEntityAnimation(Owner());
    // The bot no longer carries itself, so it falls while frozen.
    SetGravity(true);
    KyStateMachineUtils::ActivateLightningRod(m_owner, false);
}

void KyFlyBotStateMachineComponent::StateFrozen::Tick(float dt)
{
    KyComponentCollision* collision = m_owner.GetCollision();
    if (collision == nullptr)
        return;
    if (LengthSquared(m_owner.m_knock) > 1e-6f)
    {
        // The move velocity is the body's own this step.
        Math::KyVector2 v = collision->GetLinearVelocity();
        // Works on the body's actual velocity, so the fall gathered from gravity is kept under the
        // knock.
        m_owner.ApplyKnock(true, dt, v);
        collision->SetMoveVelocity(v);
    }
    // Follows the knock so that it slows the velocity just set; it also runs when there is no
    // knock.
    collision->ApproachMoveSpeed(0.0f, 0.1f);
}

// Takes back all three changes made on entry, whichever state follows.
void KyFlyBotStateMachineComponent::StateFrozen::OnExit(const char* nextState)
{
    (void)nextState;
    KyGameEntityUtils::ResumeEntityAnimation(Owner());
    SetGravity(false);
    KyStateMachineUtils::ActivateLightningRod(m_owner, true);
}
