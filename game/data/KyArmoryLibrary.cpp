/*
 * Holds the weapon, palette, hat and hazard trigger definitions in ordered maps and answers
 * lookups against them. The maps are keyed by the KyHash of the text id, except hats, which are
 * keyed by their number. A key that is already taken is refused, so the first record wins, and for
 * guns and grenades the order of adding also decides what the id registry is given. Find methods
 * hand out pointers into the maps, while Get methods copy records or build id lists. Hat awardable
 * flags are changed in place, with the file's value kept in a side list until the overrides are
 * cleared.
 */
#include "game/data/KyArmoryLibrary.h"

#include <algorithm>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyGameSessionIdRegistry.h"

namespace
{
// Compares hashes only, so a text that differs from the stored id in letter case still finds the
// record, where ArmoryCopyByText would answer false. The pointer refers to the map's own node:
// adding other records does not move it, but erasing the record leaves it dangling.
template <typename Map>
const typename Map::mapped_type* ArmoryFindIn(const Map& map, const char* id)
{
    const auto it = map.find(KyHash::Compute(id));
    return it != map.end() ? &it->second : nullptr;
}

template <typename Map, typename Record>
bool ArmoryCopyByHash(const Map& map, uint32_t hash, Record& out)
{
    const auto it = map.find(hash);
    if (it == map.end())
        return false;
    out = it->second;
    return true;
}

// KyHash ignores letter case and slash direction: the record under the hash
// is copied, but only an exact id answers true.
template <typename Map, typename Record>
bool ArmoryCopyByText(const Map& map, const KyStringFixed<64>& id, Record& out)
{
    if (!ArmoryCopyByHash(map, KyHash::Compute(id.CStr()), out))
        return false;
    return std::strcmp(out.id.CStr(), id.CStr()) == 0;
}

// A plain, case-sensitive substring test: the filter "gun" accepts "shotgun" but not "Gun1". Null
// is tested before the first character is read.
bool ArmoryIdMatches(const char* id, const char* filter)
{
    return filter == nullptr || filter[0] == '\0' || std::strstr(id, filter) != nullptr;
}

// Appends without clearing, so a caller can gather ids from several calls in one list. The order
// is that of the map, which is ascending hash and so looks arbitrary to a reader of the names.
template <typename Map>
void ArmoryAppendIds(const Map& map, std::vector<KyStringFixed<64>>& out, const char* filter)
{
    for (const auto& entry : map)
        if (ArmoryIdMatches(entry.second.id.CStr(), filter))
            out.push_back(entry.second.id);
}

template <typename Map>
bool ArmorySortedIds(const Map& map, std::vector<KyStringFixed<64>>& out, const KyStringFixed<64>& filter)
{
    // ArmoryAppendIds only adds to the list, so ids from an earlier call would stay in the result
    // without this.
    out.clear();
    ArmoryAppendIds(map, out, filter.CStr());
    std::sort(out.begin(), out.end(), [](const KyStringFixed<64>& a, const KyStringFixed<64>& b) {
        return std::strcmp(a.CStr(), b.CStr()) < 0;
    });
    return !out.empty();
}

// Inserts the record under the hash of its id unless the hash is taken; the
// refusal names the new id and the held one.
template <typename Map, typename Record>
bool ArmoryAddWeapon(Map& map, const Record& record, const char* function, const char* message)
{
    const uint32_t hash = KyHash::Compute(record.id.CStr());
    // An invalid hash is turned away without a log line. The callers that number their records
    // rely on false here to skip the registration.
    if (hash == KyHash::kInvalid)
        return false;
    const auto held = map.find(hash);
    // The lookup comes before the insertion because map[hash] = record would silently replace the
    // held record, and the message needs the held id.
    if (held != map.end())
    {
        KyLog(kLogError, g_logChannelDefault, function, message, record.id.CStr(), held->second.id.CStr());
        return false;
    }
    map[hash] = record;
    return true;
}

// An id that contains this text anywhere, in this exact case, counts as alien. AddPaletteData uses
// it for the alien palette lists and GetWaterfallIds uses it for both guns and palettes.
constexpr const char* kArmoryDuvev = "duvev";
}  // namespace

KyArmoryLibrary::~KyArmoryLibrary()
{
    // The flag is raised before the maps are emptied, so IsLoading already answers 1 while the
    // records go away.
    SetLoading(1);
    Clear();
}

// Pointers obtained from FindGun, FindGrenade, FindMelee or FindHat dangle after this call, since
// their map nodes are destroyed.
void KyArmoryLibrary::Clear()
{
    m_guns.clear();
    m_grenades.clear();
    m_melee.clear();
    m_hats.clear();
    // The saved flags are dropped rather than restored, because the hats they belong to have just
    // been erased. Swapping with an empty temporary also releases the vector's storage, which
    // clear() would keep.
    std::vector<HatOverride>().swap(m_hatOverrides);
    m_unlockedHats.Clear();
    IdList().swap(m_alienPaletteNames);
    std::vector<uint32_t>().swap(m_alienPaletteHashes);
}

void KyArmoryLibrary::AddGunData(const KyGunData& gun)
{
    KyLog(kLogDebug, g_logChannelDefault, "KyArmoryLibrary::AddGunData", "Adding %s", gun.id.CStr());
    // A refused gun must not reach the registry: the map has not grown, so the index of the last
    // accepted gun would be registered again under another name.
    if (!ArmoryAddWeapon(m_guns, gun, "KyArmoryLibrary::AddGunData", "Error gun id '%s' found here '%s'"))
        return;
    // The one-byte id is the count after the insertion (the first gun gets 1).
    if (m_idRegistry != nullptr)
        m_idRegistry->RegisterSequentialId(kGunIdCategory, static_cast<uint32_t>(m_guns.size() - 1), gun.id.CStr());
}

// Grenades are counted by their own map and category, so the first grenade passes index 0 and the
// third passes 2, however many guns are held. Without a registry the record is still stored, just
// not numbered.
void KyArmoryLibrary::AddGrenadeData(const KyGrenadeData& grenade)
{
    if (!ArmoryAddWeapon(m_grenades, grenade, "KyArmoryLibrary::AddGrenadeData",
                         "Error grenade id '%s' found here '%s'"))
        return;
    if (m_idRegistry != nullptr)
        m_idRegistry->RegisterSequentialId(kGrenadeIdCategory, static_cast<uint32_t>(m_grenades.size() - 1),
                                          grenade.id.CStr());
}

// Melee weapons are not entered in the id registry, so the result of the insertion is not needed.
void KyArmoryLibrary::AddMeleeData(const KyMeleeData& melee)
{
    ArmoryAddWeapon(m_melee, melee, "KyArmoryLibrary::AddMeleeData", "Error melee id '%s' found here '%s'");
}

void KyArmoryLibrary::AddHatData(const KyHatData& hat)
{
    // A repeated id leaves both the held hat and the unlocked set as they were: the return below
    // comes before the bit is set, so a refused record cannot unlock the held hat.
    if (!m_hats.emplace(hat.id, hat).second)
    {
        KyLog(kLogError, g_logChannelDefault, "KyArmoryLibrary::AddHatData", "Error hat id '%u' already exists.",
              hat.id);
        return;
    }
    if (!hat.locked)
        m_unlockedHats.Set(hat.id);
}

void KyArmoryLibrary::AddPaletteData(const KyPaletteData& palette)
{
    const uint32_t hash = KyHash::Compute(palette.id.CStr());
    if (!m_palettes.emplace(hash, palette).second)
    {
        KyLog(kLogError, g_logChannelDefault, "KyArmoryLibrary::AddPaletteData", "Error palette id '%s' already exists.",
              palette.id.CStr());
        return;
    }
    if (std::strstr(palette.id.CStr(), kArmoryDuvev) != nullptr &&
        std::find(m_alienPaletteHashes.begin(), m_alienPaletteHashes.end(), hash) == m_alienPaletteHashes.end())
    {
        // Both lists grow together, so the same index in each refers to the same palette.
        m_alienPaletteNames.push_back(palette.id);
        m_alienPaletteHashes.push_back(hash);
    }
}

void KyArmoryLibrary::AddHazardDeathTrigger(const char* weaponTag, const char* deathTrigger)
{
    const uint32_t hash = KyHash::Compute(weaponTag);
    if (hash == KyHash::kInvalid || deathTrigger == nullptr || deathTrigger[0] == '\0')
        return;
    // emplace keeps an existing entry, so the first trigger of a tag stays, and on refusal the
    // iterator points at that held trigger, which the message prints.
    const auto [it, added] = m_hazardDeathTriggers.emplace(hash, KyStringFixed<64>(deathTrigger));
    if (!added)
        KyLog(kLogError, g_logChannelDefault, "KyArmoryLibrary::AddHazardDeathTrigger",
              "Error hazard death trigger id '%s' already registered '%s'", weaponTag, it->second.CStr());
}

// Changes the flag in the hat record itself, so every lookup sees it at once. For a hat whose file
// value is true, overriding with false stores flags 0x03 (saved and file value); a later override
// with true makes them 0x07. The file value bit survives both.
void KyArmoryLibrary::OverrideHatAwardable(uint32_t hatId, bool awardable)
{
    const auto hat = m_hats.find(hatId);
    if (hat == m_hats.end())
    {
        KyLog(kLogError, g_logChannelDefault, "KyArmoryLibrary::OverrideHatAwardable",
              "Failed to set hat '%u' awardable. Hat does not exist.", hatId);
        return;
    }
    // The binary search needs the list sorted by hat id, and inserting at the position it returns
    // keeps it so. Each hat has at most one entry.
    auto it = std::lower_bound(m_hatOverrides.begin(), m_hatOverrides.end(), hatId,
                               [](const HatOverride& entry, uint32_t id) { return entry.hatId < id; });
    if (it == m_hatOverrides.end() || it->hatId != hatId)
        it = m_hatOverrides.insert(it, HatOverride{hatId, 0});
    // The file value is saved on the first override only. By the second one the record already
    // holds an overridden value, and saving that would lose the original.
    if ((it->flags & kOverrideSaved) == 0)
        it->flags = static_cast<uint8_t>(kOverrideSaved | (hat->second.awardable ? kOverrideFileValue : 0));
    it->flags = static_cast<uint8_t>((it->flags & ~kOverrideValue) | (awardable ? kOverrideValue : 0));
    hat->second.awardable = awardable;
}

void KyArmoryLibrary::ClearHatAwardableOverrides()
{
    for (const HatOverride& entry : m_hatOverrides)
    {
        if ((entry.flags & kOverrideSaved) == 0)
            continue;
        const auto hat = m_hats.find(entry.hatId);
        if (hat != m_hats.end())
            hat->second.awardable = (entry.flags & kOverrideFileValue) != 0;
    }
    // Forgetting the entries makes the next override of a hat save its current, restored flag
    // again.
    m_hatOverrides.clear();
}

const KyGunData* KyArmoryLibrary::FindGun(const char* id) const { return ArmoryFindIn(m_guns, id); }
const KyGrenadeData* KyArmoryLibrary::FindGrenade(const char* id) const { return ArmoryFindIn(m_grenades, id); }
const KyMeleeData* KyArmoryLibrary::FindMelee(const char* id) const { return ArmoryFindIn(m_melee, id); }
const KyPaletteData* KyArmoryLibrary::FindPalette(const char* id) const { return ArmoryFindIn(m_palettes, id); }

const KyGunData* KyArmoryLibrary::FindGunByHash(uint32_t idHash) const
{
    const auto it = m_guns.find(idHash);
    return it != m_guns.end() ? &it->second : nullptr;
}

const KyGrenadeData* KyArmoryLibrary::FindGrenadeByHash(uint32_t idHash) const
{
    const auto it = m_grenades.find(idHash);
    return it != m_grenades.end() ? &it->second : nullptr;
}

namespace
{
// Takes the larger end, so a range written backwards works too: from 30 to 20 gives 30.
float ArmoryMostOf(const KyFromToRange<float>& range) { return std::max(range.m_from, range.m_to); }

// The minimum ranges are compared as well as the maximum ones, so the result holds even when a
// minimum exceeds its maximum. With ranges 10 to 12, 20 to 18, and both alternates 0 to 0, the
// answer is 20.
float ArmoryMostOf(const KyProjectileData& shot)
{
    return std::max(std::max(ArmoryMostOf(shot.damageMin), ArmoryMostOf(shot.damageMax)),
                    std::max(ArmoryMostOf(shot.altDamageMin), ArmoryMostOf(shot.altDamageMax)));
}

float ArmoryMostOf(const KyGunData& gun)
{
    return std::max(ArmoryMostOf(gun.basicProjectile), ArmoryMostOf(gun.chargeProjectile));
}

float ArmoryMostOf(const KyGrenadeData& grenade) { return ArmoryMostOf(grenade.projectile); }

float ArmoryMostOf(const KyMeleeData& melee) { return std::max(melee.damage.Max(), melee.altDamage.Max()); }
}  // namespace

// The maps are tried in the order guns, grenades, melee, and the first that holds the hash
// answers. The -1 for an unknown hash stays distinct from a weapon whose record deals 0.
float KyArmoryLibrary::GetMostDamage(uint32_t idHash) const
{
    if (const auto gun = m_guns.find(idHash); gun != m_guns.end())
        return ArmoryMostOf(gun->second);
    if (const auto grenade = m_grenades.find(idHash); grenade != m_grenades.end())
        return ArmoryMostOf(grenade->second);
    if (const auto melee = m_melee.find(idHash); melee != m_melee.end())
        return ArmoryMostOf(melee->second);
    return -1.0f;
}

float KyArmoryLibrary::GetMostDamageOfAll() const
{
    float most = 0.0f;
    for (const auto& gun : m_guns)
        most = std::max(most, ArmoryMostOf(gun.second));
    for (const auto& grenade : m_grenades)
        most = std::max(most, ArmoryMostOf(grenade.second));
    for (const auto& melee : m_melee)
        most = std::max(most, ArmoryMostOf(melee.second));
    return most;
}

const KyHatData* KyArmoryLibrary::FindHat(uint32_t id) const
{
    const auto it = m_hats.find(id);
    return it != m_hats.end() ? &it->second : nullptr;
}

const char* KyArmoryLibrary::FindHazardDeathTrigger(const char* weaponTag) const
{
    const KyStringFixed<64>* trigger = ArmoryFindIn(m_hazardDeathTriggers, weaponTag);
    return trigger != nullptr ? trigger->CStr() : nullptr;
}

bool KyArmoryLibrary::GetGunData(const KyStringFixed<64>& id, KyGunData& out) const
{
    return ArmoryCopyByText(m_guns, id, out);
}
bool KyArmoryLibrary::GetGunData(uint32_t idHash, KyGunData& out) const { return ArmoryCopyByHash(m_guns, idHash, out); }
bool KyArmoryLibrary::GetGrenadeData(const KyStringFixed<64>& id, KyGrenadeData& out) const
{
    return ArmoryCopyByText(m_grenades, id, out);
}
bool KyArmoryLibrary::GetGrenadeData(uint32_t idHash, KyGrenadeData& out) const
{
    return ArmoryCopyByHash(m_grenades, idHash, out);
}
bool KyArmoryLibrary::GetMeleeData(const KyStringFixed<64>& id, KyMeleeData& out) const
{
    return ArmoryCopyByText(m_melee, id, out);
}
bool KyArmoryLibrary::GetMeleeData(uint32_t idHash, KyMeleeData& out) const
{
    return ArmoryCopyByHash(m_melee, idHash, out);
}
bool KyArmoryLibrary::GetPaletteData(const KyStringFixed<64>& id, KyPaletteData& out) const
{
    return ArmoryCopyByText(m_palettes, id, out);
}
bool KyArmoryLibrary::GetPaletteData(uint32_t idHash, KyPaletteData& out) const
{
    return ArmoryCopyByHash(m_palettes, idHash, out);
}
bool KyArmoryLibrary::GetHatData(uint32_t hatId, KyHatData& out) const { return ArmoryCopyByHash(m_hats, hatId, out); }
bool KyArmoryLibrary::GetHazardDeathTrigger(uint32_t weaponTagHash, KyStringFixed<64>& out) const
{
    return ArmoryCopyByHash(m_hazardDeathTriggers, weaponTagHash, out);
}

bool KyArmoryLibrary::GetGunIds(IdList& out, const KyStringFixed<64>& filter) const
{
    return ArmorySortedIds(m_guns, out, filter);
}
bool KyArmoryLibrary::GetGrenadeIds(IdList& out, const KyStringFixed<64>& filter) const
{
    return ArmorySortedIds(m_grenades, out, filter);
}
bool KyArmoryLibrary::GetMeleeIds(IdList& out, const KyStringFixed<64>& filter) const
{
    return ArmorySortedIds(m_melee, out, filter);
}
bool KyArmoryLibrary::GetPaletteIds(IdList& out, const KyStringFixed<64>& filter) const
{
    return ArmorySortedIds(m_palettes, out, filter);
}

void KyArmoryLibrary::GetGunNames(IdList& out, const char* filter) const { ArmoryAppendIds(m_guns, out, filter); }
void KyArmoryLibrary::GetGrenadeNames(IdList& out, const char* filter) const
{
    ArmoryAppendIds(m_grenades, out, filter);
}
void KyArmoryLibrary::GetMeleeNames(IdList& out, const char* filter) const { ArmoryAppendIds(m_melee, out, filter); }

// Rebuilds the set from the map's keys, so locked hats are included, unlike in
// GetDefaultUnlockedHats.
bool KyArmoryLibrary::GetAllHatIds(HatSet& out) const
{
    out.Clear();
    for (const auto& entry : m_hats)
        out.Set(entry.first);
    return out.Any();
}

// A hat needs only its waterfall flag, while guns and palettes must also have an alien id. The
// reserved sizes are upper bounds that avoid regrowth while filling; the shrink requests at the
// end let go of the space the filtered-out records did not use.
void KyArmoryLibrary::GetWaterfallIds(std::vector<uint32_t>& hatFrames, std::vector<uint32_t>& gunFrames,
                                      std::vector<uint32_t>& paletteHashes) const
{
    hatFrames.clear();
    hatFrames.reserve(m_hats.size());
    gunFrames.clear();
    gunFrames.reserve(m_guns.size());
    paletteHashes.clear();
    paletteHashes.reserve(m_palettes.size());
    for (const auto& entry : m_hats)
        if (entry.second.waterfall)
            hatFrames.push_back(entry.second.frame);
    for (const auto& entry : m_guns)
        if (entry.second.waterfall && std::strstr(entry.second.id.CStr(), kArmoryDuvev) != nullptr)
            gunFrames.push_back(entry.second.weapondisplay.frame);
    for (const auto& entry : m_palettes)
        if (entry.second.waterfall && std::strstr(entry.second.id.CStr(), kArmoryDuvev) != nullptr)
            paletteHashes.push_back(KyHash::Compute(entry.second.id.CStr()));
    hatFrames.shrink_to_fit();
    gunFrames.shrink_to_fit();
    paletteHashes.shrink_to_fit();
}
