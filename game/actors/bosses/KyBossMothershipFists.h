#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/KyEnemyStateMachineComponent.h"

class KyInputStream;
class KyOutputStream;
namespace KyDamageMessage
{
struct tApplyDamageInfo;
}

// A health threshold of a fist: crossing it from above spawns the effect on
// the fist and interrupts its flight.
struct FistHurtTrigger
{
    float healthPct = 0.0f;  // a fraction of the maximum health
    KyStringFixed<64> effect;
};

// What the mothership's giant fists share: they fly straight along their
// facing through the entity's general movement component, drifting slowly
// for a while and then accelerating; a fist that was given a controller (the
// mothership) passes the hits it takes on to it, crosses health thresholds
// with an effect, keeps the distance it travelled since its launch, and
// tells other machines its facing (and controller) in its creation data.
class KyBossMothershipFistComponentBase : public KyEnemyStateMachineComponent
{
public:
    // Damage above this is a removal, not a hit: it is not passed on.
    static constexpr float kMaxForwardedDamage = 100000.0f;

    class StateBase;

    struct Settings
    {
        float timeTillAccel = 0.0f;
        float initialSpeed = 0.0f;
        float accel = 0.0f;
        float targetSpeed = 0.0f;
        float smashAnimPixelMovement = 0.0f;
        float totalFistLength = 0.0f;
        float damagePctTowardsMainMothership = 0.0f;
        float defaultSelfSmackDamagePct = 0.0f;  // a fraction of the maximum health
        std::vector<FistHurtTrigger> hurtTriggers;
    };

    void CopySettings(const KyBossMothershipFistComponentBase& from) { m_settings = from.m_settings; }
    const Settings& GetSettings() const { return m_settings; }
    float GetHealthFraction() const { return m_healthFraction; }
    float GetTravelledDistance() const { return m_travelledDistance; }
    float GetCenterDistance() const { return m_centerDistance; }
    const KyEntityHandle& GetController() const { return m_controller; }

    // The trigger that a drop of the health fraction from `before` to `now`
    // fires: of the entries with now <= healthPct < before, the last listed;
    // -1 for none.
    static int32_t FindHurtTrigger(const std::vector<FistHurtTrigger>& triggers, float before, float now);

    // --- for the states -------------------------------------------------------------------
    void SetConstantSpeed(float speed);
    void AccelerateToTargetSpeed();
    void EnableMelee(bool on);
    void PlayAnim(const char* label);
    void PlayTakeoffSound();
    // Hides or shows the fist entity.
    void SetHidden(bool hidden);
    // The "death" state's end: once the "death" clip (when the fist has one)
    // has stopped, the fist bursts into its effect and is removed. False
    // while the clip still plays.
    bool FinishDeath(const char* caller);
    // Changes to the state unless it is on top: at once, or with the
    // stack's next update.
    void GotoState(const char* name, bool atOnce);
    // The hidden fist's countdown: "initialmovement" once a running launch
    // timer runs out.
    void CountDownLaunch(float& launchTimer, float dt);
    // A report to the controller, posted (delivered at the end of the frame)
    // or sent at once; nothing without a controller.
    void SendToController(const char* name, bool posted);
    void SendToControllerWithFlag(const char* name, bool value, bool posted);
    // The hooks of the shared states: hidden or shown, launched (the travel
    // restarted), drifting, backing off, dying.
    virtual void OnHiddenChanged(bool hidden) { (void)hidden; }
    virtual void OnLaunched() {}
    virtual void OnInitialMovement() {}
    virtual void OnBackOffStart() {}
    virtual void OnDeathStart() {}
    // A hurt trigger fired that the top state did not react to.
    virtual void OnHurtTriggerMissed() {}

protected:
    KyBossMothershipFistComponentBase();
    ~KyBossMothershipFistComponentBase() override;

    // The four flight settings; with `full` also the length, the damage
    // shares, the smack's movement and the hurt triggers.
    bool ReadFistXml(const tinyxml2::XMLElement* element, bool full);
    // "SetControllerEntity", "OnHitEnemy" and "Damage.InformHurt"; false for
    // any other message.
    bool HandleFistMessage(KyEntityMessage& message, int32_t& result);
    // The ids HandleFistMessage acts on.
    static KyHandledMessageIds FistMessages();
    // A hit the fist took, passed on to the controller: the damage, capped by
    // the fist's health before the hit.
    void ForwardDamage(const KyDamageMessage::tApplyDamageInfo* info);
    void ApplyDeflectModifier();
    // Current over maximum health (0 with no health to ask or a zero maximum).
    float QueryHealthFraction();
    // The PostTick's health bookkeeping: the trigger fired (its effect
    // spawned under the caller's name), -1 for none; the fraction is stored.
    int32_t UpdateHealthFraction(const char* caller);
    // Adds the step from the last position to p (horizontal and the short
    // way across a wrapping level; straight without a level range).
    void AccumulateTravel(const Math::KyVector2& p);
    // "ResetFistBehavior": the distance restarts from the fist's position.
    void RestartTravel();
    // The launch of "ResetFistBehavior" once the travel has restarted: with a
    // delay the fist waits hidden in "idleinactive" (its state's launch timer
    // set), else it starts "initialmovement"; then its health fraction and
    // the distance to the centre are taken. Nothing on an empty stack.
    void Launch(float launchDelay, float centerDistance, float* launchTimer);
    void RememberHealth();

    // --- the flying fists' shared states and messages -------------------------------------------
    // "initialize", "idleinactive" (hidden; a delayed launch counts down),
    // "initialmovement" (the slow drift), "backoff" and "death"; each fist
    // adds its own "boostforward" and "hurt".
    void AddSharedStates();
    // "PostTick", "ResetFistBehavior", "IsActive" and "InformDeath"; false
    // for any other message.
    bool HandleFlightMessage(KyEntityMessage& message, int32_t& result);
    // The ids HandleFlightMessage acts on.
    static KyHandledMessageIds FlightMessages();
    // The top state's answer to a question: handled for yes, no match for
    // no, not handled without a state.
    int32_t AskTop(bool (StateBase::*question)() const) const;

    // Reports to the controller are posted (delivered at the end of the
    // frame) rather than sent at once.
    bool m_postReports = false;
    // The drift's timer runs in "PostTick" and ends it at once, rather than
    // in the stack's update.
    bool m_driftTimedInPostTick = false;
    // A hidden fist whose launch is pending answers "IsActive".
    bool m_activeWhileLaunchPending = false;

    // Creation data: the controller's network id (when asked) and the x scale.
    bool WriteCreationData(KyOutputStream& stream, int32_t mode, bool withController);
    bool ReadCreationData(KyInputStream& stream, bool withController);

    Settings m_settings;
    float m_healthFraction = 0.0f;
    float m_centerDistance = 0.0f;
    float m_travelledDistance = 0.0f;
    Math::KyVector2 m_lastPosition{0.0f, 0.0f};
    KyEntityHandle m_controller;
    // The health seen after the last hit, launch or PostTick: the most a hit
    // can have taken.
    float m_healthBeforeHit = 0.0f;
};

// The fists' state base. PostTick runs from the fist's "PostTick" handler,
// Tick from the stack's update; the questions answer the mothership's
// queries.
class KyBossMothershipFistComponentBase::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyBossMothershipFistComponentBase& owner) : m_owner(owner) {}
    virtual void PostTick(float dt) { (void)dt; }
    virtual bool IsActive() const { return true; }
    virtual bool IsSmackingFists() const { return false; }
    virtual bool IsFistResolving() const { return false; }
    virtual void RequestBackOff() {}
    // A hurt trigger fired; true when the state reacted to it.
    virtual bool OnHurtTrigger() { return false; }

protected:
    KyBossMothershipFistComponentBase& m_owner;
};

// One fist of the fists-together attack ("bossmothershipfiststogetherfiststatemachine"):
// launched by the mothership from one side, it drifts, boosts and smacks
// into its twin at the centre, stopping `centerDistance` minus its length and
// the smack's reach from its start; it hurts itself by a share of its health
// on the smack. Between the boost and the smack every player character its
// trigger volume touches is hit, once per attack across both fists. Then it
// backs off and hides until the next launch.
class KyBossMothershipFistsTogetherFistStateMachineComponent : public KyBossMothershipFistComponentBase
{
public:
    static constexpr const char* kTypeName = "bossmothershipfiststogetherfiststatemachine";
    // The smack's frame on which the fist hurts itself and stops hitting.
    static constexpr uint16_t kSelfSmackFrame = 9;

    class StateBase;

    KyBossMothershipFistsTogetherFistStateMachineComponent();
    ~KyBossMothershipFistsTogetherFistStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // The distance from the start at which the fist smacks.
    float ComputeStopDistance() const;
    static float StopDistance(float centerDistance, float smashAnimPixelMovement, float pixelToWorld,
                              float totalFistLength);
    bool IsDamaging() const { return m_damaging; }
    bool IsHurtPending() const { return m_hurtPending; }
    const std::vector<KyEntityHandle>& GetAttackedEntities() const { return m_attackedEntities; }

    // --- for the states -------------------------------------------------------------------
    void SetDamaging(bool on);
    void SetHitVolumeAttackable(bool on);
    void ApplySelfSmackDamage();
    void PlaceForSmack(float stopDistance);
    void ClearHurtPending() { m_hurtPending = false; }
    void BroadcastBackOff();

private:
    int32_t HandleTriggerMessage(KyEntityMessage& message);
    bool HasAttacked(const KyEntityHandle& entity) const;
    void SubscribeFistMessages(bool on);
    void OnHiddenChanged(bool hidden) override { SetHitVolumeAttackable(!hidden); }
    void OnLaunched() override;
    void OnDeathStart() override;
    void OnHurtTriggerMissed() override { m_hurtPending = true; }

    Math::KyVector2 m_startPosition{0.0f, 0.0f};
    std::vector<KyEntityHandle> m_attackedEntities;
    bool m_hurtPending = false;
    bool m_damaging = false;
    bool m_fistSubscribed = false;
};

// One fist of the throw-hands attack ("bossmothershipthrowhandsfiststatemachine"):
// hurled across the screen with its melee attack on while it boosts; once it
// has left the camera's view by 3.5 units it hides until the next throw. Its
// reports reach the mothership at once.
class KyBossMothershipThrowHandsFistStateMachineComponent : public KyBossMothershipFistComponentBase
{
public:
    static constexpr const char* kTypeName = "bossmothershipthrowhandsfiststatemachine";
    // How far beyond the view's edge a fist flies before it hides.
    static constexpr float kScreenExitMargin = 3.5f;

    class StateBase;

    KyBossMothershipThrowHandsFistStateMachineComponent();
    ~KyBossMothershipThrowHandsFistStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // A fist facing right (x scale above 0) has left the view once its x is
    // past maxX + margin; one facing left once it is below minX - margin.
    static bool HasLeftView(float x, float scaleX, float minX, float maxX);

    // --- for the states -------------------------------------------------------------------
    void SetMainHit(bool on);
    void SendAttackStart();
    bool HasLeftCameraView() const;

private:
    void OnHiddenChanged(bool hidden) override;
    void OnInitialMovement() override;
    void OnBackOffStart() override { SetMainHit(false); }
    void OnDeathStart() override { SetMainHit(false); }
};

// The extract-and-smack fist ("bossmothershipensfiststatemachine"): it drifts
// in beside a tractor beam, then boosts with its melee attack on for good;
// a character it hits becomes immune to the tractor beams.
class KyBossMothershipEnSFistStateMachineComponent : public KyBossMothershipFistComponentBase
{
public:
    static constexpr const char* kTypeName = "bossmothershipensfiststatemachine";

    class StateBase;

    KyBossMothershipEnSFistStateMachineComponent();
    ~KyBossMothershipEnSFistStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;
};
