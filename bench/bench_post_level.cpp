// The results screen after a level. Its frame in the players' phase with four
// seated users (four cards, user panels and statistics panels) beside a
// reference: the four bare player cards ticking alone. And a statistics
// panel's display (its rows built from the figures, then a frame of layout
// and scrolling) beside a reference: the card jumping to the same layout.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/KyBenchMenuClips.h"
#include "bench/KyBenchRatio.h"
#include "bench/KyBenchSeatedUsers.h"
#include "engine/core/KySmartPointer.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/menus/KyPostLevelV2Menu.h"
#include "game/menus/KyPostLevelV2UserMenuItem.h"
#include "game/menus/KyPostLevelV2UserStatsMenuItem.h"

namespace
{
constexpr float kFrame = 1.0f / 60.0f;

void BM_FourPlayerCardsTickReference(benchmark::State& state)
{
    KyBenchMenuClips rig(8192);
    KySmartPointer<KyMenuItemImage> cards[4];
    for (auto& card : cards)
    {
        card = new KyMenuItemImage("ui.playersetup");
        card->GetClip()->GotoAndStopLabel("postgame", true);
    }
    KyMovieClipObject::SetClipStepAdvance();  // the clips step as in the game
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (auto& card : cards)
            card->Tick(kFrame);
    KyBenchRatio::RecordReference("results frame", state, clock);
    KyMovieClipObject::SetClipStepNone();
    for (auto& card : cards)
        card->Destroy();
}
BENCHMARK(BM_FourPlayerCardsTickReference);

void BM_ResultsScreenFrameWithFourUsers(benchmark::State& state)
{
    KyBenchMenuClips rig(8192);
    KyBenchSeatedUsers users;
    KyPostLevelV2Menu menu(&users, nullptr);
    KyPostLevelV2Results results;
    results.teamScore = 123456;
    results.lootBoxes = 12;
    results.mothershipCoins = 9;
    results.presentUserMask = 0xF;
    menu.SetResults(results);
    KyMovieClipObject::SetClipStepAdvance();  // the results clip plays into the players' phase
    menu.OnEnter("");
    // Through the team's results to the players' panels.
    for (int i = 0; i < 60 * 60 && std::strcmp(menu.GetStateName(), "WaitForTransitionToPhase2State") != 0; ++i)
        menu.Tick(kFrame);
    for (int32_t user = 0; user < 4; ++user)
        menu.OnAcceptSelection(user);
    for (int i = 0; i < 60 * 60 && std::strcmp(menu.GetStateName(), "WaitForExitToNextMenuState") != 0; ++i)
        menu.Tick(kFrame);
    if (std::strcmp(menu.GetStateName(), "WaitForExitToNextMenuState") != 0 || menu.GetUserPanel(3) == nullptr ||
        menu.GetUserPanel(3)->GetShownUser() != 3)
    {
        state.SkipWithError("the players' phase did not come up with four users");
        menu.OnExit("");
        KyMovieClipObject::SetClipStepNone();
        return;
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        menu.Tick(kFrame);
    KyBenchRatio::ReportRatio("results frame", state, clock);
    menu.OnExit("");
    KyMovieClipObject::SetClipStepNone();
}
BENCHMARK(BM_ResultsScreenFrameWithFourUsers);

void BM_StatisticsLayoutJumpReference(benchmark::State& state)
{
    KyBenchMenuClips rig(8192);
    KySmartPointer<KyMenuItemImage> card = new KyMenuItemImage("ui.playersetup");
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        card->GetClip()->GotoAndStopLabel("card", true);
        card->GetClip()->GotoAndStopLabel("postgameb", true);
        card->Tick(kFrame);
    }
    KyBenchRatio::RecordReference("statistics panel", state, clock);
    card->Destroy();
}
BENCHMARK(BM_StatisticsLayoutJumpReference);

void BM_StatisticsPanelDisplay(benchmark::State& state)
{
    KyBenchMenuClips rig(8192);
    KySmartPointer<KyMenuItemImage> card = new KyMenuItemImage("ui.playersetup");
    KySmartPointer<KyPostLevelV2UserStatsMenuItem> panel = new KyPostLevelV2UserStatsMenuItem(nullptr, card.Get());
    KyPostLevelUserStats stats;
    stats.kills = 42;
    stats.damageDealt = 12345.0f;
    stats.damageReceived = 321.0f;
    stats.lifesteal = stats.damageDefended = stats.damageDeflected = stats.healthRegenerated = 10.0f;
    KyPostLevelUserGrades grades;
    grades.grades[0] = grades.grades[1] = grades.grades[2] = 50;
    panel->SetStats(0, {}, stats, grades);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        card->GetClip()->GotoAndStopLabel("card", true);
        panel->SetShown(1);
        panel->OnNavigate(0, 1);
        panel->Tick(kFrame);
        card->Tick(kFrame);
    }
    KyBenchRatio::ReportRatio("statistics panel", state, clock);
    if (panel->GetRowCount() != 4)
        state.SkipWithError("the list rows were not filled");
    panel->Destroy();
    card->Destroy();
}
BENCHMARK(BM_StatisticsPanelDisplay);
}  // namespace
