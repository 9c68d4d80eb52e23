/*
 * Loads guide documents into KyGuideSettings and checks which tabs, enemy groups, boosts and
 * modifiers are kept, which values stand in for absent tags, and what failed loads leave behind.
 * The fixture writes the text to the guide path and calls Load on one settings object, and the
 * tests then read its public members. A good load also records a "guidesettings" entry in
 * KyEngineVerifyLoadData, which is reached through static calls and not through the settings
 * object.
 */
#include "game/data/KyGuideSettings.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "game/data/KyDesignDataTestSupport.h"

namespace
{
constexpr const char* kGuidePath = "design\\global\\guide.xml";

class KyGuideSettingsTest : public KyDesignDataTest
{
protected:
    // Takes the whole document, so that tests can supply a broken or wrong root; Load adds the
    // guide root for the usual case.
    void LoadText(const std::string& text)
    {
        WriteFile("design/global/guide.xml", text);
        m_settings.Load(&m_resources, kGuidePath);
    }
    void Load(const std::string& body) { LoadText("<guide>" + body + "</guide>"); }
    // Rewards are keyed by the hash of the tab id, not by its text. The pointer refers into the
    // map, so it must not be kept across a change to the map.
    const KyGuideSettingsDefs::TabReward* Tab(const char* id) const
    {
        auto it = m_settings.m_tabRewards.find(KyHash::Compute(id));
        return it != m_settings.m_tabRewards.end() ? &it->second : nullptr;
    }

    KyGuideSettings m_settings;
};

TEST_F(KyGuideSettingsTest, TabsGroupsEntriesAndDefaultReward)
{
    // Of the six tabs, three stay. "WEAPONS" falls on the same key as "weapons" and the first one
    // wins, "notype" has a reward without a type, and the last tab has no id. "plain" has no
    // reward at all, which is allowed and gives amount 0.
    Load("<tabinfo><tab><id>weapons</id><reward><type>specialloot</type><amount>3</amount></reward>"
         "<progressweight>4</progressweight></tab><tab><id>WEAPONS</id><reward><type>lunchmoney</type></reward></tab>"
         "<tab><id>caps</id><reward><type>LunchMoney</type><amount>7</amount></reward></tab>"
         "<tab><id>plain</id></tab><tab><id>notype</id><reward><amount>1</amount></reward></tab><tab/></tabinfo>"
         "<enemygroups><group><id>grunts</id><name>n</name><descriptions><desc>a</desc><desc/><desc>b</desc>"
         "</descriptions><equipment><item><exportclip>gun</exportclip></item><item/></equipment>"
         "<palettegroup>g</palettegroup><paletteid>p</paletteid><offsetx>2</offsetx><viewseen>1</viewseen></group>"
         "<group><id>half</id><palettegroup>g</palettegroup></group><group><name>noid</name></group></enemygroups>"
         "<boosts><boost><id>a</id><icon>i</icon></boost><boost><name>x</name></boost><boost><id>c</id></boost>"
         "</boosts><nodemapmodifiers><mod><id>fog</id><desc>d</desc></mod></nodemapmodifiers>"
         "<defaultreward><amount>12</amount></defaultreward>");
    ASSERT_EQ(m_settings.m_tabRewards.size(), 3u);
    EXPECT_EQ(Tab("weapons")->rewardType, kGuideRewardSpecialLoot);
    EXPECT_EQ(Tab("weapons")->amount, 3);
    EXPECT_EQ(Tab("weapons")->progressWeight, 4);
    // Reward words are matched by case: "LunchMoney" logs an error, yet the tab is kept with this
    // type and its amount of 7.
    EXPECT_EQ(Tab("caps")->rewardType, kGuideRewardLunchMoney);
    EXPECT_EQ(Tab("caps")->amount, 7);
    EXPECT_EQ(Tab("plain")->amount, 0);
    EXPECT_EQ(Tab("notype"), nullptr);
    EXPECT_TRUE(HasError("Failed to resolve guide reward type 'LunchMoney'"));
    EXPECT_TRUE(HasError("Failed to find tag type"));

    // The group without an id is dropped; "half" stays although it lacks a palette id.
    ASSERT_EQ(m_settings.m_enemyGroups.size(), 2u);
    const KyGuideSettingsDefs::EnemyGroup& grunts = m_settings.m_enemyGroups[0];
    // Empty entries are treated differently in the two lists: the empty desc is skipped, leaving 2
    // of 3, but the empty equipment item is kept and counts.
    EXPECT_EQ(grunts.descriptions.size(), 2u);
    ASSERT_EQ(grunts.equipment.size(), 2u);
    EXPECT_STREQ(grunts.equipment[0].clip.CStr(), "gun");
    EXPECT_EQ(grunts.palette.m_groupHash, KyHash::Compute("g"));
    EXPECT_EQ(grunts.palette.m_paletteHash, KyHash::Compute("p"));
    // The document gives no scale, so this is the default.
    EXPECT_FLOAT_EQ(grunts.scale, 1.0f);
    EXPECT_FLOAT_EQ(grunts.offsetX, 2.0f);
    EXPECT_TRUE(grunts.viewSeen);
    // A palette needs both its group and its id. "half" has just the group, so not even that hash
    // is set.
    EXPECT_EQ(m_settings.m_enemyGroups[1].palette.m_groupHash, 0u);

    ASSERT_EQ(m_settings.m_boosts.size(), 2u);
    // The boost without an id leaves no gap, so "c" moves up to index 1.
    EXPECT_STREQ(m_settings.m_boosts[1].id.CStr(), "c");
    EXPECT_STREQ(m_settings.m_nodeMapModifiers[0].desc.CStr(), "d");
    // A default reward without a type resolves the empty word.
    EXPECT_TRUE(HasError("Failed to resolve guide reward type ''"));
    EXPECT_EQ(m_settings.m_defaultRewardType, kGuideRewardLunchMoney);
    // The unresolved type does not stop the amount from being read.
    EXPECT_EQ(m_settings.m_defaultRewardAmount, 12);
    uint32_t hash = 0;
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("guidesettings", hash));
}

TEST_F(KyGuideSettingsTest, BadFilesLeaveTheDefaults)
{
    const std::string path = kGuidePath;
    // Each text is paired with the error it should log: empty text counts as a load failure, an
    // unclosed document as a parse failure, and a wrong root as a missing guide tag.
    ExpectBadFiles(
        {{"", "Failed to load settings file '" + path + "'"},
         {"<guide><tabinfo>", "Failed to parse settings file '" + path},
         {"<guides/>", "Failed to find 'guide' tag in settings file '" + path + "'"}},
        [&](const std::string& text) { LoadText(text); },
        [&] {
            EXPECT_TRUE(m_settings.m_tabRewards.empty());
            EXPECT_EQ(m_settings.m_defaultRewardAmount, 0);
        });
    // The verification entry belongs to a successful load, so none may exist after these failures.
    uint32_t hash = 0;
    EXPECT_FALSE(KyEngineVerifyLoadData::FindEntry("guidesettings", hash));
    // A null resource manager or a null path must return without filling anything.
    m_settings.Load(nullptr, kGuidePath);
    m_settings.Load(&m_resources, nullptr);
    EXPECT_TRUE(m_settings.m_boosts.empty());
}
}  // namespace
