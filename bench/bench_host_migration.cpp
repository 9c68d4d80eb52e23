// The lobby session over UDP on 127.0.0.1, wall time: from the loss of the
// host's process to the client that takes the room over being the host (the
// room's owner stops answering, the room passes on, the session follows), and
// a host's leave to the idle state with three clients in the room, beside the
// reference: one datagram's round trip between two processes.
#include "KyBenchLobbyProcess.h"

namespace
{
BENCHMARK(BM_ReferenceUdpRoundTripBetweenProcesses)->UseRealTime();

// A child process that joins the room and serves until it is stopped.
pid_t MigrationBenchStartClient(uint32_t account, uint16_t groupPort, uint64_t room)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    LobbyBenchMachine client(account, groupPort);
    KyNetInviteInfo invite;
    invite.lobbyId = room;
    if (!client.ok || client.net->JoinGameFromInviteInfo(0, invite) != 0)
        _exit(1);
    double last = LobbyBenchNow();
    for (;;)
    {
        const double now = LobbyBenchNow();
        client.net->Update(float(now - last));
        last = now;
        usleep(500);
    }
}

// Runs frames until the predicate holds or the time is up.
template <class Done>
bool MigrationBenchRun(LobbyBenchMachine& machine, double limitSeconds, Done done)
{
    double last = LobbyBenchNow();
    const double end = last + limitSeconds;
    while (!done())
    {
        const double now = LobbyBenchNow();
        if (now > end)
            return false;
        machine.net->Update(float(now - last));
        last = now;
        usleep(500);
    }
    return true;
}

void BM_HostLossToNewHost(benchmark::State& state)
{
    uint32_t account = 200;
    double seconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const uint16_t groupPort = LobbyBenchFreePort();
        uint64_t room = 0;
        const pid_t host = LobbyBenchStartHost(groupPort, room);
        LobbyBenchMachine client(++account, groupPort);
        KyNetInviteInfo invite;
        invite.lobbyId = room;
        const bool joined = host > 0 && room != 0 && client.ok &&
                            client.net->JoinGameFromInviteInfo(0, invite) == 0 &&
                            client.RunUntil(KYNET_STATE_SESSION_LOBBY, 20.0);
        if (!joined)
        {
            LobbyBenchStop(host);
            state.SkipWithError("the client did not reach the host's lobby");
            break;
        }
        state.ResumeTiming();
        const double start = LobbyBenchNow();
        LobbyBenchStop(host);
        const bool took = MigrationBenchRun(client, 30.0, [&]() { return client.net->IsHost(); });
        seconds += LobbyBenchNow() - start;
        if (!took)
        {
            state.SkipWithError("the client never became the host");
            break;
        }
    }
    state.counters["seconds_to_new_host"] = state.iterations() ? seconds / double(state.iterations()) : 0.0;
}
BENCHMARK(BM_HostLossToNewHost)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LeaveToIdleWithThreePeers(benchmark::State& state)
{
    uint32_t account = 300;
    double setup = 0.0, leaving = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const double setupStart = LobbyBenchNow();
        const uint16_t groupPort = LobbyBenchFreePort();
        LobbyBenchMachine host(++account, groupPort);
        pid_t clients[3] = {-1, -1, -1};
        bool ready = host.ok && host.Host();
        for (int i = 0; ready && i < 3; ++i)
            clients[i] = MigrationBenchStartClient(++account, groupPort, host.RoomId());
        ready = ready && MigrationBenchRun(host, 30.0, [&]() { return host.net->GetPlayerCount() == 4; });
        setup += LobbyBenchNow() - setupStart;
        if (!ready)
        {
            for (pid_t pid : clients)
                LobbyBenchStop(pid);
            state.SkipWithError("the three clients did not all join");
            break;
        }
        state.ResumeTiming();
        const double start = LobbyBenchNow();
        host.net->LeaveGame(0);
        const bool idle = host.RunUntil(KYNET_STATE_SESSION_IDLE, 15.0);
        leaving += LobbyBenchNow() - start;
        state.PauseTiming();
        for (pid_t pid : clients)
            LobbyBenchStop(pid);
        state.ResumeTiming();
        if (!idle)
        {
            state.SkipWithError("the leave never reached idle");
            break;
        }
    }
    // The leave's own time beside one round trip (the setup is not counted).
    const double perLeave = state.iterations() ? leaving / double(state.iterations()) : 0.0;
    const auto reference = KyBenchRatio::References().find("roundtrip");
    if (reference != KyBenchRatio::References().end() && perLeave > 0.0)
        state.counters["vs_reference"] = reference->second / perLeave;
    state.counters["seconds_per_leave"] = perLeave;
    state.counters["setup_seconds"] = state.iterations() ? setup / double(state.iterations()) : 0.0;
}
BENCHMARK(BM_LeaveToIdleWithThreePeers)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(3);
}  // namespace
