// Game messages through the session message dispatcher: one message at a
// time to 1, 8 and 32 handlers subscribed to its type, each a member function
// of its own object. Beside it, the floor: the same handlers as a plain
// std::function loop, without the lock, the size checks and the walk copy.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionMessageDispatcher.h"

namespace
{
constexpr uint8_t kBenchType = 61;

struct BenchHandler
{
    uint32_t sum = 0;
    bool OnMessage(const uint8_t* message, IKyNetPlayer*, IKyNetPlayer*)
    {
        sum += message[4];
        return true;
    }
};

std::vector<uint8_t> BenchMessage()
{
    std::vector<uint8_t> message(KyGameSessionMessageDefs::GetMessageSize(kBenchType), 1);
    KyGameSessionMessageDefs::WriteHeader(message.data(), kBenchType, uint32_t(message.size()));
    return message;
}

void BM_StdFunctionLoop(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<BenchHandler> handlers(static_cast<size_t>(count));
    std::vector<std::function<bool(const uint8_t*, IKyNetPlayer*, IKyNetPlayer*)>> calls;
    for (BenchHandler& handler : handlers)
        calls.emplace_back([&handler](const uint8_t* m, IKyNetPlayer* f, IKyNetPlayer* t) {
            return handler.OnMessage(m, f, t);
        });
    const std::vector<uint8_t> message = BenchMessage();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        bool handled = false;
        for (auto& call : calls)
            handled |= call(message.data(), nullptr, nullptr);
        benchmark::DoNotOptimize(handled);
    }
    KyBenchRatio::RecordReference("loop" + std::to_string(count), state, clock);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdFunctionLoop)->Arg(1)->Arg(8)->Arg(32);

void BM_DispatcherMessages(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<BenchHandler> handlers(static_cast<size_t>(count));
    KyGameSessionMessageDispatcher dispatcher;
    for (BenchHandler& handler : handlers)
        dispatcher.AddHandler<BenchHandler, &BenchHandler::OnMessage>(kBenchType, &handler);
    const std::vector<uint8_t> message = BenchMessage();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(dispatcher.Dispatch(message.data(), uint32_t(message.size()), nullptr, nullptr));
    KyBenchRatio::ReportRatio("loop" + std::to_string(count), state, clock);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispatcherMessages)->Arg(1)->Arg(8)->Arg(32);
}  // namespace
