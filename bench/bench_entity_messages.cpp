// Entity message delivery and entity ticks: every entity is ticked and most
// receive messages every frame, and "PostTick" goes to every subscriber.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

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
}  // namespace
