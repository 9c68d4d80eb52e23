/*
 * Feeds single material elements to the entry reader, then checks that the library owned by the
 * design data reads by the same rules. For the reader a name is required, while the walk particle
 * and the trigger flag are optional. In the library a nameless entry is logged and skipped without
 * failing the whole load.
 */
#include "game/data/KyCollisionMaterialEntry.h"

#include <gtest/gtest.h>

#include "engine/core/KyHash.h"
#include "engine/physics/KyCollisionMaterial.h"
#include "engine/physics/KyCollisionMaterialLibrary.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyDesignDataTestSupport.h"

namespace
{
class KyCollisionMaterialEntryTest : public KyDesignDataTest
{
};

TEST_F(KyCollisionMaterialEntryTest, NameRequiredParticlesAndTrigger)
{
    // Fractions, infinity, negative numbers and unknown words read as a false trigger without
    // rejecting the entry, while "true" and 7 read as true. In the last row the empty name rejects
    // the entry, and its walk particle does not reach the material.
    const struct
    {
        const char* xml;
        bool read;
        const char* walk;
        bool trigger;
    } cases[] = {
        {"<material><name>dirt</name></material>", true, "", false},
        {"<material><name>lava</name><walkparticle>w</walkparticle><trigger>true</trigger></material>", true, "w",
         true},
        {"<material><name>odd</name><trigger>maybe</trigger></material>", true, "", false},
        {"<material><name>half</name><trigger>0.5</trigger></material>", true, "", false},
        {"<material><name>endless</name><trigger>inf</trigger></material>", true, "", false},
        {"<material><name>negative</name><trigger>-1</trigger></material>", true, "", false},
        {"<material><name>seven</name><trigger>7</trigger></material>", true, "", true},
        {"<material><name/><walkparticle>w</walkparticle></material>", false, "", false},
    };
    for (const auto& c : cases)
    {
        KyXmlFixture xml(c.xml);
        KyCollisionMaterial material;
        EXPECT_EQ(KySerialize::FromXML(xml.Root(), material), c.read) << c.xml;
        EXPECT_STREQ(material.m_walkParticle.CStr(), c.walk) << c.xml;
        EXPECT_EQ(material.m_trigger, c.trigger) << c.xml;
    }
    // Covers the whole loop: even the empty name is refused silently, while the missing name tag
    // below is logged.
    EXPECT_EQ(ErrorCount(), 0);
    KyXmlFixture nameless("<material><walkparticle>w</walkparticle></material>");
    KyCollisionMaterial material;
    EXPECT_FALSE(KySerialize::FromXML(nameless.Root(), material));
    EXPECT_TRUE(HasError("Failed to find tag name"));
    // A null element is refused with a plain false, so a caller may pass on the result of a failed
    // element search.
    EXPECT_FALSE(KySerialize::FromXML(nullptr, material));
}

TEST_F(KyCollisionMaterialEntryTest, TheProgramsLibraryReadsItsEntriesWithThisReader)
{
    // The design data's library, as the program makes it: the flag rule of
    // the design files applies, so "0.5" and "inf" are not true.
    KyGameDesignData design;
    // The test supplies no reader of its own, so the results below depend on the one the design
    // data gave its library.
    KyCollisionMaterialLibrary* library = design.GetCollisionMaterialLibrary();
    ASSERT_NE(library, nullptr);
    KyXmlFixture xml("<materials><material><name>half</name><trigger>0.5</trigger></material>"
                     "<material><name>endless</name><trigger>inf</trigger></material>"
                     "<material><name>lava</name><walkparticle>glow</walkparticle><trigger>1</trigger></material>"
                     "<material><walkparticle>lost</walkparticle></material></materials>");
    ASSERT_TRUE(library->FromXML(xml.Root()));
    EXPECT_EQ(library->GetMaterialCount(), 3u);
    EXPECT_FALSE(library->GetMaterial(KyHash::Compute("half"))->m_trigger);
    EXPECT_FALSE(library->GetMaterial(KyHash::Compute("endless"))->m_trigger);
    EXPECT_TRUE(library->GetMaterial(KyHash::Compute("lava"))->m_trigger);
    EXPECT_STREQ(library->GetMaterial(KyHash::Compute("lava"))->m_walkParticle.CStr(), "glow");
    // The nameless entry: the reader's message, then the library's.
    EXPECT_TRUE(HasError("Failed to find tag name"));
    EXPECT_TRUE(HasError("Invalid material XML"));
}
}  // namespace
