#pragma once

#include <cstdint>
#include <memory>

#include "engine/entity/KyComponentBase.h"

class KyStateStack;
class KyComponentCollision;
namespace KyControlCharacterMessage
{
struct tControlData;
}

// The character the players must protect ("defendcharacterstatemachine"):
// four states ("spawn", "idle", "death", "run") on a state stack; it walks
// left or right when told, stands otherwise, flashes when hurt and is removed
// after its death animation or at the level's end. Its position and state
// reach the other peers in its snapshot.
class KyDefendCharacterStateMachineComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "defendcharacterstatemachine";
    static constexpr const char* const kStateNames[4] = {"spawn", "idle", "death", "run"};

    class StateBase;

    explicit KyDefendCharacterStateMachineComponent(int32_t priority = 0);
    ~KyDefendCharacterStateMachineComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    // Positions that are not numbers are dropped (the state still mirrors).
    bool FromSnapshot(KyInputStream& stream) override;

    const char* GetTopStateName() const;
    float GetHurtFlash() const { return m_hurtFlash; }
    bool IsRemovePending() const { return m_removePending; }

    // --- for the states --------------------------------------------------------------
    KyComponentCollision* GetCollision() const;
    void Move(int32_t direction);
    void ApproachSpeed(float target);
    void Change(const char* name);
    void SetAcceleration(float value) { m_acceleration = value; }
    float GetIdleAccel() const { return m_idleAccel; }
    float GetRunAccel() const { return m_runAccel; }
    void SetRemovePending() { m_removePending = true; }

private:
    std::unique_ptr<KyStateStack> m_states;
    float m_lastDt = 1.0f / 60.0f;
    float m_acceleration = 60.0f;
    float m_idleAccel = 60.0f;
    float m_runAccel = 60.0f;
    bool m_removePending = false;
    float m_hurtFlash = 0.0f;
    bool m_subscribed = false;
};
