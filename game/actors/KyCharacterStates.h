#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyCharacterStateMachineComponent.h"

class KyEntity;
class KyEntityMessage;

// What a state answers where it keeps the base behaviour or refuses it; set by
// the state builder from the state table.
struct KyCharacterStateTraits
{
    int32_t pickupPermission = 1;
    bool moveInert = false;       // OnControlMove does nothing
    bool jumpInert = false;       // OnControlJump does nothing
    bool jumpRequestsJump = false;  // OnControlJump is RequestJump (an air jump)
    bool extracts = false;        // OnExtract changes to "extract"
    bool skyRanger = false;       // OnRequestSkyRangerFly changes to "skyrangerfly"
    bool leapKill = false;        // OnRequestLeapKill changes to "leapkill"
    bool showOff = false;         // OnRequestShowOffPose changes to "showoffpose"
    bool extracted = false;
    bool cameraTarget = true;
    bool visible = true;
    bool lockboxItem = true;
    bool dragFallRefused = false;
    bool shopItem = false;
};

// The base of every character state: the hooks the component's message
// handlers call on the top state, with their default behaviour, and the
// operations the states share.
class KyCharacterStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    StateBase(KyCharacterStateMachineComponent* component, const KyCharacterStateTraits& traits)
        : m_component(component), m_traits(traits)
    {
    }

    void Tick(float dt) override;

    virtual void OnControlMove(const KyControlCharacterMessage::tControlData& move);
    virtual void OnControlJump(bool dropDown);
    virtual bool CheckDragFall(const KyEntityHandle& dragger);
    virtual void OnDraggerReleased(const KyEntityHandle&) {}
    virtual bool OnRequestSkyRangerFly();
    virtual bool OnRequestLeapKill();
    virtual bool OnRequestShowOffPose();
    virtual void OnExtract();
    virtual void OnRequestExitMothershipPort(float) {}
    virtual bool IsExtracted() { return m_traits.extracted; }
    virtual bool IsCameraTarget() { return m_traits.cameraTarget; }
    virtual void PostTick(float, bool) {}
    virtual void OnHeartAcquired() {}
    virtual void OnMountPositionUpdate(float) {}
    virtual void OnDeactivateAbility() {}
    virtual void OnPushedByScreenEdge() {}
    virtual bool CanPurchaseShopItem() { return m_traits.shopItem; }
    virtual bool IsVisible() { return m_traits.visible; }
    virtual bool CanActivateLockboxLevelItem() { return m_traits.lockboxItem; }
    virtual void OnDraggerMoved(const KyEntityHandle&) {}
    virtual void OnSetDragFallParent(const KyEntityHandle&, float) {}
    virtual int32_t OnRequestSpawnAnim(KyEntityMessage& message);

    int32_t GetPickupPermission() const { return m_traits.pickupPermission; }
    KyCharacterStateMachineComponent* GetComponent() const { return m_component; }

    // --- shared operations ---------------------------------------------------
    void ChangeStateIfNotCurrent(const char* name);
    bool IsCurrentState(const char* name) const;
    void PlayAnim(const char* label, bool restart, bool randomStart);
    void UpdateGunArm();
    void RequestJump();
    // The state a move leads to ("roll", "idle", "run"); side is the dodge side for a roll.
    const char* SelectMoveState(const KyControlCharacterMessage::tControlData& move, int32_t& side);
    // Runs toward the move's direction (or stops), faces it and answers the
    // state the move leads to (SelectMoveState), null for none.
    const char* RunWithMove(const KyControlCharacterMessage::tControlData& move, int32_t& side);
    void TryDive(int32_t side);
    bool TryHeavyTractorBeamInfluence();
    float GetAirMoveSpeed(const KyControlCharacterMessage::tControlData& move) const;
    void SendToOwner(const char* message);
    void SendMoveActionMetric();
    // "SetPlayerStateBlockJuicePickup", "ToggleAttachedVisuals" and
    // "Sihouette.SetActive" to the owner.
    void SetJuicePickupBlocked(bool blocked);
    void SetAttachedVisualsVisible(bool visible);
    void SetSilhouetteActive(bool active);

    KyEntity* Owner() const;
    // The "guy" clip of the character's graphic; empty without one.
    KyMovieClipRef Guy() const;
    // Whether the animation stands on its last frame: the "guy" clip's, or
    // else the run of the label last played on the character's own clip
    // (KyCharacterStateMachineComponent::StartPose), which it then holds there.
    // True without a clip or a label, so that a character without animation
    // never waits on one.
    bool IsAnimOnLastFrame() const;
    // Whether the animation has stopped: "guy" not playing, or the label's run
    // played to its last frame (as IsAnimOnLastFrame).
    bool IsAnimStopped() const;
    // The hit reactions' end of animation: on its last frame, which also stops it.
    bool AnimAtEnd();
    // Stops the animation once it reached its last frame.
    void HoldAnimOnLastFrame();
    // 1 left, 2 right, from the owner's x scale.
    int32_t FacingSide() const;
    // The ground state's check: without ground contact, to "fall".
    void GroundCheck();
    // The ground reset of "idle", "run" and "land".
    void GroundReset();
    // The landing rule of the air states: "land" after a fast fall, else "idle".
    void Land();

    // --- rides and bites (KyCharacterStates_ride.cpp) -----------------------
    // Lifeform types of a bite target.
    enum eLifeform : int32_t
    {
        kLifeformNone = -1,
        kLifeformOrganic = 0,
        kLifeformJuice = 1,
        kLifeformStraw = 2,
    };
    // Looks below the owner for something to ride and mounts it (or bounces
    // off its shield); true when a ride started or a bounce happened.
    bool TryStartRide();
    // True when the target carries a shield and the owner bounced off it.
    bool BounceOffShield(KyEntity* owner, const KyEntityHandle& target);
    // Bites the target to death ("vampire_chomp") and changes to "vampirebite".
    void StartVampireBite(bool withDirection, int32_t lifeform, const KyEntityHandle& target);
    // 0 not riding, 1 riding a mount that rides nothing, 2 riding a mount that rides.
    int32_t GetMountKind() const;
    // Breaks the target's armour with a bite and recoils; false without armour.
    bool TryArmorBreakBite(const KyEntityHandle& target, bool dismount);
    // The target's "GetLifeformType" as a lifeform type (kLifeformNone for any other).
    static int32_t QueryLifeform(const KyEntityHandle& target);

protected:
    KyCharacterStateMachineComponent* m_component;
    KyCharacterStateTraits m_traits;
};

#include "game/actors/KyCharacterStates_death.h"
#include "game/actors/KyCharacterStates_hitreaction.h"
#include "game/actors/KyCharacterStates_melee.h"
#include "game/actors/KyCharacterStates_dig.h"
#include "game/actors/KyCharacterStates_ride.h"
#include "game/actors/KyStateDeclarations.h"

// --- ground states ------------------------------------------------------------

class KyCharacterStateMachineComponent::StateIdle : public KyCharacterStateMachineComponent::StateBase
{
public:
    KY_STATE_ENTER_TICK
    void OnRequestExitMothershipPort(float x) override;
};

class KyCharacterStateMachineComponent::StateRun : public KyCharacterStateMachineComponent::StateBase
{
public:
    static constexpr int32_t kMaxFramesPerTick = 16;
    static constexpr float kFrameTime = 1.0f / 30.0f;

    KY_STATE_ENTER_TICK
    void OnControlMove(const KyControlCharacterMessage::tControlData& move) override;
    void OnRequestExitMothershipPort(float x) override;

    float m_footstepTimer = 0.0f;
    float m_frameTimer = 0.0f;
    // Frames advanced by the last Tick.
    int32_t m_framesAdvanced = 0;
};

class KyCharacterStateMachineComponent::StateLand : public KyCharacterStateMachineComponent::StateBase
{
public:
    KY_STATE_ENTER_TICK
    void OnControlMove(const KyControlCharacterMessage::tControlData& move) override;
    const char* m_pendingState = nullptr;
};

class KyCharacterStateMachineComponent::StateRoll : public KyCharacterStateMachineComponent::StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void OnControlMove(const KyControlCharacterMessage::tControlData& move) override;
    void OnControlJump(bool dropDown) override;
    void OnRequestExitMothershipPort(float x) override;
    // 0 rolling on, 1 the roll ends, 2 the state has changed.
    int32_t UpdateLanding();

    bool m_groundFlag = false;
    bool m_digRequested = false;
    bool m_diveRequested = false;
    int32_t m_landingPhase = 0;
    float m_rollSpeed = 0.0f;
    float m_digHoldTimer = 0.0f;
    float m_immunityTimer = 0.0f;
    Math::KyVector2 m_sweepStart;
};

class KyCharacterStateMachineComponent::StateDropDown : public KyCharacterStateMachineComponent::StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    float m_dropTimer = 0.0f;
};

// --- air states ----------------------------------------------------------------

class KyCharacterStateMachineComponent::StateJump : public KyCharacterStateMachineComponent::StateBase
{
public:
    static constexpr int32_t kGroundCheckDelay = 4;

    KY_STATE_ENTER_TICK
    void OnControlMove(const KyControlCharacterMessage::tControlData& move) override;
    void OnControlJump(bool dropDown) override;
    int32_t m_groundCheckDelay = 0;
};

class KyCharacterStateMachineComponent::StateFall : public KyCharacterStateMachineComponent::StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;
    void OnControlMove(const KyControlCharacterMessage::tControlData& move) override;
    void OnControlJump(bool dropDown) override;
    float m_carriedSpeed = 0.0f;
    bool m_dropThroughHeld = false;
};

class KyCharacterStateMachineComponent::StateShieldBounce : public KyCharacterStateMachineComponent::StateBase
{
public:
    KY_STATE_ENTER_TICK
    void OnControlMove(const KyControlCharacterMessage::tControlData& move) override;
};

class KyCharacterStateMachineComponent::StateDownShoot : public KyCharacterStateMachineComponent::StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    float m_hangTimer = 0.0f;
    int32_t m_landingDelay = 0;
    bool m_charged = false;
    bool m_holdForGunArm = false;
};

class KyCharacterStateMachineComponent::StateDragFall : public KyCharacterStateMachineComponent::StateBase
{
public:
    using StateBase::StateBase;
    bool CheckDragFall(const KyEntityHandle&) override { return true; }
    void OnEnter(const char* previous) override;
    void PostTick(float dt, bool paused) override;
    void OnExit(const char* next) override;
    void OnDraggerReleased(const KyEntityHandle& dragger) override;
    void OnDraggerMoved(const KyEntityHandle& dragger) override;
    void OnSetDragFallParent(const KyEntityHandle& parent, float delay) override;
    // The closest point to from on the dragger's drag shape (the edge volume
    // "dragfallshape" of the entity that answers "GetShieldEntityHandle"); false,
    // with a warning, without a dragger, a shape or a point.
    bool GetPointOnDragFallCollision(const Math::KyVector2& from, Math::KyVector2& out) const;
    // GetPointOnDragFallCollision from the owner's position.
    bool GetAttachPoint(Math::KyVector2& out) const;
    Math::KyVector2 m_attachPoint;
    Math::KyVector2 m_lastPoint;
    KyEntityHandle m_dragger;
    float m_releaseDelay = 0.0f;
};

// The flight of the sky ranger relic ability.
class KyCharacterStateMachineComponent::StateSkyRangerFly : public KyCharacterStateMachineComponent::StateBase
{
public:
    // Without the relic entry "skyranger" the flight uses these.
    static constexpr float kDefaultSpeed = 11.65f;
    static constexpr float kDefaultTurnSpeed = 210.0f;
    // A contact ends the flight only at this speed or more.
    static constexpr float kImpactSpeed = 7.0f;

    struct Settings
    {
        float timeTillMaxSpeed = 0.0f;
        float minActivationTime = 0.0f;
        float minActivationTimeSpeed = 0.0f;
        float initialMomentumInfluenceTime = 0.0f;
        float speed = kDefaultSpeed;
        float initialSpeed = 0.0f;
        float turnSpeed = kDefaultTurnSpeed;
        // Dropped where the flight crashes into something.
        KyStringFixed<64> groundImpactGrenade;
    };

    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;
    void OnControlMove(const KyControlCharacterMessage::tControlData& move) override;
    void OnDeactivateAbility() override;
    void OnPushedByScreenEdge() override { m_pushedByScreenEdge = true; }
    // Ends the flight when the body hits something at the impact speed (or a
    // screen edge pushed it); true when it ended.
    bool EndFlight();
    // The relic's settings, or the defaults.
    static Settings ReadSettings();

    Settings m_settings;
    float m_turnRate = 0.0f;
    float m_turnInput = 0.0f;
    float m_endCheckTimer = 0.0f;
    float m_elapsed = 0.0f;
    bool m_pushedByScreenEdge = false;
    Math::KyVector2 m_entryVelocity;
    Math::KyVector2 m_flightVelocity;
};
