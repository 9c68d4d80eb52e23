#pragma once

class KyEntity;
struct KyBounds2D;
struct KyLevelChunkRecord;

// The few level queries that the level's components make, answered from the
// level utilities in one place (so that their header keeps few includers).
namespace KyLevelEntityLookups
{
// The chunk record of the current level that holds the entity; null without one.
KyLevelChunkRecord* FindChunkOfEntity(const KyEntity* entity);
// The world box the entity's graphics cover; invalid when it has none.
void GetGraphicBounds(KyEntity* entity, KyBounds2D& out);
}  // namespace KyLevelEntityLookups
