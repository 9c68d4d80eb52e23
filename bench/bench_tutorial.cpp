// The tutorial task manager's tick in the dodge task (an event recorded, the
// task and the display delay stepped, the host's state packed and its HUD
// texts refreshed) and the reminder utility's idle tick, each beside a plain
// reference: scanning the eight dodged-bullet slots and packing the state byte.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/KyBenchRatio.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/mission/KyTutorialTaskManagerComponent.h"
#include "game/mission/hud/KyReminderUtilityComponent.h"

namespace
{
constexpr float kStep = 1.0f / 60.0f;

// Reference: the bullet looked up among eight slots and the state byte packed.
void BM_ScanSlotsAndPack(benchmark::State& state)
{
    uint32_t slots[8] = {3, 5, 7, 9, 0, 0, 0, 0};
    uint32_t bullet = 10;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        bool found = false;
        for (uint32_t slot : slots)
            found |= slot == bullet;
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(KyTutorialTaskManagerComponent::PackProgress(1, 2, 3));
        ++bullet;
    }
    KyBenchRatio::RecordReference("scan", state, clock);
}
BENCHMARK(BM_ScanSlotsAndPack);

struct BenchWorld
{
    BenchWorld()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(64);
        KyGameServices::Get().m_userManager = &users;
        player = new KyEntity();
        KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
        KyGameEntityUtils::SetPlayerCharacterSlot(player->GetHandle(), 0);
    }
    ~BenchWorld()
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        KyGameServices::Get() = KyGameServices();
        KyEntityMgr::DestroyInstance();
    }
    KyGameUserManagerBase users;
    KyEntity* player = nullptr;
};

void BM_TutorialDodgeTick(benchmark::State& state)
{
    BenchWorld world;
    auto* entity = new KyEntity();
    auto* tutorial = new KyTutorialTaskManagerComponent();
    entity->AddComponent(tutorial);
    entity->InitializeComponents();
    KyEntityMessage tick(KyHash::Compute("PostTick"));
    tick.SetArgument<float>(kStep);
    tick.SetResult<bool>(false);
    KyEntityMessage dodge(KyHash::Compute("PlayerStatsBulletDodged"));
    dodge.SetArgument<int32_t>(0);
    uint32_t bullet = 1;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // A fresh dodge task every eight bullets keeps events being recorded.
        if ((bullet & 7) == 1)
            tutorial->BeginTask(KyTutorialTaskManagerComponent::kTaskDodge);
        dodge.SetResult<uint32_t>(bullet++);
        tutorial->HandleMessage(dodge);
        tutorial->HandleMessage(tick);
    }
    KyBenchRatio::ReportRatio("scan", state, clock);
    entity->Destroy();
}
BENCHMARK(BM_TutorialDodgeTick);

void BM_ReminderIdleTick(benchmark::State& state)
{
    BenchWorld world;
    KyReminderSettings settings;
    auto* entity = new KyEntity();
    auto* reminder = new KyReminderUtilityComponent();
    entity->AddComponent(reminder);
    entity->InitializeComponents();
    reminder->SetServices(settings, &world.users, nullptr);
    KyEntityMessage tick(KyHash::Compute("PostTick"));
    tick.SetArgument<float>(kStep);
    tick.SetResult<bool>(false);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        reminder->HandleMessage(tick);
    KyBenchRatio::ReportRatio("scan", state, clock);
    entity->Destroy();
}
BENCHMARK(BM_ReminderIdleTick);
}  // namespace
