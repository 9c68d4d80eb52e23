#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/KyEnemyComponentOverrides.h"

class KyStateStack;
class KyComponentCollision;

// One entry of a vehicle's spawnables: a spawn rule and its weight.
struct KyWeightedSpawnRule
{
    float weight = 0.0f;
    KyStringFixed<64> spawnRule;
};

// A vehicle kind's spawn rules, read once into its template and shared by the
// vehicles copied from it (null: none).
using KySharedSpawnRules = std::shared_ptr<const std::vector<KyWeightedSpawnRule>>;

// The FBI van's despawn and director questions ("fbivanai").
class KyFbiVanAiComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "fbivanai";

    explicit KyFbiVanAiComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    KY_COMPONENT_TYPE_DECLARATIONS

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void PostInitialize() override;

private:
    float m_despawnDistance = -1.0f;
    bool m_despawnEnabled = true;
    bool m_objectiveRelated = false;
};

// The FBI van's body ("fbivanstatemachine"): it rises out of the road, drives
// left to its drive-off point, leaves the road for its parking place in the
// play space and then keeps up to three agents in play by asking the AI
// director for a spawn rule every few seconds. Its chassis shows its damage;
// when it dies it tells its riders and throws its parts. It also keeps the
// process-wide registry of active vans (parked or parking), which the
// director and the agents ask.
class KyFbiVanStateMachineComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "fbivanstatemachine";
    static constexpr float kHurtFlashStart = 0.7f;
    static constexpr float kHurtFlashFallPerSecond = 3.0f;
    static constexpr int32_t kRiderLimit = 3;
    static constexpr float kNearVanDistance = 4.0f;
    // The armory grenade a destroyed van bursts with, and the attack
    // category its blast takes when the grenade names none.
    static constexpr const char* kBlastGrenade = "fbi_van_blast";
    static constexpr uint16_t kBlastAttackCategory = 0x240;
    // Update kinds (first payload byte).
    static constexpr uint8_t kEventPlaySpacePoint = 0;
    static constexpr uint8_t kEventDriveOffPoint = 1;

    struct Point3
    {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };
    struct RegistryEntry
    {
        KyEntityHandle van;
        Point3 point;
    };

    class StateBase;
    class StateSpawnIn;
    class StateDriveOnRoad;
    class StateMoveToPlaySpace;
    class StateIdle;
    class StateDeath;

    explicit KyFbiVanStateMachineComponent(int32_t priority = 0);
    ~KyFbiVanStateMachineComponent() override;
    KY_COMPONENT_TYPE_DECLARATIONS

    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION

    // --- registry of active vans (game thread) --------------------------------------
    static KyEntityHandle GetFirstActiveVan();
    // Within 4 world units (inclusive) of an active van's play-space point.
    static bool IsNearActiveVan(const Math::KyVector2& point);
    static const std::vector<RegistryEntry>& GetActiveVans();
    // Empties the registry (level end).
    static void ClearVanRegistry();
    void RegisterActiveVan(const Point3& point);
    void SetDriveOffPoint(const Point3& point);
    // Takes this van's own entry out (by its handle).
    void UnregisterActiveVan();
    const Point3* GetPlaySpacePoint() const { return m_registered ? &m_playSpacePoint : nullptr; }
    const Point3* GetDriveOffPoint() const { return &m_driveOffPoint; }

    // --- what the states use ----------------------------------------------------------
    KyStateStack& GetStateStack() { return *m_states; }
    const char* GetTopStateName() const;
    KyComponentCollision* GetCollision() const;
    float GetDriveSpeed() const;
    float GetSpawnCooldown() const { return m_spawnCooldown; }
    size_t GetRiderCount() const { return m_riders.size(); }
    const std::vector<KyEntityHandle>& GetRiders() const { return m_riders; }
    void RequestSpawn() { m_spawnRequested = true; }
    bool IsSpawnRequested() const { return m_spawnRequested; }
    void RequestDepth(int32_t depth)
    {
        m_pendingDepth = depth;
        m_depthPending = true;
    }
    float GetHurtFlash() const { return m_hurtFlash; }
    const std::vector<KyWeightedSpawnRule>& GetSpawnables() const { return RulesOf(m_spawnables); }
    // The weighted choice among the spawnables ("vanguys" without any).
    KyStringFixed<64> ChooseSpawnRule() const;
    // Plays "driving" and sets the "car" clip going.
    void DrivePose();
    // The chassis frame (int)((1 - h / m)(N - 1) + 1) for health h of m and N frames.
    static int32_t ChassisFrame(float health, float maximum, int32_t frames);

    // --- shared with the sky van -------------------------------------------------------
    // The "spawnables" child of a vehicle's element into out (kept without
    // one); false when it is there but gives no complete entry.
    static bool ReadSpawnables(const tinyxml2::XMLElement* element, std::vector<KyWeightedSpawnRule>& out);
    // The same into a shared list: a new list when the element has the child.
    static bool ReadSpawnables(const tinyxml2::XMLElement* element, KySharedSpawnRules& rules);
    static const std::vector<KyWeightedSpawnRule>& RulesOf(const KySharedSpawnRules& rules);
    static KyStringFixed<64> ChooseSpawnRule(const std::vector<KyWeightedSpawnRule>& spawnables);
    // Asks the director, when it allows spawning, to trigger the rule at the
    // point and depth for the vehicle (the order flags as given). False when
    // the director refused; answer is the trigger's answer.
    static bool TriggerSpawnRule(const KyEntityHandle& van, const KyStringFixed<64>& rule, const Math::KyVector2& at,
                                 int32_t depth, bool flagB, bool keepEntry, bool& answer);
    // "EnemyRemoved" and "InformTriggeredRequestedSpawnRule" for a vehicle's
    // riders: true with the answer for one of them.
    static bool HandleRiderMessage(const KyEntityHandle& van, std::vector<KyEntityHandle>& riders,
                                   KyEntityMessage& message, int32_t& result);
    // The death blast, thrown only where this van is owned: the van reports
    // it, the killer (or the van) owns its damage. The projectile's handle,
    // empty when skipped (another peer owns the van, no such grenade).
    KyEntityHandle FireBlast(const KyEntityHandle& killer);
    // "InformSpawnerEntityDeath" to the subscribers: the vehicle and its killer.
    static void InformSpawnerDeath(const KyEntityHandle& van, const KyEntityHandle& killer);

    // Applies one received update body (a KyComponentNetEvents::ApplyFunction);
    // short bodies and bodies carrying values that are not numbers are dropped.
    static void ApplyNetworkEvent(void* component, const uint8_t* data, size_t size);

    // The states, registered on a clone made for its memory.
    void MakeStartUpBlocks() override { BuildStates(); }

private:
    void BuildStates();
    int32_t HandlePostTick(float dt, bool paused);
    void UpdateNetwork();
    void SendSpawnRequest();

    std::unique_ptr<KyStateStack> m_states;
    float m_hurtFlash = 0.0f;
    float m_lastDt = 0.0f;
    float m_spawnCooldown = 6.0f;
    std::vector<KyEntityHandle> m_riders;
    KySharedSpawnRules m_spawnables;
    bool m_spawnRequested = false;
    bool m_depthPending = false;
    int32_t m_pendingDepth = 0;
    Point3 m_playSpacePoint;
    Point3 m_driveOffPoint;
    bool m_registered = false;
    bool m_driveOffDirty = false;
    bool m_playSpaceDirty = false;
    bool m_subscribed = false;
    uint32_t m_lastPolledFrame = 0;
};
