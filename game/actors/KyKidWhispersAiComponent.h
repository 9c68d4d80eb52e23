#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"

// The scripted kid of the lockbox level ("kidwhispersai"): it waits, walks
// right, and once it touches the level entity "trigger_exit" keeps walking
// right and jumping with part of its collision mask cleared so that it drops
// out of the level; below the level's bottom edge it asks for its removal.
// Every peer that has it runs it.
class KyKidWhispersAiComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "kidwhispersai";
    static constexpr const char* kExitName = "trigger_exit";

    enum eState : int32_t
    {
        kStateNotStarted = 0,
        kStateWait = 1,
        kStateWalk = 2,
        kStateExit = 3,
    };

    explicit KyKidWhispersAiComponent(int32_t priority = 0);
    ~KyKidWhispersAiComponent() override;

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
    float GetWaitTime() const { return m_waitTime; }
    bool IsCollisionPending() const { return m_collisionPending; }

private:
    void TickExit();

    float m_waitTime = 1.0f;
    int32_t m_state = kStateNotStarted;
    float m_timer = 0.0f;
    bool m_collisionPending = true;
};
