#pragma once

#include <cstdint>
#include <vector>

class KyEntity;
struct KyBoostItemData;
struct KyGameUserProfile;
struct KyGunData;
struct KyHatData;
struct KyPaletteHandle;
class KyGameUserProfile;
struct KyRelicItemData;

// What a player wears, read from the player's profile (equipped item ids and
// inventory) and the armory library of the design data. Each lookup gives
// false, null or nothing when the user manager, the profile, the item or the
// definition is missing. Game thread only.
namespace KyGameEntityUtils
{
// The armory definition of the equipped gun (hat), copied out.
bool GetEquippedGunData(int32_t playerIndex, KyGunData& out);
bool GetEquippedHatData(int32_t playerIndex, KyHatData& out);
// The animation frame of the player's equipped hat; 0 without one.
uint32_t GetEquippedHatFrame(int32_t playerIndex);
uint32_t GetEquippedHatFrameOfProfile(const KyGameUserProfile* profile);
// The display frame of the player's equipped gun; 0 without one.
uint32_t GetEquippedGunFrame(int32_t playerIndex);
// The render palette of the player's equipped palette item, or the "duvev"
// group's first palette when the item names none of that group's palettes;
// false (out untouched) without a profile or a palette library.
bool GetEquippedPalette(int32_t playerIndex, KyPaletteHandle& out);
// The palette the profile's alien wears on every screen, as above (the
// group's first for no profile); an empty handle without a palette library.
KyPaletteHandle GetWornPalette(const KyGameUserProfile* profile);
// Appends the boost data of the two boost slots, in slot order, for each
// slot whose item the inventory holds.
void GetEquippedBoosts(int32_t playerIndex, std::vector<KyBoostItemData>& out);
void GetEquippedBoostsOfProfile(const KyGameUserProfile* profile, std::vector<KyBoostItemData>& out);
// The armory name of the profile's equipped hat; null without hat or definition.
const char* GetEquippedHatNameOfProfile(const KyGameUserProfile* profile);
// The relic data of the equipped relic item, or null. The first also needs
// the armory library.
const KyRelicItemData* GetEquippedRelic(int32_t playerIndex);
const KyRelicItemData* GetEquippedRelicOfProfile(const KyGameUserProfile* profile);

// Dresses a player character in the player's equipment, straight through the
// entity's HandleMessage: the hat as "SetEquipmentDisplayInfo" on "duvev.hat0",
// "duvev.hat1" and "duvev.hat2", the gun as "CharacterChangeWeapon" (its
// id, which the armory reads) and the palette as "SetPalette" (its handle).
// Each part is skipped when its item or definition is missing.
void ApplyEquipmentDisplay(KyEntity* entity, int32_t playerIndex);
// The frames of the hats anyone may be given (unlocked by default, known,
// awardable and not locked), in increasing hat id; empty without an armory.
void GetAwardableHatFrames(std::vector<uint32_t>& out);
// The armory's gun of that id; false without an armory or such a gun.
bool FindGunData(const char* id, KyGunData& out);
}  // namespace KyGameEntityUtils
