// The mission's mini-map as message 171 carries it (the node map's summary:
// its cells, icons and route), and the game manager's summary.
#include <algorithm>

#include "game/flow/KyGameManager.h"
#include "game/flow/KyRunMissionMessages.h"
#include "game/menus/KyNodeMapMenuUtils.h"

namespace KyRunMissionMessages
{
namespace
{
// A cell's first byte is its low byte as the record stores it.
MiniMapCell CellOf(uint32_t value) { return {uint8_t(value), uint8_t(value >> 8)}; }
uint16_t ValueOf(const MiniMapCell& cell) { return uint16_t(cell.first | (uint32_t(cell.second) << 8)); }
}  // namespace

void MiniMapFromRecord(const KyNodeMapSummary& record, MiniMap& out)
{
    out = MiniMap();
    out.mapValue = record.bossCounter;
    out.width = uint8_t(std::clamp(record.width, 0, 255));
    out.height = uint8_t(std::clamp(record.height, 0, 255));
    out.mapByte = record.bossIndex;
    out.limit = record.missionsGenerated;
    const size_t cells = std::min<size_t>(record.cells.size(), MiniMap::kFirstCells);
    for (size_t i = 0; i < cells; ++i)
        out.first[i] = CellOf(record.cells[i]);
    out.secondCount = uint8_t(std::min<size_t>(record.miniBossIcons.size(), MiniMap::kSecondCells));
    for (uint32_t i = 0; i < out.secondCount; ++i)
        out.second[i] = {record.miniBossIcons[i].cell, record.miniBossIcons[i].icon};
    out.thirdCount = uint8_t(std::min<size_t>(record.paths.size(), MiniMap::kThirdCells));
    for (uint32_t i = 0; i < out.thirdCount; ++i)
        out.third[i] = {record.paths[i].cell, record.paths[i].direction};
}

void MiniMapToRecord(const MiniMap& body, KyNodeMapSummary& record)
{
    record.Clear();
    record.Resize(body.width, body.height);
    record.bossIndex = body.mapByte;
    record.bossCounter = body.mapValue;
    record.missionsGenerated = body.limit;
    // A grid larger than the message carries keeps its remaining cells unknown (0x00FF).
    const size_t cells = std::min<size_t>(record.cells.size(), MiniMap::kFirstCells);
    for (size_t i = 0; i < cells; ++i)
        record.cells[i] = ValueOf(body.first[i]);
    const uint32_t icons = std::min<uint32_t>(body.secondCount, MiniMap::kSecondCells);
    for (uint32_t i = 0; i < icons; ++i)
        record.miniBossIcons.push_back({body.second[i].first, body.second[i].second});
    const uint32_t paths = std::min<uint32_t>(body.thirdCount, MiniMap::kThirdCells);
    for (uint32_t i = 0; i < paths; ++i)
        record.paths.push_back({body.third[i].first, body.third[i].second});
}
}  // namespace KyRunMissionMessages

KyNodeMapSummary& KyGameManager::GetNodeMapSummary()
{
    if (m_miniMap == nullptr)
        m_miniMap = new KyNodeMapSummary();
    return *m_miniMap;
}
