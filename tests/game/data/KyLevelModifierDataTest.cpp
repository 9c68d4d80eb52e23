/*
 * Loads level modifier metadata and minimap icons from XML text and checks the defaults, the
 * refusals and what stays after a failed load. The fixture writes the text to a file, runs the
 * serializer and looks metadata up by the hash of the stat name. A test that loads twice uses the
 * same manager both times, and the later tests rely on this to tell a valid file without icons,
 * which empties the list, from a file that cannot be read, which changes nothing.
 */
#include "game/data/KyLevelModifierDataSerializer.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "game/data/KyDesignDataTestSupport.h"
#include "game/data/KyLevelModifierDataManager.h"

namespace
{
constexpr const char* kModifiersPath = "design\\global\\level_modifiers.xml";

class KyLevelModifierDataTest : public KyDesignDataTest
{
protected:
    void LoadText(const std::string& text)
    {
        WriteFile("design/global/level_modifiers.xml", text);
        KyLevelModifierDataSerializer::LoadLevelModifierData(kModifiersPath, &m_resources, &m_manager);
    }
    void Load(const std::string& body) { LoadText("<levelmodifiers>" + body + "</levelmodifiers>"); }
    const KyLevelModifierMetadata* Find(const char* stat) const
    {
        return m_manager.FindLevelModifierMetadata(KyHash::Compute(stat));
    }

    KyLevelModifierDataManager m_manager;
};

TEST_F(KyLevelModifierDataTest, MetadataDefaultsTypesAndDuplicates)
{
    // "fog" gives just its name, to show the defaults. "spawner" spells its parameter type with a
    // capital, "named" spells it as expected, two entries have no stat name, and "FOG" repeats the
    // first stat in another case.
    Load("<metadata><modifier><stat>fog</stat></modifier>"
         "<modifier><stat>spawner</stat><paramtype>String</paramtype><dynamicinstancename>true</dynamicinstancename>"
         "<amounttype>int</amounttype><icon>ico</icon><iconpriority>-2</iconpriority></modifier>"
         "<modifier><stat>named</stat><paramtype>string</paramtype><dynamicinstancename>1</dynamicinstancename></modifier>"
         "<modifier><paramtype>int</paramtype></modifier><modifier><stat/></modifier>"
         "<modifier><stat>FOG</stat><paramtype>int</paramtype></modifier></metadata>");
    const KyLevelModifierMetadata* fog = Find("fog");
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->paramType, kLevelModifierParamFloat);
    EXPECT_EQ(fog->amountType, kLevelModifierParamFloat);
    EXPECT_FALSE(fog->dynamicInstanceName);
    const KyLevelModifierMetadata* spawner = Find("spawner");
    ASSERT_NE(spawner, nullptr);
    // Type names compare by case, so "String" is not recognised and the type becomes invalid. That
    // in turn trips the rule that a dynamic instance name needs a string parameter.
    EXPECT_EQ(spawner->paramType, kLevelModifierParamInvalid);
    EXPECT_EQ(spawner->amountType, kLevelModifierParamInt);
    EXPECT_EQ(spawner->iconPriority, -2);
    EXPECT_STREQ(spawner->icon.CStr(), "ico");
    EXPECT_TRUE(HasError("level modifier with stat 'spawner': instance name is dynamic but param type is not string"));
    // The flag accepts "1" here as well as "true" above.
    EXPECT_EQ(Find("named")->paramType, kLevelModifierParamString);
    EXPECT_TRUE(HasError("Failed to find tag stat"));
    EXPECT_TRUE(HasError("Trying to add multple stat modifier metadata with stat 'FOG'."));
    // "fog", "spawner" and "named" are kept. The type error on "spawner" is logged but does not
    // remove it.
    EXPECT_EQ(m_manager.GetMetadata().size(), 3u);
    // One error is for the type of "spawner" and one for the repeated "FOG", which leaves one for
    // the two entries without a stat name.
    EXPECT_EQ(ErrorCount(), 3);
    uint32_t hash = 0;
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("levelmodifierdata", hash));
}

TEST_F(KyLevelModifierDataTest, MinimapIcons)
{
    // An icon is either plain text or a main and sub pair. The third has no main and is dropped
    // with an error, the fourth has an empty main and is dropped silently, and in the last the
    // text wins over the nested sub.
    Load("<minimapicons><icon>skull</icon><icon><main>boss</main><sub>star</sub></icon>"
         "<icon><sub>lonely</sub></icon><icon><main/></icon><icon>text<sub>ignored</sub></icon></minimapicons>");
    const auto& icons = m_manager.GetMinimapIcons();
    ASSERT_EQ(icons.size(), 3u);
    EXPECT_STREQ(icons[0].main.CStr(), "skull");
    EXPECT_TRUE(icons[0].sub.IsEmpty());
    EXPECT_STREQ(icons[1].sub.CStr(), "star");
    EXPECT_STREQ(icons[2].main.CStr(), "text");
    EXPECT_TRUE(icons[2].sub.IsEmpty());
    EXPECT_TRUE(HasError("Failed to find tag main"));
    EXPECT_EQ(ErrorCount(), 1);

    // A file without icons empties the list.
    Load("<metadata/>");
    // The file was read successfully, so its lack of icons counts as an empty list and the three
    // from before are gone.
    EXPECT_TRUE(m_manager.GetMinimapIcons().empty());
}

TEST_F(KyLevelModifierDataTest, BadFilesLeaveWhatWasRead)
{
    Load("<metadata><modifier><stat>fog</stat></modifier></metadata><minimapicons><icon>skull</icon></minimapicons>");
    // The cases fail at different stages: text that does not parse, a wrong root tag and an empty
    // file.
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"<levelmodifiers><metadata>", "failed to parse file 'design\\global\\level_modifiers.xml'"},
        {"<modifiers/>", "failed to find 'levelmodifiers' section"},
        {"", "Failed to load file 'design\\global\\level_modifiers.xml'"},
    };
    for (const auto& c : cases)
    {
        LoadText(c.text);
        EXPECT_TRUE(HasError(c.message)) << c.message;
        // Checked after every case, so each failure has to leave both the icon and the metadata
        // from the first load untouched.
        EXPECT_EQ(m_manager.GetMinimapIcons().size(), 1u);
        EXPECT_NE(Find("fog"), nullptr);
    }
    KyLevelModifierDataSerializer::LoadLevelModifierData(kModifiersPath, &m_resources, nullptr);
    EXPECT_TRUE(HasError("Missing required manager"));
}
}  // namespace
