// The lobby session over UDP on 127.0.0.1, wall time: hosting an online
// session up to the lobby state (the room created, its data written), and a
// second process joining that room up to the lobby state (discovery, entering,
// the join handshake and the join states' one-second waits), beside the
// reference they build on: one datagram's round trip between two processes
// with sendto and recvfrom.
#include "KyBenchLobbyProcess.h"

namespace
{
BENCHMARK(BM_ReferenceUdpRoundTripBetweenProcesses)->UseRealTime();

void BM_HostToLobby(benchmark::State& state)
{
    const uint16_t groupPort = LobbyBenchFreePort();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        LobbyBenchMachine host(1, groupPort);
        if (!host.ok || !host.Host())
        {
            state.SkipWithError("hosting did not reach the lobby");
            return;
        }
    }
    KyBenchRatio::ReportRatio("roundtrip", state, clock);
}
BENCHMARK(BM_HostToLobby)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_JoinToLobbyFromAnotherProcess(benchmark::State& state)
{
    const uint16_t groupPort = LobbyBenchFreePort();
    uint64_t room = 0;
    const pid_t host = LobbyBenchStartHost(groupPort, room);
    if (host < 0 || room == 0)
    {
        LobbyBenchStop(host);
        state.SkipWithError("the host process did not open its room");
        return;
    }
    uint32_t account = 100;
    double seconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        LobbyBenchMachine client(++account, groupPort);
        KyNetInviteInfo invite;
        invite.lobbyId = room;
        state.ResumeTiming();
        const double start = LobbyBenchNow();
        const bool joined =
            client.ok && client.net->JoinGameFromInviteInfo(0, invite) == 0 && client.RunUntil(KYNET_STATE_SESSION_LOBBY, 20.0);
        seconds += LobbyBenchNow() - start;
        state.PauseTiming();
        if (!joined)
        {
            state.SkipWithError("the join did not reach the lobby");
            break;
        }
        // Leaving frees the place for the next join.
        client.net->LeaveGame(0);
        client.RunUntil(KYNET_STATE_SESSION_IDLE, 2.0);
        state.ResumeTiming();
    }
    LobbyBenchStop(host);
    state.counters["seconds_per_join"] = state.iterations() ? seconds / double(state.iterations()) : 0.0;
}
BENCHMARK(BM_JoinToLobbyFromAnotherProcess)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace
