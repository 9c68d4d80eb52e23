#pragma once

#include <cstdint>

#include "engine/core/KyRandomRange.h"
#include "engine/entity/KyComponentBase.h"

// The AI of a harmless kid ("kidai"): it stands for a random time, hops one
// unit to the right with a random apex, then walks for the rest of its life,
// turning back at every wall, and despawns when it is far from the players'
// group. It steers only by control messages to its own entity, and only the
// peer that decides for the entity runs it.
class KyKidAiComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "kidai";

    enum eState : int32_t
    {
        kStateNotStarted = -1,
        kStateWait = 0,
        kStateWalk = 1,
        kStateJump = 2,
    };

    explicit KyKidAiComponent(int32_t priority = 0);
    ~KyKidAiComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    int32_t GetState() const { return m_state; }
    float GetTimer() const { return m_timer; }
    bool IsWalkingLeft() const { return m_walkingLeft; }
    bool IsDespawnRequested() const { return m_despawnRequested; }
    float GetJumpTargetX() const { return m_jumpTargetX; }
    float GetJumpTargetY() const { return m_jumpTargetY; }

private:
    void GotoWaitState();
    void GotoJumpState();
    void SendMove(int32_t direction);

    int32_t m_state = kStateNotStarted;
    float m_timer = 0.0f;
    bool m_despawnEnabled = true;
    bool m_despawnRequested = false;
    bool m_walkingLeft = false;
    float m_jumpTargetX = 0.0f;
    float m_jumpTargetY = 0.0f;
    KyRandomRange m_idleTime;
    KyRandomRange m_jumpHeight;
    float m_maxRelativeJumpHeight = 10.0f;
    float m_despawnDistance = -1.0f;
    bool m_subscribed = false;
};
