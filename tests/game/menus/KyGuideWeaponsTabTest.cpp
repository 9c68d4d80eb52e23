// The guide's weapons tab: the starting gun, the reward sets' guns and the
// relics as mutations, unlocked by the profile's gun unlocks and held relics.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "engine/core/KySmartPointer.h"
#include "game/data/KyPerformanceScoreDataManager.h"
#include "game/menus/guide/KyGuideMenuItemTabWeapons.h"
#include "game/menus/guide/KyGuideMenu_local.h"
#include "game/profile/KyLootManager_local.h"

namespace
{
using Tab = KyGuideMenuItemTabBase;

KyPerformanceRewardItem GunReward(const char* id)
{
    KyPerformanceRewardItem reward;
    reward.type = kPerformanceRewardGun;
    reward.id = id;
    reward.idHash = KyHash::Compute(id);
    reward.unlock = true;
    return reward;
}

TEST(KyGuideWeaponsTabTest, GunsThenMutationsAreListedAndUnlockedFromTheProfile)
{
    KyArmoryLibrary armory;
    for (const char* id : {"blaster", "duvev_blaster", "shotgun"})
    {
        KyGunData gun;
        gun.id = id;
        gun.name = id;
        gun.weapondisplay.frame = std::string(id) == "shotgun" ? 2 : 1;
        gun.guidedescriptions = {"", "line"};
        armory.AddGunData(gun);
    }
    KyPerformanceScoreData rewards;
    KyPerformanceRewardItem hat;
    hat.type = kPerformanceRewardHat;
    rewards.rewardSets.push_back({KyHash::Compute("a"), {GunReward("shotgun"), hat, GunReward("missing")}});
    rewards.rewardSets.push_back({KyHash::Compute("b"), {GunReward("blaster"), GunReward("shotgun")}});
    KyRelicLibrary relics;
    std::vector<KyRelicData> list(2);
    list[0].m_name = "jetpack";
    list[0].m_icon = "icon_jetpack";
    list[1].m_name = "assault";
    relics.SetRelics(list);

    KySmartPointer<KyGuideMenuItemTabWeapons> tab = new KyGuideMenuItemTabWeapons(&armory, &rewards, &relics);
    const uint32_t expected[] = {KyHash::Compute("duvev_blaster"), KyHash::Compute("shotgun"),
                                 KyHash::Compute("blaster"),       KyHash::Compute("shotgun"),
                                 KyHash::Compute("jetpack"),       KyHash::Compute("assault")};
    ASSERT_EQ(tab->GetItemCount(), 6) << "a gun without a definition is skipped; a listed gun is listed again";
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(tab->GetItem(i)->hash, expected[i]) << i;
    EXPECT_EQ(tab->GetEntries()[1].displayFrame, 2);
    EXPECT_EQ(tab->GetEntries()[1].descriptionKeys.size(), 1u);
    EXPECT_TRUE(tab->GetEntries()[4].isMutation);

    KyGameUserProfile profile;
    profile.AddUnlock(GunReward("shotgun"));
    profile.RebuildUnlockSummary();
    KyInventoryItem relic;
    relic.InitRelic(KyInventoryItem::kRelic, KyHash::Compute("assault"));
    ASSERT_TRUE(profile.GetInventory().AddRelic(relic));
    tab->LoadPageProgress(0, &profile, nullptr);
    EXPECT_EQ(tab->GetItem(1)->state, Tab::kStateUnlocked);
    EXPECT_EQ(tab->GetItem(3)->state, Tab::kStateLocked) << "one unlock opens the first listing only";
    EXPECT_EQ(tab->GetItem(5)->state, Tab::kStateUnlocked);
    EXPECT_EQ(tab->GetItem(0)->state, Tab::kStateLocked);
    EXPECT_EQ(tab->GetBadgeCount(), 2);
    tab->Destroy();

    KySmartPointer<KyGuideMenuItemTabWeapons> empty = new KyGuideMenuItemTabWeapons(nullptr, nullptr, nullptr);
    EXPECT_EQ(empty->GetItemCount(), 0);
    empty->Destroy();
}
}  // namespace
