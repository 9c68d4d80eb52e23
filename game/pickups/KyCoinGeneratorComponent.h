#pragma once

#include <cstdint>

#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"

// Emits a run of coins around the camera over a duration ("coingenerator"):
// the item creator (or a reward dispenser on the same entity) starts a run
// with default count and duration ranges; the machine with authority draws
// the count and spawns the coins through deferred spawn requests; the copies
// follow through snapshots.
class KyCoinGeneratorComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "coingenerator";

    struct Defaults
    {
        int32_t minCount = -1;
        int32_t maxCount = -1;
        float minDuration = 0.0f;
        float maxDuration = 0.0f;
    };

    explicit KyCoinGeneratorComponent(int32_t priority = 0);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    bool HasCreationData() const override { return true; }
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // Begins a run: draws the count and the duration and sets the interval.
    void Start(const Defaults& defaults);

    // Coins per spawned entity for a total: 9 above 400, 5 above 200, else 1.
    static uint32_t CoinsPerSpawnFor(uint32_t total);
    // Seconds truncated to 1/256 and clamped to a signed 16-bit count of them.
    static float Quantise(float seconds);

    uint32_t GetTotalCoins() const { return m_totalCoins; }
    uint32_t GetEmittedCoins() const { return m_emittedCoins; }
    uint32_t GetCoinsPerSpawn() const { return m_coinsPerSpawn; }
    float GetInterval() const { return m_interval; }
    float GetTimer() const { return m_timer; }
    bool IsGenerationActive() const { return m_active; }
    KyRandNumGenerator<KyRandomSeed>& GetRandom() { return m_random; }

private:
    void Emit();

    uint32_t m_totalCoins = 0;
    uint32_t m_emittedCoins = 0;
    uint32_t m_coinsPerSpawn = 1;
    int32_t m_minCount = -1;
    int32_t m_maxCount = -1;
    float m_minDuration = -1.0f;
    float m_maxDuration = -1.0f;
    KyStringFixed<64> m_spawnClipName;
    float m_interval = 0.0f;
    float m_timer = 0.0f;
    KyRandNumGenerator<KyRandomSeed> m_random;
    Defaults m_defaults;
    bool m_active = true;
    bool m_autoStart = true;
    bool m_skipFirstDelay = false;
};
