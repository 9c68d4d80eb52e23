// The inventories, statistics and node-map information inside the profile
// document: what a file or a peer gives back after a save, and how outside
// input is bounded.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

#include "game/data/KyRelicLibrary.h"
#include "game/profile/KyGameUserProfileXMLHandler.h"
#include "tests/game/profile/KyProfileTestSupport.h"

namespace
{
// The caller names just the flags under test, because kSaveKeepTimes is added to whatever it
// passes. A failed save marks the test as failed, but the text is still returned and the test goes
// on.
std::string ItemsXmlSave(KyGameUserProfile& profile, uint32_t flags)
{
    KyStringFixed<0> text;
    EXPECT_TRUE(KyGameUserProfile::SaveToString(text, &profile, 0, flags | KyGameUserProfileXMLHandler::kSaveKeepTimes));
    return text.CStr();
}

// Reads saved text back into the given profile. The ASSERT leaves this helper alone, so after a
// failed load the calling test continues with whatever the profile holds, and the failure message
// carries the whole document.
void ItemsXmlLoad(const std::string& text, KyGameUserProfile& profile)
{
    uint32_t result[2] = {};
    // The size passed counts the terminating zero, hence size() + 1.
    ASSERT_TRUE(KyGameUserProfile::LoadFromBuffer(text.c_str(), int32_t(text.size() + 1), &profile, result)) << text;
}

// Wraps bare inventory markup in the smallest user and profile elements the loader is given here,
// so a test can hand it hand-written items that a save would not produce.
std::string ItemsXmlInventoryDocument(const std::string& inventory)
{
    return "<user version=\"1\"><profile><inventory>" + inventory + "</inventory></profile></user>";
}

// One modifier is filled in, and its float doubles as a name tag: the link checks tell two boosts
// apart by this value, not by their ids.
KyInventoryItem ItemsXmlBoost(float value)
{
    KyInventoryItem boost;
    boost.InitKind(KyInventoryItem::kBoost);
    boost.AsBoost()->modifiers[0].stat = KyProfileTestDesignData::Speed();
    boost.AsBoost()->modifiers[0].SetFloat(value);
    return boost;
}

// A profile with every linked kind: hats 0-1 (hat 1 equipped and awarded),
// gun equipped at level start, palette, two boosts in swapped slots, a relic.
void ItemsXmlFill(KyGameUserProfile& profile)
{
    // After the skipped ids the items are numbered in the order they are added: hats 5 and 6, gun
    // 7, palette 8, boosts 9 and 10. Changing that order, or adding an item, also changes the next
    // id of 11 that the peer test expects.
    KyInventory& inventory = profile.GetInventory();
    for (uint32_t i = 0; i < 5; ++i)
        inventory.NextItemId();  // ids start at 5, so fresh ids differ
    // The item is taken by value and numbered before it goes into the list chosen by the member
    // pointer. The caller's variable keeps its own state and can be initialised again for the next
    // item, while the returned id is what the equipped sets must refer to.
    const auto add = [&](KyInventoryItem item, bool (KyInventory::*addTo)(const KyInventoryItem&)) {
        item.SetUniqueId(int32_t(inventory.NextItemId()));
        EXPECT_TRUE((inventory.*addTo)(item));
        return item.GetUniqueId();
    };
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 7);
    add(hat, &KyInventory::AddHat);
    hat.InitHat(KyInventoryItem::kHat, 8);
    hat.AsHat()->modifiers[0].stat = KyProfileTestDesignData::Ammo();
    hat.AsHat()->modifiers[0].SetInt(3);
    const int32_t hatId = add(hat, &KyInventory::AddHat);
    KyInventoryItem gun;
    gun.InitGun(KyInventoryItem::kGun, "ray");
    const int32_t gunId = add(gun, &KyInventory::AddGun);
    KyInventoryItem palette;
    palette.InitGun(KyInventoryItem::kPalette, "red");
    const int32_t paletteId = add(palette, &KyInventory::AddPalette);
    const int32_t boost0 = add(ItemsXmlBoost(1.5f), &KyInventory::AddBoost);
    const int32_t boost1 = add(ItemsXmlBoost(2.5f), &KyInventory::AddBoost);
    // The current set gets no gun and the level-start set below gets no hat or palette, so a round
    // trip has to carry unset links (-1) as well as set ones.
    profile.GetEquippedItems().SetHatId(hatId);
    profile.GetEquippedItems().SetPaletteId(paletteId);
    // Slot 0 takes the boost added second (2.5) and slot 1 the one added first (1.5). A loader
    // that filled the slots in list order would pass with unswapped boosts, but fails here.
    profile.GetEquippedItems().SetBoostId(0, boost1);
    profile.GetEquippedItems().SetBoostId(1, boost0);
    profile.GetLevelStartEquippedItems().SetGunId(gunId);
    profile.GetLevelStartEquippedItems().SetBoostId(1, boost1);
    profile.AddAwardedItemId(uint32_t(hatId));
}

// Checks the links by what they point at, whatever the ids are.
void ItemsXmlExpectLinks(KyGameUserProfile& profile)
{
    // The checks compare what each link leads to, so one helper serves both a load that keeps ids
    // and a load that hands out new ones. Its ASSERTs return from the helper alone, and the
    // calling test still runs its own checks.
    KyInventory& inventory = profile.GetInventory();
    ASSERT_EQ(inventory.GetHatCount(), 2);
    ASSERT_EQ(inventory.GetBoostCount(), 2);
    const KyInventoryItem* hat = inventory.FindHat(profile.GetEquippedItems().GetHatId());
    ASSERT_NE(hat, nullptr);
    EXPECT_EQ(hat->AsHat()->hatId, 8u);
    EXPECT_EQ(hat->AsHat()->modifiers[0].GetInt(), 3);
    // The awarded list holds an item id too, so it must be translated together with the equipped
    // sets and end on the same hat.
    ASSERT_EQ(profile.GetAwardedItemIds().size(), 1u);
    EXPECT_EQ(profile.GetAwardedItemIds()[0], uint32_t(hat->GetUniqueId()));
    const KyInventoryItem* gun = inventory.FindGun(profile.GetLevelStartEquippedItems().GetGunId());
    ASSERT_NE(gun, nullptr);
    EXPECT_STREQ(gun->AsGun()->name.CStr(), "ray");
    EXPECT_EQ(profile.GetEquippedItems().GetGunId(), -1);
    ASSERT_NE(inventory.FindPalette(profile.GetEquippedItems().GetPaletteId()), nullptr);
    // The values come back swapped as they were equipped: slot 0 holds 2.5 and slot 1 holds 1.5.
    const KyInventoryItem* slot0 = inventory.FindBoost(profile.GetEquippedItems().GetBoostId(0));
    const KyInventoryItem* slot1 = inventory.FindBoost(profile.GetEquippedItems().GetBoostId(1));
    ASSERT_NE(slot0, nullptr);
    ASSERT_NE(slot1, nullptr);
    EXPECT_EQ(slot0->AsBoost()->modifiers[0].GetFloat(), 2.5f);
    EXPECT_EQ(slot1->AsBoost()->modifiers[0].GetFloat(), 1.5f);
    // The level-start set's slot 1 and the current set's slot 0 named the same boost before the
    // save, so both must end on one id, while the empty level-start slot 0 stays -1.
    EXPECT_EQ(profile.GetLevelStartEquippedItems().GetBoostId(1), slot0->GetUniqueId());
    EXPECT_EQ(profile.GetLevelStartEquippedItems().GetBoostId(0), -1);
}
}  // namespace

TEST(ProfileItemsXMLTest, IdsStayWithSaveFlagBit1AndLinksFollowFreshIdsWithout)
{
    KyProfileTestDesignData design;
    KyGameUserProfile source;
    ItemsXmlFill(source);

    // Saving for peers writes the ids themselves, so hat 1 is still 6 after the load and both
    // sides can refer to an item by the same number.
    KyGameUserProfile forPeers;
    ItemsXmlLoad(ItemsXmlSave(source, KyGameUserProfileXMLHandler::kSaveForPeers), forPeers);
    ItemsXmlExpectLinks(forPeers);
    EXPECT_EQ(forPeers.GetInventory().GetHatItem(1)->GetUniqueId(), source.GetInventory().GetHatItem(1)->GetUniqueId());
    EXPECT_EQ(forPeers.GetEquippedItems().GetHatId(), source.GetEquippedItems().GetHatId());
    EXPECT_EQ(forPeers.GetInventory().PeekNextItemId(), 11u);  // above the largest id read, 10

    KyGameUserProfile fromFile;
    const std::string text = ItemsXmlSave(source, 0);
    // Text saved without the peer flag carries no id attribute, so a link has to be stored in
    // another form and resolved again once the items have been read.
    EXPECT_EQ(text.find(" id=\""), std::string::npos);
    ItemsXmlLoad(text, fromFile);
    ItemsXmlExpectLinks(fromFile);
    // The reading profile numbers the items afresh: the hats that were 5 and 6 become 0 and 1. An
    // item's id therefore must not be kept across a save to a file.
    EXPECT_EQ(fromFile.GetInventory().GetHatItem(0)->GetUniqueId(), 0);
    EXPECT_EQ(fromFile.GetInventory().GetHatItem(1)->GetUniqueId(), 1);
}

TEST(ProfileItemsXMLTest, ItemsThatCannotBeUsedAreDroppedAndOlderFormsRead)
{
    KyProfileTestDesignData design;
    KyProfileTestLog log;
    KyGameUserProfile profile;
    // The markup mixes entries that load with entries that must vanish: a hat given as bare text,
    // a hat with four modifiers, a boost whose one stat is unknown, a pickup with an unknown event
    // and a relic without an id. The load as a whole still succeeds, as a bad entry costs just
    // itself.
    ItemsXmlLoad(ItemsXmlInventoryDocument(
                     "<hats><hat>17</hat><hat><id>3</id><modifiers>"
                     "<modifier><stat>speed</stat><value>1</value></modifier>"
                     "<modifier><stat>ammo</stat><value>2</value></modifier>"
                     "<modifier><stat>speed</stat><value>3</value></modifier>"
                     "<modifier><stat>ammo</stat><value>4</value></modifier></modifiers></hat></hats>"
                     "<boosts><boost><modifiers><modifier><stat>jump</stat><value>1</value></modifier></modifiers>"
                     "</boost></boosts>"
                     "<pickupitems><pickupitem><difficulty>2</difficulty><event>levelstartloot</event></pickupitem>"
                     "<pickupitem><perflevel>5</perflevel><event>nosuchevent</event></pickupitem></pickupitems>"
                     "<relics><relic><points>5</points></relic></relics>"),
                 profile);
    KyInventory& inventory = profile.GetInventory();
    ASSERT_EQ(inventory.GetHatCount(), 2);
    EXPECT_EQ(inventory.GetHatItem(0)->AsHat()->hatId, 17u);
    // The bare form has no room for modifiers, so the first one keeps the empty mark 0xFFFFFFFF.
    EXPECT_EQ(inventory.GetHatItem(0)->AsHat()->modifiers[0].stat, 0xFFFFFFFFu);
    const KyHatItemData& hat = *inventory.GetHatItem(1)->AsHat();
    // Three modifiers fit on a hat. The third in the document, speed with 3, lands at index 2, and
    // the fourth, ammo with 4, has no place to go.
    EXPECT_EQ(hat.modifiers[2].GetFloat(), 3.0f);  // the fourth modifier is not kept
    // The boost's one modifier names the unknown stat jump. Without a usable modifier the boost
    // itself is dropped.
    EXPECT_EQ(inventory.GetBoostCount(), 0);
    EXPECT_EQ(inventory.GetRelicCount(), 0);
    // The pickup with the unknown event is gone. The one that stays gives a difficulty of 2 and no
    // perflevel, and reads as perfLevel 3.
    ASSERT_EQ(inventory.GetPickupItemCount(), 1);
    EXPECT_EQ(inventory.GetPickupItem(0)->AsPickupItem()->perfLevel, 3u);
    // The log is searched for the exact line anywhere in it, so other messages from the same load
    // do not disturb the check.
    bool logged = false;
    for (const std::string& line : log.Texts())
        logged = logged || line == "Ignoring unknown stat modifier jump.";
    EXPECT_TRUE(logged);
}

// Heart counts and relic levels come from files and peers: a count makes at
// most as many items as the list holds, a level at most the relic's last one.
TEST(ProfileItemsXMLTest, HeartCountsAndRelicLevelsAreBounded)
{
    // The level limit comes from the relic's entry in the design data, so the library is filled
    // before any document is read. The entry's m_id must be the hash of the same name the document
    // gives in its id element, or the relic would not be found.
    KyProfileTestDesignData design;
    KyRelicData relic;
    relic.m_name = "lamp";
    relic.m_id = KyHash::Compute("lamp");
    // With five tiers the levels run from 0 to 4, which makes 4 the highest level expected below.
    relic.m_tierAmount = 5;
    KyGameDesignData::PeekInstance()->GetRelicLibrary()->SetRelics({relic});
    const struct
    {
        // The count is kept as text so that it goes into the document exactly as a file could hold
        // it. The last row, 4294967295, would be -1 in a signed 32-bit integer, yet it must give a
        // full list of 64 and not an empty one.
        const char* hearts;
        uint32_t points;
        int32_t heartCount;
        uint32_t level;
    } cases[] = {
        {"5", 47, 5, 4},
        {"64", 9, 64, 0},
        {"65", 50, 64, 4},
        {"4294967295", 4294967295u, 64, 4},
    };
    for (const auto& c : cases)
    {
        // A new profile for each case keeps the hearts of one case from being counted in the next.
        KyGameUserProfile profile;
        ItemsXmlLoad(ItemsXmlInventoryDocument(std::string("<heartpickups><count>") + c.hearts +
                                               "</count></heartpickups><heartreservecache><count>" + c.hearts +
                                               "</count></heartreservecache><relics><relic><id>lamp</id><points>" +
                                               std::to_string(c.points) + "</points></relic></relics>"),
                     profile);
        KyInventory& inventory = profile.GetInventory();
        ASSERT_EQ(inventory.GetHeartPickupCount(), c.heartCount) << c.hearts;
        EXPECT_EQ(inventory.GetHeartReserveCount(), c.heartCount) << c.hearts;
        // Each heart made from a count gets an id of its own, one above the heart before it. A
        // count of 65 makes 64 hearts, and the loop then compares 63 neighbouring pairs.
        for (int32_t i = 1; i < c.heartCount; ++i)
            EXPECT_EQ(inventory.GetHeartPickupItem(i)->GetUniqueId(), inventory.GetHeartPickupItem(i - 1)->GetUniqueId() + 1);
        ASSERT_EQ(inventory.GetRelicCount(), 1);
        // The level is bounded but the points are not: 4294967295 points stop at level 4 and are
        // still stored in full.
        EXPECT_EQ(inventory.GetRelicItem(0)->AsRelic()->level, c.level) << c.points;
        EXPECT_EQ(inventory.GetRelicItem(0)->AsRelic()->points, c.points);
    }
}

TEST(ProfileItemsXMLTest, StatisticsRoundTripWithTheirSkipRules)
{
    KyGameUserProfile profile;
    profile.m_currentMissionStats.kills = 12;
    profile.m_currentMissionStats.performanceScore = 1.25;
    profile.m_currentMissionStats.missionUuid.Create();
    profile.m_currentMissionStats.totalLevelTime = 90;
    // This total needs more than 32 bits, so it would come back changed if either the writer or
    // the reader narrowed it.
    profile.m_lifetimeStats.totalCurrency = 123456789012ull;
    // minDeaths is set and minLockboxes is left at its unset value 0xFFFFFFFF, so that the two can
    // be told apart after the load.
    profile.m_lifetimeStats.bestMission.minDeaths = 2;
    // Entry 1 is filled while entry 0 stays at its defaults, so the kills come back in the right
    // place only if the entry's index travels with it.
    profile.m_lifetimeStats.competitiveHistory[1].kills = 7;
    profile.m_lifetimeStats.killsByEnemyGroup[99] = 4;
    profile.m_lifetimeStats.guideBoosts = {5, 6};
    profile.m_lifetimeStats.nonTutorialKills[KyLifetimeStats::kKillMelee] = 3;
    const std::string text = ItemsXmlSave(profile, 0);
    // The invalid objective id is written; the level-start mission record's too.
    EXPECT_NE(text.find("<lsmissionstats>\n            <missionobjid>4294967295</missionobjid>"), std::string::npos) << text;
    EXPECT_NE(text.find("<missionuuid>" + std::string(profile.m_currentMissionStats.missionUuid.ToString().CStr())),
              std::string::npos);
    // A minimum that was never set is left out of the text. The reader's own default then supplies
    // 0xFFFFFFFF again, as the minLockboxes check shows.
    EXPECT_EQ(text.find("<mindeaths>4294967295"), std::string::npos);

    KyGameUserProfile read;
    ItemsXmlLoad(text, read);
    EXPECT_EQ(read.m_currentMissionStats.kills, 12u);
    // 1.25 has an exact binary form, so comparing for equality is sound here as long as the text
    // keeps its digits.
    EXPECT_EQ(read.m_currentMissionStats.performanceScore, 1.25);
    EXPECT_EQ(read.m_currentMissionStats.totalLevelTime, 90);
    EXPECT_TRUE(read.m_currentMissionStats.missionUuid == profile.m_currentMissionStats.missionUuid);
    EXPECT_EQ(read.m_lifetimeStats.totalCurrency, 123456789012ull);
    EXPECT_EQ(read.m_lifetimeStats.bestMission.minDeaths, 2u);
    EXPECT_EQ(read.m_lifetimeStats.bestMission.minLockboxes, 0xFFFFFFFFu);
    EXPECT_EQ(read.m_lifetimeStats.competitiveHistory[1].kills, 7);
    EXPECT_EQ(read.m_lifetimeStats.killsByEnemyGroup.at(99), 4u);
    EXPECT_EQ(read.m_lifetimeStats.guideBoosts, (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(read.m_lifetimeStats.nonTutorialKills[KyLifetimeStats::kKillMelee], 3u);
}

TEST(ProfileItemsXMLTest, ALifetimeListEntryWithoutItsIndexStopsTheRecord)
{
    tinyxml2::XMLDocument document;
    // The middle list holds three entries: index 5, index 0, and one with no index. Reading goes
    // on past the first, stores 1 kill in slot 0 from the second and stops for good at the third,
    // so the enemy groups and guide boosts that follow are not taken.
    document.Parse("<l><rolls>4</rolls><compstathist><compstats><index>5</index><kills>9</kills></compstats>"
                   "<compstats><index>0</index><kills>1</kills></compstats><compstats><kills>2</kills></compstats>"
                   "</compstathist><enemyguidegroups><group><enemy>1</enemy><kills>1</kills></group></enemyguidegroups>"
                   "<guideboosts><boost>3</boost></guideboosts></l>");
    KyLifetimeStats stats;
    // The document says nothing about lockboxes, so the 77 can turn to 0 only if the record is
    // reset before it is filled.
    stats.lockboxes = 77;
    KyGameUserProfileXMLHandler::ParseLifetimeStats(document.RootElement(), stats);
    EXPECT_EQ(stats.lockboxes, 0u);
    EXPECT_EQ(stats.rolls, 4u);
    // The entry without an index has 2 kills; slot 0 still holding 1 shows that it was not taken
    // for index 0.
    EXPECT_EQ(stats.competitiveHistory[0].kills, 1);
    EXPECT_TRUE(stats.killsByEnemyGroup.empty());
    EXPECT_TRUE(stats.guideBoosts.empty());
}

TEST(ProfileItemsXMLTest, ADefaultNodeMapWritesOnlyItsFixedElements)
{
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* element = document.NewElement("nodemap");
    document.InsertEndChild(element);
    ASSERT_TRUE(KyGameUserNodeMapInfo().ToXML(element));
    // Each child is flattened to name=text in document order, so the comparison below checks the
    // order and the repeats as well as the values. An element whose content is other elements
    // shows up with empty text.
    std::vector<std::string> names;
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
        names.push_back(std::string(child->Name()) + "=" + (child->GetText() ? child->GetText() : ""));
    std::vector<std::string> expected = {"bossseqseed=0", "progrulestatechanges=", "cinematic=0", "deadminiboss=-1",
                                         "valalg=0"};
    for (int32_t i = 0; i < 8; ++i)
        expected.push_back("visited=0");
    // 65280 is 0xFF00: a path row is packed with the column in the high byte and the span in the
    // low byte, as the next test traces with other values.
    expected.insert(expected.end(), {"path=65280", "nodemapmodifiers=", "shopstates=", "activemissionboosts=",
                                     "prevcompobj="});
    EXPECT_EQ(names, expected);
    // The list above shows this element as empty because GetText does not see its child elements,
    // so they are counted and checked here.
    const tinyxml2::XMLElement* changes = element->FirstChildElement("progrulestatechanges");
    int32_t changeChildren = 0;
    for (const tinyxml2::XMLElement* child = changes->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement(), ++changeChildren)
        EXPECT_STREQ(child->GetText(), "0");
    EXPECT_EQ(changeChildren, 3);
}

TEST(ProfileItemsXMLTest, NodeMapValuesTravelThroughTheirStoredForms)
{
    // The stored number is one less than the field: 0 is written as -1, 1 as 0 and 5 as 4. A field
    // of -1 writes no element at all, and a reader that finds none is left at -1.
    const struct
    {
        int32_t genDiff;
        const char* written;
        int32_t read;
    } diffs[] = {{0, "-1", 0}, {1, "0", 1}, {5, "4", 5}, {-1, nullptr, -1}};
    for (const auto& c : diffs)
    {
        KyGameUserNodeMapInfo info;
        info.m_genDiff = c.genDiff;
        tinyxml2::XMLDocument document;
        tinyxml2::XMLElement* element = document.NewElement("nodemap");
        document.InsertEndChild(element);
        ASSERT_TRUE(info.ToXML(element));
        const tinyxml2::XMLElement* diff = element->FirstChildElement("gendiff");
        EXPECT_EQ(diff != nullptr, c.written != nullptr) << c.genDiff;
        if (diff != nullptr)
        {
            EXPECT_STREQ(diff->GetText(), c.written);
        }
        // Reading into a new object makes sure that the value comes from the element or from the
        // defaults, not from the object that was saved.
        KyGameUserNodeMapInfo read;
        read.FromXML(element);
        EXPECT_EQ(read.m_genDiff, c.read) << c.genDiff;
    }

    tinyxml2::XMLDocument document;
    document.Parse("<nodemap><nodemapwidth>4</nodemapwidth><nodemapheight>2</nodemapheight>"
                   "<path>770</path><path>1279</path><path>1</path><path>2</path>"
                   "<flagloc><owner>AAECAwQFBgcICQoLDA0O</owner><user>300</user><pos>-4</pos></flagloc>"
                   "<genmissions>-1</genmissions></nodemap>");
    KyGameUserNodeMapInfo info;
    info.FromXML(document.RootElement());
    // A height of 2 gives three path rows, so the fourth path element is ignored.
    ASSERT_EQ(info.GetPathRowCount(), 3);
    int32_t column = 0, span = 0;
    info.GetPathRow(0, column, span);
    // 770 is 0x0302, column 3 and span 2. 1279 is 0x04FF, column 4 and a low byte of 255 that
    // reads as the signed value -1.
    EXPECT_EQ(column, 3);
    EXPECT_EQ(span, 2);
    info.GetPathRow(1, column, span);
    EXPECT_EQ(column, 4);
    EXPECT_EQ(span, -1);
    int32_t user = 0, pos = 0;
    KyUuid owner;
    ASSERT_TRUE(info.GetFlagLocation(0, user, pos, owner));
    // Values outside the range are pulled to its nearest end: user 300 becomes 127 and position -4
    // becomes 0. The flag is kept even though its owner is not usable.
    EXPECT_EQ(user, 127);
    EXPECT_EQ(pos, 0);
    EXPECT_FALSE(owner.IsValid());  // 15 bytes
    EXPECT_EQ(info.m_genMissions, -1);
    EXPECT_EQ(info.m_bossMissionInfo.bossMissions, -1);

    // A grid larger than the visited set is not taken: the path stays one row.
    document.Parse("<nodemap><nodemapwidth>1000</nodemapwidth><nodemapheight>2000000000</nodemapheight></nodemap>");
    // Parsing again frees the earlier elements, so nothing may hold on to the first nodemap
    // element here. The width times the height is 2,000,000,000,000, which does not fit in 32
    // bits, so a size check done in that width could wrap and let the grid through.
    KyGameUserNodeMapInfo huge;
    huge.FromXML(document.RootElement());
    EXPECT_EQ(huge.GetHeight(), 0);
    EXPECT_EQ(huge.GetPathRowCount(), 1);
}
