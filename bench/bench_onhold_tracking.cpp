// The host's on-hold tracking of 4 remote users per frame: the tracking
// update, the status answers of the period and the resolve pass. Beside it,
// the reference: a plain pass over the same 4 users reading their on-hold
// state and time, the least any tracking must do.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/KyBenchRatio.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
// The host with four remote users on hold, none confirmed by everyone.
struct OnHoldBench
{
    OnHoldBench()
    {
        users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        users.GetLocalGameUserIncludingOnHold(0)->SetNetworkPlayer(&host);
        users.GetLocalGameUserIncludingOnHold(0)->SetSessionPlayerIndex(0);
        players.reserve(4);
        for (int32_t i = 0; i < 4; ++i)
        {
            players.emplace_back(&sent, uint64_t(10 + i), false, false);
            KyGameUser* remote = users.GetRemoteGameUser(i);
            remote->SetNetworkPlayer(&players.back());
            remote->SetSessionPlayerIndex(i + 1);
            remote->SetOnHold(true);
            remote->SetProfileReady(true);
        }
        KyGameUserManager::OnHoldDelegates delegates;
        delegates.m_requestStatus = [](void*, uint32_t) { return true; };
        delegates.m_kickUser = [](void*, KyGameUser*) { return true; };
        users.SetOnHoldDelegates(delegates);
        users.UpdateOnHoldTracking(0.0f);
    }
    ~OnHoldBench() { users.ReleaseUsers(); }

    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer host{&sent, 1, true, true};
    std::vector<KyFakeNetPlayer> players;
    KyGameUserManager users;
};

void BM_OnHoldPlainPass(benchmark::State& state)
{
    OnHoldBench bench;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        float waiting = 0.0f;
        for (int32_t i = 0; i < 4; ++i)
        {
            const KyGameUser* remote = bench.users.GetRemoteGameUser(i);
            waiting += remote->IsOnHold() ? remote->GetTimeOnHold() : 0.0f;
        }
        benchmark::DoNotOptimize(waiting);
    }
    KyBenchRatio::RecordReference("pass", state, clock);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OnHoldPlainPass);

void BM_OnHoldTrackingFrame(benchmark::State& state)
{
    OnHoldBench bench;
    const uint32_t serial = bench.users.GetOnHoldRequestSerial();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        bench.users.UpdateOnHoldTracking(1.0f / 60.0f);
        // Three of the four machines answer; the users stay on hold.
        for (int32_t i = 0; i < 3; ++i)
            bench.users.RecordOnHoldProfileStatus(&bench.players[size_t(i)], serial, 0x1e);
        bench.users.ResolveOnHoldUsers();
    }
    benchmark::DoNotOptimize(bench.users.GetOnHoldMask());
    KyBenchRatio::ReportRatio("pass", state, clock);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OnHoldTrackingFrame);
}  // namespace
