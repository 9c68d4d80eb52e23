// The mission synopsis in the running game: a lost city level shows the
// synopsis in mode 1 (the fail playlist), which holds every accept for 4 s;
// once the players continue, the mission starts again.
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyRunMissionGameState.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/level/KyLevelManager.h"
#include "game/menus/KyMissionSynopsisMenu.h"
#include "tests/game/flow/KyGameStartTestSupport.h"

namespace
{
// Runs the whole shipped game for the test and offers two ways to observe it: which sub state the
// mission is in, and the order in which log lines appeared.
class KyMissionSynopsisFlowTest : public ::testing::Test
{
protected:
    void SetUp() override { m_game = m_start.StartShippedGame(); }
    void TearDown() override
    {
        m_start.StopGame();
        ResetPendingMission();
    }
    KyRunMissionGameState* Mission() const
    {
        // The cast is unchecked, so the state registered under this name has to be a
        // KyRunMissionGameState.
        return static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
    }
    bool MissionOn(const char* subState) const
    {
        // A sub state counts only while the mission is the top game state; with another state
        // above it the answer is false, whatever the mission's own sub state is.
        if (!m_game->IsTopGameState(KyGameStateNames::kRunMission))
            return false;
        const char* top = Mission()->GetSubStateName();
        return top != nullptr && std::string(top) == subState;
    }
    // The index of the first log line holding the text; -1 when none does.
    int LineOf(const std::string& text) const
    {
        // Searches one snapshot, so an index is a position in the log and two results can be
        // compared for order.
        const auto lines = m_log.Snapshot();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].text.find(text) != std::string::npos)
                return int(i);
        return -1;
    }

    KyGameStartResources m_start;
    KyGameManager* m_game = nullptr;
    KyCapturingLogListener m_log;
};

TEST_F(KyMissionSynopsisFlowTest, ALostCityLevelShowsTheSynopsisInModeOneAndTheMissionGoesOnAfterIt)
{
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    ASSERT_TRUE(Mission()->GetLevelManager()->RequestExitMode(5)) << "game over";
    // The cast gives null both for a menu that isn't registered and for one of another type; the
    // assert below catches either before the waits use it.
    auto* synopsis = dynamic_cast<KyMissionSynopsisMenu*>(
        KyMenuManager::GetInstance()->FindRegisteredMenu(KyMissionSynopsisMenu::kMenuName));
    ASSERT_NE(synopsis, nullptr);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return synopsis->GetState() == KyMissionSynopsisMenu::kRunState; }));
    EXPECT_EQ(synopsis->GetMode(), 1);
    EXPECT_TRUE(MissionOn(KyRunMissionStateNames::kFailLevel));
    ASSERT_NE(synopsis->GetPanel(0), nullptr);
    // Has to come straight after the wait for the run state: more ticks in between would use up
    // the hold and the accept could be taken.
    EXPECT_FALSE(synopsis->OnAcceptSelection(0)) << "refused in the first 4 s";
    // No further accept is sent from here, so the menu must leave its run state while the game
    // merely ticks. The streamed values are read only if the wait fails.
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return synopsis->GetState() != KyMissionSynopsisMenu::kRunState; }))
        << "ready " << synopsis->GetReadyTimer()->GetReadyFlag(0) << " all " << synopsis->GetReadyTimer()->IsAllReady()
        << " loading " << m_game->GetLoadingScreen()->IsShowing() << " elapsed " << synopsis->GetElapsed();
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kPostMissionLockbox); }))
        << Mission()->GetSubStateName() << " synopsis state " << int(synopsis->GetState()) << " loading "
        << m_game->GetLoadingScreen()->IsShowing();
    const int shown = LineOf("Mission synopsis in mode 1");
    const int left = LineOf("Mission synopsis left (mode 1)");
    // Needed before the comparison: with the first line missing, shown is -1 and a left of 5 would
    // still pass as greater. With shown at 0 or more, a missing second line gives -1 and fails.
    ASSERT_GE(shown, 0);
    EXPECT_GT(left, shown);
}
}  // namespace
