#include "game/data/KyCollisionMaterialEntry.h"

#include <gtest/gtest.h>

#include "engine/physics/KyCollisionMaterial.h"
#include "game/data/KyDesignDataTestSupport.h"

namespace
{
class KyCollisionMaterialEntryTest : public KyDesignDataTest
{
};

TEST_F(KyCollisionMaterialEntryTest, NameRequiredParticlesAndTrigger)
{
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
    EXPECT_EQ(ErrorCount(), 0);
    KyXmlFixture nameless("<material><walkparticle>w</walkparticle></material>");
    KyCollisionMaterial material;
    EXPECT_FALSE(KySerialize::FromXML(nameless.Root(), material));
    EXPECT_TRUE(HasError("Failed to find tag name"));
    EXPECT_FALSE(KySerialize::FromXML(nullptr, material));
}
}  // namespace
