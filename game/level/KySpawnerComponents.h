#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/messages/KyGroundSearchMessage.h"

class KyEnemySpawnComponent;
class KyEntity;
class KyGameUserManagerBase;

// Keeps up to a number of enemies (or extraction points) alive at the enemy
// spawn point on its entity ("spawner"), respawning after a delay up to an
// optional total. Switched by "ActivateSpawner"; may kill what it spawned when
// switched off. In a networked game only the host spawns, and the other
// machines learn each spawn through the session (game message 103).
class KySpawnerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "spawner";
    static constexpr float kFirstSpawnDelay = 0.02f;

    explicit KySpawnerComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    ~KySpawnerComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    bool WriteXml(tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // The owner's first enemy spawn point when it names an enemy type and
    // spawns enemies or extraction points; null (with the errors logged) otherwise.
    KyEnemySpawnComponent* ValidateEnemySpawnSibling();
    void PostTick(float dt);

    bool IsActive() const { return m_active.load(); }
    bool IsNetworked() const { return m_networked; }
    float GetRespawnTimer() const { return m_respawnTimer; }
    uint32_t GetTotalSpawned() const { return m_totalSpawned; }
    size_t GetLiveCount() const;
    const KyEnemySpawnComponent* GetSibling() const { return m_sibling; }

private:
    bool TrySpawn();
    void NameSpawned(KyEntity* entity) const;
    void ClearLiveEntry(const KyEntityHandle& handle);
    void OnEntityRemoved(KyEntity* entity);
    bool SetProperty(uint32_t name, const char* text);
    bool GetProperty(uint32_t name, KyStringFixed<64>& out) const;
    void ResetConfiguration();

    bool m_enableDespawn = true;
    bool m_startActive = true;
    bool m_killOnDeactivate = false;
    bool m_respawnOnDeath = false;
    uint32_t m_maxCount = 1;
    int32_t m_maxTotal = -1;
    float m_respawnDelay = 2.0f;
    KyStringFixed<64> m_spawnedEntityName;
    KyGameUserManagerBase* m_users = nullptr;
    bool m_levelStarted = false;
    std::atomic<bool> m_active{false};
    bool m_networked = true;
    KyEnemySpawnComponent* m_sibling = nullptr;
    float m_respawnTimer = -1.0f;
    uint32_t m_totalSpawned = 0;
    std::vector<KyEntityHandle> m_live;
    bool m_listening = false;
    mutable std::recursive_mutex m_lock;
};

// Asks the AI director for helpful characters at its owner's position when
// the owner dies ("spawnnonenemy").
class KySpawnNonEnemyComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "spawnnonenemy";

    explicit KySpawnNonEnemyComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    bool WriteXml(tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

private:
    void SpawnHelpers();

    bool m_enableDespawn = true;
    uint32_t m_maxCount = 1;
    float m_respawnDelay = 2.0f;
    KyStringFixed<64> m_spawnedEntityName;
    KyGameUserManagerBase* m_users = nullptr;
    bool m_networked = true;
    std::recursive_mutex m_lock;
};

// Triggers a named AI-director spawn rule in waves ("spawnentitywave"), tracks
// the entities it gets back, sends them to search the ground, and tells them
// when their spawner dies or orders a retreat. Only the host spawns.
class KySpawnEntityWaveComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "spawnentitywave";
    static constexpr uint32_t kGeneratorSeed = 1234567;

    explicit KySpawnEntityWaveComponent(int32_t priority = 0);
    ~KySpawnEntityWaveComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    void PostTick(float dt);
    float GetSpawnTimer() const { return m_spawnTimer; }
    size_t GetTrackedCount() const;
    bool IsSpawningEnabled() const { return m_spawningEnabled; }
    const Math::KyVector2& GetSpawnPosition() const { return m_spawnPosition; }

private:
    struct Tracked
    {
        KyEntityHandle handle;
        KyGroundSearchMessage::GroundSearchInfo groundSearch;
    };

    float DrawBetweenSpawns();
    bool TrySpawn();
    void UpdateSpawnPosition();
    void Track(const std::vector<KyEntityHandle>& spawned);
    void SendRetreat();
    void OnEntityRemoved(KyEntity* entity);
    void StopListening();

    KyStringFixed<64> m_spawnRule;
    KyStringFixed<64> m_spawnPosExportClip;
    float m_wavesMin = 3.0f;
    float m_wavesMax = 3.0f;
    float m_spawnsMin = 1.0f;
    float m_spawnsMax = 1.0f;
    uint32_t m_spawnsPerWave = 1;
    uint32_t m_maxEntities = 1;
    KyGameUserManagerBase* m_users = nullptr;
    float m_spawnTimer = 0.0f;
    float m_timeSinceWave = 0.0f;
    std::vector<Tracked> m_tracked;
    bool m_hit = false;
    bool m_retreatOrdered = false;
    bool m_spawningEnabled = true;
    uint32_t m_spawnsInWave = 0;
    bool m_listening = false;
    mutable std::recursive_mutex m_lock;
    KyRandNumGenerator<KyRandomSeed> m_random;
    Math::KyVector2 m_spawnPosition;
};
