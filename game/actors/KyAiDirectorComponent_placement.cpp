// Where the AI director places enemies: beside, above or below the view, on
// the floors found by vertical ray casts, and the vans' stretch of road.
#include <algorithm>
#include <vector>

#include "engine/core/KyAABB.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/actors/fbi/KyFbiVanComponents.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/camera/KyCameraMessages.h"
#include "game/camera/KyCameraUtils.h"
#include "game/actors/KyAiDirectorComponent_local.h"

namespace
{
constexpr uint32_t kVolumeFlagSkipForSpawns = 0x4;
// The van's stretch of road reaches this far to each side of the players' middle, and its parking
// place lies at the left end of that stretch.
constexpr float kVanHalfSpan = 7.0f;
constexpr float kVanWheelOffset = 0.5575f;

// The edges of a view in world coordinates. y grows downward, so top is less than bottom, a
// floor's normal has a negative y, and placing something higher means subtracting from y.
struct PlaceView
{
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// A copy of the active camera at its first zoom extent (a default view
// without one).
PlaceView PlaceActiveView()
{
    KyCameraOrthographic camera;
    KyCameraUtils::CopyActiveCamera(0.0f, camera);
    const Math::KyAABB rect = camera.GetViewRect();
    return {rect.m_minX, rect.m_minY, rect.m_maxX, rect.m_maxY};
}

float PlaceDraw()
{
    return KyRandNumManager::GetInstance()->RandUnit();
}

bool PlaceIsSkippedVolume(b2Fixture* fixture)
{
    return (KyGameCollisionUtil::GetFixtureVolumeFlags(fixture) & kVolumeFlagSkipForSpawns) != 0;
}

// x of a sky spawn across (or beside) the view for the scheme.
float PlaceSkyX(const KyAiSpawnScheme& scheme, const PlaceView& view, float t, float furtherMargin, bool focus)
{
    // Both wall positions must be available, otherwise the choice falls through to the rules below
    // as if the walls had not been asked for.
    float wallLeft = 0.0f;
    float wallRight = 0.0f;
    if (scheme.withinarenawalls && KyArenaWallMessage::GetCheckpointWallLeftTargetX(wallLeft) &&
        KyArenaWallMessage::GetCheckpointWallRightTargetX(wallRight))
        return wallLeft + (wallRight - wallLeft) * t;
    if (scheme.allowedinxview)
        return view.left + (view.right - view.left) * t;
    if (scheme.further)
    {
        // Each half of t covers one side, starting at the edge of the view. With a margin of 8, t
        // = 0.25 gives 4 left of the view and t = 0.75 gives 4 right of it.
        if (focus)
            return t < 0.5f ? view.left - furtherMargin * 2.0f * t : view.right + furtherMargin * 2.0f * (t - 0.5f);
        // Without a focus the distance is never less than half of 18: t = 0 gives 9 left of the
        // view, t = 0.5 gives 9 right of it and t = 1 gives 18 right of it.
        return t < 0.5f ? view.left - (t + 0.5f) * 18.0f : view.right + t * 18.0f;
    }
    return t < 0.5f ? view.left - 2.0f * t * 4.0f : view.right + 2.0f * (t - 0.5f) * 4.0f;
}

// h is a distance away from the view, upward or downward depending on fromBelow. A further spawn
// beside the view is measured from its middle, since nothing there is on screen. With top 0,
// bottom 10 and h = 2, a further spawn from above gets y = -3.5 within the view's width and y =
// 0.5 beside it.
float PlaceSkyY(bool fromBelow, bool further, float x, const PlaceView& view, float h)
{
    const bool inside = x >= view.left && x <= view.right;
    const float middle = (view.top + view.bottom) * 0.5f;
    if (!fromBelow)
        return further ? (inside ? view.top - 1.5f - h : middle - 2.5f - h) : view.top - h;
    return further ? (inside ? view.bottom + 1.5f + h : middle + 2.5f + h) : view.bottom + h;
}
}  // namespace

// Keeps one hit for each x, the one with the smallest y, whatever way its surface faces. The x
// values are compared exactly, which suits vertical rays. The list must be cleared before a new
// search, or hits held from an earlier one at the same x would compete with the new ones.
bool KyAiDirectorComponent::OnRayHitKeepTopmost(b2Fixture* fixture, const Math::KyVector2& point,
                                                const Math::KyVector2& normal, float)
{
    // A volume marked to be skipped is passed over; the cast goes on behind
    // it (ending the cast there would hide every floor beneath).
    if (PlaceIsSkippedVolume(fixture))
        return true;
    RayHit hit;
    hit.normal = normal;
    hit.point = point;
    for (RayHit& held : m_rayHits)
        if (held.point.x == point.x)
        {
            if (point.y < held.point.y)
                held = hit;
            return true;
        }
    m_rayHits.push_back(hit);
    return true;
}

// Collects all surfaces facing up, so a ray through several storeys leaves one entry for each
// floor. Walls, ceilings and points at or above the level's y limit are dropped.
bool KyAiDirectorComponent::OnRayHitFloorsOnly(b2Fixture* fixture, const Math::KyVector2& point,
                                               const Math::KyVector2& normal, float fraction)
{
    if (normal.y >= 0.0f || point.y <= LevelYLimit() || PlaceIsSkippedVolume(fixture))
        return true;
    RayHit hit;
    hit.fraction = fraction;
    hit.normal = normal;
    hit.point = point;
    m_rayHits.push_back(hit);
    // Nearest first, hits of one fraction in the order they came: the list is
    // kept sorted, so the new hit sinks to its place (std::stable_sort would
    // take a buffer from the heap).
    for (size_t j = m_rayHits.size() - 1; j > 0 && m_rayHits[j].fraction < m_rayHits[j - 1].fraction; --j)
        std::swap(m_rayHits[j], m_rayHits[j - 1]);
    return true;
}

bool KyAiDirectorComponent::OnInitialSpawnRayHit(b2Fixture*, const Math::KyVector2& point,
                                                 const Math::KyVector2& normal, float)
{
    // Each hit sets the answer anew, so the flag follows the last hit reported, while the point
    // stays that of the last surface facing up.
    m_initialSpawnFloorFound = false;
    if (normal.y < 0.0f)
    {
        m_initialSpawnFloorPoint = point;
        m_initialSpawnFloorFound = true;
    }
    return true;
}

// Adds to m_rayHits without clearing it, so the caller clears the list first. Cast from top to
// bottom, the ray leaves the highest floor at index 0.
void KyAiDirectorComponent::CastFloor(float x, float fromY, float toY, uint16_t filter)
{
    KyCollisionQueryRayCast query;
    query.m_callback.Set<&KyAiDirectorComponent::OnRayHitFloorsOnly>(this);
    query.m_categoryFilter = filter;
    query.RunQuery(Math::KyVector2(x, fromY), Math::KyVector2(x, toY));
}

// Puts the position 12 units outside the left or right edge of the view and a drawn height above
// the floor found there. Without an active camera the position is zero.
void KyAiDirectorComponent::DetermineSpawnSideFromCategory(Math::KyVector2& position, const KyAiEnemyCategory& category)
{
    if (KyCameraUtils::GetActiveCamera() == nullptr)
    {
        position = Math::KyVector2();
        return;
    }
    const PlaceView view = PlaceActiveView();
    const KyAiSpawnScheme& scheme = category.spawnscheme;
    bool right = false;
    if (scheme.sidechoice == 1 || scheme.sidechoice == 2)
        right = scheme.sidechoice == 2;
    else if (scheme.sidechoice == 3)
    {
        // The side comes from m_levelPickSides under the hash of the category's name. A category
        // without an entry goes right.
        const uint32_t hash = KyHash::Compute(category.name.CStr());
        right = true;
        for (const auto& entry : m_levelPickSides)
            if (entry.first == hash)
                right = entry.second;
    }
    else
        right = PlaceDraw() < 0.5f;
    // Equal range ends use the value directly and take no random draw.
    const float h = scheme.rangeMin == scheme.rangeMax ? scheme.rangeMin
                                                        : scheme.rangeMin + (scheme.rangeMax - scheme.rangeMin) * PlaceDraw();
    position.x = right ? view.right + 12.0f : view.left - 12.0f;
    // The height goes in first as a negative y and the floor's y is added later. With floors at 4
    // and 9 and a height of 3, the second floor is used and y becomes 6. If neither filter finds a
    // floor, y stays at minus the height.
    position.y = -h;
    m_rayHits.clear();
    CastFloor(position.x, view.top - 5.0f, view.top + 50.0f, 1);
    if (m_rayHits.size() >= 2)
        position.y += m_rayHits[1].point.y;
    else if (m_rayHits.size() == 1)
        position.y += m_rayHits[0].point.y;
    else
    {
        CastFloor(position.x, view.top - 5.0f, view.top + 50.0f, 2);
        if (!m_rayHits.empty())
            position.y += m_rayHits[0].point.y;
    }
}

// Finds a floor just outside one edge of the view and returns true for the right edge, false for
// the left. The return value names the side and does not tell whether a floor was found: if all
// casts miss, position.y keeps what the caller put there.
bool KyAiDirectorComponent::FindOffscreenGroundPosition(Math::KyVector2& position)
{
    const PlaceView view = PlaceActiveView();
    const float margin = 1.0f + 2.0f * PlaceDraw();
    bool right = true;
    if (m_gameMode == 1 || m_gameMode == 3)
        right = PlaceDraw() >= 0.5f;
    else if (m_gameMode == 2)
    {
        std::vector<KyFindObjectiveEntitiesMessage::tEntityInfo> objectives;
        KyFindObjectiveEntitiesMessage::FindObjectives(objectives);
        for (const auto& objective : objectives)
            if (const KyEntity* entity = objective.entity.IsValid() ? objective.entity.Get() : nullptr)
            {
                const float x = entity->GetPosition().x;
                // Picks the edge nearer to the objective, the right one on a tie. With a view from
                // 0 to 20 and an objective at 14, the distances are 6 and 14, so the right edge
                // wins. Each objective that resolves overrides the one before, and without one the
                // side stays right.
                right = std::abs(view.right - x) <= std::abs(x - view.left);
            }
    }
    position.x = right ? view.right + margin : view.left - margin;
    m_rayHits.clear();
    CastFloor(position.x, view.top - 5.0f, view.top + 50.0f, 1);
    // The second floor from the top is preferred to the first, which is used only when it is the
    // sole one.
    if (m_rayHits.size() >= 2)
    {
        position.y = m_rayHits[1].point.y;
        return right;
    }
    if (m_rayHits.size() == 1)
    {
        position.y = m_rayHits[0].point.y;
        return right;
    }
    CastFloor(position.x, view.top - 5.0f, view.top + 50.0f, 2);
    if (!m_rayHits.empty())
    {
        position.y = m_rayHits.back().point.y;
        return right;
    }
    // The list is still empty here, because both casts at the first edge missed, so the casts at
    // the other edge need no clearing.
    position.x = right ? view.left - margin : view.right + margin;
    CastFloor(position.x, view.top - 5.0f, view.top + 50.0f, 1);
    if (m_rayHits.empty())
        CastFloor(position.x, view.top - 5.0f, view.top + 50.0f, 2);
    if (!m_rayHits.empty())
        position.y = m_rayHits.back().point.y;
    return !right;  // no floor there: the other edge
}

namespace
{
// Whether a ceiling (a surface facing down) lies closer above the view than
// three quarters of its height: then the enemy comes from below.
template <class Director>
bool PlaceFromBelow(Director* director, float cx, float startY, const PlaceView& view)
{
    KyCollisionQueryRayCast query;
    query.m_callback.template Set<&Director::OnRayHitKeepTopmost>(director);
    query.m_categoryFilter = 1;
    query.RunQuery(Math::KyVector2(cx, startY), Math::KyVector2(cx, (view.top + view.bottom) * 0.5f - 50.0f));
    // All hits of this vertical ray share one x, so at most the highest surface is left to judge,
    // provided the caller cleared the list. With top 0 and bottom 20 the limit is 15: a ceiling at
    // y = -10 sends the enemy from below, one at y = -20 does not.
    for (const auto& hit : director->GetRayHits())
        if (hit.normal.y > 0.0f)
            return (view.bottom - view.top) * 0.75f > view.top - hit.point.y;
    return false;
}
}  // namespace

bool KyAiDirectorComponent::FindSkyPosition(Math::KyVector2& position, const KyAiEnemyCategory& category)
{
    position = Math::KyVector2();
    const KyAiSpawnScheme& scheme = category.spawnscheme;
    // A value of zero or more in the scheme fixes the place across the view, a negative one asks
    // for a random draw.
    const float t = scheme.normalizedcameraposx >= 0.0f ? scheme.normalizedcameraposx : PlaceDraw();
    const PlaceView view = PlaceActiveView();
    position.x = PlaceSkyX(scheme, view, t, 0.0f, false);
    const float cx = (view.left + view.right) * 0.5f;
    const float cy = (view.top + view.bottom) * 0.5f;
    m_rayHits.clear();
    // The ceiling is looked for above the middle of the view, not above the chosen x.
    const bool below = PlaceFromBelow(this, cx, cy, view);
    const float h = scheme.further ? PlaceDraw() * 10.0f : 1.5f + PlaceDraw() * 1.5f;
    position.y = PlaceSkyY(below, scheme.further, position.x, view, h);
    return true;
}

// Works like FindSkyPosition, but for a view centred where the probe camera ends up for the given
// focus. Returns false with a zero position when there is no probe camera.
bool KyAiDirectorComponent::FindSkyPositionForFocus(Math::KyVector2& position, const KyAiEnemyCategory& category,
                                                    float focusX, float focusY)
{
    position = Math::KyVector2();
    const KyAiSpawnScheme& scheme = category.spawnscheme;
    const float t = scheme.normalizedcameraposx >= 0.0f ? scheme.normalizedcameraposx : PlaceDraw();
    const KyCameraOrthographic* probe = KyCameraUtils::PlaceProbeCamera(*m_cameraSettings, focusX, focusY);
    if (probe == nullptr)
        return false;
    const PlaceView current = PlaceActiveView();
    // The probe camera supplies only the centre. The size is that of the active view.
    const float hw = (current.right - current.left) * 0.5f;
    const float hh = (current.bottom - current.top) * 0.5f;
    const float cx = probe->GetPositionX();
    const float cy = probe->GetPositionY();
    const PlaceView view{cx - hw, cy - hh, cx + hw, cy + hh};
    // The margin shrinks as the view's right edge nears x = 25 and becomes 5 beyond it: an edge at
    // 18 gives 7, an edge at 30 gives 5. It matters only for schemes with further set.
    float margin = 25.0f - view.right;
    if (margin < 0.0f)
        margin = 5.0f;
    position.x = PlaceSkyX(scheme, view, t, margin, true);
    m_rayHits.clear();
    const bool below = PlaceFromBelow(this, cx, cy - 5.0f, view);
    const float h = 1.5f + PlaceDraw() * 1.5f;
    position.y = PlaceSkyY(below, scheme.further, position.x, view, h);
    return true;
}

// Casts count parallel rays from starts spread evenly from c to a, in that order, and leaves their
// hits in m_rayHits. With anyHit one hit is enough. Without it each ray must add exactly one, and
// the fan stops at the first that does not, leaving a partial list.
bool KyAiDirectorComponent::CastFan(const Math::KyVector2& a, const Math::KyVector2& c, uint32_t count,
                                    const Math::KyVector2& offset, uint16_t filter, bool anyHit, bool floorsOnly)
{
    if (count == 0)
        return false;
    m_rayHits.clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        // Five rays from c.x = 3 to a.x = 17 start at 3, 6.5, 10, 13.5 and 17. A single ray starts
        // at c, which also avoids dividing by zero.
        const float s = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f;
        const Math::KyVector2 start(c.x + (a.x - c.x) * s, c.y + (a.y - c.y) * s);
        KyCollisionQueryRayCast query;
        if (floorsOnly)
            query.m_callback.Set<&KyAiDirectorComponent::OnRayHitFloorsOnly>(this);
        else
            query.m_callback.Set<&KyAiDirectorComponent::OnRayHitKeepTopmost>(this);
        query.m_categoryFilter = filter;
        query.RunQuery(start, Math::KyVector2(start.x + offset.x, start.y + offset.y));
        if (!anyHit && m_rayHits.size() != size_t(i) + 1)
            return false;
    }
    return anyHit ? !m_rayHits.empty() : m_rayHits.size() == count;
}

bool KyAiDirectorComponent::CastRayFan(const Math::KyVector2& a, const Math::KyVector2& c, uint32_t count,
                                       const Math::KyVector2& offset, uint16_t filter, bool anyHit)
{
    return CastFan(a, c, count, offset, filter, anyHit, false);
}

bool KyAiDirectorComponent::CastFloorRayFan(const Math::KyVector2& a, const Math::KyVector2& c, uint32_t count,
                                            const Math::KyVector2& offset, uint16_t filter, bool anyHit)
{
    return CastFan(a, c, count, offset, filter, anyHit, true);
}

// Looks for a road under the players and a parking floor at its left end. The outputs are filled
// along the way, so they count only when the result is true.
bool KyAiDirectorComponent::FindVanSpawnPosition(float (&position)[3], FloorPoint& floor, FloorPoint& road)
{
    position[0] = position[1] = position[2] = 0.0f;
    floor = FloorPoint();
    road = FloorPoint();
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    float minX = 0.0f;
    float maxX = 0.0f;
    float ground = -30.0f;
    bool first = true;
    for (int32_t i = 0; i < players.count; ++i)
    {
        const KyEntity* player = players.handles[i].IsValid() ? players.handles[i].Get() : nullptr;
        if (player == nullptr)
            continue;
        const float x = player->GetPosition().x;
        const float y = player->GetPosition().y;
        if (first)
        {
            minX = maxX = x;
            ground = y;
            first = false;
            continue;
        }
        if (x < minX)
            minX = x;
        else if (x > maxX)
            maxX = x;
        // The largest y is that of the lowest player, and the rays below start from that height.
        ground = std::max(ground, y);
    }
    const float cx = minX + (maxX - minX) * 0.5f;
    m_rayHits.clear();
    CastFloor(cx, ground - 10.0f, ground + 50.0f, 1);
    // The ray starts only 10 above the ground height, so this turns down a nearest floor more than
    // 15 below it. Finding no floor at all does not end the search.
    if (!m_rayHits.empty() && std::abs(m_rayHits.front().point.y - ground) > 15.0f)
        return false;
    const Math::KyVector2 down(0.0f, 50.0f);
    if (!CastRayFan(Math::KyVector2(cx + kVanHalfSpan, ground), Math::KyVector2(cx - kVanHalfSpan, ground), 5, down,
                    2048, false))
        return false;
    // The hits are in ray order from left to right, so the last is the right end of the road and
    // index 2 of 5 its middle. They must be read before the next fan clears the list.
    position[0] = m_rayHits.back().point.x;
    position[1] = m_rayHits.back().point.y + kVanWheelOffset;
    position[2] = 800.0f;
    const RayHit& middle = m_rayHits[(m_rayHits.size() - 1) / 2];
    road = {middle.point.x, middle.point.y, middle.userValue};
    const float behind = cx - kVanHalfSpan;
    // Any hit with this filter within 1.55 of the parking place rules the spot out.
    if (CastRayFan(Math::KyVector2(behind + 1.55f, ground), Math::KyVector2(behind - 1.55f, ground), 5, down, 4096,
                   true))
        return false;
    const Math::KyVector2 at(behind, ground);
    // One floor under the parking place; ground pieces laid over each other
    // (chunks that overlap) report the same floor more than once.
    auto oneFloor = [this] {
        return !m_rayHits.empty() && std::all_of(m_rayHits.begin(), m_rayHits.end(), [&](const RayHit& hit) {
                   return hit.point.y == m_rayHits.front().point.y;
               });
    };
    if (!CastFloorRayFan(at, at, 1, down, 1, true) || !oneFloor())
        return false;
    floor = {m_rayHits[0].point.x, m_rayHits[0].point.y, m_rayHits[0].userValue};
    if (m_rayHits[0].normal.x != 0.0f)
    {
        // On a slope the height is taken from the uphill side: a normal leaning left means the
        // ground rises to the right. With the parking place at x = 3 and such a normal, the sample
        // is at about 4.6. Only floor.y changes, and it keeps its first value if the sample does
        // not show a single floor.
        const float x = m_rayHits[0].normal.x < 0.0f ? behind + 1.5999999f : behind - 1.5f;
        const Math::KyVector2 slope(x, ground);
        if (CastFloorRayFan(slope, slope, 1, down, 1, true) && oneFloor())
            floor.y = m_rayHits[0].point.y;
    }
    floor.y -= kVanWheelOffset;
    return !KyFbiVanStateMachineComponent::IsNearActiveVan(Math::KyVector2(floor.x, floor.y));
}
