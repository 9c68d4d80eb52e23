/*
 * Loads drop rate XML through the serializer into a KyDropRateDataManager and checks the three
 * kinds of record it keeps: drop rates by event code, overrides by event hash and index, and level
 * start templates in file order. The first two refuse a repeated key, while the templates may
 * repeat a name. Bad entries are logged and skipped without stopping the rest. One test reads the
 * data file of the source tree instead of inline text, so editing that table can make it fail.
 */
#include "game/data/KyDropRateDataSerializer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/KyHash.h"
#include "game/data/KyDesignDataTestSupport.h"
#include "game/data/KyDropRateUtils.h"
#include "game/data/KyDropRateDataManager.h"

namespace
{
constexpr const char* kDropRatesPath = "design\\global\\droprates.xml";

class KyDropRateDataTest : public KyDesignDataTest
{
protected:
    // The manager lives as long as the test and is not emptied here, so a second call loads on top
    // of what the first one stored.
    void LoadText(const std::string& text)
    {
        WriteFile("design/global/droprates.xml", text);
        KyDropRateDataSerializer::LoadDropRateData(kDropRatesPath, &m_resources, &m_manager);
    }
    void Load(const std::string& body) { LoadText("<droprates>" + body + "</droprates>"); }

    KyDropRateDataManager m_manager;
};

// The codes are looked up by the exact word, so a name with capitals gives -1 and not the code of
// its lower-case form.
TEST(KyDropRateUtilsTest, EventWordsAreExact)
{
    EXPECT_EQ(KyDropRateUtils::ParseDropEvent("playerkillsenemy"), 0);
    EXPECT_EQ(KyDropRateUtils::ParseDropEvent("introhazardmodifier"), 13);
    EXPECT_EQ(KyDropRateUtils::ParseDropEvent("killdestructible"), 12);
    EXPECT_EQ(KyDropRateUtils::ParseDropEvent("finalbonusobjectivecomplete"), 17);
    EXPECT_EQ(KyDropRateUtils::ParseDropEvent("PlayerKillsEnemy"), -1);
    EXPECT_EQ(KyDropRateUtils::ParseDropEvent(""), -1);
}

TEST_F(KyDropRateDataTest, DropRatesWithChancesExtrasAndWeights)
{
    // Five drop rates go in and three are kept: the one without an event and the second
    // "playerkillsenemy" are logged and dropped. "bossdefeated" is no known event word, yet its
    // entry is stored, under -1.
    Load("<metadata>"
         "<droprate><event>playerkillsenemy</event><chance>25</chance><chances><chance>1</chance></chances>"
         "<additionaljuice><chance>0.5</chance><count>3<max>5</max></count></additionaljuice>"
         "<additionalspecialloot><specialloot/><specialloot><chance>2</chance><deltatier>-1</deltatier>"
         "</specialloot></additionalspecialloot>"
         "<lootweight>2</lootweight><coingenerator><count><min>1</min><max>4</max></count></coingenerator>"
         "<loot><weights><item><type>Gun</type><weight>1</weight></item><item><type>hat</type></item>"
         "<item><type>gun</type><weight>3</weight></item></weights></loot>"
         "<powerup><weights><powerup><id>speed</id><weight>2</weight></powerup></weights></powerup></droprate>"
         "<droprate><event>objectivecomplete</event><chance>-1</chance><chances><chance>10</chance><chance>x"
         "</chance><chance>20</chance></chances></droprate>"
         "<droprate><event>bossdefeated</event></droprate>"
         "<droprate><chance>5</chance></droprate>"
         "<droprate><event>playerkillsenemy</event></droprate>"
         "</metadata>");
    const KyDropRateData* kill = m_manager.FindDropRateData(0);
    ASSERT_NE(kill, nullptr);
    // A single chance takes precedence over the list: 25 is the only value and the 1 inside
    // chances is ignored.
    ASSERT_EQ(kill->chances.size(), 1u);
    EXPECT_FLOAT_EQ(kill->chances[0], 25.0f);
    // The count's own text is the minimum and its max child the maximum, so 3 with a max of 5
    // reads as 3 to 5.
    EXPECT_EQ(kill->juiceCountMin, 3);
    EXPECT_EQ(kill->juiceCountMax, 5);
    // An extra that is not in the XML has a chance of -1, while a missing weight such as
    // heartWeight is 0.
    EXPECT_FLOAT_EQ(kill->additionalMothershipCoinsChance, -1.0f);
    // An empty specialloot element still counts as an entry, with a tier change of 0.
    ASSERT_EQ(kill->additionalSpecialLoot.size(), 2u);
    EXPECT_EQ(kill->additionalSpecialLoot[0].deltaTier, 0);
    EXPECT_EQ(kill->additionalSpecialLoot[1].deltaTier, -1);
    EXPECT_FLOAT_EQ(kill->lootWeight, 2.0f);
    EXPECT_FLOAT_EQ(kill->heartWeight, 0.0f);
    EXPECT_EQ(kill->coinGenerator.countMax, 4);
    // The "hat" item has no weight and is dropped with an error. "Gun" is kept although its
    // capital letter makes the kind -1; only the exact "gun" gives 1.
    ASSERT_EQ(kill->lootItemWeights.size(), 2u);
    EXPECT_EQ(kill->lootItemWeights[0].itemKind, -1);
    EXPECT_EQ(kill->lootItemWeights[1].itemKind, 1);
    ASSERT_EQ(kill->powerupWeights.size(), 1u);
    EXPECT_TRUE(HasError("Failed to find tag weight"));
    const KyDropRateData* objective = m_manager.FindDropRateData(1);
    ASSERT_NE(objective, nullptr);
    // The chance of -1 counts as not given, so the list is used this time. Its unreadable "x" is
    // skipped, which moves 20 up to index 1.
    ASSERT_EQ(objective->chances.size(), 2u);
    EXPECT_FLOAT_EQ(objective->chances[1], 20.0f);
    // Looking up -1 finds the entry with the unknown word, so a caller that passes on a failed
    // parse can get a table back.
    const KyDropRateData* unknown = m_manager.FindDropRateData(-1);
    ASSERT_NE(unknown, nullptr);
    EXPECT_TRUE(unknown->chances.empty());
    EXPECT_TRUE(HasError("Failed to find tag event"));
    EXPECT_TRUE(HasError("Trying to add multple drop rates with id 'playerkillsenemy'."));
    EXPECT_EQ(m_manager.GetDropRates().size(), 3u);
    uint32_t hash = 0;
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("dropratedata", hash));
}

TEST_F(KyDropRateDataTest, OverridesKeyedByEventAndIndex)
{
    // The first override has no index and gets 1, so the second, which says 1 outright, is a
    // repeat and is refused. Index 2 is a key of its own.
    Load("<overrides><droprate><event>playerkillsboss</event><lootweight>4</lootweight><rollcount>3</rollcount>"
         "</droprate><droprate><event>playerkillsboss</event><index>1</index></droprate>"
         "<droprate><event>playerkillsboss</event><index>2</index><chance>50</chance></droprate></overrides>");
    const uint32_t id = KyHash::Compute("playerkillsboss");
    const KyDropRateOverrideData* first = m_manager.FindDropRateOverride(id, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->lootWeight, 4.0f);
    // Values an override does not give are -1 and not 0, which keeps "not set" apart from a weight
    // of zero.
    EXPECT_FLOAT_EQ(first->coinWeight, -1.0f);
    EXPECT_FLOAT_EQ(first->chance, -1.0f);
    EXPECT_EQ(first->rollCount, 3);
    ASSERT_NE(m_manager.FindDropRateOverride(id, 2), nullptr);
    EXPECT_FLOAT_EQ(m_manager.FindDropRateOverride(id, 2)->chance, 50.0f);
    EXPECT_EQ(m_manager.GetOverrides().size(), 2u);
    EXPECT_TRUE(HasError("Trying to add multple drop rates with id 'playerkillsboss'."));
}

TEST_F(KyDropRateDataTest, LevelStartTemplatesAreAllKeptInOrder)
{
    Load("<levelstarttemplates><levelstarttemplate><name>start</name><spawns>"
         "<spawn><event>levelstartloot</event><mindistance>64</mindistance><chances><chance>50</chance></chances>"
         "</spawn><spawn><mindistance>1</mindistance></spawn><spawn><event/></spawn></spawns></levelstarttemplate>"
         "<levelstarttemplate><name>start</name></levelstarttemplate><levelstarttemplate/>"
         "</levelstarttemplates>");
    // Both templates named "start" are kept and only the nameless one is dropped.
    ASSERT_EQ(m_manager.GetLevelStartTemplates().size(), 2u);
    // The lookup returns the first of the two, which is the one with a spawn; the second can be
    // reached only through the list.
    const KyLevelStartTemplateData* start = m_manager.FindLevelStartTemplate(KyHash::Compute("start"));
    ASSERT_NE(start, nullptr);
    // Of the three spawns, the one without an event tag and the one with an empty event are
    // dropped.
    ASSERT_EQ(start->spawns.size(), 1u);
    EXPECT_EQ(start->spawns[0].event, 15);
    EXPECT_FLOAT_EQ(start->spawns[0].minDistance, 64.0f);
    EXPECT_TRUE(m_manager.GetLevelStartTemplates()[1].spawns.empty());
    EXPECT_TRUE(HasError("Failed to find tag event"));
    EXPECT_TRUE(HasError("Failed to find tag name"));
}

// The shipped tables give mothership coins rarely: a level's last
// objective now and then (drawn to the players at the extraction), every
// boss; a grunt's kill draws none.
TEST_F(KyDropRateDataTest, TheShippedTablesHoldTheRareMothershipCoins)
{
    // KY_SOURCE_DIR has to be defined by the build as the root of the source tree.
    std::ifstream file(std::string(KY_SOURCE_DIR) + "/data/design/global/droprates.xml");
    ASSERT_TRUE(file.good());
    // Stream buffer iterators copy the file character by character and keep its white space, which
    // formatted reading would skip.
    LoadText(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    // The table has to load without a single logged error, so a repeated event or a missing tag in
    // it fails here.
    EXPECT_EQ(ErrorCount(), 0);
    struct Case
    {
        const char* event;
        float minChance, maxChance;
        bool vacuum;
    };
    // The final objective may be tuned between 20 and 60, but a boss must stay at exactly 100, as
    // both of its bounds are the same.
    for (const Case& c : {Case{"finalobjectivecomplete", 20.0f, 60.0f, true}, Case{"playerkillsboss", 100.0f, 100.0f, false}})
    {
        const KyDropRateData* table = m_manager.FindDropRateData(KyDropRateUtils::ParseDropEvent(c.event));
        ASSERT_NE(table, nullptr) << c.event;
        EXPECT_GE(table->additionalMothershipCoinsChance, c.minChance) << c.event;
        EXPECT_LE(table->additionalMothershipCoinsChance, c.maxChance) << c.event;
        EXPECT_EQ(table->mothershipCoinsCountMin, 1) << c.event;
        EXPECT_EQ(table->mothershipCoinsCountMax, 1) << c.event;
        EXPECT_EQ(table->autoVacuumOnExtract, c.vacuum) << c.event;
        EXPECT_TRUE(table->mothershipCoinEntity.IsEmpty()) << c.event << ": the standard coin";
    }
    for (const char* event : {"playerkillsenemy", "playerkillsenemy_coin"})
    {
        const KyDropRateData* kill = m_manager.FindDropRateData(KyDropRateUtils::ParseDropEvent(event));
        // Either no table or a chance of zero or less will do; the default of -1 for a missing
        // extra passes as well.
        EXPECT_TRUE(kill == nullptr || kill->additionalMothershipCoinsChance <= 0.0f) << event;
    }
}

TEST_F(KyDropRateDataTest, BadFilesAddNothing)
{
    // One good entry is stored first, so the count of 1 after each bad file shows that a failed
    // load neither adds nor clears.
    Load("<metadata><droprate><event>playerkillsenemy</event></droprate></metadata>");
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"<droprates><metadata>", "failed to parse file 'design\\global\\droprates.xml'"},
        {"<rates/>", "failed to find 'droprates' section"},
        {"", "Failed to load file 'design\\global\\droprates.xml'"},
    };
    for (const auto& c : cases)
    {
        LoadText(c.text);
        EXPECT_TRUE(HasError(c.message)) << c.message;
        EXPECT_EQ(m_manager.GetDropRates().size(), 1u);
    }
    KyDropRateDataSerializer::LoadDropRateData(kDropRatesPath, &m_resources, nullptr);
    EXPECT_TRUE(HasError("Missing required manager"));
}
}  // namespace
