// The achievement manager's update for one all-users request (four players,
// every event bit), beside the same trackers judged directly; and a busy
// tick's thousand damage reports reaching the performance keeper through the
// entity manager, beside the same scoring called directly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyDamageMessage.h"
#include "game/online/KyMetricsPlayerStatsMessage.h"
#include "game/actors/KyPlayerControlComponent.h"
#include "game/data/KyGameDesignData.h"
#include "game/services/KyAchievementManager.h"
#include "game/services/KyAchievementTracker.h"
#include "game/online/KyGamePerformance.h"
#include "game/profile/KyGameUserProfileManager_local.h"
#include "game/data/KyPerformanceScoreDataManager.h"

namespace
{
// Both performance benchmarks repeat the hit this many times per iteration and multiply by it for
// their item count, so their items per second are rates per hit and can be set side by side.
constexpr int kHitsPerTick = 1000;

// Four seated players with loaded profiles.
struct BenchPlayers
{
    BenchPlayers()
    {
        for (int32_t i = 0; i < 4; ++i)
        {
            profiles[i].SetValid(true);
            seats[i].m_profile = &profiles[i];
            users.m_users[i] = &seats[i];
        }
    }
    ~BenchPlayers()
    {
        // The slots point at members of this struct, so they are emptied in the destructor body,
        // before the manager's own destructor runs.
        for (auto*& user : users.m_users)
            user = nullptr;
    }
    KyGameUserProfile profiles[4];
    KyGameUserBase seats[4];
    KyGameUserManagerBase users;
};

void BM_AchievementUpdateAllUsers(benchmark::State& state)
{
    KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
    {
        // The inner scope ends the manager and the players before the entity manager is destroyed
        // below.
        BenchPlayers players;
        KyAchievementManager manager(&players.users, nullptr, nullptr);
        for (auto _ : state)
        {
            // One request is queued in each iteration so that Update has work to do. The mask sets
            // the low twelve bits, the same ones the direct benchmark hands to its trackers.
            manager.QueueUpdate(0xFFFu);
            manager.Update();
            benchmark::DoNotOptimize(manager.GetQueuedRequestCount());
        }
    }
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_AchievementUpdateAllUsers);

void BM_AchievementTrackersJudgedDirectly(benchmark::State& state)
{
    BenchPlayers players;
    std::vector<std::unique_ptr<KyAchievementTracker>> trackers;
    KyAchievementTrackers::CreateAll(trackers);
    for (auto _ : state)
    {
        // Counting the verdicts, and handing the count to DoNotOptimize, keeps the compiler from
        // dropping the calls as unused.
        int32_t met = 0;
        for (const auto& tracker : trackers)
            for (int32_t i = 0; i < 4; ++i)
            {
                KyAchievementTrackerContext context;
                context.profile = &players.profiles[i];
                context.userIndex = i;
                context.eventMask = 0xFFFu;
                met += tracker->IsAchieved(context) ? 1 : 0;
            }
        benchmark::DoNotOptimize(met);
    }
}
BENCHMARK(BM_AchievementTrackersJudgedDirectly);

// The performance keeper of a session with one player dealing the hits.
struct BenchPerformance
{
    // The entity table comes first because the player entity needs it. The keeper comes last, when
    // the design data it scores with is installed and the attacker's handle is filled in.
    BenchPerformance()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
        KyGameDesignData::SetInstance(&design);
        KyPerformanceScoreData data;
        data.performanceLevelCaps = {100.0f};
        data.damageDealtPercent = 5.0f;
        design.GetPerformanceScoreDataManager()->SetData(data);
        auto* player = new KyEntity();
        auto* control = new KyPlayerControlComponent();
        control->SetPlayerIndex(0);
        player->AddComponent(control);
        hit.attacker = player->GetHandle();
        hit.sourceType = eKyDamageSourceType(2);
        hit.damage = 1.0f;
        performance = std::make_unique<KyGamePerformance>(KyEntityMgr::GetInstance(), &players.users);
        performance->BeginSession();
    }
    ~BenchPerformance()
    {
        // The receiver is detached and the keeper released while the entity manager given to it
        // still exists. The design pointer is cleared here because it refers to a member that goes
        // after this body.
        performance->DetachReceiver();
        performance.reset();
        KyGameDesignData::SetInstance(nullptr);
        KyEntityMgr::DestroyInstance();
    }
    BenchPlayers players;
    KyGameDesignData design;
    KyDamageMessage::tApplyDamageInfo hit;
    std::unique_ptr<KyGamePerformance> performance;
};

void BM_PerformanceDamageReportsPerTick(benchmark::State& state)
{
    BenchPerformance bench;
    for (auto _ : state)
        for (int i = 0; i < kHitsPerTick; ++i)
            KyMetricsPlayerStatsMessage::DamageTaken(1.0f, bench.hit);
    // The hits name player 0's entity as attacker, so that profile's pending score is the result
    // to keep alive. Reading it once after the loop adds nothing to the cost of a hit.
    benchmark::DoNotOptimize(bench.players.profiles[0].m_pendingScore);
    state.SetItemsProcessed(state.iterations() * kHitsPerTick);
}
BENCHMARK(BM_PerformanceDamageReportsPerTick);

void BM_PerformanceDamageDirectCallsPerTick(benchmark::State& state)
{
    BenchPerformance bench;
    // The message is built once, outside the timed loop, so only the handler is measured. It
    // carries a pointer to the hit, which stays valid because the bench is declared first and so
    // destroyed last.
    KyEntityMessage message(KyHash::Compute("PlayerStatsDamageTaken"));
    message.SetArgument(&bench.hit);
    for (auto _ : state)
        for (int i = 0; i < kHitsPerTick; ++i)
            bench.performance->HandleDamageTaken(message);
    benchmark::DoNotOptimize(bench.players.profiles[0].m_pendingScore);
    state.SetItemsProcessed(state.iterations() * kHitsPerTick);
}
BENCHMARK(BM_PerformanceDamageDirectCallsPerTick);
}  // namespace
