#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

// Draws its pickup to the nearest player within range ("vacuumtarget"):
// after a start delay it searches four times a second; with a target it
// lets the pickup pass through the world and steers the body towards the
// player faster the longer it seeks, and on arrival sends its own entity a
// "Trigger" so that the pickup's collection runs as for a touch. Each
// machine runs its own copy; nothing is replicated.
class KyVacuumTargetComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "vacuumtarget";
    static constexpr float kSearchInterval = 0.25f;
    static constexpr float kExtractRange = 400.0f;
    static constexpr float kSeekTimeCap = 48.0f;

    // A test another component of the entity installs: may this player be
    // drawn to?
    using ConditionFunction = bool (*)(void* object, const KyEntityHandle& player);

    explicit KyVacuumTargetComponent(int32_t priority = 0) : KyComponentBase(priority) {}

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

    void SetCondition(void* object, ConditionFunction function)
    {
        m_conditionObject = object;
        m_conditionFunction = function;
    }

    // The search for the nearest acceptable player within range; true when
    // one became the target.
    bool SearchForTarget();

    const KyEntityHandle& GetTarget() const { return m_target; }
    float GetRangeSq() const { return m_rangeSq; }
    float GetRangeOverrideSq() const { return m_rangeOverrideSq; }
    float GetSearchTimer() const { return m_searchTimer; }
    float GetSeekTime() const { return m_seekTime; }
    // The seek time's cap for a speed scale.
    static float SeekTimeCap(float speedScale);

private:
    bool IsAcceptable(const KyEntityHandle& player) const;
    void Seek(float dt);
    void SetWorldCollision(bool on);

    void* m_conditionObject = nullptr;
    ConditionFunction m_conditionFunction = nullptr;
    float m_rangeSq = 4.0f;
    float m_delay = -1.0f;
    float m_speedScale = 1.0f;
    float m_minSpeed = 0.0f;
    bool m_requireLive = true;
    bool m_hasSeekVelocity = false;
    Math::KyVector2 m_seekVelocityMin{0.0f, 0.0f};
    Math::KyVector2 m_seekVelocityMax{0.0f, 0.0f};
    KyEntityHandle m_target;
    float m_searchTimer = 0.0f;
    float m_seekTime = 0.0f;
    float m_rangeOverrideSq = -1.0f;
    float m_startTime = 0.0f;
    bool m_hasOwnTouchVolume = false;
};
