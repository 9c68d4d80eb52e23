// The level manager: a whole level build (BeginCreateLevel to level status 1,
// five states and their jobs over a fake chunk creator and the real job
// queue), and its per-frame tick with four player characters and 64 lost
// items, beside the tick of the level object alone that the manager's tick
// contains.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/KyBenchRatio.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/flow/KyLevelEntityBuilder.h"
#include "game/level/KyLevel.h"
#include "game/level/KyLevelManager.h"
#include "game/data/KyMissionData.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "tests/game/level/KyLevelManagerTestSupport.h"

namespace
{
// Drives a level manager over fake backends, timing a whole build and then the manager's tick
// under load. BenchLevelManager holds everything the manager's context points to, and its Build
// has to run before GetCurrentLevel or the message calls are used. BM_LevelObjectTick records its
// time under "level_object" and the manager's tick reports against that key, so the reference is
// registered first. The entity manager and the resource creator are process-wide, so the fixture
// sets them up and takes them down around each benchmark run.
struct BenchLevelManager
{
    BenchLevelManager()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
        // The two ranges meet without overlapping: the first ends at 1999 and the second starts at
        // 2000.
        KyEntityMgr::GetInstance()->AddNetworkIdRange("LevelEntities", 100, 1999);
        KyEntityMgr::GetInstance()->AddNetworkIdRange("LevelGlobalEntities", 2000, 2099);
        // The global now points at a member of this fixture, so the destructor has to clear it
        // before creator goes away.
        KyAsyncResourceCreator::SetInstance(&creator);
        backend.m_files["level_bench.xml"] = KyLevelManagerTest::MakeLevelFile({"ground", "sky", "back"});
        context.entities = KyEntityMgr::GetInstance();
        context.users = &users;
        context.backend = &backend;
        context.entityBuilder = &KyLevelEntityBuilder::Get();
        context.sessionLink = &link;
        // These two pointers carry the address of an int: they are non-null, but code driven by
        // this fixture must not read through them.
        context.levelLibrary = reinterpret_cast<KyLevelLibrary*>(&standIn);
        context.resources = reinterpret_cast<KyResourceManager*>(&standIn);
        mission.levelFile = "level_bench.xml";
        mission.seed = 99;
    }
    ~BenchLevelManager()
    {
        // The manager goes first, while the creator, link and entity manager it was given still
        // exist. The creator is then drained before the global is cleared, and the players are
        // dropped before the entity manager they live in.
        manager.reset();
        creator.WaitUntilIdle();
        KyAsyncResourceCreator::SetInstance(nullptr);
        KyGameEntityUtils::ClearPlayerCharacters();
        players.clear();
        KyEntityMgr::DestroyInstance();
    }
    void Build()
    {
        // The new manager is constructed before the assignment frees the old one, so a repeated
        // Build without a reset would have two alive at once.
        manager = std::make_unique<KyLevelManager>(context, settings);
        manager->BeginCreateLevel(mission, 0, 0, 0, 0);
        // Each pass ticks the manager, then pumps the jobs. The cap of 1000 passes ends the loop
        // even if the status stays 0.
        for (int32_t i = 0; i < 1000 && manager->GetLevelStatus() == 0; ++i)
        {
            manager->Tick(0.0f, false);
            KyLevelManagerTest::PumpJobs(creator);
        }
        // The status can change while the last jobs are pumped, after that pass's tick, so the
        // manager gets one more tick before pending entities are released.
        manager->Tick(0.0f, false);
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
    }

    KyAsyncResourceCreator creator;
    KyLevelManagerTest::FakeBackend backend;
    KyLevelManagerTest::FakeSessionLink link;
    KyGameUserManagerBase users;
    KyLevelManagerContext context;
    KyLevelManagerSettings settings;
    KyMissionData mission;
    std::unique_ptr<KyLevelManager> manager;
    // Holds references to the characters; the registry is given just their handles.
    std::vector<KySmartPointer<KyEntity>> players;
    int standIn = 0;
};

void BM_LevelManagerBuildLevel(benchmark::State& state)
{
    BenchLevelManager bench;
    for (auto _ : state)
    {
        bench.Build();
        benchmark::DoNotOptimize(bench.manager->GetLevelStatus());
        // Tearing down the level is kept out of the measured time, and leaves the next Build with
        // no manager and no pending entities.
        state.PauseTiming();
        bench.manager.reset();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LevelManagerBuildLevel)->Unit(benchmark::kMicrosecond);

// The level object's own tick: the reference the manager's tick adds to.
void BM_LevelObjectTick(benchmark::State& state)
{
    BenchLevelManager bench;
    bench.Build();
    KyLevel* level = bench.manager->GetCurrentLevel();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        level->Tick(1.0f / 60.0f, false);
    KyBenchRatio::RecordReference("level_object", state, clock);
}
BENCHMARK(BM_LevelObjectTick);

void BM_LevelManagerTickFourPlayers64LostItems(benchmark::State& state)
{
    BenchLevelManager bench;
    // Set before Build, so the manager is created and the level built with the link already
    // online.
    bench.link.m_online = true;
    bench.Build();
    for (int32_t i = 0; i < 4; ++i)
    {
        bench.players.emplace_back(new KyEntity());
        KyGameEntityUtils::RegisterPlayerCharacter(bench.players.back()->GetHandle());
    }
    // The host player is nothing but an address here; the same pointer is passed below as the
    // sender of the requests.
    int hostTag = 0;
    bench.link.m_hostPlayer = reinterpret_cast<IKyNetPlayer*>(&hostTag);
    // 148 bytes are 20 in front of the items plus 8 items of 16 bytes.
    uint8_t request[148] = {};
    KyGameSessionMessageDefs::WriteHeader(request, 173, sizeof(request), true);
    // Eight messages of eight items make 64. The first byte of each item gets a different value
    // from 1 to 64: with first = 56 and i = 7, byte 132 becomes 64.
    for (uint32_t first = 0; first < 64; first += 8)
    {
        request[4] = 8;
        for (uint32_t i = 0; i < 8; ++i)
            request[20 + i * 16] = uint8_t(first + i + 1);
        bench.manager->OnRequestLostItemsMessage(request, bench.link.m_hostPlayer, nullptr);
    }
    // Sent once before the clock starts, so handling the level start is not part of the measured
    // ticks.
    KyEntityMessage start(KyHash::Compute("LevelStart"));
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(start);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        bench.manager->Tick(1.0f / 60.0f, false);
        // Emptied every iteration, because a list growing with the iteration count would distort
        // the timing.
        bench.link.m_sent.clear();
    }
    KyBenchRatio::ReportRatio("level_object", state, clock);
}
BENCHMARK(BM_LevelManagerTickFourPlayers64LostItems);
}  // namespace
