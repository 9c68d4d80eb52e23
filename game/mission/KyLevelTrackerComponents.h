#pragma once

#include <cstdint>
#include <map>

#include "engine/core/KyCriticalSection.h"
#include "engine/entity/KyComponentBase.h"

struct KyScoreMultiplierData;

// The counting components of the level's utility entity: score, currency and
// the enemy guide entries met in the level.

namespace KyScoreTrackerComponentDefs
{
// A common-score barrier in percent; an active barrier holds the common score
// one point below it until an unlocking event crosses it.
struct Barrier
{
    int32_t value = -1;
    uint8_t active = 1;
};
}  // namespace KyScoreTrackerComponentDefs

// The mission score, the shared common score held back by barriers, and the
// multiplier that grows from the players' damage and kills and decays over
// time. Every field is read and written under the component's lock; messages
// go out after it is released.
class KyScoreTrackerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "scoretracker";
    static constexpr int32_t kBarrierCount = 16;
    static constexpr int32_t kMaxMultiplier = 800;

    explicit KyScoreTrackerComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    void Tick(float dt) override { UpdateMultiplier(dt); }
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // Every barrier becomes {-1, active}.
    void ResetBarriers();
    // An index outside 0-15 is logged and ignored; the active flag stays.
    void SetBarrier(int32_t index, int32_t value);
    KyScoreTrackerComponentDefs::Barrier GetBarrier(int32_t index) const;

    // "AddScore": 1, or 2 when the event or the score store is missing.
    int32_t HandleAddScoreMessage(uint32_t eventKey, const KyEntityHandle& player, float scale);
    void AddDamageProgress(float amount);
    void AddKillProgress();
    void UpdateMultiplier(float dt);

    uint64_t GetScore() const;
    uint64_t GetCommonScore() const;
    int32_t GetMultiplier() const;
    int32_t GetDisplayedMultiplier() const;
    float GetDecayTimer() const;
    // For tests and the level manager.
    void SetCommonScore(uint64_t value);

private:
    void Subscribe(bool subscribe);
    // Called with the lock held.
    int32_t DisplayedMultiplierLocked() const;
    float DecayRatioLocked(const KyScoreMultiplierData* settings) const;
    void IncreaseMultiplierLocked(const KyScoreMultiplierData& settings);
    void RefreshDecayTimerLocked(const KyScoreMultiplierData& settings);
    void DecayProgressLocked(const KyScoreMultiplierData* settings, bool useStartRates, float dt);
    // Gains a level or refreshes the decay timer from progress against the
    // three thresholds; true when a level was gained.
    bool AdvanceProgressLocked(const KyScoreMultiplierData& settings, float progress, float start, float increment,
                               float refresh);
    void ReportLevelGained();

    mutable KyCriticalSection m_lock;
    uint64_t m_score = 0;
    uint64_t m_commonScore = 0;
    int32_t m_bonusMultiplier = 0;
    int32_t m_multiplier = 0;
    float m_pauseTimer = 0.0f;
    float m_decayTimer = 0.0f;
    float m_damageProgress = 0.0f;
    float m_damageDelayTimer = 0.0f;
    float m_killProgress = 0.0f;
    float m_killDelayTimer = 0.0f;
    KyScoreTrackerComponentDefs::Barrier m_barriers[kBarrierCount];
    uint8_t m_changed = 0;
    float m_multiplayerDelayPercent = 0.0f;
    float m_multiplayerDecayPercent = 0.0f;
};

// The currency collected in the level and not yet spent, with the count of
// currency units picked up. Handlers change it under the component's lock and
// tell "InformCurrency" while still holding it.
class KyCurrencyTrackerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "currencytracker";
    static constexpr int32_t kCurrencyPickupKind = 4;

    explicit KyCurrencyTrackerComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    uint64_t GetCurrency() const;
    uint32_t GetPickups() const;
    void AddCurrency(uint64_t amount, uint32_t pickups);
    // A negative amount, or one above the currency, leaves what it must: the
    // currency as it was, or 0.
    void SubtractCurrency(int64_t amount);

private:
    void Subscribe(bool subscribe);
    void InformCurrencyLocked();

    mutable KyCriticalSection m_lock;
    uint64_t m_currency = 0;
    uint32_t m_pickups = 0;
    uint8_t m_changed = 0;
};

// The guide entries (hashes) of the enemies created in the level, collected
// from "NotifyEnemyGuideExist" and copied out on "CollectEnemyGuideExistSet".
// Each machine builds its own set; nothing is replicated.
class KyEnemyGuideExistTrackerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "enemyguideexisttracker";
    using GuideSet = std::map<uint32_t, uint8_t>;

    explicit KyEnemyGuideExistTrackerComponent(int32_t priority = 0) : KyComponentBase(priority) {}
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

    const GuideSet& GetSet() const { return m_set; }

private:
    void Subscribe(bool subscribe);

    GuideSet m_set;
};

