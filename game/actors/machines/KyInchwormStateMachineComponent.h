#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyRandomRange.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "game/actors/KyEnemyStateMachineComponent.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/resource/KyMovieClipHandle.h"


// The inchworm's body ("inchwormstatemachine"): moves the head in the
// diagonal direction its AI (KyInchwormAiComponent) asks for, turning first
// when the side changes, and drags a chain of body segments (clips, not
// entities) along the head's recorded path, each sweeping a melee attack
// while the worm lives. Speed and angles are rolled from the spawn seed, so
// every peer builds the same worm. States "travel" and "death".
class KyInchwormStateMachineComponent : public KyEnemyStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "inchwormstatemachine";
    // The most body segments a worm builds: "num" is design data, and each
    // segment is a clip and a share of the path history.
    static constexpr int32_t kMaxSegments = 64;
    static constexpr float kDeathDespawnTime = 10.0f;
    static constexpr float kFallLimit = 32.0f;

    class StateBase;
    class StateTravel;
    class StateDeath;

    struct PathEntry
    {
        float x = 0.0f;
        float y = 0.0f;
        float angle = 0.0f;
        float facing = 1.0f;
    };
    // A ring of path entries, latest first.
    class PathHistory
    {
    public:
        void Reset(uint32_t capacity);
        void Record(const PathEntry& entry);
        uint32_t GetCount() const { return m_count; }
        uint32_t GetCapacity() const { return uint32_t(m_entries.size()); }
        // The entry `back` steps older than the latest (0 is the latest).
        const PathEntry& Back(uint32_t back) const;

    private:
        std::vector<PathEntry> m_entries;
        uint32_t m_count = 0;
        uint32_t m_latest = 0;
    };

    KyInchwormStateMachineComponent();
    ~KyInchwormStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    // Takes over the template's settings (Clone).
    void CopySettings(const KyInchwormStateMachineComponent& from);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PostInitialize() override;

    // base + k step, k drawn from 0 .. n with n = (0.5 step + spread) / step
    // (no draw when n <= 1); with step <= 0 a plain range roll.
    template <typename Generator>
    static float RollStepped(float step, const KyRandomRange& range, Generator& generator);
    // The path steps between segment i and the head.
    static uint32_t SegmentOffset(int32_t index, float spacingTime);
    // The history's capacity for the segments (0 without spacing).
    static uint32_t HistoryCapacity(int32_t segments, float spacingTime);
    // How far down a dead worm falls before it is removed at once.
    static float FallLimit(bool haveRange, float lowerBoundary);
    // The travel angle and tilt (degrees) of a direction (1-4); false for none.
    static bool DirectionAngles(int32_t direction, float upAngle, float downAngle, float& travel, float& tilt);

    // --- for the AI -----------------------------------------------------------------
    int32_t GetRequestedDirection() const { return m_requestedDirection; }
    void SetRequestedDirection(int32_t direction) { m_requestedDirection = direction; }
    int32_t GetCurrentDirection() const { return m_currentDirection; }
    bool IsTurning() const { return m_turning; }
    bool IsRetreating() const { return m_retreating.load(); }
    void SetRetreating(bool retreating) { m_retreating.exchange(retreating); }
    float GetUpTravelAngle() const { return m_upTravelAngle; }
    float GetDownTravelAngle() const { return m_downTravelAngle; }
    float GetTravelSpeed() const { return m_travelSpeed; }
    float GetCameraBufferHorz() const { return m_cameraBufferHorz; }
    float GetCameraBufferVert() const { return m_cameraBufferVert; }
    float GetAvoidDistance() const { return m_avoidDistance; }
    float GetRideChangeDirTime() const { return m_rideChangeDirTime; }
    float GetRideChangeDelay() const { return m_rideChangeDelay; }
    float GetRideChangeDecay() const { return m_rideChangeDecay; }

    // --- for the states and tests -------------------------------------------------
    void SetCurrentDirection(int32_t direction) { m_currentDirection = direction; }
    void SetTurning(bool turning) { m_turning = turning; }
    const PathHistory& GetHistory() const { return m_history; }
    float GetSpacingTime() const { return m_spacingTime; }
    float GetSampleSpacing() const { return m_sampleSpacing; }
    int32_t GetSegmentCount() const { return int32_t(m_segments.size()); }
    int32_t GetSegmentSetting() const { return m_segmentCount; }
    KyMovieClipObject* GetSegmentClip(int32_t index) const;
    // Rolls the travel values from the seed and builds the segments.
    void OnSetSpawnInfo(uint32_t seed);
    void OnPostTick(float dt, bool paused);

private:
    void BuildSegments();
    void DestroySegments();
    void RecordPath();
    void UpdateSegment(int32_t index, KyMovieClipHandle& clip, bool alive, const class KyEntity& head);

    float m_cameraBufferHorz = 0.0f;
    float m_cameraBufferVert = 0.0f;
    float m_avoidDistance = 0.0f;
    float m_rideChangeDirTime = 0.0f;
    float m_rideChangeDelay = 0.0f;
    float m_rideChangeDecay = 0.0f;
    KyRandomRange m_travelSpeedRange{2.0f, 0.0f};
    KyRandomRange m_upTravelAngleRange{-5.0f, 0.0f};
    KyRandomRange m_downTravelAngleRange{5.0f, 0.0f};
    int32_t m_segmentCount = 0;
    KyStringFixed<64> m_segmentGraphic;
    KyStringFixed<64> m_segmentWeapon;
    float m_attackExpire = 0.0f;
    float m_posOffset = 0.0f;

    int32_t m_currentDirection = 0;
    int32_t m_requestedDirection = 0;
    bool m_turning = false;
    std::atomic<bool> m_retreating{false};
    float m_travelSpeed = 0.0f;
    float m_upTravelAngle = 0.0f;
    float m_downTravelAngle = 0.0f;
    float m_spacingTime = 0.0f;
    float m_sampleSpacing = 1024.0f;
    PathHistory m_history;
    std::vector<KyMovieClipHandle> m_segments;
    std::vector<Math::KyVector2> m_segmentLast;
};

template <typename Generator>
float KyInchwormStateMachineComponent::RollStepped(float step, const KyRandomRange& range, Generator& generator)
{
    if (!(step > 0.0f))
        return range.m_spread == 0.0f ? range.m_base : range.m_base + range.m_spread * generator.RandUnit();
    const float steps = (0.5f * step + range.m_spread) / step;
    // A spread that is not a number or would give more steps than a draw has
    // values counts as no spread.
    const int64_t n = std::isfinite(steps) && steps < 4294967295.0f ? int64_t(steps) : 0;
    int64_t k = 0;
    if (n > 1)
        k = int64_t(uint64_t(generator.Draw()) % uint64_t(n + 1));
    return range.m_base + float(k) * step;
}
