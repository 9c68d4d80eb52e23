// The network frame every machine counts close to the host's (53), the
// playback delay behind it, the snapshots the owners of entities send (61)
// under a per-step budget, and the per-peer queues that play received
// messages back when the playback frame reaches their stamps.
#include <algorithm>
#include <cmath>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyMemoryBufferOutputStream.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/online/KyReplicationLayouts.h"
#include "net/IKyNet.h"
#include "net/KyNetLog.h"
#include "net/KyNetStats.h"
#include "game/online/KyGameSessionReplicationManager_local.h"

namespace
{
// Turns a round trip in milliseconds into frames at 60 per second, counting 0.5625 of the trip, a
// little more than one way. The product is 0.03375 frames per millisecond.
constexpr float kSnapshotsPingFactor = 0.5625f * 60.0f / 1000.0f;
constexpr float kSnapshotsLossInterval = 0.375f;
constexpr float kSnapshotsNearDistance = 15.0f;
// Added to an entity's weight on each step it is near a focus. An entity of weight 1 gathers 6 a
// step near one and 1 a step elsewhere.
constexpr uint32_t kSnapshotsNearBonus = 5;
// A jump of more than this many frames between a peer's accepted snapshots counts as a gap. After
// frame 100, frame 122 is no gap and frame 123 is.
constexpr uint32_t kSnapshotsGapFrames = 22;
// Stands for "nothing reported". It must stay above the 64 that ReportPlayerHistoryAhead caps its
// values at, or a real report could pass for none.
constexpr int32_t kSnapshotsNoHistory = 65;
constexpr float kSnapshotsStatsInterval = 8.0f;

// Rounds to the nearest frame by adding a half before the cast cuts the fraction: 120 ms gives
// 4.05 and so 4 frames, 100 ms gives 3.375 and so 3.
int32_t KySnapshotsPingFrames(uint32_t milliseconds)
{
    return int32_t(float(milliseconds) * kSnapshotsPingFactor + 0.5f);
}

// The order of the peer queue heaps: the smallest frame on top, arrival order
// among equal frames.
struct KySnapshotsLater
{
    // The standard heap functions put the greatest element on top, so this answers "a comes later
    // than b" to bring the earliest one there.
    template <class Message>
    bool operator()(const Message& a, const Message& b) const
    {
        // A heap does not keep equal elements in order by itself. The arrival number breaks the
        // tie, so two messages stamped with the same frame are applied in the order they were
        // queued.
        return a.frame != b.frame ? a.frame > b.frame : a.order > b.order;
    }
};
}  // namespace

uint32_t KyGameSessionReplicationManager::GetPlaybackFrame() const
{
    const uint32_t frame = GetNetworkFrame();
    const uint32_t delay = uint32_t(GetPlaybackDelay());
    // The subtraction is unsigned and would wrap to a huge frame early in a session. Frame 100
    // with a delay of 6 plays 94; frame 4 with the same delay plays 0.
    return delay < frame ? frame - delay : 0;
}

// Sets the target along with the delay, so that UpdatePeerDelay does not start stepping away from
// the given value before it has worked out a target of its own.
void KyGameSessionReplicationManager::SetPlaybackDelay(int32_t frames)
{
    m_playbackDelay = frames;
    m_targetDelay = frames;
}

// Measured from the playback frame, not the network frame, since that is the frame a queued
// message has to wait for.
bool KyGameSessionReplicationManager::IsFrameTooFarAhead(uint32_t frame) const
{
    return frame > GetPlaybackFrame() + kMaxFramesAhead;
}

// --- The network frame ---

void KyGameSessionReplicationManager::AdvanceNetworkFrame(float dt)
{
    // One tick per fixed step, and one more for each tick the engine skipped
    // to catch up, so that the frame keeps to the clock.
    const uint32_t ticks = 1 + m_skippedTicks;
    // Cleared once taken, so that the same skipped ticks are not counted again on the next step.
    m_skippedTicks = 0;
    for (uint32_t i = 0; i < ticks; ++i)
    {
        // The base moves by one each tick and the offset shrinks to zero beside it, so their sum
        // approaches the base without running backwards.
        ++m_frameBase;
        if (m_frameOffset > 0)
        {
            // A sum that is ahead is slowed to half speed: the offset drops on even bases only, so
            // the sum moves by one on one tick and stands still on the next. One that is behind
            // gains two extra frames a tick, so an offset of -5 goes to -3, -1 and 0 in three
            // ticks.
            if ((m_frameBase & 1u) == 0)
                --m_frameOffset;
        }
        else if (m_frameOffset < 0)
            m_frameOffset = std::min(m_frameOffset + 2, 0);
    }
    if (!IsHost() || m_users == nullptr)
        return;
    // A machine joining another's session hosts its own until it hears of
    // the new host: once the network names a host of another machine, this
    // one's count is no host's and stays here.
    const IKyNetPlayer* networkHost = m_net != nullptr ? m_net->GetHostPlayer() : nullptr;
    if (networkHost != nullptr && !networkHost->IsLocal())
        return;
    // Time is counted for the skipped ticks too, so the interval between counts follows the clock
    // and not the number of calls.
    m_hostFrameAccumulator += dt * float(ticks);
    if (m_hostFrameAccumulator < kHostFrameInterval)
        return;
    // A hosting that has just completed has no local player to send from
    // until the session manager's next update: the count goes out then.
    const KyGameSessionManagerBase* sessions = KyGameServices::Get().m_sessionManager;
    // Leaving here keeps the accumulator above the interval, so the first later call that finds a
    // local player sends at once.
    if (sessions != nullptr && sessions->GetCachedFirstLocalPlayer() == nullptr)
        return;
    // Starts again from zero instead of subtracting the interval, so a long wait is followed by
    // one message and not by a burst.
    m_hostFrameAccumulator = 0.0f;
    KyReplicationLayouts::Body body;
    body.type = kMsgHostFrameCount;
    // The base goes out without the offset: receivers aim at the count itself, not at a value this
    // machine may still be easing towards it.
    body.Set(0, m_frameBase);
    SendBody(body, kSendTargetAll, kSendFlagOncePerMachine);
}

// Jumps straight to the host's count and drops the offset, unlike OnInformHostFrameCount, which
// keeps the present frame and lets it converge.
void KyGameSessionReplicationManager::SetNetworkFrameBase(uint32_t hostFrame)
{
    IKyNetPlayer* host = m_net != nullptr ? m_net->GetHostPlayer() : nullptr;
    // The count was taken when the host sent it, so the estimated travel time is added. Without a
    // host to ask for a round trip, the count is used as it is.
    m_frameBase = host != nullptr ? hostFrame + uint32_t(KySnapshotsPingFrames(host->GetRoundTripTime())) : hostFrame;
    m_frameOffset = 0;
}

bool KyGameSessionReplicationManager::OnInformHostFrameCount(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    static const char* const kFunction = "KyGameSessionReplicationManager::OnInformHostFrameCount";
    KyReplicationLayouts::Body body;
    // The host sets the count and takes none from others.
    if (m_users == nullptr || IsHost() ||
        !KyReplicationLayouts::Read(message, KyGameSessionMessageDefs::ReadSize(message), body))
        return false;
    IKyNetPlayer* host = m_net != nullptr ? m_net->GetHostPlayer() : nullptr;
    if (host == nullptr || !IsFromHost(kFunction, from))
        return false;
    const uint32_t hostFrame = body.U32(0);
    if (hostFrame < m_lastHostFrame)
    {
        // A count that a lossy network delivered after a newer one: stale,
        // not a fault. The clock keeps its offset.
        KyLog(kLogWarning, g_logChannelNetwork, kFunction, "Host frame out of sequence ( %u < %u )", hostFrame,
              m_lastHostFrame);
        m_lastHostFrame = hostFrame;
        return true;
    }
    m_lastHostFrame = hostFrame;
    // Two frames more than the travel estimate. Host frame 1000 with a round trip of 120 ms gives
    // 1000 + 2 + 4 = 1006.
    const uint32_t base = hostFrame + 2 + uint32_t(KySnapshotsPingFrames(host->GetRoundTripTime()));
    // The base already agrees. An offset that is still shrinking is left to AdvanceNetworkFrame.
    if (base == m_frameBase)
        return true;
    // The network frame stays where it is and converges on the new base.
    const int64_t offset = int64_t(m_frameOffset) + int64_t(m_frameBase) - int64_t(base);
    // The offset takes up what the base gives away, so their sum does not change: base 1010 with
    // offset 0 and a new base of 1006 becomes offset 4, worked off in about eight ticks. Past the
    // limit the sum does jump, since easing over such a distance would take too long. The sum is
    // formed in 64 bits so that a new base above the old one gives a negative number and not a
    // wrapped one.
    m_frameOffset = int32_t(std::clamp<int64_t>(offset, -kMaxFrameOffset, kMaxFrameOffset));
    m_frameBase = base;
    return true;
}

// --- The playback delay ---

void KyGameSessionReplicationManager::UpdatePeerDelay(float dt)
{
    if (m_users == nullptr)
        return;
    bool anyRemote = false;
    uint32_t worstPing = 0;
    for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        const KyGameUserBase* user = UserAt(i);
        if (user == nullptr || user->GetPeerId() == nullptr || user->IsNetPlayerLocal())
            continue;
        anyRemote = true;
        // The slowest remote peer decides, because one delay serves the queues of all peers.
        worstPing = std::max(worstPing, PingOf(user));
    }
    // With nobody to wait for, the delay and its target stay as they were.
    if (!anyRemote)
        return;
    const int32_t pingFrames = std::clamp(KySnapshotsPingFrames(worstPing), kMinPingFrames, kMaxPlaybackDelay);
    m_pingDelay = pingFrames;
    m_lossTimer += dt;
    if (m_lossTimer > kSnapshotsLossInterval)
    {
        m_lossTimer = 0.0f;
        const float missed = KyNetStats::GetMissingPacketRate();
        int32_t lossFrames = 0;
        // Any loss above 1/256 costs at least one frame, and the clamp bounds how much a bad
        // reading can add. With 4 ping frames, a rate of 0.05 is raised to 0.125 and adds 1 frame;
        // a rate of 1 is cut to 0.625 and adds 7.
        if (missed > 1.0f / 256.0f)
            lossFrames = std::max(
                1, int32_t(std::clamp(missed, 0.125f, 0.625f) * 2.75f * float(pingFrames) + 0.5f));
        // The extra delay comes from UpdateExtraDelay, which raises it when the reported player
        // history runs short. It enters the target rounded to whole frames.
        if (m_extraDelay > 0.000001f)
            lossFrames += int32_t(m_extraDelay + 0.5f);
        m_targetDelay = std::min(pingFrames + lossFrames, kMaxPlaybackDelay);
    }
    // The delay moves by one frame at a time, at calls that find the base on a multiple of 32. A
    // sudden change would make playback skip or repeat a stretch of frames; going from 4 to 10
    // takes six such steps.
    if ((m_frameBase & 31u) == 0)
    {
        if (m_playbackDelay > m_targetDelay)
            --m_playbackDelay;
        else if (m_playbackDelay < m_targetDelay)
            ++m_playbackDelay;
    }
}

// Keeps the lowest report since UpdateExtraDelay last ran, so the player worst supplied with
// history decides. Negative values mean that it ran short.
void KyGameSessionReplicationManager::ReportPlayerHistoryAhead(int32_t frames)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_historyMinimum = std::min(m_historyMinimum, std::min(frames, 64));
}

void KyGameSessionReplicationManager::UpdateExtraDelay(float dt)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // Without a report the average stays as it is instead of drifting towards the marker
        // value. With one, an average of 2 and a minimum of -2 give 1.25 - 0.75 = 0.5.
        if (m_historyMinimum < kSnapshotsNoHistory)
            m_smoothedHistory = m_smoothedHistory * 0.625f + float(m_historyMinimum) * 0.375f;
        m_historyMinimum = kSnapshotsNoHistory;
    }
    const float history = m_smoothedHistory;
    // The extra delay grows faster than it shrinks: at 2 frames a second it goes from 0 to its
    // limit of 6 in three seconds, and at 0.375 it needs sixteen to come back. Between 0.5 and 1.5
    // nothing changes, which keeps it from swinging up and down around one threshold.
    if (history < -0.125f)
        m_extraDelay = std::min(m_extraDelay + 2.0f * dt, 6.0f);
    else if (history < 0.5f)
        m_extraDelay = std::min(m_extraDelay + 0.875f * dt, 6.0f);
    else if (history > 1.5f)
        m_extraDelay = std::max(m_extraDelay - 0.375f * dt, 0.0f);
}

// A client starts with three frames in hand before any history is known. Once the average is above
// 1.5, UpdateExtraDelay takes them away in eight seconds.
void KyGameSessionReplicationManager::SetClientStartDelay()
{
    if (m_users != nullptr && !IsHost())
        m_extraDelay = 3.0f;
}

bool KyGameSessionReplicationManager::IsConnectionUnstable() const
{
    // Any extra delay counts, so a client that has just started is reported unstable until its
    // starting frames are gone.
    return m_smoothedHistory < -0.5f || m_extraDelay > 0.0f || KyNetStats::GetMissingPacketRate() >= 1.0f;
}

// --- Sending snapshots ---

void KyGameSessionReplicationManager::ResetFullSnapshotTimers()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Makes every entry due for a full snapshot. SendEntityUpdate still keeps to its budget, so
    // with many owned entities they go out over several steps.
    for (Entry& entry : m_entries)
        entry.fullSnapshotTimer = 0.0f;
}

void KyGameSessionReplicationManager::SetFocusPositions(const Math::KyVector2* positions, uint32_t count)
{
    // A null pointer gives an empty range whatever the count, which clears the focus.
    m_focus.assign(positions, positions + (positions != nullptr ? count : 0));
}

void KyGameSessionReplicationManager::SendEntityUpdate(float dt)
{
    static const char* const kFunction = "KyGameSessionReplicationManager::SendEntityUpdate";
    if (m_users == nullptr || m_net == nullptr || m_net->IsInSession() == 0 || m_users->HasNoRemotePlayers() ||
        GetLocalPeer() == 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_candidates.clear();
    uint32_t counted = 0;
    for (int32_t networkId : m_owned)
    {
        Entry* entry = FindEntityData(networkId);
        KyEntity* entity = entry != nullptr ? KyEntityHandle::FromNetworkId(networkId).Get() : nullptr;
        if (entity == nullptr || !entity->IsAlive() || entity->HasEntityFlag(KyEntity::kFlagSkipPeriodicSnapshot))
            continue;
        // Counts the owned entities that could be sent, due or not; both the budget and the
        // interval below follow from it.
        ++counted;
        // Nearness is judged along x alone, so an entity far above or below a focus still counts
        // as near.
        const float x = entity->GetWorldPosition().x;
        const bool near = std::any_of(m_focus.begin(), m_focus.end(), [x](const Math::KyVector2& focus) {
            return std::fabs(focus.x - x) < kSnapshotsNearDistance;
        });
        const uint32_t gain = entry->priorityWeight + (near ? kSnapshotsNearBonus : 0);
        // Priority grows on every step, also while the entity is not yet due, and returns to zero
        // when it is picked. One that keeps losing its place therefore climbs. The sum stops at
        // the maximum, as wrapping round would turn the most urgent entity into the least.
        entry->accumulatedPriority =
            entry->accumulatedPriority > UINT32_MAX - gain ? UINT32_MAX : entry->accumulatedPriority + gain;
        entry->fullSnapshotTimer -= dt;
        entry->sendTimer -= dt;
        if (entry->fullSnapshotTimer <= 0.0f || entry->sendTimer <= 0.0f)
            m_candidates.push_back(entry);
    }
    // On the host, the more peer queues there are, the fewer entities go out per step. Other
    // machines count as having none and get the budget of 8, or 4 when they own no more than four
    // entities.
    const uint32_t peers = IsHost() ? uint32_t(m_queues.size()) : 0;
    const uint32_t budget = counted <= 4 ? 4 : (peers <= 1 ? 8 : (peers == 2 ? 6 : 5));
    // Eight entities or fewer give about 0.031 s, fifteen or more about 0.065 s: every second and
    // every fourth step at 60 steps a second. The small subtraction puts the timer just past zero
    // on the intended step, where a rounding error could otherwise cost one step more.
    const float interval =
        float(std::min(std::max(counted, 8u), 15u) - 1) * 2.0f / 420.0f - 1.0f / 512.0f;
    if (m_candidates.size() > budget)
    {
        // The most urgent first.
        std::partial_sort(m_candidates.begin(), m_candidates.begin() + budget, m_candidates.end(),
                          [](const Entry* a, const Entry* b) { return a->accumulatedPriority > b->accumulatedPriority; });
        // Those left out keep their run-out timers and their priority, so they are due again on
        // the next step and stand higher.
        m_candidates.resize(budget);
    }
    const int32_t section = m_level != nullptr ? m_level->GetActiveLevelSectionIndex() : -1;
    uint8_t message[kSnapshotHeadSize + kSnapshotCapacity];
    // No record is added or removed while the lock is held here, so the
    // candidates' addresses stay valid.
    for (Entry* entry : m_candidates)
    {
        const bool full = entry->fullSnapshotTimer <= 0.0f;
        if (full)
            entry->fullSnapshotTimer = kFullSnapshotSeconds;
        entry->sendTimer = interval;
        entry->accumulatedPriority = 0;
        KyEntity* entity = KyEntityHandle::FromNetworkId(entry->networkId).Get();
        if (entity == nullptr)
            continue;
        // The section travels in a single byte.
        if (section > 255)
        {
            KyLog(kLogError, g_logChannelNetwork, kFunction, "Active Level Section Index %d out of bounds of message space",
                  section);
            continue;
        }
        if (section < 0)
            continue;
        KyMemoryBufferOutputStream stream(message + kSnapshotHeadSize, kSnapshotCapacity);
        // The second argument is 0 for a full snapshot and 1 for the ones between.
        entity->ToSnapshot(stream, full ? 0 : 1);
        // A snapshot longer than the stream is cut; the receiver reads what arrived.
        if (stream.HasOverflowed())
            KyLog(kLogWarning, g_logChannelNetwork, kFunction, "Snapshot of entity %d cut to %u bytes (%u dropped)",
                  entry->networkId, stream.GetLength(), stream.GetDroppedCount());
        const uint32_t size = kSnapshotHeadSize + stream.GetLength();
        KyGameSessionMessageDefs::WriteHeader(message, kMsgEntitySnapshot, size);
        // Entity at byte 4, frame at 8, section at 12, state from kSnapshotHeadSize on.
        // OnUpdateEntitySnapshot and ApplySessionMessage read these same offsets, so the three
        // change together.
        KyNetBytes::PutU32(message + 4, uint32_t(entry->networkId));
        // Stamped with the network frame. The receiver's playback runs behind that by its delay,
        // which gives the message time to arrive before its frame is played.
        KyNetBytes::PutU32(message + 8, GetNetworkFrame());
        message[12] = uint8_t(section);
        KyGameSessionUtils::SendMessage(message, kSendTargetAll, kSendFlagOncePerMachine, nullptr, nullptr);
    }
}

// --- Receiving and playing back ---

KyGameSessionReplicationManager::PeerQueue* KyGameSessionReplicationManager::GetPeerQueue(uint64_t peer)
{
    for (PeerQueue& queue : m_queues)
        if (queue.peer == peer)
            return &queue;
    // Zero stands for no peer, so no queue is made for it.
    if (peer == 0)
        return nullptr;
    m_queues.push_back(PeerQueue());
    m_queues.back().peer = peer;
    return &m_queues.back();
}

void KyGameSessionReplicationManager::PushQueuedMessage(PeerQueue& queue, uint32_t frame, const uint8_t* message,
                                                        uint32_t size)
{
    // What arrived, never more than the largest message; the received size,
    // not a fixed block, so a short message carries no bytes of another.
    const uint32_t kept = std::min(size, kMaxMessageSize);
    // The bytes are copied, so the caller's buffer need not outlive the call. The rising order
    // number records arrival.
    queue.heap.push_back({frame, m_queueOrder++, std::vector<uint8_t>(message, message + kept)});
    // PlayBackQueue must pop with this same comparison, or the top would no longer be the earliest
    // message.
    std::push_heap(queue.heap.begin(), queue.heap.end(), KySnapshotsLater());
}

bool KyGameSessionReplicationManager::OnUpdateEntitySnapshot(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    static const char* const kFunction = "KyGameSessionReplicationManager::OnUpdateEntitySnapshot";
    const uint32_t size = KyGameSessionMessageDefs::ReadSize(message);
    if (m_users == nullptr || size < kSnapshotHeadSize || size > kSnapshotHeadSize + kSnapshotCapacity)
        return false;
    const KyGameUserBase* user = from != nullptr ? FindUserByPeer(from->GetMemberId()) : nullptr;
    if (user == nullptr)
    {
        // Not a fault: a machine that is joining hears the others' updates
        // before it knows their users, and a machine that has just left may
        // still have some on their way. The update is dropped; the next ones
        // follow once the users are known.
        KyLog(kLogWarning, g_logChannelNetwork, kFunction, "Received entity update message from unknown game user.");
        return false;
    }
    if (!m_replicationActive)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    PeerQueue* queue = GetPeerQueue(user->GetPeerId()->value);
    if (queue == nullptr)
    {
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Failed to find peer queue for game user.");
        return false;
    }
    const uint32_t frame = KyNetBytes::GetU32(message + 8);
    // A last frame of 0 means that none has been accepted yet, so the first snapshot makes no gap.
    if (queue->lastSnapshotFrame != 0 && frame > queue->lastSnapshotFrame + kSnapshotsGapFrames)
    {
        // One line per interval at most. Further gaps are counted in heldGaps, and while some are
        // held no new line is written here: UpdateReplication reports them together first.
        if (queue->sinceGapLine >= kGapLogInterval && queue->heldGaps == 0)
        {
            KyLog(kLogStatus, g_logChannelNetwork, kFunction, "Gap in snapshots( %.3f ) frames( %d -> %d ) from peer( %d )",
                  double(frame - queue->lastSnapshotFrame) / 60.0, int32_t(queue->lastSnapshotFrame), int32_t(frame),
                  user->GetSessionPlayerIndex());
            queue->sinceGapLine = 0.0f;
        }
        else
            ++queue->heldGaps;
        queue->gapPeerIndex = uint32_t(user->GetSessionPlayerIndex());
    }
    // Late ones are dropped, and so are frames no playback will reach soon.
    if (frame < queue->playbackFrame || IsFrameTooFarAhead(frame))
    {
        // Of the two reasons for dropping, just lateness is counted. The result is true either
        // way, since the message was understood and dealt with.
        if (frame < queue->playbackFrame)
            ++m_lateSnapshots;
        return true;
    }
    // Packets may arrive out of order, and an older one must not pull the mark back and make the
    // next look like a gap. Dropped frames do not get here, so they leave the mark alone.
    queue->lastSnapshotFrame = std::max(queue->lastSnapshotFrame, frame);
    PushQueuedMessage(*queue, frame, message, size);
    return true;
}

size_t KyGameSessionReplicationManager::GetQueuedMessageCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    size_t count = 0;
    for (const PeerQueue& queue : m_queues)
        count += queue.heap.size();
    return count;
}

void KyGameSessionReplicationManager::PlayBackQueue(PeerQueue& queue, bool all)
{
    const uint64_t peer = queue.peer;
    // The earliest frame is on top, so the first one that lies ahead of playback ends the loop.
    // With all set, the stamps are ignored but the order is kept.
    while (!queue.heap.empty() && (all || queue.heap.front().frame <= queue.playbackFrame))
    {
        std::pop_heap(queue.heap.begin(), queue.heap.end(), KySnapshotsLater());
        // The message leaves the heap before it is applied, so its bytes stay valid and the heap
        // stays in order even if the handler queues more.
        QueuedMessage message = std::move(queue.heap.back());
        queue.heap.pop_back();
        ApplySessionMessage(message.bytes.data(), uint32_t(message.bytes.size()), peer);
    }
}

void KyGameSessionReplicationManager::UpdateReplication(float dt)
{
    SendEntityUpdate(dt);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Read once, so that all peers are played up to the same frame.
    const uint32_t playback = GetPlaybackFrame();
    // Applying may add a queue (a handler run meanwhile): walk by index.
    for (size_t i = 0; i < m_queues.size(); ++i)
    {
        m_queues[i].playbackFrame = playback;
        PlayBackQueue(m_queues[i], false);
        PeerQueue& queue = m_queues[i];
        queue.sinceGapLine += dt;
        // Reports the gaps held back by OnUpdateEntitySnapshot once the interval is over, then
        // starts a new one.
        if (queue.heldGaps != 0 && queue.sinceGapLine >= kGapLogInterval)
        {
            KyLog(kLogStatus, g_logChannelNetwork, "KyGameSessionReplicationManager::UpdateReplication",
                  "Gap in snapshots from peer( %d ): %u more in the last %.0f s", int32_t(queue.gapPeerIndex),
                  queue.heldGaps, double(kGapLogInterval));
            queue.heldGaps = 0;
            queue.sinceGapLine = 0.0f;
        }
    }
    PruneEntityEvents();
}

void KyGameSessionReplicationManager::ApplyAllQueuedMessages()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (size_t i = 0; i < m_queues.size(); ++i)
    {
        if (m_queues[i].heap.empty())
            continue;
        // Forgets the mark, so that the first snapshot after the flush is not taken for a gap.
        m_queues[i].lastSnapshotFrame = 0;
        PlayBackQueue(m_queues[i], true);
    }
}

void KyGameSessionReplicationManager::ApplySessionMessage(const uint8_t* message, uint32_t size, uint64_t peer)
{
    if (size < KyGameSessionMessageDefs::kHeaderSize)
        return;
    // What the peer's message makes any component say is the peer's, held
    // back like its datagrams' lines when it repeats.
    const KyNetDatagramLog::Scope scope(peer);
    switch (KyGameSessionMessageDefs::ReadType(message))
    {
    case kMsgEntitySnapshot:
    {
        if (size < kSnapshotHeadSize)
            return;
        const int32_t section = m_level != nullptr ? m_level->GetActiveLevelSectionIndex() : -1;
        // Compared when the message is played, not when it arrives, so a snapshot queued before a
        // change of section is dropped. With no level the section is -1, which no byte can equal.
        if (section != int32_t(message[12]))
            return;
        const int32_t networkId = int32_t(KyNetBytes::GetU32(message + 4));
        KyEntity* entity = KyEntityHandle::FromNetworkId(networkId).Get();
        if (entity == nullptr || !entity->IsAlive())
            return;
        // The state of an entity comes from its owner at the snapshot's frame
        // only; what another peer claims is dropped and counted.
        if (!IsFromAuthority("KyGameSessionReplicationManager::ApplySessionMessage", networkId, peer,
                             KyNetBytes::GetU32(message + 8)))
        {
            ++m_refusedSnapshots;
            CountRefusal(peer, true);
            return;
        }
        KyMemoryInputStream stream(message + kSnapshotHeadSize, size - kSnapshotHeadSize);
        entity->ComponentsFromSnapshot(stream);
        return;
    }
    default:
        // Everything that is not a snapshot shares the same queues and frame order, and is handed
        // on from here.
        ApplyRequest(message, size, peer);
        return;
    }
}

void KyGameSessionReplicationManager::FreeAbandonedPeerQueues()
{
    if (m_users == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Messages still waiting in such a queue go with it. Should the peer be known again,
    // GetPeerQueue starts an empty one. Fewer queues also raise the host's sending budget.
    m_queues.erase(std::remove_if(m_queues.begin(), m_queues.end(),
                                  [this](const PeerQueue& queue) { return FindUserByPeer(queue.peer) == nullptr; }),
                   m_queues.end());
}

// --- Statistics ---

void KyGameSessionReplicationManager::SetReplicationActive(bool active)
{
    // Just a real change restarts the figures, so setting the same state again does not cut a
    // running interval short.
    if (active != m_replicationActive)
    {
        m_statsTimer = kSnapshotsStatsInterval;
        KyNetStats::Reset();
    }
    m_replicationActive = active;
}

void KyGameSessionReplicationManager::UpdateStatistics(float dt)
{
    m_statsTimer -= dt;
    if (m_statsTimer > 0.0f)
        return;
    // Restarted before the session check, so outside a session the check too is made once per
    // interval.
    m_statsTimer = kSnapshotsStatsInterval;
    if (m_net == nullptr || m_net->IsInSession() == 0)
        return;
    KyLog(kLogDebug, g_logChannelNetwork, "KyGameSessionReplicationManager::UpdateStatistics",
          "PeriodicNetworkStats: entities(%d) peerDelay(%d) rttDelay(%d) sentbps(%.2f) recvbps(%.2f) "
          "avgMissedPacketPct(%.2f) avgMissedPacketTime(%.2f) playerHistory(%.2f)",
          int32_t(m_entityCount), m_playbackDelay, m_pingDelay, double(KyNetStats::GetBytesSentPerSecond()) * 9.2,
          double(KyNetStats::GetBytesReceivedPerSecond()) * 9.2, double(KyNetStats::GetMissingPacketRate()),
          double(KyNetStats::GetMissingPacketDelay()), double(m_smoothedHistory));
    // Starts the counters afresh, so that the next line covers its own interval.
    KyNetStats::Reset();
}
