// Entity message delivery and entity ticks: every entity is ticked and most
// receive messages every frame (a level's mix of components that tick and
// that do not, ticked from each entity's short list of the ones that tick
// beside the walk over its whole list), and "PostTick" goes to every subscriber; and
// the subscriptions of a burst of 200 shots made and ended among a level's
// 160 subscribed message ids (beside finding those ids in a map of that size).
// The delivery of a message to an agent's 24 components, each id acted on by
// one class of them (20 of the components of classes that list their ids, 4
// of classes that list none), by the entity's table of the components each
// id reaches beside the walk over every component it replaces
// (vs_reference: the walk's time over the table's). The game-thread check
// every handle resolve takes, inline by turn beside the check by thread id. "PostTick" to 300
// subscribers of ten components, one acting on it, by the components each
// subscription keeps beside the walk through every subscriber's entity.
// The purge of 400 "PostTick" subscribers by their slots beside the purge
// that reads their entities. The sends of a frame to a level's 160 ids of one to three subscribers
// each, out of the caches, by the kept answers beside the walk through the
// subscribers' entities. Handles resolved by the inline slot read beside the
// out-of-line resolve through the table it replaces.
// The mix of entities ticked between other work that leaves them out of the
// caches, by the short list (its component store fetched while the node
// ticks) beside the walk over the whole list.
// An agent's change at once to a state by name, most often the state already
// on top, asked of 60 agents' stacks of the agent's 47 states: by the top's
// name first beside the registered states' map first.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/KyBenchOtherWork.h"
#include "bench/KyBenchRatio.h"
#include "bench/KyBenchReferencePaths.h"

#include "engine/core/KyAssert.h"
#include "engine/core/KyTypeRecord.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyDispatchStamps.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyStateStack.h"

namespace
{
constexpr uint32_t kMsgPing = KyHash::Compute("BenchPing");
constexpr uint32_t kMsgOther = KyHash::Compute("BenchOther");
constexpr int kComponentsPerEntity = 8;
constexpr int kEntities = 256;

class CountingComponent : public KyComponentBase
{
public:
    explicit CountingComponent(int32_t priority) : KyComponentBase(priority) {}
    const char* GetTypeName() const override { return "CountingComponent"; }
    void Tick(float dt) override { m_time += dt; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() != kMsgPing)
            return KyComponentBase::HandleMessage(message);
        m_sum += message.GetArgument<int32_t>();
        return kMsgResultHandled;
    }
    float m_time = 0.0f;
    int64_t m_sum = 0;
};

KyEntityMessage MakePing()
{
    KyEntityMessage message(kMsgPing);
    message.SetArgument<int32_t>(1);
    return message;
}

// A manager with kEntities entities of kComponentsPerEntity components each.
std::vector<KyEntityHandle> BuildWorld()
{
    KyEntityMgr::GetInstance()->InitializeEntityTable(65536);
    std::vector<KyEntityHandle> handles;
    for (int e = 0; e < kEntities; ++e)
    {
        KyEntity* entity = new KyEntity();
        for (int c = 0; c < kComponentsPerEntity; ++c)
            entity->AddComponent(new CountingComponent(c));
        entity->InitializeComponents();
        handles.push_back(entity->GetHandle());
    }
    return handles;
}

void BM_SendMsg(benchmark::State& state)
{
    const std::vector<KyEntityHandle> handles = BuildWorld();
    KyEntityMgr* manager = KyEntityMgr::GetInstance();
    for (auto _ : state)
    {
        for (const KyEntityHandle& handle : handles)
        {
            KyEntityMessage message = MakePing();
            benchmark::DoNotOptimize(manager->SendMsg(handle, message));
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(handles.size()));
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_SendMsg);

void BM_SendMsgToSubscribers(benchmark::State& state)
{
    const std::vector<KyEntityHandle> handles = BuildWorld();
    KyEntityMgr* manager = KyEntityMgr::GetInstance();
    for (const KyEntityHandle& handle : handles)
        manager->SubscribeToMsg(handle, kMsgPing);
    for (auto _ : state)
    {
        KyEntityMessage message = MakePing();
        manager->SendMsgToSubscribers(message);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(handles.size()));
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_SendMsgToSubscribers);

// One frame's worth of posted messages, then their end-of-frame delivery.
void BM_PostAndProcess(benchmark::State& state)
{
    const std::vector<KyEntityHandle> handles = BuildWorld();
    KyEntityMgr* manager = KyEntityMgr::GetInstance();
    for (auto _ : state)
    {
        for (const KyEntityHandle& handle : handles)
            manager->PostMsg(handle, MakePing());
        manager->ProcessPostedMsgs();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(handles.size()));
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_PostAndProcess);

// The end-of-frame steps of a frame in which nothing happened.
void BM_QuietEndOfFrame(benchmark::State& state)
{
    const std::vector<KyEntityHandle> handles = BuildWorld();
    KyEntityMgr* manager = KyEntityMgr::GetInstance();
    for (const KyEntityHandle& handle : handles)
        manager->SubscribeToMsg(handle, kMsgOther);
    for (auto _ : state)
    {
        manager->ReleasePendingEntities();
        manager->PurgeSubscriptions();
        manager->ProcessPostedMsgs();
    }
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_QuietEndOfFrame);

void BM_EntityTick(benchmark::State& state)
{
    const std::vector<KyEntityHandle> handles = BuildWorld();
    std::vector<KyEntity*> entities;
    for (const KyEntityHandle& handle : handles)
        entities.push_back(handle.Get());
    for (auto _ : state)
    {
        for (KyEntity* entity : entities)
            entity->Tick(1.0f / 60.0f);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(entities.size()));
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_EntityTick);

// A level's mix: entities of six components, two of classes that tick and
// four of classes that leave their tick to the base, built one after another
// and ticked in a scattered order.
class NoTickComponent : public KyComponentBase
{
public:
    explicit NoTickComponent(int32_t priority) : KyComponentBase(priority) {}
    const char* GetTypeName() const override { return "NoTickComponent"; }
};

// With quietEvery set, every quietEvery-th entity has only components that
// leave their tick to the base (a level's props, pickups and markers). Of
// `components`, a third tick (an agent has two dozen, eight of which tick).
std::vector<KyEntity*> BuildMixedWorld(int quietEvery = 0, int components = 6)
{
    KyEntityMgr::GetInstance()->InitializeEntityTable(65536);
    std::vector<KyEntity*> entities;
    for (int e = 0; e < kEntities; ++e)
    {
        KyEntity* entity = new KyEntity();
        const bool quiet = quietEvery > 0 && e % quietEvery == 0;
        for (int c = 0; c < components; ++c)
            entity->AddComponent(c % 3 == 1 && !quiet
                                     ? static_cast<KyComponentBase*>(new CountingComponent(c))
                                     : new NoTickComponent(c));
        entity->InitializeComponents();
        entity->Tick(1.0f / 60.0f);
        entities.push_back(entity);
    }
    for (size_t i = 0; i < entities.size(); ++i)
        std::swap(entities[i], entities[(i * 2654435761u) % entities.size()]);
    return entities;
}

// The reference: the walk over every entity's whole list.
void BM_MixedEntityTickByList(benchmark::State& state)
{
    const std::vector<KyEntity*> entities = BuildMixedWorld();
    std::vector<KyBenchReferencePaths::KyListTickState> walks(entities.size());
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (size_t e = 0; e < entities.size(); ++e)
            KyBenchReferencePaths::TickByList(*entities[e], 1.0f / 60.0f, walks[e]);
    KyBenchRatio::RecordReference("mixedtick", state, clock);
    state.SetItemsProcessed(state.iterations() * int64_t(entities.size()));
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_MixedEntityTickByList);

// The entity's tick from its short list of the components that tick.
void BM_MixedEntityTick(benchmark::State& state)
{
    const std::vector<KyEntity*> entities = BuildMixedWorld();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (KyEntity* entity : entities)
            entity->Tick(1.0f / 60.0f);
    KyBenchRatio::ReportRatio("mixedtick", state, clock);
    state.SetItemsProcessed(state.iterations() * int64_t(entities.size()));
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_MixedEntityTick);

// The same mix ticked between other work, as a level's tick leaves it: the
// other parts of a tick read far more memory than the caches hold, so that
// an entity's node, component store and components come from memory. Only
// the entities' ticks are timed. The reference: the walk over every entity's
// whole list, which reads the store only once the node has ticked; the tick
// from the short list fetches the store while the node ticks.
using OtherWork = KyBenchOtherWork;

// Runs the other work and then the frame at every turn, timing the frame
// alone; its seconds a turn.
template <class Frame>
double TimeFramesAfterOtherWork(benchmark::State& state, const Frame& frame)
{
    OtherWork other;
    double seconds = 0.0;
    for (auto _ : state)
    {
        other.Run();
        const auto start = std::chrono::steady_clock::now();
        frame();
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(spent);
        seconds += spent;
    }
    return state.iterations() > 0 ? seconds / double(state.iterations()) : 0.0;
}

// The reference's seconds a turn over these, as vs_reference.
void ReportAfterOtherWork(const char* name, benchmark::State& state, double perTurn)
{
    const auto reference = KyBenchRatio::References().find(name);
    if (reference != KyBenchRatio::References().end() && perTurn > 0.0)
        state.counters["vs_reference"] = reference->second / perTurn;
}

// The entities of a mixed world (see BuildMixedWorld) ticked by the given
// member (or by the reference walk over the whole list) after other work;
// the seconds a turn.
template <void (KyEntity::*kTick)(float)>
double MixedTicksAfterOtherWork(benchmark::State& state, int quietEvery = 0, int components = 6)
{
    const std::vector<KyEntity*> entities = BuildMixedWorld(quietEvery, components);
    std::vector<KyBenchReferencePaths::KyListTickState> walks(entities.size());
    const double perTick = TimeFramesAfterOtherWork(state, [&entities, &walks] {
        for (size_t e = 0; e < entities.size(); ++e)
        {
            if constexpr (kTick == nullptr)
                KyBenchReferencePaths::TickByList(*entities[e], 1.0f / 60.0f, walks[e]);
            else
                (entities[e]->*kTick)(1.0f / 60.0f);
        }
    });
    state.SetItemsProcessed(state.iterations() * int64_t(entities.size()));
    KyEntityMgr::DestroyInstance();
    return perTick;
}

void BM_MixedEntityTickByListAfterOtherWork(benchmark::State& state)
{
    KyBenchRatio::References()["mixedtick_after_other_work"] =
        MixedTicksAfterOtherWork<nullptr>(state);
}
BENCHMARK(BM_MixedEntityTickByListAfterOtherWork)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_MixedEntityTickAfterOtherWork(benchmark::State& state)
{
    ReportAfterOtherWork("mixedtick_after_other_work", state, MixedTicksAfterOtherWork<&KyEntity::Tick>(state));
}
BENCHMARK(BM_MixedEntityTickAfterOtherWork)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// A mix in which every third entity has no component that ticks, ticked
// between other work. The reference: the tick that fetches only the store
// while the node ticks and reads it for every entity; the tick fetches the
// first component that ticks with it, and reads no store of an entity none
// of whose components ticks.
void BM_QuietMixTickFetchingStoreOnlyAfterOtherWork(benchmark::State& state)
{
    KyBenchRatio::References()["quietmix_after_other_work"] =
        MixedTicksAfterOtherWork<&KyEntity::TickFetchingStoreOnly>(state, 3);
}
BENCHMARK(BM_QuietMixTickFetchingStoreOnlyAfterOtherWork)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

void BM_QuietMixTickAfterOtherWork(benchmark::State& state)
{
    ReportAfterOtherWork("quietmix_after_other_work", state, MixedTicksAfterOtherWork<&KyEntity::Tick>(state, 3));
}
BENCHMARK(BM_QuietMixTickAfterOtherWork)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// Entities of 24 components, eight of which tick, ticked between other work.
// The reference: the walk over the whole list, as the tick went for a list
// with more than four that tick; the tick's short list holds eight.
void BM_AgentTickByListAfterOtherWork(benchmark::State& state)
{
    KyBenchRatio::References()["agenttick_after_other_work"] =
        MixedTicksAfterOtherWork<nullptr>(state, 0, 24);
}
BENCHMARK(BM_AgentTickByListAfterOtherWork)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_AgentTickAfterOtherWork(benchmark::State& state)
{
    ReportAfterOtherWork("agenttick_after_other_work", state, MixedTicksAfterOtherWork<&KyEntity::Tick>(state, 0, 24));
}
BENCHMARK(BM_AgentTickAfterOtherWork)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// The dispatch stamps a frame's new shots take as they gain their
// components, one at each: the reference takes each from the shared counter
// by a locked add; the entity takes them from its thread's block.
constexpr int kStampsPerTurn = 1000;

template <uint64_t (*kNext)()>
void TakeDispatchStamps(benchmark::State& state)
{
    for (auto _ : state)
        for (int i = 0; i < kStampsPerTurn; ++i)
            benchmark::DoNotOptimize(kNext());
    state.SetItemsProcessed(state.iterations() * kStampsPerTurn);
}

void BM_DispatchStampsOneByOne(benchmark::State& state)
{
    KyBenchRatio::LoopClock clock;
    TakeDispatchStamps<&KyBenchReferencePaths::NextStampOneByOne>(state);
    KyBenchRatio::RecordReference("dispatch_stamps", state, clock);
}
BENCHMARK(BM_DispatchStampsOneByOne);

void BM_DispatchStampsByBlocks(benchmark::State& state)
{
    KyBenchRatio::LoopClock clock;
    TakeDispatchStamps<&KyDispatchStamps::Next>(state);
    KyBenchRatio::ReportRatio("dispatch_stamps", state, clock);
}
BENCHMARK(BM_DispatchStampsByBlocks);

void BM_HandleIsValid(benchmark::State& state)
{
    const std::vector<KyEntityHandle> handles = BuildWorld();
    for (auto _ : state)
    {
        for (const KyEntityHandle& handle : handles)
            benchmark::DoNotOptimize(handle.IsValid());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(handles.size()));
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_HandleIsValid);

// Components resolving the handles they hold (of other entities, in no
// order) and asking whether each is alive, 256 a frame: the handle's inline
// slot read beside the reference, the resolve as it was, out of line through
// the table instance.
[[gnu::noinline]] KyEntity* ResolveThroughTable(const KyEntityHandle& handle)
{
    return KyEntityReferenceTable::ResolveIndex(handle.GetIndex());
}

std::vector<KyEntityHandle> ShuffledHandles()
{
    std::vector<KyEntityHandle> handles = BuildWorld();
    uint32_t state = 12345u;
    for (size_t i = handles.size(); i > 1; --i)
    {
        state = state * 1664525u + 1013904223u;
        std::swap(handles[i - 1], handles[size_t(state >> 8) % i]);
    }
    return handles;
}

void BM_HandleResolveThroughTable(benchmark::State& state)
{
    const std::vector<KyEntityHandle> handles = ShuffledHandles();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (const KyEntityHandle& handle : handles)
        {
            const KyEntity* entity = ResolveThroughTable(handle);
            benchmark::DoNotOptimize(entity != nullptr && entity->IsAlive());
        }
    }
    KyBenchRatio::RecordReference("handle_resolve", state, clock);
    state.SetItemsProcessed(state.iterations() * int64_t(handles.size()));
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_HandleResolveThroughTable);

void BM_HandleResolveInline(benchmark::State& state)
{
    const std::vector<KyEntityHandle> handles = ShuffledHandles();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (const KyEntityHandle& handle : handles)
        {
            const KyEntity* entity = handle.Get();
            benchmark::DoNotOptimize(entity != nullptr && entity->IsAlive());
        }
    }
    KyBenchRatio::ReportRatio("handle_resolve", state, clock);
    state.SetItemsProcessed(state.iterations() * int64_t(handles.size()));
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_HandleResolveInline);

// The game-thread check that guards every handle resolve in checked builds, as
// a frame's walk over 256 handles takes it. The reference: the check as it
// was, out of line, comparing the named thread's id with the caller's.
std::atomic<std::thread::id> s_namedThread{};

[[gnu::noinline]] bool IsGameThreadById()
{
    const std::thread::id game = s_namedThread.load();
    return game == std::thread::id() || game == std::this_thread::get_id();
}

void BM_GameThreadCheckById(benchmark::State& state)
{
    s_namedThread.store(std::this_thread::get_id());
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        int yes = 0;
        for (int i = 0; i < kEntities; ++i)
        {
            benchmark::ClobberMemory();
            yes += IsGameThreadById() ? 1 : 0;
        }
        benchmark::DoNotOptimize(yes);
    }
    KyBenchRatio::RecordReference("game_thread_check", state, clock);
    state.SetItemsProcessed(state.iterations() * kEntities);
    s_namedThread.store(std::thread::id());
}
BENCHMARK(BM_GameThreadCheckById);

// The inline check: the named turn against the caller's thread-local turn.
void BM_GameThreadCheckByTurn(benchmark::State& state)
{
    KyGameThread::SetCurrent();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        int yes = 0;
        for (int i = 0; i < kEntities; ++i)
        {
            benchmark::ClobberMemory();  // read the turns again, as separate resolves do
            yes += KyGameThread::IsCurrent() ? 1 : 0;
        }
        benchmark::DoNotOptimize(yes);
    }
    KyBenchRatio::ReportRatio("game_thread_check", state, clock);
    state.SetItemsProcessed(state.iterations() * kEntities);
    KyGameThread::Clear();
}
BENCHMARK(BM_GameThreadCheckByTurn);

constexpr int kLevelIds = 160;
constexpr int kShots = 200;
// Two ids each shot subscribes to (its end-of-frame tick and its
// destroy-on-command), hashed as the game's are.
const uint32_t kShotIds[2] = {KyHash::Compute("PostTick"), KyHash::Compute("DestroyEphemeral")};

uint32_t LevelId(int i) { return KyHash::Compute("BenchLevelMessage") + uint32_t(i) * 2654435761u; }

// The reference: the four lookups of a shot's two ids (two to subscribe, two
// to unsubscribe) in a map holding the level's ids.
void BM_ShotIdLookupsRaw(benchmark::State& state)
{
    std::map<uint32_t, int> ids;
    for (int i = 0; i < kLevelIds; ++i)
        ids[LevelId(i)] = i;
    ids[kShotIds[0]] = 0;
    ids[kShotIds[1]] = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        int found = 0;
        for (int shot = 0; shot < kShots; ++shot)
            for (int pass = 0; pass < 2; ++pass)
                for (uint32_t id : kShotIds)
                    found += ids.find(id)->second;
        benchmark::DoNotOptimize(found);
    }
    KyBenchRatio::RecordReference("shot_ids", state, clock);
}
BENCHMARK(BM_ShotIdLookupsRaw);

// 200 entities subscribe to the two ids and unsubscribe again, among the
// level's subscribed ids, and the end of the frame purges the lists.
void BM_ShotSubscriptions200(benchmark::State& state)
{
    const std::vector<KyEntityHandle> handles = BuildWorld();
    KyEntityMgr* manager = KyEntityMgr::GetInstance();
    for (int i = 0; i < kLevelIds; ++i)
        manager->SubscribeToMsg(handles[size_t(i) % handles.size()], LevelId(i));
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (int shot = 0; shot < kShots; ++shot)
            for (uint32_t id : kShotIds)
                manager->SubscribeToMsg(handles[size_t(shot)], id);
        for (int shot = 0; shot < kShots; ++shot)
            for (uint32_t id : kShotIds)
                manager->UnSubscribeToMsg(handles[size_t(shot)], id);
        manager->PurgeSubscriptions();  // the end of the frame the shots ended in
    }
    KyBenchRatio::ReportRatio("shot_ids", state, clock);
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_ShotSubscriptions200);

// --- Delivery to an agent's components ----------------------------------------

constexpr int kAgents = 256;
constexpr int kListingClasses = 4;
constexpr int kIdsPerClass = 3;

uint32_t AgentId(int listingClass, int k)
{
    return KyHash::Compute("BenchAgentMessage") + uint32_t(listingClass * kIdsPerClass + k) * 2246822519u;
}

// Acts on the ids of its class (kIdsPerClass of them, by the class number).
template <int N>
class ListingComponent : public KyComponentBase
{
public:
    ListingComponent() : KyComponentBase(N) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return "ListingComponent"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        for (int k = 0; k < kIdsPerClass; ++k)
        {
            if (message.GetId() == AgentId(N, k))
            {
                m_sum += message.GetArgument<int32_t>();
                return kMsgResultHandled;
            }
        }
        return KyComponentBase::HandleMessage(message);
    }
    KyHandledMessageIds HandledMessages() const override
    {
        static const uint32_t ids[kIdsPerClass] = {AgentId(N, 0), AgentId(N, 1), AgentId(N, 2)};
        return KyHandledMessageIds{GetStaticType(), ids, kIdsPerClass};
    }
    int64_t m_sum = 0;
};
const KyTypeRecord s_listing0("ListingComponent0", KyComponentBase::GetStaticType());
const KyTypeRecord s_listing1("ListingComponent1", KyComponentBase::GetStaticType());
const KyTypeRecord s_listing2("ListingComponent2", KyComponentBase::GetStaticType());
const KyTypeRecord s_listing3("ListingComponent3", KyComponentBase::GetStaticType());
const KyTypeRecord* const s_listingRecords[kListingClasses] = {&s_listing0, &s_listing1, &s_listing2, &s_listing3};
template <int N>
const KyTypeRecord* ListingComponent<N>::GetStaticType()
{
    return s_listingRecords[N];
}
template <int N>
const KyTypeRecord* ListingComponent<N>::GetType() const
{
    return s_listingRecords[N];
}

KyComponentBase* NewAgentComponent(int slot)
{
    if (slot % 6 == 5)
        return new CountingComponent(slot);  // lists nothing: every message
    switch (slot % kListingClasses)
    {
    case 0: return new ListingComponent<0>();
    case 1: return new ListingComponent<1>();
    case 2: return new ListingComponent<2>();
    default: return new ListingComponent<3>();
    }
}

// kAgents entities of 24 components, made a component of every entity at a
// time, so that an entity's components lie apart on the heap as in play.
std::vector<KyEntity*> BuildAgents()
{
    KyEntityMgr::GetInstance()->InitializeEntityTable(65536);
    std::vector<KyEntity*> agents;
    for (int e = 0; e < kAgents; ++e)
        agents.push_back(new KyEntity());
    for (int slot = 0; slot < 24; ++slot)
        for (KyEntity* agent : agents)
            agent->AddComponent(NewAgentComponent(slot));
    for (KyEntity* agent : agents)
        agent->InitializeComponents();
    return agents;
}

template <bool kByTable>
void DeliverToAgents(benchmark::State& state)
{
    const std::vector<KyEntity*> agents = BuildAgents();
    uint32_t ids[kListingClasses * kIdsPerClass];
    for (int c = 0; c < kListingClasses; ++c)
        for (int k = 0; k < kIdsPerClass; ++k)
            ids[c * kIdsPerClass + k] = AgentId(c, k);
    KyBenchRatio::LoopClock clock;
    size_t turn = 0;
    for (auto _ : state)
    {
        for (KyEntity* agent : agents)
        {
            KyEntityMessage message(ids[turn++ % (kListingClasses * kIdsPerClass)]);
            message.SetArgument<int32_t>(1);
            benchmark::DoNotOptimize(kByTable ? agent->DispatchToComponents(message)
                                              : agent->DispatchToEveryComponent(message));
        }
    }
    if (kByTable)
        KyBenchRatio::ReportRatio("agent_dispatch", state, clock);
    else
        KyBenchRatio::RecordReference("agent_dispatch", state, clock);
    state.SetItemsProcessed(state.iterations() * int64_t(agents.size()));
    KyEntityMgr::DestroyInstance();
}

// The reference: every component is offered every message.
void BM_AgentMessagesToEveryComponent(benchmark::State& state)
{
    DeliverToAgents<false>(state);
}
BENCHMARK(BM_AgentMessagesToEveryComponent);

void BM_AgentMessagesByTable(benchmark::State& state)
{
    DeliverToAgents<true>(state);
}
BENCHMARK(BM_AgentMessagesByTable);
}  // namespace

// --- "PostTick" to its subscribers ---------------------------------------------

namespace
{
constexpr int kPostTickSubscribers = 300;
constexpr int kQuietComponents = 9;
const uint32_t kMsgPostTick = KyHash::Compute("PostTick");
const uint32_t kMsgQuiet = KyHash::Compute("BenchQuiet");

// Acts on a message of its own, not on "PostTick": most of an entity's
// components.
class QuietComponent : public KyComponentBase
{
public:
    explicit QuietComponent(int32_t priority) : KyComponentBase(priority) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override { return GetStaticType(); }
    const char* GetTypeName() const override { return "QuietComponent"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() != kMsgQuiet)
            return KyComponentBase::HandleMessage(message);
        ++m_count;
        return kMsgResultHandled;
    }
    bool ReceivesPostTick() const override { return false; }
    KyHandledMessageIds HandledMessages() const override
    {
        static const uint32_t ids[] = {kMsgQuiet};
        return KyHandledMessageIds{GetStaticType(), ids, 1};
    }
    int64_t m_count = 0;
};
const KyTypeRecord s_quietRecord("QuietComponent", KyComponentBase::GetStaticType());
const KyTypeRecord* QuietComponent::GetStaticType()
{
    return &s_quietRecord;
}

// The one component of its entity that acts on "PostTick".
class PostTickComponent : public KyComponentBase
{
public:
    explicit PostTickComponent(int32_t priority) : KyComponentBase(priority) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override { return GetStaticType(); }
    const char* GetTypeName() const override { return "PostTickComponent"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() != kMsgPostTick)
            return KyComponentBase::HandleMessage(message);
        m_frames += message.GetArgument<int32_t>();
        return kMsgResultHandled;
    }
    KyHandledMessageIds HandledMessages() const override
    {
        static const uint32_t ids[] = {kMsgPostTick};
        return KyHandledMessageIds{GetStaticType(), ids, 1};
    }
    int64_t m_frames = 0;
};
const KyTypeRecord s_postTickRecord("PostTickComponent", KyComponentBase::GetStaticType());
const KyTypeRecord* PostTickComponent::GetStaticType()
{
    return &s_postTickRecord;
}

// kPostTickSubscribers entities of ten components, one acting on "PostTick",
// made a component of every entity at a time (apart on the heap, as in play)
// and subscribed to "PostTick" in the order made.
class PostTickWorld
{
public:
    PostTickWorld()
    {
        KyEntityMgr* manager = KyEntityMgr::GetInstance();
        manager->InitializeEntityTable(65536);
        for (int e = 0; e < kPostTickSubscribers; ++e)
            m_entities.push_back(new KyEntity());
        for (int slot = 0; slot <= kQuietComponents; ++slot)
            for (KyEntity* entity : m_entities)
                entity->AddComponent(slot == kQuietComponents / 2
                                         ? static_cast<KyComponentBase*>(new PostTickComponent(slot))
                                         : new QuietComponent(slot));
        for (KyEntity* entity : m_entities)
        {
            entity->InitializeComponents();
            manager->SubscribeToMsg(entity->GetHandle(), kMsgPostTick);
        }
    }
    ~PostTickWorld() { KyEntityMgr::DestroyInstance(); }
    template <bool kKeptAnswers>
    void SendFrame() const
    {
        KyEntityMgr* manager = KyEntityMgr::GetInstance();
        KyEntityMessage message(kMsgPostTick);
        message.SetArgument<int32_t>(1);
        if (kKeptAnswers)
            manager->SendMsgToSubscribers(message);
        else
            manager->SendMsgToSubscribersThroughEntities(message);
    }
    size_t Items() const { return m_entities.size(); }

private:
    std::vector<KyEntity*> m_entities;
};

template <bool kKeptAnswers>
void PostTickToSubscribers(benchmark::State& state)
{
    const PostTickWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.SendFrame<kKeptAnswers>();
    if (kKeptAnswers)
        KyBenchRatio::ReportRatio("post_tick_walk", state, clock);
    else
        KyBenchRatio::RecordReference("post_tick_walk", state, clock);
    state.SetItemsProcessed(state.iterations() * int64_t(world.Items()));
}

// The reference: every subscriber through its entity's HandleMessage and
// dispatch table.
void BM_PostTickThroughEntities(benchmark::State& state)
{
    PostTickToSubscribers<false>(state);
}
BENCHMARK(BM_PostTickThroughEntities);

void BM_PostTickByKeptAnswers(benchmark::State& state)
{
    PostTickToSubscribers<true>(state);
}
BENCHMARK(BM_PostTickByKeptAnswers);

// A world's frame of sends timed after other work (see
// TimeFramesAfterOtherWork); the seconds a frame.
template <class World, bool kKeptAnswers>
double SendsAfterOtherWork(benchmark::State& state)
{
    const World world;
    const double perFrame = TimeFramesAfterOtherWork(state, [&world] { world.template SendFrame<kKeptAnswers>(); });
    state.SetItemsProcessed(state.iterations() * int64_t(world.Items()));
    return perFrame;
}

// The same walk after other work, as the end of a level's frame finds it:
// the list, the subscribers' slots, entities and components come from
// memory, so that what counts is how many lines a subscriber takes.
template <bool kKeptAnswers>
double PostTickAfterOtherWork(benchmark::State& state)
{
    return SendsAfterOtherWork<PostTickWorld, kKeptAnswers>(state);
}

void BM_PostTickThroughEntitiesAfterOtherWork(benchmark::State& state)
{
    KyBenchRatio::References()["post_tick_after_other_work"] = PostTickAfterOtherWork<false>(state);
}
BENCHMARK(BM_PostTickThroughEntitiesAfterOtherWork)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_PostTickByKeptAnswersAfterOtherWork(benchmark::State& state)
{
    ReportAfterOtherWork("post_tick_after_other_work", state, PostTickAfterOtherWork<true>(state));
}
BENCHMARK(BM_PostTickByKeptAnswersAfterOtherWork)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
}  // namespace

// --- A level's short subscriber lists ------------------------------------------

namespace
{
// Acts on the one id it was made for; its class lists no ids, so that it is
// offered every message (the classes of a level's receivers do both).
class OneIdComponent : public KyComponentBase
{
public:
    OneIdComponent(int32_t priority, uint32_t id) : KyComponentBase(priority), m_id(id) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override { return GetStaticType(); }
    const char* GetTypeName() const override { return "OneIdComponent"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() != m_id)
            return KyComponentBase::HandleMessage(message);
        ++m_count;
        return kMsgResultHandled;
    }
    uint32_t m_id;
    int64_t m_count = 0;
};
const KyTypeRecord s_oneIdRecord("OneIdComponent", KyComponentBase::GetStaticType());
const KyTypeRecord* OneIdComponent::GetStaticType()
{
    return &s_oneIdRecord;
}

// Besides "PostTick" a frame sends to the subscribers of a hundred-odd ids,
// most with a few subscribers each (a level's managers, the players, the
// objectives). Here kLevelIds ids (hashes of their names, as the game's are)
// of one to three subscribers, each an entity of ten components of which one
// or two act on the id, are each sent to once a frame; only the sends are
// timed. After other work, which leaves the lists, the entities and their
// components out of the caches, as the rest of a tick does; or one frame
// after another, where finding each id's list counts most. The reference:
// every subscriber through its entity's HandleMessage.
class ShortLists
{
public:
    ShortLists()
    {
        KyEntityMgr* manager = KyEntityMgr::GetInstance();
        manager->InitializeEntityTable(65536);
        for (int i = 0; i < kLevelIds; ++i)
        {
            const std::string name = "BenchLevelMessage" + std::to_string(i);
            const uint32_t id = KyHash::Compute(name.c_str());
            m_ids.push_back(id);
            for (int s = 0; s <= i % 3; ++s)
            {
                KyEntity* entity = new KyEntity();
                for (int slot = 0; slot < 10; ++slot)
                {
                    const bool acts = slot == 4 || (slot == 7 && m_entities % 2 == 0);
                    entity->AddComponent(acts ? static_cast<KyComponentBase*>(new OneIdComponent(slot, id))
                                              : new QuietComponent(slot));
                }
                entity->InitializeComponents();
                manager->SubscribeToMsg(entity->GetHandle(), id);
                ++m_entities;
            }
        }
    }
    ~ShortLists() { KyEntityMgr::DestroyInstance(); }
    template <bool kKeptAnswers>
    void SendFrame() const
    {
        KyEntityMgr* manager = KyEntityMgr::GetInstance();
        for (uint32_t id : m_ids)
        {
            KyEntityMessage message(id);
            if (kKeptAnswers)
                manager->SendMsgToSubscribers(message);
            else
                manager->SendMsgToSubscribersThroughEntities(message);
        }
    }
    size_t Items() const { return m_ids.size(); }

private:
    std::vector<uint32_t> m_ids;
    int m_entities = 0;
};

template <bool kKeptAnswers>
double ShortListsAfterOtherWork(benchmark::State& state)
{
    return SendsAfterOtherWork<ShortLists, kKeptAnswers>(state);
}

void BM_ShortListsThroughEntitiesAfterOtherWork(benchmark::State& state)
{
    KyBenchRatio::References()["short_lists_after_other_work"] = ShortListsAfterOtherWork<false>(state);
}
BENCHMARK(BM_ShortListsThroughEntitiesAfterOtherWork)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

void BM_ShortListsByKeptAnswersAfterOtherWork(benchmark::State& state)
{
    ReportAfterOtherWork("short_lists_after_other_work", state, ShortListsAfterOtherWork<true>(state));
}
BENCHMARK(BM_ShortListsByKeptAnswersAfterOtherWork)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

template <bool kKeptAnswers>
void ShortListsFrames(benchmark::State& state)
{
    const ShortLists lists;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        lists.SendFrame<kKeptAnswers>();
    if (kKeptAnswers)
        KyBenchRatio::ReportRatio("short_lists", state, clock);
    else
        KyBenchRatio::RecordReference("short_lists", state, clock);
    state.SetItemsProcessed(state.iterations() * int64_t(lists.Items()));
}

void BM_ShortListsThroughEntities(benchmark::State& state)
{
    ShortListsFrames<false>(state);
}
BENCHMARK(BM_ShortListsThroughEntities);

void BM_ShortListsByKeptAnswers(benchmark::State& state)
{
    ShortListsFrames<true>(state);
}
BENCHMARK(BM_ShortListsByKeptAnswers);
}  // namespace

// --- The purge of "PostTick"'s list --------------------------------------------

namespace
{
// A level's 400 subscribers of "PostTick", of which a shot leaves and a new
// one comes every frame, so that the end of every frame purges the list: the
// purge reads each entry and its slot's stamp, which says whether the slot
// holds an entity that is alive. A purge by the slots alone needed every
// destroyed entity's slot released (the end of the frame releases them just
// before) and otherwise read each entity: the reference, the same purge with
// a release pending, shows that it no longer matters. Only the purges are
// timed, in the caches and after other work.
constexpr int kPurgedSubscribers = 400;

class PurgedList
{
public:
    explicit PurgedList(bool releasePending)
    {
        KyEntityMgr* manager = KyEntityMgr::GetInstance();
        manager->InitializeEntityTable(65536);
        for (int e = 0; e < kPurgedSubscribers; ++e)
        {
            auto* entity = new KyEntity();
            entity->AddComponent(new PostTickComponent(0));
            manager->SubscribeToMsg(entity->GetHandle(), kMsgPostTick);
            m_handles.push_back(entity->GetHandle());
        }
        if (releasePending)
            (new KyEntity())->Destroy();  // its slot waits for a release that never comes
    }
    ~PurgedList() { KyEntityMgr::DestroyInstance(); }
    void Frame()
    {
        KyEntityMgr* manager = KyEntityMgr::GetInstance();
        const KyEntityHandle& shot = m_handles[m_turn++ % m_handles.size()];
        manager->UnSubscribeToMsg(shot, kMsgPostTick);
        manager->SubscribeToMsg(shot, kMsgPostTick);  // comes back last, as a new shot does
        benchmark::DoNotOptimize(manager->PurgeSubscriptions());
    }

private:
    std::vector<KyEntityHandle> m_handles;
    size_t m_turn = 0;
};

template <bool kReleasePending>
void PurgeFrames(benchmark::State& state)
{
    PurgedList list(kReleasePending);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        list.Frame();
    if (kReleasePending)
        KyBenchRatio::RecordReference("post_tick_purge", state, clock);
    else
        KyBenchRatio::ReportRatio("post_tick_purge", state, clock);
    state.SetItemsProcessed(state.iterations() * kPurgedSubscribers);
}

void BM_PostTickPurgeReadingEntities(benchmark::State& state)
{
    PurgeFrames<true>(state);
}
BENCHMARK(BM_PostTickPurgeReadingEntities);

void BM_PostTickPurgeBySlots(benchmark::State& state)
{
    PurgeFrames<false>(state);
}
BENCHMARK(BM_PostTickPurgeBySlots);

template <bool kReleasePending>
double PurgesAfterOtherWork(benchmark::State& state)
{
    PurgedList list(kReleasePending);
    const double perFrame = TimeFramesAfterOtherWork(state, [&list] { list.Frame(); });
    state.SetItemsProcessed(state.iterations() * kPurgedSubscribers);
    return perFrame;
}

void BM_PostTickPurgeReadingEntitiesAfterOtherWork(benchmark::State& state)
{
    KyBenchRatio::References()["post_tick_purge_after_other_work"] = PurgesAfterOtherWork<true>(state);
}
BENCHMARK(BM_PostTickPurgeReadingEntitiesAfterOtherWork)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

void BM_PostTickPurgeBySlotsAfterOtherWork(benchmark::State& state)
{
    ReportAfterOtherWork("post_tick_purge_after_other_work", state, PurgesAfterOtherWork<false>(state));
}
BENCHMARK(BM_PostTickPurgeBySlotsAfterOtherWork)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
}  // namespace

namespace
{
// 60 agents' stacks of the agent's states, each with its own state on top,
// and the names the agents' states change to at once in a tick: their own
// top state's, nine in ten times (a walk that asks to walk on), else
// another registered state's.
class AgentStacks
{
public:
    static constexpr int kAgents = 60;
    AgentStacks()
    {
        static const char* const kNames[] = {
            "alienride", "assemble", "death", "dive", "dodge", "explodepush", "faceplant", "fall", "firefreakout",
            "flinch", "fly", "frozen", "getflipped", "hopback", "idle", "jetpackalienride", "jetpackboostmove",
            "jetpackidle", "jetpackmove", "jetpackresistalienride", "jetpackshoot", "jetpackspawn", "juggle", "jump",
            "land", "meleeattack", "parachute", "parachutealienride", "parachuteresistalienride", "parachuteshoot",
            "recover", "resistride", "ride", "run", "shieldguyalienride", "shieldguyalienridethrow",
            "shieldguycharge", "shieldguychargeend", "shieldguychargetell", "shieldguymelee", "shoot", "sniperflee",
            "sniperidle", "snipershoot", "spawn", "tumble", "turn"};
        m_stacks.resize(kAgents);
        for (int agent = 0; agent < kAgents; ++agent)
        {
            m_stacks[size_t(agent)] = std::make_unique<KyStateStack>();
            for (const char* name : kNames)
                m_stacks[size_t(agent)]->AddState(name, new KyBaseEmptyState());
            const char* top = kNames[(agent * 7) % 47];
            m_stacks[size_t(agent)]->ChangeState(top, 0.0f, true);
            for (int call = 0; call < 10; ++call)
                m_calls.push_back({agent, call == 9 ? kNames[(agent * 7 + 13) % 47] : top});
        }
    }
    struct Call
    {
        int agent;
        const char* name;
    };
    std::vector<std::unique_ptr<KyStateStack>> m_stacks;
    std::vector<Call> m_calls;
};

// Whether the change at once would change: the name registered and not the top's.
template <bool kTopFirst>
int WouldChange(const AgentStacks& agents)
{
    int changes = 0;
    for (const AgentStacks::Call& call : agents.m_calls)
    {
        const KyStateStack& stack = *agents.m_stacks[size_t(call.agent)];
        const bool skip = kTopFirst ? (stack.IsTopState(call.name) || stack.FindState(call.name) == nullptr)
                                    : (stack.FindState(call.name) == nullptr || stack.IsTopState(call.name));
        changes += skip ? 0 : 1;
    }
    return changes;
}

void BM_ChangeAtOnceByMapFirst(benchmark::State& state)
{
    const AgentStacks agents;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(WouldChange<false>(agents));
    KyBenchRatio::RecordReference("change_at_once", state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(agents.m_calls.size()));
}
BENCHMARK(BM_ChangeAtOnceByMapFirst);

void BM_ChangeAtOnceByTopFirst(benchmark::State& state)
{
    const AgentStacks agents;
    if (WouldChange<true>(agents) != WouldChange<false>(agents) || WouldChange<true>(agents) != AgentStacks::kAgents)
        state.SkipWithError("the orders disagree");
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(WouldChange<true>(agents));
    KyBenchRatio::ReportRatio("change_at_once", state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(agents.m_calls.size()));
}
BENCHMARK(BM_ChangeAtOnceByTopFirst);
}  // namespace
