#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "net/KyNetPacketQueue.h"

class KyNetP2PBase;
class KyNetPacket;
class KyNetPeer;

// Where a peer hands the packets whose turn has come and reports a peer that
// stopped answering: the network system in the game, a stand-in in tests.
class IKyNetPacketSink
{
public:
    virtual ~IKyNetPacketSink() = default;
    virtual void ProcessPacketMsgs(KyNetPeer* peer, KyNetPacket* packet, bool earlyPass) = 0;
    virtual void OnPeerTimedOut(KyNetPeer* peer) = 0;
    // Whether machines without a peer are heard at all: a host taking joins
    // answers their pings and reads their join requests; everything else of
    // theirs is dropped.
    virtual bool HearsStrangers() { return false; }
    // A join request (a message of at least its size) from a machine without
    // a peer. True admits the machine: it gets a peer and the request is
    // handled as any peer's. Otherwise outAnswered says whether outAnswer (a
    // join response of its full size) goes back to it.
    virtual bool AdmitStranger(uint64_t, const uint8_t*, uint8_t*, bool& outAnswered)
    {
        outAnswered = false;
        return false;
    }
};

// One remote machine of the session (or the loopback peer standing for this
// machine). Gathers a frame's messages into one outgoing packet, numbers
// packets (even ids reliable, odd unreliable), keeps reliable packets until
// acknowledged, resends the oldest unacknowledged one, asks for missing
// packets, splits large messages, reassembles split ones and keeps the clock
// offset to the other machine from pings and pongs. Game thread only; the
// lock guards the busy count and the destroyed flag against the removal pass.
class KyNetPeer
{
public:
    enum : uint8_t
    {
        kFlagSyncSeries = 0x01,
        kFlagAwaitingPong = 0x02,
        kFlagDestroyed = 0x04,
        kFlagActive = 0x08,
        kFlagMutualActivated = 0x10,
        kFlagResendArmed = 0x20,
        kFlagLoopback = 0x40,
        kFlagPlayerAttached = 0x80,
    };
    enum : uint8_t
    {
        kSessionFlagMember = 0x02,
        kSessionFlagPartyLeader = 0x04,
        kSessionFlagFirstSyncDone = 0x08,
        kSessionFlagQuiet = 0x10,
    };
    enum ProcessResult
    {
        kProcessDone,
        kProcessKept,
        kProcessDropped,
    };

    static constexpr uint32_t kOutgoingCapacity = 1200;
    static constexpr uint32_t kSplitPartSize = 1000;
    static constexpr int kMaxPacketsPerTick = 40;
    static constexpr float kAckPeriod = 2.0f;
    static constexpr float kResendPeriod = 2.0f;
    static constexpr float kFirstRequestDelay = 0.0625f;
    static constexpr float kRequestPeriod = 0.75f;
    static constexpr int kMaxResendTries = 20;
    static constexpr float kPingTimeout = 3.0f;
    static constexpr uint64_t kAttachTimeoutMs = 30000;
    // A machine with a player that sends nothing for this long (once it has
    // acknowledged a packet, an acknowledgement goes every kAckPeriod) has
    // stopped answering; every machine of the session holds it to the same
    // time.
    static constexpr uint64_t kSilenceTimeoutMs = 15000;
    static constexpr int kFirstSyncPings = 10;
    static constexpr int kOffsetSamplesNeeded = 10;
    // Largest message sent or put back together, and how many may be under
    // way at once: parts come from another machine and must not exhaust the
    // heap.
    static constexpr uint32_t kMaxReassembledSize = 256 * 1024;
    static constexpr size_t kMaxReassemblies = 4;
    // How far ahead of the expected id a reliable packet may be kept.
    static constexpr uint32_t kMaxReliableAhead = 1024;
    // What one remote machine can make this one hold. Received packets not
    // handed on yet (waiting or out of order) and split messages being put
    // back together stop at their budgets: what would pass them is dropped
    // (reliable packets come again). Reliable packets it leaves
    // unacknowledged past their budget drop the peer like one that stopped
    // answering. Together the budgets of a full session's peers fit in the
    // heap's session reserve.
    static constexpr uint32_t kReceiveBudget = 384 * 1024;
    // Past the receive budget the packet that closes the gap, and unreliable
    // packets (acknowledgements ride on them), still get in up to this much
    // more: a full budget of waiting packets never blocks the one they wait for.
    static constexpr uint32_t kReceiveAllowance = 64 * 1024;
    static constexpr uint32_t kReassemblyBudget = kMaxReassembledSize + 32 * 1024;
    static constexpr uint32_t kUnacknowledgedBudget = 512 * 1024;
    // Packets resent on request per tick: a request is small, the answer is not.
    static constexpr int kMaxRequestedResendsPerTick = 32;

    explicit KyNetPeer(KyNetP2PBase* transport);
    virtual ~KyNetPeer();
    KyNetPeer(const KyNetPeer&) = delete;
    KyNetPeer& operator=(const KyNetPeer&) = delete;

    virtual void SetPeerId(uint64_t id) = 0;
    virtual bool CanSendToPeer() { return true; }
    virtual void ClearPeerId() = 0;
    // The remote machine's platform id (0 when none).
    virtual uint64_t GetPeerId() const = 0;

    // Sending
    int32_t AddOutgoingMsg(uint8_t category, bool reliable, uint8_t sender, uint8_t receiver, uint32_t flags,
                           const void* data, uint32_t size);
    int32_t SendOutgoingPacket(bool compressAllowed);
    void SendPacketAck(uint32_t id);
    void SendPacketReq(uint32_t awaited, uint32_t requested);
    void SendPing(uint8_t count, uint8_t flag);
    void StartTimeSync();

    // Receiving
    void QueueIncomingPacket(KyNetPacket* packet);
    void Tick(float dt);
    void CheckMissingPacketOutOfSequence();
    ProcessResult ProcessPacket(KyNetPacket* packet, uint32_t expected);
    void OnRcvReliablePacket(uint32_t id);
    void StartMissedPacketTimer(uint32_t id);
    void OnRcvPacketAckMsg(uint32_t id);
    void OnRcvPacketReqMsg(uint32_t awaited, uint32_t requested);
    void ProcessPongMsg(uint32_t echoedTime, uint32_t responderTime, uint8_t playerAttached);
    // Adds one part; true when the message is whole (outPacket then holds it
    // as its only message). A part that does not fit its message drops the
    // reassembly with a log line.
    bool AddSplitMsgPart(const uint8_t* msgHeader, const uint8_t* splitHeader, const uint8_t* data,
                         KyNetPacket** outPacket);
    void RemoveSplitMsg(uint32_t splitId);

    // State
    void SetDestroyed(bool on);
    bool IsDestroyed() const { return (m_flags & kFlagDestroyed) != 0; }
    bool IsActive() const { return (m_flags & kFlagActive) != 0; }
    void SetActive(bool on) { m_flags = on ? (m_flags | kFlagActive) : (m_flags & ~kFlagActive); }
    bool IsPinging() const { return m_pingsOutstanding != 0; }
    bool IsLoopback() const { return (m_flags & kFlagLoopback) != 0; }
    bool HasFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    bool HasSessionFlag(uint8_t flag) const { return (m_sessionFlags & flag) != 0; }
    void SetSessionFlag(uint8_t flag, bool on)
    {
        m_sessionFlags = on ? (m_sessionFlags | flag) : (m_sessionFlags & ~flag);
    }
    void AddRemoteId(uint64_t id);
    bool HasRemoteId(uint64_t id) const;
    void RemoveRemoteId(uint64_t id);
    const std::vector<uint64_t>& GetRemoteIds() const { return m_remoteIds; }
    void CheckAttachTimeout();

    // Whether the machine is in the session (a player of it is attached, or
    // this is the loopback peer): only then may its packets use the heap's
    // session reserve.
    bool IsInSession() const { return IsLoopback() || HasFlag(kFlagPlayerAttached); }
    // Whether a received packet with this id fits the receive budget.
    bool HasReceiveRoom(uint32_t packetId) const;
    // The heap a packet takes while a peer holds it.
    static uint32_t PacketCost(const KyNetPacket& packet);
    // The machine's last player left: no more session traffic goes to the
    // peer, and it is dropped when no player attaches within the attach time.
    void Detach();
    // A peer made for a machine whose first packet carried its join request:
    // that packet is the next one in order.
    void ExpectReliableFrom(uint32_t packetId);
    uint32_t GetHeldBytes() const { return m_heldBytes; }
    uint32_t GetReassemblyBytes() const { return m_reassemblyBytes; }
    uint32_t GetUnacknowledgedBytes() const { return m_sentBytes; }

    // Busy count of the receive path, under the peer's lock.
    bool BeginReceive();
    void EndReceive();
    int32_t GetBusyCount();

    uint32_t GetRoundTripTime() const { return m_rtt; }
    uint32_t GetMaxRoundTripTime() const { return m_maxRtt; }
    int32_t GetClockOffset() const { return m_clockOffset; }
    uint32_t GetNextReliableId() const { return m_nextReliableId; }
    uint32_t GetExpectedReliableId() const { return m_expectedReliableId; }
    uint32_t GetLastAcknowledgedId() const { return m_lastAcknowledgedId; }
    uint32_t GetLastInOrderId() const { return m_lastInOrderId; }
    uint32_t GetAwaitedId() const { return m_awaitedId; }
    uint8_t GetResendTries() const { return m_resendTries; }
    size_t GetMissedTimerCount() const { return m_missedTimers.size(); }
    float GetMissedTimerCountdown(uint32_t id) const;
    uint32_t GetSentQueueCount() const { return m_sentQueue.Count(); }
    uint32_t GetProcessingQueueCount() const { return m_processingQueue.Count(); }
    uint64_t GetCreationTime() const { return m_creationTime; }
    uint8_t GetConnectState() const { return m_connectState; }
    void SetConnectState(uint8_t state) { m_connectState = state; }
    uint8_t GetActivationTriesLeft() const { return m_activationTries; }
    void UseActivationTry()
    {
        if (m_activationTries)
            --m_activationTries;
    }
    KyNetP2PBase* GetTransport() const { return m_transport; }

    // Remote state reports (system message 19).
    uint32_t m_remoteJoinState = 0;
    uint32_t m_remoteKyNetState = 11;
    uint32_t m_remoteErrorCode = 0;

private:
    struct MissedTimer
    {
        uint32_t id = 0;
        float countdown = 0.0f;
        float elapsed = 0.0f;
    };
    void RemoveMissedTimer(uint32_t id, bool feedStats);
    // Removes a node of the processing or sent queue and its packet from the
    // held or unacknowledged bytes; answers the next node.
    KyNetPacketQueue::Node* RemoveHeld(KyNetPacketQueue::Node* node);
    KyNetPacketQueue::Node* RemoveSent(KyNetPacketQueue::Node* node);
    void DropReassembly(std::map<uint32_t, KyNetPacket*>::iterator it);
    void ReportTimedOut();
    void CheckSilence();
    void SendReliablePacketById(float dt);
    void ProcessRequestPacketTimer(float dt);
    bool SendBytes(const KyNetPacket& packet);

    KyNetP2PBase* m_transport;
    uint8_t m_connectState = 0;
    uint32_t m_rtt = 0;
    uint32_t m_maxRtt = 0;
    uint32_t m_rttSamples[8] = {};
    uint32_t m_rttStart = 0, m_rttWrite = 0, m_rttCount = 0;
    std::vector<uint64_t> m_remoteIds;
    std::map<uint32_t, KyNetPacket*> m_reassembly;
    uint32_t m_nextReliableId = 2;
    uint32_t m_expectedReliableId = 2;
    KyNetPacketQueue m_incomingQueue;
    KyNetPacketQueue m_processingQueue;
    KyNetPacketQueue m_sentQueue;
    KyNetPacket* m_outgoing = nullptr;
    std::vector<MissedTimer> m_missedTimers;
    uint32_t m_lastInOrderId = 0;
    uint32_t m_awaitedId = 0;
    uint32_t m_lastAcknowledgedId = 0;
    uint32_t m_lastSentReliableId = 0;
    int32_t m_clockOffset = 0;
    float m_ackTimer = kAckPeriod;
    float m_resendTimer = kResendPeriod;
    float m_pingTimeout = kPingTimeout;
    uint64_t m_creationTime = 0;
    uint64_t m_attachClockStart = 0;
    uint32_t m_heldBytes = 0;
    uint32_t m_reassemblyBytes = 0;
    uint32_t m_sentBytes = 0;
    int m_requestedResends = 0;
    bool m_overBudgetReported = false;
    uint64_t m_lastHeardMs = 0;
    bool m_silenceReported = false;
    KyCriticalSection m_lock;
    int32_t m_busyCount = 0;
    std::vector<int32_t> m_offsetSamples;
    uint8_t m_activationTries = 3;
    uint8_t m_resendTries = 0;
    uint8_t m_pingsOutstanding = 0;
    uint8_t m_flags = kFlagActive;
    uint8_t m_sessionFlags = 0;
};
