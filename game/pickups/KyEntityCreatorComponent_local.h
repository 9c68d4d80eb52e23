#pragma once

#include <cstdint>

#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/profile/KyPickupItemData.h"

class KyDropRateDataManager;
class KyEntityCreatorComponent;
class KyEntityMessage;

// What the item creator's source files share (the profile economy they all
// read comes through here, so that its widely included header stays within its
// includer budget).
namespace KyEntityCreatorLocal
{
// Draws of the game's generator: a unit draw, a percent draw, and a count in
// [max(0, min), max(that, max)] (no draw for a single value).
float UnitDraw();
float PercentDraw();
int32_t CountDraw(int32_t min, int32_t max);
// The drop-rate store, read through the game manager while one runs.
const KyDropRateDataManager* DropRates();
// A loot record of the performance level and event with a new UUID.
KyPickupItemData NewLootData(uint32_t performanceLevel, int32_t event);
// "RequestSpawnEntityImmediate" (host only, else 2).
int32_t OnSpawnImmediate(KyEntityCreatorComponent& creator, KyEntityMessage& message);
}  // namespace KyEntityCreatorLocal

namespace KyEntityCreatorLocal
{
// A heart for every current user, straight into their profiles.
void AwardHeartDirectly();
}  // namespace KyEntityCreatorLocal
