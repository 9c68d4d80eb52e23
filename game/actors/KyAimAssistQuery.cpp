/*
 * Finds the target that aim assist turns toward, for straight shots and for lobbed ones, and
 * collects the entities whose shapes overlap a sweep. The straight query gathers the centres of
 * the fixtures in range during the physics search, scores them afterwards and then tests the
 * leaders for being alive; the lob query does all of this inside the search callback. Both keep
 * the best target, its score and its angle as members, so Run and Offer compete for the same place
 * and a later candidate needs a strictly higher score. An entity to be left out must be set before
 * Run.
 */
#include "game/actors/KyAimAssistQuery.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <box2d/box2d.h>

#include "engine/entity/messages/KyCollisionMessage.h"
#include "game/actors/KyCombat_local.h"
#include "engine/physics/KyCollisionQueryShapesInRange.h"
#include "engine/physics/KyCollisionSweep.h"
#include "engine/physics/KyCollisionSweepTest.h"
#include "engine/physics/KyCollisionVolume.h"
#include "engine/physics/KyPhysicsUtils.h"
#include "game/actors/KyAreaHitQuery.h"
#include "game/online/KyHealthUtils.h"

namespace KyAimAssistMath
{
constexpr float kDegrees = 57.29578f;
constexpr float kRadians = 0.017453292f;

// Capped at 90 degrees because the sine falls again beyond it: 120 degrees would give 0.87, the
// bound of a 60 degree limit, where the cap gives 1.
float SinDegrees(float degrees) { return std::sin(std::min(degrees, 90.0f) * kRadians); }

// A reported fixture's world centre as KyPhysicsUtils::GetFixtureCenter works
// it out (the same operations, scale being the world scale), a circle's here:
// aim assist asks it of every fixture in range, most of them circles. The
// query reports only fixtures with a shape and a body.
[[gnu::always_inline]] inline bool FixtureCentre(const b2Fixture* fixture, float scale, Math::KyVector2& out)
{
    const b2Shape* shape = fixture->GetShape();
    if (shape->GetType() != b2Shape::e_circle)
        return KyPhysicsUtils::GetFixtureCenter(fixture, out);
    // The circle's centre is local to its body, so the body's rotation and position are applied
    // before the scale.
    const b2Vec2 world = b2Mul(fixture->GetBody()->GetTransform(), static_cast<const b2CircleShape*>(shape)->m_p);
    out = Math::KyVector2(world.x * scale, world.y * scale);
    return true;
}

}  // namespace KyAimAssistMath

namespace AAMath = KyAimAssistMath;

KyAimAssistQuery::KyAimAssistQuery(float aimAngleDegrees, bool facingLeft, const Math::KyVector2& origin,
                                   float range, float upLimit, float downLimit, float upExtra, float downExtra,
                                   bool wide)
    : m_origin(origin), m_range(range), m_upLimit(upLimit), m_downLimit(downLimit)
{
    const float angle = aimAngleDegrees * AAMath::kRadians;
    m_direction = Math::KyVector2(std::cos(angle), std::sin(angle));
    // The side axis is square to the aim and points toward negative y: at angle 0 the direction is
    // (1, 0) and the side (0, -1). A target's share along it is the sine of its angle off the aim,
    // positive above.
    m_side = Math::KyVector2(m_direction.y, -m_direction.x);
    // Facing left mirrors x in both axes, so above stays above.
    if (facingLeft)
    {
        m_direction.x = -m_direction.x;
        m_side.x = -m_side.x;
    }
    // The limits are kept as sines, to be compared with the side share directly, without an arc
    // function for each candidate.
    m_upBound = AAMath::SinDegrees(upLimit);
    m_downBound = -AAMath::SinDegrees(downLimit);
    // The extra angle counts at most as much as the limit itself: a limit of 20 with an extra of
    // 35 gives a band up to 40 degrees, with an extra of 10 one up to 30.
    m_wideUpBound = AAMath::SinDegrees(std::min(upLimit, upExtra) + upLimit);
    m_wideDownBound = -AAMath::SinDegrees(std::min(downLimit, downExtra) + downLimit);
    // Here the extras count in full. A limit of 60 and an extra of 60 make 120 degrees, which
    // lowers the floor to cos 120 = -0.5; from 180 degrees on it is -1, since the cosine would
    // rise again.
    const float widest = std::max(upLimit + upExtra, downLimit + downExtra);
    if (wide && widest > 90.0f)
        m_alignmentFloor = widest >= 180.0f ? -1.0f : std::cos(widest * AAMath::kRadians);
    // A floor below 0 stretches the alignment from it up to 1.
    m_stretched = m_alignmentFloor < 0.0f;
    // With a floor of -0.5 the span is 1.5, so an alignment of 0.25 is stretched to 0.75 / 1.5 =
    // 0.5.
    m_stretchSpan = 1.0f - m_alignmentFloor;
}

// Every fixture in range is scored first (its target point is its world
// shape centre, kept as the search reports it); then only the leaders are
// asked whether they are live aim targets, best first, until one is: the
// answer is the live target with the best score, the first reported among
// equal scores.
bool KyAimAssistQuery::Run(uint16_t hitVolumeMask)
{
    // Written as a negation so that a NaN range is turned away too; scoring divides by the range.
    if (!(m_range > 0.0f))
        return false;
    KyCollisionQueryShapesInRange query(m_origin, m_range);
    query.m_categoryFilter = hitVolumeMask;
    query.m_excludedBody = m_excluded.IsValid() ? KyCollisionMessage::QueryPhysicsBody(m_excluded) : nullptr;
    query.m_callback.Set<&KyAimAssistQuery::OnFixture>(this);
    std::vector<tCandidate> candidates = KyCombatQueryBuffers<tCandidate>::Take();
    // The callback writes through this pointer to a local vector, so it is set for the search
    // alone and cleared straight after. The world scale must also be read before the search
    // starts, as the callback uses it.
    m_candidates = &candidates;
    m_worldScale = KyPhysicsUtils::GetWorldScale();
    const bool searched = query.RunQuery() != 0;
    m_candidates = nullptr;
    // The points are scored in one pass after the search, four at a time
    // where the processor can; those that score nothing go, and the first of
    // the best scores leads.
    size_t leader = 0;
    float leaderScore = -std::numeric_limits<float>::infinity();
    size_t scored = 0;
    // Packs the scoring candidates to the front in place. The write index can't pass the read
    // index, and the leader is noted by its packed position: if only candidates 1 and 3 score and
    // 3 is better, they move to 0 and 1 and the leader is 1. The strict comparison keeps the first
    // of equal scores.
    const auto keep = [&](size_t i) {
        if (candidates[i].score > leaderScore)
        {
            leader = scored;
            leaderScore = candidates[i].score;
        }
        if (scored != i)
            candidates[scored] = candidates[i];
        ++scored;
    };
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= candidates.size(); i += 4)
    {
        // All four are scored before any is moved, so packing can't overwrite one that is still to
        // be read.
        const uint32_t scoring = ScoreFour(&candidates[i]);
        for (size_t lane = 0; lane < 4; ++lane)
            if ((scoring >> lane) & 1u)
                keep(i + lane);
    }
#endif
    // Takes what the blocks of four leave over, the last two of ten for instance, or the whole
    // list without SSE2.
    for (; i < candidates.size(); ++i)
        if (Score(candidates[i].point, candidates[i]))
            keep(i);
    candidates.resize(scored);
    // The leader of the whole list is known from that pass; after one is
    // passed over the rest are searched again.
    bool searchAgain = false;
    while (!candidates.empty())
    {
        size_t best = leader;
        if (searchAgain)
        {
            best = 0;
            for (size_t i = 1; i < candidates.size(); ++i)
                if (candidates[i].score > candidates[best].score)
                    best = i;
        }
        searchAgain = true;
        // A target may be held already, from Offer or an earlier run. If the best one left doesn't
        // beat it, none of the others can, so no more live tests are needed.
        if (m_bestTarget.IsValid() && !(candidates[best].score > m_bestScore))
            break;
        if (KyHealthUtils::IsAliveAimTarget(candidates[best].entity))
        {
            Take(candidates[best]);
            break;
        }
        // Erasing keeps the order of the rest, which the tie rule depends on; swapping in the last
        // element would break it.
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(best));
    }
    KyCombatQueryBuffers<tCandidate>::Give(std::move(candidates));
    // Tells whether the search itself reported success, not whether a target was found.
    return searched;
}

bool KyAimAssistQuery::OnFixture(const KyEntityHandle& owner, b2Fixture* fixture, const KyCollisionSweep&)
{
    Math::KyVector2 point;
    if (m_candidates != nullptr && AAMath::FixtureCentre(fixture, m_worldScale, point))
        m_candidates->emplace_back(owner, point);
    return true;
}

// The entity is not tested for being alive here, so that is up to the caller. On an equal score
// the target already held stays.
void KyAimAssistQuery::Offer(const KyEntityHandle& entity, const Math::KyVector2& targetPoint)
{
    tCandidate candidate;
    if (Score(targetPoint, candidate) && (!m_bestTarget.IsValid() || candidate.score > m_bestScore))
    {
        candidate.entity = entity;
        Take(candidate);
    }
}

void KyAimAssistQuery::Take(const tCandidate& candidate)
{
    m_bestTarget = candidate.entity;
    m_bestScore = candidate.score;
    if (candidate.inCone)
    {
        // The turn toward a target in the cone: its angle off the aim axis.
        const float angle = std::acos(candidate.alignment) * AAMath::kDegrees;
        // The alignment was clamped to -1..1, so the arc cosine is defined. Upward turns are
        // negative: a target 10 degrees above the axis gives -10.
        m_bestAngle = candidate.above ? -angle : angle;
    }
    else
    {
        // A target outside the cone turns the aim no further than the cone's edge: with an up
        // limit of 20, one 35 degrees above gives -20.
        m_bestAngle = candidate.above ? -m_upLimit : m_downLimit;
    }
}

// Inlined into the fixture callback, which runs for every fixture in range.
[[gnu::always_inline]] inline bool KyAimAssistQuery::Score(const Math::KyVector2& targetPoint, tCandidate& candidate) const
{
    Math::KyVector2 v(targetPoint.x - m_origin.x, targetPoint.y - m_origin.y);
    const float squared = v.x * v.x + v.y * v.y;
    // Nearer than 1/32 of a unit the direction means little, and at zero distance the division
    // below would fail.
    if (squared < 1.0f / 1024.0f)
        return false;
    const float distance = std::sqrt(squared);
    v = Math::KyVector2(v.x / distance, v.y / distance);
    // Clamped as min, then max: the same values as std::clamp (a NaN, which
    // fails the floor test either way, aside), without branches.
    const float g = std::max(-1.0f, std::min(v.x * m_direction.x + v.y * m_direction.y, 1.0f));
    const float h = std::max(-1.0f, std::min(v.x * m_side.x + v.y * m_side.y, 1.0f));
    if (!(g > m_alignmentFloor))
        return false;
    // Above the floor the alignment lies in (0, 1]: g itself, or stretched
    // from the floor, where g = 1 gives (1 - floor) / (1 - floor) = 1.
    const float a = m_stretched ? (g - m_alignmentFloor) / m_stretchSpan : g;
    // Below 1, as the distance is above 0.
    const float closeness = std::max(-0.25f, (m_range - distance) / m_range);
    candidate.alignment = g;
    candidate.above = h >= 0.0f;
    // For a target 30 degrees above the axis h is 0.5. An up limit of 20 has the bound 0.34, so it
    // is outside the cone; with an extra of 15 the band reaches 35 degrees, bound 0.57, and takes
    // it in.
    candidate.inCone = h >= 0.0f ? h <= m_upBound : h >= m_downBound;
    if (candidate.inCone)
    {
        // With a = 0.9 and closeness 0.5 a target in the cone scores 14.4 + 2 = 16.4, while one in
        // the band gets 1.8 + 0.25 = 2.05. Closeness can be negative because a fixture that
        // reaches into range may have its centre outside; it bottoms out at 1.25 times the range.
        candidate.score = 16.0f * a + 4.0f * closeness;
    }
    else
    {
        const bool inBand = h >= 0.0f ? h <= m_wideUpBound : h >= m_wideDownBound;
        if (!inBand)
            return false;
        candidate.score = 2.0f * a + 0.5f * closeness;
    }
    // A poorly aligned target beyond the range can end at 0 or below, and is then dropped.
    return candidate.score > 0.0f;
}

#if defined(__SSE2__)
// Score for four candidates side by side, with the same single-precision
// operations in the same order, each lane rounding as the scalar operation
// does; the bit of each candidate that scores. The minimum and maximum
// instructions take their operands in the order that gives std::min and
// std::max (a NaN included).
uint32_t KyAimAssistQuery::ScoreFour(tCandidate* four) const
{
    // Candidate 0 goes into the lowest lane, so that bit 0 of the returned mask belongs to it. A
    // change to Score has to be made here as well, or the result would depend on a candidate's
    // place in the list.
    const __m128 vxRaw = _mm_sub_ps(_mm_setr_ps(four[0].point.x, four[1].point.x, four[2].point.x, four[3].point.x),
                                    _mm_set1_ps(m_origin.x));
    const __m128 vyRaw = _mm_sub_ps(_mm_setr_ps(four[0].point.y, four[1].point.y, four[2].point.y, four[3].point.y),
                                    _mm_set1_ps(m_origin.y));
    const __m128 squared = _mm_add_ps(_mm_mul_ps(vxRaw, vxRaw), _mm_mul_ps(vyRaw, vyRaw));
    // Not too near: !(squared < 1/1024).
    const __m128 farEnough = _mm_cmpnlt_ps(squared, _mm_set1_ps(1.0f / 1024.0f));
    const __m128 distance = _mm_sqrt_ps(squared);
    // A lane at zero distance divides by zero here; its result is discarded by the farEnough mask.
    const __m128 vx = _mm_div_ps(vxRaw, distance);
    const __m128 vy = _mm_div_ps(vyRaw, distance);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    // std::max(-1, std::min(x, 1)): min(1, x) is (1 < x ? 1 : x), max(y, -1) is (y > -1 ? y : -1).
    const auto unit = [&](const __m128 x) { return _mm_max_ps(_mm_min_ps(one, x), minusOne); };
    const __m128 g = unit(_mm_add_ps(_mm_mul_ps(vx, _mm_set1_ps(m_direction.x)),
                                     _mm_mul_ps(vy, _mm_set1_ps(m_direction.y))));
    const __m128 h = unit(_mm_add_ps(_mm_mul_ps(vx, _mm_set1_ps(m_side.x)), _mm_mul_ps(vy, _mm_set1_ps(m_side.y))));
    const __m128 floor = _mm_set1_ps(m_alignmentFloor);
    const __m128 aboveFloor = _mm_cmpgt_ps(g, floor);
    const __m128 a = m_stretched ? _mm_div_ps(_mm_sub_ps(g, floor), _mm_set1_ps(m_stretchSpan)) : g;
    const __m128 range = _mm_set1_ps(m_range);
    const __m128 closeness = _mm_max_ps(_mm_div_ps(_mm_sub_ps(range, distance), range), _mm_set1_ps(-0.25f));
    const __m128 above = _mm_cmpge_ps(h, _mm_setzero_ps());
    // Chooses per lane by mask, as the four candidates can't branch separately. Both alternatives
    // are therefore worked out for every lane.
    const auto select = [](const __m128 mask, const __m128 yes, const __m128 no) {
        return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
    };
    const __m128 inCone =
        select(above, _mm_cmple_ps(h, _mm_set1_ps(m_upBound)), _mm_cmpge_ps(h, _mm_set1_ps(m_downBound)));
    const __m128 inBand =
        select(above, _mm_cmple_ps(h, _mm_set1_ps(m_wideUpBound)), _mm_cmpge_ps(h, _mm_set1_ps(m_wideDownBound)));
    const __m128 coneScore = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(16.0f), a), _mm_mul_ps(_mm_set1_ps(4.0f), closeness));
    const __m128 bandScore = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(2.0f), a), _mm_mul_ps(_mm_set1_ps(0.5f), closeness));
    const __m128 score = select(inCone, coneScore, bandScore);
    const __m128 scoring = _mm_and_ps(_mm_and_ps(farEnough, aboveFloor),
                                      _mm_and_ps(_mm_or_ps(inCone, inBand), _mm_cmpgt_ps(score, _mm_setzero_ps())));
    const uint32_t bits = uint32_t(_mm_movemask_ps(scoring));
    alignas(16) float scores[4];
    alignas(16) float alignments[4];
    _mm_store_ps(scores, score);
    _mm_store_ps(alignments, g);
    const uint32_t aboveBits = uint32_t(_mm_movemask_ps(above));
    const uint32_t coneBits = uint32_t(_mm_movemask_ps(inCone));
    // The fields are written for lanes that don't score too, so the caller must go by the returned
    // bits.
    for (size_t lane = 0; lane < 4; ++lane)
    {
        four[lane].score = scores[lane];
        four[lane].alignment = alignments[lane];
        four[lane].above = ((aboveBits >> lane) & 1u) != 0;
        four[lane].inCone = ((coneBits >> lane) & 1u) != 0;
    }
    return bits;
}
#endif

// Inside this class angles count upward from the horizontal, so the aim angle, which counts
// downward, is negated here and Take negates the result again.
KyLobAimAssistQuery::KyLobAimAssistQuery(const Math::KyVector2& origin, const Math::KyVector2& aimPoint,
                                         float aimAngleDegrees, bool facingLeft, float range, float upLimit,
                                         float downLimit, float wideUp, float wideDown, float launchSpeed,
                                         float gravityScale)
    : m_origin(origin), m_aimPoint(aimPoint), m_baseAngle(-aimAngleDegrees), m_facingLeft(facingLeft),
      m_range(range), m_upLimit(upLimit), m_downLimit(downLimit), m_wideUp(wideUp), m_wideDown(wideDown),
      m_launchSpeed(launchSpeed)
{
    if (gravityScale > 0.0f)
        if (KyPhysicsManager* physics = KyCollisionInterface::GetPhysicsManager())
        {
            physics->GetGravity(m_gravity);
            m_gravity = Math::KyVector2(m_gravity.x * gravityScale, m_gravity.y * gravityScale);
        }
}

bool KyLobAimAssistQuery::Run(uint16_t hitVolumeMask)
{
    if (!(m_range > 0.0f))
        return false;
    KyCollisionQueryShapesInRange query(m_origin, m_range);
    query.m_categoryFilter = hitVolumeMask;
    query.m_excludedBody = m_excluded.IsValid() ? KyCollisionMessage::QueryPhysicsBody(m_excluded) : nullptr;
    query.m_callback.Set<&KyLobAimAssistQuery::OnFixture>(this);
    return query.RunQuery() != 0;
}

// As the straight query: only a candidate that would take the lead is asked
// whether it is a live aim target.
bool KyLobAimAssistQuery::OnFixture(const KyEntityHandle& owner, b2Fixture* fixture, const KyCollisionSweep&)
{
    Math::KyVector2 point;
    if (!KyPhysicsUtils::GetFixtureCenter(fixture, point))
        return true;
    float score = 0.0f;
    float angle = 0.0f;
    // Score has already compared the candidate with the target held, which is why Take can replace
    // it without a check.
    if (Score(point, score, angle) && KyHealthUtils::IsAliveAimTarget(owner))
        Take(owner, score, angle);
    return true;
}

void KyLobAimAssistQuery::Take(const KyEntityHandle& entity, float score, float angle)
{
    m_bestTarget = entity;
    m_bestScore = score;
    // This is the launch angle itself, not a turn away from the aim as in the straight query.
    m_bestAngle = -angle;
}

float KyLobAimAssistQuery::Rate(float distance, float& angle) const
{
    const float d = angle - m_baseAngle;
    // Falls from 1 at the origin to 0.5 at the full range and reaches 0 at twice the range.
    const float closeness = std::clamp(1.0f - distance / (2.0f * m_range), 0.0f, 1.0f);
    if (d >= -m_downLimit && d <= m_upLimit)
    {
        // Both sides are measured against the larger limit: with 30 up and 10 down, a launch 10
        // degrees below the aim still has a = 20 / 30. When both limits are 0 only an exact match
        // gets here, and a is set to 1 instead of dividing by zero.
        const float limit = std::max(m_upLimit, m_downLimit);
        const float a = limit > 0.0f ? std::clamp((limit - std::fabs(d)) / limit, 0.0f, 1.0f) : 1.0f;
        return 16.0f * a + 4.0f * closeness;
    }
    if (d >= -m_wideDown && d <= m_wideUp)
    {
        const float limit = std::max(m_wideUp, m_wideDown);
        const float a = limit > 0.0f ? std::clamp((limit - std::fabs(d)) / limit, 0.0f, 1.0f) : 1.0f;
        // Pulls the caller's angle back to the cone's edge: with a base of 45, an up limit of 10
        // and an arc of 60 degrees, the launch becomes 55. A shot at that angle no longer follows
        // the exact arc.
        angle = m_baseAngle + std::clamp(d, -m_downLimit, m_upLimit);
        return 2.0f * a + 0.5f * closeness;
    }
    // Negative, so that the callers' tests for a score above 0 reject it.
    return -1.0f;
}

void KyLobAimAssistQuery::Offer(const KyEntityHandle& entity, const Math::KyVector2& targetPoint)
{
    float score = 0.0f;
    float angle = 0.0f;
    if (Score(targetPoint, score, angle))
        Take(entity, score, angle);
}

bool KyLobAimAssistQuery::Score(const Math::KyVector2& targetPoint, float& score, float& angle) const
{
    Math::KyVector2 v(targetPoint.x - m_origin.x, targetPoint.y - m_origin.y);
    const float squared = v.x * v.x + v.y * v.y;
    if (squared < 1.0f / 1024.0f)
        return false;
    // Mirrored so that the arc is worked out as if facing right; a negative x then means a target
    // behind.
    if (m_facingLeft)
        v.x = -v.x;
    const float distance = std::sqrt(squared);
    angle = 0.0f;
    score = -1.0f;
    // Straight above or below, the arc formula would divide by almost zero. The angle is simply 90
    // up or down, and launch speed and gravity play no part.
    if (std::fabs(v.x) <= 0.000001f)
    {
        angle = v.y >= 0.0f ? -90.0f : 90.0f;
        score = Rate(std::fabs(v.y), angle);
    }
    else
    {
        const float s = m_launchSpeed;
        const float g = std::sqrt(m_gravity.x * m_gravity.x + m_gravity.y * m_gravity.y);
        const float s2 = s * s;
        // From the projectile equation, with y growing downward. At speed 10, gravity 10 and a
        // level target 5 away, D is 2500 and r is the root of 7500, 86.6; the two arcs leave at 75
        // and 15 degrees.
        const float D = g * (g * v.x * v.x - 2.0f * v.y * s2);
        // When D exceeds the fourth power of the speed, no arc reaches the target: in that example
        // a distance of 12 gives 14400 against 10000. Without gravity the divisions below would
        // have a zero divisor.
        if (s2 * s2 < D || !(g > 0.0f))
            return false;
        const float r = std::sqrt(s2 * s2 - D);
        float t1 = std::atan((s2 + r) / (std::fabs(v.x) * g)) * AAMath::kDegrees;
        float t2 = std::atan((s2 - r) / (std::fabs(v.x) * g)) * AAMath::kDegrees;
        if (v.x < 0.0f)
        {
            // The arc was found for the distance without its sign; behind, it is mirrored over the
            // vertical, so 75 becomes 105.
            t1 = 180.0f - t1;
            t2 = 180.0f - t2;
        }
        const float r1 = Rate(distance, t1);
        const float r2 = Rate(distance, t2);
        // If both arcs are allowed the smaller angle wins, even when the other has the better
        // score. Rate may have moved either angle to the cone's edge, so the moved values are
        // compared.
        if (r1 > 0.0f && r2 > 0.0f)
        {
            angle = t1 < t2 ? t1 : t2;
            score = t1 < t2 ? r1 : r2;
        }
        else if (r1 > 0.0f)
        {
            angle = t1;
            score = r1;
        }
        else if (r2 > 0.0f)
        {
            angle = t2;
            score = r2;
        }
        else
            return false;
    }
    return score > 0.0f && (!m_bestTarget.IsValid() || score > m_bestScore);
}

bool KyShapeOverlapCollector::AddIfOverlapping(const KyCollisionSweep& query, b2Fixture* fixture,
                                               int32_t childIndex, int32_t shapeType)
{
    const KyCollisionInterface* owner = fixture != nullptr ? KyCollisionInterface::FromFixture(fixture) : nullptr;
    if (owner == nullptr)
        return false;
    const KyCollisionVolume* volume = owner->FindVolumeRecord(fixture);
    // Where an enabled volume is required, a fixture without a volume record is refused as well.
    if (m_requireEnabledVolume && (volume == nullptr || !volume->IsEnabled()))
        return false;
    if (m_requireDynamicBody && fixture->GetBody()->GetType() != b2_dynamicBody)
        return false;
    // A mask of 0 lets every category through.
    if (m_categoryMask != 0 && (fixture->GetFilterData().categoryBits & m_categoryMask) == 0)
        return false;
    Math::KyVector2 position(fixture->GetBody()->GetPosition().x, fixture->GetBody()->GetPosition().y);
    KyPhysicsUtils::FromPhysics(position, position);
    KyCollisionSweep shape;
    // Start and end are the same point, so the fixture is taken as standing still.
    KyCollisionSweep::BuildFromFixture(shape, position, position, fixture, owner->GetOwner());
    if (!(shape.m_radius > 0.0f))
        return false;
    KyCollisionSweepHit hit;
    if (!KyCollisionSweepTest(&query, &hit).Check(fixture, childIndex, shapeType) || hit.m_fraction < 0.0f)
        return false;
    // An entity can have several fixtures but is listed once. False therefore also comes back for
    // an overlap whose entity is already held.
    const int32_t index = owner->GetOwner().GetIndex();
    for (const KyEntityHandle& held : m_entities)
        if (held.GetIndex() == index)
            return false;
    m_entities.push_back(owner->GetOwner());
    return true;
}
