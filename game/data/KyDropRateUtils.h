#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

struct KyRandomSeed;
template <class Seed>
class KyRandNumGenerator;
class KyDropRateDataManager;

// The drop events by the names design data and saved profiles use, and the
// random picks of a reward kind and of a power-up from a drop-rate table.
namespace KyDropRateUtils
{
// The event of an exact, case-sensitive name; -1 for any other text.
int32_t ParseDropEvent(const char* text);
// The name of an event; "" for a value without one.
const char* GetDropEventName(int32_t event);
// An inventory item kind by thirds of one draw: 3 (boost), 0 (hat), 1 (gun).
int32_t ChooseRandomRewardKind(KyRandNumGenerator<KyRandomSeed>& generator);
// A power-up id of the drop-rate table of that id, weighted by one draw of the
// random-number manager; "" without data, table or power-ups. The first form
// uses the game's design data.
KyStringFixed<64> ChoosePowerup(int32_t tableId);
KyStringFixed<64> ChoosePowerup(int32_t tableId, const KyDropRateDataManager* data);
}  // namespace KyDropRateUtils
