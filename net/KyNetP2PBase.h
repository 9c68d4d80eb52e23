#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyCriticalSection.h"

class IKyNetPacketSink;
class KyNetPacket;
class KyNetPeer;

// The peer-to-peer transport: owns one peer per remote machine plus the
// loopback peer, sends packet bytes (at most 1200), checks received bytes
// and queues them on their peer, fans messages out to all peers and ticks
// every peer once per frame. The platform part (PlatformKyNetP2P) moves the
// bytes. The peer list is guarded by a lock (list lock first, then a peer's).
class KyNetP2PBase
{
public:
    static constexpr uint32_t kMaxPacketSize = 1200;
    enum : uint8_t
    {
        kFlagStarted = 0x01,
        kFlagStopRequested = 0x02,
    };

    KyNetP2PBase(uint64_t localId, IKyNetPacketSink* sink);
    virtual ~KyNetP2PBase();
    KyNetP2PBase(const KyNetP2PBase&) = delete;
    KyNetP2PBase& operator=(const KyNetP2PBase&) = delete;

    virtual void Update(float dt);
    virtual int32_t DoSignalActivateByPeerId(uint64_t, uint64_t) { return 0; }
    virtual void DeactivateByRemoteId(uint64_t remoteId);
    virtual int32_t DoSignalDeactivateByPeerId(uint64_t) { return 0; }
    virtual void ClosePeerSessions(bool all) = 0;
    virtual void CheckForMessages() {}
    virtual int32_t StartReceiving() = 0;
    virtual int32_t StopReceiving() = 0;
    virtual int32_t SendP2PInternal(KyNetPeer* peer, const KyNetPacket& packet) = 0;
    // Sends a packet's bytes to a machine, with or without a peer.
    virtual int32_t SendP2PToMachine(uint64_t machineId, const KyNetPacket& packet) = 0;

    KyNetPeer* AddPeerByPeerId(uint64_t peerId);
    KyNetPeer* FindPeerByPeerId(uint64_t peerId, bool create);
    KyNetPeer* FindPeerByRemoteId(uint64_t remoteId);
    KyNetPeer* GetLoopbackPeer() const { return m_loopback; }
    // The live peers (not the loopback one), in list order.
    std::vector<KyNetPeer*> GetPeers();

    int32_t SendP2P(KyNetPeer* peer, const KyNetPacket& packet);
    int32_t SendMsgToAllPeers(uint8_t category, bool reliable, uint8_t sender, uint8_t receiver, uint32_t flags,
                              const void* data, uint32_t size, KyNetPeer* excluded);
    void SendSystemMsgToSessionPeers(bool reliable, const void* data, uint32_t size, KyNetPeer* excluded);
    void SendSystemMsgToAttachedPeers(bool reliable, const void* data, uint32_t size, KyNetPeer* excluded);
    // Checks received bytes and queues them on their peer.
    void ReceiveDataCallback(KyNetPeer* peer, const uint8_t* bytes, uint32_t length);
    // Bytes from a machine: to its peer, or to the check of machines without
    // one, which answers a ping, gives a peer to a machine whose join request
    // the session admits, and drops the rest.
    void ReceiveFromMachine(uint64_t machineId, const uint8_t* bytes, uint32_t length);
    // Datagrams of machines without a peer that were dropped.
    uint32_t GetStrangerDropCount() const { return m_strangerDrops; }
    // Whether a dropped datagram or message may write its line: the first of
    // each second does, the others are summed up once a second.
    bool TakeDropLogTurn();

    bool AllPeersInRemoteState(uint32_t state);
    bool AllPeerIdsIn(const std::vector<uint64_t>& ids);
    bool AreAllPeersQuiet();
    bool HasSessionPeers();
    bool AnyPeerAwaitingPong();
    uint32_t GetHighestRemoteErrorCode();
    void ClearPeersRemoteKyNetState();
    void PingAllPeers(uint8_t count);
    void CheckPeerAttachTimeouts();

    int32_t StartP2P();
    int32_t StopP2P();
    void RequestStop() { m_flags |= kFlagStopRequested; }
    bool IsStarted() const { return (m_flags & kFlagStarted) != 0; }
    void SetDiscardIncoming(uint8_t discard) { m_discardIncoming = discard; }
    uint8_t GetDiscardIncoming() const { return m_discardIncoming; }
    uint32_t GetLivePeerCount() const { return m_livePeerCount; }
    uint64_t GetLocalId() const { return m_localId; }

    IKyNetPacketSink* GetSink() const { return m_sink; }
    void SetSink(IKyNetPacketSink* sink) { m_sink = sink; }

    // Told of every peer that is removed, just before it is deleted.
    KyCallbackList<KyNetPeer*>& GetPeerRemovedListeners() { return m_peerRemoved; }

protected:
    // A datagram of a machine without a peer was dropped (its platform
    // session need not stay open).
    virtual void OnStrangerDropped(uint64_t) {}
    void ReceiveFromStranger(uint64_t machineId, const uint8_t* bytes, uint32_t length);
    // True when the packet admitted the machine (the packet then waits on its
    // new peer); answers its ping and a refused join request.
    bool HearStranger(uint64_t machineId, KyNetPacket* packet);
    // One system message, unreliable, in a packet numbered as a new peer's
    // first: a stateless answer to a machine without a peer.
    void SendToStranger(uint64_t machineId, const uint8_t* message, uint32_t size);
    void QueueOnPeer(KyNetPeer* peer, KyNetPacket* packet);

    struct Node
    {
        Node* next = nullptr;
        KyNetPeer* peer = nullptr;
    };
    void DeletePeer(KyNetPeer* peer);

    KyCallbackList<KyNetPeer*> m_peerRemoved;
    KyNetPeer* m_loopback = nullptr;
    Node* m_peers = nullptr;
    uint8_t* m_receiveBuffer = nullptr;
    uint32_t m_livePeerCount = 0;
    KyCriticalSection m_lock;
    uint8_t m_flags = 0;
    uint8_t m_discardIncoming = 0;
    uint64_t m_localId;
    IKyNetPacketSink* m_sink;
    uint32_t m_strangerDrops = 0;
    uint32_t m_dropsThisSecond = 0;
    float m_dropLogTimer = 1.0f;
};
