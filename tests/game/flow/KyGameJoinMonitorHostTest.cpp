// The join monitor's questions and label input go through the game's prompt
// and text input menus and come back as the join flows expect them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/KyMenuItemTextInput.h"
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyGameJoinMonitorHost.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KyPromptMenu.h"
#include "game/menus/KyTextInputMenu.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
// Registers real prompt and text input menus with the menu manager and hands the host requests
// whose callbacks write into this fixture. A test plays the user by calling the menu's or item's
// accept and back methods itself, then compares the recorded answers, so both the way in and the
// way back are covered.
class JoinMonitorHostTest : public KyMenuTest::MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        m_menus = KyMenuManager::GetInstance();
        ASSERT_TRUE(m_menus->RegisterMenu("EmptyLowMenu", new KyEmptyMenu(nullptr, nullptr), 0));
        m_prompt = new KyPromptMenu(nullptr, nullptr, m_menus);
        // The name given here is the one a request carries in m_menuName. A name that was never
        // registered makes ShowPrompt return false.
        ASSERT_TRUE(m_menus->RegisterMenu("PromptMenu", m_prompt, 0));
        m_input = new KyTextInputMenu(nullptr, nullptr, m_menus);
        ASSERT_TRUE(m_menus->RegisterMenu("TextInputMenu", m_input, 0));
    }
    // The request takes a plain function pointer, so the callbacks are static and get the fixture
    // back through m_context. An accepted question arrives as 0, a declined one as 1.
    static void Answered(void* self, int32_t declined) { static_cast<JoinMonitorHostTest*>(self)->m_declined.push_back(declined); }
    static void Entered(void* self, const char* text) { static_cast<JoinMonitorHostTest*>(self)->m_entered.push_back(text); }
    static void Cancelled(void* self) { ++static_cast<JoinMonitorHostTest*>(self)->m_cancelled; }
    // Builds a fresh request for each call. Its context is the fixture, the same pointer that
    // RemoveTextInputListeners later takes to find whose callbacks to drop.
    KyJoinTextInputRequest LabelRequest()
    {
        KyJoinTextInputRequest request;
        request.m_defaultText = "Player 1";
        request.m_title = "ksiEnterUserLabel";
        request.m_maxLength = 16;
        request.m_entered = &Entered;
        request.m_cancelled = &Cancelled;
        request.m_context = this;
        return request;
    }

    KyGameJoinMonitorHost m_host{nullptr};
    KyMenuManager* m_menus = nullptr;
    KyPromptMenu* m_prompt = nullptr;
    KyTextInputMenu* m_input = nullptr;
    std::vector<int32_t> m_declined;
    std::vector<std::string> m_entered;
    int m_cancelled = 0;
};
}  // namespace

TEST_F(JoinMonitorHostTest, AQuestionAnswersAcceptedOrDeclined)
{
    const char* lines[] = {"Join the game?", "With this pad?"};
    KyJoinPromptRequest request;
    request.m_menuName = "PromptMenu";
    request.m_lines = lines;
    request.m_lineCount = 2;
    request.m_localise = false;
    request.m_kind = 9;
    request.m_answer = &Answered;
    request.m_context = this;
    // One request serves both rounds: accepting records 0, then going back records 1, which gives
    // the {0, 1} checked after the loop.
    for (bool accept : {true, false})
    {
        ASSERT_TRUE(m_host.ShowPrompt(request));
        EXPECT_EQ(m_prompt->GetButtonMode(), KyGameMenuItemPrompt::kButtonsYesNo);
        EXPECT_STREQ(m_prompt->GetLine(1), "With this pad?");
        EXPECT_FALSE(m_host.ShowPrompt(request)) << "one question at a time";
        EXPECT_TRUE(accept ? m_prompt->OnAcceptSelection(0) : m_prompt->OnBack(0));
        // The prompt needs its closing time to run out. Without this tick the second round's
        // ShowPrompt would be refused like the repeated one above.
        m_prompt->Tick(KyGameMenuItemPrompt::kCloseSeconds + 0.01f);
    }
    EXPECT_EQ(m_declined, (std::vector<int32_t>{0, 1}));

    request.m_menuName = "NoSuchMenu";
    EXPECT_FALSE(m_host.ShowPrompt(request)) << "the join flow then goes back to idle";
}

TEST_F(JoinMonitorHostTest, ALabelIsTypedInTheTextInputMenu)
{
    ASSERT_TRUE(m_host.ShowTextInput(LabelRequest()));
    EXPECT_EQ(m_input->GetInputMaxLength(), 16u);
    EXPECT_STREQ(m_input->GetInput()->GetText(), "Player 1");
    EXPECT_FALSE(m_host.ShowTextInput(LabelRequest())) << "already open";
    m_input->GetInput()->SetText("Marla");
    // Accepting delivers the text as it stands now, not the default it opened with. It also frees
    // the menu, since the next ShowTextInput succeeds with no tick between.
    m_input->OnAcceptSelection(0);
    EXPECT_EQ(m_entered, (std::vector<std::string>{"Marla"}));
    EXPECT_EQ(m_cancelled, 0);

    // A flow that lets go of the input hears nothing more of it.
    ASSERT_TRUE(m_host.ShowTextInput(LabelRequest()));
    m_host.RemoveTextInputListeners(this);
    // With the listeners still attached this would count as a cancel. The counter stays at 0 and
    // the only entered text is the earlier one.
    m_input->OnBack(0);
    EXPECT_EQ(m_cancelled, 0);
    EXPECT_EQ(m_entered.size(), 1u);
}

// The warnings a join shows on the player panel come as the save-slot prompt
// item; its answer reaches the state as declined 0 or 1. Without a game the
// host makes no save-slot list (it has no profiles to list).
TEST_F(JoinMonitorHostTest, ThePanelPromptItemAnswersThroughTheRequest)
{
    const char* lines[] = {"ksiWarnGuestSmall1", "ksiWarnGuestSmall2"};
    KyJoinItemRequest request;
    request.m_kind = KyJoinItemRequest::kPromptItem;
    request.m_lines = lines;
    request.m_lineCount = 2;
    request.m_options[2] = 4.0f;  // the accept waits 4 s
    request.m_lastOption = false;
    request.m_answer = &Answered;
    request.m_context = this;
    IKyJoinItem* item = m_host.CreateItem(request);
    ASSERT_NE(item, nullptr);
    item->Accept();
    EXPECT_TRUE(m_declined.empty()) << "the accept delay holds it";
    item->Back();
    EXPECT_TRUE(m_declined.empty()) << "back within 0.1 s of showing";
    // The caller ends an item through Destroy. The next item is created anew, so it takes up the
    // changed delay.
    item->Destroy();

    request.m_options[2] = 0.0f;
    item = m_host.CreateItem(request);
    ASSERT_NE(item, nullptr);
    item->Accept();
    // Exactly one answer also shows that the accept and back refused on the first item were
    // dropped, not kept for later.
    EXPECT_EQ(m_declined, (std::vector<int32_t>{0}));
    item->Destroy();

    // Only the kind changes, so the null result comes from the kind and not from the other request
    // fields.
    request.m_kind = KyJoinItemRequest::kSaveSlotChooser;
    EXPECT_EQ(m_host.CreateItem(request), nullptr);
}
