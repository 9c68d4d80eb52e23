#pragma once

#include <cstdint>

#include "game/online/KyCurrentLevelRange.h"

class KyDisplayNodeObject;
class KyEntityHandle;
class KyGlobalSettings;
struct KyPositionalAudioSettings;
class KyLayerManager;

// The questions components and characters ask of the level they are in,
// answered without the level's own classes: the level publishes its range
// while it lives, and the rest goes by message or through the game services.
// Game thread only.
namespace KyLevelUtils
{
// The game's global settings (null at shutdown); the level reads its music
// intensity steps from them.
void SetGlobalSettings(const KyGlobalSettings* settings);
const KyGlobalSettings* GetGlobalSettings();
// The global settings' positional-audio values; null before the global
// settings exist.
const KyPositionalAudioSettings* GetPositionalAudioSettings();
// The y of the last created level's ceiling.
void SetCeilingHeight(float y);
float GetCeilingHeight();

// "GetLevelType" to its subscribers: the level answers 0 normal, 1 bonus,
// 2 checkpoint; -1 when nobody answers.
int32_t GetLevelType();
// "FindEntityByLevelEntityName" to its subscribers (the level manager): the
// handle of the level entity of that name, the null handle when none.
KyEntityHandle FindEntityByLevelEntityName(const char* name);
// "QueryExitLevelPenaltyActive" to its subscribers (the level manager
// answers it): true when leaving the current level costs a heart or the
// mission; false when nobody answers or there is no entity manager.
bool IsExitLevelPenaltyActive();

// Adds the node to a screen layer of the game's layer manager at the depth;
// false without a layer manager or that layer.
bool AddToGameLayer(KyDisplayNodeObject* node, int32_t layer, int32_t depth);
// The layer manager's AddToLayer and RemoveFromLayer for callers that hold it
// without its class (false and nothing without a manager).
bool AddToLayer(KyLayerManager* layers, int32_t layer, KyDisplayNodeObject* node, int32_t depth);
void RemoveFromLayer(KyLayerManager* layers, int32_t layer, KyDisplayNodeObject* node);
} // namespace KyLevelUtils

// Positions on an axis that wraps around [min, max] (the level's x).
namespace KyMathUtils
{
// value brought into [min, max]; unchanged when the range is empty.
float Wrap(float value, float min, float max);
float WrapRange(float value, const KyLevelRange* range);
// value brought into [0, width) of the range; unchanged without a width.
float WrapToWidth(float value, const KyLevelRange* range);
// The shorter way between a and b; the plain distance when the range is empty.
float WrappedDistance(float a, float b, float min, float max);
// The signed shorter way from 'from' to 'to' (positive towards larger x).
float WrappedDelta(float from, float to, float min, float max);
}  // namespace KyMathUtils
