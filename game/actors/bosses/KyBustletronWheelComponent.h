#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/actors/KyEnemyStateMachineComponent.h"
#include "game/actors/bosses/KyBustleWheelSpine.h"

// One segment the wheel can stack ("joint"): its offset from the one below,
// its joint angle and limits (degrees, about the rest angle) and how much of
// its motion the inertia step drops each tick.
struct KyBustleWheelJoint
{
    Math::KyVector2 offset;
    float angle = 0.0f;
    float minLimit = 0.0f;
    float maxLimit = 0.0f;
    float dampening = 0.0f;
};

// The answer of "BustleWheel.QuerySeatInfo", in world terms: seat 1 at the top
// of the stack, seat 2 at the base of the top segment.
struct KyBustleWheelSeatInfo
{
    Math::KyVector2 seat1;
    Math::KyVector2 seat2;
    float angle = 0.0f;
    float scaleX = 1.0f;
    int32_t depth = 0;
};

// The Bustletron's wheel ("bustletronwheel"): a separate entity that the boss
// creates for its spin top and gun mode, drives by messages and rides on. It
// drives its body left and right ("idle", "run"), carries a stack of segment
// clips laid out by its spine (swaying with changes of speed, hits, a spring
// lean and a squash when it halts), works out its two seat points every
// PostTick and tells its user they are ready, and shows a back panel between
// the seats on request. Each peer's boss makes and drives its own wheel; the
// wheel is not replicated.
class KyBustletronWheelComponent : public KyEnemyStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "bustletronwheel";
    static constexpr const char* kSegmentClip = "bustletron.segment";
    static constexpr const char* kBackPanelClip = "fbi.boss.bustletron.back";
    // A wheel driven into the wall it touches stops at once at this rate.
    static constexpr float kWallStopStep = 64.0f;

    struct ImpactPush
    {
        float minMagnitude = 0.0f, maxMagnitude = 0.0f, power = 0.0f, decay = 0.0f, time = 0.0f;
    };
    struct Spring
    {
        float constant = 0.0f, restitution = 0.0f, accumVelFactor = 0.0f, accumDistFactor = 0.0f;
        float accumDistDecay = 0.0f, leanFactor = 0.0f, leanLerpStart = 0.0f, leanLerpStop = 0.0f;
        float rotateAngle = 0.0f, rotateDistLimit = 0.0f;
        // Works only with a stiffness and both accumulation factors.
        bool Works() const;
    };
    struct HaltCompression
    {
        float percent = 0.0f, compressTime = 0.0f, decompressTime = 0.0f, restoreTime = 0.0f;
    };
    // The configuration, copied whole by the factory's clone.
    struct Settings
    {
        std::vector<KyBustleWheelJoint> joints;
        ImpactPush impact;
        float spineOffsetY = -1.25f;
        float spineEndLimit = 0.0f;
        float spineFlipInterpTime = 0.0f;
        float idleAccel = 1.0f;
        float runSpeed = 1.0f;
        float runAccel = 1.0f;
        float reverseSpeed = 1.0f;
        float reverseAccel = 1.0f;
        float deltaImpulseMult = 1.0f;
        Spring spring;
        HaltCompression halt;
    };

    class StateBase;

    KyBustletronWheelComponent();
    ~KyBustletronWheelComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    // Takes over the template's settings (Clone).
    void CopySettings(const KyBustletronWheelComponent& from) { m_settings = from.m_settings; }

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PostInitialize() override;

    // The drive step toward the target speed: a wheel touching a wall
    // (normal x against the target) stops at once; otherwise acceleration x dt.
    static void DriveStep(float wallNormalX, bool touching, float& target, float& step, float acceleration, float dt);
    // The impact a hit of that value gives (0 when it is too weak to count).
    float ImpactFor(float value) const;

    // --- for the drive states and the tests ---------------------------------------------
    const Settings& GetSettings() const { return m_settings; }
    KyBustleWheelSpine& GetSpine() { return m_spine; }
    uint8_t GetFacingCode() const;
    // Negates the wheel's x scale; the spine mirrors at the next PostTick.
    void FlipFacing();
    void ApproachSpeed(float target, float acceleration, float dt);
    void SetReferenceSpeed(float speed) { m_referenceSpeed = speed; }
    float GetSpeedMultiplier() const { return m_speedMultiplier; }
    void StartHaltCompression();
    int32_t GetCompressionPhase() const { return m_compressionPhase; }
    float GetCompression() const { return m_compression; }
    float GetImpactImpulse() const { return m_impactImpulse; }
    float GetImpactTime() const { return m_impactTime; }
    size_t GetSegmentClipCount() const { return m_segmentClips.size(); }
    bool HasBackPanel() const { return m_backPanel.Get() != nullptr; }
    // The seats in the wheel's frame.
    const Math::KyVector2& GetSeat1() const { return m_seat1; }
    const Math::KyVector2& GetSeat2() const { return m_seat2; }
    bool FillSeatInfo(KyBustleWheelSeatInfo& out) const;
    const KyEntityHandle& GetUser() const { return m_user; }
    void OnPostTick(float dt);

private:
    void AddSegment();
    void RemoveSegment();
    Math::KyVector2 GetSpineRoot() const;
    void PlaceSegments();
    void UpdateSpring(float dt);
    void UpdateHaltCompression(float dt);
    void ApplyImpact(float value);
    void CreateBackPanel();
    void DestroyBackPanel();
    void Subscribe(bool on);

    Settings m_settings;
    KyBustleWheelSpine m_spine;
    std::vector<KyMovieClipHandle> m_segmentClips;
    std::vector<KyBustleWheelSpine::Placement> m_placements;
    KyMovieClipHandle m_backPanel;
    float m_impactImpulse = 0.0f;
    float m_impactTime = 0.0f;
    Math::KyVector2 m_seat1;
    Math::KyVector2 m_seat2;
    std::atomic<bool> m_removeRequested{false};
    bool m_flipPending = false;
    float m_backPanelLerp = 0.0f;
    float m_previousVelocity = 0.0f;
    float m_referenceSpeed = 0.0f;
    KyEntityHandle m_user;
    float m_springRotation = 0.0f;
    float m_accumulatedDistance = 0.0f;
    float m_springVelocity = 0.0f;
    float m_lean = 0.0f;
    float m_compression = 0.0f;
    int32_t m_compressionPhase = 0;
    float m_speedMultiplier = 1.0f;
};

// What the boss says to its wheel, and the wheel to its user.
namespace KyBustleWheelMessage
{
// Move and facing codes in one value: move | facing << 8. Posted while the
// world ticks when post is set.
void Drive(const KyEntityHandle& wheel, uint8_t move, uint8_t facing, float speedMultiplier, bool post);
void AlterSegment(const KyEntityHandle& wheel, bool add, bool post);
void SetBackPanelLerp(const KyEntityHandle& wheel, float progress, bool post);
void CreateBackPanel(const KyEntityHandle& wheel, bool post);
void DestroyBackPanel(const KyEntityHandle& wheel, bool post);
// False when not answered.
bool QuerySegmentCount(const KyEntityHandle& wheel, uint32_t& count, uint32_t& maximum);
bool QuerySeatInfo(const KyEntityHandle& wheel, KyBustleWheelSeatInfo& out);
bool QueryWallNormal(const KyEntityHandle& wheel, Math::KyVector2& normal);
void Impact(const KyEntityHandle& wheel, float impulse);
void RequestRemove(const KyEntityHandle& wheel);
void InformSeatInfoReady(const KyEntityHandle& user, float dt);
}  // namespace KyBustleWheelMessage
