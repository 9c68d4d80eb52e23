#pragma once

#include <cstdint>
#include <vector>

#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

// A platform the players must stand on for a while ("continueplatform").
// While it waits it keeps a compass marker on itself; once at least one player
// has stood on it for the stand time it tells its subscribers
// "ContinuePlatformTriggered", and on the next tick its entity goes.
class KyContinuePlatformComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "continueplatform";
    static constexpr float kInitialTimer = 3.0f;

    explicit KyContinuePlatformComponent(int32_t priority = 0);
    ~KyContinuePlatformComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    float GetStandTime() const { return m_standTime; }
    float GetTimer() const { return m_timer; }
    const std::vector<KyEntityHandle>& GetStandingPlayers() const { return m_standing; }
    bool IsTriggered() const { return m_triggered; }
    bool IsDone() const { return m_done; }

private:
    int32_t OnTrigger(const KyEntityMessage& message);
    int32_t OnPostTick(float dt, bool paused);
    void BroadcastCompass(bool active);

    float m_standTime = 0.0f;
    float m_timer = kInitialTimer;
    std::vector<KyEntityHandle> m_standing;
    bool m_triggered = false;
    bool m_done = false;
};
