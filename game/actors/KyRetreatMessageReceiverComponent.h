#pragma once

#include <atomic>
#include <cstdint>

#include "engine/entity/KyComponentBase.h"

// Makes an enemy able to retreat ("retreatreceiver"): decides whether a
// "RequestRetreat" applies to it (an ambusher obeys only the ambusher rule and
// unconditional requests), turns the start of a retreat into "CommandRetreat"
// for its AI and, while it retreats, asks for its despawn with the reason
// distance once it is beyond the view's sides. Game thread.
class KyRetreatMessageReceiverComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "retreatreceiver";

    explicit KyRetreatMessageReceiverComponent(int32_t priority = 0);
    ~KyRetreatMessageReceiverComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // The base attributes, then "handledespawn" and "despawnoffscreendistbuffer".
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    bool IsInRetreat() const { return m_inRetreat.load(); }
    bool GetHandleDespawn() const { return m_handleDespawn; }
    float GetDespawnDistanceBuffer() const { return m_despawnDistanceBuffer; }

private:
    int32_t HandleRequestRetreat(KyEntityMessage& message);
    int32_t CheckOffScreen(bool paused);

    bool m_handleDespawn = true;
    float m_despawnDistanceBuffer = 2.0f;
    std::atomic<bool> m_inRetreat{false};
    std::atomic<bool> m_allowedToRetreat{true};
    std::atomic<bool> m_blockedByShieldBattery{false};
    bool m_despawnRequested = false;
    bool m_subscribed = false;
};
