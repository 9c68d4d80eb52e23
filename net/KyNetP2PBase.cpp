/*
 * Keeps a lock-guarded linked list of remote peers and moves packets between them and the platform
 * subclass. Incoming bytes enter at ReceiveFromMachine: a known sender's go to ReceiveDataCallback
 * and onto that peer's queue, while HearStranger may read an unknown sender's and turn it into a
 * peer. Going out, the Send...Peers methods hand messages to each peer, and SendP2P passes a
 * finished packet to the platform call. The query and fan-out methods work on a copy of the list
 * from GetPeers. StartP2P must succeed before SendP2P sends, and Update carries out requested
 * stops and deletes destroyed peers.
 */
#include "net/KyNetP2PBase.h"

#include "engine/core/KyAssert.h"
#include "net/KyNetLog.h"
#include "net/KyNetMemoryPool.h"
#include "net/KyNetPacket.h"
#include "net/KyNetStats.h"
#include "net/KyNetSystemMsgs.h"
#include "net/KyNetTime.h"
#include "net/PlatformKyNetPeer.h"
#include "net/session/KyNetReservationMgr.h"

KyNetP2PBase::KyNetP2PBase(uint64_t localId, IKyNetPacketSink* sink) : m_localId(localId), m_sink(sink)
{
    m_receiveBuffer = new uint8_t[kMaxPacketSize];
    KYNET_LOG(kLogStatus, "Creating local peer");
    // The loopback peer is held apart from m_peers, so the lookups, the fan-outs and the sweep in
    // Update do not see it. Its allocation may fail, hence the null checks wherever it is used.
    m_loopback = KyNetMemoryPool::New<PlatformKyNetPeer>(this, localId);
    if (m_loopback)
        m_loopback->SetFlag(KyNetPeer::kFlagLoopback, true);
}

KyNetP2PBase::~KyNetP2PBase()
{
    if (m_loopback)
        DeletePeer(m_loopback);
    m_loopback = nullptr;
    while (m_peers)
    {
        // The node is unlinked before its peer is deleted, so a removal listener that walks the
        // list no longer meets the dying peer.
        Node* node = m_peers;
        m_peers = node->next;
        if (node->peer)
            DeletePeer(node->peer);
        KyNetMemoryPool::Delete(node);
    }
    delete[] m_receiveBuffer;
}

// Tells the listeners while the peer still exists, then frees it. Update calls this with m_lock
// held, so listeners run under the list lock there.
void KyNetP2PBase::DeletePeer(KyNetPeer* peer)
{
    if (!m_peerRemoved.IsEmpty())
        m_peerRemoved.Invoke(peer);
    KyNetMemoryPool::Delete(peer);
}

// Returns the existing peer when the id is already listed, so adding twice yields one peer. Id 0
// is refused, and null also means that the pool had no memory.
KyNetPeer* KyNetP2PBase::AddPeerByPeerId(uint64_t peerId)
{
    if (peerId == 0)
    {
        KYNET_LOG(kLogError, "Invalid peer id ptr");
        return nullptr;
    }
    // Search and insertion share one lock. If it were released in between, two threads could each
    // miss the id and list two peers for one machine.
    KyScopedLock lock(m_lock);
    for (Node* node = m_peers; node; node = node->next)
        if (node->peer && node->peer->GetPeerId() == peerId)
            return node->peer;
    KyNetPeer* peer = KyNetMemoryPool::New<PlatformKyNetPeer>(this, peerId);
    if (peer == nullptr)
        return nullptr;
    Node* node = KyNetMemoryPool::New<Node>();
    if (node == nullptr)
    {
        // Freed directly and not through DeletePeer, as this peer was never listed and listeners
        // should not hear of it.
        KyNetMemoryPool::Delete(peer);
        return nullptr;
    }
    node->peer = peer;
    // New peers go in at the head, so the list and GetPeers run from newest to oldest.
    node->next = m_peers;
    m_peers = node;
    return peer;
}

// The inner scope releases the lock before AddPeerByPeerId takes it itself. A peer added by
// another thread in that gap is still found, because AddPeerByPeerId searches again.
KyNetPeer* KyNetP2PBase::FindPeerByPeerId(uint64_t peerId, bool create)
{
    {
        KyScopedLock lock(m_lock);
        for (Node* node = m_peers; node; node = node->next)
            if (node->peer && node->peer->GetPeerId() == peerId)
                return node->peer;
    }
    return create ? AddPeerByPeerId(peerId) : nullptr;
}

KyNetPeer* KyNetP2PBase::FindPeerByRemoteId(uint64_t remoteId)
{
    KyScopedLock lock(m_lock);
    for (Node* node = m_peers; node; node = node->next)
        if (node->peer && node->peer->HasRemoteId(remoteId))
            return node->peer;
    return nullptr;
}

// Copies the pointers under the lock so that callers can use the peers without holding it. The
// copy does not keep a peer alive: one that is destroyed and no longer busy is deleted by the next
// sweep in Update, so do not store the result across frames.
std::vector<KyNetPeer*> KyNetP2PBase::GetPeers()
{
    std::vector<KyNetPeer*> peers;
    KyScopedLock lock(m_lock);
    for (Node* node = m_peers; node; node = node->next)
        if (node->peer)
            peers.push_back(node->peer);
    return peers;
}

void KyNetP2PBase::DeactivateByRemoteId(uint64_t remoteId)
{
    KyNetPeer* peer = FindPeerByRemoteId(remoteId);
    if (peer)
        DoSignalDeactivateByPeerId(peer->GetPeerId());
}

// Returns 0 when the platform took the packet, 1 when it was refused here, and otherwise the
// platform's own result. Bytes are counted on success alone. A packet of exactly 1200 bytes passes
// and one of 1201 is refused.
int32_t KyNetP2PBase::SendP2P(KyNetPeer* peer, const KyNetPacket& packet)
{
    if (!IsStarted() || packet.GetBytes() == nullptr || packet.GetSize() == 0)
        return 1;
    if (packet.GetSize() > kMaxPacketSize)
    {
        KYNET_LOG(kLogError, "Size of buffer too big to send: %d", int(packet.GetSize()));
        return 1;
    }
    const int32_t result = SendP2PInternal(peer, packet);
    if (result == 0)
        KyNetStats::AddBytesSent(packet.GetSize());
    return result;
}

// Peers without an attached player are skipped. For an unreliable message that happens silently,
// for a reliable one it is logged. The result is 0 even if no peer took the message.
int32_t KyNetP2PBase::SendMsgToAllPeers(uint8_t category, bool reliable, uint8_t sender, uint8_t receiver,
                                        uint32_t flags, const void* data, uint32_t size, KyNetPeer* excluded)
{
    for (KyNetPeer* peer : GetPeers())
    {
        if (peer == excluded)
            continue;
        if (peer->HasFlag(KyNetPeer::kFlagPlayerAttached))
            peer->AddOutgoingMsg(category, reliable, sender, receiver, flags, data, size);
        else if (reliable)
        {
            // A machine that asked to join and went no further hears nothing, once per interval in the log.
            // Over a slow, lossy network a join takes seconds: only a machine
            // that has outlived the place the host reserved for it is a fault.
            const KyNetDatagramLog::Scope scope(peer->GetPeerId());
            // The peer's age in milliseconds decides between error and status. With a reservation
            // of 10 seconds, for example, an age of 9999 would be status and 10000 an error.
            const int age = int(KyNetTime::NowMs64() - peer->GetCreationTime());
            if (age >= int(KyNetReservationMgr::kReservationSeconds * 1000.0f))
                KYNET_LOG(kLogError,
                          "Failed to send message because peer does not have player attached (peer created %dms ago)",
                          age);
            else
                KYNET_LOG(kLogStatus,
                          "Cannot send reliable message because peer does not have player attached yet (peer created "
                          "%dms ago)",
                          age);
        }
    }
    return 0;
}

void KyNetP2PBase::SendSystemMsgToSessionPeers(bool reliable, const void* data, uint32_t size, KyNetPeer* excluded)
{
    for (KyNetPeer* peer : GetPeers())
        if (peer != excluded && peer->HasFlag(KyNetPeer::kFlagPlayerAttached) &&
            peer->HasSessionFlag(KyNetPeer::kSessionFlagMember))
            peer->AddOutgoingMsg(kKyNetCategorySystem, reliable, 0, 0, 0, data, size);
}

// Unlike SendSystemMsgToSessionPeers this does not ask for session membership, so it also reaches
// attached peers that are still outside the session, but it leaves out destroyed ones.
void KyNetP2PBase::SendSystemMsgToAttachedPeers(bool reliable, const void* data, uint32_t size, KyNetPeer* excluded)
{
    for (KyNetPeer* peer : GetPeers())
        if (peer != excluded && peer->HasFlag(KyNetPeer::kFlagPlayerAttached) && !peer->IsDestroyed())
            peer->AddOutgoingMsg(kKyNetCategorySystem, reliable, 0, 0, 0, data, size);
}

void KyNetP2PBase::ReceiveDataCallback(KyNetPeer* peer, const uint8_t* bytes, uint32_t length)
{
    if (bytes == nullptr)
        return;
    KyNetStats::AddBytesReceived(length);
    // The length test comes first so that the magic number is not read past the end of a shorter
    // datagram. The bytes were already counted, so the statistics include invalid data.
    if (length < 4 || KyNetBytes::GetU32(bytes) != kKyNetPacketMagic)
    {
        KYNET_LOG(kLogError, "Received an invalid packet because magic number did not match");
        return;
    }
    if (peer == nullptr)
    {
        KYNET_LOG(kLogWarning, "Have not established a peer connection but I am receiving data from somebody");
        return;
    }
    // Once BeginReceive succeeds, every path below must reach EndReceive. Do not add an early
    // return in between.
    if (!peer->BeginReceive())
        return;
    // A client's peer that went quiet, and that the host has not dropped,
    // is heard again when it speaks again.
    if (!peer->IsActive() && peer->HasSessionFlag(KyNetPeer::kSessionFlagQuiet) &&
        peer->HasFlag(KyNetPeer::kFlagPlayerAttached))
        peer->SetActive(true);
    if (peer->IsActive())
    {
        peer->SetSessionFlag(KyNetPeer::kSessionFlagQuiet, false);
        // The packet id is read straight from the raw header at offset 12, so a peer without room
        // costs no allocation. A datagram shorter than the header is checked as id 0.
        if (!peer->HasReceiveRoom(length >= KyNetPacket::kHeaderSize ? KyNetBytes::GetU32(bytes + 12) : 0))
        {
            // Reliable packets come again once the peer has worked through
            // what it holds.
            if (TakeDropLogTurn())
                KYNET_LOG(kLogWarning, "Peer %p holds its whole receive budget; packet dropped",
                          static_cast<void*>(peer));
        }
        else if (KyNetPacket* packet = KyNetPacket::CreatePacketFromNetwork(bytes, length, peer->IsInSession()))
            peer->QueueIncomingPacket(packet);
        else if (TakeDropLogTurn())
            KYNET_LOG(kLogError, "Unable to allocate packet data");
    }
    peer->EndReceive();
}

// Takes ownership of the packet: it ends up in the peer's queue, or is destroyed here when the
// peer no longer receives. Callers must not touch it afterwards.
void KyNetP2PBase::QueueOnPeer(KyNetPeer* peer, KyNetPacket* packet)
{
    if (!peer->BeginReceive())
    {
        KyNetPacket::Destroy(packet);
        return;
    }
    peer->SetSessionFlag(KyNetPeer::kSessionFlagQuiet, false);
    peer->QueueIncomingPacket(packet);
    peer->EndReceive();
}

void KyNetP2PBase::ReceiveFromMachine(uint64_t machineId, const uint8_t* bytes, uint32_t length)
{
    const KyNetDatagramLog::Scope scope(machineId);
    if (KyNetPeer* peer = FindPeerByPeerId(machineId, false))
        ReceiveDataCallback(peer, bytes, length);
    else
        ReceiveFromStranger(machineId, bytes, length);
}

void KyNetP2PBase::ReceiveFromStranger(uint64_t machineId, const uint8_t* bytes, uint32_t length)
{
    if (bytes == nullptr)
        return;
    KyNetStats::AddBytesReceived(length);
    // Only a host taking joins looks inside, and then only with heap outside
    // the session's reserve.
    KyNetPacket* packet = nullptr;
    if (m_sink && m_sink->HearsStrangers() && length >= 4 && KyNetBytes::GetU32(bytes) == kKyNetPacketMagic)
        packet = KyNetPacket::CreatePacketFromNetwork(bytes, length, false, true);
    // True means the packet has been handed on, so it must not be destroyed here. Otherwise it is
    // freed and the datagram counts as dropped, even when its ping or join request was answered.
    if (packet && HearStranger(machineId, packet))
        return;
    KyNetPacket::Destroy(packet);
    ++m_strangerDrops;
    if (TakeDropLogTurn())
        KYNET_LOG(kLogWarning, "Have not established a peer connection but I am receiving data from somebody");
    OnStrangerDropped(machineId);
}

// Walks the messages, noting a ping and acting on a join request at once. The pong waits until
// after the loop, so several pings in one packet get one answer carrying the last ping's time, and
// an admitted machine gets none from here.
bool KyNetP2PBase::HearStranger(uint64_t machineId, KyNetPacket* packet)
{
    bool pinged = false;
    uint32_t pingTime = 0;
    for (uint32_t i = 0; i < packet->GetMessageCount(); ++i)
    {
        uint8_t *header = nullptr, *split = nullptr, *data = nullptr;
        // A malformed message ends the walk, since the place of the next one is unknown. A ping
        // found before it is still answered.
        if (packet->GetMessage(i, &header, &split, &data) != 0)
            break;
        const uint32_t size = KyNetPacket::MsgSize(header);
        // The type byte sits at data[3], so a message needs at least 4 bytes before it can be
        // examined. The size checks below then cover the rest of each type.
        if (split || KyNetPacket::MsgCategory(header) != kKyNetCategorySystem || size < 4)
            continue;
        if (data[3] == kKyNetMsgPing && size >= KyNetSystemMsg::GetSize(kKyNetMsgPing))
        {
            pinged = true;
            pingTime = KyNetBytes::GetU32(data + 4);
        }
        else if (data[3] == kKyNetMsgJoinSessionReq && size >= KyNetSystemMsg::GetSize(kKyNetMsgJoinSessionReq))
        {
            uint8_t answer[428];
            bool answered = false;
            if (m_sink->AdmitStranger(machineId, data, answer, answered))
            {
                KyNetPeer* peer = AddPeerByPeerId(machineId);
                if (peer == nullptr)
                    return false;
                KYNET_LOG(kLogStatus, "Machine %llu asked to join: it gets a peer",
                          static_cast<unsigned long long>(machineId));
                peer->AddRemoteId(machineId);
                // The packet id is read before QueueOnPeer, which may destroy the packet. The
                // result is true even in that case, because the caller no longer owns it.
                peer->ExpectReliableFrom(packet->GetPacketId());
                QueueOnPeer(peer, packet);
                return true;
            }
            if (answered)
                SendToStranger(machineId, answer, sizeof(answer));
        }
    }
    if (pinged)
    {
        uint8_t pong[16];
        KyNetSystemMsg::WritePong(pong, pingTime, false);
        SendToStranger(machineId, pong, sizeof(pong));
    }
    return false;
}

// Goes around SendP2P, which needs a peer, and so repeats the started check and the byte count.
// The steps are chained in order: PrepareForSend fixes the id and final length that the platform
// call sends, and a failure in any step drops the answer.
void KyNetP2PBase::SendToStranger(uint64_t machineId, const uint8_t* message, uint32_t size)
{
    if (!IsStarted())
        return;
    KyNetPacket* packet = KyNetPacket::Create(kMaxPacketSize, false);
    if (packet == nullptr)
        return;
    // Not compressed: machines outside the session get no work done for them.
    if (packet->WriteMessage(kKyNetCategorySystem, false, 0, 0, 0, message, size) == 0 &&
        packet->PrepareForSend(KyNetPacket::UnreliableIdFor(KyNetPacket::NextReliableId(0)), true) == 0 &&
        SendP2PToMachine(machineId, *packet) == 0)
        KyNetStats::AddBytesSent(packet->GetSize());
    KyNetPacket::Destroy(packet);
}

// Counts each drop and returns true for the first since Update last cleared the counter. Calling
// it without having dropped something would distort the summary.
bool KyNetP2PBase::TakeDropLogTurn() { return ++m_dropsThisSecond == 1; }

// Only session members are judged, so the answer is true when there are none. A member with a
// remote error fails the test even in the right state.
bool KyNetP2PBase::AllPeersInRemoteState(uint32_t state)
{
    for (KyNetPeer* peer : GetPeers())
        if (peer->HasSessionFlag(KyNetPeer::kSessionFlagMember) &&
            (peer->m_remoteKyNetState != state || peer->m_remoteErrorCode != 0))
            return false;
    return true;
}

// Every remote id of every member must be in the list. A member that has no remote id yet makes
// the answer false, while having no members makes it true.
bool KyNetP2PBase::AllPeerIdsIn(const std::vector<uint64_t>& ids)
{
    for (KyNetPeer* peer : GetPeers())
    {
        if (!peer->HasSessionFlag(KyNetPeer::kSessionFlagMember))
            continue;
        if (peer->GetRemoteIds().empty())
            return false;
        for (uint64_t id : peer->GetRemoteIds())
        {
            bool found = false;
            for (uint64_t listed : ids)
                found = found || listed == id;
            if (!found)
                return false;
        }
    }
    return true;
}

// Looks at every listed peer, member or not, and is true for an empty list.
bool KyNetP2PBase::AreAllPeersQuiet()
{
    for (KyNetPeer* peer : GetPeers())
        if (!peer->HasSessionFlag(KyNetPeer::kSessionFlagQuiet))
            return false;
    return true;
}

bool KyNetP2PBase::HasSessionPeers()
{
    for (KyNetPeer* peer : GetPeers())
        if (peer->HasSessionFlag(KyNetPeer::kSessionFlagMember))
            return true;
    return false;
}

// Not a pure query: it clears the waiting flag of peers that have become mutually activated. It
// stops at the first peer still waiting, so peers behind that one keep their flags until a later
// call.
bool KyNetP2PBase::AnyPeerAwaitingPong()
{
    for (KyNetPeer* peer : GetPeers())
    {
        if (!peer->HasFlag(KyNetPeer::kFlagAwaitingPong))
            continue;
        if (peer->HasFlag(KyNetPeer::kFlagMutualActivated))
            peer->SetFlag(KyNetPeer::kFlagAwaitingPong, false);
        else
            return true;
    }
    return false;
}

uint32_t KyNetP2PBase::GetHighestRemoteErrorCode()
{
    uint32_t highest = 0;
    for (KyNetPeer* peer : GetPeers())
        if (peer->HasSessionFlag(KyNetPeer::kSessionFlagMember) && peer->m_remoteErrorCode > highest)
            highest = peer->m_remoteErrorCode;
    return highest;
}

// Resets members and non-members alike. Error codes go back to 0, so an old error no longer fails
// AllPeersInRemoteState or shows up in GetHighestRemoteErrorCode.
void KyNetP2PBase::ClearPeersRemoteKyNetState()
{
    KYNET_LOG(kLogStatus, "BEGIN/n");
    for (KyNetPeer* peer : GetPeers())
    {
        peer->m_remoteJoinState = 0;
        peer->m_remoteKyNetState = 11;
        peer->m_remoteErrorCode = 0;
    }
    KYNET_LOG(kLogStatus, "END/n");
}

void KyNetP2PBase::PingAllPeers(uint8_t count)
{
    for (KyNetPeer* peer : GetPeers())
        if (peer->CanSendToPeer() && !peer->IsDestroyed() && !peer->IsPinging())
            peer->SendPing(count, 0);
}

void KyNetP2PBase::CheckPeerAttachTimeouts()
{
    for (KyNetPeer* peer : GetPeers())
        peer->CheckAttachTimeout();
}

int32_t KyNetP2PBase::StartP2P()
{
    if (IsStarted() || m_receiveBuffer == nullptr)
        return 1;
    m_discardIncoming = 0;
    if (StartReceiving() != 0)
    {
        KYNET_LOG(kLogError, "Failed to start thread to receive data!");
        return 1;
    }
    // Set only after receiving has started, so a failed start leaves the object stopped and
    // StartP2P can be called again.
    m_flags |= kFlagStarted;
    return 0;
}

int32_t KyNetP2PBase::StopP2P()
{
    if (!IsStarted())
        return 1;
    m_discardIncoming = 0;
    // Cleared before StopReceiving, so SendP2P and SendToStranger already refuse while reception
    // shuts down.
    m_flags &= uint8_t(~kFlagStarted);
    StopReceiving();
    return 0;
}

void KyNetP2PBase::Update(float dt)
{
    KY_ASSERT_GAME_THREAD();
    KyNetStats::Update(dt);
    KyNetDatagramLog::Update();
    m_dropLogTimer -= dt;
    if (m_dropLogTimer <= 0.0f)
    {
        // The first drop wrote its own line, so only the rest are reported: 5 drops give "4 more",
        // and a single drop gives no summary.
        if (m_dropsThisSecond > 1)
            KYNET_LOG(kLogWarning, "%u more received packets or messages were dropped in the last second",
                      unsigned(m_dropsThisSecond - 1));
        m_dropsThisSecond = 0;
        m_dropLogTimer = 1.0f;
    }
    CheckForMessages();
    // RequestStop only sets a flag, and the stop happens here. Sessions are closed while the
    // transport still counts as started, and reception ends after that. The sessions are closed
    // even if it was never started.
    if (m_flags & kFlagStopRequested)
    {
        m_flags &= uint8_t(~kFlagStopRequested);
        m_discardIncoming = 0;
        ClosePeerSessions(true);
        if (IsStarted())
        {
            m_flags &= uint8_t(~kFlagStarted);
            StopReceiving();
        }
    }
    // Peers tick from a copy with the list lock free. Those destroyed by now are unlinked by the
    // sweep below in this same frame, unless they are busy.
    for (KyNetPeer* peer : GetPeers())
        peer->Tick(dt);

    KyScopedLock lock(m_lock);
    uint32_t live = 0;
    // link points at the pointer that leads to the current node, so removing the head needs no
    // special case. After a removal it stays put, because it already leads to the next node.
    Node** link = &m_peers;
    while (*link)
    {
        Node* node = *link;
        bool remove = node->peer == nullptr;
        // A destroyed peer that is still in use stays listed and is tried again next frame. Until
        // then it counts as live.
        if (!remove && node->peer->IsDestroyed())
            remove = node->peer->GetBusyCount() < 1;
        if (remove)
        {
            *link = node->next;
            if (node->peer)
                DeletePeer(node->peer);
            KyNetMemoryPool::Delete(node);
            continue;
        }
        ++live;
        link = &node->next;
    }
    m_livePeerCount = live;
    // The list lock is held to the end of the function, so the loopback peer ticks under it,
    // unlike the others.
    if (m_loopback)
        m_loopback->Tick(dt);
}
