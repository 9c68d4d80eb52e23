// The shipped bonus level, played headless: the playlist entry's modifier
// makes it a bonus level; a won wave brings the ice cream, the reward kids'
// fort on the yard's fort ledge and a reward kid, who gives his reward once
// to the player who hands him the ice cream, and the next wave follows; the
// small kids beside the fort spill their coins and leave.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/flow/KyGameManager.h"
#include "game/level/KyCarryObjectComponent.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyLevelUtils.h"
#include "game/objective/KyObjectiveTrackerComponent.h"
#include "game/pickups/KyCoinGeneratorComponent.h"
#include "game/pickups/KyRewardDispenserComponent.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"

namespace
{
using Dispenser = KyRewardDispenserComponent;

class KyBonusLevelFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    // The entities of the level that match; every one of them is counted.
    static int32_t Count(const std::function<bool(KyEntity&)>& match, KyEntity** first = nullptr)
    {
        int32_t count = 0;
        const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
        for (int32_t index = 1; table != nullptr && index < int32_t(KyGameManager::kEntityTableSlots); ++index)
            if (KyEntity* entity = table->Resolve(index); entity != nullptr && match(*entity))
            {
                if (count++ == 0 && first != nullptr)
                    *first = entity;
            }
        return count;
    }
    static bool IsRewardKid(KyEntity& e)
    {
        return e.GetComponent<Dispenser>() != nullptr && e.GetComponent<KyCoinGeneratorComponent>() == nullptr;
    }
    static bool IsSmallKid(KyEntity& e)
    {
        return e.GetComponent<Dispenser>() != nullptr && e.GetComponent<KyCoinGeneratorComponent>() != nullptr;
    }
    static bool IsIceCream(KyEntity& e)
    {
        const auto* carry = e.GetComponent<KyCarryObjectComponent>();
        return carry != nullptr && carry->IsBonus();
    }
    static bool IsFort(KyEntity& e)
    {
        const auto* graphic = e.GetComponent<KyGraphicComponent>();
        return graphic != nullptr && graphic->GetGraphicName().EqualsCString("bonusfort");
    }
    // The player stands at x on the ground.
    static void Put(KyEntity* player, float x, float groundY)
    {
        player->Teleport(Math::KyVector2(x, groundY - 0.5f), true);
    }
};

TEST_F(KyBonusLevelFlowTest, AWonWaveBringsAKidWhoGivesHisRewardOnceForTheIceCream)
{
    // One fixed seed: the spawn, the drops and the kids' delays repeat.
    KyRandNumManager::GetInstance()->SetSeed(7u);
    KyRandNonDetNumManager::GetInstance()->SetSeed(7u);
    m_game->SetStartMissionAtFrontEnd(true);
    m_game->SetStartBonusAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
    EXPECT_STREQ(GetPendingMission().mission.levelFile.CStr(), "level_bonus.xml");
    EXPECT_STREQ(GetPendingMission().mission.objectivePlaylist.CStr(), "bonus.xml");
    EXPECT_EQ(GetPendingMission().mission.levelType, kMissionLevelBonus) << "from the playlist entry's modifier";
    EXPECT_EQ(KyLevelUtils::GetLevelType(), kMissionLevelBonus);

    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    ASSERT_EQ(players.count, 1);
    KyEntity* player = players.handles[0].Get();
    ASSERT_TRUE(RunUntilDroppedIn(player));
    const float groundY = player->GetPosition().y;

    // A bonus level starts its first wave at once.
    KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager;
    ASSERT_NE(objectives, nullptr);
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] { return objectives->GetCurrentObjective() != nullptr && objectives->GetCurrentObjective()->HasStarted(); },
        600));
    KyGameObjectiveInstance* wave = objectives->GetCurrentObjective();
    EXPECT_EQ(Count(IsRewardKid), 0) << "no kid before a wave is won";
    KyObjectiveTest::Listener heard;
    heard.Listen("AwardReward");

    // Won, with another wave to come: the drops bring the ice cream, the
    // fort on a fort ledge and one kid for the one reward of the wave's list.
    wave->Succeed();
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return Count(IsRewardKid) > 0; }, 300));
    KyEntity* kid = nullptr;
    KyEntity* iceCream = nullptr;
    KyEntity* fort = nullptr;
    EXPECT_EQ(Count(IsRewardKid, &kid), 1);
    EXPECT_EQ(Count(IsIceCream, &iceCream), 1);
    EXPECT_EQ(Count(IsFort, &fort), 1);
    EXPECT_EQ(Count(IsSmallKid), 2) << "the two small kids beside the fort";
    ASSERT_TRUE(kid != nullptr && iceCream != nullptr && fort != nullptr);
    // The ledges run along the ground's top: the search found one, so the
    // fort stands on the ground and not in the air where the search began.
    EXPECT_NEAR(fort->GetPosition().y, groundY, 0.75f);
    Dispenser* dispenser = kid->GetComponent<Dispenser>();
    ASSERT_EQ(dispenser->GetRewards().size(), 1u);
    EXPECT_EQ(dispenser->GetRewards()[0].type, KyRewardData::kTypeCoin);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return dispenser->GetState() == Dispenser::kStateHold; }, 120))
        << "on a bonus level the kid waits for the ice cream";

    // A touch without the ice cream does nothing.
    Put(player, kid->GetPosition().x, groundY);
    m_start.RunTicksUntil([] { return false; }, 30);
    EXPECT_EQ(dispenser->GetState(), Dispenser::kStateHold);

    // The player takes the ice cream and brings it: the kid takes it, gets
    // ready and gives his reward to the player's touch (stepping out and in
    // again while he has not).
    auto* carry = iceCream->GetComponent<KyCarryObjectComponent>();
    const KyEntityHandle iceCreamHandle = iceCream->GetHandle();
    Put(player, iceCream->GetWorldPosition().x, groundY);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return carry->IsCarried(); }, 120)) << "the player took the ice cream";
    EXPECT_EQ(heard.Count("AwardReward"), 0) << "the ice cream itself is no reward";
    const KyEntityHandle kidHandle = kid->GetHandle();
    const float kidX = kid->GetPosition().x;
    const auto given = [&] { return !kidHandle.IsValid() || dispenser->IsAwarded(); };
    for (int touch = 0; touch < 4 && !given(); ++touch)
    {
        Put(player, kidX + 3.0f, groundY);
        m_start.RunTicksUntil([] { return false; }, 5);
        Put(player, kidX, groundY);
        m_start.RunTicksUntil(given, 30);
    }
    ASSERT_TRUE(given());
    EXPECT_FALSE(iceCreamHandle.IsValid()) << "the kid took the ice cream";
    // More touches give nothing more.
    for (int touch = 0; touch < 2 && kidHandle.IsValid(); ++touch)
    {
        Put(player, kidX + 3.0f, groundY);
        m_start.RunTicksUntil([] { return false; }, 5);
        Put(player, kidX, groundY);
        m_start.RunTicksUntil([] { return false; }, 5);
    }
    EXPECT_EQ(heard.Count("AwardReward"), 1);
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            KyGameObjectiveInstance* next = objectives->GetCurrentObjective();
            return next != nullptr && next->GetResult() == KyGameObjectiveInstance::kResultActive &&
                   next->HasStarted();
        },
        900))
        << "the award lets the next wave begin";
    EXPECT_FALSE(kidHandle.IsValid()) << "the kid left once he had given his reward";
    EXPECT_EQ(heard.Count("AwardReward"), 1);
    // The small kids heard the ice cream accepted: they spill their coins and leave.
    EXPECT_TRUE(m_start.RunTicksUntil([&] { return Count(IsSmallKid) == 0; }, 600));
}
}  // namespace
