/*
 * Reads the armory XML file, and the files it names, into a KyArmoryLibrary. Load opens the main
 * file, gathers the entry names of each section chosen by the mask, and passes them to a parser
 * that opens the named file, turns its elements into records with FromXML and adds them to the
 * library. A bad entry is logged and skipped, so the others still load. Lockbox items are read
 * after the guns because they are checked against the library. The hat override file takes a
 * separate path that changes awardable flags on hats already held, with the loading flag raised
 * meanwhile.
 */
#include "game/data/KyArmorySerializer.h"

#include <string>

#include <tinyxml2.h>

#include "engine/core/KyGamePathUtils.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KySerialize.h"
#include "game/data/KyArmoryLibrary.h"

using KySerialize::FindChild;
using KySerialize::ReadChild;
using tinyxml2::XMLElement;

namespace
{
constexpr const char* kArmoryLoadFunction = "KyArmorySerializer::Load";

// Loads a design file and finds its root; logs the two load failures with the
// entry text. Null when the file is unusable (the root message is the caller's).
const XMLElement* OpenFile(KyResourceManager& resources, const char* path, const char* entry, const char* function,
                           tinyxml2::XMLDocument& document, const char* rootName)
{
    // The path is what gets opened, while the entry is what the messages show. The caller supplies
    // the document because the returned element points into it and is valid only as long as the
    // document lives.
    const KyDesignFile::Result result = KyDesignFile::Load(resources, path, document);
    if (result == KyDesignFile::Result::kLoadFailed)
    {
        KyLog(kLogError, g_logChannelDefault, function, "Failed to load file '%s'", entry);
        return nullptr;
    }
    if (result == KyDesignFile::Result::kParseFailed)
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to parse file '%s'", entry);
        return nullptr;
    }
    const XMLElement* root = document.FirstChildElement(rootName);
    if (root == nullptr)
        KyLog(kLogError, g_logChannelDefault, function, "failed to find '%s' section", rootName);
    return root;
}
}  // namespace

// Stores both managers in members, since the section parsers take only an entry name and find the
// rest there. The old verification entry is removed first and a new one is registered only once
// the root is found, so a failed load leaves none under this key.
void KyArmorySerializer::Load(const char* path, KyResourceManager* resources, KyArmoryLibrary* library,
                              uint32_t sectionMask)
{
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    if (resources == nullptr || library == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kArmoryLoadFunction, "Missing required manager and/or library");
        return;
    }
    m_resources = resources;
    m_library = library;
    const char* filePath = path != nullptr ? path : "";
    tinyxml2::XMLDocument document;
    const XMLElement* armory = OpenFile(*resources, filePath, filePath, kArmoryLoadFunction, document, "armory");
    if (armory == nullptr)
        return;
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);

    struct Section
    {
        uint32_t bit;
        const char* child;
        void (KyArmorySerializer::*parse)(const char*);
    };
    // Every gun is read before any grenade, whatever the order in the file.
    static constexpr Section kSections[] = {
        {kArmoryGuns, "gun", &KyArmorySerializer::ParseGun},
        {kArmoryGrenades, "grenade", &KyArmorySerializer::ParseGrenade},
        {kArmoryMelee, "melee", &KyArmorySerializer::ParseMelee},
        {kArmoryHats, "hats", &KyArmorySerializer::ParseHats},
        {kArmoryPalettes, "palettes", &KyArmorySerializer::ParsePalettes},
    };
    // Sections whose bit is clear are skipped. A mask of kArmoryGuns and kArmoryHats runs ParseGun
    // for each "gun" entry, then ParseHats for each "hats" entry, and afterwards the lockbox
    // items, which share the gun bit.
    for (const Section& section : kSections)
    {
        if ((sectionMask & section.bit) == 0)
            continue;
        // Must be a fresh list for each section: CollectEntryNames appends, so a shared one would
        // pass gun names on to the grenade parser.
        std::vector<KyStringFixed<64>> names;
        KyArmorySerializerDefs::CollectEntryNames(armory, section.child, names);
        for (const KyStringFixed<64>& name : names)
            (this->*section.parse)(name.CStr());
    }
    // Has to follow the loop above, because each item is looked up among the guns already added. A
    // load without the gun bit leaves the library's present lockbox list alone.
    if ((sectionMask & kArmoryGuns) != 0)
        ParseLockboxItems(armory);
    if ((sectionMask & kArmoryAddEntities) != 0)
        ParseAddEntities(armory);
    if ((sectionMask & kArmoryHazardDeathTriggers) != 0)
        ParseHazardDeathTriggers(armory);
}

// The common path of the three weapon parsers: one file holds one weapon. The prefix keeps the
// verification keys of different kinds apart, so the entry "nova" gives "gun_nova" for a gun and
// "mel_nova" for a melee weapon. The add callback runs only for a record that parsed completely.
template <typename Record, typename Add>
void KyArmorySerializer::ParseWeapon(const char* entry, const char* keyPrefix, const char* root, const char* function,
                                     const char* entryMessage, Add add)
{
    const std::string key = std::string(keyPrefix) + entry;
    KyEngineVerifyLoadData::Unregister(key.c_str());
    if (m_resources == nullptr || m_library == nullptr)
        return;
    tinyxml2::XMLDocument document;
    const KyStringFixed<64> path = KyGamePathUtils::GetWeaponPath(entry);
    const XMLElement* element = OpenFile(*m_resources, path.CStr(), entry, function, document, root);
    if (element == nullptr)
        return;
    // Registered as soon as the root is found, so the entry exists even when the record below
    // fails to parse.
    KyEngineVerifyLoadData::RegisterXML(key.c_str(), document);
    Record record;
    if (KySerialize::FromXML(element, record))
        add(record);
    else
        KyLog(kLogError, g_logChannelDefault, function, entryMessage, entry);
}

// The library keys the gun by the id inside its record, not by the entry name used to find the
// file. Guns are added in the order the armory lists them, so reordering the entries changes the
// indices given to the id registry.
void KyArmorySerializer::ParseGun(const char* entry)
{
    ParseWeapon<KyGunData>(entry, "gun_", "gun", "KyArmorySerializer::ParseGun", "failed to parse gun data in file '%s'",
                           [this](const KyGunData& gun) { m_library->AddGunData(gun); });
}

void KyArmorySerializer::ParseGrenade(const char* entry)
{
    ParseWeapon<KyGrenadeData>(entry, "gren_", "grenade", "KyArmorySerializer::ParseGrenade",
                               "failed to parse grenade data in file '%s'",
                               [this](const KyGrenadeData& grenade) { m_library->AddGrenadeData(grenade); });
}

void KyArmorySerializer::ParseMelee(const char* entry)
{
    ParseWeapon<KyMeleeData>(entry, "mel_", "melee", "KyArmorySerializer::ParseMelee",
                             "failed to parse melee data in file '%s'",
                             [this](const KyMeleeData& melee) { m_library->AddMeleeData(melee); });
}

// Unlike a weapon file, one hats file holds many records, and the entry name itself, without a
// prefix, is the verification key.
void KyArmorySerializer::ParseHats(const char* entry)
{
    constexpr const char* kFunction = "KyArmorySerializer::ParseHats";
    KyEngineVerifyLoadData::Unregister(entry);
    if (m_resources == nullptr || m_library == nullptr)
        return;
    tinyxml2::XMLDocument document;
    const KyStringFixed<64> path = KyGamePathUtils::GetGlobalPath(entry);
    const XMLElement* hats = OpenFile(*m_resources, path.CStr(), entry, kFunction, document, "hats");
    if (hats == nullptr)
        return;
    KyEngineVerifyLoadData::RegisterXML(entry, document);
    for (const XMLElement* element = hats->FirstChildElement("hat"); element != nullptr;
         element = element->NextSiblingElement("hat"))
    {
        // A new record for each element starts from the defaults, so no value of the previous hat
        // carries over to one that omits a tag.
        KyHatData hat;
        if (KySerialize::FromXML(element, hat))
            m_library->AddHatData(hat);
        else
            KyLog(kLogError, g_logChannelDefault, kFunction, "failed to parse hat data in file '%s'", entry);
    }
}

// Loads its file directly instead of through OpenFile: a missing "palettes" section is a warning
// here, where OpenFile logs an error.
void KyArmorySerializer::ParsePalettes(const char* entry)
{
    constexpr const char* kFunction = "KyArmorySerializer::ParsePalettes";
    if (m_resources == nullptr || m_library == nullptr)
        return;
    tinyxml2::XMLDocument document;
    const KyStringFixed<64> path = KyGamePathUtils::GetGlobalPath(entry);
    const KyDesignFile::Result result = KyDesignFile::Load(*m_resources, path.CStr(), document);
    if (result != KyDesignFile::Result::kOk)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction,
              result == KyDesignFile::Result::kLoadFailed ? "Failed to load file '%s'" : "failed to parse file '%s'",
              entry);
        return;
    }
    const XMLElement* palettes = document.FirstChildElement("palettes");
    if (palettes == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "failed to find 'palettes' section");
        return;
    }
    for (const XMLElement* element = palettes->FirstChildElement("palette"); element != nullptr;
         element = element->NextSiblingElement("palette"))
    {
        KyPaletteData palette;
        // A false result means the element could not be read. A palette whose id is already held
        // parses well and is refused, with its own message, inside AddPaletteData.
        if (KySerialize::FromXML(element, palette))
            m_library->AddPaletteData(palette);
        else
            KyLog(kLogError, g_logChannelDefault, kFunction, "failed to parse palette data in file '%s'", entry);
    }
}

void KyArmorySerializer::ParseAddEntities(const XMLElement* armory)
{
    if (m_library == nullptr)
        return;
    std::vector<KyStringFixed<64>> names;
    KyArmorySerializerDefs::CollectEntryNames(armory, "addentity", names);
    // Replaces the whole list, so an armory without "addentity" entries leaves it empty.
    m_library->SetEntityNames(std::move(names));
}

// Each "lockboxitem" names a gun the armory holds; the others are reported and left out.
void KyArmorySerializer::ParseLockboxItems(const XMLElement* armory)
{
    if (m_library == nullptr)
        return;
    std::vector<KyStringFixed<64>> names;
    KyArmorySerializerDefs::CollectEntryNames(armory, "lockboxitem", names);
    std::vector<uint32_t> ids;
    for (const KyStringFixed<64>& name : names)
    {
        // FindGun goes by hash, so a name that differs from the gun's id only in letter case is
        // accepted, and the hash stored below is still the one the gun is held under.
        if (m_library->FindGun(name.CStr()) == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, "KyArmorySerializer::ParseLockboxItems",
                  "Lockbox item '%s' names no gun of the armory", name.CStr());
            continue;
        }
        ids.push_back(KyHash::Compute(name.CStr()));
    }
    // Handed over even when empty, which replaces the items of an earlier load. Order and repeats
    // are kept: of three names whose second is unknown, the first and third remain.
    m_library->SetLockboxItemIds(std::move(ids));
}

void KyArmorySerializer::ParseHazardDeathTriggers(const XMLElement* armory)
{
    if (m_library == nullptr)
        return;
    KyHazardDeathTriggerList triggers;
    // The result can be ignored, because a failed read leaves the list empty and the loop then
    // does nothing. For a weapon tag listed twice, the library keeps the first trigger.
    KySerialize::FromXML(armory, triggers);
    for (const KyHazardDeathTrigger& trigger : triggers)
        m_library->AddHazardDeathTrigger(trigger.weapontag.CStr(), trigger.deathtrigger.CStr());
}

namespace KyArmorySerializerDefs
{
// Adds to the list without clearing it. Only direct children with the given name count, and those
// without text are passed over: three entries with the texts "a", nothing and "b" add "a" and "b".
void CollectEntryNames(const XMLElement* element, const char* childName, std::vector<KyStringFixed<64>>& names)
{
    if (element == nullptr)
        return;
    for (const XMLElement* child = element->FirstChildElement(childName); child != nullptr;
         child = child->NextSiblingElement(childName))
    {
        const char* text = child->GetText();
        if (text != nullptr && text[0] != '\0')
            names.emplace_back(text);
    }
}
}  // namespace KyArmorySerializerDefs

namespace KyHatDataSerializer
{
// True means that the file was opened and its root found, even if some hats in it were skipped. On
// false nothing has been touched, so the overrides of an earlier file stay in force.
bool LoadHatsOverride(KyResourceManager* resources, const char* path, KyArmoryLibrary* library)
{
    constexpr const char* kFunction = "KyHatDataSerializer::LoadHatsOverride";
    if (resources == nullptr || library == nullptr)
        return false;
    const char* filePath = path != nullptr ? path : "";
    tinyxml2::XMLDocument document;
    const XMLElement* root = OpenFile(*resources, filePath, filePath, kFunction, document, "hats_override");
    if (root == nullptr)
        return false;
    // Each file applies on top of the armory's own values, not on the last file's.
    const uint8_t wasLoading = library->SetLoading(1);
    // Comes after the file has opened and before any new override. If the last file changed hat 7
    // and this one names only hat 9, hat 7 returns to its armory value here.
    library->ClearHatAwardableOverrides();
    for (const XMLElement* hat = root->FirstChildElement("hat"); hat != nullptr; hat = hat->NextSiblingElement("hat"))
    {
        const XMLElement* idElement = hat->FirstChildElement("id");
        if (idElement == nullptr)
        {
            KySerialize::LogMissingTag("id");
            continue;
        }
        uint32_t id = 0;
        // An id of 0 is skipped like one that cannot be read, without stopping the rest of the
        // file.
        if (!KySerialize::FromXML(idElement, id) || id == 0)
            continue;
        const XMLElement* awardableElement = hat->FirstChildElement("awardable");
        bool awardable = true;
        // A hat without a readable "awardable" tag gets no override at all; the initial true is
        // not applied in its place. An id the library does not hold is reported by
        // OverrideHatAwardable.
        if (awardableElement != nullptr && KySerialize::FromXML(awardableElement, awardable))
            library->OverrideHatAwardable(id, awardable);
    }
    // Puts back the earlier value rather than 0, so that a call made while a larger load has the
    // flag raised does not end that loading state.
    library->SetLoading(wasLoading);
    return true;
}

// Leaves the loading flag alone; a caller that wants it raised during the change brackets the call
// with SetHatsReloading.
void RestoreHatAwardable(KyArmoryLibrary* library)
{
    if (library != nullptr)
        library->ClearHatAwardableOverrides();
}

void SetHatsReloading(KyArmoryLibrary* library, bool reloading)
{
    if (library != nullptr)
        library->SetLoading(reloading ? 1 : 0);
}

// Without a library the answer is false, the same as for one that has finished loading.
bool IsHatsReloading(const KyArmoryLibrary* library) { return library != nullptr && library->IsLoading() != 0; }
}  // namespace KyHatDataSerializer

namespace KySerialize
{
// The id, frame and name are required, and the first one that fails ends the read. The record may
// then be partly filled, so a caller must drop it on false, as ParseHats does.
bool FromXML(const XMLElement* element, KyHatData& hat)
{
    if (element == nullptr)
        return false;
    // The pairs hold pointers to the record's own fields, so reading through field fills the hat
    // directly.
    for (auto [name, field] : {std::pair{"id", &hat.id}, std::pair{"frame", &hat.frame}})
    {
        const XMLElement* child = element->FirstChildElement(name);
        if (child == nullptr)
        {
            LogMissingTag(name);
            return false;
        }
        if (!FromXML(child, *field))
            return false;
    }
    if (!FromXML(element, "name", hat.name))
        return false;
    // The results of these reads are not checked, so a missing flag does not reject the hat.
    ReadChild(element, "awardable", hat.awardable);
    ReadChild(element, "locked", hat.locked);
    ReadChild(element, "waterfall", hat.waterfall);
    return true;
}

// Only the id and the display name can make the read fail; the other tags are optional.
bool FromXML(const XMLElement* element, KyPaletteData& palette)
{
    if (element == nullptr)
        return false;
    if (!FromXML(element, "id", palette.id) || !FromXML(element, "displayname", palette.displayname))
        return false;
    ReadChild(element, "group", palette.group);
    ReadChild(element, "palette", palette.palette);
    ReadChild(element, "newprofile", palette.newprofile);
    ReadChild(element, "waterfall", palette.waterfall);
    ReadChild(element, "sort", palette.sort);
    // Must follow the reads above, since it relies on the id and on whether the tag gave a value.
    // A palette with the id "red" and no "palette" tag ends up with "red" in both fields.
    if (palette.palette.IsEmpty())
        palette.palette = palette.id;
    return true;
}

bool FromXML(const XMLElement* element, KyHazardDeathTriggerList& triggers)
{
    // Cleared before the null check, so the list holds nothing stale on any return.
    triggers.clear();
    if (element == nullptr)
        return false;
    for (const XMLElement* child = element->FirstChildElement("hazarddeathtrigger"); child != nullptr;
         child = child->NextSiblingElement("hazarddeathtrigger"))
    {
        constexpr const char* kFunction = "KyArmorySerializer::ParseHazardDeathTriggers";
        KyHazardDeathTrigger trigger;
        ReadChild(child, "weapontag", trigger.weapontag);
        // The tag is checked before the trigger so that the second message can name the weapon.
        // Either failure drops just this entry, and the loop goes on with the next.
        if (trigger.weapontag.IsEmpty())
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to parse HazardDeathTrigger 'weapontag'");
            continue;
        }
        ReadChild(child, "deathtrigger", trigger.deathtrigger);
        if (trigger.deathtrigger.IsEmpty())
        {
            KyLog(kLogError, g_logChannelDefault, kFunction,
                  "Failed to parse HazardDeathTrigger 'deathtrigger' for weapon '%s'", trigger.weapontag.CStr());
            continue;
        }
        triggers.push_back(trigger);
    }
    // False also covers an element with no usable entry, not just a null one.
    return !triggers.empty();
}
}  // namespace KySerialize
