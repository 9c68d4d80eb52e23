// The video menu through the registered menu and the video manager: the skip
// prompt that a press shows, the hold that votes for every local user, a
// peer's vote by message 119, the client that leaves alone when the host
// never showed its video, the credits that wait for their time and hold the
// end back, and the loading screen that the end waits for.
#include "game/menus/KyVideoMenu.h"
#include "game/menus/KyEmptyMenu.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/resource/KyLocalizationResourceReader.h"
#include "game/online/KyReadyTimerServices.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemVideo.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/menus/KyCreditsMenuItem.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "tests/engine/ui/KyMenuFontTestSupport.h"
#include "tests/engine/ui/KyVideoTestSupport.h"
#include "tests/game/online/KyOnlineTestFakes.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"

namespace
{
// Runs the video menu against a short registered clip and two users, who are both local unless a
// test moves user 1 to another machine. Show fills a request and pushes the menu; Tick moves the
// video first and the menus after it, while a test that wants the clip to stand still ticks m_menu
// alone. Votes come from holds or from RemoteVote, and the tests look for the menu's end after a
// tick that follows them. m_heard counts the calls of the request's callback.
class KyVideoMenuTest : public KyMenuTest::VideoFixture
{
protected:
    void SetUp() override
    {
        VideoFixture::SetUp();
        ASSERT_TRUE(KyMenuTestFonts::Install(KyMenuTestFonts::Writer()));
        // The shipped texts: the credits and the prompt are localised.
        KyLocalizationResourceReader::Install();
        KyLocalizationUtils::SetLanguageId(0);
        KyLocalizationManager::GetInstance()->LoadLanguageTable();
        KyVideoManager* videos = KyVideoManager::GetInstance();
        ASSERT_TRUE(videos->Initialize(nullptr));
        ASSERT_TRUE(videos->AddVideoMetadata("intro", "video\\intro.bk2", false));
        // Two users of this machine; each plays through a network player of
        // its own machine, as in the running game.
        m_users = std::make_unique<KyProfileTestUsers>(2);
        m_local0 = std::make_unique<KyFakeNetPlayer>(&m_sent, 1, true, true);
        m_local1 = std::make_unique<KyFakeNetPlayer>(&m_sent, 1, true, true);
        m_users->User(0)->SetNetworkPlayer(m_local0.get());
        m_users->User(1)->SetNetworkPlayer(m_local1.get());
        // User 0 becomes player 0 and user 1 player 1, so the numbers given to GetVote and
        // RemoteVote are the user numbers as well.
        for (int32_t i = 0; i < 2; ++i)
            m_users->User(i)->SetSessionPlayerIndex(i);
        m_menus = KyMenuManager::GetInstance();
        // The layer's root, as the game registers it first.
        ASSERT_TRUE(m_menus->RegisterMenu("EmptyLowMenu", new KyEmptyMenu(nullptr, nullptr), 0));
        m_menu = new KyVideoMenu(&m_users->m_users, nullptr, m_menus);
        ASSERT_TRUE(m_menus->RegisterMenu("VideoMenu", m_menu, 0));
    }
    void TearDown() override
    {
        // The menus go first because the video menu was given the address of the users.
        KyMenuManager::DestroyInstance();
        for (int32_t i = 0; i < 2; ++i)
        {
            // The users hold plain pointers to the fixture's fake players, so these are taken back
            // before the users go.
            m_users->User(i)->SetNetworkPlayer(nullptr);
            m_users->User(i)->SetSessionPlayerIndex(-1);
        }
        m_users.reset();
        KyMenuTestFonts::Release();
        KyLocalizationManager::DestroyInstance();
        VideoFixture::TearDown();
    }
    // Only the credits test passes a start time, 0.1 s and then 0 s. The request is set before the
    // push, which enters the menu at once: tests use its items before any tick.
    void Show(const char* video, bool skippable = true, float creditsStart = -1.0f)
    {
        KyVideoMenuRequest request;
        request.m_videoName = video;
        request.m_skippable = skippable;
        request.m_stopAudio = false;
        request.m_creditsStart = creditsStart;
        // The last frame stays at the end (state 2) instead of looping.
        request.m_playFlags = 2;
        request.m_onFinished = &Heard;
        request.m_onFinishedContext = this;
        m_menu->SetRequest(request);
        m_menus->PushMenu("VideoMenu");
    }
    void Tick(float dt)
    {
        // The video moves first, so the menu decides on the state the video has in this same
        // frame.
        KyVideoManager::GetInstance()->Update(dt);
        m_menus->Tick(dt);
    }
    void Run(float seconds, float step = 0.25f)
    {
        // The slack stops rounding from adding a step: 0.5 s in steps of 0.05 makes ten, even if
        // the sum of ten steps lands just below 0.5.
        for (float t = 0.0f; t < seconds - 1e-4f; t += step)
            Tick(step);
    }
    bool Shown() const { return m_menus->IsMenuActive("VideoMenu"); }
    // User 1 plays on another machine (a client's or the host's).
    void MakeUserOneRemote(bool remoteIsHost)
    {
        // The fixture keeps the remote player alive, as the user only points at it. Call this
        // before Show, so that the menu is entered with the final roles.
        m_remote = std::make_unique<KyFakeNetPlayer>(&m_sent, 2, false, remoteIsHost);
        m_users->User(1)->SetNetworkPlayer(m_remote.get());
        // Exactly one side is the host: this machine gives the role up when the remote player has
        // it, and the session's own flag follows.
        m_local0->SetHost(!remoteIsHost);
        m_users->m_users.m_host = !remoteIsHost;
    }
    // That player's ready message 119 for this menu, as the session hands it on.
    bool RemoteVote(int32_t value)
    {
        uint8_t message[KyGameMenuReadyTimer::kMessageSize];
        // The message carries the hash of the name the menu is registered under, so both must stay
        // the same text.
        KyGameMenuReadyTimer::BuildReadyMessage(message, value, 1, 0, KyHash::Compute("VideoMenu"));
        return m_menu->OnMenuMessage(1, message, sizeof(message));
    }
    // This does not stand for the end of the video: the count is already 1 after the first tick of
    // a clip that plays.
    static void Heard(void* self) { ++static_cast<KyVideoMenuTest*>(self)->m_heard; }

    // Declared before the fake players, which hold its address, so that it is destroyed after
    // them.
    std::vector<KyFakeSend> m_sent;
    std::unique_ptr<KyProfileTestUsers> m_users;
    std::unique_ptr<KyFakeNetPlayer> m_local0, m_local1, m_remote;
    KyMenuManager* m_menus = nullptr;
    KyVideoMenu* m_menu = nullptr;
    int m_heard = 0;
};

TEST_F(KyVideoMenuTest, AVideoThatCannotPlayClosesTheMenuOnItsFirstTick)
{
    Show("no_such_video");
    ASSERT_TRUE(Shown());
    Tick(0.1f);
    Tick(0.1f);
    EXPECT_FALSE(Shown()) << "a level waiting for the menu would wait forever";
    // The callback stays silent for a video that cannot start, so a caller has to watch the menu
    // itself to learn that it is over.
    EXPECT_EQ(m_heard, 0);
    EXPECT_TRUE(m_menu->GetRequest().m_videoName.IsEmpty()) << "the default request is back";
}

TEST_F(KyVideoMenuTest, TheVideoPlaysUntilEveryLocalUserHoldsSelectUnlessItCannotBeSkipped)
{
    Show("intro", false);
    // Ticks of 0.01 s keep the short clip far from its end, so that it cannot close the menu by
    // running out.
    Tick(0.01f);
    ASSERT_TRUE(Shown());
    ASSERT_NE(m_menu->GetVideoItem(), nullptr);
    EXPECT_EQ(m_menu->GetVideoItem()->GetPlaybackState(), 0) << "playing";
    EXPECT_EQ(m_heard, 1) << "the request's callback hears the video's event";
    // The press is reported as not handled here, while a video that can be skipped takes it and
    // returns true.
    EXPECT_FALSE(m_menu->OnAcceptSelection(0));
    EXPECT_FALSE(m_menu->IsSkipPromptShown()) << "no prompt for a video that cannot be skipped";
    m_menu->OnHoldSelectComplete(0);
    Tick(0.01f);
    EXPECT_TRUE(Shown()) << "this video cannot be skipped";
    EXPECT_EQ(m_menu->GetVote(0), 0);
    // Stop closes the menu even though the request forbids skipping, which binds the users only.
    m_menu->Stop();
    Tick(0.01f);
    EXPECT_FALSE(Shown());

    Show("intro");
    Tick(0.01f);
    ASSERT_TRUE(Shown());
    // Holding the left mouse button counts like holding select.
    EXPECT_TRUE(m_menu->OnHoldLeftMouseButtonComplete(0));
    EXPECT_EQ(m_menu->GetVote(0), 1);
    EXPECT_EQ(m_menu->GetVote(1), 1) << "one hold votes for every local user";
    Tick(0.01f);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(m_menu->GetVideoItem(), nullptr) << "the video went with the menu";
}

TEST_F(KyVideoMenuTest, APressShowsTheSkipPromptForFourSecondsWithoutVoting)
{
    // The menu alone ticks: the video stands still and lasts.
    Show("intro");
    ASSERT_NE(m_menu->GetSkipPrompt(), nullptr);
    EXPECT_FALSE(m_menu->IsSkipPromptShown()) << "hidden until somebody asks";
    EXPECT_TRUE(m_menu->OnAcceptSelection(0));
    EXPECT_TRUE(m_menu->IsSkipPromptShown());
    EXPECT_FLOAT_EQ(m_menu->GetSkipPromptTime(), KyVideoMenu::kSkipPromptSeconds);
    for (int i = 0; i < 15; ++i)
        m_menu->Tick(0.25f);
    EXPECT_TRUE(m_menu->IsSkipPromptShown()) << "3.75 s";
    // The sixteenth step makes 16 * 0.25 = 4.0 s, and the prompt goes at exactly that time. A tick
    // of the whole fixture would have played the clip to its end long before.
    m_menu->Tick(0.25f);
    EXPECT_FALSE(m_menu->IsSkipPromptShown()) << "gone after 4 s";
    EXPECT_FLOAT_EQ(m_menu->GetSkipPromptTime(), 0.0f);
    EXPECT_EQ(m_menu->GetVote(0), 0) << "a press is no vote";
    EXPECT_TRUE(Shown());
}

TEST_F(KyVideoMenuTest, APeersVoteShowsThePromptAndTheVideoEndsWhenEveryPlayerVoted)
{
    MakeUserOneRemote(false);
    Show("intro");
    EXPECT_TRUE(RemoteVote(1));
    // The vote is stored when the message arrives; the prompt is looked for after the next tick.
    EXPECT_EQ(m_menu->GetVote(1), 1);
    m_menu->Tick(0.1f);
    EXPECT_TRUE(m_menu->IsSkipPromptShown()) << "another machine's vote shows the prompt here too";
    EXPECT_TRUE(Shown()) << "this machine's player has not voted";
    // User 1 is no longer local, so this hold votes for player 0 only and completes the set with
    // the vote received above.
    m_menu->OnHoldSelectComplete(0);
    m_menu->Tick(0.1f);
    EXPECT_FALSE(Shown()) << "every player voted";
}

TEST_F(KyVideoMenuTest, AClientThatVotedLeavesAloneAfterFourSecondsOnlyWhenTheHostShowedNoVideo)
{
    MakeUserOneRemote(true);
    // The pass without the host's message comes first, so nothing heard from the host can carry
    // over into it. Both passes use the same menu, which has to start afresh at each push.
    for (bool hostPlays : {false, true})
    {
        SCOPED_TRACE(hostPlays ? "the host's video runs" : "no word from the host");
        Show("intro");
        if (hostPlays)
        {
            KyFakeNetPlayer notHost(&m_sent, 3, false, false);
            uint8_t heartbeat[KyGameSessionMessageDefs::kHeaderSize] = {};
            KyGameSessionMessageDefs::WriteHeader(heartbeat, KyVideoMenu::kMsgHostPlaying,
                                                  KyGameSessionMessageDefs::kHeaderSize);
            // A sender that is not the host is refused with false and leaves no mark.
            EXPECT_FALSE(m_menu->OnHostPlayingMessage(heartbeat, &notHost, nullptr));
            EXPECT_FALSE(m_menu->HasHostPlaying()) << "only the host speaks for its video";
            EXPECT_TRUE(m_menu->OnHostPlayingMessage(heartbeat, m_remote.get(), nullptr));
        }
        m_menu->OnHoldSelectComplete(0);
        // The decision of a frame sees the time shown before it.
        for (int i = 0; i < 17; ++i)
            m_menu->Tick(0.25f);
        // Seventeen ticks make 4.25 s, but the last of them decided on 16 * 0.25 = 4.0 s. The next
        // one decides on 4.25 s and is the first to pass the limit.
        EXPECT_TRUE(Shown()) << "4.0 s is not more than 4 s";
        m_menu->Tick(0.25f);
        // Once the host's message has come, the client stays past the limit and waits for the
        // host's vote.
        EXPECT_EQ(Shown(), hostPlays);
        if (Shown())
        {
            EXPECT_TRUE(RemoteVote(1));
            m_menu->Tick(0.25f);
            EXPECT_FALSE(Shown()) << "the host's vote ends it";
        }
    }
}

TEST_F(KyVideoMenuTest, TheCreditsWaitForTheirTimeAndHoldTheEndBackUnlessTheVideoIsGone)
{
    Show("intro", true, 0.1f);
    KyCreditsMenuItem* credits = m_menu->GetCredits();
    ASSERT_NE(credits, nullptr);
    ASSERT_GT(credits->GetEntryCount(), 0);
    // The video stands at 0.05 s, half-way to the credits' start at 0.1 s; the second tick adds a
    // pass but no time.
    Tick(0.05f);
    Tick(0.0f);
    EXPECT_FLOAT_EQ(credits->GetScrollPosition(), 0.0f) << "held before their start";
    // Frames shorter than the video's, so that it ends rather than skips past its end.
    Run(0.5f, 0.05f);
    ASSERT_TRUE(Shown());
    ASSERT_EQ(m_menu->GetVideoItem()->GetPlaybackState(), 2) << "the video played to its end";
    // Taken after the video's end, so the half second measured next runs wholly at the rate used
    // from then on.
    const float before = credits->GetScrollPosition();
    EXPECT_GT(before, 0.0f);
    Tick(0.5f);
    ASSERT_TRUE(Shown()) << "the video has ended, the credits still scroll";
    EXPECT_NEAR(credits->GetScrollPosition() - before, 0.5f * KyVideoMenu::kCreditsScrollSpeed, 1e-3f)
        << "twice the normal rate";
    Run(1.0f);
    EXPECT_TRUE(Shown());
    // The credits travel their own height plus that of the view. At 100 units a second, a list
    // 1400 high in a root 600 high would take 20 s. The way already scrolled is not taken off,
    // which leaves some time to spare.
    const float toEnd = (credits->GetTotalHeight() + m_menu->GetRootHeight()) / 100.0f;
    Run(toEnd + 0.5f, 0.5f);
    EXPECT_FALSE(Shown()) << "the credits have scrolled out";

    Show("intro", true, 0.0f);
    Tick(0.0f);
    ASSERT_NE(m_menu->GetCredits(), nullptr);
    // This stops the video item, not the menu: the video is gone instead of resting on its last
    // frame in state 2, and the credits no longer hold the menu.
    m_menu->GetVideoItem()->Stop();
    Tick(0.1f);
    EXPECT_FALSE(Shown()) << "a video that is gone does not wait for the credits";
    EXPECT_EQ(m_menu->GetCredits(), nullptr);
}

TEST_F(KyVideoMenuTest, WhileTheLoadingScreenShowsNothingEndsTheVideoAndANamedKindClosesBehindIt)
{
    // Both loading screens live on this test's stack and the menu points at them, so the pointer
    // is cleared at the end, before they go and before TearDown.
    KyGameLoadingScreen loading;
    m_menu->SetLoadingScreen(&loading);
    KyVideoMenuRequest request;
    request.m_videoName = "intro";
    request.m_stopAudio = false;
    request.m_loadingScreenKind = 1;
    request.m_playFlags = 2;
    m_menu->SetRequest(request);
    m_menus->PushMenu("VideoMenu");
    ASSERT_TRUE(loading.Show(0));
    // The hold is taken as handled although it casts no vote.
    EXPECT_TRUE(m_menu->OnHoldSelectComplete(0));
    EXPECT_EQ(m_menu->GetVote(0), 0) << "no vote under the loading screen";
    Run(1.0f);
    ASSERT_EQ(m_menu->GetVideoItem()->GetPlaybackState(), 2);
    EXPECT_TRUE(Shown()) << "the end of the video waits for the loading screen to go";

    // A loading screen that is not showing: the ended video brings up the
    // request's kind and the menu goes once it covers the screen.
    KyGameLoadingScreen next;
    m_menu->SetLoadingScreen(&next);
    Tick(0.1f);
    EXPECT_TRUE(next.IsShowing());
    EXPECT_EQ(next.GetCurrentKind(), 1);
    Tick(0.1f);
    EXPECT_TRUE(Shown()) << "not before the screen is covered";
    // The test fires the callbacks itself in place of the loading screen's report that it covers
    // the view; the menu then goes in the following tick, even one of 0 s.
    next.GetCallbacks().Invoke(0);
    Tick(0.0f);
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(next.GetCallbacks().IsEmpty()) << "the menu no longer listens";
    m_menu->SetLoadingScreen(nullptr);
}
}  // namespace
