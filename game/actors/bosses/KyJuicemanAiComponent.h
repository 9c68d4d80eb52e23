#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/bosses/KyBossPacedPlayback.h"

class KyJuicemanStateMachineComponent;

// The Juiceman's brain ("juicemanai"). On the machine with authority over
// the boss it keeps the boss at a chosen distance from its target, asks the
// boss common component for an attack when its pursuit time runs out, starts
// the attack on the state machine and retreats when a preview boss may
// leave; every decision goes to the other machines as a component event,
// which they replay on their state machine. Its snapshot carries the
// position, facing and laser sweep values the followers correct toward.
class KyJuicemanAiComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "juicemanai";

    enum eMode : int32_t
    {
        kModeWaiting = 0,
        kModePursuit = 1,
        kModeRetreat = 2,
        kModeDigger = 3,
        kModeDeflect = 4,
        kModeLaser = 5,
        kModeKnockoutFist = 6,
    };
    // Event kinds (first payload byte).
    enum eEvent : uint8_t
    {
        kEventRun = 2,
        kEventRetreat = 3,
        kEventDigger = 4,
        kEventDiggerDirection = 5,
        kEventDeflect = 6,
        kEventLaser = 7,
        kEventSweep = 8,
        kEventKnockoutFist = 9,
    };
    // A digger count travels in six bits, so it never exceeds this.
    static constexpr int32_t kMaxDiggerCount = 63;
    static constexpr int32_t kMaxLaserPasses = 255;
    // Heights and positions travel as signed whole 1/256ths in 32 bits.
    static constexpr float kFixedScale = 256.0f;
    // Within this horizontal distance the target counts as straight above or below.
    static constexpr float kSameColumn = 0.125f;

    // A range {base, spread}.
    using Range = std::pair<float, float>;

    KyJuicemanAiComponent();
    ~KyJuicemanAiComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // --- rules --------------------------------------------------------------------------
    // 0 stay, 1 left, 2 right: the boss keeps its target between near and far
    // (the pursuit range's base and base + spread) horizontally.
    static uint8_t PursuitDirection(float dx, const Range& pursuitRange, bool probeLeft, bool probeRight);
    // 0 within kSameColumn, else the side of the target.
    static uint8_t FacingToward(float dx);
    // An integer roll of a range from the unit draw: base and base + spread
    // rounded half away from zero, then a draw modulo the span.
    static int32_t IntegerRoll(const Range& range, uint32_t maskedDraw);
    // The digger count a roll gives, in the 1-63 that reaches the followers.
    static int32_t ClampDiggerCount(int32_t count);
    // A payload as the followers apply it; false (nothing applied) for an
    // unknown kind or bytes out of range.
    bool ApplyEvent(const uint8_t* data, size_t size);

    int32_t GetMode() const { return m_mode; }
    const KyEntityHandle& GetTarget() const { return m_target; }
    KyJuicemanStateMachineComponent* GetStateMachine() const { return m_machine; }
    int32_t GetExtraJumpCount() const { return m_extraJumps; }
    // Events sent and received, for the game's logs and checks.
    uint32_t GetEventsSent() const { return m_eventsSent; }
    uint32_t GetEventsPlayed() const { return m_eventsPlayed; }

    // Starting an action (authority): each applies its request and publishes it.
    void StartRetreat();
    void StartDigger(bool followsLaser);
    void StartDeflect();
    void StartLaser();
    void StartKnockoutFist();
    void SetPursuit();

private:
    void ReadTunables();
    void UpdatePursuit(float dt);
    void ChooseAttack();
    bool IsRetreatEnabled();
    void Leave();
    uint8_t AttackDirection();
    uint8_t CoinFlipDirection() const;
    uint8_t CurrentPursuitDirection();
    bool JumpProbe(float targetX, float ownY, float reach) const;
    float Roll(const Range& range) const;
    void Publish(const uint8_t* payload, size_t size);
    void Play();
    float OwnerX() const;

    static void OnDiggerDirection(void* self);
    static void OnLaserEnd(void* self);
    static void OnSweep(void* self, uint8_t side, float height);

    KyJuicemanStateMachineComponent* m_machine = nullptr;
    int32_t m_mode = kModeWaiting;
    float m_pursuitTimer = 0.0f;
    float m_checkTimer = 0.0f;
    int32_t m_extraJumps = 0;
    KyEntityHandle m_target;
    KyBossPacedPlayback m_playback;
    Range m_pursuitTime{0.0f, 1.0f};
    Range m_pursuitCheckTime{0.0f, 1.0f};
    Range m_pursuitRange{2.0f, 2.0f};
    Range m_diggerAttackNum{1.0f, 0.0f};
    Range m_laserAttackNum{1.0f, 0.0f};
    float m_laserDigChance = 0.0f;
    uint32_t m_eventsSent = 0;
    uint32_t m_eventsPlayed = 0;
};
