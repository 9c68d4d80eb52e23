#pragma once

// Private to the defend, survival, destroy-prop and obtain-item objectives:
// their factory for the objective manager and the small pieces they share.
#include <cstdint>

#include "engine/core/KyStringFixed.h"

class KyGameObjectiveInstance;
class KyGameObjectiveTemplate;
class KyInputStream;
class KyOutputStream;
namespace KyGameObjectiveDataTypes
{
struct KyObjectiveConfig;
}

namespace KyDefendObjectiveKinds
{
// The running objective of the template's kind when it is one of these kinds
// ("defendobject", "defendcharacter", "survival", "destroyprop",
// "obtainenemyitem"); null for any other.
KyGameObjectiveInstance* Make(const KyGameObjectiveTemplate& objectiveTemplate,
                              const KyGameObjectiveDataTypes::KyObjectiveConfig& config, float timePercent);

// Seconds as signed 8.8 fixed point, clamped to the 16-bit range (NaN as 0).
void WriteTime(KyOutputStream& stream, float seconds);
float ReadTime(KyInputStream& stream);
// part / whole, 0 when the whole is 0 or the result is not finite.
float SafeRatio(float part, float whole);
// part / whole clamped to [0, 0.95] (0 for a zero whole).
float ClampedProgress(float part, float whole);
// The localised text of the key; empty without a text for it.
KyStringFixed<64> LocalisedLabel(const char* key);
// Compass marker 0 of list 1 shown at the position with the visibility mode;
// markers 1 to 3 hidden.
void ShowCompassTarget(int32_t visibilityMode, bool borderAdjustment, float x, float y, float z);
// All four markers of list 1 hidden.
void HideCompassMarkers(bool borderAdjustment);
}  // namespace KyDefendObjectiveKinds
