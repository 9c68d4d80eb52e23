#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyRandomRange.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "game/actors/KyEnemyStateMachineComponent.h"
#include "engine/media/KySoundTypes.h"

class KyComponentCollision;
class KyGraphicComponent;

// The spider bot's body ("spiderbotstatemachine"): the tuning, the running
// speed of each tick (normal, entrance, a burst falling off, a hit penalty),
// the run and jump sounds, the pickup glows, and three states ("SpawnState",
// "RunState", "JumpState") that run it along the floor on its side and jump
// it. Its AI (KySpiderbotAiComponent) decides which side, when to burst and
// when to jump.
class KySpiderbotStateMachineComponent : public KyEnemyStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "spiderbotstatemachine";
    static constexpr float kFrameTime = 0.033333335f;
    using LandingListener = void (*)(void* object);

    class StateBase;
    class StateSpawn;
    class StateRun;
    class StateJump;

    KySpiderbotStateMachineComponent();
    ~KySpiderbotStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    // Takes over the template's settings (Clone).
    void CopySettings(const KySpiderbotStateMachineComponent& from);

    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION

    void ChangeState(const char* name);
    void SetRunSide(uint8_t side) { m_side = side; }
    uint8_t GetRunSide() const { return m_side; }
    void SetJumpVelocity(float velocity);
    void StartBurst() { m_burstLeft = m_burstDuration; }
    void StartHitPenalty() { m_hitPenaltyLeft = m_hitPenaltyDuration; }
    float GetBurstRange() const { return m_burstRange; }
    float GetHitPenaltyDuration() const { return m_hitPenaltyDuration; }
    const KyRandomRange& GetJumpVelocityRange() const { return m_jumpVelocity; }
    const KyRandomRange& GetJumpIntervalRange() const { return m_jumpInterval; }
    void BeginEntrance();
    void SetTriggerEnabled(bool enabled);
    void SetEntrance(bool entrance) { m_entrance = entrance; }
    void RequestRunSound() { m_startRunSound = true; }
    void RequestStopRunSound() { m_stopRunSound = true; }
    void AddLandingListener(void* object, LandingListener listener);
    void CallLandingListeners();

    float GetSpeed() const { return m_speed; }
    float GetTriggerDelayLeft() const { return m_triggerDelayLeft; }
    KyComponentCollision* GetCollision() const { return m_collision; }
    KyGraphicComponent* GetGraphic() const { return m_graphic; }
    const KyStringFixed<64>& GetLandCue() const { return m_landCue; }
    KySoundPlayHandle& GetJumpSoundHandle() { return m_jumpSoundHandle; }
    const KyStringFixed<64>& GetJumpSound() const { return m_jumpSound; }

private:
    void PostTickSteps();

    std::vector<std::pair<void*, LandingListener>> m_landingListeners;
    KyComponentCollision* m_collision = nullptr;
    KyGraphicComponent* m_graphic = nullptr;
    float m_normalSpeed = 1.5f;
    float m_burstRange = 3.5f;
    float m_burstInitialSpeed = 7.0f;
    float m_burstFinalSpeed = 2.5f;
    float m_burstDuration = 6.0f;
    KyRandomRange m_jumpVelocity{16.0f, 16.0f};
    float m_hitSpeedPenalty = 0.4f;
    float m_hitPenaltyDuration = 1.0f;
    float m_entranceSpeed = 1.5f;
    float m_entranceTriggerDelay = 1.0f;
    KyStringFixed<64> m_runSound;
    KyStringFixed<64> m_jumpSound;
    KyStringFixed<64> m_landCue;
    KyRandomRange m_jumpInterval{6.0f, 4.0f};
    uint8_t m_side = 0;
    float m_speed = 0.0f;
    float m_burstLeft = 0.0f;
    float m_hitPenaltyLeft = 0.0f;
    float m_triggerDelayLeft = 0.0f;
    bool m_startRunSound = false;
    bool m_stopRunSound = false;
    bool m_entrance = false;
    KySoundPlayHandle m_runSoundHandle;
    KySoundPlayHandle m_jumpSoundHandle;
};

// The spider bot's brain ("spiderbotai"). On the authority peer it runs the
// bot towards the side with fewer players, bursts away from a player who
// comes close, jumps when stuck or when its jump timer runs out, and slows
// it for a while after a hit; the other peers replay its decisions as small
// events (a state's name hash, a jump's velocity, a burst, a hit penalty) and
// read its side and entrance from its snapshot.
class KySpiderbotAiComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "spiderbotai";
    static constexpr float kEntranceTime = 8.0f;
    static constexpr float kStuckDistance = 0.00625f;
    static constexpr float kStuckTime = 0.25f;
    enum eEvent : uint8_t
    {
        kEventState = 0,
        kEventJump = 1,
        kEventBurst = 2,
        kEventHitPenalty = 3,
    };

    KySpiderbotAiComponent();
    ~KySpiderbotAiComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS

    KY_ENEMY_COMPONENT_OVERRIDES
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // The side away from the players: 1 (towards -x) when more players are
    // to the right, else 2 (a tie runs towards +x).
    static uint8_t SideAwayFrom(int32_t right, int32_t left) { return right > left ? 1 : 2; }
    // Players counted right and left of x across the level's wrap, and the
    // nearest one's distance (the largest float without a level or players).
    static void CountPlayersBySide(float x, const float* playerXs, int32_t count, float rangeMin, float rangeMax,
                                   bool hasRange, int32_t& right, int32_t& left, float& nearest);
    bool HasStateMachine() const { return m_machine != nullptr; }
    uint8_t GetSide() const { return m_side; }
    float GetEntranceTimeLeft() const { return m_entranceLeft; }
    float GetJumpTimer() const { return m_jumpTimer; }
    void BeginJump();
    void ChangeStateAndReplicate(const char* name, bool replicate);
    // Applies one replayed event (a KyComponentNetEvents apply function).
    static void ApplyEvent(void* component, const uint8_t* data, size_t size);

private:
    void TickLocal(float dt);
    void TickEntrance(bool checkCamera, float dt);
    void EndEntrance();
    void StartEntrance(uint8_t side);
    void SetSide(uint8_t side);
    void SendEvent(const uint8_t* body, size_t size);
    bool HasLocalAuthority() const;
    static void OnLanded(void* object);

    KySpiderbotStateMachineComponent* m_machine = nullptr;
    float m_entranceThreshold = 0.0f;
    Math::KyVector2 m_lastPosition;
    uint32_t m_nextEventFrame = 0;
    float m_stuckTime = 0.0f;
    float m_jumpTimer = 0.0f;
    float m_sinceHurt = 0.0f;
    float m_entranceLeft = 0.0f;
    uint8_t m_entranceSide = 0;
    bool m_hurt = false;
    uint8_t m_side = 0;
    bool m_subscribed = false;
    KyBounds2D m_camera;
};
