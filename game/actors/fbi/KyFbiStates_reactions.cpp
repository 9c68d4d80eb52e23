// How an FBI agent reacts to hits, fire, ice and blasts and gets back on its
// feet: "flinch", "frozen", "explodepush", "firefreakout", "tumble",
// "juggle", "faceplant" and "recover".
#include <algorithm>
#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/fbi/KyFbiStates.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyParticleEmitterComponent.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/KyGoreMessage.h"
#include "game/online/KySoundMessage.h"

using Fbi = KyFbiStateMachineComponent;

namespace
{
// Limit for the length of the whole starting velocity of a tumble, not for each axis.
constexpr float kFbiTumbleMaxSpeed = 20.0f;
// Serves twice: as the speed of sliding down a slope, and as the least sideways speed for a tumble
// to start with a bounce.
constexpr float kFbiSlopeSpeed = 3.5f;
constexpr float kFbiStillTime = 0.25f;
// Used for both clocks of the tumble: the time in the air that makes a contact count as a landing,
// and the time on the ground after which the body may roll, slide or stop.
constexpr float kFbiJustLanded = 0.02f;
constexpr float kFbiLandingWindow = 1.5f;
constexpr float kFbiFacePlantAccel = 15.0f;

// Shortens a vector without turning it: (30, -40) with a length of 20 is scaled by 0.4 to (12,
// -16). Vectors within the limit, zero included, return before the division.
Math::KyVector2 FbiClampLength(const Math::KyVector2& v, float length)
{
    const float squared = v.x * v.x + v.y * v.y;
    if (!(squared > length * length))
        return v;
    const float scale = length / std::sqrt(squared);
    return Math::KyVector2(v.x * scale, v.y * scale);
}

// A velocity that runs into the slope it stands on slides down it instead.
Math::KyVector2 FbiAlongSlope(const KyComponentCollision* collision, const Math::KyVector2& v)
{
    if (collision == nullptr || !collision->IsOnGround())
        return v;
    const Math::KyVector2& g = collision->GetContacts().m_groundNormal;
    // A sideways speed against the normal's x means running into the slope. With a normal of
    // (-0.6, -0.8), a velocity of (5, -2) becomes (-3.5, 0); the vertical part is dropped. Flat
    // ground, with a normal x of 0, changes nothing.
    if (g.x * g.x + g.y * g.y > 0.0f && v.x * g.x < 0.0f)
        return Math::KyVector2(g.x < 0.0f ? -kFbiSlopeSpeed : kFbiSlopeSpeed, 0.0f);
    return v;
}

bool FbiPlaying(const KyEntityHandle& owner, const char* label)
{
    KyStringFixed<64> current;
    KyGameEntityUtils::GetEntityCurrentFrameLabel(current, owner);
    return current.EqualsCString(label);
}
}  // namespace

// --- flinch, frozen -----------------------------------------------------------------------

void Fbi::StateFlinch::OnEnter(const char* previous)
{
    (void)previous;
    static const char* const kLabels[3] = {"hit1", "hit2", "hit3"};
    // A variant outside 0 to 2 is pulled to the nearest label, so 7 plays "hit3".
    Play(kLabels[std::clamp(m_variant, 0, 2)], true);
    SetMoveSpeed(0.0f);
    m_owner.SetBlocked(true);
    m_owner.ResetJuggleSpeed();
    AllowRide(true);
}

void Fbi::StateFlinch::Tick(float dt)
{
    (void)dt;
    SetMoveSpeed(0.0f);
    if (!AnimationStoppedAtEnd())
        return;
    // An agent that died during the flinch finishes the animation first and then goes to its
    // death.
    if (IsAlive())
        GotoStateNow(m_owner.GetRole() == kRoleJetpack ? "jetpackidle" : "idle");
    else
        GotoStateNow("death");
}

void Fbi::StateFlinch::OnExit(const char* next)
{
    (void)next;
    AllowRide(false);
    m_owner.SetBlocked(false);
}

void Fbi::StateFrozen::OnEnter(const char* previous)
{
    (void)previous;
    // The body stops in its frozen pose.
    Play("frozen", false);
    if (KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(Owner()))
    {
        KyMovieClipRef guy = clip->GetChildByName("guy");
        if (guy.IsValid())
            guy.Stop();
    }
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelIdle));
    // Gravity is turned on in case the agent was held in the air without it, so that a frozen body
    // drops.
    if (KyComponentCollision* collision = m_owner.GetCollision())
        collision->m_gravityEnabled = true;
    m_owner.SetBlocked(true);
}

void Fbi::StateFrozen::Tick(float dt)
{
    (void)dt;
    // Nothing in this state ends it; the change to another state has to come from elsewhere.
    SetMoveSpeed(0.0f);
}

void Fbi::StateFrozen::OnExit(const char* next)
{
    (void)next;
    m_owner.SetBlocked(false);
}

// --- explosion push, fire ------------------------------------------------------------------

void Fbi::StateExplodePush::OnEnter(const char* previous)
{
    (void)previous;
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelExplodePush));
    m_owner.ResetJuggleSpeed();
    // The push is used twice: as the body's velocity right now, and through the owner as the hurt
    // push that the tumble adds when it starts.
    if (KyComponentCollision* collision = m_owner.GetCollision())
        collision->SetPushVelocity(m_push, &collision->GetImpactDirectionSettings());
    m_owner.SetHurtPush(m_push);
}

void Fbi::StateExplodePush::Tick(float dt)
{
    (void)dt;
    // Must come before the state change, because the tumble checks this flag as it is entered.
    m_owner.SetTumbleGoreCheck(true);
    GotoStateNow("tumble");
}

void Fbi::StateExplodePush::OnExit(const char* next)
{
    (void)next;
    m_push = Math::KyVector2();
}

void Fbi::StateFireFreakout::OnEnter(const char* previous)
{
    (void)previous;
    m_owner.ResetJuggleSpeed();
    // A jetpack agent does not run about in flames. It returns before riding is allowed or a
    // direction is picked.
    if (m_owner.GetRole() == kRoleJetpack)
    {
        GotoStateNow("jetpackidle");
        return;
    }
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelRun));
    Play("hit", false);
    PickRun();
    AllowRide(true);
}

void Fbi::StateFireFreakout::PickRun()
{
    KyRandNumManager& random = *KyRandNumManager::GetInstance();
    // Each run lasts at least a quarter of a second; a draw of 0.5 makes it 0.75.
    m_runTimer = 0.25f + random.RandUnit();
    m_runLeft = random.RandUnit() < 0.5f;
    Face(m_runLeft);
}

void Fbi::StateFireFreakout::Tick(float dt)
{
    m_runTimer -= dt;
    // On the tick the timer runs out only a new direction is picked, and its speed applies from
    // the next tick. The runs repeat until another state takes over.
    if (m_runTimer > 0.0f)
        SetMoveSpeed(m_runLeft ? -m_owner.GetFreakOutSpeed() : m_owner.GetFreakOutSpeed());
    else
        PickRun();
}

void Fbi::StateFireFreakout::OnExit(const char* next)
{
    (void)next;
    AllowRide(false);
}

// --- tumble ---------------------------------------------------------------------------------

void Fbi::StateTumble::PlayBounce()
{
    // The lowest bit of the draw picks one of the two bouncing animations.
    const uint32_t draw = KyRandNumManager::GetInstance()->Draw();
    Play((draw & 1u) == 0 ? "tumble1" : "tumble3", true);
    m_bounceAnimation = true;
}

KyParticleEffect* Fbi::StateBase::AttachParticle(const char* name)
{
    // Gives null when the entity or its emitter is missing, so the caller must test the result
    // before using it.
    const KyEntity* entity = OwnerEntity();
    auto* emitter = entity != nullptr ? entity->GetComponent<KyParticleEmitterComponent>() : nullptr;
    return emitter != nullptr ? emitter->AddEffect(name, "KyFbiStateMachineComponent::StateBase::AttachParticle")
                              : nullptr;
}

void Fbi::StateTumble::OnEnter(const char* previous)
{
    (void)previous;
    // Knocked off its feet, the agent cries out.
    PlayVoice(kScreamSound);
    m_entryVelocity = Math::KyVector2();
    float multiplier = 1.0f;
    // A negative least push switches the minimum off, so only agents with the roll settings can
    // get one.
    float minPush = -1.0f;
    m_firstFriction = 0.875f;
    m_repeatFriction = 0.875f;
    m_landingAnimSpeed = 4.0f;
    m_slideAnimSpeed = 0.5f;
    if (m_owner.UsesTumbleRollSettings())
        if (KyGameDesignData* design = KyGameDesignData::PeekInstance())
            if (const KyAiDirectorSettings* settings = design->GetAiDirectorSettings())
            {
                m_firstFriction = settings->tumblebasedecel;
                m_repeatFriction = settings->tumblerolldecel;
                m_landingAnimSpeed = settings->tumblerollthreshold;
                m_slideAnimSpeed = settings->tumblerestthreshold;
                multiplier = settings->tumblehorizonpushmult;
                minPush = settings->tumblehorizonpushmin;
            }
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        const Math::KyVector2 push = m_owner.GetHurtPush();
        float x = push.x * multiplier;
        // Raises a weak push to the minimum but keeps its side: with a minimum of 8, -3 becomes
        // -8. A push of exactly 0 stays 0, as it has no side.
        if (minPush > 0.0f && minPush > std::fabs(x))
            x = x > 0.0f ? minPush : x < 0.0f ? -minPush : 0.0f;
        // The body is thrown upward whatever the sign of the push: 3 and -3 both give -8. The
        // present speed is added afterwards, so a body falling at 10 still moves down at 2.
        float y = -std::fabs(push.y) - 5.0f;
        x += collision->GetMoveSpeed();
        y += collision->GetVerticalSpeed();
        // The slope is dealt with before the limit, so the cap applies to the velocity the body
        // really gets.
        const Math::KyVector2 velocity =
            FbiClampLength(FbiAlongSlope(collision, Math::KyVector2(x, y)), kFbiTumbleMaxSpeed);
        collision->SetMoveVelocity(velocity);
        collision->m_gravityEnabled = true;
        m_entryVelocity = velocity;
    }
    // A bounce needs a clear upward speed as well as sideways speed: (4, -6) bounces, while (1,
    // -6) just tumbles.
    if (m_entryVelocity.y < -1.5f && std::fabs(m_entryVelocity.x) >= kFbiSlopeSpeed)
        PlayBounce();
    else
    {
        Play("tumble2", true);
        m_bounceAnimation = false;
    }
    m_groundTime = 0.0f;
    m_airTime = 0.0f;
    m_stillTime = 0.0f;
    m_repeatLanding = false;
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelTumbleMin));
    m_lastPosition = KyStateMachineUtils::GetOwnerPosition(Owner());
    // This has to follow the velocity calculation, because the dropped gun is given the body's
    // starting speed.
    if (!IsAlive() && m_owner.GetDeathState().DropsGunOnTumble())
        m_owner.RequestDropGun(m_entryVelocity.x, m_entryVelocity.y);
    KyStateMachineUtils::ForceOffRider(Owner());
    m_owner.SetFlinchBlocked(true);
    if (m_owner.GetTumbleGoreCheck())
        KyGoreMessage::CheckTriggerGoreType(Owner(), KyGoreDamageRequestType::kGoreEventOnTumble);
    // A body tumbling to its death stands where its authority says on every peer.
    if (m_owner.GetDeathState().useTumble)
        SetNetworkSnap(true);
}

// Works on a local copy of the velocity that is written back only at the end, so a tumble that
// stops on this tick leaves the body's speed untouched. Air time and ground time decide between
// flying, landing, rolling and stopping.
void Fbi::StateTumble::Tick(float dt)
{
    if (m_owner.GetRole() == kRoleJetpack)
        KyStateMachineUtils::RotateTowardsAngle(Owner(), dt, 0.0f);
    KyComponentCollision* collision = m_owner.GetCollision();
    Math::KyVector2 v = collision != nullptr ? Math::KyVector2(collision->GetMoveSpeed(), collision->GetVerticalSpeed())
                                             : Math::KyVector2();
    bool stop = false;
    const Math::KyVector2 at = KyStateMachineUtils::GetOwnerPosition(Owner());
    const float dx = at.x - m_lastPosition.x;
    const float dy = at.y - m_lastPosition.y;
    m_lastPosition = at;
    // The limit is on the squared distance, so moving less than about 0.03 units in a tick counts
    // as standing still.
    if (dx * dx + dy * dy <= 0.001f)
        m_stillTime += dt;
    else
        m_stillTime = 0.0f;
    const bool touching = collision != nullptr && (collision->GetContacts().m_hadContact || collision->IsOnGround());
    // A body that hangs motionless for a quarter of a second is treated as touching ground even
    // without contact, so it can still come to its end.
    if (!touching && m_stillTime < kFbiStillTime)
    {
        m_groundTime = 0.0f;
        m_repeatLanding = false;
        m_airTime += dt;
        if (m_airTime > kLongAirTime)
        {
            // A body stuck aloft loses speed and is pushed down until it falls
            // at 12.
            v.x *= kLongAirDecay;
            if (v.y < -1e-6f)
                v.y = std::min(12.0f, v.y + 12.0f * dt);
            if (collision != nullptr)
                collision->m_gravityEnabled = true;
        }
    }
    else
    {
        // Friction is applied once per tick and not scaled by dt: at 0.875 a speed of 8 becomes 7
        // and then 6.125.
        v.x *= m_repeatLanding ? m_repeatFriction : m_firstFriction;
        // True on the first tick of contact after a flight, since the air time is cleared below. A
        // tumble that starts on the ground has no air time and goes on to count its ground time.
        if (m_airTime >= kFbiJustLanded)
        {
            if (m_owner.GetAccel(kAccelTumbleGround) > 0.0f)
                m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelTumbleMin));
            if (v.y >= kBounceSpeed)
            {
                // The body bounces back with half its falling speed: 8 down becomes 4 up.
                v.y = -0.5f * v.y;
                PlayBounce();
            }
            m_stillTime = 0.0f;
            m_repeatLanding = false;
        }
        else if (m_groundTime >= kFbiJustLanded)
        {
            // With the default limits, a body half a second on the ground rolls at a speed of 5,
            // slides at 2 and stops at 0.3. After 1.5 seconds it stops at whatever speed it has.
            if (m_groundTime < kFbiLandingWindow && std::fabs(v.x) >= m_landingAnimSpeed)
            {
                Play("landing1", false);
                m_bounceAnimation = true;
                m_repeatLanding = true;
            }
            else if (m_groundTime < kFbiLandingWindow && std::fabs(v.x) >= m_slideAnimSpeed)
            {
                // Even a body that is still sliding ends its tumble once the animation has
                // stopped.
                if (AnimationStopped())
                    stop = true;
                else
                    Play("tumble2", false);
                m_bounceAnimation = false;
                m_repeatLanding = false;
            }
            else
            {
                stop = true;
                m_bounceAnimation = false;
                m_repeatLanding = false;
            }
        }
        m_airTime = 0.0f;
        m_groundTime += dt;
    }
    // The body faces against its movement, so one flung to the right looks left and flies
    // backwards.
    Face(v.x > 0.0f);
    if (stop)
    {
        m_owner.RaiseRide(kRideTumbleEnded);
        if (IsAlive())
        {
            // The protection ends before "recover" begins, and the hit box is refreshed after the
            // flag so that it follows the change.
            m_invulnerable = false;
            KyCharacterUtils::RefreshHitBox(Owner());
            GotoStateNow("recover");
        }
        else
            GotoStateNow("death");
        return;
    }
    if (collision != nullptr)
        collision->SetMoveVelocity(v);
}

void Fbi::StateTumble::OnExit(const char* next)
{
    (void)next;
    m_owner.SetFlinchBlocked(false);
    // Back to the normal setting, so a check suppressed for this tumble is active again for the
    // next.
    m_owner.SetTumbleGoreCheck(true);
    SetNetworkSnap(false);
}

// --- juggle ----------------------------------------------------------------------------------

void Fbi::StateJuggle::ApplyPush()
{
    float v = m_owner.GetJuggleSpeed();
    const KyMovementStatsComponent* stats = m_owner.GetMovementStats();
    // A slowed agent gets a weaker push by the square root of the factor: 0.25 halves a speed of
    // -12 to -6.
    if (stats != nullptr && stats->GetSlowFactor() > 0.0f)
        v *= std::sqrt(stats->GetSlowFactor());
    // Upward is negative, so the push is applied only if it lifts faster than the body already
    // moves; a weaker hit cannot slow a rise.
    if (KyComponentCollision* collision = m_owner.GetCollision(); collision != nullptr && v < collision->GetVerticalSpeed())
        collision->SetVerticalSpeed(v);
    // The decay works on the stored speed and not on the slowed one. With a factor of 0.8, -10
    // becomes -8, so each further hit lifts less.
    m_owner.SetJuggleSpeed(m_owner.GetJuggleSpeed() * m_owner.GetJuggleSettings().decayVert);
}

void Fbi::StateJuggle::Refresh(bool force)
{
    const JuggleSettings& settings = m_owner.GetJuggleSettings();
    // A hit renews the juggle only if its lift reaches the minimum and the reactivation time has
    // passed. With a minimum of -3, a speed of -2 is refused. The force argument skips both tests.
    if (!force && (m_owner.GetJuggleSpeed() > settings.minRefreshVert || m_reactivation > 0.0f))
        return;
    if (!m_alreadyTumbling)
        Play("tumble2", true);
    // Taken before ApplyPush, which decays the stored speed; the other way round, a weaker speed
    // than the one used here would be sent. OnEnter keeps the same order.
    m_owner.SetJuggleSpeedToSend(m_owner.GetJuggleSpeed());
    ApplyPush();
    m_timer = settings.time;
    m_reactivation = settings.reactivate;
}

void Fbi::StateJuggle::SetKeepHitsAfterDeath(bool keep) const
{
    const KyEntity* entity = OwnerEntity();
    if (auto* health = entity != nullptr ? entity->GetComponent<KyHealthComponent>() : nullptr)
        health->SetInformHurtWhenDead(keep);
}

void Fbi::StateJuggle::OnEnter(const char* previous)
{
    (void)previous;
    const JuggleSettings& settings = m_owner.GetJuggleSettings();
    m_timer = settings.time;
    m_reactivation = settings.reactivate;
    m_alreadyTumbling = false;
    m_owner.SetJuggleSpeedToSend(m_owner.GetJuggleSpeed());
    ApplyPush();
    // A bounce that is already playing goes on, and the mark also keeps Refresh from restarting
    // the animation on later hits.
    if (FbiPlaying(Owner(), "tumble1") || FbiPlaying(Owner(), "tumble3"))
        m_alreadyTumbling = true;
    else
        Play("tumble2", true);
    m_owner.SetFlinchBlocked(true);
    m_owner.SetJuggling(true);
}

void Fbi::StateJuggle::Tick(float dt)
{
    const KyComponentCollision* collision = m_owner.GetCollision();
    m_timer -= dt;
    m_reactivation -= dt;
    // A juggle often starts from the ground, so contact counts as landing only when the body is
    // not moving up.
    const bool landed = collision != nullptr && collision->IsOnGround() && collision->GetVerticalSpeed() >= 0.0f;
    if (!landed && m_timer > 0.0f && !m_owner.GetDeathState().cancelJuggle)
    {
        const JuggleSettings& settings = m_owner.GetJuggleSettings();
        // Sideways speed is slowed only while it is above the threshold; slower drift is left as
        // it is.
        if (KyComponentCollision* moving = m_owner.GetCollision();
            moving != nullptr && std::fabs(moving->GetMoveSpeed()) > settings.moveDecayThreshold)
            moving->ApproachMoveSpeed(0.0f, dt * settings.moveDecay);
        return;
    }
    if (IsAlive())
    {
        // The push has already been spent in the juggle; left in place, the tumble would add it to
        // the speed a second time.
        m_owner.SetHurtPush(Math::KyVector2());
        GotoStateNow(landed ? "recover" : "tumble");
    }
    else if (m_owner.GetDeathState().useTumble)
    {
        m_owner.SetHurtPush(Math::KyVector2());
        m_owner.SetTumbleGoreCheck(true);
        GotoStateNow("tumble");
    }
    else
        GotoStateNow("death");
}

// Only chooses how the agent will die. The state changes later in Tick, when the juggle lands,
// runs out or is cancelled by the chosen death.
bool Fbi::StateJuggle::OnDeath(const KyEntityHandle& killer)
{
    if ((m_owner.GetBodyFlags() & kBodyExplodeOnDeath) != 0)
        m_owner.SetLastKiller(killer);
    m_owner.ChooseDeathState();
    // The corpse keeps being juggled by hits until the juggle ends.
    SetKeepHitsAfterDeath(true);
    return true;
}

void Fbi::StateJuggle::PostTick(float dt, bool paused)
{
    (void)dt;
    (void)paused;
    // Repeated after each tick, so a dead body can be hit again even if its hit box was turned off
    // in the meantime.
    if (!IsAlive())
        KyCollisionMessage::SetHitBoxEnabled(Owner(), Owner(), true);
}

void Fbi::StateJuggle::OnExit(const char* next)
{
    (void)next;
    // Ends what PostTick held open: a corpse leaving the juggle loses its hit box, while a living
    // agent keeps its own.
    if (!IsAlive())
        KyCollisionMessage::SetHitBoxEnabled(Owner(), Owner(), false);
    SetKeepHitsAfterDeath(false);
    m_owner.SetFlinchBlocked(false);
    m_owner.SetJuggling(false);
}

// --- face plant, recover ---------------------------------------------------------------------

void Fbi::StateFacePlant::OnEnter(const char* previous)
{
    (void)previous;
    Play("faceplant", false);
    m_owner.SetCurrentAccel(kFbiFacePlantAccel);
    KySoundMessage::PlayFacePlantSound(Owner(), Owner());
    const KyComponentCollision* collision = m_owner.GetCollision();
    // The speed is noted before the reaction is raised and before Tick sets the target speed to 0,
    // so it is still the speed of the fall.
    m_owner.SetFacePlantSpeed(collision != nullptr ? collision->GetMoveSpeed() : 0.0f);
    m_owner.RaiseReaction(kReactionFacePlant);
    m_owner.SetBlocked(true);
    m_owner.ResetJuggleSpeed();
    KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(Owner());
    const KyMovieClipRef guy = clip != nullptr ? clip->GetChildByName("guy") : KyMovieClipRef();
    // Zero stands for no "getup" label and, later, for a jump to it that is already done.
    m_getupFrame = guy.IsValid() ? guy.GetFrameNumberFromLabel("getup") : 0u;
}

void Fbi::StateFacePlant::Tick(float dt)
{
    (void)dt;
    SetMoveSpeed(0.0f);
    const KyComponentCollision* collision = m_owner.GetCollision();
    // Once the slide is nearly over, the clip skips ahead to getting up. This happens at most
    // once, and a clip already past that frame is not sent back.
    if (m_getupFrame != 0 && collision != nullptr && std::fabs(collision->GetLinearVelocity().x) < 0.1f)
    {
        KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(Owner());
        KyMovieClipRef guy = clip != nullptr ? clip->GetChildByName("guy") : KyMovieClipRef();
        if (guy.IsValid() && guy.GetCurrentFrame() < m_getupFrame)
            guy.GotoAndPlay(uint16_t(m_getupFrame));
        m_getupFrame = 0;
    }
    if (AnimationStoppedAtEnd())
        GotoStateNow(IsAlive() ? "idle" : "death");
}

void Fbi::StateFacePlant::OnExit(const char* next)
{
    (void)next;
    m_owner.SetBlocked(false);
}

void Fbi::StateRecover::OnEnter(const char* previous)
{
    (void)previous;
    m_started = false;
    Play("landing2", false);
    SetMoveSpeed(0.0f);
    m_owner.ResetJuggleSpeed();
}

// Plays two animations in turn: "landing2" from OnEnter and then "recover", with m_started telling
// which one has ended. Death is checked first on each tick, so an agent that dies here does not
// finish getting up.
void Fbi::StateRecover::Tick(float dt)
{
    (void)dt;
    SetMoveSpeed(0.0f);
    if (!IsAlive())
    {
        GotoStateNow("death");
        return;
    }
    if (!AnimationStoppedAtEnd())
        return;
    if (!m_started)
    {
        m_started = true;
        Play("recover", false);
        return;
    }
    GotoStateNow(m_owner.GetRole() == kRoleJetpack ? "jetpackidle" : "idle");
}
