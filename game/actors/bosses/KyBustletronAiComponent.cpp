/*
 * Runs the boss as a small mode machine on the copy that holds authority and replays its decisions
 * elsewhere. Tick counts down the timers of the current mode; when they run out, ChooseNextAttack
 * or a Set...State method picks the next mode, hands a request to m_machine and publishes the same
 * request as a short byte payload. On a remote copy Tick goes to PlayRemoteEvents instead, which
 * feeds those payloads to ApplyEvent and so to the same machine requests. The payload layouts in
 * the Set and Update methods and the byte offsets in ApplyEvent therefore have to change together.
 * Throughout, sides and moves are coded 0 for none, 1 toward negative x and 2 toward positive x.
 */
#include "game/actors/bosses/KyBustletronAiComponent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyOutputStream.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyBossAttackWeights.h"
#include "game/actors/bosses/KyBustletronStateMachineComponent.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/components/KyLevelQueries.h"
#include "game/actors/bosses/KyBosses_local.h"
#include "game/online/KyHealthUtils.h"
#include "game/online/KyLevelRange.h"

KY_DEFINE_TYPE_RECORD(KyBustletronAiComponent, KyComponentBase::GetStaticType())

// Named rather than anonymous: the unity build joins this file with the
// other bosses' sources.
namespace BustletronAiLocal
{
using Ai = KyBustletronAiComponent;

// These ids are hashes of the spelling, so a changed letter gives no build error; the message
// merely finds no taker. MustRetreat then answers false, and ChooseNextAttack falls back to
// pursuit.
constexpr uint32_t kMsgQueryRetreat = KyHash::Compute("QueryIsBossRetreatEnabled");
constexpr uint32_t kMsgChooseAttack = KyHash::Compute("BossCommon.ChooseAttack");
constexpr uint32_t kMsgNotifyAttack = KyHash::Compute("BossCommon.NotifyAttackSelected");
constexpr uint32_t kMsgIntendRetreat = KyHash::Compute("BossCommon.BossIntendingOnRetreating");
// Half-width of the dead band around the boss. Without it a target straight above, drifting
// between -0.1 and +0.1, would turn the boss round at each check.
constexpr float kLevelDistance = 0.125f;
// A raise time from a peer beyond this is refused (the host rolls a few seconds).
constexpr int32_t kMaxRaiseQuanta = 60 * 256;

// Maps one draw to 0 to 1 with both ends possible, since the masked draw can equal the mask. The
// division is done in double because a float can't hold every 32-bit integer exactly.
float Unit(KyRandNumGenerator<KyRandomSeed>& random)
{
    const uint32_t mask = random.GetMask();
    return float(double(random.Draw() & mask) / double(mask));
}

// Accepts the three side codes 0, 1 and 2. It lets 0 through, so a caller that needs a real side
// has to test for that itself.
bool ValidCode(uint8_t value) { return value <= 2; }

// Reads the low byte first, the order in which the gun mode payloads store the hash. It has no
// bounds check: the caller must have made sure of four bytes.
uint32_t ReadU32(const uint8_t* data)
{
    return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
}

// Plain-function adapter for the playback, whose context is the component passed along in
// PlayRemoteEvents. The result of ApplyEvent is dropped, so a refused event simply has no effect.
void ApplyBustletronEvent(void* context, const uint8_t* data, size_t size)
{
    static_cast<Ai*>(context)->ApplyEvent(data, size);
}
}  // namespace BustletronAiLocal

KyBustletronAiComponent::KyBustletronAiComponent() : KyComponentBase(0) {}

KyBustletronAiComponent::~KyBustletronAiComponent() = default;

// Gives null when the allocation fails, as the nothrow form raises no exception.
KyComponentBase* KyBustletronAiComponent::Create() { return new (std::nothrow) KyBustletronAiComponent(); }

KyComponentBase* KyBustletronAiComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// --- rules -------------------------------------------------------------------------------

KyBustletronAiComponent::MoveCommand KyBustletronAiComponent::MoveFor(float dx, bool haveTarget, float nearDistance,
                                                                      float farDistance, uint8_t facing)
{
    // No target and a level target look alike here: the boss stands still and keeps its facing.
    if (!haveTarget || std::fabs(dx) <= BustletronAiLocal::kLevelDistance)
        return {0, facing};
    // With near 2 and far 4, a dx of -5 gives move 1 (close in), -1 gives move 2 (back off) and -3
    // gives 0 (hold). The facing is 1 in all three, so the boss backs away while still looking at
    // the target.
    if (dx < 0.0f)
        return {uint8_t(dx < -farDistance ? 1 : (dx > -nearDistance ? 2 : 0)), 1};
    return {uint8_t(dx > farDistance ? 2 : (dx < nearDistance ? 1 : 0)), 2};
}

// With base 2, spread 3 and draw 10, the extra is 10 mod 4 = 2 and the count is 4. A spread of 0
// or less skips the modulo, which also keeps a spread of -1 from dividing by zero. The clamp makes
// the count fit the single byte it gets in the event.
int32_t KyBustletronAiComponent::SpinTopCount(const Range& range, uint32_t draw)
{
    const int32_t spread = int32_t(range.spread);
    const int32_t extra = spread + 1 > 1 ? int32_t(draw % uint32_t(spread + 1)) : 0;
    return std::clamp(int32_t(range.base) + extra, 0, kMaxSpinTopCount);
}

// Rounds the two ends, not the spread, so the range covers the whole numbers nearest to both. For
// 1.4 and 1.2 the ends 1.4 and 2.6 become 1 and 3, giving base 1 and spread 2, where rounding the
// spread alone would give 1. A negative second value just swaps the ends.
KyBustletronAiComponent::Range KyBustletronAiComponent::IntegerRange(float first, float second)
{
    const float lo = std::round(first);
    const float hi = std::round(first + second);
    return {std::min(lo, hi), std::fabs(hi - lo)};
}

int16_t KyBustletronAiComponent::QuantiseRaiseTime(float seconds)
{
    // 0.7 s becomes 179.2 and is cut to 179, which reads back as about 0.699 s. The clamp comes
    // before the cast because converting an out-of-range float to an integer is undefined.
    const float q = std::trunc(seconds * 256.0f);
    return int16_t(std::clamp(q, -32768.0f, 32767.0f));
}

void KyBustletronAiComponent::ReadTunables()
{
    const KyEntityHandle& self = m_owner;
    // Starts from the range already held, so the defaults in Tunables are what goes into the
    // lookup.
    auto read = [&self](const char* name, Range& range) {
        std::pair<float, float> value(range.base, range.spread);
        KyTunableUtils::GetVector(self, KyHash::Compute(name), value, value);
        range = {value.first, value.second};
    };
    Tunables& t = m_tunables;
    read("pursuittime", t.pursuitTime);
    read("pursuitchecktime", t.pursuitCheckTime);
    read("pursuitrange", t.pursuitRange);
    read("spintopraisetime", t.spinTopRaiseTime);
    read("gunmodetime", t.gunModeTime);
    read("gunmodechecktime", t.gunModeCheckTime);
    read("gunmoderange", t.gunModeRange);
    // The count goes through a local so that it is ordered before the read and made whole after
    // it. A held base of 2 with spread -1 goes in as base 1, spread 1.
    Range count{std::min(t.spinTopCount.base, t.spinTopCount.base + t.spinTopCount.spread), std::fabs(t.spinTopCount.spread)};
    read("spintopcount", count);
    t.spinTopCount = IntegerRange(count.base, count.spread);
}

// Uniform roll for the timers. The negated test sends a zero, negative or NaN spread to the plain
// base, without using up a draw.
float KyBustletronAiComponent::Roll(const Range& range) const
{
    if (!(range.spread > 0.0f))
        return range.base;
    return range.base + range.spread * BustletronAiLocal::Unit(*KyRandNonDetNumManager::GetInstance());
}

// --- life cycle --------------------------------------------------------------------------

void KyBustletronAiComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    if (const KyEntity* entity = GetEntity())
        m_machine = entity->GetComponent<KyBustletronStateMachineComponent>();
    // The machine keeps a raw pointer to this component for its callback, so RemoveEntity has to
    // take it back.
    if (m_machine != nullptr)
        m_machine->SetEventCallback(this, &KyBustletronAiComponent::OnStateMachineEvent);
    ReadTunables();
    // The opening wait of half a second. Tick counts it down only while the owner's collision flag
    // is set, so it can last longer.
    SetTimers(kModeStart, 0.5f, 0.0f);
    if (m_machine != nullptr)
        m_machine->RequestFacing(KyGameEntityUtils::GetEntityFacing(m_owner));
}

void KyBustletronAiComponent::RemoveEntity()
{
    // Clear the callback while the pointer is still held; afterwards the machine could call into a
    // component that has lost its entity.
    if (m_machine != nullptr)
        m_machine->SetEventCallback(nullptr, nullptr);
    m_machine = nullptr;
    KyComponentBase::RemoveEntity();
}

// Sets the mode and both timers in one go, so that no mode starts on time left over from the one
// before.
void KyBustletronAiComponent::SetTimers(int32_t mode, float decision, float check)
{
    m_mode = mode;
    m_decisionTimer = decision;
    m_checkTimer = check;
}

void KyBustletronAiComponent::Tick(float dt)
{
    const KyEntity* entity = GetEntity();
    // A missing entity takes this path too; PlayRemoteEvents checks for it again and does nothing.
    if (entity == nullptr || entity->GetAuthorityState() == kEntityAuthorityRemote)
    {
        PlayRemoteEvents();
        return;
    }
    if (!KyHealthUtils::IsAlive(m_owner))
        return;
    switch (m_mode)
    {
    case kModePursuit:
        UpdatePursuitState(dt);
        break;
    // Nothing here leaves retreat: once the authority copy has entered it, its ticks make no
    // further decisions.
    case kModeRetreat:
        break;
    case kModeGunMode:
        UpdateGunModeState(dt);
        break;
    // These attacks have no timer and last as long as the machine is busy. A pending request
    // counts as busy, or the mode could fall back to pursuit before the attack had begun.
    case kModeSpinTop:
    case kModeDash:
        if (MustRetreat())
            SetRetreatState();
        else if (m_machine == nullptr || !(m_machine->IsAttackInProgress() || m_machine->HasPendingRequest()))
            SetPursuitState();
        break;
    default:
        if (!KyGameEntityUtils::IsCollisionFlagSet(m_owner))
            break;
        m_decisionTimer -= dt;
        if (m_decisionTimer <= 0.0f)
        {
            if (MustRetreat())
                SetRetreatState();
            else
                SetPursuitState();
        }
        break;
    }
}

// The argument carries both the question and the answer. It is set to false first, so if no
// receiver changes it the boss stays. Gun mode, spin top and dash ask on each tick, pursuit only
// when its decision timer runs out.
bool KyBustletronAiComponent::MustRetreat()
{
    KyEntityMessage query(BustletronAiLocal::kMsgQueryRetreat);
    query.SetArgument(false);
    SendMsgToEntity(query);
    return query.GetArgument<bool>();
}

// Returns 0 both for a missing entity or target and for one at the same x, so callers that must
// tell these apart test the target themselves.
float KyBustletronAiComponent::TargetDx() const
{
    const KyEntity* own = GetEntity();
    const KyEntity* target = m_target.Get();
    return own != nullptr && target != nullptr ? target->GetPosition().x - own->GetPosition().x : 0.0f;
}

KyBustletronAiComponent::MoveCommand KyBustletronAiComponent::GetMoveCommand(float nearDistance, float farDistance) const
{
    const bool have = GetEntity() != nullptr && m_target.Get() != nullptr;
    return MoveFor(TargetDx(), have, nearDistance, farDistance, KyGameEntityUtils::GetEntityFacing(m_owner));
}

// 0 stands for no target as well as for a level one. SetDashState can't use that and picks a side
// at random instead.
uint8_t KyBustletronAiComponent::GetTargetSide() const
{
    const float dx = TargetDx();
    if (GetEntity() == nullptr || m_target.Get() == nullptr || std::fabs(dx) <= BustletronAiLocal::kLevelDistance)
        return 0;
    return dx < 0.0f ? 1 : 2;
}

// --- decisions ---------------------------------------------------------------------------

void KyBustletronAiComponent::ChooseNextAttack()
{
    // Retreat is asked about before an attack is chosen, so no attack is started or announced on
    // the way out.
    if (MustRetreat())
    {
        SetRetreatState();
        return;
    }
    KyBossAttackSelectionStruct selection;
    selection.desperationAllowed = true;
    const KyEntity* own = GetEntity();
    // The sign of dx times the sign of the x scale tells whether the boss looks at the target: dx
    // -3, distance 3 and scale -1 give +1, so it is in front. The distance test avoids dividing by
    // zero.
    if (float dx = 0.0f; selection.MeasureTarget(own, m_target.Get(), dx))
        selection.targetInFront = selection.distance > 0.0f && dx / selection.distance * own->GetScale().x >= 0.0f;
    // The handler gets a pointer to the local selection, and the notification below passes the
    // same one, so what it holds by then goes along with the chosen attack.
    KyEntityMessage choose(BustletronAiLocal::kMsgChooseAttack);
    choose.SetArgument(&selection);
    choose.SetResult(KyHash());
    // With no component to answer, the boss goes back to pursuit and tries again when the next
    // decision timer ends.
    if (SendMsgToEntity(choose) != kMsgResultHandled)
    {
        SetPursuitState();
        return;
    }
    const KyHash attack = choose.GetResult<KyHash>();
    if (attack == KyHash("spintop"))
        SetSpinTopState();
    else if (attack == KyHash("gunattackalpha") || attack == KyHash("gunattackbravo") ||
             attack == KyHash("gunattackcharlie"))
        SetGunModeState(attack);
    else if (attack == KyHash("dash"))
        SetDashState();
    else
    {
        // An unknown attack name, or the empty result set above, returns here and skips the
        // notification, so only the attacks named above are reported as selected.
        SetPursuitState();
        return;
    }
    KyEntityMessage notify(BustletronAiLocal::kMsgNotifyAttack);
    notify.SetArgument(&selection);
    notify.SetResult(attack);
    SendMsgToEntity(notify);
}

void KyBustletronAiComponent::SetPursuitState()
{
    SetTimers(kModePursuit, Roll(m_tunables.pursuitTime), Roll(m_tunables.pursuitCheckTime));
    // The target has to be picked before GetMoveCommand measures the distance to it.
    // UpdatePursuitState keeps it, and ChooseNextAttack judges the attack by it.
    KyGameEntityUtils::ChooseFbiTarget(m_target);
    const Range& range = m_tunables.pursuitRange;
    // The tunable holds the near distance and the width of the band, so the default of 2 and 2
    // means near 2 and far 4.
    const MoveCommand command = GetMoveCommand(range.base, range.base + range.spread);
    if (m_machine != nullptr)
        m_machine->RequestMove(command.move, command.facing, 0);
    const uint8_t payload[3] = {kEventMove, command.move, command.facing};
    Publish(payload, sizeof(payload));
}

void KyBustletronAiComponent::UpdatePursuitState(float dt)
{
    // The decision timer goes first: when both timers end on the same tick, the attack wins and no
    // further move is sent.
    m_decisionTimer -= dt;
    if (m_decisionTimer <= 0.0f)
    {
        ChooseNextAttack();
        return;
    }
    m_checkTimer -= dt;
    // The check timer keeps falling during a jump, so an overdue check goes out on the first tick
    // after it.
    if (m_checkTimer > 0.0f || (m_machine != nullptr && m_machine->IsJumping()))
        return;
    const Range& range = m_tunables.pursuitRange;
    const MoveCommand command = GetMoveCommand(range.base, range.base + range.spread);
    m_checkTimer = Roll(m_tunables.pursuitCheckTime);
    if (m_machine != nullptr)
        m_machine->RequestMove(command.move, command.facing, 0);
    const uint8_t payload[3] = {kEventMove, command.move, command.facing};
    Publish(payload, sizeof(payload));
}

void KyBustletronAiComponent::SetGunModeState(KyHash gunAttack)
{
    SetTimers(kModeGunMode, Roll(m_tunables.gunModeTime), Roll(m_tunables.gunModeCheckTime));
    KyGameEntityUtils::ChooseFbiTarget(m_target);
    // Kept because UpdateGunModeState sends the attack again with each new move.
    m_gunAttack = gunAttack;
    if (m_machine == nullptr)
        return;
    const uint8_t side = GetTargetSide();
    // The first request turns the boss to the target without moving it; the moves follow from
    // UpdateGunModeState.
    m_machine->RequestGunMode(0, side, gunAttack);
    const uint32_t hash = gunAttack.GetValue();
    // The hash goes low byte first from offset 3, where ApplyEvent reads it with ReadU32.
    const uint8_t payload[7] = {kEventGunMode, 0, side, uint8_t(hash), uint8_t(hash >> 8), uint8_t(hash >> 16),
                                uint8_t(hash >> 24)};
    Publish(payload, sizeof(payload));
}

void KyBustletronAiComponent::UpdateGunModeState(float dt)
{
    if (MustRetreat())
    {
        SetRetreatState();
        return;
    }
    if (m_machine == nullptr || !m_machine->IsAttackInProgress())
    {
        // The decision timer runs only between attacks, so an attack in progress is not cut short
        // by it. Once it is up, a request still pending holds gun mode a little longer.
        m_decisionTimer -= dt;
        if (m_decisionTimer > 0.0f || (m_machine != nullptr && m_machine->HasPendingRequest()))
            return;
        SetPursuitState();
        return;
    }
    m_checkTimer -= dt;
    // Stays at move 0 and facing 0 until the check timer ends, which the test further down uses to
    // tell that there is nothing to send.
    MoveCommand command;
    if (m_checkTimer <= 0.0f)
    {
        // When the shot leaves the boss free to move, it keeps the pursuit distances and may turn.
        // Otherwise it holds its present facing and uses the gun mode distances.
        if (m_machine->ShotAllowsMovement())
        {
            const Range& range = m_tunables.pursuitRange;
            command = GetMoveCommand(range.base, range.base + range.spread);
        }
        else
        {
            const uint8_t facing = KyGameEntityUtils::GetEntityFacing(m_owner);
            command.facing = facing;
            const float dx = TargetDx();
            const float nearDistance = m_tunables.gunModeRange.base;
            const float farDistance = nearDistance + m_tunables.gunModeRange.spread;
            if (m_target.Get() != nullptr && std::fabs(dx) > BustletronAiLocal::kLevelDistance)
            {
                // With near 1, far 2 and facing 1, a dx of -3 gives move 1, -1.5 gives 0 and -0.5
                // gives 2. If the boss faces away (facing 2), it moves toward the target at any
                // distance, since it may not turn in this branch.
                if (dx < 0.0f)
                    command.move = facing == 2 || dx < -farDistance ? 1 : (dx > -nearDistance ? 2 : 0);
                else
                    command.move = facing == 1 || dx > farDistance ? 2 : (dx < nearDistance ? 1 : 0);
            }
        }
    }
    // Getting away from a wall overrides the move and does not wait for the check timer; it goes
    // out on each tick that the machine reports a direction.
    if (const uint8_t away = m_machine->GetWallAvoidDirection(); away != 0)
        command.move = away;
    else if (command.move == 0 && command.facing == 0 && m_checkTimer > 0.0f)
        return;
    // Restarted after a wall move too, which puts the next regular check off by a full interval.
    m_checkTimer = Roll(m_tunables.gunModeCheckTime);
    m_machine->RequestGunMode(command.move, command.facing, m_gunAttack);
    const uint32_t hash = m_gunAttack.GetValue();
    const uint8_t payload[7] = {kEventGunMode, command.move, command.facing, uint8_t(hash), uint8_t(hash >> 8),
                                uint8_t(hash >> 16), uint8_t(hash >> 24)};
    Publish(payload, sizeof(payload));
}

void KyBustletronAiComponent::SetSpinTopState()
{
    SetTimers(kModeSpinTop, 0.0f, 0.0f);
    if (m_machine == nullptr)
        return;
    KyRandNumManager& random = *KyRandNumManager::GetInstance();
    const uint8_t side = BustletronAiLocal::Unit(random) >= 0.5f ? 2 : 1;
    const Range& countRange = m_tunables.spinTopCount;
    // The draw is taken only when there is a spread to spend it on, so a fixed count leaves the
    // generator's sequence alone.
    const uint32_t draw = countRange.spread > 0.0f ? (random.Draw() & random.GetMask()) : 0u;
    const int32_t count = SpinTopCount(countRange, draw);
    const Range& raiseRange = m_tunables.spinTopRaiseTime;
    const float raise = raiseRange.spread > 0.0f ? raiseRange.base + raiseRange.spread * BustletronAiLocal::Unit(random)
                                                 : raiseRange.base;
    const int16_t q = QuantiseRaiseTime(raise);
    // The local machine gets the rounded time, not the rolled one, so it runs with exactly the
    // value the peers decode from the event.
    m_machine->RequestSpinTop(side, uint32_t(count), float(q) / 256.0f);
    // Going through uint16_t splits the signed value into its two raw bytes, low one first. The
    // count fits its byte because SpinTopCount stops at 255.
    const uint8_t payload[5] = {kEventSpinTop, side, uint8_t(count), uint8_t(uint16_t(q)), uint8_t(uint16_t(q) >> 8)};
    Publish(payload, sizeof(payload));
}

void KyBustletronAiComponent::SetDashState()
{
    SetTimers(kModeDash, 0.0f, 0.0f);
    KyGameEntityUtils::ChooseFbiTarget(m_target);
    // A dash needs a side, so a missing or level target is settled by an even chance before the
    // request and the event are made; both then carry the same one.
    uint8_t direction = GetTargetSide();
    if (direction == 0)
        direction = BustletronAiLocal::Unit(*KyRandNonDetNumManager::GetInstance()) < 0.5f ? 2 : 1;
    if (m_machine == nullptr)
        return;
    m_machine->RequestDash(direction);
    const uint8_t payload[2] = {kEventDash, direction};
    Publish(payload, sizeof(payload));
}

void KyBustletronAiComponent::SetRetreatState()
{
    SetTimers(kModeRetreat, 0.0f, 0.0f);
    if (m_machine != nullptr)
        m_machine->RequestMove(2, 2, 1);
    // The event is the code alone: ApplyEvent repeats the request with its own copy of the values
    // 2, 2, 1, so the two must be kept the same.
    const uint8_t payload[1] = {kEventRetreat};
    Publish(payload, sizeof(payload));
    KyEntityMessage intend(BustletronAiLocal::kMsgIntendRetreat);
    SendMsgToEntity(intend);
}

void KyBustletronAiComponent::OnStateMachineEvent(void* self, uint8_t value)
{
    auto* ai = static_cast<KyBustletronAiComponent*>(self);
    // The callback is registered on remote copies as well. Without this test they would send back
    // the directions they had themselves received.
    if (ai->GetEntity() == nullptr || !KyStateMachineUtils::OwnerHasLocalAuthority(*ai))
        return;
    const uint8_t payload[2] = {kEventSpinTopDirection, value};
    ai->Publish(payload, sizeof(payload));
}

// --- replication -------------------------------------------------------------------------

void KyBustletronAiComponent::Publish(const uint8_t* payload, size_t size)
{
    KyStateMachineUtils::SendNetUpdate(*this, payload, size);
}

void KyBustletronAiComponent::PlayRemoteEvents()
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    const KyEntity* entity = GetEntity();
    // Repeats Tick's test because Tick also comes here without an entity.
    if (channel == nullptr || entity == nullptr || entity->GetAuthorityState() != kEntityAuthorityRemote)
        return;
    // Paced by this copy's own ticks, so that each of the host's states
    // between two commands runs here too (see KyBossPacedPlayback).
    m_playback.Tick(*channel, m_owner, uint8_t(GetSerial() & 0xFF), m_machine != nullptr && m_machine->WaitsForRequest(),
                    &BustletronAiLocal::ApplyBustletronEvent, this);
    // Has to follow the playback call, since it reads the frame that call has just reached.
    if (m_machine != nullptr)
        m_machine->GetRemoteDeath().FollowPlayedFrame(m_playback.GetPlayedFrame(), m_machine->HasPendingRequest());
}

// Each case checks its bytes before touching the mode, the timers or the machine, so a refused
// event changes nothing. The timers set here stand still while the copy is remote, as Tick returns
// early; they count only if authority passes to it.
bool KyBustletronAiComponent::ApplyEvent(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < 1)
        return false;
    // Bytes past the payload read as 0.
    auto byte = [data, size](size_t index) { return index < size ? data[index] : uint8_t(0); };
    KyBustletronStateMachineComponent* machine = m_machine;
    switch (data[0])
    {
    case kEventFacing:
        if (!BustletronAiLocal::ValidCode(byte(1)))
            return false;
        SetTimers(kModeStart, 1.0f, 0.0f);
        if (machine != nullptr)
            machine->RequestFacing(byte(1));
        return true;
    case kEventMove:
        if (!BustletronAiLocal::ValidCode(byte(1)) || !BustletronAiLocal::ValidCode(byte(2)))
            return false;
        // From a spin top or a dash the host pursues only once the attack
        // has ended and it stood idle.
        if (machine != nullptr && (m_mode == kModeSpinTop || m_mode == kModeDash) && machine->IsAttackInProgress())
            machine->GoIdleBeforeNextRequest();
        // Comes after the test above because it overwrites m_mode, which there still names the
        // attack that this move brings to an end.
        SetTimers(kModePursuit, 1.0f, 0.0f);
        if (machine != nullptr)
            machine->RequestMove(byte(1), byte(2), 0);
        return true;
    case kEventRetreat:
        SetTimers(kModeRetreat, 0.0f, 0.0f);
        if (machine != nullptr)
            machine->RequestMove(2, 2, 1);
        return true;
    case kEventSpinTop:
    {
        // A peer's side, count and raise time steer the boss: a side, and a
        // raise time that is not negative nor beyond a minute.
        const int32_t q = int16_t(uint16_t(byte(3) | byte(4) << 8));
        // The length is tested as well because missing bytes read as 0, which would pass for a
        // valid raise time of zero.
        if (byte(1) == 0 || !BustletronAiLocal::ValidCode(byte(1)) || size < 5 || q < 0 ||
            q > BustletronAiLocal::kMaxRaiseQuanta)
            return false;
        SetTimers(kModeSpinTop, 0.0f, 0.0f);
        if (machine != nullptr)
            machine->RequestSpinTop(byte(1), byte(2), float(q) / 256.0f);
        return true;
    }
    case kEventGunMode:
        // ReadU32 below goes to the raw data and not through the byte helper, so all seven bytes
        // must be there.
        if (!BustletronAiLocal::ValidCode(byte(1)) || !BustletronAiLocal::ValidCode(byte(2)) || size < 7)
            return false;
        SetTimers(kModeGunMode, 1.0f, 0.0f);
        m_gunAttack = KyHash::FromValue(BustletronAiLocal::ReadU32(data + 3));
        if (machine != nullptr)
            machine->RequestGunMode(byte(1), byte(2), m_gunAttack);
        return true;
    case kEventSpinTopDirection:
        if (!BustletronAiLocal::ValidCode(byte(1)))
            return false;
        if (machine != nullptr)
            machine->SetMoveDirection(byte(1));
        return true;
    case kEventDash:
        if (!BustletronAiLocal::ValidCode(byte(1)))
            return false;
        SetTimers(kModeDash, 0.0f, 0.0f);
        if (machine != nullptr)
            machine->RequestDash(byte(1));
        return true;
    default:
        return false;
    }
}

bool KyBustletronAiComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    (void)mode;
    // Returns before the first write, so a false result leaves the stream as it was.
    if (GetSerial() == 0 || GetEntity() == nullptr || m_machine == nullptr)
        return false;
    float x = 0.0f;
    float y = 0.0f;
    bool ground = false;
    m_machine->GetDrivePosition(x, y, ground);
    stream.WriteU8(uint8_t(GetSerial() & 0xFF));
    // The direction takes the low four bits and the ground flag bit 0x10, so direction 2 on the
    // ground is 0x12.
    stream.WriteU8(uint8_t((m_machine->GetMoveDirection() & 0x0F) | (ground ? 0x10 : 0)));
    stream.WriteU32(std::bit_cast<uint32_t>(x));
    stream.WriteU32(std::bit_cast<uint32_t>(y));
    return true;
}

bool KyBustletronAiComponent::FromSnapshot(KyInputStream& stream)
{
    // Reading starts at the flags, not at the serial byte that ToSnapshot writes ahead of them.
    // All three values are read before any return, so the stream ends up past this snapshot even
    // when its content is ignored.
    const uint8_t flags = stream.ReadU8();
    float x = std::bit_cast<float>(stream.ReadU32());
    const float y = std::bit_cast<float>(stream.ReadU32());
    if (m_machine == nullptr)
        return true;
    // A peer's position steers the boss: finite and within the level.
    if (!KyStateMachineUtils::IsPlausibleLevelPoint(x, y) || (flags & 0x0F) > 2)
        return true;
    // Wrapping comes after the plausibility test, so it works on an accepted x only, and it is
    // left out when the level range has no width.
    if (const KyLevelRange* range = KyLevelUtils::GetLevelRange(); range != nullptr && range->m_right > range->m_left)
        x = KyMathUtils::Wrap(x, range->m_left, range->m_right);
    m_machine->SetMoveDirection(flags & 0x0F);
    m_machine->SetNetworkTarget(x, y, (flags & 0x10) != 0);
    return true;
}
