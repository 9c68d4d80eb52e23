// 20 fly bots hovering over a ground, one fly tick each per iteration: the
// steering with its 100-unit downward ground probe (the bot's own body left
// out) and the knock, beside the bare reference of the same 20 downward rays
// cast from the same points with no bot around them. And the questions the
// game asks a bot (its carrier, whether it may be flipped, whether it stands,
// its health, its name and its objective), one to each of 20 bots of seven
// components per iteration, by the entity's table of the components each id
// reaches beside the walk over every component it replaces (vs_reference:
// the walk's time over the table's).
#include <benchmark/benchmark.h>

#include <iterator>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "engine/physics/KyPhysicsManager.h"
#include "game/actors/robots/KyFlyBotStateMachineComponent.h"
#include "game/flow/KyGameComponentUtils.h"
#include "bench/KyBenchEntityWorld.h"  // after the physics headers it uses

namespace
{
constexpr int kBots = 20;
constexpr float kStep = 1.0f / 60.0f;

float BotX(int i) { return float(i) * 3.0f; }

struct FlyBotWorld : KyBenchEntityWorld
{
    FlyBotWorld()
    {
        KyBenchGamePhysics::SetSurfaceAngles();
        KyEntityMgr::GetInstance()->InitializeEntityTable(kBots + 64);
        KyBenchGamePhysics::Start(physics, Math::KyVector2(0.0f, 28.0f), 1);
        KyGameComponentUtils::RegisterComponentTypes();
        Build("<collision serial='1'><body/><shapes><shape><category>platform</category><type>box</type>"
              "<halfextent><x>100</x><y>0.5</y></halfextent></shape></shapes></collision>",
              30.0f, 0.5f);
        for (int i = 0; i < kBots; ++i)
        {
            KyEntity* bot = Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation>"
                                  "</body><shapes><shape><primary>true</primary><category>enemycollide</category>"
                                  "<type>circle</type><radius>0.4</radius></shape></shapes></collision>"
                                  "<movementstats serial='2'><airspeed>3</airspeed><airrisingspeed>2.5</airrisingspeed>"
                                  "</movementstats><flybotstatemachine serial='3'><altitudeextrememin>3"
                                  "</altitudeextrememin><hoveramount>0.3</hoveramount></flybotstatemachine>"
                                  "<health serial='4'/><enemycommon serial='5'/><flybotai serial='6'/>"
                                  "<statuseffectcontainer serial='7'/>",
                                  BotX(i), -4.0f);
            auto* machine = bot->GetComponent<KyFlyBotStateMachineComponent>();
            machine->Tick(kStep);  // spawn -> fly
            machine->SetDestination(Math::KyVector2(BotX(i) + 1.0f, -5.0f));
            bots.push_back(machine);
        }
    }

    std::vector<KyFlyBotStateMachineComponent*> bots;
};

struct NearestHit
{
    bool OnHit(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal, float fraction)
    {
        (void)fixture;
        (void)normal;
        (void)fraction;
        if (point.y < y)
            y = point.y;
        return true;
    }
    float y = 1e6f;
};

void BM_Bare20DownwardRays(benchmark::State& state)
{
    FlyBotWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (int i = 0; i < kBots; ++i)
        {
            NearestHit hit;
            KyCollisionQueryRayCast ray;
            ray.m_callback.Set<&NearestHit::OnHit>(&hit);
            ray.RunQuery(Math::KyVector2(BotX(i), -4.0f), Math::KyVector2(BotX(i), 96.0f));
            benchmark::DoNotOptimize(hit.y);
        }
    KyBenchRatio::RecordReference("20 downward rays", state, clock);
    state.SetItemsProcessed(state.iterations() * kBots);
}
BENCHMARK(BM_Bare20DownwardRays);

void BM_FlyTick20Bots(benchmark::State& state)
{
    FlyBotWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (KyFlyBotStateMachineComponent* bot : world.bots)
            bot->Tick(kStep);
    KyBenchRatio::ReportRatio("20 downward rays", state, clock);
    state.SetItemsProcessed(state.iterations() * kBots);
}
BENCHMARK(BM_FlyTick20Bots);

// What the game's other parts ask a bot many times a frame, each id acted on
// by one of its components.
const uint32_t kBotQuestions[] = {KyHash::Compute("QueryCarryingEntity"), KyHash::Compute("AllowFlip"),
                                  KyHash::Compute("RequestIsOnGround"),   KyHash::Compute("DamageQueryHealth"),
                                  KyHash::Compute("GetEnemyName"),        KyHash::Compute("IsEnemyObjectiveRelated")};

template <bool kByTable>
void AskBots(benchmark::State& state)
{
    FlyBotWorld world;
    std::vector<KyEntity*> entities;
    for (KyFlyBotStateMachineComponent* bot : world.bots)
        entities.push_back(bot->GetEntity());
    KyBenchRatio::LoopClock clock;
    size_t turn = 0;
    for (auto _ : state)
        for (KyEntity* entity : entities)
        {
            KyEntityMessage message(kBotQuestions[turn++ % std::size(kBotQuestions)]);
            benchmark::DoNotOptimize(kByTable ? entity->DispatchToComponents(message)
                                              : entity->DispatchToEveryComponent(message));
        }
    if (kByTable)
        KyBenchRatio::ReportRatio("bot questions", state, clock);
    else
        KyBenchRatio::RecordReference("bot questions", state, clock);
    state.SetItemsProcessed(state.iterations() * int64_t(entities.size()));
}

// The reference: every component is offered every question.
void BM_BotQuestionsToEveryComponent(benchmark::State& state)
{
    AskBots<false>(state);
}
BENCHMARK(BM_BotQuestionsToEveryComponent);

void BM_BotQuestionsByTable(benchmark::State& state)
{
    AskBots<true>(state);
}
BENCHMARK(BM_BotQuestionsByTable);
}  // namespace
