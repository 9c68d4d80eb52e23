/*
 * Checks how a player's equipped items turn into stat modifiers, and how those modifiers set the
 * heart cap that decides where hearts are kept. Modifiers are first added into a list with one
 * entry per stat, then collected from the equipped hat, boosts and relic. The summed heart cap
 * change and the difficulty settings then move hearts between the playable list and a reserve, in
 * both the profile's own inventory and the one for items collected in the level. The tests work on
 * a small test world whose settings they change before calling the functions.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "game/profile/KyEconomyTestWorld.h"

namespace
{
using namespace KyGameUserProfileUtils;

class KyLoadoutHeartsTest : public ::testing::Test
{
protected:
    KyEconomyTestWorld m_world;

    KyGameUserProfile& Profile() { return m_world.Profile(); }
    // A hat and a boost carrying one pair each, both equipped.
    void EquipHatAndBoost(const KyStatModifier& hatPair, const KyStatModifier& boostPair)
    {
        KyInventoryItem hat;
        hat.InitHat(KyInventoryItem::kHat, 1);
        hat.AsHat()->modifiers[0] = hatPair;
        KyInventoryItem boost;
        boost.InitKind(KyInventoryItem::kBoost);
        boost.AsBoost()->modifiers[0] = boostPair;
        KyInventory& inventory = Profile().GetInventory();
        Profile().GetEquippedItems().SetHatId(KyEconomyTestWorld::Add(inventory, hat));
        Profile().GetEquippedItems().SetBoostId(0, KyEconomyTestWorld::Add(inventory, boost));
    }
};

TEST_F(KyLoadoutHeartsTest, PairsOfOneStatAddUpAndUnknownStatsStayOut)
{
    // The two quarters merge into one entry of 0.5 and the unknown stat makes no entry. The heart
    // cap entry becomes 3 times 2, less 1, which is 5.
    StatModifierList list;
    AddStatModifier(KyEconomyTestWorld::Pair("deltadamage", 0.25f), list);
    AddStatModifier(KyEconomyTestWorld::Pair("deltadamage", 0.25f), list);
    AddStatModifier(KyEconomyTestWorld::Pair("nosuchstat", 1.0f), list);
    AddScaledStatModifier(KyEconomyTestWorld::IntPair("deltaheartcap", 3), 2.0f, list);
    SubtractStatModifier(KyEconomyTestWorld::IntPair("deltaheartcap", 1), list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FLOAT_EQ(list[0].GetFloat(), 0.5f);
    EXPECT_EQ(list[1].GetInt(), 5);
}

TEST_F(KyLoadoutHeartsTest, MergingInTenthsRoundsEachPairBeforeAdding)
{
    // With tenths asked for, each 0.14 is rounded to 0.1 before adding, which gives 0.2. Rounding
    // the sum of 0.28 instead would give 0.3, so the value tells the two orders apart. The list
    // passed in is both the input and the result.
    const KyStatModifier pair = KyEconomyTestWorld::Pair("deltadamage", 0.14f);
    StatModifierList tenths{pair, pair};
    MergeLoadoutStatModifiers(&m_world.Users(), 0, nullptr, nullptr, false, false, true, 0, false, tenths);
    ASSERT_EQ(tenths.size(), 1u);
    EXPECT_FLOAT_EQ(tenths[0].GetFloat(), 0.2f);
    StatModifierList exact{pair, pair};
    MergeLoadoutStatModifiers(&m_world.Users(), 0, nullptr, nullptr, false, false, false, 0, false, exact);
    EXPECT_FLOAT_EQ(exact[0].GetFloat(), 0.28f);
}

TEST_F(KyLoadoutHeartsTest, LoadoutPairsComeFirstAndRelicsOnlyWhenAsked)
{
    EquipHatAndBoost(KyEconomyTestWorld::Pair("speed", 1.0f), KyEconomyTestWorld::Pair("armor", 2.0f));
    KyInventoryItem relic;
    relic.InitRelic(KyInventoryItem::kRelic, KyHash::Compute("doomed"));
    Profile().GetEquippedItems().SetRelicId(KyEconomyTestWorld::Add(Profile().GetInventory(), relic));
    StatModifierList out;
    CollectLoadoutStatModifiers(&m_world.Users(), 0, nullptr, nullptr, false, false, 0, false, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].stat, KyHash::Compute("speed"));
    EXPECT_EQ(out[1].stat, KyHash::Compute("armor"));
    // The same list is used for each call without being cleared. Its size goes from 2 to 3 to 1,
    // so each call replaces the earlier contents rather than adding to them.
    CollectLoadoutStatModifiers(&m_world.Users(), 0, nullptr, nullptr, true, false, 0, false, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2].stat, KyHash::Compute("nolives"));
    // Asking for kind 3 leaves just the boost's pair, even though relics are allowed in this call.
    CollectLoadoutStatModifiersOfKind(&m_world.Users(), 0, nullptr, nullptr, 3, true, false, 0, false, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].stat, KyHash::Compute("armor"));
}

// The statistics a loadout gives no advantage in: a positive pair takes its
// statistic off the list, a negative one leaves it there.
TEST_F(KyLoadoutHeartsTest, ModifiedStatsLeaveOutWhatTheLoadoutImproves)
{
    EquipHatAndBoost(KyEconomyTestWorld::Pair("deltadamage", 0.25f), KyEconomyTestWorld::IntPair("deltaheartcap", -1));
    std::vector<uint32_t> out;
    GetLoadoutModifiedStats(Profile().GetEquippedItems(), Profile().GetInventory(), 0, -1, out);
    // The count must be exactly 1, so a stat listed twice fails as surely as a missing one.
    auto has = [&](const char* stat) { return std::count(out.begin(), out.end(), KyHash::Compute(stat)) == 1; };
    EXPECT_FALSE(has("deltadamage"));
    EXPECT_TRUE(has("deltaheartcap"));
    EXPECT_TRUE(has("nolives"));

    // A hat is no gun; a user index without a user has no gun either.
    const KyInventoryItem* hat = FindEquippedHat(Profile());
    ASSERT_NE(hat, nullptr);
    // A leftover value is put in the list first to show that a call returning false still empties
    // it. Callers cannot keep earlier results in the same vector.
    out.push_back(1);
    EXPECT_FALSE(GetItemGunModifierStats(hat, false, out));
    EXPECT_TRUE(out.empty());
    out.push_back(1);
    EXPECT_FALSE(GetEquippedGunModifierStatsOfUser(&m_world.Users(), 3, out));
    EXPECT_TRUE(out.empty());
}

TEST_F(KyLoadoutHeartsTest, HeartCapFollowsNegativeDeltasOnly)
{
    struct Case
    {
        int32_t hat;
        int32_t boost;
        int32_t cap;
        int32_t expected;
    };
    // The hat and boost changes are summed before the sign is looked at: -1 and 2 make +1, so the
    // cap stays 3, not 2. A total of -5 stops at 0 instead of going below, and +4 does not raise
    // the cap.
    const Case cases[] = {{-1, 2, 3, 3}, {-5, 0, 3, 0}, {-1, 0, 3, 2}, {4, 0, 3, 3}};
    for (const Case& c : cases)
    {
        // A world of its own for each case keeps the items equipped in one case out of the next.
        KyEconomyTestWorld world;
        world.Settings().m_difficulty[1].m_heartCap = c.cap;
        KyInventoryItem hat;
        hat.InitHat(KyInventoryItem::kHat, 1);
        hat.AsHat()->modifiers[0] = KyEconomyTestWorld::IntPair("deltaheartcap", c.hat);
        KyInventoryItem boost;
        boost.InitKind(KyInventoryItem::kBoost);
        // The boost uses its second modifier and the second boost slot, so a sum that looked only
        // at the first of either would miss it.
        boost.AsBoost()->modifiers[1] = KyEconomyTestWorld::IntPair("deltaheartcap", c.boost);
        KyGameUserProfile& profile = world.Profile();
        profile.GetEquippedItems().SetHatId(KyEconomyTestWorld::Add(profile.GetInventory(), hat));
        profile.GetEquippedItems().SetBoostId(1, KyEconomyTestWorld::Add(profile.GetInventory(), boost));
        EXPECT_EQ(GetEquippedHeartCapDelta(profile), c.hat + c.boost);
        EXPECT_EQ(GetHeartCapFromProfile(profile), c.expected) << c.hat << " " << c.boost;
        EXPECT_EQ(GetHeartCap(profile), c.expected);
    }
}

TEST_F(KyLoadoutHeartsTest, NoLivesRelicEmptiesTheCapOutsideALevel)
{
    KyInventoryItem relic;
    relic.InitRelic(KyInventoryItem::kRelic, KyHash::Compute("doomed"));
    // The cap is read once before the relic is equipped, which shows that the 0 below comes from
    // the relic and not from the settings.
    EXPECT_EQ(GetHeartCap(Profile()), 3);
    Profile().GetEquippedItems().SetRelicId(KyEconomyTestWorld::Add(Profile().GetInventory(), relic));
    EXPECT_TRUE(HasEquippedNoLivesRelic(Profile()));
    EXPECT_EQ(GetHeartCap(Profile()), 0);
    // With the relic only the level's own hearts count.
    KyEconomyTestWorld::AddHearts(Profile().GetInventory(), 2);
    KyEconomyTestWorld::AddHearts(Profile().GetCollectedItemInventory(), 1);
    // Of the three hearts, the two in the profile's own inventory are left out and the collected
    // one is counted.
    EXPECT_EQ(GetNumHeartItems(Profile()), 1);
}

TEST_F(KyLoadoutHeartsTest, LoweringTheCapParksCollectedHeartsFirstAndRaisingItBringsThemBack)
{
    // Two own hearts and one collected heart fill the cap of 3. The arguments are the old and the
    // new change to the cap, so going from 0 to -1 leaves one heart too many. It moves to the
    // reserve of the inventory it came from, and going from -1 back to 0 returns it.
    KyEconomyTestWorld::AddHearts(Profile().GetInventory(), 2);
    KyEconomyTestWorld::AddHearts(Profile().GetCollectedItemInventory(), 1);
    ApplyHeartCapChange(0, -1, Profile());
    EXPECT_EQ(Profile().GetCollectedItemInventory().GetHeartPickupCount(), 0);
    EXPECT_EQ(Profile().GetCollectedItemInventory().GetHeartReserveCount(), 1);
    EXPECT_EQ(Profile().GetInventory().GetHeartPickupCount(), 2);
    ApplyHeartCapChange(-1, 0, Profile());
    EXPECT_EQ(Profile().GetCollectedItemInventory().GetHeartPickupCount(), 1);
    EXPECT_EQ(Profile().GetCollectedItemInventory().GetHeartReserveCount(), 0);
}

TEST_F(KyLoadoutHeartsTest, HeartMovesStopAtTheListLimit)
{
    KyInventory& inventory = Profile().GetInventory();
    // The list is already full, five hearts wait in the reserve, and the cap of 200 leaves plenty
    // of room. The list's own limit is then all that can stop the move, and the five must stay in
    // the reserve instead of being lost.
    KyEconomyTestWorld::AddHearts(inventory, KyInventory::kMaxHeartPickups);
    for (int32_t i = 0; i < 5; ++i)
        inventory.AddHeartReserve(KyEconomyTestWorld::Heart());
    m_world.Settings().m_difficulty[1].m_heartCap = 200;
    ApplyHeartCapChange(-10, 10, Profile());
    EXPECT_EQ(inventory.GetHeartPickupCount(), KyInventory::kMaxHeartPickups);
    EXPECT_EQ(inventory.GetHeartReserveCount(), 5);
}

TEST_F(KyLoadoutHeartsTest, MissionStartHeartsSplitBetweenListAndReserve)
{
    m_world.Settings().m_difficulty[1].m_heartCap = 2;
    m_world.Settings().m_difficulty[1].m_initialHearts = 3;
    KyEconomyTestWorld::AddHearts(Profile().GetCollectedItemInventory(), 4);
    // Three starting hearts against a cap of 2 give two in the list and one in the reserve. The
    // four collected hearts are removed and do not count towards the new mission.
    ResetHeartsForMission(Profile());
    EXPECT_EQ(Profile().GetInventory().GetHeartPickupCount(), 2);
    EXPECT_EQ(Profile().GetInventory().GetHeartReserveCount(), 1);
    EXPECT_EQ(Profile().GetCollectedItemInventory().GetHeartPickupCount(), 0);
    Profile().SetDifficultyCategory(7);
    // The reset replaces the earlier hearts: under category 7 the list ends empty, although it
    // held two before.
    ResetHeartsForMission(Profile());
    EXPECT_EQ(Profile().GetInventory().GetHeartPickupCount(), 0);
}

// A machine joining a level in play: its users new to the host's mission get
// their difficulty's hearts (none on the hardest), a user already on that
// mission and the other machines' users keep theirs.
TEST(KyJoinedLevelHeartsTest, OnlyLocalUsersNewToTheHostsMissionStartWithTheirDifficultysHearts)
{
    KyEconomyTestWorld world(3);
    world.Settings().m_difficulty[2].m_heartCap = 3;
    world.Settings().m_difficulty[2].m_initialHearts = 0;
    KyUuid hostMission;
    hostMission.Create();
    // Each user starts with three hearts, so a 0 afterwards shows who was reset. User 1 is then
    // put on the host's mission and user 2 is made non-local, which gives each of them one reason
    // to be left alone.
    for (int32_t i = 0; i < 3; ++i)
    {
        world.Profile(i).SetDifficultyCategory(2);
        KyEconomyTestWorld::AddHearts(world.Profile(i).GetInventory(), 3);
    }
    world.Profile(1).m_currentMissionStats.missionUuid = hostMission;
    world.Users().GetActiveGameUser(2)->m_local = false;
    SetJoinedLevelHeartsForLocalUsers(&world.Users(), hostMission);
    EXPECT_EQ(world.Profile(0).GetInventory().GetHeartPickupCount(), 0);
    EXPECT_EQ(world.Profile(1).GetInventory().GetHeartPickupCount(), 3);
    EXPECT_EQ(world.Profile(2).GetInventory().GetHeartPickupCount(), 3);
    // User 0 is still treated as new to the mission, so the first call did not record the host's
    // mission in its statistics. Calling again therefore sets its hearts once more, now to the
    // three of difficulty 1.
    world.Profile(0).SetDifficultyCategory(1);
    SetJoinedLevelHeartsForLocalUsers(&world.Users(), hostMission);
    EXPECT_EQ(world.Profile(0).GetInventory().GetHeartPickupCount(), 3);
}
}  // namespace
