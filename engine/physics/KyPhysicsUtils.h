#pragma once

#include <cstdint>

class b2Fixture;
struct b2Transform;
struct b2Vec2;

namespace Math
{
class KyAABB;
class KyVector2;
class KyVector3;
}  // namespace Math

// What an enemy plans a jump or leap from (game units, y grows downward).
struct KyPhysicsJumpParams
{
    // Whether the arc has to climb from the start to peak above the target.
    bool RequiresRise() const { return m_targetY - m_startY - m_height < 0.0f; }

    float m_startX = 0.0f;
    float m_startY = 0.0f;
    float m_targetX = 0.0f;
    float m_targetY = 0.0f;
    // How far above the target the arc peaks.
    float m_height = 0.0f;
    // Selects whether m_flaggedDifference of the result carries the time difference.
    bool m_keepTimeDifference = false;
};

// The planned jump: where it goes, how long each half lasts and with which
// speeds it starts, for a body stepped at 60 steps per second.
struct KyPhysicsJumpData
{
    float m_startX = 0.0f;
    float m_startY = 0.0f;
    float m_targetX = 0.0f;
    float m_targetY = 0.0f;
    float m_middleX = 0.0f;
    float m_apexY = 0.0f;
    float m_totalTime = 0.0f;
    float m_timeDifference = 0.0f;  // rise time - fall time
    float m_riseTime = 0.0f;
    float m_fallTime = 0.0f;
    float m_flaggedDifference = 0.0f;
    float m_spare = 0.0f;  // not written by CalcJumpData
    float m_horizontalSpeed = 0.0f;
    float m_verticalVelocity = 0.0f;  // negative is up; 0 when no rise is needed
};

// Shared helpers of every physics user: unit conversions through the world
// scale (game units per physics unit), shape-type names, the world geometry
// of one fixture, debug colours and the discrete jump calculations.
namespace KyPhysicsUtils
{
// A query's category and mask filters against a fixture's filter bits; a
// filter of 0 lets every fixture through.
inline bool MatchesCategoryAndMask(uint16_t categoryBits, uint16_t maskBits, uint16_t category, uint16_t mask)
{
    return (category == 0 || (categoryBits & category) != 0) && (mask == 0 || (maskBits & mask) != 0);
}
// The process-wide world scale; 1.0 until the physics manager sets it.
float GetWorldScale();
void SetWorldScale(float scale);

float ToPhysicsScalar(float value);
void ToPhysics(Math::KyVector2& out, const Math::KyVector2& v);
void ToPhysicsXY(Math::KyVector2& out, float x, float y);
float FromPhysicsScalar(float value);
void FromPhysics(Math::KyVector2& out, const Math::KyVector2& v);
void FromPhysicsVector3(Math::KyVector3& out, const Math::KyVector2& v);
void CopyAABB(Math::KyAABB& out, const Math::KyAABB& box);
// A point of a body (physics units, body space) in world game units.
Math::KyVector2 WorldPointInGameUnits(const b2Transform& xf, const b2Vec2& local);

// "box", "circle", "edge", "edgebox", "hexagon", "octagon" (case-sensitive)
// give 0-5; anything else -1.
int32_t SerializeStringToShapeType(const char* text);

// The shape's box for child 0 under the body's transform, in physics units.
// The out box is made invalid first; false without fixture, body or shape.
bool GetFixtureAABB(const b2Fixture* fixture, Math::KyAABB& out);
// Circle centre, polygon centroid or edge midpoint in world game units.
bool GetFixtureCenter(const b2Fixture* fixture, Math::KyVector2& out);
// The point with the greatest world y (lowest on screen), in game units.
bool GetFixtureLowestPoint(const b2Fixture* fixture, Math::KyVector2& out);

// Three channels in [0, 1] packed as 0xRRGGBBFF.
uint32_t ColorToRGBA(float r, float g, float b);

// The y displacement of the apex of a jump started with velocity v under
// gravity g (negative is up).
float JumpApexHeight(float v, float g);
// The gravity that makes a jump started with v peak at h.
float GravityForJumpHeight(float h, float v);
// The initial (negative) velocity whose apex is exactly h.
float JumpVelocityForHeightWithGravity(float h, float g);
// The same under the world gravity asked with "GetGravity".
float JumpVelocityForHeight(float h);
// The y of the apex of a jump from startY with velocity v, and the time to it.
float JumpApex(float startY, float v, float& outTime);
void CalcJumpData(const KyPhysicsJumpParams& params, KyPhysicsJumpData& out);

// The world gravity in game units, asked with "GetGravity" from whoever
// subscribed to it; (0, 0) when nobody answers.
Math::KyVector2 QueryGravity();
}  // namespace KyPhysicsUtils
