// Received game messages per second through the session manager: the size
// and sender checks, its own on-hold mask (type 0) and a game type handed to
// the dispatcher's one handler. Beside it, the reference it wraps: the same
// game message given straight to the dispatcher.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/KyBenchRatio.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
// Times a message given directly to the dispatcher, the same message entering through the session
// manager, and a type 0 message entering the same way. The three benchmarks build their own
// ReceiptBenchSession, which seats two fake remote players, starts the manager on a fake network
// and subscribes one handler. The direct path records its time under "dispatch" and is registered
// first, since the other two report against it.
constexpr uint8_t kReceiptBenchType = 61;

struct ReceiptBenchHandler
{
    uint32_t sum = 0;
    // Reads byte 4, so a message needs at least five bytes. Adding it to sum gives the call a
    // result that can be observed after the loop.
    bool OnMessage(const uint8_t* message, IKyNetPlayer*, IKyNetPlayer*)
    {
        sum += message[4];
        return true;
    }
};

std::vector<uint8_t> ReceiptBenchMessage(uint8_t type, uint32_t size)
{
    // Bytes that the header does not overwrite keep the value 1.
    std::vector<uint8_t> message(size, 1);
    KyGameSessionMessageDefs::WriteHeader(message.data(), type, size);
    return message;
}

// A client of a session with the host and one more remote player seated.
struct ReceiptBenchSession
{
    ReceiptBenchSession()
    {
        // The users must exist before the remote seats below can be fetched and given their
        // players.
        users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        users.GetRemoteGameUser(0)->SetNetworkPlayer(&host);
        users.GetRemoteGameUser(0)->SetSessionPlayerIndex(0);
        users.GetRemoteGameUser(1)->SetNetworkPlayer(&peer);
        users.GetRemoteGameUser(1)->SetSessionPlayerIndex(1);
        // The fake network already reports a session and its host when the manager is initialized
        // with it.
        net.m_inSession = 1;
        net.m_hostPlayer = &host;
        session.Initialize(&net);
        session.SetDispatcher(&dispatcher);
        dispatcher.AddHandler<ReceiptBenchHandler, &ReceiptBenchHandler::OnMessage>(kReceiptBenchType, &handler);
    }
    // Runs before any member is destroyed, so the users are released while the players they point
    // at still exist.
    ~ReceiptBenchSession() { users.ReleaseUsers(); }

    // Declaration order matters here: the players take the address of sent, and session takes that
    // of users. Destruction runs in reverse, so session goes before the objects it was given.
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer host{&sent, 1, false, true};
    KyFakeNetPlayer peer{&sent, 2, false, false};
    KyGameUserManager users;
    KyFakeNet net;
    KyGameSessionMessageDispatcher dispatcher;
    ReceiptBenchHandler handler;
    KyGameSessionManagerBase session{&users};
};

void BM_DispatcherOnly(benchmark::State& state)
{
    ReceiptBenchSession bench;
    const std::vector<uint8_t> message =
        ReceiptBenchMessage(kReceiptBenchType, KyGameSessionMessageDefs::GetMessageSize(kReceiptBenchType));
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            bench.dispatcher.Dispatch(message.data(), uint32_t(message.size()), &bench.peer, nullptr));
    KyBenchRatio::RecordReference("dispatch", state, clock);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispatcherOnly);

void BM_ReceiptGameMessage(benchmark::State& state)
{
    ReceiptBenchSession bench;
    const std::vector<uint8_t> message =
        ReceiptBenchMessage(kReceiptBenchType, KyGameSessionMessageDefs::GetMessageSize(kReceiptBenchType));
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        bench.session.NotifyDataReceived(&bench.peer, nullptr, message.data(), uint32_t(message.size()));
    benchmark::DoNotOptimize(bench.handler.sum);
    KyBenchRatio::ReportRatio("dispatch", state, clock);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceiptGameMessage);

void BM_ReceiptOnHoldMask(benchmark::State& state)
{
    ReceiptBenchSession bench;
    std::vector<uint8_t> message = ReceiptBenchMessage(0, 8);
    // Clears the 1 left by the fill. This message comes from the host, unlike the game message,
    // which the peer sends.
    message[4] = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        bench.session.NotifyDataReceived(&bench.host, nullptr, message.data(), uint32_t(message.size()));
    KyBenchRatio::ReportRatio("dispatch", state, clock);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceiptOnHoldMask);
}  // namespace
