// The running city level gets its objective: the level installs its objective
// playlist, the utility entity's tracker starts the first objective once the
// level has started, and the game ticks it until the level ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/online/KyGameServices.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/objective/KyGameObjectiveInstance.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"
#include "tests/game/online/KyOnlineTestDevices.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
using KyObjectiveFlowTest = KyShippedLevelFlowTest<KyFakeNet>;

TEST_F(KyObjectiveFlowTest, TheCityLevelRunsTheFirstObjectiveOfItsPlaylist)
{
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
    KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager;
    ASSERT_NE(objectives, nullptr);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return objectives->GetCurrentObjective() != nullptr; }, 10));
    EXPECT_STREQ(objectives->GetCurrentPlaylistName().CStr(), "standard.xml");
    KyGameObjectiveInstance* objective = objectives->GetCurrentObjective();
    EXPECT_EQ(objective->GetResult(), KyGameObjectiveInstance::kResultActive);
    const std::vector<uint32_t>& pool = objectives->GetRandomPool();
    EXPECT_NE(std::find(pool.begin(), pool.end(), objective->GetIdHash()), pool.end()) << objective->GetId().CStr();
    // The game ticks it: it has started after more than a second of frames,
    // unless it has already ended (then the manager has let it go).
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] { return objectives->GetCurrentObjective() != objective || objective->HasStarted(); }, 90));

    // Leaving the level ends it.
    m_game->ReturnToFrontEnd(1);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return m_game->IsTopGameState(KyGameStateNames::kFrontEnd); }));
    EXPECT_EQ(objectives->GetCurrentObjective(), nullptr);
}
}  // namespace
