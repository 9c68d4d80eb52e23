#pragma once

class KyEntity;
struct KyBounds2D;
struct KyLevelChunkRecord;
struct KyPositionalAudioSettings;

// The few level queries that the level's components make, answered from the
// level utilities in one place (so that their header keeps few includers).
namespace KyLevelEntityLookups
{
// The game's positional-audio settings; null before the global settings exist.
const KyPositionalAudioSettings* GetPositionalAudioSettings();
// The chunk record of the current level that holds the entity; null without one.
KyLevelChunkRecord* FindChunkOfEntity(const KyEntity* entity);
// The world box the entity's graphics cover; invalid when it has none.
void GetGraphicBounds(KyEntity* entity, KyBounds2D& out);
}  // namespace KyLevelEntityLookups
