#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/KyRandomStream.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/bosses/KyBossReplayWatch.h"

class KyWaspStateMachineComponent;
struct KyWaspBounceAttackData;

// The WASP's brain ("waspai"). It keeps a player as target and hands the
// target to the state machine every frame on every machine. On the machine
// with authority over the boss it waits its idle time, has the boss-common
// component choose an attack by weight, starts it with a request to the
// state machine and publishes each decision as a command event; the other
// machines replay the commands into their copy of the state machine and
// decide nothing. Its snapshot carries the target and the state machine's
// sync state.
class KyWaspAiComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "waspai";
    // The generic attacks by index: what "BossCommon.ChooseAttack" names and
    // what KyWaspStateMachineComponent::DetermineAttackRequestFromName takes.
    static constexpr const char* kGenericAttacks[6] = {"lowgun", "machinegun", "machinegun2",
                                                       "missilegun", "spin", "miniwasp"};
    static constexpr uint32_t kUnknownAttack = 6;
    enum eEvent : uint8_t
    {
        kEventGeneric = 0,
        kEventBounce = 1,
        kEventDash = 2,
        kEventSync = 3,
        kEventRetreat = 4,
    };
    enum eAiState : uint32_t
    {
        kWaiting = 0,
        kAttacking = 1,
        kRetreating = 2,
    };
    static constexpr float kRetreatRepeat = 0.1875f;

    KyWaspAiComponent();
    ~KyWaspAiComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // The index of a chosen attack's name hash; kUnknownAttack (logged) for
    // any other name.
    static uint32_t GenericAttackIndex(uint32_t nameHash);
    // Applies one command of the deciding machine (kind byte first); false for
    // a command refused (too short, or a peer's value out of range).
    bool ApplyEvent(const uint8_t* data, size_t size);
    // The bounce event's payload for the plan: its size, 0 when it does not fit.
    static size_t WriteBounceEvent(const KyWaspBounceAttackData& data, uint8_t* out, size_t capacity);

    uint32_t GetAiState() const { return m_aiState; }
    float GetTimer() const { return m_timer; }
    uint32_t GetTargetKeeps() const { return m_targetKeeps; }
    const KyEntityHandle& GetTarget() const { return m_target; }
    void SetTarget(const KyEntityHandle& target) { m_target = target; }
    bool IsTargetLeft() const { return m_targetIsLeft; }
    const Math::KyVector2& GetTargetPosition() const { return m_targetPosition; }
    KyWaspStateMachineComponent* GetMachine() const { return m_machine; }
    uint32_t GetEventsSent() const { return m_eventsSent; }
    // Told of each event as this machine publishes it or plays it back: its
    // kind and, for the kinds with one, its first byte (-1 otherwise).
    KyBossReplayWatch& GetReplayWatch() { return m_replayWatch; }

    // Step 1 of the frame, on every machine (from "PostTick").
    void UpdateTarget();
    void UpdateBehaviour(float dt);
    void ChooseAttack();
    void RequestRetreat();

private:
    static void OnStateMachineSync(KyWaspAiComponent* self, uint8_t value, float height);
    bool IsAuthority() const;
    bool IsRetreatEnabled();
    void Publish(const uint8_t* payload, size_t size);
    void RequestDashAttack();
    void RequestBounceAttack();
    void PlayRemoteEvents();
    bool ApplyCommand(const uint8_t* data, size_t size);
    static int32_t WatchDetail(const uint8_t* data, size_t size);

    uint32_t m_aiState = kWaiting;
    float m_timer = 1.0f;
    uint32_t m_nextEventFrame = 0;
    uint32_t m_targetKeeps = 0;
    KyEntityHandle m_target;
    Math::KyVector2 m_targetPosition;
    Math::KyVector2 m_targetVelocity;
    bool m_targetIsLeft = true;
    KyWaspStateMachineComponent* m_machine = nullptr;
    bool m_subscribed = false;
    uint32_t m_eventsSent = 0;
    KyRandomStream m_random;
    KyBossReplayWatch m_replayWatch;
};
