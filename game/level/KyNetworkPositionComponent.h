#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "game/actors/IKyNetworkPosition.h"
#include "game/components/KyOneTimeComponent.h"

class KyEntity;

// Makes an entity whose authority is another machine follow the positions
// that machine writes into its snapshots ("networkposition"), smoothly: the
// last received position is the target, a decaying offset keeps corrections
// from jumping, and each tick moves the entity towards target + offset at a
// limited speed. A 16-bit synch index lets a teleport-like move on the
// authority invalidate older snapshots for a second.
class KyNetworkPositionComponent : public KyComponentBase, public IKyNetworkPosition
{
public:
    static constexpr const char* kTypeName = "networkposition";
    static constexpr float kStuckSeconds = 0.1875f;
    static constexpr float kSynchHoldSeconds = 1.0f;
    static constexpr float kBoostDecayPerSecond = 0.75f;
    static constexpr uint8_t kFlagGrounded = 0x01;
    static constexpr uint8_t kFlagFacingLeft = 0x02;
    static constexpr uint8_t kFlagFallToTerrain = 0x04;
    static constexpr uint8_t kFlagSuspended = 0x08;
    static constexpr uint8_t kFlagSynchIndex = 0x10;
    static constexpr uint8_t kFlagVerticalVelocity = 0x20;
    static constexpr uint8_t kFlagsKnown = 0x3F;

    explicit KyNetworkPositionComponent(int32_t priority = 0);
    ~KyNetworkPositionComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    void IncrementSynchIndex() override;
    void ShiftTarget(float dx, float dy);
    void SetSyncVerticalVelocity(bool sync) override { m_syncVerticalVelocity = sync; }
    bool IsSyncingVerticalVelocity() const { return m_syncVerticalVelocity; }
    void BoostCorrection() override;
    // While suspended (a scripted move, or the story), the position is neither
    // written nor corrected.
    void SetSuspended(bool suspended) { m_suspended = suspended; }
    bool IsSuspended() const { return m_suspended; }
    // While held (a jump every machine plays out itself), a copy is not moved
    // toward the received positions; the positions are still written and read.
    void SetPositionHold(bool hold) override { m_positionHold = hold; }
    bool IsPositionHeld() const { return m_positionHold; }
    // While snapping (a body thrown about by a death or a tumble), a copy
    // stands at the received position at once, without smoothing.
    void SetSnap(bool snap) override { m_snap = snap; }
    bool IsSnapping() const { return m_snap; }
    void SetCorrectionSpeed(float speed) { m_correctionSpeed = speed; }
    void SetUseSynchIndex(bool use) { m_useSynchIndex = use; }

    const Math::KyVector2& GetTarget() const { return m_target; }
    const Math::KyVector2& GetOffset() const { return m_offset; }
    bool HasTarget() const { return m_hasTarget; }
    uint16_t GetSynchIndex() const { return m_synchIndex; }
    float GetSynchTimer() const { return m_synchTimer; }
    float GetCorrectionSpeed() const { return m_correctionSpeed; }
    float GetMaxLimit() const { return m_maxLimit; }
    float GetMinStep() const { return m_minStep; }

private:
    void ResetSmoothing();
    void RemoteUpdate(float dt, KyEntity& entity);
    void UpdateTarget(float dt, KyEntity& entity);
    bool AskOwnEntity(uint32_t message);

    Math::KyVector2 m_target;
    Math::KyVector2 m_offset;
    bool m_hasTarget = false;
    bool m_remoteGrounded = false;
    uint8_t m_pendingFacing = 0;
    int32_t m_lastAuthority = -1;
    float m_synchTimer = 0.0f;
    uint16_t m_synchIndex = 0;
    bool m_suspended = false;
    bool m_positionHold = false;
    bool m_snap = false;
    bool m_syncVerticalVelocity = false;
    Math::KyVector2 m_lastPosition;
    float m_stuckTime = 0.0f;
    float m_boost = 0.0f;
    float m_maxLimit = 1.0f;
    float m_threshold = 0.03125f;
    float m_minStep = 0.0625f;
    float m_maxStep = 0.125f;
    float m_minDist = 0.375f;
    float m_maxDist = 0.625f;
    float m_correctionSpeed = -1.0f;
    bool m_faceCorrection = false;
    bool m_checkMount = false;
    bool m_checkPullToGround = false;
    bool m_adjustTargetToGround = false;
    bool m_applyRemoteFacing = false;
    bool m_checkFallToTerrain = false;
    bool m_started = false;
    bool m_useSynchIndex = false;
};

// Destroys its entity as soon as its graphic is out of the active camera's view ("onscreen").
class KyOnScreenComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "onscreen";
    // The view is grown by this much in width and height (half on each side).
    static constexpr float kViewMargin = 4.0f;
    explicit KyOnScreenComponent(int32_t priority = 0) : KyComponentBase(priority) { SetTickEnabled(false); }
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
};
