#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"

class KyLayerManager;
class KyParticleManager;

// The jagged bolt of a lightning rod: a chain of short segment particles of
// the arc clip (its child "segment" holds one frame per shape, a child
// "point" where the shape ends) that grows step by step from the source
// towards the target, wandering sideways at random, pulled back towards
// the target and ending on it; then it rests and starts a fresh bolt. All
// its draws come from the non-deterministic generator (the look only).
// Game thread only.
class KyLightningRodArc
{
public:
    static constexpr float kIdleTip = -2048.0f;
    static constexpr float kMinLifetime = 0.016666668f;
    // The layer the bolt is drawn on.
    static constexpr int32_t kLayer = 1;
    // The most segments of a bolt kept for GetPlaced; their room is taken
    // with the arc, so that a strike does not grow it.
    static constexpr size_t kMaxPlaced = 256;

    struct tSegmentInfo
    {
        float length = 0.25f;
        float angle = 0.0f;
    };
    struct tArcParticleInfo
    {
        float x = 0.0f;
        float y = 0.0f;
        float angle = 0.0f;
        float segmentAngle = 0.0f;
        float scale = 1.0f;
        int32_t frame = 1;
        int32_t depth = 0;
    };
    enum eState : int32_t
    {
        kStateIdle = 0,
        kStateNewBolt = 1,
        kStateContinuing = 2,
    };

    KyLightningRodArc() { m_placed.reserve(kMaxPlaced); }
    ~KyLightningRodArc() = default;
    KyLightningRodArc(const KyLightningRodArc&) = delete;
    KyLightningRodArc& operator=(const KyLightningRodArc&) = delete;

    void SetClipName(const char* name);
    void LoadSegments();
    void Configure(float stepInterval, float restTime, float segmentLifetime, float homingRange, float minJitter,
                   float maxJitter, float homingStrength, float minEndScale, uint32_t segmentsPerStep);
    // Where the segments go; null for either means the game's own at the
    // time a segment is drawn.
    void SetParticleOutput(KyParticleManager* particles, KyLayerManager* layers);
    void Start();
    void Stop();
    void Update(float dt, int32_t depth, const Math::KyVector3& source, const Math::KyVector3& target);
    // One segment; true when the bolt is complete (or nothing can be drawn).
    bool PlaceSegment(int32_t depth, const Math::KyVector2& source, const Math::KyVector2& target);
    void ScheduleNextArc(const Math::KyVector2& source, const Math::KyVector2& target);
    void CreateArcParticle(const tArcParticleInfo& info);

    // The scale of the segment that ends on the target.
    static float EndScale(float minEndScale, float distance, float length);

    // Tests and the owner read these.
    void SetSegments(const std::vector<tSegmentInfo>& segments) { m_segments = segments; }
    const std::vector<tSegmentInfo>& GetSegments() const { return m_segments; }
    const KyStringFixed<64>& GetAsset() const { return m_clipName; }
    bool IsAttached() const { return m_outputSet; }
    bool IsVisible() const { return m_state != kStateIdle; }
    int32_t GetState() const { return m_state; }
    float GetTimer() const { return m_timer; }
    float GetSegmentLifetime() const { return m_segmentLifetime; }
    uint32_t GetExtraPlacements() const { return m_extraPlacements; }
    const Math::KyVector2& GetTip() const { return m_tip; }
    const Math::KyVector3& GetTarget() const { return m_target; }
    // Every segment described for drawing since the last Start.
    const std::vector<tArcParticleInfo>& GetPlaced() const { return m_placed; }

private:
    std::vector<tSegmentInfo> m_segments;
    KyStringFixed<64> m_clipName;
    float m_stepInterval = 0.0f;
    float m_restTime = 0.0f;
    float m_segmentLifetime = 0.0f;
    float m_homingRange = 0.0f;
    float m_minJitter = 0.0f;
    float m_maxJitter = 0.0f;
    float m_homingStrength = 0.0f;
    float m_minEndScale = 0.0f;
    uint32_t m_extraPlacements = 0;
    Math::KyVector2 m_tip;
    int32_t m_state = kStateIdle;
    float m_timer = 0.0f;
    KyParticleManager* m_particles = nullptr;
    KyLayerManager* m_layers = nullptr;
    bool m_outputSet = false;
    Math::KyVector3 m_target;
    std::vector<tArcParticleInfo> m_placed;
};
