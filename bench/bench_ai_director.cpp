// The AI director's per-frame coordination of walking enemies and the enemies'
// jump landing prediction, each beside a plain reference: the same slowing
// rule over a flat array without messages or entity look-ups, and the same 179
// arc segments cast straight into the Box2D world.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "engine/physics/KyPhysicsManager.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/actors/KyEnemyCommonComponent.h"
#include "game/data/KyAiDirectorSettings.h"

namespace
{
constexpr uint32_t kMsgNotifyOfAiMoving = KyHash::Compute("NotifyOfAiMoving");
constexpr uint32_t kMsgIsWalking = KyHash::Compute("IsWalking");

// Answers "IsWalking" as a walking enemy does.
class WalkingAnswer : public KyComponentBase
{
public:
    WalkingAnswer() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "benchwalking"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        return message.GetId() == kMsgIsWalking ? kMsgResultHandled : KyComponentBase::HandleMessage(message);
    }
};

// n walking enemies of one category in a column 0.5 apart, all moving right.
struct WalkersFixture
{
    explicit WalkersFixture(int n)
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(1024);
        KyAiEnemyCategory grunt;
        grunt.name = "grunt";
        settings.categories = {grunt};
        utility = new KyEntity();
        director = new KyAiDirectorComponent();
        director->SetSettings(&settings);
        utility->AddComponent(director);
        director->PostInitialize();
        for (int i = 0; i < n; ++i)
        {
            auto* enemy = new KyEntity();
            enemy->SetPosition(0.5f * float(i), 0.0f);
            enemy->AddComponent(new WalkingAnswer());
            handles.push_back(enemy->GetHandle());
            director->RegisterActiveEnemy(KyHash::Compute("grunt"), enemy->GetHandle());
        }
    }
    ~WalkersFixture() { KyEntityMgr::DestroyInstance(); }

    KyAiDirectorSettings settings;
    KyEntity* utility = nullptr;
    KyAiDirectorComponent* director = nullptr;
    std::vector<KyEntityHandle> handles;
};

// The same rule over plain records.
struct PlainWalker
{
    float x;
    float speed;
    uint32_t category;
    bool walking;
};

void BM_PlainSlowingRule(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<PlainWalker> walkers;
    for (int i = 0; i < n; ++i)
        walkers.push_back({0.5f * float(i), 0.0f, 1u, true});
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (PlainWalker& self : walkers)
        {
            float v = 4.0f - 0.01f * self.x;
            for (const PlainWalker& other : walkers)
            {
                if (&other == &self || other.category != self.category || other.speed == 0.0f || !other.walking)
                    continue;
                const float dx = other.x - self.x;
                if (other.speed < 0.0f || dx * dx > 1.0f)
                    continue;
                if (dx > 0.0f && v >= other.speed)
                    v = 0.65f * other.speed;
            }
            self.speed = v;
        }
        benchmark::ClobberMemory();
    }
    KyBenchRatio::RecordReference("walkers" + std::to_string(n), state, clock);
}
BENCHMARK(BM_PlainSlowingRule)->Arg(16)->Arg(32)->Arg(64);

void BM_NotifyOfAiMoving(benchmark::State& state)
{
    const int n = int(state.range(0));
    WalkersFixture fixture(n);
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (KyEntityHandle& handle : fixture.handles)
        {
            KyEntityMessage moving(kMsgNotifyOfAiMoving);
            moving.SetArgument(4.0f - 0.01f * handle.Get()->GetPosition().x);
            moving.SetResult<KyEntityHandle*>(&handle);
            entities->SendMsgToSubscribers(moving);
            benchmark::DoNotOptimize(moving.GetArgument<float>());
        }
    }
    KyBenchRatio::ReportRatio("walkers" + std::to_string(n), state, clock);
    state.counters["enemies"] = double(n);
}
BENCHMARK(BM_NotifyOfAiMoving)->Arg(16)->Arg(32)->Arg(64);

// A world with a few static boxes off the arc, so every cast walks the tree
// and finds nothing: the full 179 steps.
struct JumpWorld
{
    JumpWorld()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(64);
        KyPhysicsInitParams params;
        params.m_gravity = Math::KyVector2(0.0f, 28.0f);
        params.m_worldScale = 1.0f;
        physics.Initialize(params);
        KyCollisionInterface::SetPhysicsManager(&physics);
        for (int i = 0; i < 32; ++i)
        {
            b2BodyDef def;
            def.position.Set(-200.0f + 3.0f * float(i), -100.0f);
            b2Body* body = physics.GetWorld()->CreateBody(&def);
            b2PolygonShape box;
            box.SetAsBox(1.0f, 1.0f);
            body->CreateFixture(&box, 0.0f);
        }
    }
    ~JumpWorld()
    {
        KyCollisionInterface::ClearPhysicsManager();
        physics.Shutdown();
        KyEntityMgr::DestroyInstance();
    }
    KyPhysicsManager physics;
};

const Math::KyVector2 kStart(0.0f, 0.0f);
const Math::KyVector2 kVelocity(3.0f, -12.0f);
const Math::KyVector2 kGravity(0.0f, 28.0f);

class NearestHit : public b2RayCastCallback
{
public:
    float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float fraction) override
    {
        found = true;
        return fraction;
    }
    bool found = false;
};

void BM_RawArcCasts(benchmark::State& state)
{
    JumpWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        Math::KyVector2 previous = kStart;
        bool landed = false;
        for (uint32_t n = 1; n <= KyEnemyCommonComponent::kMaxJumpSteps && !landed; ++n)
        {
            const Math::KyVector2 next = KyEnemyCommonComponent::JumpPosition(kStart, kVelocity, kGravity, float(n));
            if (next.y - previous.y >= 0.0f)
            {
                NearestHit hit;
                world.physics.GetWorld()->RayCast(&hit, b2Vec2(previous.x, previous.y), b2Vec2(next.x, next.y));
                landed = hit.found;
            }
            previous = next;
        }
        benchmark::DoNotOptimize(landed);
    }
    KyBenchRatio::RecordReference("arc", state, clock);
}
BENCHMARK(BM_RawArcCasts);


void BM_LandingPrediction179Steps(benchmark::State& state)
{
    JumpWorld world;
    KyBenchRatio::LoopClock clock;
    struct Cast
    {
        bool OnHit(b2Fixture*, const Math::KyVector2& point, const Math::KyVector2&, float)
        {
            hit = point;
            found = true;
            return true;
        }
        static bool Segment(void* context, const Math::KyVector2& from, const Math::KyVector2& to,
                            Math::KyVector2& out)
        {
            Cast* self = static_cast<Cast*>(context);
            self->found = false;
            KyCollisionQueryRayCast query;
            query.m_callback.Set<&Cast::OnHit>(self);
            query.RunQuery(from, to);
            out = self->hit;
            return self->found;
        }
        Math::KyVector2 hit;
        bool found = false;
    } cast;
    for (auto _ : state)
    {
        Math::KyVector2 landing;
        benchmark::DoNotOptimize(
            KyEnemyCommonComponent::PredictLanding(kStart, kVelocity, kGravity, &Cast::Segment, &cast, landing));
    }
    KyBenchRatio::ReportRatio("arc", state, clock);
}
BENCHMARK(BM_LandingPrediction179Steps);
}  // namespace
