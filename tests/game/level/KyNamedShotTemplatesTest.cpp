// Every shipped entity template whose scripted shots name their gun lists
// that gun in its armory's "guns": a named shot fires only a listed gun, so a
// name missing there never fires and logs "Unable to fire gun" instead.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/actors/KyArmoryComponent.h"
#include "game/level/KyHazardShooterComponents.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
// Returns the file's bytes as one string. A file that cannot be opened gives an empty string,
// which tinyxml2 refuses to parse, so both callers pass over it.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The ids of the guns the shipped weapon library defines (data/design/weapon).
std::vector<std::string> ShippedGunIds()
{
    std::vector<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(KY_SOURCE_DIR) + "/data/design/weapon"))
    {
        // A fresh document for each file; whatever does not parse as XML is passed over instead of
        // failing the test.
        tinyxml2::XMLDocument document;
        if (document.Parse(ReadFile(entry.path()).c_str()) != tinyxml2::XML_SUCCESS)
            continue;
        const tinyxml2::XMLElement* root = document.RootElement();
        const tinyxml2::XMLElement* id = root != nullptr ? root->FirstChildElement("id") : nullptr;
        // Only a root named "gun" counts, so other kinds of design file in the folder add no id. A
        // non-null id implies a non-null root, which is why root->Name() can be called last
        // without a check of its own.
        if (id != nullptr && id->GetText() != nullptr && std::string(root->Name()) == "gun")
            ids.emplace_back(id->GetText());
    }
    return ids;
}

using NamedShotTemplatesTest = KyEntityTest::EntityFixture;

// Walks the whole data tree, builds an entity from each template and checks each named shot twice:
// against the armory of the same entity, and against the ids of the weapon library.
TEST_F(NamedShotTemplatesTest, EveryNamedShotOfAShippedTemplateFiresAListedGun)
{
    const std::vector<std::string> guns = ShippedGunIds();
    // Stops here when no gun was read; otherwise each named shot below would fail for the same
    // single cause.
    ASSERT_FALSE(guns.empty());
    // The component types must be registered before the first template is parsed, since the
    // factory builds the components from their XML elements.
    KyGameComponentUtils::RegisterComponentTypes();
    int templates = 0, namedShots = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(KY_SOURCE_DIR) + "/data"))
    {
        if (entry.path().extension() != ".xml")
            continue;
        tinyxml2::XMLDocument document;
        if (document.Parse(ReadFile(entry.path()).c_str()) != tinyxml2::XML_SUCCESS)
            continue;
        const tinyxml2::XMLElement* root = document.RootElement();
        if (root == nullptr || std::string(root->Name()) != "entitytemplate")
            continue;
        // Counted so that the test cannot pass by finding nothing to check.
        ++templates;
        const std::string name = entry.path().filename().string();
        // The template read the way the game reads it: its components from XML.
        auto* entity = new KyEntity();
        // The entity is parsed but never initialized: the test reads only the data that the XML
        // left in the components. Templates without a shooter are parsed too, so each one must at
        // least load.
        ASSERT_TRUE(KyComponentFactory::ParseComponentsForEntity(root->FirstChildElement("entity"), entity)) << name;
        const auto* shooter = entity->GetComponent<KyHazardShooterComponent>();
        const auto* armory = entity->GetComponent<KyArmoryComponent>();
        if (shooter != nullptr)
            for (const KyHazardShooterComponentDefs::tShotSequence& sequence : shooter->GetSequences())
                for (const KyHazardShooterComponentDefs::tFireShot& shot : sequence.shots)
                {
                    if (shot.gun.IsEmpty())
                        continue;  // the current gun
                    ++namedShots;
                    // An assertion and not an expectation, because the next line goes through the
                    // armory pointer.
                    ASSERT_NE(armory, nullptr) << name << ": shots with no armory to fire them";
                    const auto& listed = armory->GetListedGunIds();
                    EXPECT_NE(std::find(listed.begin(), listed.end(), shot.gun), listed.end())
                        << name << ": the shot names gun " << shot.gun.CStr() << ", which its armory does not list";
                    // A gun can be listed by the armory and still have no definition, so this is a
                    // check of its own. The ids are std::string, so the comparison with CStr() is
                    // by text and not by address.
                    EXPECT_NE(std::find(guns.begin(), guns.end(), shot.gun.CStr()), guns.end())
                        << name << ": no shipped gun " << shot.gun.CStr();
                }
        // Each entity is destroyed and its frame ended before the next template is read, so
        // entities do not pile up over the walk.
        entity->Destroy();
        EndFrame();
    }
    KyGameComponentUtils::UnregisterComponentTypes();
    EXPECT_GT(templates, 10) << "the shipped templates were not found";
    EXPECT_GT(namedShots, 0) << "the shipped hazard shooter fires its blaster by name";
}
}  // namespace
