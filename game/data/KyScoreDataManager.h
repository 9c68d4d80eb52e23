#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

// The points of one score event and how it counts.
struct KyScoreEventData
{
    int32_t value = 0;
    bool unlockBarrier = false;
    bool applyMultiplier = false;
};

// How the score multiplier decays, pauses and builds up from kills and damage.
struct KyScoreMultiplierData
{
    float delayTime = 0.0f;
    float decayTime = 0.0f;
    int32_t decayAmount = 0;
    float pauseReload = 0.0f;
    float pauseObjective = 0.0f;
    int32_t killStart = 0;
    int32_t killRefresh = 0;
    int32_t killIncrement = 0;
    float killDelay = 0.0f;
    float killTime = 0.0f;
    float damageStart = 0.0f;
    float damageRefresh = 0.0f;
    float damageIncrement = 0.0f;
    float damageDelay = 0.0f;
    float damageTime = 0.0f;
};

// The score events by type hash and the multiplier settings. Filled at
// start-up; read-only afterwards. No lock.
class KyScoreDataManager
{
public:
    // Removes the events; the multiplier settings stay.
    void Clear() { m_events.clear(); }
    // A second event of a type hash is logged and the first one stays.
    void AddScoreEvent(uint32_t typeHash, int32_t value, bool unlockBarrier, bool applyMultiplier);
    void SetMultiplierData(const KyScoreMultiplierData& data) { m_multiplier = data; }
    // Null when no event has the type hash.
    const KyScoreEventData* FindScoreEvent(uint32_t typeHash) const;
    size_t GetScoreEventCount() const { return m_events.size(); }
    const KyScoreMultiplierData& GetMultiplierData() const { return m_multiplier; }

private:
    std::map<uint32_t, KyScoreEventData> m_events;
    KyScoreMultiplierData m_multiplier;
};
