/*
 * Checks the coin shop settings read from XML: purchase items with their effects, the v3 items,
 * pools and slots, and the custom rewards. Small helpers build the XML pieces, the fixture loads
 * them into one settings object, and the tests read it back by index or by id hash. Dropped
 * entries, cut names and missing values are compared with the stored result and with the log. A
 * failed load leaves the earlier settings as they were. The last test stands apart and follows
 * localization ids back to their keys.
 */
#include "game/data/KyMothershipCoinSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/core/KyHash.h"
#include "game/data/KyDesignDataTestSupport.h"
#include "game/data/KyLocalizationStringIds.h"

namespace
{
constexpr const char* kCoinsPath = "design\\global\\mothershipcoins.xml";

// Uses a display name that exists as a localization key, so these items get a valid name id. The
// id can be empty or repeated on purpose.
std::string Item(const std::string& id, const std::string& more = "")
{
    return "<purchaseitem><displayname>ui_coinshop_weapons</displayname><id>" + id + "</id>" + more + "</purchaseitem>";
}

std::string Effect(const std::string& type, const std::string& params)
{
    return "<effect><type>" + type + "</type>" + params + "</effect>";
}

// Type and value are attributes here, while an effect's own type is a child tag.
std::string Param(const std::string& type, const std::string& value)
{
    return "<param type=\"" + type + "\" value=\"" + value + "\"/>";
}

class KyMothershipCoinSettingsTest : public KyDesignDataTest
{
protected:
    bool LoadText(const std::string& text)
    {
        WriteFile("design/global/mothershipcoins.xml", text);
        return KyMothershipCoinSettingsSerializer::Load(kCoinsPath, &m_resources, &m_settings);
    }
    bool Load(const std::string& body) { return LoadText("<mothershipcoins>" + body + "</mothershipcoins>"); }
    // Builds the expected text from the id's hash. With eight hex digits it has 52 characters, so
    // it fits the buffer with its terminator.
    std::string IdMessage(const char* id) const
    {
        char text[64];
        std::snprintf(text, sizeof(text), "Id 0x%x is used in more than one purchase item", KyHash::Compute(id));
        return text;
    }

    KyMothershipCoinSettings m_settings;
};

TEST_F(KyMothershipCoinSettingsTest, NewSettingsAndLookups)
{
    EXPECT_EQ(m_settings.m_rewardInterval, 3u);
    EXPECT_EQ(m_settings.GetPurchaseItemCount(), 0u);
    // 0xFFFFFFFF stands for no result, both for a slot index out of range and for an item that is
    // not found.
    EXPECT_EQ(m_settings.GetSlot(0), 0xFFFFFFFFu);
    // Entries with a missing or empty id or text are skipped: one of three pools and two of three
    // slots remain.
    ASSERT_TRUE(Load("<purchaseitems>" + Item("a") + Item("b", "<cost>7</cost><alwaysavailable>1</alwaysavailable>") +
                     "</purchaseitems><purchaseitemsv3><purchaseitemv3><id>v</id><cost>9</cost></purchaseitemv3>"
                     "</purchaseitemsv3><poolsv3><poolv3><id>p</id><entries><entry/><entry><weight>4</weight>"
                     "<id>v</id></entry></entries></poolv3><poolv3/><poolv3><id/></poolv3></poolsv3>"
                     "<slotsv3><slotv3>p</slotv3><slotv3/><slotv3>nowhere</slotv3></slotsv3>"));
    EXPECT_EQ(m_settings.FindPurchaseItemIndex(KyHash::Compute("b")), 1u);
    EXPECT_EQ(m_settings.FindPurchaseItemIndex(KyHash::Compute("c")), 0xFFFFFFFFu);
    const KyMothershipPurchaseItem* b = m_settings.GetPurchaseItem(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->cost, 7u);
    EXPECT_TRUE(b->alwaysAvailable);
    EXPECT_STREQ(b->idName.CStr(), "b");
    EXPECT_EQ(b->displayName, KyLocalizationUtils::FindStringId("ui_coinshop_weapons"));
    // The comparison above would also hold if both lookups had failed in the same way, so this
    // makes sure that the id is a real one.
    EXPECT_GE(b->displayName, 0);
    EXPECT_EQ(m_settings.GetPurchaseItem(2), nullptr);
    ASSERT_NE(m_settings.FindPurchaseItemV3(KyHash::Compute("v")), nullptr);
    const KyMothershipCoinPool* pool = m_settings.FindPool(KyHash::Compute("p"));
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(pool->entries.size(), 2u);
    // An empty pool entry is kept with weight 1 and the id value for none, so users of a pool must
    // expect entries without an item.
    EXPECT_EQ(pool->entries[0].weight, 1u);
    EXPECT_EQ(pool->entries[0].id, 0xFFFFFFFFu);
    EXPECT_EQ(pool->entries[1].id, KyHash::Compute("v"));
    EXPECT_EQ(m_settings.m_pools.size(), 1u);
    ASSERT_EQ(m_settings.GetSlotCount(), 2u);
    // The skipped empty slot takes no index, so nowhere moves up to 1. A slot is stored even
    // though no pool has its id.
    EXPECT_EQ(m_settings.GetSlot(1), KyHash::Compute("nowhere"));
    // No rewards section: the interval is 3 again and there are no custom rewards.
    EXPECT_EQ(m_settings.m_rewardInterval, 3u);
    // The v3 item reads no cost and has no loc string for its missing display name.
    EXPECT_TRUE(HasError("Failed to get loc string for "));
    uint32_t hash = 0;
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("mothershipcoinsettings", hash));
}

TEST_F(KyMothershipCoinSettingsTest, EffectsAndTheirParameters)
{
    // Thirty characters, more than the 23 that string0 can hold.
    const std::string longText(30, 'x');
    ASSERT_TRUE(Load(
        "<purchaseitems>" +
        Item("e", "<effects>" + Effect("addcurrency", Param("amount", "250")) +
                      Effect("nodemapmodifier",
                             Param("modifierid", "fog") + Param("param0", "-2") + Param("string0", longText)) +
                      Effect("unlockweapon", Param("set0", "pistols_and_more") + Param("set0maxperflevel", "10") +
                                                 Param("set1", "rifles") + Param("set1maxperflevel", "10") +
                                                 Param("set3", "cannons")) +
                      Effect("unlockweapon", Param("set1", "zero") + Param("set1maxperflevel", "0")) +
                      Effect("other", Param("amount", "5")) + "<effect><text>notype</text></effect>" + "</effects>") +
        "</purchaseitems>"));
    // Refers into the settings object, so no further load may happen while it is in use. Five of
    // the six effects are kept; the one without a type is dropped.
    const std::vector<KyMothershipPurchaseEffect>& effects = m_settings.GetPurchaseItem(0)->effects;
    ASSERT_EQ(effects.size(), 5u);
    EXPECT_EQ(effects[0].amount, 250u);
    EXPECT_EQ(effects[1].modifierId, KyHash::Compute("fog"));
    // An id parameter that is not given reads as 0xFFFFFFFF, not as 0.
    EXPECT_EQ(effects[1].ruleId, 0xFFFFFFFFu);
    EXPECT_EQ(effects[1].param0, -2);
    // The stored text is cut to the first 23 characters, while the error quotes it in full.
    EXPECT_EQ(std::string(effects[1].string0), longText.substr(0, 23));
    EXPECT_TRUE(HasError("node map modifier string0 is too long (" + longText + ", max is 23 characters)"));
    // Set names are cut as well, here from 16 characters to 11.
    EXPECT_STREQ(effects[2].sets[0].name, "pistols_and");
    EXPECT_EQ(effects[2].sets[0].threshold, 10u);
    EXPECT_EQ(effects[2].sets[1].threshold, 10u);
    EXPECT_STREQ(effects[2].sets[2].name, "");
    // A set with a name but no maximum gets the largest signed 32-bit value, so it has practically
    // no upper limit.
    EXPECT_EQ(effects[2].sets[3].threshold, 0x7FFFFFFFu);
    // Thresholds must rise strictly from set to set, so 10 after 10 is reported. The values are
    // stored all the same.
    EXPECT_TRUE(HasError("Unlock weapon data needs the sets to be sorted by threshold. Set 1 threshold=10 and set 0 "
                         "threshold=10, which is invalid"));
    // Set 0 is not given in this effect and has threshold 0, so an explicit 0 in set 1 does not
    // rise above it.
    EXPECT_TRUE(HasError("Unlock weapon data needs the sets to be sorted by threshold. Set 1 threshold=0 and set 0 "
                         "threshold=0, which is invalid"));
    EXPECT_STREQ(effects[3].sets[1].name, "zero");
    // An effect of another type is kept, but its parameters are not read: the amount stays 0 and
    // not 5.
    EXPECT_EQ(effects[4].amount, 0u);
    EXPECT_TRUE(HasError("Failed to find tag type"));
}

TEST_F(KyMothershipCoinSettingsTest, RewardsSortedAndDuplicateIdsReported)
{
    // Three rewards are kept and sorted by count, from 10, 5, 0 to 0, 5, 10. The type boostslot is
    // not accepted, x is no number and the last reward has no count.
    ASSERT_TRUE(Load("<purchaseitems>" + Item("same") + Item("same") + Item("same") + Item("other") +
                     "</purchaseitems><rewards><rewardinterval>6</rewardinterval><customrewards>"
                     "<customreward><count>10</count><type>2ndboostslot</type></customreward>"
                     "<customreward><count>5</count><type>2ndboostslot</type></customreward>"
                     "<customreward><count>0</count><type>2ndboostslot</type></customreward>"
                     "<customreward><count>3</count><type>boostslot</type></customreward>"
                     "<customreward><count>x</count><type>2ndboostslot</type></customreward>"
                     "<customreward><type>2ndboostslot</type></customreward></customrewards></rewards>"));
    // Items that share an id are reported but not removed, so all four stay in the list.
    EXPECT_EQ(m_settings.GetPurchaseItemCount(), 4u);
    int idMessages = 0;
    // Counts the lines itself because HasError only tells whether a message is there. Three equal
    // ids give three messages, which is both one per item and one per pair, so this number does
    // not tell the two apart.
    for (const auto& line : m_log.m_lines)
        idMessages += line.text == IdMessage("same") ? 1 : 0;
    EXPECT_EQ(idMessages, 3);
    EXPECT_EQ(m_settings.m_rewardInterval, 6u);
    ASSERT_EQ(m_settings.m_customRewards.size(), 3u);
    EXPECT_EQ(m_settings.m_customRewards[0].count, 0u);
    EXPECT_EQ(m_settings.m_customRewards[1].count, 5u);
    EXPECT_EQ(m_settings.m_customRewards[2].count, 10u);
    EXPECT_EQ(m_settings.m_customRewards[2].type, KyMothershipCoinCustomReward::kSecondBoostSlot);
    // A count of 0 is logged as invalid, yet the reward stays and sorts to the front.
    EXPECT_TRUE(HasError("Invalid custom reward count 0"));
    EXPECT_TRUE(HasError("Reward generation method must be specified for mothership coin custom reward"));
    EXPECT_TRUE(HasError("Failed to find tag count"));
}

TEST_F(KyMothershipCoinSettingsTest, FailedLoadsKeepThePreviousSettings)
{
    // Loaded once, before all the bad files, because each of them must leave these values in place
    // for the next.
    ASSERT_TRUE(Load("<purchaseitems>" + Item("keep") +
                     "</purchaseitems><slotsv3><slotv3>s</slotv3></slotsv3>"
                     "<rewards><rewardinterval>9</rewardinterval></rewards>"));
    const std::string path = kCoinsPath;
    // The last two cases are well-formed, but none of the items in their section has a usable id.
    // That fails the whole load, for the plain items and for the v3 items alike.
    ExpectBadFiles(
        {{"", "Failed to load mothership coin settings file " + path + "."},
         {"<mothershipcoins><purchaseitems>", "Failed to parse XML document for " + path + "."},
         {"<coins/>", "Failed to find mothershipcoins node in " + path + "."},
         {"<mothershipcoins><purchaseitems><purchaseitem><cost>1</cost></purchaseitem><purchaseitem><id/>"
          "</purchaseitem></purchaseitems></mothershipcoins>",
          "Failed to find tag id"},
         {"<mothershipcoins><purchaseitemsv3><purchaseitemv3/></purchaseitemsv3></mothershipcoins>",
          "Failed to find tag id"}},
        [&](const std::string& text) { EXPECT_FALSE(LoadText(text)); },
        [&] {
            EXPECT_EQ(m_settings.FindPurchaseItemIndex(KyHash::Compute("keep")), 0u);
            EXPECT_EQ(m_settings.GetSlotCount(), 1u);
            EXPECT_EQ(m_settings.m_rewardInterval, 9u);
        });
    // A section without items is no failure: the list becomes empty.
    ASSERT_TRUE(Load("<purchaseitems/>"));
    EXPECT_EQ(m_settings.GetPurchaseItemCount(), 0u);
    // Without a resource manager or a target object the load returns false.
    EXPECT_FALSE(KyMothershipCoinSettingsSerializer::Load(kCoinsPath, nullptr, &m_settings));
    EXPECT_FALSE(KyMothershipCoinSettingsSerializer::Load(kCoinsPath, &m_resources, nullptr));
}
}  // namespace

// A purchase item's name id leads back to its key, also for the design
// files' keys numbered after the string-id table (the licence cards show
// their text through the key).
TEST(KyLocalizationStringIdsTest, AnIdLeadsBackToItsKey)
{
    for (const char* key : {"ui_coinshop_lunchmoney", "ui_coinshop_boostslot", "ksiResume"})
    {
        const int32_t id = KyLocalizationUtils::FindStringId(key);
        // Stops the test on an unknown key, since the way back from a negative id would give null
        // and hide the real cause.
        ASSERT_GE(id, 0) << key;
        EXPECT_STREQ(KyLocalizationUtils::GetStringIdKey(id), key);
    }
    // Ids outside the known range, below zero or as high as 1048576, give null, so callers must
    // check before using the key.
    EXPECT_EQ(KyLocalizationUtils::GetStringIdKey(-1), nullptr);
    EXPECT_EQ(KyLocalizationUtils::GetStringIdKey(1 << 20), nullptr);
}
