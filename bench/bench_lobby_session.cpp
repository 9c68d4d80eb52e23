// The lobby session over UDP on 127.0.0.1, wall time: hosting an online
// session up to the lobby state (the room created, its data written), and a
// second process joining that room up to the lobby state (discovery, entering,
// the join handshake and the join states' one-second waits), beside the
// reference they build on: one datagram's round trip between two processes
// with sendto and recvfrom. Also a 1 MiB profile sent as a large text from a
// joined client to the host process and acknowledged: wall time per round,
// and the peak resident size of each side (the heap's peak plus the fixed
// start-up memory; "growth" is the peak over the size before the first text).
#include <sys/resource.h>

#include <cstring>
#include <string>

#include "KyBenchData.h"
#include "KyBenchLobbyProcess.h"
#include "engine/core/KyAssert.h"
#include "net/KyLargeTextMessage.h"
#include "net/KyNetLog.h"
#include "net/KyNetSystemMsgs.h"
#include "net/session/KyNetPlayerBase.h"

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

long PeakResidentKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The host's answer to a large text: the text length it read back (0 when it
// could not) and its own peak resident size.
struct LargeTextAck
{
    uint32_t magic = 0x4B594C54u;
    uint32_t length = 0;
    int64_t hostPeakKib = 0;
    int64_t hostStartKib = 0;
};

// The host side: reads every large text it is sent and answers it.
struct LargeTextReader : IKyNetCallbacks
{
    void NotifyDataReceived(IKyNetPlayer* from, IKyNetPlayer* to, const uint8_t* data, uint32_t size) override
    {
        if (startKib == 0)
        {
            // The first text: this process's game thread, and its size before any text.
            KyGameThread::SetCurrent();
            startKib = PeakResidentKib();
        }
        uint32_t length = 0;
        const char* text = KyLargeTextMessage::GetText(data, size, length);
        LargeTextAck ack;
        ack.length = text != nullptr ? length : 0;
        ack.hostPeakKib = PeakResidentKib();
        ack.hostStartKib = startKib;
        if (from != nullptr && to != nullptr)
            to->SendData(from, &ack, sizeof(ack), kKyNetSendReliable);
    }
    long startKib = 0;
};

// The client side: keeps the host's last answer.
struct LargeTextAckListener : IKyNetCallbacks
{
    void NotifyDataReceived(IKyNetPlayer*, IKyNetPlayer*, const uint8_t* data, uint32_t size) override
    {
        if (size == sizeof(LargeTextAck))
        {
            LargeTextAck got;
            std::memcpy(&got, data, sizeof(got));
            if (got.magic == LargeTextAck().magic)
            {
                ack = got;
                ++answers;
            }
        }
    }
    LargeTextAck ack;
    uint32_t answers = 0;
};

void BM_LargeTextProfileBetweenProcesses(benchmark::State& state)
{
    KyGameThread::SetCurrent();
    const uint16_t groupPort = LobbyBenchFreePort();
    uint64_t room = 0;
    LargeTextReader reader;
    const pid_t hostPid = LobbyBenchStartHost(groupPort, room, &reader);
    if (hostPid < 0 || room == 0)
    {
        LobbyBenchStop(hostPid);
        state.SkipWithError("the host process did not open its room");
        return;
    }
    const std::string text = KyBenchData::ProfileText(size_t(state.range(0)));
    LargeTextAckListener listener;
    const long clientStartKib = PeakResidentKib();
    {
        LobbyBenchMachine client(2, groupPort, &listener);
        KyNetInviteInfo invite;
        invite.lobbyId = room;
        if (!client.ok || client.net->JoinGameFromInviteInfo(0, invite) != 0 ||
            !client.RunUntil(KYNET_STATE_SESSION_LOBBY, 20.0))
        {
            LobbyBenchStop(hostPid);
            state.SkipWithError("the join did not reach the lobby");
            return;
        }
        IKyNetPlayer* self = client.net->GetLocalPlayerByUserIndex(0);
        IKyNetPlayer* host = client.net->GetHostPlayer();
        KyBenchRatio::LoopClock clock;
        uint32_t messageBytes = 0;
        for (auto _ : state)
        {
            const uint32_t before = listener.answers;
            uint8_t* message = KyLargeTextMessage::Create(41, text.data(), uint32_t(text.size()));
            const uint32_t size = message != nullptr ? KyNetSystemMsg::HeaderSize(KyNetBytes::GetU32(message)) : 0;
            const bool sent = message != nullptr && self != nullptr && host != nullptr &&
                              self->SendData(host, message, size, kKyNetSendReliable) == 0;
            KyLargeTextMessage::Destroy(message);
            messageBytes = size;
            double last = LobbyBenchNow();
            const double end = last + 30.0;
            while (sent && listener.answers == before && last < end)
            {
                const double now = LobbyBenchNow();
                client.net->Update(float(now - last));
                last = now;
                usleep(200);
            }
            if (!sent || listener.answers == before || listener.ack.length != text.size())
            {
                state.SkipWithError("the host did not read the text back");
                break;
            }
        }
        KyBenchRatio::ReportRatio("roundtrip", state, clock);
        state.counters["message_bytes"] = double(messageBytes);
        client.net->LeaveGame(0);
        client.RunUntil(KYNET_STATE_SESSION_IDLE, 2.0);
    }
    LobbyBenchStop(hostPid);
    KyLargeTextMessage::ReleaseScratch();
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["client_peak_kib"] = double(PeakResidentKib());
    state.counters["client_growth_kib"] = double(PeakResidentKib() - clientStartKib);
    state.counters["host_peak_kib"] = double(listener.ack.hostPeakKib);
    state.counters["host_growth_kib"] = double(listener.ack.hostPeakKib - listener.ack.hostStartKib);
}
BENCHMARK(BM_LargeTextProfileBetweenProcesses)->Arg(1 << 20)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace
