/*
 * Keeps weapon, palette and hazard-death records in maps keyed by the KyHash of their text id, and
 * hats in a map keyed by their number. The Add methods insert without replacing, so the first
 * record under a key wins, and some also update state derived from the record: a registry number,
 * an unlocked-hat bit or the alien palette lists. Lookups by text or hat number return a pointer
 * into the library, while lookups by hash copy the record out. Awardable overrides write straight
 * into the stored hat and keep its old flag aside for the restore.
 */
#include "game/profile/KyArmoryLibrary.h"

#include <algorithm>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyGameSessionIdRegistry.h"

namespace
{
// Hashes the id and returns a pointer to the stored record itself, or null. Map nodes stay put
// when other entries are added, so the pointer holds until its own entry is erased, which for
// guns, grenades and melee weapons happens in Clear().
template <typename Map>
const typename Map::mapped_type* FindIn(const Map& map, const char* id)
{
    const auto it = map.find(KyHash::Compute(id));
    return it != map.end() ? &it->second : nullptr;
}
}  // namespace

void KyArmoryLibrary::Clear()
{
    m_guns.clear();
    m_grenades.clear();
    m_melee.clear();
    m_hats.clear();
    m_hatOverrides.clear();
    m_unlockedHats.reset();
    m_alienPaletteNames.clear();
    m_alienPaletteHashes.clear();
}

void KyArmoryLibrary::AddGunData(const KyGunData& gun)
{
    KyLog(kLogDebug, g_logChannelDefault, "KyArmoryLibrary::AddGunData", "Adding %s", gun.id.CStr());
    const uint32_t hash = KyHash::Compute(gun.id.CStr());
    if (hash == KyHash::kInvalid)
        return;
    // emplace leaves an existing entry alone and returns it, so the log can show both the refused
    // id and the held one. The two texts differ when distinct ids share a hash.
    const auto [it, added] = m_guns.emplace(hash, gun);
    if (!added)
    {
        KyLog(kLogError, g_logChannelDefault, "KyArmoryLibrary::AddGunData", "Error gun id '%s' found here '%s'",
              gun.id.CStr(), it->second.id.CStr());
        return;
    }
    // The size is read after the insert, so the first gun gets 0 and the third gets 2. A refused
    // duplicate has already returned and uses up no number.
    if (m_idRegistry != nullptr)
        m_idRegistry->RegisterSequentialId(kGunIdCategory, static_cast<uint32_t>(m_guns.size() - 1), gun.id.CStr());
}

void KyArmoryLibrary::AddGrenadeData(const KyGrenadeData& grenade)
{
    const uint32_t hash = KyHash::Compute(grenade.id.CStr());
    if (hash == KyHash::kInvalid)
        return;
    const auto [it, added] = m_grenades.emplace(hash, grenade);
    if (!added)
    {
        KyLog(kLogError, g_logChannelDefault, "KyArmoryLibrary::AddGrenadeData",
              "Error grenade id '%s' found here '%s'", grenade.id.CStr(), it->second.id.CStr());
        return;
    }
    if (m_idRegistry != nullptr)
        m_idRegistry->RegisterSequentialId(kGrenadeIdCategory, static_cast<uint32_t>(m_grenades.size() - 1),
                                          grenade.id.CStr());
}

void KyArmoryLibrary::AddMeleeData(const KyMeleeData& melee)
{
    const uint32_t hash = KyHash::Compute(melee.id.CStr());
    if (hash == KyHash::kInvalid)
        return;
    // The same first-wins rule as for guns and grenades, but melee weapons get no registry number.
    const auto [it, added] = m_melee.emplace(hash, melee);
    if (!added)
        KyLog(kLogError, g_logChannelDefault, "KyArmoryLibrary::AddMeleeData", "Error melee id '%s' found here '%s'",
              melee.id.CStr(), it->second.id.CStr());
}

void KyArmoryLibrary::AddHatData(const KyHatData& hat)
{
    if (!m_hats.emplace(hat.id, hat).second)
    {
        KyLog(kLogError, g_logChannelDefault, "KyArmoryLibrary::AddHatData", "Error hat id '%u' already exists.",
              hat.id);
        return;
    }
    // The bitset covers ids 0 to 511. A hat with id 512 is still stored and can be found, but it
    // never counts as available without unlocking; without the bound, set() would throw.
    if (!hat.locked && hat.id < kHatBits)
        m_unlockedHats.set(hat.id);
}

void KyArmoryLibrary::AddPaletteData(const KyPaletteData& palette)
{
    const uint32_t hash = KyHash::Compute(palette.id.CStr());
    if (hash == KyHash::kInvalid)
        return;
    if (!m_palettes.emplace(hash, palette).second)
    {
        KyLog(kLogError, g_logChannelDefault, "KyArmoryLibrary::AddPaletteData", "Error palette id '%s' already exists.",
              palette.id.CStr());
        return;
    }
    if (std::strstr(palette.id.CStr(), "duvev") != nullptr &&
        std::find(m_alienPaletteHashes.begin(), m_alienPaletteHashes.end(), hash) == m_alienPaletteHashes.end())
    {
        // Name and hash are pushed together, so the same index in both lists means the same
        // palette.
        m_alienPaletteNames.push_back(palette.id);
        m_alienPaletteHashes.push_back(hash);
    }
}

void KyArmoryLibrary::AddHazardDeathTrigger(const char* weaponTag, const char* deathTrigger)
{
    const uint32_t hash = KyHash::Compute(weaponTag);
    if (hash == KyHash::kInvalid || deathTrigger == nullptr || deathTrigger[0] == '\0')
        return;
    const auto [it, added] = m_hazardDeathTriggers.emplace(hash, KyStringFixed<64>(deathTrigger));
    if (!added)
        KyLog(kLogError, g_logChannelDefault, "KyArmoryLibrary::AddHazardDeathTrigger",
              "Error hazard death trigger id '%s' already registered '%s'", weaponTag, it->second.CStr());
}

void KyArmoryLibrary::OverrideHatAwardable(uint32_t hatId, bool awardable)
{
    const auto hat = m_hats.find(hatId);
    if (hat == m_hats.end())
    {
        KyLog(kLogError, g_logChannelDefault, "KyArmoryLibrary::OverrideHatAwardable",
              "Failed to set hat '%u' awardable. Hat does not exist.", hatId);
        return;
    }
    // The lower bound is either this hat's entry or the place where inserting one keeps the list
    // sorted, which the next search relies on.
    auto it = std::lower_bound(m_hatOverrides.begin(), m_hatOverrides.end(), hatId,
                               [](const HatOverride& entry, uint32_t id) { return entry.hatId < id; });
    // The original flag is captured only when the entry is made. If a hat starts as true and is
    // overridden to false twice, the second call finds the entry and originalAwardable stays true.
    // insert() can move the storage, so the iterator is taken anew from its result.
    if (it == m_hatOverrides.end() || it->hatId != hatId)
        it = m_hatOverrides.insert(it, HatOverride{hatId, hat->second.awardable, awardable});
    it->awardable = awardable;
    hat->second.awardable = awardable;
}

void KyArmoryLibrary::RestoreHatAwardable()
{
    for (const HatOverride& entry : m_hatOverrides)
    {
        const auto hat = m_hats.find(entry.hatId);
        if (hat != m_hats.end())
            hat->second.awardable = entry.originalAwardable;
    }
    // With the list empty, the next override of a hat records its current flag as the original
    // again.
    m_hatOverrides.clear();
}

const KyGunData* KyArmoryLibrary::FindGun(const char* id) const { return FindIn(m_guns, id); }
const KyGrenadeData* KyArmoryLibrary::FindGrenade(const char* id) const { return FindIn(m_grenades, id); }
const KyMeleeData* KyArmoryLibrary::FindMelee(const char* id) const { return FindIn(m_melee, id); }
const KyPaletteData* KyArmoryLibrary::FindPalette(const char* id) const { return FindIn(m_palettes, id); }

const KyHatData* KyArmoryLibrary::FindHat(uint32_t id) const
{
    const auto it = m_hats.find(id);
    return it != m_hats.end() ? &it->second : nullptr;
}

const char* KyArmoryLibrary::FindHazardDeathTrigger(const char* weaponTag) const
{
    const KyStringFixed<64>* trigger = FindIn(m_hazardDeathTriggers, weaponTag);
    return trigger != nullptr ? trigger->CStr() : nullptr;
}

namespace
{
template <typename Map, typename Record>
bool CopyByHash(const Map& map, uint32_t hash, Record& out)
{
    // The Add methods for hashed records turn away kInvalid, so looking up that value finds
    // nothing.
    const auto it = map.find(hash);
    if (it == map.end())
        return false;
    out = it->second;
    return true;
}

// Adds to whatever out already holds. The maps are ordered by key, so names come out in ascending
// hash order, neither alphabetically nor in the order added. The filter is a case-sensitive
// substring match.
template <typename Map>
void AppendIds(const Map& map, std::vector<KyStringFixed<64>>& out, const char* filter)
{
    const bool all = filter == nullptr || filter[0] == '\0';
    for (const auto& entry : map)
        if (all || std::strstr(entry.second.id.CStr(), filter) != nullptr)
            out.push_back(entry.second.id);
}
}  // namespace

bool KyArmoryLibrary::GetGunData(uint32_t idHash, KyGunData& out) const { return CopyByHash(m_guns, idHash, out); }
bool KyArmoryLibrary::GetGrenadeData(uint32_t idHash, KyGrenadeData& out) const
{
    return CopyByHash(m_grenades, idHash, out);
}
bool KyArmoryLibrary::GetMeleeData(uint32_t idHash, KyMeleeData& out) const { return CopyByHash(m_melee, idHash, out); }
bool KyArmoryLibrary::GetHazardDeathTrigger(uint32_t weaponTagHash, KyStringFixed<64>& out) const
{
    return CopyByHash(m_hazardDeathTriggers, weaponTagHash, out);
}

void KyArmoryLibrary::GetGunNames(std::vector<KyStringFixed<64>>& out, const char* filter) const
{
    AppendIds(m_guns, out, filter);
}
void KyArmoryLibrary::GetGrenadeNames(std::vector<KyStringFixed<64>>& out, const char* filter) const
{
    AppendIds(m_grenades, out, filter);
}
void KyArmoryLibrary::GetMeleeNames(std::vector<KyStringFixed<64>>& out, const char* filter) const
{
    AppendIds(m_melee, out, filter);
}
