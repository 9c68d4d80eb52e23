// A turbine's frame: one active zone's "PostTick" reaching 200 characters
// that carry a turbine target (each asks whether it is alive and underground,
// evaluates the pull at its distance and hands its collision a move), beside
// a plain loop that evaluates the same pull for 200 positions into an array.
#include <benchmark/benchmark.h>

#include <tinyxml2.h>

#include <cmath>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/level/KyTurbineComponents.h"

namespace
{
constexpr int32_t kTargets = 200;

// Answers "HealthIsAlive" as a living character's health does.
class BenchAlive : public KyComponentBase
{
public:
    BenchAlive() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "benchalive"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        static const uint32_t kAlive = KyHash::Compute("HealthIsAlive");
        // The return code alone is the answer: nothing is written into the message, and any other
        // id is reported as not handled.
        return message.GetId() == kAlive ? kMsgResultHandled : kMsgResultNotHandled;
    }
};

// Shared by both benchmarks, so the plain loop and the zone evaluate the same ranges, powers and
// times.
const char* const kBenchTuning =
    "<turbinezone><innerrange>1</innerrange><innerpower>10</innerpower><innertime>1</innertime>"
    "<outerrange>12</outerrange><outerpower>2</outerpower><outertime>0.5</outertime></turbinezone>";

// A grid of 20 columns and 10 rows, 0.5 apart, with x from -5 to 4.5 and y from 0 to 4.5. For i =
// 47 the column is 7 and the row 2 (integer division), giving (-1.5, 1.0). The farthest point is
// about 6.7 from the origin, within the outer range of 12, and i = 10 lands exactly on the origin.
Math::KyVector2 BenchPosition(int32_t i) { return Math::KyVector2(float(i % 20) * 0.5f - 5.0f, float(i / 20) * 0.5f); }

struct BenchTurbine
{
    BenchTurbine()
    {
        // Room for the 200 targets plus 16 more, one of which the zone takes.
        KyEntityMgr::GetInstance()->InitializeEntityTable(uint32_t(kTargets) + 16);
        zone = new KyEntity();
        auto* component = new KyTurbineZoneComponent();
        zone->AddComponent(component);
        zone->InitializeComponents();
        tinyxml2::XMLDocument document;
        document.Parse(kBenchTuning);
        component->ReadXml(document.RootElement());
        KyEntityMessage activate(0);
        KyTurbineZoneMessage::MakeActivate(activate, true);
        // The zone is switched on through its entity's message path, once its component is
        // initialized and its tuning read.
        zone->HandleMessage(activate);
        for (int32_t i = 0; i < kTargets; ++i)
        {
            auto* entity = new KyEntity();
            const Math::KyVector2 at = BenchPosition(i);
            entity->SetPosition(at.x, at.y);
            entity->AddComponent(new BenchAlive());
            entity->AddComponent(new KyTurbineTargetComponent());
            entity->InitializeComponents();
            targets.push_back(entity);
        }
    }
    // The order matters: the entities are destroyed first, then the pending ones are released
    // through the manager, and the manager itself goes last because the step before still needs
    // it.
    ~BenchTurbine()
    {
        zone->Destroy();
        for (KyEntity* entity : targets)
            entity->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
    }
    KyEntity* zone = nullptr;
    std::vector<KyEntity*> targets;
};

// The reference: the pull of every position evaluated straight into an array.
void BM_TurbinePullPlainLoop(benchmark::State& state)
{
    tinyxml2::XMLDocument document;
    document.Parse(kBenchTuning);
    KyTurbineZoneTuning tuning;
    tuning.ReadXml(document.RootElement());
    std::vector<Math::KyVector2> positions;
    for (int32_t i = 0; i < kTargets; ++i)
        positions.push_back(BenchPosition(i));
    // Five floats for each position, 1000 in all: direction x and y, power, power divided by time,
    // and a constant 1. Allocated once, outside the timed loop.
    std::vector<float> moves(size_t(kTargets) * 5);
    const Math::KyVector2 centre(0.0f, 0.0f);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (size_t i = 0; i < positions.size(); ++i)
        {
            // Points from the position towards the centre, so the move is a pull.
            Math::KyVector2 o(centre.x - positions[i].x, centre.y - positions[i].y);
            const float u = o.Length();
            float power = 0.0f;
            float time = 1.0f;
            // Position 10 coincides with the centre, where dividing by a zero length would give
            // NaN; its direction stays (0, 0).
            if (u > 0.0f)
                o = Math::KyVector2(o.x / u, o.y / u);
            // When the tuning yields no pull, the slot is left as it was.
            if (!tuning.Evaluate(u, power, time))
                continue;
            float* move = &moves[i * 5];
            move[0] = o.x;
            move[1] = o.y;
            move[2] = power;
            move[3] = power / time;
            move[4] = 1.0f;
        }
        // Exposing the array and clobbering memory makes the compiler carry out the stores in
        // every iteration.
        benchmark::DoNotOptimize(moves.data());
        benchmark::ClobberMemory();
    }
    // The zone benchmark reports against this same key. Benchmarks run in the order they are
    // registered, so this one has to stay first.
    KyBenchRatio::RecordReference("turbine_plain", state, clock);
}
BENCHMARK(BM_TurbinePullPlainLoop);

// One zone "PostTick" pulling 200 targets through the messages.
void BM_TurbineZonePostTick200Targets(benchmark::State& state)
{
    BenchTurbine world;
    KyEntityMessage tick(KyHash::Compute("PostTick"));
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // One message object serves every iteration, so its argument and result are set again
        // before each send, and nothing a handler wrote carries over into the next frame.
        tick.SetArgument(1.0f / 60.0f);
        tick.SetResult(false);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(tick);
    }
    KyBenchRatio::ReportRatio("turbine_plain", state, clock);
}
BENCHMARK(BM_TurbineZonePostTick200Targets);
}  // namespace
