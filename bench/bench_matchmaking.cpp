// Matchmaking over ten search results whose joins are scripted (the first
// nine fail at once, the tenth reaches the lobby): a whole run from the start
// to the connected state, with the ticks it took as a counter, beside the
// reference it adds to: the session manager's own frame with matchmaking idle.
// Then one operation machine's update (the host machine waiting for
// matchmaking) beside a bare state stack's update of one empty state.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/KyBenchRatio.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyStateStack.h"
#include "game/online/KyGameSessionManager.h"
#include "game/online/KyGameSessionMatchMaking.h"
#include "game/online/KyGameSessionOperationStateMachines.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "platform/online/PlatformOnline.h"
#include "tests/game/online/KySessionOperationFakes.h"

namespace
{
// The tenth join reaches the lobby; the others end with the network idle.
class BenchMatchNet : public KyOperationFakeNet
{
public:
    int32_t JoinSessionFromSearchResults(const KyNetJoinRequestRecord&, IKyNetSessionSearch*) override
    {
        if (++m_joins == 10)
            EnterLobby();
        return 0;
    }
    int32_t LeaveGame(uint32_t) override
    {
        m_state = 0;
        m_inSession = 0;
        return 0;
    }
    int m_joins = 0;
};

// A signed-in user with a local player, and the game's session manager over the net.
struct BenchMatchWorld
{
    BenchMatchWorld()
    {
        m_folder = std::filesystem::temp_directory_path() / ("ky_bench_match_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        m_ok = PlatformOnline::Init(m_folder.c_str());
        m_users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        m_platform = new PlatformUser();
        m_users.GetLocalGameUserIncludingOnHold(0)->SetPlatformUser(m_platform);
        m_local.m_localUserIndex = 0;
        m_users.GetLocalGameUserIncludingOnHold(0)->SetNetworkPlayer(&m_local);
        m_ok = m_ok && m_session.Initialize(&m_net);
    }
    ~BenchMatchWorld()
    {
        m_users.GetLocalGameUserIncludingOnHold(0)->SetNetworkPlayer(nullptr);
        m_users.GetLocalGameUserIncludingOnHold(0)->DetachPlatformUser();
        delete m_platform;
        PlatformOnline::Shutdown();
        std::filesystem::remove_all(m_folder);
    }

    std::filesystem::path m_folder;
    bool m_ok = false;
    std::vector<KyFakeSend> m_sent;
    KyFakeNetPlayer m_local{&m_sent, 1, true};
    PlatformUser* m_platform = nullptr;
    KyGameUserManager m_users;
    BenchMatchNet m_net;
    KyGameSessionManager m_session{&m_users, nullptr};
};

void BM_ReferenceSessionFrameIdle(benchmark::State& state)
{
    BenchMatchWorld world;
    if (!world.m_ok)
    {
        state.SkipWithError("no online platform");
        return;
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.m_session.Update(0.016f);
    KyBenchRatio::RecordReference("session frame", state, clock);
}
BENCHMARK(BM_ReferenceSessionFrameIdle);

void BM_MatchMakingTenResultsToConnected(benchmark::State& state)
{
    BenchMatchWorld world;
    if (!world.m_ok)
    {
        state.SkipWithError("no online platform");
        return;
    }
    KyGameSessionMatchMaking* matchMaking = world.m_session.GetMatchMaking();
    KyGameSessionMatchMakingParams params;
    params.m_localUserSlot = 0;
    params.m_search = true;
    int64_t ticks = 0;
    int64_t runs = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        world.m_net.m_joins = 0;
        world.m_net.m_state = 0;
        world.m_net.m_inSession = 0;
        matchMaking->Reset();
        while (matchMaking->GetState() != KyGameSessionMatchMaking::kSessionMatchMakingIdleState)
            world.m_session.Update(0.016f);
        matchMaking->StartSessionMatchMaking(params);
        world.m_session.Update(0.016f);
        world.m_net.m_search.SetCount(10);
        world.m_session.NotifyGameSearchComplete(&world.m_net.m_search, 0);
        while (matchMaking->GetState() != KyGameSessionMatchMaking::kSessionMatchMakingConnectedState &&
               ticks < (runs + 1) * 1000)
        {
            world.m_session.Update(0.016f);
            ++ticks;
        }
        ++runs;
    }
    state.counters["ticks_to_result"] = runs > 0 ? double(ticks) / double(runs) : 0.0;
    KyBenchRatio::ReportRatio("session frame", state, clock);
}
BENCHMARK(BM_MatchMakingTenResultsToConnected);

class BenchEmptyState : public KyBaseEmptyState
{
};

void BM_ReferenceStateStackUpdate(benchmark::State& state)
{
    KyStateStack stack;
    stack.AddState("Idle", new BenchEmptyState());
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        stack.Update(0.016f);
    KyBenchRatio::RecordReference("state stack", state, clock);
}
BENCHMARK(BM_ReferenceStateStackUpdate);

void BM_HostMachineUpdateWhileHosting(benchmark::State& state)
{
    BenchMatchWorld world;
    if (!world.m_ok)
    {
        state.SkipWithError("no online platform");
        return;
    }
    world.m_net.m_state = 2;  // the session is being created and stays so
    KyGameSessionHostStateMachine host(&world.m_session);
    host.BeginHost(0, 1, 0, false, false);
    host.Update(0.016f);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        host.Update(0.0f);  // no time passes: the machine stays in "Host"
    KyBenchRatio::ReportRatio("state stack", state, clock);
}
BENCHMARK(BM_HostMachineUpdateWhileHosting);
}  // namespace
