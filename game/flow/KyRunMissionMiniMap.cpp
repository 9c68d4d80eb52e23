// The mission's mini-map as message 171 carries it, and the game manager's
// record of it.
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

void MiniMapFromRecord(const KyMiniMapRecord& record, MiniMap& out)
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
    out.thirdCount = uint8_t(std::min<size_t>(record.further.size(), MiniMap::kThirdCells));
    for (uint32_t i = 0; i < out.thirdCount; ++i)
        out.third[i] = CellOf(record.further[i]);
}

void MiniMapToRecord(const MiniMap& body, KyMiniMapRecord& record)
{
    record.Clear();
    record.SetSize(body.width, body.height);
    record.bossIndex = body.mapByte;
    record.bossCounter = body.mapValue;
    record.missionsGenerated = body.limit;
    // A grid larger than the message carries keeps its remaining cells at 0.
    const size_t cells = std::min<size_t>(record.cells.size(), MiniMap::kFirstCells);
    for (size_t i = 0; i < cells; ++i)
        record.cells[i] = ValueOf(body.first[i]);
    const uint32_t icons = std::min<uint32_t>(body.secondCount, MiniMap::kSecondCells);
    for (uint32_t i = 0; i < icons; ++i)
        record.miniBossIcons.push_back({body.second[i].first, body.second[i].second});
    const uint32_t further = std::min<uint32_t>(body.thirdCount, MiniMap::kThirdCells);
    for (uint32_t i = 0; i < further; ++i)
        record.further.push_back(ValueOf(body.third[i]));
}
}  // namespace KyRunMissionMessages

KyMiniMapRecord& KyGameManager::GetMiniMapRecord()
{
    if (m_miniMap == nullptr)
        m_miniMap = new KyMiniMapRecord();
    return *m_miniMap;
}
