// The pickups' hot paths beside plain references: the end-of-frame pass over
// the level's waiting pickups and over reward kids pointing the compass at
// themselves (each beside the same message to empty components),
// the drop procedure of one death against a full drop table (beside one bare
// roll of the table), and the flat-surface search at its full 100 probes
// (beside the 100 probes alone), and the players' side of a frame of pickups
// (beside the same messages to components that only answer them).
#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <cmath>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "game/data/KyGameDesignData.h"
#include "game/level/KyDropRateChoice.h"
#include "game/online/KyLevelRange.h"
#include "game/pickups/KyCoinPickupItemComponent.h"
#include "game/pickups/KyEntityCreatorComponent.h"
#include "game/pickups/KyPickupItemComponent.h"
#include "game/pickups/KyRewardDispenserComponent.h"
#include "game/profile/KyPickupItemData.h"
#include "game/data/KyDropRateDataManager.h"

namespace
{
constexpr uint32_t kBenchPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kBenchQueryData = KyHash::Compute("PickupItemData.QueryData");
constexpr int kBenchPickups = 200;

class BenchEmptyComponent : public KyComponentBase
{
public:
    BenchEmptyComponent() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "BenchEmptyComponent"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() == kBenchPostTick)
            return kMsgResultHandled;
        if (message.GetId() == kBenchQueryData)
        {
            // A loot pickup's answer: its item data into the asker's record.
            if (KyPickupItemData* out = message.GetArgument<KyPickupItemData*>())
                *out = KyPickupItemData();
            return kMsgResultHandled;
        }
        return KyComponentBase::HandleMessage(message);
    }
};

// Entities of one component each (kBenchPickups unless told), subscribed to
// "PostTick" in a fresh entity table; their handles.
template <class Make>
std::vector<KyEntityHandle> BuildSubscribers(Make make, int count = kBenchPickups)
{
    KyEntityMgr::DestroyInstance();
    KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
    std::vector<KyEntityHandle> handles;
    for (int i = 0; i < count; ++i)
    {
        auto* entity = new KyEntity();
        entity->AddComponent(make(i));
        entity->InitializeComponents();
        KyEntityMgr::GetInstance()->SubscribeToMsg(entity->GetHandle(), kBenchPostTick);
        handles.push_back(entity->GetHandle());
    }
    return handles;
}

// The end-of-frame message to its subscribers, as the game sends it.
void BroadcastPostTick()
{
    KyEntityMessage tick(kBenchPostTick);
    tick.SetArgument(1.0f / 60.0f);
    tick.SetResult(false);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(tick);
    benchmark::DoNotOptimize(tick);
}

// Records the reference's time, or reports the ratio to it; items per iteration.
void FinishRun(benchmark::State& state, const char* reference, bool record, const KyBenchRatio::LoopClock& clock,
               int items)
{
    if (record)
        KyBenchRatio::RecordReference(reference, state, clock);
    else
        KyBenchRatio::ReportRatio(reference, state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * items);
}

void RunPostTick(benchmark::State& state, const char* reference, bool record)
{
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        BroadcastPostTick();
    FinishRun(state, reference, record, clock, kBenchPickups);
}

// Reference: the end-of-frame message to components that only answer it.
void BM_PostTickToEmptyComponents(benchmark::State& state)
{
    BuildSubscribers([](int) { return new BenchEmptyComponent(); });
    RunPostTick(state, "posttick", true);
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_PostTickToEmptyComponents);

// The level's waiting coins and loot pickups at the end of every frame.
void BM_PostTickToWaitingPickups(benchmark::State& state)
{
    BuildSubscribers([](int i) -> KyComponentBase* {
        if (i % 2 == 0)
            return new KyCoinPickupItemComponent();
        return new KyPickupItemComponent();
    });
    RunPostTick(state, "posttick", false);
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_PostTickToWaitingPickups);

// A bonus level's reward kids at the end of every frame, each sending its
// compass entry (the full-screen reminder for every fourth).
void BM_PostTickToRewardKidsWithCompass(benchmark::State& state)
{
    tinyxml2::XMLDocument compass;
    compass.Parse("<rewarddispenser><usecompass>true</usecompass></rewarddispenser>");
    tinyxml2::XMLDocument reminder;
    reminder.Parse("<rewarddispenser><usereminder>true</usereminder></rewarddispenser>");
    BuildSubscribers([&](int i) -> KyComponentBase* {
        auto* kid = new KyRewardDispenserComponent();
        kid->ReadXml((i % 4 == 0 ? reminder : compass).RootElement());
        return kid;
    });
    RunPostTick(state, "posttick", false);
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_PostTickToRewardKidsWithCompass);

// A table with every section filled, for the drop event of a kill.
void InstallFullTable(KyGameDesignData& design)
{
    KyDropRateData table;
    table.event = 0;
    table.eventId = 77;
    table.additionalHearts = {50.0f, 25.0f};
    table.additionalSpecialLoot = {{1, 10.0f}, {2, 5.0f}};
    table.additionalCoinsChance = 50.0f;
    table.additionalCoinsGenerator = {1, 5, 0.0f, 0.0f};
    table.additionalJuiceChance = 50.0f;
    table.juiceCountMin = 1;
    table.juiceCountMax = 3;
    table.additionalMothershipCoinsChance = 50.0f;
    table.mothershipCoinsCountMin = 1;
    table.mothershipCoinsCountMax = 2;
    table.chances = {60.0f, 40.0f, 20.0f};
    table.lootWeight = 3.0f;
    table.specialLootWeight = 1.0f;
    table.powerupWeight = 1.0f;
    table.heartWeight = 2.0f;
    table.coinWeight = 4.0f;
    table.coinGeneratorWeight = 1.0f;
    table.coinGenerator = {10, 20, 1.0f, 2.0f};
    design.GetDropRateDataManager()->AddDropRateData(table);
}

// Reference: one bare roll of the same table.
void BM_OneRollOfTheTable(benchmark::State& state)
{
    KyGameDesignData design;
    KyGameDesignData::SetInstance(&design);
    InstallFullTable(design);
    int32_t counter = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        counter = 0;
        benchmark::DoNotOptimize(KyDropRateUtils::ChooseDropType(0, counter, 1.0f, KyDropRateUtils::tDropRateOverrides{},
                                                                 *KyRandNumManager::GetInstance()));
    }
    KyBenchRatio::RecordReference("roll", state, clock);
    KyGameDesignData::SetInstance(nullptr);
}
BENCHMARK(BM_OneRollOfTheTable);

// Every section of the table decided for one death, on a machine that does
// not host (so the decisions are measured, not the entity creation).
void BM_DropProcedureOfOneDeath(benchmark::State& state)
{
    KyGameDesignData design;
    KyGameDesignData::SetInstance(&design);
    InstallFullTable(design);
    KyEntityMgr::GetInstance()->InitializeEntityTable(1024);
    KyEntityCreatorComponent creator;
    KyEntityCreatorComponent::Geometry flat;
    flat.ground = [](void*, float) { return 10.0f; };
    creator.SetGeometry(flat);
    auto* enemy = new KyEntity();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        creator.CreateDropsForEvent(0, 1.0f, true, enemy->GetHandle());
    KyBenchRatio::ReportRatio("roll", state, clock);
    KyEntityMgr::DestroyInstance();
    KyGameDesignData::SetInstance(nullptr);
}
BENCHMARK(BM_DropProcedureOfOneDeath);

// Rough ground: every probe a unit from the last, so the search never succeeds.
bool BenchRoughRay(void*, float x, float, float, uint16_t, float, KyEntityCreatorComponent::RayHit& hit)
{
    hit.x = x;
    hit.y = std::fmod(x, 5.0f) < 2.5f ? 0.0f : 1.0f;
    return true;
}

// Reference: the 100 probes alone.
void BM_HundredProbesAlone(benchmark::State& state)
{
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyEntityCreatorComponent::RayHit hit;
        float x = 10.0f;
        for (int i = 0; i < KyEntityCreatorComponent::kFlatSurfaceRays; ++i, x += 2.5f)
            BenchRoughRay(nullptr, x, -64.0f, 64.0f, 1, -1.0f, hit);
        benchmark::DoNotOptimize(hit);
    }
    KyBenchRatio::RecordReference("probes", state, clock);
}
BENCHMARK(BM_HundredProbesAlone);

void BM_FindFlatSurfaceHundredRays(benchmark::State& state)
{
    KyEntityCreatorComponent::Geometry rough;
    rough.ray = &BenchRoughRay;
    const KyLevelRange range{0.0f, 1000.0f, 1000.0f, -10.0f, 10.0f};
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        Math::KyVector2 out;
        benchmark::DoNotOptimize(
            KyEntityCreatorComponent::FindFlatSurface(rough, range, 0.0f, 1.25f, 10.0f, 1, -1.0f, false, out));
    }
    KyBenchRatio::ReportRatio("probes", state, clock);
}
BENCHMARK(BM_FindFlatSurfaceHundredRays);

// --- the players' side of a frame of pickups ----------------------------------------

constexpr uint32_t kBenchInformItem = KyHash::Compute("InformPickupItem");
constexpr int kBenchPlayers = 4;
constexpr int kBenchItemsPerPlayer = 8;

// Four takers of one component each and one loot pickup.
template <class Make>
KyEntityHandle BuildTakers(std::vector<KyEntityHandle>& takers, Make make)
{
    takers = BuildSubscribers(make, kBenchPlayers);
    auto* loot = new KyEntity();
    loot->AddComponent(new BenchEmptyComponent());  // answers the item data query
    loot->InitializeComponents();
    return loot->GetHandle();
}

void RunPickupFrame(benchmark::State& state, const std::vector<KyEntityHandle>& takers, const KyEntityHandle& loot,
                    bool record)
{
    Math::KyVector3 at(1.0f, 2.0f, 0.0f);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (const KyEntityHandle& taker : takers)
            for (int i = 0; i < kBenchItemsPerPlayer; ++i)
            {
                KyEntityMessage inform(kBenchInformItem);
                inform.SetArgument(loot);
                inform.SetResult(&at);
                KyEntityMgr::GetInstance()->SendMsg(taker, inform);
            }
        BroadcastPostTick();
    }
    FinishRun(state, "pickupframe", record, clock, kBenchPlayers * kBenchItemsPerPlayer);
}

// Reference: the frame's messages to components that only answer them.
void BM_PickupFrameToEmptyComponents(benchmark::State& state)
{
    std::vector<KyEntityHandle> takers;
    const KyEntityHandle loot = BuildTakers(takers, [](int) { return new BenchEmptyComponent(); });
    RunPickupFrame(state, takers, loot, true);
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_PickupFrameToEmptyComponents);

// Four players take eight loot pickups each (effect, report, queue) and the
// post tick hands the queues on.
void BM_PickupFrameOfFourPlayers(benchmark::State& state)
{
    std::vector<KyEntityHandle> takers;
    const KyEntityHandle loot = BuildTakers(takers, [](int i) {
        auto* control = new KyPlayerControlComponent();
        control->SetPlayerIndex(i);
        control->SetPreviewCharacter(true);  // no player registry entry
        return control;
    });
    RunPickupFrame(state, takers, loot, false);
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_PickupFrameOfFourPlayers);
}  // namespace
