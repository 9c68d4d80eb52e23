// The robots' per-tick costs, each beside a bare reference:
// - the digestor's pounce check over four players standing close (the list
//   kept, the timers run down) beside four bare position reads and distance
//   compares;
// - the frog bot's leap arc (the apex cap and the body's jump arithmetic,
//   which tells the enemy's common component) beside the bare launch
//   calculation;
// - the spider bot's burst events of one tick (50 bots replaying a burst and
//   a state event each) beside copying the same event bytes;
// - twenty key bots' frame: each bot's unpaused post-tick (its push-wall
//   question to the walls that subscribe, one checkpoint wall here) and its
//   flight tick (the 100-unit downward ray that keeps it above the ground,
//   steering, knock, tilt), beside twenty bare 100-unit downward rays and
//   twenty plain box narrowings by one wall.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyAABB.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyLaunchDataTypes.h"
#include "engine/physics/KyPhysicsManager.h"
#include "game/actors/KyPlayerPushWallComponent.h"
#include "game/actors/robots/KyDigestorAiComponent.h"
#include "game/actors/robots/KyFlyBotStates_local.h"
#include "game/actors/robots/KyFrogBotStateMachineComponent.h"
#include "game/actors/robots/KyKeyBotStateMachineComponent.h"
#include "game/actors/robots/KyLeaperBody.h"
#include "game/actors/robots/KyRobots_local.h"
#include "game/actors/robots/KySpiderbotComponents.h"
#include "game/flow/KyGameComponentUtils.h"
#include "bench/KyBenchEntityWorld.h"  // after the physics headers it uses

namespace
{
// The ratio names below carry these counts as text ("4 player distances", "50 event copies"), so a
// new value here needs the strings and the benchmark names changed with it.
constexpr int kPlayers = 4;
constexpr int kSpiders = 50;

// Each benchmark that needs robots builds its own world, so nothing one run does to a bot reaches
// the next. The component pointers are borrowed from entities made through Make.
struct RobotWorld : KyBenchEntityWorld
{
    // The order matters: the entity table is sized before the first entity exists, and the
    // component types are registered before any XML names them. Make runs 56 times here (one
    // digestor, one frog, four players, 50 spiders) against a table of 114.
    RobotWorld()
    {
        KyBenchGamePhysics::SetSurfaceAngles();
        KyEntityMgr::GetInstance()->InitializeEntityTable(kSpiders + 64);
        KyBenchGamePhysics::Start(physics, Math::KyVector2(0.0f, 28.0f), 1);
        KyGameComponentUtils::RegisterComponentTypes();
        // A fragment that Make's callers extend. It takes serial 1, so the components appended to
        // it number from 2.
        const std::string body = "<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation>"
                                 "</body><shapes><shape><primary>true</primary><category>enemycollide</category>"
                                 "<type>circle</type><radius>0.3</radius></shape></shapes></collision>";
        digestor = Make(body + "<character serial='2'/><digestorstatemachine serial='3'/><digestorai serial='4'/>", 0.0f)
                       ->GetComponent<KyDigestorAiComponent>();
        frog = Make(body + "<movementstats serial='2'><runspeed>3</runspeed><jumpspeed>10</jumpspeed></movementstats>"
                           "<frogbotstatemachine serial='3'/>",
                    0.0f)
                   ->GetComponent<KyFrogBotStateMachineComponent>();
        // The players carry no components and stand at x 0, 0.1, 0.2 and 0.3. The digestor is at
        // 0, so all four lie well inside the 1.5 limit of the bare distance loop.
        for (int i = 0; i < kPlayers; ++i)
            players[i] = Make("", 0.1f * float(i))->GetHandle();
        for (int i = 0; i < kSpiders; ++i)
        {
            KyEntity* spider = Make(body + "<spiderbotstatemachine serial='2'/><spiderbotai serial='3'/>", 2.0f * float(i));
            // Running, as a replayed state event finds it.
            auto* machine = spider->GetComponent<KySpiderbotStateMachineComponent>();
            // This is the state whose hash BM_SpiderBurstEvents50 sends, so changing one means
            // changing the other.
            machine->ChangeState("RunState");
            machine->Tick(1.0f / 60.0f);
            spiders.push_back(spider->GetComponent<KySpiderbotAiComponent>());
        }
    }
    KyEntity* Make(const std::string& components, float x) { return Build(components, x, -1.0f); }

    KyDigestorAiComponent* digestor = nullptr;
    KyFrogBotStateMachineComponent* frog = nullptr;
    KyEntityHandle players[kPlayers];
    std::vector<KySpiderbotAiComponent*> spiders;
};

// The digestor's position is read once per iteration and each player is resolved from its handle
// anew, so the reference includes four handle lookups besides the compares.
void BM_BarePlayerDistances4(benchmark::State& state)
{
    RobotWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        int close = 0;
        const float x = world.digestor->GetEntity()->GetPosition().x;
        for (const KyEntityHandle& player : world.players)
            close += std::fabs(player.Get()->GetPosition().x - x) < 1.5f ? 1 : 0;
        // Without this the count would have no reader and the compiler could drop the whole loop.
        benchmark::DoNotOptimize(close);
    }
    // The same name string joins a reference to the benchmark reported against it. The reference
    // is registered first, and Google Benchmark runs in registration order unless told otherwise.
    KyBenchRatio::RecordReference("4 player distances", state, clock);
}
BENCHMARK(BM_BarePlayerDistances4);

void BM_DigestorPounceCheck4Players(benchmark::State& state)
{
    RobotWorld world;
    KyBenchRatio::LoopClock clock;
    // Timers that never run out: the check keeps its list of four and waits.
    for (auto _ : state)
        world.digestor->UpdatePounce(0.0f, world.players, kPlayers);
    KyBenchRatio::ReportRatio("4 player distances", state, clock);
}
BENCHMARK(BM_DigestorPounceCheck4Players);

void BM_BareLaunchCalculation(benchmark::State& state)
{
    KyBenchRatio::LoopClock clock;
    // BM_FrogLeapArc starts from the same six values, so both sides of the ratio work on the same
    // leap.
    KyLaunchDataTypes::LaunchDataForLaunchCalculation leap{0.0f, -1.0f, 7.0f, -1.0f, 4.0f, 0};
    for (auto _ : state)
    {
        // A changing target keeps the compiler from computing the launch once for all iterations.
        // Between 4 and 8 floats lie about 4.8e-7 apart, so a step of 1e-6 still moves the value,
        // by two such gaps.
        leap.targetX += 1e-6f;
        // The 28 repeats the y value RobotWorld gives the physics; keep the two equal.
        benchmark::DoNotOptimize(KyLaunchDataTypes::CalcLaunch(leap, 28.0f));
    }
    KyBenchRatio::RecordReference("launch calculation", state, clock);
}
BENCHMARK(BM_BareLaunchCalculation);

void BM_FrogLeapArc(benchmark::State& state)
{
    RobotWorld world;
    KyBenchRatio::LoopClock clock;
    KyLaunchDataTypes::LaunchDataForLaunchCalculation leap{0.0f, -1.0f, 7.0f, -1.0f, 4.0f, 0};
    // Built outside the loop, so hashing the name is not timed; only the argument is set again per
    // iteration.
    KyEntityMessage aimed(KyHash::Compute("SendAimedJump"));
    for (auto _ : state)
    {
        leap.targetX += 1e-6f;
        // The cap starts from the constant 4 each time, not from the stored apex, so a lowered
        // height never feeds into the next iteration.
        leap.apexHeight = KyLeaperBody::CapApexHeight(4.0f, leap.startY, leap.targetY, 20.0f);
        // The type is spelled out because &leap alone would deduce a pointer to non-const. The
        // message carries only the address, so leap has to outlive its handling.
        aimed.SetArgument<const KyLaunchDataTypes::LaunchDataForLaunchCalculation*>(&leap);
        world.frog->HandleMessage(aimed);
        benchmark::DoNotOptimize(world.frog->CalcJumpData("bench", true));
    }
    KyBenchRatio::ReportRatio("launch calculation", state, clock);
}
BENCHMARK(BM_FrogLeapArc);

// A burst event is its tag alone, with no payload.
const uint8_t kBurst[1] = {KySpiderbotAiComponent::kEventBurst};

void BM_BareEventCopies50(benchmark::State& state)
{
    // The four bytes after the tag are filler: they are copied here and never applied to a bot.
    uint8_t state5[5] = {KySpiderbotAiComponent::kEventState, 1, 2, 3, 4};
    // Six bytes per bot: one for the burst and five for the state event, 300 bytes per iteration.
    uint8_t out[kSpiders][6];
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (int i = 0; i < kSpiders; ++i)
        {
            std::memcpy(out[i], kBurst, 1);
            std::memcpy(out[i] + 1, state5, 5);
        }
        benchmark::DoNotOptimize(out);
    }
    KyBenchRatio::RecordReference("50 event copies", state, clock);
}
BENCHMARK(BM_BareEventCopies50);

void BM_SpiderBurstEvents50(benchmark::State& state)
{
    RobotWorld world;
    const uint32_t hash = KyHash::Compute("RunState");
    // The tag is followed by the hash, lowest byte first: 0x11223344 would go out as 44 33 22 11.
    // The shifts give this order whatever the machine's own byte order.
    const uint8_t run[5] = {KySpiderbotAiComponent::kEventState, uint8_t(hash), uint8_t(hash >> 8),
                            uint8_t(hash >> 16), uint8_t(hash >> 24)};
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (KySpiderbotAiComponent* spider : world.spiders)
        {
            KySpiderbotAiComponent::ApplyEvent(spider, kBurst, 1);
            KySpiderbotAiComponent::ApplyEvent(spider, run, 5);
        }
    KyBenchRatio::ReportRatio("50 event copies", state, clock);
    // An item is a bot, not an event: 50 per iteration, though 100 events are applied.
    state.SetItemsProcessed(state.iterations() * kSpiders);
}
BENCHMARK(BM_SpiderBurstEvents50);

constexpr int kKeyBots = 20;
constexpr float kKeyStep = 1.0f / 60.0f;
// The wall, the bots' starting places, their destination and the reference's boxes are all placed
// from this one value.
constexpr float kWallX = -40.0f;

struct KeyBotWorld : KyBenchEntityWorld
{
    KeyBotWorld()
    {
        KyBenchGamePhysics::SetSurfaceAngles();
        KyEntityMgr::GetInstance()->InitializeEntityTable(kKeyBots + 64);
        KyBenchGamePhysics::Start(physics, Math::KyVector2(0.0f, 28.0f), 1);
        KyGameComponentUtils::RegisterComponentTypes();
        BuildLedgeRows(1);
        Build("<playerpushwall serial='1'><startactive>true</startactive><leftwall>true</leftwall></playerpushwall>",
              kWallX, -2.0f);
        const std::string body =
            "<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
            "<shapes><shape><primary>true</primary><category>enemycollide</category><mask>terrain,platform</mask>"
            "<type>circle</type><radius>0.35</radius></shape></shapes></collision>"
            "<movementstats serial='2'><airspeed>3.5</airspeed></movementstats>"
            "<keybotstatemachine serial='3'><altitudeextrememin>2</altitudeextrememin>"
            "<hoveramount>0.25</hoveramount></keybotstatemachine>";
        for (int i = 0; i < kKeyBots; ++i)
        {
            // The bots stand 3 apart, from x -39.5 to 17.5. With a radius of 0.35 the first one's
            // left edge is at -39.85, just right of the wall at -40.
            KyEntity* bot = Build(body, kWallX + 0.5f + 3.0f * float(i), -4.0f);
            auto* machine = bot->GetComponent<KyKeyBotStateMachineComponent>();
            machine->Tick(kKeyStep);  // into "fly"
            // The destination is x -45, beyond the wall, so every bot has the wall between itself
            // and its goal. It is set after the first tick, once the machine is in its flying
            // state.
            machine->SetDestination(Math::KyVector2(kWallX - 5.0f, -6.0f));
            bots.push_back(machine);
        }
    }
    std::vector<KyKeyBotStateMachineComponent*> bots;
};

struct CountHits
{
    // The parameters go unread but form the signature the query's callback is bound to. The count
    // is unsigned, so wrapping in a very long run is well defined.
    bool OnHit(b2Fixture*, const Math::KyVector2&, const Math::KyVector2&, float)
    {
        ++hits;
        return true;
    }
    uint32_t hits = 0;
};

// The world is built for the same terrain and wall as in BM_KeyBotFrames20, but its bots are never
// ticked here.
void BM_BareRaysAndBoxes20(benchmark::State& state)
{
    KeyBotWorld world;
    CountHits counter;
    float narrowed = 0.0f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (int i = 0; i < kKeyBots; ++i)
        {
            // Repeats the starting places from KeyBotWorld's constructor; the two formulas must
            // stay in step.
            const float x = kWallX + 0.5f + 3.0f * float(i);
            KyCollisionQueryRayCast ray;
            ray.m_categoryFilter = 0x0007;
            ray.m_callback.Set<&CountHits::OnHit>(&counter);
            // From y -4 to 96 is the 100 units of the bots' own ray. Down is towards larger y, as
            // the positive 28 given to the physics shows.
            ray.RunQuery(Math::KyVector2(x, -4.0f), Math::KyVector2(x, 96.0f));
            // A 3 by 3 box around the bot's place. The first spans x -41 to -38 and so straddles
            // the wall at -40; the second starts at -38 and lies clear of it.
            Math::KyAABB box(x - 1.5f, -5.5f, x + 1.5f, -2.5f);
            KyPlayerPushWallComponent::NarrowAreaAt(box, kWallX, true);
            narrowed += box.m_minX;
        }
    // Handing over the two sums once after the loop is enough, since each depends on every
    // iteration.
    benchmark::DoNotOptimize(counter.hits);
    benchmark::DoNotOptimize(narrowed);
    KyBenchRatio::RecordReference("20 key bots", state, clock);
}
BENCHMARK(BM_BareRaysAndBoxes20);

void BM_KeyBotFrames20(benchmark::State& state)
{
    KeyBotWorld world;
    // One message serves all bots and iterations, which keeps its hashing and setup out of the
    // timed loop.
    KyEntityMessage postTick(KyHash::Compute("PostTick"));
    postTick.SetArgument(kKeyStep);
    postTick.SetResult(false);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (KyKeyBotStateMachineComponent* bot : world.bots)
        {
            // Each bot does both steps before the next bot starts. The constructor has ticked
            // every bot once, so even the first post-tick follows a tick.
            bot->HandleMessage(postTick);
            bot->Tick(kKeyStep);
        }
    KyBenchRatio::ReportRatio("20 key bots", state, clock);
    benchmark::DoNotOptimize(world.bots[0]->GetLeftWallPush());
    state.SetItemsProcessed(state.iterations() * kKeyBots);
}
BENCHMARK(BM_KeyBotFrames20);
}  // namespace
