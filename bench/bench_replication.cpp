// The replication manager's fixed step on a host with three remote peers and
// 100 or 1,000 owned entities (snapshots chosen, built in place and sent),
// time and allocations per step; beside it the floor it stands on: the same
// number of snapshot-sized sends handed straight to the network player.
// And the lookup of a record among 5,000 replicated entities beside the
// linear search of an (id, record) list it replaces.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyEngineHeap.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyGameServices.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionReplicationManager.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "net/KyNetLog.h"
#include "tests/game/online/KyOnlineTestFakes.h"

// Counts global allocations where the system allocator serves them; where
// the engine heap serves global allocation its own definitions win and the
// heap's request count is read instead.
namespace
{
std::atomic<uint64_t> g_replicationBenchAllocs{0};
}
__attribute__((weak)) void* operator new(size_t bytes)
{
    g_replicationBenchAllocs.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(bytes != 0 ? bytes : 1))
        return memory;
    throw std::bad_alloc();
}
__attribute__((weak)) void operator delete(void* memory) noexcept { std::free(memory); }
__attribute__((weak)) void operator delete(void* memory, size_t) noexcept { std::free(memory); }

namespace
{
uint64_t ReplicationBenchAllocations()
{
    if (KyEngineHeap* heap = KyEngineHeap::PeekInstance())
        return heap->GetAllocationCount();
    return g_replicationBenchAllocs.load(std::memory_order_relaxed);
}

// A network player whose sends only count their bytes.
class ReplicationBenchPlayer : public KyFakeNetPlayer
{
public:
    using KyFakeNetPlayer::KyFakeNetPlayer;
    int32_t SendData(IKyNetPlayer*, const void*, uint32_t size, uint32_t) override
    {
        bytes += size;
        ++sends;
        return 0;
    }
    uint64_t bytes = 0;
    uint64_t sends = 0;
};

// A host with three remote machines, each of which has sent one snapshot.
struct ReplicationBenchHost
{
    explicit ReplicationBenchHost(int32_t owned)
    {
        KyEntityMgr* entities = KyEntityMgr::GetInstance();
        entities->InitializeEntityTable(16384);
        entities->AddNetworkIdRange("DynamicEntities", 5001, 10000);
        users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        users.GetLocalGameUserIncludingOnHold(0)->SetNetworkPlayer(&local);
        users.GetLocalGameUserIncludingOnHold(0)->SetSessionPlayerIndex(0);
        for (int32_t i = 0; i < 3; ++i)
        {
            users.GetRemoteGameUser(i)->SetNetworkPlayer(remotes[i].get());
            users.GetRemoteGameUser(i)->SetSessionPlayerIndex(i + 1);
        }
        net.m_inSession = 1;
        net.m_hostPlayer = &local;
        users.RecomputeHostFlag();
        session.Initialize(&net);
        KyGameServices& services = KyGameServices::Get();
        services.m_userManager = &users;
        services.m_sessionManager = &session;
        replication = session.GetReplicationManager();
        replication->SetEntityManager(entities);
        replication->SetLevelManager(&level);
        replication->SetReplicationActive(true);
        session.Update(0.0f);
        const KyNetPeerId peer{1};
        for (int32_t i = 0; i < owned; ++i)
        {
            auto* entity = new KyEntity();
            entities->SetEntityNetworkIdInRange("DynamicEntities", entity, 5001 + i);
            entity->SetPosition(float(i), 0.0f);
            replication->AddReplicatedEntity(entity->GetHandle(), KyEntityCreationData(kCreationGenericEntity), &peer);
        }
        std::vector<uint8_t> snapshot(14, 0);
        KyGameSessionMessageDefs::WriteHeader(snapshot.data(), KyGameSessionReplicationManager::kMsgEntitySnapshot, 14);
        KyNetBytes::PutU32(snapshot.data() + 4, 5001);
        for (auto& remote : remotes)
            session.NotifyDataReceived(remote.get(), nullptr, snapshot.data(), uint32_t(snapshot.size()));
    }
    ~ReplicationBenchHost()
    {
        KyGameServices::Get() = KyGameServices();
        replication->SetEntityManager(nullptr);
        KyEntityMgr::DestroyInstance();
        users.ReleaseUsers();
    }

    struct Level : IKyReplicationLevel
    {
        int32_t GetActiveLevelSectionIndex() const override { return 0; }
    } level;
    std::vector<KyFakeSend> unused;
    ReplicationBenchPlayer local{&unused, 1, true, true};
    std::unique_ptr<ReplicationBenchPlayer> remotes[3] = {
        std::make_unique<ReplicationBenchPlayer>(&unused, 10, false, false),
        std::make_unique<ReplicationBenchPlayer>(&unused, 11, false, false),
        std::make_unique<ReplicationBenchPlayer>(&unused, 12, false, false)};
    KyGameUserManager users;
    KyFakeNet net;
    KyGameSessionManagerBase session{&users};
    KyGameSessionReplicationManager* replication = nullptr;
};

void BM_SendFloor(benchmark::State& state)
{
    ReplicationBenchHost host(0);
    std::vector<uint8_t> message(20, 0);
    KyGameSessionMessageDefs::WriteHeader(message.data(), KyGameSessionReplicationManager::kMsgEntitySnapshot, 20);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (int i = 0; i < 5; ++i)  // the budget of a host with three peers
            host.local.SendData(nullptr, message.data(), uint32_t(message.size()), 2);
    KyBenchRatio::RecordReference("sends", state, clock);
}
BENCHMARK(BM_SendFloor);

void BM_ReplicationStep(benchmark::State& state)
{
    ReplicationBenchHost host(int32_t(state.range(0)));
    for (int i = 0; i < 120; ++i)
        host.replication->Update(KyGameSessionReplicationManager::kStepSeconds);
    const uint64_t sendsBefore = host.local.sends;
    const uint64_t allocsBefore = ReplicationBenchAllocations();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        host.replication->Update(KyGameSessionReplicationManager::kStepSeconds);
    KyBenchRatio::ReportRatio("sends", state, clock);
    const double steps = double(state.iterations());
    state.counters["allocs_per_step"] = double(ReplicationBenchAllocations() - allocsBefore) / steps;
    state.counters["snapshots_per_step"] = double(host.local.sends - sendsBefore) / steps;
}
BENCHMARK(BM_ReplicationStep)->Arg(100)->Arg(1000);

constexpr int32_t kReplicationBenchRecords = 5000;

void BM_LinearLookupReference(benchmark::State& state)
{
    std::vector<std::pair<int32_t, void*>> records;
    for (int32_t i = 0; i < kReplicationBenchRecords; ++i)
        records.emplace_back(5001 + i, &records);
    std::mt19937 random(3);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        const int32_t id = 5001 + int32_t(random() % kReplicationBenchRecords);
        void* found = nullptr;
        for (const auto& record : records)
            if (record.first == id)
            {
                found = record.second;
                break;
            }
        benchmark::DoNotOptimize(found);
    }
    KyBenchRatio::RecordReference("linear", state, clock);
}
BENCHMARK(BM_LinearLookupReference);

void BM_RecordLookup(benchmark::State& state)
{
    KyGameSessionReplicationManager replication;
    const KyNetPeerId peer{7};
    for (int32_t i = 0; i < kReplicationBenchRecords; ++i)
        replication.AddEntityData(KyEntityCreationData(kCreationGenericEntity), 5001 + i, &peer);
    std::mt19937 random(3);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(replication.FindEntityData(5001 + int32_t(random() % kReplicationBenchRecords)));
    KyBenchRatio::ReportRatio("linear", state, clock);
}
BENCHMARK(BM_RecordLookup);
}  // namespace
