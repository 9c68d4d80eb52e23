#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"

class b2Fixture;
class KyCollisionInterface;

// The collision categories that data files name, with the extra flags that
// tell apart the three names sharing category 0x8000.
struct KyCollisionFlagSet
{
    uint16_t m_categoryBits = 0;
    uint32_t m_extraFlags = 0;
};

// The closest point of a fixture's surface to a point, with the surface
// normal there (game units). A box corner also gives the neighbouring side's
// normal as the second normal.
struct KyClosestPointResult
{
    Math::KyVector2 m_point;
    Math::KyVector2 m_normal;
    Math::KyVector2 m_secondNormal;
    int32_t m_userValue = 0;
    bool m_hasSecondNormal = false;
};

// Arguments of KyGameCollisionUtil::RayCastPoint.
struct KyRayCastPointParams
{
    Math::KyVector2 m_start;
    Math::KyVector2 m_end;
    uint16_t m_categoryBits = 0;
    bool m_staticOnly = false;
    bool m_oneSided = false;
    Math::KyVector2* m_outPoint = nullptr;
};

// What the game's collision code shares beyond the engine: collision flag and
// impact flag names, the surface-angle settings, closest points on fixtures
// (which make edges and edge boxes one-sided surfaces), and vertical probes.
namespace KyGameCollisionUtil
{
constexpr uint16_t kCategoryTerrain = 0x0001;
constexpr uint16_t kCategorySolid = 0x0007;  // terrain, platform, digthrough: these block
constexpr float kNoHeight = 3.4028235e38f;

// Comma-separated names (case-sensitive; blanks stay part of a name). An
// unknown name logs "Failed to parse collision flag '%s" and adds nothing.
KyCollisionFlagSet SerializeStringToCollisionFlag(const char* text);
KyStringFixed<64> SerializeCollisionFlagToString(uint16_t categoryBits, uint32_t extraFlags);
KyStringFixed<64> SerializeImpactFlagToString(uint16_t impactFlags);
// "impact" 0x8000, "bullet" 0x0001, "grenade" 0x0002 over a comma-separated
// list; other words add nothing; 0 for null.
uint16_t ParseImpactSearch(const char* text);

// Surface-angle settings, in degrees or fractions as the settings file holds them.
void SetGroundAngle(float degrees);
void SetGroundEdgeAngle(float degrees);
void SetWallEdgeAngle(float degrees);
void SetWallEdgeNoGroundAngle(float degrees);
void SetCeilingAngle(float degrees);
void SetCeilingMinVertLoss(float fraction);
void SetCeilingMaxVertLoss(float fraction);
float GetGroundLimit();
float GetGroundEdgeLimit();
float GetWallEdgeLimit();
float GetWallEdgeNoGroundLimit();
float GetCeilingLimit();
float GetCeilingMinRetainedSpeed();
float GetCeilingMaxRetainedSpeed();
// "characterz": the drawing depth of whatever stands on plain ground.
void SetCharacterZ(int32_t depth);
int32_t GetCharacterZ();

// The current level's lower limit for the vertical probes; 0 while no level
// has set it. The level manager writes it when a level is built.
void SetLevelLowerLimit(float limit);
float GetLevelLowerLimit();

bool GetClosestPointOnFixture(int32_t childIndex, int32_t userValue, const b2Fixture* fixture, int32_t shapeType,
                              const Math::KyVector2& point, KyClosestPointResult& out);
// The normal GetClosestPointOnFixture gives at the point (with the fixture's
// own shape type), without finding the closest point where the normal does
// not depend on it (an edge's).
bool GetSurfaceNormalOnFixture(int32_t childIndex, const b2Fixture* fixture, const Math::KyVector2& point,
                               Math::KyVector2& outNormal);
bool IsFacingSurface(int32_t childIndex, const b2Fixture* fixture, int32_t shapeType, const Math::KyVector2& point,
                     const Math::KyVector2& direction, Math::KyVector2& outNormal);
bool IsPointWithinEdge(const b2Fixture* fixture, const Math::KyVector2& point);
bool IsFixtureVolumeEnabled(const KyCollisionInterface* owner, const b2Fixture* fixture);
// The flags of the collision volume that owns the fixture; 0 without one.
uint32_t GetFixtureVolumeFlags(const b2Fixture* fixture);
int32_t GetFixtureVolumeShapeType(const KyCollisionInterface* owner, const b2Fixture* fixture);
// The shape type the fixture carries from its volume (KyCollisionInterface::GetFixtureShapeType).
int32_t GetFixtureShapeType(const b2Fixture* fixture);
bool ExtractEdgeVerticesFromFixture(const Math::KyVector2& point, const b2Fixture* fixture, int32_t shapeType,
                                    Math::KyVector2& outA, Math::KyVector2& outB, Math::KyVector2& outNormal);

bool RayCastPoint(const KyRayCastPointParams& params);
// The y of the first terrain met by vertical probes at x, or kNoHeight.
float CastVerticalRayFromTop(float x);
float CastVerticalRayFromTopAlt(float x);
float CastVerticalRayFromBottom(float x);
float CastVerticalRayFromBottomSolid(float x);
float FindGroundHeightNear(float x, float y);
}  // namespace KyGameCollisionUtil
