/*
 * Makes a boss's decisions: when to pursue, attack or retreat, against which target and in which
 * direction. On the copy with local authority Tick runs a mode and two timers, passes each choice
 * to the state machine component as a request and publishes it as a few bytes. Other copies feed
 * those bytes through ApplyEvent, which issues the same requests. The state machine calls back for
 * new dig directions, the laser's end and its sweeps. PostInitialize must run first, since it
 * finds the machine, registers the callbacks and reads the tunables. Snapshots carry position,
 * facing and sweep values besides the events.
 */
#include "game/actors/bosses/KyJuicemanAiComponent.h"

#include <bit>
#include <cmath>
#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/physics/KyRayCastRequest.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "game/actors/bosses/KyBossAttackWeights.h"
#include "game/actors/bosses/KyJuicemanStateMachineComponent.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/components/KyLevelQueries.h"
#include "game/components/KyTunableUtils.h"
#include "game/online/KyHealthUtils.h"
#include "game/online/KyLevelRange.h"
#include "game/online/KyCurrentLevelRange.h"

KY_DEFINE_TYPE_RECORD(KyJuicemanAiComponent, KyComponentBase::GetStaticType())

namespace
{
namespace JuicemanAiMsg
{
constexpr uint32_t ApplyStatModifier = KyHash::Compute("ApplyStatModifier");
// Names a stat, not a message: HandleMessage compares it with the stat inside a modifier.
constexpr uint32_t DeltaJumpCount = KyHash::Compute("deltajumpcount");
constexpr uint32_t QueryRetreat = KyHash::Compute("QueryIsBossRetreatEnabled");
constexpr uint32_t ChooseAttack = KyHash::Compute("BossCommon.ChooseAttack");
constexpr uint32_t NotifyAttackSelected = KyHash::Compute("BossCommon.NotifyAttackSelected");
constexpr uint32_t IntendingOnRetreating = KyHash::Compute("BossCommon.BossIntendingOnRetreating");
}  // namespace JuicemanAiMsg

// These four names are the answers ChooseAttack accepts; with another name the boss goes back to
// pursuit.
constexpr uint32_t kAttackDigger = KyHash::Compute("digger");
constexpr uint32_t kAttackDeflect = KyHash::Compute("deflect");
constexpr uint32_t kAttackLaser = KyHash::Compute("laser");
constexpr uint32_t kAttackKnockoutFist = KyHash::Compute("knockoutfist");

// The first landing waits this long before the first pursuit.
constexpr float kLandingWait = 0.5f;
// Digger event: count in bits 0-5, bit 7 set when it follows a laser attack.
constexpr uint8_t kDiggerCountMask = 0x3F;
constexpr uint8_t kDiggerFollowsLaser = 0x80;

// 1 is left and 2 is right. The rules also use 0 for no direction, which an event may not carry.
bool ValidDirection(uint8_t direction) { return direction == 1 || direction == 2; }
// Unlike a direction, a sweep side may be 0.
bool ValidSide(uint8_t side) { return side <= 2; }

// Scales and drops the fraction, then clamps to the 32-bit range so that the cast is always
// defined. Double holds both limits exactly. A NaN leaves fmin as the upper limit, because fmin
// and fmax return the operand that is a number.
int32_t ToFixed(float value)
{
    const double scaled = std::trunc(double(value) * KyJuicemanAiComponent::kFixedScale);
    return int32_t(std::fmax(-2147483648.0, std::fmin(2147483647.0, scaled)));
}
// Reads the bits as signed first, so a negative height survives the trip.
float FromFixed(uint32_t bits) { return float(int32_t(bits)) / KyJuicemanAiComponent::kFixedScale; }

// Writes the lowest byte first whatever the machine's own byte order: 0x01020304 becomes 04 03 02
// 01. ReadU32 is its inverse.
void WriteU32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}
uint32_t ReadU32(const uint8_t* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// Gives the playback a plain function to call; context is the component that Play passes in.
// ApplyEvent's verdict is dropped here.
void ApplyJuicemanEvent(void* context, const uint8_t* data, size_t size)
{
    static_cast<KyJuicemanAiComponent*>(context)->ApplyEvent(data, size);
}

// Draws from the non-deterministic stream, so two copies would not agree on the outcome. Its
// callers run under local authority, and the other copies learn the result from events.
float NonDetUnit() { return KyRandNonDetNumManager::GetInstance()->RandUnit(); }
}  // namespace

KyJuicemanAiComponent::KyJuicemanAiComponent() : KyComponentBase(0) {}

KyJuicemanAiComponent::~KyJuicemanAiComponent() = default;

// The nothrow form returns null when memory runs out, so the caller has to expect that.
KyComponentBase* KyJuicemanAiComponent::Create() { return new (std::nothrow) KyJuicemanAiComponent(); }

KyComponentBase* KyJuicemanAiComponent::Clone(const KyComponentBase* source)
{
    // Its tuning comes from the entity's tunables at PostInitialize.
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// --- rules -------------------------------------------------------------------------------

uint8_t KyJuicemanAiComponent::PursuitDirection(float dx, const Range& pursuitRange, bool probeLeft,
                                                bool probeRight)
{
    // Keeps the boss within a band of distances from its target. With range (5, 10) near is 5 and
    // far is 15: dx -20 gives 1, towards the target, dx -3 gives 2, away from it, and dx -10 gives
    // 0, no change. The right side mirrors this.
    if (std::fabs(dx) <= kSameColumn)
        return 0;
    const float nearDistance = pursuitRange.first;
    // The range is stored as a start and a width, so the far limit is their sum.
    const float farDistance = pursuitRange.first + pursuitRange.second;
    if (dx < 0.0f)
    {
        // A successful probe overrides the band: the boss heads for the target's side even when it
        // is already near enough.
        if (probeLeft || dx < -farDistance)
            return 1;
        return dx > -nearDistance ? 2 : 0;
    }
    if (probeRight || dx > farDistance)
        return 2;
    return dx < nearDistance ? 1 : 0;
}

uint8_t KyJuicemanAiComponent::FacingToward(float dx)
{
    // Within the same column neither side is nearer. The 0 leaves the choice to the caller, which
    // flips a coin.
    if (std::fabs(dx) <= kSameColumn)
        return 0;
    return dx < 0.0f ? 1 : 2;
}

// Picks a whole number from the rounded range, both ends included. Range (1, 2) gives 1 to 3, a
// span of 3; a draw of 7 leaves remainder 1 and the result is 2.
int32_t KyJuicemanAiComponent::IntegerRoll(const Range& range, uint32_t maskedDraw)
{
    int32_t low = int32_t(std::round(range.first));
    int32_t high = int32_t(std::round(range.first + range.second));
    // A negative width puts the end below the start; swapping keeps the span positive.
    if (low > high)
        std::swap(low, high);
    // Computed in 64 bits, because the distance between two 32-bit limits can overflow 32 bits.
    const int64_t span = int64_t(high) - int64_t(low) + 1;
    if (span <= 1)
        return low;
    return int32_t(int64_t(low) + int64_t(maskedDraw % uint64_t(span)));
}

// At least one dig, because ApplyEvent refuses a count of 0, and at most the limit, whatever the
// tunable says.
int32_t KyJuicemanAiComponent::ClampDiggerCount(int32_t count)
{
    return count < 1 ? 1 : (count > kMaxDiggerCount ? kMaxDiggerCount : count);
}

// --- life --------------------------------------------------------------------------------

void KyJuicemanAiComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    m_machine = nullptr;
    if (KyEntity* entity = GetEntity())
        m_machine = entity->GetComponent<KyJuicemanStateMachineComponent>();
    // The callbacks are plain functions, so this is handed over as their context and comes back as
    // self.
    if (m_machine != nullptr)
        m_machine->SetCallbacks(this, &OnDiggerDirection, &OnLaserEnd, &OnSweep);
    ReadTunables();
    m_mode = kModeWaiting;
    // In waiting mode this timer runs only while the boss touches the ground, so a long fall does
    // not use it up.
    m_pursuitTimer = kLandingWait;
    m_checkTimer = 0.0f;
    if (m_machine != nullptr)
        m_machine->RequestIdle(KyGameEntityUtils::GetEntityFacing(m_owner));
}

void KyJuicemanAiComponent::ReadTunables()
{
    auto range = [this](const char* name, Range& out) {
        // Takes a copy of the present value, because out is also the destination; the default
        // stays available as the fallback.
        const Range fallback = out;
        KyTunableUtils::GetVector(m_owner, KyHash::Compute(name), fallback, out);
    };
    range("pursuittime", m_pursuitTime);
    range("pursuitchecktime", m_pursuitCheckTime);
    range("pursuitrange", m_pursuitRange);
    range("diggerattacknum", m_diggerAttackNum);
    range("laserattacknum", m_laserAttackNum);
    const float chance = m_laserDigChance;
    KyTunableUtils::GetScalar(m_owner, KyHash::Compute("laserattackdigchance"), chance, m_laserDigChance);
}

// Watches for jump-count modifiers and keeps a running sum, which JumpProbe reads.
int32_t KyJuicemanAiComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == JuicemanAiMsg::ApplyStatModifier)
    {
        const KyStatModifier* modifier = message.GetPointerArgument<KyStatModifier>();
        // A non-finite amount is skipped, since converting it to an integer is undefined.
        if (modifier != nullptr && modifier->stat == JuicemanAiMsg::DeltaJumpCount &&
            std::isfinite(modifier->GetFloat()))
        {
            // The fraction is dropped, so 1.9 counts as 1. The result flag tells adding from
            // removing, and as both truncate alike, a removal of the same amount cancels its
            // addition exactly.
            const int32_t value = int32_t(modifier->GetFloat());
            m_extraJumps += message.GetResult<bool>() ? value : -value;
        }
        // Other components take their share of the same modifier.
        return kMsgResultNotHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

void KyJuicemanAiComponent::Tick(float dt)
{
    if (GetEntity() == nullptr)
        return;
    // Authority is asked for on each tick, so a copy that gains or loses it switches between
    // deciding and replaying by itself.
    if (KyStateMachineUtils::OwnerHasLocalAuthority(*this))
        UpdatePursuit(dt);
    else
        Play();
}

float KyJuicemanAiComponent::Roll(const Range& range) const
{
    KyRandomRange r{range.first, range.second};
    return KyRandNonDetNumManager::RandomRange(r, "KyJuicemanAiComponent::Roll");
}

float KyJuicemanAiComponent::OwnerX() const
{
    const KyEntity* entity = GetEntity();
    return entity != nullptr ? entity->GetPosition().x : 0.0f;
}

// The argument doubles as the answer. It starts as false, so retreat counts as disabled when no
// handler changes it.
bool KyJuicemanAiComponent::IsRetreatEnabled()
{
    KyEntityMessage query(JuicemanAiMsg::QueryRetreat);
    query.SetArgument(false);
    SendMsgToEntity(query);
    return query.GetArgument<bool>();
}

// One step of the mode machine, run with local authority only. Waiting leads to pursuit, pursuit
// to an attack, and a finished attack through Leave back to pursuit, or to a retreat when that is
// enabled.
void KyJuicemanAiComponent::UpdatePursuit(float dt)
{
    if (!KyHealthUtils::IsAlive(m_owner))
        return;
    switch (m_mode)
    {
    case kModeWaiting:
        if (!KyGameEntityUtils::HasGroundContact(m_owner))
            return;
        m_pursuitTimer -= dt;
        if (m_pursuitTimer <= 0.0f)
            Leave();
        return;
    case kModePursuit:
    {
        m_pursuitTimer -= dt;
        // The end of the pursuit comes before the direction check, so no new run is requested on
        // the tick that chooses an attack.
        if (m_pursuitTimer <= 0.0f)
        {
            ChooseAttack();
            return;
        }
        m_checkTimer -= dt;
        // The check timer keeps falling during a jump, so a check that came due in the air happens
        // on the first tick after it.
        if (m_checkTimer > 0.0f || (m_machine != nullptr && m_machine->IsJumping()))
            return;
        const uint8_t direction = CurrentPursuitDirection();
        // The check timer is not rolled again here, so with no direction to take the boss looks
        // again on the next tick.
        if (direction == 0)
            return;
        m_checkTimer = Roll(m_pursuitCheckTime);
        if (m_machine != nullptr)
            m_machine->RequestRun(direction, false);
        const uint8_t payload[2] = {kEventRun, direction};
        Publish(payload, sizeof(payload));
        return;
    }
    // Nothing in this function leaves the retreat.
    case kModeRetreat:
        return;
    case kModeDigger:
    case kModeLaser:
        // Digging and the laser can be broken off for a retreat while still running. Deflect and
        // the knockout fist go straight to the default case and are played out first.
        if (IsRetreatEnabled())
        {
            StartRetreat();
            return;
        }
        [[fallthrough]];
    default:
        // The pending request matters as much as the running attack: one that was just requested
        // may not have begun, and without this test the mode would be left before it does.
        if (m_machine != nullptr && (m_machine->IsAttackInProgress() || m_machine->HasPendingRequest()))
            return;
        Leave();
        return;
    }
}

// The common way out of waiting and of a finished attack; retreat takes precedence over a new
// pursuit.
void KyJuicemanAiComponent::Leave()
{
    if (IsRetreatEnabled())
        StartRetreat();
    else
        SetPursuit();
}

uint8_t KyJuicemanAiComponent::CoinFlipDirection() const { return NonDetUnit() < 0.5f ? 2 : 1; }

// Looks for a wall past the target, at 1.5 units above the boss's own height, as y grows downward.
// Without extra jumps the boss could not use one, so no ray is cast. A floor's normal (0, -1)
// fails the -0.25 test, while a wall's (1, 0) passes.
bool KyJuicemanAiComponent::JumpProbe(float targetX, float ownY, float reach) const
{
    if (m_extraJumps <= 0)
        return false;
    KyRayCastRequest ray;
    const Math::KyVector2 from(targetX, ownY - 1.5f);
    const Math::KyVector2 to(targetX + reach, ownY - 1.5f);
    // A hit whose surface faces sideways rather than up (a wall to jump).
    return ray.Cast(1, 128, from, to) && ray.m_hitNormal.y > -0.25f;
}

// Gathers the inputs for PursuitDirection. Without a boss or a target the answer is 0.
uint8_t KyJuicemanAiComponent::CurrentPursuitDirection()
{
    const KyEntity* own = GetEntity();
    const KyEntity* target = m_target.Get();
    if (own == nullptr || target == nullptr)
        return 0;
    const float dx = target->GetPosition().x - own->GetPosition().x;
    const float reach = m_pursuitRange.first + m_pursuitRange.second;
    // The reach is signed so that the ray continues past the target, away from the boss. Only the
    // side the target is on gets probed, so at most one of the two probes can be true.
    const bool probeLeft = dx < 0.0f && JumpProbe(target->GetPosition().x, own->GetPosition().y, -reach);
    const bool probeRight = dx > 0.0f && JumpProbe(target->GetPosition().x, own->GetPosition().y, reach);
    return PursuitDirection(dx, m_pursuitRange, probeLeft, probeRight);
}

// Starts a pursuit with freshly rolled timers and a newly chosen target.
void KyJuicemanAiComponent::SetPursuit()
{
    m_pursuitTimer = Roll(m_pursuitTime);
    m_checkTimer = Roll(m_pursuitCheckTime);
    m_mode = kModePursuit;
    // Has to come before the direction is worked out, since CurrentPursuitDirection reads
    // m_target.
    KyGameEntityUtils::ChooseFbiTarget(m_target);
    uint8_t direction = CurrentPursuitDirection();
    // A pursuit always starts with a run, even when the distance is already right. Later checks in
    // UpdatePursuit let a 0 pass without a new request.
    if (direction == 0)
        direction = CoinFlipDirection();
    if (m_machine != nullptr)
        m_machine->RequestRun(direction, false);
    const uint8_t payload[2] = {kEventRun, direction};
    Publish(payload, sizeof(payload));
}

// Asks the entity's other components for an attack, starts the one they name and then announces
// the choice. The same selection struct travels with both messages by address, so it is valid only
// during these calls.
void KyJuicemanAiComponent::ChooseAttack()
{
    if (IsRetreatEnabled())
    {
        StartRetreat();
        return;
    }
    KyBossAttackSelectionStruct selection;
    selection.desperationAllowed = true;
    const KyEntity* own = GetEntity();
    float dx = 0.0f;
    // The sign of the x scale is the way the boss faces. With the target at dx -4 and scale -1 the
    // product is 4, so it is in front; with scale 1 it is behind.
    if (selection.MeasureTarget(own, m_target.Get(), dx))
        selection.targetInFront = dx * own->GetScale().x >= 0.0f;
    KyEntityMessage choose(JuicemanAiMsg::ChooseAttack);
    choose.SetArgument(&selection);
    choose.SetResult(KyHash());
    const int32_t answer = SendMsgToEntity(choose);
    const uint32_t name = choose.GetResult<KyHash>().GetValue();
    // Takes both a handled message and a known name. Otherwise a new pursuit begins, whose timer
    // leads back here later.
    if (answer != kMsgResultHandled ||
        (name != kAttackDigger && name != kAttackDeflect && name != kAttackLaser && name != kAttackKnockoutFist))
    {
        SetPursuit();
        return;
    }
    if (name == kAttackDigger)
        StartDigger(false);
    else if (name == kAttackDeflect)
        StartDeflect();
    else if (name == kAttackLaser)
        StartLaser();
    else
        StartKnockoutFist();
    // Sent after the attack has been started, so the mode and the request are already in place for
    // the listeners.
    KyEntityMessage notify(JuicemanAiMsg::NotifyAttackSelected);
    notify.SetArgument(&selection);
    notify.SetResult(KyHash::FromValue(name));
    SendMsgToEntity(notify);
}

// Towards the target, or a coin flip when there is none or it stands in the same column. The
// result is 1 or 2, which ApplyEvent requires of an attack event.
uint8_t KyJuicemanAiComponent::AttackDirection()
{
    const KyEntity* target = m_target.Get();
    const uint8_t facing = target != nullptr ? FacingToward(target->GetPosition().x - OwnerX()) : 0;
    return facing != 0 ? facing : CoinFlipDirection();
}

// The retreat runs to the right, so its event needs no direction byte; ApplyEvent issues the same
// request on its own. The closing message goes out from here and not from the replay.
void KyJuicemanAiComponent::StartRetreat()
{
    m_mode = kModeRetreat;
    m_pursuitTimer = m_checkTimer = 0.0f;
    if (m_machine != nullptr)
        m_machine->RequestRun(2, true);
    const uint8_t payload[1] = {kEventRetreat};
    Publish(payload, sizeof(payload));
    KyEntityMessage intending(JuicemanAiMsg::IntendingOnRetreating);
    SendMsgToEntity(intending);
}

// Started by ChooseAttack, or by OnLaserEnd as a follow-up. The direction and count are settled
// once here and sent along, so the other copies draw nothing themselves.
void KyJuicemanAiComponent::StartDigger(bool followsLaser)
{
    m_mode = kModeDigger;
    m_pursuitTimer = m_checkTimer = 0.0f;
    KyGameEntityUtils::ChooseFbiTarget(m_target);
    const uint8_t direction = AttackDirection();
    const int32_t count =
        ClampDiggerCount(IntegerRoll(m_diggerAttackNum, KyRandNonDetNumManager::GetInstance()->Draw()));
    if (m_machine != nullptr)
        m_machine->RequestDigger(direction, count, followsLaser);
    // The count and the flag share the last byte: 3 digs after a laser become 3 | 0x80, which is
    // 0x83.
    const uint8_t payload[3] = {kEventDigger, direction,
                                uint8_t((count & kDiggerCountMask) | (followsLaser ? kDiggerFollowsLaser : 0))};
    Publish(payload, sizeof(payload));
}

void KyJuicemanAiComponent::StartDeflect()
{
    m_mode = kModeDeflect;
    m_pursuitTimer = m_checkTimer = 0.0f;
    KyGameEntityUtils::ChooseFbiTarget(m_target);
    const uint8_t direction = AttackDirection();
    if (m_machine != nullptr)
        m_machine->RequestDeflect(direction);
    const uint8_t payload[2] = {kEventDeflect, direction};
    Publish(payload, sizeof(payload));
}

void KyJuicemanAiComponent::StartLaser()
{
    m_mode = kModeLaser;
    m_pursuitTimer = m_checkTimer = 0.0f;
    KyGameEntityUtils::ChooseFbiTarget(m_target);
    const uint8_t direction = AttackDirection();
    int32_t passes = IntegerRoll(m_laserAttackNum, KyRandNonDetNumManager::GetInstance()->Draw());
    // At least one pass, because ApplyEvent refuses a laser event with 0.
    passes = passes < 1 ? 1 : (passes > kMaxLaserPasses ? kMaxLaserPasses : passes);
    if (m_machine != nullptr)
        m_machine->RequestLaser(direction, passes);
    const uint8_t payload[3] = {kEventLaser, direction, uint8_t(passes)};
    Publish(payload, sizeof(payload));
}

// Keeps the target of the pursuit, unlike the other three attacks, which choose a new one before
// aiming.
void KyJuicemanAiComponent::StartKnockoutFist()
{
    m_mode = kModeKnockoutFist;
    m_pursuitTimer = m_checkTimer = 0.0f;
    const uint8_t direction = AttackDirection();
    if (m_machine != nullptr)
        m_machine->RequestKnockoutFist(direction);
    const uint8_t payload[2] = {kEventKnockoutFist, direction};
    Publish(payload, sizeof(payload));
}

// --- callbacks of the state machine ----------------------------------------------------------

void KyJuicemanAiComponent::OnDiggerDirection(void* self)
{
    auto* ai = static_cast<KyJuicemanAiComponent*>(self);
    if (!KyStateMachineUtils::OwnerHasLocalAuthority(*ai))
        return;
    KyGameEntityUtils::ChooseFbiTarget(ai->m_target);
    const uint8_t direction = ai->AttackDirection();
    if (ai->m_machine != nullptr)
        ai->m_machine->SetDiggerDirection(direction);
    const uint8_t payload[2] = {kEventDiggerDirection, direction};
    ai->Publish(payload, sizeof(payload));
}

void KyJuicemanAiComponent::OnLaserEnd(void* self)
{
    auto* ai = static_cast<KyJuicemanAiComponent*>(self);
    if (!KyStateMachineUtils::OwnerHasLocalAuthority(*ai))
        return;
    // The chance is a percentage: at 25, draws below 0.25 lead on to a dig. At 0 or less the first
    // test fails and nothing is drawn.
    if (ai->m_laserDigChance > 0.0f && ai->m_laserDigChance > NonDetUnit() * 100.0f)
        ai->StartDigger(true);
}

void KyJuicemanAiComponent::OnSweep(void* self, uint8_t side, float height)
{
    auto* ai = static_cast<KyJuicemanAiComponent*>(self);
    if (!KyStateMachineUtils::OwnerHasLocalAuthority(*ai))
        return;
    // Six bytes: the kind, the side and the height as four fixed-point bytes. The kind and side
    // are set here, the rest start at zero and are filled next.
    uint8_t payload[6] = {kEventSweep, side};
    WriteU32(payload + 2, uint32_t(ToFixed(height)));
    ai->Publish(payload, sizeof(payload));
}

// --- replication -----------------------------------------------------------------------------

void KyJuicemanAiComponent::Publish(const uint8_t* payload, size_t size)
{
    // Counts only the updates that were really sent.
    if (KyStateMachineUtils::SendNetUpdate(*this, payload, size))
        ++m_eventsSent;
}

// The replaying side of Tick. Without a net channel there is nothing to replay and the copy keeps
// its present state.
void KyJuicemanAiComponent::Play()
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (channel == nullptr)
        return;
    // Paced by this copy's own ticks, so that each of the host's states
    // between two commands runs here too (see KyBossPacedPlayback).
    m_playback.Tick(*channel, m_owner, uint8_t(GetSerial() & 0xFF), m_machine != nullptr && m_machine->WaitsForRequest(),
                    &ApplyJuicemanEvent, this);
    // Follows the playback step, so it sees the frame that was just played and any request that
    // step produced.
    if (m_machine != nullptr)
        m_machine->GetRemoteDeath().FollowPlayedFrame(m_playback.GetPlayedFrame(), m_machine->HasPendingRequest());
}

bool KyJuicemanAiComponent::ApplyEvent(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < 1)
        return false;
    // Bytes past the payload read as 0 and are then refused as out of range.
    auto byte = [data, size](size_t index) { return index < size ? data[index] : uint8_t(0); };
    const uint8_t kind = data[0];
    const uint8_t direction = byte(1);
    const bool needsDirection = kind == kEventRun || kind == kEventDigger || kind == kEventDiggerDirection ||
                                kind == kEventDeflect || kind == kEventLaser || kind == kEventKnockoutFist;
    // Checked before anything is changed, so a refused event leaves the mode, the timers and the
    // machine alone. A payload cut short reads direction 0 and fails here too.
    if (needsDirection && !ValidDirection(direction))
        return false;
    // Stays at -1 for events that only adjust a running attack, the dig direction and the sweep;
    // these leave mode and timers as they are.
    int32_t mode = -1;
    switch (kind)
    {
    case kEventRun:
        mode = kModePursuit;
        if (m_machine != nullptr)
        {
            // From an attack the host pursues only once its attack has ended
            // and it stood idle.
            if (m_mode >= kModeDigger && m_mode <= kModeKnockoutFist && m_machine->IsAttackInProgress())
                m_machine->GoIdleBeforeNextRequest();
            m_machine->RequestRun(direction, false);
        }
        break;
    case kEventRetreat:
        mode = kModeRetreat;
        if (m_machine != nullptr)
            m_machine->RequestRun(2, true);
        break;
    case kEventDigger:
    {
        const int32_t count = byte(2) & kDiggerCountMask;
        // A payload without its third byte reads as count 0 and ends here, as does one with just
        // the laser flag set.
        if (count < 1)
            return false;
        mode = kModeDigger;
        if (m_machine != nullptr)
            m_machine->RequestDigger(direction, count, (byte(2) & kDiggerFollowsLaser) != 0);
        break;
    }
    case kEventDiggerDirection:
        if (m_machine != nullptr)
            m_machine->SetDiggerDirection(direction);
        break;
    case kEventDeflect:
        mode = kModeDeflect;
        if (m_machine != nullptr)
            m_machine->RequestDeflect(direction);
        break;
    case kEventLaser:
        if (byte(2) < 1)
            return false;
        mode = kModeLaser;
        if (m_machine != nullptr)
            m_machine->RequestLaser(direction, byte(2));
        break;
    case kEventSweep:
    {
        // The size has to be tested here, because ReadU32 takes bytes 2 to 5 straight from data
        // and not through the guarded reader.
        if (size < 6 || !ValidSide(byte(1)))
            return false;
        const float height = FromFixed(ReadU32(data + 2));
        if (m_machine != nullptr)
            m_machine->SetLaserSweepValues(byte(1), 0, height);
        break;
    }
    case kEventKnockoutFist:
        mode = kModeKnockoutFist;
        if (m_machine != nullptr)
            m_machine->RequestKnockoutFist(direction);
        break;
    default:
        return false;
    }
    if (mode >= 0)
    {
        // Keeps the mode in step with the sender's. Should this copy gain authority, UpdatePursuit
        // goes on from this mode, with one second left if it is a pursuit.
        m_mode = mode;
        m_pursuitTimer = 1.0f;
        m_checkTimer = 0.0f;
    }
    ++m_eventsPlayed;
    return true;
}

// Writes 14 bytes: serial, flags, x, y and sweep height. It writes nothing unless serial, entity
// and machine are all there.
bool KyJuicemanAiComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    (void)mode;
    const KyEntity* entity = GetEntity();
    if (GetSerial() == 0 || entity == nullptr || m_machine == nullptr)
        return false;
    const KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>();
    // Bits 0-1 hold the facing, 2-3 the sweep side, 4 the ground contact and 5 the sweep flag.
    // Facing 2, side 1 and on the ground give 2 | 4 | 0x10, which is 0x16.
    uint8_t flags = uint8_t(m_machine->GetFacing() & 0x3);
    flags |= uint8_t((m_machine->GetSweepSide() & 0x3) << 2);
    // A boss without a collision component counts as standing on the ground.
    flags |= collision == nullptr || collision->IsOnGround() ? 0x10 : 0;
    flags |= m_machine->GetSweepFlag() != 0 ? 0x20 : 0;
    stream.WriteU8(uint8_t(GetSerial() & 0xFF));
    stream.WriteU8(flags);
    // The position travels as raw float bits and arrives unchanged, while the height is rounded to
    // fixed point as in the sweep event.
    stream.WriteU32(std::bit_cast<uint32_t>(entity->GetPosition().x));
    stream.WriteU32(std::bit_cast<uint32_t>(entity->GetPosition().y));
    stream.WriteU32(uint32_t(ToFixed(m_machine->GetSweepHeight())));
    return true;
}

bool KyJuicemanAiComponent::FromSnapshot(KyInputStream& stream)
{
    // Reading starts at the flags, so the serial byte must already be off the stream. All fields
    // are read before the first check, so even a refused snapshot leaves the stream behind this
    // record.
    const uint8_t flags = stream.ReadU8();
    float x = std::bit_cast<float>(stream.ReadU32());
    const float y = std::bit_cast<float>(stream.ReadU32());
    const float height = FromFixed(stream.ReadU32());
    const KyEntity* entity = GetEntity();
    if (entity == nullptr || entity->GetAuthorityState() != kEntityAuthorityRemote || m_machine == nullptr)
        return false;
    // Numbers from a peer steer the boss: finite and within reach, or nothing is taken.
    if (!KyLevelUtils::IsWithinLevelBounds(x, y))
        return false;
    const uint8_t facing = flags & 0x3;
    const uint8_t side = (flags >> 2) & 0x3;
    // Two bits can hold 3, which is neither a facing nor a side.
    if (facing > 2 || side > 2)
        return false;
    // Brings x into the level's range when that range has a width; y is left as it came.
    if (const KyLevelRange* range = KyLevelUtils::GetLevelRange(); range != nullptr && range->m_right > range->m_left)
        x = KyMathUtils::Wrap(x, range->m_left, range->m_right);
    // A waiting request brings its own direction, so the snapshot's facing is not applied over it.
    if (!m_machine->HasPendingRequest())
        m_machine->SetFacing(facing);
    m_machine->SetNetworkTarget(Math::KyVector2(x, y), (flags & 0x10) != 0);
    m_machine->SetLaserSweepValues(side, (flags & 0x20) != 0 ? 1 : 0, height);
    return true;
}
