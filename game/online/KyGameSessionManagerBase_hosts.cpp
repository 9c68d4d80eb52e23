// What the engine's services ask of the game's session: the preferences
// manager (the play mode, the local and active users, their events, voice),
// the session pause agreement (game messages to and from the other machines,
// the host, player events).
#include <list>

#include "engine/core/KyAssert.h"
#include "engine/core/KyLog.h"
#include "engine/core/PlatformKyNetVoice.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionManagerBase_local.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "net/IKyNet.h"

// Holds the state behind the session's answers to the engine's services, kept apart in a record
// that the methods reach through m_hosts without a null check, so CreateHosts must run before them
// and DestroyHosts after the last. Lookups by slot or index read m_userSeats and give an empty
// answer while it is null. A pause handler is subscribed through a record whose address is the
// dispatcher's context; an incoming message returns through DispatchToPauseHandler, which adds the
// sender's peer id. SetSessionPaused does not write the flag itself: the replication manager
// reports the value back through StoreSessionPaused.
struct KyGameSessionManagerBase::Hosts
{
    // A handler of the pause agreement's form, subscribed to the dispatcher
    // through this record (kept at a fixed address while subscribed).
    struct PauseHandler
    {
        // Leads the static DispatchToPauseHandler back to the session, whose user manager resolves
        // the sender.
        KyGameSessionManagerBase* m_session;
        uint8_t m_type;
        void* m_object;
        MessageHandler m_handler;
    };

    KyGameSessionMessageDispatcher m_dispatcher;
    // A list because the dispatcher holds the address of each record: list elements stay in place
    // when others are added or erased.
    std::list<PauseHandler> m_pauseHandlers;
    KyGameUserEventList m_userChanged;
    PlayModeQuery m_playMode = nullptr;
    const void* m_playModeOwner = nullptr;
    bool m_sessionPaused = false;
};

void KyGameSessionManagerBase::CreateHosts()
{
    m_hosts = new Hosts();
    // The session starts on its own dispatcher. CreateReplication hands m_dispatcher on, so it has
    // to be set by then.
    m_dispatcher = &m_hosts->m_dispatcher;
}

void KyGameSessionManagerBase::DestroyHosts()
{
    delete m_hosts;
    m_hosts = nullptr;
    // This may point into the record just deleted, so it is cleared with it.
    m_dispatcher = nullptr;
}

void KyGameSessionManagerBase::SetDispatcher(KyGameSessionMessageDispatcher* dispatcher)
{
    // Null selects the session's own dispatcher again, so m_dispatcher is not left null.
    m_dispatcher = dispatcher != nullptr ? dispatcher : &m_hosts->m_dispatcher;
    if (m_replication != nullptr)
        m_replication->SetDispatcher(m_dispatcher);
}

// The owner is passed back to the query on each GetPlayMode call, so it must stay valid until
// another source is set. A null query makes the play mode 0.
void KyGameSessionManagerBase::SetPlayModeSource(PlayModeQuery query, const void* owner)
{
    m_hosts->m_playMode = query;
    m_hosts->m_playModeOwner = owner;
}

// No game, or no play mode chosen yet (-1): play mode 0.
uint32_t KyGameSessionManagerBase::GetPlayMode() const
{
    const int32_t mode = m_hosts->m_playMode != nullptr ? m_hosts->m_playMode(m_hosts->m_playModeOwner) : 0;
    // Negative modes are caught before the cast, which would turn -1 into 4294967295.
    return mode > 0 ? uint32_t(mode) : 0u;
}

// Local slots number the local users in user-slot order.
int32_t KyGameSessionManagerBase::GetNumLocalUsers() const
{
    if (m_userSeats == nullptr)
        return 0;
    int32_t count = 0;
    for (const KyGameUserBase* user : m_userSeats->m_users)
        if (user != nullptr && user->m_local)
            ++count;
    return count;
}

int32_t KyGameSessionManagerBase::GetNumUserSlots() const
{
    return m_userSeats != nullptr ? m_userSeats->GetUserCount() : 0;
}

// Counts only local users, so empty and remote seats take no slot number. With seats {local A,
// remote B, null, local C}, slot 0 gives A, slot 1 gives C and slot 2 gives null.
KyGameUserBase* KyGameSessionManagerBase::GetLocalGameUser(int32_t slot) const
{
    if (m_userSeats == nullptr || slot < 0)
        return nullptr;
    int32_t local = 0;
    for (KyGameUserBase* user : m_userSeats->m_users)
    {
        if (user == nullptr || !user->m_local)
            continue;
        if (local++ == slot)
            return user;
    }
    return nullptr;
}

KyGameUserBase* KyGameSessionManagerBase::GetActiveGameUser(int32_t index) const
{
    if (m_userSeats == nullptr || index < 0 || index >= m_userSeats->GetUserCount())
        return nullptr;
    return m_userSeats->GetActiveGameUser(index);
}

// The inverse of GetLocalGameUser, and it must count the same way: with seats {local A, remote B,
// null, local C}, C gives 1. A remote user, or a local one that holds no seat, gives -1.
int32_t KyGameSessionManagerBase::GetLocalSlotOfUser(const KyGameUserBase* user) const
{
    if (m_userSeats == nullptr || user == nullptr || !user->m_local)
        return -1;
    int32_t local = 0;
    for (const KyGameUserBase* candidate : m_userSeats->m_users)
    {
        if (candidate == nullptr || !candidate->m_local)
            continue;
        if (candidate == user)
            return local;
        ++local;
    }
    return -1;
}

// The cast gives null for a null user or one of another class, so both end like a user without a
// platform user: id is 0 and the result is false.
bool KyGameSessionManagerBase::GetPlatformUserId(const KyGameUserBase* user, uint64_t& id) const
{
    const auto* gameUser = dynamic_cast<const KyGameUser*>(user);
    const PlatformUser* platformUser = gameUser != nullptr ? gameUser->GetPlatformUser() : nullptr;
    id = platformUser != nullptr ? platformUser->GetSteamId() : 0;
    return platformUser != nullptr;
}

int32_t KyGameSessionManagerBase::GetSessionPlayerIndex(const KyGameUserBase* user) const
{
    return user != nullptr ? user->GetSessionPlayerIndex() : -1;
}

bool KyGameSessionManagerBase::GetNetworkPlayer(const KyGameUserBase* user, uint64_t& onlineId, bool& isLocal) const
{
    const auto* gameUser = dynamic_cast<const KyGameUser*>(user);
    const IKyNetPlayer* player = gameUser != nullptr ? gameUser->GetNetworkPlayer() : nullptr;
    onlineId = player != nullptr ? player->GetOnlineId() : 0;
    // A user without a network player counts as local, so callers must look at the return value to
    // tell the two cases apart.
    isLocal = player == nullptr || player->IsLocal();
    return player != nullptr;
}

KyGameUserEventList* KyGameSessionManagerBase::GetUserChangedEvents() { return &m_hosts->m_userChanged; }

bool KyGameSessionManagerBase::IsVoiceChatAvailable() const
{
    return PlatformKyNetVoice::GetInstance() != nullptr && PlatformKyNetVoice::IsVoiceEnabled();
}

void KyGameSessionManagerBase::SetPlayerMuting(uint64_t onlineId, bool mute)
{
    // 0 is the id GetNetworkPlayer reports for a user without a network player, so it must not
    // match anyone.
    if (m_net == nullptr || onlineId == 0)
        return;
    const int32_t count = m_net->GetPlayerCount();
    for (int32_t i = 0; i < count; ++i)
    {
        IKyNetPlayer* player = m_net->GetPlayer(i);
        // The player offers only a toggle, so it is flipped just when its state differs from the
        // wanted one; repeating a call changes nothing. The loop goes on after a match, so every
        // remote player with this id is set.
        if (player != nullptr && !player->IsLocal() && player->GetOnlineId() == onlineId && player->IsMuted() != mute)
            player->ToggleMute();
    }
}

void KyGameSessionManagerBase::SetVoiceChatEnabled(bool enabled) { PlatformKyNetVoice::SetVoiceEnabled(enabled); }

void KyGameSessionManagerBase::SetPushToTalk(bool enabled) { PlatformKyNetVoice::SetPushToTalk(enabled); }

bool KyGameSessionManagerBase::IsSessionPaused() const { return m_hosts->m_sessionPaused; }

void KyGameSessionManagerBase::SetSessionPaused(bool paused)
{
    // Only a session with a replication manager has a session-wide pause:
    // the host's value goes to the clients (type 56) and comes back to the
    // setter the replication manager was given, which stores it.
    if (m_replication == nullptr || KyGameServices::Get().m_replicationManager == nullptr)
        return;
    m_replication->SendSessionPauseState(paused);
}

void KyGameSessionManagerBase::StoreSessionPaused(bool paused) { m_hosts->m_sessionPaused = paused; }

// BroadcastMessage is given no length, so the buffer has to be checked against its header here. A
// 16-byte buffer whose header names 20 is dropped.
void KyGameSessionManagerBase::SendMessage(const uint8_t* message, uint32_t size, int32_t target, uint32_t sendFlags)
{
    // The header's size field says what goes out; a shorter buffer is refused.
    if (message == nullptr || size < KyGameSessionMessageDefs::kHeaderSize ||
        KyGameSessionMessageDefs::ReadSize(message) > size)
        return;
    if (target == 0)
        BroadcastMessage(nullptr, message, sendFlags);
}

// Type, object and handler together identify a subscription, and adding the same three again does
// nothing.
void KyGameSessionManagerBase::AddMessageHandler(uint8_t type, void* object, MessageHandler handler)
{
    KY_ASSERT_GAME_THREAD();
    for (const Hosts::PauseHandler& entry : m_hosts->m_pauseHandlers)
        if (entry.m_type == type && entry.m_object == object && entry.m_handler == handler)
            return;
    // The record goes into the list first because its final address is what the dispatcher is
    // given. If the dispatcher refuses, the record is still the last one and is taken off again.
    m_hosts->m_pauseHandlers.push_back({this, type, object, handler});
    if (!m_dispatcher->AddHandler(type, &m_hosts->m_pauseHandlers.back(),
                                  &KyGameSessionManagerBase::DispatchToPauseHandler))
        m_hosts->m_pauseHandlers.pop_back();
}

void KyGameSessionManagerBase::RemoveMessageHandler(uint8_t type, void* object, MessageHandler handler)
{
    KY_ASSERT_GAME_THREAD();
    auto& handlers = m_hosts->m_pauseHandlers;
    for (auto it = handlers.begin(); it != handlers.end(); ++it)
    {
        if (it->m_type != type || it->m_object != object || it->m_handler != handler)
            continue;
        // A dispatch under way skips the record from now on without reading it.
        m_dispatcher->RemoveHandler(type, &*it, &KyGameSessionManagerBase::DispatchToPauseHandler);
        handlers.erase(it);
        // AddMessageHandler keeps no duplicates, so there is no second match to look for, and the
        // erased iterator must not be advanced.
        return;
    }
}

bool KyGameSessionManagerBase::DispatchToPauseHandler(void* record, const uint8_t* message, IKyNetPlayer* from,
                                                      IKyNetPlayer*)
{
    const Hosts::PauseHandler& entry = *static_cast<const Hosts::PauseHandler*>(record);
    // The dispatcher checked that the bytes cover the size the header names.
    const uint32_t size = KyGameSessionMessageDefs::ReadSize(message);
    const KyGameUserManager* users = entry.m_session->m_users;
    const KyGameUser* sender = users != nullptr ? users->FindGameUserByNetworkPlayerIncludingOnHold(from) : nullptr;
    // The peer id is null when no user, on hold or not, belongs to the sending player, so handlers
    // must accept null. The record is not read after this call, so a handler may remove its own
    // subscription.
    return entry.m_handler(entry.m_object, message, size, sender != nullptr ? sender->GetPeerId() : nullptr);
}
