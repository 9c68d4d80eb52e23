// The replication manager's fixed step on a host with three remote peers and
// 100 or 1,000 owned entities (snapshots chosen, built in place and sent),
// time and allocations per step; beside it the floor it stands on: the same
// number of snapshot-sized sends handed straight to the network player.
// And the lookup of a record among 5,000 replicated entities beside the
// linear search of an (id, record) list it replaces. Entity requests: 1,000
// damage requests (type 67) sent, received, queued and applied at playback,
// beside raw reads of as many 72-byte bodies; GetEntityEvents over a full
// event store (the most one entity keeps) beside a plain scan that gathers
// without sorting.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <unordered_map>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "bench/KyBenchSession.h"
#include "engine/core/KyEngineHeap.h"
#include "engine/core/KyRecycledBlocks.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionReplicationManager.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/KyReplicationLayouts.h"
#include "game/online/KyDamageMessage.h"
#include "net/KyNetLog.h"
#include "tests/game/online/KyOnlineTestFakes.h"

// Counts global allocations where the system allocator serves them; where
// the engine heap serves global allocation its own definitions win and the
// heap's request count is read instead.
namespace
{
// Allocations can come from different threads, so the count is atomic. Relaxed order is enough
// because the number guards no other data.
std::atomic<uint64_t> g_replicationBenchAllocs{0};
}
// Weak linkage lets a strong definition elsewhere in the program replace this one at link time
// without a duplicate symbol error.
__attribute__((weak)) void* operator new(size_t bytes)
{
    g_replicationBenchAllocs.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, while operator new must give a usable pointer even for zero
    // bytes, so an empty request asks for one byte.
    if (void* memory = std::malloc(bytes != 0 ? bytes : 1))
        return memory;
    throw std::bad_alloc();
}
// Memory from the operator new above came from malloc, so the plain and the sized form both hand
// it to free.
__attribute__((weak)) void operator delete(void* memory) noexcept { std::free(memory); }
__attribute__((weak)) void operator delete(void* memory, size_t) noexcept { std::free(memory); }

namespace
{
// Gives a running total that includes set-up work, so only the difference between two readings
// means anything. BM_ReplicationStep takes one before its loop and one after.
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
    // Reads neither the receiver nor the payload, which is why BM_SendFloor can pass a null
    // receiver. Every call counts as one send, whatever message it carries.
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
    // Builds the world in order of dependence: the entity table and its id range before any entity
    // is numbered from them, the players before the session starts on their net, and the
    // replication manager wired up before entities are added to it. With owned at 0 the host has
    // no entities, and a benchmark may use id 5001 for its own.
    explicit ReplicationBenchHost(int32_t owned)
    {
        KyEntityMgr* entities = KyEntityMgr::GetInstance();
        entities->InitializeEntityTable(16384);
        entities->AddNetworkIdRange("DynamicEntities", 5001, 10000);
        KySeatBenchHost(users, net, local, remotes);
        session.Initialize(&net);
        KyGameServices& services = KyGameServices::Get();
        // The global services now point at members of this object, so two hosts must not be alive
        // at once. The destructor clears them again.
        services.m_userManager = &users;
        services.m_sessionManager = &session;
        replication = session.GetReplicationManager();
        replication->SetEntityManager(entities);
        replication->SetLevelManager(&level);
        replication->SetReplicationActive(true);
        session.Update(0.0f);
        // The id given to the local player below, which makes the host the owner of the entities
        // added in the loop.
        const KyNetPeerId peer{1};
        // Ids run upward from 5001 without gaps: 100 owned entities take 5001 to 5100, and 1,000
        // take 5001 to 6000.
        for (int32_t i = 0; i < owned; ++i)
        {
            auto* entity = new KyEntity();
            entities->SetEntityNetworkIdInRange("DynamicEntities", entity, 5001 + i);
            entity->SetPosition(float(i), 0.0f);
            replication->AddReplicatedEntity(entity->GetHandle(), KyEntityCreationData(kCreationGenericEntity), &peer);
        }
        // A 14-byte message: the header first, then the entity id in bytes 4 to 7. The bytes after
        // the id keep their zeros. Each remote then delivers the same bytes under its own
        // identity.
        std::vector<uint8_t> snapshot(14, 0);
        KyGameSessionMessageDefs::WriteHeader(snapshot.data(), KyGameSessionReplicationManager::kMsgEntitySnapshot, 14);
        KyNetBytes::PutU32(snapshot.data() + 4, 5001);
        for (auto& remote : remotes)
            session.NotifyDataReceived(remote.get(), nullptr, snapshot.data(), uint32_t(snapshot.size()));
    }
    // Clears the global pointers first, since they refer to members about to go. The replication
    // manager lets go of the entity manager before that singleton is destroyed, and the users are
    // released while the session, the net and the players still exist.
    ~ReplicationBenchHost()
    {
        KyGameServices::Get() = KyGameServices();
        replication->SetEntityManager(nullptr);
        KyEntityMgr::DestroyInstance();
        users.ReleaseUsers();
    }

    // Members are destroyed in reverse order of declaration, so the level, declared first,
    // outlives the session and the replication manager that was given its address.
    struct Level : IKyReplicationLevel
    {
        int32_t GetActiveLevelSectionIndex() const override { return 0; }
    } level;
    // Must stand before the players, whose initialisers take its address.
    std::vector<KyFakeSend> unused;
    ReplicationBenchPlayer local{&unused, 1, true, true};
    // The ids 10, 11 and 12 matter to the benchmarks: an entity added with peer 10 belongs to
    // remotes[0], and messages about it are delivered as coming from that player.
    std::unique_ptr<ReplicationBenchPlayer> remotes[3] = {
        std::make_unique<ReplicationBenchPlayer>(&unused, 10, false, false),
        std::make_unique<ReplicationBenchPlayer>(&unused, 11, false, false),
        std::make_unique<ReplicationBenchPlayer>(&unused, 12, false, false)};
    KyGameUserManager users;
    KyFakeNet net;
    KyGameSessionManagerBase session{&users};
    // Not owned: it is fetched from the session in the constructor and is valid only as long as
    // the session is.
    KyGameSessionReplicationManager* replication = nullptr;
};

// Five sends of 20 bytes make one iteration, set against one step of BM_ReplicationStep. Both use
// the key "sends", and this one is registered first so that its time is recorded before the ratio
// is asked for.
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
    // Runs 120 steps before any reading is taken, so the work particular to the first steps stays
    // out of the time and the counters.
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
    // Counts every SendData call on the local player, whatever its message type. For example, 500
    // calls over 100 iterations read as 5 per step.
    state.counters["snapshots_per_step"] = double(host.local.sends - sendsBefore) / steps;
}
BENCHMARK(BM_ReplicationStep)->Arg(100)->Arg(1000);

constexpr int32_t kReplicationBenchRecords = 5000;

void BM_LinearLookupReference(benchmark::State& state)
{
    std::vector<std::pair<int32_t, void*>> records;
    // The stored pointer is only a non-null value to find; nothing follows it.
    for (int32_t i = 0; i < kReplicationBenchRecords; ++i)
        records.emplace_back(5001 + i, &records);
    // The same seed as in BM_RecordLookup, so both benchmarks look up the same sequence of ids,
    // and both pay for the random draw inside the timed loop.
    std::mt19937 random(3);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        const int32_t id = 5001 + int32_t(random() % kReplicationBenchRecords);
        void* found = nullptr;
        // The cost depends on the place: id 5001 is found at the first comparison, id 10000 at the
        // 5,000th, about 2,500 on average.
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

// Uses a manager of its own with no session and no entities behind the ids, so only the record
// store is measured.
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

constexpr int32_t kReplicationBenchDamage = 1000;
constexpr uint32_t kReplicationBenchDamageSize = 72;

// A 67 from remote 10's entity 5002 to the host's entity 5001 at the frame.
std::vector<uint8_t> ReplicationBenchDamage(uint32_t frame)
{
    KyReplicationLayouts::Body body;
    body.type = 67;
    body.Set(0, frame);
    body.Set(1, 5001);
    body.Set(2, 5002);
    body.Set(7, 4.0);
    std::vector<uint8_t> bytes(kReplicationBenchDamageSize);
    KyReplicationLayouts::Write(body, bytes.data(), uint32_t(bytes.size()));
    return bytes;
}

// Copies one message into 1,000 separate bodies, 72,000 bytes per iteration. An iteration of
// BM_DamageRequests also handles 1,000 messages, so the two loop times compare batch with batch.
void BM_DamageRawReadReference(benchmark::State& state)
{
    const std::vector<uint8_t> message = ReplicationBenchDamage(0);
    struct Raw
    {
        uint8_t bytes[kReplicationBenchDamageSize];
    };
    std::vector<Raw> read(kReplicationBenchDamage);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (Raw& raw : read)
            std::memcpy(raw.bytes, message.data(), kReplicationBenchDamageSize);
        // Without this and the clobber below, the compiler could drop the copies, as nothing reads
        // them.
        benchmark::DoNotOptimize(read.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kReplicationBenchDamage);
    KyBenchRatio::RecordReference("raw damage", state, clock);
}
BENCHMARK(BM_DamageRawReadReference);

void BM_DamageRequests(benchmark::State& state)
{
    ReplicationBenchHost host(1);  // 5001, the host's
    auto* source = new KyEntity();
    KyEntityMgr::GetInstance()->SetEntityNetworkIdInRange("DynamicEntities", source, 5002);
    // Must match the id of remotes[0], which delivers the messages below: the owner of entity
    // 5002, the sender and the 5002 in the message body all have to name the same machine.
    const KyNetPeerId remote{10};
    host.replication->AddReplicatedEntity(source->GetHandle(), KyEntityCreationData(kCreationGenericEntity), &remote);
    KyDamageMessage::tApplyDamageInfo hit;  // the host's own hits on the remote entity, for the sending side
    hit.attacker = KyEntityHandle::FromNetworkId(5001);
    hit.victim = source->GetHandle();
    hit.damage = 2.0f;
    for (int i = 0; i < 120; ++i)
        host.replication->Update(KyGameSessionReplicationManager::kStepSeconds);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Rebuilt for every iteration because the message carries the playback frame, which moves
        // on as the manager is updated. The cost of building it once is spread over 1,000
        // requests.
        const std::vector<uint8_t> message = ReplicationBenchDamage(host.replication->GetPlaybackFrame());
        for (int32_t i = 0; i < kReplicationBenchDamage; ++i)
        {
            host.replication->SendRemoteDamage(hit);
            host.session.NotifyDataReceived(host.remotes[0].get(), nullptr, message.data(), uint32_t(message.size()));
        }
        host.replication->Update(KyGameSessionReplicationManager::kStepSeconds);
    }
    // One item is a pair: a request sent and a request received.
    state.SetItemsProcessed(state.iterations() * kReplicationBenchDamage);
    // Messages still waiting after the last step, which shows whether the steps kept up with what
    // came in.
    state.counters["left_queued"] = double(host.replication->GetQueuedMessageCount());
    KyBenchRatio::ReportRatio("raw damage", state, clock);
}
BENCHMARK(BM_DamageRequests);

constexpr uint32_t kReplicationBenchEvents = KyGameSessionReplicationManager::kMaxStoredEvents;
constexpr uint32_t kReplicationBenchFirstFrame = 100;

void BM_EventScanReference(benchmark::State& state)
{
    std::vector<KyEntityNetworkEvent> events(kReplicationBenchEvents);
    // 7919 is prime, so unless the event count is a multiple of it, the remainders visit each
    // frame exactly once in scrambled order. The frames then run from 100 to 99 plus the count.
    for (uint32_t i = 0; i < kReplicationBenchEvents; ++i)
        events[i].networkFrame = kReplicationBenchFirstFrame + (i * 7919u) % kReplicationBenchEvents;
    const KyEntityNetworkEvent* out[128];
    std::mt19937 random(5);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Leaves out the last 100 starting frames so that the window up to first + 60 stays inside
        // the stored frames. The count must therefore be above 100. A window covers 61 frames,
        // hence 61 events, well under the 128 places of out.
        const uint32_t first = kReplicationBenchFirstFrame + uint32_t(random() % (kReplicationBenchEvents - 100));
        uint32_t count = 0;
        for (const KyEntityNetworkEvent& event : events)
            if (event.networkFrame >= first && event.networkFrame <= first + 60 && count < 128)
                out[count++] = &event;
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(count);
    }
    KyBenchRatio::RecordReference("event scan", state, clock);
}
BENCHMARK(BM_EventScanReference);

void BM_GetEntityEvents(benchmark::State& state)
{
    ReplicationBenchHost host(0);
    // A full store of events of remote 10's entity 5001 in a scrambled frame
    // order, received from its owner.
    auto* owned = new KyEntity();
    KyEntityMgr::GetInstance()->SetEntityNetworkIdInRange("DynamicEntities", owned, 5001);
    // The id of remotes[0], which delivers the events below, so they come from the entity's owner.
    const KyNetPeerId owner{10};
    host.replication->AddReplicatedEntity(owned->GetHandle(), KyEntityCreationData(kCreationGenericEntity), &owner);
    std::vector<uint8_t> message(16 + 4, 0);
    for (uint32_t i = 0; i < kReplicationBenchEvents; ++i)
    {
        KyGameSessionMessageDefs::WriteHeader(message.data(), 100, uint32_t(message.size()));
        KyNetBytes::PutU32(message.data() + 4, 5001);
        // The same formula as in BM_EventScanReference, so both stores hold the same frames in the
        // same order. The seed below matches too, and both search the same windows.
        KyNetBytes::PutU32(message.data() + 8, kReplicationBenchFirstFrame + (i * 7919u) % kReplicationBenchEvents);
        message[12] = 1;
        message[13] = 4;
        host.session.NotifyDataReceived(host.remotes[0].get(), nullptr, message.data(), uint32_t(message.size()));
    }
    const KyEntityHandle entity = KyEntityHandle::FromNetworkId(5001);
    const KyEntityNetworkEvent* out[128];
    std::mt19937 random(5);
    uint64_t found = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        const uint32_t first = kReplicationBenchFirstFrame + uint32_t(random() % (kReplicationBenchEvents - 100));
        found += host.replication->GetEntityEvents(entity, first, first + 60, 0, out, 128);
        benchmark::DoNotOptimize(out);
    }
    // These two counters show that the timed calls had real work: the first should equal
    // kMaxStoredEvents, and the second 61 if both ends of the window count.
    state.counters["stored"] = double(host.replication->GetStoredEventCount(5001));
    state.counters["found_per_call"] = double(found) / double(state.iterations());
    KyBenchRatio::ReportRatio("event scan", state, clock);
}
BENCHMARK(BM_GetEntityEvents);

// A volley of 20 shots added after the 300 records of a level and going again
// in the order they came, as the entities go: both sides build and destroy
// the same entities. The reference keeps the records as the manager did
// before: on each removal it erased the record and walked the whole index
// (every record of the level) to move down the places after it. The
// manager now puts right the places of the records after it only.
constexpr int32_t kVolleyLevelRecords = 300;
constexpr int32_t kVolleyShots = 20;

// Keeps the rule that index[id] is the place of that id's record in entries. Entries stay in the
// order they were added, so an erase has to move the later places down.
struct ReferenceRecords
{
    using Entry = KyGameSessionReplicationManager::Entry;
    ReferenceRecords()
    {
        entries.reserve(KyGameSessionReplicationManager::kEntriesReserved);
        index.reserve(KyGameSessionReplicationManager::kEntriesReserved);
    }
    void Add(int32_t networkId, uint64_t peer)
    {
        Entry entry;
        entry.networkId = networkId;
        entry.peer = peer;
        // The size before push_back is the place the new record will take: after the 300 level
        // records the first shot gets 300. The id must not be present already, since emplace would
        // keep the old place.
        index.emplace(networkId, entries.size());
        entries.push_back(std::move(entry));
    }
    void Erase(int32_t networkId)
    {
        const auto found = index.find(networkId);
        if (found == index.end())
            return;
        // The place is copied out first because erasing the slot makes found invalid.
        const size_t at = found->second;
        entries.erase(entries.begin() + std::ptrdiff_t(at));
        index.erase(found);
        // Erasing the first of 20 shots at place 300 lowers 19 places by one, yet the loop visits
        // all 319 slots left. That full walk is the cost being measured.
        for (auto& slot : index)
            if (slot.second > at)
                --slot.second;
    }
    std::vector<Entry> entries;
    std::unordered_map<int32_t, size_t, std::hash<int32_t>, std::equal_to<int32_t>,
                       KyRecycledAllocator<std::pair<const int32_t, size_t>>>
        index;
};

struct VolleyWorld
{
    VolleyWorld()
    {
        KyEntityMgr* entities = KyEntityMgr::GetInstance();
        entities->InitializeEntityTable(4096);
        entities->AddNetworkIdRange("DynamicEntities", 5001, 10000);
    }
    ~VolleyWorld() { KyEntityMgr::DestroyInstance(); }
    // Builds the volley's entities with the ids after the level's, hands each
    // id to add, destroys them oldest first (erase called for each), releases them.
    template <typename Add, typename Erase>
    void Volley(Add add, Erase erase)
    {
        KyEntity* shots[kVolleyShots];
        for (int32_t i = 0; i < kVolleyShots; ++i)
        {
            shots[i] = new KyEntity();
            KyEntityMgr::GetInstance()->SetEntityNetworkIdInRange("DynamicEntities", shots[i],
                                                                  5001 + kVolleyLevelRecords + i);
            add(5001 + kVolleyLevelRecords + i);
        }
        for (KyEntity* shot : shots)
        {
            // The id is read before Destroy, while the entity is still there to ask, because erase
            // needs it afterwards.
            const int32_t id = shot->GetNetworkId();
            shot->Destroy();
            erase(id);
        }
        // Inside the timed part for both benchmarks. The next volley asks for the same ids, 5301
        // to 5320, so this one must be finished with them.
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
    }
};

void BM_VolleyRecordsWalkingTheWholeIndexReference(benchmark::State& state)
{
    VolleyWorld world;
    ReferenceRecords records;
    for (int32_t i = 0; i < kVolleyLevelRecords; ++i)
        records.Add(5001 + i, 10);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.Volley([&records](int32_t id) { records.Add(id, 10); }, [&records](int32_t id) { records.Erase(id); });
    KyBenchRatio::RecordReference("volley_records", state, clock);
    if (records.entries.size() != size_t(kVolleyLevelRecords))
        state.SkipWithError("the shots' records stayed");
}
BENCHMARK(BM_VolleyRecordsWalkingTheWholeIndexReference);

void BM_VolleyRecords(benchmark::State& state)
{
    // Declared before the manager so that the manager is destroyed first, while the entity
    // singleton still exists.
    VolleyWorld world;
    KyGameSessionReplicationManager replication;
    // Ties the manager to the entities' lives. The erase callback below does nothing, so the
    // shots' records can go only through the destruction of the entities themselves.
    replication.SetEntityManager(KyEntityMgr::GetInstance());
    const KyNetPeerId remote{10};
    for (int32_t i = 0; i < kVolleyLevelRecords; ++i)
        replication.AddEntityData(KyEntityCreationData(kCreationGenericEntity), 5001 + i, &remote);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.Volley(
            [&](int32_t id) { replication.AddEntityData(KyEntityCreationData(kCreationGenericEntity), id, &remote); },
            [](int32_t) {});
    KyBenchRatio::ReportRatio("volley_records", state, clock);
    // The size alone would not show a wrong index, so the last level id, 5300, must also still
    // lead to the last entry.
    if (replication.GetEntries().size() != size_t(kVolleyLevelRecords) ||
        replication.FindEntityData(5001 + kVolleyLevelRecords - 1) != &replication.GetEntries().back())
        state.SkipWithError("the records are not as the level left them");
    replication.SetEntityManager(nullptr);
}
BENCHMARK(BM_VolleyRecords);
}  // namespace
