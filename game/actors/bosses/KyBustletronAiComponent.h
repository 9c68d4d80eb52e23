#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/bosses/KyBossPacedPlayback.h"

class KyBustletronStateMachineComponent;

// The Bustletron's decisions ("bustletronai"): on the machine with authority
// over the boss it picks a target, keeps its distance in pursuit, asks the
// boss common component for an attack and starts it (spin top, a gun attack
// in gun mode, a dash) through its state machine's requests, publishing each
// decision as an event that the other machines play back into their own state
// machines. It also carries the boss's snapshot (the driving body's position).
class KyBustletronAiComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "bustletronai";

    enum eMode : int32_t
    {
        kModeStart = 0,
        kModePursuit = 1,
        kModeRetreat = 2,
        kModeSpinTop = 3,
        kModeGunMode = 4,
        kModeDash = 5
    };
    // Event codes: the first byte of each event.
    enum eEvent : uint8_t
    {
        kEventFacing = 1,
        kEventMove = 2,
        kEventRetreat = 3,
        kEventSpinTop = 4,
        kEventGunMode = 5,
        kEventSpinTopDirection = 6,
        kEventDash = 7
    };
    // A tunable range: a roll is uniform in [base, base + spread].
    struct Range
    {
        float base = 0.0f;
        float spread = 0.0f;
    };
    struct Tunables
    {
        Range pursuitTime{0.0f, 1.0f};
        Range pursuitCheckTime{0.0f, 1.0f};
        Range pursuitRange{2.0f, 2.0f};
        Range spinTopCount{2.0f, 0.0f};
        Range spinTopRaiseTime{0.5f, 0.0f};
        Range gunModeTime{4.5f, 1.5f};
        Range gunModeCheckTime{1.0f, 0.5f};
        Range gunModeRange{1.0f, 1.0f};
    };
    struct MoveCommand
    {
        uint8_t move = 0;
        uint8_t facing = 0;
        bool operator==(const MoveCommand&) const = default;
    };
    // The most segments a spin top counts, and its raise times in 1/256 s.
    static constexpr int32_t kMaxSpinTopCount = 255;

    KyBustletronAiComponent();
    ~KyBustletronAiComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS

    void Tick(float dt) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // Distance keeping: a target dx to the side with the near and far
    // distances; a target within 1/8 unit is level (move 0, the facing kept).
    static MoveCommand MoveFor(float dx, bool haveTarget, float nearDistance, float farDistance, uint8_t facing);
    // The spin top's count from a draw: base + draw mod (spread + 1), 0-255.
    static int32_t SpinTopCount(const Range& range, uint32_t draw);
    // The integer range as read: both ends rounded half away from zero.
    static Range IntegerRange(float first, float second);
    // A raise time as it travels: whole 1/256 s, clamped to 16 bits.
    static int16_t QuantiseRaiseTime(float seconds);

    void ChooseNextAttack();
    void SetPursuitState();
    void UpdatePursuitState(float dt);
    void SetGunModeState(KyHash gunAttack);
    void UpdateGunModeState(float dt);
    void SetSpinTopState();
    void SetDashState();
    void SetRetreatState();
    MoveCommand GetMoveCommand(float nearDistance, float farDistance) const;
    uint8_t GetTargetSide() const;
    // Applies one received event; false when it is refused.
    bool ApplyEvent(const uint8_t* data, size_t size);

    int32_t GetMode() const { return m_mode; }
    const Tunables& GetTunables() const { return m_tunables; }
    KyBustletronStateMachineComponent* GetMachine() const { return m_machine; }

private:
    static void OnStateMachineEvent(void* self, uint8_t value);
    bool MustRetreat();
    float Roll(const Range& range) const;
    float TargetDx() const;
    void Publish(const uint8_t* payload, size_t size);
    void PlayRemoteEvents();
    void ReadTunables();
    void SetTimers(int32_t mode, float decision, float check);

    KyBustletronStateMachineComponent* m_machine = nullptr;
    int32_t m_mode = kModeStart;
    float m_decisionTimer = 0.0f;
    float m_checkTimer = 0.0f;
    KyEntityHandle m_target;
    KyHash m_gunAttack;
    KyBossPacedPlayback m_playback;
    Tunables m_tunables;
};
