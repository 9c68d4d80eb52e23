#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/KyBitArray.h"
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
    KyStringFixed<64> group{"duvev"};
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
    using HatSet = KyBitArray<kHatBits>;
    using IdList = std::vector<KyStringFixed<64>>;

    explicit KyArmoryLibrary(KyGameSessionIdRegistry* idRegistry = nullptr) : m_idRegistry(idRegistry) {}
    ~KyArmoryLibrary();
    KyArmoryLibrary(const KyArmoryLibrary&) = delete;
    KyArmoryLibrary& operator=(const KyArmoryLibrary&) = delete;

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
    // The items a lockbox level may hold as its first loot: KyHash of gun ids.
    void SetLockboxItemIds(std::vector<uint32_t> ids) { m_lockboxItemIds = std::move(ids); }
    const std::vector<uint32_t>& GetLockboxItemIds() const { return m_lockboxItemIds; }

    // Sets a hat's awardable flag; the first override of a hat remembers the
    // flag the armory files gave it.
    void OverrideHatAwardable(uint32_t hatId, bool awardable);
    // Gives every overridden hat back its flag from the armory files and
    // forgets the overrides, so that the next override file starts clean.
    void ClearHatAwardableOverrides();

    // Pointers into the library for code on the game thread that reads a
    // record in place; null when the id (by KyHash) is not held.
    const KyGunData* FindGun(const char* id) const;
    const KyGrenadeData* FindGrenade(const char* id) const;
    const KyMeleeData* FindMelee(const char* id) const;
    const KyHatData* FindHat(uint32_t id) const;
    // The same by the id's KyHash, as shots carry it.
    const KyGunData* FindGunByHash(uint32_t idHash) const;
    const KyGrenadeData* FindGrenadeByHash(uint32_t idHash) const;
    const KyPaletteData* FindPalette(const char* id) const;
    // The most one hit of the weapon under the id's KyHash deals as its
    // record says (a gun's shots, a grenade's blast, a melee swing), before
    // the bonuses of items and critical hits; negative when no weapon has the
    // id. The second gives the most of every weapon held (0 for none).
    float GetMostDamage(uint32_t idHash) const;
    float GetMostDamageOfAll() const;
    const char* FindHazardDeathTrigger(const char* weaponTag) const;

    // Copying lookups; false (out unchanged) when nothing is held under the
    // key. The text forms copy the record held under the text's KyHash and
    // answer true only when its id equals the text byte for byte, so a text
    // that differs in letter case or slash direction copies and answers false.
    bool GetGunData(const KyStringFixed<64>& id, KyGunData& out) const;
    bool GetGunData(uint32_t idHash, KyGunData& out) const;
    bool GetGrenadeData(const KyStringFixed<64>& id, KyGrenadeData& out) const;
    bool GetGrenadeData(uint32_t idHash, KyGrenadeData& out) const;
    bool GetMeleeData(const KyStringFixed<64>& id, KyMeleeData& out) const;
    bool GetMeleeData(uint32_t idHash, KyMeleeData& out) const;
    bool GetPaletteData(const KyStringFixed<64>& id, KyPaletteData& out) const;
    bool GetPaletteData(uint32_t idHash, KyPaletteData& out) const;
    bool GetHatData(uint32_t hatId, KyHatData& out) const;
    bool GetHazardDeathTrigger(uint32_t weaponTagHash, KyStringFixed<64>& out) const;

    // Replace out with the ids that contain the filter (all for an empty
    // filter), sorted byte-wise; true when out is not empty.
    bool GetGunIds(IdList& out, const KyStringFixed<64>& filter) const;
    bool GetGrenadeIds(IdList& out, const KyStringFixed<64>& filter) const;
    bool GetMeleeIds(IdList& out, const KyStringFixed<64>& filter) const;
    bool GetPaletteIds(IdList& out, const KyStringFixed<64>& filter) const;

    // Append the ids that contain the filter text (all for an empty or null
    // filter) in the library's order.
    void GetGunNames(IdList& out, const char* filter = nullptr) const;
    void GetGrenadeNames(IdList& out, const char* filter = nullptr) const;
    void GetMeleeNames(IdList& out, const char* filter = nullptr) const;

    // Every hat id below 512; true when any is set.
    bool GetAllHatIds(HatSet& out) const;
    // The hats whose locked flag is false (ids below 512).
    const HatSet& GetDefaultUnlockedHats() const { return m_unlockedHats; }
    // KyHash of every alien palette id, in the order they were added.
    const std::vector<uint32_t>& GetDuvevPaletteHashes() const { return m_alienPaletteHashes; }
    const IdList& GetAlienPaletteNames() const { return m_alienPaletteNames; }
    // What the alien waterfall shows, in table order: frames of the waterfall
    // hats, display frames of the alien waterfall guns, hashes of the alien
    // waterfall palettes.
    void GetWaterfallIds(std::vector<uint32_t>& hatFrames, std::vector<uint32_t>& gunFrames,
                         std::vector<uint32_t>& paletteHashes) const;

    uint32_t GetGunCount() const { return static_cast<uint32_t>(m_guns.size()); }
    uint32_t GetGrenadeCount() const { return static_cast<uint32_t>(m_grenades.size()); }
    uint32_t GetMeleeCount() const { return static_cast<uint32_t>(m_melee.size()); }
    uint32_t GetHatCount() const { return static_cast<uint32_t>(m_hats.size()); }
    uint32_t GetPaletteCount() const { return static_cast<uint32_t>(m_palettes.size()); }
    const IdList& GetEntityNames() const { return m_entityNames; }
    bool IsHatAvailableWithoutUnlock(uint32_t hatId) const { return m_unlockedHats.Test(hatId); }

    // Exchanges the loading flag atomically; answers the previous value.
    uint8_t SetLoading(uint8_t loading)
    {
        return __atomic_exchange_n(&m_loading, uint8_t(loading != 0 ? 1 : 0), __ATOMIC_SEQ_CST);
    }
    uint8_t IsLoading() const { return __atomic_load_n(&m_loading, __ATOMIC_SEQ_CST); }

private:
    // Flag bits of a hat override.
    static constexpr uint8_t kOverrideSaved = 0x01;     // the file value is saved
    static constexpr uint8_t kOverrideFileValue = 0x02; // that file value
    static constexpr uint8_t kOverrideValue = 0x04;     // the value the override sets

    struct HatOverride
    {
        uint32_t hatId;
        uint8_t flags;
    };

    std::map<uint32_t, KyGunData> m_guns;
    std::map<uint32_t, KyGrenadeData> m_grenades;
    std::map<uint32_t, KyMeleeData> m_melee;
    std::map<uint32_t, KyPaletteData> m_palettes;
    std::map<uint32_t, KyHatData> m_hats;
    std::map<uint32_t, KyStringFixed<64>> m_hazardDeathTriggers;
    IdList m_entityNames;
    std::vector<uint32_t> m_lockboxItemIds;
    HatSet m_unlockedHats;
    IdList m_alienPaletteNames;
    std::vector<uint32_t> m_alienPaletteHashes;
    std::vector<HatOverride> m_hatOverrides;  // sorted by hat id
    // Read and written only through the atomic built-ins above (the header
    // stays free of <atomic>, which would weigh on every includer).
    uint8_t m_loading = 1;
    KyGameSessionIdRegistry* m_idRegistry;
};
