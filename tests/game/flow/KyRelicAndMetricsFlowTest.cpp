// The relic choice and the metrics screen in the running game: a player with
// a relic to choose finishes a city level, picks a relic on the relic screen
// before the results, and after the results the metrics screen compares the
// level's figures and hands on to the next screen.
#include <gtest/gtest.h>

#include <string>

#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyBetweenLevels_local.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyRunMissionGameState.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/level/KyLevelManager.h"
#include "game/menus/KyChooseRelicMenu.h"
#include "game/menus/KyPostLevelMetricsMenu.h"
#include "game/menus/KyPostLevelMetricsMenuItem.h"
#include "tests/game/flow/KyGameStartTestSupport.h"

namespace
{
class KyRelicAndMetricsFlowTest : public ::testing::Test
{
protected:
    void SetUp() override { m_game = m_start.StartShippedGame(); }
    void TearDown() override
    {
        if (m_lentProfileTo != nullptr)
            m_lentProfileTo->m_profile = m_ownProfile;
        m_start.StopGame();
        ResetPendingMission();
    }
    KyRunMissionGameState* Mission() const
    {
        return static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
    }
    bool MissionOn(const char* subState) const
    {
        const char* top =
            m_game->IsTopGameState(KyGameStateNames::kRunMission) ? Mission()->GetSubStateName() : nullptr;
        return top != nullptr && std::string(top) == subState;
    }
    // Starts a city level with user 0 seated and holding the test's own
    // profile, so that the relic taken goes into no profile the game keeps
    // (the user's own is given back before the game stops).
    KyGameUserProfile* StartLevel()
    {
        m_game->SetStartMissionAtFrontEnd(true);
        EXPECT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
        KyGameUserBase* user = m_game->GetGameUserManager()->GetActiveGameUser(0);
        if (user == nullptr)
            return nullptr;
        if (user->GetSessionPlayerIndex() < 0)
            user->SetSessionPlayerIndex(0);
        m_ownProfile = user->m_profile;
        m_profile.SetValid(true);
        user->m_profile = &m_profile;
        m_lentProfileTo = user;
        return user->m_profile;
    }

    KyGameStartResources m_start;
    KyGameManager* m_game = nullptr;
    KyCapturingLogListener m_log;
    KyGameUserProfile m_profile;
    KyGameUserBase* m_lentProfileTo = nullptr;
    KyGameUserProfile* m_ownProfile = nullptr;
};

TEST_F(KyRelicAndMetricsFlowTest, APendingRelicChoiceIsMadeBeforeTheResultsAndTheMetricsFollowThem)
{
    KyGameUserProfile* profile = StartLevel();
    ASSERT_NE(profile, nullptr);
    profile->m_pendingRelicChoice = 1;
    const int32_t relicsBefore = profile->GetInventory().GetRelicCount();
    ASSERT_TRUE(Mission()->GetLevelManager()->RequestExitMode(3));

    ASSERT_TRUE(m_start.RunTicksUntil([&] { return m_log.Count("Relic choice opened") == 1; }));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return m_log.Count("Results phase 1") == 1; }));
    EXPECT_EQ(m_log.Count("Relic choice left"), 1);
    EXPECT_EQ(profile->GetInventory().GetRelicCount(), relicsBefore + 1) << "the highlighted relic was taken";
    EXPECT_EQ(profile->m_pendingRelicChoice, 0) << "a later level does not ask again";
    EXPECT_FALSE(KyMenuManager::GetInstance()->IsMenuActive(KyChooseRelicMenu::kMenuName));

    auto* metrics = dynamic_cast<KyPostLevelMetricsMenu*>(
        KyMenuManager::GetInstance()->FindRegisteredMenu(KyPostLevelMetricsMenu::kMenuName));
    ASSERT_NE(metrics, nullptr);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return metrics->GetState() == KyPostLevelMetricsMenu::kRunState; }));
    EXPECT_TRUE(MissionOn(KyRunMissionStateNames::kPostLevelMetrics));
    ASSERT_NE(metrics->GetPanel(0), nullptr);
    EXPECT_EQ(metrics->GetPanel(0)->GetUser(), 0) << "the seated user's figures are compared";
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kNodeMap); }));
    EXPECT_EQ(m_log.Count("Metrics screen left"), 1);
    EXPECT_FALSE(KyMenuManager::GetInstance()->IsMenuActive(KyPostLevelMetricsMenu::kMenuName));
}
}  // namespace
