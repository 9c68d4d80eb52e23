// What the metrics read of the running game's players through the game link.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/input/KyGameUserBase.h"
#include "game/services/KyMetricsGameLink.h"
#include "game/profile/KyGameUserProfileManager_local.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGlobalSettings.h"
#include "game/data/KyGrenadeData.h"
#include "game/data/KyGunData.h"
#include "tests/game/profile/KyEconomyTestWorld.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

// A profile is read only when three things hold: the user is not null, a profile is attached, and
// that profile is marked valid. The test adds them one at a time, so each refusal has a single
// cause.
TEST(MetricsGameLinkTest, ProfilesAndTheEquippedGunAreReadWhileLoaded)
{
    // The link is built on a null pointer because every call here is handed its user directly.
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
    // The uuid, currency and times are already filled in at this point and the read still fails,
    // so readiness is judged by the valid flag and not by the contents.
    EXPECT_FALSE(link.GetProfileFacts(&user, facts)) << "a profile not yet loaded";
    profile.SetValid(true);
    ASSERT_TRUE(link.GetProfileFacts(&user, facts));
    EXPECT_EQ(facts.uuid, profile.m_uuid) << "a player row needs the profile's uuid";
    EXPECT_EQ(facts.currency, 77u);
    EXPECT_DOUBLE_EQ(facts.pendingPerformanceScore, 12.5);
    EXPECT_EQ(facts.difficulty, 2);
    EXPECT_EQ(facts.timePlayed, 300);
    EXPECT_FALSE(facts.missionInProgress);

    // The flag and the id have separate lives. Setting the flag the first time creates the id;
    // clearing it and setting it again returns the same id. Were a new id made on each start,
    // records of one mission could not be joined by it.
    link.SetMissionInProgress(&user, true);
    ASSERT_TRUE(link.GetProfileFacts(&user, facts));
    EXPECT_TRUE(facts.missionInProgress);
    EXPECT_TRUE(facts.currentMissionUuid.IsValid()) << "a mission begun here gets its id";
    const KyUuid mission = facts.currentMissionUuid;
    link.SetMissionInProgress(&user, false);
    link.SetMissionInProgress(&user, true);
    ASSERT_TRUE(link.GetProfileFacts(&user, facts));
    EXPECT_EQ(facts.currentMissionUuid, mission) << "the mission keeps its id";

    // The equipment read reports a missing gun through hasGun, not through a return value, so a
    // caller has to look at the flag before using gunName.
    KyMetricsEquipmentFacts equipment;
    link.GetEquipmentFacts(&user, equipment);
    EXPECT_FALSE(equipment.hasGun);
    KyInventoryItem gun;
    gun.InitGun(1, "blaster");
    // The equipped slot holds an id, not the item. The 5 given here and the 5 passed to SetGunId
    // must agree, or the slot would not lead to the gun in the inventory.
    gun.SetUniqueId(5);
    ASSERT_TRUE(profile.GetInventory().AddGun(gun));
    profile.GetEquippedItems().SetGunId(5);
    link.GetEquipmentFacts(&user, equipment);
    EXPECT_TRUE(equipment.hasGun);
    EXPECT_EQ(equipment.gunName, "blaster");
}

// The equipment a player row records is read against the design libraries:
// the hat's armory name, each boost's known modifiers (judged by sign and by
// the stat's lower-is-better flag), the relic's library name with its level.
TEST(MetricsGameLinkTest, EquipmentIsNamedFromTheDesignLibraries)
{
    KyEconomyTestWorld world;
    // The design data is reached through a global instance, so it must point at this world before
    // the link is asked for names.
    KyGameDesignData::SetInstance(&world.Loot().Design());
    KyStatModifierMetadata armour;
    // The hash is computed from the same text the boost's modifier uses further down; that shared
    // text is what lets the two meet.
    armour.statHash = KyHash::Compute("deltaarmour");
    armour.statName = "deltaarmour";
    armour.display = "Armour";
    armour.negative = true;  // lower is better
    world.Loot().Design().GetStatModifierDataManager()->AddStatModifierMetadata(armour);
    KyHatData hat;
    hat.id = 7;
    hat.name = "tophat";
    world.Loot().Armory()->AddHatData(hat);

    KyGameUserProfile& profile = world.Profile();
    KyInventory& inventory = profile.GetInventory();
    KyInventoryItem hatItem;
    hatItem.InitHat(0, 7);
    profile.GetEquippedItems().SetHatId(KyEconomyTestWorld::Add(inventory, hatItem));
    KyInventoryItem boost;
    boost.InitKind(3);
    // Three modifiers go in and two come out. The unknown one sits in the middle, so armour moves
    // from index 2 of the boost to index 1 of the facts; code reading the facts cannot use the
    // boost's own indexes.
    boost.AsBoost()->modifiers[0] = KyEconomyTestWorld::Pair("deltadamage", 0.25f);
    boost.AsBoost()->modifiers[1] = KyEconomyTestWorld::Pair("unknownstat", 1.0f);
    boost.AsBoost()->modifiers[2] = KyEconomyTestWorld::Pair("deltaarmour", 2.0f);
    // Only boost slot 1 is filled, yet the boost is found at index 0 of the facts: empty slots are
    // skipped and the list is packed.
    profile.GetEquippedItems().SetBoostId(1, KyEconomyTestWorld::Add(inventory, boost));
    KyInventoryItem relic;
    relic.InitRelic(4, KyHash::Compute("specialist"));
    relic.AsRelic()->level = 3;
    profile.GetEquippedItems().SetRelicId(KyEconomyTestWorld::Add(inventory, relic));

    KyMetricsGameLink link(nullptr);
    KyGameUserBase user;
    user.m_profile = &profile;
    KyMetricsEquipmentFacts facts;
    link.GetEquipmentFacts(&user, facts);
    EXPECT_EQ(facts.hatName, "tophat");
    ASSERT_EQ(facts.boosts.size(), 1u) << "one equipped boost";
    ASSERT_EQ(facts.boosts[0].modifiers.size(), 2u) << "a stat the data does not know is left out";
    EXPECT_EQ(facts.boosts[0].modifiers[0].name, "deltadamage");
    // An increase of 0.25 in a stat without the negative flag is a gain. The armour modifier is
    // also positive, at 2.0, but its flag turns the verdict round.
    EXPECT_TRUE(facts.boosts[0].modifiers[0].beneficial);
    EXPECT_EQ(facts.boosts[0].modifiers[1].displayName, "Armour");
    EXPECT_FALSE(facts.boosts[0].modifiers[1].beneficial) << "more of a lower-is-better stat hurts";
    EXPECT_TRUE(facts.hasRelic);
    EXPECT_EQ(facts.relicName, "specialist");
    // The value is the level 3 set on the relic, not the 4 passed to InitRelic; the two differ so
    // that a mix-up would show.
    EXPECT_EQ(facts.relicTypeValue, 3);

    // The same facts object is used again and still holds "tophat", so this also proves that a
    // read clears what an earlier one left.
    profile.GetEquippedItems().SetHatId(-1);
    link.GetEquipmentFacts(&user, facts);
    EXPECT_TRUE(facts.hatName.empty()) << "no hat: the record says Undefined";
    // The world is local to the test while the instance is global. Clearing it here keeps a later
    // test from reaching design data that has been destroyed.
    KyGameDesignData::SetInstance(nullptr);
}

// Level modifiers are named by their stat; a stat the data does not know gives
// no name, so the level's text leaves it out.
TEST(MetricsGameLinkTest, LevelModifiersAndWeaponsAreNamedFromTheDesignData)
{
    KyEconomyTestWorld world;
    KyGameDesignData::SetInstance(&world.Loot().Design());
    KyLevelModifierMetadata hazard;
    hazard.statHash = KyHash::Compute("hazard");
    hazard.statName = "hazard";
    world.Loot().Design().GetLevelModifierDataManager()->AddLevelModifierMetadata(hazard);
    KyGunData pistol;
    pistol.id = "pistol";
    world.Loot().Armory()->AddGunData(pistol);
    KyGrenadeData boom;
    boom.id = "boom";
    boom.jetpackexplosion = true;
    world.Loot().Armory()->AddGrenadeData(boom);

    KyMetricsGameLink link(nullptr);
    EXPECT_EQ(link.FindLevelModifierName(KyHash::Compute("hazard"), ""), "hazard");
    EXPECT_EQ(link.FindLevelModifierName(KyHash::Compute("nothing"), ""), "");
    std::vector<std::string> names;
    // Guns and grenades come back in one list. The checks search it, so they depend neither on its
    // order nor on what else the armory holds.
    link.GetWeaponNames(names);
    EXPECT_NE(std::find(names.begin(), names.end(), "pistol"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "boom"), names.end());
    EXPECT_TRUE(link.IsJetpackExplosionGrenade(KyHash::Compute("boom")));
    // The pistol is a known weapon but no grenade carrying the flag, so its hash must answer false
    // and not match by accident.
    EXPECT_FALSE(link.IsJetpackExplosionGrenade(KyHash::Compute("pistol")));
    KyGameDesignData::SetInstance(nullptr);
}

// The grades compare a player with the design data's average player while no
// online averages have come in: its level time and deciles stand for every
// level kind; without one (or with a list too short to grade by) there is
// nothing to compare with and the link says so.
TEST(MetricsGameLinkTest, TheDesignDatasAveragePlayerIsTheDefaultToGradeBy)
{
    KyEconomyTestWorld world;
    KyGameDesignData::SetInstance(&world.Loot().Design());
    KyGlobalSettings* settings = world.Loot().Design().GetGlobalSettings();
    // The pointer is written through below, so a missing settings object has to stop the test
    // here.
    ASSERT_NE(settings, nullptr);
    KyMetricsGameLink link(nullptr);
    KyAveragePlayerMetrics averages;
    EXPECT_FALSE(link.GetDefaultAverageMetrics(1, averages)) << "no average player";

    settings->m_averageLevelSeconds = 180.0f;
    settings->m_averageKillDeciles = {0.0f, 10.0f, 20.0f};
    // Two entries are the least that can be graded by: this list of two is accepted, while the
    // damage taken list fails with one. A single short list is enough to refuse the whole default,
    // even with the level time and the other lists in place.
    settings->m_averageDamageDeciles = {0.0f, 100.0f};
    settings->m_averageDamageTakenDeciles = {0.0f};
    EXPECT_FALSE(link.GetDefaultAverageMetrics(1, averages)) << "one decile grades nothing";
    settings->m_averageDamageTakenDeciles = {0.0f, 50.0f, 90.0f};
    ASSERT_TRUE(link.GetDefaultAverageMetrics(2, averages));
    // One setting, 180 seconds, has to reach all four level times; a field missed in the copy
    // would keep another value and fail here.
    for (float seconds : {averages.AvgLevelTimeNormal, averages.AvgLevelTimeHQ, averages.AvgLevelTimeBonus,
                          averages.AvgLevelTimeCheckpoint})
        EXPECT_FLOAT_EQ(seconds, 180.0f);
    for (const std::vector<float>* kills : {&averages.DecileKills, &averages.DecileKillsInHq,
                                            &averages.DecileKillsInBonus, &averages.DecileKillsInCheckpoint})
        EXPECT_EQ(*kills, settings->m_averageKillDeciles);
    // The second list in this group is DecileDmgToBoss, where the kills and the damage taken have
    // an InHq list. The vectors are compared whole, so their lengths must match too.
    for (const std::vector<float>* dealt : {&averages.DecileDmg, &averages.DecileDmgToBoss, &averages.DecileDmgInBonus,
                                            &averages.DecileDmgInCheckpoint})
        EXPECT_EQ(*dealt, settings->m_averageDamageDeciles);
    for (const std::vector<float>* taken : {&averages.DecileDmgTaken, &averages.DecileDmgTakenInHq,
                                            &averages.DecileDmgTakenInBonus, &averages.DecileDmgTakenInCheckpoint})
        EXPECT_EQ(*taken, settings->m_averageDamageTakenDeciles);
    KyGameDesignData::SetInstance(nullptr);
}
