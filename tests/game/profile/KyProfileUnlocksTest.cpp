/*
 * Exercises how a profile records unlocks, how missing default items are filled in, and how a new
 * profile gets its starting content, both directly and through the profile manager's load. The
 * fixtures pair a profile with a loot world and a log collector, so a test can check stored
 * unlocks, inventory contents and logged lines together. The build mode is shared by the whole
 * process, so the fixture that changes it also resets it.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/flow/KyGameManager.h"
#include "game/profile/KyGameUserProfileManager.h"
#include "game/profile/KyGameUserProfileDefaultsCreator.h"
#include "game/profile/KyLootTestWorld.h"
#include "game/profile/KyProfileTestSupport.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"

namespace
{
KyPerformanceRewardItem Unlock(int32_t type, const char* id, bool unlock = true)
{
    KyPerformanceRewardItem item;
    item.type = type;
    item.id = id;
    item.unlock = unlock;
    return item;
}

// Works on its own copy of the item and returns it with the inventory's next id, so a caller can
// keep the result and look the item up by that id later.
KyInventoryItem Numbered(KyInventory& inventory, KyInventoryItem item)
{
    item.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
    return item;
}

class KyProfileUnlocksTest : public ::testing::Test
{
protected:
    int32_t CountGunLines() const
    {
        int32_t n = 0;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The count covers the fixture's whole life, not just the latest call.
        for (const KyProfileTestLog::Line& line : m_log.lines)
            n += line.text.rfind("Adding gun unlock for ", 0) == 0 ? 1 : 0;
        return n;
    }

    // Declared first, so it is constructed before the world and destroyed after it, and lines
    // logged while the world is set up are collected too.
    KyProfileTestLog m_log;
    KyLootTestWorld m_world;
    KyGameUserProfile m_profile;
};

TEST_F(KyProfileUnlocksTest, BoostSlotsOpenOneByOneUpToTwo)
{
    EXPECT_TRUE(m_profile.IsBoostSlotLocked(0));
    EXPECT_TRUE(m_profile.IsBoostSlotLocked(1));
    // Indexed by the number of boost unlocks added so far. Row 0 is the starting state checked
    // above, one unlock opens slot 0, two open both, and the third changes nothing.
    const bool expected[4][2] = {{true, true}, {false, true}, {false, false}, {false, false}};
    for (int n = 1; n <= 3; ++n)
    {
        m_profile.AddUnlock(Unlock(kPerformanceRewardSlot, "boost"));
        EXPECT_EQ(m_profile.IsBoostSlotLocked(0), expected[n][0]) << n;
        EXPECT_EQ(m_profile.IsBoostSlotLocked(1), expected[n][1]) << n;
        EXPECT_TRUE(m_profile.IsBoostSlotLocked(2));
    }
    EXPECT_TRUE(m_profile.IsRelicSlotLocked());
    m_profile.AddUnlock(Unlock(kPerformanceRewardSlot, "relic"));
    EXPECT_FALSE(m_profile.IsRelicSlotLocked());
}

TEST_F(KyProfileUnlocksTest, HatBitsComeFromTheArmoryAndInRangeUnlocks)
{
    EXPECT_TRUE(m_profile.GetHatUnlocks().Test(1)) << "left unlocked by the armory";
    KyPerformanceRewardItem far = Unlock(kPerformanceRewardHat, "1000");
    far.numberId = 1000;
    KyPerformanceRewardItem two = Unlock(kPerformanceRewardHat, "2");
    two.numberId = 2;
    m_profile.AddUnlocks({far, two});
    // Hat 1 from the armory and hat 2 from the unlock make two bits. The record numbered 1000 is
    // out of range and sets none.
    EXPECT_EQ(m_profile.GetHatUnlocks().CountSetBits(), 2);
    EXPECT_TRUE(m_profile.GetHatUnlocks().Test(2));
    EXPECT_TRUE(m_profile.HasUnlock(two));
    two.unlock = false;
    EXPECT_FALSE(m_profile.HasUnlock(two)) << "a record that unlocks nothing is never held";
}

TEST_F(KyProfileUnlocksTest, AddUnlocksLogsEveryGunAddUnlockOnlyUnlockingOnes)
{
    m_profile.AddUnlock(Unlock(kPerformanceRewardGun, "popper", false));
    EXPECT_EQ(CountGunLines(), 0);
    m_profile.AddUnlocks({Unlock(kPerformanceRewardGun, "popper", false), Unlock(kPerformanceRewardGun, "duvev_blaster")});
    // AddUnlocks logs a line for each of its two gun records, even the one that unlocks nothing.
    // The single AddUnlock before it logged none, so the total is 0 + 2.
    EXPECT_EQ(CountGunLines(), 2);
    // One record from the first call and two from the second. Neither the repeated "popper" nor a
    // false unlock flag keeps a record out of the list, so being listed does not mean being
    // unlocked.
    EXPECT_EQ(m_profile.GetGunUnlocks().size(), 3u);
    EXPECT_EQ(m_profile.GetUnlocks()[0].idHash, KyHash::Compute("popper")) << "AddUnlock fills the hash";
}

TEST_F(KyProfileUnlocksTest, AFullInventoryMakesRoomForTheDefaultGunOnce)
{
    KyInventory& inventory = m_profile.GetInventory();
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 1);
    ASSERT_TRUE(inventory.AddHat(Numbered(inventory, hat)));
    hat.InitHat(KyInventoryItem::kHat, 2);
    const KyInventoryItem doomed = Numbered(inventory, hat);
    ASSERT_TRUE(inventory.AddHat(doomed));
    // Starts at the current count, so the two hats use up part of the capacity and the boosts fill
    // exactly the rest.
    for (int32_t i = inventory.GetItemCount(); i < KyInventory::GetMaxItemCapacity(); ++i)
    {
        KyInventoryItem boost;
        boost.InitKind(KyInventoryItem::kBoost);
        // Gives each boost a different stat, so no two of them are alike.
        boost.AsBoost()->modifiers[0].stat = static_cast<uint32_t>(i);
        ASSERT_TRUE(inventory.AddBoost(Numbered(inventory, boost)));
    }
    KyGameUserProfileDefaultsCreator::AddDefaultItemsIfNotPresent(&m_profile);
    ASSERT_EQ(inventory.GetGunCount(), 1);
    EXPECT_STREQ(inventory.GetGunItem(0)->AsGun()->name.CStr(), "duvev_blaster");
    // The second hat is what gave way to the gun, while the first hat is still there.
    EXPECT_EQ(inventory.FindItem(doomed.GetUniqueId()), nullptr);
    EXPECT_EQ(inventory.GetHatItem(0)->AsHat()->hatId, 1u);
    EXPECT_TRUE(inventory.HasRelic(KyHash::Compute("default_assault")));
    EXPECT_EQ(inventory.GetPaletteCount(), 1);
    // Unlocks: the default gun, the relic slot and the two "duvev" palettes.
    EXPECT_EQ(m_profile.GetUnlocks().size(), 4u);
    EXPECT_FALSE(m_profile.IsRelicSlotLocked());

    // A second call finds the defaults present, so neither the items nor the unlock records may
    // grow.
    const int32_t items = inventory.GetAllItemCount();
    KyGameUserProfileDefaultsCreator::AddDefaultItemsIfNotPresent(&m_profile);
    EXPECT_EQ(inventory.GetAllItemCount(), items);
    EXPECT_EQ(m_profile.GetUnlocks().size(), 4u);
}

class KyNewProfileTest : public KyProfileUnlocksTest
{
protected:
    // Members are built in declaration order, so m_preferences exists before m_new receives its
    // address and is destroyed after it. Swapping the two declarations would break that.
    KyNewProfileTest() : m_new(nullptr, &m_preferences) {}
    // Runs even when a failed ASSERT leaves the test early, so the build mode does not leak into
    // later tests.
    ~KyNewProfileTest() override { KyGameManager::ResetBuildMode(); }

    KyGamePreferencesManager m_preferences;
    KyGameUserProfile m_new;
};

TEST_F(KyNewProfileTest, ANewProfileGetsItsStartingItemsAndUnlocks)
{
    for (const char* palette : {"duvev.green", "duvev.blue"})
    {
        KyPaletteData data;
        data.id = palette;
        m_world.Armory()->AddPaletteData(data);
    }
    struct Case
    {
        int32_t mode;
        int32_t palettes;
    };
    // Build mode 0 yields two palettes and mode 1 yields four. Both passes use the same profile,
    // so the exact counts also show that initializing again does not pile items onto those of the
    // first pass.
    for (const Case& c : {Case{0, 2}, Case{1, 4}})
    {
        KyGameManager::SetBuildMode(c.mode);
        KyGameUserProfile::InitializeNewProfile(&m_new, 1);
        KyInventory& inventory = m_new.GetInventory();
        EXPECT_EQ(inventory.GetHatCount(), 2) << c.mode;
        ASSERT_EQ(inventory.GetGunCount(), 1);
        EXPECT_STREQ(inventory.GetGunItem(0)->AsGun()->name.CStr(), "duvev_blaster");
        EXPECT_EQ(inventory.GetGunItem(0)->AsGun()->lootTier, KyHash::Compute("t0"));
        EXPECT_EQ(inventory.GetPaletteCount(), c.palettes) << c.mode;
        EXPECT_EQ(inventory.GetBoostCount(), 1);
        EXPECT_FALSE(m_new.IsRelicSlotLocked());
        EXPECT_TRUE(m_new.IsMothershipCoinsEnabled());
        EXPECT_TRUE(m_new.m_uuid.IsValid());
        EXPECT_EQ(m_new.GetEquippedItems().GetGunId(), inventory.GetGunItem(0)->GetUniqueId());
        // The starting gun is already equipped and is not marked new, unlike the starting boost.
        EXPECT_FALSE(inventory.GetGunItem(0)->HasFlag(KyInventoryItem::kFlagNew));
        EXPECT_TRUE(inventory.GetBoostItem(0)->HasFlag(KyInventoryItem::kFlagNew));
    }
    // Without a preferences manager, initialization adds no items at all.
    KyGameUserProfile withoutPreferences;
    KyGameUserProfile::InitializeNewProfile(&withoutPreferences, 1);
    EXPECT_EQ(withoutPreferences.GetInventory().GetAllItemCount(), 0);
}
}  // namespace


namespace
{
TEST(KyNewProfileLoadTest, AUserWithoutASavedProfileStartsWithTheNewProfileItems)
{
    KyLootTestWorld world;
    KyProfileTestOnline online;
    KyProfileTestUsers seats{1};
    KyProfileFakeStorage storage;
    KyGamePreferencesManager preferences;
    KyGameUserProfileManager manager(&seats.m_users, &preferences, &storage);
    // Replaces the seat's profile with one that has preferences, because a new profile gets no
    // items without them. The user must be pointed at the replacement as well, since the old
    // object is deleted here.
    delete seats.m_profiles[0];
    seats.m_profiles[0] = new KyGameUserProfile(nullptr, &preferences);
    seats.m_profiles[0]->SetValid(true);
    seats.User(0)->m_profile = seats.m_profiles[0];

    // The load needs all of these steps in this order: the request, an Update, the fake storage
    // serving, and a second Update that picks up the answer.
    ASSERT_TRUE(manager.RequestLoadProfile(0));
    manager.Update(0.016f);
    storage.Serve();
    manager.Update(0.016f);
    ASSERT_EQ(manager.GetProfileState(0), 0);
    const KyInventory& inventory = seats.m_profiles[0]->GetInventory();
    // Nothing was saved in the storage, so the counts match those of a directly initialized new
    // profile: two hats, one gun, one boost.
    EXPECT_EQ(inventory.GetHatCount(), 2);
    EXPECT_EQ(inventory.GetGunCount(), 1);
    EXPECT_EQ(inventory.GetBoostCount(), 1);
    EXPECT_TRUE(seats.m_profiles[0]->m_uuid.IsValid());
}
}  // namespace
