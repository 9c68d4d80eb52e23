#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

class KyLevelLibrary;
struct KyLevelChunkSet;
struct KyLevelPlaneData;
struct KyLevelSelectionValue;

struct KyLevelPlaneDuplicateReplacement
{
    KyStringFixed<64> from;
    KyStringFixed<64> to;
};

// A plane generated as a copy of another plane's layout: the source plane's
// id and the rules that turn its chunks into this plane's ("from" a chunk
// name or "<any chunk>", "to" a chunk name or "<random chunk in set>").
struct KyLevelPlaneDuplicate
{
    KyStringFixed<64> sourcePlane;
    std::vector<KyLevelPlaneDuplicateReplacement> replacements;
};

// One plane's generated layout: a row of chunk slots, each the KyHash of a
// chunk name (kEmptyCell for a slot without chunk), with the plane's settings
// that the chunk creator and the level need. Create generates the row from a
// plane record, the level library's chunk metadata and the plane's seed, so
// every machine with the same data and seed builds the same row;
// CreateDuplicate derives a duplicate plane's row from its source plane's map.
// Copies own their own slots and keep the duplicate config.
class KyLevelMap
{
public:
    static constexpr uint32_t kEmptyCell = 0xFFFFFFFFu;
    // Slots saved while a tagged run is tried, and the most chunks of one entry
    // or exit group; longer runs and bigger groups are cut to these.
    static constexpr uint32_t kMaxRunLength = 256;
    static constexpr uint32_t kMaxWeights = 1024;

    // Generates the map of a plane that is not a duplicate. False (logged)
    // without a library, chunk sets or a usable chunk set; a plane of map
    // width 0 gives an empty map and true.
    bool Create(const KyLevelLibrary* library, const KyLevelPlaneData& plane,
                const std::vector<KyLevelSelectionValue>& selectionValues);
    // Builds a duplicate plane's map from its source plane's finished map.
    // False without a duplicate source, a valid source map, a library or a
    // usable chunk set.
    bool CreateDuplicate(const KyLevelLibrary* library, const KyLevelPlaneData& plane, const KyLevelMap* source,
                         const std::vector<KyLevelSelectionValue>& selectionValues);

    bool IsValid() const { return !m_cells.empty(); }
    uint32_t GetCellCount() const { return uint32_t(m_cells.size()); }
    // 0 for a cell at or beyond the count.
    uint32_t GetChunkHash(uint32_t cell) const { return cell < m_cells.size() ? m_cells[cell] : 0u; }
    const std::vector<uint32_t>& GetCells() const { return m_cells; }
    const KyStringFixed<64>& GetSourcePlaneName() const { return m_duplicate.sourcePlane; }
    const KyStringFixed<64>& GetPlaneId() const { return m_planeId; }
    const KyStringFixed<64>& GetChunkSetName() const { return m_chunkSetName; }
    bool GetApplyTint() const { return m_applyTint; }
    uint32_t GetLayer() const { return m_layer; }
    const float* GetCameraScale() const { return m_cameraScale; }
    const float* GetAutoScrollVelocity() const { return m_autoScrollVelocity; }
    int32_t GetZ() const { return m_z; }
    const KyLevelPlaneDuplicate& GetDuplicateConfig() const { return m_duplicate; }
    // Sum of the widths (max.x - min.x) of the slots' chunks; unknown chunks count 0.
    float GetMapWidth(const KyLevelLibrary* library) const;

    void SetCells(std::vector<uint32_t> cells) { m_cells = std::move(cells); }
    void SetSourcePlaneName(const char* name) { m_duplicate.sourcePlane = name; }
    void SetPlaneId(const char* id) { m_planeId = id; }
    void SetCameraScale(float x, float y)
    {
        m_cameraScale[0] = x;
        m_cameraScale[1] = y;
    }
    // Back to the reset state: no slots, no ids, default settings.
    void Clear();

private:
    struct Generation;

    // Layer, ids, camera settings and duplicate config of the plane and set.
    void CopyPlaneSettings(const KyLevelPlaneData& plane, const KyLevelChunkSet& set);

    bool GenerateNonDefaultRuns(Generation& gen, const KyLevelPlaneData& plane);
    void PadToWidth(Generation& gen, float limit);
    void RemoveRandomDefaultChunk(Generation& gen);
    void ValidateMap(const KyLevelLibrary* library, uint32_t seed) const;

    std::vector<uint32_t> m_cells;
    bool m_applyTint = true;
    uint32_t m_layer = 0;
    KyStringFixed<64> m_planeId;
    KyStringFixed<64> m_chunkSetName;
    float m_cameraScale[2] = {1.0f, 1.0f};
    float m_autoScrollVelocity[2] = {0.0f, 0.0f};
    int32_t m_z = 0;
    KyLevelPlaneDuplicate m_duplicate;
};
