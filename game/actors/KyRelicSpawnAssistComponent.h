#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

// On the helper that a player's "spawnassist" relic ability brings in
// ("relicspawnassist"): links the helper to that player's relic container,
// keeps it while the container still points at it, then lets it flee and
// removes it. A helper that no player ever claims is removed when its
// connecting window ends, quietly.
class KyRelicSpawnAssistComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "relicspawnassist";
    static constexpr float kConnectWindow = 3.0f;
    static constexpr float kFixedAssistTime = 3.0f;
    static constexpr float kFixedDespawnTime = 1.5f;

    enum ePhase : int32_t
    {
        kPhaseConnecting = 0,
        kPhaseAssisting = 1,
        kPhaseRetreating = 2,
        kPhaseDone = 3,
    };

    explicit KyRelicSpawnAssistComponent(int32_t priority = 0);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    bool HasCreationData() const override { return true; }
    // Creation data only (mode 2): the linked player's network id.
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    void Update(float dt);

    int32_t GetPhase() const { return m_phase; }
    float GetTimer() const { return m_timer; }
    float GetTimeUntilRetreat() const { return m_timeUntilRetreat; }
    float GetTimeUntilDespawn() const { return m_timeUntilDespawn; }
    const KyStringFixed<64>& GetDespawnParticle() const { return m_despawnParticle; }
    const KyEntityHandle& GetLink() const { return m_link; }

private:
    bool HasAuthority() const;
    void Finish();

    KyEntityHandle m_link;
    int32_t m_phase = kPhaseConnecting;
    float m_timer = kConnectWindow;
    float m_timeUntilRetreat = 0.0f;
    float m_timeUntilDespawn = 0.0f;
    KyStringFixed<64> m_despawnParticle;
    bool m_subscribed = false;
};
