#include "game/level/KyLevelMap.h"

#include "engine/core/KyHash.h"
#include "game/level/KyLevelLibrary.h"
#include "game/level/KyLevelSectionData.h"

void KyLevelMap::Clear()
{
    m_cells.clear();
    m_applyTint = true;
    m_layer = 0;
    m_planeId = "";
    m_chunkSetName = "";
    m_cameraScale[0] = m_cameraScale[1] = 1.0f;
    m_autoScrollVelocity[0] = m_autoScrollVelocity[1] = 0.0f;
    m_z = 0;
    m_duplicate = KyLevelPlaneDuplicate();
}

float KyLevelMap::GetMapWidth(const KyLevelLibrary* library) const
{
    float width = 0.0f;
    if (library == nullptr)
        return width;
    for (uint32_t cell : m_cells)
        if (const KyLevelChunkMetadata* chunk = library->FindChunkMetadata(cell))
            width += chunk->max.x - chunk->min.x;
    return width;
}

bool KyLevelMap::Create(const KyLevelLibrary*, const KyLevelPlaneData&, const std::vector<KyLevelSelectionValue>&)
{
    return false;
}

bool KyLevelMap::CreateDuplicate(const KyLevelLibrary*, const KyLevelPlaneData&, const KyLevelMap*,
                                 const std::vector<KyLevelSelectionValue>&)
{
    return false;
}
