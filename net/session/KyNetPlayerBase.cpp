/*
 * Fills session players from info records, keeps their flags and peer link current and picks the
 * route of the messages they send. Game and system sends meet in SendDataInternal, which goes to
 * the receiver's peer, to all peers through the session's transport, or to the host. Ready and
 * leaving notices are built here as system messages and go out beside that path. The platform
 * player at the end adds muting by member id and the choice between leaving the room and
 * announcing a single player.
 */
#include "net/session/KyNetPlayerBase.h"

#include <cstring>

#include "engine/core/PlatformKyNetVoice.h"
#include "net/KyNetLog.h"
#include "net/KyNetP2PBase.h"
#include "net/KyNetPacket.h"
#include "net/KyNetPeer.h"
#include "net/KyNetSystemMsgs.h"
#include "net/session/KyNetSessionBase.h"
#include "net/steam/PlatformKyNetSession.h"

namespace
{
// A caret followed by "b(" (either case) would start the engine's glyph
// markup inside a name: the caret becomes a blank.
void NeutraliseMarkup(char* name)
{
    // The order of the tests keeps the look-ahead inside the string: name[i + 2] is read only once
    // name[i + 1] proved to be a letter and so not the terminator. "^b(x" becomes " b(x".
    for (size_t i = 0; name[i] != '\0'; ++i)
        if (name[i] == '^' && (name[i + 1] == 'b' || name[i + 1] == 'B') && name[i + 2] == '(')
            name[i] = ' ';
}
}

KyNetPlayerBase::KyNetPlayerBase(KyNetSessionBase* session, const KyNetPlayerInfo& info) : m_session(session)
{
    m_natType = info.natType;
    m_memberId = info.memberId;
    m_sessionUserIndex = info.sessionUserIndex;
    m_localUserIndex = info.localUserIndex;
    // Bits 6 and 7 (talking, connection reported) are not taken from the info, so a new player
    // starts with both clear: 0xe4 is stored as 0x24.
    m_flags = info.flags & 0x3f;
    m_roleType = info.roleType;
    m_roleCount = info.roleCount;
    // One role of value 0, the same list that AddRole(0, true) gives when the lobby is entered.
    m_roles.assign(1, 0);
    m_onlineId = info.onlineId;
    SetName(info.name);
    m_partyLeaderId = info.partyLeaderId;
    m_userKey.onlineId = info.onlineId;
    m_userKey.localUserIndex = info.localUserIndex;
    m_userKey.valid = 1;
}

// The peer is borrowed, so the link is dropped and nothing is deleted.
KyNetPlayerBase::~KyNetPlayerBase() { m_peer = nullptr; }

void KyNetPlayerBase::SetName(const char* text)
{
    KyNetCopyName(m_name, text);
    // Works on the stored copy, so the caller's text stays as it is.
    NeutraliseMarkup(m_name);
}

void KyNetPlayerBase::AddRole(uint8_t value, bool clearFirst)
{
    if (clearFirst)
        m_roles.clear();
    m_roles.push_back(value);
}

uint32_t KyNetPlayerBase::GetRoundTripTime() const { return m_peer ? m_peer->GetRoundTripTime() : 0; }
uint32_t KyNetPlayerBase::GetMaxRoundTripTime() const { return m_peer ? m_peer->GetMaxRoundTripTime() : 0; }

// A local player needs no peer; a remote one counts as connected once its peer is mutually
// activated.
bool KyNetPlayerBase::IsConnected() const
{
    return IsLocal() || (m_peer && m_peer->HasFlag(KyNetPeer::kFlagMutualActivated));
}

bool KyNetPlayerBase::IsInSession() const { return IsLocal() || (m_peer != nullptr && m_peer->IsInSession()); }

// Renews only part of the player: name, online id, NAT type, party leader and role list stay. The
// user key is built from the two separate arguments, not from the info.
void KyNetPlayerBase::UpdateFromInfo(const KyNetPlayerInfo& info, uint64_t onlineId, int32_t localUserIndex)
{
    m_memberId = info.memberId;
    m_sessionUserIndex = info.sessionUserIndex;
    m_localUserIndex = info.localUserIndex;
    // Keeps bits 6 and 7 and takes bits 0 to 5 from the info: 0x44 with info flags 0x28 gives
    // 0x68.
    m_flags = uint8_t((m_flags & 0xc0) | (info.flags & 0x3f));
    m_roleType = info.roleType;
    m_roleCount = info.roleCount;
    m_userKey.onlineId = onlineId;
    m_userKey.localUserIndex = localUserIndex;
    m_userKey.valid = 1;
}

void KyNetPlayerBase::SetPeer(KyNetPeer* peer)
{
    m_peer = peer;
    if (peer)
        peer->SetFlag(KyNetPeer::kFlagPlayerAttached, true);
}

int32_t KyNetPlayerBase::SendData(IKyNetPlayer* receiver, const void* data, uint32_t size, uint32_t sendFlags)
{
    return SendDataInternal(kKyNetCategoryGame, receiver, data, size, sendFlags);
}

int32_t KyNetPlayerBase::SendSystemData(IKyNetPlayer* receiver, const void* data, uint32_t size, uint32_t sendFlags)
{
    return SendDataInternal(kKyNetCategorySystem, receiver, data, size, sendFlags);
}

// Answers 1 when no route is found, otherwise what the peer or the transport answers. Without the
// via-host flag a null receiver means everyone, and a given receiver needs a peer of its own. With
// the flag, a machine that is not the host hands the message to the host's peer, while the host
// itself delivers it directly.
int32_t KyNetPlayerBase::SendDataInternal(uint8_t category, IKyNetPlayer* receiver, const void* data, uint32_t size,
                                          uint32_t sendFlags)
{
    // Unknown bits are refused before a route is chosen, so no message leaves with part of its
    // flags lost.
    if ((sendFlags & ~kKyNetSendFlagsKnown) != 0)
    {
        KYNET_LOG(kLogError, "Send flags 0x%x hold bits a message header cannot carry; message not sent",
                  unsigned(sendFlags));
        return 1;
    }
    // Index 0 goes with a null receiver; the indices handed out to players start at 1.
    const uint8_t receiverIndex = receiver ? receiver->GetSessionUserIndex() : 0;
    KyNetP2PBase* transport = m_session ? m_session->GetTransport() : nullptr;
    if (transport == nullptr)
        return 1;
    const bool reliable = (sendFlags & kKyNetSendReliable) != 0;
    // The cast requires every receiver passed in to be a KyNetPlayerBase; null stays null.
    KyNetPlayerBase* target = static_cast<KyNetPlayerBase*>(receiver);
    auto sendToAll = [&]() {
        const int32_t result = transport->SendMsgToAllPeers(category, reliable, m_sessionUserIndex, 0, sendFlags,
                                                            data, size, nullptr);
        // The sender's own peer gets the message in a separate call. Its flags lose the reliable
        // and via-host bits; reliability still travels in its own parameter.
        if (m_peer)
            m_peer->AddOutgoingMsg(category, reliable, m_sessionUserIndex, 0,
                                   sendFlags & ~(kKyNetSendReliable | kKyNetSendViaHost), data, size);
        return result;
    };
    if ((sendFlags & kKyNetSendViaHost) == 0)
    {
        if (receiver == nullptr)
            return sendToAll();
        if (target->GetPeer())
            return target->GetPeer()->AddOutgoingMsg(category, reliable, m_sessionUserIndex, receiverIndex, sendFlags,
                                                      data, size);
        KYNET_LOG(kLogError, "Sending to player but peer is not connected (yet)");
        return 1;
    }
    // m_session cannot be null here, since the transport was obtained from it.
    const bool online = m_session->GetSessionType() != KYNET_SESSIONTYPE_LOCAL;
    KyNetPlayerBase* host = static_cast<KyNetPlayerBase*>(m_session->GetHostPlayer());
    if (host == nullptr)
    {
        if (online)
            KYNET_LOG(kLogError, "Want to send via Host but I cannot find the host!");
        return 1;
    }
    if (!host->IsLocal())
    {
        KyNetPeer* peer = host->GetPeer();
        // Without a direct link to the host, the first player that has a peer lends it. The
        // receiver index in the message still names the final receiver.
        if (peer == nullptr)
            for (int32_t i = 0; i < m_session->GetPlayerCount() && peer == nullptr; ++i)
                peer = static_cast<KyNetPlayerBase*>(m_session->GetPlayerByIndex(i))->GetPeer();
        if (peer == nullptr)
        {
            if (online)
                KYNET_LOG(kLogError, "I am not the host and want to send via host. I cannot find the host to send to");
            return 1;
        }
        return peer->AddOutgoingMsg(category, reliable, m_sessionUserIndex, receiverIndex, sendFlags, data, size);
    }
    // From here on the host is on this machine, so sending via the host means delivering directly.
    if (receiver == nullptr)
        return sendToAll();
    if (target->GetPeer())
        return target->GetPeer()->AddOutgoingMsg(category, reliable, m_sessionUserIndex, receiverIndex, sendFlags,
                                                  data, size);
    KYNET_LOG(kLogError, "Failed to figure out how to send via host");
    return 1;
}

// The flag changes for any player, but only a local player's change is sent, and only to the host.
// A host without a peer ends the call quietly.
void KyNetPlayerBase::SetReady(bool ready)
{
    SetFlag(kFlagReady, ready);
    if (!IsLocal())
        return;
    KyNetPlayerBase* host = m_session ? static_cast<KyNetPlayerBase*>(m_session->GetHostPlayer()) : nullptr;
    if (host == nullptr)
    {
        if (m_session && m_session->GetSessionType() != KYNET_SESSIONTYPE_LOCAL)
            KYNET_LOG(kLogError, "Want to send via Host but I cannot find the host!");
        return;
    }
    if (host->GetPeer() == nullptr)
        return;
    uint8_t msg[6];
    KyNetSystemMsg::Init(msg, kKyNetMsgPlayerReady);
    // The payload begins at byte 4, behind what Init writes: the player's index, then 1 or 0.
    msg[4] = m_sessionUserIndex;
    msg[5] = ready ? 1 : 0;
    host->GetPeer()->AddOutgoingMsg(kKyNetCategorySystem, true, m_sessionUserIndex, 0, 0, msg, sizeof(msg));
}

int32_t KyNetPlayerBase::SendPlayerLeavingMsg(uint8_t reason)
{
    KyNetP2PBase* transport = m_session ? m_session->GetTransport() : nullptr;
    if (transport == nullptr)
        return 1;
    uint8_t msg[20];
    KyNetSystemMsg::Init(msg, kKyNetMsgPlayerLeaving);
    // The online id fills bytes 4 to 11, so the index and the reason follow at 12 and 13.
    KyNetBytes::PutU64(msg + 4, m_onlineId);
    msg[12] = m_sessionUserIndex;
    msg[13] = reason;
    transport->SendSystemMsgToAttachedPeers(true, msg, sizeof(msg), m_peer);
    return 0;
}

// The new player belongs to the caller; the session deletes those in its slots when it is
// destroyed.
int32_t PlatformKyNetPlayer::Create(KyNetSessionBase* session, KyNetPlayerBase*& out, const KyNetPlayerInfo& info)
{
    out = new PlatformKyNetPlayer(session, info);
    return 0;
}

// Without a voice system the player counts as not muted.
bool PlatformKyNetPlayer::IsMuted() const
{
    const PlatformKyNetVoice* voice = PlatformKyNetVoice::GetInstance();
    return voice && voice->GetPlayerMuting(GetMemberId());
}

bool PlatformKyNetPlayer::ToggleMute()
{
    // The new state is the reverse of what the voice system holds, so the player keeps no mute
    // flag that could disagree with it.
    if (PlatformKyNetVoice* voice = PlatformKyNetVoice::GetInstance())
        voice->SetPlayerMuting(GetMemberId(), !voice->GetPlayerMuting(GetMemberId()));
    return true;
}

// The last local player takes the whole machine out of the room and passes on the result of that.
// With two or more local players only this one is announced as leaving, and the room stays joined
// for the others.
int32_t PlatformKyNetPlayer::AnnounceLeaving()
{
    if (m_session && m_session->GetLocalPlayerCount() == 1)
    {
        PlatformKyNetSession* session = dynamic_cast<PlatformKyNetSession*>(m_session);
        return session ? session->LeaveGameRoom(1) : 1;
    }
    if (m_session == nullptr)
        return 1;
    SendPlayerLeavingMsg(0);
    return 0;
}
