#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/physics/KyLaunchDataTypes.h"

// The common identity and bookkeeping of every enemy the AI director spawns
// ("enemycommon"): the spawn record's category, method and slot weights,
// despawn requests carried out at the next "PostTick", the death report, the
// ambusher retreat rules, "EnemyRemoved" to the director when the entity goes,
// and the landing prediction of the enemies' jumps. Game thread; reached only
// through messages.
class KyEnemyCommonComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "enemycommon";
    static constexpr float kAmbusherRetreatDelay = 15.0f;
    static constexpr uint32_t kMaxJumpSteps = 179;

    enum eDespawnReason : int32_t
    {
        kDespawnNone = -1,
        kDespawnDeath = 0,
        kDespawnDistance = 1,
        kDespawnCustom = 2,
    };

    explicit KyEnemyCommonComponent(int32_t priority = 0);
    ~KyEnemyCommonComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;

    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PostInitialize() override;

    // The landing search of a jump from start with velocity v under gravity
    // g: the first of at most kMaxJumpSteps 1/60 s steps whose descending
    // segment hits something (the cast function answers the hit point), or
    // the point after the last step. Answers the step index of the hit, or -1.
    using SegmentCast = bool (*)(void* context, const Math::KyVector2& from, const Math::KyVector2& to,
                                 Math::KyVector2& hit);
    static int32_t PredictLanding(const Math::KyVector2& start, const Math::KyVector2& velocity,
                                  const Math::KyVector2& gravity, SegmentCast cast, void* context,
                                  Math::KyVector2& landing);
    // The position n steps of 1/60 s into a jump (n need not be whole).
    static Math::KyVector2 JumpPosition(const Math::KyVector2& start, const Math::KyVector2& velocity,
                                        const Math::KyVector2& gravity, float n);

    const KyStringFixed<64>& GetAiCategory() const { return m_aiCategory; }
    float GetSlotsTaken() const { return m_slotsTaken; }
    bool IsAmbusher() const { return m_ambusher; }
    int32_t GetDespawnReason() const { return m_despawnReason; }
    bool WasDespawnedFromDistance() const { return m_despawnedFromDistance.load(); }
    float GetAmbusherRetreatDelay() const { return m_ambusherRetreatDelay; }
    const Math::KyVector2& GetLandingPoint() const { return m_landingPoint; }
    float GetRealJumpTime() const { return m_realJumpTime; }

private:
    void SubscribeToMessages(bool subscribe);
    int32_t HandlePostTick(float dt, bool paused);
    int32_t HandlePlayerHasDiedMessage(KyEntityMessage& message);
    void RequestDespawn(int32_t reason);
    void InformDeath(const KyEntityHandle& killer);
    void StartJump(const KyLaunchDataTypes::LaunchDataCalculationResults& launch);
    void DestroyOwner();

    float m_slotsTaken = 1.0f;
    float m_killWaveSlotsTaken = 1.0f;
    float m_ambusherRetreatDelay = 0.0f;
    KyStringFixed<64> m_spawnMethod;
    uint32_t m_spawnMethodHash = 0xFFFFFFFFu;
    KyStringFixed<64> m_aiCategory;
    KyStringFixed<64> m_lifeformType;
    bool m_allowDespawn = true;
    int32_t m_despawnReason = kDespawnNone;
    int32_t m_despawnState = -1;
    bool m_lastAllowDespawn = true;
    int32_t m_lastDespawnReason = kDespawnNone;
    int32_t m_lastDespawnState = -1;
    bool m_objectiveRelated = false;
    bool m_ambusher = false;
    bool m_allowedToAttack = true;
    bool m_createMemento = true;
    bool m_pendingCreateMemento = true;
    bool m_recycleOnDespawn = true;
    bool m_pendingRecycle = true;
    std::vector<KyEntityHandle> m_playersKilled;
    std::atomic<bool> m_despawnedFromDistance{false};
    bool m_levelEnding = false;
    bool m_extractionSafeDestinations = false;
    bool m_jumpActive = false;
    Math::KyVector2 m_jumpStart;
    Math::KyVector2 m_jumpVelocity;
    float m_totalJumpTime = 0.0f;
    Math::KyVector2 m_landingPoint;
    uint32_t m_landingStep = 0;
    float m_realJumpTime = 0.0f;
    float m_archOverTargetHeight = 0.0f;
    bool m_subscribed = false;
};
