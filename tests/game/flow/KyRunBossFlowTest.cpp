// The run's boss through the game's own pieces: in the show's play mode the
// main menu hands the players straight to staging, which draws the run's
// boss; the objective manager asks the game manager whether the level ends
// the run and which boss was drawn, and on the show's last level the
// objective after the objectives before extraction is that boss.
#include <gtest/gtest.h>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/flow/KyGameManager.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "game/profile/KyGameUserProfile.h"
#include "tests/game/flow/KyGameStartTestSupport.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
class KyRunBossFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_game = m_start.StartShippedGame();
        m_users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
    }
    void TearDown() override
    {
        KyGameManager::SetBuildMode(0);
        m_start.StopGame();
    }
    KyGameUser* SeatHost()
    {
        KyGameUser* seat = m_users->GetLocalGameUser(0);
        if (seat == nullptr)
            return nullptr;
        if (seat->GetPlatformUser() == nullptr)
            seat->SetPlatformUser(&m_platform);
        KyGameUser* host = m_users->GetLocalGameUser(m_users->GetPrimaryLocalGameUserIndex());
        if (host != nullptr && host->m_profile == nullptr)
            m_game->AssignProfileToGameUser(host, -1);
        return host;
    }
    static void Send(const char* name)
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument<bool>(true);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
    }
    // The objective manager's choice in a level whose tracker asks for two
    // objectives before extraction, once those two and one more were won:
    // where the run's boss may come.
    static uint32_t ChoiceAfterTheObjectivesBeforeExtraction(KyGameObjectiveManager& objectives)
    {
        Send("LevelStart");
        Send("AllowObjectiveToTick");
        KyEntityMessage required(KyHash::Compute("InformNumObjectivesBeforeExtractEnabled"));
        required.SetArgument<int32_t>(2);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(required);
        for (int32_t won = 0; won < 2; ++won)
        {
            EXPECT_TRUE(objectives.CreateObjective(KyHash::Compute("kill_juiceman"), 0.0f));
            EXPECT_TRUE(objectives.ActivateObjective());
            objectives.SucceedCurrentObjective();
        }
        const uint32_t choice = objectives.ChooseNextObjectiveTemplate();
        Send("LevelEnd");
        return choice;
    }

    KyGameStartResources m_start;
    KyFakeNet m_net;
    PlatformUser m_platform;
    KyGameManager* m_game = nullptr;
    KyGameUserManager* m_users = nullptr;
};

TEST_F(KyRunBossFlowTest, TheShowsLastLevelMeetsTheBossDrawnWhenThePlayersWentIntoStaging)
{
    // The show's play mode, chosen before the front end opens: its main menu
    // goes on by itself to staging, and the boss is drawn on the way.
    KyGameManager::SetBuildMode(1);
    ASSERT_TRUE(m_start.RunToFrontEnd());
    KyGameUser* host = SeatHost();
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->m_profile, nullptr);
    KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager;
    ASSERT_NE(objectives, nullptr);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return m_game->GetTradeshowBossObjective() != 0u; }, 600))
        << "no boss drawn on the way to staging";
    const uint32_t boss = m_game->GetTradeshowBossObjective();

    // (levels completed, levels failed, show mode): the boss comes on the
    // last of the show's three levels only.
    const struct
    {
        uint32_t completed;
        uint32_t failed;
        int32_t mode;
        bool boss;
    } cases[] = {{0, 0, 1, false}, {1, 0, 1, false}, {2, 0, 1, true}, {1, 1, 1, true}, {3, 0, 1, false}, {2, 0, 0, false}};
    for (const auto& c : cases)
    {
        host->m_profile->m_levelsCompleted = c.completed;
        host->m_profile->m_levelsFailed = c.failed;
        KyGameManager::SetBuildMode(c.mode);
        const uint32_t choice = ChoiceAfterTheObjectivesBeforeExtraction(*objectives);
        EXPECT_EQ(choice == boss, c.boss) << c.completed << " " << c.failed << " mode " << c.mode;
    }
    host->m_profile->m_levelsCompleted = 0;
    host->m_profile->m_levelsFailed = 0;
    if (KyGameUser* seat = m_users->GetLocalGameUser(0); seat != nullptr && seat->GetPlatformUser() == &m_platform)
        seat->DetachPlatformUser();
}
}  // namespace
