/*
 * Checks how lifeform templates with their gore items are read from XML into a library. Each test
 * writes XML text to a design file, runs the serializer on it, then looks at the library and at
 * the errors logged on the way. Gore types in the XML are matched by name against a gore library,
 * so SetUp has to register the names before the first load.
 */
#include "game/data/KyLifeformLibrary.h"

#include <gtest/gtest.h>

#include <string>

#include "game/data/KyDesignDataTestSupport.h"
#include "game/data/KyGoreLibrary.h"

namespace
{
constexpr const char* kLifeformsPath = "design\\global\\lifeforms.xml";

class KyLifeformLibraryTest : public KyDesignDataTest
{
protected:
    void SetUp() override
    {
        KyDesignDataTest::SetUp();
        // The bits given here are the keys the test later uses: FindGoreItem(1) means blood and
        // FindGoreItem(2) means explode.
        m_gore.AddGoreDamageEntry("blood", KyGoreDamageRequestType::kGoreEventOnDamage, GoreFlagsFromBits(1));
        m_gore.AddGoreDamageEntry("explode", KyGoreDamageRequestType::kGoreEventOnDeath, GoreFlagsFromBits(2));
    }
    void LoadText(const std::string& text)
    {
        WriteFile("design/global/lifeforms.xml", text);
        KyLifeformLibrarySerializer::Load(kLifeformsPath, &m_resources, &m_library);
    }

    // Not passed to the serializer, which still resolves gore types against its entries. Being
    // declared first, it is also destroyed after m_library.
    KyGoreLibrary m_gore;
    KyLifeformLibrary m_library;
};

TEST_F(KyLifeformLibraryTest, GoreParticlesAndDecalsWithTheirOwnClamps)
{
    // Of human's gore items, the first blood and explode stay. The second blood, the type none and
    // the item without a type add nothing, so two remain. HUMAN collides with human because ids
    // are compared without regard to case.
    LoadText("<lifeform><template><id>human</id>"
             "<gore><type>blood</type><particledata><particle><template>p1</template><chance>150</chance>"
             "<attach>1</attach><impactvel><mult>2</mult><max>9</max></impactvel></particle>"
             "<particle><chance>-20</chance></particle></particledata>"
             "<decaldata><decal><template>d1</template><chance>150</chance><offsetx><min>-1</min><max>1</max>"
             "</offsetx><offsety><max>4</max></offsety></decal><decal><template>d2</template><chance>-20</chance>"
             "</decal><decal><chance>5</chance></decal><decal><template/></decal></decaldata></gore>"
             "<gore><type>blood</type><particledata><particle><template>late</template></particle></particledata>"
             "</gore><gore><type>none</type></gore><gore><particledata/></gore><gore><type>explode</type></gore>"
             "</template>"
             "<template><id>robot</id><gore><type>sparks</type></gore></template>"
             "<template><gore><type>blood</type></gore></template><template><id/></template>"
             "<template><id>HUMAN</id></template></lifeform>");
    const KyLifeformTemplate* human = m_library.FindTemplate("human");
    ASSERT_NE(human, nullptr);
    EXPECT_EQ(human->goreItems.size(), 2u);
    const KyLifeformTemplate::tGoreItem* blood = human->FindGoreItem(1);
    ASSERT_NE(blood, nullptr);
    ASSERT_EQ(blood->particles.size(), 2u);
    EXPECT_STREQ(blood->particles[0].particleName.CStr(), "p1");
    // Chances are given in percent. For particles the fraction is clamped to 0..1, so 150 becomes
    // 1.0 and -20 becomes 0.0.
    EXPECT_FLOAT_EQ(blood->particles[0].chance, 1.0f);
    EXPECT_TRUE(blood->particles[0].attach);
    EXPECT_FLOAT_EQ(blood->particles[0].impactVelocityMult, 2.0f);
    EXPECT_FLOAT_EQ(blood->particles[0].impactVelocityMax, 9.0f);
    // A particle without a template is kept with an empty name, while a decal with a missing or
    // empty template is dropped, leaving two of four.
    EXPECT_TRUE(blood->particles[1].particleName.IsEmpty());
    EXPECT_FLOAT_EQ(blood->particles[1].chance, 0.0f);
    ASSERT_EQ(blood->decals.size(), 2u);
    // Decal chances are divided by 100 but not clamped: 150 gives 1.5 and -20 gives -0.2.
    EXPECT_FLOAT_EQ(blood->decals[0].chance, 1.5f);
    EXPECT_FLOAT_EQ(blood->decals[0].minOffset.x, -1.0f);
    EXPECT_FLOAT_EQ(blood->decals[0].maxOffset.x, 1.0f);
    EXPECT_FLOAT_EQ(blood->decals[0].maxOffset.y, 4.0f);
    EXPECT_FLOAT_EQ(blood->decals[1].chance, -0.2f);
    EXPECT_NE(human->FindGoreItem(2), nullptr);

    const KyLifeformTemplate* robot = m_library.FindTemplate("robot");
    ASSERT_NE(robot, nullptr);
    // An unknown gore type costs the template that one item, not its place in the library.
    EXPECT_TRUE(robot->goreItems.empty());
    EXPECT_TRUE(HasError("Failed to find flag 'sparks' in gore library"));
    EXPECT_TRUE(HasError("Failed to find tag template"));
    EXPECT_TRUE(HasError("Failed to find tag type"));
    EXPECT_TRUE(HasError("Failed to find tag id"));
    EXPECT_TRUE(HasError("Failed: lifeTemplate id 'HUMAN' already exists"));
    EXPECT_EQ(m_library.GetTemplateCount(), 2u);
    EXPECT_EQ(m_library.FindTemplate(""), nullptr);
    uint32_t hash = 0;
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("lifeformlibrary", hash));
}

TEST_F(KyLifeformLibraryTest, BadFilesLeaveTheLibraryAsItWas)
{
    LoadText("<lifeform><template><id>human</id></template></lifeform>");
    const struct
    {
        const char* text;
        // Null marks a case that must log no error at all, as with the wrong root tag.
        const char* message;
    } cases[] = {
        {"<lifeform><template>", "Failed to parse XML document for design\\global\\lifeforms.xml."},
        {"", "Failed to load lifeform library 'design\\global\\lifeforms.xml'"},
        {"<lifeforms><template><id>x</id></template></lifeforms>", nullptr},
    };
    for (const auto& c : cases)
    {
        // Taken anew for each case, since errors of earlier cases stay in the count.
        const int errors = ErrorCount();
        LoadText(c.text);
        if (c.message != nullptr)
            EXPECT_TRUE(HasError(c.message)) << c.message;
        else
            EXPECT_EQ(ErrorCount(), errors);
        // The human template from the first load survives each failed one, and x is not added.
        EXPECT_EQ(m_library.GetTemplateCount(), 1u);
    }
    KyLifeformLibrary other;
    // Added directly, without the serializer, to reach the library's own check for an empty id.
    KyLifeformTemplate unnamed;
    other.AddTemplate(unnamed);
    EXPECT_TRUE(HasError("Failed: invalid id for lifeformTemplate"));
}
}  // namespace
