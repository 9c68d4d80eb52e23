/*
 * Picks a boss's next move on the machine that has authority over it and repeats that move on the
 * other machines. There, Tick runs a cycle of waiting, attacking and retreating, passes the chosen
 * request to the state machine component on the same entity and publishes it as a small byte
 * event. A remote copy decides nothing in Tick; on the PostTick message it replays received events
 * through ApplyEvent, which makes the same kinds of request. Target position, velocity and side
 * are computed under authority, reach remote copies by snapshot, and go to the state machine on
 * both. PostInitialize has to come first, as it finds that state machine and subscribes to
 * PostTick.
 */
#include "game/actors/bosses/KyWaspAiComponent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyBossAttackWeights.h"
#include "game/actors/bosses/KyBosses_local.h"
#include "game/actors/bosses/KyWaspStates_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/online/KyHealthUtils.h"

KY_DEFINE_TYPE_RECORD(KyWaspAiComponent, KyComponentBase::GetStaticType())

namespace
{
namespace WaspAiMsg
{
// These ids are constexpr because HandleMessage uses some of them as case labels.
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t SetEntityTarget = KyHash::Compute("RequestSetEntityTarget");
constexpr uint32_t RequestWait = KyHash::Compute("RequestWait");
constexpr uint32_t RequestDespawn = KyHash::Compute("RequestDespawn");
constexpr uint32_t QueryRetreat = KyHash::Compute("QueryIsBossRetreatEnabled");
constexpr uint32_t AngrySpeed = KyHash::Compute("BossCommon.GetAngrySpeedMultiplier");
constexpr uint32_t ChooseAttack = KyHash::Compute("BossCommon.ChooseAttack");
constexpr uint32_t AreMinionsActive = KyHash::Compute("areMinionsActive");
constexpr uint32_t NotifyAttackSelected = KyHash::Compute("BossCommon.NotifyAttackSelected");
constexpr uint32_t IntendingOnRetreating = KyHash::Compute("BossCommon.BossIntendingOnRetreating");
constexpr uint32_t IdleTime = KyHash::Compute("idletime");
}  // namespace WaspAiMsg

// The 11 fixed bytes are the event kind (1), two floats (8), the direction (1) and the offset
// count (1); each offset then takes 2.
static_assert(11 + 2 * KyWaspStateMachineComponent::kMaxBounceOffsets <= KyStateMachineUtils::kMaxNetUpdatePayload,
              "a bounce attack's event fits one update");

constexpr uint32_t kAttackDash = KyHash::Compute("dash");
constexpr uint32_t kAttackBounce = KyHash::Compute("bounce");
constexpr uint32_t kAttackMiniWasp = KyHash::Compute("miniwasp");

// Puts the bytes together lowest first, whatever the machine's own byte order. The caller must
// have checked that four bytes exist from "at" on.
uint32_t WaspReadU32(const uint8_t* data, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= uint32_t(data[at + i]) << (8 * i);
    return value;
}

void WaspWriteU32(uint8_t* out, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

// Packs a value into 16 bits in steps of 1/256, cutting toward zero: 1.5 becomes 384. Values
// beyond the range are clamped, so -200 is stored as -32768 and reads back as -128. NaN and
// infinity become 0 first, since converting them to an integer is undefined.
int16_t WaspPack256(float value)
{
    if (!std::isfinite(value))
        return 0;
    return int16_t(std::clamp(std::trunc(value * 256.0f), -32768.0f, 32767.0f));
}

// The events of one playback window, copied as the channel hands them over.
struct WaspWindow
{
    KyWaspAiComponent* self = nullptr;
};

void WaspApply(void* context, const uint8_t* data, size_t size)
{
    static_cast<WaspWindow*>(context)->self->ApplyEvent(data, size);
}
}  // namespace

KyWaspAiComponent::KyWaspAiComponent() : KyComponentBase(0) {}

// RemoveEntity clears m_machine, so the listener is taken off here only if that has not already
// happened.
KyWaspAiComponent::~KyWaspAiComponent()
{
    if (m_machine != nullptr)
        m_machine->RemoveSyncListener(this);
}

KyComponentBase* KyWaspAiComponent::Create() { return new (std::nothrow) KyWaspAiComponent(); }

KyComponentBase* KyWaspAiComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyWaspAiComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyWaspAiComponent::PostInitialize", "entity is null");
        return;
    }
    // The boss's position never travels in snapshots: every machine moves it
    // itself from the replayed requests.
    entity->SetAutoSyncPosition(false);
    if (KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>())
        collision->m_snapshotEnabled = false;
    // Seeding with the network id gives bosses with different ids their own seeds for the idle
    // times.
    m_random = KyRandomStream(KyHash::Compute("waspai") ^ uint32_t(entity->GetNetworkId()), 0);
    m_machine = entity->GetComponent<KyWaspStateMachineComponent>();
    if (m_machine != nullptr)
        m_machine->AddSyncListener(this, &KyWaspAiComponent::OnStateMachineSync);
    // The flag prevents a second subscription if this runs again, and tells RemoveEntity whether
    // there is one to undo.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !m_subscribed)
    {
        entities->SubscribeToMsg(m_owner, WaspAiMsg::PostTick);
        m_subscribed = true;
    }
}

void KyWaspAiComponent::RemoveEntity()
{
    if (m_machine != nullptr)
        m_machine->RemoveSyncListener(this);
    // With the pointer cleared, the destructor does not remove the listener again and later
    // requests skip the machine.
    m_machine = nullptr;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
        entities->UnSubscribeToMsg(m_owner, WaspAiMsg::PostTick);
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

// Any state other than remote counts as authority. Without an entity the answer is false, so such
// a component neither decides nor publishes.
bool KyWaspAiComponent::IsAuthority() const
{
    const KyEntity* entity = GetEntity();
    return entity != nullptr && entity->GetAuthorityState() != kEntityAuthorityRemote;
}

int32_t KyWaspAiComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case WaspAiMsg::PostTick:
        // A result that is already true on the message ends the handling before the target or the
        // remote events are touched.
        if (message.GetResult<bool>())
            return kMsgResultNoMatch;
        if (GetEntity() == nullptr)
            return kMsgResultNotHandled;
        // The target goes to the state machine before remote events are replayed, so a replayed
        // attack starts with this tick's target info.
        UpdateTarget();
        if (!IsAuthority())
            PlayRemoteEvents();
        return kMsgResultHandled;
    case WaspAiMsg::SetEntityTarget:
        m_target = message.GetArgument<KyEntityHandle>();
        return kMsgResultHandled;
    case WaspAiMsg::RequestWait:
    {
        // A wait can only lengthen the timer: with 2 left, a request for 1 changes nothing and a
        // request for 3 sets 3. NaN and infinity are ignored. The same timer also spaces the
        // repeated retreat requests, so a wait delays those too.
        const float wait = message.GetArgument<float>();
        if (std::isfinite(wait) && wait > m_timer)
            m_timer = wait;
        return kMsgResultHandled;
    }
    case WaspAiMsg::RequestDespawn:
        return KyStateMachineUtils::PassDespawnRequest(*this, message);
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

void KyWaspAiComponent::UpdateTarget()
{
    const KyEntity* boss = GetEntity();
    if (boss == nullptr)
        return;
    if (IsAuthority())
    {
        if (!KyHealthUtils::IsAlive(m_target))
            KyGameEntityUtils::ChooseFbiTarget(m_target);
        // If the handle gives no entity, the last known position and velocity stay in use.
        if (const KyEntity* target = m_target.Get())
        {
            m_targetPosition = Math::KyVector2(target->GetPosition().x, target->GetPosition().y);
            // A target without a collision component is treated as standing still.
            const KyComponentCollision* collision = target->GetComponent<KyComponentCollision>();
            m_targetVelocity = collision != nullptr
                                   ? Math::KyVector2(collision->GetMoveSpeed(), collision->GetVerticalSpeed())
                                   : Math::KyVector2(0.0f, 0.0f);
        }
        const float d = m_targetPosition.x - boss->GetPosition().x;
        // Compares the distances from the target to the points 5 right and 5 left of the boss. For
        // d = -2 that is 7 > 3, so left; for d = 2 it is 3 > 7, so not left. Directly in line, 5 >
        // 5 is false and counts as not left.
        m_targetIsLeft = std::fabs(d - 5.0f) > std::fabs(d + 5.0f);
    }
    // Runs on remote copies too, where the values are the ones last accepted by FromSnapshot.
    if (m_machine != nullptr)
        m_machine->SetTargetInfo(m_targetPosition, m_targetVelocity, m_targetIsLeft);
}

// --- deciding ------------------------------------------------------------------------------

void KyWaspAiComponent::Tick(float dt)
{
    if (IsAuthority())
        UpdateBehaviour(dt);
}

bool KyWaspAiComponent::IsRetreatEnabled()
{
    // The argument carries both the default and the answer, so it stays false unless a receiver
    // changes it.
    KyEntityMessage query(WaspAiMsg::QueryRetreat);
    query.SetArgument(false);
    SendMsgToEntity(query);
    return query.GetArgument<bool>();
}

void KyWaspAiComponent::UpdateBehaviour(float dt)
{
    switch (m_aiState)
    {
    case kWaiting:
    {
        // Checked before the timer, so a retreat wins over an attack that is due in the same tick.
        if (IsRetreatEnabled())
        {
            RequestRetreat();
            return;
        }
        // The multiplier starts at 1 and stays so if nothing changes it. At 2, a dt of 0.1 takes
        // 0.2 off the timer, which halves the wait.
        KyEntityMessage angry(WaspAiMsg::AngrySpeed);
        angry.SetArgument(1.0f);
        SendMsgToEntity(angry);
        const float multiplier = angry.GetArgument<float>();
        m_timer -= (std::isfinite(multiplier) ? multiplier : 1.0f) * dt;
        // If no attack comes out of this, the state is still waiting and the timer still expired,
        // so the next tick tries again.
        if (m_timer <= 0.0f)
            ChooseAttack();
        return;
    }
    case kAttacking:
        // A missing state machine counts as a finished attack, which keeps the boss from being
        // stuck in this state.
        if (m_machine == nullptr || !m_machine->IsAttackBusy())
        {
            m_aiState = kWaiting;
            // The first number is the fixed idle time and the second the span of the random part:
            // (2, 3) with a draw of 0.5 gives 3.5. Without a tunable, the fallback (1, 0) gives 1
            // and draws nothing.
            std::pair<float, float> idle(1.0f, 0.0f);
            KyTunableUtils::GetVector(m_owner, WaspAiMsg::IdleTime, idle, idle);
            // Drawn from the boss's own stream: only this machine draws.
            m_timer = idle.first + (idle.second > 0.0f ? m_random.NextUnit() * idle.second : 0.0f);
            // Counts how many finished attacks the target is still kept for. With 1 left, the
            // first attack to end lowers it to 0 and the next drops the target and sets it back to
            // 1, so a target normally lasts two attacks.
            if (m_targetKeeps != 0)
                --m_targetKeeps;
            else
            {
                m_targetKeeps = 1;
                m_target = KyEntityHandle();
            }
        }
        else if (IsRetreatEnabled())
        {
            RequestRetreat();
        }
        return;
    // No branch here leaves this state; the request is simply repeated whenever the timer runs
    // out.
    case kRetreating:
        m_timer -= dt;
        if (m_timer <= 0.0f)
            RequestRetreat();
        return;
    default:
        return;
    }
}

// Turns an attack's name hash into its place in kGenericAttacks, the number that is sent to the
// other machines. An unmatched hash is logged and gives kUnknownAttack, which ApplyCommand still
// accepts as the top of its range.
uint32_t KyWaspAiComponent::GenericAttackIndex(uint32_t nameHash)
{
    static const uint32_t kHashes[6] = {KyHash::Compute(kGenericAttacks[0]), KyHash::Compute(kGenericAttacks[1]),
                                        KyHash::Compute(kGenericAttacks[2]), KyHash::Compute(kGenericAttacks[3]),
                                        KyHash::Compute(kGenericAttacks[4]), KyHash::Compute(kGenericAttacks[5])};
    for (uint32_t i = 0; i < 6; ++i)
        if (kHashes[i] == nameHash)
            return i;
    KyLog(kLogError, g_logChannelDefault, "KyWaspAiComponentDefs::DetermineGenericAttackRequestFromChosenAttack",
          "Unrecognized Attack Request 0x%x", nameHash);
    return kUnknownAttack;
}

void KyWaspAiComponent::ChooseAttack()
{
    KyBossAttackSelectionStruct selection;
    selection.distance = 0.0f;
    selection.targetInFront = true;
    selection.targetOnHigherPlatform = false;
    selection.desperationAllowed = true;
    KyEntityMessage choose(WaspAiMsg::ChooseAttack);
    // The selection is passed by address, so it has to outlive the send. The same struct goes out
    // again with the notification below.
    choose.SetArgument(&selection);
    choose.SetResult(KyHash());
    // With no handler there is no choice; returning before m_aiState changes leaves the boss
    // waiting.
    if (SendMsgToEntity(choose) != kMsgResultHandled)
        return;
    const uint32_t h = choose.GetResult<KyHash>().GetValue();
    if (h == kAttackDash)
        RequestDashAttack();
    else if (h == kAttackBounce)
        RequestBounceAttack();
    else
    {
        if (h == kAttackMiniWasp)
        {
            // The reply is the handled status itself, not a value. If the message is handled, the
            // choice is dropped with the state unchanged, and another is asked for on the next
            // tick.
            KyEntityMessage active(WaspAiMsg::AreMinionsActive);
            if (SendMsgToEntity(active) == kMsgResultHandled)
                return;
        }
        m_aiState = kAttacking;
        const uint32_t index = GenericAttackIndex(h);
        if (m_machine != nullptr)
            m_machine->DetermineAttackRequestFromName(index);
        const uint8_t payload[2] = {kEventGeneric, uint8_t(index)};
        Publish(payload, sizeof(payload));
    }
    // Reached only after an attack was requested, so a dropped choice is not reported as selected.
    KyEntityMessage notify(WaspAiMsg::NotifyAttackSelected);
    notify.SetArgument(&selection);
    notify.SetResult(KyHash::FromValue(h));
    SendMsgToEntity(notify);
}

void KyWaspAiComponent::RequestDashAttack()
{
    m_aiState = kAttacking;
    const KyEntity* boss = GetEntity();
    // A target at exactly the boss's x gives a dash to the left, as does a missing entity.
    const bool right = boss != nullptr && m_targetPosition.x > boss->GetPosition().x;
    if (m_machine != nullptr)
        m_machine->RequestDashAttack(right);
    const uint8_t payload[2] = {kEventDash, uint8_t(right ? 1 : 0)};
    Publish(payload, sizeof(payload));
}

// Returns the number of bytes written, or 0 with the buffer untouched if the event does not fit or
// the count exceeds its single byte. Three offsets make 11 + 6 = 17 bytes. ApplyCommand reads the
// same layout, so the two must change together.
size_t KyWaspAiComponent::WriteBounceEvent(const KyWaspBounceAttackData& data, uint8_t* out, size_t capacity)
{
    const size_t count = data.xOffsets.size();
    const size_t size = 11 + 2 * count;
    if (count > 255 || size > capacity)
        return 0;
    out[0] = kEventBounce;
    WaspWriteU32(out + 1, std::bit_cast<uint32_t>(data.startX));
    WaspWriteU32(out + 5, std::bit_cast<uint32_t>(data.startY));
    out[9] = data.goesLeft ? 1 : 0;
    out[10] = uint8_t(count);
    for (size_t i = 0; i < count; ++i)
    {
        // The low byte goes first: an offset of 1.5 is 384, or 0x0180, and is stored as 0x80,
        // 0x01.
        const uint16_t packed = uint16_t(WaspPack256(data.xOffsets[i]));
        out[11 + 2 * i] = uint8_t(packed & 0xFF);
        out[12 + 2 * i] = uint8_t(packed >> 8);
    }
    return size;
}

void KyWaspAiComponent::RequestBounceAttack()
{
    m_aiState = kAttacking;
    // With no keeps left, the target is dropped as soon as this attack ends, however recently it
    // was chosen.
    m_targetKeeps = 0;
    if (m_machine == nullptr)
        return;
    // Built once, then both used here and sent, so remote copies follow this path instead of
    // building their own. They get the offsets cut to 1/256.
    const KyWaspBounceAttackData data = m_machine->BuildBounceAttackData();
    m_machine->RequestBounceAttack(data);
    uint8_t payload[KyStateMachineUtils::kMaxNetUpdatePayload];
    if (const size_t size = WriteBounceEvent(data, payload, sizeof(payload)); size != 0)
        Publish(payload, size);
}

// Serves both the deciding machine and a replayed retreat event. The authority check keeps a
// remote copy from sending the event on, and reloading the timer sets the time of the next repeat.
void KyWaspAiComponent::RequestRetreat()
{
    m_aiState = kRetreating;
    m_timer = kRetreatRepeat;
    KyEntityMessage intending(WaspAiMsg::IntendingOnRetreating);
    SendMsgToEntity(intending);
    if (m_machine != nullptr)
        m_machine->RequestBossRetreat();
    if (IsAuthority())
    {
        const uint8_t payload[1] = {kEventRetreat};
        Publish(payload, sizeof(payload));
    }
}

// The state machine calls this with the component that registered itself. Remote copies ignore it,
// since their sync state comes from events and snapshots.
void KyWaspAiComponent::OnStateMachineSync(KyWaspAiComponent* self, uint8_t value, float height)
{
    if (self == nullptr || !self->IsAuthority())
        return;
    const uint16_t packed = uint16_t(KyWaspStateMachineComponent::PackSyncHeight(height));
    const uint8_t payload[4] = {kEventSync, value, uint8_t(packed & 0xFF), uint8_t(packed >> 8)};
    self->Publish(payload, sizeof(payload));
}

// --- replication ---------------------------------------------------------------------------

void KyWaspAiComponent::Publish(const uint8_t* payload, size_t size)
{
    // Callers need not check authority themselves. The payload must hold at least one byte,
    // because its first byte is read as the event kind.
    if (!IsAuthority())
        return;
    // Only events that were really sent are counted and told to the watch, in the same form in
    // which ApplyEvent tells it the accepted ones.
    if (KyStateMachineUtils::SendNetUpdate(*this, payload, size))
    {
        ++m_eventsSent;
        m_replayWatch.Tell(payload[0], WatchDetail(payload, size));
    }
}

int32_t KyWaspAiComponent::WatchDetail(const uint8_t* data, size_t size)
{
    // Generic, dash and sync events carry a telling second byte, such as 1 for a dash to the
    // right; other kinds give -1.
    const bool hasByte = data[0] == kEventGeneric || data[0] == kEventDash || data[0] == kEventSync;
    return hasByte && size > 1 ? int32_t(data[1]) : -1;
}

void KyWaspAiComponent::PlayRemoteEvents()
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (channel == nullptr || GetEntity() == nullptr)
        return;
    WaspWindow window{this};
    // The returned frame is kept and passed in next time, so the replay carries on from where it
    // stopped. The low byte of the serial is the same one ToSnapshot writes.
    m_nextEventFrame = KyComponentNetEvents::Replay(*channel, m_owner, uint8_t(GetSerial() & 0xFF), m_nextEventFrame,
                                                    &WaspApply, &window);
}

bool KyWaspAiComponent::ApplyEvent(const uint8_t* data, size_t size)
{
    // The size test has to come first because ApplyCommand reads data[0] at once. Refused events
    // do not reach the watch.
    if (data == nullptr || size < 1 || !ApplyCommand(data, size))
        return false;
    m_replayWatch.Tell(data[0], WatchDetail(data, size));
    return true;
}

bool KyWaspAiComponent::ApplyCommand(const uint8_t* data, size_t size)
{
    // A peer's values are taken only in range: indices and flags as the
    // deciding machine writes them, points finite and within the levels.
    switch (data[0])
    {
    case kEventGeneric:
        if (size < 2 || data[1] > kUnknownAttack)
            return false;
        m_aiState = kAttacking;
        if (m_machine != nullptr)
            m_machine->DetermineAttackRequestFromName(data[1]);
        return true;
    case kEventBounce:
    {
        // The order matters: the fixed 11 bytes must be there before the direction and count can
        // be read. A count of 3 then needs at least 17 bytes.
        if (size < 11 || data[9] > 1 || size < 11 + 2 * size_t(data[10]))
            return false;
        KyWaspBounceAttackData bounce;
        bounce.startX = std::bit_cast<float>(WaspReadU32(data, 1));
        bounce.startY = std::bit_cast<float>(WaspReadU32(data, 5));
        if (!KyStateMachineUtils::IsPlausibleLevelPoint(bounce.startX, bounce.startY))
            return false;
        bounce.goesLeft = data[9] != 0;
        for (size_t i = 0; i < data[10]; ++i)
        {
            // The cast to int16_t brings the sign back: 0xFF00 becomes -256, which is an offset of
            // -1.
            const int16_t packed = int16_t(uint16_t(data[11 + 2 * i]) | uint16_t(data[12 + 2 * i]) << 8);
            bounce.xOffsets.push_back(float(packed) / 256.0f);
        }
        // Set only after the whole event has passed its checks, so a refused bounce leaves the
        // state as it was.
        m_aiState = kAttacking;
        if (m_machine != nullptr)
            m_machine->RequestBounceAttack(bounce);
        return true;
    }
    case kEventDash:
        if (size < 2 || data[1] > 1)
            return false;
        m_aiState = kAttacking;
        if (m_machine != nullptr)
            m_machine->RequestDashAttack(data[1] != 0);
        return true;
    case kEventSync:
    {
        // Sync values run from 0 to 2, the same limit FromSnapshot applies. This event leaves
        // m_aiState alone.
        if (size < 4 || data[1] > 2)
            return false;
        const int16_t packed = int16_t(uint16_t(data[2]) | uint16_t(data[3]) << 8);
        if (m_machine != nullptr)
            m_machine->SetSyncState(data[1], false, KyWaspStateMachineComponent::UnpackSyncHeight(packed));
        return true;
    }
    case kEventRetreat:
        RequestRetreat();
        return true;
    default:
        return false;
    }
}

// --- snapshot ------------------------------------------------------------------------------

bool KyWaspAiComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    (void)mode;
    // A component with serial 0 writes nothing at all.
    if (GetSerial() == 0)
        return false;
    KyWaspStateMachineComponent::SyncState sync;
    if (m_machine != nullptr)
        sync = m_machine->GetSyncState();
    // Bits 0 and 1 hold the sync value, bit 2 the target's side and bit 3 the sync flag. Value 2
    // with the target on the left and the flag off gives 6.
    uint8_t flags = uint8_t(sync.value & 0x3);
    flags |= m_targetIsLeft ? 0x4 : 0;
    flags |= sync.flag ? 0x8 : 0;
    stream.WriteU8(uint8_t(GetSerial() & 0xFF));
    stream.WriteU32(std::bit_cast<uint32_t>(m_targetPosition.x));
    stream.WriteU32(std::bit_cast<uint32_t>(m_targetPosition.y));
    stream.WriteU32(std::bit_cast<uint32_t>(m_targetVelocity.x));
    stream.WriteU32(std::bit_cast<uint32_t>(m_targetVelocity.y));
    stream.WriteU8(flags);
    stream.WriteU16(uint16_t(KyWaspStateMachineComponent::PackSyncHeight(sync.height)));
    return true;
}

bool KyWaspAiComponent::FromSnapshot(KyInputStream& stream)
{
    // Reading starts at the target position, so the serial byte that ToSnapshot writes first must
    // already have been consumed. All fields are read before any is judged, so a refused snapshot
    // still moves the stream past its data.
    const float px = std::bit_cast<float>(stream.ReadU32());
    const float py = std::bit_cast<float>(stream.ReadU32());
    const float vx = std::bit_cast<float>(stream.ReadU32());
    const float vy = std::bit_cast<float>(stream.ReadU32());
    const uint8_t flags = stream.ReadU8();
    const int16_t height = int16_t(stream.ReadU16());
    // A peer's numbers steer the boss: finite and within reach, or nothing is taken.
    if (!KyStateMachineUtils::IsPlausibleLevelPoint(px, py) || !std::isfinite(vx) || !std::isfinite(vy) ||
        std::fabs(vx) > 1000.0f || std::fabs(vy) > 1000.0f || (flags & 0x3) > 2)
        return true;
    m_targetPosition = Math::KyVector2(px, py);
    m_targetVelocity = Math::KyVector2(vx, vy);
    m_targetIsLeft = (flags & 0x4) != 0;
    if (m_machine != nullptr)
        m_machine->SetSyncState(flags & 0x3, (flags & 0x8) != 0, KyWaspStateMachineComponent::UnpackSyncHeight(height));
    return true;
}
