// Between levels: the mini-map of a large playlist (the whole node map built
// and summarised) beside configuring the generator from the same playlist,
// which is the part the node-map menu runs anyway; and the level-setup
// monitor's tick with four users counting down on the node map beside the
// plain reads of the ready votes it makes each tick.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/KyBenchRatio.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyLevelSetupSessionMonitor.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/menus/KyNodeMapMenuUtils.h"

namespace
{
KyLevelPlaylist BenchPlaylist()
{
    KyLevelPlaylist playlist;
    playlist.m_lockboxCount = {2, 5};
    playlist.m_emptyNodeCount = {1, 4};
    for (int32_t i = 0; i < 200; ++i)
    {
        KyLevelPlaylistLevel level;
        level.file = ("level_" + std::to_string(i) + ".xml").c_str();
        level.frame = ("frame" + std::to_string(i)).c_str();
        level.span = 1;
        playlist.AddLevel(level);
    }
    return playlist;
}

void BM_ConfigureFromPlaylist(benchmark::State& state)
{
    const KyLevelPlaylist playlist = BenchPlaylist();
    KyGameUserNodeMapInfo::tBossMissionInfo progress;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyNodeMapMenuUtils::Generator generator;
        // A new generator with the same seed makes every iteration draw the same sequence, and the
        // new info below keeps one iteration's result out of the next.
        generator.Reseed(4242);
        KyNodeConfigureInfo info;
        KyNodeMapMenuUtils::ConfigureNodeInfoFromPlaylist(1, 8, generator, progress, &playlist, info);
        benchmark::DoNotOptimize(info.levels.data());
    }
    // The key "configure" must match the one BM_BuildNodeMapSummary reports against. Benchmarks
    // run in the order they are registered, so this one has to stay first.
    KyBenchRatio::RecordReference("configure", state, clock);
}
BENCHMARK(BM_ConfigureFromPlaylist);

void BM_BuildNodeMapSummary(benchmark::State& state)
{
    const KyLevelPlaylist playlist = BenchPlaylist();
    KyGameUserNodeMapInfo info;
    // The same seed as the generator in BM_ConfigureFromPlaylist.
    info.m_randSeed = 4242;
    // Lives outside the loop, so each build after the first writes into a summary that is already
    // filled.
    KyNodeMapSummary miniMap;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyNodeMapMenuUtils::BuildNodeMapSummary(&playlist, info, miniMap);
        benchmark::DoNotOptimize(miniMap.cells.data());
    }
    KyBenchRatio::ReportRatio("configure", state, clock);
}
BENCHMARK(BM_BuildNodeMapSummary);

// Four users in the session, two on another machine.
class BenchUsers : public KyGameUserManagerBase
{
public:
    BenchUsers()
    {
        for (int32_t i = 0; i < kMaxUsers; ++i)
        {
            m_owned[i].m_local = i < 2;
            m_users[i] = &m_owned[i];
        }
    }
    // The base class's m_users entries point into m_owned, which is destroyed before the base
    // destructor runs. Clearing them here leaves the base no pointers to dead users.
    ~BenchUsers() override
    {
        for (auto& user : m_users)
            user = nullptr;
    }
    bool HasNoRemotePlayers() const override { return false; }
    KyGameUserBase m_owned[kMaxUsers];
};

// Everything one monitor benchmark needs, built around the process-wide entity and menu managers.
// Its destructor destroys both managers, so each run starts from new ones and two worlds must not
// exist at once.
struct BenchMonitorWorld
{
    BenchMonitorWorld()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
        menus = KyMenuManager::GetInstance();
        KyGameMenuUtils::RegisterRootMenus(nullptr, nullptr);
        // Kept as a raw pointer that this struct does not delete; the destructor only tears down
        // the menu manager it was registered with.
        nodeMap = new KyNodeMapMenu(nullptr, nullptr);
        menus->RegisterMenu("NodeMapMenu", nodeMap, 0);
        monitor = std::make_unique<KyLevelSetupSessionMonitor>(nullptr, menus, &users, nullptr);
        monitor->EnterLevelSetupStates(0);
        nodeMap->SetUserChoice(0, 1, 7);
        // Slots 0 to 2 vote ready and slot 3 does not.
        for (int32_t slot = 0; slot < 3; ++slot)
            monitor->SetNodeMapReadyFlag(slot, 1);  // one not ready: the long countdown
    }
    ~BenchMonitorWorld()
    {
        // The monitor was given the menu manager's pointer, so it goes first. Left to the member's
        // own destruction, it would outlive both managers, since members are destroyed after this
        // body ends.
        monitor.reset();
        KyMenuManager::DestroyInstance();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
    }
    // Declared before the monitor, which holds its address, so that the users are constructed
    // first and destroyed last.
    BenchUsers users;
    KyMenuManager* menus = nullptr;
    KyNodeMapMenu* nodeMap = nullptr;
    std::unique_ptr<KyLevelSetupSessionMonitor> monitor;
};

void BM_ReadyVoteReads(benchmark::State& state)
{
    BenchMonitorWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Eight reads, four ready states and four node-map flags, are folded into one sum so that
        // the compiler has to keep them.
        int32_t sum = 0;
        for (int32_t index = 0; index < 4; ++index)
            sum += world.monitor->GetReadyState(index).AllUsersHave(1) ? 1 : 0;
        for (int32_t slot = 0; slot < 4; ++slot)
            sum += world.monitor->GetNodeMapReadyFlag(slot);
        benchmark::DoNotOptimize(sum);
    }
    KyBenchRatio::RecordReference("votes", state, clock);
}
BENCHMARK(BM_ReadyVoteReads);

void BM_MonitorTickFourUsersCounting(benchmark::State& state)
{
    BenchMonitorWorld world;
    // One tick before the clock starts keeps the work of the first update after setup out of the
    // measurement.
    world.monitor->Update(0.0f);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Keeps the countdown running: it never reaches its end here.
        world.monitor->Update(0.0f);
        benchmark::DoNotOptimize(world.monitor->GetNodeMapTimer().timeLeft);
    }
    KyBenchRatio::ReportRatio("votes", state, clock);
}
BENCHMARK(BM_MonitorTickFourUsersCounting);
}  // namespace
