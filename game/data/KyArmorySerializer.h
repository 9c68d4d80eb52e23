#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

namespace tinyxml2
{
class XMLElement;
}
class KyArmoryLibrary;
class KyResourceManager;
struct KyHatData;
struct KyPaletteData;
struct KyHazardDeathTrigger;
struct KyProjectileDamageValues;

// Which sections of the armory file are read.
enum KyArmorySectionMask : uint32_t
{
    kArmoryGuns = 0x01,
    kArmoryGrenades = 0x02,
    kArmoryMelee = 0x04,
    kArmoryHats = 0x08,
    kArmoryPalettes = 0x10,
    kArmoryAddEntities = 0x20,
    kArmoryHazardDeathTriggers = 0x40,
    kArmoryAll = 0x7F,
};

using KyHazardDeathTriggerList = std::vector<KyHazardDeathTrigger>;

// Reads the armory index file and every weapon, hats and palettes file it
// names into the armory library. A file that fails costs that file only.
class KyArmorySerializer
{
public:
    static constexpr const char* kVerificationKey = "armorylibrary";

    void Load(const char* path, KyResourceManager* resources, KyArmoryLibrary* library, uint32_t sectionMask);

    void ParseGun(const char* entry);
    void ParseGrenade(const char* entry);
    void ParseMelee(const char* entry);
    void ParseHats(const char* entry);
    void ParsePalettes(const char* entry);
    void ParseAddEntities(const tinyxml2::XMLElement* armory);
    void ParseLockboxItems(const tinyxml2::XMLElement* armory);
    void ParseHazardDeathTriggers(const tinyxml2::XMLElement* armory);
    // Reads the element's child of that name: "min" and "max" as ranges (a
    // value gives both ends, else "from" and "to"), then the scalars present.
    // False, the record unchanged, without the element or the child.
    static bool ParseDamageData(const tinyxml2::XMLElement* element, const char* childName,
                                KyProjectileDamageValues& damage);

private:
    template <typename Record, typename Add>
    void ParseWeapon(const char* entry, const char* keyPrefix, const char* root, const char* function,
                     const char* entryMessage, Add add);

    KyResourceManager* m_resources = nullptr;
    KyArmoryLibrary* m_library = nullptr;
};

namespace KyArmorySerializerDefs
{
// The non-empty texts of the element's children of that name, in document order.
void CollectEntryNames(const tinyxml2::XMLElement* element, const char* childName,
                       std::vector<KyStringFixed<64>>& names);
}

namespace KyHatDataSerializer
{
// Applies "design\global\hats_override.xml": sets the awardable flag of the
// hats it names. Not part of the verification hash.
bool LoadHatsOverride(KyResourceManager* resources, const char* path, KyArmoryLibrary* library);
// The library's reload flag around a hat-override load run on a worker: set
// on the game thread before the job is queued, cleared once it has completed.
// Gives every hat back the awardable flag its armory file set (the
// overrides are forgotten).
void RestoreHatAwardable(KyArmoryLibrary* library);
void SetHatsReloading(KyArmoryLibrary* library, bool reloading);
bool IsHatsReloading(const KyArmoryLibrary* library);
}

namespace KySerialize
{
bool FromXML(const tinyxml2::XMLElement* element, KyHatData& hat);
bool FromXML(const tinyxml2::XMLElement* element, KyPaletteData& palette);
// The "hazarddeathtrigger" children; true when at least one was kept.
bool FromXML(const tinyxml2::XMLElement* element, KyHazardDeathTriggerList& triggers);
}
