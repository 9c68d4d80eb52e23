// The collision material library read with the game's entry reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/physics/KyCollisionMaterial.h"
#include "engine/physics/KyCollisionMaterialLibrary.h"
#include "engine/resource/KyResourceManager.h"
#include "game/data/KyCollisionMaterialEntry.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/engine/resource/KyResourceTestSupport.h"

namespace
{
// Pairs a library that uses the game's reader with a log listener. m_log stands first, so it
// exists before m_library is built and until after it is destroyed.
class CollisionMaterialTest : public ::testing::Test
{
protected:
    // The returned element belongs to the document, which the caller must keep alive while using
    // it. EXPECT is used because ASSERT works only in functions that return void.
    static tinyxml2::XMLElement* Parse(tinyxml2::XMLDocument& document, const char* text)
    {
        EXPECT_EQ(document.Parse(text), tinyxml2::XML_SUCCESS);
        return document.FirstChildElement();
    }
    KyCapturingLogListener m_log;
    // The program's entry reader, the design data's.
    KyCollisionMaterialLibrary m_library{&KySerialize::FromXML};
};

TEST_F(CollisionMaterialTest, EntriesWithoutNameOrWithANameTakenInAnyCaseAreRejected)
{
    tinyxml2::XMLDocument document;
    ASSERT_TRUE(m_library.FromXML(Parse(document, "<materials>"
                                                  "<material><name>Dirt</name><walkparticle>w</walkparticle>"
                                                  "<trigger>1</trigger></material>"
                                                  "<material><walkparticle>lost</walkparticle></material>"
                                                  "<material><name>DIRT</name></material>"
                                                  "<other><name>x</name></other>"
                                                  "<material><name>rock</name><trigger>false</trigger></material>"
                                                  "</materials>")));
    // Dirt and rock remain. The nameless entry is rejected, DIRT has the same hash as Dirt and
    // loses to the earlier one, and the element with another tag is passed over without counting
    // as invalid.
    EXPECT_EQ(m_library.GetMaterialCount(), 2u);
    const KyCollisionMaterial* dirt = m_library.GetMaterial(KyHash::Compute("dirt"));
    ASSERT_NE(dirt, nullptr);
    EXPECT_STREQ(dirt->m_name.CStr(), "Dirt");
    EXPECT_STREQ(dirt->m_walkParticle.CStr(), "w");
    EXPECT_TRUE(dirt->m_trigger);
    ASSERT_NE(m_library.GetMaterial(KyHash::Compute("rock")), nullptr);
    EXPECT_FALSE(m_library.GetMaterial(KyHash::Compute("rock"))->m_trigger);
    EXPECT_EQ(m_library.GetMaterial(KyHash::Compute("lost")), nullptr);
    EXPECT_EQ(m_log.Count("Invalid material XML"), 1);
    EXPECT_EQ(m_log.Count("Material DIRT already registered"), 1);
    // No element means nothing to read and succeeds, whereas a null material is refused.
    EXPECT_TRUE(m_library.FromXML(nullptr));
    EXPECT_FALSE(m_library.RegisterMaterial(nullptr));
}

TEST_F(CollisionMaterialTest, TheGamesMaterialsFileLoadsAndALoadStartsFromAnEmptyLibrary)
{
    KyResourceManager resources;
    const std::string data = std::string(KY_SOURCE_DIR) + "/data/";
    resources.ScanForResources(data.c_str(), data.c_str(), 0);
    // Handed to the library and not deleted here; the load below has to drop it.
    auto* stale = new KyCollisionMaterial();
    stale->m_name = "stale";
    ASSERT_TRUE(m_library.RegisterMaterial(stale));
    ASSERT_TRUE(m_library.LoadMaterialsFile(resources, KyCollisionMaterialLibrary::kMaterialsFile));
    EXPECT_EQ(m_library.GetMaterial(KyHash::Compute("stale")), nullptr);
    // A lower bound, so that adding materials to the game's data does not break the test.
    EXPECT_GE(m_library.GetMaterialCount(), 2u);
    EXPECT_NE(m_library.GetMaterial(KyHash::Compute("dirt")), nullptr);
}

TEST_F(CollisionMaterialTest, MissingTruncatedAndCorruptFilesAreReportedAndLeaveNothing)
{
    KyTempFolder folder;
    std::filesystem::create_directories(folder.Path() + "design/global");
    // This is 93 characters long, so the truncated row keeps the first 46: the opening root tag
    // and the complete entry "a". One whole entry does not save a broken file, and the library
    // still ends up empty.
    const std::string full = "<materials><material><name>a</name></material><material><name>b</name></material>"
                             "</materials>";
    struct Case
    {
        const char* name;
        std::string text;
        bool ok;
        size_t count;
        const char* log;
    };
    // The order matters: the truncated row starts with the two materials of the first row, so its
    // count of 0 shows that a failed load does not keep the old contents.
    const Case cases[] = {
        {"whole", full, true, 2, nullptr},
        {"truncated", full.substr(0, full.size() / 2), false, 0, "Invalid materials XML."},
        {"corrupt", std::string("<materials><material><name>a</na\x01me></material>"), false, 0,
         "Invalid materials XML."},
        {"empty root", "<materials/>", true, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            // The inner block closes the stream, so the text is written out before the scan and
            // the load.
            std::ofstream out(folder.Path() + "design/global/materials.xml", std::ios::binary | std::ios::trunc);
            out << c.text;
        }
        KyResourceManager resources;
        resources.ScanForResources(folder.Path().c_str(), folder.Path().c_str(), 0);
        EXPECT_EQ(m_library.LoadMaterialsFile(resources, KyCollisionMaterialLibrary::kMaterialsFile), c.ok);
        EXPECT_EQ(m_library.GetMaterialCount(), c.count);
        if (c.log != nullptr)
        {
            EXPECT_EQ(m_log.Count(c.log), 1);
        }
        // A message must appear exactly once per row, so the lines of this row have to go.
        m_log.m_lines.clear();
    }
    // Nothing was scanned into this manager, so the load fails before any parsing and logs a
    // different message.
    KyResourceManager empty;
    EXPECT_FALSE(m_library.LoadMaterialsFile(empty, KyCollisionMaterialLibrary::kMaterialsFile));
    EXPECT_EQ(m_log.Count("Unable to load materials XML."), 1);
}

TEST_F(CollisionMaterialTest, TheLibraryInstanceIsForgottenWhenItIsDeleted)
{
    // On the heap so that the destructor runs at a chosen point. SetInstance takes no ownership,
    // and deleting the library resets the global pointer.
    auto* library = new KyCollisionMaterialLibrary(&KySerialize::FromXML);
    KyCollisionMaterialLibrary::SetInstance(library);
    EXPECT_EQ(KyCollisionMaterialLibrary::GetInstance(), library);
    delete library;
    EXPECT_EQ(KyCollisionMaterialLibrary::GetInstance(), nullptr);
}
}  // namespace
