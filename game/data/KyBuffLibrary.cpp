/*
 * Reads the buff definitions from XML and answers lookups by name, hash or one-byte network id.
 * Load parses the file, turns each "buff" element into a record through FromXML and hands the list
 * to SetBuffs, which also renews the id registrations. Pointers from FindBuff and FindBuffByHash
 * point into that list, so they must not be kept across another SetBuffs or Load.
 */
#include "game/data/KyBuffLibrary.h"

#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadEntries.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KySerialize.h"
#include "game/data/KySerializeLists.h"
#include "game/data/KyStatModifier.h"
#include "game/data/KyStatusEffectSerializer.h"

using tinyxml2::XMLElement;
using KySerialize::FindChild;
using KySerialize::ReadChild;

namespace
{
// Appends the hash of every non-empty item of the list.
void AppendHashes(const XMLElement* element, const char* listName, std::vector<uint32_t>& hashes)
{
    std::vector<KyStringFixed<64>> names;
    // Items are "category" elements whichever list is read, the enemy blacklist included.
    KySerialize::FromXML(element, listName, "category", names);
    for (const KyStringFixed<64>& name : names)
        hashes.push_back(KyHash::Compute(name.CStr()));
}
}  // namespace

void KyBuffLibrary::SetBuffs(const std::vector<KyBuffTemplate>& buffs)
{
    m_buffs = buffs;
    // Without a registry the buffs are still stored and found by name or hash, but get no network
    // ids.
    if (m_registry == nullptr)
        return;
    // Clearing first drops the ids of the previous list. The position in the list is the number
    // registered, so reordering the buffs changes their ids.
    m_registry->ClearCategory(kIdCategory);
    for (uint32_t i = 0; i < m_buffs.size(); ++i)
        m_registry->RegisterSequentialId(kIdCategory, i, m_buffs[i].name.CStr());
}

const KyBuffTemplate* KyBuffLibrary::FindBuff(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    // The comparison is case-sensitive, and of two buffs with the same name the first one wins.
    for (const KyBuffTemplate& buff : m_buffs)
        if (std::strcmp(buff.name.CStr(), name) == 0)
            return &buff;
    return nullptr;
}

const KyBuffTemplate* KyBuffLibrary::FindBuffByHash(uint32_t hash) const
{
    // Hashes every name again on each call until one matches, so the cost grows with the list.
    for (const KyBuffTemplate& buff : m_buffs)
        if (KyHash::Compute(buff.name.CStr()) == hash)
            return &buff;
    return nullptr;
}

const char* KyBuffLibrary::GetBuffNameFromNetId(uint8_t id) const
{
    return m_registry != nullptr ? m_registry->GetStringFromU8Id(kIdCategory, id) : nullptr;
}

uint8_t KyBuffLibrary::GetNetIdFromBuffName(const char* name) const
{
    return m_registry != nullptr ? m_registry->GetU8IdFromString(kIdCategory, name) : 0;
}

namespace KyBuffLibraryReader
{
bool Load(const char* path, KyResourceManager* resources, KyBuffLibrary* library)
{
    constexpr const char* kFunction = "KyBuffLibraryReader::Load";
    // Done before any check, so a failed load does not leave the previous file's verification data
    // registered.
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    if (resources == nullptr || library == nullptr)
        return false;
    tinyxml2::XMLDocument document;
    if (!KyDesignFile::LoadLogged(*resources, path, document, kFunction, "Failed to load buff library file %s.",
                                  "Failed to parse XML document for %s."))
        return false;
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);
    const XMLElement* root = document.FirstChildElement("buffs");
    // A document without "buffs" is a valid empty library: the old list is dropped and the load
    // succeeds.
    if (root == nullptr)
    {
        library->SetBuffs({});
        return true;
    }
    const size_t count = KyDesignReadUtils::CountChildren(root, "buff");
    const std::vector<KyBuffTemplate> buffs = KyDesignReadUtils::ReadEntries<KyBuffTemplate>(
        root, "buff", [](const XMLElement* item, KyBuffTemplate& buff) { return KySerialize::FromXML(item, buff); });
    // Entries present but none readable counts as failure and keeps the old list, whereas a root
    // with no entries goes on and empties it.
    if (count != 0 && buffs.empty())
        return false;
    library->SetBuffs(buffs);
    return true;
}
}  // namespace KyBuffLibraryReader

namespace KySerialize
{
bool FromXML(const XMLElement* element, KyBuffTemplate& buff)
{
    // The name is the only required part; the reads below do not affect the result.
    if (element == nullptr || !FromXML(element, "name", buff.name))
        return false;
    ReadChild(element, "alias", buff.alias);
    ReadChild(element, "particleeffect", buff.particleEffect);
    ReadChild(element, "palette", buff.palette);
    ReadChild(element, "enemychance", buff.enemyChance);
    KyStringFixed<64> weapon;
    ReadChild(element, "lightningrodweaponid", weapon);
    // The record keeps only the hash; the weapon's name is not stored.
    buff.lightningRodWeaponIdHash = KyHash::Compute(weapon.CStr());
    AppendHashes(element, "categories", buff.categories);
    AppendHashes(element, "enemyblacklist", buff.enemyBlacklist);
    FromXML(element, "modifiers", "modifier", buff.modifiers);
    if (const XMLElement* rod = FindChild(element, "lightningrod"))
        KyStatusEffectSerializerDefs::ParseLightningRod(buff.lightningRod, rod);
    return true;
}
}  // namespace KySerialize
