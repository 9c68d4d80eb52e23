// The FBI agents' replication: the peer with authority records what its
// states did during a tick and sends each happening as a small component
// update (its kind first); the other peers read them one playback frame
// behind and replay them into their own state machine in a fixed order.
#include "game/actors/fbi/KyFbiStateMachineComponent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/anim/KyInputStream.h"
#include "engine/entity/KyOutputStream.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/fbi/KyFbiStates.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/components/KyLevelQueries.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/KyHealthUtils.h"

namespace
{
// Hashes of message names, computed at compile time. ApplyReceived builds messages from them and
// sends them to the copy's own entity, so a replayed order arrives as a message rather than as a
// direct call on a state.
constexpr uint32_t kFbiNetControlMove = KyHash::Compute("CharacterControlMove");
constexpr uint32_t kFbiNetStartShoot = KyHash::Compute("EnemyControlStartShoot");

// The largest speed or offset a peer's event may carry; beyond it (or not a
// number) the event is dropped rather than thrown across the level.
constexpr float kFbiNetMaxSpeed = 200.0f;

// Writes the float's bit pattern low byte first and moves `at` on by four, so the layout does not
// depend on the machine's byte order. 1.0f has the bits 0x3F800000 and goes out as 00 00 80 3F.
// The room is not checked here: the caller's body must have four bytes left.
void FbiNetWriteF32(uint8_t* out, size_t& at, float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out[at++] = uint8_t(bits >> shift);
}

// The same layout as FbiNetWriteF32, used for network ids. FbiNetReadU32 undoes both.
void FbiNetWriteU32(uint8_t* out, size_t& at, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out[at++] = uint8_t(value >> shift);
}

// Reads four bytes low byte first without a bounds check; ApplyNetworkEvent compares the size with
// FbiNetBodySize before it comes here. Each byte is widened to uint32_t before the shift, because
// a byte of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t FbiNetReadU32(const uint8_t* data, size_t at)
{
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i)
        bits |= uint32_t(data[at + i]) << (8 * i);
    return bits;
}

float FbiNetReadF32(const uint8_t* data, size_t at) { return std::bit_cast<float>(FbiNetReadU32(data, at)); }

// The limit itself still passes: -200 is usable, 200.5 is not, and neither is a NaN or an
// infinity. Callers drop the whole event on false instead of clamping the value.
bool FbiNetUsable(float value) { return std::isfinite(value) && std::fabs(value) <= kFbiNetMaxSpeed; }

// The facing is the sign of the entity's x scale, negative for left. An owner that is no longer
// live counts as facing right.
bool FbiFacesLeft(const KyEntityHandle& owner)
{
    const KyEntity* entity = FbiLiveEntity(owner);
    return entity != nullptr && entity->GetScale().x < 0.0f;
}

// The size of each kind's body, the kind byte included; 0 for kinds this
// machine never receives.
size_t FbiNetBodySize(uint8_t kind)
{
    // These sizes must agree with what EncodeNetworkEvents writes and with the offsets
    // ApplyNetworkEvent reads. A jump is 1 kind byte + 4 + 4 + 1 flag byte = 10, an air shot 1 + 4
    // + 4 + 1 + 2 = 12, and a flip 1 + 1 + 1 + 4 + 4 + 4 = 15. A size too small here would let a
    // short update be read past its end.
    switch (kind)
    {
    case KyFbiStateMachineComponent::kEventMove:
        return 2;
    case KyFbiStateMachineComponent::kEventJump:
    case KyFbiStateMachineComponent::kEventShoot:
        return 10;
    case KyFbiStateMachineComponent::kEventShootEnd:
    case KyFbiStateMachineComponent::kEventDeath:
    case KyFbiStateMachineComponent::kEventSniperFlee1:
    case KyFbiStateMachineComponent::kEventSniperFlee2:
    case KyFbiStateMachineComponent::kEventTumbleEnded:
        return 1;
    case KyFbiStateMachineComponent::kEventJetpackShoot:
    case KyFbiStateMachineComponent::kEventParachuteShoot:
        return 12;
    case KyFbiStateMachineComponent::kEventSniperShoot:
        return 6;
    case KyFbiStateMachineComponent::kEventJetpackTarget:
        return 9;
    case KyFbiStateMachineComponent::kEventGround:
    case KyFbiStateMachineComponent::kEventGroundEntries:
    case KyFbiStateMachineComponent::kEventChargeTell:
    case KyFbiStateMachineComponent::kEventShieldMelee:
    case KyFbiStateMachineComponent::kEventRideStart:
    case KyFbiStateMachineComponent::kEventFlinch:
    case KyFbiStateMachineComponent::kEventRideChange:
        return 2;
    case KyFbiStateMachineComponent::kEventRideValue:
    case KyFbiStateMachineComponent::kEventFacePlant:
    case KyFbiStateMachineComponent::kEventRideTumble:
    case KyFbiStateMachineComponent::kEventJuggle:
        return 5;
    case KyFbiStateMachineComponent::kEventFlipped:
        return 15;
    // A kind without a case gets 0, which ApplyNetworkEvent takes as the sign to drop the update.
    default:
        return 0;
    }
}

// The order of the kinds within one tick's updates, as EncodeNetworkEvents
// sends them.
constexpr uint8_t kFbiNetSendOrder[] = {
    KyFbiStateMachineComponent::kEventMove,          KyFbiStateMachineComponent::kEventJump,
    KyFbiStateMachineComponent::kEventShoot,         KyFbiStateMachineComponent::kEventJetpackShoot,
    KyFbiStateMachineComponent::kEventParachuteShoot, KyFbiStateMachineComponent::kEventSniperShoot,
    KyFbiStateMachineComponent::kEventSniperFlee1,   KyFbiStateMachineComponent::kEventSniperFlee2,
    KyFbiStateMachineComponent::kEventShootEnd,      KyFbiStateMachineComponent::kEventJetpackTarget,
    KyFbiStateMachineComponent::kEventChargeTell,    KyFbiStateMachineComponent::kEventShieldMelee,
    KyFbiStateMachineComponent::kEventRideStart,     KyFbiStateMachineComponent::kEventRideValue,
    KyFbiStateMachineComponent::kEventFlipped,       KyFbiStateMachineComponent::kEventFacePlant,
    KyFbiStateMachineComponent::kEventFlinch,        KyFbiStateMachineComponent::kEventRideTumble,
    KyFbiStateMachineComponent::kEventTumbleEnded,   KyFbiStateMachineComponent::kEventRideChange,
    KyFbiStateMachineComponent::kEventJuggle,        KyFbiStateMachineComponent::kEventGroundEntries,
    KyFbiStateMachineComponent::kEventGround,        KyFbiStateMachineComponent::kEventDeath,
};
// Catches a kind added to the enum but not to the table. It compares the counts alone, so a kind
// listed twice in place of another would still compile.
static_assert(std::size(kFbiNetSendOrder) == KyFbiStateMachineComponent::kEventCount);

// A copy still playing its own landing or turn when the authority's next
// order arrives (its clock and the replay's are a few frames apart): the
// authority's agent has finished it, and both end in "idle", so the copy ends
// it the same way before it follows the order.
void FbiFinishGroundTransition(KyStateStack& states, const KyEntityHandle& owner)
{
    // Asked before the state changes, since afterwards the top state is "idle" and no longer tells
    // whether a turn was cut short.
    const bool turning = states.IsTopState("turn");
    if (!turning && !states.IsTopState("land"))
        return;
    KyEntity* entity = FbiLiveEntity(owner);
    // Cutting the turn short must still leave the copy facing the other way, so the x scale is
    // mirrored here: 1 becomes -1. A landing keeps its facing.
    if (turning && entity != nullptr)
        entity->SetScaleX(-entity->GetScale().x);
    states.ChangeState("idle", 0.0f, true);
}

// The states whose ticks look for the ground under the agent: the agent
// falls from them when it finds none, and so does its copy on its word.
bool FbiIsGroundState(const KyStateStack& states)
{
    // "turn" and "land" are not in this list. For roles other than the jetpack agent ApplyReceived
    // first brings those two to "idle" when the agent left the ground, so the fall still finds a
    // state from here.
    static const char* const kGroundStates[] = {"idle", "run", "shoot", "meleeattack", "dodge", "hopback", "resistride"};
    return std::any_of(std::begin(kGroundStates), std::end(kGroundStates),
                       [&](const char* name) { return states.IsTopState(name); });
}
}  // namespace

bool KyFbiStateMachineComponent::FollowsGroundRecord() const
{
    // True on a copy that has a channel to hear from. On the peer with authority, without a live
    // entity or without a channel there is no record to follow.
    const KyEntity* entity = FbiLiveEntity(m_owner);
    return entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityRemote &&
           KyComponentNetChannel::Get() != nullptr;
}

bool KyFbiStateMachineComponent::FollowsGroundEntries() const
{
    // The jetpack role is left out on both ends: RecordGroundEntry stores nothing for it and
    // EncodeNetworkEvents sends it no entries.
    return m_role != kRoleJetpack && FollowsGroundRecord();
}

uint8_t KyFbiStateMachineComponent::PushGroundEntry(uint8_t slots, uint8_t code)
{
    // The mask keeps the three two-bit slots and drops the facing bit that a sent record carries
    // above them. The lowest slot is the oldest entry and 0 means empty, so the codes themselves
    // must be 1 to 3.
    slots = uint8_t(slots & 0x3F);
    int used = 0;
    while (used < 3 && ((slots >> (2 * used)) & 3) != 0)
        ++used;
    // With all slots full the oldest entry is given up and the newest goes on top. Slots 0b111001
    // hold 1, 2, 3; pushing 2 shifts them to 0b001110 and gives 0b101110, which reads 2, 3, 2.
    if (used == 3)
    {
        slots = uint8_t(slots >> 2);
        used = 2;
    }
    return uint8_t(slots | ((code & 3) << (2 * used)));
}

void KyFbiStateMachineComponent::RecordGroundEntry(uint8_t code)
{
    if (m_role != kRoleJetpack)
        m_groundEntries = PushGroundEntry(m_groundEntries, code);
}

void KyFbiStateMachineComponent::EnterTurn()
{
    // Entering again would start a running turn afresh, so a second request does nothing.
    if (m_states->IsTopState("turn"))
        return;
    // For this role the turn is told to keep a speed of zero and the run acceleration is set, both
    // before ChangeState enters the state.
    if (m_role == kRoleShieldGuy)
        if (auto* turn = static_cast<StateTurn*>(FindState("turn")))
        {
            turn->m_keepSpeed = true;
            turn->m_keptSpeed = 0.0f;
            SetCurrentAccel(GetAccel(kAccelRun));
        }
    if (FindState("turn") != nullptr)
        m_states->ChangeState("turn", 0.0f, true);
}

bool KyFbiStateMachineComponent::OnGroundForEntries() const
{
    // "land" counts as well: a copy still landing when its agent already runs may go straight to
    // "run".
    return m_states->IsTopState("idle") || m_states->IsTopState("run") || m_states->IsTopState("turn") ||
           m_states->IsTopState("land");
}

void KyFbiStateMachineComponent::ApplyGroundEntry(uint8_t code)
{
    // A copy in the air or in an action cannot follow yet. The entry waits in
    // m_groundEntryPending, which holds the newest three, until ApplyPendingGroundEntries finds
    // the copy on the ground.
    if (!OnGroundForEntries())
    {
        m_groundEntryPending = PushGroundEntry(m_groundEntryPending, code);
        return;
    }
    // Codes other than run and turn mean idle. The callers pass no zero, as an empty slot is
    // skipped in their loops.
    const char* name = code == kGroundEntryRun ? "run" : code == kGroundEntryTurn ? "turn" : "idle";
    if (m_states->IsTopState(name) || FindState(name) == nullptr)
        return;
    // The agent's turn has ended: it faces the other way now.
    KyEntity* entity = FbiLiveEntity(m_owner);
    // Must come before the state change, while "turn" can still be seen on top. A copy in "turn"
    // with scale 1 that gets a run entry is mirrored to -1 and then starts to run.
    if (m_states->IsTopState("turn") && entity != nullptr)
        entity->SetScaleX(-entity->GetScale().x);
    if (code == kGroundEntryTurn)
        EnterTurn();
    else
        m_states->ChangeState(name, 0.0f, true);
}

void KyFbiStateMachineComponent::ApplyPendingGroundEntries()
{
    if (m_groundEntryPending == 0 || !OnGroundForEntries())
        return;
    // The list is taken and cleared before it is walked, because ApplyGroundEntry may push an
    // entry back if the copy is off the ground again. Clearing it afterwards would lose that
    // entry.
    const uint8_t pending = m_groundEntryPending;
    m_groundEntryPending = 0;
    for (int slot = 0; slot < 3; ++slot)
        if (const uint8_t code = uint8_t((pending >> (2 * slot)) & 3); code != 0)
            ApplyGroundEntry(code);
}

void KyFbiStateMachineComponent::ApplyGroundEntries(uint8_t entries)
{
    // What the copy was not on the ground for comes first.
    ApplyPendingGroundEntries();
    // From the lowest slot up, which is the order the agent entered the states in. Entries 0b0110
    // are code 2 first and then code 1.
    for (int slot = 0; slot < 3; ++slot)
        if (const uint8_t code = uint8_t((entries >> (2 * slot)) & 3); code != 0)
            ApplyGroundEntry(code);
    // The facing comes last so that the agent's own word overrides whatever the turns above
    // mirrored. A copy that is landing or in the air keeps its facing for now.
    if (m_states->IsTopState("idle") || m_states->IsTopState("run") || m_states->IsTopState("turn"))
        FaceOwner((entries & kGroundEntriesLeft) != 0);
}

int32_t KyFbiStateMachineComponent::SendOrder(uint8_t kind)
{
    // The result is the kind's place in the send order, not its number: a move gives 0, a shot 2
    // and a shot's end 8. Unknown kinds give -1, which ReplayNetworkEvents leaves out of its
    // comparison.
    const auto* found = std::find(std::begin(kFbiNetSendOrder), std::end(kFbiNetSendOrder), kind);
    return found != std::end(kFbiNetSendOrder) ? int32_t(found - std::begin(kFbiNetSendOrder)) : -1;
}

uint8_t KyFbiStateMachineComponent::PackControl(const KyControlCharacterMessage::tControlData& control)
{
    // The top two bits carry `extra`, the rest comes from ToPeerByte. An `extra` of 2 adds 0x80;
    // values above 3 lose their higher bits.
    return uint8_t(KyControlCharacterMessage::ToPeerByte(control) | ((control.extra & 3) << 6));
}

KyControlCharacterMessage::tControlData KyFbiStateMachineComponent::UnpackControl(uint8_t packed)
{
    // The inverse of PackControl. `extra` is set after FromPeerByte, from the two top bits that
    // belong to it.
    KyControlCharacterMessage::tControlData control = KyControlCharacterMessage::FromPeerByte(packed);
    control.extra = (packed >> 6) & 3;
    return control;
}

void KyFbiStateMachineComponent::UpdateNetwork()
{
    // Without an entity or a channel nothing can be sent or replayed. The tick's records are still
    // cleared, so they do not pile up and go out later as if they had just happened.
    KyEntity* entity = FbiLiveEntity(m_owner);
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (entity == nullptr || channel == nullptr)
    {
        ApplyDeferredDeath(false);  // no replay left to wait for
        ResetSentEvents();
        return;
    }
    const int32_t authority = int32_t(entity->GetAuthorityState());
    // On a change of role the last move order survives the reset, so the agent goes on with what
    // it was doing. lastSent gets a move code of -1 in place of an order that really went out
    // under the old role.
    if (authority != m_net.authority)
    {
        // Nothing decided under the peer's former role is sent or replayed.
        const KyControlCharacterMessage::tControlData current = m_net.current;
        const bool seen = m_net.moveSeen;
        m_net.Reset();
        m_net.current = current;
        m_net.moveSeen = seen;
        m_net.lastSent.move = -1;
    }
    // Stored after the reset above, which would otherwise be free to wipe it and make the next
    // tick look like another change of role.
    m_net.authority = authority;
    // Authority 0 and 1 send, 2 replays, and other values do neither. The replay runs before the
    // deferred death is counted down, so a death event that arrives this tick is handled as the
    // agent's word first. The countdown runs on copies alone: with ticksLeft at 3, the third tick
    // without that word applies the death.
    if (authority == 0 || authority == 1)
        SendNetworkEvents();
    else if (authority == 2)
        ReplayNetworkEvents();
    // A copy's deferred death waits for the replay a short while at most; a
    // copy that took authority meanwhile has no replay to wait for.
    if (m_deferredDeath.pending && (authority != 2 || --m_deferredDeath.ticksLeft <= 0))
        ApplyDeferredDeath(false);
    // Copies clear their records too. What their states noted while following must not be sent if
    // the peer gains authority later.
    ResetSentEvents();
}

void KyFbiStateMachineComponent::ResetSentEvents()
{
    // Clears the bits and codes that say something happened. The data behind them, such as m_jump
    // and m_shoot, may stay, as EncodeNetworkEvents reads it only when its bit is set. The last
    // sent values must stay too, since they are compared across ticks.
    m_actions = 0;
    m_reactions = 0;
    m_rideEvents = 0;
    m_juggleSpeedToSend = 0.0f;
    m_groundEvents = 0;
    m_groundEntries = 0;
    m_deathToSend = false;
}

size_t KyFbiStateMachineComponent::EncodeNetworkEvents(uint8_t (&bodies)[kEventCount][kMaxEventBytes],
                                                       size_t (&sizes)[kEventCount])
{
    // Each kind is written at most once per call, so kEventCount rows are always enough. The
    // blocks below must keep the order of kFbiNetSendOrder: the receiver takes a step backwards in
    // that order as the start of another tick. Besides filling the bodies the method updates what
    // was last sent, so its result has to be sent, not just looked at.
    size_t count = 0;
    // Starts a body in the next free row without claiming the row yet; a `begin` with no `finish`
    // would be overwritten by the next one.
    auto begin = [&](uint8_t kind) -> uint8_t* {
        bodies[count][0] = kind;
        sizes[count] = 1;
        return bodies[count];
    };
    // Stores the final size, kind byte included, and moves on to the next row.
    auto finish = [&](size_t at) { sizes[count++] = at; };
    const bool left = FbiFacesLeft(m_owner);
    // The move code, dodge code, first flag and hop-back code are compared;
    // the second flag alone changes nothing worth sending. A dead agent's
    // body takes no more orders: what its AI still gives is not sent, or a
    // copy that has not yet heard of the death would walk on its word.
    // The entity is asked last: most frames the move is the one last sent.
    const uint8_t compareMask = 0xDF;
    // The mask 0xDF clears bit 5, so packed orders 0x41 and 0x61 count as the same and nothing is
    // sent. Nothing goes out either until a first move was seen.
    if (m_net.moveSeen &&
        (PackControl(m_net.current) & compareMask) != (PackControl(m_net.lastSent) & compareMask) &&
        !KyHealthUtils::IsDead(m_owner))
    {
        uint8_t* body = begin(kEventMove);
        body[1] = PackControl(m_net.current);
        finish(2);
        // Set only when the order is really sent. An order held back because the agent is dead
        // stays different from it.
        m_net.lastSent = m_net.current;
    }
    if ((m_actions & kActionJump) != 0)
    {
        uint8_t* body = begin(kEventJump);
        size_t at = 1;
        FbiNetWriteF32(body, at, m_jump.speedX);
        FbiNetWriteF32(body, at, m_jump.height);
        // Bit 0 is the jump's flag and bit 1 the facing at the time of sending, which the copy
        // takes on before it jumps.
        body[at++] = uint8_t((m_jump.flag ? 1 : 0) | (left ? 2 : 0));
        finish(at);
    }
    if ((m_actions & kActionShoot) != 0)
    {
        uint8_t* body = begin(kEventShoot);
        size_t at = 1;
        FbiNetWriteF32(body, at, m_shoot.angle);
        FbiNetWriteF32(body, at, m_shoot.aimTime);
        // Low and facing 1 pack to 1 | 4 = 5, which the receiver reads as low, not up, facing 1.
        // Other facings leave bit 2 clear and come back as 2. The aim cooldown is not sent; the
        // receiver takes it from its own design data.
        body[at++] = uint8_t((m_shoot.low ? 1 : 0) | (m_shoot.up ? 2 : 0) | (m_shoot.facing == 1 ? 4 : 0));
        finish(at);
    }
    // Kind 4, the jetpack agent's air shot, or else kind 5, the parachutist's.
    for (const auto& [bit, kind] : {std::pair{kActionJetpackShoot, kEventJetpackShoot},
                                    std::pair{kActionParachuteShoot, kEventParachuteShoot}})
    {
        // Both air shots keep their data in m_airShoot, so when both bits are set the jetpack shot
        // alone is sent.
        if ((m_actions & bit) == 0 || (kind == kEventParachuteShoot && (m_actions & kActionJetpackShoot) != 0))
            continue;
        uint8_t* body = begin(kind);
        size_t at = 1;
        FbiNetWriteF32(body, at, m_airShoot.angle);
        FbiNetWriteF32(body, at, m_airShoot.aimTime);
        body[at++] = m_airShoot.facing;
        // Low byte first, as the receiver puts it together again from bytes 10 and 11.
        body[at++] = uint8_t(m_airShoot.frame);
        body[at++] = uint8_t(m_airShoot.frame >> 8);
        finish(at);
    }
    if ((m_actions & kActionSniperShoot) != 0)
    {
        uint8_t* body = begin(kEventSniperShoot);
        size_t at = 1;
        // The target travels as its network id, which ApplyReceived turns back into a handle on
        // the other peer.
        FbiNetWriteU32(body, at, uint32_t(m_sniperTarget.GetNetworkId()));
        body[at++] = m_sniperLob ? 1 : 0;
        finish(at);
    }
    // The flee direction is a small code from bit 6 up. 1 and 2 are the two directions, each with
    // a kind of its own and no data; other values send nothing.
    const uint8_t flee = uint8_t((m_actions & kActionSniperFleeMask) >> 6);
    if (flee == 1 || flee == 2)
    {
        begin(flee == 1 ? kEventSniperFlee1 : kEventSniperFlee2);
        finish(1);
    }
    // Placed after the shots, so that a shot that began and ended in one tick is replayed in that
    // order.
    if ((m_actions & kActionShootEnd) != 0)
    {
        begin(kEventShootEnd);
        finish(1);
    }
    // Compared exactly with the last one sent, so a hovering agent with an unchanged target costs
    // nothing.
    if (m_role == kRoleJetpack && m_hasJetpackTarget &&
        (m_jetpackTarget.x != m_lastSentJetpackTarget.x || m_jetpackTarget.y != m_lastSentJetpackTarget.y))
    {
        uint8_t* body = begin(kEventJetpackTarget);
        size_t at = 1;
        FbiNetWriteF32(body, at, m_jetpackTarget.x);
        FbiNetWriteF32(body, at, m_jetpackTarget.y);
        finish(at);
        // Remembers the target as sent and restarts the repeat count: the next
        // kSnapshotTargetRepeats snapshots carry the point as well, so a copy that missed this
        // update still learns it.
        m_lastSentJetpackTarget = m_jetpackTarget;
        m_snapshotTargetCount = kSnapshotTargetRepeats;
    }
    // Kinds 10-12: the reactions with the facing.
    const uint8_t reactionKinds[3] = {kEventChargeTell, kEventShieldMelee, kEventRideStart};
    // Bit i of m_reactions belongs to entry i of the array, so the two orders have to match.
    for (int i = 0; i < 3; ++i)
        if ((m_reactions & (1u << i)) != 0)
        {
            uint8_t* body = begin(reactionKinds[i]);
            body[1] = left ? 1 : 0;
            finish(2);
        }
    // The value is read from the state now, at the end of the tick, not at the moment the reaction
    // was noted.
    if ((m_reactions & kReactionRideValue) != 0)
        if (const auto* ride = static_cast<const StateDuvevRideFreakout*>(FindState("alienride")))
        {
            uint8_t* body = begin(kEventRideValue);
            size_t at = 1;
            FbiNetWriteF32(body, at, ride->GetValue());
            finish(at);
        }
    if ((m_reactions & kReactionFlipped) != 0)
        if (const auto* flipped = static_cast<const StateGetFlipped*>(FindState("getflipped")))
        {
            uint8_t* body = begin(kEventFlipped);
            size_t at = 1;
            // Spins at byte 1, gravity at 2, flipper at 3, the throw at 7 and 11: the offsets
            // ApplyNetworkEvent reads. The gravity is signed and crosses as its byte, so -20 goes
            // out as 236 and its int8_t cast gives -20 again.
            body[at++] = flipped->m_spins;
            body[at++] = uint8_t(flipped->m_gravityPercent);
            FbiNetWriteU32(body, at, uint32_t(flipped->m_flipper.GetNetworkId()));
            FbiNetWriteF32(body, at, flipped->m_throw.x);
            FbiNetWriteF32(body, at, flipped->m_throw.y);
            finish(at);
        }
    if ((m_reactions & kReactionFacePlant) != 0)
    {
        uint8_t* body = begin(kEventFacePlant);
        size_t at = 1;
        FbiNetWriteF32(body, at, m_facePlantSpeed);
        finish(at);
    }
    // The flinch is stored as its variant plus one, so that 0 can mean no flinch. Variant 2 is
    // kept as 3 and sent as 2.
    if ((m_reactions >> 6) != 0)
    {
        uint8_t* body = begin(kEventFlinch);
        body[1] = uint8_t((m_reactions >> 6) - 1);
        finish(2);
    }
    if ((m_rideEvents & kRideTumble) != 0)
    {
        uint8_t* body = begin(kEventRideTumble);
        size_t at = 1;
        FbiNetWriteF32(body, at, m_rideTumbleValue);
        finish(at);
    }
    if ((m_rideEvents & kRideTumbleEnded) != 0)
    {
        begin(kEventTumbleEnded);
        finish(1);
    }
    // A two-bit code, 0 for no change: 1 is sent as 1 and the other values as 0. A juggle goes out
    // only in a tick without a ride change, and only with a speed below zero, since
    // ResetSentEvents leaves 0 for none.
    const uint8_t rideChange = uint8_t((m_rideEvents >> 2) & 3);
    if (rideChange != 0)
    {
        uint8_t* body = begin(kEventRideChange);
        body[1] = rideChange == 1 ? 1 : 0;
        finish(2);
    }
    else if (m_juggleSpeedToSend < 0.0f)
    {
        uint8_t* body = begin(kEventJuggle);
        size_t at = 1;
        FbiNetWriteF32(body, at, m_juggleSpeedToSend);
        finish(at);
    }
    // The ground states entered, and the facing whenever it changed on the
    // ground (the state is asked only of a facing not yet sent).
    const auto standing = [this]() {
        return m_states->IsTopState("idle") || m_states->IsTopState("run") || m_states->IsTopState("turn");
    };
    // A facing that changed in the air is not sent at once: m_lastSentGroundLeft still differs, so
    // it goes out on the first tick in "idle", "run" or "turn". With no state entered the body
    // then holds the facing bit alone, and the copy just turns round.
    if (m_role != kRoleJetpack && (m_groundEntries != 0 || (uint8_t(left) != m_lastSentGroundLeft && standing())))
    {
        uint8_t* body = begin(kEventGroundEntries);
        body[1] = uint8_t(m_groundEntries | (left ? kGroundEntriesLeft : 0));
        finish(2);
        m_lastSentGroundLeft = uint8_t(left);
    }
    // Sent after the entries, though the receiver does not simply follow that order: ApplyReceived
    // takes a landing first and a fall after the entries.
    if (m_groundEvents != 0)
    {
        uint8_t* body = begin(kEventGround);
        body[1] = m_groundEvents;
        finish(2);
    }
    // Last: on the copies the death follows whatever its agent did before.
    if (m_deathToSend)
    {
        begin(kEventDeath);
        finish(1);
    }
    return count;
}

void KyFbiStateMachineComponent::SendNetworkEvents()
{
    // One update per happening, in the order encoded. Rows past `count` are left uninitialised and
    // must not be read.
    uint8_t bodies[kEventCount][kMaxEventBytes];
    size_t sizes[kEventCount];
    const size_t count = EncodeNetworkEvents(bodies, sizes);
    for (size_t i = 0; i < count; ++i)
        KyStateMachineUtils::SendNetUpdate(*this, bodies[i], sizes[i]);
}

void KyFbiStateMachineComponent::ApplyNetworkEvent(void* component, const uint8_t* data, size_t size)
{
    // Checks one update and files it in m_received for ApplyReceived, which does the state
    // changes. It changes no state itself, though the move, jump and shot data go straight into
    // the members the states use. `component` must really be a KyFbiStateMachineComponent, as the
    // cast cannot check it.
    auto* self = static_cast<KyFbiStateMachineComponent*>(component);
    if (self == nullptr || data == nullptr || size < 1)
        return;
    const uint8_t kind = data[0];
    const size_t need = FbiNetBodySize(kind);
    // This check is what makes the fixed offsets below valid. A longer body than needed is
    // accepted and its tail ignored.
    if (need == 0 || size < need)
        return;
    Received& got = self->m_received;
    switch (kind)
    {
    // The move lives in m_net and not in m_received, because it stays in force until another
    // arrives: ApplyReceived gives it again on ticks that bring no update.
    case kEventMove:
        self->m_net.current = UnpackControl(data[1]);
        self->m_net.moveSeen = true;
        break;
    case kEventJump:
    {
        const float speedX = FbiNetReadF32(data, 1);
        const float height = FbiNetReadF32(data, 5);
        // A refused event returns before the kind is marked at the end, so ApplyReceived never
        // learns of it and the earlier m_jump stays whole.
        if (!FbiNetUsable(speedX) || !FbiNetUsable(height))
            return;
        self->m_jump = {speedX, height, (data[9] & 1) != 0};
        got.facingLeft[kind] = (data[9] & 2) != 0 ? 1 : 0;
        break;
    }
    case kEventShoot:
    {
        const float angle = FbiNetReadF32(data, 1);
        const float aim = FbiNetReadF32(data, 5);
        if (!std::isfinite(angle) || !std::isfinite(aim))
            return;
        const KyGameDesignData* design = KyGameDesignData::PeekInstance();
        const KyAiDirectorSettings* settings =
            design != nullptr ? const_cast<KyGameDesignData*>(design)->GetAiDirectorSettings() : nullptr;
        // Bit 2 gives facing 1, its absence 2. Without design data the cooldown is 0.
        self->m_shoot = {angle, aim, settings != nullptr ? settings->aimcooldown : 0.0f,
                         uint8_t((data[9] & 4) != 0 ? 1 : 2), (data[9] & 1) != 0, (data[9] & 2) != 0};
        break;
    }
    case kEventJetpackShoot:
    case kEventParachuteShoot:
    {
        const float angle = FbiNetReadF32(data, 1);
        const float aim = FbiNetReadF32(data, 5);
        const uint16_t frame = uint16_t(data[10] | (data[11] << 8));
        // A shot frame outside 1 to 4 drops the event, as do angles and aim times that are not
        // finite.
        if (!std::isfinite(angle) || !std::isfinite(aim) || std::fabs(aim) > kFbiNetMaxSpeed || frame < 1 || frame > 4)
            return;
        const KyGameDesignData* design = KyGameDesignData::PeekInstance();
        const KyAiDirectorSettings* settings =
            design != nullptr ? const_cast<KyGameDesignData*>(design)->GetAiDirectorSettings() : nullptr;
        self->m_airShoot = {angle, aim, settings != nullptr ? settings->aimcooldown : 0.0f,
                            uint8_t(data[9] == 1 ? 1 : 2), frame};
        break;
    }
    case kEventJetpackTarget:
    {
        // A hover point from a peer must be a point of this level.
        const float x = FbiNetReadF32(data, 1);
        const float y = FbiNetReadF32(data, 5);
        if (!KyStateMachineUtils::IsPlausibleLevelPoint(x, y))
            return;
        // Kept in the record for now; ApplyReceived passes it on as a move order to the agent.
        got.jetpackTarget = Math::KyVector2(x, y);
        break;
    }
    case kEventSniperShoot:
        got.sniperTarget = int32_t(FbiNetReadU32(data, 1));
        got.sniperLob = data[5] != 0;
        break;
    case kEventChargeTell:
    case kEventShieldMelee:
    case kEventRideStart:
    case kEventRideChange:
        // For the ride change this slot does not hold a facing but the attack flag, which
        // ApplyReceived hands to ApplyRemoteAttack.
        got.facingLeft[kind] = data[1];
        break;
    case kEventGround:
        // Bits are added to those already noted, and bits this code does not know are masked off.
        got.ground = uint8_t(got.ground | (data[1] & (kGroundLeft | kGroundReached | kGroundStood)));
        break;
    case kEventGroundEntries:
        // 0x7F keeps the three slots and the facing bit above them. The value replaces an earlier
        // one, which is why ReplayNetworkEvents replays two such records separately.
        got.groundEntries = uint8_t(data[1] & 0x7F);
        break;
    case kEventRideValue:
    {
        const float value = FbiNetReadF32(data, 1);
        if (!std::isfinite(value))
            return;
        // Handed to the ride state at once. The return skips the marking below, as ApplyReceived
        // has nothing left to do for this kind.
        if (auto* ride = static_cast<StateDuvevRideFreakout*>(self->FindState("alienride")))
            ride->SetValue(value);
        return;
    }
    case kEventFlipped:
    {
        const float x = FbiNetReadF32(data, 7);
        const float y = FbiNetReadF32(data, 11);
        if (!FbiNetUsable(x) || !FbiNetUsable(y))
            return;
        got.flipValue1 = data[1];
        got.flipValue2 = int8_t(data[2]);
        got.flipper = int32_t(FbiNetReadU32(data, 3));
        got.flip = Math::KyVector2(x, y);
        break;
    }
    case kEventFacePlant:
    {
        const float speed = FbiNetReadF32(data, 1);
        if (!FbiNetUsable(speed))
            return;
        got.facePlantSpeed = speed;
        break;
    }
    case kEventFlinch:
        // Keeps the variant within 0 to 2 whatever byte arrives: 7 becomes 2.
        got.flinchVariant = std::min<int32_t>(data[1], 2);
        break;
    case kEventRideTumble:
    {
        const float value = FbiNetReadF32(data, 1);
        if (!FbiNetUsable(value))
            return;
        got.rideTumble = value;
        break;
    }
    case kEventJuggle:
    {
        const float value = FbiNetReadF32(data, 1);
        // The same rule as on the sending side: a juggle's speed is below zero, so 0 and positive
        // speeds are refused.
        if (!FbiNetUsable(value) || !(value < 0.0f))
            return;
        got.juggle = value;
        break;
    }
    // Kinds without data, such as the shot's end or the death, need nothing but the mark below.
    default:
        break;
    }
    // Reached only by updates that passed their checks. Has() on the record then tells
    // ApplyReceived which fields were filled.
    got.kinds |= 1u << kind;
}

void KyFbiStateMachineComponent::ReplayNetworkEvents()
{
    // Used without a null check: UpdateNetwork, which calls this, has already returned if there is
    // no channel.
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    const uint32_t playback = channel->GetPlaybackFrame();
    uint32_t last = m_net.lastPlaybackFrame;
    KyComponentNetEvent events[KyComponentNetEvents::kMaxReplayPerTick * 4];
    const uint32_t count = playback > last ? channel->Fetch(m_owner, last + 1, playback, uint8_t(GetSerial() & 0xFF),
                                                            events, uint32_t(std::size(events)))
                                           : 0;
    // Fetch may report more events than the array holds, so reading stops at the array's end while
    // `count` keeps the full number for the check after the loop.
    const uint32_t available = std::min<uint32_t>(count, uint32_t(std::size(events)));
    // Each frame's events are replayed together and apart from the next
    // frame's, so that events that arrive late in one batch still meet the
    // states in the order the authority's did (a shot and the stop order that
    // followed it: the shot first, the stop then ignored while shooting).
    // More than a tick's share wait for the next tick, never part of a frame.
    // Updates that arrived late share the frame they are replayed at: each
    // of the agent's ticks in it is replayed apart, or the later tick's
    // update of a kind would overwrite the earlier one's (two ground records
    // in a row: "idle", then "run").
    uint32_t taken = 0;
    bool replayed = false;
    // The limit is looked at between frames only. If one less than the limit is taken and the next
    // frame has three events, all three are replayed and the tick ends two over it.
    while (taken < available && taken < KyComponentNetEvents::kMaxReplayPerTick)
    {
        const uint32_t frame = events[taken].frame;
        m_received = Received();
        int32_t lastOrder = -1;
        for (; taken < available && events[taken].frame == frame; ++taken)
        {
            // A place that does not rise marks the next tick of the agent. Two ground entry
            // records (21, 21), or a ground record followed by a move (22, then 0), are therefore
            // applied in two steps. An unknown kind gives -1 and splits nothing.
            const int32_t order = events[taken].size > 0 ? SendOrder(events[taken].data[0]) : -1;
            if (order >= 0 && order <= lastOrder)
            {
                ApplyReceived();
                m_received = Received();
            }
            lastOrder = order >= 0 ? order : lastOrder;
            ApplyNetworkEvent(this, events[taken].data, events[taken].size);
        }
        ApplyReceived();
        replayed = true;
        last = frame;
    }
    // With everything taken, the next fetch starts after the playback frame. Otherwise `last`
    // stays at the last frame replayed, so the rest is fetched again next tick. Comparing with
    // `count` and not `available` keeps the events that did not fit the array.
    if (taken == count)
        last = std::max(last, playback);
    m_net.lastPlaybackFrame = last;
    // A tick without events still needs one pass with an empty record: it repeats the standing
    // move order, the jetpack agent's target and any ground entries still waiting.
    if (!replayed)
    {
        m_received = Received();
        ApplyReceived();
    }
    m_received = Received();
}

void KyFbiStateMachineComponent::ApplyReceived()
{
    const Received got = m_received;
    // Asked once, before the states change. The death itself comes near the end, so the steps in
    // between treat the copy as it was when the pass began.
    const bool alive = IsAliveForStates();
    // A hop back or a dodge is an order of one tick: it must find the copy
    // on its feet, as the agent was, or it is lost.
    const bool evade = got.Has(kEventMove) && (m_net.current.extra != 0 || m_net.current.roll != 0);
    const bool order = got.Has(kEventJump) || got.Has(kEventShoot) || got.Has(kEventSniperShoot) ||
                       got.Has(kEventSniperFlee1) || got.Has(kEventSniperFlee2) || evade ||
                       (got.ground & kGroundLeft) != 0;
    // Within the agent's tick a landing comes before the ground states
    // entered, a fall from one of them after (and the landing again, for a
    // fall that the record gives with its landing: the agent's fall from a
    // message handler goes out with the next tick's record).
    if (alive && (got.ground & kGroundReached) != 0)
        ApplyGroundRecord(kGroundReached);
    if (alive && got.Has(kEventGroundEntries) && m_role != kRoleJetpack)
    {
        // A ground state entered means that the agent's shot is over: a copy
        // ends its own (which ends only on its agent's word) unless that
        // word comes in the same tick.
        if ((got.groundEntries & 0x3F) != 0 && !got.Has(kEventShootEnd) &&
            (m_states->IsTopState("shoot") || m_states->IsTopState("snipershoot")))
            m_states->ChangeState("idle", 0.0f, true);
        ApplyGroundEntries(got.groundEntries);
    }
    // Has to come before the orders are given, since a copy still in "turn" or "land" would not be
    // in a state to follow them.
    if (alive && order && m_role != kRoleJetpack)
        FbiFinishGroundTransition(*m_states, m_owner);
    // The whole record goes in again, the landing included. One that was handled above does
    // nothing now, because "fall" is no longer on top, unless the agent also left the ground and
    // the copy falls here first.
    if (alive && got.Has(kEventGround))
        ApplyGroundRecord(got.ground);
    if (got.Has(kEventShoot))
    {
        // Matters to a copy that is still in "shoot" from the shot before, whose shot is started
        // again; in another state it does nothing and the message below gives the order. The move
        // is not given in the same pass.
        RestartShootState("shoot");
        KyEntityMessage start(kFbiNetStartShoot);
        start.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
        SendMsgToEntity(start);
    }
    else if (m_net.moveSeen)
    {
        // Sent on each pass without a shot once a move was seen, whether or not a new one arrived.
        // The argument points at a local copy, so it is valid only until this block ends.
        KyEntityMessage move(kFbiNetControlMove);
        const KyControlCharacterMessage::tControlData control = m_net.current;
        move.SetArgument<const KyControlCharacterMessage::tControlData*>(&control);
        move.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
        SendMsgToEntity(move);
    }
    if (got.Has(kEventJump))
    {
        // The facing is set before the jump starts. If the copy is already in "jump",
        // ApplyRemoteState leaves it there.
        FaceOwner(got.facingLeft[kEventJump] != 0);
        ApplyRemoteState("jump");
    }
    if (m_role == kRoleJetpack && (got.Has(kEventJetpackTarget) || m_hasJetpackTarget))
    {
        // A new point wins over the one already held; without a new one the held point is ordered
        // again on each pass.
        const Math::KyVector2 target = got.Has(kEventJetpackTarget) ? got.jetpackTarget : m_jetpackTarget;
        KyControlEnemyMessage::MoveTo(m_owner, m_owner, target);
    }
    if (got.Has(kEventJetpackShoot))
    {
        // Entered first and then restarted, so the restart reaches the shot both on a copy that
        // just entered the state and on one that was still in it.
        ApplyRemoteState("jetpackshoot");
        RestartShootState("jetpackshoot");
    }
    else if (got.Has(kEventParachuteShoot))
    {
        ApplyRemoteState("parachuteshoot");
        RestartShootState("parachuteshoot");
    }
    if (got.Has(kEventSniperShoot))
    {
        // Target and lob are set before the state is touched. Here the restart comes first, so it
        // concerns only a copy already in "snipershoot"; one that enters it below starts its shot
        // by entering.
        m_sniperTarget = KyEntityHandle::FromNetworkId(got.sniperTarget);
        m_sniperLob = got.sniperLob;
        RestartShootState("snipershoot");
        ApplyRemoteState("snipershoot");
    }
    if (got.Has(kEventSniperFlee1) || got.Has(kEventSniperFlee2))
    {
        SetSniperFleeDirection(got.Has(kEventSniperFlee1) ? 1 : 2);
        ApplyRemoteState("sniperflee");
    }
    if (got.Has(kEventShootEnd))
    {
        // Where the shot returns to depends on where the copy is: a parachutist goes on
        // descending, the jetpack agent hovers and the others stand.
        const bool descending = IsParachuteStateName(m_states->GetTopStateName());
        ApplyRemoteState(m_role == kRoleJetpack ? "jetpackidle" : descending ? "parachute" : "idle");
    }
    // A copy already in any of the three stages of the charge is left alone, or the tell would
    // begin again in the middle of it.
    if (alive && got.Has(kEventChargeTell) && !m_states->IsTopState("shieldguychargetell") &&
        !m_states->IsTopState("shieldguycharge") && !m_states->IsTopState("shieldguychargeend"))
    {
        FaceOwner(got.facingLeft[kEventChargeTell] != 0);
        if (FindState("shieldguychargetell") != nullptr)
            m_states->ChangeState("shieldguychargetell", 0.0f, true);
    }
    if (alive && got.Has(kEventShieldMelee) && !m_states->IsTopState("shieldguymelee"))
    {
        FaceOwner(got.facingLeft[kEventShieldMelee] != 0);
        if (FindState("shieldguymelee") != nullptr)
            m_states->ChangeState("shieldguymelee", 0.0f, true);
    }
    if (alive && got.Has(kEventRideStart))
    {
        // The facing is taken over even when the copy is already riding; only the state change is
        // skipped then.
        FaceOwner(got.facingLeft[kEventRideStart] != 0);
        const char* ride = GetDuvevRideStateName();
        if (!m_states->IsTopState(ride) && FindState(ride) != nullptr)
            m_states->ChangeState(ride, 0.0f, true);
    }
    if (got.Has(kEventRideChange) && m_states->IsTopState("ride"))
        static_cast<StateRide*>(FindState("ride"))->ApplyRemoteAttack(got.facingLeft[kEventRideChange] != 0);
    if (got.Has(kEventFlipped))
        if (auto* flipped = static_cast<StateGetFlipped*>(FindState("getflipped")))
        {
            // The throw's data must be in the state before it is entered. This step does not ask
            // for `alive`, so a dead copy is flipped as well.
            flipped->m_flipper = KyEntityHandle::FromNetworkId(got.flipper);
            flipped->m_throw = got.flip;
            flipped->m_spins = got.flipValue1;
            flipped->m_gravityPercent = got.flipValue2;
            m_states->ChangeState("getflipped", 0.0f, true);
        }
    if (alive && got.Has(kEventFacePlant))
    {
        // Replaces the horizontal speed only; the copy keeps the vertical speed it has at this
        // moment.
        if (KyComponentCollision* collision = GetCollision())
            collision->SetMoveVelocity(Math::KyVector2(got.facePlantSpeed, collision->GetVerticalSpeed()));
        if (FindState("faceplant") != nullptr && !m_states->IsTopState("faceplant"))
            m_states->ChangeState("faceplant", 0.0f, true);
    }
    if (alive && got.Has(kEventFlinch) && KyGameEntityUtils::IsCollisionFlagSet(m_owner))
        if (auto* flinch = static_cast<StateFlinch*>(FindState("flinch")))
        {
            // Set before the change, so that the state is entered with the agent's variant and not
            // with the one from an earlier flinch.
            flinch->m_variant = got.flinchVariant;
            m_states->ChangeState("flinch", 0.0f, true);
        }
    if (alive && got.Has(kEventRideTumble) && m_states->IsTopState("alienride"))
    {
        // The dismount comes first, while the copy is still in "alienride". The push and the gore
        // check are then cleared, so the tumble does not start with values left from something
        // earlier.
        KyDuvevRideMessage::ForceDismount(m_owner, true, Math::KyVector2(got.rideTumble, -1.0f));
        m_hurtPush = Math::KyVector2();
        m_tumbleGoreCheck = false;
        m_states->ChangeState("tumble", 0.0f, true);
    }
    // The copy's tumble ends on the agent's word, but where it leads depends on the copy's own
    // life: "recover" if alive, "death" if not.
    if (got.Has(kEventTumbleEnded) && m_states->IsTopState("tumble"))
        m_states->ChangeState(alive ? "recover" : "death", 0.0f, true);
    if (got.Has(kEventJuggle))
        ApplyJuggle(got.juggle);
    // After all other happenings of the tick. Since this may end the copy's life, the check below
    // asks again instead of using `alive`.
    if (got.Has(kEventDeath))
        ApplyDeferredDeath(true);
    // Back on the ground, the copy goes where its agent went meanwhile.
    if (IsAliveForStates())
        ApplyPendingGroundEntries();
}

void KyFbiStateMachineComponent::ApplyGroundRecord(uint8_t bits)
{
    // The three bits are taken in this order so that one record can hold a whole sequence: a copy
    // in "hopback" with all three set goes to "idle", from there to "fall" and then to "land"
    // within this call.
    if ((bits & kGroundStood) != 0 && (m_states->IsTopState("hopback") || m_states->IsTopState("dodge")))
        m_states->ChangeState("idle", 0.0f, true);
    if ((bits & kGroundLeft) != 0 && FbiIsGroundState(*m_states))
        if (auto* fall = static_cast<StateFall*>(FindState("fall")))
        {
            m_states->ChangeState("fall", 0.0f, true);
            // Marked only if the change really put "fall" on top, and after it, so that entering
            // the state cannot overwrite the mark.
            fall->m_byRecord = m_states->IsTopState("fall");
        }
    // A copy that is not falling ignores the landing, which is why a record may be applied twice.
    if ((bits & kGroundReached) != 0 && m_states->IsTopState("fall"))
        m_states->ChangeState("land", 0.0f, true);
}

void KyFbiStateMachineComponent::ApplyRemoteState(const char* name)
{
    // The states that may be entered by name here. Reactions such as "flinch" or "getflipped" are
    // missing because ApplyReceived enters them itself, with their data set first.
    static const char* const kRemoteStates[] = {
        "idle", "run", "jump", "dive", "shoot", "jetpackshoot", "jetpackidle", "snipershoot", "sniperflee",
        "alienride", "ride", "parachute", "parachuteshoot", "parachutealienride"};
    // Nothing happens for a state already on top, so a repeated order does not restart it, nor for
    // a copy that is not alive.
    if (name == nullptr || m_states->IsTopState(name) || !IsAliveForStates())
        return;
    for (const char* allowed : kRemoteStates)
        if (std::strcmp(allowed, name) == 0 && FindState(name) != nullptr)
        {
            m_states->ChangeState(name, 0.0f, true);
            return;
        }
}

void KyFbiStateMachineComponent::RestartShootState(const char* name)
{
    // Works on the top state alone: if `name` is not on top there is no shot to restart.
    if (StateBase* top = GetTopState(); top != nullptr && m_states->IsTopState(name))
        top->RestartShot();
}

// --- snapshot ------------------------------------------------------------------------------------

namespace
{
// ToSnapshot never sets this bit, but FromSnapshot skips four bytes when it finds it, so the bit
// cannot be given another meaning without changing the reader.
constexpr uint8_t kSnapshotUnused = 0x01;
constexpr uint8_t kSnapshotRocketRide = 0x02;
constexpr uint8_t kSnapshotJetpackTarget = 0x04;

void FbiSnapWriteF32(KyOutputStream& stream, float value) { stream.WriteU32(std::bit_cast<uint32_t>(value)); }
float FbiSnapReadF32(KyInputStream& stream) { return std::bit_cast<float>(stream.ReadU32()); }
}  // namespace

bool KyFbiStateMachineComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    (void)mode;
    // Returns before the first write, so a refused snapshot leaves nothing in the stream.
    if (GetSerial() == 0 || !m_owner.IsValid() || m_owner.Get() == nullptr)
        return false;
    // FromSnapshot begins with the flag byte that follows, so this one must already have been read
    // when it is called.
    stream.WriteU8(uint8_t(GetSerial() & 0xFF));
    auto* ride = m_states->IsTopState("jetpackalienride")
                     ? static_cast<StateJetpackDuvevRideFreakout*>(FindState("jetpackalienride"))
                     : nullptr;
    // The target is written only while repeats are left from its last change; after that the
    // snapshots leave it out.
    const bool target = m_role == kRoleJetpack && m_hasJetpackTarget && m_snapshotTargetCount > 0;
    stream.WriteU8(uint8_t((ride != nullptr ? kSnapshotRocketRide : 0) | (target ? kSnapshotJetpackTarget : 0)));
    if (ride != nullptr)
    {
        // One byte and four floats, 17 bytes in all, in the order FromSnapshot puts them back. A
        // value added or moved here has to change there too.
        stream.WriteU8(ride->m_boosting ? 1 : 0);
        for (float value : {ride->m_boostTimer, ride->m_drift, ride->m_predictedAngle, ride->m_control})
            FbiSnapWriteF32(stream, value);
    }
    if (target)
    {
        // Each snapshot that carries the target uses up one repeat; EncodeNetworkEvents refills
        // the count when the target changes.
        --m_snapshotTargetCount;
        FbiSnapWriteF32(stream, m_jetpackTarget.x);
        FbiSnapWriteF32(stream, m_jetpackTarget.y);
    }
    return true;
}

bool KyFbiStateMachineComponent::FromSnapshot(KyInputStream& stream)
{
    // Everything the flags announce is read before anything is judged. Returning earlier would
    // leave the stream in the middle of this component's data and shift whatever is read after it.
    const uint8_t flags = stream.ReadU8();
    bool boosting = false;
    float ride[4] = {};
    Math::KyVector2 target;
    if ((flags & kSnapshotRocketRide) != 0)
    {
        boosting = stream.ReadU8() != 0;
        for (float& value : ride)
            value = FbiSnapReadF32(stream);
    }
    if ((flags & kSnapshotJetpackTarget) != 0)
    {
        target.x = FbiSnapReadF32(stream);
        target.y = FbiSnapReadF32(stream);
    }
    if ((flags & kSnapshotUnused) != 0)
        stream.ReadU32();
    // The data was read but there is no one to give it to, which still counts as success.
    if (!m_owner.IsValid() || m_owner.Get() == nullptr)
        return true;
    // The peer with authority decides these values itself, so a snapshot does not overwrite them.
    if (KyStateMachineUtils::OwnerHasLocalAuthority(*this))
        return false;
    // Steering that is not a number would spin the rocket away for good.
    if ((flags & kSnapshotRocketRide) != 0 &&
        std::all_of(std::begin(ride), std::end(ride), [](float value) { return std::isfinite(value); }))
        if (auto* state = static_cast<StateJetpackDuvevRideFreakout*>(FindState("jetpackalienride")))
        {
            // The order of ToSnapshot's loop: timer, drift, predicted angle, control. All four had
            // to be finite, so one bad value leaves the state as it was.
            state->m_boosting = boosting;
            state->m_boostTimer = ride[0];
            state->m_drift = ride[1];
            state->m_predictedAngle = ride[2];
            state->m_control = ride[3];
        }
    if ((flags & kSnapshotJetpackTarget) != 0 && KyStateMachineUtils::IsPlausibleLevelPoint(target.x, target.y))
    {
        // With the flag set, ApplyReceived orders a jetpack agent to this point on its next pass,
        // even if the update with the target never came.
        m_jetpackTarget = target;
        m_hasJetpackTarget = true;
    }
    return true;
}
