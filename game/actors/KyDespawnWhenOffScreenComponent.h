#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"

// Removes an entity that has stayed beyond the sides of the view for a set
// time ("despawnwhenoffscreen"). The check starts armed, is armed by
// "EnableOffScreenCheck", or arms itself once the players' first fall into
// the level has ended. When the time is up the entity is destroyed, or, with
// a despawn reason, asked to despawn so that its common component reports why.
class KyDespawnWhenOffScreenComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "despawnwhenoffscreen";

    explicit KyDespawnWhenOffScreenComponent(int32_t priority = 0);
    ~KyDespawnWhenOffScreenComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // The base attributes, then "initiallyenabled", "enableafterplayerlands",
    // "timeoffscreen" and "despawnreason" ("death", "distance", "custom").
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    bool IsEnabled() const { return m_enabled; }
    float GetTimer() const { return m_timer; }
    float GetTimeOffScreen() const { return m_timeOffScreen; }
    uint32_t GetDespawnMessage() const { return m_despawnMessage; }

private:
    bool IsOffScreen();
    void Despawn();
    int32_t HandlePostTick(float dt, bool paused);

    bool m_enabled = false;
    bool m_enableAfterPlayerLands = false;
    uint32_t m_despawnMessage = 0xFFFFFFFFu;
    float m_timeOffScreen = 0.0f;
    float m_timer = 0.0f;
    bool m_subscribed = false;
};
