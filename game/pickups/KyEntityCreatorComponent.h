#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/KyInformEnemyDeathMessage.h"
#include "game/level/IKyLevelRewardCounts.h"
#include "game/objective/KyBonusFortPosition.h"

class KyDeferredSpawnQueue;
class KyDropRateDataManager;
class KyEntity;
class KyGamePerformance;
class KyGameUserManagerBase;
class KyLootManager;
class KyObjectiveTrackerComponent;
struct KyCoinGeneratorData;
struct KyInformEndObjectiveMessageData;
struct KyLevelRange;
struct KyPickupItemData;

// The 18 drop events; a table of the drop-rate data belongs to each.
enum KyDropEvent : int32_t
{
    kDropEventNone = -1,
    kDropEventPlayerKillsEnemy = 0,
    kDropEventObjectiveComplete = 1,
    kDropEventFinalObjectiveComplete = 2,
    kDropEventFinalObjectiveBossComplete = 3,
    kDropEventPlayerKillsBoss = 4,
    kDropEventPlayerKillsMiniBoss = 5,
    kDropEventPlayerDefeatsPreviewBoss = 6,
    kDropEventPlayerKillsFinalBoss = 7,
    kDropEventPlayerKillsEnemyCoin = 11,
    kDropEventKillDestructible = 12,
    kDropEventIntroHazardModifier = 13,
    kDropEventFinalBonusObjectiveComplete = 17,
    kDropEventCount = 18,
};

// The level's item creator ("itemcreator", on the level's utility entity):
// turns drop events (enemy and prop deaths, drop triggers, objective ends)
// into pickups drawn from the drop-rate data, executes deferred spawn requests
// and the removal queue at the end of each frame, spills the level's coins and
// items at the players when a mission fails, and finds flat ground for placed
// objects. Replicated pickups are created on the host only: locally without
// replication, given their data, then replicated.
class KyEntityCreatorComponent : public KyComponentBase, public IKyLevelRewardCounts
{
public:
    static constexpr const char* kTypeName = "itemcreator";
    static constexpr int32_t kFlatSurfaceRays = 100;
    static constexpr int32_t kFortRays = 16;
    static constexpr uint32_t kMaxFailItemsPerUser = 33;
    static constexpr uint32_t kMaxFailItems = 65;

    // One vertical probe of the flat-surface search: from (x, top) down to
    // (x, bottom); true with the nearest acceptable hit (a blocking fixture
    // or a too-steep one gives false).
    struct RayHit
    {
        float x = 0.0f;
        float y = 0.0f;
    };
    using RayFunction = bool (*)(void* context, float x, float top, float bottom, uint16_t categoryMask,
                                 float threshold, RayHit& hit);
    // The ground height under x; the largest float when there is none.
    using GroundFunction = float (*)(void* context, float x);
    struct Geometry
    {
        RayFunction ray = nullptr;
        GroundFunction ground = nullptr;
        void* context = nullptr;
    };

    KyEntityCreatorComponent(int32_t priority = 0);
    ~KyEntityCreatorComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream&, int32_t) override { return true; }
    bool FromSnapshot(KyInputStream&) override { return true; }

    // The managers PostInitialize takes from the game (tests and tools hand their own).
    void SetManagers(KyLootManager* loot, KyGameUserManagerBase* users, KyGamePerformance* performance)
    {
        m_lootManager = loot;
        m_userManager = users;
        m_performance = performance;
    }

    // The three created-reward counters: items, special items, coins.
    const int32_t* GetRewardCounts() const override { return &m_createdItems; }

    // --- Drops -----------------------------------------------------------
    void CreateDropsForEvent(int32_t event, float scale, bool scaled, const KyEntityHandle& source);
    void OnEnemyDeath(const KyEntityHandle& dead, const KyEntityHandle& killer);
    void OnEndObjective(const KyInformEndObjectiveMessageData& data);
    // The objective tracker on the creator's own (utility) entity, or null.
    const KyObjectiveTrackerComponent* FindOwnerTracker() const;
    void OnTriggerDropEvent(const KyEntityHandle& source, int32_t event, float scale, bool scaled);
    // A level modifier by its type hash with its text, integer and float values.
    // The bonus level's rewards when its objective is done (host only): the
    // ice cream, the fort and one reward kid per reward of the award event's
    // list, each carrying its entry, and two small kids that spill coins.
    void CreateBonusRewards(const KyInformEndObjectiveMessageData& data);
    KyEntity* CreateSmallRewardKid(const Math::KyVector2& position, const Math::KyVector2& impulse, int32_t depth);
    void OnApplyLevelModifier(uint32_t type, const char* text, int32_t intValue, float floatValue, bool applied);
    // trunc((percent / 100 + 1) x n + 0.5) with the "dropxcoin" bonus; n unchanged without one.
    int32_t ApplyCoinBonus(int32_t n) const;

    // --- Creation (host checks as each says) --------------------------------
    void CreateCoinPickups(int32_t count, const Math::KyVector2& position, int32_t depth);
    KyEntity* CreateCoinPickup(const Math::KyVector2& position, int32_t depth);
    KyEntity* CreateLootPickupItem(const Math::KyVector2& position, int32_t depth, const KyPickupItemData& data);
    KyEntity* CreateSpecialItem(const Math::KyVector2& position, int32_t depth, int32_t kind, int32_t tier1,
                                int32_t tier2);
    KyEntity* CreatePowerupItem(const Math::KyVector2& position, int32_t depth, uint32_t powerupId);
    KyEntity* CreateCoinGenerator(const KyCoinGeneratorData& record);
    KyEntity* CreateHeartPickup(const Math::KyVector2& position, int32_t depth, const KyPickupItemData& data);
    KyEntity* CreateMothershipCoinPickupItem(const Math::KyVector2& position, int32_t depth,
                                             const KyPickupItemData& data, const char* name);

    // --- Level spawns -----------------------------------------------------
    // Spills `total` coins at a point: 1, 1-2, 1-3, 1-4 coins, then the rest in
    // pieces of at most 9, never more in all than the total. Returns the sizes.
    std::vector<uint32_t> CreateCurrencyPickups(uint32_t total, const Math::KyVector2& position, int32_t depth,
                                                bool replicate);
    void SpawnFailCurrency();
    void SpawnFailItems();
    void OnLevelStart();
    // The fax machine once every intel paper is gathered (host only): on flat
    // ground a distance to either side of a player, mirrored when that spot is
    // near the active extraction zone.
    KyEntity* CreateFaxMachineItem();
    // What appears at extraction (host only): the heart, the mothership coins,
    // the initial loot and one pickup per mission boost, each asking to be drawn
    // into the beam.
    void OnRequestExtractItems(const Math::KyVector2& position, int32_t mothershipCoins, bool heart, bool initialLoot,
                               const std::vector<const char*>& missionBoosts);
    // A player's lost item, handed its data and then replicated.
    KyEntity* CreateLostItem(const KyEntityHandle& player, const Math::KyVector2& position, int32_t depth,
                             bool special, const void* lostItem);
    // How many standard and special fail items each user spills, from the
    // counts each would lose: at most kMaxFailItemsPerUser per user and
    // kMaxFailItems in all, standard items first.
    struct FailItemCounts
    {
        uint32_t standard = 0;
        uint32_t special = 0;
    };
    static std::vector<FailItemCounts> PlanFailItems(const std::vector<FailItemCounts>& losses);
    // The creation of one fail item; false when nothing was created.
    bool CreateFailItem(const KyEntityHandle& player, const Math::KyVector2& position, int32_t depth, bool special);

    // --- Placement ----------------------------------------------------------
    // A flat spot of the half width near x; (x, -12) without a level range.
    Math::KyVector2 GetFlatSurfacePositionForObject(float halfWidth, float x, uint16_t category,
                                                    float leniencyDegrees, bool leftward);
    // At most kFlatSurfaceRays probes; true with the spot in out.
    static bool FindFlatSurface(const Geometry& geometry, const KyLevelRange& range, float ceiling, float halfWidth,
                                float x, uint16_t category, float threshold, bool leftward, Math::KyVector2& out,
                                int32_t* raysCast = nullptr);
    KyFortPositionOutData SearchForBonusFortSpawnPosition(const KyFortPositionInData& in);
    // The fort search in the physics world over that range: at most
    // kFortRays rays; the input position when none finds a wide enough
    // "bonusfort" edge.
    static KyFortPositionOutData FindBonusFortPosition(const KyLevelRange& range, const KyFortPositionInData& in,
                                                       int32_t* raysCast = nullptr);

    // The probes and ground heights the searches use; the physics world's by default.
    void SetGeometry(const Geometry& geometry) { m_geometry = geometry; }
    static Geometry PhysicsGeometry();

    uint32_t GetPendingSpawnCount() const;
    size_t GetPendingRemovalCount() const;
    int32_t GetEventCounter(int32_t event) const { return event >= 0 && event < kDropEventCount ? m_eventCounters[event] : 0; }
    float GetDropChanceScale() const { return m_dropChanceScale; }
    int32_t GetCoinBonusPercent() const { return m_coinBonusPercent; }
    int32_t GetSpecialItemKind() const { return m_specialItemKind; }

private:
    void OnPostTick();
    bool IsHostHere() const;
    // The ground-clamped position of a point.
    Math::KyVector2 GroundClamp(const Math::KyVector2& point) const;
    float GroundUnder(float x) const;
    bool SourcePosition(const KyEntityHandle& source, Math::KyVector2& position, int32_t& depth) const;
    void Roll(int32_t event, float scale, const KyEntityHandle& source, const Math::KyVector2* rewardPosition,
              int32_t depth, int32_t* hearts, bool direct, bool scaleOverrideChance, float rollScale);
    KyEntity* CreateAndReplicate(const Math::KyVector2& position, int32_t depth, const char* templateName,
                                 const Math::KyVector2* impulse, const KyPickupItemData* data);
    uint32_t CurrentPerformanceLevel() const;
    int32_t CharacterDepth() const;

    KyLootManager* m_lootManager = nullptr;
    KyGameUserManagerBase* m_userManager = nullptr;
    KyGamePerformance* m_performance = nullptr;
    mutable KyCriticalSection m_lock;
    std::vector<KyEntityHandle> m_pendingRemovals;
    std::unique_ptr<KyDeferredSpawnQueue> m_deferredSpawns;
    int32_t m_specialItemKind = -1;
    int32_t m_specialItemValue = 0;
    bool m_specialItemGiven = false;
    int32_t m_createdItems = 0;
    int32_t m_createdSpecialItems = 0;
    int32_t m_createdCoins = 0;
    bool m_mothershipCoinsEnabled = false;
    int32_t m_eventCounters[kDropEventCount] = {};
    int32_t m_coinBonusPercent = 0;
    int8_t m_pickupsDisabledCount = 0;
    float m_dropChanceScale = 1.0f;
    float m_heartChanceDelta = 0.0f;
    Geometry m_geometry;
};
