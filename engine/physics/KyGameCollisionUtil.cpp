/*
 * Answers geometric questions about Box2D fixtures in world game units, translates collision and
 * impact flags to and from text, and probes ground heights with vertical rays. Closest-point
 * queries branch on the Box2D shape, and a four-sided polygon is first narrowed to one side by the
 * wedge from its centroid that holds the point. The angle limits, retained speeds, lower level
 * limit and character depth are plain globals shared by setters and getters, so a value read
 * before its setter has run is the initial one. The height probes go through SimpleProbe to the
 * simple ray cast and report kNoHeight when nothing is hit.
 */
#include "engine/physics/KyGameCollisionUtil.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyGameCollisionSimpleRayCast.h"
#include "engine/physics/KyPhysicsManager.h"
#include "engine/physics/KyPhysicsUtils.h"

namespace
{
// One flag word. Where several words share a category bit, extra holds the bit that tells them
// apart; 0 means the category alone decides.
struct FlagName
{
    const char* name;
    uint16_t category;
    uint32_t extra;
};

// The order here is also the order of the words in SerializeCollisionFlagToString. The last three
// share category 0x8000 and differ only in their extra bit.
const FlagName kFlagNames[] = {
    {"terrain", 0x0001, 0},          {"platform", 0x0002, 0},        {"digthrough", 0x0004, 0},
    {"triggervolume", 0x0008, 0},    {"playercollide", 0x0010, 0},   {"playerhitvolume", 0x0020, 0},
    {"playerattackvolume", 0x0040, 0}, {"enemycollide", 0x0080, 0},  {"enemyhitvolume", 0x0100, 0},
    {"enemyattackvolume", 0x0200, 0}, {"misc", 0x0400, 0},           {"road", 0x0800, 0},
    {"noparkzone", 0x1000, 0},       {"prop", 0x2000, 0},            {"projectile", 0x4000, 0},
    {"bonusfort", 0x8000, 0x1},      {"preventextractspawn", 0x8000, 0x2}, {"nohazardplace", 0x8000, 0x4},
};

struct ImpactName
{
    const char* name;
    uint16_t bits;
};
// Used in both directions, by SerializeImpactFlagToString and ParseImpactSearch, so a changed word
// changes what is written and what is understood alike.
const ImpactName kImpactNames[] = {{"impact", 0x8000}, {"bullet", 0x0001}, {"grenade", 0x0002}};

// The angle limits are kept as cosines, so that a test can compare them with a dot product of unit
// vectors without any trigonometry.
float g_groundLimit = 0.0f;
float g_groundEdgeLimit = 0.0f;
float g_wallEdgeLimit = 0.0f;
float g_wallEdgeNoGroundLimit = 0.0f;
float g_ceilingLimit = 0.0f;
// Shares of speed kept, not lost: the initial 1.0 means no loss.
float g_ceilingMinRetained = 1.0f;
float g_ceilingMaxRetained = 1.0f;
float g_levelLowerLimit = 0.0f;
int32_t g_characterZ = 0;

float CosDegrees(float degrees) { return float(std::cos(double(degrees * 3.1415927f / 180.0f))); }

// The comma goes in front of every word but the first, so the text never starts or ends with one.
void AppendName(KyStringFixed<64>& out, const char* name)
{
    if (out.Length() > 0)
        out.Append(",");
    out.Append(name);
}

using KyPhysicsUtils::WorldPointInGameUnits;

// The unit normal to the right of the direction from a to b: for (0, 0) to (1, 0) it is (0, -1).
// Swapping the end points flips it, so callers must keep the vertex order. Coinciding points give
// the zero vector rather than a division by zero.
Math::KyVector2 EdgeNormal(const Math::KyVector2& a, const Math::KyVector2& b)
{
    Math::KyVector2 normal(b.y - a.y, -(b.x - a.x));
    const float length = normal.Length();
    return length > 0.0f ? normal * (1.0f / length) : Math::KyVector2(0.0f, 0.0f);
}

float UtilCross(const Math::KyVector2& a, const Math::KyVector2& b) { return a.x * b.y - a.y * b.x; }
float UtilDot(const Math::KyVector2& a, const Math::KyVector2& b) { return a.x * b.x + a.y * b.y; }

// The parameter of p's projection on a-b, clamped to [0, 1].
float ClampedProjection(const Math::KyVector2& a, const Math::KyVector2& b, const Math::KyVector2& p)
{
    const Math::KyVector2 d = b - a;
    const float lengthSquared = d.LengthSquared();
    // Both ends coincide: parameter 0 picks a and avoids dividing by zero.
    if (lengthSquared <= 0.0f)
        return 0.0f;
    return std::clamp(UtilDot(p - a, d) / lengthSquared, 0.0f, 1.0f);
}

// Only the rotation is applied, since a normal is a direction: the body's position and the world
// scale must not touch it. The side must be a valid index of the polygon's normals.
Math::KyVector2 SideNormal(const b2Transform& xf, const b2PolygonShape& polygon, int32_t side)
{
    const b2Vec2 n = b2Mul(xf.q, polygon.m_normals[side]);
    return Math::KyVector2(n.x, n.y);
}

// A box's corners in world game units, each put through the body's transform
// once (as WorldPointInGameUnits gives them): the wedge search and the side
// found read every corner, most of them twice.
struct BoxCorners
{
    Math::KyVector2 centre;
    // Only the first m_count entries are filled by WorldBoxCorners.
    Math::KyVector2 corner[b2_maxPolygonVertices];
};
// WorldPointInGameUnits, bit for bit, with the world scale read once by the
// caller: a closest-point query puts two to five points through it.
inline Math::KyVector2 WorldPoint(const b2Transform& xf, const b2Vec2& local, float scale)
{
    const b2Vec2 p = b2Mul(xf, local);
    return Math::KyVector2(p.x * scale, p.y * scale);
}
void WorldBoxCorners(const b2Transform& xf, const b2PolygonShape& polygon, float scale, BoxCorners& out)
{
    out.centre = WorldPoint(xf, polygon.m_centroid, scale);
    for (int32_t i = 0; i < polygon.m_count; ++i)
        out.corner[i] = WorldPoint(xf, polygon.m_vertices[i], scale);
}
// The side of a box whose wedge from the centroid holds p; -1 when none does.
int32_t WedgeSide(const BoxCorners& box, int32_t count, const Math::KyVector2& p)
{
    // Box2D orders polygon vertices counter-clockwise, so p lies in a wedge when it is on or left
    // of the ray to the side's first corner and on or right of the ray to its second. The wedges
    // have no outer end, so points outside the box find a side too. With the centre at (0, 0),
    // corners (-1, -1), (1, -1), (1, 1), (-1, 1) and p at (3, 0), side 0 fails as its second cross
    // product is 3, and side 1 passes with 3 and -3.
    const Math::KyVector2 rel = p - box.centre;
    for (int32_t i = 0; i < count; ++i)
    {
        const Math::KyVector2 v0 = box.corner[i] - box.centre;
        const Math::KyVector2 v1 = box.corner[(i + 1) % count] - box.centre;
        // Both tests include zero, so a point on the ray to a shared corner goes to the
        // lower-numbered side that accepts it, and the centroid itself to side 0.
        if (UtilCross(v0, rel) >= 0.0f && UtilCross(v1, rel) <= 0.0f)
            return i;
    }
    return -1;
}
// The normal follows from the vertex order alone and does not turn toward p when p is behind the
// edge. Always succeeds.
bool ClosestOnEdge(const Math::KyVector2& a, const Math::KyVector2& b, const Math::KyVector2& p,
                   KyClosestPointResult& out)
{
    const float t = ClampedProjection(a, b, p);
    out.m_point = a + (b - a) * t;
    out.m_normal = EdgeNormal(a, b);
    return true;
}

float SimpleProbe(const Math::KyVector2& start, const Math::KyVector2& end, uint16_t category, bool staticOnly,
                  bool oneSided)
{
    // Must be a fresh result for each cast: OnHit only replaces a stored hit with a nearer one,
    // and Cast reports success from the stored fixture.
    KyGameCollisionSimpleRayCastDefs::SimpleRayCastResult result;
    // Points refused by Cast and a missing physics manager end here as well, so kNoHeight does not
    // by itself prove that the column is empty.
    if (!KyGameCollisionSimpleRayCast::Cast(result, start, end, category, staticOnly, oneSided))
        return KyGameCollisionUtil::kNoHeight;
    return result.m_point.y;
}
}  // namespace

namespace KyGameCollisionUtil
{
// Reads comma-separated words into category and extra bits, joining those of all known words.
// Unknown words are logged and skipped, and null or empty text gives the default set. Blanks are
// not trimmed: in "terrain, road" the second word is " road" and matches nothing.
KyCollisionFlagSet SerializeStringToCollisionFlag(const char* text)
{
    KyCollisionFlagSet result;
    if (text == nullptr)
        return result;
    const char* cursor = text;
    while (*cursor != '\0')
    {
        // Skipping commas one at a time lets leading, doubled and trailing commas pass without an
        // error.
        if (*cursor == ',')
        {
            ++cursor;
            continue;
        }
        const char* end = std::strchr(cursor, ',');
        const size_t length = end != nullptr ? size_t(end - cursor) : std::strlen(cursor);
        bool matched = false;
        for (const FlagName& flag : kFlagNames)
        {
            // The word is not terminated at its comma, so the lengths must agree as well;
            // comparing characters alone would let a prefix such as "pro" match "prop".
            if (std::strlen(flag.name) == length && std::strncmp(flag.name, cursor, length) == 0)
            {
                result.m_categoryBits = uint16_t(result.m_categoryBits | flag.category);
                result.m_extraFlags |= flag.extra;
                matched = true;
                break;
            }
        }
        if (!matched)
        {
            // The logged part is cut to 256 characters, which also keeps the length within the int
            // that the precision argument needs.
            KyLog(kLogError, g_logChannelDefault, "KyGameCollisionUtil::SerializeStringToCollisionFlag",
                  "Failed to parse collision flag '%.*s", int(std::min<size_t>(length, 256)), cursor);
        }
        // Leaves the cursor on the comma or the terminator. The length is at least 1 here because
        // commas were skipped above, so the loop always advances.
        cursor += length;
    }
    return result;
}

KyStringFixed<64> SerializeCollisionFlagToString(uint16_t categoryBits, uint32_t extraFlags)
{
    KyStringFixed<64> out;
    for (const FlagName& flag : kFlagNames)
    {
        if ((categoryBits & flag.category) == 0)
            continue;
        // A word with an extra bit needs both bits: category 0x8000 with extra 0x2 gives just
        // "preventextractspawn", and 0x8000 with no extra bits gives no word at all.
        if (flag.extra != 0 && (extraFlags & flag.extra) == 0)
            continue;
        AppendName(out, flag.name);
    }
    return out;
}

KyStringFixed<64> SerializeImpactFlagToString(uint16_t impactFlags)
{
    KyStringFixed<64> out;
    for (const ImpactName& impact : kImpactNames)
    {
        if (impactFlags & impact.bits)
            AppendName(out, impact.name);
    }
    return out;
}

uint16_t ParseImpactSearch(const char* text)
{
    uint16_t flags = 0;
    if (text == nullptr)
        return flags;
    // Comma-separated words; a word that names no impact kind adds nothing.
    const char* word = text;
    // Unlike the collision flag parser, this one does not skip commas: an empty word has length 0,
    // equals no name and passes silently. Unknown words are not logged either.
    while (true)
    {
        const char* end = std::strchr(word, ',');
        const size_t length = end != nullptr ? size_t(end - word) : std::strlen(word);
        for (const ImpactName& impact : kImpactNames)
            if (std::strlen(impact.name) == length && std::strncmp(word, impact.name, length) == 0)
                flags = static_cast<uint16_t>(flags | impact.bits);
        if (end == nullptr)
            break;
        // After a trailing comma this points at the terminator, where the next pass finds an empty
        // word and no further comma, and stops.
        word = end + 1;
    }
    return flags;
}

// The ground limit alone is stored negated: 60 degrees becomes about -0.5 here, while the other
// angle setters would store about 0.5. Code comparing against it must use the matching sign.
void SetGroundAngle(float degrees) { g_groundLimit = -CosDegrees(degrees); }
void SetGroundEdgeAngle(float degrees) { g_groundEdgeLimit = CosDegrees(degrees); }
void SetWallEdgeAngle(float degrees) { g_wallEdgeLimit = CosDegrees(degrees); }
void SetWallEdgeNoGroundAngle(float degrees) { g_wallEdgeNoGroundLimit = CosDegrees(degrees); }
void SetCeilingAngle(float degrees) { g_ceilingLimit = CosDegrees(degrees); }
// Turns a loss into the share that remains: 0.25 is kept as 0.75. The clamp holds losses above 1
// at 0 and negative ones at 1, so the factor can neither reverse nor add speed.
void SetCeilingMinVertLoss(float fraction) { g_ceilingMinRetained = std::clamp(1.0f - fraction, 0.0f, 1.0f); }
void SetCeilingMaxVertLoss(float fraction) { g_ceilingMaxRetained = std::clamp(1.0f - fraction, 0.0f, 1.0f); }
float GetGroundLimit() { return g_groundLimit; }
float GetGroundEdgeLimit() { return g_groundEdgeLimit; }
float GetWallEdgeLimit() { return g_wallEdgeLimit; }
float GetWallEdgeNoGroundLimit() { return g_wallEdgeNoGroundLimit; }
float GetCeilingLimit() { return g_ceilingLimit; }
float GetCeilingMinRetainedSpeed() { return g_ceilingMinRetained; }
float GetCeilingMaxRetainedSpeed() { return g_ceilingMaxRetained; }

void SetLevelLowerLimit(float limit) { g_levelLowerLimit = limit; }
float GetLevelLowerLimit() { return g_levelLowerLimit; }

// Finds the point of the shape nearest to p as each shape type defines it below, with its surface
// normal. On false, out has not been written. On true, the second normal and its flag are written
// only for a box corner and are never reset, so the caller must pass a fresh result. userValue
// plays no part in the geometry and is just copied into out.
bool GetClosestPointOnFixture(int32_t childIndex, int32_t userValue, const b2Fixture* fixture, int32_t shapeType,
                              const Math::KyVector2& p, KyClosestPointResult& out)
{
    if (fixture == nullptr || fixture->GetBody() == nullptr || fixture->GetShape() == nullptr)
        return false;
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    const b2Shape* shape = fixture->GetShape();
    const float scale = KyPhysicsUtils::GetWorldScale();
    switch (shape->GetType())
    {
        case b2Shape::e_circle:
        {
            const auto* circle = static_cast<const b2CircleShape*>(shape);
            const Math::KyVector2 c = WorldPoint(xf, circle->m_p, scale);
            const float radius = circle->m_radius * scale;
            const Math::KyVector2 v = p - c;
            const float length = v.Length();
            if (length > 0.0f)
            {
                out.m_normal = v * (1.0f / length);
                // From outside or on the rim the point lands on the rim. From inside it lies
                // halfway between the centre and p: with radius 2 and p at distance 1, it is 0.5
                // from the centre.
                const float d = radius > length ? length * 0.5f : radius;
                out.m_point = c + out.m_normal * d;
            }
            else
            {
                // At the exact centre no direction exists, so the normal is zero, and callers that
                // use it as a unit vector must allow for that.
                out.m_point = c;
                out.m_normal = Math::KyVector2(0.0f, 0.0f);
            }
            break;
        }
        case b2Shape::e_edge:
        {
            const auto* edge = static_cast<const b2EdgeShape*>(shape);
            ClosestOnEdge(WorldPoint(xf, edge->m_vertex1, scale), WorldPoint(xf, edge->m_vertex2, scale), p, out);
            break;
        }
        case b2Shape::e_polygon:
        {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            if (polygon->m_count != 4)
                return false;
            // An edge box acts as a one-sided surface: just the segment from vertex 0 to vertex 1
            // counts, with the normal of side 0 wherever p lies. It needs no wedge search and
            // reports no second normal. The ray cast treats such boxes in the same way.
            if (shapeType == kPhysicsShapeEdgeBox)
            {
                const Math::KyVector2 a = WorldPoint(xf, polygon->m_vertices[0], scale);
                const Math::KyVector2 b = WorldPoint(xf, polygon->m_vertices[1], scale);
                out.m_point = a + (b - a) * ClampedProjection(a, b, p);
                out.m_normal = SideNormal(xf, *polygon, 0);
                break;
            }
            BoxCorners box;
            WorldBoxCorners(xf, *polygon, scale, box);
            const int32_t side = WedgeSide(box, polygon->m_count, p);
            if (side < 0)
                return false;
            const int32_t next = (side + 1) % polygon->m_count;
            const Math::KyVector2& a = box.corner[side];
            const Math::KyVector2& b = box.corner[next];
            const float t = ClampedProjection(a, b, p);
            out.m_point = a + (b - a) * t;
            out.m_normal = SideNormal(xf, *polygon, side);
            // The projection was clamped to an end, so the point is a corner where two sides meet
            // and the neighbour's normal is given too. Parameter 0 is the side's first corner,
            // shared with the previous side; parameter 1 is shared with the next. Adding m_count
            // before the remainder keeps the index from going negative: for side 0 of 4 it gives
            // 3.
            if (t <= 0.0f)
            {
                out.m_secondNormal = SideNormal(xf, *polygon, (side + polygon->m_count - 1) % polygon->m_count);
                out.m_hasSecondNormal = true;
            }
            else if (t >= 1.0f)
            {
                out.m_secondNormal = SideNormal(xf, *polygon, next);
                out.m_hasSecondNormal = true;
            }
            break;
        }
        case b2Shape::e_chain:
        {
            const auto* chain = static_cast<const b2ChainShape*>(shape);
            // A chain of m_count vertices has m_count - 1 edges, so with 5 vertices the children
            // are 0 to 3. GetChildEdge requires a valid index, so this has to come first.
            if (chain->m_count <= 0 || childIndex < 0 || childIndex + 1 >= chain->m_count)
                return false;
            b2EdgeShape edge;
            chain->GetChildEdge(&edge, childIndex);
            ClosestOnEdge(WorldPoint(xf, edge.m_vertex1, scale), WorldPoint(xf, edge.m_vertex2, scale), p, out);
            break;
        }
        default:
            return false;
    }
    out.m_userValue = userValue;
    return true;
}

namespace
{
// The closest point's normal, for shapes whose normal depends on the point.
[[gnu::noinline]] bool ClosestPointNormal(int32_t childIndex, const b2Fixture* fixture, const Math::KyVector2& point,
                                          Math::KyVector2& outNormal)
{
    KyClosestPointResult closest;
    if (!GetClosestPointOnFixture(childIndex, 0, fixture, GetFixtureShapeType(fixture), point, closest))
        return false;
    outNormal = closest.m_normal;
    return true;
}
}  // namespace

// An edge has the same normal along its whole length, so the point is ignored and no projection is
// done. Other shapes go through ClosestPointNormal, which can fail; outNormal is then left as it
// was.
bool GetSurfaceNormalOnFixture(int32_t childIndex, const b2Fixture* fixture, const Math::KyVector2& point,
                               Math::KyVector2& outNormal)
{
    const b2Shape* shape = fixture != nullptr ? fixture->GetShape() : nullptr;
    if (shape != nullptr && shape->GetType() == b2Shape::e_edge && fixture->GetBody() != nullptr)
    {
        // The end points in game units as WorldPointInGameUnits gives them,
        // with the world scale read once.
        const auto* edge = static_cast<const b2EdgeShape*>(shape);
        const b2Transform& xf = fixture->GetBody()->GetTransform();
        const float scale = KyPhysicsUtils::GetWorldScale();
        const b2Vec2 a = b2Mul(xf, edge->m_vertex1);
        const b2Vec2 b = b2Mul(xf, edge->m_vertex2);
        outNormal = EdgeNormal(Math::KyVector2(a.x * scale, a.y * scale), Math::KyVector2(b.x * scale, b.y * scale));
        return true;
    }
    return ClosestPointNormal(childIndex, fixture, point, outNormal);
}

// Tells whether a movement in the given direction runs against the surface's front. Only edges and
// edge boxes have a back; other shapes count as facing, and for them outNormal is not written, so
// a caller must not rely on it after true alone.
bool IsFacingSurface(int32_t childIndex, const b2Fixture* fixture, int32_t shapeType, const Math::KyVector2& point,
                     const Math::KyVector2& direction, Math::KyVector2& outNormal)
{
    if (fixture == nullptr || fixture->GetShape() == nullptr)
        return false;
    const bool isEdge = fixture->GetShape()->GetType() == b2Shape::e_edge;
    const bool isEdgeBox = fixture->GetShape()->GetType() == b2Shape::e_polygon && shapeType == kPhysicsShapeEdgeBox;
    if (!isEdge && !isEdgeBox)
        return true;
    KyClosestPointResult closest;
    if (!GetClosestPointOnFixture(childIndex, 0, fixture, shapeType, point, closest))
        return false;
    // Written before the test, so the normal is also available when the answer is that the surface
    // faces away.
    outNormal = closest.m_normal;
    // The small negative bound keeps a direction parallel to the surface, whose dot product is
    // zero give or take rounding, from counting as facing it.
    return UtilDot(closest.m_normal, direction) < -1e-6f;
}

void SetCharacterZ(int32_t depth) { g_characterZ = depth; }
int32_t GetCharacterZ() { return g_characterZ; }

bool IsPointWithinEdge(const b2Fixture* fixture, const Math::KyVector2& point)
{
    if (fixture == nullptr || fixture->GetBody() == nullptr || fixture->GetShape() == nullptr ||
        fixture->GetShape()->GetType() != b2Shape::e_edge)
        return false;
    const auto* edge = static_cast<const b2EdgeShape*>(fixture->GetShape());
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    const Math::KyVector2 a = WorldPointInGameUnits(xf, edge->m_vertex1);
    const Math::KyVector2 b = WorldPointInGameUnits(xf, edge->m_vertex2);
    const Math::KyVector2 d = b - a;
    // The projection is left multiplied by the edge's length and compared with the squared length,
    // which saves a division. For an edge from (0, 0) to (4, 0) and the point (3, 5) it is 12,
    // within 0 to 16, so the answer is true: the distance from the edge plays no part. Both ends
    // are included.
    const float projection = UtilDot(point - a, d);
    return projection >= 0.0f && projection <= d.LengthSquared();
}

// A missing owner, or a fixture for which the owner finds no volume, counts as not enabled.
bool IsFixtureVolumeEnabled(const KyCollisionInterface* owner, const b2Fixture* fixture)
{
    const KyCollisionVolume* volume = owner != nullptr ? owner->FindVolumeRecord(fixture) : nullptr;
    return volume != nullptr && volume->IsEnabled();
}

// Looks up the owner from the fixture itself. A result of 0 can mean either a volume without flags
// or no volume.
uint32_t GetFixtureVolumeFlags(const b2Fixture* fixture)
{
    const KyCollisionInterface* owner = KyCollisionInterface::FromFixture(fixture);
    const KyCollisionVolume* volume = owner != nullptr ? owner->FindVolumeRecord(fixture) : nullptr;
    return volume != nullptr ? volume->GetFlags() : 0;
}

int32_t GetFixtureShapeType(const b2Fixture* fixture) { return KyCollisionInterface::GetFixtureShapeType(fixture); }

// Takes the type from the volume record that the given owner finds, where GetFixtureShapeType
// needs only the fixture; -1 stands for no volume.
int32_t GetFixtureVolumeShapeType(const KyCollisionInterface* owner, const b2Fixture* fixture)
{
    const KyCollisionVolume* volume = owner != nullptr ? owner->FindVolumeRecord(fixture) : nullptr;
    return volume != nullptr ? volume->GetShapeType() : -1;
}

// Gives the whole side that belongs to the point, in vertex order, with its normal. The point
// matters only for boxes other than edge boxes, whose side is chosen by wedge. On false the three
// outputs are untouched.
bool ExtractEdgeVerticesFromFixture(const Math::KyVector2& point, const b2Fixture* fixture, int32_t shapeType,
                                    Math::KyVector2& outA, Math::KyVector2& outB, Math::KyVector2& outNormal)
{
    if (fixture == nullptr || fixture->GetBody() == nullptr || fixture->GetShape() == nullptr)
        return false;
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    const b2Shape* shape = fixture->GetShape();
    if (shape->GetType() == b2Shape::e_edge)
    {
        const auto* edge = static_cast<const b2EdgeShape*>(shape);
        outA = WorldPointInGameUnits(xf, edge->m_vertex1);
        outB = WorldPointInGameUnits(xf, edge->m_vertex2);
        outNormal = EdgeNormal(outA, outB);
        return true;
    }
    if (shape->GetType() == b2Shape::e_polygon)
    {
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        if (polygon->m_count != 4)
            return false;
        BoxCorners box;
        WorldBoxCorners(xf, *polygon, KyPhysicsUtils::GetWorldScale(), box);
        const int32_t side = shapeType == kPhysicsShapeEdgeBox ? 0 : WedgeSide(box, polygon->m_count, point);
        if (side < 0)
            return false;
        outA = box.corner[side];
        outB = box.corner[(side + 1) % polygon->m_count];
        outNormal = SideNormal(xf, *polygon, side);
        return true;
    }
    // Circles and chains arrive here and are logged, while the failures above return silently.
    KyLog(kLogError, g_logChannelDefault, "KyGameCollisionUtil::ExtractEdgeVerticesFromFixture",
          "Unhandled shape type %d", int(shape->GetType()));
    return false;
}

bool RayCastPoint(const KyRayCastPointParams& params)
{
    KyGameCollisionSimpleRayCastDefs::SimpleRayCastResult result;
    if (!KyGameCollisionSimpleRayCast::Cast(result, params.m_start, params.m_end, params.m_categoryBits,
                                            params.m_staticOnly, params.m_oneSided))
        return false;
    // The output point is optional and is written only on a hit, so a caller may preset it with a
    // fallback.
    if (params.m_outPoint != nullptr)
        *params.m_outPoint = result.m_point;
    return true;
}

float CastVerticalRayFromTop(float x)
{
    const float lower = GetLevelLowerLimit();
    // A lower limit of exactly 0 counts as not set, and the ray then runs down to -400. Otherwise
    // it stops 0.125 above the limit: for -50 it ends at -49.875.
    const float limit = lower != 0.0f ? lower + 0.125f : -400.0f;
    return SimpleProbe(Math::KyVector2(x, 400.0f), Math::KyVector2(x, limit), kCategoryTerrain, true, false);
}

float CastVerticalRayFromTopAlt(float x) { return CastVerticalRayFromTop(x); }

// The cast is one-sided and points upward, so only surfaces whose normal has a downward part can
// stop it; floors seen from beneath are passed through.
float CastVerticalRayFromBottom(float x)
{
    return SimpleProbe(Math::KyVector2(x, -400.0f), Math::KyVector2(x, 400.0f), kCategoryTerrain, true, true);
}

// As CastVerticalRayFromBottom, but against the solid categories instead of terrain alone.
float CastVerticalRayFromBottomSolid(float x)
{
    return SimpleProbe(Math::KyVector2(x, -400.0f), Math::KyVector2(x, 400.0f), kCategorySolid, true, true);
}

float FindGroundHeightNear(float x, float y)
{
    // Looks first within one unit above and below y, on moving bodies as well as static ones. Only
    // when that finds nothing does the search widen to the whole column, where just static terrain
    // counts, so the fallback height may be far from y or still be kNoHeight.
    const float near = SimpleProbe(Math::KyVector2(x, y + 1.0f), Math::KyVector2(x, y - 1.0f), kCategorySolid,
                                   false, false);
    return near != kNoHeight ? near : CastVerticalRayFromTop(x);
}
}  // namespace KyGameCollisionUtil
