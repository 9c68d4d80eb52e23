// The results screen's frame in the players' phase with four seated users,
// each panel showing the user's alien built from the game's own menu
// templates (the shipped game started to its front end, so the aliens are
// the game's "duvev" with every component it has), beside a reference in the
// same program: the same screen and users with no alien to build (the menu
// templates hidden behind a source that finds none). The ratio is what the
// four previews cost the screen's frame.
//
// Each benchmark starts the game once and runs a fixed count of frames.
// Counters: previews (aliens standing on the panels, 4 or 0), us_per_frame.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/KyBenchRatio.h"
#include "bench/KyBenchSeatedUsers.h"
#include "engine/entity/KyEntityTemplate.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyEntityCreation.h"
#include "game/data/KyEntityLibrary.h"
#include "game/flow/KyGameManager.h"
#include "game/menus/KyPostLevelV2Menu.h"
#include "game/menus/KyPostLevelV2UserMenuItem.h"
#include "game/online/KyGameServices.h"
#include "tests/game/flow/KyGameStartTestSupport.h"

namespace
{
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFrames = 1200;

// Menu templates that hold nothing: the panels build no alien.
class NoTemplates : public KyEntityTemplateSource
{
public:
    KyEntityTemplate* FindTemplate(const char*) override { return nullptr; }
};

bool MenuAlienLoaded()
{
    KyEntityLibrary* library = KyGameEntityUtils::GetMenuEntityLibrary();
    const KyEntityTemplate* alien = library != nullptr && !library->IsLoading() ? library->FindTemplate("duvev")
                                                                                 : nullptr;
    return alien != nullptr && alien->HasPrototype();
}

// Runs the screen with four users through the team's results into the
// players' phase, then the benchmark loop of its frames; false (and the
// benchmark skipped) when the phase does not come up.
void RunPlayersPhase(benchmark::State& state, bool previews, const char* error)
{
    KyGameStartResources start;
    start.StartShippedGame();
    if (!start.RunToFrontEnd() || !MenuAlienLoaded())
    {
        state.SkipWithError("the game did not reach its front end with the menu alien loaded");
        start.StopGame();
        return;
    }
    NoTemplates none;
    if (!previews)
        KyGameServices::Get().m_levelTemplates = &none;
    int32_t standing = 0;
    {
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
        for (int i = 0; i < 60 * 60 && std::strcmp(menu.GetStateName(), "WaitForTransitionToPhase2State") != 0; ++i)
            menu.Tick(kFrame);
        for (int32_t user = 0; user < 4; ++user)
            menu.OnAcceptSelection(user);
        for (int i = 0; i < 60 * 60 && std::strcmp(menu.GetStateName(), "WaitForExitToNextMenuState") != 0; ++i)
            menu.Tick(kFrame);
        for (int32_t slot = 0; slot < 4; ++slot)
            standing += menu.GetUserPanel(slot) != nullptr && menu.GetUserPanel(slot)->GetPreview() != nullptr;
        if (std::strcmp(menu.GetStateName(), "WaitForExitToNextMenuState") != 0 || menu.GetUserPanel(3) == nullptr ||
            menu.GetUserPanel(3)->GetShownUser() != 3 || standing != (previews ? 4 : 0))
            state.SkipWithError(error);
        else
        {
            KyBenchRatio::LoopClock clock;
            for (auto _ : state)
                menu.Tick(kFrame);
            const double seconds = clock.SecondsPerIteration(state);
            if (previews)
                KyBenchRatio::ReportRatio("results frame without aliens", state, clock);
            else
                KyBenchRatio::RecordReference("results frame without aliens", state, clock);
            state.counters["us_per_frame"] = seconds * 1.0e6;
            if (std::strcmp(menu.GetStateName(), "WaitForExitToNextMenuState") != 0)
                state.SkipWithError("the screen left the players' phase during the frames");
        }
        state.counters["previews"] = double(standing);
        menu.OnExit("");
    }
    KyGameServices::Get().m_levelTemplates = nullptr;
    start.StopGame();
}

void BM_ResultsFrameFourUsersNoAliensReference(benchmark::State& state)
{
    RunPlayersPhase(state, false, "the players' phase did not come up with four users and no alien");
}
BENCHMARK(BM_ResultsFrameFourUsersNoAliensReference)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

void BM_ResultsFrameFourUsersWithFourPreviews(benchmark::State& state)
{
    RunPlayersPhase(state, true, "the players' phase did not come up with four aliens on the panels");
}
BENCHMARK(BM_ResultsFrameFourUsersWithFourPreviews)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
}  // namespace
