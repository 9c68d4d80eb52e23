#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/KyRandomStream.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/bosses/KyBossReplayWatch.h"
#include "game/actors/bosses/KyInstallBallStateMachineComponent.h"

class KyEntity;
class b2Fixture;

// The install ball's numbers ("installballaitunablevars"): an inactive
// component that only holds them for its AI.
class KyInstallBallAiTunablesComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "installballaitunablevars";
    struct WaitTimes
    {
        float fullWaitTime = -1.0f;
        float interruptionTime = -0.5f;
    };
    struct Values
    {
        float battleRadius = 13.0f;
        float leapJumpOverHeight = 3.0f;
        float tauntCooldownTime = 5.0f;
        float timeWithoutHitBeforeTaunt = 7.0f;
        uint32_t tantrumLimit = 2;
        WaitTimes standard;
        WaitTimes desperation;
    };

    KyInstallBallAiTunablesComponent();
    KY_COMPONENT_TYPE_DECLARATIONS
    bool ReadXml(const tinyxml2::XMLElement* element) override;

    const Values& GetValues() const { return m_values; }

private:
    Values m_values;
};

// The install ball's brain ("installballai"). On the machine that holds
// authority over the boss it probes the surroundings with three rays a frame
// (60 results of each kept), and in the behaviour it runs decides when and
// into which behaviour to change: each change is a request to the state
// machine and, at the same moment, a command event for the other machines,
// which replay the commands into their copy of the state machine and decide
// nothing.
class KyInstallBallAiComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "installballai";
    static constexpr int32_t kProbeSamples = 60;
    // Auxiliary commands carry bit 4 of the kind byte; the flight direction is 0x11.
    static constexpr uint8_t kAuxiliaryBit = 0x10;
    static constexpr uint8_t kFlightDirectionEvent = 0x11;
    static constexpr uint8_t kBuffedBit = 0x80;

    enum eBehavior : int32_t
    {
        kIdle = 0,
        kRun,
        kBoast,
        kTurn,
        kDropDown,
        kShootBullet,
        kLeap,
        kSlam,
        kChargingUpperCut,
        kBoostForward,
        kUpperCut,
        kTantrumMelee,
        kGroundSumoSlam,
        kSummonMohawk,
        kMegaFlight,
        kBossRetreat,
        kBehaviorCount
    };
    // What a probe found: nothing, floor, wall, ceiling.
    enum eProbe : uint32_t
    {
        kProbeNothing = 0,
        kProbeFloor = 1,
        kProbeWall = 2,
        kProbeCeiling = 3,
    };
    struct TargetInfo
    {
        KyEntity* boss = nullptr;
        KyEntity* target = nullptr;
        Math::KyVector2 bossPosition;
        Math::KyVector2 targetPosition;
        // The lowest point of the target's body: its feet.
        float targetFeetY = 0.0f;
        float dx = 0.0f;
        float dy = 0.0f;
    };
    struct WallHit
    {
        Math::KyVector2 point;
        Math::KyVector2 direction;
        float fraction = 0.0f;
    };

    KyInstallBallAiComponent();

    KY_COMPONENT_TYPE_DECLARATIONS

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // What a probe's hit counts as by its surface direction's y (0 without a hit).
    static uint32_t ClassifyHit(uint32_t hitCount, float normalY);
    // The fraction of the ring's 60 results equal to the value.
    float GetProbeFraction(int32_t ring, uint32_t value) const;
    void RecordProbe(int32_t ring, uint32_t value);
    float FloorAhead() const { return GetProbeFraction(0, kProbeFloor); }
    float Walls() const { return GetProbeFraction(1, kProbeWall) + GetProbeFraction(0, kProbeWall); }
    float Ceiling() const { return GetProbeFraction(2, kProbeCeiling); }

    // --- senses and decisions ----------------------------------------------------------
    // The signed shorter way from one x to another across the level's wrap.
    static float WrappedDelta(float from, float to);
    TargetInfo GetTargetInfo() const;
    bool IsTargetInBattleRadius(const TargetInfo& info) const;
    static bool IsTargetFar(const TargetInfo& info);
    bool IsTargetToTheRear(const TargetInfo& info) const;
    bool IsPointToTheRear(float x) const;
    uint8_t DirectionTo(const TargetInfo& info, float x) const;
    bool IsRetreatEnabled() const;
    bool IsInDesperationMode() const;
    float GetInterruptionTime() const;
    void ChooseTarget();
    bool IsTargetOnHigherPlatform(const TargetInfo& info);
    bool FindLeapTarget(KyJumpRequest& request);
    Math::KyVector2 GetGroundPointNearTarget(bool applyOffset, bool nearSide, bool checkTargetGround,
                                             const TargetInfo& info);
    bool TryReact(const TargetInfo& info);
    bool TryChooseAttack(const TargetInfo& info);
    void DecideAfterIdle();
    void DecideAfterRun();
    void DecideAfterUpperCut();
    void DecideAfterBoost();
    void DecideAfterAttack();
    void UpdateBehavior(float dt);

    // --- behaviours (the deciding machine) ---------------------------------------------
    void BeginIdle();
    void BeginRun(const Math::KyVector2& point);
    void BeginBoast();
    void BeginTurn(uint8_t direction);
    void BeginDropDown();
    void BeginShootBullet();
    void BeginLeap(const KyJumpRequest& request);
    void ApplyLeap(const KyJumpRequest& request);
    void BeginSlam(const Math::KyVector2& point);
    void BeginChargingUpperCut(const TargetInfo& info);
    void BeginBoostForward();
    void BeginUpperCut();
    void BeginTantrumMelee();
    void BeginGroundSumoSlam(const Math::KyVector2& point);
    void BeginSummonMohawk();
    void BeginMegaFlight(uint8_t direction, float startHeight);
    void BeginBossRetreat();

    // --- replication ---------------------------------------------------------------------
    // Applies one command of the deciding machine (kind byte first); false for a
    // command refused (a peer's value out of range, or too short).
    bool ApplyCommand(const uint8_t* data, size_t size);
    // The commands of one playback window: auxiliary ones at once, of the rest
    // only the last.
    void ApplyWindow(const uint8_t* const* events, const size_t* sizes, size_t count);

    int32_t GetBehavior() const { return m_behavior; }
    void SetBehavior(int32_t behavior) { m_behavior = behavior; }
    bool IsAuthoritative() const { return m_authoritative; }
    uint32_t GetTantrumCount() const { return m_tantrumCount; }
    float GetTauntCooldown() const { return m_tauntCooldown; }
    float GetWaitTimer() const { return m_waitTimer; }
    const Math::KyVector2& GetRunTarget() const { return m_runTarget; }
    const KyEntityHandle& GetTarget() const { return m_target; }
    void SetTarget(const KyEntityHandle& target) { m_target = target; }
    KyInstallBallStateMachineComponent* GetMachine() const { return m_machine; }
    uint32_t GetCommandsSent() const { return m_commandsSent; }
    // Told of each behaviour command (not the auxiliary events) as this
    // machine publishes it or applies a peer's: its behaviour, detail -1.
    KyBossReplayWatch& GetReplayWatch() { return m_replayWatch; }
    // The ray casts of this component so far (for the benchmark's reference).
    uint32_t GetRayCasts() const { return m_rayCasts; }

    // The ray-cast callbacks; each keeps the nearest hit it accepts.
    bool FrontFaceHit(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal, float fraction);
    bool BackFaceHit(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal, float fraction);
    bool WallHitCallback(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal,
                         float fraction);

private:
    enum eCast : int32_t
    {
        kCastFrontFace,
        kCastBackFace,
        kCastWall
    };
    bool FaceHit(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal, float fraction,
                 bool backFaces);
    void ProbeSurroundings(int32_t ring, const Math::KyVector2& offset, float a0, float a1, float length);
    // A ray from one point to another with the callback; the closest hit goes
    // to the last ray hit. True when something was kept.
    bool Cast(const Math::KyVector2& from, const Math::KyVector2& to, int32_t callback, const Math::KyVector2& filter,
              bool ignoreBoss, uint16_t mask);
    // A bool question to the boss's own components; false unanswered.
    bool AskBool(uint32_t id) const;
    // What every decision opens with: a retreat when enabled, the target
    // (chosen afresh, or only when it is gone with keepTarget), and a reaction
    // to it; true when one of them started a behaviour.
    bool RetreatOrReact(TargetInfo& info, bool keepTarget);
    void TickIdle(float dt, bool interrupted);
    void TickBoostForward(float dt, bool interrupted);
    void TickMegaFlight(float dt);
    void CommonEnding();
    // The end of a behaviour that has run its course: a retreat when enabled,
    // else the target (kept while valid, with keepTarget) and a reaction to it
    // (with react) or idling.
    void EndBehavior(bool keepTarget, bool react);
    bool PlatformLeap(KyJumpRequest& request, const TargetInfo& info);
    // The platform leap of the idle decision at the leap height; false when
    // no leap target was found (nothing started then).
    bool LeapOntoPlatform(const TargetInfo& info);
    void StartBehavior(int32_t behavior);
    void Publish(const uint8_t* payload, size_t size, bool auxiliary);
    void PublishBehavior(int32_t behavior, const uint8_t* fields, size_t size);
    void PlayBack();
    uint8_t BossFacing() const;
    float BossScaleSign() const;

    int32_t m_behavior = -1;
    bool m_upperCutFrontHit = false;
    bool m_authoritative = true;
    uint32_t m_tantrumCount = 0;
    uint32_t m_nextEventFrame = 0;
    Math::KyVector2 m_runTarget;
    float m_interruptionTimer = 1.0f;
    float m_tauntCooldown = 0.0f;
    float m_waitTimer = 1.0f;
    float m_battleRadius = 3.0f;
    float m_leapHeight = 1.0f;
    float m_tauntCooldownTime = 7.0f;
    float m_timeWithoutHit = 10.0f;
    uint32_t m_tantrumLimit = 2;
    float m_mohawkMinDistance = 0.0f;
    float m_mohawkMaxDistance = 0.0f;
    float m_boostSweepDelay = 0.0f;
    KyEntityHandle m_target;
    bool m_explicitTargetSet = false;
    KyEntityHandle m_explicitTarget;
    KyInstallBallStateMachineComponent* m_machine = nullptr;
    uint32_t m_probes[3][kProbeSamples] = {};
    int32_t m_probeIndex[3] = {};
    // The latest closest-hit cast of this component.
    Math::KyVector2 m_hitPoint;
    Math::KyVector2 m_hitDirection;
    float m_closestFraction = 1.0f;
    uint32_t m_hitCount = 0;
    Math::KyVector2 m_filter;
    WallHit m_walls[2];
    int32_t m_wallCount = 0;
    // The probe angles come from this component's own stream, so probing on
    // every machine leaves the game's shared generator alone.
    KyRandomStream m_random;
    uint32_t m_commandsSent = 0;
    KyBossReplayWatch m_replayWatch;
    uint32_t m_rayCasts = 0;
    bool m_subscribed = false;
};
