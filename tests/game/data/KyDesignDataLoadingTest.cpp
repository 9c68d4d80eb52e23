/*
 * Builds the whole set of design data stores and checks that one FinishLoading call takes them out
 * of the loading state, and that the loot manager points at the very stores of the same object.
 */
#include <gtest/gtest.h>

#include "game/data/KyGameDesignData.h"
#include "game/data/KyArmoryLibrary.h"
#include "game/data/KyDropRateDataManager.h"
#include "game/data/KyLootDataManager.h"
#include "game/profile/KyLootManager.h"
#include "game/data/KyPerformanceScoreDataManager.h"
#include "game/data/KyRewardDataManager.h"

TEST(KyDesignDataLoadingTest, FinishingTheLoadClearsTheStoresLoadingFlagsAndTheLootManagerReadsThem)
{
    KyGameDesignData design;
    // The flags must be seen set first, or the checks after FinishLoading would prove nothing.
    EXPECT_TRUE(design.GetLootDataManager()->IsLoading());
    EXPECT_NE(design.GetRewardDataManager()->IsLoading(), 0);
    EXPECT_NE(design.GetPerformanceScoreDataManager()->IsLoading(), 0);
    design.FinishLoading();
    EXPECT_FALSE(design.GetLootDataManager()->IsLoading());
    EXPECT_EQ(design.GetRewardDataManager()->IsLoading(), 0);
    EXPECT_EQ(design.GetDropRateDataManager()->IsLoading(), 0);
    EXPECT_EQ(design.GetPerformanceScoreDataManager()->IsLoading(), 0);
    EXPECT_EQ(design.GetArmoryLibrary()->IsLoading(), 0);

    ASSERT_NE(design.GetLootManager(), nullptr);
    EXPECT_EQ(design.GetLootManager()->GetArmoryLibrary(), design.GetArmoryLibrary());
    EXPECT_EQ(design.GetLootManager()->GetDropRateDataManager(), design.GetDropRateDataManager());
    // The static lookup does not find this local object, since building one does not install it.
    EXPECT_EQ(KyGameDesignData::FindLootManager(), nullptr) << "not installed";
}
