/*
 * Builds a bolt out of particles, one segment after another, from a source to a target.
 * SetClipName measures the shapes of the clip into a table, Configure sets timing and jitter and
 * leaves the arc idle, so Start has to come after it. Update counts a timer down and then lets
 * PlaceSegment draw from the tip and move it on. Once PlaceSegment reports the end,
 * ScheduleNextArc sets the pause, and the next bolt starts at wherever the source is by then.
 */
#include "game/actors/KyLightningRodArc.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/KyParticle.h"
#include "engine/anim/KyParticleManager.h"
#include "engine/anim/KyParticleTemplate.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameServices.h"

namespace
{
constexpr float kDegreesPerRadian = 180.0f / 3.14159265f;
constexpr float kRadiansPerDegree = 3.14159265f / 180.0f;
}  // namespace

float KyLightningRodArc::EndScale(float minEndScale, float distance, float length)
{
    // With a minimum of 0.5 and a length of 0.25, a distance of 0.1 gives a ratio of 0.4 and so
    // 0.5, while 0.2 gives 0.8. A length of zero counts as a ratio of 1.
    const float ratio = length > 0.0f ? distance / length : 1.0f;
    return minEndScale > ratio ? minEndScale : std::min(1.0f, ratio);
}

void KyLightningRodArc::SetClipName(const char* name)
{
    // This compares addresses, not text: it keeps the string from being assigned from its own
    // buffer. The shapes are loaded again either way.
    if (name != m_clipName.CStr())
        m_clipName = name != nullptr ? name : "";
    LoadSegments();
}

void KyLightningRodArc::LoadSegments()
{
    // Swapping with an empty vector gives the memory back, which clear would not. An empty table
    // is a valid result: PlaceSegment then ends each bolt at once.
    std::vector<tSegmentInfo>().swap(m_segments);
    if (m_clipName.IsEmpty())
        return;
    KyMovieClipHandle probe;
    KyMovieClipHandle::NewMovieClip(probe, m_clipName.CStr());
    KyMovieClipObject* node = probe.GetId() != 0 ? probe.Get() : nullptr;
    if (node == nullptr)
        return;
    node->SyncClipTransform(1.0f);
    KyMovieClipRef segment = node->GetChildByName("segment");
    if (segment.IsValid())
    {
        const uint16_t frames = segment.GetTotalFrames();
        m_segments.reserve(frames);
        // Frames count from 1, so frame k lands at index k - 1; PlaceSegment adds the 1 back.
        for (uint16_t k = 1; k <= frames; ++k)
        {
            segment.GotoFrame(k, false);
            tSegmentInfo info;
            const KyMovieClipRef point = segment.GetChild("point");
            if (point.IsValid())
            {
                Math::KyVector3 v(0.0f, 0.0f, 0.0f);
                point.LocalToWorld(v, true);
                // A point closer than 0.001 to the origin has no usable direction, so the entry
                // keeps the default length and angle. A point at (3, 4) gives length 5 and an
                // angle of about -53.13 degrees.
                if (v.x * v.x + v.y * v.y > 1e-6f)
                {
                    info.length = std::sqrt(v.x * v.x + v.y * v.y);
                    info.angle = -(std::atan2(v.y, v.x) * kDegreesPerRadian);
                }
            }
            m_segments.push_back(info);
        }
    }
    probe.Release();
}

void KyLightningRodArc::Configure(float stepInterval, float restTime, float segmentLifetime, float homingRange,
                                  float minJitter, float maxJitter, float homingStrength, float minEndScale,
                                  uint32_t segmentsPerStep)
{
    // Values that are not numbers count as 0, like negative ones.
    auto atLeast = [](float value, float low) { return value > low ? value : low; };
    m_stepInterval = atLeast(stepInterval, 0.0f);
    m_restTime = atLeast(restTime, 0.0f);
    m_segmentLifetime = atLeast(segmentLifetime, kMinLifetime);
    m_homingRange = atLeast(homingRange, 0.0f);
    m_minJitter = atLeast(minJitter, 0.0f);
    m_maxJitter = atLeast(maxJitter, 0.0f);
    m_homingStrength = atLeast(homingStrength, 0.0f);
    m_minEndScale = atLeast(minEndScale, 0.0f);
    // Update places one segment in any case and this many more: 3 per step gives 2, and both 0 and
    // 1 give 0.
    m_extraPlacements = segmentsPerStep >= 2 ? segmentsPerStep - 1 : 0;
    m_tip = Math::KyVector2(kIdleTip, kIdleTip);
    m_state = kStateIdle;
    m_timer = 0.0f;
}

void KyLightningRodArc::SetParticleOutput(KyParticleManager* particles, KyLayerManager* layers)
{
    m_particles = particles;
    m_layers = layers;
    m_outputSet = true;
}

void KyLightningRodArc::Start()
{
    m_tip = Math::KyVector2(kIdleTip, kIdleTip);
    m_timer = 0.0f;
    m_state = kStateNewBolt;
    m_placed.clear();
}

// Segments already emitted are not touched, and m_placed stays readable until the next Start or
// bolt.
void KyLightningRodArc::Stop()
{
    m_tip = Math::KyVector2(kIdleTip, kIdleTip);
    m_state = kStateIdle;
    m_timer = 0.0f;
}

void KyLightningRodArc::Update(float dt, int32_t depth, const Math::KyVector3& source3, const Math::KyVector3& target3)
{
    m_target = target3;
    if (m_state == kStateIdle)
        return;
    m_timer -= dt;
    if (m_timer > 0.0f)
        return;
    // The timer is set, not added to, so time beyond the interval is dropped: with an interval of
    // 0.05 a tick of 0.2 still makes one step.
    m_timer = m_stepInterval;
    const Math::KyVector2 source(source3.x, source3.y);
    const Math::KyVector2 target(target3.x, target3.y);
    if (m_state == kStateNewBolt)
    {
        m_tip = source;
        m_placed.clear();
    }
    for (uint32_t i = 0; i <= m_extraPlacements; ++i)
    {
        // The end of the bolt cuts the remaining placements short, and ScheduleNextArc replaces
        // the step interval just put in the timer.
        if (PlaceSegment(depth, source, target))
        {
            m_state = kStateNewBolt;
            ScheduleNextArc(source, target);
            return;
        }
        m_state = kStateContinuing;
    }
}

bool KyLightningRodArc::PlaceSegment(int32_t depth, const Math::KyVector2& source, const Math::KyVector2& target)
{
    const Math::KyVector2 d(target.x - source.x, target.y - source.y);
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // Written as a negated comparison so that a length that is not a number also ends the bolt.
    if (!(length > 1e-6f))
        return true;
    const Math::KyVector2 u(d.x / length, d.y / length);
    Math::KyVector2 r(target.x - m_tip.x, target.y - m_tip.y);
    if (!(r.x * r.x + r.y * r.y > 1e-6f))
        return true;
    // The rest of the way is split along and across the line from source to target. From (0, 0) to
    // (10, 0) with the tip at (4, 1), along is 6 and side is -1.
    const float along = u.x * r.x + u.y * r.y;
    const float side = u.x * r.y - u.y * r.x;
    const float dist = std::sqrt(r.x * r.x + r.y * r.y);
    if (m_segments.empty())
        return true;
    KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
    const int32_t i = random->RandIndex(int32_t(m_segments.size()));
    const tSegmentInfo& s = m_segments[size_t(i)];
    tArcParticleInfo info;
    info.x = m_tip.x;
    info.y = m_tip.y;
    info.segmentAngle = s.angle;
    info.frame = i + 1;
    info.depth = depth;
    // A shape long enough to reach the target is the last one: it aims straight at it, without
    // jitter, and is scaled to fit.
    if (s.length >= dist)
    {
        info.angle = r.GetAngleDegrees();
        info.scale = EndScale(m_minEndScale, dist, s.length);
        CreateArcParticle(info);
        return true;
    }
    // The pull weakens once along drops below the homing range. In the example above, a range of 3
    // and a strength of 0.5 give -0.5, which turns r from (6, -1) to (6, -1.5).
    const float bias = m_homingRange > 0.0f && m_homingStrength > 0.0f
                           ? m_homingStrength * side * std::clamp(along / m_homingRange, 0.0f, 1.0f)
                           : 0.0f;
    r.y += bias;
    const float base = r.GetAngleDegrees();
    // Jitter fades with the square of the last unit of distance, and is zero when the tip has
    // passed the target. At along 0.5, limits of 20 and 50 become 5 and 12.5; the draw lies within
    // 7.5 either way and is then pushed 5 away from zero, so the turn is 5 to 12.5 degrees to
    // either side.
    const float k = std::clamp(along, 0.0f, 1.0f);
    const float lo = k * k * m_minJitter;
    const float hi = k * k * m_maxJitter;
    const float w = hi - lo;
    float j = w != 0.0f ? random->RandRange(-w, w) : 0.0f;
    j = j < 0.0f ? j - lo : j + lo;
    info.angle = base + j;
    info.scale = 1.0f;
    CreateArcParticle(info);
    // Moved after the particle is made, since the particle starts at the old tip.
    m_tip = Math::KyVector2(m_tip.x + s.length * std::cos(info.angle * kRadiansPerDegree),
                            m_tip.y + s.length * std::sin(info.angle * kRadiansPerDegree));
    return false;
}

void KyLightningRodArc::ScheduleNextArc(const Math::KyVector2& source, const Math::KyVector2& target)
{
    float average = 0.0f;
    for (const tSegmentInfo& s : m_segments)
        average += s.length;
    average = m_segments.empty() ? 0.0f : average / float(m_segments.size());
    const float dx = target.x - source.x, dy = target.y - source.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Reach is how far a bolt gets at one segment per step before its first segment expires. A
    // lifetime of 0.5, a step of 0.05 and an average of 0.25 give 2.5; for a distance of 1, t is
    // 0.75 / 2.25, and about 0.33 is added to the rest time. A target beyond the reach gets the
    // rest time alone.
    const float reach = (m_stepInterval > 0.0f ? m_segmentLifetime / m_stepInterval : 0.0f) * average;
    m_timer = m_restTime;
    if (average > 0.0f && distance > 0.0f && reach > distance && reach - average > 0.0f)
    {
        const float t = std::clamp((distance - average) / (reach - average), 0.0f, 1.0f);
        m_timer = m_restTime + m_segmentLifetime * (1.0f - t);
    }
}

// The description is stored before any output is looked up, so GetPlaced fills even where nothing
// can be drawn. A full list stops the recording, not the drawing.
void KyLightningRodArc::CreateArcParticle(const tArcParticleInfo& info)
{
    // Kept for the owner's tests and tools: the bolt as described.
    if (m_placed.size() < kMaxPlaced)
        m_placed.push_back(info);
    KyParticleManager* particles = m_particles;
    if (particles == nullptr)
        if (IKyGameFlow* game = IKyGameFlow::Peek())
            particles = game->GetParticleManager();
    KyLayerManager* layers = m_layers != nullptr ? m_layers : KyGameServices::Get().m_layerManager;
    if (particles == nullptr || layers == nullptr || m_clipName.IsEmpty())
        return;
    KyParticle* particle = particles->GetFreeParticle();
    if (particle == nullptr)
        return;
    const bool flip = KyRandNonDetNumManager::GetInstance()->RandUnit() < 0.5f;
    KyParticleTemplate t;
    t.asset = m_clipName.CStr();
    t.playback = kParticlePlayHoldOnFrame;
    t.frame = 1;
    t.layer = kLayer;
    particle->InitWorldSpaceParticle(layers, t, "", 1, kParticlePlayHoldOnFrame, "", kParticlePlayNone, kLayer,
                                     Math::KyVector2(info.x, info.y), false, info.depth);
    if (!particle->IsAlive())
        return;
    particle->SetSubClip("segment", uint32_t(info.frame), true, false);
    const float multiply[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float add[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    particle->SetColorTransform(multiply, add);
    // Velocity, turning and gravity are zeroed so that the segment stays where it was placed for
    // its whole life.
    particle->m_velocity = Math::KyVector2();
    particle->SetTurning(0.0f, 0.0f);
    particle->SetRadialMotion(0.0f, 0.0f);
    particle->SetTangentMotion(0.0f, 0.0f);
    particle->m_gravity = Math::KyVector2();
    particle->m_life = m_segmentLifetime;
    // Mirroring reverses the shape's own angle, so its sign changes as well: for a direction of 30
    // and a segment angle of 10 the rotation is 40 unflipped and 20 flipped.
    particle->m_rotation = flip ? info.angle - info.segmentAngle : info.angle + info.segmentAngle;
    particle->SetSize(info.scale, info.scale, 0.0f);
    particle->SetFlag(KyParticle::kFlagFlipVertical, flip);
    particle->SetFlag(KyParticle::kFlagFlipHorizontal, false);
    particle->m_childEffect = "";
    particle->SyncMovieClip();
}
