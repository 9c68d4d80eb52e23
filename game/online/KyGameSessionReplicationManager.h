#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/KyEntityCreationData.h"
#include "game/online/KyReplicationRecords.h"

struct KyNetPeerId;
namespace KyDamageMessage
{
struct tApplyDamageInfo;
}

// Types the gameplay forwarders hand on unchanged.
class KyGameUserBase;
struct KyApplyStatusEffect;
struct KyControlWordHistory;
struct KyExplodePushData;
struct KyShotData;
namespace KyDuvevRideMessage
{
struct tRemoteRideDenyStationaryInfo;
}

// One network event of an entity (game message type 100): a few bytes that
// the entity's components write and read back on the other machines.
struct KyEntityNetworkEvent
{
    static constexpr uint32_t kMaxPayload = 130;

    int32_t networkId = -1;
    uint32_t networkFrame = 0;
    uint8_t kind = 0;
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

// The arguments of a status effect spawned on the other machines (type 79).
struct KyRemoteStatusEffect
{
    KyEntityHandle host;
    KyEntityHandle source;
    KyHash attackName;
    KyStringFixed<64> effectName;
    float lifesteal = 0.0f;
    float replenishLife = 0.0f;
};

// A death announced to the other machines (type 78).
struct KyRemoteDeath
{
    KyEntityHandle dying;
    KyEntityHandle killer;
    KyHash damageName;
    int32_t deathKind = 0;
};

// The session's entity replication. Placeholder: keeps the entities handed to
// it with a copy of their creation data and authority peer, gives dynamic
// network ids, and holds the playback delay, stability measures and network
// frame as plain fields; its send operations do nothing yet (the session
// issue builds and sends their game messages), and tests record them by
// overriding.
class KyGameSessionReplicationManager
{
public:
    struct Entry
    {
        KyEntityHandle handle;
        KyEntityCreationData data;
        uint64_t peer = 0;
    };

    virtual ~KyGameSessionReplicationManager() = default;

    // Refuses an entity without a network id ("Adding a replicated entity
    // requires a valid network id.").
    virtual bool AddReplicatedEntity(const KyEntityHandle& handle, const KyEntityCreationData& data,
                                     const KyNetPeerId* peer);

    const std::vector<Entry>& GetEntries() const { return m_entries; }

    // Gives the entity a network id from "DynamicEntities"; false when the
    // handle does not resolve or the range has no free id.
    virtual bool AssignDynamicNetworkId(const KyEntityHandle& handle);

    uint32_t GetNetworkFrame() const { return m_networkFrame; }
    // The delay in network frames, plus the extra margin when enabled, floored at 0.
    int32_t GetPlaybackDelay() const;
    // One of the two stability measures crosses its bound (the first below
    // -0.5, the second above 0), or the network layer's measure is 1 or more.
    bool IsConnectionUnstable() const;

    // Send operations (the game message type in brackets).
    virtual void SendRemoteSetEntityName(const KyEntityHandle&) {}                     // 65
    virtual void SendRemoteDamage(const KyDamageMessage::tApplyDamageInfo&) {}        // 67 or 68
    virtual void SendRemoteDeath(const KyRemoteDeath&) {}                              // 78
    virtual void SendRemoteStatusEffect(const KyRemoteStatusEffect&) {}                // 79
    virtual void SendEntityNetworkEvent(const KyEntityNetworkEvent&) {}                // 100
    virtual void SendForwarded(const KyReplicationForward&) {}                         // the others

    // Sends of the gameplay forwarders whose arguments are records (the game
    // message type in brackets); the arguments live only during the call.
    virtual void SendRemoteDeflectHitStatuses(const KyEntityHandle& /*target*/, const KyEntityHandle& /*source*/,
                                              const Math::KyVector2& /*point*/, uint32_t /*value*/,
                                              const std::vector<KyApplyStatusEffect>& /*statusEffects*/) {}  // 70
    virtual void SendRemoteProjectile(const KyShotData&) {}                                             // 71
    virtual void SendArmoryShootState(const KyArmoryRemoteShootState&) {}                               // 72
    virtual void SendRemoteExplodePushWithData(const KyEntityHandle&, const Math::KyVector2& /*offset*/,
                                               const KyExplodePushData&) {}                             // 74
    virtual void RequestRemoteProjSpawnItem(const KyEntityHandle& /*source*/, const char* /*itemName*/,
                                            const Math::KyVector2& /*position*/, uint32_t /*value*/,
                                            float /*amount*/, float /*fraction1*/, float /*fraction2*/) {}  // 75
    virtual void SendRemoteDragConnect(const KyEntityHandle& /*dragger*/, const KyDragConnectInfo&) {}  // 88
    virtual void SendRemoteRideDenyStationary(const KyEntityHandle& /*rider*/, uint32_t /*rideNumber*/) {}  // 90
    virtual void SendRemoteRideDenyStationary(const KyDuvevRideMessage::tRemoteRideDenyStationaryInfo&,
                                              uint32_t /*rideNumber*/) {}                               // 90
    virtual void SendRemoteDamageTakenStat(const KyDamageMessage::tApplyDamageInfo&, const KyEntityHandle&,
                                           float /*damageTaken*/) {}                                    // 95
    virtual void SendControlHistory(const KyEntityHandle&, const KyControlWordHistory&) {}              // 96
    virtual void SendRemoteTurbineMove(const KyEntityHandle&, const KyTurbineMotion&, bool /*flag*/) {}  // 97
    virtual void SendClearZone(uint8_t /*mode*/, const KyClearZone&, const KyGameUserBase* /*user*/) {}  // 108
    virtual void SendTutorialTaskState(const KyEntityHandle&, uint8_t /*task*/, uint8_t /*packed*/,
                                       bool /*reliable*/) {}                                            // 110
    virtual void SendTutorialTaskReport(const KyEntityHandle&, uint8_t /*report*/) {}                   // 110

    uint32_t m_networkFrame = 0;
    int32_t m_playbackDelayFrames = 0;
    int32_t m_extraDelayFrames = 0;
    bool m_extraDelayEnabled = false;
    float m_stabilityMeasures[2] = {0.0f, 0.0f};
    float m_networkMeasure = 0.0f;

private:
    std::vector<Entry> m_entries;
};
