// A wave of FBI agents per tick: each agent's AI decides (target, spot,
// walk or wait), its state machine runs the state on top of its stack, and
// the decisions are encoded as component updates for the other peers (into a
// channel that keeps them). Beside it the reference: the same per-agent
// arithmetic over a flat array (distance to a spot, a move code, a two-byte
// record appended to a buffer) without messages, components or a state stack.
//
// And the walkers' ledge probe on a level of 60 agents standing on a ground
// of edges with a few gaps, among 400 shots in flight: the probe beside each
// agent's body (the ground it touches cast first) beside the reference, the
// same probe over the world's whole tree, with the same answers.
//
// And two lookups the agents' states make many times a tick, each beside the
// way it was made before: a state that waits for its animation's end stops
// the drawing on its last frame and asks whether it stopped (one look at the
// drawing beside the two queries), and the states reach their entity's
// collision and stats (a kept component beside the entity's type lookup).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyPhysicsManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/actors/KyGameEntityUtils_lists.h"
#include "game/actors/KyKeptComponent.h"
#include "game/actors/fbi/KyFbiAiComponent.h"
#include "game/actors/fbi/KyFbiStateMachineComponent.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "bench/KyBenchGamePhysics.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/components/KyGraphicComponent.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
constexpr float kDt = 1.0f / 60.0f;
constexpr uint32_t kMsgFindTargets = KyHash::Compute("FindFbiTargetEntities");
constexpr uint32_t kMsgIsAlive = KyHash::Compute("HealthIsAlive");

// The player the agents fight: a target candidate that lives.
class TargetAnswer : public KyComponentBase
{
public:
    TargetAnswer() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "benchtarget"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() == kMsgFindTargets)
        {
            if (auto* list = message.GetArgument<KyFbiTargetCandidateList*>())
                list->push_back({m_owner, 1});
            return kMsgResultHandled;
        }
        return message.GetId() == kMsgIsAlive ? kMsgResultHandled : KyComponentBase::HandleMessage(message);
    }
};

// Keeps what the agents send, as a session's channel would queue it.
class KeepingChannel final : public KyComponentNetChannel
{
public:
    bool Send(const KyEntity&, uint8_t, const uint8_t* data, size_t size) override
    {
        m_bytes.insert(m_bytes.end(), data, data + size);
        return true;
    }
    uint32_t GetPlaybackFrame() const override { return 0; }
    uint32_t Fetch(const KyEntityHandle&, uint32_t, uint32_t, uint8_t, KyComponentNetEvent*, uint32_t) const override
    {
        return 0;
    }
    std::vector<uint8_t> m_bytes;
};

struct WaveFixture
{
    explicit WaveFixture(int n)
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(1024);
        KyComponentNetChannel::SetOverride(&channel);
        player = new KyEntity();
        player->SetPosition(0.0f, 0.0f);
        player->AddComponent(new TargetAnswer());
        KyEntityMgr::GetInstance()->SubscribeToMsg(player->GetHandle(), kMsgFindTargets);
        for (int i = 0; i < n; ++i)
        {
            auto* agent = new KyEntity();
            agent->SetPosition(-30.0f + 1.2f * float(i), 0.0f);
            auto* machine = new KyFbiStateMachineComponent();
            machine->SetSerial(1);
            auto* ai = new KyFbiAiComponent();
            agent->AddComponent(machine);
            agent->AddComponent(ai);
            agent->AddComponent(new TargetAnswer());  // the agents live too
            agent->InitializeComponents();
            agents.push_back({agent, machine, ai});
        }
    }
    ~WaveFixture()
    {
        KyComponentNetChannel::SetOverride(nullptr);
        KyEntityMgr::DestroyInstance();
    }
    struct Agent
    {
        KyEntity* entity;
        KyFbiStateMachineComponent* machine;
        KyFbiAiComponent* ai;
    };
    KeepingChannel channel;
    KyEntity* player = nullptr;
    std::vector<Agent> agents;
};

void BM_PlainAgentWave(benchmark::State& state)
{
    const int n = int(state.range(0));
    struct Plain
    {
        float x, spot;
        int32_t move, lastSent;
    };
    std::vector<Plain> wave;
    for (int i = 0; i < n; ++i)
        wave.push_back({-30.0f + 1.2f * float(i), 0.0f, 0, -1});
    std::vector<uint8_t> out;
    float target = 0.0f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        out.clear();
        target += 0.01f;
        for (Plain& agent : wave)
        {
            if (std::fabs(target - agent.spot) >= 14.0f || agent.spot == 0.0f)
                agent.spot = target + (agent.x > target ? 8.0f : -8.0f);
            const float d = agent.spot - agent.x;
            agent.move = std::fabs(d) <= 0.25f ? 0 : d < 0.0f ? 1 : 2;
            if (agent.move != agent.lastSent)
            {
                out.push_back(0);
                out.push_back(uint8_t(agent.move));
                agent.lastSent = agent.move;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    KyBenchRatio::RecordReference("wave" + std::to_string(n), state, clock);
}
BENCHMARK(BM_PlainAgentWave)->Arg(50);

void BM_FbiAgentWave(benchmark::State& state)
{
    const int n = int(state.range(0));
    WaveFixture wave(n);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        wave.channel.m_bytes.clear();
        for (WaveFixture::Agent& agent : wave.agents)
        {
            agent.ai->Tick(kDt);
            agent.machine->Tick(kDt);
        }
        benchmark::DoNotOptimize(wave.channel.m_bytes.data());
    }
    KyBenchRatio::ReportRatio("wave" + std::to_string(n), state, clock);
    state.counters["agents"] = double(n);
}
BENCHMARK(BM_FbiAgentWave)->Arg(50);
// A level's ground of edges (terrain) with a 5-unit gap after every seven,
// 60 agents' bodies standing on it (or over a gap)
// (the ground's contacts made by a step) and 400 shots in the air among and
// above them.
struct LedgeField
{
    static constexpr int kAgents = 60;
    static constexpr int kShots = 400;
    static constexpr uint16_t kGround = 0x1 | 0x2 | 0x4;
    static constexpr float kGroundY = 20.0f;

    LedgeField()
    {
        KyBenchGamePhysics::Start(physics, Math::KyVector2(0.0f, 28.0f));
        b2Body* ground = physics.GetTerrainBody();
        for (int i = 0; i < 40; ++i)
        {
            if (i % 8 == 7)
                continue;  // a gap: the agents beside it stand at a ledge
            KyPhysicsShapeDefinition edge;
            edge.m_type = kPhysicsShapeEdge;
            edge.m_offset = Math::KyVector2(float(i) * 5.0f - 100.0f, kGroundY);
            edge.m_extents = Math::KyVector2(float(i + 1) * 5.0f - 100.0f, kGroundY);
            edge.m_categoryBits = 0x1;
            physics.AddFixtureByDefinition(edge, ground);
        }
        for (int i = 0; i < kAgents; ++i)
        {
            KyPhysicsBodyDefinition def;
            def.m_position = Math::KyVector2(float(i) * 3.1f - 93.0f, kGroundY - 0.5f);
            def.m_flags = KyPhysicsBodyDefinition::kFlagActive | KyPhysicsBodyDefinition::kFlagDynamic |
                          KyPhysicsBodyDefinition::kFlagFixedRotation;
            KyPhysicsShapeDefinition circle;
            circle.m_type = kPhysicsShapeCircle;
            circle.m_extents = Math::KyVector2(0.5f, 0.0f);
            circle.m_categoryBits = 0x80;
            circle.m_maskBits = 0x7;
            b2Body* body = physics.CreateBody(def);
            physics.AddFixtureByDefinition(circle, body);
            agents.push_back({body, def.m_position});
        }
        for (int i = 0; i < kShots; ++i)
        {
            KyPhysicsBodyDefinition def;
            def.m_position = Math::KyVector2(float(i % 100) * 1.9f - 95.0f, kGroundY - 0.6f - float(i / 100) * 0.9f);
            def.m_flags = KyPhysicsBodyDefinition::kFlagActive | KyPhysicsBodyDefinition::kFlagDynamic |
                          KyPhysicsBodyDefinition::kFlagBullet;
            def.m_gravityScale = 0.0f;
            KyPhysicsShapeDefinition shot;
            shot.m_type = kPhysicsShapeCircle;
            shot.m_flags = KyPhysicsShapeDefinition::kFlagSensor;
            shot.m_extents = Math::KyVector2(0.15f, 0.0f);
            shot.m_categoryBits = 0x4000;
            shot.m_maskBits = 0x0100;
            physics.AddFixtureByDefinition(shot, physics.CreateBody(def));
        }
        physics.Step(kDt, 8, 3);
        physics.FinishSteps();
    }
    ~LedgeField()
    {
        KyBenchGamePhysics::Stop(physics);
        KyEntityMgr::DestroyInstance();
    }
    // Each agent's probe ahead of it (right for even agents, left for odd),
    // as the agents' AI casts it; the count of agents with ground ahead.
    template <class Probe>
    int ProbeAll(Probe&& probe) const
    {
        int found = 0;
        for (size_t i = 0; i < agents.size(); ++i)
        {
            const Math::KyVector2& at = agents[i].at;
            const float side = i % 2 == 0 ? 0.1f : -0.1f;
            found += probe(agents[i].body, Math::KyVector2(at.x + side, at.y - 0.1f),
                           Math::KyVector2(at.x + side, at.y + 0.9f))
                         ? 1
                         : 0;
        }
        return found;
    }
    struct Agent
    {
        b2Body* body;
        Math::KyVector2 at;
    };
    KyPhysicsManager physics;
    std::vector<Agent> agents;
};

void BM_LedgeProbeOverTheWorld(benchmark::State& state)
{
    LedgeField field;
    int found = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        found = field.ProbeAll([](b2Body*, const Math::KyVector2& from, const Math::KyVector2& to) {
            return KyStateMachineUtils::ProbeSurface(from, to, LedgeField::kGround, true, KyEntityHandle());
        });
        benchmark::DoNotOptimize(found);
    }
    KyBenchRatio::RecordReference("ledge", state, clock);
    state.counters["ground_ahead"] = double(found);
}
BENCHMARK(BM_LedgeProbeOverTheWorld);

void BM_LedgeProbeBesideTheBody(benchmark::State& state)
{
    LedgeField field;
    int found = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        found = field.ProbeAll([](b2Body* body, const Math::KyVector2& from, const Math::KyVector2& to) {
            return KyStateMachineUtils::ProbeSurfaceBeside(body, from, to, LedgeField::kGround, true,
                                                           KyEntityHandle());
        });
        benchmark::DoNotOptimize(found);
    }
    KyBenchRatio::ReportRatio("ledge", state, clock);
    state.counters["ground_ahead"] = double(found);
}
BENCHMARK(BM_LedgeProbeBesideTheBody);
// Sixty agents drawn as a root clip holding "guy" (30 frames), half of them
// playing toward its end, half stopped on it; each has its stats beside.
struct DrawnAgents
{
    DrawnAgents()
    {
        KyEntityMgr::DestroyInstance();
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        clips.Init();
        clips.Sprite(501, 30);
        clips.Sprite(502, 1, {{501, "guy"}});
        clips.Export("benchagent", 502);
        for (int i = 0; i < 60; ++i)
        {
            auto* entity = new KyEntity();
            auto* graphic = new KyGraphicComponent();
            graphic->SetGraphicName("benchagent");
            entity->AddComponent(new KyMovementStatsComponent());
            entity->AddComponent(graphic);
            graphic->CreateGraphic();
            KyMovieClipRef guy;
            if (KyGameEntityUtils::GetEntityMovieClip(guy, entity->GetHandle()))
            {
                guy.GotoFrame(uint16_t(i % 2 == 0 ? 12 : 30), false);
                if (i % 2 == 0)
                    guy.Play();
            }
            agents.push_back(entity->GetHandle());
            entities.push_back(entity);
        }
    }
    ~DrawnAgents()
    {
        for (KyEntity* entity : entities)
            entity->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
        clips.Shutdown();
    }
    // The look at each agent (by its index), timed as the reference or beside it.
    template <class Look>
    void Run(benchmark::State& state, const char* pair, bool reference, const Look& look)
    {
        int answered = 0;
        KyBenchRatio::LoopClock clock;
        for (auto _ : state)
        {
            answered = 0;
            for (size_t i = 0; i < agents.size(); ++i)
                answered += look(i) ? 1 : 0;
            benchmark::DoNotOptimize(answered);
        }
        if (reference)
            KyBenchRatio::RecordReference(pair, state, clock);
        else
            KyBenchRatio::ReportRatio(pair, state, clock);
        state.counters["answered"] = double(answered);
    }
    KyClipTestBuilder clips;
    std::vector<KyEntityHandle> agents;
    std::vector<KyEntity*> entities;
};

// The reference: the end stop, then whether the drawing plays, each query
// finding the graphic component and its "guy" again.
void BM_AnimationEndTwoLooks(benchmark::State& state)
{
    DrawnAgents drawn;
    drawn.Run(state, "animend", true, [&](size_t i) {
        const KyEntityHandle& agent = drawn.agents[i];
        KyGameEntityUtils::IsEntityAnimationAtEnd(agent);
        const KyEntity* entity = agent.IsValid() ? agent.Get() : nullptr;
        return entity == nullptr || entity->GetComponent<KyGraphicComponent>() == nullptr ||
               KyGameEntityUtils::IsEntityAnimationStopped(agent);
    });
}
BENCHMARK(BM_AnimationEndTwoLooks);

void BM_AnimationEndOneLook(benchmark::State& state)
{
    DrawnAgents drawn;
    drawn.Run(state, "animend", false, [&](size_t i) {
        const KyEntityHandle& agent = drawn.agents[i];
        bool shown = false;
        const bool halted = KyGameEntityUtils::StopEntityAnimationAtEnd(agent, &shown);
        return halted || !shown || !agent.IsValid() || agent.Get() == nullptr;
    });
}
BENCHMARK(BM_AnimationEndOneLook);

// The reference: the stats and the graphic by the entity's type lookup,
// twice an agent (a state's tick and its moves).
void BM_SiblingsByTypeLookup(benchmark::State& state)
{
    DrawnAgents drawn;
    drawn.Run(state, "siblings", true, [&](size_t i) {
        const KyEntity* entity = drawn.entities[i];
        bool all = true;
        for (int twice = 0; twice < 2; ++twice)
            all = all && entity->GetComponent<KyMovementStatsComponent>() != nullptr &&
                  entity->GetComponent<KyGraphicComponent>() != nullptr;
        return all;
    });
}
BENCHMARK(BM_SiblingsByTypeLookup);

void BM_KeptSiblings(benchmark::State& state)
{
    DrawnAgents drawn;
    struct Kept
    {
        KyKeptComponent<KyMovementStatsComponent> stats;
        KyKeptComponent<KyGraphicComponent> graphic;
    };
    std::vector<Kept> kept(drawn.entities.size());
    drawn.Run(state, "siblings", false, [&](size_t i) {
        const KyEntity* entity = drawn.entities[i];
        bool all = true;
        for (int twice = 0; twice < 2; ++twice)
            all = all && kept[i].stats.Get(entity) != nullptr && kept[i].graphic.Get(entity) != nullptr;
        return all;
    });
}
BENCHMARK(BM_KeptSiblings);
}  // namespace
