// The level HUD's intros, prompts and banners: the level and bonus intros,
// the begin-level, bonus-wave and join-error prompts with their pause blocks,
// hides and damage protection, the end-of-mission banners, the round
// countdown and the modifiers strip the intro shows.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyDictionary.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/resource/KyLocalizationResourceReader.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyGameManager.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KyPromptMenu.h"
#include "tests/game/profile/KyProfileTestSupport.h"  // the profile
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/mission/hud/KyLevelHudComponent_local.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"

using KyLevelHudTest::HudFixture;

namespace
{
// Runs the HUD against a real menu manager, prompt menu and game manager, with one local user and
// a second entity standing for the rest of the game. Tests drive it with messages and PostTick,
// then read the prompt, the pause block, the hide counters and the messages the HUD sent out.
class LevelHudIntrosTest : public HudFixture
{
protected:
    // All of this has to stand before the HUD is made, since the HUD looks up its texts, user and
    // menus through these global objects.
    void BeforeHud() override
    {
        // The English texts as the game reads them (the fixture scanned the data folder).
        KyLocalizationResourceReader::Install();
        KyLocalizationUtils::SetLanguageId(0);
        KyLocalizationManager::GetInstance()->LoadLanguageTable();
        m_profile.SetValid(true);
        // By default the profile has seen both prompts, so none opens. A test that wants one
        // clears the matching flag before it sends InformLevelLoaded, which is when the HUD
        // decides.
        m_profile.m_viewObjective = 1;
        m_profile.m_viewedBonus = 1;
        m_user.m_profile = &m_profile;
        m_manager.m_users[0] = &m_user;
        KyGameServices::Get().m_userManager = &m_manager;
        m_game = KyGameManager::GetInstance();
        KyMenuManager* menus = KyMenuManager::GetInstance();
        // The layer's first menu is its root, always on the stack.
        ASSERT_TRUE(menus->RegisterMenu("ContiguousMenu", new KyEmptyMenu(&m_manager, nullptr), 0));
        auto* prompt = new KyPromptMenu(&m_manager, nullptr, menus);
        ASSERT_TRUE(menus->RegisterMenu("PromptMenu", prompt, 0));
        // The rest of the game: the story manager's answer and what the HUD tells it.
        m_world = new KyEntity();
        auto* listener = new KyEntityTest::RecordingComponent("world", 1);
        // The story query is answered inside the message from m_storyActive, so a test can change
        // the answer between ticks. Every other message is recorded by its id for Heard().
        listener->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() == KyHash::Compute("QueryStoryActionsActive"))
                message.SetArgument(m_storyActive);
            else
                m_heard.push_back(message.GetId());
            return 1;
        };
        m_world->AddComponent(listener);
        m_world->InitializeComponents();
        // The listener is subscribed to these names only. A test that wants to count another
        // message with Heard() has to add it here.
        for (const char* name : {"QueryStoryActionsActive", "RequestExitToFrontEnd", "RoundCountdownFinished"})
            Mgr()->SubscribeToMsg(m_world->GetHandle(), KyHash::Compute(name));
    }
    // The order matters. The world goes first because its listener writes into this object. The
    // fixture follows while the menu and game managers still exist, since a HUD that goes away
    // closes its prompt and lifts its pause block through them. Only then are the singletons
    // destroyed.
    void TearDown() override
    {
        m_world->Destroy();
        m_world = nullptr;
        HudFixture::TearDown();
        KyMenuManager::DestroyInstance();
        KyGameManager::DestroyInstance();
        KyLocalizationManager::DestroyInstance();
        m_manager.m_users[0] = nullptr;
    }

    // Finds the menu by its registration, whether it is open or not, so its settings can also be
    // read after it closed. The result is null once a test has unregistered it.
    KyPromptMenu* Prompt() const
    {
        return dynamic_cast<KyPromptMenu*>(KyMenuManager::GetInstance()->FindRegisteredMenu("PromptMenu"));
    }
    bool PromptOpen() const { return KyMenuManager::GetInstance()->IsMenuActive("PromptMenu"); }
    // Counts repeats, which lets a test tell a message sent once from one sent again on a later
    // tick.
    int32_t Heard(const char* name) const
    {
        return int32_t(std::count(m_heard.begin(), m_heard.end(), KyHash::Compute(name)));
    }
    int32_t Hide(KyLevelHudComponent::HideCounter counter) const { return m_hud->GetHideCount(counter); }
    void LevelStart()
    {
        uint8_t joined = 0;
        KyEntityMessage start(KyHash::Compute("LevelStart"));
        start.SetArgument(joined);
        Send(start);
    }
    // The modifier lives on this stack frame and is passed by pointer, so the pointer is good only
    // during Send. The result slot tells whether the modifier is applied.
    int32_t Modifier(const char* kind, bool applied, const char* name)
    {
        KyLevelModifier modifier;
        modifier.statId = KyHash::Compute(kind);
        modifier.instanceName = name;
        KyEntityMessage message(KyHash::Compute("ApplyLevelModifier"));
        message.SetArgument<const KyLevelModifier*>(&modifier);
        message.SetResult(applied);
        return Send(message);
    }
    bool BannerDone(const char* query)
    {
        // Starts at false, so a query that the HUD doesn't answer reads as a banner still playing.
        bool done = false;
        KyEntityMessage message(KyHash::Compute(query));
        message.SetArgument<bool*>(&done);
        Send(message);
        return done;
    }
    // Plays a clip to its end the way the display tree ticks it.
    static void PlayOut(KyMovieClipObject* clip)
    {
        // The step mode is shared by all clips. It is remembered here and put back at the end if
        // clips were not advancing before.
        const bool stepping = KyMovieClipObject::IsClipStepAdvance();
        KyMovieClipObject::SetClipStepAdvance();
        // Ends at the last frame, or after 400 ticks if the clip loops or never gets there.
        for (int32_t i = 0; clip != nullptr && i < 400 && clip->GetCurrentFrame() < clip->GetFrameCount(); ++i)
            clip->Tick(1.0f / 30.0f);
        // One more tick on the last frame lets the clip come to its stop, which is what the HUD
        // looks for.
        if (clip != nullptr)
            clip->Tick(1.0f / 30.0f);
        if (!stepping)
            KyMovieClipObject::SetClipStepNone();
    }
    // The begin-level prompt brought up: a new profile, the level loaded, a landing, 0.17 s.
    void OpenBeginPrompt()
    {
        // The flag has to be cleared before InformLevelLoaded, or the HUD takes the prompt as
        // seen.
        m_profile.m_viewObjective = 0;
        Send("InformLevelLoaded");
        m_hud->SetGroundContactOverride(1);
        // The first tick notices the landing and starts the delay of 0.17 s. The second, of 0.2 s,
        // runs it out and opens the prompt.
        PostTick(0.01f);
        PostTick(0.2f);
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller's
        // own checks still run.
        ASSERT_TRUE(PromptOpen());
    }

    KyGameUserProfile m_profile;
    KyGameUserBase m_user;
    KyGameUserManagerBase m_manager;
    KyGameManager* m_game = nullptr;
    KySmartPointer<KyEntity> m_world;
    bool m_storyActive = false;
    std::vector<uint32_t> m_heard;
};
}  // namespace

TEST_F(LevelHudIntrosTest, TheLevelIntroPlaysHalfASecondAfterLevelStartOnceNoStoryRuns)
{
    // The reference is read again after each tick. The states seen in these tests are 0 waiting, 1
    // playing, -1 finished or destroyed, and 2 replaced by a prompt.
    const KyLevelHudIntro& intro = m_hud->GetLevelIntro();
    ASSERT_NE(intro.clip.Get(), nullptr) << "made at PostInitialize";
    EXPECT_EQ(intro.state, 0);
    EXPECT_FALSE(intro.clip.Get()->IsVisible());
    Send("InformLevelLoaded");  // a profile that has seen both prompts
    EXPECT_FALSE(m_hud->IsBeginPromptPending());
    PostTick(1.0f);
    EXPECT_EQ(intro.state, 0) << "nothing before LevelStart";

    LevelStart();
    // A whole second passes under the story action, twice the delay needed. The delay must still
    // be 0 afterwards, since time under a story action doesn't count towards it.
    m_storyActive = true;
    PostTick(1.0f);
    EXPECT_EQ(intro.state, 0) << "a running story action holds the intro";
    EXPECT_EQ(intro.delay, 0.0f);
    m_storyActive = false;
    // 0.3 s is short of the half second. Another 0.25 s makes 0.55 s and starts the intro.
    PostTick(0.3f);
    EXPECT_EQ(intro.state, 0);
    PostTick(0.25f);
    ASSERT_EQ(intro.state, 1) << "0.5 s after the start";
    EXPECT_TRUE(intro.clip.Get()->IsVisible());
    ASSERT_NE(intro.title, nullptr);
    ASSERT_NE(intro.subtitle, nullptr);
    EXPECT_STREQ(intro.title->GetText(), "Mission Start");
    EXPECT_STREQ(intro.subtitle->GetText(), "Standard threat") << "no modifiers: the normal note";
    // The subtitle is a separate label and not part of the clip, so its position is compared with
    // the anchor's place on the screen.
    const Math::KyVector2 anchor = KyLevelHudLocal::ScreenPosition(intro.clip.Get()->GetChildByPath("sign.txt1"));
    EXPECT_FLOAT_EQ(intro.subtitle->GetPosition().x, anchor.x) << "the subtitle stands at its anchor";
    EXPECT_FLOAT_EQ(intro.subtitle->GetPosition().y, anchor.y);

    // Playing the clip out doesn't change the intro's state by itself. The PostTick after it finds
    // the clip stopped, releases it and drops the labels.
    PlayOut(intro.clip.Get());
    PostTick(0.0f);
    EXPECT_EQ(intro.state, -1) << "done when the clip stops";
    EXPECT_EQ(intro.clip.Get(), nullptr);
    EXPECT_EQ(intro.title, nullptr);
}

TEST_F(LevelHudIntrosTest, ADangerousLevelsIntroShowsItsModifiers)
{
    // Four messages leave two entries: the second "fire" is a duplicate and "nosuchmodifier" has
    // no icon. The two that remain keep the order they came in, so "spawnjetpack" is m0 and "fire"
    // is m1.
    Modifier("spawnjetpack", true, "spawnjetpack");
    Modifier("fire", true, "fire");
    Modifier("fire", true, "fire");
    Modifier("nosuchmodifier", true, "nosuchmodifier");
    ASSERT_EQ(m_hud->GetModifiers().size(), 2u) << "one entry a name, and only names the strip has an icon for";

    Send("InformLevelLoaded");
    KyMovieClipRef strip = BarChild("modifiers");
    // The strip's frame number equals the number of modifiers, here 2.
    EXPECT_EQ(strip.GetCurrentFrame(), 2) << "one place per modifier";
    KyStringFixed<64> label;
    ASSERT_TRUE(strip.GetChild("m1").GetChild("modifiers").GetCurrentFrameLabel(label));
    EXPECT_STREQ(label.CStr(), "fire");

    LevelStart();
    PostTick(0.6f);
    const KyLevelHudIntro& intro = m_hud->GetLevelIntro();
    ASSERT_EQ(intro.state, 1);
    EXPECT_STREQ(intro.subtitle->GetText(), "Danger: modified level");
    // The intro has a strip of its own, filled from the same list as the bar's. Its first place is
    // checked here, the bar's second place above.
    KyMovieClipRef introStrip = intro.clip.Get()->GetChildByName("modifiers");
    EXPECT_TRUE(introStrip.IsVisible());
    ASSERT_TRUE(introStrip.GetChild("m0").GetChild("modifiers").GetCurrentFrameLabel(label));
    EXPECT_STREQ(label.CStr(), "spawnjetpack");
}

TEST_F(LevelHudIntrosTest, AHiddenHudDestroysTheWaitingIntro)
{
    // A hide that is up when the intro falls due ends the intro for good. It is not put off, so
    // popping the hide afterwards brings nothing back.
    Send("PushHideHud");
    LevelStart();
    PostTick(0.6f);
    EXPECT_EQ(m_hud->GetLevelIntro().state, -1);
    EXPECT_EQ(m_hud->GetLevelIntro().clip.Get(), nullptr);
    Send("PopHideHud");
    PostTick(0.6f);
    EXPECT_EQ(m_hud->GetLevelIntro().state, -1) << "it never plays";
}

TEST_F(LevelHudIntrosTest, ANewProfileGetsTheTwoPageBeginPromptAfterTheFirstLanding)
{
    m_profile.m_viewObjective = 0;
    Send("InformLevelLoaded");
    EXPECT_TRUE(m_hud->IsBeginPromptPending());
    EXPECT_EQ(m_hud->GetLevelIntro().state, 2) << "the prompt replaces the intro";
    // An override of 0 means in the air and 1 means on the ground, so the test needs no player
    // that really falls.
    m_hud->SetGroundContactOverride(0);
    PostTick(1.0f);
    EXPECT_TRUE(m_hud->IsBeginPromptPending()) << "still falling";
    m_hud->SetGroundContactOverride(1);
    // The tick that sees the landing only arms the delay. Its own 0.01 s is not taken off, which
    // is why the full 0.17 s is still there.
    PostTick(0.01f);
    EXPECT_FALSE(m_hud->IsBeginPromptPending());
    EXPECT_FLOAT_EQ(m_hud->GetBeginPromptDelay(), 0.17f);

    // Pause blocks are bits, one for each kind of prompt: 1 for the begin prompt, 2 for the bonus
    // prompt and 4 for the join error. Bit 8 stands for some other prompt here, and while it is
    // set the delay doesn't run.
    m_game->SetPauseBlock(true, 8);
    PostTick(1.0f);
    EXPECT_FALSE(PromptOpen()) << "the delay waits while another prompt blocks pausing";
    m_game->SetPauseBlock(false, 8);
    // 0.16 s stays under the 0.17 s delay. The next 0.02 s brings the total to 0.18 s and opens
    // the prompt.
    PostTick(0.16f);
    EXPECT_FALSE(PromptOpen());
    PostTick(0.02f);
    ASSERT_TRUE(PromptOpen());
    // Kind 3 is the first page and kind 4 the second. The tests tell the pages apart by this
    // number.
    EXPECT_EQ(Prompt()->GetSettings().kind, 3);
    EXPECT_EQ(Prompt()->GetSettings().okLabelId, 4);
    EXPECT_STREQ(Prompt()->GetSettings().anchorClip.CStr(), "howtoanim");
    EXPECT_EQ(Prompt()->GetLineCount(), 4);
    EXPECT_STREQ(Prompt()->GetLine(0), "Complete the objectives shown at the top of the screen.");
    EXPECT_FALSE(Prompt()->IsMultiUser());
    EXPECT_EQ(m_game->GetPauseBlock(), 1u);
    EXPECT_TRUE(m_game->IsPauseBlocked());
    EXPECT_EQ(Hide(KyLevelHudComponent::kHideIntel), 1);
    EXPECT_EQ(Hide(KyLevelHudComponent::kHideCompasses), 1);
    EXPECT_TRUE(m_hud->IsNoDamagePromptActive());
    EXPECT_EQ(m_profile.m_viewObjective, 1) << "seen, and saved with the profile";

    // Answering the first page opens the second from within the same call, so no tick is needed.
    // The pause block must stay at 1 between the pages.
    Prompt()->AnswerPrompt(0);
    ASSERT_TRUE(PromptOpen()) << "the second page";
    EXPECT_EQ(Prompt()->GetSettings().kind, 4);
    EXPECT_EQ(m_game->GetPauseBlock(), 1u);
    // Only the last page gives everything back: the pause block, both hides and the protection
    // from damage.
    Prompt()->AnswerPrompt(0);
    EXPECT_FALSE(PromptOpen());
    EXPECT_EQ(m_game->GetPauseBlock(), 0u);
    EXPECT_EQ(Hide(KyLevelHudComponent::kHideIntel), 0);
    EXPECT_EQ(Hide(KyLevelHudComponent::kHideCompasses), 0);
    EXPECT_FALSE(m_hud->IsNoDamagePromptActive());

    // State 2 is final. A later LevelStart and a full second of ticks don't start the intro that
    // the prompt replaced.
    LevelStart();
    PostTick(1.0f);
    EXPECT_EQ(m_hud->GetLevelIntro().state, 2) << "no intro after the prompt";
}

// A prompt page that does not open, or a close under raised story hides,
// must not leave the players unhurtable or the intel and compasses hidden.
TEST_F(LevelHudIntrosTest, TheBeginPromptAlwaysEndsItsProtectionAndHides)
{
    OpenBeginPrompt();
    // The menu is taken off the stack first and then unregistered, so the HUD finds no prompt menu
    // when it tries to open the second page.
    KyMenuManager::GetInstance()->RemoveMenu("PromptMenu");
    KyMenuManager::GetInstance()->UnRegisterMenu("PromptMenu");
    // With the menu gone there is nothing left to answer, so the test calls the handler of the
    // closed first page directly. The HUD has to undo by itself what the prompt set up.
    m_hud->OnBeginPromptPage1Closed();  // the second page has nowhere to open
    EXPECT_FALSE(m_hud->IsNoDamagePromptActive());
    EXPECT_EQ(m_game->GetPauseBlock(), 0u);
    EXPECT_EQ(Hide(KyLevelHudComponent::kHideIntel), 0);
    EXPECT_EQ(Hide(KyLevelHudComponent::kHideCompasses), 0);
}

TEST_F(LevelHudIntrosTest, TheBeginPromptEndsItsProtectionUnderBothPromptHides)
{
    OpenBeginPrompt();
    ASSERT_TRUE(m_hud->IsNoDamagePromptActive());
    // The hides go up while the prompt is already open. They may keep new prompts away, but must
    // not stop the closing of this one from undoing its effects.
    Modifier("usetutorialhud", true, "tutorial");  // raises both prompt hides
    ASSERT_GT(Hide(KyLevelHudComponent::kHideBeginPrompt), 0);
    ASSERT_GT(Hide(KyLevelHudComponent::kHideBonusPrompt), 0);
    // One answer for each of the two pages.
    Prompt()->AnswerPrompt(0);
    Prompt()->AnswerPrompt(0);
    EXPECT_FALSE(m_hud->IsNoDamagePromptActive());
    EXPECT_EQ(Hide(KyLevelHudComponent::kHideCompasses), 0);
}

TEST_F(LevelHudIntrosTest, TheBonusPromptComesHalfASecondAfterTheFirstLanding)
{
    // Only the bonus flag is cleared. The begin prompt counts as seen, so it can't open in place
    // of this one.
    m_profile.m_viewedBonus = 0;
    // The level type is sent before InformLevelLoaded because the bonus prompt belongs to wave
    // mode, which has to be on when the HUD chooses its prompt.
    KyEntityMessage bonus(KyHash::Compute("OnLevelTypeChanged"));
    bonus.SetArgument(int32_t(1));
    Send(bonus);
    ASSERT_TRUE(m_hud->IsWaveMode());
    EXPECT_EQ(m_hud->GetBonusIntro().state, 0);
    ASSERT_NE(m_hud->GetBonusIntro().clip.Get(), nullptr);
    Send("InformLevelLoaded");
    EXPECT_TRUE(m_hud->IsBonusPromptPending());
    EXPECT_EQ(m_hud->GetLevelIntro().state, 2);
    LevelStart();
    m_hud->SetGroundContactOverride(1);
    PostTick(0.01f);
    EXPECT_FLOAT_EQ(m_hud->GetBonusPromptDelay(), 0.5f);
    // 0.45 s is less than the 0.5 s delay; with the next 0.1 s it is passed at 0.55 s.
    PostTick(0.45f);
    EXPECT_FALSE(PromptOpen());
    EXPECT_EQ(m_hud->GetBonusIntro().state, 0) << "the bonus intro waits for the prompt";
    PostTick(0.1f);
    ASSERT_TRUE(PromptOpen());
    EXPECT_EQ(Prompt()->GetSettings().kind, 6);
    EXPECT_EQ(m_game->GetPauseBlock(), 2u);
    EXPECT_EQ(Hide(KyLevelHudComponent::kHideCompasses), 1);
    // Unlike the begin prompt, this one hides the compasses and leaves the intel counter alone.
    EXPECT_EQ(Hide(KyLevelHudComponent::kHideIntel), 0);
    EXPECT_EQ(m_profile.m_viewedBonus, 1);
    Prompt()->AnswerPrompt(0);
    EXPECT_EQ(m_game->GetPauseBlock(), 0u);
    EXPECT_EQ(Hide(KyLevelHudComponent::kHideCompasses), 0);
    EXPECT_FALSE(m_hud->IsNoDamagePromptActive());
    // The bonus intro gets its own time after the prompt closes. 0.6 s is enough to start it.
    PostTick(0.6f);
    EXPECT_EQ(m_hud->GetBonusIntro().state, 1) << "then the bonus intro plays";
}

TEST_F(LevelHudIntrosTest, AJoinErrorShowsATenthOfASecondAfterLoadingAndLeavesTheLevel)
{
    Send("InformJoinError");
    // The error may come long before the level is ready. It stays pending and its delay starts
    // only with InformLevelLoaded.
    PostTick(1.0f);
    EXPECT_FALSE(PromptOpen()) << "not before the level loaded";
    Send("InformLevelLoaded");
    // 0.05 + 0.04 = 0.09 s is still under a tenth of a second. The next 0.02 s makes 0.11 s and
    // opens the prompt.
    PostTick(0.05f);
    PostTick(0.04f);
    EXPECT_FALSE(PromptOpen());
    PostTick(0.02f);
    ASSERT_TRUE(PromptOpen());
    EXPECT_FALSE(m_hud->IsJoinErrorPending());
    EXPECT_EQ(Prompt()->GetSettings().kind, 9);
    EXPECT_STREQ(Prompt()->GetSettings().anchorClip.CStr(), "");
    EXPECT_EQ(m_game->GetPauseBlock(), 4u);
    // Closing this prompt lifts its pause block and also asks for the exit to the front end, which
    // the world's listener counts.
    Prompt()->AnswerPrompt(0);
    EXPECT_EQ(m_game->GetPauseBlock(), 0u);
    EXPECT_EQ(Heard("RequestExitToFrontEnd"), 1);
    PostTick(1.0f);
    EXPECT_FALSE(PromptOpen()) << "shown once";
}

TEST_F(LevelHudIntrosTest, ARemovedHudClosesItsPromptAndItsPauseBlock)
{
    OpenBeginPrompt();
    // The HUD goes away with its prompt still open. Without clean-up the game would stay blocked
    // from pausing by a prompt nobody can answer.
    m_entity->Destroy();
    EndFrame();
    EXPECT_FALSE(PromptOpen());
    EXPECT_EQ(m_game->GetPauseBlock(), 0u);
    Prompt()->AnswerPrompt(0);  // nothing left to answer: no call into the gone HUD
    m_entity = new KyEntity();  // for the fixture's tear-down
}

TEST_F(LevelHudIntrosTest, BannersStartOnceAndAreDoneWhenNotShowing)
{
    // A banner that isn't showing counts as done, so code that waits for its end can't hang on one
    // that never started.
    EXPECT_TRUE(BannerDone("QueryGameOverAnimComplete")) << "never shown";
    EXPECT_TRUE(BannerDone("QueryMissionComplteAnimComplete"));
    Send("InformPendingFailLevel");
    KyMovieClipObject* gameOver = m_hud->GetGameOverClip();
    ASSERT_TRUE(gameOver->IsVisible());
    EXPECT_FALSE(BannerDone("QueryGameOverAnimComplete"));
    // The clip is ticked once before the second request, so that a restart would show as a changed
    // frame.
    KyMovieClipObject::SetClipStepAdvance();
    gameOver->Tick(1.0f / 30.0f);
    KyMovieClipObject::SetClipStepNone();
    const uint16_t frame = gameOver->GetCurrentFrame();
    Send("InformPendingFailLevel");
    EXPECT_EQ(gameOver->GetCurrentFrame(), frame) << "the second request restarts nothing";
    EXPECT_EQ(m_hud->GetGameOverSoundCount(), 1) << "and plays no second sound";
    PlayOut(gameOver);
    EXPECT_TRUE(BannerDone("QueryGameOverAnimComplete")) << "on its last frame";
    // Cancelling hides the banner and also rewinds it to frame 1, so the next request plays it
    // from its start.
    Send("CancelPendingFailLevel");
    EXPECT_FALSE(gameOver->IsVisible());
    EXPECT_EQ(gameOver->GetCurrentFrame(), 1);

    Send("InformPendingMissionComplete");
    EXPECT_FALSE(BannerDone("QueryMissionComplteAnimComplete"));
    EXPECT_TRUE(m_hud->GetMissionCompleteClip()->GetChildByPath("mutationunlocked.mutationunlockedtext").IsValid());
    Send("CancelPendingMissionComplete");
    EXPECT_TRUE(BannerDone("QueryMissionComplteAnimComplete"));
    // The count is still 1: the mission-complete banner doesn't play the game-over sound.
    EXPECT_EQ(m_hud->GetGameOverSoundCount(), 1);
}

// The banners' clips draw shapes only: in English too the game-over band
// carries its line, printed on its "text" anchor from the dictionary.
TEST_F(LevelHudIntrosTest, TheGameOverBandShowsItsLineInEnglish)
{
    Send("InformPendingFailLevel");
    m_hud->Tick(0.02f);
    const KyMovieClipRef anchor = m_hud->GetGameOverClip()->GetChildByName("text");
    ASSERT_TRUE(anchor.IsValid());
    // The printed line is expected as the first entry of the anchor's display list. The cast gives
    // null if the list is empty or starts with something else.
    const auto* line = dynamic_cast<const KyScreenFontRenderDelegate*>(anchor.GetClip()->GetDisplayList().GetFirst());
    ASSERT_NE(line, nullptr) << "the band's anchor carries no text";
    ASSERT_NE(line->ResolveText(), nullptr);
    EXPECT_STREQ(line->ResolveText(), KyLocalizationManager::GetInstance()->GetString("ksiYouDidntRollEnough"));
}

// Each banner's text, printed by the engine for a clip that draws shapes
// only, stands on its anchor after a tick: the game-over band's line and the
// mission-complete banner's.
TEST_F(LevelHudIntrosTest, TheBannersCarryTheirTextsOnTheirAnchors)
{
    // No banner has been asked for here. One tick is enough to put the texts in place, even with
    // both banners still hidden.
    m_hud->Tick(0.02f);
    const struct
    {
        KyMovieClipObject* clip;
        const char* anchor;
        const char* key;
    } cases[] = {
        {m_hud->GetGameOverClip(), "text", "ksiYouDidntRollEnough"},
        {m_hud->GetMissionCompleteClip(), "missioncompletetext", "ksiHUDMissionComplete"},
    };
    for (const auto& c : cases)
    {
        ASSERT_NE(c.clip, nullptr) << c.anchor;
        const KyMovieClipRef anchor = c.clip->GetChildByPath(c.anchor);
        ASSERT_TRUE(anchor.IsValid()) << c.anchor;
        const auto* line = dynamic_cast<const KyScreenFontRenderDelegate*>(anchor.GetClip()->GetDisplayList().GetFirst());
        EXPECT_NE(line, nullptr) << c.anchor << " carries no text";
        // The null check lets the loop go on to the other banner: a missing text fails this case
        // without ending the test.
        const char* shown = line != nullptr ? line->ResolveText() : nullptr;
        EXPECT_STREQ(shown != nullptr ? shown : "", KyLocalizationManager::GetInstance()->GetString(c.key)) << c.anchor;
    }
}

TEST_F(LevelHudIntrosTest, TheRoundCountdownReportsItsEnd)
{
    Send("TriggerRoundCountdown");
    KyMovieClipObject* countdown = m_hud->GetIntermissionClip();
    ASSERT_TRUE(countdown->IsVisible());
    EXPECT_TRUE(m_hud->IsCountdownRunning());
    // A tick in the middle of the countdown must not report its end. Only the PostTick after the
    // clip has played out hides the clip and sends RoundCountdownFinished.
    PostTick(0.1f);
    EXPECT_EQ(Heard("RoundCountdownFinished"), 0);
    PlayOut(countdown);
    PostTick(0.0f);
    EXPECT_FALSE(countdown->IsVisible());
    EXPECT_FALSE(m_hud->IsCountdownRunning());
    EXPECT_EQ(Heard("RoundCountdownFinished"), 1);
    // The clip still stands at its end on this tick, so the HUD must remember that it has already
    // reported.
    PostTick(0.0f);
    EXPECT_EQ(Heard("RoundCountdownFinished"), 1) << "once";
}

// Needs no HUD: it checks that the data holds the names the HUD looks up, so a renamed clip or
// text key fails here by name.
TEST(LevelHudIntroData, TheShippedAnimationAndDictionaryHoldTheIntrosAndPrompts)
{
    KyLevelHudTest::LoadHudAnimation();
    {
        KyMovieClipHandle intro;
        KyMovieClipHandle::NewMovieClip(intro, "hud.levelintro");
        ASSERT_NE(intro.Get(), nullptr);
        // m0 and m19 stand for both ends of the strip, which needs places for at least twenty
        // modifiers.
        for (const char* path : {"sign.txt0", "sign.txt1", "modifiers.m0.modifiers", "modifiers.m19.label"})
            EXPECT_TRUE(intro.Get()->GetChildByPath(path).IsValid()) << path;
        EXPECT_GT(intro.Get()->GetFrameCount(), 1);
        KyMovieClipHandle bonus;
        KyMovieClipHandle::NewMovieClip(bonus, "hud.intro.bonus");
        ASSERT_NE(bonus.Get(), nullptr);
        EXPECT_GT(bonus.Get()->GetFrameCount(), 1);
        // Any modifier can stand in any place, so a place has to carry a frame label for each
        // name. These four are looked up in the first place.
        for (const char* modifier : {"spawnjetpack", "fire", "checkpointlevel", "special"})
            EXPECT_TRUE(intro.Get()->GetChildByPath("modifiers.m0.modifiers").HasFrameLabel(modifier)) << modifier;
        // Both clips are released before ReleaseHudAnimation below, so that no handle still holds
        // a clip of the animation when it goes.
        intro.Release();
        bonus.Release();
    }
    KyLevelHudTest::ReleaseHudAnimation();

    KyDictionary english;
    ASSERT_TRUE(KyLevelHudTest::LoadShippedEnglish(english));
    // The prompts' lines are numbered from 1 to 4, and the first and last of each set are checked.
    // The "A" keys form a second set of the same length.
    for (const char* key : {"ksiLevelIntroText0", "ksiLevelIntroText1Normal", "ksiLevelIntroText1Danger",
                            "ksiTutorialBeginLevelPrompt1", "ksiTutorialBeginLevelPrompt4",
                            "ksiTutorialBeginLevelPromptA1", "ksiTutorialBeginLevelPromptA4",
                            "ksiJoinErrorLoadingLevel1", "ksiJoinErrorLoadingLevel4"})
        EXPECT_NE(english.FindByName(key, nullptr, nullptr), nullptr) << key;
}
