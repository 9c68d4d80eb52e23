// The loading screen on the shipped animation file "load": its kinds, the
// callbacks at the cover and at the end, nested shows and the hints.
#include "game/components/KyGameLoadingScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/core/KyDictionary.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/PlatformThread.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyLocalizationResourceReader.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "engine/ui/KyButtonHelp.h"
#include "tests/engine/ui/KyMenuTestSupport.h"
#include "tests/game/flow/KyGameStartTestSupport.h"

namespace
{
class KyGameLoadingScreenTest : public KyMenuTest::MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        KyGameStartClips::Init();
        KyVxaReferenceTable::GetInstance()->SetCapacity(64);
        KyResourceManager::GetInstance()->ClearResources();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        // The name is relative to the scanned data folder, so the scan has to come first, and
        // Claim needs the file loaded under "load".
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/load", "load");
        Claim();
    }
    // The game thread takes the file over, as the start-up does once it is loaded.
    static void Claim(uint32_t thread = PlatformThread::GetCurrentThreadId())
    {
        // The default argument is evaluated at each call, so a plain Claim() names the calling
        // thread; passing another id takes the file away from it.
        KyFlashMovieClipMgr::GetInstance()->SetFileOwnerThread("load", thread, 2);
    }
    void TearDown() override
    {
        KyGameStartClips::Shutdown();
        KyVxaReferenceTable::DestroyInstance();
        KyResourceManager::GetInstance()->ClearResources();
        MenuFixture::TearDown();
    }
    // Ticks until the transition state is the given one (at most 200 ticks).
    int TickUntilState(KyGameLoadingScreen& screen, int32_t state)
    {
        // The limit, about 6.7 seconds of screen time, keeps a state that is never reached from
        // hanging the run. The loop then simply ends, so callers check the state themselves. A
        // screen already in the wanted state gets no tick.
        int ticks = 0;
        while (screen.GetTransitionState() != state && ticks < 200)
        {
            screen.Tick(1.0f / 30.0f);
            ++ticks;
        }
        return ticks;
    }
    // A plain function with a void pointer, as the callback list takes it; self must be the vector
    // passed to Add, because the cast is unchecked.
    static void Record(void* self, int32_t phase) { static_cast<std::vector<int32_t>*>(self)->push_back(phase); }
};

TEST_F(KyGameLoadingScreenTest, TheFourKindsAreNamedAndEachHasItsClip)
{
    // The position is the expected kind number, so "truecolorsfade" must be 2. The loop runs to
    // kKindCount, so a new kind needs its name here too.
    const char* const names[] = {"default", "defaultwithhint", "truecolorsfade", "creditsfade"};
    for (int32_t i = 0; i < KyGameLoadingScreen::kKindCount; ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(KyGameLoadingScreen::GetKindIndex(names[i]), i);
        EXPECT_TRUE(KyMovieClipHandle::IsExportedClip(KyGameLoadingScreen::GetKind(i).m_clip));
    }
    EXPECT_EQ(KyGameLoadingScreen::GetKindIndex(nullptr), -1);
    // Names are matched with their case; null and unknown names both give -1.
    EXPECT_EQ(KyGameLoadingScreen::GetKindIndex("Default"), -1);
    EXPECT_FLOAT_EQ(KyGameLoadingScreen::GetKind(1).m_minimumShownTime, 5.0f);
    EXPECT_TRUE(KyGameLoadingScreen::GetKind(1).m_showsHints);
    EXPECT_FALSE(KyGameLoadingScreen::GetKind(0).m_showsHints);
    KyGameLoadingScreen screen;
    // Valid kinds are 0 to 3, so these two lie just outside. A refused show must not count as
    // showing.
    EXPECT_FALSE(screen.Show(4));
    EXPECT_FALSE(screen.Show(-1));
    EXPECT_FALSE(screen.IsShowing());
}

TEST_F(KyGameLoadingScreenTest, CoveredAtTransitionOutAndGoneAtTheLastFrame)
{
    for (int32_t kind = 0; kind < KyGameLoadingScreen::kKindCount; ++kind)
    {
        SCOPED_TRACE(kind);
        KyGameLoadingScreen screen;
        std::vector<int32_t> phases;
        screen.GetCallbacks().Add(&KyGameLoadingScreenTest::Record, &phases);
        ASSERT_TRUE(screen.Show(kind));
        EXPECT_EQ(screen.GetTransitionState(), KyGameLoadingScreen::kTransitionIn);
        TickUntilState(screen, KyGameLoadingScreen::kCovered);
        ASSERT_EQ(screen.GetTransitionState(), KyGameLoadingScreen::kCovered);
        // Phase 0 is reported once, on reaching the cover; phase 1 joins it only when the screen
        // has gone.
        EXPECT_EQ(phases, std::vector<int32_t>{0});
        // Covered, it stays so until asked to hide.
        for (int i = 0; i < 10; ++i)
            screen.Tick(1.0f / 30.0f);
        EXPECT_EQ(screen.GetTransitionState(), KyGameLoadingScreen::kCovered);
        // With a callback registered, the hide must be asked for after the cover, as an earlier
        // request would not be remembered.
        screen.UpdateTransition();
        TickUntilState(screen, KyGameLoadingScreen::kHidden);
        EXPECT_EQ(screen.GetTransitionState(), KyGameLoadingScreen::kHidden);
        EXPECT_EQ(phases, (std::vector<int32_t>{0, 1}));
        EXPECT_FALSE(screen.IsShowing());
        EXPECT_EQ(screen.GetCurrentKind(), -1);
    }
}

TEST_F(KyGameLoadingScreenTest, AClipOfAFileTheThreadDoesNotOwnIsNotTicked)
{
    // Any id other than the running thread's will do; adding one is enough to differ.
    Claim(PlatformThread::GetCurrentThreadId() + 1);
    KyGameLoadingScreen screen;
    ASSERT_TRUE(screen.Show(0));
    // Two seconds of ticks leave the state untouched, although Show itself succeeded.
    for (int i = 0; i < 60; ++i)
        screen.Tick(1.0f / 30.0f);
    EXPECT_EQ(screen.GetTransitionState(), KyGameLoadingScreen::kTransitionIn);
    EXPECT_TRUE(screen.IsShowing()) << "it still counts";
    // Taking the file back lets the same show go on; no second Show is needed.
    Claim();
    TickUntilState(screen, KyGameLoadingScreen::kCovered);
    EXPECT_EQ(screen.GetTransitionState(), KyGameLoadingScreen::kCovered);
}

TEST_F(KyGameLoadingScreenTest, NestedShowsEndWithOneOutroAndTheCountIsReset)
{
    KyGameLoadingScreen screen;
    ASSERT_TRUE(screen.Show(0));
    // The second show succeeds and raises the count, but its kind 2 is ignored while kind 0 is up.
    ASSERT_TRUE(screen.Show(2));
    EXPECT_EQ(screen.GetShowCount(), 2);
    EXPECT_EQ(screen.GetCurrentKind(), 0) << "a nested show keeps the kind shown";
    TickUntilState(screen, KyGameLoadingScreen::kCovered);
    // One request ends both shows: the count drops from 2 straight to 0, not to 1.
    screen.UpdateTransition();
    TickUntilState(screen, KyGameLoadingScreen::kHidden);
    EXPECT_EQ(screen.GetShowCount(), 0);
    EXPECT_FALSE(screen.IsShowing());
}

TEST_F(KyGameLoadingScreenTest, AHideAskedBeforeTheCoverIsKeptOnlyWithoutCallbacks)
{
    {
        KyGameLoadingScreen screen;
        ASSERT_TRUE(screen.Show(0));
        screen.Tick(1.0f / 30.0f);
        // Asked after a single tick, long before the cover, so the request can only be remembered.
        // No further request follows, yet the screen ends hidden.
        screen.UpdateTransition();
        EXPECT_TRUE(screen.IsHidePending());
        TickUntilState(screen, KyGameLoadingScreen::kHidden);
        EXPECT_FALSE(screen.IsShowing()) << "the remembered hide ran once the screen was covered";
    }
    {
        KyGameLoadingScreen screen;
        std::vector<int32_t> phases;
        screen.GetCallbacks().Add(&KyGameLoadingScreenTest::Record, &phases);
        ASSERT_TRUE(screen.Show(0));
        screen.Tick(1.0f / 30.0f);
        // The same early request is dropped once a callback is registered, and the screen then
        // stays covered.
        screen.UpdateTransition();
        EXPECT_FALSE(screen.IsHidePending());
        TickUntilState(screen, KyGameLoadingScreen::kCovered);
        for (int i = 0; i < 30; ++i)
            screen.Tick(1.0f / 30.0f);
        EXPECT_EQ(screen.GetTransitionState(), KyGameLoadingScreen::kCovered) << "a waiting caller hides it itself";
    }
}

TEST_F(KyGameLoadingScreenTest, TheHintKindIsShownAtLeastFiveSeconds)
{
    KyGameLoadingScreen screen;
    EXPECT_TRUE(screen.HasShownLongEnough()) << "hidden";
    ASSERT_TRUE(screen.Show(1));
    // 149 ticks make 4.97 seconds, just under the limit of 5. Tick 150 lands on the limit, where
    // float rounding could go either way, so two more ticks are given before the next check.
    for (int i = 0; i < 149; ++i)
        screen.Tick(1.0f / 30.0f);
    EXPECT_FALSE(screen.HasShownLongEnough());
    screen.Tick(1.0f / 30.0f);
    screen.Tick(1.0f / 30.0f);
    EXPECT_TRUE(screen.HasShownLongEnough());
    KyGameLoadingScreen plain;
    ASSERT_TRUE(plain.Show(0));
    // Kind 0 passes without a tick, having no minimum to wait for.
    EXPECT_TRUE(plain.HasShownLongEnough());
}

TEST_F(KyGameLoadingScreenTest, GlyphFamiliesByDeviceName)
{
    // Family 0 answers for whatever is not one of the three exact names, including null, empty
    // text and a different capital.
    const struct
    {
        const char* m_name;
        int32_t m_family;
    } cases[] = {{"gamepad", 1}, {"keyboard", 2}, {"mouse", 3}, {"touch", 0}, {"", 0}, {nullptr, 0}, {"Keyboard", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(KyGameLoadingScreen::GetGlyphFamily(c.m_name), c.m_family) << (c.m_name ? c.m_name : "null");
}
// A glyph token inside a hint is s x 56 wide: the glyph item stands at the
// middle of that room on the baseline, at 0.7 of the text's scale.
TEST_F(KyGameLoadingScreenTest, AHintGlyphTakesItsRoomAtThePenAndMovesItOn)
{
    KyGameLoadingScreen screen;
    float penX = 100.0f, penY = 40.0f;
    // The room is 0.5 x 56 = 28, so the pen goes from 100 to 128.
    KyGameLoadingScreen::DrawHintGlyph(&screen, nullptr, nullptr, "MenuSelect", "keyboard", penX, penY, 0.5f);
    EXPECT_FLOAT_EQ(penX, 128.0f) << "without a glyph item the room is still taken";
    screen.CreateGlyphItem();
    ASSERT_NE(screen.GetGlyphItem(), nullptr);
    KyGameLoadingScreen::DrawHintGlyph(&screen, nullptr, nullptr, "MenuSelect", "keyboard", penX, penY, 0.5f);
    EXPECT_FLOAT_EQ(penX, 156.0f);
    // The room runs from 128 to 156 and its middle is 142; the scale is 0.5 x 0.7 = 0.35.
    EXPECT_FLOAT_EQ(screen.GetGlyphItem()->GetPosition().x, 142.0f);
    EXPECT_FLOAT_EQ(screen.GetGlyphItem()->GetPosition().y, 40.0f);
    EXPECT_FLOAT_EQ(screen.GetGlyphItem()->GetScale().x, 0.35f);
    EXPECT_FLOAT_EQ(penY, 40.0f);
}

TEST_F(KyGameLoadingScreenTest, TheHintsAreShuffledOnceAndAdvanceEachTimeTheHintKindIsHidden)
{
    // The reader is global, so the old one is kept and put back at the end.
    const KyDictionary::ResourceReader previous = KyDictionary::GetResourceReader();
    KyLocalizationResourceReader::Install();
    // Dropping the instance makes the next GetInstance start afresh, so the table is loaded
    // through the reader just installed.
    KyLocalizationManager::DestroyInstance();
    KyLocalizationManager::GetInstance()->LoadLanguageTable();
    {
        KyGameLoadingScreen screen;
        // The shipped hints, each once, in some order.
        ASSERT_EQ(screen.GetHintCount(), 4u);
        std::vector<uint32_t> numbers;
        for (uint32_t i = 0; i < screen.GetHintCount(); ++i)
        {
            numbers.push_back(screen.GetHintNumber(i));
            char id[32];
            std::snprintf(id, sizeof(id), "ksiHint%u", screen.GetHintNumber(i));
            EXPECT_EQ(screen.GetHintId(i), KyHash::Compute(id));
        }
        std::sort(numbers.begin(), numbers.end());
        // The order is shuffled, so only the sorted list can be compared; it also shows that no
        // number repeats.
        EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 1, 2, 3}));

        // Shown and hidden with hints: the next hint; without: the same one.
        const uint32_t shown = screen.GetCurrentHintId();
        // A failing ASSERT_TRUE leaves only the lambda, not the test.
        const auto showAndHide = [&](int32_t kind) {
            ASSERT_TRUE(screen.Show(kind));
            TickUntilState(screen, KyGameLoadingScreen::kCovered);
            screen.UpdateTransition();
            TickUntilState(screen, KyGameLoadingScreen::kHidden);
        };
        showAndHide(0);
        EXPECT_EQ(screen.GetCurrentHintId(), shown);
        for (uint32_t i = 1; i <= screen.GetHintCount(); ++i)
        {
            showAndHide(1);
            EXPECT_EQ(screen.GetHintCounter(), i);
            // After hide i the screen stands at place i modulo 4: the first three hides give
            // places 1, 2 and 3, and the fourth returns to 0.
            EXPECT_EQ(screen.GetCurrentHintId(), screen.GetHintId(i % screen.GetHintCount()));
        }
        EXPECT_EQ(screen.GetCurrentHintId(), shown) << "wrapped around";
    }
    KyLocalizationManager::DestroyInstance();
    KyDictionary::SetResourceReader(previous);
}
}  // namespace
