// The paused frame: the pause menu ticked and drawn on the null device with
// its minimap of a 10 x 8 node map (a block per cell with its modifier icons
// drawn inside the panel's map, the route's marks and the players' alien),
// beside the reference: the same menu's frame without a map (the tutorial's
// level type). And opening the menu with the map (the blocks, icons and
// marks made from the summary) beside opening it without one. The paused
// frame is also measured whole: four seated players' information cards and
// the map together, beside the same reference.
#include <benchmark/benchmark.h>

#include "bench/KyBenchMenuClips.h"
#include "bench/KyBenchNullRenderer.h"
#include "bench/KyBenchRatio.h"
#include "engine/ui/KyMenuManager.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyLevelModifierDataManager.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KyPauseMenu.h"
#include "game/menus/KyPauseMenuMiniMap.h"
#include "game/menus/KyPlayerInfoMenuItem.h"
#include "game/online/KyGameUser.h"
#include "game/online/PlatformUser.h"
#include "game/online/KyGameUserManager.h"
#include "tests/game/menus/KyMiniMapTestSupport.h"

namespace
{
// The game's side of the menu; a pending error keeps the menu open without
// input devices (it would otherwise close itself after a second).
class PauseBenchHost : public IKyPauseMenuHost
{
public:
    bool IsLoadingScreenShowing() const override { return false; }
    bool ShowLoadingScreen(void (*)(void*), void*) override { return false; }
    void ReturnToFrontEnd(int32_t) override {}
    void QuitGame() override {}
    bool IsPauseStateActive() const override { return true; }
    bool IsMissionRunning() const override { return true; }
    void PauseWithExitPrompt() override {}
    bool HasPendingError() const override { return true; }
};


// The pause menu over the shipped menu clips, with the game's flow answering
// a 10 x 8 map: city and bonus blocks, a route up column 4, two icons on
// every fifth cell and the players on (4, 3).
struct PauseBenchScene
{
    explicit PauseBenchScene(bool withMap, int32_t seated = 0) : device("anim/ui/ui.vxa"), clips(16384)
    {
        KyGameDesignData::SetInstance(&design);
        design.GetLevelModifierDataManager()->SetMinimapIcons(
            {{"minimap_objective", ""}, {"minimap_boss", "minimap_star"}});
        flow.m_levelType = withMap ? 0 : 3;
        KyNodeMapSummary& grid = flow.m_summary;
        grid.Resize(10, 8);
        for (size_t i = 0; i < grid.cells.size(); ++i)
            grid.cells[i] = uint16_t((i % 7 == 3 ? 0u : 1u) << 8 | (i % 9 == 4 ? 1u : 0u));
        grid.cells[80] = uint16_t(1u << 8 | 254u);
        grid.cells[grid.GetIndex(4, 3)] = uint16_t(3u << 8 | 0u);
        for (int32_t y = 0; y < 3; ++y)
            grid.paths.push_back({uint8_t(grid.GetIndex(4, y)), 1});
        grid.paths.push_back({uint8_t(grid.GetIndex(4, 3)), 0});
        for (uint8_t cell = 0; cell < 80; cell += 5)
            grid.miniBossIcons.push_back({cell, uint8_t(cell % 2)}), grid.miniBossIcons.push_back({cell, 0});
        users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        for (int32_t i = 0; i < seated; ++i)
        {
            KyGameUser* user = users.GetLocalGameUserIncludingOnHold(i);
            user->SetPlatformUser(&people[i]);
            user->SetSessionPlayerIndex(i);
        }
        this->seated = seated;
        menus = KyMenuManager::GetInstance();
        menus->SetUserList(&users);
        menus->RegisterMenu("EmptyLowMenu", new KyEmptyMenu(&users, nullptr), 0);
        menu = new KyPauseMenu(&users, nullptr, menus, nullptr, &host);
        menus->RegisterMenu("PauseMenu", menu, 0);
        menus->SetControllingUserIndex(0);
        context = device.renderer->GetRenderContext();
    }
    ~PauseBenchScene()
    {
        KyMenuManager::DestroyInstance();
        for (int32_t i = 0; i < seated; ++i)
            users.GetLocalGameUserIncludingOnHold(i)->DetachPlatformUser();
        KyGameDesignData::SetInstance(nullptr);
        users.ReleaseUsers();
    }
    void Open()
    {
        menus->PushMenu("PauseMenu");
        menus->Tick(1.0f / 60.0f);
    }
    void Close()
    {
        menus->RemoveMenu("PauseMenu");
        menus->Tick(1.0f / 60.0f);
    }

    KyBenchNullRenderer device;
    KyBenchMenuClips clips;
    KyMiniMapTestGame flow;
    PauseBenchHost host;
    KyGameDesignData design;
    PlatformUser people[4];
    KyGameUserManager users;
    int32_t seated = 0;
    KyMenuManager* menus = nullptr;
    KyPauseMenu* menu = nullptr;
    KyRenderContext* context = nullptr;
};

// inFrame: drawn between the renderer's BeginFrame and EndFrame, as the game
// draws it (the device held by the drawing thread for the whole scene).
void PausedFrames(benchmark::State& state, bool withMap, int32_t seated = 0, bool inFrame = false)
{
    PauseBenchScene scene(withMap, seated);
    scene.Open();
    const KyPauseMenu::MiniMap* map = scene.menu->GetMiniMap();
    if (!scene.menus->IsMenuActive("PauseMenu") || map == nullptr || (withMap && map->blocks.empty()))
    {
        state.SkipWithError("the pause menu or its map did not open");
        return;
    }
    int32_t cards = 0;
    for (int32_t i = 0; i < KyPauseMenu::kPlayerInfoCount; ++i)
        if (const KyPlayerInfoMenuItem* card = scene.menu->GetPlayerInfo(i); card != nullptr && card->IsVisible())
            ++cards;
    if (cards != seated)
    {
        state.SkipWithError("the pause menu does not show a card for each seated player");
        return;
    }
    state.counters["cards"] = double(cards);
    KyBenchRatio::LoopClock clock;
    PlatformRenderer* renderer = scene.device.renderer.get();
    for (auto _ : state)
    {
        scene.menus->Tick(1.0f / 60.0f);
        if (inFrame)
            renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
        scene.menu->Render(renderer, scene.context);
        if (inFrame)
            renderer->EndFrame(1.0f / 60.0f);
    }
    // Still open, with its map.
    state.counters["blocks"] = double(map->blocks.size());
    const char* const name = inFrame ? "paused in a frame" : "paused";
    if (withMap)
        KyBenchRatio::ReportRatio(name, state, clock);
    else
        KyBenchRatio::RecordReference(name, state, clock);
}

// Reference: a paused frame without a map.
void BM_PausedFrameWithoutMap(benchmark::State& state) { PausedFrames(state, false); }
BENCHMARK(BM_PausedFrameWithoutMap);

void BM_PausedFrameWithMiniMap10x8(benchmark::State& state) { PausedFrames(state, true); }
BENCHMARK(BM_PausedFrameWithMiniMap10x8);

void BM_PausedFrameWithFourCardsAndMiniMap10x8(benchmark::State& state) { PausedFrames(state, true, 4); }
BENCHMARK(BM_PausedFrameWithFourCardsAndMiniMap10x8);

// The same inside the renderer's frame.
void BM_PausedFrameInAFrameWithoutMap(benchmark::State& state) { PausedFrames(state, false, 0, true); }
BENCHMARK(BM_PausedFrameInAFrameWithoutMap);

void BM_PausedFrameInAFrameWithFourCardsAndMiniMap10x8(benchmark::State& state) { PausedFrames(state, true, 4, true); }
BENCHMARK(BM_PausedFrameInAFrameWithFourCardsAndMiniMap10x8);

void Openings(benchmark::State& state, bool withMap)
{
    PauseBenchScene scene(withMap);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        scene.Open();
        scene.Close();
    }
    if (withMap)
        KyBenchRatio::ReportRatio("open", state, clock);
    else
        KyBenchRatio::RecordReference("open", state, clock);
}

// Reference: opening and closing the menu without a map.
void BM_PauseMenuOpenWithoutMap(benchmark::State& state) { Openings(state, false); }
BENCHMARK(BM_PauseMenuOpenWithoutMap);

void BM_PauseMenuOpenWithMiniMap10x8(benchmark::State& state) { Openings(state, true); }
BENCHMARK(BM_PauseMenuOpenWithMiniMap10x8);
}  // namespace
