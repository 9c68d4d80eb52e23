/*
 * Carries packets between machines over the platform's peer-to-peer sessions and keeps those
 * sessions in step with the peer list. Activation accepts the platform session and pings the peer;
 * deactivation closes the session and flags the peer. CheckForMessages drains the incoming queue
 * into ReceiveFromMachine, while OnStrangerDropped notes machines without a peer, whose sessions
 * are closed at the end of the poll. Calls with a result return 0 for success and 1 for failure.
 */
#include "net/PlatformKyNetP2P.h"

#include <cinttypes>

#include "net/KyNetLog.h"
#include "net/KyNetPacket.h"
#include "net/KyNetPeer.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineP2P.h"

PlatformKyNetP2P::PlatformKyNetP2P(uint64_t localId, IKyNetPacketSink* sink, PlatformOnlineP2P* networking)
    : KyNetP2PBase(localId, sink), m_networking(networking)
{
}

PlatformKyNetP2P::~PlatformKyNetP2P()
{
    PlatformOnlineP2P* networking = GetNetworking();
    for (KyNetPeer* peer : GetPeers())
    {
        if (networking)
            networking->CloseP2PSessionWithUser(peer->GetPeerId());
        peer->SetDestroyed(true);
        peer->SetActive(false);
    }
}

// Looked up on each use, so without a networking of its own the transport follows whichever one
// the platform currently has; callers must handle null.
PlatformOnlineP2P* PlatformKyNetP2P::GetNetworking() const
{
    return m_networking ? m_networking : PlatformOnline::GetNetworking();
}

int32_t PlatformKyNetP2P::DoSignalActivateByPeerId(uint64_t peerId, uint64_t remoteId)
{
    if (peerId == 0)
        return 1;
    KyNetPeer* peer = FindPeerByPeerId(peerId, true);
    if (peer == nullptr)
    {
        KYNET_LOG(kLogError, "Could not create peer!!!");
        return 1;
    }
    // Done before the state check, so a further remote id is recorded even for a peer that is
    // already connecting or connected.
    peer->AddRemoteId(remoteId);
    if (PlatformOnlineP2P* networking = GetNetworking())
        networking->AcceptP2PSessionWithUser(peerId);
    if (peer->GetConnectState() != 0)
    {
        KYNET_LOG(kLogDebug, "Already processing peer: %" PRIu64, peerId);
        return 0;
    }
    // A try is spent only when a ping goes out: with two left, two pings can be sent from state 0
    // and the third call fails here. Calls for a peer in another state return earlier and cost
    // nothing.
    if (peer->GetActivationTriesLeft() == 0)
    {
        KYNET_LOG(kLogError, "The number retires for this peer has reached 0. Cannot signal the peer");
        return 1;
    }
    KYNET_LOG(kLogDebug, "Sending PING msg to: %" PRIu64, peerId);
    peer->SetDestroyed(false);
    peer->UseActivationTry();
    peer->SetConnectState(1);
    peer->SendPing(1, 0);
    return 0;
}

int32_t PlatformKyNetP2P::DoSignalDeactivateByPeerId(uint64_t peerId)
{
    if (peerId == 0)
        return 1;
    // Looks up without creating, unlike activation, so an unknown id fails instead of adding a
    // peer just to close it.
    KyNetPeer* peer = FindPeerByPeerId(peerId, false);
    if (peer == nullptr)
        return 1;
    if (PlatformOnlineP2P* networking = GetNetworking())
        networking->CloseP2PSessionWithUser(peerId);
    peer->SetActive(false);
    peer->SetDestroyed(true);
    KYNET_LOG(kLogStatus, "Terminated peer connection ");
    return 0;
}

void PlatformKyNetP2P::ClosePeerSessions(bool all)
{
    PlatformOnlineP2P* networking = GetNetworking();
    for (KyNetPeer* peer : GetPeers())
    {
        // With all false, peers flagged as session members keep their sessions and the rest are
        // closed. The peers themselves stay in the list, only flagged.
        if (!all && peer->HasSessionFlag(KyNetPeer::kSessionFlagMember))
            continue;
        if (networking)
            networking->CloseP2PSessionWithUser(peer->GetPeerId());
        peer->SetDestroyed(true);
        peer->SetActive(false);
    }
}

void PlatformKyNetP2P::CheckForMessages()
{
    PlatformOnlineP2P* networking = GetNetworking();
    if (networking == nullptr)
        return;
    uint32_t size = 0;
    // Bounded: a peer that floods us cannot hold the frame.
    for (int read = 0; read < 4096 && networking->IsP2PPacketAvailable(&size); ++read)
    {
        uint64_t sender = 0;
        if (size > kMaxPacketSize)
        {
            // Dropped whole, so that the packets behind it still get read;
            // told as the sender's (which a flood of them repeats).
            const uint32_t needed = size - kMaxPacketSize;
            // Reading with no buffer takes the oversized packet off the queue. One that is 100
            // bytes over kMaxPacketSize logs 100 and still uses up one of the 4096 reads.
            networking->ReadP2PPacket(nullptr, 0, &size, &sender);
            const KyNetDatagramLog::Scope scope(sender);
            KYNET_LOG(kLogError, "Message buffer not big enough. This is bad. Needs %d more bytes", int(needed));
            continue;
        }
        if (!networking->ReadP2PPacket(m_receiveBuffer, kMaxPacketSize, &size, &sender))
        {
            KYNET_LOG(kLogError, "Failed to read packet SteamNetworking()->ReadP2PPacket");
            return;
        }
        // Tested after the read, so that the queue keeps draining while packets are being
        // discarded.
        if (m_discardIncoming)
            continue;
        // The sender is the machine the platform vouches for; only the peer of
        // that machine receives it (never a peer that merely lists the id
        // among its players' ids, which come from other machines' records).
        ReceiveFromMachine(sender, m_receiveBuffer, size);
    }
    // Looked up again because a machine may have gained a peer since it was noted; closing its
    // session then would cut off that peer.
    for (uint64_t stranger : m_strangers)
        if (FindPeerByPeerId(stranger, false) == nullptr)
            networking->CloseP2PSessionWithUser(stranger);
    m_strangers.clear();
}

void PlatformKyNetP2P::OnStrangerDropped(uint64_t machineId)
{
    // Compares with the last entry only, which absorbs a run of packets from one machine: A, A, B,
    // A is stored as A, B, A.
    if (m_strangers.empty() || m_strangers.back() != machineId)
        m_strangers.push_back(machineId);
}

int32_t PlatformKyNetP2P::SendP2PInternal(KyNetPeer* peer, const KyNetPacket& packet)
{
    return peer ? SendP2PToMachine(peer->GetPeerId(), packet) : 1;
}

int32_t PlatformKyNetP2P::SendP2PToMachine(uint64_t machineId, const KyNetPacket& packet)
{
    PlatformOnlineP2P* networking = GetNetworking();
    if (networking == nullptr)
        return 1;
    // Success means the platform took the packet, not that it arrived, since sending is
    // unreliable.
    if (!networking->SendP2PPacket(machineId, packet.GetBytes(), packet.GetSize(), 0))
    {
        KYNET_LOG(kLogError, "failed to send to %" PRIu64, machineId);
        return 1;
    }
    return 0;
}
