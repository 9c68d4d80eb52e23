/*
 * Converts between game and physics units, reads world geometry off Box2D fixtures, and plans
 * jumps for a body stepped 60 times a second. The unit conversions share g_worldScale. The jump
 * functions work per step, with u as velocity and gs as gravity, and match a body that gains
 * gravity before it moves in each step. CalcJumpData combines them, and gravity is asked for anew
 * in each JumpVelocityForHeight and JumpApex call.
 */
#include "engine/physics/KyPhysicsUtils.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KyAABB.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
float g_worldScale = 1.0f;

constexpr float kStepsPerSecondInv = 0.016666668f;   // 1/60
constexpr float kStepsPerSecondSqInv = 0.0002777778f;  // 1/3600
constexpr uint32_t kMsgGetGravityOfWorld = KyHash::Compute("GetGravity");

// An entry's index is the number returned for its name, so reordering the table renumbers the
// shapes.
const char* const kShapeTypeNames[] = {"box", "circle", "edge", "edgebox", "hexagon", "octagon"};
}  // namespace

namespace KyPhysicsUtils
{
float GetWorldScale() { return g_worldScale; }
// A zero, negative or NaN scale becomes 1, since the conversions to physics units divide by it.
void SetWorldScale(float scale) { g_worldScale = scale > 0.0f ? scale : 1.0f; }

float ToPhysicsScalar(float value) { return value / g_worldScale; }

Math::KyVector2 WorldPointInGameUnits(const b2Transform& xf, const b2Vec2& local)
{
    // The body's position is in physics units, so rotation and translation come first and the
    // scale last.
    const b2Vec2 world = b2Mul(xf, local);
    return Math::KyVector2(world.x * g_worldScale, world.y * g_worldScale);
}
void ToPhysics(Math::KyVector2& out, const Math::KyVector2& v)
{
    out.x = v.x / g_worldScale;
    out.y = v.y / g_worldScale;
}
void ToPhysicsXY(Math::KyVector2& out, float x, float y)
{
    out.x = x / g_worldScale;
    out.y = y / g_worldScale;
}
float FromPhysicsScalar(float value) { return value * g_worldScale; }
void FromPhysics(Math::KyVector2& out, const Math::KyVector2& v)
{
    out.x = v.x * g_worldScale;
    out.y = v.y * g_worldScale;
}
void FromPhysicsVector3(Math::KyVector3& out, const Math::KyVector2& v)
{
    out.x = v.x * g_worldScale;
    out.y = v.y * g_worldScale;
    out.z = 0.0f;
}
void CopyAABB(Math::KyAABB& out, const Math::KyAABB& box)
{
    out.m_minX = box.m_minX;
    out.m_minY = box.m_minY;
    out.m_maxX = box.m_maxX;
    out.m_maxY = box.m_maxY;
}

int32_t SerializeStringToShapeType(const char* text)
{
    if (text == nullptr)
        return -1;
    for (int32_t i = 0; i < int32_t(sizeof(kShapeTypeNames) / sizeof(kShapeTypeNames[0])); ++i)
    {
        if (std::strcmp(text, kShapeTypeNames[i]) == 0)
            return i;
    }
    return -1;
}

bool GetFixtureAABB(const b2Fixture* fixture, Math::KyAABB& out)
{
    out = Math::KyAABB();
    if (fixture == nullptr || fixture->GetBody() == nullptr || fixture->GetShape() == nullptr)
        return false;
    b2AABB box;
    // Box2D widens polygon and edge boxes by the shape's small radius, so the box reaches slightly
    // past the vertices.
    fixture->GetShape()->ComputeAABB(&box, fixture->GetBody()->GetTransform(), 0);
    out = Math::KyAABB(box.lowerBound.x, box.lowerBound.y, box.upperBound.x, box.upperBound.y);
    return true;
}

// On false, out keeps its earlier value, so test the result before reading it.
bool GetFixtureCenter(const b2Fixture* fixture, Math::KyVector2& out)
{
    if (fixture == nullptr || fixture->GetBody() == nullptr || fixture->GetShape() == nullptr)
        return false;
    const b2Shape* shape = fixture->GetShape();
    b2Vec2 local;
    switch (shape->GetType())
    {
        case b2Shape::e_circle:
            local = static_cast<const b2CircleShape*>(shape)->m_p;
            break;
        case b2Shape::e_polygon:
            local = static_cast<const b2PolygonShape*>(shape)->m_centroid;
            break;
        case b2Shape::e_edge:
        {
            const auto* edge = static_cast<const b2EdgeShape*>(shape);
            local = 0.5f * (edge->m_vertex1 + edge->m_vertex2);
            break;
        }
        default:
            return false;
    }
    // Every aim-assist query asks this of each fixture in range: the world
    // point is worked out here rather than through a call.
    const b2Vec2 world = b2Mul(fixture->GetBody()->GetTransform(), local);
    out = Math::KyVector2(world.x * g_worldScale, world.y * g_worldScale);
    return true;
}

bool GetFixtureLowestPoint(const b2Fixture* fixture, Math::KyVector2& out)
{
    if (fixture == nullptr || fixture->GetBody() == nullptr || fixture->GetShape() == nullptr)
        return false;
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    const b2Shape* shape = fixture->GetShape();
    switch (shape->GetType())
    {
        case b2Shape::e_circle:
        {
            const auto* circle = static_cast<const b2CircleShape*>(shape);
            out = WorldPointInGameUnits(xf, circle->m_p);
            // The radius does not turn with the body, so it is added after the transform: at scale
            // 100, centre y 2 and radius 0.5 give 200 + 50 = 250.
            out.y += FromPhysicsScalar(circle->m_radius);
            return true;
        }
        case b2Shape::e_edge:
        {
            const auto* edge = static_cast<const b2EdgeShape*>(shape);
            const Math::KyVector2 a = WorldPointInGameUnits(xf, edge->m_vertex1);
            const Math::KyVector2 b = WorldPointInGameUnits(xf, edge->m_vertex2);
            out = b.y > a.y ? b : a;
            return true;
        }
        case b2Shape::e_polygon:
        {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            // The centroid is only a starting value for the vertices to beat. The first of equally
            // low vertices wins, so a box lying flat gives a corner, not the middle of its bottom
            // side.
            Math::KyVector2 best = WorldPointInGameUnits(xf, polygon->m_centroid);
            for (int32_t i = 0; i < polygon->m_count; ++i)
            {
                const Math::KyVector2 p = WorldPointInGameUnits(xf, polygon->m_vertices[i]);
                if (p.y > best.y)
                    best = p;
            }
            out = best;
            return true;
        }
        default:
            return false;
    }
}

uint32_t ColorToRGBA(float r, float g, float b)
{
    auto channel = [](float c) {
        const float clamped = std::clamp(c, 0.0f, 1.0f);
        // Adding 0.5 rounds to nearest, so a channel of 0.5 gives 128. Clamping first keeps large
        // values from spilling into the neighbouring channels.
        return static_cast<uint32_t>(clamped * 255.0f + 0.5f);
    };
    return (channel(r) << 24) | (channel(g) << 16) | (channel(b) << 8) | 0xFFu;
}

float JumpApexHeight(float v, float g)
{
    // The per-step term lowers the continuous result: v = -600 and g = 1800 give -0.5 * (200 - 10)
    // = -95, not -100.
    if (v < 0.0f && g > 0.0f)
        return -0.5f * (v * v / g + v * kStepsPerSecondInv);
    return 0.0f;
}

float GravityForJumpHeight(float h, float v)
{
    const float u = v * kStepsPerSecondInv;
    const float denominator = 2.0f * h + u;
    // A height that the first step already reaches needs no gravity at all.
    if (denominator == 0.0f)
        return 0.0f;
    // Solves JumpApexHeight for g: h = -95 and v = -600 give u = -10, a denominator of -200, 0.5
    // per step squared, and so 1800.
    return -(u * u) / denominator / kStepsPerSecondSqInv;
}

float JumpVelocityForHeightWithGravity(float h, float g)
{
    if (h >= 0.0f || g <= 0.0f)
        return 0.0f;
    const float gs = g * kStepsPerSecondSqInv;
    const float d = float(std::sqrt(double(0.25f - 2.0f * h / gs)));
    // The upward root of the same equation: h = -95 and g = 1800 give gs = 0.5, d = 19.5, u = -10
    // and a velocity of -600. A height so small that d rounds to 0.5 gives 0.
    const float u = d > 0.5f ? (-0.5f - d) * gs : 0.0f;
    return u / kStepsPerSecondInv;
}

Math::KyVector2 QueryGravity()
{
    KyEntityMessage message(kMsgGetGravityOfWorld);
    // This value is also the answer when no subscriber replaces it; the jump functions then see no
    // downward gravity.
    message.SetArgument(Math::KyVector2(0.0f, 0.0f));
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
    return message.GetArgument<Math::KyVector2>();
}

float JumpVelocityForHeight(float h) { return JumpVelocityForHeightWithGravity(h, QueryGravity().y); }

float JumpApex(float startY, float v, float& outTime)
{
    const float gs = QueryGravity().y * kStepsPerSecondSqInv;
    // Without a downward gravity there is no apex: the jump stays where it is.
    if (!(gs > 0.0f))
    {
        outTime = 0.0f;
        return startY;
    }
    const float u = v * kStepsPerSecondInv;
    // Counts steps until the velocity is one gs short of zero, since the step after adds no
    // height: u = -10 and gs = 0.5 give 19 steps and a climb of 95. A velocity of 0 gives n = -1,
    // hence startY and time 0.
    const float n = -u / gs - 1.0f;
    outTime = std::clamp(n * kStepsPerSecondInv, 0.0f, 30.0f);
    return startY + n * u + (n * n + n) * 0.5f * gs;
}

void CalcJumpData(const KyPhysicsJumpParams& params, KyPhysicsJumpData& out)
{
    const float dx = params.m_targetX - params.m_startX;
    const float dy = params.m_targetY - params.m_startY;
    const float h = params.m_height;

    const float v = JumpVelocityForHeight(dy - h);
    // With the target more than h below the start, no rise is needed and the fall covers all of
    // dy: dy = 300 and h = 100 give v = 0 and s = 300. Otherwise the fall starts h above the
    // target.
    const float s = (dy - h > 0.0f) ? dy : h;
    // The fall is timed as a mirrored jump from the target up through s, so only the time of the
    // second JumpApex call is used.
    const float w = JumpVelocityForHeight(-s);

    float riseTime = 0.0f;
    float fallTime = 0.0f;
    const float apexY = JumpApex(params.m_startY, v, riseTime);
    JumpApex(params.m_targetY, w, fallTime);

    out.m_startX = params.m_startX;
    out.m_startY = params.m_startY;
    out.m_targetX = params.m_targetX;
    out.m_targetY = params.m_targetY;
    out.m_middleX = params.m_startX + dx * 0.5f;
    out.m_apexY = apexY;
    out.m_totalTime = riseTime + fallTime;
    out.m_timeDifference = riseTime - fallTime;
    out.m_riseTime = riseTime;
    out.m_fallTime = fallTime;
    out.m_flaggedDifference = params.m_keepTimeDifference ? out.m_timeDifference : 0.0f;
    // A jump that takes no time (no gravity) moves nowhere rather than at an
    // infinite speed.
    out.m_horizontalSpeed = out.m_totalTime > 0.0f ? dx / out.m_totalTime : 0.0f;
    out.m_verticalVelocity = v;
}
}  // namespace KyPhysicsUtils
