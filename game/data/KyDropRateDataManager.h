#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

struct KyCoinGeneratorData
{
    int32_t countMin = 0;
    int32_t countMax = 0;
    float durationMin = 0.0f;
    float durationMax = 0.0f;
};

struct KySpecialLootChance
{
    int32_t deltaTier = 0;
    float chance = 0.0f;
};

struct KyDropItemWeight
{
    KyStringFixed<64> type;
    float weight = 0.0f;
    int32_t itemKind = -1;
};

struct KyDropPowerupWeight
{
    KyStringFixed<64> id;
    float weight = 0.0f;
};

// What drops on one drop event and with which chances (percentages, one per
// successive drop) and relative weights.
struct KyDropRateData
{
    int32_t event = -1;
    uint32_t eventId = 0xFFFFFFFFu;
    KyStringFixed<64> eventName;
    bool applyDirectlyToProfiles = false;
    std::vector<float> additionalHearts;
    std::vector<KySpecialLootChance> additionalSpecialLoot;
    float additionalCoinsChance = 0.0f;
    KyCoinGeneratorData additionalCoinsGenerator;
    float additionalJuiceChance = -1.0f;
    float fullChanceAdjust = 0.0f;
    float emptyChanceAdjust = 0.0f;
    int32_t juiceCountMin = 0;
    int32_t juiceCountMax = 0;
    float additionalMothershipCoinsChance = -1.0f;
    int32_t mothershipCoinsCountMin = 0;
    int32_t mothershipCoinsCountMax = 0;
    bool autoVacuumOnExtract = false;
    KyStringFixed<64> mothershipCoinEntity;
    float lootWeight = 0.0f;
    float specialLootWeight = 0.0f;
    float powerupWeight = 0.0f;
    float heartWeight = 0.0f;
    float coinWeight = 0.0f;
    float coinGeneratorWeight = 0.0f;
    KyCoinGeneratorData coinGenerator;
    std::vector<float> chances;
    std::vector<KyDropItemWeight> lootItemWeights;
    std::vector<KyDropPowerupWeight> powerupWeights;
};

// Replaces parts of a drop rate for one occurrence (index) of an event; a
// negative chance or weight is not overridden.
struct KyDropRateOverrideData
{
    int32_t event = -1;
    uint32_t eventId = 0xFFFFFFFFu;
    KyStringFixed<64> eventName;
    int32_t index = 1;
    float chance = -1.0f;
    float lootWeight = -1.0f;
    float specialLootWeight = -1.0f;
    float powerupWeight = -1.0f;
    float heartWeight = -1.0f;
    float coinWeight = -1.0f;
    float coinGeneratorWeight = -1.0f;
    KyCoinGeneratorData coinGenerator;
    int32_t rollCount = 1;
};

struct KyLevelStartSpawnData
{
    int32_t event = -1;
    float minDistance = 0.0f;
    std::vector<float> chances;
};

struct KyLevelStartTemplateData
{
    KyStringFixed<64> name;
    uint32_t nameId = 0xFFFFFFFFu;
    std::vector<KyLevelStartSpawnData> spawns;
};

// Drop rates, their overrides and the level-start templates. Filled at
// start-up on the loader thread. No lock.
class KyDropRateDataManager
{
public:
    // Refuses (false, logged) an event id already held; kept sorted by event id.
    bool AddDropRateData(const KyDropRateData& data);
    // Refuses (false, logged) an event id and index already held; kept
    // sorted by event id.
    bool AddDropRateOverrideData(const KyDropRateOverrideData& data);
    // Appends; no duplicate check.
    bool AddLevelStartTemplate(const KyLevelStartTemplateData& data);
    // Destroys the tables, the overrides and the templates.
    void Clear();

    // The first table of the drop event number; null when none has it.
    const KyDropRateData* FindDropRateData(int32_t event) const;
    const KyDropRateOverrideData* FindDropRateOverride(uint32_t eventId, int32_t index) const;
    const KyLevelStartTemplateData* FindLevelStartTemplate(uint32_t nameId) const;

    const std::vector<KyDropRateData>& GetDropRates() const { return m_rates; }
    const std::vector<KyDropRateOverrideData>& GetOverrides() const { return m_overrides; }
    const std::vector<KyLevelStartTemplateData>& GetLevelStartTemplates() const { return m_templates; }

    void SetLoading(uint8_t loading) { m_loading = loading; }
    uint8_t IsLoading() const { return m_loading; }

private:
    std::vector<KyDropRateData> m_rates;
    std::vector<KyDropRateOverrideData> m_overrides;
    std::vector<KyLevelStartTemplateData> m_templates;
    uint8_t m_loading = 1;
};
