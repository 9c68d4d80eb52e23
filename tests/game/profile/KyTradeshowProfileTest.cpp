/*
 * Sets up trade show profiles for three local players who compete for two free alien palettes, and
 * checks what each ends up with. The fixture lends its seats to the game services as the user
 * manager, so the set-up calls need only a player index. The calls run in order, and each palette
 * taken is gone for the next player. A second test opens boost slots on a bare profile.
 */
#include <gtest/gtest.h>

#include "game/online/KyGameServices.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "game/profile/KyLootTestWorld.h"
#include "game/profile/KyProfileManagerTestSupport.h"

namespace
{
class KyTradeshowProfileTest : public ::testing::Test
{
protected:
    void SetUp() override { KyGameServices::Get().m_userManager = &m_seats.m_users; }
    void TearDown() override { KyGameServices::Get().m_userManager = nullptr; }
    // Gives an empty string when no palette is equipped. The pointer leads into the item itself,
    // so callers copy it into a std::string before the profile changes.
    const char* EquippedPalette(int32_t user)
    {
        KyGameUserProfile& profile = *m_seats.m_profiles[user];
        const KyInventoryItem* item = profile.GetInventory().FindItem(profile.GetEquippedItems().GetPaletteId());
        return item != nullptr && item->AsPalette() != nullptr ? item->AsPalette()->name.CStr() : "";
    }

    KyLootTestWorld m_loot;
    KyProfileTestUsers m_seats{3};
};

TEST_F(KyTradeshowProfileTest, PlayersShareNoFreeAlienPaletteAndGetTwoRelics)
{
    std::vector<KyStringFixed<64>> free;
    KyGameUserProfileUtils::ListUnusedDuvevPalettes(&m_seats.m_users, free);
    ASSERT_EQ(free.size(), 2u);
    KyGameUserProfileUtils::SetUpTradeshowProfileForLocalUser(0);
    KyGameUserProfileUtils::SetUpTradeshowProfileForLocalUser(1);
    const std::string first = EquippedPalette(0);
    const std::string second = EquippedPalette(1);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(first.rfind("duvev", 0), 0u) << first;
    EXPECT_EQ(second.rfind("duvev", 0), 0u) << second;
    EXPECT_NE(first, second);
    EXPECT_TRUE(m_seats.User(0)->IsProfileReady());

    // Every alien palette is taken: the third player keeps what is equipped.
    const std::string before = EquippedPalette(2);
    KyGameUserProfileUtils::SetUpTradeshowProfileForLocalUser(2);
    EXPECT_EQ(EquippedPalette(2), before);

    for (int32_t user = 0; user < 3; ++user)
    {
        KyInventory& inventory = m_seats.m_profiles[user]->GetInventory();
        int32_t tradeshowRelics = 0;
        for (int32_t i = 0; i < inventory.GetRelicCount(); ++i)
            for (const char* name : {"skyranger", "medic", "speeddemon", "specialist", "deflector", "vampire", "dispatcher"})
                tradeshowRelics += inventory.GetRelicItem(i)->AsRelic()->relicId == KyHash::Compute(name) ? 1 : 0;
        // The third player gets the two relics as well, although no palette was left.
        EXPECT_EQ(tradeshowRelics, 2) << user;
        EXPECT_FALSE(m_seats.m_profiles[user]->IsBoostSlotLocked(0));
    }
}

TEST_F(KyTradeshowProfileTest, BoostSlotsOpenInOrder)
{
    KyGameUserProfile profile;
    EXPECT_FALSE(KyGameUserProfileUtils::UnlockBoostSlot(profile, 1));
    EXPECT_FALSE(KyGameUserProfileUtils::UnlockBoostSlot(profile, 2));
    EXPECT_TRUE(KyGameUserProfileUtils::UnlockBoostSlot(profile, 0));
    EXPECT_FALSE(KyGameUserProfileUtils::UnlockBoostSlot(profile, 0));
    EXPECT_TRUE(KyGameUserProfileUtils::UnlockBoostSlot(profile, 1));
    // Counted after slots 0 and 1, so slot 2 must add exactly one entry.
    const size_t unlocks = profile.GetUnlocks().size();
    EXPECT_TRUE(KyGameUserProfileUtils::UnlockBoostSlot(profile, 2));
    EXPECT_EQ(profile.GetUnlocks().size(), unlocks + 1);
}
}  // namespace
