// Shot draws: a burst of pellets draws a few values each from the shooter's
// stream, fetched through the entity manager for every draw. Beside it the
// raw stream draws the same values, the floor the message lookup adds to.
#include <benchmark/benchmark.h>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyRandomStream.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/gameplay/KyShotRandom.h"

namespace
{
// Both benchmarks add this many draws into one sum per loop pass, so the times of a pass compare
// like for like.
constexpr int kDrawsPerBurst = 64;

class BenchArmory : public KyComponentBase
{
public:
    BenchArmory() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "BenchArmory"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        // Any other message id goes to the base class, so the component claims just the stream
        // request as handled.
        if (message.GetId() != KyShotRandom::GetStreamMessageId())
            return KyComponentBase::HandleMessage(message);
        // The answer is a pointer to the member, so the component has to stay alive while a caller
        // draws through it.
        KyShotRandom::SetAnswerStream(message, &m_stream);
        return kMsgResultHandled;
    }
    // Built from the same two arguments as the raw stream above, so both benchmarks start on equal
    // streams.
    KyRandomStream m_stream{1234, 0};
};

void BM_RawStreamDraws(benchmark::State& state)
{
    KyRandomStream stream(1234, 0);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kDrawsPerBurst; ++i)
            sum += stream.RangeFloat(-1.0f, 1.0f);
        // Uses the sum, otherwise the compiler could drop the draws as dead work.
        benchmark::DoNotOptimize(sum);
    }
    // The key "draws" pairs this time with ReportRatio below; this benchmark is registered first,
    // so by default it also runs first.
    KyBenchRatio::RecordReference("draws", state, clock);
}
BENCHMARK(BM_RawStreamDraws);

void BM_ShotDrawsThroughShooter(benchmark::State& state)
{
    KyEntityMgr::GetInstance()->InitializeEntityTable(64);
    {
        auto* shooter = new KyEntity();
        shooter->AddComponent(new BenchArmory());
        const KyEntityHandle handle = shooter->GetHandle();
        // The message id is fetched once ahead of the clock, so the loop pays for the lookup and
        // the draw but not for this call.
        const uint32_t id = KyShotRandom::GetStreamMessageId();
        KyBenchRatio::LoopClock clock;
        for (auto _ : state)
        {
            float sum = 0.0f;
            for (int i = 0; i < kDrawsPerBurst; ++i)
                sum += KyShotRandom::RangeFloat(-1.0f, 1.0f, handle, id);
            benchmark::DoNotOptimize(sum);
        }
        KyBenchRatio::ReportRatio("draws", state, clock);
        shooter->Destroy();
    }
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_ShotDrawsThroughShooter);
}  // namespace
