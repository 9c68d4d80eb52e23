#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "game/actors/robots/KyFlyBotAiComponent.h"

class KyKeyBotStateMachineComponent;

// The key bot's brain ("keybotai"): the fly bot's brain (target choice,
// range, re-aim, retreat, fuse, death bomb, entrance speed, prediction on the
// other peers) without its shots, with a ground target point that story
// actions set ("OverrideTargetGroundXPosition": the players' mean x plus an
// offset, on the ground there), and with ricochet stuns: a hit the health
// component applied or a deflected shot asks the body for a stun, and the
// granted stun and the camera-edge bounces reach the other peers as events
// 4 and 5. Its fuse's lighting and its detonation (the fly bot's events 4
// and 5) travel as events 6 and 7, so the other peers' copies light the fuse
// and blow up with it. An objective-related key bot answers the checkpoint
// wall's "CollectObjectiveRelatedEnemies".
class KyKeyBotAiComponent : public KyFlyBotAiComponent
{
public:
    static constexpr const char* kTypeName = "keybotai";
    enum eKeyBotEvent : uint8_t
    {
        kEventRicochet = 4,
        kEventBounce = 5,
        kEventKeyFuseLit = 6,
        kEventKeyDetonation = 7,
    };

    KyKeyBotAiComponent();
    ~KyKeyBotAiComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Asks the body for a stun along the direction; a granted one marks the
    // bot stunned and, on the authority peer, is sent to the other peers.
    void RequestRicochetStun(const Math::KyVector2& direction, float amount);
    // Aims at the players' mean x plus the offset, on the ground below it
    // (the players' mean y where no ground is found), raised by the y offset.
    void OverrideTargetGroundXPosition(float xOffset, float yOffset);

    // The ricochet and bounce events of one batch from the authority peer;
    // values that are not finite or not sane are dropped.
    struct KeyEventBatch
    {
        EventBatch flight;
        bool ricochet = false;
        Math::KyVector2 direction;
        float amount = 0.0f;
        bool bounce = false;
        Math::KyVector2 velocity;
        void Read(const uint8_t* data, size_t size);
    };
    void ApplyKeyEvents(const KeyEventBatch& batch);

    bool IsRicochetStunned() const { return m_ricochetStunned; }
    bool IsObjectiveRelated() const { return m_objectiveRelated; }
    bool IsAllowedToAttack() const { return m_allowedToAttack; }
    const Math::KyVector2& GetTargetPoint() const { return m_point; }
    KyKeyBotStateMachineComponent* GetKeyBotMachine() const;

protected:
    void SendNetworkEvents() override;
    void ReceiveNetworkEvents() override;

private:
    void SubscribeObjective(bool on);

    bool m_allowedToAttack = true;
    bool m_ricochetStunned = false;
    bool m_objectiveSubscribed = false;
    uint8_t m_keyEvents = 0;  // bit 0 ricochet, bit 1 bounce
    Math::KyVector2 m_eventVector;
    float m_eventAmount = 0.0f;
};
