/*
 * Sets up and tears down the game's side of the network layer, answers queries about its state,
 * and sends game messages. Both ways of initializing end in the overload that takes a finished
 * network system, which stores it and hands it to the replication. Sends first settle on a sender,
 * then go through one locked routine that takes the byte count from the message's own header. The
 * user manager can be exchanged at any time, and its on-hold delegates move with it.
 */
#include "game/online/KyGameSessionManagerBase_local.h"

#include "engine/core/KyLog.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "net/IKyNet.h"
#include "net/PlatformKyNet.h"
#include "net/session/IKyNetSessionProps.h"
#include "net/session/IKyNetSessionSearch.h"
#include "net/session/KyNetSessionTypes.h"

// The replication is created before the user manager is set, because SetUserManager passes the
// users on to it only when it exists.
KyGameSessionManagerBase::KyGameSessionManagerBase(KyGameUserManagerBase* users) : m_servicePathPrefix("live")
{
    CreateHosts();
    CreateReplication();
    m_sessionGuid.Create();
    SetUserManager(users);
}

// Teardown runs from dependents to owners: the search and invite data go before the network
// system, and the properties after it. The user manager is detached while the replication still
// exists, so the replication is told to drop its users before it is destroyed. The first block is
// skipped when Initialize never succeeded.
KyGameSessionManagerBase::~KyGameSessionManagerBase()
{
    if (m_initialized)
    {
        DestroySearch();
        ReleaseGameInviteSessionData();
        if (m_net != nullptr)
            m_net->Destroy();
        m_net = nullptr;
        if (m_props != nullptr)
            m_props->Release();
        m_props = nullptr;
    }
    SetUserManager(nullptr);
    DestroyReplication();
    DestroyHosts();
}

bool KyGameSessionManagerBase::Initialize(const KyNetConfig& config)
{
    IKyNet* net = nullptr;
    // A zero result alone is not enough; the out pointer must be set as well, since it is
    // dereferenced just below.
    if (PlatformKyNet::Create(this, config, net) != 0 || net == nullptr)
    {
        KyLog(kLogError, g_logChannelNetwork, "KyGameSessionManagerBase::Initialize", "Failed to create KyNet system");
        return false;
    }
    // The network system keeps the game's own value of its configuration.
    net->SetConfigInteger(config.value);
    return Initialize(net);
}

bool KyGameSessionManagerBase::Initialize(IKyNet* net)
{
    if (net == nullptr)
    {
        KyLog(kLogError, g_logChannelNetwork, "KyGameSessionManagerBase::Initialize", "Failed to create KyNet system");
        return false;
    }
    // Only a different network system replaces the old one. Passing the one already held skips the
    // destroy, which would otherwise leave m_net pointing at a destroyed object.
    if (m_net != nullptr && m_net != net && m_initialized)
    {
        ReleaseGameInviteSessionData();
        m_net->Destroy();
    }
    m_net = net;
    m_replication->SetNetwork(net);
    DefineDefaultRole();
    m_initialized = true;
    return true;
}

void KyGameSessionManagerBase::SetUserManager(KyGameUserManagerBase* users)
{
    // The delegates are cleared only if they still name this manager, so another object that has
    // since installed its own keeps them.
    if (m_users != nullptr && m_users->GetOnHoldDelegates().m_object == this)
        m_users->SetOnHoldDelegates({});
    m_userSeats = users;
    // The cast gives null for the engine's plain manager. Then only m_userSeats is set, the
    // replication gets null, and no delegates are installed.
    m_users = dynamic_cast<KyGameUserManager*>(users);
    m_firstLocalPlayer = nullptr;
    if (m_replication != nullptr)
        m_replication->SetGameUserManager(m_users);
    if (m_users == nullptr)
        return;
    // Starts from the delegates already present, so that fields not assigned here keep their
    // values.
    KyGameUserManager::OnHoldDelegates delegates = m_users->GetOnHoldDelegates();
    delegates.m_object = this;
    delegates.m_requestStatus = &KyGameSessionManagerBase::OnHoldRequestStatus;
    delegates.m_informStatus = &KyGameSessionManagerBase::OnHoldInformStatus;
    delegates.m_kickUser = &KyGameSessionManagerBase::OnHoldKickUser;
    // The remote profile request is the game's session manager's.
    delegates.m_requestRemoteProfile = nullptr;
    m_users->SetOnHoldDelegates(delegates);
}

bool KyGameSessionManagerBase::IsNetworkSessionActive() const { return m_net != nullptr && m_net->IsInSession() != 0; }

bool KyGameSessionManagerBase::IsNetworkHost() const { return m_net == nullptr || m_net->IsHost(); }

// Groups the network system's states into the four status values; a state not listed, 0 among
// them, counts as idle.
int32_t KyGameSessionManagerBase::GetSessionStatus() const
{
    if (m_net == nullptr)
        return 0;
    switch (m_net->GetState())
    {
    case 1:
    case 2:
    case 3:
        return 1;
    case 4:
    case 5:
    case 6:
    case 9:
    case 10:
        return 2;
    case 7:
    case 8:
        return 3;
    default:
        return 0;
    }
}

bool KyGameSessionManagerBase::IsNetworkBusy() const
{
    if (m_net == nullptr)
        return false;
    const uint32_t state = m_net->GetState();
    // Differs from GetSessionStatus: only states 0, 4 and 7 are at rest. State 5, for example,
    // reports status 2 (lobby) and is still busy.
    return state != 0 && state != 4 && state != 7;
}

bool KyGameSessionManagerBase::IsLocalSlotInSession(int32_t slot) const
{
    if (m_net == nullptr)
        return false;
    // Outside a session the local slot mask decides: slot 2 tests bit value 4. The range test
    // comes first because shifting a 32-bit value by a negative amount or by 32 or more is
    // undefined.
    if (m_net->IsInSession() == 0)
        return slot >= 0 && slot < 32 && (m_localSlotMask & (1u << slot)) != 0;
    const int32_t count = m_net->GetPlayerCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const IKyNetPlayer* player = m_net->GetPlayer(i);
        if (player != nullptr && player->IsLocal() && player->GetLocalUserIndex() == slot)
            return true;
    }
    return false;
}

IKyNetPlayer* KyGameSessionManagerBase::GetHostPlayer() const { return m_net != nullptr ? m_net->GetHostPlayer() : nullptr; }

const KyGameSearchResultRecord* KyGameSessionManagerBase::GetSearchResult(int32_t index) const
{
    // With three results, index 2 gives a record and index 3 gives null. The pointer leads into
    // this manager's own array, so it must not outlive the manager.
    return index >= 0 && index < m_searchResultCount ? &m_searchResults[index] : nullptr;
}

void KyGameSessionManagerBase::NewSessionGuid() { m_sessionGuid.Create(); }

void KyGameSessionManagerBase::GetInviteInfo(KyNetInviteInfo& out) const { out = m_inviteInfo; }

void KyGameSessionManagerBase::SetInviteInfo(const KyNetInviteInfo& info) { m_inviteInfo = info; }

// Gives the player to send from, falling back to the cached first local player. A null return has
// already been logged, so callers just give up.
IKyNetPlayer* KyGameSessionManagerBase::ResolveSender(const char* function, IKyNetPlayer* sender) const
{
    if (m_net == nullptr)
    {
        KyLog(kLogError, g_logChannelNetwork, function, "m_pIQNet not created!");
        return nullptr;
    }
    if (m_users == nullptr)
    {
        KyLog(kLogError, g_logChannelNetwork, function, "no user manager");
        return nullptr;
    }
    if (sender == nullptr)
        sender = m_firstLocalPlayer;
    if (sender == nullptr)
        KyLog(kLogError, g_logChannelNetwork, function, "pPlayerFrom not valid");
    return sender;
}

// Callers must have checked sender and message, as both are dereferenced here. A null receiver is
// how BroadcastMessage addresses all players.
bool KyGameSessionManagerBase::SendLocked(const char* function, IKyNetPlayer* sender, IKyNetPlayer* receiver,
                                          const void* message, uint32_t sendFlags)
{
    const uint32_t size = KyGameSessionMessageDefs::ReadSize(static_cast<const uint8_t*>(message));
    KyScopedLock lock(m_sendLock);
    if (sender->SendData(receiver, message, size, sendFlags) != 0)
    {
        KyLog(kLogError, g_logChannelNetwork, function, "SendData failed!");
        return false;
    }
    return true;
}

bool KyGameSessionManagerBase::BroadcastMessage(IKyNetPlayer* sender, const void* message, uint32_t sendFlags)
{
    static const char* const kFunction = "KyGameSessionManagerBase::BroadcastMessage";
    sender = ResolveSender(kFunction, sender);
    if (sender == nullptr || message == nullptr)
        return false;
    return SendLocked(kFunction, sender, nullptr, message, sendFlags);
}

bool KyGameSessionManagerBase::BroadcastFromUser(const KyGameUserBase* from, const uint8_t* message, uint32_t size)
{
    const auto* user = dynamic_cast<const KyGameUser*>(from);
    IKyNetPlayer* player = user != nullptr ? user->GetNetworkPlayer() : nullptr;
    // The order matters: the size must be at least 4 before the header is read. A 3-byte message
    // is refused unread, and 12 bytes whose header says 16 are refused as a mismatch.
    if (player == nullptr || message == nullptr || size < 4 || KyGameSessionMessageDefs::ReadSize(message) != size)
        return false;
    return BroadcastMessage(player, message, 3);
}

bool KyGameSessionManagerBase::SendMessageToPlayer(IKyNetPlayer* sender, IKyNetPlayer* receiver, const void* message,
                                                   uint32_t sendFlags)
{
    static const char* const kFunction = "KyGameSessionManagerBase::SendMessageToPlayer";
    sender = ResolveSender(kFunction, sender);
    if (sender == nullptr)
        return false;
    if (receiver == nullptr)
    {
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Invalid IQNetPlayer!");
        return false;
    }
    if (message == nullptr)
        return false;
    return SendLocked(kFunction, sender, receiver, message, sendFlags);
}

bool KyGameSessionManagerBase::SendMessageToHost(IKyNetPlayer* sender, const void* message, uint32_t sendFlags)
{
    // Without a host the receiver is null, so SendMessageToPlayer logs it and returns false.
    return SendMessageToPlayer(sender, GetHostPlayer(), message, sendFlags);
}

void KyGameSessionManagerBase::HandleGameMessage(const uint8_t* data, uint32_t size, IKyNetPlayer* from,
                                                 IKyNetPlayer* to)
{
    // Without a dispatcher the message is dropped silently.
    if (m_dispatcher != nullptr)
        m_dispatcher->Dispatch(data, size, from, to);
}

void KyGameSessionManagerBase::RenderDebugOverlay(KyRenderer* renderer, KyRenderContext* context) const
{
    if (m_debugOverlay && m_replication != nullptr)
        m_replication->DrawDebugOverlay(renderer, context);
}
