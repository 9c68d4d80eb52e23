/*
 * Finds the places on the level's surfaces where hazards can stand. Build casts a vertical ray
 * every half unit, PlacementScan turns the hits into surface records, and AddColumn files them by
 * column and marks road, no-park and blocked stretches in bitmaps of one shared origin and size.
 * FindCandidates then walks the columns in windows: PickCandidate chooses a random spot and
 * AddCluster adds neighbours beside it, both filtered through ApplyRules. m_scratch, m_visited and
 * m_spans are work buffers that these calls overwrite, so one context cannot serve two searches at
 * once.
 */
#include "game/level/KyHazardPlacement.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyCollisionProbeFilter.h"
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "engine/physics/KyCollisionVolume.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/data/KyHazardLibrary.h"
#include "game/online/KyLevelRange.h"
#include "game/level/KyPropComponent.h"
#include "engine/entity/KyEntity.h"

namespace
{
// The four categories below plus bit 1: 0x8000 + 0x1000 + 0x0800 + 0x0002 + 0x0001. Bit 1 has no
// constant here, but AddColumn accepts it as a surface through its 0x3 test.
constexpr uint16_t kPlacementRayMask = 0x9803;
constexpr uint16_t kCategoryGround = 0x0001;
constexpr uint16_t kCategoryRoad = 1u << 11;
constexpr uint16_t kCategoryNoPark = 1u << 12;
constexpr uint16_t kCategoryBlocker = 1u << 15;
constexpr uint16_t kVolumeFlagBlocks = 0x4;

float EdgeLength(float dx, float dy) { return std::sqrt(dx * dx + dy * dy); }

// The edge's height at x (linear between its ends).
float EdgeHeightAt(const KyHazardSurface& s, float x)
{
    // An edge from (0, 2) to (4, 4) gives 2.5 at x = 1. A vertical edge has no slope to divide by
    // and answers with its start height; an x beyond the ends is extrapolated.
    const float dx = s.endX - s.startX;
    return dx != 0.0f ? s.startY + (x - s.startX) / dx * (s.endY - s.startY) : s.startY;
}

// The fixtures a placement ray reports (see KyHazardPlacementContext::Build).
struct PlacementScan
{
    bool OnFixture(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2&, float)
    {
        const b2Body* body = fixture->GetBody();
        if (body == nullptr || body->GetType() == b2_dynamicBody)
            return true;
        const KyCollisionInterface* owner = KyCollisionInterface::FromFixture(fixture);
        const KyCollisionVolume* volume = owner != nullptr ? owner->FindVolumeRecord(fixture) : nullptr;
        // A missing owner ends here as well, because volume is then null; the code further down
        // relies on this when it dereferences owner.
        if (volume == nullptr || volume->GetKind() == -1)
            return true;
        // The surfaces of props that lose their collision when destroyed are not used
        // (road, no-park and blocking stretches always count).
        const uint16_t category = fixture->GetFilterData().categoryBits;
        const bool marks = (category & (kCategoryRoad | kCategoryNoPark)) != 0 ||
                           ((category & kCategoryBlocker) != 0 && (volume->GetFlags() & kVolumeFlagBlocks) != 0);
        const KyEntity* entity = owner->GetOwner().Get();
        const KyPropComponent* prop = entity != nullptr ? entity->GetComponent<KyPropComponent>() : nullptr;
        if (!marks && prop != nullptr && prop->GetFlag(KyPropComponent::kDisableCollisionOnDeath))
            return true;
        // Edges, and the edge boxes that static terrain edges are built as.
        const int32_t shapeType = KyCollisionInterface::GetFixtureShapeType(fixture);
        if (!KyCollisionProbeFilter::IsEdgeLike(fixture, volume) && volume->GetKind() != 3)
            return true;
        Math::KyVector2 a, b, normal;
        if (!KyGameCollisionUtil::ExtractEdgeVerticesFromFixture(point, fixture, shapeType, a, b, normal))
            return true;
        // Keeps edges whose normal points far enough up, which is towards negative y, and which
        // run from left to right. The slope, the span fractions and the angle computed later all
        // build on endX being greater than startX. The negated comparisons drop NaN values too.
        if (!(normal.y < KyGameCollisionUtil::GetGroundLimit()) || !(b.x > a.x))
            return true;
        KyHazardSurface surface;
        surface.key = fixture;
        surface.startX = a.x;
        surface.startY = a.y;
        surface.endX = b.x;
        surface.endY = b.y;
        surface.depth = defaultDepth;
        surface.category = fixture->GetFilterData().categoryBits;
        surface.volumeFlags = uint16_t(volume->GetFlags());
        // On a slope this height differs from ray to ray, which is why AddColumn stores it with
        // the column's hit and not just with the shared surface.
        surface.hitHeight = point.y;
        reported.push_back(surface);
        return true;
    }
    std::vector<KyHazardSurface> reported;
    int32_t defaultDepth = 0;
};
}  // namespace

// --- Range bitmap ------------------------------------------------------------

void KyRangeBitmap::Resize(float origin, float, float maxX)
{
    m_origin = origin;
    // The extra cell keeps maxX itself inside the map after rounding. A size that is not finite or
    // not positive gives an empty map, on which CellRange reports an empty range.
    const float cells = std::trunc((maxX - origin) * kCellsPerUnit + 0.5f) + 1.0f;
    m_cellCount = std::isfinite(cells) && cells > 0.0f ? size_t(cells) : 0;
    // Rounds up to whole 64-bit words, so 130 cells take 3, and wipes any earlier content.
    m_words.assign((m_cellCount + 63) / 64, 0);
}

void KyRangeBitmap::ClearAll() { std::fill(m_words.begin(), m_words.end(), 0); }

// Gives an inclusive pair of cells, with 1 and 0 standing for an empty range, so callers have to
// test first <= last. The start is cut down and the end is rounded: measured in cells, a start of
// 3.7 gives cell 3, an end of 3.7 gives cell 4 and an end of 3.4 gives cell 3.
void KyRangeBitmap::CellRange(float a, float b, size_t& first, size_t& last) const
{
    first = 1;
    last = 0;
    if (m_cellCount == 0 || !(a <= b))
        return;
    const float lo = a < m_origin ? 0.0f : std::trunc((a - m_origin) * kCellsPerUnit);
    const float hi = std::trunc((b - m_origin) * kCellsPerUnit + 0.5f);
    // Ranges beyond either end of the map stay empty; those that overlap it are cut to its cells.
    if (!(hi >= 0.0f) || !(lo < float(m_cellCount)))
        return;
    first = size_t(lo);
    last = std::min(size_t(hi), m_cellCount - 1);
}

void KyRangeBitmap::Fill(float a, float b, bool on)
{
    size_t first = 0, last = 0;
    CellRange(a, b, first, last);
    for (size_t cell = first; cell <= last && first <= last; ++cell)
    {
        // The low six bits of the index choose the bit and the rest the word: cell 70 is bit 6 of
        // word 1.
        const uint64_t bit = uint64_t(1) << (cell & 63);
        if (on)
            m_words[cell >> 6] |= bit;
        else
            m_words[cell >> 6] &= ~bit;
    }
}

// An empty range has no unset cell and gives false, so a stretch beyond the map counts as free of
// gaps. AddCluster's own column test is what stops a row there.
bool KyRangeBitmap::HasUnset(float a, float b) const
{
    size_t first = 0, last = 0;
    CellRange(a, b, first, last);
    for (size_t cell = first; cell <= last && first <= last; ++cell)
        if (!Test(cell))
            return true;
    return false;
}

// Appends one pair for each group of neighbouring set cells, from left to right. The ends fall on
// cell borders, so a run can reach slightly past a or b.
void KyRangeBitmap::Runs(float a, float b, std::vector<std::pair<float, float>>& out) const
{
    size_t first = 0, last = 0;
    CellRange(a, b, first, last);
    size_t cell = first;
    while (first <= last && cell <= last)
    {
        if (!Test(cell))
        {
            ++cell;
            continue;
        }
        const size_t start = cell;
        while (cell <= last && Test(cell))
            ++cell;
        // cell is already one past the last set cell, so cells 8 to 15 give a run eight cells
        // long.
        out.emplace_back(m_origin + float(start) / kCellsPerUnit, m_origin + float(cell) / kCellsPerUnit);
    }
}

// A map with a different number of words is ignored and this one stays as it was. The maps of a
// context are resized together in Begin, so they match.
void KyRangeBitmap::And(const KyRangeBitmap& other)
{
    if (other.m_words.size() != m_words.size())
        return;
    for (size_t i = 0; i < m_words.size(); ++i)
        m_words[i] &= other.m_words[i];
}

void KyRangeBitmap::AndNot(const KyRangeBitmap& other)
{
    if (other.m_words.size() != m_words.size())
        return;
    for (size_t i = 0; i < m_words.size(); ++i)
        m_words[i] &= ~other.m_words[i];
}

// --- Context ---------------------------------------------------------------------

bool KyHazardPlacementContext::Begin(float minX, float maxX)
{
    m_columns.clear();
    m_surfaces.clear();
    m_occupied.clear();
    const float width = maxX - minX;
    const float columns = std::ceil(width * 2.0f);
    // There are two columns per unit, so a range 10 wide has 20. Zero, negative and endless widths
    // are refused, as is anything above ten million columns. The lists were cleared before this
    // test, so a refused range leaves no old data.
    if (!std::isfinite(columns) || !(columns > 0.0f) || columns > 1.0e7f)
        return false;
    m_minX = minX;
    m_maxX = maxX;
    // Snaps to eighths: a left edge at 3.1 becomes 3.125. Columns and bitmap cells are both
    // counted from this origin, not from m_minX, and line up just because they share it.
    m_origin = std::round(minX * 8.0f) / 8.0f;
    for (KyRangeBitmap* bitmap : {&m_road, &m_noPark, &m_blocked, &m_scratch})
        bitmap->Resize(m_origin, minX, maxX);
    m_columns.resize(size_t(columns));
    return true;
}

void KyHazardPlacementContext::Build(int32_t defaultSurfaceDepth, const KyLevelRange* range)
{
    m_defaultDepth = defaultSurfaceDepth;
    // Begin clears the old columns itself but is not called for a null range, so they are cleared
    // below. FindCandidates then finds nothing.
    if (range == nullptr || !Begin(range->m_left, range->m_left + range->m_width))
    {
        m_columns.clear();
        return;
    }
    PlacementScan scan;
    scan.defaultDepth = defaultSurfaceDepth;
    KyCollisionQueryRayCast query;
    query.m_maskFilter = kPlacementRayMask;
    // The callback works on scan through a pointer, so scan is declared before query and outlives
    // it.
    query.m_callback.Set<&PlacementScan::OnFixture>(&scan);
    for (uint32_t column = 0; column < m_columns.size(); ++column)
    {
        const float x = m_origin + 0.5f * float(column);
        scan.reported.clear();
        // The ray runs downwards, as y grows that way; ground outside the band from -100 to 100 is
        // not found.
        query.RunQuery(Math::KyVector2(x, -100.0f), Math::KyVector2(x, 100.0f));
        AddColumn(column, scan.reported);
    }
}

void KyHazardPlacementContext::AddColumn(uint32_t column, const std::vector<KyHazardSurface>& reported)
{
    if (column >= m_columns.size())
        return;
    Column& target = m_columns[column];
    for (const KyHazardSurface& surface : reported)
    {
        // Bit 0 or 1 makes a hit a surface to stand on. A hit without them can still mark the
        // bitmaps below.
        if ((surface.category & 0x3) != 0)
        {
            uint32_t index = 0;
            // Several neighbouring columns can hit the same edge. The fixture pointer serves as
            // key, so the edge is stored once and the columns refer to it by index.
            while (index < m_surfaces.size() && m_surfaces[index].key != surface.key)
                ++index;
            if (index == m_surfaces.size())
                m_surfaces.push_back(surface);
            target.hits.push_back({index, surface.hitHeight});
            if ((surface.category & kCategoryGround) != 0)
            {
                const float h = surface.hitHeight;
                // Follows the topmost ground, which has the smallest y, but takes heights within
                // 1/64 as one level and keeps the lower of them. From 3.0, a hit at 3.01 moves the
                // reference to 3.01, and a further one at 5.0 changes nothing.
                target.reference = std::fabs(h - target.reference) > 1.0f / 64.0f ? std::min(target.reference, h)
                                                                                  : std::max(target.reference, h);
            }
        }
        if ((surface.category & kCategoryRoad) != 0)
            m_road.Set(surface.startX, surface.endX);
        if ((surface.category & kCategoryNoPark) != 0)
            m_noPark.Set(surface.startX, surface.endX);
        if ((surface.category & kCategoryBlocker) != 0 && (surface.volumeFlags & kVolumeFlagBlocks) != 0)
            m_blocked.Set(surface.startX, surface.endX);
    }
}

// Removes cells from mask where the hazard may not stand and adds none, so the caller has to set
// the wanted stretch first. top is the smaller number of the two heights.
void KyHazardPlacementContext::ApplyRules(const KyHazardTemplate& hazard, float top, float bottom,
                                          KyRangeBitmap& mask) const
{
    if (hazard.requireRoad == KyHazardTemplate::kRequireAlways)
        mask.And(m_road);
    else if (hazard.requireRoad == KyHazardTemplate::kRequireNever)
        mask.AndNot(m_road);
    if (hazard.requireNoParkZone == KyHazardTemplate::kRequireAlways)
        mask.And(m_noPark);
    else if (hazard.requireNoParkZone == KyHazardTemplate::kRequireNever)
        mask.AndNot(m_noPark);
    mask.AndNot(m_blocked);
    // A template without height ignores the occupied rectangles altogether.
    if (!(hazard.occupyHeight > 0.0f))
        return;
    // Touching counts as overlap: a hazard from y 1 to 3 is blocked by a rectangle from 3 to 5.
    for (const Rect& rect : m_occupied)
        if (rect.top <= bottom && rect.bottom >= top)
            mask.Clear(rect.left, rect.right);
}

// The mask starts as the extent of the edge and the rules cut into it, so a blocked patch in the
// middle leaves two spans. Length is measured along the slope: a run 3 across and 4 down is 5 long
// and has room for an occupyWidth of 5.
void KyHazardPlacementContext::CollectSpans(const KyHazardTemplate& hazard, const KyHazardSurface& surface,
                                            float height, std::vector<Span>& out)
{
    m_scratch.ClearAll();
    m_scratch.Set(surface.startX, surface.endX);
    ApplyRules(hazard, height - hazard.occupyHeight, height, m_scratch);
    std::vector<std::pair<float, float>> runs;
    m_scratch.Runs(surface.startX, surface.endX, runs);
    for (const auto& run : runs)
    {
        const float y0 = EdgeHeightAt(surface, run.first);
        const float y1 = EdgeHeightAt(surface, run.second);
        if (EdgeLength(run.second - run.first, y1 - y0) >= hazard.occupyWidth)
            out.push_back({run.first, y0, run.second, y1, surface.depth});
    }
}

// Covers the columns from a up to, but not including, b. A surface is judged once, by the first
// column of the window that hits it. False leaves the window without a hazard and can come after a
// random draw has been used up.
bool KyHazardPlacementContext::PickCandidate(const KyHazardTemplate& hazard, uint32_t a, uint32_t b,
                                             KyRandNumGenerator<KyRandomSeed>& generator, KyHazardCandidate& out)
{
    const float left = m_origin + 0.5f * float(a);
    const float right = m_origin + 0.5f * float(b);
    const float halfWidth = hazard.occupyWidth * 0.5f;
    m_visited.assign(m_surfaces.size(), 0);
    m_spans.clear();
    for (uint32_t c = a; c < b; ++c)
    {
        const Column& column = m_columns[c];
        for (const Hit& hit : column.hits)
        {
            if (m_visited[hit.surface] != 0)
                continue;
            m_visited[hit.surface] = 1;
            const KyHazardSurface& s = m_surfaces[hit.surface];
            // With a reference of 5 and a yHeight of 2, hits from 3 to 5 pass: level with the
            // reference or up to yHeight above it. The edge must also reach at least half a width
            // into the window from either side.
            const bool usable = hit.height >= column.reference - hazard.yHeight && hit.height <= column.reference &&
                                (s.category & hazard.collisionFlags) != 0 && s.startX <= right - halfWidth &&
                                s.endX >= left + halfWidth &&
                                EdgeLength(s.endX - s.startX, s.endY - s.startY) >= hazard.occupyWidth;
            if (usable)
                CollectSpans(hazard, s, hit.height, m_spans);
        }
    }
    if (m_spans.empty())
        return false;
    // The draw is by index, so a long span gets no extra weight over a short one.
    const Span& span = m_spans[size_t(generator.RandIndex(int32_t(m_spans.size())))];
    const float dx = span.endX - span.startX;
    const float dy = span.endY - span.startY;
    const float length = EdgeLength(dx, dy);
    // Guards the divisions by length and dx that follow.
    if (length * length < 1e-6f || dx < 1e-6f)
        return false;
    // Positions are now fractions of the span. Half a width is kept clear at both ends, then the
    // window narrows the rest: a flat span from 0 to 10, a width of 2 and a window from 4 to 20
    // give 0.1 to 0.9, then 0.4 to 0.9, so x lands between 4 and 9.
    float lower = std::clamp(halfWidth / length, 0.0f, 0.5f);
    float upper = 1.0f - lower;
    const float fL = (left - span.startX) / dx;
    const float fR = (right - span.startX) / dx;
    if (upper < fL)
        return false;
    if (fL > 0.0f)
        lower = std::max(lower, fL);
    if (lower > fR)
        return false;
    if (fR < 1.0f)
        upper = std::max(lower, std::min(upper, fR));
    // No draw is made when a single place is left, so the number of draws depends on the geometry.
    // Equal results need equal surfaces as well as an equal seed.
    const float f = lower != upper ? lower + (upper - lower) * generator.RandUnit() : lower;
    out = {span.startX + f * dx, span.startY + f * dy, std::atan2(dy, dx), span.depth};
    return true;
}

// Finds the ground for a cluster member at x. Among edges that extend half a step to both sides
// and lie within clusterYLimit of the previous member, the one nearest to the expected height
// wins, the first one on a tie. out is written just on success.
bool KyHazardPlacementContext::SnapToSurface(const KyHazardTemplate& hazard, float x, float previousY,
                                             float expectedY, KyHazardCandidate& out) const
{
    const float step = hazard.clusterXIncrement;
    const float limit = hazard.clusterYLimit;
    // Searches the columns on both sides of x: 1.3 units from the origin gives k = 2, and columns
    // 2 and 3 stand at 1.0 and 1.5.
    const int32_t k = int32_t(std::ceil((x - m_origin) * 2.0f)) - 1;
    float best = 1024.0f;
    bool found = false;
    std::vector<uint32_t> seen;
    for (int32_t c = k; c <= k + 1; ++c)
    {
        // Besides indices off the grid, this skips columns whose ground lies more than limit above
        // the previous member.
        if (c < 0 || c >= int32_t(m_columns.size()) || !(m_columns[size_t(c)].reference >= previousY - limit))
            continue;
        for (const Hit& hit : m_columns[size_t(c)].hits)
        {
            if (std::find(seen.begin(), seen.end(), hit.surface) != seen.end())
                continue;
            seen.push_back(hit.surface);
            const KyHazardSurface& s = m_surfaces[hit.surface];
            if ((s.category & hazard.collisionFlags) == 0 || s.startX + step * 0.5f > x || s.endX - step * 0.5f < x ||
                EdgeLength(s.endX - s.startX, s.endY - s.startY) < step)
                continue;
            const float h = EdgeHeightAt(s, x);
            if (std::fabs(h - previousY) > limit)
                continue;
            const float distance = std::fabs(h - expectedY);
            if (distance < best)
            {
                best = distance;
                out = {x, h, std::atan2(s.endY - s.startY, s.endX - s.startX), s.depth};
                found = true;
            }
        }
    }
    return found;
}

void KyHazardPlacementContext::AddCluster(const KyHazardTemplate& hazard, const KyHazardCandidate& first,
                                          KyRandNumGenerator<KyRandomSeed>& generator,
                                          std::vector<KyHazardCandidate>& out)
{
    if (hazard.clusterMax < 1)
        return;
    const int32_t count = hazard.clusterMin + generator.RandIndex(hazard.clusterMax - hazard.clusterMin);
    if (count <= 0)
        return;
    // An odd count puts the extra member on the right: 5 gives 2 left and 3 right.
    int32_t left = count / 2;
    int32_t right = count - left;
    const float s = hazard.clusterXIncrement;
    m_scratch.ClearAll();
    m_scratch.Set(first.x - (float(left) + 0.5f) * s, first.x + (float(right) + 0.5f) * s);
    ApplyRules(hazard, first.y - hazard.occupyHeight, first.y, m_scratch);
    int32_t fit = 0;
    // Each member needs a stretch one step wide, and the first candidate takes the middle one.
    // With a step of 2, the nearest member on the left needs the stretch from 3 to 1 units left of
    // the candidate. Counting stops at the first gap, so no member is planned beyond an obstacle.
    while (fit < left && !m_scratch.HasUnset(first.x - (float(fit) + 1.5f) * s, first.x - (float(fit) + 0.5f) * s))
        ++fit;
    left = fit;
    fit = 0;
    while (fit < right && !m_scratch.HasUnset(first.x + (float(fit) + 0.5f) * s, first.x + (float(fit) + 1.5f) * s))
        ++fit;
    right = fit;
    for (const int32_t side : {-1, 1})
    {
        KyHazardCandidate previous = first;
        const int32_t members = side < 0 ? left : right;
        for (int32_t i = 0; i < members; ++i)
        {
            // Goes a full step along the slope of the previous member, so x advances by less than
            // s on an incline. Each member builds on the one before it, and the first that finds
            // no surface ends its side.
            const float x = previous.x + float(side) * s * std::cos(previous.angle);
            const float expected = previous.y + float(side) * s * std::sin(previous.angle);
            const int32_t k = int32_t(std::ceil((x - m_origin) * 2.0f)) - 1;
            KyHazardCandidate member;
            if (k < 0 || k >= int32_t(m_columns.size()) || !SnapToSurface(hazard, x, previous.y, expected, member))
                break;
            out.push_back(member);
            previous = member;
        }
    }
}

bool KyHazardPlacementContext::FindCandidates(const KyHazardTemplate& hazard,
                                              KyRandNumGenerator<KyRandomSeed>& generator,
                                              std::vector<KyHazardCandidate>& out)
{
    const size_t before = out.size();
    // The window is xStep wide, rounded up to whole half-unit columns: 2.3 gives 5.
    const float windowColumns = std::ceil(hazard.xStep * 2.0f);
    if (!(hazard.xStep > 0.0f) || !(windowColumns >= 1.0f) || m_columns.empty())
        return false;
    const uint32_t w = windowColumns > float(m_columns.size()) ? uint32_t(m_columns.size()) : uint32_t(windowColumns);
    uint32_t n = uint32_t(m_columns.size());
    // Just a guess at the memory needed; the limits of 8 and one million keep extreme template
    // values from asking for a huge block.
    const float reserve = std::ceil(float(hazard.clusterMax + 1) * float(n) * 0.5f / hazard.xStep);
    out.reserve(before + size_t(std::max(8.0f, std::min(reserve, 1.0e6f))));
    const float spacing = std::max(0.75f * hazard.xStep, 0.625f * hazard.occupyWidth);
    uint32_t v = 0;
    uint32_t e = std::min(w, n);
    bool first = true;
    while (v < n)
    {
        KyHazardCandidate candidate;
        uint32_t next = e;
        if (PickCandidate(hazard, v, e, generator, candidate))
        {
            out.push_back(candidate);
            const float after = std::ceil((candidate.x + spacing - m_origin) * 2.0f);
            // Starting no earlier than e guarantees progress, and spacing keeps the next window
            // away from this candidate. An xStep of 10 and a width of 4 give a spacing of 7.5: a
            // candidate 8 units in moves the start to column 31, one 1 unit in leaves it at 20.
            next = std::max(e, after > 0.0f ? uint32_t(std::min(after, float(n))) : 0u);
            if (first)
            {
                const float c0 = std::ceil((candidate.x - m_origin) * 2.0f);
                // Shortens the walk so that the way from its end across the level's seam to the
                // first candidate is a full window. With w = 20 and a candidate 3 units in, c0 is
                // 6 and 14 columns are dropped; 14 + 6 makes 20 again.
                if (c0 < float(w))
                    n -= std::min(n, w - uint32_t(std::max(c0, 0.0f)));
                first = false;
            }
            // Runs after next is settled, so the cluster's members do not push the following
            // window further on.
            AddCluster(hazard, candidate, generator, out);
        }
        v = next;
        e = std::min(v + w, n);
    }
    return out.size() > before;
}
