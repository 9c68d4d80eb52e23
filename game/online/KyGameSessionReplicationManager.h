#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRecycledBlocks.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/online/KyEntityCreationData.h"
#include "game/online/IKyReplicationLinks.h"
#include "game/online/KyReplicationRecords.h"

struct KyNetPeerId;
namespace KyProjectileUtil
{
struct tShotInfo;
}
namespace KyReplicationLayouts
{
struct Body;
}
namespace KyDamageMessage
{
struct tApplyDamageInfo;
}

// Types the gameplay forwarders hand on unchanged.
class IKyNet;
class KyArmoryLibrary;
class KyRenderContext;
class KyRenderer;
struct KyAiDirectorSettings;
class IKyNetPlayer;
class KyEntity;
class KyEntityMgr;
class KyGameSessionIdRegistry;
class KyGameSessionMessageDispatcher;
class KyGameUser;
class KyGameUserBase;
class KyGameUserManagerBase;
struct KyApplyStatusEffect;
struct KyControlWordHistory;
struct KyExplodePushData;
struct tCharMotionTurbineMove;

// One network event of an entity (game message type 100): a few bytes that
// the entity's components write and read back on the other machines.
struct KyEntityNetworkEvent
{
    static constexpr uint32_t kMaxPayload = 130;

    int32_t networkId = -1;
    uint32_t networkFrame = 0;
    uint8_t kind = 0;    // the component serial (0 = any in queries)
    uint8_t length = 0;  // bytes of payload in use
    uint8_t payload[kMaxPayload] = {};
};

// The arguments of the gameplay forwarders that name only entities, a
// position and plain values; the game message type says which send it is.
struct KyReplicationForward
{
    uint8_t messageType = 0;
    KyEntityHandle entity;
    KyEntityHandle other;
    Math::KyVector2 position;
    uint32_t value = 0;
    float amount = 0.0f;
    KyHash name;
};

// A death announced to the other machines (type 78).
struct KyRemoteDeath
{
    KyEntityHandle dying;
    KyEntityHandle killer;
    KyHash damageName;
    int32_t deathKind = 0;
};

// Keeps the entities of an online session in step between the machines.
// Every replicated entity has a network id (the same on every machine) and
// one authority peer; machines ask the host for authority, and the host
// grants it from a frame on, which every machine applies when its playback
// frame reaches it. The host announces the entities that are not part of the
// level data (types 57-60), every machine builds its copy at the creating
// frame and removes it at the removal frame (63, 64). Every machine counts a
// network frame close to the host's (53); the owners of entities send
// snapshots (61) that the others queue per peer and play back a playback
// delay behind, a delay that follows the worst ping, the loss and how far
// remote input histories run ahead.
//
// The session manager owns one, ticks it in fixed 1/60 s steps and feeds it
// its player events. Received messages are outside input: every body is
// checked against its size and its ids against their ranges, and creation,
// removal and grant messages are taken only from the host. One re-entrant
// lock guards the lists (the dispatcher's lock is taken before it). Entities
// and authority: this file's .cpp; creation and removal: _creation.cpp;
// frames, snapshots and playback: _snapshots.cpp.
//
// Entities also exchange one-off events and requests (types 56, 65-110):
// component events go into the entity's event store and are read back by
// frame; requests are queued for the playback frame or acted on at arrival,
// and damage to an entity that another machine owns goes on to that machine.
// Every body is written and read with KyReplicationLayouts. Events and
// requests received: _events.cpp; the senders and their effects:
// _requests.cpp. The sends stay virtual so that tests can record them.
class KyGameSessionReplicationManager
{
public:
    // One replicated entity.
    struct Entry
    {
        // The entity once it exists here (null for an entity announced
        // before its copy was built); resolve through the network id.
        KyEntityHandle handle;
        KyEntityCreationData data{kCreationGenericEntity};
        int32_t networkId = -1;
        uint64_t peer = 0;  // the authority peer; 0 when it went away
        // The authority before the last change and the frame of that change:
        // what the previous owner stamped before it is still the owner's word.
        uint64_t previousPeer = 0;
        uint32_t authorityFrame = 0;
        // The snapshot scheduler's fields.
        float fullSnapshotTimer = 0.0f;
        float sendTimer = 0.0f;
        uint32_t priorityWeight = 1;
        uint32_t accumulatedPriority = 0;
        // The entity's received network events in arrival order (a deque, so
        // that the records GetEntityEvents hands out stay where they are).
        // Entries come and go with the level's entities: the deque's blocks
        // (made even for an empty one) are kept for the next entry's.
        std::deque<KyEntityNetworkEvent, KyRecycledAllocator<KyEntityNetworkEvent>> events;
        // The network frame of this machine's last answer to a sync index question.
        uint32_t syncAnswerFrame = 0;
        bool syncAnswered = false;
    };
    // The frames between two answers to sync index questions about one entity.
    static constexpr uint32_t kSyncAnswerFrames = 30;

    // Builds the local copy of an announced entity: (context, network id,
    // record, authority peer) -> the entity (with that network id) or null.
    using CreationCallback = KyEntity* (*)(void* context, int32_t networkId, const KyEntityCreationData& record,
                                           const KyNetPeerId* peer);

    static constexpr float kStepSeconds = 1.0f / 60.0f;
    // The entities of a busy level (agents, shots, pickups, their effects).
    static constexpr size_t kEntriesReserved = 1024;
    static constexpr float kHostFrameInterval = 0.6125f;
    static constexpr int32_t kMaxFrameOffset = 120;
    static constexpr int32_t kMaxPlaybackDelay = 120;
    static constexpr int32_t kMinPingFrames = 4;
    static constexpr uint32_t kMaxAuthoritySends = 10;
    static constexpr float kAuthorityResendSeconds = 2.0f;
    static constexpr uint32_t kSnapshotHeadSize = 13;
    static constexpr uint32_t kSnapshotCapacity = 511;
    static constexpr float kFullSnapshotSeconds = 10.0f;
    static constexpr uint32_t kMaxCreatedEntityIds = 32;
    // A queued message, a create request or a removal stamped further ahead of
    // this machine's playback frame than this is refused: no peer keeps the
    // queues growing with frames that never come.
    static constexpr uint32_t kMaxFramesAhead = 1200;
    // The largest game message; a queued message keeps only what arrived.
    static constexpr uint32_t kMaxMessageSize = 1080;
    // The most events one entity's store keeps; beyond it the oldest go.
    static constexpr uint32_t kMaxStoredEvents = 512;

    // The game message types of the replication, with their sizes.
    enum eMessageType : uint8_t
    {
        kMsgHostFrameCount = 53,             // 8
        kMsgRequestEntityAuthority = 54,     // 16
        kMsgChangeEntityAuthority = 55,      // 16
        kMsgCreatePlayerCharacter = 57,      // 36
        kMsgCreateEnemyCharacter = 58,       // 144
        kMsgCreateGlobalEntity = 59,         // 20
        kMsgCreateGenericEntity = 60,        // 32 + payload
        kMsgEntitySnapshot = 61,             // 13 + snapshot
        kMsgRequestEntityRemoval = 63,       // 12
        kMsgRemoveEntity = 64,               // 12
        kMsgSessionPause = 56,               // 12
        kMsgSetEntityName = 65,              // 44
        kMsgProjectileNetworkId = 66,        // 12
        kMsgRemoteDamage = 67,               // 72
        kMsgRemoteDamageStatus = 68,         // 92
        kMsgRemoteProjectile = 71,           // 136
        kMsgPlayerControlHistory = 96,       // 16 + history
        kMsgEntityNetworkEvent = 100,        // 16 + payload
        kMsgCreatedEntityIds = 118,          // 132
    };
    // The most events GetEntityEvents gathers; events older than the playback
    // frame by more than kEventKeepFrames are pruned.
    static constexpr uint32_t kMaxEntityEvents = 128;
    static constexpr uint32_t kEventKeepFrames = 10;
    static constexpr uint32_t kMaxControlHistory = 192;
    // The runs of {u16 word, u8 repeat} a control history message carries.
    static constexpr uint32_t kMaxControlHistoryRuns = 4;
    static constexpr uint32_t kMaxEntityNameLength = 31;
    static constexpr uint32_t kHostFrameCountSize = 8;
    static constexpr uint32_t kAuthoritySize = 16;
    static constexpr uint32_t kCreatePlayerSize = 36;
    static constexpr uint32_t kCreateEnemySize = 144;
    static constexpr uint32_t kCreateGlobalSize = 20;
    static constexpr uint32_t kCreateGenericHeadSize = 32;
    static constexpr uint32_t kRemovalSize = 12;
    static constexpr uint32_t kCreatedEntityIdsSize = 132;

    explicit KyGameSessionReplicationManager(KyGameSessionMessageDispatcher* dispatcher = nullptr);
    virtual ~KyGameSessionReplicationManager();
    KyGameSessionReplicationManager(const KyGameSessionReplicationManager&) = delete;
    KyGameSessionReplicationManager& operator=(const KyGameSessionReplicationManager&) = delete;

    // --- Wiring (none is owned) ---
    // Moves the message subscriptions to another dispatcher.
    void SetDispatcher(KyGameSessionMessageDispatcher* dispatcher);
    void SetNetwork(IKyNet* net) { m_net = net; }
    void SetIdRegistry(const KyGameSessionIdRegistry* registry) { m_registry = registry; }
    void SetLevelManager(const IKyReplicationLevel* level) { m_level = level; }
    const IKyReplicationLevel* GetLevelManager() const { return m_level; }
    // Moves the removal and snapshot-position listeners to the new manager.
    void SetEntityManager(KyEntityMgr* manager);
    void SetGameUserManager(KyGameUserManagerBase* users) { m_users = users; }
    void SetObjectiveManager(const IKyReplicationObjectives* objectives) { m_objectives = objectives; }
    const IKyReplicationObjectives* GetObjectiveManager() const { return m_objectives; }
    // The actors that requests of other machines reach (types 75, 78, 79); null: those do nothing.
    void SetActors(IKyReplicationActors* actors) { m_actors = actors; }
    IKyReplicationActors* GetActors() const { return m_actors; }
    // The enemy categories whose three frame values an enemy's copy takes (58).
    void SetAiSettingsLibrary(const KyAiDirectorSettings* settings) { m_aiSettings = settings; }
    // The engine's fixed ticks skipped before this game tick (at most two run
    // per frame): the next step advances the network frame by one more each.
    void SetSkippedTicks(uint32_t ticks) { m_skippedTicks = ticks; }
    void SetCreationCallback(CreationCallback callback, void* context);
    void SetReplicationActive(bool active);
    bool IsReplicationActive() const { return m_replicationActive; }
    void SetAccumulateRemoveRequests(bool accumulate) { m_accumulateRemoves = accumulate; }
    // Ids inside [low, high] are built by every machine from the level data:
    // no creation or removal message is sent for them.
    void SetLevelEntityIdRange(int32_t low, int32_t high);
    void ResetLevelEntityIdRange();
    bool IsInLevelEntityIdRange(int32_t networkId) const;

    // --- Entities and authority ---
    // Refuses an entity without a network id ("Adding a replicated entity
    // requires a valid network id.").
    virtual bool AddReplicatedEntity(const KyEntityHandle& handle, const KyEntityCreationData& data,
                                     const KyNetPeerId* peer);
    Entry* AddEntityData(const KyEntityCreationData& data, int32_t networkId, const KyNetPeerId* peer);
    Entry* FindEntityData(int32_t networkId);
    const Entry* FindEntityData(int32_t networkId) const;
    // The records in the order they were added.
    const std::vector<Entry>& GetEntries() const { return m_entries; }
    // The ids of the entities whose authority is local, in order.
    const std::vector<int32_t>& GetOwnedEntities() const { return m_owned; }
    bool RequestAuthorityChange(const KyEntityHandle& handle);
    bool RequestTakeAuthorityOnHost(KyEntity* entity, const KyNetPeerId* peer, uint32_t frame);
    void SetEntityAuthority(const KyEntityHandle& handle, int32_t state);
    size_t GetOutgoingAuthorityRequestCount() const { return m_outgoing.size(); }
    size_t GetIncomingAuthorityChangeCount() const { return m_incoming.size(); }
    void ClearOutgoingAuthorityRequests();
    // Gives the entity a network id from "DynamicEntities"; false when the
    // handle does not resolve or the range has no free id.
    virtual bool AssignDynamicNetworkId(const KyEntityHandle& handle);

    // --- Session events ---
    void NotifyNewHost(KyGameUserBase* user);
    void NotifyPlayerLeaving(KyGameUserBase* user);
    void ClearPeerAuthority(const KyNetPeerId& peer);
    // Network errors 8-10: every record and list goes.
    void Reset();
    // The fixed step (dt = 1/60 s).
    void Update(float dt);

    // --- Creation and removal (_creation.cpp) ---
    void SendEntityCreationData(IKyNetPlayer* player, int32_t networkId, const Entry& entry);
    size_t GetCreateRequestCount() const { return m_createRequests.size(); }
    void ClearAllEntityCreateRequests();
    void RemovePlayerCreateRequests(int32_t playerIndex);
    void RemoveDuplicateCreateRequests();
    void RemoveCreateRequestsInRange(int32_t low, int32_t high);
    bool HasPlayerCreateRequest(int32_t playerIndex) const;
    void SetCreatedPlayersState(uint32_t entryAnimation);
    void ResendCreationDataToPlayer(IKyNetPlayer* player);
    void SendCreatedEntityIds(IKyNetPlayer* player);
    const std::vector<int32_t>& GetCreatedEntityIds() const { return m_createdIds; }
    void RemoveCreatedEntities();
    void SendEntityRemoval(int32_t networkId);
    size_t GetDeferredRemovalCount() const { return m_removals.size(); }
    void ApplyAllDeferredRemovals();

    // --- Frames, snapshots and playback (_snapshots.cpp) ---
    uint32_t GetNetworkFrame() const { return m_frameBase + uint32_t(m_frameOffset); }
    uint32_t GetPlaybackFrame() const;
    // max(D, 0).
    int32_t GetPlaybackDelay() const { return m_playbackDelay > 0 ? m_playbackDelay : 0; }
    int32_t GetTargetPlaybackDelay() const { return m_targetDelay; }
    // Forces D and its target (a machine that knows its delay, and tests).
    void SetPlaybackDelay(int32_t frames);
    int32_t GetFrameOffset() const { return m_frameOffset; }
    uint32_t GetFrameBase() const { return m_frameBase; }
    void SetNetworkFrameBase(uint32_t hostFrame);
    void ReportPlayerHistoryAhead(int32_t frames);
    float GetSmoothedHistory() const { return m_smoothedHistory; }
    float GetExtraDelay() const { return m_extraDelay; }
    void SetClientStartDelay();
    void ResetFullSnapshotTimers();
    // The camera tracker's current focus positions.
    void SetFocusPositions(const Math::KyVector2* positions, uint32_t count);
    size_t GetPeerQueueCount() const { return m_queues.size(); }
    size_t GetQueuedMessageCount() const;
    void ApplyAllQueuedMessages();
    // Applies one played-back message (snapshots here; the other types with
    // the entity requests).
    void ApplySessionMessage(const uint8_t* message, uint32_t size, uint64_t peer);
    // Messages queued (or events stored) in the current update although their
    // frame had already been played back, and snapshots dropped for it; both
    // start again at 0 with each update.
    uint32_t GetLateMessageCount() const { return m_lateMessages; }
    uint32_t GetLateSnapshotCount() const { return m_lateSnapshots; }
    // Snapshots played back in the current update but dropped because their
    // sender had no authority over the entity at their frame.
    uint32_t GetRefusedSnapshotCount() const { return m_refusedSnapshots; }
    // Everything refused from one peer since the session began: snapshots
    // and requests about entities the peer had no word over. The counts are
    // logged once per peer per kRefusalLogInterval while they grow.
    struct PeerRefusals
    {
        uint64_t peer = 0;
        uint32_t snapshots = 0;
        uint32_t requests = 0;
        uint32_t loggedSnapshots = 0;
        uint32_t loggedRequests = 0;
    };
    static constexpr float kRefusalLogInterval = 10.0f;
    static constexpr float kGapLogInterval = 10.0f;
    PeerRefusals GetPeerRefusals(uint64_t peer) const;
    // The peer whose snapshots, events and control histories about the entity
    // count at the frame: the record's authority peer, the one before it for a
    // frame stamped before the last change, or the new one of a granted
    // change that the playback has not reached yet. 0 for none.
    uint64_t GetAuthorityPeerAt(int32_t networkId, uint32_t frame) const;

    // --- Entity events and remote requests (_events.cpp) ---
    // The events of an entity with first <= frame <= last and the serial (0:
    // any): at most kMaxEntityEvents, sorted by frame, min(that, capacity)
    // written to out. They stay owned by the store until it is pruned.
    uint32_t GetEntityEvents(const KyEntityHandle& handle, uint32_t first, uint32_t last, uint8_t serial,
                             const KyEntityNetworkEvent** out, uint32_t capacity) const;
    size_t GetStoredEventCount(int32_t networkId) const;
    // A projectile fired for this machine's player: its spawn key (sent in
    // type 71); the host gives it its network id at once.
    uint32_t RegisterRemoteProjectile(const KyEntityHandle& projectile);
    void ResolveProjectileKey(uint32_t key, int32_t networkId, const KyEntityHandle& entity);
    void AssignProjectileNetworkId(uint32_t key, int32_t networkId, const KyEntityHandle& entity);
    void SendProjectileNetworkId(uint32_t key, int32_t networkId);
    size_t GetPendingProjectileKeyCount() const { return m_projectileKeys.size(); }
    // Sends a received message on to the machine that owns the entity.
    void ForwardMessageToEntityPeer(int32_t networkId, const uint8_t* message, IKyNetPlayer* from);
    // The host's pause value for the session (type 56), then the setter.
    using PauseSetter = void (*)(void* context, bool paused);
    void SetPauseSetter(PauseSetter setter, void* context);
    void SendSessionPauseState(bool paused);
    // Builds a projectile of a received shot (type 71): (context, the body's
    // values) -> the projectile or null; without one, no projectile is made.
    using ProjectileCreator = KyEntity* (*)(void* context, const KyProjectileUtil::tShotInfo& shot);
    void SetProjectileCreator(ProjectileCreator creator, void* context);
    // The weapons whose explosion pushes type 73 names.
    void SetArmoryLibrary(const KyArmoryLibrary* armory) { m_armory = armory; }
    void ApplyEntitySendRemoteDragConnectMessage(const uint8_t* message, uint32_t size);
    // The remote input histories run short, the history keeps the delay up,
    // or the transport misses packets.
    bool IsConnectionUnstable() const;
    // The replication debug overlay (_debug.cpp), drawn by the session
    // manager's debug render hook; the column's lines are built apart.
    void DrawDebugOverlay(KyRenderer* renderer, KyRenderContext* context) const;
    void BuildDebugOverlayLines(std::vector<std::string>& lines) const;

    // Send operations (the game message type in brackets).
    virtual void SendRemoteSetEntityName(const KyEntityHandle&);                       // 65
    virtual void SendRemoteDamage(const KyDamageMessage::tApplyDamageInfo&);          // 67 or 68
    virtual void SendRemoteDeath(const KyRemoteDeath&);                                // 78
    virtual void SendRemoteStatusEffect(const KyRemoteStatusEffect&);                  // 79
    virtual void SendEntityNetworkEvent(const KyEntityNetworkEvent& event);           // 100, reliable
    void SendEntityNetworkEventUnreliable(const KyEntityNetworkEvent& event);          // 100
    virtual void SendForwarded(const KyReplicationForward&);                           // the others

    // Sends of the gameplay forwarders whose arguments are records (the game
    // message type in brackets); the arguments live only during the call.
    virtual void SendRemoteDeflectHitStatuses(const KyEntityHandle& target, const KyEntityHandle& source,
                                              const Math::KyVector2& point, uint32_t value,
                                              const std::vector<KyApplyStatusEffect>& statusEffects);  // 70
    // The shot of a projectile this machine created; nothing while its
    // shooter (the owner, else the reporter) has no network id.
    virtual void SendRemoteProjectile(const KyProjectileUtil::tShotInfo& shot);                         // 71
    void SendLevelEntityHealthProportion(const KyEntityHandle&, float proportion);                     // 101
    void SendHurtLevelEntity(const KyEntityHandle&, float amount, const Math::KyVector2& point);      // 102
    virtual void SendArmoryShootState(const KyArmoryRemoteShootState&);                               // 72
    virtual void SendRemoteExplodePushWithData(const KyEntityHandle&, const Math::KyVector2& offset,
                                               const KyExplodePushData&);                             // 74
    virtual void RequestRemoteProjSpawnItem(const KyEntityHandle& source, const char* itemName,
                                            const Math::KyVector2& position, uint32_t value,
                                            float amount, float fraction1, float fraction2);  // 75
    virtual void SendRemoteDragConnect(const KyEntityHandle& dragger, const KyDragConnectInfo&);  // 88
    // The answer to a ride (kind 0: the mount's machine refused it; kind 1: the
    // rider got off), for the rider: its id, the mount's id, the ride request id
    // and the kind. Sent only for the party this machine holds (the mount for
    // kind 0, the rider for kind 1).
    virtual void SendRemoteRideDenyStationary(const KyEntityHandle& rider, const KyEntityHandle& mount,
                                              uint32_t rideNumber, uint8_t kind);  // 90
    virtual void SendRemoteDamageTakenStat(const KyDamageMessage::tApplyDamageInfo&, const KyEntityHandle&,
                                           float damageTaken);                                    // 95
    virtual void SendControlHistory(const KyEntityHandle&, const KyControlWordHistory&);              // 96
    virtual void SendRemoteTurbineMove(const KyEntityHandle&, const tCharMotionTurbineMove&, bool flag);  // 97
    virtual void SendClearZone(uint8_t mode, const KyClearZone&, const KyGameUserBase* user);  // 108
    virtual void SendTutorialTaskState(const KyEntityHandle&, uint8_t task, uint8_t packed,
                                       bool reliable);                                            // 110
    virtual void SendTutorialTaskReport(const KyEntityHandle&, uint8_t report);                   // 110

    // --- Received messages (checked against their sizes before use) ---
    bool OnInformHostFrameCount(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);     // 53
    bool OnRequestChangeEntityAuthority(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);  // 54
    bool OnChangeEntityAuthority(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);    // 55
    bool OnCreatePlayerCharacter(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);    // 57
    bool OnCreateEnemyCharacter(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);     // 58
    bool OnCreateGlobalEntity(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);       // 59
    bool OnCreateGenericEntity(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);      // 60
    bool OnUpdateEntitySnapshot(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);     // 61
    bool OnRequestRemoveEntity(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);      // 63
    bool OnRemoveRemoteEntity(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);       // 64
    bool OnCreatedEntityIds(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);         // 118
    bool OnProjectileNetworkId(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);      // 66
    bool OnRemoteDamage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);             // 67, 68
    bool OnRemoteProjectile(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);         // 71
    bool OnRequestPowerup(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);           // 80
    bool OnPowerupAttached(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);          // 81
    bool OnRequestReward(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);            // 82
    bool OnRewardAwarded(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);            // 83
    bool OnRemoteRide(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);               // 86
    bool OnRemoteRideDeny(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);           // 90
    bool OnDespawnedByDistance(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);      // 93
    bool OnPlayerControlHistory(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);     // 96
    bool OnEntityEvent(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);              // 100
    bool OnQueuedLevelEntityMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to); // 101, 102
    bool OnQueuedMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);            // the queued

private:
    struct OutgoingRequest
    {
        uint32_t frame;
        int32_t networkId;
        float timer;
        uint32_t sends;
    };
    struct IncomingChange
    {
        uint32_t frame;
        int32_t networkId;
        int32_t userIndex;
    };
    struct DeferredRemoval
    {
        int32_t networkId;
        uint32_t frame;
    };
    struct CreateRequest
    {
        uint32_t frame;
        int32_t networkId;
        uint64_t peer;
        KyEntityCreationData data;
    };
    // A received message waiting for its frame, as many bytes as arrived.
    struct QueuedMessage
    {
        uint32_t frame;
        uint32_t order;  // arrival order among equal frames
        std::vector<uint8_t> bytes;
    };
    struct PeerQueue
    {
        uint64_t peer = 0;
        std::vector<QueuedMessage> heap;  // smallest frame on top
        uint32_t playbackFrame = 0;
        uint32_t lastSnapshotFrame = 0;
        // Gaps in the peer's snapshots: the first of an interval is logged
        // at once, the others counted and logged with their count after it.
        uint32_t heldGaps = 0;
        uint32_t gapPeerIndex = 0;
        float sinceGapLine = kGapLogInterval;
    };
    static constexpr uint32_t kCreateRequestDone = 0xFFFFFFFFu;

    void SubscribeSessionMessages();
    void UnsubscribeSessionMessages();
    static void OnEntityReleasedThunk(void* self, KyEntity* entity);
    static void OnSnapshotPositionThunk(void* self, KyEntity* entity, const Math::KyVector2* position);
    bool OnEntityReleased(KyEntity* entity);
    void OnSnapshotPosition(KyEntity* entity, const Math::KyVector2* position);
    uint64_t GetLocalPeer() const;
    // Users by peer and game user index; a user plays online when it has a peer.
    KyGameUserBase* FindUserByPeer(uint64_t peer) const;
    KyGameUserBase* UserAt(int32_t index) const;
    int32_t IndexOfUser(const KyGameUserBase* user) const;
    static uint32_t PingOf(const KyGameUserBase* user);
    bool IsHost() const;
    // The message's sender is the host's player (creation, removal and grants).
    // A message of the machine that hosted before, or of one that is named the
    // new host soon after (the news of a hand-over of the hosting travels on
    // its own), is a race of the network and warned of; any other sender's
    // is an error once that time has passed.
    bool IsFromHost(const char* function, IKyNetPlayer* from) const;
    void UpdateHostOnlyRefusals(float dt);
    void AddOwnedEntity(int32_t networkId);
    void RemoveOwnedEntity(int32_t networkId);
    void EraseEntry(int32_t networkId);
    void GrantAuthority(uint32_t frame, int32_t networkId, int32_t userIndex);
    void UpdateTakeHostControl();
    void UpdateOutgoingAuthorityRequests(float dt);
    void UpdateIncomingAuthorityRequests();
    void UpdateCreateEntityRequests();
    void UpdateDeferredRemovals();
    void FreeAbandonedPeerQueues();
    void UpdateReplication(float dt);
    void SendEntityUpdate(float dt);
    void UpdatePeerDelay(float dt);
    void UpdateExtraDelay(float dt);
    void AdvanceNetworkFrame(float dt);
    void UpdateStatistics(float dt);
    bool IsFrameTooFarAhead(uint32_t frame) const;
    // Whether the peer holds the entity's authority at the frame; a message
    // from any other is dropped, with one WARNING per peer.
    bool IsFromAuthority(const char* function, int32_t networkId, uint64_t peer, uint32_t frame);
    // Whether the peer owned the entity just before a hand-over of its
    // authority that a request of the frame may have crossed.
    bool IsAuthorityBeforeHandOver(const Entry& entry, uint64_t peer, uint32_t frame) const;
    enum ePeerWarning : uint32_t
    {
        kWarnWithoutAuthority,
        kWarnEventTooFarAhead,
        kWarnEventStoreFull,
        kWarnEventLate,
    };
    // True the first time a peer earns a warning of the kind.
    bool IsFirstPeerWarning(ePeerWarning kind, uint64_t peer);
    PeerQueue* GetPeerQueue(uint64_t peer);
    void PushQueuedMessage(PeerQueue& queue, uint32_t frame, const uint8_t* message, uint32_t size);
    void PlayBackQueue(PeerQueue& queue, bool all);
    // The common head of types 57-60: the entity, the creating frame and the
    // authority user's peer.
    struct CreationHead
    {
        int32_t networkId = -1;
        uint32_t frame = 0;
        uint64_t peer = 0;
    };
    // Checks what every creation message needs (a client receiving from the
    // host, the size, a known authority user, an announced id, a frame not
    // too far ahead) and reads the head; false, logged, drops the message.
    // Whether the template ids a creation names can be read yet; logs the
    // ignored request ("enemy", "generic entity") when not.
    bool TemplateIdsReady(const char* function, const char* what, int32_t networkId) const;
    bool ReadCreationHead(const char* function, const uint8_t* message, IKyNetPlayer* from,
                          KyReplicationLayouts::Body& body, CreationHead& head);
    void QueueCreateRequest(const CreationHead& head, const KyEntityCreationData& data, bool withRecord);
    void BuildCreationMessage(const Entry& entry, int32_t userIndex, uint8_t* message, uint32_t& size);
    // Events and requests (_events.cpp, _requests.cpp).
    bool QueueReceived(const char* function, const uint8_t* message, IKyNetPlayer* from);
    bool ApplyRequest(const uint8_t* message, uint32_t size, uint64_t peer);
    // Whether the peer may send this request about its entity at the
    // message's frame; a refusal is counted.
    bool IsAllowedRequestSender(const uint8_t* message, const KyReplicationLayouts::Body& body, uint64_t peer);
    void CountRefusal(uint64_t peer, bool snapshot);
    void LogRefusals(float dt);
    bool ApplyImmediate(const uint8_t* message, IKyNetPlayer* from);
    void SendEntityNetworkEventWith(const KyEntityNetworkEvent& event, uint8_t flags);
    void ApplyRemoteDamage(const uint8_t* message, uint32_t size, uint64_t peer);
    // Whether a hit of that amount from the peer is one its attack can deal.
    bool IsDamageWithinBound(KyHash attack, uint32_t sourceType, float amount, const KyEntity* victim,
                             uint64_t peer) const;
    void ApplyRemoteProjectile(const uint8_t* message, uint32_t size, uint64_t peer);
    void PruneEntityEvents();
    bool ApplyEntityNotice(const KyReplicationLayouts::Body& body);
    bool ResolveExplodePush(KyEntity* entity, const KyReplicationLayouts::Body& body, KyExplodePushData& push);
    void SendBody(const KyReplicationLayouts::Body& body, int32_t target, uint8_t flags);
    void SendBodyToPlayer(const KyReplicationLayouts::Body& body, IKyNetPlayer* player, uint8_t flags);
    IKyNetPlayer* OwnerPlayerOf(int32_t networkId) const;
    IKyNetPlayer* PlayerOfPeer(uint64_t peer) const;

    CreationCallback m_creationCallback = nullptr;
    void* m_creationContext = nullptr;
    KyGameSessionMessageDispatcher* m_dispatcher = nullptr;
    IKyNet* m_net = nullptr;
    const KyGameSessionIdRegistry* m_registry = nullptr;
    const IKyReplicationLevel* m_level = nullptr;
    KyEntityMgr* m_entityManager = nullptr;
    KyGameUserManagerBase* m_users = nullptr;
    const IKyReplicationObjectives* m_objectives = nullptr;
    IKyReplicationActors* m_actors = nullptr;
    bool m_replicationActive = false;
    bool m_accumulateRemoves = false;
    uint32_t m_hostChangeNotice = 0;

    std::vector<Entry> m_entries;  // room for kEntriesReserved from the start
    // Network id -> index in m_entries; its nodes are kept for the next entity's.
    std::unordered_map<int32_t, size_t, std::hash<int32_t>, std::equal_to<int32_t>,
                       KyRecycledAllocator<std::pair<const int32_t, size_t>>>
        m_entryIndex;
    std::vector<int32_t> m_owned;
    std::vector<DeferredRemoval> m_removals;
    std::vector<CreateRequest> m_createRequests;
    std::vector<OutgoingRequest> m_outgoing;
    std::vector<IncomingChange> m_incoming;
    std::vector<int32_t> m_createdIds;
    std::vector<PeerQueue> m_queues;
    std::vector<Math::KyVector2> m_focus;
    std::vector<Entry*> m_candidates;  // the scheduler's work list, its storage kept between steps
    mutable std::recursive_mutex m_lock;

    uint32_t m_frameBase = 0;
    int32_t m_frameOffset = 0;
    int32_t m_playbackDelay = 4;
    int32_t m_targetDelay = 4;
    uint32_t m_lastHostFrame = 0;
    // How long a message only the host sends waits, refused, for its sender
    // to be named the new host before the refusal is an error.
    static constexpr float kHostChangeSeconds = 5.0f;
    struct HostOnlyRefusal
    {
        uint64_t member;
        const char* function;
        uint32_t count;
        float seconds;
    };
    mutable std::vector<HostOnlyRefusal> m_hostOnlyRefusals;
    // The machine of the host's player as last heard from, and the one before it.
    mutable uint64_t m_hostMember = 0;
    uint64_t m_formerHostMember = 0;
    float m_hostFrameAccumulator = 0.0f;
    int32_t m_levelLow = 2147483647;
    int32_t m_levelHigh = 2147483647;
    int32_t m_pingDelay = 0;
    float m_lossTimer = 0.0f;
    int32_t m_historyMinimum = 65;
    float m_smoothedHistory = 65.0f;
    float m_extraDelay = 0.0f;
    float m_statsTimer = 8.0f;
    uint32_t m_entityCount = 0;
    uint32_t m_queueOrder = 0;
    uint32_t m_lateMessages = 0;
    uint32_t m_lateSnapshots = 0;
    uint32_t m_refusedSnapshots = 0;
    std::vector<PeerRefusals> m_peerRefusals;
    float m_refusalLogTimer = 0.0f;
    // The (kind, peer) pairs already warned of: one WARNING of each kind per
    // peer, so that a flood from one peer does not flood the log.
    std::vector<std::pair<uint32_t, uint64_t>> m_peerWarnings;

    // Projectile spawn keys: key -> (network id, -1 until known; the entity,
    // null until known).
    struct ProjectileKey
    {
        int32_t networkId = -1;
        KyEntityHandle entity;
    };
    std::unordered_map<uint32_t, ProjectileKey> m_projectileKeys;
    uint16_t m_spawnCounter = 0;
    PauseSetter m_pauseSetter = nullptr;
    void* m_pauseContext = nullptr;
    const KyArmoryLibrary* m_armory = nullptr;
    const KyAiDirectorSettings* m_aiSettings = nullptr;
    uint32_t m_skippedTicks = 0;
    ProjectileCreator m_projectileCreator = nullptr;
    void* m_projectileContext = nullptr;
};
