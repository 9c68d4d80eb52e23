/*
 * Answers the game's online calls by forwarding them to the current session, with a neutral answer
 * when there is none, and sorts the messages of received packets. Hosting, searching and joining
 * are only checked here against the current state. ProcessPacketMsgs walks a packet, finds the
 * player behind each message and hands it to ProcessGameMsg, which delivers to local players and
 * relays for the host, or to ProcessSystemMsg, which calls the session's handler. A packet may be
 * read twice, early and in order; category bits in the message headers record which system
 * messages are done, so both passes must see the same packet memory.
 */
#include "net/KyNetBase.h"

#include "net/IKyNetCallbacks.h"
#include "net/KyNetLog.h"
#include "net/KyNetMemoryPool.h"
#include "net/KyNetP2PBase.h"
#include "net/KyNetPacket.h"
#include "net/KyNetSystemMsgs.h"
#include "net/KyNetTime.h"
#include "net/session/IKyNetSessionSearch.h"
#include "net/session/KyNetPlayerBase.h"
#include "net/session/KyNetPlayerRoleMgr.h"
#include "net/session/KyNetSessionBase.h"

namespace
{
// The object created last. The destructor clears it only if it still points to the object being
// destroyed, so destroying an older one leaves a newer one in place.
KyNetBase* g_instance = nullptr;
uint32_t g_connectionLevel = 4;

// System messages that wait for their packet's turn.
bool WaitsForOrder(uint32_t id)
{
    // An id missing here is handled in the early pass, ahead of packets sent before it, so a new
    // message that relies on earlier ones belongs in this list.
    return id == kKyNetMsgJoinSession || id == kKyNetMsgPlayerReady || id == kKyNetMsgPlayerLeaving ||
           id == kKyNetMsgPlayerJoining || id == kKyNetMsgAllPlayers || id == kKyNetMsgNewHost ||
           id == kKyNetMsgRemotePeerKyNetState;
}
}

KyNetBase::KyNetBase(IKyNetCallbacks* callbacks, const KyNetConfig& config)
    : m_creatingThread(std::this_thread::get_id()), m_callbacks(callbacks), m_config(config)
{
    g_instance = this;
    m_roleMgr = new KyNetPlayerRoleMgr();
    m_ownsHeap = KyNetMemoryPool::Create();
}

KyNetBase::~KyNetBase()
{
    if (g_instance == this)
        g_instance = nullptr;
    if (m_search)
    {
        // The listener is removed before the release, because the search could otherwise call back
        // into an object that is being torn down.
        m_search->SetDestroyedListener(nullptr, nullptr);
        m_search->Release();
    }
    delete m_roleMgr;
    if (m_ownsHeap)
        KyNetMemoryPool::Destroy();
}

KyNetBase* KyNetBase::GetInstance() { return g_instance; }
uint32_t KyNetBase::GetConnectionLevel() { return g_connectionLevel; }
void KyNetBase::SetConnectionLevel(uint32_t level) { g_connectionLevel = level; }

// Gives null both without a session and with a session that is not a KyNetSessionBase, so callers
// must test it even where m_session is known to be set.
KyNetSessionBase* KyNetBase::GetSessionBase() const { return dynamic_cast<KyNetSessionBase*>(m_session); }

uint32_t KyNetBase::IsInSession() { return m_session ? m_session->GetSessionType() : 0; }
void KyNetBase::SetSessionType(uint32_t type)
{
    if (m_session)
        m_session->SetSessionType(type);
}
uint32_t KyNetBase::GetState() { return m_session ? m_session->GetState() : 0; }
uint32_t KyNetBase::GetRemoteState()
{
    KyNetSessionBase* session = GetSessionBase();
    return session ? session->GetRememberedRemoteState() : KYNET_STATE_NONE;
}
void KyNetBase::ResetRemoteStates()
{
    KyNetSessionBase* session = GetSessionBase();
    if (session == nullptr)
        return;
    // Both places that hold a remote state are cleared: the one the session remembers and those
    // kept by the peers. GetRemoteState reads only the first.
    session->SetRememberedRemoteState(KYNET_STATE_NONE);
    if (session->GetTransport())
        session->GetTransport()->ClearPeersRemoteKyNetState();
}

bool KyNetBase::DefineRole(int32_t index, const char* name, int32_t value)
{
    if (m_roleMgr == nullptr)
        return false;
    m_roleMgr->AddRoleType(index, name, value);
    if (KyNetSessionBase* session = GetSessionBase())
        session->RecountRoles();
    return true;
}

// Shared gate for searching, hosting and joining. It clears the last error first, so after a 0 no
// older error is left to be misread; a refusal leaves KYNET_ERROR_IS_BUSY. The state number is
// printed straight behind the refusal text.
int32_t KyNetBase::CheckState(const char* refusal)
{
    KyNetLastError::Set(0);
    const uint32_t state = GetState();
    if (state == KYNET_STATE_SESSION_IDLE || state == KYNET_STATE_SESSION_LOBBY || state == KYNET_STATE_SESSION_PLAYING)
        return 0;
    KYNET_LOG(kLogError, "%s%d", refusal, int(state));
    KyNetLastError::Set(KYNET_ERROR_IS_BUSY);
    return 1;
}

int32_t KyNetBase::CreateSessionSearch(int32_t, uint32_t, bool, IKyNetSessionProps*, IKyNetSessionSearch*& outSearch)
{
    // Stays null even when the state check passes: a 0 from this method means that a search may be
    // created, not that one exists.
    outSearch = nullptr;
    return CheckState("KYNET is not in idle or initialized mode so cannot create a session search! Current mode: ");
}

int32_t KyNetBase::HostSession(int32_t, uint32_t, IKyNetSessionProps*)
{
    return CheckState("KYNET is not in idle or initialized mode so cannot host a session! Current mode: ");
}

int32_t KyNetBase::JoinSessionFromSearchResults(const KyNetJoinRequestRecord&, IKyNetSessionSearch*)
{
    return CheckState("KYNET is not in idle or initialized mode so cannot join a session! Current mode: ");
}

int32_t KyNetBase::JoinSessionWithJoinCodeData(const KyNetJoinRequestRecord&, uint32_t) { return CheckJoinState(); }

// Joining by join code and by invite come through here; joining from search results uses only the
// plain state check. The refusal for a local session sets its own error, so callers can tell it
// from a busy state.
int32_t KyNetBase::CheckJoinState()
{
    if (CheckState("KYNET is not in idle or initialized mode so cannot join a session! Current mode: ") != 0)
        return 1;
    if (IsInSession() == KYNET_SESSIONTYPE_LOCAL && m_session)
    {
        KYNET_LOG(kLogError, "Cannot join sessions using KYNET_SESSIONTYPE_LOCAL");
        KyNetLastError::Set(KYNET_ERROR_FAILED_TO_JOIN_ROOM);
        return 1;
    }
    return 0;
}

int32_t KyNetBase::JoinGameFromInviteInfo(int32_t, const KyNetInviteInfo&) { return CheckJoinState(); }

int32_t KyNetBase::AddLocalPlayerByUserIndex(int32_t userIndex, uint32_t value)
{
    return m_session ? m_session->AddLocalPlayerByUserIndex(userIndex, value) : 1;
}
int32_t KyNetBase::RemoveLocalPlayerByUserIndex(int32_t userIndex)
{
    return m_session ? m_session->RemoveLocalPlayerByUserIndex(userIndex) : 1;
}
int32_t KyNetBase::KickPlayerByIndex(int32_t index) { return m_session ? m_session->KickPlayerByIndex(index) : 1; }
IKyNetPlayer* KyNetBase::GetLocalPlayerByUserIndex(int32_t userIndex)
{
    return m_session ? m_session->GetLocalPlayerByUserIndex(userIndex) : nullptr;
}
void KyNetBase::Update(float dt)
{
    if (m_session)
        m_session->Update(dt);
}
int32_t KyNetBase::GetPlayerCount() { return m_session ? m_session->GetPlayerCount() : 0; }
IKyNetPlayer* KyNetBase::GetHostPlayer() { return m_session ? m_session->GetHostPlayer() : nullptr; }
IKyNetPlayer* KyNetBase::GetPlayer(int32_t index) { return m_session ? m_session->GetPlayerByIndex(index) : nullptr; }
bool KyNetBase::AreAllPlayersReady() { return m_session ? m_session->AreAllPlayersReady() : false; }
bool KyNetBase::IsHost() { return m_session ? m_session->IsHost() : false; }
bool KyNetBase::IsLocalPeerPartyLeader() { return m_session ? m_session->IsLocalPeerPartyLeader() : false; }
IKyNetSessionProps* KyNetBase::GetSessionProps() { return m_session ? m_session->GetSessionProps() : nullptr; }
int32_t KyNetBase::SetSessionProp(uint32_t id, int32_t value)
{
    return m_session ? m_session->SetSessionProp(id, value) : 1;
}
int32_t KyNetBase::CreatePartyFromSession() { return m_session ? m_session->CreatePartyFromSession() : 1; }
bool KyNetBase::HasPartyCreationFailed() { return m_session ? m_session->HasPartyCreationFailed() : false; }
int32_t KyNetBase::LeaveGame(uint32_t leaveType) { return m_session ? m_session->LeaveSession(leaveType) : 1; }
void KyNetBase::SetIgnoreIncomingPackets(uint8_t flag)
{
    if (m_session)
        m_session->SetIgnoreIncomingPackets(flag);
}
int32_t KyNetBase::ReturnSessionToLobby()
{
    KyNetSessionBase* session = GetSessionBase();
    // Only the host gets through; elsewhere the answer is 1 and the session is left alone.
    return (session && IsHost()) ? session->StartSessionLobby() : 1;
}
int32_t KyNetBase::StartSessionLobby()
{
    KyNetSessionBase* session = GetSessionBase();
    return session ? session->StartSessionLobby() : 1;
}
bool KyNetBase::SetMatchVisibility(uint32_t visibility)
{
    return m_session ? m_session->SetMatchVisibility(visibility) : false;
}
uint64_t KyNetBase::GetSessionId() { return m_session ? m_session->GetRoomId() : 0; }

// The host's clock as this machine estimates it, in milliseconds. When the host is local or
// unknown, or no peer is found for it, the answer is the local time.
uint32_t KyNetBase::GetHostClockTime()
{
    KyNetSessionBase* session = GetSessionBase();
    if (session == nullptr)
        return 0;
    const uint32_t now = KyNetTime::NowMs();
    IKyNetPlayer* host = session->GetHostPlayer();
    if (host == nullptr || host->IsLocal() || session->GetTransport() == nullptr)
        return now;
    KyNetPeer* peer = session->GetTransport()->FindPeerByRemoteId(host->GetOnlineId());
    // The sum is made in 64 bits so that a negative offset works, then cut to 32: now 1000 with
    // offset -400 gives 600, while offset -1500 wraps to 4294966796.
    return peer ? uint32_t(int64_t(now) + peer->GetClockOffset()) : now;
}

void KyNetBase::LogNetworkHeapUsage() { KyNetMemoryPool::PrintUsage(); }
int32_t KyNetBase::QueryInviteSessionProperties(const KyNetInviteInfo&, void*)
{
    KYNET_LOG(kLogError, "invite session data mgr does not exist");
    return 1;
}

int32_t KyNetBase::ShowInviteDialog(uint32_t) { return m_session ? m_session->ShowInviteDialog() : 1; }
int32_t KyNetBase::SetJoiningAllowed(bool allowed)
{
    KyNetSessionBase* session = GetSessionBase();
    if (session == nullptr)
        return 1;
    if (allowed)
        session->AllowJoining();
    else
        session->DisallowJoining();
    return 0;
}
bool KyNetBase::IsJoiningAllowed()
{
    KyNetSessionBase* session = GetSessionBase();
    return session != nullptr && session->IsJoiningAllowed();
}
int32_t KyNetBase::IsInviteDialogOpen(uint32_t& out) { return m_session ? m_session->GetInviteDialogState(out) : 1; }
bool KyNetBase::IsReadyToHost() { return m_session ? m_session->IsReadyToHost() : false; }
void KyNetBase::CyclePlayerIndex(uint8_t index)
{
    if (m_session)
        m_session->CycleSessionIndex(index);
}
const void* KyNetBase::GetSessionField()
{
    KyNetSessionBase* session = GetSessionBase();
    return session ? &session->GetJoinRequestRecord() : nullptr;
}
int32_t KyNetBase::RefreshJoinCode(int32_t value) { return m_session ? m_session->RefreshJoinCode(value) : 1; }

// Takes the first player in index order that has a peer, so the result does not tell whose it is.
// Null means no session or no player with a peer.
KyNetPeer* KyNetBase::FindAnyPlayerPeer()
{
    KyNetSessionBase* session = GetSessionBase();
    if (session == nullptr)
        return nullptr;
    for (int32_t i = 0; i < session->GetPlayerCount(); ++i)
        if (KyNetPeer* peer = static_cast<KyNetPlayerBase*>(session->GetPlayerByIndex(i))->GetPeer())
            return peer;
    return nullptr;
}

void KyNetBase::OnPeerTimedOut(KyNetPeer* peer)
{
    if (KyNetSessionBase* session = GetSessionBase())
        session->OnPeerTimedOut(peer);
}

bool KyNetBase::HearsStrangers()
{
    KyNetSessionBase* session = GetSessionBase();
    return session && session->AcceptsJoiningMachines();
}

bool KyNetBase::AdmitStranger(uint64_t machineId, const uint8_t* request, uint8_t* outAnswer, bool& outAnswered)
{
    // Cleared first, so that without a session the caller sees that no answer was written.
    outAnswered = false;
    KyNetSessionBase* session = GetSessionBase();
    return session && session->CheckStrangerJoinRequest(machineId, request, outAnswer, outAnswered);
}

namespace
{
// Compares pointers only and never looks into player, so it can be asked about a player that a
// handler may already have destroyed.
bool SessionHoldsPlayer(KyNetSessionBase* session, const IKyNetPlayer* player)
{
    if (session == nullptr)
        return false;
    for (int32_t i = 0; i < session->GetPlayerCount(); ++i)
        if (session->GetPlayerByIndex(i) == player)
            return true;
    return false;
}
}  // namespace

// Runs once per pass over a packet. The early pass leaves out split messages and reliable game
// messages, and ProcessSystemMsg puts off the ids that need their order; the pass in order takes
// those up and passes over what was marked handled.
void KyNetBase::ProcessPacketMsgs(KyNetPeer* peer, KyNetPacket* packet, bool earlyPass)
{
    const KyNetDatagramLog::Scope scope(peer != nullptr ? peer->GetPeerId() : 0);
    KyNetSessionBase* session = GetSessionBase();
    const uint32_t count = packet->GetMessageCount();
    IKyNetPlayer* previousFrom = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t *header = nullptr, *split = nullptr, *data = nullptr;
        if (packet->GetMessage(i, &header, &split, &data) != 0)
        {
            // Nothing behind a message that does not fit can be found.
            KYNET_LOG(kLogError, "Failed to read message number: %d", int(i));
            break;
        }
        const uint32_t size = KyNetPacket::MsgSize(header);
        if (split)
        {
            if (earlyPass)
                continue;
            KyNetPacket* whole = nullptr;
            if (peer->AddSplitMsgPart(header, split, data, &whole))
            {
                KYNET_LOG(kLogDebug, "We have built a big msg. Sending it out.");
                // The joined packet is read as an in-order pass of its own. It must stay alive
                // during the nested call, so it is removed only afterwards.
                ProcessPacketMsgs(peer, whole, false);
                peer->RemoveSplitMsg(KyNetBytes::GetU32(split + 4));
            }
            continue;
        }
        // Senders 2, 250, 250 in one packet are all read as player 2, while a packet from another
        // machine that begins with 250 falls back to the player of the sending peer. Other values
        // are looked up as session indices. No match leaves from null.
        const uint8_t senderByte = KyNetPacket::MsgSender(header);
        IKyNetPlayer* from = nullptr;
        if (senderByte == kKyNetSystemUserIndex && previousFrom)
            from = previousFrom;  // within one packet 250 keeps the previous message's player
        else if (senderByte == kKyNetSystemUserIndex && session && !peer->IsLoopback())
            from = session->FindPlayerByPeer(peer);  // the sending machine's own player, never a local one
        else if (session)
            from = session->GetPlayerBySessionIndex(senderByte);
        IKyNetPlayer* to = session ? session->GetPlayerBySessionIndex(KyNetPacket::MsgReceiver(header)) : nullptr;
        // A non-null from can only have come through the session, directly or as previousFrom, so
        // session is set here. An unknown sender passes this test and goes on as null, which the
        // code behind must expect.
        if (from && static_cast<KyNetPlayerBase*>(from)->GetPeer() != peer && !session->IsHostPeer(peer))
        {
            // Only a player's own machine, or the host relaying, speaks for it.
            // While a join is under way two machines may see an index held by
            // different players for a moment: the message is dropped, which
            // is all the guard is for (a warning, not a fault of this machine).
            KYNET_LOG(kLogWarning, "Ignoring a message for session user index %u from a machine that does not hold it",
                      unsigned(senderByte));
            header[3] = uint8_t((header[3] & ~3) | kKyNetCategoryHandled);
            continue;
        }
        // Set only after the test above, so a refused message never lends its sender to the ones
        // behind it.
        if (from)
            previousFrom = from;
        const uint8_t category = KyNetPacket::MsgCategory(header);
        if (category == kKyNetCategoryGame)
        {
            const bool reliable = (header[3] & kKyNetMsgFlagReliable) != 0;
            // Game messages get no handled mark, so this test prevents a second delivery: reliable
            // ones wait for the pass in order, unreliable ones go out at once unless the packet
            // was already read early.
            if ((reliable && !earlyPass) || (!reliable && !packet->WasReadEarly()))
                ProcessGameMsg(peer, from, to, header, data, size);
        }
        else if (category == kKyNetCategorySystem)
        {
            uint8_t answer = 0;
            ProcessSystemMsg(peer, from, to, data, size, earlyPass, answer);
            // Written back into the packet so that a later pass sees the handled mark; the mask
            // changes only the two category bits. Answer 0 is what a postponed message gets, or
            // any message when there is no session.
            header[3] = uint8_t((header[3] & ~3) | answer);
        }
        // A handler may have left the session (a kick) or removed players:
        // the rest of the packet was for the session this machine was in, and
        // the previous message's player may be gone.
        if (session != nullptr && GetSessionBase() != session)
            break;
        if (previousFrom != nullptr && !SessionHoldsPlayer(session, previousFrom))
            previousFrom = nullptr;
    }
}

// A null to means the message is for everybody: the local players get it, and a host passes it on
// when the relay flag is set. from may be null for delivery, but relaying needs it for the
// sender's index.
void KyNetBase::ProcessGameMsg(KyNetPeer* peer, IKyNetPlayer* from, IKyNetPlayer* to, const uint8_t* header,
                               const uint8_t* data, uint32_t size)
{
    KyNetSessionBase* session = GetSessionBase();
    if (from == nullptr)
        KyLog(kLogStatus, g_logChannelDefault, __func__,
              "Received a message from session user index %u but kynet player doesn't exist (yet)",
              unsigned(KyNetPacket::MsgSender(header)));
    if (to)
    {
        if (to->IsLocal())
        {
            if (m_callbacks)
                m_callbacks->NotifyDataReceived(from, to, data, size);
        }
        else
            KYNET_LOG(kLogError,
                      "I received data to this device but the to player id is not a local player to this device. Msg "
                      "being ignored!!!");
    }
    else if (session)
    {
        for (int32_t i = 0; i < session->GetPlayerCount(); ++i)
        {
            IKyNetPlayer* player = session->GetPlayerByIndex(i);
            if (!player->IsLocal())
                continue;
            if (m_callbacks)
                m_callbacks->NotifyDataReceived(from, player, data, size);
            // With two local players, a flagged message reaches the callback once and an unflagged
            // one twice.
            if (header[3] & kKyNetMsgFlagOncePerMachine)
                break;
        }
    }
    // The relayed copy keeps the original sender's index, not the host's; the guard in
    // ProcessPacketMsgs accepts that on the receiving machine because the message comes from the
    // host's peer.
    if (session && session->IsHost() && (header[3] & kKyNetMsgFlagRelay) && from)
    {
        const bool reliable = (header[3] & kKyNetMsgFlagReliable) != 0;
        const uint8_t category = KyNetPacket::MsgCategory(header);
        if (to && !to->IsLocal())
        {
            if (KyNetPeer* target = static_cast<KyNetPlayerBase*>(to)->GetPeer())
                target->AddOutgoingMsg(category, reliable, from->GetSessionUserIndex(), to->GetSessionUserIndex(), 0,
                                       data, size);
        }
        else if (to == nullptr && session->GetTransport())
            session->GetTransport()->SendMsgToAllPeers(category, reliable, from->GetSessionUserIndex(), 0, 0, data,
                                                       size, nullptr);
    }
    (void)peer;
}

void KyNetBase::ProcessSystemMsg(KyNetPeer* peer, IKyNetPlayer* from, IKyNetPlayer* to, const uint8_t* msg,
                                 uint32_t size, bool earlyPass, uint8_t& outCategory)
{
    KyNetSessionBase* session = GetSessionBase();
    if (session == nullptr)
        return;
    // Set before the checks below, so a broken message is dropped once and not tried again in a
    // later pass.
    outCategory = kKyNetCategoryHandled;
    if (size < 4)
    {
        KYNET_LOG(kLogError, "System message of %u bytes has no header; dropped", size);
        return;
    }
    const uint32_t id = msg[3];
    // A minimum, not an exact length: a longer message passes. Most handlers below get msg without
    // its size, so they rely on this test for the bytes they read, and a new id needs its size
    // known to GetSize.
    const uint32_t needed = id == kKyNetMsgVoiceData ? 6 : KyNetSystemMsg::GetSize(id);
    if (size < needed)
    {
        KYNET_LOG(kLogError, "System message %u of %u bytes is shorter than its %u; dropped", id, size, needed);
        return;
    }
    if (earlyPass && WaitsForOrder(id))
    {
        outCategory = 0;
        return;
    }
    switch (id)
    {
    case kKyNetMsgJoinSessionReq: session->OnRcvJoinSessionReqMsg(peer, from, to, msg); break;
    case kKyNetMsgJoinSessionResp: session->OnRcvJoinSessionRespMsg(peer, from, to, msg); break;
    case kKyNetMsgJoinSession: session->OnRcvJoinSessionMsg(peer, from, to, msg); break;
    case kKyNetMsgPacketAck: session->OnRcvPacketAckMsg(peer, msg); break;
    case kKyNetMsgPacketReq: session->OnRcvPacketReqMsg(peer, msg); break;
    case kKyNetMsgStateChange: session->OnRcvStateChangeMsg(peer, msg); break;
    case kKyNetMsgPlayerReady: session->OnRcvPlayerReadyMsg(peer, from, to, msg); break;
    case kKyNetMsgPlayerLeaving: session->OnRcvPlayerLeavingMsg(peer, from, to, msg); break;
    case kKyNetMsgPlayerJoining: session->OnRcvPlayerJoiningMsg(peer, from, to, msg); break;
    case kKyNetMsgAllPlayers: session->OnRcvAllPlayersMsg(peer, from, to, msg); break;
    case kKyNetMsgLobbyCheck: session->OnRcvLobbyCheckMsg(peer, msg); break;
    // Accepted without effect; without this case the id would go to the default handler.
    case kKyNetMsgMakePublic: break;
    case kKyNetMsgPing: session->OnRcvPingMsg(peer, msg); break;
    case kKyNetMsgPong: session->OnRcvPongMsg(peer, msg); break;
    case kKyNetMsgKick: session->OnRcvKickMsg(peer, msg); break;
    case kKyNetMsgNewHost: session->OnRcvNewHostMsg(peer, msg); break;
    case kKyNetMsgSessionProps: session->OnRcvSessionPropsMsg(peer, msg); break;
    case kKyNetMsgPlatformJoinSession: session->OnRcvPlatformJoinSessionMsg(peer, msg); break;
    case kKyNetMsgRemotePeerKyNetState: session->OnRcvRemotePeerKyNetState(peer, msg); break;
    default:
        // A result other than 0 means that the session did not take the message either; it still
        // counts as handled.
        if (session->OnRcvOtherSystemMsg(peer, msg, size) != 0)
            KYNET_LOG(kLogError, "Unknown system message with id: %d", int(id));
        break;
    }
}
