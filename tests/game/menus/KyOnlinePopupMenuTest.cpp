// The online popup as a menu over the game's session manager and a scripted
// network system: its choices offline and online, the operations it starts,
// the error prompt of every failure and how it closes.
#include "game/menus/KyOnlinePopupMenu.h"

#include "engine/entity/KyEntityMgr.h"
#include "engine/ui/KyMenuItemButton.h"
#include "engine/ui/KyMenuItemTextInput.h"
#include "engine/ui/KyMenuManager.h"
// The mission record through the operation machines' own header, which reads it.
#include "game/online/KyGameSessionOperation_local.h"
#include "game/menus/KyChooseSessionPopupMenu.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KyPlayerStagingMenu.h"
#include "game/menus/KyPromptMenu.h"
#include "game/online/KyGameSessionUtils.h"
#include "tests/game/online/KySessionOperationTestSupport.h"
#include "tests/game/online/KyTypedJoinCodes.h"

namespace
{
// Each test drives the popup through the real menu manager and then answers whichever menu the
// popup pushed: the prompt, the code entry or the chooser. The session, users and network it works
// on come from the base fixture, so a test changes those before it opens the popup.
class OnlinePopupTest : public KySessionOperationFixture
{
protected:
    // The base fixture has to be set up first because the popup is handed its session and users.
    // The entity table is ready before the first menu is constructed, and the prompt, code entry
    // and chooser are registered before the popup that pushes them by name.
    void SetUp() override
    {
        KySessionOperationFixture::SetUp();
        KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
        m_menus = KyMenuManager::GetInstance();
        ASSERT_TRUE(m_menus->RegisterMenu("EmptyLowMenu", new KyEmptyMenu(nullptr, nullptr), 0));
        m_prompt = new KyPromptMenu(nullptr, nullptr, m_menus);
        ASSERT_TRUE(m_menus->RegisterMenu("PromptMenu", m_prompt, 0));
        m_joinCode = new KyJoinCodePopupMenu(nullptr, nullptr, m_menus, nullptr);
        ASSERT_TRUE(m_menus->RegisterMenu("JoinCodePopupMenu", m_joinCode, 0));
        m_chooser = new KyChooseSessionPopupMenu(nullptr, nullptr, m_menus);
        ASSERT_TRUE(m_menus->RegisterMenu("ChooseSessionPopupMenu", m_chooser, 0));
        m_popup = new KyOnlinePopupMenu(&m_users, nullptr, m_menus, &m_session, &m_users, nullptr);
        ASSERT_TRUE(m_menus->RegisterMenu("OnlinePopupMenu", m_popup, 0));
        // Connected once for the whole test, so closings from several openings gather in the same
        // list.
        m_popup->m_onClosed.Add(&Closed, this);
    }
    // Reverse order of SetUp: the menus go while the entity manager and the base fixture's session
    // and users still exist. A popup that reports its end during this step still finds m_closed
    // alive, since the test object is destroyed only after TearDown.
    void TearDown() override
    {
        KyMenuManager::DestroyInstance();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
        KySessionOperationFixture::TearDown();
    }
    // The action is set before the push because the popup acts on it as it opens: after
    // Open(kActionHostPublic) it is already hosting, with no frame run and no question answered.
    // The default only shows the choices.
    void Open(int32_t action = KyOnlinePopupMenu::kActionChoices)
    {
        m_popup->SetRequestedAction(action);
        m_menus->PushMenu("OnlinePopupMenu");
    }
    // The fixture's own Tick runs before the menus', so the popup sees what an operation did in
    // the same frame. With the default step Frames(20) is two seconds; a test that needs a finer
    // step on the menus alone calls m_menus->Tick directly.
    void Frames(int count, float dt = 0.1f)
    {
        for (int i = 0; i < count; ++i)
        {
            Tick(dt);
            m_menus->Tick(dt);
        }
    }
    bool Showing() const { return m_menus->IsMenuActive("OnlinePopupMenu"); }
    // A button that is not shown gives -1, a height no expectation uses, so a missing button fails
    // the comparison instead of dereferencing null.
    float ButtonY(int32_t button) const
    {
        KyMenuItemButton* item = m_popup->GetShownButton(button);
        return item != nullptr ? item->GetPosition().y : -1.0f;
    }
    bool PromptSays(const char* line) const
    {
        return m_menus->IsMenuActive("PromptMenu") && m_prompt->GetLineCount() >= 1 &&
               std::string(m_prompt->GetLine(0)) == line;
    }
    // Static, so that it can be a plain function with the test object passed as self. The results
    // seen in these tests are -1 for a closing without a result, 1 for a failure and 2 for a popup
    // destroyed during an operation.
    static void Closed(void* self, int32_t, int32_t result) { static_cast<OnlinePopupTest*>(self)->m_closed.push_back(result); }

    // The menus belong to the manager, and nothing here deletes them. After a test unregisters
    // one, its pointer here must not be used again.
    KyMenuManager* m_menus = nullptr;
    KyPromptMenu* m_prompt = nullptr;
    KyJoinCodePopupMenu* m_joinCode = nullptr;
    KyChooseSessionPopupMenu* m_chooser = nullptr;
    KyOnlinePopupMenu* m_popup = nullptr;
    // Tests compare the whole list, so a result reported twice fails just as a wrong one does.
    std::vector<int32_t> m_closed;
};
}  // namespace

TEST_F(OnlinePopupTest, OfflineItOffersFourChoicesAndBackWithNothingRunningClosesWithoutAResult)
{
    Open();
    ASSERT_TRUE(Showing());
    EXPECT_EQ(m_popup->GetMode(), KyOnlinePopupMenu::kModeOffline);
    const int32_t buttons[] = {KyOnlinePopupMenu::kHostPublic, KyOnlinePopupMenu::kHostPrivate,
                               KyOnlinePopupMenu::kSearch, KyOnlinePopupMenu::kSearchJoinCode};
    // The shown buttons stand 50 apart without gaps, in the order of the array above.
    const float ys[] = {260.0f, 310.0f, 360.0f, 410.0f};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(ButtonY(buttons[i]), ys[i]) << i;
    // The choices for a running session are absent altogether, not shown as disabled.
    for (int32_t b : {KyOnlinePopupMenu::kGoOffline, KyOnlinePopupMenu::kOpenToPublic, KyOnlinePopupMenu::kMakePrivate,
                      KyOnlinePopupMenu::kInvite})
        EXPECT_EQ(m_popup->GetShownButton(b), nullptr) << b;
    EXPECT_TRUE(m_popup->GetShownButton(KyOnlinePopupMenu::kHostPublic)->IsFocusedBy(0));
    EXPECT_TRUE(m_popup->OnBack(0));
    EXPECT_FALSE(Showing());
    EXPECT_EQ(m_closed, std::vector<int32_t>{-1});
}

TEST_F(OnlinePopupTest, OnlineTheHostSeesGoOfflinePrivacyAndInviteWhileThereIsRoom)
{
    // The lobby is entered before the popup opens. Each case below likewise changes the session or
    // the user first, then opens the popup afresh, so its buttons are chosen from the new state.
    m_net.EnterLobby();
    Open();
    ASSERT_TRUE(Showing());
    EXPECT_EQ(m_popup->GetMode(), KyOnlinePopupMenu::kModeOnline);
    EXPECT_FLOAT_EQ(ButtonY(KyOnlinePopupMenu::kGoOffline), 300.0f);
    EXPECT_FLOAT_EQ(ButtonY(KyOnlinePopupMenu::kMakePrivate), 350.0f) << "a public session can be made private";
    EXPECT_EQ(m_popup->GetShownButton(KyOnlinePopupMenu::kOpenToPublic), nullptr);
    EXPECT_FLOAT_EQ(ButtonY(KyOnlinePopupMenu::kInvite), 400.0f);
    EXPECT_EQ(m_popup->GetShownButton(KyOnlinePopupMenu::kHostPublic), nullptr);
    m_menus->RemoveMenu("OnlinePopupMenu");

    // A private session opens to the public instead.
    m_net.m_current->SetIntPropCount(1);
    // The session's property alone swaps the button: the row at 350 changes from kMakePrivate to
    // kOpenToPublic, and the two are never shown together.
    m_net.m_current->SetIntProp(0, "private", 1);
    Open();
    EXPECT_FLOAT_EQ(ButtonY(KyOnlinePopupMenu::kOpenToPublic), 350.0f);
    EXPECT_EQ(m_popup->GetShownButton(KyOnlinePopupMenu::kMakePrivate), nullptr);
    m_menus->RemoveMenu("OnlinePopupMenu");

    // A client has no privacy to change: Invite moves up.
    m_users.m_host = false;
    Open();
    EXPECT_FLOAT_EQ(ButtonY(KyOnlinePopupMenu::kInvite), 350.0f);
    m_menus->RemoveMenu("OnlinePopupMenu");

    // A full session takes no invitations.
    m_users.m_host = true;
    // The local player takes seat 0 and three remote players follow, four in all. The user is host
    // again here, so the only thing that removes Invite is the lack of room.
    m_users.GetLocalGameUserIncludingOnHold(0)->SetSessionPlayerIndex(0);
    for (int32_t i = 0; i < 3; ++i)
        SeatRemote(i, false);
    Open();
    EXPECT_NE(m_popup->GetShownButton(KyOnlinePopupMenu::kGoOffline), nullptr);
    EXPECT_EQ(m_popup->GetShownButton(KyOnlinePopupMenu::kInvite), nullptr);
}

TEST_F(OnlinePopupTest, AJoinCodeMustBeSixCharactersOfTheCodesAlphabet)
{
    Open();
    m_popup->StartJoinCode();
    ASSERT_TRUE(m_menus->IsMenuActive("JoinCodePopupMenu"));
    m_joinCode->GetInput()->SetText("ACDEF");
    m_joinCode->OnAcceptSelection(0);
    // The entry closes on accept even when the code is refused; the refusal is told by the prompt,
    // and no join has begun.
    EXPECT_FALSE(m_menus->IsMenuActive("JoinCodePopupMenu"));
    ASSERT_TRUE(PromptSays("ksiErrorJoinCode")) << "five characters";
    EXPECT_FALSE(m_popup->IsJoiningWithJoinCode());
    // The acknowledgement opens the entry again.
    m_prompt->AnswerPrompt(0);
    ASSERT_TRUE(m_menus->IsMenuActive("JoinCodePopupMenu"));
    // The entry comes back empty, without the five characters refused before.
    EXPECT_STREQ(m_joinCode->GetInput()->GetText(), "");

    // Six characters, one outside the alphabet (the decoder alone would read it as a code).
    m_joinCode->GetInput()->SetText("ACDEF0");
    m_joinCode->OnAcceptSelection(0);
    ASSERT_TRUE(PromptSays("ksiErrorJoinCode"));
    m_prompt->AnswerPrompt(0);
    ASSERT_TRUE(m_menus->IsMenuActive("JoinCodePopupMenu"));

    // A real code: the new-mission question, then the join.
    char code[KyGameSessionUtils::kJoinCodeLength + 1] = {};
    // The code is made by the encoder from a number, so the test holds no written-out code that
    // would have to follow a change of the alphabet.
    ASSERT_TRUE(KyGameSessionUtils::EncodeJoinCode(4242, code));
    m_joinCode->GetInput()->SetText(code);
    m_joinCode->OnAcceptSelection(0);
    ASSERT_TRUE(PromptSays("ksiWarnJoinMission1"));
    m_prompt->AnswerPrompt(0);
    EXPECT_TRUE(m_popup->IsJoiningWithJoinCode());
    EXPECT_TRUE(Showing());
}

// The typed codes every screen is tried with: what is no code (a character
// outside the alphabet in any place, too few characters) is refused before
// anything searches; a code, in either case, is joined with its own number.
TEST_F(OnlinePopupTest, TypedJoinCodesAreReadAsEveryScreenReadsThem)
{
    Open();
    for (const KyTypedJoinCode& c : TypedJoinCodes())
    {
        SCOPED_TRACE(c.m_typed);
        // After a refusal the acknowledgement has already reopened the entry, so it is started
        // only when it is not there: in the first round and after a code that was accepted.
        if (!m_menus->IsMenuActive("JoinCodePopupMenu"))
            m_popup->StartJoinCode();
        ASSERT_TRUE(m_menus->IsMenuActive("JoinCodePopupMenu"));
        m_joinCode->GetInput()->SetText(c.m_typed.c_str());
        m_joinCode->OnAcceptSelection(0);
        EXPECT_FALSE(m_menus->IsMenuActive("JoinCodePopupMenu"));
        if (c.m_reading == KyTypedJoinCode::kNotACode)
        {
            ASSERT_TRUE(PromptSays("ksiErrorJoinCode"));
            m_prompt->AnswerPrompt(0);  // the entry again
            continue;
        }
        ASSERT_TRUE(PromptSays("ksiWarnJoinMission1"));
        m_prompt->AnswerPrompt(0);
        ASSERT_TRUE(m_popup->IsJoiningWithJoinCode());
        // The joining flag alone would not tell which code was taken, so the number is compared
        // with the one decoded from the text this row stands for.
        const bool other = c.m_reading == KyTypedJoinCode::kAnotherCode;
        EXPECT_EQ(m_popup->GetJoiningNumber(), TypedJoinCodeNumber(other ? kTypedOtherJoinCodeText : kTypedJoinCodeText));
    }
}

TEST_F(OnlinePopupTest, ASearchWithoutResultsShowsTheSearchErrorThenClosesAHundredthOfASecondLaterWithFailure)
{
    Open();
    m_popup->StartSearch();
    ASSERT_TRUE(PromptSays("ksiWarnJoinMission1"));
    m_prompt->AnswerPrompt(0);
    ASSERT_TRUE(m_popup->IsSearching());
    // The search gets a few frames to run before it is answered with no sessions found.
    Frames(3);
    CompleteSearch(0);
    // At most 50 frames, five seconds, are given for the prompt to appear; if it does not, the
    // assertion after the loop fails rather than the test hanging.
    for (int i = 0; i < 50 && !m_menus->IsMenuActive("PromptMenu"); ++i)
        Frames(1);
    ASSERT_TRUE(PromptSays("ksiErrorSearch"));
    EXPECT_TRUE(Showing());
    m_prompt->AnswerPrompt(0);
    EXPECT_TRUE(Showing());
    EXPECT_FLOAT_EQ(m_popup->GetCloseCountdown(), 0.01f);
    // Only the menus are ticked, in steps smaller than the wait: 0.01 - 0.005 leaves 0.005 and the
    // popup stays, then 0.006 uses up the rest and it closes. One default frame of 0.1 would cross
    // the wait at once and hide it.
    m_menus->Tick(0.005f);
    EXPECT_TRUE(Showing());
    m_menus->Tick(0.006f);
    EXPECT_FALSE(Showing());
    EXPECT_EQ(m_closed, std::vector<int32_t>{1});
}

TEST_F(OnlinePopupTest, ADeclinedSearchIsReportedAndNothingSearches)
{
    int declined = 0;
    m_popup->m_onSearchDeclined.Add([](void* count, int32_t) { ++*static_cast<int*>(count); }, &declined);
    Open();
    m_popup->StartSearch();
    // Answer 2 declines the question, where the other tests accept with 0.
    m_prompt->AnswerPrompt(2);
    EXPECT_EQ(declined, 1);
    EXPECT_FALSE(m_popup->IsSearching());
}

TEST_F(OnlinePopupTest, JoinErrorsNameTheirCause)
{
    Open();
    const struct
    {
        int32_t code;
        const char* first;
        const char* second;
    } cases[] = {{8, "ksiErrorJoinVersionMismatch1", "ksiErrorJoinVersionMismatch2"},
                 {9, "ksiErrorJoinAndWait0", "ksiErrorJoinAndWait1"},
                 {1, "ksiErrorJoin", ""}};
    for (const auto& c : cases)
    {
        // The error is handed to the popup directly, so no join has to run. Codes 8 and 9 have two
        // lines of their own; 1 takes the general text, and its empty second entry means that no
        // second line is checked.
        m_popup->OnJoinError(c.code);
        ASSERT_TRUE(PromptSays(c.first)) << c.code;
        EXPECT_EQ(m_prompt->GetButtonMode(), 0) << "one acknowledgement";
        if (c.second[0] != '\0')
        {
            EXPECT_STREQ(m_prompt->GetLine(1), c.second);
        }
        // The prompt is removed rather than answered, so the popup does not react to an
        // acknowledgement between two cases and is still there for the next code.
        m_menus->RemoveMenu("PromptMenu");
    }
}

TEST_F(OnlinePopupTest, AHostThatFailsEndsInItsPromptAndASuccessClosesTwoSecondsLater)
{
    // Set before Open, since opening with a host action starts the operation at once.
    m_net.m_hostResult = 1;
    Open(KyOnlinePopupMenu::kActionHostPrivate);
    EXPECT_TRUE(m_popup->IsHosting());
    for (int i = 0; i < 20 && !m_menus->IsMenuActive("PromptMenu"); ++i)
        Frames(1);
    ASSERT_TRUE(PromptSays("ksiErrorHost")) << "a failure never closes silently";
    m_prompt->AnswerPrompt(0);
    // One frame of 0.1 is enough for the popup to close after the acknowledgement.
    Frames(1);
    EXPECT_FALSE(Showing());
    EXPECT_EQ(m_closed, std::vector<int32_t>{1});

    // Without a prompt to show it on, the failure still ends the popup.
    m_menus->UnRegisterMenu("PromptMenu");
    // Cleared because the prompt is gone from the manager.
    m_prompt = nullptr;
    Open(KyOnlinePopupMenu::kActionHostPublic);
    Frames(20);
    EXPECT_FALSE(Showing());
    // The first 1 is from the failure above; the second shows that the popup also reports a
    // failure it had no prompt for.
    EXPECT_EQ(m_closed, (std::vector<int32_t>{1, 1}));
}

TEST_F(OnlinePopupTest, DestroyingThePopupWhileAnOperationRunsReportsDestroyed)
{
    Open(KyOnlinePopupMenu::kActionHostPublic);
    ASSERT_TRUE(m_popup->IsHosting());
    // Unregistering destroys the popup, which reports during this call: no frame is run before the
    // check. m_popup must not be used after it.
    m_menus->UnRegisterMenu("OnlinePopupMenu");
    EXPECT_EQ(m_closed, std::vector<int32_t>{2});
}

namespace
{
// Where the game flow was sent: the run-mission state, covered or not.
struct PopupFlowRecord : public IKyPlayerStagingHost
{
    // The list's length is the number of times the level was entered, and each value tells whether
    // that load was covered.
    void EnterRunMission(bool coverLevelLoad) override { m_entered.push_back(coverLevelLoad); }
    void ReturnToFrontEnd(int32_t) override {}
    std::vector<bool> m_entered;
};

// The name also becomes the test instance's name, so it must be unique and made of letters, digits
// or underscores. follows tells whether the host's level is to be entered or refused.
struct PopupJoinLevelCase
{
    const char* name;
    const char* levelFile;
    bool follows;
};
// GoogleTest finds this by its name and prints the case's name in a failure instead of the
// struct's raw bytes.
void PrintTo(const PopupJoinLevelCase& c, std::ostream* out) { *out << c.name; }

// The pending mission is shared state outside the fixture, so it is reset both before and after
// each test: neither an earlier test's mission nor this one's can be taken for another's.
class OnlinePopupJoinLevelTest : public OnlinePopupTest, public ::testing::WithParamInterface<PopupJoinLevelCase>
{
protected:
    void SetUp() override
    {
        OnlinePopupTest::SetUp();
        IKyPlayerStagingHost::Install(&m_flow);
        ResetPendingMission();
    }
    void TearDown() override
    {
        // The recorder is a member of this fixture, so it is taken out before the popup is torn
        // down and before it dies with the test object.
        IKyPlayerStagingHost::Install(nullptr);
        ResetPendingMission();
        OnlinePopupTest::TearDown();
    }
    // Frames until the popup's status text changes or the time is up; each
    // new text is kept.
    void FramesKeepingStatus(int count)
    {
        // All count frames are run one at a time, and the text is read after each, so a status
        // that lasts a single frame is still kept. Empty texts are skipped and repeats in a row
        // are merged: A, A, B, A is kept as A, B, A.
        for (int i = 0; i < count; ++i)
        {
            Frames(1);
            const std::string text = m_popup->GetStatusText();
            if (!text.empty() && (m_statuses.empty() || m_statuses.back() != text))
                m_statuses.push_back(text);
        }
    }
    bool SawStatus(const char* text) const
    {
        // Looks through the whole list, so it proves that a status was shown but not in which
        // order.
        return std::find(m_statuses.begin(), m_statuses.end(), text) != m_statuses.end();
    }

    PopupFlowRecord m_flow;
    std::vector<std::string> m_statuses;
};

// The popup's search finds the host's lobby, joins it, and the host answers
// that a level runs (message 33): the popup shows each step's status and
// sends the game into that level as a joiner, in the host's section. A level
// file that is not a plain file name of the level folder is refused.
TEST_P(OnlinePopupJoinLevelTest, ASearchThatFindsARunningLevelJoinsItInTheHostsSection)
{
    const PopupJoinLevelCase& c = GetParam();
    Open();
    m_popup->StartSearch();
    ASSERT_TRUE(PromptSays("ksiWarnJoinMission1"));
    m_prompt->AnswerPrompt(0);
    ASSERT_TRUE(m_popup->IsSearching());
    FramesKeepingStatus(3);
    CompleteSearch(1);
    FramesKeepingStatus(3);
    // Even a single session found goes through the chooser; the join begins when its first entry
    // is accepted.
    ASSERT_TRUE(m_menus->IsMenuOnTop("ChooseSessionPopupMenu"));
    m_chooser->OnAcceptSelection(0);
    FramesKeepingStatus(1);
    // The host's lobby takes the join at once.
    KyFakeNetPlayer* host = SeatRemote(0, true);
    m_net.EnterLobby();
    FramesKeepingStatus(25);
    ASSERT_EQ(SentOfType(32), 1) << "the joiner asks the host where the game is";

    KyMissionData mission;
    mission.levelFile = c.levelFile;
    uint8_t message[KyGameSessionMessageDefs::kHeaderSize + KyGameSessionUtils::kMissionBodySize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, 33, sizeof(message));
    // The body is written in place right behind the header, and the reference to an array keeps
    // its size in the type that Convert takes.
    auto& body = *reinterpret_cast<uint8_t(*)[KyGameSessionUtils::kMissionBodySize]>(
        message + KyGameSessionMessageDefs::kHeaderSize);
    // The 2 is the host's section, expected again as startSection once the popup has followed.
    KyGameSessionUtils::Convert(mission, 600, 2, KyGameSessionUtils::GetRecordContext(), body);
    m_session.NotifyDataReceived(host, nullptr, message, sizeof(message));
    m_users.GetRemoteGameUser(0)->SetProfileReady(true);
    FramesKeepingStatus(5);

    EXPECT_TRUE(SawStatus("ksiSessionSearching"));
    EXPECT_TRUE(SawStatus("ksiSessionJoining"));
    EXPECT_TRUE(SawStatus("ksiSessionConnected"));
    const KyPendingMission& pending = GetPendingMission();
    // A refusal must leave no trace in the game flow: no level entered, no join left pending, and
    // the player told by the join error. The checks after this block are for the followed level
    // only.
    if (!c.follows)
    {
        EXPECT_TRUE(m_flow.m_entered.empty());
        EXPECT_NE(pending.kind, kPendingMissionJoinLevel);
        EXPECT_TRUE(PromptSays("ksiErrorJoin"));
        return;
    }
    // Exactly one entry, so the level is not started a second time.
    EXPECT_EQ(m_flow.m_entered, std::vector<bool>{true}) << "the level loads at once, covered";
    EXPECT_EQ(pending.kind, kPendingMissionJoinLevel);
    EXPECT_EQ(pending.startSection, 2);
    EXPECT_STREQ(pending.mission.levelFile.CStr(), c.levelFile);
    Frames(3);
    EXPECT_FALSE(Showing()) << "the popup closes behind the level load";
    EXPECT_EQ(m_closed, std::vector<int32_t>{-1}) << "no success: the main menu does not go on to staging";
}

// Both cases send the same message and differ only in the path before the file name, so the
// refusal can come from nothing else.
INSTANTIATE_TEST_SUITE_P(Levels, OnlinePopupJoinLevelTest,
                         ::testing::Values(PopupJoinLevelCase{"PlainFile", "city_01.xml", true},
                                           PopupJoinLevelCase{"PathOutOfTheFolder", "../city_01.xml", false}),
                         [](const ::testing::TestParamInfo<PopupJoinLevelCase>& info) { return info.param.name; });
}  // namespace
