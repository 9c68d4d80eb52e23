// Entity events and remote requests as they arrive: component events go into
// the entity's event store (100); requests are queued under the frame they
// carry and played back at the playback frame; damage to an entity that
// another machine owns goes on to that machine (67, 68); projectile spawn
// keys (71, 66) give every copy of a projectile the id the host chose; the
// host's pause value travels as 56.
#include <algorithm>
#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/online/KyProjectileShotInfo.h"
#include "game/online/KyRemoteProjectileRecord.h"
#include "game/online/KyReplicationLayouts.h"
#include "net/IKyNet.h"
#include "net/KyNetLog.h"
#include "game/online/KyGameSessionReplicationManager_local.h"

namespace
{
constexpr uint8_t kEventsReliableOnce = kSendFlagReliable | kSendFlagOncePerMachine;
// No peer grows the key map without end: keys beyond this many wait nowhere.
constexpr size_t kEventsMaxProjectileKeys = 4096;

KyEntity* KyEventsResolve(int32_t networkId)
{
    if (networkId == KyEntityHandle::kNoNetworkId)
        return nullptr;
    KyEntity* entity = KyEntityHandle::FromNetworkId(networkId).Get();
    return entity != nullptr && entity->IsAlive() ? entity : nullptr;
}
}  // namespace

// --- Peers ---

IKyNetPlayer* KyGameSessionReplicationManager::PlayerOfPeer(uint64_t peer) const
{
    const auto* user = dynamic_cast<const KyGameUser*>(FindUserByPeer(peer));
    return user != nullptr ? user->GetNetworkPlayer() : nullptr;
}

IKyNetPlayer* KyGameSessionReplicationManager::OwnerPlayerOf(int32_t networkId) const
{
    const Entry* entry = FindEntityData(networkId);
    if (entry != nullptr)
        return PlayerOfPeer(entry->peer);
    return m_net != nullptr ? m_net->GetHostPlayer() : nullptr;
}

void KyGameSessionReplicationManager::SendBody(const KyReplicationLayouts::Body& body, int32_t target, uint8_t flags)
{
    uint8_t message[kMaxMessageSize];
    if (KyReplicationLayouts::Write(body, message, sizeof(message)) != 0)
        KyGameSessionUtils::SendMessage(message, target, flags, nullptr, nullptr);
}

void KyGameSessionReplicationManager::SendBodyToPlayer(const KyReplicationLayouts::Body& body, IKyNetPlayer* player,
                                                       uint8_t flags)
{
    uint8_t message[kMaxMessageSize];
    if (player != nullptr && KyReplicationLayouts::Write(body, message, sizeof(message)) != 0)
        KyGameSessionUtils::SendMessageToPlayer(message, nullptr, player, flags);
}

// --- Queuing ---

bool KyGameSessionReplicationManager::QueueReceived(const char* function, const uint8_t* message, IKyNetPlayer* from)
{
    const uint32_t size = KyGameSessionMessageDefs::ReadSize(message);
    KyReplicationLayouts::Body body;
    const KyReplicationLayouts::Layout* layout = KyReplicationLayouts::Find(KyGameSessionMessageDefs::ReadType(message));
    if (m_users == nullptr || layout == nullptr || !KyReplicationLayouts::Read(message, size, body))
    {
        KyLog(kLogError, g_logChannelNetwork, function, "Dropped a malformed replication message of type %u (%u bytes)",
              uint32_t(KyGameSessionMessageDefs::ReadType(message)), size);
        return false;
    }
    if (layout->hostOnly && !IsFromHost(function, from))
        return false;
    const KyGameUserBase* user = from != nullptr ? FindUserByPeer(from->GetMemberId()) : nullptr;
    if (user == nullptr || !m_replicationActive)
        return false;
    const uint32_t frame = KyNetBytes::GetU32(message + layout->frameOffset);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    PeerQueue* queue = GetPeerQueue(user->GetPeerId()->value);
    if (queue == nullptr || IsFrameTooFarAhead(frame))
    {
        KyLog(kLogError, g_logChannelNetwork, function, "Dropped a message of type %u for frame %u",
              uint32_t(layout->type), frame);
        return true;
    }
    // A message whose frame was played back already is applied at the next
    // step; the count shows how often the delay was too short.
    if (frame < queue->playbackFrame)
        ++m_lateMessages;
    PushQueuedMessage(*queue, frame, message, size);
    return true;
}

bool KyGameSessionReplicationManager::OnQueuedMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    return QueueReceived("KyGameSessionReplicationManager::OnQueuedMessage", message, from);
}

bool KyGameSessionReplicationManager::OnQueuedLevelEntityMessage(const uint8_t* message, IKyNetPlayer* from,
                                                                 IKyNetPlayer*)
{
    return QueueReceived("KyGameSessionReplicationManager::OnQueuedLevelEntityMessage", message, from);
}

// --- Entity events (100) ---

void KyGameSessionReplicationManager::SendEntityNetworkEvent(const KyEntityNetworkEvent& event)
{
    SendEntityNetworkEventWith(event, kEventsReliableOnce);
}

void KyGameSessionReplicationManager::SendEntityNetworkEventUnreliable(const KyEntityNetworkEvent& event)
{
    SendEntityNetworkEventWith(event, kSendFlagOncePerMachine);
}

void KyGameSessionReplicationManager::SendEntityNetworkEventWith(const KyEntityNetworkEvent& event, uint8_t flags)
{
    KyReplicationLayouts::Body body;
    body.type = kMsgEntityNetworkEvent;
    body.Set(0, event.networkId);
    body.Set(1, event.networkFrame);
    body.Set(2, event.kind);
    body.tail = event.payload;
    body.tailLength = std::min<uint32_t>(event.length, KyEntityNetworkEvent::kMaxPayload);
    SendBody(body, kSendTargetAll, flags);
}

bool KyGameSessionReplicationManager::OnEntityEvent(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    static const char* const kFunction = "KyGameSessionReplicationManager::OnEntityEvent";
    KyReplicationLayouts::Body body;
    const uint32_t size = KyGameSessionMessageDefs::ReadSize(message);
    // The payload must fit both the record and the bytes that arrived.
    if (m_users == nullptr || !KyReplicationLayouts::Read(message, size, body))
    {
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Dropped a malformed entity event of %u bytes", size);
        return false;
    }
    if (from == nullptr || FindUserByPeer(from->GetMemberId()) == nullptr)
        return false;
    const int32_t networkId = body.Id(0);
    const uint32_t frame = body.U32(1);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    Entry* entry = FindEntityData(networkId);
    if (entry == nullptr)
        return true;
    // Only the entity's owner records its events, and never further ahead
    // than any playback reaches soon: pruning would never reach them.
    if (!IsFromAuthority(kFunction, networkId, from->GetMemberId(), frame))
        return true;
    if (IsFrameTooFarAhead(frame))
    {
        if (IsFirstPeerWarning(kWarnEventTooFarAhead, from->GetMemberId()))
            KyLog(kLogWarning, g_logChannelNetwork, kFunction,
                  "Dropped an event of entity %d for frame %u, too far ahead of playback %u", networkId, frame,
                  GetPlaybackFrame());
        return true;
    }
    // A full store lets its oldest event go for the newest.
    if (entry->events.size() >= kMaxStoredEvents)
    {
        entry->events.pop_front();
        if (IsFirstPeerWarning(kWarnEventStoreFull, from->GetMemberId()))
            KyLog(kLogWarning, g_logChannelNetwork, kFunction,
                  "Entity %d keeps at most %u events: the oldest are dropped", networkId, kMaxStoredEvents);
    }
    KyEntityNetworkEvent event;
    event.networkId = networkId;
    event.networkFrame = frame;
    event.kind = uint8_t(body.U32(2));
    event.length = uint8_t(body.tailLength);
    std::memcpy(event.payload, body.tail, body.tailLength);
    const uint32_t playback = GetPlaybackFrame();
    // The readers of this frame may have read through it already as well: an
    // event for the playback frame itself also waits for the next frame (on
    // time, so neither logged nor counted late).
    if (event.networkFrame == playback)
        event.networkFrame = playback + 1;
    else if (event.networkFrame < playback)
    {
        // A late arrival, not a loss: a resent or held-up datagram (a slow or
        // lossy network, a sender that stalled) brings an event behind the
        // playback frame; it is played on the next frame, so nothing is lost.
        // The first of each peer is told; the others are counted.
        if (IsFirstPeerWarning(kWarnEventLate, from->GetMemberId()))
            KyLog(kLogWarning, g_logChannelNetwork, kFunction,
                  "Received entity(%d) component(%d) event with frame count %u too late for playback(%d); "
                  "it is played on the next frame (further late events of this peer are counted, not logged)",
                  networkId, int32_t(event.kind), event.networkFrame, int32_t(playback - event.networkFrame));
        ++m_lateMessages;
        // The readers may have read through the playback frame already (this
        // arrives on the network thread): a late event waits for the next
        // frame, so that every reader still replays it.
        event.networkFrame = playback + 1;
    }
    entry->events.push_back(event);
    return true;
}

uint32_t KyGameSessionReplicationManager::GetEntityEvents(const KyEntityHandle& handle, uint32_t first, uint32_t last,
                                                          uint8_t serial, const KyEntityNetworkEvent** out,
                                                          uint32_t capacity) const
{
    if (out == nullptr || capacity == 0 || last < first)
        return 0;
    // A handle made before its entity had an id carries none: the entity's own.
    const KyEntity* entity = handle.Get();
    const int32_t networkId = entity != nullptr ? entity->GetNetworkId() : handle.GetNetworkId();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const Entry* entry = FindEntityData(networkId);
    if (entry == nullptr || entry->events.empty())
        return 0;
    const KyEntityNetworkEvent* gathered[kMaxEntityEvents];
    uint32_t count = 0;
    for (const KyEntityNetworkEvent& event : entry->events)
    {
        if (event.networkFrame < first || event.networkFrame > last || (serial != 0 && event.kind != serial))
            continue;
        gathered[count++] = &event;
        if (count == kMaxEntityEvents)
            break;
    }
    // An insertion sort: stable, so the updates of one frame are replayed in
    // the order they arrived, and without the buffer std::stable_sort takes;
    // the events arrive nearly in frame order, so it is about one pass.
    for (uint32_t i = 1; i < count; ++i)
    {
        const KyEntityNetworkEvent* event = gathered[i];
        uint32_t j = i;
        for (; j > 0 && gathered[j - 1]->networkFrame > event->networkFrame; --j)
            gathered[j] = gathered[j - 1];
        gathered[j] = event;
    }
    const uint32_t written = std::min(count, capacity);
    std::copy(gathered, gathered + written, out);
    return written;
}

size_t KyGameSessionReplicationManager::GetStoredEventCount(int32_t networkId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const Entry* entry = FindEntityData(networkId);
    return entry != nullptr ? entry->events.size() : 0;
}

void KyGameSessionReplicationManager::PruneEntityEvents()
{
    const uint32_t playback = GetPlaybackFrame();
    if (playback <= kEventKeepFrames)
        return;
    const uint32_t oldest = playback - kEventKeepFrames;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (Entry& entry : m_entries)
    {
        auto& events = entry.events;
        if (events.empty())
            continue;
        events.erase(std::remove_if(events.begin(), events.end(),
                                    [oldest](const KyEntityNetworkEvent& e) { return e.networkFrame < oldest; }),
                     events.end());
    }
}

// --- Projectile spawn keys (71, 66) ---

uint32_t KyGameSessionReplicationManager::RegisterRemoteProjectile(const KyEntityHandle& projectile)
{
    const KyGameUserBase* first = m_users != nullptr ? m_users->GetFirstSessionLocalUser() : nullptr;
    const int32_t index = first != nullptr ? first->GetSessionPlayerIndex() : -1;
    if (index < 0 || index > 254)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const uint32_t key = (uint32_t(index + 1) << 24) | m_spawnCounter;
    ++m_spawnCounter;
    int32_t networkId = -1;
    if (IsHost() && AssignDynamicNetworkId(projectile))
    {
        KyEntity* entity = projectile.Get();
        networkId = entity->GetNetworkId();
        entity->RefreshComponentHandles();
    }
    ResolveProjectileKey(key, networkId, projectile);
    return key;
}

void KyGameSessionReplicationManager::ResolveProjectileKey(uint32_t key, int32_t networkId,
                                                           const KyEntityHandle& entity)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto found = m_projectileKeys.find(key);
    if (found == m_projectileKeys.end())
    {
        if (networkId != -1 && !entity.IsNull())
        {
            AssignProjectileNetworkId(key, networkId, entity);
            if (IsHost())
                SendProjectileNetworkId(key, networkId);
        }
        else if (m_projectileKeys.size() < kEventsMaxProjectileKeys)
            m_projectileKeys.emplace(key, ProjectileKey{networkId, entity});
        return;
    }
    if (networkId != -1)
        found->second.networkId = networkId;
    if (!entity.IsNull())
        found->second.entity = entity;
    if (found->second.networkId == -1 || found->second.entity.IsNull())
        return;
    const ProjectileKey known = found->second;
    m_projectileKeys.erase(found);
    AssignProjectileNetworkId(key, known.networkId, known.entity);
    if (IsHost())
        SendProjectileNetworkId(key, known.networkId);
}

void KyGameSessionReplicationManager::AssignProjectileNetworkId(uint32_t key, int32_t networkId,
                                                                const KyEntityHandle& entity)
{
    KyEntity* projectile = entity.Get();
    if (projectile == nullptr || !projectile->IsAlive())
        return;
    KyEntityMgr* manager = m_entityManager != nullptr ? m_entityManager : KyEntityMgr::PeekInstance();
    if (projectile->GetNetworkId() != networkId)
    {
        if (manager == nullptr || !manager->SetEntityNetworkIdInRange("DynamicEntities", projectile, networkId))
            return;
    }
    projectile->RefreshComponentHandles();
    // The copies of another machine's projectile follow that machine.
    const int32_t player = int32_t(key >> 24) - 1;
    for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        const KyGameUserBase* user = UserAt(i);
        if (user != nullptr && user->GetSessionPlayerIndex() == player && user->GetPeerId() != nullptr &&
            !user->IsNetPlayerLocal())
        {
            SetEntityAuthority(projectile->GetHandle(), kEntityAuthorityRemote);
            break;
        }
    }
}

void KyGameSessionReplicationManager::SendProjectileNetworkId(uint32_t key, int32_t networkId)
{
    KyReplicationLayouts::Body body;
    body.type = kMsgProjectileNetworkId;
    body.Set(0, key);
    body.Set(1, networkId);
    SendBody(body, kSendTargetAllIfHost, kEventsReliableOnce);
}

bool KyGameSessionReplicationManager::OnProjectileNetworkId(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    static const char* const kFunction = "KyGameSessionReplicationManager::OnProjectileNetworkId";
    KyReplicationLayouts::Body body;
    if (m_users == nullptr || !KyReplicationLayouts::Read(message, KyGameSessionMessageDefs::ReadSize(message), body) ||
        !IsFromHost(kFunction, from))
        return false;
    const uint32_t key = body.U32(0);
    const int32_t networkId = body.Id(1);
    if (key == 0 || networkId <= 0)
        return true;
    ResolveProjectileKey(key, networkId, KyEntityHandle());
    return true;
}

bool KyGameSessionReplicationManager::OnRemoteProjectile(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    static const char* const kFunction = "KyGameSessionReplicationManager::OnRemoteProjectile";
    // The whole shot is checked at arrival, so that a bad one neither waits in
    // the queue nor leaves a spawn key behind.
    KyProjectileUtil::tShotInfo shot;
    int32_t reporterId = 0, ownerId = 0;
    const char* why = "";
    if (!KyRemoteProjectileRecord::Read(message, KyGameSessionMessageDefs::ReadSize(message), shot, reporterId,
                                        ownerId, why))
    {
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Dropped a remote projectile (%u bytes): %s",
              KyGameSessionMessageDefs::ReadSize(message), why);
        return false;
    }
    if (!QueueReceived(kFunction, message, from))
        return false;
    // Recorded at arrival, so that a 66 that comes before the playback finds it.
    if (shot.spawnKey != 0)
        ResolveProjectileKey(shot.spawnKey, -1, KyEntityHandle());
    return true;
}

// --- Forwarding (67, 68) ---

bool KyGameSessionReplicationManager::OnRemoteDamage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to)
{
    KyReplicationLayouts::Body body;
    if (m_users == nullptr || from == nullptr || FindUserByPeer(from->GetMemberId()) == nullptr ||
        !KyReplicationLayouts::Read(message, KyGameSessionMessageDefs::ReadSize(message), body))
        return false;
    const KyEntity* target = KyEventsResolve(body.Id(1));
    if (target != nullptr && target->GetAuthorityState() == kEntityAuthorityRemote)
    {
        ForwardMessageToEntityPeer(body.Id(1), message, from);
        return true;
    }
    return OnQueuedMessage(message, from, to);
}

void KyGameSessionReplicationManager::ForwardMessageToEntityPeer(int32_t networkId, const uint8_t* message,
                                                                 IKyNetPlayer* from)
{
    static const char* const kFunction = "KyGameSessionReplicationManager::ForwardMessageToEntityPeer";
    if (from == nullptr || m_users == nullptr)
        return;
    const KyGameUserBase* sender = FindUserByPeer(from->GetMemberId());
    const uint64_t local = GetLocalPeer();
    if (sender == nullptr || local == 0 || sender->GetPeerId()->value == local)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const Entry* entry = FindEntityData(networkId);
    if (entry == nullptr)
    {
        // The entity went here while the message travelled.
        KyLog(kLogWarning, g_logChannelNetwork, kFunction, "Failed to find entity data to forward message to");
        return;
    }
    IKyNetPlayer* destination = PlayerOfPeer(entry->peer);
    // Never back to the machine it came from, nor to this one.
    if (destination == nullptr || entry->peer == local || entry->peer == from->GetMemberId())
    {
        // The entity's machine has left, or the message would go back where it
        // came from: a race of the network, not a fault here.
        KyLog(kLogWarning, g_logChannelNetwork, kFunction, "Failed to find destination peer to forward message to");
        return;
    }
    KyGameSessionUtils::SendMessageToPlayer(message, from, destination, kEventsReliableOnce);
}

// --- The session's pause value (56) ---

void KyGameSessionReplicationManager::SetPauseSetter(PauseSetter setter, void* context)
{
    m_pauseSetter = setter;
    m_pauseContext = context;
}

void KyGameSessionReplicationManager::SendSessionPauseState(bool paused)
{
    if (IsHost())
    {
        KyReplicationLayouts::Body body;
        body.type = kMsgSessionPause;
        body.Set(0, GetNetworkFrame());
        body.Set(1, paused ? 1 : 0);
        SendBody(body, kSendTargetAllIfHost, kEventsReliableOnce);
    }
    if (m_pauseSetter != nullptr)
        m_pauseSetter(m_pauseContext, paused);
}

void KyGameSessionReplicationManager::SetProjectileCreator(ProjectileCreator creator, void* context)
{
    m_projectileCreator = creator;
    m_projectileContext = context;
}
