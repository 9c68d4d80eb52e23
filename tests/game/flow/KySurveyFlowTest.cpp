// The beta build's survey in the running game, played headless by one
// keyboard player: after half an hour of play a won level brings up the
// survey; the player answers it with the keys, the answers go up to the
// deployment's object store and the mission goes on to the map.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/ui/KyMenuManager.h"
#include "game/components/KyGameLoadingScreen.h"
#include "engine/core/KyRandNumManager.h"
#include "game/flow/KyGameStates.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "game/flow/KyGameFlow_local.h"
#include "engine/ui/KyMenuItemButton.h"
#include "engine/ui/KyMenuItemTextInput.h"
#include "game/menus/KyFeedbackMenu.h"
#include "game/menus/KySurveyMenu.h"
#include "game/menus/KySurveyQuestionMenuItem.h"
#include "game/online/KyGameUser.h"
#include "game/profile/KyGameUserProfileSession_local.h"
#include "platform/http/KyS3Settings.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"
#include "tests/platform/http/KyTestObjectStore.h"
#include "tests/platform/http/PlatformHttpTestHost.h"

namespace
{
constexpr const char* kSurveyFlowSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
constexpr uint8_t kSurveyFlowKeyEnter = 0x0D;
constexpr uint8_t kSurveyFlowKeyRight = 0x27;
constexpr uint8_t kSurveyFlowKeyF1 = 0x70;

class KySurveyFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    void TearDown() override
    {
        KyS3Settings::SetUploadEndpoint(KyS3Settings());
        KyShippedLevelFlowTest<KyLocalSessionNet>::TearDown();
    }
    KyRunMissionGameState* Mission() const
    {
        return static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
    }
    bool RunUntil(const std::function<bool()>& done, int maxTicks) { return RunPlayedTicksUntil(done, maxTicks); }
    void Ticks(int count)
    {
        RunUntil([] { return false; }, count);
    }
    void Tap(uint8_t key)
    {
        m_machine.keyboard.m_state.SetKey(key, true);
        Ticks(2);
        m_machine.keyboard.m_state.SetKey(key, false);
        Ticks(2);
    }
    static KyMenuManager* Menus() { return KyMenuManager::GetInstance(); }
    // The beta build's first level, playing, with the local store as the
    // deployment's upload endpoint.
    void EnterBetaLevel()
    {
        m_store.UseAsUploadEndpoint(kSurveyFlowSecret);
        KyGameManager::SetBuildMode(2);
        KyRandNumManager::GetInstance()->SetSeed(45);
        KyRandNonDetNumManager::GetInstance()->SetSeed(45);
        m_game->SetStartMissionAtFrontEnd(true);
        ASSERT_TRUE(RunUntil([&] { return InRunLevel(); }, 3000));
        ASSERT_TRUE(RunUntil([&] { return !m_game->GetLoadingScreen()->IsShowing(); }, 300));
    }
    static KyFeedbackMenu* Feedback()
    {
        return dynamic_cast<KyFeedbackMenu*>(Menus()->FindRegisteredMenu("FeedbackMenu"));
    }
    // Fills the form's two required boxes and presses its submit button;
    // true once the store has had one more request.
    bool FillAndSend(const char* line, const char* text)
    {
        const size_t before = m_store.Puts().size();
        Feedback()->GetLineBox1()->SetText(line);
        Feedback()->GetTextBox()->SetText(text);
        Ticks(2);
        if (!Feedback()->GetSubmitButton()->IsEnabled())
            return false;
        Feedback()->GetSubmitButton()->OnAcceptSelection(0);
        return RunUntil([&] { return m_store.Puts().size() > before && Menus()->IsMenuActive("PromptMenu"); }, 600);
    }
    static KySurveyMenu* Survey()
    {
        return dynamic_cast<KySurveyMenu*>(Menus()->FindRegisteredMenu(KySurveyMenu::kMenuName));
    }

    // The preferences record the game reads for the first local user: a
    // signed-in player's own, a guest's the defaults.
    KyGamePreferences* FirstUserPreferences() const
    {
        uint64_t id = 0;
        KyGameUserBase* user = m_game->GetGameUserManager()->GetLocalUser(0);
        KyGamePreferencesManager* preferences = m_game->GetPreferencesManager();
        if (user == nullptr || preferences == nullptr)
            return nullptr;
        KyGamePreferences* own = m_game->GetSessionManager()->GetPlatformUserId(user, id)
                                     ? preferences->GetUserPreferences(id)
                                     : nullptr;
        return own != nullptr ? own : &preferences->GetFallbackPreferences();
    }

    PlatformHttpTestHost m_host;
    KyObjectStoreTest::TestObjectStore m_store{kSurveyFlowSecret};
};

TEST_F(KySurveyFlowTest, AfterHalfAnHourAWonLevelAsksTheSurveyAndItsAnswersGoUp)
{
    EnterBetaLevel();
    if (HasFatalFailure())
        return;
    KyGameUserBase* user = m_game->GetGameUserManager()->GetLocalUser(0);
    ASSERT_NE(user, nullptr);
    ASSERT_NE(user->m_profile, nullptr);
    user->m_profile->SetTotalPlayTime(1800);
    ASSERT_TRUE(Mission()->GetLevelManager()->RequestExitMode(3));
    ASSERT_TRUE(RunUntil([&] { return Menus()->IsMenuActive(KySurveyMenu::kMenuName); }, 3000));
    KySurveyMenu* survey = Survey();
    ASSERT_NE(survey, nullptr);
    ASSERT_TRUE(RunUntil([&] { return std::string(survey->GetStateName()) == "SurveyState"; }, 600));
    ASSERT_EQ(survey->GetQuestionCount(), 8);
    // The page comes into view from behind the level's loading screen.
    ASSERT_TRUE(RunUntil([&] { return !m_game->GetLoadingScreen()->IsShowing(); }, 600));
    Tap(kSurveyFlowKeyRight);
    EXPECT_EQ(survey->GetQuestion(0)->GetAnswer(), 3) << "right raises the first answer";
    for (int32_t i = 0; i < 8; ++i)
        Tap(kSurveyFlowKeyEnter);
    ASSERT_TRUE(RunUntil([&] { return !m_store.Puts().empty(); }, 600));
    const std::vector<PlatformHttpTestServer::Request> puts = m_store.Puts();
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].m_path.rfind("/bucket/opal3/survey/survey-", 0), 0u) << puts[0].m_path;
    EXPECT_NE(puts[0].m_body.find("<questionindex>0</questionindex>\n      <answerindex>3</answerindex>"),
              std::string::npos)
        << puts[0].m_body;
    EXPECT_NE(KyGameUserProfileUtils::GetMiscFlags(user->m_profile) & KySurveyMenu::kSurveySavedFlag, 0u);
    ASSERT_TRUE(RunUntil([&] { return !Menus()->IsMenuActive(KySurveyMenu::kMenuName); }, 1200))
        << "the host leaves once everybody is done";
}

// A player whose preferences say the survey is answered is not asked again:
// the won level goes on to the end of the mission.
TEST_F(KySurveyFlowTest, APlayerWhoAnsweredTheSurveyIsNotAskedAgain)
{
    EnterBetaLevel();
    if (HasFatalFailure())
        return;
    KyGameUserBase* user = m_game->GetGameUserManager()->GetLocalUser(0);
    ASSERT_NE(user, nullptr);
    ASSERT_NE(user->m_profile, nullptr);
    user->m_profile->SetTotalPlayTime(1800);
    KyGamePreferences* preferences = FirstUserPreferences();
    ASSERT_NE(preferences, nullptr);
    const uint8_t before = preferences->m_enableOnlineBeta8Survey;
    preferences->m_enableOnlineBeta8Survey = 0;
    ASSERT_TRUE(Mission()->GetLevelManager()->RequestExitMode(3));
    // The choice is made as the post-level metrics screen goes.
    bool asked = false;
    bool metrics = false;
    ASSERT_TRUE(RunUntil(
        [&] {
            asked = asked || Menus()->IsMenuActive(KySurveyMenu::kMenuName);
            const bool onTop = Mission()->IsSubStateOnTop("RunMissionGameState.PostLevelMetricsState");
            metrics = metrics || onTop;
            return metrics && !onTop;
        },
        3000));
    Ticks(30);
    asked = asked || Menus()->IsMenuActive(KySurveyMenu::kMenuName);
    preferences->m_enableOnlineBeta8Survey = before;
    EXPECT_FALSE(asked);
}
// In a beta-build level the report key opens the form over the pause menu; a
// filled form goes up to the store (200: the form closes behind its prompt);
// a store that refuses the next one (403) leaves the form open with its texts.
TEST_F(KySurveyFlowTest, TheReportFormInABetaLevelGoesUpAndARefusalKeepsIt)
{
    EnterBetaLevel();
    if (HasFatalFailure())
        return;
    Ticks(60);
    Tap(kSurveyFlowKeyF1);
    Ticks(3);
    ASSERT_TRUE(Menus()->IsMenuOnTop("FeedbackMenu"));
    ASSERT_TRUE(FillAndSend("Gun jams", "The blaster stops after two reloads."));
    const std::vector<PlatformHttpTestServer::Request> puts = m_store.Puts();
    EXPECT_EQ(puts.back().m_path.rfind("/bucket/opal3/feedback/feedback-", 0), 0u) << puts.back().m_path;
    EXPECT_EQ(m_store.Object(puts.back().m_path), puts.back().m_body) << "stored: the store answered 200";
    Tap(kSurveyFlowKeyEnter);
    ASSERT_TRUE(RunUntil([&] { return !Menus()->IsMenuActive("FeedbackMenu"); }, 120)) << "sent: the form closes";

    m_store.UseAsUploadEndpoint("not the secret");
    Menus()->PushMenu("FeedbackMenu");
    Ticks(3);
    ASSERT_TRUE(FillAndSend("Second", "Another report"));
    EXPECT_TRUE(m_store.Object(m_store.Puts().back().m_path).empty()) << "the store refused it (403)";
    Tap(kSurveyFlowKeyEnter);
    Ticks(10);
    EXPECT_TRUE(Menus()->IsMenuActive("FeedbackMenu")) << "a refused report keeps the form";
    EXPECT_STREQ(Feedback()->GetTextBox()->GetText(), "Another report");
}
}  // namespace
