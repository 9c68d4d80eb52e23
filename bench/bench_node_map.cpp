// The node map: the menu's whole build of a user's map with its summary (the
// layout, 4 placement rules, 4 patrols, the lockbox list, the draw check and
// the summary) on the shipped 8 x 5 grid and the largest 16 x 15 one, each
// beside the bare layout of the same grid; and one frame of the largest map's
// blocks drawn on the null device (DrawBlocks) beside rendering the same
// block clips at their places; the whole menu's frame on that map with four
// players' cursors, its Tick beside ticking the same block clips and its
// Render beside rendering them. The level set-up's choice of where 4
// progressive rules go next (distances 1 to 4 on 16 x 15) beside the walk
// over the blocks at those distances it rests on.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/KyBenchNullRenderer.h"
#include "bench/KyBenchRatio.h"
#include "bench/KyBenchSeatedUsers.h"
#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "bench/KyBenchLootWorld.h"
#include "game/flow/KyMissionProfileSteps.h"
#include "game/menus/IKyNodeMapProfileSteps.h"

namespace
{
KyLevelPlaylist NodeMapBenchPlaylist()
{
    KyLevelPlaylist playlist;
    playlist.m_lockboxCount = {2, 5};
    playlist.m_lockboxRange = {1, 14};
    playlist.m_newUserLockboxRange = {1, 14};
    playlist.m_emptyNodeCount = {2, 6};
    playlist.m_emptyNodeRowRange = {1, 14};
    playlist.m_hqFile = "hq.xml";
    const struct
    {
        const char* frame;
        int32_t span, weight;
        bool lockbox;
    } levels[] = {{"city", 1, 100, false}, {"plaza", 2, 40, false}, {"park", -1, 30, false}, {"lockbox", 1, 100, true}};
    for (const auto& entry : levels)
    {
        KyLevelPlaylistLevel level;
        level.frame = entry.frame;
        level.file = (std::string(entry.frame) + ".xml").c_str();
        level.span = entry.span;
        level.weight = entry.weight;
        level.lockbox = entry.lockbox;
        playlist.AddLevel(level);
    }
    for (int32_t i = 0; i < 4; ++i)
    {
        KyModPlacementRule rule;
        rule.id = ("rule" + std::to_string(i)).c_str();
        rule.maxAllowed = {1, 3};
        rule.rowRange = {1 + i, 4 + i};
        rule.maxAcceptedModifiers = -1;
        rule.modifierSets.resize(1);
        rule.modifierSets[0].resize(1);
        rule.modifierSets[0][0].name = "hazard";
        playlist.m_modPlacementRules.push_back(rule);
        KyPatrolRule patrol;
        patrol.id = ("patrol" + std::to_string(i)).c_str();
        patrol.startRow = {1, 3};
        patrol.startColumn = {0, 15};
        patrol.rowRange = {0, 14};
        patrol.columnRange = {0, 15};
        patrol.moveRange = {1, 3};
        patrol.modifierSets = rule.modifierSets;
        playlist.AddPatrol(patrol);
    }
    return playlist;
}

KyGameUserNodeMapInfo NodeMapBenchInfo(int32_t width, int32_t rows, const KyLevelPlaylist& playlist)
{
    KyGameUserNodeMapInfo info;
    info.m_randSeed = 4357;
    info.m_genDiff = 5;
    info.SetSize(width, rows);
    for (const KyPatrolRule& rule : playlist.GetPatrols())
    {
        KyGameUserNodeMapInfo::tPatrol patrol;
        patrol.id = rule.id;
        info.GetPatrols().push_back(patrol);
    }
    return info;
}

// The layout alone: the grid, lockboxes, empty blocks, start row, row fill and HQ.
void BM_NodeMapLayout(benchmark::State& state)
{
    const int32_t width = int32_t(state.range(0));
    const int32_t rows = int32_t(state.range(1));
    const KyLevelPlaylist playlist = NodeMapBenchPlaylist();
    KyGameUserNodeMapInfo info = NodeMapBenchInfo(width, rows, playlist);
    KyNodeConfigureInfo configure(width);
    configure.hqLevelFile = "hq.xml";
    configure.lockboxCount = 3;
    configure.lockboxRange = playlist.m_lockboxRange;
    configure.emptyNodeCount = 4;
    configure.emptyNodeRowRange = playlist.m_emptyNodeRowRange;
    for (const KyLevelPlaylistLevel& level : playlist.GetLevels())
        configure.levels.push_back(&level);
    KyLevelPlaylist bare;
    KyNodeMapMenuNeighborhood map(4357);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        map.GetGenerator().Reseed(4357);
        map.PrepareToBuild(width, rows + 1);
        map.Build(bare, info, configure);
        benchmark::DoNotOptimize(map.GetNodes().data());
    }
    KyBenchRatio::RecordReference("layout" + std::to_string(width), state, clock);
}
BENCHMARK(BM_NodeMapLayout)->Args({8, 5})->Args({16, 15});

// The menu's build with its 4 rules and 4 patrols, lockbox list, draw check and summary.
void BM_NodeMapBuildWithSummary(benchmark::State& state)
{
    const int32_t width = int32_t(state.range(0));
    const int32_t rows = int32_t(state.range(1));
    const KyLevelPlaylist playlist = NodeMapBenchPlaylist();
    const KyGameUserNodeMapInfo start = NodeMapBenchInfo(width, rows, playlist);
    KyNodeMapMenu menu(nullptr, nullptr);
    KyNodeMapSummary summary;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyGameUserNodeMapInfo info = start;
        menu.CreateNodeWidgets(playlist, info);
        menu.WriteNodeMapSummary(playlist, summary);
        benchmark::DoNotOptimize(summary.cells.data());
    }
    state.counters["blocks"] = double(menu.GetBuiltMap()->GetNodes().size());
    state.counters["draws"] = double(menu.GetDrawCount());
    KyBenchRatio::ReportRatio("layout" + std::to_string(width), state, clock);
}
BENCHMARK(BM_NodeMapBuildWithSummary)->Args({8, 5})->Args({16, 15});

// The node map's clips loaded, with the null device to draw them on.
struct NodeMapBenchClips
{
    NodeMapBenchClips() : device("anim/ui_nodemap/ui_nodemap.vxa")
    {
        KyFlashObjectAllocator::DestroyInstance();
        KyFlashObjectAllocator::Sizes sizes;
        sizes.m_movieClips = 16384;
        sizes.m_graphics = 32768;
        sizes.m_colorTransforms = 8192;
        sizes.m_bitmaps = 4;
        sizes.m_plainObjects = 4;
        KyFlashObjectAllocator::GetInstance()->Init(sizes);
        KyMovieClipReferenceTable::GetInstance()->SetCapacity(4096);
        KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(256);
        KyVxaReferenceTable::GetInstance()->SetCapacity(16);
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/ui_nodemap", "ui_nodemap");
        context = device.renderer->GetRenderContext();
    }
    ~NodeMapBenchClips()
    {
        KyMovieClipObject::ProcessFinishedNodes();
        KyInstanceMovieClipReferenceTable::DestroyInstance();
        KyFlashMovieClipMgr::DestroyInstance();
        KyMovieClipReferenceTable::DestroyInstance();
        KyVxaReferenceTable::DestroyInstance();
        KyFlashObjectAllocator::DestroyInstance();
    }
    KyBenchNullRenderer device;
    KyRenderContext* context = nullptr;
};

// The largest map built with its clips, on the null device.
struct NodeMapBenchScene
{
    NodeMapBenchScene()
    {
        context = clips.context;
        playlist = NodeMapBenchPlaylist();
        info = NodeMapBenchInfo(16, 15, playlist);
        map = std::make_unique<KyNodeMapMenuNeighborhood>(4357);
        KyNodeConfigureInfo configure(16);
        configure.hqLevelFile = "hq.xml";
        for (const KyLevelPlaylistLevel& level : playlist.GetLevels())
            configure.levels.push_back(&level);
        configure.modPlacementRules = playlist.m_modPlacementRules;
        // Without its area clip (the data not found) there is no map to
        // show: the frames skip, as they do for a map that is not ready.
        ready = map->PrepareToBuildFromArea("nodemap.area.largest") && map->GetAreaClip() != nullptr;
        if (!ready)
            return;
        map->Build(playlist, info, configure);
        map->GetAreaClip()->SetPosition(640.0f, 360.0f);
        map->HighlightMovesFrom(0, 0);
    }
    ~NodeMapBenchScene() { map.reset(); }
    NodeMapBenchClips clips;
    KyBenchNullRenderer& device = clips.device;
    KyLevelPlaylist playlist;
    KyGameUserNodeMapInfo info;
    std::unique_ptr<KyNodeMapMenuNeighborhood> map;
    KyRenderContext* context = nullptr;
    bool ready = false;
};

// One frame of a scene per iteration (skipped while the scene is not
// ready), recorded as the named reference or reported beside it; the counts
// are taken after the loop.
enum class NodeMapFrame
{
    kReference,
    kMeasured
};
template <class Scene, class Step, class Count>
void RunNodeMapFrames(benchmark::State& state, const char* name, NodeMapFrame kind, Step step, Count count)
{
    Scene scene;
    if (!scene.ready)
    {
        state.SkipWithError("the largest map is not shown");
        return;
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        step(scene);
    count(scene, state);
    if (kind == NodeMapFrame::kReference)
        KyBenchRatio::RecordReference(name, state, clock);
    else
        KyBenchRatio::ReportRatio(name, state, clock);
}

void NoCounts(const NodeMapBenchScene&, benchmark::State&) {}

// The same block clips rendered at their places, without the states, cursors and icons.
void BM_NodeMapRenderBlockClips(benchmark::State& state)
{
    RunNodeMapFrames<NodeMapBenchScene>(
        state, "render", NodeMapFrame::kReference,
        [](NodeMapBenchScene& scene) {
            KyMovieClipObject* area = scene.map->GetAreaClip();
            const float x = area->GetPosition().x;
            const float y = area->GetPosition().y;
            area->Render(scene.device.renderer.get(), scene.context);
            for (const KyNodeMapMenuNeighborhood::Node& node : scene.map->GetNodes())
            {
                float px = 0.0f, py = 0.0f;
                KyMovieClipObject* clip = scene.map->GetBlockClip(node);
                if (clip == nullptr || !scene.map->GetBlockCentre(node.gridX, node.gridY, px, py))
                    continue;
                clip->SetPosition(x + px, y + py);
                clip->Render(scene.device.renderer.get(), scene.context);
            }
        },
        NoCounts);
}
BENCHMARK(BM_NodeMapRenderBlockClips);

void BM_NodeMapDrawBlocks(benchmark::State& state)
{
    const std::vector<std::pair<int32_t, int32_t>> cursors = {{0, 0}, {3, 1}, {7, 2}, {12, 0}};
    RunNodeMapFrames<NodeMapBenchScene>(
        state, "render", NodeMapFrame::kMeasured,
        [&cursors](NodeMapBenchScene& scene) {
            scene.map->DrawBlocks(scene.device.renderer.get(), scene.context, nullptr, cursors);
        },
        [](const NodeMapBenchScene& scene, benchmark::State& out) {
            out.counters["blocks"] = double(scene.map->GetNodes().size());
        });
}
BENCHMARK(BM_NodeMapDrawBlocks);

// The same block clips each ticked once, as a frame of the map's animation.
void BM_NodeMapTickBlockClips(benchmark::State& state)
{
    RunNodeMapFrames<NodeMapBenchScene>(
        state, "tick", NodeMapFrame::kReference,
        [](NodeMapBenchScene& scene) {
            scene.map->GetAreaClip()->Tick(1.0f / 60.0f);
            for (const KyNodeMapMenuNeighborhood::Node& node : scene.map->GetNodes())
                if (KyMovieClipObject* clip = scene.map->GetBlockClip(node))
                    clip->Tick(1.0f / 60.0f);
        },
        NoCounts);
}
BENCHMARK(BM_NodeMapTickBlockClips);

// The whole menu running the largest map as the game does, four local
// players' cursors on it (the game's menu binds the shipped 8 x 5 area; here
// it binds the largest): the players' profiles, the playlist the menu
// builds from, the between-level profile steps.
struct NodeMapMenuBenchScene
{
    NodeMapMenuBenchScene()
    {
        // Entities live in the game (the cursors' name tags and the screen's
        // prompts are entities): the menu runs with them.
        KyEntityMgr::GetInstance();
        KyMissionProfileSteps::InstallNodeMapSource();
        for (int32_t i = 0; i < 4; ++i)
        {
            profiles[i].SetValid(true);
            profiles[i].m_uuid.Create();
            users.m_seats[i].m_profile = &profiles[i];
        }
        profiles[0].GetNodeMapInfo() = NodeMapBenchInfo(16, 15, playlist);
        menu.SetAreaClip("nodemap.area.largest");
        menu.SetPlaylistOverride(&playlist);
        menu.SetSessionMonitorConnectedDelegate([](void*) { return true; }, nullptr);
        menu.OnEnter(nullptr);
        const KyNodeMapMenuNeighborhood* map = menu.GetBuiltMap();
        ready = map != nullptr && map->GetGridWidth() == 16 && menu.IsNestedStateActiveOrPending("RunState");
        // The players spread over the start row.
        for (int32_t user = 0; ready && user < 4; ++user)
            for (int32_t step = 0; step < 2 * user; ++step)
                menu.OnNavigate(user, step % 2 == 0 ? 3 : 2 + user % 2);
    }
    ~NodeMapMenuBenchScene()
    {
        menu.OnExit("");
        for (KyGameUserBase& seat : users.m_seats)
            seat.m_profile = nullptr;
        IKyNodeMapProfileSteps::SetSource(nullptr);
    }
    NodeMapBenchClips clips;
    KyLevelPlaylist playlist = NodeMapBenchPlaylist();
    KyBenchSeatedUsers users;
    KyGameUserProfile profiles[4];
    KyNodeMapMenu menu{&users, nullptr};
    bool ready = false;
};

void BM_NodeMapMenuTickFourCursors(benchmark::State& state)
{
    RunNodeMapFrames<NodeMapMenuBenchScene>(
        state, "tick", NodeMapFrame::kMeasured, [](NodeMapMenuBenchScene& scene) { scene.menu.Tick(1.0f / 60.0f); },
        [](const NodeMapMenuBenchScene& scene, benchmark::State& out) {
            out.counters["cursors"] = double(scene.menu.GetCursor(3) != nullptr ? 4 : 0);
        });
}
BENCHMARK(BM_NodeMapMenuTickFourCursors);

void BM_NodeMapMenuRenderFourCursors(benchmark::State& state)
{
    RunNodeMapFrames<NodeMapMenuBenchScene>(
        state, "render", NodeMapFrame::kMeasured,
        [](NodeMapMenuBenchScene& scene) {
            scene.menu.Render(scene.clips.device.renderer.get(), scene.clips.context);
        },
        [](const NodeMapMenuBenchScene& scene, benchmark::State& out) {
            out.counters["blocks"] = double(scene.menu.GetBuiltMap()->GetNodes().size());
        });
}
BENCHMARK(BM_NodeMapMenuRenderFourCursors);

// The 16 x 15 map built, with 4 progressive rules due from a block of row 1.
struct NodeMapRuleScene
{
    NodeMapRuleScene()
    {
        playlist = NodeMapBenchPlaylist();
        for (int32_t i = 0; i < 4; ++i)
        {
            KyProgressiveModPlacementRule rule;
            rule.name = ("progressive" + std::to_string(i)).c_str();
            rule.triggerRowRange = {0, 14};
            rule.spawnRowRange = {0, 14};
            rule.spawnDistance = {1, 4};
            playlist.m_progressiveRules.push_back(rule);
        }
        KyGameUserNodeMapInfo info = NodeMapBenchInfo(16, 15, playlist);
        menu.CreateNodeWidgets(playlist, info);
        for (int32_t i = 0; i < 4; ++i)
        {
            KyGameUserNodeMapInfo::tProgRuleState state;
            state.enabled = true;
            state.percent = 100.0f;
            menu.EditNodeMapInfo().m_progRuleStates.push_back(state);
        }
        for (const KyNodeMapMenu::Node& node : menu.GetBuiltMap()->GetNodes())
            if (from == nullptr && node.gridY == 1 && node.levelNode && !node.lockbox)
                from = &node;
    }
    KyLevelPlaylist playlist;
    KyNodeMapMenu menu{nullptr, nullptr};
    const KyNodeMapMenu::Node* from = nullptr;
};

void BM_NodeMapBlocksAtRuleDistances(benchmark::State& state)
{
    NodeMapRuleScene scene;
    std::vector<const KyNodeMapMenu::Node*> reached;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (int32_t rule = 0; rule < 4; ++rule)
        {
            reached.clear();
            for (int32_t distance = 1; distance <= 4; ++distance)
                scene.menu.CollectNodesAtDistance(scene.from->gridX, scene.from->gridY, distance, false, nullptr,
                                                  reached);
        }
        benchmark::DoNotOptimize(reached.data());
    }
    state.counters["blocks"] = double(reached.size());
    KyBenchRatio::RecordReference("ruledistances", state, clock);
}
BENCHMARK(BM_NodeMapBlocksAtRuleDistances);

void BM_NodeMapChooseProgressiveRuleLocations(benchmark::State& state)
{
    NodeMapRuleScene scene;
    KyGameUserNodeMapInfo::tProgRuleStateChanges pending;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        pending = KyGameUserNodeMapInfo::tProgRuleStateChanges();
        scene.menu.ChooseProgressiveRuleLocations(*scene.from, 5, 1, pending);
        benchmark::DoNotOptimize(pending);
    }
    state.counters["placed"] = double((pending.instances[0][0] >= 0) + (pending.instances[1][0] >= 0) +
                                      (pending.instances[2][0] >= 0) + (pending.instances[3][0] >= 0));
    KyBenchRatio::ReportRatio("ruledistances", state, clock);
}
BENCHMARK(BM_NodeMapChooseProgressiveRuleLocations);
}  // namespace
