#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

// One plane's generated layout: the chunk name hash of every cell in order
// (kEmptyCell for a cell without chunk) and, for a duplicate plane, the name of
// the plane it copies. Holds the generated cells only: the generator that
// fills them from a plane record comes with the level file reader.
class KyLevelMap
{
public:
    static constexpr uint32_t kEmptyCell = 0xFFFFFFFFu;

    bool IsValid() const { return !m_cells.empty(); }
    uint32_t GetCellCount() const { return uint32_t(m_cells.size()); }
    // 0 for a cell at or beyond the count.
    uint32_t GetChunkHash(uint32_t cell) const { return cell < m_cells.size() ? m_cells[cell] : 0u; }
    const KyStringFixed<64>& GetSourcePlaneName() const { return m_sourcePlaneName; }
    const KyStringFixed<64>& GetPlaneId() const { return m_planeId; }

    void SetCells(std::vector<uint32_t> cells) { m_cells = std::move(cells); }
    void SetSourcePlaneName(const char* name) { m_sourcePlaneName = name; }
    void SetPlaneId(const char* id) { m_planeId = id; }
    void Clear()
    {
        m_cells.clear();
        m_sourcePlaneName = "";
        m_planeId = "";
    }

private:
    std::vector<uint32_t> m_cells;
    KyStringFixed<64> m_sourcePlaneName;
    KyStringFixed<64> m_planeId;
};
