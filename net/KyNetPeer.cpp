/*
 * Runs the connection to one other machine: it packs messages into numbered packets, gets the
 * reliable ones through in order, and measures round trip and clock offset. Outgoing messages
 * collect in m_outgoing until it is full or Tick flushes it, and copies of reliable packets wait
 * in m_sentQueue until they are acknowledged. Received packets enter m_incomingQueue, and Tick
 * moves them into the id-ordered m_processingQueue, from where they reach the transport's sink.
 * Gaps in the reliable ids start timers that request the missing packets. A loopback peer feeds
 * its own incoming queue and skips acknowledgements, resends and requests.
 */
#include "net/KyNetPeer.h"

#include <algorithm>
#include <cstring>

#include "net/KyNetLog.h"
#include "net/KyNetMemoryPool.h"
#include "net/KyNetP2PBase.h"
#include "net/KyNetPacket.h"
#include "net/KyNetStats.h"
#include "net/KyNetSystemMsgs.h"
#include "net/KyNetTime.h"

using namespace KyNetBytes;

namespace
{
// Shared by all peers and raised before use, so the first split id is 1 and two split messages
// carry different ids until the counter wraps.
uint32_t g_splitCounter = 0;
// What a held packet takes beyond its storage: the packet record and a queue
// node, each block behind a header of the heap.
constexpr uint32_t kPacketOverhead =
    uint32_t(sizeof(KyNetPacket) + sizeof(KyNetPacketQueue::Node)) + 3 * uint32_t(KyNetMemoryPool::kAlignment);
// A reassembly packet's bytes before the message: header, count, message header.
constexpr uint32_t kReassemblyPrefix = KyNetPacket::kFirstMessageOffset + KyNetPacket::kMsgHeaderSize;
}

KyNetPeer::KyNetPeer(KyNetP2PBase* transport) : m_transport(transport)
{
    KYNET_LOG(kLogStatus, "Initializing peer %p", static_cast<void*>(this));
    m_outgoing = KyNetPacket::Create(kOutgoingCapacity);
    m_creationTime = KyNetTime::NowMs64();
    // Both clocks start at creation, so a new peer gets the full silence and attach timeouts.
    m_lastHeardMs = m_creationTime;
    m_attachClockStart = m_creationTime;
    m_missedTimers.reserve(8);
}

// Only the packets held by raw pointer are freed here; the queues destroy theirs in their own
// destructors.
KyNetPeer::~KyNetPeer()
{
    KYNET_LOG(kLogStatus, "Destroying peer %p", static_cast<void*>(this));
    KyNetPacket::Destroy(m_outgoing);
    for (auto& entry : m_reassembly)
        KyNetPacket::Destroy(entry.second);
}

// Tries the current packet first, then an empty one after a flush, and splits only what fits
// neither. Zero does not prove that the message was queued, because an inactive peer discards it
// and answers zero too.
int32_t KyNetPeer::AddOutgoingMsg(uint8_t category, bool reliable, uint8_t sender, uint8_t receiver,
                                  uint32_t flags, const void* data, uint32_t size)
{
    if (!CanSendToPeer())
    {
        if (reliable)
            KYNET_LOG(kLogWarning, "Failed to send message because CanSendToPeer returned false");
        return 1;
    }
    if (!IsActive())
    {
        KYNET_LOG(kLogWarning, "Failed to send message because peer is not active");
        return 0;
    }
    if (m_outgoing == nullptr || data == nullptr || size > KyNetPacket::kMaxMessageSize)
        return 1;
    if (m_outgoing->WriteMessage(category, reliable, sender, receiver, flags, data, size) == 0)
        return 0;
    SendOutgoingPacket(true);
    if (m_outgoing->WriteMessage(category, reliable, sender, receiver, flags, data, size) == 0)
        return 0;

    // AddSplitMsgPart refuses a larger total on the receiving side, so sending the parts would be
    // wasted.
    if (size > kMaxReassembledSize)
    {
        KYNET_LOG(kLogError, "Message of %u bytes is larger than a peer puts back together (%u); not sent",
                  unsigned(size), unsigned(kMaxReassembledSize));
        return 1;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The fourth byte of the message is read for the log lines only, and a shorter message logs 0.
    const int type = size >= 4 ? bytes[3] : 0;
    KYNET_LOG(kLogDebug, "Splitting up the message because it is too big: cat: %d, type: %d, size: %d", category,
              type, int(size));
    const uint32_t splitId = ++g_splitCounter;
    uint32_t offset = 0;
    int parts = 0;
    int32_t result = 0;
    // Each part travels in a packet of its own and is written as reliable whatever the caller
    // asked for, since one lost part would make the whole message useless. A message of two and a
    // half times kSplitPartSize takes three rounds, the last with half a part.
    while (offset < size)
    {
        const uint32_t part = std::min(kSplitPartSize, size - offset);
        KYNET_LOG(kLogDebug, "Msg cat: %d, type: %d ,split # %d, size %d remaining: %d spltMsgID: %d ", category,
                  type, parts, int(part), int(size - offset - part), int(splitId));
        if (m_outgoing->WriteSplitMessage(category, true, sender, receiver, flags, size, splitId, bytes + offset,
                                          part) != 0)
        {
            KYNET_LOG(kLogError, "Failed to pack part of the split message");
            return 1;
        }
        result = SendOutgoingPacket(false);
        if (result != 0)
        {
            KYNET_LOG(kLogError, "Failed to send part of the split message");
            return result;
        }
        offset += part;
        ++parts;
    }
    KYNET_LOG(kLogDebug, "Msg split # of times %d, size %d ", parts, int(size));
    return result;
}

// A failed send is only logged here. A reliable packet gets another chance from its copy in
// m_sentQueue; an unreliable one is lost.
bool KyNetPeer::SendBytes(const KyNetPacket& packet)
{
    if (m_transport == nullptr || m_transport->SendP2P(this, packet) != 0)
    {
        KYNET_LOG(kLogError, "Failed to send outgoing packet to peer");
        return false;
    }
    return true;
}

// Gives the packet its id and sends it. Reliable ids are even and unreliable ones odd: with
// m_nextReliableId at 8, a reliable packet takes 8 and moves the counter to 10, and an unreliable
// packet after it takes 9 without moving anything.
int32_t KyNetPeer::SendOutgoingPacket(bool compressAllowed)
{
    if (m_outgoing == nullptr || m_outgoing->GetMessageCount() == 0)
        return 0;
    uint32_t id;
    if (m_outgoing->IsReliable())
    {
        id = m_nextReliableId;
        m_lastSentReliableId = id;
        m_nextReliableId = KyNetPacket::NextReliableId(m_nextReliableId);
        // A timer that is already running is left alone; otherwise a steady stream of sends would
        // keep pushing the resend back.
        if (!HasFlag(kFlagResendArmed))
        {
            SetFlag(kFlagResendArmed, true);
            m_resendTimer = kResendPeriod;
        }
    }
    else
        id = KyNetPacket::UnreliableIdFor(m_nextReliableId);

    if (IsLoopback())
    {
        m_outgoing->PrepareForSend(id, true);
        if (KyNetPacket* copy = KyNetPacket::CreateCopy(*m_outgoing))
            QueueIncomingPacket(copy);
    }
    else
    {
        m_outgoing->PrepareForSend(id, !compressAllowed);
        if (m_outgoing->IsReliable())
            if (KyNetPacket* copy = KyNetPacket::CreateCopy(*m_outgoing))
            {
                // The cost is taken first because InsertOrdered frees the copy when it cannot
                // queue it. A copy is needed at all because m_outgoing is emptied and reused
                // below.
                const uint32_t cost = PacketCost(*copy);
                if (m_sentQueue.InsertOrdered(copy))
                    m_sentBytes += cost;
            }
        // Reported once; RemoveSent clears the mark when acknowledgements bring the total back
        // within the budget.
        if (m_sentBytes > kUnacknowledgedBudget && !m_overBudgetReported)
        {
            // A machine that takes far more than it acknowledges holds the
            // heap like one that stopped answering, and goes the same way.
            KYNET_LOG(kLogError, "Peer leaves %u bytes unacknowledged; dropping it", unsigned(m_sentBytes));
            m_overBudgetReported = true;
            ReportTimedOut();
        }
        if (IsActive())
            SendBytes(*m_outgoing);
        else
            KYNET_LOG(kLogError, "Failed to send outgoing packet to peer");
    }
    // Emptied whether or not the bytes went out, so the next message starts in a fresh packet.
    m_outgoing->Reset();
    return 0;
}

// Sent unreliably, as a reliable acknowledgement would itself need acknowledging. If one is lost,
// Tick repeats the latest every kAckPeriod.
void KyNetPeer::SendPacketAck(uint32_t id)
{
    uint8_t message[8];
    KyNetSystemMsg::Init(message, kKyNetMsgPacketAck);
    PutU32(message + 4, id);
    AddOutgoingMsg(kKyNetCategorySystem, false, kKyNetSystemUserIndex, 0, 0, message, sizeof(message));
}

// The message carries two ids: requested is the packet to send again, and awaited tells the sender
// that every reliable packet below it has arrived and can be freed.
void KyNetPeer::SendPacketReq(uint32_t awaited, uint32_t requested)
{
    uint8_t message[12];
    KyNetSystemMsg::Init(message, kKyNetMsgPacketReq);
    PutU32(message + 4, awaited);
    PutU32(message + 8, requested);
    AddOutgoingMsg(kKyNetCategorySystem, false, kKyNetSystemUserIndex, 0, 0, message, sizeof(message));
}

// Sends a single ping even when count is higher; ProcessPongMsg sends the next after each answer
// until count pongs are in. A non-zero flag marks a sync series and makes the ping reliable. The
// time written here comes back in the pong and gives the round trip.
void KyNetPeer::SendPing(uint8_t count, uint8_t flag)
{
    if (count == 0)
        return;
    m_pingsOutstanding = count;
    SetFlag(kFlagSyncSeries, flag != 0);
    m_pingTimeout = kPingTimeout;
    uint8_t message[12];
    KyNetSystemMsg::Init(message, kKyNetMsgPing);
    PutU32(message + 4, KyNetTime::NowMs());
    message[8] = flag;
    AddOutgoingMsg(kKyNetCategorySystem, flag != 0, kKyNetSystemUserIndex, 0, 0, message, sizeof(message));
}

// The first call starts a series of kFirstSyncPings reliable pings to settle the clock offset;
// later calls send one unreliable ping.
void KyNetPeer::StartTimeSync()
{
    if (!HasSessionFlag(kSessionFlagFirstSyncDone))
    {
        SetSessionFlag(kSessionFlagFirstSyncDone, true);
        SendPing(kFirstSyncPings, 1);
    }
    else
        SendPing(1, 0);
    m_pingTimeout = kPingTimeout;
}

// Takes ownership of the packet. Its cost is read first because a failed PushFront frees it, and
// the silence clock restarts even then, since the other machine was heard.
void KyNetPeer::QueueIncomingPacket(KyNetPacket* packet)
{
    if (packet == nullptr)
        return;
    const uint32_t cost = PacketCost(*packet);
    if (m_incomingQueue.PushFront(packet))
        m_heldBytes += cost;
    m_lastHeardMs = KyNetTime::NowMs64();
    m_silenceReported = false;
}

// Counts the capacity and not the bytes in use, because the storage is what the packet takes from
// the heap.
uint32_t KyNetPeer::PacketCost(const KyNetPacket& packet) { return packet.GetCapacity() + kPacketOverhead; }

// Asked before the packet exists, so it assumes one of the largest size. Over the budget, only the
// awaited reliable packet and unreliable ones may use the extra allowance: the awaited one lets
// held packets be processed and freed, and unreliable ones are never kept waiting for a gap.
// Without the allowance, a queue full of later packets could shut out the very one that would
// drain it.
bool KyNetPeer::HasReceiveRoom(uint32_t packetId) const
{
    const uint32_t held = m_heldBytes + KyNetPacket::kMaxPacketSize + kPacketOverhead;
    if (held <= kReceiveBudget)
        return true;
    const bool awaited = packetId == m_expectedReliableId || !KyNetPacket::IsReliableId(packetId);
    return awaited && held <= kReceiveBudget + kReceiveAllowance;
}

// Use this instead of m_processingQueue.Remove, or m_heldBytes drifts upwards and HasReceiveRoom
// starts refusing packets. The cost must be read before Remove frees the packet, and the unsigned
// total stops at zero instead of wrapping.
KyNetPacketQueue::Node* KyNetPeer::RemoveHeld(KyNetPacketQueue::Node* node)
{
    const uint32_t cost = PacketCost(*node->packet);
    m_heldBytes = m_heldBytes > cost ? m_heldBytes - cost : 0;
    return m_processingQueue.Remove(node);
}

// The counterpart of RemoveHeld for m_sentQueue and m_sentBytes.
KyNetPacketQueue::Node* KyNetPeer::RemoveSent(KyNetPacketQueue::Node* node)
{
    const uint32_t cost = PacketCost(*node->packet);
    m_sentBytes = m_sentBytes > cost ? m_sentBytes - cost : 0;
    if (m_sentBytes <= kUnacknowledgedBudget)
        m_overBudgetReported = false;
    return m_sentQueue.Remove(node);
}

void KyNetPeer::CheckSilence()
{
    // Once it has acknowledged a packet of ours, a machine acknowledges every
    // kAckPeriod for as long as it runs.
    if (!HasFlag(kFlagPlayerAttached) || m_silenceReported || m_lastAcknowledgedId == 0)
        return;
    const uint64_t now = KyNetTime::NowMs64();
    // The first test keeps the unsigned subtraction from wrapping to a huge silence if the clock
    // reads earlier than the last arrival.
    if (now < m_lastHeardMs || now - m_lastHeardMs < kSilenceTimeoutMs)
        return;
    m_silenceReported = true;
    KYNET_LOG(kLogWarning, "Heard nothing from peer %p for %u ms", static_cast<void*>(this),
              unsigned(now - m_lastHeardMs));
    ReportTimedOut();
}

// Leaves the peer itself unchanged: what follows from a timeout is up to the sink, and without one
// nothing happens.
void KyNetPeer::ReportTimedOut()
{
    if (m_transport && m_transport->GetSink())
        m_transport->GetSink()->OnPeerTimedOut(this);
}

// The order matters: arrivals are sorted and processed before the timers run, so a packet that
// just came in is not requested again, and the final flush sends the acknowledgements and requests
// added on the way in the same tick.
void KyNetPeer::Tick(float dt)
{
    if (!IsActive())
        return;
    // Cleared before messages are processed, because OnRcvPacketReqMsg counts the resends it makes
    // during this tick against a limit.
    m_requestedResends = 0;
    int moved = 0;
    // The limit bounds the work of one tick; what is left stays queued in arrival order for the
    // next.
    while (moved < kMaxPacketsPerTick && !m_incomingQueue.IsEmpty())
    {
        KyNetPacket* packet = m_incomingQueue.PopBack();
        const uint32_t cost = PacketCost(*packet);
        if (!m_processingQueue.InsertOrdered(packet))
            m_heldBytes = m_heldBytes > cost ? m_heldBytes - cost : 0;  // a duplicate, freed
        KyNetStats::AddPacketTaken();
        ++moved;
    }
    if (moved > 10)
    {
        // A machine that floods repeats it every tick.
        const KyNetDatagramLog::Scope scope(GetPeerId());
        KYNET_LOG(kLogWarning, "HEAVY TRAFFIC PACKET POPPING COUNT: %d", moved);
    }
    CheckMissingPacketOutOfSequence();
    if (!IsLoopback())
    {
        ProcessRequestPacketTimer(dt);
        // Zero means that no reliable packet has been taken in order yet, so there is nothing to
        // acknowledge.
        if (m_lastInOrderId != 0)
        {
            m_ackTimer -= dt;
            if (m_ackTimer <= 0.0f)
            {
                m_ackTimer = kAckPeriod;
                SendPacketAck(m_lastInOrderId);
            }
        }
        SendReliablePacketById(dt);
        CheckSilence();
        // Only a plain ping is given up here, since it may be lost for good; a sync series uses
        // reliable pings, which are resent.
        if (m_pingsOutstanding && !HasFlag(kFlagSyncSeries))
        {
            m_pingTimeout -= dt;
            if (m_pingTimeout <= 0.0f)
            {
                m_pingTimeout = kPingTimeout;
                m_pingsOutstanding = 0;
            }
        }
    }
    SendOutgoingPacket(true);
}

// Each gap has its own countdown, refilled after every request, while elapsed keeps growing so
// that the final delay can go to the statistics.
void KyNetPeer::ProcessRequestPacketTimer(float dt)
{
    for (MissedTimer& timer : m_missedTimers)
    {
        timer.elapsed += dt;
        timer.countdown -= dt;
        if (timer.countdown <= 0.0f)
        {
            timer.countdown = kRequestPeriod;
            KYNET_LOG(kLogDebug, "Requesting packet id %d", int(timer.id));
            SendPacketReq(m_awaitedId, timer.id);
        }
    }
}

// Resends only the oldest unacknowledged packet, one per kResendPeriod. If 6 was acknowledged last
// and 8, 10 and 12 are queued, 8 goes out, as the receiver cannot advance without it and requests
// other gaps itself.
void KyNetPeer::SendReliablePacketById(float dt)
{
    if (!HasFlag(kFlagResendArmed))
        return;
    m_resendTimer -= dt;
    if (m_resendTimer > 0.0f)
        return;
    m_resendTimer = kResendPeriod;
    const uint32_t id = m_lastAcknowledgedId + 2;
    for (KyNetPacketQueue::Node* node = m_sentQueue.Front(); node; node = node->next)
    {
        if (node->packet->GetPacketId() != id)
            continue;
        // Counted before the test, so kMaxResendTries - 1 resends go out and the next expiry
        // reports the timeout instead. Progress in OnRcvPacketAckMsg sets the count back to zero.
        if (++m_resendTries >= kMaxResendTries)
        {
            KYNET_LOG(kLogError, "We have reached max num of retries for a packet id. Going to initiate drop sequence");
            m_resendTries = 0;
            ReportTimedOut();
        }
        else
        {
            KYNET_LOG(kLogWarning,
                      "Have not heard from peer resending packet id: %u Num Tries: %d (Looping %u times per retry "
                      "to blast out packets)",
                      id, int(m_resendTries), 1u);
            SendBytes(*node->packet);
        }
        return;
    }
}

// Decides by id whether a packet is delivered, kept or dropped. With 8 expected, 8 is delivered
// and 10 becomes expected; 10 is kept and starts a timer for 8; 6 is a repeat and is dropped;
// unreliable 7 and 9 are delivered at once, while 5 is too old. The caller must free the packet
// unless the answer is kProcessKept.
KyNetPeer::ProcessResult KyNetPeer::ProcessPacket(KyNetPacket* packet, uint32_t expected)
{
    IKyNetPacketSink* sink = m_transport ? m_transport->GetSink() : nullptr;
    const uint32_t id = packet->GetPacketId();
    if (KyNetPacket::IsReliableId(id))
    {
        if (id == expected)
        {
            // Advanced before the sink runs, so anything the messages trigger already sees the
            // next expected id.
            m_expectedReliableId = expected + 2;
            if (!IsLoopback())
            {
                SendPacketAck(id);
                OnRcvReliablePacket(id);
            }
            if (sink)
                sink->ProcessPacketMsgs(this, packet, false);
            return kProcessDone;
        }
        if (id > expected && id - expected > kMaxReliableAhead)
        {
            // No conforming sender runs this far ahead; keeping it would let
            // a peer fill the heap with packets that never get their turn.
            KYNET_LOG(kLogError, "Dropping packet %u far ahead of expected packet %u", id, expected);
            return kProcessDropped;
        }
        if (id > expected)
        {
            StartMissedPacketTimer(expected);
            // A kept packet is shown to the sink twice: now with true, and with false when its
            // turn comes. The mark stays with the packet, so the passes of later ticks do not
            // repeat the early read.
            if (!packet->WasReadEarly())
            {
                if (sink)
                    sink->ProcessPacketMsgs(this, packet, true);
                packet->SetReadEarly();
            }
            return kProcessKept;
        }
        // A repeat suggests that the sender missed an acknowledgement, so the last id taken in
        // order is acknowledged again.
        if (!IsLoopback())
            SendPacketAck(expected - 2);
        return kProcessDropped;
    }
    // The first test keeps expected - 1 from wrapping when expected is 0.
    if (expected >= 1 && id < expected - 1)
        return kProcessDropped;
    if (sink)
        sink->ProcessPacketMsgs(this, packet, false);
    return kProcessDone;
}

void KyNetPeer::CheckMissingPacketOutOfSequence()
{
    // Without a sink the packets stay queued, since processing would consume messages that nobody
    // receives.
    if (m_transport == nullptr || m_transport->GetSink() == nullptr)
        return;
    const KyNetDatagramLog::Scope scope(GetPeerId());
    KyNetPacketQueue::Node* node = m_processingQueue.Front();
    while (node)
    {
        // The expected id is read anew for each node because ProcessPacket advances it. With 8
        // expected and 8, 10 and 14 queued, one walk delivers 8 and 10, then keeps 14 and starts a
        // timer for 12.
        const ProcessResult result = ProcessPacket(node->packet, m_expectedReliableId);
        node = (result == kProcessKept) ? node->next : RemoveHeld(node);
    }
    // The second walk looks for gaps among the kept packets; the gap before the first one was
    // timed by ProcessPacket. With 14 and 20 kept, 16 gets a timer. Once 16 arrives its timer is
    // removed, and the next gap, 18, gets one.
    uint32_t previous = 0;
    for (node = m_processingQueue.Front(); node; node = node->next)
    {
        const uint32_t id = node->packet->GetPacketId();
        if (!KyNetPacket::IsReliableId(id))
            continue;
        if (previous != 0)
        {
            if (id == previous + 2)
            {
                auto it = std::find_if(m_missedTimers.begin(), m_missedTimers.end(),
                                       [id](const MissedTimer& t) { return t.id == id; });
                if (it != m_missedTimers.end())
                {
                    KYNET_LOG(kLogDebug, "Received additional missing packet %d in %.2f seconds while waiting on packet %d",
                              int(id), double(it->elapsed), int(m_awaitedId));
                    RemoveMissedTimer(id, true);
                }
            }
            else if (id > previous + 2)
            {
                const uint32_t missing = previous + 2;
                const bool exists = std::any_of(m_missedTimers.begin(), m_missedTimers.end(),
                                                [missing](const MissedTimer& t) { return t.id == missing; });
                if (!exists)
                {
                    KYNET_LOG(kLogDebug, "Adding additional missed packet %d while waiting for packet %d",
                              int(missing), int(m_awaitedId));
                    MissedTimer timer;
                    timer.id = missing;
                    timer.countdown = kFirstRequestDelay;
                    m_missedTimers.push_back(timer);
                }
            }
        }
        previous = id;
    }
}

// Returns right after the erase because it invalidates the iterator. A timer that never advanced
// adds nothing to the statistics.
void KyNetPeer::RemoveMissedTimer(uint32_t id, bool feedStats)
{
    for (auto it = m_missedTimers.begin(); it != m_missedTimers.end(); ++it)
        if (it->id == id)
        {
            if (feedStats && it->elapsed > 0.0f)
                KyNetStats::AddLatePacket(it->elapsed);
            m_missedTimers.erase(it);
            return;
        }
}

// Answers -1 when no timer runs for the id.
float KyNetPeer::GetMissedTimerCountdown(uint32_t id) const
{
    for (const MissedTimer& timer : m_missedTimers)
        if (timer.id == id)
            return timer.countdown;
    return -1.0f;
}

void KyNetPeer::StartMissedPacketTimer(uint32_t id)
{
    // Each kept packet calls this again on every tick, so a running timer must be left as it is or
    // its countdown would never finish.
    for (const MissedTimer& timer : m_missedTimers)
        if (timer.id == id)
            return;
    MissedTimer timer;
    timer.id = id;
    // The delay before the first request gives a packet that was merely overtaken time to arrive
    // by itself.
    timer.countdown = kFirstRequestDelay;
    m_missedTimers.push_back(timer);
    m_awaitedId = id;
    KYNET_LOG(kLogDebug, "Activating timer for missed packet: %d", int(id));
}

// Called for a reliable packet taken in its turn, which settles the timers it makes obsolete and
// moves m_awaitedId on.
void KyNetPeer::OnRcvReliablePacket(uint32_t id)
{
    // ProcessPacket has just acknowledged this id, so the periodic repeat starts a full period
    // from now.
    if (id != m_lastInOrderId)
        m_ackTimer = kAckPeriod;
    m_lastInOrderId = id;
    if (m_missedTimers.empty())
        return;
    if (id == m_awaitedId)
    {
        float elapsed = 0.0f;
        for (const MissedTimer& timer : m_missedTimers)
            if (timer.id == id)
                elapsed = timer.elapsed;
        if (elapsed > 0.0f)
            KyNetStats::AddLatePacket(elapsed);
        // Packets are taken in order, so every id up to this one has been dealt with and its timer
        // has no use. With timers for 8 and 12, the arrival of 8 leaves 12, which becomes the
        // awaited id.
        m_missedTimers.erase(std::remove_if(m_missedTimers.begin(), m_missedTimers.end(),
                                            [id](const MissedTimer& t) { return t.id <= id; }),
                             m_missedTimers.end());
        if (!m_missedTimers.empty())
        {
            uint32_t lowest = m_missedTimers.front().id;
            for (const MissedTimer& timer : m_missedTimers)
                lowest = std::min(lowest, timer.id);
            m_awaitedId = lowest;
            KYNET_LOG(kLogDebug,
                      "Received expected packet %d in %.2f seconds, but timer continues because still missing packet %d",
                      int(id), double(elapsed), int(lowest));
        }
        else
            KYNET_LOG(kLogDebug, "Stopping the timer since I received the expected packet %d in %.2f seconds", int(id),
                      double(elapsed));
    }
    else
    {
        for (const MissedTimer& timer : m_missedTimers)
            if (timer.id == id)
            {
                KYNET_LOG(kLogDebug, "Timer keeps going because packet id is %d after %.2f seconds but want %d",
                          int(id), double(timer.elapsed), int(m_awaitedId));
                RemoveMissedTimer(id, false);
                break;
            }
    }
}

// An acknowledgement covers everything up to its id: 10 frees 6, 8 and 10 together.
void KyNetPeer::OnRcvPacketAckMsg(uint32_t id)
{
    if (id > m_lastSentReliableId)
    {
        // Nothing was sent under that id: believing it would free packets
        // the other side never had and stop their resends.
        if (m_transport == nullptr || m_transport->TakeDropLogTurn())
            KYNET_LOG(kLogError, "Ignoring an acknowledgement of packet %u; the last one sent is %u", id,
                      m_lastSentReliableId);
        return;
    }
    // Progress stops the resend timer, and a repeat of an old id starts it again if something is
    // still unacknowledged. With 10 sent last, the first acknowledgement of 8 disarms the timer;
    // the periodic repeat of 8 shows that 10 has not arrived and arms it.
    if (id > m_lastAcknowledgedId)
    {
        m_lastAcknowledgedId = id;
        m_resendTimer = kResendPeriod;
        m_resendTries = 0;
        SetFlag(kFlagResendArmed, false);
    }
    else
    {
        const bool arm = m_lastAcknowledgedId != m_lastSentReliableId;
        SetFlag(kFlagResendArmed, arm);
        if (arm)
            KYNET_LOG(kLogDebug,
                      "Resend timer activated. m_nLastSentReliablePacketId: %u  m_nLastAcknowledgePacketId: %u "
                      "incoming id: %u",
                      m_lastSentReliableId, m_lastAcknowledgedId, id);
    }
    // An acknowledgement above anything sent is a lie; it frees what was sent
    // and nothing more.
    KyNetPacketQueue::Node* node = m_sentQueue.Front();
    // The queue is in ascending order, so the loop can stop at the first id above the acknowledged
    // one.
    while (node && node->packet->GetPacketId() <= id)
        node = RemoveSent(node);
    // After everything was acknowledged there is nothing left to resend.
    if (m_sentQueue.IsEmpty())
        SetFlag(kFlagResendArmed, false);
}

// Frees the packets below awaited, which the other side has, and sends the requested one again.
void KyNetPeer::OnRcvPacketReqMsg(uint32_t awaited, uint32_t requested)
{
    if (awaited == 0)
        return;
    // Awaiting the next id to be sent is legitimate and means that everything has arrived: with 10
    // sent last, 12 is accepted and 14 is refused.
    if (awaited > KyNetPacket::NextReliableId(m_lastSentReliableId))
    {
        // Awaiting a packet beyond any sent says it holds packets it never had.
        if (m_transport == nullptr || m_transport->TakeDropLogTurn())
            KYNET_LOG(kLogError, "Ignoring a request awaiting packet %u; the last one sent is %u", awaited,
                      m_lastSentReliableId);
        return;
    }
    KyNetPacketQueue::Node* node = m_sentQueue.Front();
    bool found = false;
    while (node)
    {
        const uint32_t id = node->packet->GetPacketId();
        if (id < awaited)
        {
            node = RemoveSent(node);
            continue;
        }
        if (id == requested)
        {
            // Set even when this tick's resend limit is used up, because the packet exists and a
            // later request can still get it.
            found = true;
            if (m_requestedResends < kMaxRequestedResendsPerTick)
            {
                ++m_requestedResends;
                SendBytes(*node->packet);
            }
        }
        node = node->next;
    }
    if (!found)
        KYNET_LOG(kLogWarning, "Could not find packet id %d to send to peer", int(awaited));
}

void KyNetPeer::ProcessPongMsg(uint32_t echoedTime, uint32_t responderTime, uint8_t playerAttached)
{
    m_connectState = 2;
    SetFlag(kFlagAwaitingPong, false);
    if (playerAttached)
    {
        if (!HasFlag(kFlagMutualActivated))
            KYNET_LOG(kLogStatus,
                      "Got a pong message with players attached now. Peer is now mutual activated. Peer mem address: %p",
                      static_cast<void*>(this));
        SetFlag(kFlagMutualActivated, true);
    }
    else if (!HasFlag(kFlagMutualActivated))
        KYNET_LOG(kLogStatus,
                  "Got a pong message but players are not attached on remote device yet. Peer created %dms ago. Peer "
                  "mem address: %p",
                  int(KyNetTime::NowMs64() - m_creationTime), static_cast<void*>(this));

    const uint32_t now = KyNetTime::NowMs();
    // Unsigned subtraction gives the right round trip even if the millisecond clock wrapped in
    // between.
    const uint32_t r = now - echoedTime;
    // Zero means not measured yet. After that, new samples are blended in: with 100 stored, a
    // sample of 200 gives 60 + 80 = 140.
    m_rtt = (m_rtt == 0) ? r : uint32_t(0.6 * double(m_rtt) + 0.4 * double(r));
    // The last eight samples form a ring; when it is full the oldest is dropped, so a single spike
    // leaves m_maxRtt after eight further pongs.
    if (m_rttCount == 8)
    {
        m_rttStart = (m_rttStart + 1) & 7;
        --m_rttCount;
    }
    m_rttSamples[m_rttWrite] = r;
    m_rttWrite = (m_rttWrite + 1) & 7;
    ++m_rttCount;
    m_maxRtt = 0;
    for (uint32_t i = 0; i < m_rttCount; ++i)
        m_maxRtt = std::max(m_maxRtt, m_rttSamples[(m_rttStart + i) & 7]);

    // Times come from another machine: wrap-around arithmetic, never overflow.
    const int32_t o = int32_t(r / 2 + responderTime - now);
    // The first estimate serves at once, until enough samples allow a better one.
    if (m_clockOffset == 0)
        m_clockOffset = o;
    SetFlag(kFlagSyncSeries, false);
    // A pong that no outstanding ping accounts for still updates the round trip, but adds no
    // offset sample.
    if (m_pingsOutstanding == 0)
        return;
    m_offsetSamples.push_back(o);
    --m_pingsOutstanding;
    if (m_pingsOutstanding)
    {
        SendPing(m_pingsOutstanding, 1);
        return;
    }
    const size_t n = m_offsetSamples.size();
    // Too few samples are kept, not thrown away, and count towards a later attempt.
    if (n < size_t(kOffsetSamplesNeeded))
        return;
    std::vector<int32_t> sorted = m_offsetSamples;
    std::sort(sorted.begin(), sorted.end());
    // Takes the median: of five samples the one at index 2, of four the mean of those at indexes 1
    // and 2.
    int32_t m = sorted[size_t(double(n - 1) * 0.5)];
    if (n % 2 == 0)
        m = int32_t((int64_t(m) + sorted[n / 2]) / 2);
    // Samples further from the median than one and a half times its size are left out of the mean:
    // a median of 100 gives a window of 150, so 240 counts and 400 does not. The sums use 64 bits
    // because the samples depend on another machine's clock. If no sample falls inside, the offset
    // stays as it was.
    const int64_t t = std::abs(int64_t(m) + m / 2);
    int64_t sum = 0;
    int64_t count = 0;
    for (int32_t sample : sorted)
        if (std::abs(int64_t(sample) - m) < t)
        {
            sum += sample;
            ++count;
        }
    if (count)
        m_clockOffset = int32_t(sum / count);
    m_offsetSamples.clear();
}

// Appends one part and answers true only for the part that completes the message; false means
// either more to come or refused. Parts carry no offset, so they must be passed in the order they
// were sent. The finished packet still belongs to m_reassembly, and the caller must end with
// RemoveSplitMsg and not destroy it.
bool KyNetPeer::AddSplitMsgPart(const uint8_t* msgHeader, const uint8_t* splitHeader, const uint8_t* data,
                                KyNetPacket** outPacket)
{
    *outPacket = nullptr;
    const uint32_t total = GetU32(splitHeader);
    const uint32_t splitId = GetU32(splitHeader + 4);
    const uint32_t partSize = KyNetPacket::MsgSize(msgHeader);
    auto it = m_reassembly.find(splitId);
    if (it == m_reassembly.end())
    {
        if (total == 0 || total > kMaxReassembledSize || m_reassembly.size() >= kMaxReassemblies)
        {
            KYNET_LOG(kLogError, "Refusing split message %u of %u bytes", splitId, total);
            return false;
        }
        // The message takes memory as its parts arrive, never its declared
        // total up front: a part that never follows costs nothing more.
        const uint32_t capacity = kReassemblyPrefix + std::min(total, partSize);
        if (m_reassemblyBytes + capacity > kReassemblyBudget)
        {
            KYNET_LOG(kLogError, "Refusing split message %u: the peer's reassembly budget is used up", splitId);
            return false;
        }
        KyNetPacket* packet = KyNetPacket::Create(capacity, IsInSession());
        if (packet == nullptr)
            return false;
        m_reassemblyBytes += capacity;
        packet->SetMessageCount(1);
        uint8_t header[KyNetPacket::kMsgHeaderSize];
        std::memcpy(header, msgHeader, sizeof(header));
        // The stored header describes one whole message, with the split flag cleared and the full
        // size, so the finished packet reads like any other.
        header[3] &= uint8_t(~kKyNetMsgFlagSplit);
        PutU24(header, total);
        packet->GetBuffer().WriteBytes(header, sizeof(header));
        // From here on m_written counts message bytes alone, which the comparisons with total
        // depend on.
        packet->GetBuffer().m_written = 0;
        it = m_reassembly.emplace(splitId, packet).first;
    }
    KyNetPacket* packet = it->second;
    // Every part must repeat the total that the first one declared. The sum uses 64 bits so that a
    // large part size cannot wrap past the check.
    if (KyNetPacket::MsgSize(packet->GetBuffer().m_data + KyNetPacket::kFirstMessageOffset) != total ||
        uint64_t(packet->GetBuffer().m_written) + partSize > total)
    {
        KYNET_LOG(kLogError, "Split message %u part does not fit its message; dropping it", splitId);
        DropReassembly(it);
        return false;
    }
    const uint32_t needed = kReassemblyPrefix + packet->GetBuffer().m_written + partSize;
    if (needed > packet->GetCapacity())
    {
        // Doubling keeps the copying linear; near the budget it grows by
        // what the part needs.
        const uint32_t oldCapacity = packet->GetCapacity();
        // With the 23-byte prefix, a total of 5000 and parts of 1000, the capacity starts at 1023,
        // grows to 2046 for the second part and to 4092 for the third, and never exceeds 5023.
        uint32_t grown = std::min(std::max(needed, 2 * oldCapacity), kReassemblyPrefix + total);
        if (m_reassemblyBytes - oldCapacity + grown > kReassemblyBudget)
            grown = needed;
        if (m_reassemblyBytes - oldCapacity + grown > kReassemblyBudget ||
            packet->GrowBuffer(grown, IsInSession()) != 0)
        {
            KYNET_LOG(kLogError, "Split message %u has no room to grow; dropping it", splitId);
            DropReassembly(it);
            return false;
        }
        // Booked only after the growth succeeded, because DropReassembly subtracts the capacity
        // that the packet has at that moment.
        m_reassemblyBytes = m_reassemblyBytes - oldCapacity + grown;
    }
    KyNetIOBuffer& buffer = packet->GetBuffer();
    buffer.WriteBytes(data, partSize);
    if (buffer.m_written != total)
        return false;
    buffer.SetSize(kReassemblyPrefix + total);
    packet->ResolveHeaders(false);
    *outPacket = packet;
    return true;
}

// The capacity is read before the packet is destroyed, and the iterator is invalid afterwards.
void KyNetPeer::DropReassembly(std::map<uint32_t, KyNetPacket*>::iterator it)
{
    const uint32_t capacity = it->second->GetCapacity();
    m_reassemblyBytes = m_reassemblyBytes > capacity ? m_reassemblyBytes - capacity : 0;
    KyNetPacket::Destroy(it->second);
    m_reassembly.erase(it);
}

// Frees the packet that AddSplitMsgPart handed out, so call it when the message has been read. An
// unknown id is ignored.
void KyNetPeer::RemoveSplitMsg(uint32_t splitId)
{
    auto it = m_reassembly.find(splitId);
    if (it != m_reassembly.end())
        DropReassembly(it);
}

void KyNetPeer::SetDestroyed(bool on)
{
    KYNET_LOG(kLogStatus, "Setting peer %p destroyed flag to %u", static_cast<void*>(this), on ? 1u : 0u);
    // The same lock guards BeginReceive, so once the flag is set no new receive can start, and
    // those already running show in GetBusyCount.
    KyScopedLock lock(m_lock);
    SetFlag(kFlagDestroyed, on);
}

void KyNetPeer::AddRemoteId(uint64_t id)
{
    if (!HasRemoteId(id))
        m_remoteIds.push_back(id);
}

bool KyNetPeer::HasRemoteId(uint64_t id) const
{
    return std::find(m_remoteIds.begin(), m_remoteIds.end(), id) != m_remoteIds.end();
}

void KyNetPeer::RemoveRemoteId(uint64_t id)
{
    m_remoteIds.erase(std::remove(m_remoteIds.begin(), m_remoteIds.end(), id), m_remoteIds.end());
}

// Counts from creation or the last Detach. It reports on every call after the timeout, not just
// the first.
void KyNetPeer::CheckAttachTimeout()
{
    if (HasFlag(kFlagPlayerAttached) || IsLoopback())
        return;
    if (KyNetTime::NowMs64() - m_attachClockStart >= kAttachTimeoutMs)
        ReportTimedOut();
}

void KyNetPeer::Detach()
{
    SetFlag(kFlagPlayerAttached, false);
    SetSessionFlag(kSessionFlagMember | kSessionFlagPartyLeader, false);
    // Restarted so that the peer has the whole attach timeout to get a player again.
    m_attachClockStart = KyNetTime::NowMs64();
}

// An unreliable id is one below the next reliable id, so both 7 and 8 lead to expecting 8.
void KyNetPeer::ExpectReliableFrom(uint32_t packetId)
{
    m_expectedReliableId = KyNetPacket::IsReliableId(packetId) ? packetId : KyNetPacket::NextReliableId(packetId);
}

// Each true answer must be matched by one EndReceive, or the busy count never returns to zero;
// after false, EndReceive must not be called.
bool KyNetPeer::BeginReceive()
{
    KyScopedLock lock(m_lock);
    if (IsDestroyed())
        return false;
    ++m_busyCount;
    return true;
}

void KyNetPeer::EndReceive()
{
    KyScopedLock lock(m_lock);
    if (m_busyCount > 0)
        --m_busyCount;
}

int32_t KyNetPeer::GetBusyCount()
{
    KyScopedLock lock(m_lock);
    return m_busyCount;
}
