/*
 * Simulates a chain of jointed segments rooted at m_root that sways sideways, settles back and can
 * be mirrored. Update turns impulses or a pending lean into a sideways shift of the tip's target,
 * has SolvePass bend the chain toward it within the joint limits, then lets the positions drift on
 * by inertia. Flip starts a mirrored pose that fades as UpdateFlip lowers m_flipProgress; Update
 * does not lower it itself. GetPlacements converts the resulting positions into offsets and
 * rotations. Angles are in degrees throughout.
 */
#include "game/actors/bosses/KyBustleWheelSpine.h"

#include <algorithm>
#include <cmath>

namespace BustleWheelSpineLocal
{
using Vec2 = Math::KyVector2;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// An angle brought into [0, 360).
float Reduce(float degrees)
{
    const float r = std::fmod(degrees, 360.0f);
    return r < 0.0f ? r + 360.0f : r;
}

// A difference brought into [-180, 180].
float Wrap180(float degrees)
{
    float d = std::fmod(degrees, 360.0f);
    if (d > 180.0f)
        d -= 360.0f;
    else if (d < -180.0f)
        d += 360.0f;
    return d;
}

float AngleOf(const Vec2& v) { return std::atan2(v.y, v.x) / kDegToRad; }

Vec2 Rotate(const Vec2& v, float degrees)
{
    const float c = std::cos(degrees * kDegToRad);
    const float s = std::sin(degrees * kDegToRad);
    return Vec2(v.x * c - v.y * s, v.x * s + v.y * c);
}

// Moves the value toward 0 by the step, landing on 0 within it.
float TowardZero(float value, float step)
{
    if (std::fabs(value) <= step)
        return 0.0f;
    return value > 0.0f ? value - step : value + step;
}
}  // namespace BustleWheelSpineLocal

namespace BwsL = BustleWheelSpineLocal;

KyBustleWheelSpine::KyBustleWheelSpine(uint32_t iterations, size_t reservedSegments) : m_iterations(iterations)
{
    m_segments.reserve(reservedSegments);
}

// The joint angle swings linearly from its negative back to itself during a flip: a joint of 10
// gives -10 at progress 1, 0 at 0.5 and 10 at 0.
float KyBustleWheelSpine::EffectiveJoint(const Segment& segment) const
{
    return m_flipProgress > 0.0f ? segment.jointAngle * (1.0f - 2.0f * m_flipProgress) : segment.jointAngle;
}

void KyBustleWheelSpine::AddSegment(const Math::KyVector2& offset, float jointAngle, float minLimit, float maxLimit,
                                    float dampening)
{
    // Each segment stands on the end of the one before, so segments must be added from the root
    // up. Previous equals position, so a new segment starts without inertia.
    const Math::KyVector2 base = m_segments.empty() ? m_root : m_segments.back().position;
    const Math::KyVector2 r = BwsL::Rotate(offset, jointAngle);
    Segment segment;
    segment.position = Math::KyVector2(base.x + r.x, base.y + r.y);
    segment.previous = segment.position;
    segment.angle = BwsL::AngleOf(r);
    segment.restAngle = segment.angle;
    segment.length = std::sqrt(r.x * r.x + r.y * r.y);
    segment.offset = offset;
    segment.jointAngle = jointAngle;
    segment.minLimit = minLimit;
    segment.maxLimit = maxLimit;
    segment.dampening = dampening;
    m_segments.push_back(segment);
}

void KyBustleWheelSpine::PopSegment()
{
    if (!m_segments.empty())
        m_segments.pop_back();
}

void KyBustleWheelSpine::Clear()
{
    m_segments.clear();
    m_impulse = 0.0f;
    m_lateralOffset = 0.0f;
}

// Blends rather than adds, so repeated calls approach the value without passing it: 100 given
// twice from rest yields 25, then 43.75.
void KyBustleWheelSpine::AddImpulse(float value) { m_impulse = 0.25f * value + 0.75f * m_impulse; }

// A time of zero or less falls back to a quarter of a second, a rate of 4 per second, which also
// avoids dividing by zero.
void KyBustleWheelSpine::SetFlipInterpTime(float seconds) { m_flipRate = 1.0f / (seconds > 0.0f ? seconds : 0.25f); }

void KyBustleWheelSpine::Flip()
{
    m_flipProgress = 1.0f;
    for (Segment& segment : m_segments)
    {
        segment.position.x = -segment.position.x;
        segment.previous.x = -segment.previous.x;
        // Mirrors the lean around the flipped rest angle. For an upright offset with joint 10 the
        // rest angle is 100; an angle of 105 becomes 80 - 5 = 75, which is 180 - 105.
        segment.angle = (segment.restAngle - 2.0f * segment.jointAngle) - (segment.angle - segment.restAngle);
    }
}

void KyBustleWheelSpine::UpdateFlip(float dt)
{
    if (m_flipProgress > 0.0f)
        m_flipProgress = std::max(0.0f, m_flipProgress - m_flipRate * dt);
}

void KyBustleWheelSpine::Update(float dt)
{
    // The sway range grows with the chain: eight segments allow exactly m_endFactor to each side.
    // It must not be negative, since clamp needs its bounds in order.
    const float limit = float(m_segments.size()) * m_endFactor * 0.125f;
    if (m_pendingLean != 0.0f)
    {
        // A pending lean replaces the offset outright, is used once and cancels any impulse. Zero
        // means that none is pending.
        m_lateralOffset = std::clamp(m_pendingLean, -limit, limit);
        m_pendingLean = 0.0f;
        m_impulse = 0.0f;
    }
    else if (m_impulse != 0.0f)
    {
        // The impulse acts as a speed that decays. Only once it has reached zero does the offset
        // itself start relaxing.
        m_lateralOffset = std::clamp(m_lateralOffset + m_impulse * dt, -limit, limit);
        m_impulse = BwsL::TowardZero(m_impulse, kImpulseDecayRate * dt);
    }
    else
        m_lateralOffset = BwsL::TowardZero(m_lateralOffset, kRelaxRate * dt);

    // The target is the tip of the unbent pose, shifted sideways; it follows the flip through
    // EffectiveJoint.
    Math::KyVector2 target(m_lateralOffset, 0.0f);
    for (const Segment& segment : m_segments)
    {
        const Math::KyVector2 r = BwsL::Rotate(segment.offset, EffectiveJoint(segment));
        target = Math::KyVector2(target.x + r.x, target.y + r.y);
    }
    if (!m_segments.empty())
        for (uint32_t pass = 0; pass < m_iterations; ++pass)
            SolvePass(target);

    for (Segment& segment : m_segments)
    {
        const Math::KyVector2 d((segment.position.x - segment.previous.x) * (1.0f - segment.dampening),
                     (segment.position.y - segment.previous.y) * (1.0f - segment.dampening));
        // Previous takes the solved position before the drift is added, so the next update
        // measures movement from there and not from the drifted point. A dampening of 0.9 carries
        // on a tenth of the movement.
        segment.previous = segment.position;
        if (d.x * d.x + d.y * d.y > 1e-12f)
            segment.position = Math::KyVector2(segment.position.x + d.x, segment.position.y + d.y);
    }
}

void KyBustleWheelSpine::SolvePass(const Math::KyVector2& target)
{
    if (m_segments.empty())
        return;
    Math::KyVector2 end = m_segments.back().position;
    // Works from the tip down, turning each joint so the end points at the target. Turning a joint
    // moves nothing below it, so the pivots still to come stay valid within the pass.
    for (size_t i = m_segments.size(); i-- > 0;)
    {
        Segment& segment = m_segments[i];
        const Math::KyVector2 pivot = i > 0 ? m_segments[i - 1].position : m_root;
        const Math::KyVector2 toEnd(end.x - pivot.x, end.y - pivot.y);
        // Wrapping picks the shorter turn: a target at 10 and an end at 350 give -340, which
        // becomes 20.
        const float delta = BwsL::Wrap180(BwsL::Reduce(BwsL::AngleOf(Math::KyVector2(target.x - pivot.x, target.y - pivot.y))) - BwsL::Reduce(BwsL::AngleOf(toEnd)));
        const float rest =
            m_flipProgress > 0.0f ? segment.restAngle - 2.0f * segment.jointAngle * m_flipProgress : segment.restAngle;
        const float angle = std::clamp(segment.angle + delta, rest + segment.minLimit, rest + segment.maxLimit);
        // The end turns by what the limits allowed, not by the full delta, so the next joint down
        // corrects what is left.
        const Math::KyVector2 turned = BwsL::Rotate(toEnd, angle - segment.angle);
        end = Math::KyVector2(pivot.x + turned.x, pivot.y + turned.y);
        segment.angle = angle;
    }
    // Rebuilds the positions from the angles, root first, which restores the segment lengths that
    // the drift in Update may have stretched.
    Math::KyVector2 below = m_root;
    for (Segment& segment : m_segments)
    {
        segment.position = Math::KyVector2(below.x + segment.length * std::cos(segment.angle * BwsL::kDegToRad),
                                below.y + segment.length * std::sin(segment.angle * BwsL::kDegToRad));
        below = segment.position;
    }
}

void KyBustleWheelSpine::GetPlacements(std::vector<Placement>& out) const
{
    out.clear();
    if (m_segments.empty())
    {
        out.push_back(Placement{});
        return;
    }
    Math::KyVector2 acc(0.0f, 0.0f);
    Math::KyVector2 q = m_root;
    for (const Segment& segment : m_segments)
    {
        const float j = EffectiveJoint(segment);
        // The bend is taken from the positions, so it includes the drift; the clamp after it keeps
        // that drift from showing beyond the joint limits.
        const float bend =
            BwsL::Wrap180(BwsL::Reduce(BwsL::AngleOf(Math::KyVector2(segment.position.x - q.x, segment.position.y - q.y))) - BwsL::Reduce(BwsL::AngleOf(segment.offset)));
        const float r = std::clamp(bend, j + segment.minLimit, j + segment.maxLimit);
        Math::KyVector2 o = BwsL::Rotate(segment.offset, r);
        if (std::fabs(m_compression) > 1e-6f)
            o = Math::KyVector2(o.x * (1.0f + m_compression), o.y * (1.0f + m_compression));
        out.push_back(Placement{acc.x, acc.y, r});
        acc = Math::KyVector2(acc.x + o.x, acc.y + o.y);
        q = segment.position;
    }
    // A closing placement marks the tip, so the output holds one more entry than there are
    // segments, and a single default one for an empty chain.
    out.push_back(Placement{acc.x, acc.y, 0.0f});
}
