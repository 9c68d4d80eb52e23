// The AI director's snapshot at its largest: 255 registered enemies and 255
// rule instances, written by the host and read by a peer's director, beside
// a plain copy of the same number of bytes (the least any format costs).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityNetworkReferenceMap.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "game/actors/KyAiDirectorComponent_local.h"
#include "game/actors/KyAiDirectorSpawning.h"

namespace
{
constexpr int kCount = 255;

// Answers the peer's questions as a registered enemy does.
class EnemyAnswer : public KyComponentBase
{
public:
    EnemyAnswer() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "benchenemy"; }
    // Only two messages get a fixed answer here, one slot and the category "grunt"; the rest fall
    // through to the base class.
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() == KyAiDirectorLocal::kMsgGetSlotsTaken)
        {
            message.SetArgument(1.0f);
            return kMsgResultHandled;
        }
        if (message.GetId() == KyAiDirectorLocal::kMsgGetAICategory)
        {
            message.SetArgument(KyStringFixed<64>("grunt"));
            return kMsgResultHandled;
        }
        return KyComponentBase::HandleMessage(message);
    }
};

// Host and peer live in one process and share the entity manager, the reference map and the
// settings. The entity manager is torn down with the fixture, so two fixtures must not overlap.
struct SnapshotFixture
{
    SnapshotFixture()
    {
        // The table has to exist before the first entity is made. The fixture makes 257 entities:
        // one owner for each director and 255 enemies.
        KyEntityMgr::GetInstance()->InitializeEntityTable(1024);
        host = MakeDirector();
        peer = MakeDirector();
        for (int i = 0; i < kCount; ++i)
        {
            // The id, map entry and answering component are in place before the host registers the
            // enemy. The peer is given no enemies here; it can learn of them only by reading a
            // snapshot.
            auto* enemy = new KyEntity();
            enemy->SetNetworkId(7000 + i);
            KyEntityNetworkReferenceMap::GetInstance()->Add(7000 + i, enemy);
            enemy->AddComponent(new EnemyAnswer());
            host->RegisterActiveEnemy(KyHash::Compute("grunt"), enemy->GetHandle());
            ids.push_back(7000 + i);
        }
        // Both directors get the same instances, rule0 to rule254, in the same order.
        for (KyAiDirectorComponent* director : {host, peer})
            for (int i = 0; i < kCount; ++i)
            {
                KyAiDirectorComponent::SpawnRuleInstance instance;
                instance.name = ("rule" + std::to_string(i)).c_str();
                instance.nameHash = KyHash::Compute(instance.name.CStr());
                instance.chance = 0.5f;
                instance.rollTimer = 1.0f;
                // Lifetimes alternate: rule4 gets 0 and rule5 gets 1.
                instance.lifetime = float(i % 2);
                director->GetSpawnState().defaultInstances.push_back(instance);
            }
    }
    ~SnapshotFixture()
    {
        // The next fixture uses the same ids, 7000 to 7254, so this one's entries must leave the
        // map first.
        for (int id : ids)
            KyEntityNetworkReferenceMap::GetInstance()->Remove(id);
        KyEntityMgr::DestroyInstance();
    }
    KyAiDirectorComponent* MakeDirector()
    {
        auto* utility = new KyEntity();
        auto* director = new KyAiDirectorComponent();
        // The director is handed the address of a fixture member, so the fixture must stay where
        // it is while its directors are in use.
        director->SetSettings(&settings);
        director->SetSerial(KyAiDirectorComponent::kSerial);
        utility->AddComponent(director);
        director->PostInitialize();
        return director;
    }
    // Every snapshot carries the instances, as the first one after a change does.
    std::vector<uint8_t> Write()
    {
        host->GetSpawnState().ruleSyncTimer = -1.0f;
        KyMemoryOutputStream out;
        out.Reserve(4096);
        host->ToSnapshot(out, 0);
        // The bytes are copied out because the stream ends with this function.
        return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
    }

    KyAiDirectorSettings settings;
    KyAiDirectorComponent* host = nullptr;
    KyAiDirectorComponent* peer = nullptr;
    std::vector<int> ids;
};

void BM_SnapshotPlainCopy(benchmark::State& state)
{
    SnapshotFixture fixture;
    const std::vector<uint8_t> bytes = fixture.Write();
    std::vector<uint8_t> copy(bytes.size());
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    KyBenchRatio::RecordReference("snapshot", state, clock);
    state.counters["bytes"] = double(bytes.size());
}
// Registered ahead of the other two because benchmarks run in registration order by default, and
// both report their ratio to the time recorded here.
BENCHMARK(BM_SnapshotPlainCopy);

void BM_DirectorSnapshotWrite(benchmark::State& state)
{
    SnapshotFixture fixture;
    KyMemoryOutputStream out;
    out.Reserve(4096);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // A new stream for each pass keeps snapshots from piling up in one buffer; its
        // construction and reservation are therefore part of the measured time.
        KyMemoryOutputStream stream;
        stream.Reserve(4096);
        // Set again before each write, as Write does, so that later passes carry the rule
        // instances too.
        fixture.host->GetSpawnState().ruleSyncTimer = -1.0f;
        fixture.host->ToSnapshot(stream, 0);
        benchmark::DoNotOptimize(stream.GetData());
    }
    KyBenchRatio::ReportRatio("snapshot", state, clock);
}
BENCHMARK(BM_DirectorSnapshotWrite);

void BM_DirectorSnapshotRead(benchmark::State& state)
{
    // The snapshot is written once, outside the timing. The peer is kept across passes, so only
    // the first read meets a director that has read nothing yet.
    SnapshotFixture fixture;
    const std::vector<uint8_t> bytes = fixture.Write();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Reading starts at the second byte, so the length drops by one to match: 100 written
        // bytes would give 99 to read. A new stream each pass starts again from there.
        KyMemoryInputStream in(bytes.data() + 1, uint32_t(bytes.size() - 1));
        benchmark::DoNotOptimize(fixture.peer->FromSnapshot(in));
    }
    KyBenchRatio::ReportRatio("snapshot", state, clock);
    // Shows how many enemies the peer holds after the last read, to compare with the 255 the host
    // registered.
    state.counters["enemies"] = double(fixture.peer->GetActiveEnemies().size());
}
BENCHMARK(BM_DirectorSnapshotRead);
}  // namespace
