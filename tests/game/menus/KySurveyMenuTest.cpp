// The survey through the registered menu with the shipped "survey" file: its
// rows come from the clip's frames, answers move with left, right and the
// pointer, accepting the last question writes the survey once, the players
// are marked done and the host leaves through its done event.
#include "game/menus/KySurveyMenu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/storage/PlatformStorageManager.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KySurveyQuestionMenuItem.h"
#include "game/menus/options/KyOptions_local.h"
#include "game/online/KyBuildMode.h"
#include "game/profile/KyGameUserProfileUtils.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"

namespace
{
// Runs the survey menu inside the real menu manager with two test users, a storage root in a
// temporary directory and play mode 1. Tests drive it through Enter() and Step(), then look at the
// menu, the files under the root, the profiles and m_done.
class KySurveyMenuTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array.
        // Each test gets a directory of its own and finds no survey files from another run.
        char pattern[] = "/tmp/ky_survey_menu_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        std::filesystem::create_directories(m_root / "cloud");
        m_storage = new PlatformStorageManager(m_root.c_str(), (m_root / "cloud").c_str());
        KyAsyncResourceCreator::GetInstance();
        // Play mode 1 makes the menu write its survey to the cache directory. The test for play
        // mode 2 changes this before it enters the menu.
        KyBuildMode::Set(1);
        m_users = std::make_unique<KyProfileTestUsers>(2, &m_clock);
        m_menus = KyMenuManager::GetInstance();
        ASSERT_TRUE(m_menus->RegisterMenu("EmptyLowMenu", new KyEmptyMenu(nullptr, nullptr), 0));
        m_menu = new KySurveyMenu(&m_users->m_users, nullptr, m_menus);
        ASSERT_TRUE(m_menus->RegisterMenu(KySurveyMenu::kMenuName, m_menu, 0));
        // The lambda captures nothing, and the fixture travels as the context pointer instead.
        // Calls are counted rather than flagged, so a done event that fires twice is noticed.
        m_menu->GetDoneEvent().Add([](void* self) { ++static_cast<KySurveyMenuTest*>(self)->m_done; }, this);
    }
    void TearDown() override
    {
        // The job queue is drained before the menus are unregistered and again after the tick that
        // follows, so no job is pending when the creator is destroyed. The users and the storage
        // go after that, once no job can use them.
        KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
        m_menus->UnRegisterMenu(KySurveyMenu::kMenuName);
        m_menus->UnRegisterMenu("EmptyLowMenu");
        m_menus->Tick(0.0f);
        KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
        KyAsyncResourceCreator::DestroyInstance();
        m_users.reset();
        KyBuildMode::Reset();
        delete m_storage;
        // With an error code remove_all reports a failure instead of throwing, so a leftover
        // directory does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
        KyGlyphDataFixture::TearDown();
    }
    // Pushes the menu and runs it until its questions are up.
    void Enter()
    {
        m_menus->PushMenu(KySurveyMenu::kMenuName);
        // The limit of 20 steps turns a menu that never reaches its questions into a failed
        // assertion instead of an endless loop.
        for (int32_t i = 0; i < 20 && std::string(m_menu->GetStateName()) != "SurveyState"; ++i)
            Step();
        ASSERT_STREQ(m_menu->GetStateName(), "SurveyState");
    }
    void Step(float dt = 0.25f)
    {
        // Waiting for the queue before the tick means the menu finds its finished jobs at a known
        // step, so the tests don't depend on thread timing.
        KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
        m_menus->Tick(dt);
    }
    std::vector<std::filesystem::path> CacheFiles() const
    {
        std::vector<std::filesystem::path> files;
        // The directory may not exist when nothing was written, and iterating over a missing
        // directory would throw. In that case the list is empty, which the test for play mode 2
        // relies on.
        if (std::filesystem::exists(m_root / "cache" / "survey"))
            for (const auto& entry : std::filesystem::directory_iterator(m_root / "cache" / "survey"))
                files.push_back(entry.path());
        return files;
    }
    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static KyInputEvent PointerAt(float x, float y)
    {
        // The braces zero the rest of the event, so only the position carries meaning.
        KyInputEvent event{};
        event.m_x = x;
        event.m_y = y;
        return event;
    }
    KySurveyQuestionMenuItem* Question(int32_t i) const { return m_menu->GetQuestion(i); }

    std::filesystem::path m_root;
    PlatformStorageManager* m_storage = nullptr;
    KyProfileTestClock m_clock;
    std::unique_ptr<KyProfileTestUsers> m_users;
    KyMenuManager* m_menus = nullptr;
    KySurveyMenu* m_menu = nullptr;
    int32_t m_done = 0;
};

TEST_F(KySurveyMenuTest, TheRowsComeFromTheClipAndTheEighthAnswersOnTheShortScale)
{
    Enter();
    ASSERT_NE(m_menu->GetBackground(), nullptr);
    EXPECT_NE(m_menu->GetBackground()->GetClip(), nullptr) << "ui.postrun.bg ships";
    ASSERT_EQ(m_menu->GetQuestionCount(), KySurveyMenu::kMaxQuestions);
    EXPECT_EQ(m_menu->GetListBox()->GetItemCount(), 8u);
    for (int32_t i = 0; i < 8; ++i)
    {
        const KySurveyQuestionMenuItem* q = Question(i);
        EXPECT_EQ(q->GetQuestionIndex(), i);
        EXPECT_EQ(q->GetKind(), i == 7 ? 1 : 0) << i;
        EXPECT_EQ(q->GetChoiceCount(), i == 7 ? 3 : 5) << i;
        // The starting answer is the choice count halved and rounded down: 5 / 2 gives 2 and 3 / 2
        // gives 1.
        EXPECT_EQ(q->GetAnswer(), i == 7 ? 1 : 2) << "the middle of the scale: " << i;
        // The current question has visual state 1 and those still to come have 2. An accepted
        // question changes to 0, as the next test shows.
        EXPECT_EQ(q->GetVisualState(), i == 0 ? 1 : 2) << i;
        EXPECT_GT(q->GetHeight(), 40.0f) << "rows are as tall as their clip";
        // The fifth area is valid even on the eighth question, which has three choices. A valid
        // area alone therefore doesn't mean that the choice can be picked.
        EXPECT_TRUE(q->GetChoiceArea(4).m_valid);
    }
    EXPECT_EQ(m_menu->GetCurrentQuestion(), 0);
}

TEST_F(KySurveyMenuTest, LeftRightBackAndUpMoveTheAnswerAndTheQuestionWithinTheirEnds)
{
    Enter();
    KySurveyQuestionMenuItem* first = Question(0);
    struct Case
    {
        int32_t direction;
        int32_t answer;
    };
    // Direction 2 is left and 3 is right. From the middle answer 2, two lefts reach 0 and a third
    // stays there; four rights reach 4 and a fifth stays. Direction 1 is down and leaves 4 alone.
    // Each call still reports the input as handled.
    for (const Case& c : {Case{2, 1}, Case{2, 0}, Case{2, 0}, Case{3, 1}, Case{3, 2}, Case{3, 3}, Case{3, 4},
                          Case{3, 4}, Case{1, 4}})
    {
        EXPECT_TRUE(m_menu->OnNavigate(0, c.direction));
        EXPECT_EQ(first->GetAnswer(), c.answer) << c.direction;
    }
    EXPECT_EQ(m_menu->GetCurrentQuestion(), 0) << "down moves nothing";
    EXPECT_TRUE(m_menu->OnBack(0));
    EXPECT_EQ(m_menu->GetCurrentQuestion(), 0) << "back on the first question does nothing";

    // The accept passes 1 where the navigation passed 0, yet it moves on from the same question:
    // there is one shared survey, not one for each index.
    EXPECT_TRUE(m_menu->OnAcceptSelection(1));
    EXPECT_EQ(m_menu->GetCurrentQuestion(), 1);
    EXPECT_EQ(first->GetVisualState(), 0);
    EXPECT_EQ(Question(1)->GetVisualState(), 1);
    EXPECT_EQ(m_menu->GetListBox()->GetSelectedIndex(), 1);
    EXPECT_TRUE(m_menu->OnNavigate(0, 0)) << "up acts as back";
    EXPECT_EQ(m_menu->GetCurrentQuestion(), 0);
    // Going back returns the second question to the state it had before it was reached, so the
    // states follow the current question in both directions.
    EXPECT_EQ(Question(1)->GetVisualState(), 2);
    EXPECT_EQ(first->GetVisualState(), 1);
    EXPECT_EQ(first->GetAnswer(), 4) << "going back keeps the answer";
}

TEST_F(KySurveyMenuTest, APointerPicksOnlyTheQuestionsOwnChoicesAndATapAlsoAccepts)
{
    Enter();
    m_menus->Tick(0.0f);
    KySurveyQuestionMenuItem* first = Question(0);
    const Math::KyVector3 origin = first->GetWorldPosition();
    // Choice areas are relative to their question, so the row's world position is added to get a
    // pointer position. The origin is that of the first row, so this helper suits that row only;
    // the last row is measured from its own origin below.
    auto centre = [&](const KySurveyQuestionMenuItem* q, int32_t choice) {
        const KyBounds2D& a = q->GetChoiceArea(choice);
        return Math::KyVector2(origin.x + (a.m_left + a.m_right) * 0.5f, origin.y + (a.m_top + a.m_bottom) * 0.5f);
    };
    EXPECT_EQ(first->HitTestChoice(centre(first, 3)), 3);
    EXPECT_EQ(first->HitTestChoice(Math::KyVector2(origin.x - 600.0f, origin.y)), -1);
    // A tap beside the choices returns false, unlike navigation at the end of the scale, which is
    // still handled. The answer stays at its starting value and nothing is accepted.
    EXPECT_FALSE(m_menu->OnGestureTapLeft(0, PointerAt(origin.x - 600.0f, origin.y)));
    EXPECT_EQ(first->GetAnswer(), 2) << "a miss changes nothing";
    const Math::KyVector2 fourth = centre(first, 3);
    // Moving over a choice selects it without accepting, so the pointer can pass over several
    // choices before a tap settles one.
    EXPECT_TRUE(m_menu->OnGestureMove(0, PointerAt(fourth.x, fourth.y)));
    EXPECT_EQ(first->GetAnswer(), 3);
    EXPECT_EQ(m_menu->GetCurrentQuestion(), 0) << "moving the pointer only picks";
    const Math::KyVector2 second = centre(first, 1);
    EXPECT_TRUE(m_menu->OnGestureTapLeft(0, PointerAt(second.x, second.y)));
    EXPECT_EQ(first->GetAnswer(), 1);
    EXPECT_EQ(m_menu->GetCurrentQuestion(), 1) << "a tap on a choice accepts it";

    // The short scale has three choices: the fourth and fifth areas answer nothing.
    KySurveyQuestionMenuItem* last = Question(7);
    const Math::KyVector3 lastOrigin = last->GetWorldPosition();
    const KyBounds2D& fifth = last->GetChoiceArea(4);
    // The fifth area has a real rectangle, but index 4 is beyond the three choices of this
    // question, so the hit test gives -1 as it does for a miss. Index 2 below is the last one that
    // counts.
    EXPECT_EQ(last->HitTestChoice(Math::KyVector2(lastOrigin.x + (fifth.m_left + fifth.m_right) * 0.5f,
                                                  lastOrigin.y + (fifth.m_top + fifth.m_bottom) * 0.5f)),
              -1);
    const KyBounds2D& third = last->GetChoiceArea(2);
    EXPECT_EQ(last->HitTestChoice(Math::KyVector2(lastOrigin.x + (third.m_left + third.m_right) * 0.5f,
                                                  lastOrigin.y + (third.m_top + third.m_bottom) * 0.5f)),
              2);
}

TEST_F(KySurveyMenuTest, TheLastAcceptWritesTheCacheFileOnceAndTheHostLeaves)
{
    Enter();
    m_menu->OnNavigate(0, 3);  // the first answer becomes 3
    // Seven accepts walk from question 0 to question 7, and the eighth ends the survey. The state
    // changes within that last call, as the check after the loop runs without a tick.
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_TRUE(m_menu->OnAcceptSelection(i % 2));
    EXPECT_STREQ(m_menu->GetStateName(), "SaveSurveyState");
    // Input during saving is reported as handled but has no effect. Without this a second accept
    // could queue a second survey.
    EXPECT_TRUE(m_menu->OnAcceptSelection(0));
    EXPECT_TRUE(m_menu->OnBack(0));
    EXPECT_EQ(m_menu->GetCurrentQuestion(), 7) << "the saved survey takes no more input";
    // More steps than one save needs, so a write repeated on later ticks would show in the save
    // count or the number of files.
    for (int32_t i = 0; i < 4; ++i)
        Step();
    EXPECT_EQ(m_menu->GetSaveCount(), 1);
    const std::vector<std::filesystem::path> files = CacheFiles();
    ASSERT_EQ(files.size(), 1u) << "play mode 1 writes the cache file";
    const std::string document = Read(files[0]);
    EXPECT_NE(document.find("<difficultycategory>default</difficultycategory>"), std::string::npos) << document;
    // The searched text spans both lines of one answer block, so it ties the answer to its
    // question. Question 0 has 3, one step right of the middle; question 7 keeps its untouched
    // starting answer 1.
    EXPECT_NE(document.find("<questionindex>0</questionindex>\n      <answerindex>3</answerindex>"),
              std::string::npos)
        << document;
    EXPECT_NE(document.find("<questionindex>7</questionindex>\n      <answerindex>1</answerindex>"),
              std::string::npos)
        << document;
    EXPECT_EQ(KyGameUserProfileUtils::GetMiscFlags(m_users->m_profiles[0]) & KySurveyMenu::kSurveySavedFlag, 0u)
        << "only play mode 2 marks the profiles";
    EXPECT_EQ(m_done, 1) << "everybody was marked done: without a loading screen the host leaves at once";
    // One more step checks that the done event isn't raised again while the menu is still up.
    Step();
    EXPECT_EQ(m_done, 1);
}

TEST_F(KySurveyMenuTest, InPlayModeTwoTheProfilesAreMarkedOnceAndAPeerWaitsForItsOwner)
{
    // The mode and the host flag are set before the menu is entered, so the whole run happens as a
    // peer in play mode 2.
    KyBuildMode::Set(2);
    m_users->m_users.m_host = false;
    Enter();
    for (int32_t i = 0; i < 8; ++i)
        m_menu->OnAcceptSelection(0);
    Step();
    Step();
    KyGameUserProfile* profile = m_users->m_profiles[0];
    EXPECT_NE(KyGameUserProfileUtils::GetMiscFlags(profile) & KySurveyMenu::kSurveySavedFlag, 0u);
    EXPECT_TRUE(profile->IsDirty());
    // The change tick is noted, the dirty flag cleared by hand and the clock moved on by 100. If
    // one of the 30 later steps marked the profile again, the flag or the tick would give it away.
    const uint64_t marked = profile->GetChangeTick();
    profile->SetDirty(false);
    m_clock.m_ticks += 100;
    for (int32_t i = 0; i < 30; ++i)
        Step();
    EXPECT_FALSE(profile->IsDirty()) << "the profile is changed once, not every frame";
    EXPECT_EQ(profile->GetChangeTick(), marked);
    EXPECT_EQ(m_done, 0) << "a peer never leaves on its own";
    EXPECT_TRUE(CacheFiles().empty()) << "play mode 2 uploads instead";
}

TEST_F(KySurveyMenuTest, WithoutTheQuestionClipTheFirstAcceptSavesNoAnswers)
{
    // Enter() can't be used here, because the animation file has to be dropped between its loading
    // and the building of the rows. The menu is therefore pushed and ticked by hand.
    m_menus->PushMenu(KySurveyMenu::kMenuName);
    m_menus->Tick(0.0f);
    KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
    // The file goes before the rows are built.
    KyFlashMovieClipMgr::GetInstance()->DecAnimFileRefCount(KySurveyMenu::kAnimFile);
    for (int32_t i = 0; i < 6 && std::string(m_menu->GetStateName()) != "SurveyState"; ++i)
        Step();
    ASSERT_STREQ(m_menu->GetStateName(), "SurveyState");
    // With no rows there is no current question, and back and navigation must cope with that. The
    // first accept has no next question to go to, so it saves at once and the host can still
    // leave.
    EXPECT_EQ(m_menu->GetQuestionCount(), 0);
    EXPECT_TRUE(m_menu->OnBack(0));
    EXPECT_TRUE(m_menu->OnNavigate(0, 3));
    EXPECT_TRUE(m_menu->OnAcceptSelection(0));
    Step();
    Step();
    const std::vector<std::filesystem::path> files = CacheFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(Read(files[0]).find("<answers>\n  </answers>"), std::string::npos);
    EXPECT_EQ(m_done, 1);
}
}  // namespace
