#pragma once

struct KyGameUserProfile;
class KyInventory;

// Makes sure a profile always holds the game's starting equipment (hat 1, the
// gun "duvev_blaster", the default relic, a palette) and its starting unlocks
// (that gun, the relic slot, the alien palettes). Run after a profile is made
// with defaults or read, and after a permanent death stripped it. It never
// removes more than the one item it may need to free a place.
namespace KyGameUserProfileDefaultsCreator
{
void AddDefaultItemsIfNotPresent(KyGameUserProfile* profile);
void AddDefaultUnlocksIfNotPresent(KyGameUserProfile* profile);
// Removes the first hat, gun or boost that is neither hat 1 nor the default gun.
void MakeRoomForDefaultItem(KyInventory& inventory);
}  // namespace KyGameUserProfileDefaultsCreator
