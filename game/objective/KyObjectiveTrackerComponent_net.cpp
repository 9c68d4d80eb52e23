// The objective tracker between machines: the host's state records (game
// messages 112 and 113), a client's request for the full state (111), the
// ended objective's participants (114), the playback of received records at
// the replication playback frame, and the tracker's snapshot.
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/anim/KyInputStream.h"
#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyMemoryBufferOutputStream.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/input/KyGameUserBase.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/objective/KyObjectiveTrackerComponent_local.h"
#include "game/online/KyGameSessionManagerBase_local.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "net/KyNetLog.h"

namespace TrackerNet
{
using Tracker = KyObjectiveTrackerComponent;
// Stands for no objective in records and participant messages. CreateObjectiveFromHash treats 0
// the same way.
constexpr uint32_t kNoObjective = 0xFFFFFFFFu;
constexpr uint8_t kSendFlags = kSendFlagReliable | kSendFlagOncePerMachine;
constexpr uint32_t kSectionQuery = KyHash::Compute("QueryActiveLevelSectionIndex");

// Snapshot flag bits.
constexpr uint8_t kSnapFull = 0x01;
// Some bits also decide the layout: full adds a block, bonus level swaps the intel value for the
// bank fields, and each wall bit adds a network id. The auto-extract and reminder bits add no
// bytes.
constexpr uint8_t kSnapAutoExtract = 0x02;
constexpr uint8_t kSnapBonusLevel = 0x04;
constexpr uint8_t kSnapLeftWall = 0x08;
constexpr uint8_t kSnapRightGate = 0x10;
constexpr uint8_t kSnapReminder = 0x20;
constexpr uint8_t kSnapReminderAutoExtract = 0x40;

using KyNetBytes::GetU32;
using KyNetBytes::PutU16;
using KyNetBytes::PutU32;

// Floats travel as their exact bit pattern in a 32-bit integer, so nothing is rounded on the way.
uint32_t FloatBits(float value) { return std::bit_cast<uint32_t>(value); }
float BitsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }

void WriteFloat(KyOutputStream& stream, float value) { stream.WriteU32(FloatBits(value)); }
float ReadFloat(KyInputStream& stream) { return BitsFloat(stream.ReadU32()); }

KyGameObjectiveManager* Manager() { return KyGameServices::Get().m_objectiveManager; }
bool HasReplication() { return KyGameServices::Get().m_replicationManager != nullptr; }

// Sender and receiver both use this to compare objectives, so a missing manager and a missing
// objective must give the same kNoObjective.
uint32_t CurrentObjectiveHash()
{
    KyGameObjectiveManager* manager = Manager();
    const char* id = manager != nullptr ? manager->GetCurrentObjectiveId() : nullptr;
    return id != nullptr ? KyHash::Compute(id) : kNoObjective;
}

// The level section this machine plays ("QueryActiveLevelSectionIndex"); answered false when nobody knows.
int32_t ActiveSection(bool& answered)
{
    int32_t index = -1;
    answered = false;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage query(kSectionQuery);
        // Both slots carry pointers to locals, so the answer must arrive during the send. Without
        // one, the index stays -1 and answered stays false.
        query.SetArgument<int32_t*>(&index);
        query.SetResult<bool*>(&answered);
        entities->SendMsgToSubscribers(query);
    }
    return index;
}

// The entity's network id as the records carry it (0 for none).
uint32_t RecordId(const KyEntity* entity)
{
    // An entity without a network id has -1; it is turned into 0 because the records use 0 for no
    // entity.
    if (entity == nullptr || entity->GetHandle().GetNetworkId() == -1)
        return 0;
    return uint32_t(entity->GetHandle().GetNetworkId());
}

// Whether a message of the type came from the host: a local delivery counts
// as the host's only on the host itself.
bool FromHost(IKyNetPlayer* from, bool hereIsHost) { return from == nullptr ? hereIsHost : from->IsHost(); }

// A received message is taken only with the header of its type and size.
bool HasHeader(const uint8_t* message, uint8_t type, uint32_t size)
{
    // The size must match exactly because the handlers go on to copy and read fixed lengths.
    return message != nullptr && KyGameSessionMessageDefs::ReadType(message) == type &&
           KyGameSessionMessageDefs::ReadSize(message) == size;
}

bool Send(const uint8_t* message, int32_t target, IKyNetPlayer* receiver)
{
    return KyGameSessionUtils::SendMessage(message, target, kSendFlags, receiver, nullptr);
}
}  // namespace TrackerNet

// The playback frame is the first field of the record's bytes, so it is changed in place. Playback
// sets it to 0 to mark a record as used up.
uint32_t KyObjectiveTrackerComponent::QueuedRecord::Frame() const { return TrackerNet::GetU32(bytes); }
void KyObjectiveTrackerComponent::QueuedRecord::SetFrame(uint32_t frame) { TrackerNet::PutU32(bytes, frame); }

// m_netHandlersAdded makes repeated calls harmless. Without a dispatcher the flag is left alone,
// so a later call can still do the work. The add and remove lists must name the same four pairs.
void KyObjectiveTrackerComponent::RegisterNetHandlers(bool add)
{
    KyGameSessionMessageDispatcher* dispatcher = m_sessions != nullptr ? m_sessions->GetDispatcher() : nullptr;
    if (dispatcher == nullptr || add == m_netHandlersAdded)
        return;
    using T = KyObjectiveTrackerComponent;
    if (add)
    {
        dispatcher->AddHandler<T, &T::OnRequestObjectiveTrackerState>(kMsgRequestState, this);
        dispatcher->AddHandler<T, &T::OnObjectiveTrackerFullState>(kMsgFullState, this);
        dispatcher->AddHandler<T, &T::OnObjectiveTrackerState>(kMsgState, this);
        dispatcher->AddHandler<T, &T::OnUpdateParticipants>(kMsgParticipants, this);
    }
    else
    {
        dispatcher->RemoveHandler<T, &T::OnRequestObjectiveTrackerState>(kMsgRequestState, this);
        dispatcher->RemoveHandler<T, &T::OnObjectiveTrackerFullState>(kMsgFullState, this);
        dispatcher->RemoveHandler<T, &T::OnObjectiveTrackerState>(kMsgState, this);
        dispatcher->RemoveHandler<T, &T::OnUpdateParticipants>(kMsgParticipants, this);
    }
    m_netHandlersAdded = add;
}

// Fills the fixed layout that ApplyStateChange reads by the same offsets: frame at 0, state hash
// at 4, objective hash at 8, the two required counts at 12 and 14, extraction point at 16, section
// at 20 and 21, slots from 22, intel at 32. Move a field in both places or not at all. It fails on
// a machine that is not host, without a current state or without replication, and the builders
// then send nothing.
bool KyObjectiveTrackerComponent::WriteStateRecord(StateRecord& record)
{
    using namespace TrackerNet;
    const KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    const char* top = GetCurrentStateName();
    if (users == nullptr || !users->IsHost() || top == nullptr || !HasReplication())
        return false;
    std::memset(record, 0, sizeof(record));
    // A success plays back one frame later than what was stamped with it.
    const uint32_t frame = KyGameEntityUtils::GetNetworkFrame() + (std::strcmp(top, "StateSuccessfulObjective") == 0 ? 1 : 0);
    PutU32(record, frame);
    PutU32(record + 4, KyHash::Compute(top));
    PutU32(record + 8, CurrentObjectiveHash());
    PutU16(record + 12, uint16_t(m_requiredObjectives));
    PutU16(record + 14, uint16_t(m_multiplayerRequiredObjectives));
    PutU32(record + 16, RecordId(m_extractionPoint.Get()));
    bool answered = false;
    const int32_t section = ActiveSection(answered);
    // The section is cut to one signed byte, so -1 becomes 0xFF and reads back as -1. The next
    // byte tells whether that index was really answered; the receiver refuses the record if not.
    record[20] = uint8_t(int8_t(section));
    record[21] = answered ? 1 : 0;
    // One byte per slot; the slots have to end before offset 32, where the intel value begins.
    for (int32_t i = 0; i < kSlotCount; ++i)
        record[22 + i] = uint8_t(m_slotStates[i]);
    PutU32(record + 32, FloatBits(m_intelRequired));
    return true;
}

bool KyObjectiveTrackerComponent::BuildStateMessage(uint8_t (&message)[kStateSize])
{
    std::memset(message, 0, sizeof(message));
    StateRecord record;
    if (!WriteStateRecord(record))
        return false;
    KyGameSessionMessageDefs::WriteHeader(message, kMsgState, kStateSize);
    std::memcpy(message + KyGameSessionMessageDefs::kHeaderSize, record, kStateRecordSize);
    return true;
}

// The body is laid out like a QueuedRecord: the state record, a byte set to 1 that announces a
// snapshot, then the snapshot area. The receiver copies it whole into its queue.
bool KyObjectiveTrackerComponent::BuildFullStateMessage(uint8_t (&message)[kFullStateSize])
{
    std::memset(message, 0, sizeof(message));
    StateRecord record;
    if (!WriteStateRecord(record))
        return false;
    uint8_t* body = message + KyGameSessionMessageDefs::kHeaderSize;
    std::memcpy(body, record, kStateRecordSize);
    body[kStateRecordSize] = 1;
    // The stream writes straight into the message. Bytes beyond the area are counted as dropped,
    // which the check below relies on.
    KyMemoryBufferOutputStream snapshot(body + kStateRecordSize + 1, kSnapshotAreaSize);
    ToSnapshot(snapshot, 0);
    // A snapshot cut at the area's end would be read as something else: it is refused whole.
    if (snapshot.GetDroppedCount() != 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyObjectiveTrackerComponent::BuildFullStateMessage",
              "Full state of %u bytes does not fit the %u bytes of the message; not sent",
              snapshot.GetLength() + snapshot.GetDroppedCount(), kSnapshotAreaSize);
        return false;
    }
    // Written last, so a message that was refused carries no header.
    KyGameSessionMessageDefs::WriteHeader(message, kMsgFullState, kFullStateSize);
    return true;
}

// The body is the objective's hash followed by four pairs of network id and amount, 36 bytes in
// all. Pair i starts at 4 + 8 * i, so the second has its id at 12 and its amount at 16.
bool KyObjectiveTrackerComponent::BuildParticipantsMessage(const KyInformEndObjectiveMessageData& data,
                                                           uint8_t (&message)[kParticipantsSize])
{
    using namespace TrackerNet;
    std::memset(message, 0, sizeof(message));
    if (!IsHostOrOffline() || KyGameServices::Get().m_userManager == nullptr)
        return false;
    KyGameSessionMessageDefs::WriteHeader(message, kMsgParticipants, kParticipantsSize);
    uint8_t* body = message + KyGameSessionMessageDefs::kHeaderSize;
    PutU32(body, KyHash::Compute(data.objectiveId.CStr()));
    int32_t entries = 0;
    if (data.contributions != nullptr)
        for (const KyObjectiveContribution& contribution : *data.contributions)
        {
            if (entries == 4)
                break;
            const KyEntity* entity = contribution.handle.Get();
            // Contributors that other machines could not look up are passed over without using up
            // one of the four places.
            if (entity == nullptr || entity->GetHandle().GetNetworkId() == -1)
                continue;
            PutU32(body + 4 + 8 * entries, uint32_t(entity->GetHandle().GetNetworkId()));
            PutU32(body + 8 + 8 * entries, FloatBits(contribution.amount));
            ++entries;
        }
    // Goes on from the same counter: after two real entries, places 2 and 3 are filled with the id
    // -1 and amount 0.
    for (; entries < 4; ++entries)
    {
        PutU32(body + 4 + 8 * entries, 0xFFFFFFFFu);
        PutU32(body + 8 + 8 * entries, FloatBits(0.0f));
    }
    return true;
}

// Can be called on any machine: WriteStateRecord refuses on a client, and then nothing is sent.
void KyObjectiveTrackerComponent::SendStateRecord()
{
    uint8_t message[kStateSize];
    if (BuildStateMessage(message))
        TrackerNet::Send(message, kSendTargetAllIfHost, nullptr);
}

void KyObjectiveTrackerComponent::BuildRequestMessage(uint8_t (&message)[kRequestStateSize])
{
    std::memset(message, 0, sizeof(message));
    KyGameSessionMessageDefs::WriteHeader(message, kMsgRequestState, kRequestStateSize);
}

// The request is a bare header; the host replies with the full state, whose arrival resets
// m_stateRequestTimer.
void KyObjectiveTrackerComponent::SendStateRequest()
{
    uint8_t message[kRequestStateSize];
    BuildRequestMessage(message);
    TrackerNet::Send(message, kSendTargetHost, nullptr);
}

void KyObjectiveTrackerComponent::SendUpdateParticipants(const KyInformEndObjectiveMessageData& data)
{
    uint8_t message[kParticipantsSize];
    if (BuildParticipantsMessage(data, message))
        TrackerNet::Send(message, kSendTargetAllIfHost, nullptr);
}

// Keeps the queue bounded. Records stand in order of arrival, so the one dropped from the front is
// the longest waiting, not necessarily the one with the lowest frame.
void KyObjectiveTrackerComponent::AppendQueuedRecord(const QueuedRecord& record)
{
    if (m_stateRecords.size() >= kMaxQueuedRecords)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyObjectiveTrackerComponent::AppendQueuedRecord",
              "State record queue full (%u); dropping the oldest, of frame %u", kMaxQueuedRecords,
              m_stateRecords.front().Frame());
        m_stateRecords.erase(m_stateRecords.begin());
    }
    m_stateRecords.push_back(record);
}

bool KyObjectiveTrackerComponent::OnRequestObjectiveTrackerState(const uint8_t* message, IKyNetPlayer* from,
                                                                 IKyNetPlayer*)
{
    if (!TrackerNet::HasHeader(message, kMsgRequestState, kRequestStateSize))
        return true;
    // The reply names the asking player as receiver. On a machine that cannot write a state record
    // nothing is built, so the request goes unanswered.
    uint8_t reply[kFullStateSize];
    if (BuildFullStateMessage(reply))
        TrackerNet::Send(reply, kSendTargetAllIfHost, from);
    return true;
}

// The record is only queued here; PlayBackStateRecords applies it once its frame is reached.
// Messages that do not fit are dropped, and true is returned for them as well.
bool KyObjectiveTrackerComponent::OnObjectiveTrackerState(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    if (!TrackerNet::HasHeader(message, kMsgState, kStateSize) || !TrackerNet::FromHost(from, IsHostOrOffline()))
        return true;
    QueuedRecord record;
    // Only the state part is copied. The byte after it, which announces a snapshot, keeps the
    // value a new QueuedRecord has.
    std::memcpy(record.bytes, message + KyGameSessionMessageDefs::kHeaderSize, kStateRecordSize);
    AppendQueuedRecord(record);
    return true;
}

bool KyObjectiveTrackerComponent::OnObjectiveTrackerFullState(const uint8_t* message, IKyNetPlayer* from,
                                                              IKyNetPlayer*)
{
    if (!TrackerNet::HasHeader(message, kMsgFullState, kFullStateSize) ||
        !TrackerNet::FromHost(from, IsHostOrOffline()))
        return true;
    QueuedRecord record;
    // Copies the snapshot byte and the snapshot area along with the state record.
    std::memcpy(record.bytes, message + KyGameSessionMessageDefs::kHeaderSize, kQueuedRecordSize);
    AppendQueuedRecord(record);
    // The full state asked for has arrived, so the request timer is set to -1.
    m_stateRequestTimer = -1.0f;
    return true;
}

// Unlike the state records, this takes effect on arrival instead of waiting for a playback frame.
// The hash check therefore keeps contributions from landing on a different objective than the one
// they were earned in.
bool KyObjectiveTrackerComponent::OnUpdateParticipants(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    using namespace TrackerNet;
    KyGameObjectiveManager* manager = Manager();
    if (!HasHeader(message, kMsgParticipants, kParticipantsSize) || !FromHost(from, IsHostOrOffline()) ||
        manager == nullptr)
        return true;
    const uint8_t* body = message + KyGameSessionMessageDefs::kHeaderSize;
    const uint32_t received = GetU32(body);
    const uint32_t local = CurrentObjectiveHash();
    if (received != local)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyObjectiveTrackerComponent::OnUpdateParticipants",
              "ignoring UpdateParticipants because hash(%d) does not match(%d)", int32_t(received), int32_t(local));
        return true;
    }
    std::vector<KyObjectiveContribution> contributions;
    contributions.reserve(4);
    for (int32_t i = 0; i < 4; ++i)
    {
        const KyEntityHandle handle = KyEntityHandle::FromNetworkId(int32_t(GetU32(body + 4 + 8 * i)));
        // Drops unused places and contributors whose entity is not present on this machine, so the
        // list may end up shorter than four or empty.
        if (handle.Get() != nullptr)
            contributions.push_back({handle, BitsFloat(GetU32(body + 8 + 8 * i))});
    }
    manager->SetContributions(contributions);
    return true;
}

void KyObjectiveTrackerComponent::CreateObjectiveFromHash(uint32_t templateId)
{
    KyGameObjectiveManager* manager = TrackerNet::Manager();
    if (manager == nullptr)
        return;
    // Both values for no objective clear the current one instead of being looked up as a template.
    if (templateId == 0 || templateId == TrackerNet::kNoObjective)
    {
        manager->DestroyCurrentObjective();
        return;
    }
    // The creation is announced only if it succeeded.
    if (manager->CreateObjective(templateId, GetNextObjectiveTimeDeltaPercent()))
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage created(KyHash::Compute("InformObjectiveCreated"));
            entities->SendMsgToSubscribers(created);
        }
}

// Returning false leaves the record in the queue, to be tried again at a later playback. The order
// inside matters: first the outcome of the running objective, then the new objective, then the
// state that works with it.
bool KyObjectiveTrackerComponent::ApplyStateChange(const QueuedRecord& queued)
{
    using namespace TrackerNet;
    const uint8_t* record = queued.bytes;
    bool answered = false;
    const int32_t section = ActiveSection(answered);
    // Host and receiver must be in the same level section, and both must know theirs. Each index
    // is cut to a signed byte before the comparison, as it was when written.
    if (!answered || int8_t(section) != int8_t(record[20]) || record[21] == 0)
        return false;
    const uint32_t stateHash = GetU32(record + 4);
    const char* name = KyObjectiveTrackerStates::FindStateName(stateHash);
    KyGameObjectiveManager* manager = Manager();
    if (name != nullptr && m_states && manager != nullptr)
    {
        const char* top = GetCurrentStateName();
        // Success or failure is settled only when leaving StateActiveObjective, so a repeated
        // record does not end an objective twice. It has to come before CreateObjectiveFromHash,
        // which may replace the objective that the outcome belongs to.
        if (top != nullptr && std::strcmp(top, name) != 0 && std::strcmp(top, "StateActiveObjective") == 0)
        {
            if (std::strcmp(name, "StateFailedObjective") == 0)
                manager->FailCurrentObjective();
            else if (std::strcmp(name, "StateSuccessfulObjective") == 0)
                manager->SucceedCurrentObjective();
        }
    }
    // An unknown state hash is logged and changes no state, but the other fields of the record are
    // still applied.
    if (name == nullptr)
        KyLog(kLogError, g_logChannelDefault, "KyObjectiveTrackerComponent::ApplyStateChange",
              "Failed to find state name for hash 0x%x", stateHash);
    const uint32_t objective = GetU32(record + 8);
    // An unchanged objective is kept, so its progress survives repeated records.
    if (objective != CurrentObjectiveHash())
        CreateObjectiveFromHash(objective);
    if (name != nullptr)
        RequestStateChange(name);
    bool slotsChanged = false;
    // Only slots that differ are set, and the music is updated once after all of them.
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (m_slotStates[i] != int32_t(record[22 + i]))
        {
            SetObjectiveSlotState(i, record[22 + i]);
            slotsChanged = true;
        }
    if (slotsChanged)
        UpdateMusicParameters();
    // The counts are stored low byte first: bytes 3 and 1 give 3 | 256 = 259.
    SetRequiredObjectives(uint32_t(record[12] | record[13] << 8), uint32_t(record[14] | record[15] << 8));
    const uint32_t extractId = GetU32(record + 16);
    if (extractId == 0)
    {
        m_extractionPoint = KySmartPointer<KyEntity>();
        m_extractionPointExists = 0;
        m_pendingExtractionPointId = 0;
    }
    else
    {
        // If the entity is not on this machine yet, its id is kept in m_pendingExtractionPointId
        // and m_extractionPointExists is left as it was.
        KyEntity* entity = KyEntityHandle::FromNetworkId(int32_t(extractId)).Get();
        m_extractionPoint = KySmartPointer<KyEntity>(entity);
        if (entity != nullptr)
            m_extractionPointExists = 1;
        else
            m_pendingExtractionPointId = extractId;
    }
    m_intelRequired = BitsFloat(GetU32(record + 32));
    return true;
}

// Applies the records whose frame has been reached, in order of arrival. At playback frame 100,
// records of frames 99 and 100 are tried and one of 101 waits.
void KyObjectiveTrackerComponent::PlayBackStateRecords(uint32_t playbackFrame)
{
    bool applied = false;
    // ApplyStateChange may change states whose entry sends further records;
    // only received records are in the queue, so indices stay valid.
    for (size_t i = 0; i < m_stateRecords.size(); ++i)
    {
        const uint32_t frame = m_stateRecords[i].Frame();
        if (frame == 0 || frame > playbackFrame)
            continue;
        // Works on a copy, because the snapshot is still read from it after the queued entry has
        // been marked as used.
        const QueuedRecord record = m_stateRecords[i];
        if (!ApplyStateChange(record))
            continue;
        // Only marked here and erased after the loop, so the indices do not shift while it runs.
        m_stateRecords[i].SetFrame(0);
        applied = true;
        // The snapshot comes after the state change because FromSnapshot hands over the state's
        // own data only if that state is already on top.
        if (record.bytes[kStateRecordSize] != 0)
        {
            KyMemoryInputStream snapshot(record.bytes + kStateRecordSize + 1, kSnapshotAreaSize);
            // ToSnapshot writes the serial first, but FromSnapshot begins at the flags; without
            // this read each field would be taken one byte too early.
            snapshot.ReadU8();  // the component serial
            FromSnapshot(snapshot);
        }
    }
    if (applied)
        m_stateRecords.erase(std::remove_if(m_stateRecords.begin(), m_stateRecords.end(),
                                            [](const QueuedRecord& record) { return record.Frame() == 0; }),
                             m_stateRecords.end());
}

// The fields carry no tags, so FromSnapshot must read them in the same order and under the same
// flags. Without a state machine it returns true with nothing written; without a serial, or in
// mode 2, it returns false. Mode 0 adds the full block.
bool KyObjectiveTrackerComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    using namespace TrackerNet;
    if (!m_states)
        return true;
    if (GetSerial() == 0 || mode == 2)
        return false;
    const bool bonus = KyEntityMgr::PeekInstance() != nullptr && KyLevelUtils::GetLevelType() == 1;
    // A reminder that was shown or is still counting down is passed on.
    // m_extractReminderAutoExtract then picks one of the two bits, so they are never both set.
    const bool reminder = m_extractReminderShown != 0 || m_extractReminderTimer > 0.0f;
    uint8_t flags = 0;
    flags |= mode == 0 ? kSnapFull : 0;
    flags |= m_autoExtractInProgress != 0 ? kSnapAutoExtract : 0;
    flags |= bonus ? kSnapBonusLevel : 0;
    flags |= m_leftWall.IsValid() ? kSnapLeftWall : 0;
    flags |= m_rightGate.IsValid() ? kSnapRightGate : 0;
    flags |= reminder && m_extractReminderAutoExtract == 0 ? kSnapReminder : 0;
    flags |= reminder && m_extractReminderAutoExtract != 0 ? kSnapReminderAutoExtract : 0;
    stream.WriteU8(uint8_t(GetSerial()));
    stream.WriteU8(flags);
    // One byte is enough for -1 too: it goes out as 0xFF and is read back through int8_t. The two
    // counters below are read back unsigned.
    stream.WriteU8(uint8_t(m_objectiveIndex));
    stream.WriteU8(uint8_t(m_objectivesSucceeded));
    stream.WriteU8(uint8_t(m_objectivesFailed));
    if (bonus)
    {
        // The reader stores this as its m_confirmedBank, not as its own m_bank.
        WriteFloat(stream, m_bank);
        WriteFloat(stream, m_bankMaximum);
        stream.WriteU8(m_bonusRound);
    }
    else
        WriteFloat(stream, m_intelAcquired);
    if ((flags & kSnapFull) != 0)
    {
        WriteFloat(stream, m_multiplayerIntelRequiredPercentage);
        WriteFloat(stream, m_intelRequired);
        if (KyGameObjectiveManager* manager = Manager())
            manager->WriteProgressSnapshot(stream);
        else
        {
            // An empty progress record: no template, indices 0, three empty lists.
            stream.WriteU32(0);
            // Three index bytes and three list counts of 0 make ten bytes with the template, just
            // what the reader consumes when it has no manager.
            for (int i = 0; i < 6; ++i)
                stream.WriteU8(0);
        }
    }
    if ((flags & kSnapLeftWall) != 0)
        stream.WriteU32(uint32_t(m_leftWall.GetNetworkId()));
    if ((flags & kSnapRightGate) != 0)
        stream.WriteU32(uint32_t(m_rightGate.GetNetworkId()));
    WriteFloat(stream, m_preAutoExtractStart);
    const char* top = GetCurrentStateName();
    StateBase* state = GetTopState();
    if (top == nullptr || state == nullptr)
    {
        // A state hash of 0 ends the snapshot: neither length nor state data follows.
        stream.WriteU32(0);
        return true;
    }
    stream.WriteU32(KyHash::Compute(top));
    // The state's own data, with a 16-bit length so that a long objective
    // snapshot is never cut at 255 bytes.
    if (m_stateDataScratch.empty())
        m_stateDataScratch.resize(0xFFFF);
    KyMemoryBufferOutputStream data(m_stateDataScratch.data(), uint32_t(m_stateDataScratch.size()));
    // The state writes into the scratch buffer first, because the length has to stand in front of
    // the data.
    state->WriteSnapshot(data);
    stream.WriteU16(uint16_t(data.GetLength()));
    for (uint32_t i = 0; i < data.GetLength(); ++i)
        stream.WriteU8(m_stateDataScratch[i]);
    return true;
}

// Expects the stream at the flag byte, with the serial already taken off. Without a state machine
// it returns false and reads nothing.
bool KyObjectiveTrackerComponent::FromSnapshot(KyInputStream& stream)
{
    using namespace TrackerNet;
    if (!m_states)
        return false;
    const uint8_t flags = stream.ReadU8();
    m_objectiveIndex = int8_t(stream.ReadU8());
    m_objectivesSucceeded = stream.ReadU8();
    m_objectivesFailed = stream.ReadU8();
    if ((flags & kSnapBonusLevel) != 0)
    {
        // The host's bank is kept apart from the local m_bank, which may be ahead;
        // UpdateBankCorrection brings the two together.
        m_confirmedBank = ReadFloat(stream);
        m_bankMaximum = ReadFloat(stream);
        m_bonusRound = stream.ReadU8();
    }
    else
        m_intelAcquired = ReadFloat(stream);
    if ((flags & kSnapFull) != 0)
    {
        m_multiplayerIntelRequiredPercentage = ReadFloat(stream);
        m_intelRequired = ReadFloat(stream);
        if (KyGameObjectiveManager* manager = Manager())
            manager->ReadProgressSnapshot(stream);
        else
        {
            stream.ReadU32();
            for (int i = 0; i < 3; ++i)
                stream.ReadU8();
            // Each list is a count followed by that many 32-bit entries. Lists of 2, 0 and 1
            // entries take 3 + 12 = 15 bytes, and all must be consumed for the fields behind them
            // to line up.
            for (int list = 0; list < 3; ++list)
                for (uint32_t n = stream.ReadU8(); n > 0; --n)
                    stream.ReadU32();
        }
    }
    // The host is extracting but this machine is not, so the countdown is armed with a tiny
    // positive time. The two conditions keep a running extraction or countdown from being
    // restarted.
    if ((flags & kSnapAutoExtract) != 0 && m_autoExtractInProgress == 0 && m_preAutoExtractTimer <= 0.0f)
        m_preAutoExtractTimer = 1.0f / 64.0f;
    if ((flags & kSnapLeftWall) != 0)
        m_leftWall = KyEntityHandle::FromNetworkId(int32_t(stream.ReadU32()));
    if ((flags & kSnapRightGate) != 0)
        m_rightGate = KyEntityHandle::FromNetworkId(int32_t(stream.ReadU32()));
    m_preAutoExtractStart = ReadFloat(stream);
    const uint32_t stateHash = stream.ReadU32();
    // For an unknown hash the length and data are left unread; that disturbs nothing, as they are
    // the last part of the snapshot.
    if (const char* name = KyObjectiveTrackerStates::FindStateName(stateHash))
    {
        const uint32_t size = stream.ReadU16();
        const char* top = GetCurrentStateName();
        StateBase* state = GetTopState();
        // Data meant for another state than the one on top is skipped byte by byte, since only the
        // state that wrote it knows its layout.
        if (state != nullptr && top != nullptr && std::strcmp(top, name) == 0)
            state->ReadSnapshot(stream, size);
        else
            for (uint32_t i = 0; i < size; ++i)
                stream.ReadU8();
    }
    // The display is refreshed last, when the values it is computed from have been read.
    if (KyEntityMgr::PeekInstance() != nullptr && KyLevelUtils::GetLevelType() == 1)
        UpdateBonusLevelUI();
    else if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage percentage(KyHash::Compute("InformPercentageIntelAcquired"));
        percentage.SetArgument<float>(GetIntelPercentage());
        entities->SendMsgToSubscribers(percentage);
    }
    // A reminder already shown here is not started again. Otherwise its kind is set first and a
    // countdown of one sixtieth is armed.
    if ((flags & (kSnapReminder | kSnapReminderAutoExtract)) != 0 && m_extractReminderShown == 0)
    {
        m_extractReminderAutoExtract = (flags & kSnapReminderAutoExtract) != 0 ? 1 : 0;
        m_extractReminderTimer = 1.0f / 60.0f;
    }
    return true;
}

// --- Bonus bank ------------------------------------------------------------

void KyObjectiveTrackerComponent::UpdateBonusLevelUI()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    // The larger value is displayed, so a client's own gains show before the host confirms them:
    // local 120 and confirmed 100 display 120.
    const float banked = std::max(m_bank, m_confirmedBank);
    // A full bank in round 10 hides the display and sends no percentage.
    if (m_bonusRound == 10 && banked >= m_bankMaximum)
    {
        KyEntityMessage show(KyHash::Compute("ShowBonusLevelUI"));
        show.SetArgument<bool>(false);
        entities->SendMsgToSubscribers(show);
        return;
    }
    KyEntityMessage percentage(KyHash::Compute("InformPercentageAssassinationComplete"));
    // A maximum of 0 gives 0 instead of a division by zero; 30 of 120 gives 0.25. The round is
    // sent along in the result slot, as input for the receiver.
    percentage.SetArgument<float>(m_bankMaximum > 0.0f ? banked / m_bankMaximum : 0.0f);
    percentage.SetResult<uint8_t>(m_bonusRound);
    entities->SendMsgToSubscribers(percentage);
}

// Lets a client's own bank run ahead of the host's for a limited time only. The host and offline
// games have nothing to correct, and a client that is level or behind starts the clock afresh.
void KyObjectiveTrackerComponent::UpdateBankCorrection(float dt)
{
    if (IsHostOrOffline() || m_bank <= m_confirmedBank)
    {
        m_unconfirmedBankTime = 0.0f;
        return;
    }
    m_unconfirmedBankTime += dt;
    // With local 120 and confirmed 100 the bank falls back to 100 after more than 2 seconds,
    // unless the host's value reaches 120 before that. A partial rise to 110 does not restart the
    // clock.
    if (m_unconfirmedBankTime > 2.0f)
        m_bank = m_confirmedBank;
}
