#pragma once

#include <atomic>
#include <bitset>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "game/data/KyGrenadeData.h"
#include "game/data/KyGunData.h"

class KyGameSessionIdRegistry;

// One hat.
struct KyHatData
{
    uint32_t id = 0;
    uint32_t frame = 0;
    bool awardable = true;
    bool locked = false;
    bool waterfall = false;
    KyStringFixed<64> name;
};

// One colour palette.
struct KyPaletteData
{
    KyStringFixed<64> id;
    KyStringFixed<64> group;
    KyStringFixed<64> palette;
    KyStringFixed<64> displayname;
    int32_t sort = 0;
    bool newprofile = true;
    bool waterfall = false;
};

// A weapon tag and the death trigger that a hazard kill with it plays.
struct KyHazardDeathTrigger
{
    KyStringFixed<64> weapontag;
    KyStringFixed<64> deathtrigger;
};

// The definitions of everything a player fights with or wears, filled by the
// armory reader at start-up on the loader thread and read on the game thread
// afterwards. No lock: nothing reads it while its loader job runs.
class KyArmoryLibrary
{
public:
    static constexpr int32_t kGunIdCategory = 8;
    static constexpr int32_t kGrenadeIdCategory = 9;
    static constexpr uint32_t kHatBits = 512;

    explicit KyArmoryLibrary(KyGameSessionIdRegistry* idRegistry = nullptr) : m_idRegistry(idRegistry) {}

    // Empties guns, grenades, melee weapons, hats, the hat overrides, the hats
    // available without unlocking and the alien palette lists; palettes,
    // hazard death triggers and the entity names stay.
    void Clear();

    // Each refuses (logged) an id already present and ignores an empty id.
    // Guns and grenades get one-byte network ids in the order they are added.
    void AddGunData(const KyGunData& gun);
    void AddGrenadeData(const KyGrenadeData& grenade);
    void AddMeleeData(const KyMeleeData& melee);
    void AddHatData(const KyHatData& hat);
    void AddPaletteData(const KyPaletteData& palette);
    void AddHazardDeathTrigger(const char* weaponTag, const char* deathTrigger);
    void SetEntityNames(std::vector<KyStringFixed<64>> names) { m_entityNames = std::move(names); }

    // Sets a hat's awardable flag, remembering the flag from before its first override.
    void OverrideHatAwardable(uint32_t hatId, bool awardable);
    // Gives every overridden hat back its flag from before the overrides.
    void RestoreHatAwardable();

    const KyGunData* FindGun(const char* id) const;
    const KyGrenadeData* FindGrenade(const char* id) const;
    const KyMeleeData* FindMelee(const char* id) const;
    const KyHatData* FindHat(uint32_t id) const;
    const KyPaletteData* FindPalette(const char* id) const;
    const char* FindHazardDeathTrigger(const char* weaponTag) const;

    // Lookups by the KyHash of the id, copying the record out; false (out
    // unchanged) when the library does not hold it.
    bool GetGunData(uint32_t idHash, KyGunData& out) const;
    bool GetGrenadeData(uint32_t idHash, KyGrenadeData& out) const;
    bool GetMeleeData(uint32_t idHash, KyMeleeData& out) const;
    bool GetHazardDeathTrigger(uint32_t weaponTagHash, KyStringFixed<64>& out) const;

    // Append the ids that contain the filter text (all for an empty or null
    // filter) in the library's order.
    void GetGunNames(std::vector<KyStringFixed<64>>& out, const char* filter = nullptr) const;
    void GetGrenadeNames(std::vector<KyStringFixed<64>>& out, const char* filter = nullptr) const;
    void GetMeleeNames(std::vector<KyStringFixed<64>>& out, const char* filter = nullptr) const;

    uint32_t GetGunCount() const { return static_cast<uint32_t>(m_guns.size()); }
    uint32_t GetGrenadeCount() const { return static_cast<uint32_t>(m_grenades.size()); }
    uint32_t GetMeleeCount() const { return static_cast<uint32_t>(m_melee.size()); }
    uint32_t GetHatCount() const { return static_cast<uint32_t>(m_hats.size()); }
    uint32_t GetPaletteCount() const { return static_cast<uint32_t>(m_palettes.size()); }
    const std::vector<KyStringFixed<64>>& GetEntityNames() const { return m_entityNames; }
    const std::vector<KyStringFixed<64>>& GetAlienPaletteNames() const { return m_alienPaletteNames; }
    bool IsHatAvailableWithoutUnlock(uint32_t hatId) const { return hatId < kHatBits && m_unlockedHats.test(hatId); }

    void SetLoading(bool loading) { m_loading.exchange(loading ? 1 : 0); }
    bool IsLoading() const { return m_loading.load() != 0; }

private:
    struct HatOverride
    {
        uint32_t hatId;
        bool originalAwardable;
        bool awardable;
    };

    std::map<uint32_t, KyGunData> m_guns;
    std::map<uint32_t, KyGrenadeData> m_grenades;
    std::map<uint32_t, KyMeleeData> m_melee;
    std::map<uint32_t, KyPaletteData> m_palettes;
    std::map<uint32_t, KyHatData> m_hats;
    std::map<uint32_t, KyStringFixed<64>> m_hazardDeathTriggers;
    std::vector<KyStringFixed<64>> m_entityNames;
    std::bitset<kHatBits> m_unlockedHats;
    std::vector<KyStringFixed<64>> m_alienPaletteNames;
    std::vector<uint32_t> m_alienPaletteHashes;
    std::vector<HatOverride> m_hatOverrides;  // sorted by hat id
    std::atomic<uint8_t> m_loading{0};
    KyGameSessionIdRegistry* m_idRegistry;
};
