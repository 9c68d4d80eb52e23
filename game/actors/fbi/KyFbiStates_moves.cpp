// The FBI agents' entrances and moves through the air: "spawn", "jump",
// "fall", "land", "dive", "dodge", "hopback" and "assemble".
#include <algorithm>
#include <cmath>

#include "engine/core/KyHash.h"
#include <string_view>

#include "engine/core/KyLogManager.h"
#include "engine/physics/KyLaunchDataTypes.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/fbi/KyFbiStates.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/components/KyTunableUtils.h"
#include "game/data/KyGameDesignData.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "game/actors/KyFbiShieldComponent.h"

using Fbi = KyFbiStateMachineComponent;

namespace
{
// A jump or dive may not land before this much time in the air, because on its first ticks the
// body can still be touching the ground it took off from.
constexpr float kFbiLandingCheckTime = 0.1f;
// Vertical speed is negative upward. A speed above this tiny negative value counts as no longer
// rising, so a body at rest (0) passes and one launched at -5 does not.
constexpr float kFbiRisingEpsilon = -1e-6f;

// Null when there is no design data instance, so callers bring their own fallback numbers or skip
// the step that needs the settings.
const KyAiDirectorSettings* FbiMoveSettings()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetAiDirectorSettings() : nullptr;
}

// The body clip "guy" of the owner's drawing.
KyMovieClipRef FbiGuy(const KyEntityHandle& owner)
{
    // An owner without a clip gives an empty reference, which callers must test with IsValid
    // before use.
    KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(owner);
    return clip != nullptr ? clip->GetChildByName("guy") : KyMovieClipRef();
}

// "SendInitJumpData" to the own entity: the launch as the character's jump
// replication reads it (acceleration, horizontal speed, initial vertical
// speed; the rest zero).
void FbiSendInitJump(Fbi& component, float accel, float speedX, float launch)
{
    KyEntityMessage message(KyHash::Compute("SendInitJumpData"));
    KyLaunchDataTypes::LaunchDataCalculationResults results;
    results.acceleration = accel;
    results.velocityX = speedX;
    results.velocityY = launch;
    // The argument is a pointer to the local results, so it is good only until this function
    // returns.
    message.SetArgument<const KyLaunchDataTypes::LaunchDataCalculationResults*>(&results);
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    component.SendMsgToEntity(message);
}

// Once the body no longer rises after the landing check time: the body is
// active and searches ground, "guy" plays, and the ground lands it; while
// rising the apex pose is held.
void FbiAirborne(Fbi::StateBase& state, Fbi& component, const KyEntityHandle& owner, bool landing)
{
    // Shared by the ticks of jump and dive. Both conditions are needed: the caller's landing flag
    // alone could end a jump that still climbs, and the speed alone could end it on the first
    // tick, before the body has left the ground.
    KyComponentCollision* collision = component.GetCollision();
    if (collision == nullptr)
        return;
    KyMovieClipRef guy = FbiGuy(owner);
    if (landing && collision->GetVerticalSpeed() > kFbiRisingEpsilon)
    {
        collision->GetInterface().SetBodyActive(true);
        collision->SetGroundProbeEnabled(true);
        if (guy.IsValid())
            guy.Play();
        // The pending check keeps a second "land" from being requested while the first one still
        // waits.
        if (collision->IsOnGround() && !component.GetStateStack().IsStatePending("land"))
            component.GetStateStack().ChangeState("land", 0.0f, true);
    }
    else if (guy.IsValid() && guy.GetCurrentFrame() >= Fbi::StateJump::kApexFrame)
        guy.Stop();
    (void)state;
}
// A teleport in the air (jump or dive): the body wakes and searches ground,
// and one standing on the ground and not rising lands at once.
bool FbiAirTeleport(Fbi& component)
{
    KyComponentCollision* collision = component.GetCollision();
    if (collision == nullptr)
        return true;
    collision->GetInterface().SetBodyActive(true);
    collision->SetGroundProbeEnabled(true);
    KyStateStack& stack = component.GetStateStack();
    // No minimum air time applies here, unlike in the tick: a teleport may put the body straight
    // on the ground. A body still moving up, say at -2, stays in the air, and a landing already
    // pending or on top is not asked for again.
    if (collision->IsOnGround() && collision->GetVerticalSpeed() >= 0.0f && !stack.IsStatePending("land") &&
        !stack.IsTopState("land"))
        stack.ChangeState("land", 0.0f, true);
    return true;
}
}  // namespace

// --- spawn --------------------------------------------------------------------------------

void Fbi::StateSpawn::OnEnter(const char* previous)
{
    (void)previous;
    // Without gravity, an active body or the ground probe, the agent hangs where it was placed
    // while it peeks. OnExit has to undo this, or the agent would stay without gravity.
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        collision->m_gravityEnabled = false;
        collision->GetInterface().SetBodyActive(false);
        collision->SetGroundProbeEnabled(false);
    }
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelRun));
    m_owner.SetSpawnFlag(true);
    m_owner.ResetJuggleSpeed();
    const KyAiDirectorSettings* settings = FbiMoveSettings();
    // A default for the wait after the peek; the spawn message sets the timer again when the agent
    // really peeks.
    m_peekTimer = settings != nullptr ? settings->spawnpeektime : 1.0f;
}

// The peek timer runs only once the animation has stopped at its end, so the whole wait is the
// animation's length plus m_peekTimer. The dive then uses the jump data that the spawn message
// stored.
void Fbi::StateSpawn::Tick(float dt)
{
    if (!AnimationStoppedAtEnd())
        return;
    m_peekTimer -= dt;
    if (m_peekTimer <= 0.0f)
        GotoStateNow("dive");
}

void Fbi::StateSpawn::OnExit(const char* next)
{
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        collision->m_gravityEnabled = true;
        collision->GetInterface().SetBodyActive(true);
        // An agent that keeps its spawn depth gets neither its saved depth back nor the ground
        // probe here; the jump and dive ticks turn the probe on themselves once the body stops
        // rising.
        if (!m_keepDepth)
        {
            collision->SetGroundProbeEnabled(true);
            m_owner.RequestZOrder(m_savedDepth);
        }
    }
    // The spawn flag outlives this state only when a dive follows, and the dive's own OnExit then
    // clears it. A null next state counts as not diving.
    if (next == nullptr || std::string_view(next) != "dive")
        m_owner.SetSpawnFlag(false);
}

// Turns one spawn order into the agent's variations and its first state. The random choices come
// from a generator seeded by the order, so the same order gives the same choices as long as the
// draws keep their sequence. Adding, removing or reordering a draw changes each later one.
int32_t Fbi::StateSpawn::HandleSetSpawnInfoMessage(const KyEnemyCharacterSpawnInfo* data, bool visible)
{
    if (data == nullptr)
        return kMsgResultHandled;
    const KyEntity* entity = OwnerEntity();
    // Which spawn fields carry what: the director sends the entry animation
    // as spawnValue2 and the depth as spawnValue1; order flag A (spawnFlag3)
    // lets the agent peek, order flag B (spawnFlag2) keeps it from being
    // head-ridden, and spawnFlag1 keeps the spawn depth.
    m_keepDepth = data->spawnFlag1 != 0;
    m_owner.RequestZOrder(int32_t(data->spawnValue1));
    m_savedDepth = entity != nullptr ? entity->GetDepth() : 0;
    if (data->spawnFlag2 != 0)
        m_owner.SetAlienRideStartFlag(false);

    KyRandNumGenerator<KyRandomSeed> random;
    random.Reseed(data->spawnSeed);
    // Turns a raw draw into a fraction by dividing it by the generator's mask.
    auto unit = [&random] { return float(random.Draw()) / float(random.GetMask()); };
    // The weight spreads around 1 by five percent: a fraction of 0 gives 0.95, 0.5 gives 1.0 and 1
    // gives 1.05.
    m_weight = 1.0f + unit() * 0.1f - 0.05f;
    // The draw happens only if the order allows peeking and visible is set; otherwise the double
    // jump choice below takes this number instead of the next one.
    m_peek = data->spawnFlag3 != 0 && visible ? unit() < 0.5f : false;
    const bool doubleJump = unit() < 0.5f;
    float explodeChance = 0.0f;
    KyTunableUtils::GetScalar(Owner(), KyHash::Compute("explodeondeathchance"), 0.0f, explodeChance);
    // A chance of zero or less costs no draw and leaves the body flag as it was. With a chance of
    // 0.3 the flag is set for a fraction below 0.3 and cleared otherwise.
    if (explodeChance > 0.0f)
        m_owner.SetBodyFlag(kBodyExplodeOnDeath, explodeChance > unit());
    const float w = m_weight;

    // The jetpack agent stops here: it has made the common draws, but gets no entry animation or
    // jump data and stays in its present state.
    if (m_owner.GetRole() == kRoleJetpack)
    {
        m_draws = random.GetDrawCount();
        return kMsgResultHandled;
    }
    const KyAiDirectorSettings* settings = FbiMoveSettings();
    const float cannotRide = settings != nullptr ? settings->spawncannotberiddentime : 0.0f;
    auto cannotRideTimer = [&] {
        if (cannotRide > 0.0f)
            KyDuvevRideMessage::SetCannotRideTimer(Owner(), cannotRide);
    };
    const int32_t type = int32_t(data->spawnValue2);
    switch (type)
    {
    // Types 0 and 1 enter sideways, low and fast; type 2 goes up high with little sideways speed.
    // With a weight of 1.05, type 0 moves at -5.25 with height 0.2625, and type 2 at 0.21 with
    // height 2.1.
    case 0:
    case 1:
    case 2:
    {
        SendOwn("SetSpawnInvulnerability");
        cannotRideTimer();
        const float speedX = type == 0 ? -5.0f * w : type == 1 ? 5.0f * w : 0.2f * w;
        const float height = type == 2 ? 2.0f * w : 0.25f * w;
        m_owner.SetJumpData(speedX, height, doubleJump);
        // A peeking agent stays in this state, and Tick sends it into the dive later. One that
        // does not peek jumps at once with the same jump data.
        if (m_peek)
        {
            Face(type == 1);
            m_peekTimer = settings != nullptr ? settings->spawnpeektime : 1.0f;
            Play(type == 2 ? "peektop" : "peekside", false);
        }
        else
        {
            // This has to be set before the state change, because the jump's OnEnter reads it to
            // decide about riding. It also rules out the double jump for this one jump.
            if (auto* jump = static_cast<StateJump*>(m_owner.FindState("jump")))
                jump->m_spawnJump = true;
            GotoStateNow("jump");
        }
        break;
    }
    // These types start in place and need only a facing and a matching sideways speed. Type 3
    // looks left, type 4 right, and type 5 keeps its facing unless the camera decides.
    case 3:
    case 4:
    case 5:
    {
        Play("idle", false);
        cannotRideTimer();
        const int32_t side = type == 3 ? 1 : type == 4 ? 2 : 0;
        float centre = 0.0f;
        // Only the shield guy looks for the camera. The && skips the lookup for the other roles,
        // which leaves centre at 0 and unused.
        const bool camera = m_owner.GetRole() == kRoleShieldGuy && ActiveCameraCentreX(centre);
        // Only the sideways speed is replaced below; height and double jump flag are passed back
        // as they were.
        const JumpData jump = m_owner.GetJumpData();
        // A camera centre to the right overrules the type: a shield guy at x 10 with the centre at
        // 14 faces right even for type 3. With the centre at 6, type 4 still faces right, and only
        // type 5 turns left towards the camera.
        if (camera && centre > (entity != nullptr ? entity->GetPosition().x : 0.0f))
        {
            Face(false);
            m_owner.SetJumpData(1.0f, jump.height, jump.flag);
        }
        else if (side != 0)
        {
            Face(side == 1);
            m_owner.SetJumpData(side == 1 ? -1.0f : 1.0f, jump.height, jump.flag);
        }
        else if (camera)
        {
            Face(true);
            m_owner.SetJumpData(-1.0f, jump.height, jump.flag);
        }
        const int32_t role = m_owner.GetRole();
        // The shield guy and the bulldozer skip the fall and go straight to idle; the other roles
        // fall until the ground lands them.
        GotoStateNow(role == kRoleShieldGuy || role == kRoleBulldozer ? "idle" : "fall");
        break;
    }
    case 6:
        SendOwn("SetSpawnInvulnerability");
        cannotRideTimer();
        GotoStateNow("assemble");
        break;
    case 7:
    {
        // Down by parachute, at a speed every peer draws alike.
        Play("parachute", false);
        // Facing, vertical speed and horizontal speed are drawn in this order from the order's
        // generator, so the sequence must stay. Without settings the two speeds are not drawn and
        // the parachute speed is left alone.
        Face(random.RandRange(0.0f, 1.0f) < 0.5f);
        if (settings != nullptr)
        {
            const float vertical = random.RandRange(settings->parachutespeedy.Min(), settings->parachutespeedy.Max());
            const float horizontal = random.RandRange(settings->parachutespeedx.Min(), settings->parachutespeedx.Max());
            m_owner.SetParachuteSpeed(Math::KyVector2(horizontal, vertical));
        }
        // The flag and the landing mark are set before the state change, so they are already in
        // place when "parachute" is entered.
        m_owner.SetBodyFlag(kBodyParachuteSpawn, true);
        m_owner.SetParachuteLanding(kParachuteLandingArmed);
        GotoStateNow("parachute");
        break;
    }
    // An unknown type only leaves a warning. The agent remains in this state, where Tick still
    // sends it into the dive once its animation has stopped at the end.
    default:
        KyLog(kLogWarning, g_logChannelDefault, "KyFbiStateMachineComponent::StateSpawn::HandleSetSpawnInfoMessage",
              "Unhandled spawn animation type");
        break;
    }
    m_draws = random.GetDrawCount();
    return kMsgResultHandled;
}

// --- jump, fall, land ----------------------------------------------------------------------

void Fbi::StateJump::OnEnter(const char* previous)
{
    (void)previous;
    const JumpData& jump = m_owner.GetJumpData();
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelJump));
    m_owner.ResetJuggleSpeed();
    // LaunchSpeed turns the wanted height into a vertical speed, limited by kLaunchCap. The same
    // value goes to the body and into the jump message, so both describe one launch.
    const float launch = LaunchSpeed(jump.height, kLaunchCap);
    SetVerticalLaunch(launch);
    SetMoveSpeed(jump.speedX);
    // The permission is taken once at entry, while the sideways speed is read from the jump data
    // again on each tick.
    m_doubleAllowed = jump.flag;
    m_doubleDone = false;
    Play("jump", false);
    m_airTime = 0.0f;
    FbiSendInitJump(m_owner, m_owner.GetAccel(kAccelJump), jump.speedX, launch);
    // Riding is allowed only during the jump that brings the agent in; OnExit withdraws it.
    AllowRide(m_spawnJump);
}

void Fbi::StateJump::Tick(float dt)
{
    m_airTime += dt;
    if (OwnerEntity() == nullptr)
        return;
    const JumpData& jump = m_owner.GetJumpData();
    SetMoveSpeed(jump.speedX);
    Face(jump.speedX < 0.0f);
    KyComponentCollision* collision = m_owner.GetCollision();
    if (collision == nullptr)
        return;
    // The second jump waits until the vertical speed has risen past kFallingThreshold, and
    // m_doubleDone limits it to one per jump. A jump from the spawn state does not get one,
    // whatever its flag says.
    if (!m_spawnJump && m_doubleAllowed && !m_doubleDone && collision->GetLinearVelocity().y > kFallingThreshold)
    {
        m_doubleDone = true;
        SetVerticalLaunch(kDoubleJumpSpeed);
        SetMoveSpeed(kDoubleJumpFactor * jump.speedX);
        // This message carries two speeds in different slots: the horizontal one as its argument
        // and the vertical one as its result.
        KyEntityMessage velocity(KyHash::Compute("SendJumpVelocityData"));
        velocity.SetArgument(kDoubleJumpFactor * jump.speedX);
        velocity.SetResult(kDoubleJumpSpeed);
        velocity.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
        m_owner.SendMsgToEntity(velocity);
        Play("doublejump", false);
        // The body has just been launched again, so the landing check is left out for this tick.
        return;
    }
    FbiAirborne(*this, m_owner, Owner(), m_airTime > kFbiLandingCheckTime);
}

void Fbi::StateJump::OnExit(const char* next)
{
    (void)next;
    // The mark holds for one jump only; left set, it would let later jumps be ridden and keep them
    // from doubling.
    m_spawnJump = false;
    AllowRide(false);
    SendOwn("SendEndJump");
    // A jump cut short before its landing check never reached the call that wakes the body, so it
    // is made active here on each way out.
    ActivateBody(true);
}

bool Fbi::StateJump::OnTeleport() { return FbiAirTeleport(m_owner); }

void Fbi::StateFall::OnEnter(const char* previous)
{
    (void)previous;
    // The shield guy falls without changing his animation. The others use a "fall" label if their
    // drawing has one, and otherwise borrow the jump.
    if (m_owner.GetRole() != kRoleShieldGuy && KyGameEntityUtils::EntityHasFrameLabel(Owner(), "fall"))
        Play("fall", false);
    else if (m_owner.GetRole() != kRoleShieldGuy)
    {
        // The falling half of the jump.
        Play("jump", false);
        KyMovieClipRef guy = FbiGuy(Owner());
        // The start frame is limited to the clip's length: with an apex of 20 and a clip of 12
        // frames, playback would start at 12.
        if (guy.IsValid())
            guy.GotoAndPlay(std::min<uint16_t>(StateJump::kApexFrame, guy.GetTotalFrames()));
    }
    m_owner.ResetJuggleSpeed();
}

// An ordinary fall ends on the first tick on the ground. A fall by record must first have stood
// there for kRecordWait without a break, since one tick off the ground sets the count back to
// zero.
void Fbi::StateFall::Tick(float dt)
{
    if (m_owner.GetRole() == kRoleJetpack)
        KyStateMachineUtils::RotateTowardsAngle(Owner(), dt, 0.0f);
    const KyComponentCollision* collision = m_owner.GetCollision();
    const bool grounded = collision != nullptr && collision->IsOnGround();
    if (m_byRecord)
    {
        // The agent's landing ends this fall; standing a long while without it, the copy lands.
        m_groundedTime = grounded ? m_groundedTime + dt : 0.0f;
        if (m_groundedTime < kRecordWait)
            return;
    }
    if (grounded)
        GotoStateNow("land");
}

void Fbi::StateFall::OnExit(const char* next)
{
    (void)next;
    // The record mark holds for one fall; the next one lands on its own unless it is marked again.
    m_byRecord = false;
    m_groundedTime = 0.0f;
}

// A fall by record is not ended by a teleport onto the ground; its wait in Tick stays in charge.
bool Fbi::StateFall::OnTeleport()
{
    const KyComponentCollision* collision = m_owner.GetCollision();
    if (!m_byRecord && collision != nullptr && collision->IsOnGround() &&
        !m_owner.GetStateStack().IsStatePending("land"))
        GotoStateNow("land");
    return true;
}

void Fbi::StateLand::OnEnter(const char* previous)
{
    (void)previous;
    // Some ways into this state leave the probe off, and without it the agent would not find the
    // ground it stands on.
    if (KyComponentCollision* collision = m_owner.GetCollision())
        collision->SetGroundProbeEnabled(true);
    Play("land", false);
    m_owner.ResetJuggleSpeed();
    m_owner.RaiseGround(kGroundReached);
    m_recordWait = 0.0f;
}

void Fbi::StateLand::Tick(float dt)
{
    // The animation is tested first, so the wait for the ground entry is not even asked about
    // until the landing has played out.
    if (AnimationStoppedAtEnd() && !WaitsForGroundEntry(m_recordWait, dt))
        GotoStateNow("idle");
}

// --- dive, dodge, hop back -------------------------------------------------------------------

void Fbi::StateDive::OnEnter(const char* previous)
{
    (void)previous;
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelJump));
    m_owner.ResetJuggleSpeed();
    const JumpData& jump = m_owner.GetJumpData();
    const float launch = LaunchSpeed(jump.height, kLaunchCap);
    SetVerticalLaunch(launch);
    SetMoveSpeed(jump.speedX);
    Face(jump.speedX < 0.0f);
    // From the first tick on, the dive flies at a fixed speed and takes only the direction from
    // the jump data. A jump speed of -0.2 gives -kSpeed, while 0 dives to the right.
    m_speed = jump.speedX < 0.0f ? -kSpeed : kSpeed;
    Play("dive", false);
    m_airTime = 0.0f;
    // The message gets m_speed and not the jump's own speed, because that is what the ticks will
    // hold.
    FbiSendInitJump(m_owner, m_owner.GetAccel(kAccelJump), m_speed, launch);
}

void Fbi::StateDive::Tick(float dt)
{
    m_airTime += dt;
    SetMoveSpeed(m_speed);
    Face(m_speed < 0.0f);
    FbiAirborne(*this, m_owner, Owner(), m_airTime >= kFbiLandingCheckTime);
}

void Fbi::StateDive::OnExit(const char* next)
{
    (void)next;
    SendOwn("SendEndJump");
    // Ends the entrance of an agent that came from the spawn state, which leaves this flag set
    // when it hands over to the dive.
    m_owner.SetSpawnFlag(false);
}

bool Fbi::StateDive::OnTeleport() { return FbiAirTeleport(m_owner); }

void Fbi::StateDodge::OnEnter(const char* previous)
{
    (void)previous;
    // Code 0 means that no dodge was ordered. Since OnExit clears the code, it must be set anew
    // before each entry.
    if (m_code == 0)
    {
        GotoStateNow("idle");
        return;
    }
    m_invulnerable = true;
    // The hit box is refreshed after the flag changes, here and in OnExit, so that it follows the
    // new value.
    KyCharacterUtils::RefreshHitBox(Owner());
    // Code 2 rolls to the right and any other code to the left, because Tick moves the agent the
    // way it faces.
    Face(m_code != 2);
    Play("dodge", false);
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelRoll));
    m_owner.ResetJuggleSpeed();
}

void Fbi::StateDodge::Tick(float dt)
{
    const KyMovementStatsComponent* stats = m_owner.GetMovementStats();
    // Without movement stats the agent plays the dodge on the spot.
    const float speed = stats != nullptr ? stats->GetSpeed(KyMovementStatsComponent::kRoll) : 0.0f;
    SetMoveSpeed(FacesLeft() ? -speed : speed);
    // EndGroundMove is called on each tick after the animation has ended, until the state is left;
    // m_recordWait belongs to that wait and starts from zero again in OnExit.
    if (AnimationStoppedAtEnd())
        EndGroundMove(m_recordWait, dt);
}

void Fbi::StateDodge::OnExit(const char* next)
{
    (void)next;
    m_invulnerable = false;
    m_code = 0;
    m_recordWait = 0.0f;
    KyCharacterUtils::RefreshHitBox(Owner());
}

void Fbi::StateHopBack::OnEnter(const char* previous)
{
    (void)previous;
    if (m_code == 0)
    {
        GotoStateNow("idle");
        return;
    }
    // The agent faces away from its movement: code 2 looks left and hops to the right, any other
    // code looks right and hops to the left.
    Face(m_code == 2);
    Play("hopback", false);
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelRoll));
    m_owner.ResetJuggleSpeed();
    const KyAiDirectorSettings* settings = FbiMoveSettings();
    // Negative is upward, so the fallback of -10 lifts the agent off the ground.
    SetVerticalLaunch(settings != nullptr ? settings->hopbackspeedy : -10.0f);
    m_timer = kHopTime;
}

void Fbi::StateHopBack::Tick(float dt)
{
    Face(m_code == 2);
    const KyAiDirectorSettings* settings = FbiMoveSettings();
    const float speed = settings != nullptr ? settings->hopbackspeedx : 10.0f;
    SetMoveSpeed(m_code == 2 ? speed : -speed);
    m_timer -= dt;
    const KyComponentCollision* collision = m_owner.GetCollision();
    const bool grounded = collision != nullptr && collision->IsOnGround();
    // At the start the agent still stands on the ground, so contact counts only once the timer has
    // dropped below kEarlyLanding. When the timer runs out the hop ends even in the air.
    if ((m_timer < kEarlyLanding && grounded) || m_timer <= 0.0f)
        EndGroundMove(m_recordWait, dt);
}

void Fbi::StateHopBack::OnExit(const char* next)
{
    (void)next;
    m_code = 0;
    m_recordWait = 0.0f;
}

// --- assemble ----------------------------------------------------------------------------------

void Fbi::StateAssemble::OnEnter(const char* previous)
{
    (void)previous;
    Face(true);
    Play("spawnin", false);
    m_owner.ResetJuggleSpeed();
}

void Fbi::StateAssemble::Tick(float dt)
{
    (void)dt;
    // No timer limits this state; the end of the animation is what leads to idle.
    if (AnimationStoppedAtEnd())
        GotoStateNow("idle");
}

// --- the shield guy's attacks: the tackle charge (wind-up, charge, slide to a
// stop) behind the raised shield, and the shield bash ---------------------------------

namespace
{
KyFbiShieldComponent* ShieldOf(const KyEntity* entity)
{
    return entity != nullptr ? entity->GetComponent<KyFbiShieldComponent>() : nullptr;
}

float ShieldRunSpeed(const Fbi& owner)
{
    const KyMovementStatsComponent* stats = owner.GetMovementStats();
    // Without stats the speed is 0, so the charge makes no progress and ends through its stuck
    // timer.
    return stats != nullptr ? stats->GetSpeed(KyMovementStatsComponent::kRun) : 0.0f;
}

// A new charge forgets whom the shield knocked down in the last one.
void ShieldCharging(const KyEntity* entity, bool on)
{
    if (KyFbiShieldComponent* shield = ShieldOf(entity))
        shield->SetShieldRaised(on);
}

// The bash lowers the shield's body (its terrain and probe bits) and raises
// it again afterwards.
void ShieldUp(const KyEntity* entity, bool up)
{
    if (KyFbiShieldComponent* shield = ShieldOf(entity))
        shield->SetGroundProbe(up);
}
}  // namespace

// Returns true for each role, but only the shield guy acts on it. A repeated order does not
// restart a wind-up that is already on top of the stack.
bool Fbi::StateIdle::OnTackleCharge()
{
    if (m_owner.GetRole() != kRoleShieldGuy || m_owner.GetStateStack().IsTopState("shieldguychargetell"))
        return true;
    GotoStateNow("shieldguychargetell");
    m_owner.RaiseReaction(kReactionChargeTell);
    return true;
}

bool Fbi::StateIdle::OnMeleeAttack()
{
    if (m_owner.GetRole() != kRoleShieldGuy || m_owner.GetStateStack().IsTopState("shieldguymelee"))
        return true;
    GotoStateNow("shieldguymelee");
    m_owner.RaiseReaction(kReactionShieldMelee);
    return true;
}

// --- the charge --------------------------------------------------------------------------------

void Fbi::StateShieldGuyChargeTell::OnEnter(const char* previous)
{
    (void)previous;
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelRun));
    m_owner.ResetJuggleSpeed();
    Play("chargetell", false);
}

void Fbi::StateShieldGuyChargeTell::Tick(float dt)
{
    (void)dt;
    const float run = ShieldRunSpeed(m_owner);
    // The agent already runs during the wind-up; the charge then scales this same speed.
    SetMoveSpeed(FacesLeft() ? -run : run);
    if (AnimationStoppedAtEnd())
        GotoStateNow("shieldguycharge");
}

// Blends from start to end as the remaining time g falls from t to 0. With t 2.5, start 0.5 and
// end 10, a g of 2.5 gives 0.5, 1.25 gives 5.25 and 0 gives 10. A t of zero or less gives the end
// value at once.
float Fbi::StateShieldGuyCharge::Multiplier(float g, float t, float start, float end)
{
    const float ramp = t > 0.0f ? 1.0f - g / t : 1.0f;
    return std::min(end, ramp * (end - start) + start);
}

void Fbi::StateShieldGuyCharge::OnEnter(const char* previous)
{
    (void)previous;
    m_stuckTimer = kStuckTime;
    m_fullDistance = Tunable("chargefulldistance", 8.5f);
    m_startMultiplier = Tunable("startchargespeedmult", 0.5f);
    m_endMultiplier = Tunable("endchargespeedmult", 10.0f);
    m_startX = KyStateMachineUtils::GetOwnerPosition(Owner()).x;
    m_lastDistance = 0.0f;
    ShieldCharging(OwnerEntity(), true);
    m_chargeTimer = Tunable("timetillfullchargespeed", 2.5f);
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelRun));
    m_owner.ResetJuggleSpeed();
    Play("charge", false);
}

void Fbi::StateShieldGuyCharge::Tick(float dt)
{
    const float full = Tunable("timetillfullchargespeed", 2.5f);
    // The multiplier is taken before the timer is reduced, so the first tick runs at exactly the
    // start value.
    m_multiplier = Multiplier(m_chargeTimer, full, m_startMultiplier, m_endMultiplier);
    m_chargeTimer = std::max(m_chargeTimer - dt, 0.0f);
    const float h = std::fabs(KyStateMachineUtils::GetOwnerPosition(Owner()).x - m_startX);
    // Each tick without progress away from the start uses up the stuck timer, and progress does
    // not refill it. Several short blocks therefore add up, and the first tick, still at distance
    // 0, counts as well.
    if (h - m_lastDistance <= 0.0f)
        m_stuckTimer -= dt;
    // The charge ends after the full distance, 8.5 by default, or when the stuck time is used up.
    // The distance is absolute, so both directions work alike.
    if (h >= m_fullDistance || m_stuckTimer <= 0.0f)
    {
        GotoStateNow("shieldguychargeend");
        return;
    }
    const float speed = ShieldRunSpeed(m_owner) * m_multiplier;
    SetMoveSpeed(FacesLeft() ? -speed : speed);
    m_lastDistance = h;
}

void Fbi::StateShieldGuyCharge::OnExit(const char* next)
{
    (void)next;
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelRun));
    SetMoveSpeed(0.0f);
    // Done on each way out, so an interrupted charge does not leave the shield in its charging
    // mode.
    ShieldCharging(OwnerEntity(), false);
}

void Fbi::StateShieldGuyChargeEnd::OnEnter(const char* previous)
{
    (void)previous;
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelSlide));
    m_owner.ResetJuggleSpeed();
    Play("chargeend", false);
}

void Fbi::StateShieldGuyChargeEnd::Tick(float dt)
{
    (void)dt;
    // The target speed is 0 from the start; the slide acceleration set in OnEnter decides how far
    // the agent still glides.
    SetMoveSpeed(0.0f);
    if (AnimationStoppedAtEnd())
        GotoStateNow("idle");
}

// --- the bash ------------------------------------------------------------------------------------

void Fbi::StateShieldGuyMeleeAttack::OnEnter(const char* previous)
{
    (void)previous;
    ShieldUp(OwnerEntity(), false);
    Play("melee", false);
    // The first sweep starts from the agent's own position, as there is no earlier hit point yet.
    m_lastHit = KyStateMachineUtils::GetOwnerPosition(Owner());
    m_sweeps = 0;
    m_owner.ResetJuggleSpeed();
}

void Fbi::StateShieldGuyMeleeAttack::Tick(float dt)
{
    (void)dt;
    KyGameEntityUtils::IsEntityAnimationAtEnd(Owner());
    SetMoveSpeed(0.0f);
}

// Runs the attack and also ends the state, so a paused agent neither sweeps nor returns to idle.
void Fbi::StateShieldGuyMeleeAttack::PostTick(float dt, bool paused)
{
    (void)dt;
    const KyEntity* entity = OwnerEntity();
    if (paused || entity == nullptr)
        return;
    const int32_t frame = KyGameEntityUtils::GetEntityCurrentFrame(Owner());
    if (frame >= kFirstSweepFrame && frame <= kLastSweepFrame)
    {
        const int32_t k = frame - kFirstSweepFrame;
        const Math::KyVector2 at = KyStateMachineUtils::GetOwnerPosition(Owner());
        Math::KyVector2 hit = at;
        if (KyGameEntityUtils::GetEntityMovieClipObject(Owner()) != nullptr)
        {
            const float edge = KyStateMachineUtils::GetFrontEdge(Owner(), at.x);
            // The hit point climbs half a unit per frame: with the agent at y 20 the first frame
            // hits at 19 and the third at 18. Without a clip the point stays at the agent's
            // position.
            hit = Math::KyVector2(edge - 1.5f * entity->GetScale().x, at.y - 1.0f - 0.5f * float(k));
        }
        KyStringFixed<64> attack("none");
        KyTunableUtils::GetString(Owner(), KyHash::Compute("meleeattackname"), "none", attack);
        // Each sweep runs from the last hit point to the new one, so the path stays joined even if
        // a frame is skipped. A frame that lasts several ticks sweeps again from the point where
        // it already is.
        KyArmoryMessage::RequestMeleeSweepAttack(Owner(), attack.CStr(), m_lastHit, hit, 0.0f, false, 0.0f);
        m_lastHit = hit;
        ++m_sweeps;
    }
    if (AnimationStopped())
        GotoStateNow("idle");
}

void Fbi::StateShieldGuyMeleeAttack::OnExit(const char* next)
{
    (void)next;
    ShieldUp(OwnerEntity(), true);
    // Raising the shield and ending the sweep belong here because a hit may cut the bash short
    // before its animation stops.
    KyArmoryMessage::EndMeleeSweepAttack(Owner(), Owner());
}
