/*
 * Writes small performance_score.xml files, loads them through the serializer and checks what
 * reaches the manager and the user profile. The fixture owns the manager, so a second load in a
 * test meets the values of the first, which lets a test tell a stored read from a refused one. Two
 * multipliers also land in static state of KyGameUserProfile that outlives the fixture. Reward
 * gains are tested apart from the files, by a round trip through tinyxml2 elements.
 */
#include "game/data/KyPerformanceScoreDataSerializer.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "game/data/KyDesignDataTestSupport.h"
#include "game/profile/KyGameUserProfile.h"

namespace
{
// The path has backslashes while the fixture writes the file under forward slashes, so both
// spellings must lead to the same resource.
constexpr const char* kPerformanceScorePath = "design\\global\\performance_score.xml";

class KyPerformanceScoreDataTest : public KyDesignDataTest
{
protected:
    // The factors are not part of the fixture: the 0.5 and 2 of the first test would carry over
    // into later tests if 1.0 were not put back here.
    void TearDown() override
    {
        KyGameUserProfile::SetPerformanceScoreFactor(0, 1.0f);
        KyGameUserProfile::SetPerformanceScoreFactor(1, 1.0f);
        KyDesignDataTest::TearDown();
    }
    void Load(const std::string& body) { LoadText("<performancescore>" + body + "</performancescore>"); }
    void LoadText(const std::string& text)
    {
        WriteFile("design/global/performance_score.xml", text);
        KyPerformanceScoreDataSerializer::LoadPerformanceScoreData(kPerformanceScorePath, &m_resources, &m_manager);
    }
    const KyPerformanceScoreData& Data() const { return m_manager.GetData(); }

    KyPerformanceScoreDataManager m_manager;
};

TEST_F(KyPerformanceScoreDataTest, ValuesCapsRewardsAndFactors)
{
    Load("<completeobjective>50</completeobjective><heartpickups>2</heartpickups>"
         "<permakeepmultiplier>0.5</permakeepmultiplier><permadeathmultiplier>2</permadeathmultiplier>"
         "<rewarditemonlevelup>1</rewarditemonlevelup>"
         "<performancelevelcaps><cap>100</cap><cap>abc</cap><cap>300</cap></performancelevelcaps>"
         "<rewardsets><rewardset><id>a</id><items><item><type>gun</type><id>pistol</id></item>"
         "<item><type>gun</type><id>PISTOL</id></item><item><type>gun</type><id>rifle</id></item></items></rewardset>"
         "<rewardset><id>failing</id><items><item><type>boost</type><id>x</id></item></items></rewardset>"
         "<rewardset><id>noitems</id></rewardset><rewardset><items/></rewardset>"
         "<rewardset><id>b</id><items><item><type>gun</type><id>rifle</id></item></items></rewardset></rewardsets>"
         "<rewardlevelitems><item><type>lunchmoney</type></item><item><type>lootbox</type><amount>25</amount></item>"
         "<item><type>hat</type><id>12</id></item><item><type>hat</type><id>x</id></item>"
         "<item><type>mystery</type><id>m</id><unlock>1</unlock><instance>true</instance></item>"
         "<item><type>gun</type></item><item><id>typeless</id></item></rewardlevelitems>"
         "<maxlevelrewards><item><type>mothershipcoin</type><amount>-3</amount></item><item><type>gun</type></item>"
         "<item/></maxlevelrewards>");
    EXPECT_FLOAT_EQ(Data().completeObjective, 50.0f);
    EXPECT_FLOAT_EQ(Data().heartPickups, 2.0f);
    EXPECT_TRUE(Data().rewardItemOnLevelUp);
    EXPECT_EQ(Data().performanceLevelCaps, (std::vector<float>{100.0f, 300.0f}));
    // Five sets go in. The boost item costs "failing" its place and the set without an id is
    // dropped, but "noitems" has an id and stays, empty.
    ASSERT_EQ(Data().rewardSets.size(), 3u);
    EXPECT_EQ(Data().rewardSets[1].idHash, KyHash::Compute("noitems"));
    EXPECT_TRUE(Data().rewardSets[1].items.empty());
    // The gun rewards of the sets, each id counted once.
    EXPECT_EQ(m_manager.GetDistinctGunRewardCount(), 2u);
    EXPECT_DOUBLE_EQ(KyGameUserProfile::GetPerformanceScoreFactor(0), 0.5);
    EXPECT_DOUBLE_EQ(KyGameUserProfile::GetPerformanceScoreFactor(1), 2.0);

    const auto& items = Data().rewardLevelItems;
    // Seven items go in. The hat with id "x", the gun without an id and the item without a type
    // are dropped; "mystery" stays with the invalid type and keeps its other values.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].type, kPerformanceRewardLunchMoney);
    EXPECT_EQ(items[0].amount, 1u);
    EXPECT_EQ(items[1].amount, 25u);
    EXPECT_EQ(items[2].type, kPerformanceRewardHat);
    // A hat is known by a number, so its text id stays empty.
    EXPECT_EQ(items[2].numberId, 12u);
    EXPECT_TRUE(items[2].id.IsEmpty());
    EXPECT_EQ(items[3].type, kPerformanceRewardInvalid);
    EXPECT_EQ(items[3].idHash, KyHash::Compute("m"));
    EXPECT_TRUE(items[3].unlock);
    EXPECT_TRUE(items[3].instance);
    ASSERT_EQ(Data().maxLevelRewards.size(), 2u);
    EXPECT_EQ(Data().maxLevelRewards[0].type, kPerformanceRewardMothershipCoin);
    EXPECT_EQ(Data().maxLevelRewards[0].amount, -3);
    // These rewards take currency words, and a word that is none of them gives -1, as
    // GetCurrencyTypeFromString does.
    EXPECT_EQ(Data().maxLevelRewards[1].type, -1);
    EXPECT_TRUE(HasError("Individual boosts are not currently supported as a reward type"));
    EXPECT_TRUE(HasError("Failed to find tag type"));
    EXPECT_TRUE(HasError("Failed to find tag id"));
    uint32_t hash = 0;
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("performancescore", hash));
}

TEST_F(KyPerformanceScoreDataTest, ReadsThatStoreNothing)
{
    // The baseline needs its cap of 10 to be stored at all. The bodies below carry 9, so a load
    // that stored one of them would show 9 instead of 5.
    Load("<completeobjective>5</completeobjective><performancelevelcaps><cap>10</cap></performancelevelcaps>");
    EXPECT_TRUE(Data().rewardLevelItems.empty());
    EXPECT_FLOAT_EQ(Data().permaDeathMultiplier, 1.0f);
    // A cap of "x" is skipped and leaves no step, while a 0 after a good 10 refuses the whole
    // file.
    const char* const unstored[] = {
        "<completeobjective>9</completeobjective><rewardlevelitems><item><type>boost</type></item></rewardlevelitems>",
        "<completeobjective>9</completeobjective><performancelevelcaps><cap>x</cap></performancelevelcaps>",
        // No step, or a step that is not above 0: no level could be told.
        "<completeobjective>9</completeobjective>",
        "<completeobjective>9</completeobjective><performancelevelcaps><cap>10</cap><cap>0</cap></performancelevelcaps>",
        "<completeobjective>9</completeobjective><performancelevelcaps><cap>-5</cap></performancelevelcaps>",
    };
    for (const char* body : unstored)
    {
        Load(body);
        EXPECT_FLOAT_EQ(Data().completeObjective, 5.0f) << body;
    }
    ExpectBadFiles(
        SectionReaderBadFiles(kPerformanceScorePath, "performancescore"), [&](const std::string& text) { LoadText(text); },
        [&] { EXPECT_FLOAT_EQ(Data().completeObjective, 5.0f); });
    KyPerformanceScoreDataSerializer::LoadPerformanceScoreData(kPerformanceScorePath, &m_resources, nullptr);
    EXPECT_TRUE(HasError("Missing required manager"));
}

TEST_F(KyPerformanceScoreDataTest, RewardGainsWriteAndReadBack)
{
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* bare = document.NewElement("gain");
    document.InsertEndChild(bare);
    // Values at their defaults are not written: amount 0, false, level 0 and tier 0xFFFFFFFF leave
    // "type" as the lone child.
    ASSERT_TRUE(KySerialize::ToXML(KyPerformanceRewardGain{8, 0, false, 0, 0xFFFFFFFFu}, bare));
    ASSERT_NE(bare->FirstChildElement("type"), nullptr);
    EXPECT_STREQ(bare->FirstChildElement("type")->GetText(), "lunchmoney");
    EXPECT_EQ(bare->FirstChildElement("type")->NextSiblingElement(), nullptr);

    tinyxml2::XMLElement* full = document.NewElement("gain");
    document.InsertEndChild(full);
    // The tier is one below the value that is left out, so it must be written and come back
    // unsigned and unclamped.
    const KyPerformanceRewardGain written{10, -7, true, 4, 0xFFFFFFFEu};
    ASSERT_TRUE(KySerialize::ToXML(written, full));
    KyPerformanceRewardGain read;
    ASSERT_TRUE(KySerialize::FromXML(full, read));
    EXPECT_EQ(read.type, 10);
    EXPECT_EQ(read.amount, -7);
    EXPECT_TRUE(read.currun);
    EXPECT_EQ(read.perflev, 4);
    EXPECT_EQ(read.tierId, 0xFFFFFFFEu);
    EXPECT_FALSE(KySerialize::ToXML(written, nullptr));
    EXPECT_STREQ(KyPerformanceScoreDataSerializer::GetCurrencyTypeName(6), "");
    EXPECT_STREQ(KyPerformanceScoreDataSerializer::GetCurrencyTypeName(7), "mothershipcoin");
    EXPECT_EQ(KyPerformanceScoreDataSerializer::GetCurrencyTypeFromString("LootBox"), -1);
    EXPECT_EQ(KyPerformanceRewardItem::GetTypeFromName("lootboxitem"), kPerformanceRewardLootBoxItem);
    // Factors exist for 0 and 1. Setting index 2 is ignored, and reading it gives the neutral 1.0.
    KyGameUserProfile::SetPerformanceScoreFactor(2, 9.0f);
    EXPECT_DOUBLE_EQ(KyGameUserProfile::GetPerformanceScoreFactor(2), 1.0);
}
}  // namespace
