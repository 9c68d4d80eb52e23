#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/KyRandNumGenerator.h"

struct KyHazardTemplate;
struct KyLevelRange;

// One bit per 1/64 world unit of x from an origin: the road, no-park and
// blocked stretches of a level and the scratch masks of the placement.
class KyRangeBitmap
{
public:
    static constexpr float kCellsPerUnit = 64.0f;

    void Resize(float origin, float minX, float maxX);
    float GetOrigin() const { return m_origin; }
    size_t GetCellCount() const { return m_cellCount; }
    void Set(float a, float b) { Fill(a, b, true); }
    void Clear(float a, float b) { Fill(a, b, false); }
    void ClearAll();
    // Whether some cell of [a, b] is not set.
    bool HasUnset(float a, float b) const;
    // The runs of set cells within [a, b] as [start x, end x) pairs.
    void Runs(float a, float b, std::vector<std::pair<float, float>>& out) const;
    // With a bitmap of equal size; nothing otherwise.
    void And(const KyRangeBitmap& other);
    void AndNot(const KyRangeBitmap& other);

private:
    void CellRange(float a, float b, size_t& first, size_t& last) const;
    void Fill(float a, float b, bool on);
    bool Test(size_t cell) const { return (m_words[cell >> 6] >> (cell & 63)) & 1u; }

    float m_origin = 0.0f;
    size_t m_cellCount = 0;
    std::vector<uint64_t> m_words;
};

// A surface that a vertical ray met: an upward-facing edge with its
// collision category, volume flags and depth.
struct KyHazardSurface
{
    const void* key = nullptr;  // the fixture: one surface per fixture
    float startX = 0.0f, startY = 0.0f, endX = 0.0f, endY = 0.0f;
    int32_t depth = 0;
    uint16_t category = 0;
    uint16_t volumeFlags = 0;
    float hitHeight = 0.0f;
};

// Where a hazard may stand: position, surface angle (radians) and depth.
struct KyHazardCandidate
{
    float x = 0.0f, y = 0.0f, angle = 0.0f;
    int32_t depth = 0;
};

// Finds the places for the hazards of the templates: the level is scanned
// once with a vertical ray every half unit, then each template walks it in
// windows of its x step, choosing a point of a usable surface per window
// (with a cluster to either side) from the hazard manager's seeded draws.
class KyHazardPlacementContext
{
public:
    struct Hit
    {
        uint32_t surface;
        float height;
    };
    struct Column
    {
        std::vector<Hit> hits;
        float reference = 1024.0f;
    };
    struct Rect
    {
        float left, right, top, bottom;
    };

    // Scans the physics world over the level's range (nothing without one).
    void Build(int32_t defaultSurfaceDepth, const KyLevelRange* range);
    // Sizes the context for [minX, maxX] (a column per half unit); false for no width.
    bool Begin(float minX, float maxX);
    // One column's reported surfaces, in ray order.
    void AddColumn(uint32_t column, const std::vector<KyHazardSurface>& reported);

    // Appends the template's candidates; true when there is one.
    bool FindCandidates(const KyHazardTemplate& hazard, KyRandNumGenerator<KyRandomSeed>& generator,
                        std::vector<KyHazardCandidate>& out);
    void AddOccupied(const Rect& rect) { m_occupied.push_back(rect); }

    uint32_t GetColumnCount() const { return uint32_t(m_columns.size()); }
    float GetOrigin() const { return m_origin; }
    const std::vector<KyHazardSurface>& GetSurfaces() const { return m_surfaces; }

private:
    struct Span
    {
        float startX, startY, endX, endY;
        int32_t depth;
    };
    bool PickCandidate(const KyHazardTemplate& hazard, uint32_t a, uint32_t b,
                       KyRandNumGenerator<KyRandomSeed>& generator, KyHazardCandidate& out);
    void CollectSpans(const KyHazardTemplate& hazard, const KyHazardSurface& surface, float height,
                      std::vector<Span>& out);
    void ApplyRules(const KyHazardTemplate& hazard, float top, float bottom, KyRangeBitmap& mask) const;
    void AddCluster(const KyHazardTemplate& hazard, const KyHazardCandidate& first,
                    KyRandNumGenerator<KyRandomSeed>& generator, std::vector<KyHazardCandidate>& out);
    bool SnapToSurface(const KyHazardTemplate& hazard, float x, float previousY, float expectedY,
                       KyHazardCandidate& out) const;

    std::vector<Column> m_columns;
    std::vector<KyHazardSurface> m_surfaces;
    KyRangeBitmap m_road, m_noPark, m_blocked, m_scratch;
    std::vector<Rect> m_occupied;
    std::vector<uint8_t> m_visited;
    std::vector<Span> m_spans;
    float m_origin = 0.0f;
    float m_minX = 0.0f, m_maxX = 0.0f;
    int32_t m_defaultDepth = 0;
};
