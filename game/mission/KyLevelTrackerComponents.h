#pragma once

#include <cstdint>
#include <mutex>

#include "engine/entity/KyPlaceholderComponent.h"

// The trackers and HUD pieces of the mission objectives and HUD subsystems
// that the level manager puts on its utility and HUD entities. They keep the
// values they are given; tracking and drawing come with those subsystems.

// The level score and its grade barriers (index 0-7).
class KyScoreTrackerComponent : public KyPlaceholderComponent
{
public:
    static constexpr const char* kTypeName = "scoretracker";
    static constexpr int32_t kBarrierCount = 8;
    explicit KyScoreTrackerComponent(int32_t priority = 0) : KyPlaceholderComponent(priority) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    void ClearBarriers()
    {
        for (int32_t& barrier : m_barriers)
            barrier = -1;
    }
    // Ignored outside 0-7.
    void SetBarrier(int32_t index, int32_t score)
    {
        if (index >= 0 && index < kBarrierCount)
            m_barriers[index] = score;
    }
    int32_t GetBarrier(int32_t index) const { return index >= 0 && index < kBarrierCount ? m_barriers[index] : -1; }
    int64_t GetScore() const { return m_score; }
    void AddScore(int64_t amount) { m_score += amount; }

private:
    int32_t m_barriers[kBarrierCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int64_t m_score = 0;
};

// The currency collected in the level; read and changed under its lock.
class KyCurrencyTrackerComponent : public KyPlaceholderComponent
{
public:
    static constexpr const char* kTypeName = "currencytracker";
    explicit KyCurrencyTrackerComponent(int32_t priority = 0) : KyPlaceholderComponent(priority) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int64_t GetCurrency() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_currency;
    }
    void AddCurrency(int64_t amount)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_currency += amount;
    }

private:
    mutable std::mutex m_lock;
    int64_t m_currency = 0;
};

KY_PLACEHOLDER_COMPONENT(KyEnemyGuideExistTrackerComponent, KyPlaceholderComponent, "enemyguideexisttracker", 0);
KY_PLACEHOLDER_COMPONENT(KyReminderUtilityComponent, KyPlaceholderComponent, "reminderutility", 0);
