// Every gun name the shipped data and the profile defaults can hand to a
// player or an enemy must name a gun record of the shipped armory library:
// a name without a record cannot be equipped (the player keeps the gun it
// had, a shop offer or a reward gives nothing usable).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <tinyxml2.h>

#include "game/profile/KyGameUserProfileDefaultsCreator.h"
#include "game/profile/KyLootTestWorld.h"
#include "game/profile/KyProfileTestSupport.h"

namespace
{
const std::filesystem::path kDesign = std::filesystem::path(KY_SOURCE_DIR) / "data" / "design";

bool Parse(const std::filesystem::path& path, tinyxml2::XMLDocument& document)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !text.empty() && document.Parse(text.c_str(), text.size()) == tinyxml2::XML_SUCCESS;
}

const char* ChildText(const tinyxml2::XMLElement* element, const char* name)
{
    const tinyxml2::XMLElement* child = element->FirstChildElement(name);
    return child != nullptr ? child->GetText() : nullptr;
}

// Gun name -> each place that names it.
using GunUses = std::multimap<std::string, std::string>;

void Use(GunUses& uses, const char* name, const std::string& where)
{
    if (name != nullptr && *name != '\0')
        uses.emplace(name, where);
}

// The ways a design file names a gun: an armory's "gun" (and its "guns"),
// the AI categories' and the shooters' "gun", an item record of type "gun"
// with an "id" (reward sets, reward levels), a "pickweapon" item and an
// "unlockweapon" level modifier's instance. The armory library's own "gun"
// entries are file names and are skipped.
void CollectUses(const tinyxml2::XMLElement* element, const std::string& where, GunUses& uses)
{
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
    {
        const std::string name = child->Name();
        const char* text = child->GetText();
        if (name == "gun" && child->FirstChildElement() == nullptr && text != nullptr &&
            !std::string(text).ends_with(".xml"))
            Use(uses, text, where);
        const char* type = ChildText(child, "type");
        if (type != nullptr && std::string(type) == "gun")
            Use(uses, ChildText(child, "id"), where);
        if (name == "pickweapon")
            for (const tinyxml2::XMLElement* item = child->FirstChildElement("item"); item != nullptr;
                 item = item->NextSiblingElement("item"))
                Use(uses, ChildText(item, "id"), where);
        const char* modifier = ChildText(child, "name");
        if (name == "levelmodifier" && modifier != nullptr && std::string(modifier) == "unlockweapon")
            Use(uses, ChildText(child, "instance"), where);
        CollectUses(child, where, uses);
    }
}

GunUses ShippedDataGunUses()
{
    GunUses uses;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kDesign))
    {
        if (entry.path().extension() != ".xml")
            continue;
        tinyxml2::XMLDocument document;
        const std::string where = std::filesystem::relative(entry.path(), kDesign).generic_string();
        EXPECT_TRUE(Parse(entry.path(), document)) << where;
        if (document.RootElement() != nullptr)
            CollectUses(document.RootElement(), where, uses);
    }
    return uses;
}

// The ids of the gun records the armory library lists.
std::set<std::string> ArmoryGunIds()
{
    std::set<std::string> ids;
    tinyxml2::XMLDocument armory;
    EXPECT_TRUE(Parse(kDesign / "global" / "armory.xml", armory));
    if (armory.RootElement() == nullptr)
        return ids;
    for (const tinyxml2::XMLElement* gun = armory.RootElement()->FirstChildElement("gun"); gun != nullptr;
         gun = gun->NextSiblingElement("gun"))
    {
        tinyxml2::XMLDocument record;
        const std::string file = gun->GetText() != nullptr ? gun->GetText() : "";
        EXPECT_TRUE(Parse(kDesign / "weapon" / file, record)) << file;
        const char* id = record.RootElement() != nullptr ? ChildText(record.RootElement(), "id") : nullptr;
        EXPECT_NE(id, nullptr) << file;
        if (id != nullptr)
        {
            EXPECT_TRUE(ids.insert(id).second) << "two records named " << id;
        }
    }
    return ids;
}

// The gun items and gun unlocks a new profile starts with.
GunUses DefaultProfileGunUses()
{
    KyLootTestWorld world;
    KyGameUserProfile profile;
    KyGameUserProfileDefaultsCreator::AddDefaultItemsIfNotPresent(&profile);
    KyGameUserProfileDefaultsCreator::AddDefaultUnlocksIfNotPresent(&profile);
    GunUses uses;
    KyInventory& inventory = profile.GetInventory();
    for (int32_t i = 0; i < inventory.GetGunCount(); ++i)
        Use(uses, inventory.GetGunItem(i)->AsGun()->name.CStr(), "the default profile's guns");
    for (const KyStringFixed<64>& unlock : profile.GetGunUnlocks())
        Use(uses, unlock.CStr(), "the default profile's gun unlocks");
    return uses;
}

TEST(KyShippedGunNamesTest, EveryGunTheDataOrTheDefaultProfileNamesHasAnArmoryRecord)
{
    const std::set<std::string> records = ArmoryGunIds();
    ASSERT_FALSE(records.empty());
    GunUses uses = ShippedDataGunUses();
    const GunUses defaults = DefaultProfileGunUses();
    ASSERT_FALSE(defaults.empty()) << "a new profile holds a gun";
    uses.insert(defaults.begin(), defaults.end());
    // The scan must see the places known to name guns, or it checks nothing.
    for (const char* where : {"character/duvev.xml", "global/ai.xml", "global/performance_score.xml"})
    {
        bool seen = false;
        for (const auto& [name, place] : uses)
            seen = seen || place == where;
        EXPECT_TRUE(seen) << "no gun name read from " << where;
    }
    for (const auto& [name, where] : uses)
        EXPECT_TRUE(records.count(name) == 1) << "gun '" << name << "' (" << where << ") has no armory record";
}

// The shipped player starts with the gun the default profile equips, so the
// alien holds the same gun with a profile and without one.
TEST(KyShippedGunNamesTest, TheShippedPlayerCarriesTheDefaultProfilesGun)
{
    tinyxml2::XMLDocument player;
    ASSERT_TRUE(Parse(kDesign / "character" / "duvev.xml", player));
    const tinyxml2::XMLElement* armory = nullptr;
    for (const tinyxml2::XMLElement* component = player.RootElement()->FirstChildElement("entity");
         component != nullptr && armory == nullptr; component = component->NextSiblingElement("entity"))
        armory = component->FirstChildElement("armory");
    ASSERT_NE(armory, nullptr);
    const char* gun = ChildText(armory, "gun");
    ASSERT_NE(gun, nullptr);

    KyLootTestWorld world;
    KyGameUserProfile profile;
    KyGameUserProfileDefaultsCreator::AddDefaultItemsIfNotPresent(&profile);
    ASSERT_EQ(profile.GetInventory().GetGunCount(), 1);
    EXPECT_STREQ(profile.GetInventory().GetGunItem(0)->AsGun()->name.CStr(), gun);
}
}  // namespace
