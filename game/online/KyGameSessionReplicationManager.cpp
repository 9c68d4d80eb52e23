// The replication manager's entities and authority: records by network id,
// the authority requests and grants, the host take-over, and the fixed step
// that drives creation, snapshots and playback.

#include <algorithm>
#include <cmath>

#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyCurrentLevelRange.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/online/KyReplicationLayouts.h"
#include "net/KyNetLog.h"
#include "game/online/KyGameSessionReplicationManager_local.h"

namespace
{
constexpr uint32_t kReplicationMsgInformAuthPeer = KyHash::Compute("InformAuthPeer");
// Used for both the authority requests and the grants. A lost grant would leave machines
// disagreeing about who owns an entity, so these messages are sent reliably.
constexpr uint8_t kReplicationReliableOnce = kSendFlagReliable | kSendFlagOncePerMachine;

using KyReplicationHandler = bool (KyGameSessionReplicationManager::*)(const uint8_t*, IKyNetPlayer*, IKyNetPlayer*);
// Turns a member function into a plain function that the dispatcher can store. The method is a
// template argument, so no pointer to it is kept at run time. The object must be the manager
// pointer given to AddHandler, because the cast back from void* is unchecked.
template <KyReplicationHandler Method>
bool KyReplicationDispatch(void* object, const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to)
{
    return (static_cast<KyGameSessionReplicationManager*>(object)->*Method)(message, from, to);
}

struct KyReplicationSubscription
{
    uint8_t type;
    KyGameSessionMessageDispatcher::Function function;
};

// Message types with a handler of their own. Two pairs share a method: 67 and 68 go to
// OnRemoteDamage, 101 and 102 to OnQueuedLevelEntityMessage. A type listed here is left out of the
// queued pass below, so adding a row also takes that type away from OnQueuedMessage.
const KyReplicationSubscription kReplicationSubscriptions[] = {
    {KyGameSessionReplicationManager::kMsgHostFrameCount,
     &KyReplicationDispatch<&KyGameSessionReplicationManager::OnInformHostFrameCount>},
    {KyGameSessionReplicationManager::kMsgRequestEntityAuthority,
     &KyReplicationDispatch<&KyGameSessionReplicationManager::OnRequestChangeEntityAuthority>},
    {KyGameSessionReplicationManager::kMsgChangeEntityAuthority,
     &KyReplicationDispatch<&KyGameSessionReplicationManager::OnChangeEntityAuthority>},
    {KyGameSessionReplicationManager::kMsgCreatePlayerCharacter,
     &KyReplicationDispatch<&KyGameSessionReplicationManager::OnCreatePlayerCharacter>},
    {KyGameSessionReplicationManager::kMsgCreateEnemyCharacter,
     &KyReplicationDispatch<&KyGameSessionReplicationManager::OnCreateEnemyCharacter>},
    {KyGameSessionReplicationManager::kMsgCreateGlobalEntity,
     &KyReplicationDispatch<&KyGameSessionReplicationManager::OnCreateGlobalEntity>},
    {KyGameSessionReplicationManager::kMsgCreateGenericEntity,
     &KyReplicationDispatch<&KyGameSessionReplicationManager::OnCreateGenericEntity>},
    {KyGameSessionReplicationManager::kMsgEntitySnapshot,
     &KyReplicationDispatch<&KyGameSessionReplicationManager::OnUpdateEntitySnapshot>},
    {KyGameSessionReplicationManager::kMsgRequestEntityRemoval,
     &KyReplicationDispatch<&KyGameSessionReplicationManager::OnRequestRemoveEntity>},
    {KyGameSessionReplicationManager::kMsgRemoveEntity,
     &KyReplicationDispatch<&KyGameSessionReplicationManager::OnRemoveRemoteEntity>},
    {KyGameSessionReplicationManager::kMsgCreatedEntityIds,
     &KyReplicationDispatch<&KyGameSessionReplicationManager::OnCreatedEntityIds>},
    {66, &KyReplicationDispatch<&KyGameSessionReplicationManager::OnProjectileNetworkId>},
    {67, &KyReplicationDispatch<&KyGameSessionReplicationManager::OnRemoteDamage>},
    {68, &KyReplicationDispatch<&KyGameSessionReplicationManager::OnRemoteDamage>},
    {71, &KyReplicationDispatch<&KyGameSessionReplicationManager::OnRemoteProjectile>},
    {80, &KyReplicationDispatch<&KyGameSessionReplicationManager::OnRequestPowerup>},
    {81, &KyReplicationDispatch<&KyGameSessionReplicationManager::OnPowerupAttached>},
    {82, &KyReplicationDispatch<&KyGameSessionReplicationManager::OnRequestReward>},
    {83, &KyReplicationDispatch<&KyGameSessionReplicationManager::OnRewardAwarded>},
    {86, &KyReplicationDispatch<&KyGameSessionReplicationManager::OnRemoteRide>},
    {90, &KyReplicationDispatch<&KyGameSessionReplicationManager::OnRemoteRideDeny>},
    {93, &KyReplicationDispatch<&KyGameSessionReplicationManager::OnDespawnedByDistance>},
    {96, &KyReplicationDispatch<&KyGameSessionReplicationManager::OnPlayerControlHistory>},
    {100, &KyReplicationDispatch<&KyGameSessionReplicationManager::OnEntityEvent>},
    {101, &KyReplicationDispatch<&KyGameSessionReplicationManager::OnQueuedLevelEntityMessage>},
    {102, &KyReplicationDispatch<&KyGameSessionReplicationManager::OnQueuedLevelEntityMessage>},
};

// Every other queued type of the layout table goes through OnQueuedMessage.
constexpr KyGameSessionMessageDispatcher::Function kReplicationQueued =
    &KyReplicationDispatch<&KyGameSessionReplicationManager::OnQueuedMessage>;

bool KyReplicationHasOwnHandler(uint8_t type)
{
    for (const KyReplicationSubscription& entry : kReplicationSubscriptions)
        if (entry.type == type)
            return true;
    return false;
}

// True for a type that has a layout, is marked as queued there and has no row in the table above.
// Subscribing and unsubscribing both ask this, so they agree on the set of types without storing
// it.
bool KyReplicationIsQueuedType(uint8_t type)
{
    const KyReplicationLayouts::Layout* layout = KyReplicationLayouts::Find(type);
    return layout != nullptr && layout->receive == KyReplicationLayouts::kReceiveQueued &&
           !KyReplicationHasOwnHandler(type);
}

// The weight stored in a new record: 8 for a player character, 2 for an enemy and 1 for the rest.
// An invalid method, which AddEntityData logs but still records, also ends up with 1.
uint32_t KyReplicationWeightOf(uint32_t method)
{
    switch (method)
    {
    case kCreationPlayerCharacter:
        return 8;
    case kCreationEnemyCharacter:
        return 2;
    default:
        return 1;
    }
}

// Looks an entity up by network id and gives null for the missing id, for an id that resolves to
// nothing and for an entity that is no longer alive. Callers therefore need just one null check
// before they use the result.
KyEntity* KyReplicationResolve(int32_t networkId)
{
    if (networkId == KyEntityHandle::kNoNetworkId)
        return nullptr;
    KyEntity* entity = KyEntityHandle::FromNetworkId(networkId).Get();
    return entity != nullptr && entity->IsAlive() ? entity : nullptr;
}
}  // namespace

KyGameSessionReplicationManager::KyGameSessionReplicationManager(KyGameSessionMessageDispatcher* dispatcher)
    : m_dispatcher(dispatcher)
{
    m_entries.reserve(kEntriesReserved);
    m_entryIndex.reserve(kEntriesReserved);
    SubscribeSessionMessages();
}

// The entity manager and the dispatcher both hold this object's address for their callbacks, so
// both registrations are withdrawn before the members go away.
KyGameSessionReplicationManager::~KyGameSessionReplicationManager()
{
    SetEntityManager(nullptr);
    UnsubscribeSessionMessages();
}

// The old dispatcher must still be in m_dispatcher while unsubscribing, or its handlers would stay
// registered with this object. Null is accepted and leaves the manager unsubscribed.
void KyGameSessionReplicationManager::SetDispatcher(KyGameSessionMessageDispatcher* dispatcher)
{
    UnsubscribeSessionMessages();
    m_dispatcher = dispatcher;
    SubscribeSessionMessages();
}

void KyGameSessionReplicationManager::SubscribeSessionMessages()
{
    if (m_dispatcher == nullptr)
        return;
    for (const KyReplicationSubscription& entry : kReplicationSubscriptions)
        m_dispatcher->AddHandler(entry.type, this, entry.function);
    // The counter is wider than the message type on purpose: a uint8_t would wrap from 255 to 0
    // and the loop would never end.
    for (uint32_t type = 0; type < 256; ++type)
        if (KyReplicationIsQueuedType(uint8_t(type)))
            m_dispatcher->AddHandler(uint8_t(type), this, kReplicationQueued);
}

// Removes the same type, object and function triples that SubscribeSessionMessages added. The two
// loops have to stay in step with the ones there.
void KyGameSessionReplicationManager::UnsubscribeSessionMessages()
{
    if (m_dispatcher == nullptr)
        return;
    for (const KyReplicationSubscription& entry : kReplicationSubscriptions)
        m_dispatcher->RemoveHandler(entry.type, this, entry.function);
    for (uint32_t type = 0; type < 256; ++type)
        if (KyReplicationIsQueuedType(uint8_t(type)))
            m_dispatcher->RemoveHandler(uint8_t(type), this, kReplicationQueued);
}

void KyGameSessionReplicationManager::SetEntityManager(KyEntityMgr* manager)
{
    // Setting the same manager again changes nothing, which keeps the listeners from being
    // registered twice.
    if (manager == m_entityManager)
        return;
    // The entity manager is a singleton that may have gone already: only the
    // living one is told.
    if (m_entityManager != nullptr && m_entityManager == KyEntityMgr::PeekInstance())
    {
        m_entityManager->RemoveRemovalListener(this, &KyGameSessionReplicationManager::OnEntityReleasedThunk);
        m_entityManager->RemoveSnapshotPositionListener(this, &KyGameSessionReplicationManager::OnSnapshotPositionThunk);
    }
    m_entityManager = manager;
    if (manager != nullptr)
    {
        manager->AddRemovalListener(this, &KyGameSessionReplicationManager::OnEntityReleasedThunk);
        manager->AddSnapshotPositionListener(this, &KyGameSessionReplicationManager::OnSnapshotPositionThunk);
    }
}

void KyGameSessionReplicationManager::SetCreationCallback(CreationCallback callback, void* context)
{
    m_creationCallback = callback;
    m_creationContext = context;
}

// Both ends belong to the range: with 100 and 200, the ids 100 and 200 are level entities and 201
// is not. AddReplicatedEntity sends no creation data for ids in the range, and OnEntityReleased
// sends no removal for them.
void KyGameSessionReplicationManager::SetLevelEntityIdRange(int32_t low, int32_t high)
{
    m_levelLow = low;
    m_levelHigh = high;
}

// Puts both ends at the largest int32_t, so that every smaller id counts as dynamic until a level
// sets its range.
void KyGameSessionReplicationManager::ResetLevelEntityIdRange()
{
    m_levelLow = 2147483647;
    m_levelHigh = 2147483647;
}

bool KyGameSessionReplicationManager::IsInLevelEntityIdRange(int32_t networkId) const
{
    return networkId >= m_levelLow && networkId <= m_levelHigh;
}

// --- Peers and users ---

uint64_t KyGameSessionReplicationManager::GetLocalPeer() const
{
    const KyGameUserBase* first = m_users != nullptr ? m_users->GetFirstSessionLocalUser() : nullptr;
    const KyNetPeerId* peer = first != nullptr ? first->GetPeerId() : nullptr;
    return peer != nullptr ? peer->value : 0;
}

// The bounds check matters because indexes reach this method straight from network messages,
// through body.Id(2) and the queued changes. An index out of range gives null, just as an empty
// slot may.
KyGameUserBase* KyGameSessionReplicationManager::UserAt(int32_t index) const
{
    return m_users != nullptr && index >= 0 && index < KyGameUserManagerBase::kMaxUsers
               ? m_users->GetActiveGameUser(index)
               : nullptr;
}

// Peer 0 means nobody, so the loop does not even start for it. Otherwise a user whose id is still
// 0 could be taken for the owner of an unowned record.
KyGameUserBase* KyGameSessionReplicationManager::FindUserByPeer(uint64_t peer) const
{
    for (int32_t i = 0; peer != 0 && i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        KyGameUserBase* user = UserAt(i);
        const KyNetPeerId* id = user != nullptr ? user->GetPeerId() : nullptr;
        if (id != nullptr && id->value == peer)
            return user;
    }
    return nullptr;
}

// Gives the slot number that travels in grants, so that UserAt on the receiving side can turn it
// back into a user. The result is -1 for null or for a user in no slot.
int32_t KyGameSessionReplicationManager::IndexOfUser(const KyGameUserBase* user) const
{
    for (int32_t i = 0; user != nullptr && i < KyGameUserManagerBase::kMaxUsers; ++i)
        if (UserAt(i) == user)
            return i;
    return -1;
}

// A null user is fine here, since dynamic_cast of null yields null. A result of 0 can also mean
// that the user is of another class or has no network player, so it does not prove a fast
// connection.
uint32_t KyGameSessionReplicationManager::PingOf(const KyGameUserBase* user)
{
    const auto* gameUser = dynamic_cast<const KyGameUser*>(user);
    const IKyNetPlayer* player = gameUser != nullptr ? gameUser->GetNetworkPlayer() : nullptr;
    return player != nullptr ? player->GetRoundTripTime() : 0;
}

bool KyGameSessionReplicationManager::IsHost() const { return m_users != nullptr && m_users->IsHost(); }

// Decides whether a message that belongs to the host may be acted on. The sender's own IsHost
// settles acceptance; the remaining steps only choose how the refusal is reported: at once as an
// error, at once as a warning for the former host, or later through m_hostOnlyRefusals.
bool KyGameSessionReplicationManager::IsFromHost(const char* function, IKyNetPlayer* from) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const uint64_t member = from != nullptr ? from->GetMemberId() : 0;
    if (from != nullptr && from->IsHost())
    {
        m_hostMember = member;
        return true;
    }
    // The order of the two tests protects the call: a null sender has member 0, so IsLocal is not
    // reached through a null pointer.
    if (member == 0 || from->IsLocal())
    {
        KyLog(kLogError, g_logChannelNetwork, function, "Ignored a message that only the host sends");
        return false;
    }
    if (member == m_formerHostMember)
    {
        KyLog(kLogWarning, g_logChannelNetwork, function,
              "Ignored a message of the machine that hosted before the hosting changed");
        return false;
    }
    // Perhaps the new host, whose hosting this machine has not heard of yet:
    // refused now, and told when it is known which.
    const auto known = std::find_if(m_hostOnlyRefusals.begin(), m_hostOnlyRefusals.end(),
                                    [&](const HostOnlyRefusal& r) { return r.member == member && r.function == function; });
    // A repeat from the same member in the same function raises the count but leaves the time
    // alone. The wait therefore runs from the first refusal, and a steady stream of messages
    // cannot put off the report.
    if (known != m_hostOnlyRefusals.end())
        ++known->count;
    else
        m_hostOnlyRefusals.push_back({member, function, 1, kHostChangeSeconds});
    return false;
}

// Runs down the wait of refusals that IsFromHost set aside. If NotifyNewHost names the sender as
// host in time, it removes them with a warning; those that run out here were not from a new host
// and are logged as errors.
void KyGameSessionReplicationManager::UpdateHostOnlyRefusals(float dt)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_hostOnlyRefusals.erase(std::remove_if(m_hostOnlyRefusals.begin(), m_hostOnlyRefusals.end(),
                                            [dt](HostOnlyRefusal& refusal) {
                                                refusal.seconds -= dt;
                                                if (refusal.seconds > 0.0f)
                                                    return false;
                                                KyLog(kLogError, g_logChannelNetwork, refusal.function,
                                                      "Ignored a message that only the host sends");
                                                return true;
                                            }),
                             m_hostOnlyRefusals.end());
}

// --- Records ---

KyGameSessionReplicationManager::Entry* KyGameSessionReplicationManager::FindEntityData(int32_t networkId)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto found = m_entryIndex.find(networkId);
    return found != m_entryIndex.end() ? &m_entries[found->second] : nullptr;
}

const KyGameSessionReplicationManager::Entry* KyGameSessionReplicationManager::FindEntityData(int32_t networkId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto found = m_entryIndex.find(networkId);
    return found != m_entryIndex.end() ? &m_entries[found->second] : nullptr;
}

// Creates the record of an entity, which may happen before the entity itself exists; the handle is
// filled in later by AddReplicatedEntity. If the id already has a record, that one is returned
// unchanged and the new data and peer are ignored. A null peer is stored as 0, meaning no owner.
KyGameSessionReplicationManager::Entry* KyGameSessionReplicationManager::AddEntityData(const KyEntityCreationData& data,
                                                                                      int32_t networkId,
                                                                                      const KyNetPeerId* peer)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (Entry* existing = FindEntityData(networkId))
    {
        KyLog(kLogWarning, g_logChannelNetwork, "KyGameSessionReplicationManager::AddEntityData",
              "Trying to add entity data for an entity that already has data (network id %d)", networkId);
        return existing;
    }
    Entry entry;
    entry.data = data;
    entry.networkId = networkId;
    entry.peer = peer != nullptr ? peer->value : 0;
    if (data.GetMethod() > kCreationGenericEntity)
        KyLog(kLogError, g_logChannelNetwork, "KyGameSessionReplicationManager::AddEntityData",
              "Invalid entity creation method %d", int32_t(data.GetMethod()));
    entry.priorityWeight = KyReplicationWeightOf(data.GetMethod());
    // The index entry is made before the push because size() is at this moment the position the
    // new record will take. After the push it would be one too high.
    m_entryIndex.emplace(networkId, m_entries.size());
    m_entries.push_back(std::move(entry));
    if (peer != nullptr && peer->value != 0 && peer->value == GetLocalPeer())
        AddOwnedEntity(networkId);
    return &m_entries.back();
}

// Keeps m_entries dense and in order, with m_entryIndex holding the position of each id. For
// records A, B, C, D at 0 to 3, erasing B moves C to 1 and D to 2, and the loop writes just those
// two positions. An unknown id is ignored. The caller holds m_lock.
void KyGameSessionReplicationManager::EraseEntry(int32_t networkId)
{
    const auto found = m_entryIndex.find(networkId);
    if (found == m_entryIndex.end())
        return;
    const size_t index = found->second;
    m_entries.erase(m_entries.begin() + std::ptrdiff_t(index));
    m_entryIndex.erase(found);
    // Only the entries after it moved, each one place down: the entities
    // that go are mostly the newest (shots, effects), near the end, while the
    // index holds every entry of the level.
    for (size_t i = index; i < m_entries.size(); ++i)
        m_entryIndex.find(m_entries[i].networkId)->second = i;
}

// Keeps m_owned free of duplicates, because a single creation can arrive here twice: once from
// AddEntityData and again from AddReplicatedEntity. RemoveOwnedEntity erases one match, so a
// duplicate would leave the entity listed after it was handed over.
void KyGameSessionReplicationManager::AddOwnedEntity(int32_t networkId)
{
    if (std::find(m_owned.begin(), m_owned.end(), networkId) == m_owned.end())
        m_owned.push_back(networkId);
}

void KyGameSessionReplicationManager::RemoveOwnedEntity(int32_t networkId)
{
    const auto found = std::find(m_owned.begin(), m_owned.end(), networkId);
    if (found != m_owned.end())
        m_owned.erase(found);
}

// Ties a created entity to its record, sets its authority state and sends its creation data unless
// it belongs to the level. It fails without a network id or a user manager, before anything has
// been changed.
bool KyGameSessionReplicationManager::AddReplicatedEntity(const KyEntityHandle& handle,
                                                          const KyEntityCreationData& data, const KyNetPeerId* peer)
{
    static const char* const kFunction = "KyGameSessionReplicationManager::AddReplicatedEntity";
    const int32_t networkId = handle.GetNetworkId();
    if (networkId == KyEntityHandle::kNoNetworkId)
    {
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Adding a replicated entity requires a valid network id.");
        return false;
    }
    if (m_users == nullptr)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    Entry* entry = FindEntityData(networkId);
    // An existing record keeps its own peer even when the argument names another: a change of
    // authority may have been applied while the creation was waiting, and it is newer than the
    // creation request. The authority below is therefore worked out from the record and not from
    // the argument.
    if (entry == nullptr)
        entry = AddEntityData(data, networkId, peer);
    else if (entry->peer != (peer != nullptr ? peer->value : 0))
        KyLog(kLogStatus, g_logChannelNetwork, kFunction,
              "Detected new authority for entity netid %d after create request was queued", networkId);
    entry->handle = handle;
    // The test for 0 is needed because GetLocalPeer also returns 0 when there is no local user.
    // Without it, an unowned entity would count as local on such a machine.
    const bool local = entry->peer != 0 && entry->peer == GetLocalPeer();
    if (local)
        AddOwnedEntity(networkId);
    SetEntityAuthority(handle, local ? kEntityAuthorityLocal : kEntityAuthorityRemote);
    if (!IsInLevelEntityIdRange(networkId))
        SendEntityCreationData(nullptr, networkId, *FindEntityData(networkId));
    return true;
}

// Asks the entity manager for a network id in the dynamic range of names. It uses the manager set
// here or, failing that, the living singleton, and returns false when there is neither or when the
// handle no longer resolves.
bool KyGameSessionReplicationManager::AssignDynamicNetworkId(const KyEntityHandle& handle)
{
    KyEntityMgr* manager = m_entityManager != nullptr ? m_entityManager : KyEntityMgr::PeekInstance();
    KyEntity* entity = handle.Get();
    if (manager == nullptr || entity == nullptr)
        return false;
    return manager->DetermineEntityNetworkIdForEntity("DynamicEntities", entity);
}

// Writes the state into the entity and then tells it by message, so that its own code can react
// with the new state already in place. The handle is tried first and its network id second, for
// handles built from an id alone. The record's peer is not touched; callers keep that in step
// themselves.
void KyGameSessionReplicationManager::SetEntityAuthority(const KyEntityHandle& handle, int32_t state)
{
    KyEntity* entity = handle.Get();
    if (entity == nullptr || !entity->IsAlive())
        entity = KyReplicationResolve(handle.GetNetworkId());
    if (entity == nullptr)
        return;
    entity->SetAuthorityState(static_cast<KyEntityAuthorityState>(state));
    KyEntityMessage inform(kReplicationMsgInformAuthPeer);
    inform.SetArgument<int32_t>(state);
    entity->HandleMessage(inform);
}

// --- Authority ---

bool KyGameSessionReplicationManager::RequestAuthorityChange(const KyEntityHandle& handle)
{
    if (m_users == nullptr)
        return false;
    KyEntity* entity = KyReplicationResolve(handle.GetNetworkId());
    if (entity == nullptr || entity->GetAuthorityState() != kEntityAuthorityRemote)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const int32_t networkId = handle.GetNetworkId();
    if (IsHost())
    {
        const KyNetPeerId local{GetLocalPeer()};
        return RequestTakeAuthorityOnHost(entity, &local, GetNetworkFrame());
    }
    for (const OutgoingRequest& request : m_outgoing)
        if (request.networkId == networkId)
            return false;
    // The timer starts at 0, so the first send happens in the next update instead of after a
    // resend interval. The stored frame is not the one sent, since each send takes the current
    // frame; it is used if this machine becomes host and grants the request to itself.
    m_outgoing.push_back({GetNetworkFrame(), networkId, 0.0f, 0});
    SetEntityAuthority(entity->GetHandle(), kEntityAuthorityRequested);
    return true;
}

// The host's single way to grant an entity on request, whether its own or a client's. It needs a
// peer that belongs to an active user, because grants carry the user's slot and not the peer id,
// and it needs a record to change.
bool KyGameSessionReplicationManager::RequestTakeAuthorityOnHost(KyEntity* entity, const KyNetPeerId* peer,
                                                                 uint32_t frame)
{
    static const char* const kFunction = "KyGameSessionReplicationManager::RequestTakeAuthorityOnHost";
    if (!IsHost() || entity == nullptr || GetLocalPeer() == 0)
        return false;
    const KyGameUserBase* user = FindUserByPeer(peer != nullptr ? peer->value : 0);
    if (user == nullptr)
    {
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Failed to find authority game user for peer");
        return false;
    }
    const int32_t userIndex = IndexOfUser(user);
    const int32_t networkId = entity->GetNetworkId();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Requests this machine still had open for the entity are dropped, since the grant below
    // settles its owner.
    m_outgoing.erase(std::remove_if(m_outgoing.begin(), m_outgoing.end(),
                                    [networkId](const OutgoingRequest& r) { return r.networkId == networkId; }),
                     m_outgoing.end());
    if (FindEntityData(networkId) == nullptr)
        return false;
    GrantAuthority(frame, networkId, userIndex);
    return true;
}

// Announces a change of owner and also queues it on the host itself, which refuses such messages
// in OnChangeEntityAuthority and so depends on its own copy. Nothing changes owner yet: host and
// clients alike apply it in UpdateIncomingAuthorityRequests when playback reaches the frame. The
// caller holds m_lock.
void KyGameSessionReplicationManager::GrantAuthority(uint32_t frame, int32_t networkId, int32_t userIndex)
{
    KyReplicationLayouts::Body body;
    body.type = kMsgChangeEntityAuthority;
    body.Set(0, frame);
    body.Set(1, networkId);
    body.Set(2, userIndex);
    SendBody(body, kSendTargetAllIfHost, kReplicationReliableOnce);
    m_incoming.push_back({frame, networkId, userIndex});
    const KyGameUserBase* user = UserAt(userIndex);
    const KyNetPeerId* peer = user != nullptr ? user->GetPeerId() : nullptr;
    // When the grant goes to this machine, the entity waits in the requested state until its frame
    // comes. That also stops RequestAuthorityChange from asking for it again.
    if (peer != nullptr && peer->value == GetLocalPeer())
        SetEntityAuthority(KyEntityHandle::FromNetworkId(networkId), kEntityAuthorityRequested);
}

void KyGameSessionReplicationManager::ClearOutgoingAuthorityRequests()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_outgoing.clear();
}

// The host's answer to a client's request. It returns false when this machine is not host or the
// message cannot be read; a readable request that is refused still returns true, as it has been
// dealt with.
bool KyGameSessionReplicationManager::OnRequestChangeEntityAuthority(const uint8_t* message, IKyNetPlayer* from,
                                                                     IKyNetPlayer*)
{
    static const char* const kFunction = "KyGameSessionReplicationManager::OnRequestChangeEntityAuthority";
    KyReplicationLayouts::Body body;
    if (!IsHost() || !KyReplicationLayouts::Read(message, KyGameSessionMessageDefs::ReadSize(message), body))
        return false;
    const uint32_t frame = body.U32(0);
    const int32_t networkId = body.Id(1);
    const int32_t userIndex = body.Id(2);
    KyEntity* entity = KyReplicationResolve(networkId);
    if (entity == nullptr)
    {
        // The entity went on the host while the request travelled: a race of
        // the network, the request has nothing left to grant.
        KyLog(kLogWarning, g_logChannelNetwork, kFunction, "Failed to find entity with network id %d", networkId);
        return true;
    }
    const KyGameUserBase* user = UserAt(userIndex);
    // The request names a player of the asking machine.
    if (user == nullptr || user->GetPeerId() == nullptr ||
        (from != nullptr && user->GetPeerId()->value != from->GetMemberId()))
    {
        KyLog(kLogError, g_logChannelNetwork, kFunction,
              "Failed to find game user index %d (authority user for creation data)", userIndex);
        return true;
    }
    // A grant never reaches further ahead than the host's own playback can.
    RequestTakeAuthorityOnHost(entity, user->GetPeerId(), IsFrameTooFarAhead(frame) ? GetNetworkFrame() : frame);
    return true;
}

// Takes a grant from the host and queues it by frame. The entity and the user are not checked
// here; UpdateIncomingAuthorityRequests looks them up when the grant falls due, as they may appear
// or go in the meantime.
bool KyGameSessionReplicationManager::OnChangeEntityAuthority(const uint8_t* message, IKyNetPlayer* from,
                                                              IKyNetPlayer*)
{
    static const char* const kFunction = "KyGameSessionReplicationManager::OnChangeEntityAuthority";
    if (m_users == nullptr || IsHost())
    {
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Received change authority message while hosting");
        return false;
    }
    KyReplicationLayouts::Body body;
    if (!KyReplicationLayouts::Read(message, KyGameSessionMessageDefs::ReadSize(message), body) ||
        !IsFromHost(kFunction, from))
        return false;
    const uint32_t frame = body.U32(0);
    const int32_t networkId = body.Id(1);
    const int32_t userIndex = body.Id(2);
    if (IsFrameTooFarAhead(frame))
    {
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Dropped a change of authority for frame %u", frame);
        return true;
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A grant for the entity answers this machine's own request whoever receives it, so the
    // request is dropped and no longer resent even when another player was given the entity.
    const auto mine = std::remove_if(m_outgoing.begin(), m_outgoing.end(),
                                     [networkId](const OutgoingRequest& r) { return r.networkId == networkId; });
    if (mine != m_outgoing.end())
    {
        KyLog(kLogStatus, g_logChannelNetwork, kFunction, "Removing outgoing request for entity");
        m_outgoing.erase(mine, m_outgoing.end());
    }
    m_incoming.push_back({frame, networkId, userIndex});
    return true;
}

// Sends waiting requests to the host and repeats them every kAuthorityResendSeconds until a grant
// removes them or the sends run out. Repeating is needed because the host may drop a request
// without any reply, for instance when the entity does not resolve there.
void KyGameSessionReplicationManager::UpdateOutgoingAuthorityRequests(float dt)
{
    if (m_users == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const KyGameUserBase* first = m_users->GetFirstSessionLocalUser();
    const int32_t sessionIndex = first != nullptr ? first->GetSessionPlayerIndex() : -1;
    for (OutgoingRequest& request : m_outgoing)
    {
        request.timer -= dt;
        if (request.timer > 0.0f)
            continue;
        ++request.sends;
        request.timer = kAuthorityResendSeconds;
        KyReplicationLayouts::Body body;
        body.type = kMsgRequestEntityAuthority;
        // Each send carries the frame of this moment, so a late repeat does not ask for a frame
        // that has long passed.
        body.Set(0, GetNetworkFrame());
        body.Set(1, request.networkId);
        body.Set(2, sessionIndex);
        SendBody(body, kSendTargetHost, kReplicationReliableOnce);
    }
    // An unanswered request stops after its tenth send; the entity stays requested.
    m_outgoing.erase(std::remove_if(m_outgoing.begin(), m_outgoing.end(),
                                    [](const OutgoingRequest& r) { return r.sends >= kMaxAuthoritySends; }),
                     m_outgoing.end());
}

// Applies the queued changes whose frame playback has reached, in the order they arrived, so the
// later of two for one entity wins. With playback at 100, a change for frame 98 is applied now and
// one for 103 stays queued. Without a local peer nothing is applied and the queue is kept.
void KyGameSessionReplicationManager::UpdateIncomingAuthorityRequests()
{
    static const char* const kFunction = "KyGameSessionReplicationManager::UpdateIncomingAuthorityRequests";
    const uint64_t local = GetLocalPeer();
    if (local == 0)
        return;
    const uint32_t playback = GetPlaybackFrame();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    uint32_t applied = 0;
    for (const IncomingChange& change : m_incoming)
    {
        if (change.frame > playback)
            continue;
        // Counted before the checks, so a change that is due but names an unknown entity or user
        // is also used up. It is dropped and not tried again.
        ++applied;
        Entry* entry = FindEntityData(change.networkId);
        if (entry == nullptr)
        {
            // The entity went (or is not yet known here) while the request
            // travelled: a race of the network.
            KyLog(kLogWarning, g_logChannelNetwork, kFunction, "Received request to change authority for unknown entity");
            continue;
        }
        const KyGameUserBase* user = UserAt(change.userIndex);
        if (user == nullptr || user->GetPeerId() == nullptr)
        {
            KyLog(kLogError, g_logChannelNetwork, kFunction, "Received request to change authority but user is unkown");
            continue;
        }
        // The old owner and the frame of the change are kept so that messages still under way can
        // be judged by their own frame in GetAuthorityPeerAt. The previous peer must be saved
        // before the peer is overwritten.
        entry->previousPeer = entry->peer;
        entry->authorityFrame = change.frame;
        entry->peer = user->GetPeerId()->value;
        const KyEntityHandle handle = KyEntityHandle::FromNetworkId(change.networkId);
        if (entry->peer == local)
        {
            KyLog(kLogStatus, g_logChannelNetwork, kFunction, "Local peer is now authority for %d", change.networkId);
            SetEntityAuthority(handle, kEntityAuthorityLocal);
            AddOwnedEntity(change.networkId);
        }
        else
        {
            KyLog(kLogStatus, g_logChannelNetwork, kFunction, "A remote peer is now authority for %d",
                  change.networkId);
            SetEntityAuthority(handle, kEntityAuthorityRemote);
            RemoveOwnedEntity(change.networkId);
        }
    }
    if (applied == 0)
        return;
    // Uses the playback frame read at the start, the same limit as the loop, so what is erased is
    // what the loop has handled.
    m_incoming.erase(std::remove_if(m_incoming.begin(), m_incoming.end(),
                                    [playback](const IncomingChange& c) { return c.frame <= playback; }),
                     m_incoming.end());
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "Removing %u change authority requests", applied);
}

// Tells who owned the entity at a given frame. If A handed over to B at frame 120, a message for
// 119 belongs to A and one for 120 to B. With a further change to C still queued for 150, frame
// 149 gives B and 150 gives C. It returns 0 for an unknown entity or when the named user has no
// peer.
uint64_t KyGameSessionReplicationManager::GetAuthorityPeerAt(int32_t networkId, uint32_t frame) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const Entry* entry = FindEntityData(networkId);
    if (entry == nullptr)
        return 0;
    uint64_t peer = frame < entry->authorityFrame ? entry->previousPeer : entry->peer;
    // A grant takes effect at its frame on every machine; until this machine's
    // playback reaches it, the message's frame says whose word counts. The
    // last one received wins, as when they are applied.
    for (const IncomingChange& change : m_incoming)
    {
        if (change.networkId != networkId || change.frame > frame)
            continue;
        const KyGameUserBase* user = UserAt(change.userIndex);
        const KyNetPeerId* id = user != nullptr ? user->GetPeerId() : nullptr;
        peer = id != nullptr ? id->value : 0;
    }
    return peer;
}

// Accepts a message about an entity only from the peer that owned it at the message's frame. Peer
// 0 is refused first, because it would otherwise match entities without an owner.
bool KyGameSessionReplicationManager::IsFromAuthority(const char* function, int32_t networkId, uint64_t peer,
                                                      uint32_t frame)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (peer != 0 && GetAuthorityPeerAt(networkId, frame) == peer)
        return true;
    // Only the owner of an entity speaks for it: nobody else moves another's
    // character, the host's enemies or this machine's own entities. An
    // entity gone meanwhile and an owner's last words around a hand-over are
    // expected and go unreported.
    const Entry* entry = FindEntityData(networkId);
    if (entry == nullptr || entry->previousPeer == peer || entry->peer == peer)
        return false;
    if (IsFirstPeerWarning(kWarnWithoutAuthority, peer))
        KyLog(kLogWarning, g_logChannelNetwork, function,
              "Ignored a message about entity %d for frame %u from a peer without its authority", networkId, frame);
    return false;
}

// Returns true once for each pair of kind and peer and remembers the pair until Reset, so a
// repeated fault gives one line in the log. Calling it marks the pair as reported, so it should be
// asked only when the warning will be written.
bool KyGameSessionReplicationManager::IsFirstPeerWarning(ePeerWarning kind, uint64_t peer)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const std::pair<uint32_t, uint64_t> key(kind, peer);
    if (std::find(m_peerWarnings.begin(), m_peerWarnings.end(), key) != m_peerWarnings.end())
        return false;
    m_peerWarnings.push_back(key);
    return true;
}

void KyGameSessionReplicationManager::CountRefusal(uint64_t peer, bool snapshot)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto found = std::find_if(m_peerRefusals.begin(), m_peerRefusals.end(),
                              [peer](const PeerRefusals& refusals) { return refusals.peer == peer; });
    if (found == m_peerRefusals.end())
    {
        PeerRefusals refusals;
        refusals.peer = peer;
        m_peerRefusals.push_back(refusals);
        // The push may have moved the vector's storage, which would leave the old iterator
        // invalid, so it is taken anew from the end.
        found = m_peerRefusals.end() - 1;
    }
    if (snapshot)
        ++found->snapshots;
    else
        ++found->requests;
}

// Returns a copy, so the caller can read the counts without holding the lock while other calls go
// on counting. An unknown peer gets a fresh value with its id filled in.
KyGameSessionReplicationManager::PeerRefusals KyGameSessionReplicationManager::GetPeerRefusals(uint64_t peer) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const PeerRefusals& refusals : m_peerRefusals)
        if (refusals.peer == peer)
            return refusals;
    PeerRefusals none;
    none.peer = peer;
    return none;
}

// One line per peer and interval for what it had no word over, with the
// counts: a peer that floods speaks in the log as often as one that errs once.
void KyGameSessionReplicationManager::LogRefusals(float dt)
{
    m_refusalLogTimer -= dt;
    if (m_refusalLogTimer > 0.0f)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    bool logged = false;
    for (PeerRefusals& refusals : m_peerRefusals)
    {
        // The counts only grow between resets, and the part already reported is kept beside them.
        // With 40 snapshots refused and 25 logged, this line reports 15. The difference of
        // unsigned values stays right even if the total wraps.
        const uint32_t snapshots = refusals.snapshots - refusals.loggedSnapshots;
        const uint32_t requests = refusals.requests - refusals.loggedRequests;
        if (snapshots == 0 && requests == 0)
            continue;
        KyLog(kLogWarning, g_logChannelNetwork, "KyGameSessionReplicationManager::LogRefusals",
              "Refused %u snapshots and %u requests from peer %llu about entities it has no authority over",
              snapshots, requests, static_cast<unsigned long long>(refusals.peer));
        refusals.loggedSnapshots = refusals.snapshots;
        refusals.loggedRequests = refusals.requests;
        logged = true;
    }
    // The first refusal of a quiet spell is told at once.
    m_refusalLogTimer = logged ? kRefusalLogInterval : 0.0f;
}

// --- Session events ---

void KyGameSessionReplicationManager::NotifyNewHost(KyGameUserBase* user)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        const KyNetPeerId* peer = user != nullptr ? user->GetPeerId() : nullptr;
        const uint64_t member = peer != nullptr ? peer->value : 0;
        // Repeated news of the same host must not shift the ids, or the former host would become
        // equal to the current one and IsFromHost would report its messages wrongly. A user
        // without a peer id changes neither.
        if (member != 0 && member != m_hostMember)
        {
            m_formerHostMember = m_hostMember;
            m_hostMember = member;
        }
        // The new host's messages that came before this news of its hosting.
        m_hostOnlyRefusals.erase(
            std::remove_if(m_hostOnlyRefusals.begin(), m_hostOnlyRefusals.end(),
                           [member](const HostOnlyRefusal& refusal) {
                               if (member == 0 || refusal.member != member)
                                   return false;
                               KyLog(kLogWarning, g_logChannelNetwork, refusal.function,
                                     "Ignored %u messages of the new host that came before its hosting was known",
                                     refusal.count);
                               return true;
                           }),
            m_hostOnlyRefusals.end());
    }
    if (user != nullptr && user->IsNetPlayerLocal())
    {
        KyLog(kLogStatus, g_logChannelNetwork, "KyGameSessionReplicationManager::NotifyNewHost",
              "The local peer is the new host");
        // Notice 2 makes the next update take over the open requests as well as the entities left
        // without an owner; notice 1, set when a player leaves, covers just the latter.
        m_hostChangeNotice = 2;
    }
    else
    {
        KyLog(kLogStatus, g_logChannelNetwork, "KyGameSessionReplicationManager::NotifyNewHost",
              "A remote peer is the new hosting");
        // Another machine hosts now, so a take-over that was still pending here is called off;
        // handing out the ownerless entities is the new host's task.
        m_hostChangeNotice = 0;
        // The new host counts its own frames: the last host's count says nothing of them.
        m_lastHostFrame = 0;
    }
}

// Asks for a sweep of ownerless entities when a remote player leaves while this machine hosts. A
// notice already pending is kept, so a 2 from NotifyNewHost is not lowered to 1 and the open
// requests are not forgotten.
void KyGameSessionReplicationManager::NotifyPlayerLeaving(KyGameUserBase* user)
{
    if (m_hostChangeNotice == 0 && m_users != nullptr && IsHost() && user != nullptr && user->GetPeerId() != nullptr &&
        !user->IsNetPlayerLocal())
        m_hostChangeNotice = 1;
}

// Sets the owner to 0 in the records of this peer. UpdateTakeHostControl then finds them among the
// ownerless ones, since 0 matches no user with a real peer id.
void KyGameSessionReplicationManager::ClearPeerAuthority(const KyNetPeerId& peer)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (Entry& entry : m_entries)
        if (entry.peer == peer.value)
            entry.peer = 0;
}

// Hands entities whose owner is gone to this machine. The grants it queues go through the usual
// path, so clients hear of them and the records change in UpdateIncomingAuthorityRequests, not
// here.
void KyGameSessionReplicationManager::UpdateTakeHostControl()
{
    static const char* const kFunction = "KyGameSessionReplicationManager::UpdateTakeHostControl";
    if (m_hostChangeNotice == 0)
        return;
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "notifychangepeer=%u", m_hostChangeNotice);
    // The notice is copied and cleared first, so one notice leads to one sweep.
    const uint32_t notice = m_hostChangeNotice;
    m_hostChangeNotice = 0;
    const KyGameUserBase* first = m_users != nullptr ? m_users->GetFirstSessionLocalUser() : nullptr;
    const int32_t self = first != nullptr ? first->GetSessionPlayerIndex() : -1;
    if (self < 0)
        return;
    // The peers that are still in the session.
    std::vector<uint64_t> peers;
    for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        const KyGameUserBase* user = UserAt(i);
        const KyNetPeerId* peer = user != nullptr ? user->GetPeerId() : nullptr;
        // Several users can share a machine and so a peer id; each id is listed once.
        if (peer != nullptr && std::find(peers.begin(), peers.end(), peer->value) == peers.end())
            peers.push_back(peer->value);
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (notice == 2)
    {
        m_frameOffset = 0;
        m_lastHostFrame = 0;
        KyLog(kLogStatus, g_logChannelNetwork, kFunction, "Taking over %u outgoing take authority requests",
              uint32_t(m_outgoing.size()));
        const std::vector<OutgoingRequest> pending = std::move(m_outgoing);
        // A moved-from vector is valid but its content is unspecified, so it is cleared explicitly
        // before new requests can be added.
        m_outgoing.clear();
        for (const OutgoingRequest& request : pending)
            GrantAuthority(request.frame, request.networkId, self);
    }
    KyLog(kLogStatus, g_logChannelNetwork, kFunction, "network id to entity data has %u entries",
          uint32_t(m_entries.size()));
    // The ids are collected first and granted afterwards. GrantAuthority may run the entity's
    // message code, which should not happen while the records are being walked. With peers 11 and
    // 12 present, a record owned by 13 or by 0 is collected.
    std::vector<int32_t> orphans;
    for (const Entry& entry : m_entries)
        if (std::find(peers.begin(), peers.end(), entry.peer) == peers.end())
            orphans.push_back(entry.networkId);
    for (int32_t networkId : orphans)
    {
        KyLog(kLogStatus, g_logChannelNetwork, kFunction, "Taking control of %d", networkId);
        GrantAuthority(GetNetworkFrame(), networkId, self);
    }
}

// Called by the entity manager when an entity goes. Only the owner tells the other machines, and
// not for level entities; a machine that merely mirrored the entity drops its record in silence.
// The result says whether there was a record.
bool KyGameSessionReplicationManager::OnEntityReleased(KyEntity* entity)
{
    if (entity == nullptr || entity->GetNetworkId() == KyEntityHandle::kNoNetworkId)
        return false;
    const int32_t networkId = entity->GetNetworkId();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Ownership is read before the lists are changed, since it decides whether a removal is sent.
    const bool owned = std::find(m_owned.begin(), m_owned.end(), networkId) != m_owned.end();
    if (owned)
    {
        RemoveOwnedEntity(networkId);
        if (!IsInLevelEntityIdRange(networkId))
            SendEntityRemoval(networkId);
    }
    const bool existed = FindEntityData(networkId) != nullptr;
    EraseEntry(networkId);
    return existed;
}

void KyGameSessionReplicationManager::OnEntityReleasedThunk(void* self, KyEntity* entity)
{
    static_cast<KyGameSessionReplicationManager*>(self)->OnEntityReleased(entity);
}

// Like the thunk above, this gives the entity manager a plain function with a void* context. The
// context must be the manager pointer passed when the listener was added.
void KyGameSessionReplicationManager::OnSnapshotPositionThunk(void* self, KyEntity* entity,
                                                             const Math::KyVector2* position)
{
    static_cast<KyGameSessionReplicationManager*>(self)->OnSnapshotPosition(entity, position);
}

void KyGameSessionReplicationManager::OnSnapshotPosition(KyEntity* entity, const Math::KyVector2* position)
{
    if (entity == nullptr || position == nullptr || !entity->IsAutoSyncPosition())
        return;
    // The position travels in world space; the entity is placed in its
    // parent's (translation only), with x wrapped into the level's range.
    Math::KyVector2 local = *position;
    // With the parent at x 100, a position of 130 becomes 30. The parent's rotation and scale are
    // not taken into account.
    if (KyDisplayNodeObject* parent = entity->GetParent())
    {
        const Math::KyVector3& origin = parent->GetWorldPosition();
        local.x -= origin.x;
        local.y -= origin.y;
    }
    // A range without width is skipped, as fmod by zero gives no usable number.
    if (const KyLevelRange* range = KyLevelUtils::GetLevelRange(); range != nullptr && range->m_right > range->m_left)
    {
        const float width = range->m_right - range->m_left;
        local.x = range->m_left + std::fmod(local.x - range->m_left, width);
        // fmod keeps the sign of its first argument, so a position left of the range needs one
        // more width. For a range of -50 to 50, x = 130 gives fmod(180, 100) = 80 and ends at 30;
        // x = -70 gives -20, which lands at -70 and is moved to 30.
        if (local.x < range->m_left)
            local.x += width;
    }
    entity->Teleport(local, true);
}

// Forgets the session: records, queues, warnings, refusal counts and host ids. The records and
// their index must be cleared together, because the index holds positions in the vector. The
// dispatcher, the entity manager, the creation callback and the level id range stay as set.
void KyGameSessionReplicationManager::Reset()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_entries.clear();
    m_entryIndex.clear();
    m_owned.clear();
    m_createRequests.clear();
    m_removals.clear();
    m_incoming.clear();
    m_outgoing.clear();
    m_projectileKeys.clear();
    m_peerWarnings.clear();
    m_peerRefusals.clear();
    m_refusalLogTimer = 0.0f;
    // The next session's host starts a frame count of its own.
    m_lastHostFrame = 0;
    m_hostMember = 0;
    m_formerHostMember = 0;
}

// --- The fixed step ---

void KyGameSessionReplicationManager::Update(float dt)
{
    // The three counters start again here, so they describe a single update and not the session.
    m_lateMessages = 0;
    m_lateSnapshots = 0;
    m_refusedSnapshots = 0;
    UpdateTakeHostControl();
    // While replication is inactive, entities are neither created nor updated nor removed from
    // here, but authority changes, the frame count and the refusal logs go on.
    if (m_replicationActive)
    {
        UpdateCreateEntityRequests();
        UpdateReplication(dt);
        UpdateDeferredRemovals();
        UpdateStatistics(dt);
    }
    FreeAbandonedPeerQueues();
    UpdatePeerDelay(dt);
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // A copy of the record count, taken under the lock because m_entries may be changed under
        // it elsewhere.
        m_entityCount = uint32_t(m_entries.size());
    }
    UpdateExtraDelay(dt);
    UpdateOutgoingAuthorityRequests(dt);
    UpdateIncomingAuthorityRequests();
    AdvanceNetworkFrame(dt);
    LogRefusals(dt);
    UpdateHostOnlyRefusals(dt);
}
