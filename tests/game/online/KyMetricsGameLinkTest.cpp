// What the metrics read of the running game's players through the game link.
#include <gtest/gtest.h>

#include "engine/input/KyGameUserBase.h"
#include "game/online/KyMetricsGameLink.h"
#include "game/profile/KyGameUserProfileManager_local.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

TEST(MetricsGameLinkTest, ProfilesAndTheEquippedGunAreReadWhileLoaded)
{
    KyMetricsGameLink link(nullptr);
    KyGameUserBase user;
    KyMetricsProfileFacts facts;
    EXPECT_FALSE(link.GetProfileFacts(&user, facts)) << "no profile";
    EXPECT_FALSE(link.GetProfileFacts(nullptr, facts));

    KyGameUserProfile profile;
    ASSERT_TRUE(profile.m_uuid.Create());
    profile.m_currency = 77;
    profile.m_pendingScore = 12.5;
    profile.SetDifficultyCategory(2);
    profile.SetTotalPlayTime(300);
    user.m_profile = &profile;
    EXPECT_FALSE(link.GetProfileFacts(&user, facts)) << "a profile not yet loaded";
    profile.SetValid(true);
    ASSERT_TRUE(link.GetProfileFacts(&user, facts));
    EXPECT_EQ(facts.uuid, profile.m_uuid) << "a player row needs the profile's uuid";
    EXPECT_EQ(facts.currency, 77u);
    EXPECT_DOUBLE_EQ(facts.pendingPerformanceScore, 12.5);
    EXPECT_EQ(facts.difficulty, 2);
    EXPECT_EQ(facts.timePlayed, 300);
    EXPECT_FALSE(facts.missionInProgress);

    link.SetMissionInProgress(&user, true);
    ASSERT_TRUE(link.GetProfileFacts(&user, facts));
    EXPECT_TRUE(facts.missionInProgress);
    EXPECT_TRUE(facts.currentMissionUuid.IsValid()) << "a mission begun here gets its id";
    const KyUuid mission = facts.currentMissionUuid;
    link.SetMissionInProgress(&user, false);
    link.SetMissionInProgress(&user, true);
    ASSERT_TRUE(link.GetProfileFacts(&user, facts));
    EXPECT_EQ(facts.currentMissionUuid, mission) << "the mission keeps its id";

    KyMetricsEquipmentFacts equipment;
    link.GetEquipmentFacts(&user, equipment);
    EXPECT_FALSE(equipment.hasGun);
    KyInventoryItem gun;
    gun.InitGun(1, "blaster");
    gun.SetUniqueId(5);
    ASSERT_TRUE(profile.GetInventory().AddGun(gun));
    profile.GetEquippedItems().SetGunId(5);
    link.GetEquipmentFacts(&user, equipment);
    EXPECT_TRUE(equipment.hasGun);
    EXPECT_EQ(equipment.gunName, "blaster");
}
