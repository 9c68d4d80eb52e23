// The session manager's own game messages: the on-hold users (types 0-3) and
// the menus shared between machines (types 4-8; type 9 is the menu items'
// and travels like any game message). A received message is outside input:
// its size is checked against its header and its type before any handler
// reads it, and the on-hold messages are taken only from the machine whose
// role sends them.
#include <algorithm>
#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/ui/KyMenuManager.h"
#include "game/online/KyGameSessionManagerBase_local.h"
#include "game/online/KyGameSessionManagerBaseDefs.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "net/IKyNet.h"
#include "net/KyNetLog.h"

namespace
{
// Checks each incoming message, then sends it either to the session manager's own handlers or on
// to the game, and builds the outgoing on-hold and join messages. The host broadcasts which users
// are on hold, asks clients for their status under a serial and gets answers carrying a serial and
// a mask. A kick is only a request: the machine that owns the user removes it. Payloads start at
// byte 4, and the handlers read them without further size checks, relying on NotifyDataReceived.
// This table, indexed by type, must therefore match the buffers the senders build.
constexpr uint32_t kMessagesSizes[KyGameSessionManagerBaseDefs::kMessageTypeCount] = {8,   8,  12, 5,   80, 144,
                                                                                       196, 68, 68, 132, 8};
// Used for the on-hold mask, the status answers, kicks and join refusals; the status request goes
// out with kKyNetSendReliable alone.
constexpr uint32_t kMessagesSendReliableOnce = kKyNetSendReliable | kKyNetSendOncePerMachine;
}  // namespace

// 0 means that the type has no fixed size here. In NotifyDataReceived that makes the check against
// the fixed size pass for the game's types, leaving the header size as their minimum.
uint32_t KyGameSessionManagerBaseDefs::GetMessageSize(uint32_t type)
{
    return type < kMessageTypeCount ? kMessagesSizes[type] : 0;
}

void KyGameSessionManagerBase::NotifyDataReceived(IKyNetPlayer* from, IKyNetPlayer* to, const uint8_t* data,
                                                  uint32_t size)
{
    static const char* const kFunction = "KyGameSessionManagerBase::NotifyDataReceived";
    // Comes first because the sender is dereferenced further down and by the handlers.
    if (from == nullptr)
    {
        // Data from a machine the session no longer (or not yet) knows: a
        // late or early datagram, dropped.
        KyLog(kLogWarning, g_logChannelNetwork, kFunction, "invalid playerFrom");
        return;
    }
    if (data == nullptr)
    {
        KyLog(kLogError, g_logChannelNetwork, kFunction, "invalid pbData");
        return;
    }
    // Nothing is read past the bytes that arrived: a message must hold its
    // header, the size the header names, and for the session manager's own
    // types their whole fixed size; no machine sends more than the largest
    // game message.
    if (size < KyGameSessionMessageDefs::kHeaderSize)
    {
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Dropped a message of %u bytes: shorter than its header",
              size);
        return;
    }
    const uint8_t type = KyGameSessionMessageDefs::ReadType(data);
    const uint32_t claimed = KyGameSessionMessageDefs::ReadSize(data);
    const uint32_t fixed = KyGameSessionManagerBaseDefs::GetMessageSize(type);
    // The profile is a large text message and may be longer than any other.
    const uint32_t largest = std::max(kMaxMessageSize, KyGameSessionMessageDefs::GetMaxMessageSize(type));
    // Sizes may differ in one direction only: more bytes may arrive than the header names, never
    // fewer. For a type with a fixed size of 12, a header naming 8 is dropped even if 12 bytes
    // arrived. If 20 arrive and the header names 12, the message is accepted and handlers are told
    // 12, so the surplus is not used.
    if (claimed > largest || claimed < KyGameSessionMessageDefs::kHeaderSize || size < claimed || claimed < fixed)
    {
        KyLog(kLogError, g_logChannelNetwork, kFunction,
              "Dropped a message of type %u: %u bytes arrived, its header names %u, its type needs %u to %u",
              uint32_t(type), size, claimed, fixed, largest);
        return;
    }
    // The loop-back copy of a broadcast this machine already handled.
    if (from->IsLocal() && !KyGameSessionMessageDefs::HasLocalDelivery(data))
        return;
    // HandleOwnMessage returns true for refused messages too, so types below kMenuItemInteraction
    // do not reach the game's handlers.
    if (type < KyGameSessionManagerBaseDefs::kMenuItemInteraction && HandleOwnMessage(type, data, claimed, from, to))
        return;
    HandleGameMessage(data, claimed, from, to);
}

bool KyGameSessionManagerBase::HandleOwnMessage(uint8_t type, const uint8_t* data, uint32_t size, IKyNetPlayer* from,
                                                IKyNetPlayer* to)
{
    static const char* const kFunction = "KyGameSessionManagerBase::NotifyDataReceived";
    using namespace KyGameSessionManagerBaseDefs;
    // Kicks and status requests come only from the host; answers are only
    // for the host. Anything else is dropped, so that no other machine can
    // remove a user or fill the host's status table.
    const bool fromHost = from->IsHost();
    switch (type)
    {
    case kOnHoldUsers:
        // A message addressed to the host is ignored, so the host's own on-hold state is not
        // overwritten by its broadcast. A null recipient is accepted.
        if (fromHost && (to == nullptr || !to->IsHost()) && m_users != nullptr)
            m_users->SetOnHoldUsers(data[4]);
        return true;
    case kRequestOnHoldStatus:
        if (!fromHost)
            KyLog(kLogWarning, g_logChannelNetwork, kFunction, "Ignored an on-hold status request not from the host");
        else if (m_users != nullptr)
            m_users->HandleRequestOnHoldProfileStatusMessage(KyNetBytes::GetU32(data + 4));
        return true;
    case kInformOnHoldStatus:
        // Both ends are checked: this machine must be the host and the sender must not be.
        if (!IsNetworkHost() || fromHost)
            KyLog(kLogWarning, g_logChannelNetwork, kFunction, "Ignored an on-hold status answer: not the host");
        else if (m_users != nullptr)
            m_users->RecordOnHoldProfileStatus(from, KyNetBytes::GetU32(data + 4), data[8]);
        return true;
    case kKickOnHoldUser:
        if (!fromHost)
            KyLog(kLogWarning, g_logChannelNetwork, kFunction, "Ignored an on-hold kick not from the host");
        else
            HandleKickOnHoldUserMessage(int8_t(data[4]));
        // Reverses the cast in KickOnHoldUser: indexes 0 to 127 come back unchanged, while a byte
        // of 255 becomes -1.
        return true;
    default:
        HandleMenuMessage(data, size, from);
        return true;
    }
}

// The peer is identified by its session user index. Without a menu manager the message is dropped,
// and the caller still counts it as handled.
void KyGameSessionManagerBase::HandleMenuMessage(const uint8_t* data, uint32_t size, IKyNetPlayer* from)
{
    // Shared menus: the menu manager finds the named menu (the last layer
    // that holds it) and replays the peer's input or item change on it.
    if (KyMenuManager* menus = KyMenuManager::PeekInstance())
        menus->ReceiveSessionMessage(int32_t(from->GetSessionUserIndex()), data, size);
}

// Returns true when there is nobody to ask, that is with no active session or on a client, so
// false means that sending failed.
bool KyGameSessionManagerBase::RequestOnHoldProfileStatus(uint32_t serial)
{
    if (!IsNetworkSessionActive() || !IsNetworkHost())
        return true;
    uint8_t message[8] = {};
    KyGameSessionMessageDefs::WriteHeader(message, KyGameSessionManagerBaseDefs::kRequestOnHoldStatus, sizeof(message));
    // The serial takes bytes 4 to 7, the same place as in the answer.
    KyNetBytes::PutU32(message + 4, serial);
    if (!BroadcastMessage(m_firstLocalPlayer, message, kKyNetSendReliable))
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameSessionManagerBase::RequestOnHoldProfileStatus",
              "Failed to request on hold profile status from clients");
        return false;
    }
    return true;
}

// The client's side of the status exchange. Without an active session, or on the host, there is
// nothing to report and the result is true. It is also true when no local player qualifies, so
// true does not prove that an answer went out.
bool KyGameSessionManagerBase::InformOnHoldProfileStatus(uint32_t serial, uint8_t mask)
{
    if (!IsNetworkSessionActive() || IsNetworkHost())
        return true;
    if (m_users == nullptr)
        return false;
    uint8_t message[12] = {};
    KyGameSessionMessageDefs::WriteHeader(message, KyGameSessionManagerBaseDefs::kInformOnHoldStatus, sizeof(message));
    KyNetBytes::PutU32(message + 4, serial);
    message[8] = mask;
    bool sent = true;
    // Indexes run to twice the user count, and gaps are expected: null entries and users with
    // neither a platform user nor a session player index are skipped.
    for (int32_t i = 0; i < m_users->GetUserCount() * 2; ++i)
    {
        KyGameUser* user = m_users->GetGameUser(i);
        if (user == nullptr || (user->GetPlatformUser() == nullptr && user->GetSessionPlayerIndex() == -1))
            continue;
        IKyNetPlayer* player = user->GetNetworkPlayer();
        // A machine answers only for its own players; users seated on other machines are left to
        // theirs.
        if (player == nullptr || !player->IsLocal())
            continue;
        if (!SendMessageToPlayer(player, GetHostPlayer(), message, kMessagesSendReliableOnce))
        {
            KyLog(kLogError, g_logChannelDefault, "KyGameSessionManagerBase::InformOnHoldProfileStatus",
                  "Failed to inform on hold profile status from clients");
            // One failure is remembered but does not stop the loop, so the remaining local players
            // still send.
            sent = false;
        }
    }
    return sent;
}

// Sends the kick to the user's own machine and changes nothing here, so true means sent, not
// removed. The receiver drops kicks that do not come from the host, so the call has an effect only
// there.
bool KyGameSessionManagerBase::KickOnHoldUser(KyGameUser* user)
{
    static const char* const kFunction = "KyGameSessionManagerBase::KickOnHoldUser";
    if (user == nullptr || !user->IsOnHold() || user->GetNetworkPlayer() == nullptr)
        return false;
    if (m_users == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "User manager is invalid");
        return false;
    }
    // The receiver looks this index up in its own user table, so both machines must number their
    // users alike.
    const int32_t index = m_users->GetGameUserIndexIncludingOnHold(user);
    if (index < 0)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "user index is invalid");
        return false;
    }
    if (m_firstLocalPlayer == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Cached first local user is invalid");
        return false;
    }
    uint8_t message[5] = {};
    KyGameSessionMessageDefs::WriteHeader(message, KyGameSessionManagerBaseDefs::kKickOnHoldUser, sizeof(message),
                                          true);
    message[4] = uint8_t(int8_t(index));
    if (!SendMessageToPlayer(m_firstLocalPlayer, user->GetNetworkPlayer(), message, kMessagesSendReliableOnce))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to send message to kick on hold user");
        return false;
    }
    return true;
}

// Only the host can refuse, and only a remote player in an active session. This just delivers the
// reason: the player is not removed here.
bool KyGameSessionManagerBase::RefuseJoin(IKyNetPlayer* player, uint8_t reason)
{
    static const char* const kFunction = "KyGameSessionManagerBase::RefuseJoin";
    if (player == nullptr || player->IsLocal() || !IsNetworkSessionActive() || !IsNetworkHost())
        return false;
    if (m_firstLocalPlayer == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Cached first local user is invalid");
        return false;
    }
    uint8_t message[8] = {};
    KyGameSessionMessageDefs::WriteHeader(message, KyGameSessionManagerBaseDefs::kJoinRefused, sizeof(message));
    // The reason should not be 0, because ReadJoinRefusal returns 0 for a message that is no
    // refusal.
    message[4] = reason;
    if (!SendMessageToPlayer(m_firstLocalPlayer, player, message, kMessagesSendReliableOnce))
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Failed to tell a joining machine that its join is refused");
        return false;
    }
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Refused the join of session user %d (reason %u)",
          int(player->GetSessionUserIndex()), uint32_t(reason));
    return true;
}

// Takes no buffer length, so the caller must already know that the bytes cover the header and the
// size it names. The named size is compared with the type's fixed size before the reason is read.
uint8_t KyGameSessionManagerBase::ReadJoinRefusal(const uint8_t* message)
{
    if (message == nullptr || KyGameSessionMessageDefs::ReadType(message) != KyGameSessionManagerBaseDefs::kJoinRefused ||
        KyGameSessionMessageDefs::ReadSize(message) <
            KyGameSessionManagerBaseDefs::GetMessageSize(KyGameSessionManagerBaseDefs::kJoinRefused))
        return 0;
    return message[4];
}

// Runs on the machine that owns the user. The index from the message is turned into a user and
// then into a local slot, since RemoveLocalPlayerFromSession works by slot.
void KyGameSessionManagerBase::HandleKickOnHoldUserMessage(int32_t gameUserIndex)
{
    static const char* const kFunction = "KyGameSessionManagerBase::HandleKickOnHoldUserMessage";
    if (m_users == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "User manager is invalid");
        return;
    }
    KyGameUser* user = m_users->GetGameUser(gameUserIndex);
    if (user == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Cannot find user with game user index %d", gameUserIndex);
        return;
    }
    int32_t slot = -1;
    for (int32_t i = 0; i < m_users->GetCreatedUserCount() && slot == -1; ++i)
        if (m_users->GetLocalGameUserIncludingOnHold(i) == user)
            slot = i;
    // The index named a user who is not local to this machine, so there is nothing here to remove.
    if (slot == -1)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Game user index %d is not a valid local user", gameUserIndex);
        return;
    }
    m_localUserSlot.Invoke(slot);
    // The slot's subscribers have just run and may have removed the user already. Only if the same
    // user is still at the index is it removed; otherwise the slot could by now belong to someone
    // else. The old pointer is compared, not dereferenced.
    if (m_users->GetGameUser(gameUserIndex) == user)
        RemoveLocalPlayerFromSession(slot, 0);
}

// This and the next two adapt the member functions to plain callbacks. The cast is unchecked, so
// self must be the pointer to a KyGameSessionManagerBase.
bool KyGameSessionManagerBase::OnHoldRequestStatus(void* self, uint32_t serial)
{
    return static_cast<KyGameSessionManagerBase*>(self)->RequestOnHoldProfileStatus(serial);
}

bool KyGameSessionManagerBase::OnHoldInformStatus(void* self, uint32_t serial, uint8_t mask)
{
    return static_cast<KyGameSessionManagerBase*>(self)->InformOnHoldProfileStatus(serial, mask);
}

bool KyGameSessionManagerBase::OnHoldKickUser(void* self, KyGameUser* user)
{
    return static_cast<KyGameSessionManagerBase*>(self)->KickOnHoldUser(user);
}

void KyGameSessionManagerBase::BroadcastOnHoldMask()
{
    uint8_t message[8] = {};
    KyGameSessionMessageDefs::WriteHeader(message, KyGameSessionManagerBaseDefs::kOnHoldUsers, sizeof(message));
    // Only the low 8 bits travel. Without a user manager the mask is 0, so receivers are told that
    // nobody is on hold. With bits 0 and 2 set, the byte is 5.
    message[4] = uint8_t(m_users != nullptr ? m_users->GetOnHoldMask() : 0u);
    if (!BroadcastMessage(m_firstLocalPlayer, message, kMessagesSendReliableOnce))
        KyLog(kLogError, g_logChannelDefault, "KyGameSessionManagerBase::Update",
              "Failed to inform remote users of on hold users");
}
