#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"

// Shoves its entity along each hit that hurts it ("slideonhit"): the hit's push
// vector scaled by its damage (clamped to 1/64..8) and "pushhorizontal", the
// vertical part capped at "pushvertical" when that is set. Character bodies
// take it as push velocity, other bodies as an impulse.
class KySlideOnHitComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "slideonhit";
    static constexpr float kMinDamageScale = 0.015625f;
    static constexpr float kMaxDamageScale = 8.0f;

    explicit KySlideOnHitComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    bool WriteXml(tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;

    float GetPushHorizontal() const { return m_pushHorizontal; }
    float GetPushVertical() const { return m_pushVertical; }

private:
    void Push(const Math::KyVector2& direction, float damage);

    float m_pushHorizontal = 0.0f;
    float m_pushVertical = 0.0f;
};

// Shows wear ("visibledamagestate"): every nested clip named "healthstate" in
// the entity's graphic stands on the frame that matches the fraction of health
// lost, updated every "PostTick"; a boss can hold it at a chosen fraction.
class KyVisibleDamageStateComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "visibledamagestate";

    explicit KyVisibleDamageStateComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // The frame (1..frames) that shows the fraction of health lost.
    static uint16_t FrameForLoss(uint16_t frames, float lost);
    float GetForcedFraction() const { return m_forcedFraction; }
    void UpdateWear();

private:
    float m_forcedFraction = -1.0f;
    bool m_subscribed = false;
};
