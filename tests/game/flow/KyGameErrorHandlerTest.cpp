// The game error handler: prompts for the error types with their menus and
// input modes, the pause it holds, the queue, and the error states of
// signed-out users and removed controllers.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyDictionary.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/resource/KyLocalizationResourceReader.h"
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyGameErrorHandler.h"
#include "game/flow/KyGameFlow_local.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/menus/KyGameMenuEstablishController.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "tests/game/flow/KyGameStartTestSupport.h"

namespace
{
// Every test starts from a game that has already reached the front end, so the error handler and
// the menus are the ones the running game uses. The raw pointers are only borrowed: the fixture
// deletes none of them and ends the game through m_start.
class KyGameErrorHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_game = m_start.StartShippedGame();
        // A fatal failure here ends SetUp and makes the framework skip the test body, but TearDown
        // still runs.
        ASSERT_TRUE(m_start.RunToFrontEnd());
        m_menus = KyMenuManager::GetInstance();
        m_errors = m_game->GetErrorHandler();
        // The English texts as the program reads them (through the resources).
        m_previousReader = KyDictionary::GetResourceReader();
        // The old reader has to be saved before this call, or TearDown would have nothing to put
        // back. The language table is loaded last, once the reader and language 0 are in place.
        KyLocalizationResourceReader::Install();
        KyLocalizationUtils::SetLanguageId(0);
        KyLocalizationManager::GetInstance()->LoadLanguageTable();
        // With closing on the first tick switched off, the controller prompt stays up across a
        // Tick, which the queue test relies on. It also means that when the last test sees the
        // prompt close, this setting is not the cause.
        if (auto* controller =
                dynamic_cast<KyGameMenuEstablishController*>(m_menus->FindRegisteredMenu("ErrorControllerRemovedMenu")))
            controller->SetCloseOnFirstTick(false);
    }
    void TearDown() override
    {
        // The reader is set through a static call and so outlives the fixture; putting it back
        // keeps later tests from reading through this one's.
        KyDictionary::SetResourceReader(m_previousReader);
        m_start.StopGame();
    }
    KyPromptMenu* Prompt(const char* name) const
    {
        // Gives null both for an unregistered name and for a menu that is not a KyPromptMenu.
        return dynamic_cast<KyPromptMenu*>(m_menus->FindRegisteredMenu(name));
    }
    // Tests only the error handler's own bit, so a pause held for another reason does not count
    // here.
    bool Paused() const { return (m_game->GetPauseReasons() & KyGameErrorHandler::kPauseFlag) != 0; }
    KyGameUser* User(int32_t index) const
    {
        return dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager())->GetGameUser(index);
    }

    KyGameStartResources m_start;
    KyCapturingLogListener m_log;
    KyGameManager* m_game = nullptr;
    KyMenuManager* m_menus = nullptr;
    KyGameErrorHandler* m_errors = nullptr;
    KyDictionary::ResourceReader m_previousReader = nullptr;
};

TEST_F(KyGameErrorHandlerTest, EachPromptTypeShowsItsMenuWithItsInputModeAndPausesUntilAnswered)
{
    ASSERT_NE(m_errors, nullptr);
    EXPECT_EQ(KyGameErrorHandler::GetInstance(), m_errors);
    struct Case
    {
        int32_t type;
        const char* menu;
        int32_t inputMode;
        int32_t lines;
    };
    // Four of the five cases share ErrorPromptMenu, so each prompt must be answered before the
    // next request, which would otherwise be queued. Case{4, "HighPriorityErrorPromptMenu", 2, 1}
    // asks for type 4 with input mode 2 and expects that mode back from the prompt, along with one
    // line.
    for (const Case& c : {Case{0, "ErrorPromptMenu", 3, 2}, Case{1, "ErrorPromptMenu", 3, 1},
                          Case{4, "HighPriorityErrorPromptMenu", 2, 1}, Case{5, "ErrorPromptMenu", 3, 4},
                          Case{6, "ErrorPromptMenu", 3, 4}})
    {
        KyPromptMenu* prompt = Prompt(c.menu);
        ASSERT_NE(prompt, nullptr) << c.menu;
        m_errors->RequestError(KyGameErrorHandler::MakeRequest(c.type, c.inputMode));
        EXPECT_EQ(m_errors->GetCurrentError(), c.type);
        EXPECT_TRUE(m_menus->IsMenuActive(c.menu)) << c.type;
        EXPECT_EQ(prompt->GetPromptInputMode(), c.inputMode);
        EXPECT_EQ(prompt->GetLineCount(), c.lines);
        EXPECT_EQ(prompt->GetSettings().kind, 5);
        EXPECT_TRUE(Paused()) << "pause flag 8 while an error shows";
        EXPECT_STREQ(m_errors->GetErrorStateName(), "Idle") << "prompts leave the states alone";
        // No Tick follows: the answer itself must clear the current error to -1, release the pause
        // bit and close the menu.
        prompt->AnswerPrompt(0);
        EXPECT_EQ(m_errors->GetCurrentError(), -1);
        EXPECT_FALSE(Paused());
        EXPECT_FALSE(m_menus->IsMenuActive(c.menu));
    }
    // The lines come from the dictionary.
    m_errors->RequestError(KyGameErrorHandler::MakeRequest(4, 2));
    EXPECT_STREQ(Prompt("HighPriorityErrorPromptMenu")->GetLine(0), "The connection to the other players was lost.");
    Prompt("HighPriorityErrorPromptMenu")->AnswerPrompt(0);
    // An unknown type is consumed without effect.
    m_errors->RequestError(KyGameErrorHandler::MakeRequest(7, 3));
    EXPECT_FALSE(m_errors->IsErrorActive());
    EXPECT_FALSE(Paused());
}

TEST_F(KyGameErrorHandlerTest, RequestsWaitWhileAnErrorShowsAndStartOnceTheStatesAreIdle)
{
    m_errors->RequestError(KyGameErrorHandler::MakeRequest(0, 3));
    // Type 0 is already showing, so type 1 goes into the queue. The count covers waiting requests
    // only, hence 1 and not 2.
    m_errors->RequestError(KyGameErrorHandler::MakeRequest(1, 3));
    EXPECT_EQ(m_errors->GetQueuedCount(), 1u);
    // Type 0 was never answered, yet type 1 replaces it: what holds the queue back is a state
    // other than Idle, not an open prompt.
    m_errors->Tick(0.1f);
    EXPECT_EQ(m_errors->GetQueuedCount(), 0u) << "the prompt left the states in Idle: the next one starts";
    EXPECT_EQ(m_errors->GetCurrentError(), 1);
    Prompt("ErrorPromptMenu")->AnswerPrompt(0);

    // A controller-removed error runs its state; a request meanwhile waits.
    KyGameUser* user = User(0);
    m_errors->RequestError(KyGameErrorHandler::MakeControllerRemovedRequest(user, nullptr, 1));
    EXPECT_STREQ(m_errors->GetErrorStateName(), "ControllerRemovedEntry");
    EXPECT_TRUE(m_menus->IsMenuActive("ErrorControllerRemovedMenu"));
    m_errors->RequestError(KyGameErrorHandler::MakeRequest(5, 3));
    // The same Tick as above, but the state is now ControllerRemovedEntry, so type 5 stays queued
    // and the current error does not change.
    m_errors->Tick(0.1f);
    EXPECT_EQ(m_errors->GetQueuedCount(), 1u) << "not Idle: it waits";
    EXPECT_EQ(m_errors->GetCurrentError(), KyGameErrorHandler::kRequestControllerRemoved);
}

TEST_F(KyGameErrorHandlerTest, AControllerRemovedRequestTakesTheNetworkLostPromptAwayFirst)
{
    m_errors->RequestError(KyGameErrorHandler::MakeRequest(KyGameErrorHandler::kErrorLostNetConnection, 2));
    ASSERT_TRUE(m_menus->IsMenuActive("HighPriorityErrorPromptMenu"));
    // The game manager dismisses the prompt before it asks: the error starts at once.
    m_errors->DismissHighPriorityPrompt(KyGameErrorHandler::kRequestControllerRemoved);
    EXPECT_FALSE(m_menus->IsMenuActive("HighPriorityErrorPromptMenu"));
    // No Tick is needed, unlike for a request made while the prompt still shows, because the
    // dismissal has already freed the handler.
    m_errors->RequestError(KyGameErrorHandler::MakeControllerRemovedRequest(User(0), nullptr, 0));
    EXPECT_EQ(m_errors->GetCurrentError(), KyGameErrorHandler::kRequestControllerRemoved);
    EXPECT_TRUE(Paused());

}

TEST_F(KyGameErrorHandlerTest, ASignedOutRequestBehindTheNetworkLostPromptWaitsAndTakesItAwayOnTheNextTick)
{
    m_errors->RequestError(KyGameErrorHandler::MakeRequest(KyGameErrorHandler::kErrorLostNetConnection, 2));
    m_errors->RequestError(KyGameErrorHandler::MakeSignedOutRequest(User(1), false));
    EXPECT_EQ(m_errors->GetQueuedCount(), 1u);
    // One Tick does both steps: it removes the network prompt and starts the queued signed-out
    // error.
    m_errors->Tick(0.1f);
    EXPECT_FALSE(m_menus->IsMenuActive("HighPriorityErrorPromptMenu"));
    EXPECT_EQ(m_errors->GetCurrentError(), KyGameErrorHandler::kRequestSignedOut);
    EXPECT_STREQ(m_errors->GetErrorStateName(), "SignedOutEntry");
    EXPECT_TRUE(m_menus->IsMenuActive("ErrorSignedOutMenu"));
}

TEST_F(KyGameErrorHandlerTest, TheSignedOutPromptTakesTheNameOnlyThroughItsOneConversion)
{
    KyGameUser* user = User(0);
    m_errors->RequestError(KyGameErrorHandler::MakeSignedOutRequest(user, false));
    KyPromptMenu* prompt = Prompt("ErrorSignedOutMenu");
    ASSERT_EQ(prompt->GetLineCount(), 4);
    const std::string first = prompt->GetLine(0);
    // A percent sign left in the line would mean that a placeholder was not filled in.
    EXPECT_EQ(first.find("%"), std::string::npos) << first;
    EXPECT_EQ(prompt->GetButtonMode(), 1);
    // Choice 0: a sign-in, which this platform cannot show: back to the front end (reason 5).
    prompt->AnswerPrompt(0);
    EXPECT_STREQ(m_errors->GetErrorStateName(), "Idle");
    EXPECT_EQ(m_errors->GetCurrentError(), -1);
    EXPECT_FALSE(Paused());

    // Sign in at once goes straight through the sign-in state.
    m_errors->RequestError(KyGameErrorHandler::MakeSignedOutRequest(user, true));
    // All of this happens inside RequestError: without any Tick the handler is Idle again and the
    // menu is not up.
    EXPECT_STREQ(m_errors->GetErrorStateName(), "Idle");
    EXPECT_FALSE(m_errors->IsErrorActive());
    EXPECT_FALSE(m_menus->IsMenuActive("ErrorSignedOutMenu"));
}

TEST_F(KyGameErrorHandlerTest, AControllerPromptOfAUserWithoutPlatformUserClosesAndLeavesForTheFrontEnd)
{
    // No local user keeps a platform user: the prompt closes by itself and
    // the game goes back to the front end through the loading screen.
    auto* users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
    // Clears every user, not just the one in the request, since another local user with a platform
    // user would break the condition under test. Empty slots are skipped.
    for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
        if (KyGameUser* user = users->GetGameUser(i))
            user->SetPlatformUser(nullptr);
    m_errors->RequestError(KyGameErrorHandler::MakeControllerRemovedRequest(User(0), nullptr, 0));
    // The first Tick closes the prompt and the second moves the state on, so the two checks need
    // separate ticks.
    m_errors->Tick(0.1f);
    EXPECT_FALSE(m_menus->IsMenuActive("ErrorControllerRemovedMenu"));
    m_errors->Tick(0.1f);
    EXPECT_STREQ(m_errors->GetErrorStateName(), "GenericTransitionToFrontEnd");
    // The way through the loading screen takes a number of ticks that the test does not fix, so it
    // runs until the error ends and only then checks the state and the pause.
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return !m_errors->IsErrorActive(); }));
    EXPECT_STREQ(m_errors->GetErrorStateName(), "Idle");
    EXPECT_FALSE(Paused());
}
}  // namespace
