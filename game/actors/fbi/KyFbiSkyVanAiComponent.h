#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/KyRandomRange.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"

// The flying FBI van's pilot ("fbiskyvanai"). It swoops in towards the
// players, hovers over them while its body drops agents, flies away, turns
// back beyond the edge of the view and comes again; when the players stand
// high above the ground it makes a zoom-by pass through them instead. It
// decides on the peer with authority over the van and sends each decision
// (update kind 0) and each relocation (kind 1); the other peers fly the van
// themselves from them. It steers the body only with messages to its own
// entity: "Set2DSpeed", "RequestRadianRotationAngle", "SetFacingDirection"
// and "EnableEnemySpawning".
class KyFbiSkyVanAiComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "fbiskyvanai";
    static constexpr const char* kZoomByMelee = "fbi_skyvan_zoom_by_melee";
    // How much of the too-far distance a relocated van keeps from the players.
    static constexpr float kRelocationShare = 0.8333333f;
    // A ground probe's reach and the players' probe's depth.
    static constexpr float kProbeAhead = 75.0f;
    static constexpr float kProbeDown = 100.0f;
    static constexpr float kGroupProbeDown = 50.0f;
    static constexpr float kNoGround = 10000.0f;
    // Update kinds (first payload byte) and the state update's flags.
    static constexpr uint8_t kEventState = 0;
    static constexpr uint8_t kEventRelocation = 1;
    static constexpr uint8_t kFlagZoomStart = 0x1;
    static constexpr uint8_t kFlagStateTimer = 0x2;
    static constexpr uint8_t kFlagZoomRotation = 0x4;
    static constexpr uint8_t kFlagFacingRight = 0x8;

    enum eAiState : int32_t
    {
        kStateNone = -1,
        kStateChoose = 0,
        kStateSwoopIn = 1,
        kStateHover = 2,
        kStateFlyAway = 3,
        kStateZoomBy = 4,
    };

    // The tunables (the entity's tunable variables), read at PostInitialize.
    struct Tuning
    {
        float spawnInSpeed = 12.0f;
        float horizontalInRange = 5.0f;
        float inRangeSpeed = 6.5f;
        float swoopInRotationDegrees = 3.0f;
        float flyAwayRotationDegrees = 3.0f;
        float flyAwayMovementDegrees = 10.0f;
        float minimumHoverHeight = 3.7f;
        float flyByHoverTime = 5.0f;
        float flyAwaySpeed = 6.5f;
        float flyAwayTimeTillBoost = 3.0f;
        float flyAwayFinalBoost = 3.0f;
        float offscreenTurnaroundDist = 12.0f;
        float zoomBySpeed = 10.0f;
        float targetGroundDistForZoomBy = 10.0f;
        float zoomByMinRotationRange = -5.0f;
        float zoomByMaxRotationRange = 5.0f;
        KyRandomRange zoomYRange{0.5f, 3.5f};
        KyRandomRange zoomDelayRange{0.1f, 1.4f};
        KyStringFixed<64> zoomSound{"none"};
    };

    explicit KyFbiSkyVanAiComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    KY_COMPONENT_TYPE_DECLARATIONS

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void PostInitialize() override;
    void RemoveEntity() override;

    int32_t GetAiState() const { return m_aiState; }
    bool IsFacingRight() const { return m_facingRight; }
    bool IsInRange() const { return m_inRange; }
    float GetStateTimer() const { return m_stateTimer; }
    const Math::KyVector2& GetSpeed() const { return m_speed; }
    const Math::KyVector2& GetZoomStart() const { return m_zoomStart; }
    float GetZoomRotation() const { return m_zoomRotation; }
    float GetGroundY() const { return m_groundY; }
    const Tuning& GetTuning() const { return m_tuning; }
    float GetTooFarDistance() const { return m_tooFarDistance; }
    // 4 (zoom-by) when the players stand at least "targetgrounddistforzoomby"
    // above the ground below them (0 without ground within 50), else 1.
    int32_t ChooseEntryState();
    // Changes the AI state; on the authority it chooses, rolls and sends it.
    void ChangeAiState(int32_t state, bool toggle);
    // The players' group position as the director gives it.
    Math::KyVector2 GetGroupPosition() const;
    // The kind-1 body for a relocation to the point (9 bytes).
    static size_t EncodeRelocation(const Math::KyVector2& at, uint8_t (&body)[16]);
    // Applies one received update body (a KyComponentNetEvents::ApplyFunction);
    // short bodies and bodies carrying values that are not numbers or points
    // outside the level are dropped.
    static void ApplyNetworkEvent(void* component, const uint8_t* data, size_t size);

private:
    void ReadTuning();
    int32_t HandlePostTick(bool paused);
    void UpdateState(float dt);
    void UpdateSwoopIn();
    void UpdateHover(float dt);
    void UpdateFlyAway(float dt);
    void UpdateZoomBy(float dt);
    // The forward probe: the ground below and ahead of the van.
    void ProbeForward();
    bool IsPastScreenEdge() const;
    bool HasAuthority() const;
    bool IsRemote() const;
    void SendSpeed(const Math::KyVector2& speed);
    void SendRotation(float radians);
    void SendFacing();
    void SendSpawning(bool on);
    void SetBodyMask(bool on);
    void Teleport(const Math::KyVector2& at);
    void SendStateUpdate();
    void ApplyState(int32_t state, uint8_t flags, const Math::KyVector2& at);

    Tuning m_tuning;
    float m_groundDelta = 0.0f;
    float m_groundY = 0.0f;
    Math::KyVector2 m_probeEnd;
    Math::KyVector2 m_hitPoint;
    Math::KyVector2 m_hitNormal;
    Math::KyVector2 m_sweepPoint;
    Math::KyVector2 m_speed;
    Math::KyVector2 m_zoomStart;
    float m_zoomRotation = 0.0f;
    float m_stateTimer = 0.0f;
    uint32_t m_nextPolledFrame = 0;
    float m_tooFarDistance = -1.0f;
    int32_t m_aiState = kStateNone;
    bool m_tooFar = false;
    bool m_despawnEnabled = true;
    bool m_objectiveRelated = false;
    bool m_inRange = false;
    bool m_sweepPending = false;
    bool m_facingRight = true;
};
