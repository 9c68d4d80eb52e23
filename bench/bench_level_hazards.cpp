// The level's per-frame and per-level hazard paths and the message router:
// hazard placement over a 500-unit level, streaming 2,000 hazard slots around
// the view each frame, and a message routed into another beside the same
// message delivered straight.
#include <benchmark/benchmark.h>

#include <tinyxml2.h>

#include <cmath>
#include <vector>

#include "KyBenchRatio.h"
#include "engine/core/KyAABB.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/level/KyHazardManagerComponent.h"
#include "game/level/KyHazardPlacement.h"
#include "game/level/KyHazardShooterComponents.h"
#include "game/level/KyMessageRouterComponent.h"

namespace
{
// The quotient of this and kPieceLength is not whole: 500 / 8 = 62.5, so BuildLevel makes 62
// pieces, which end at 496.
constexpr float kLevelWidth = 500.0f;
constexpr float kPieceLength = 8.0f;

// A 500-unit level of 8-unit ground pieces, every third one road, with a step every fifth.
void BuildLevel(KyHazardPlacementContext& context, std::vector<char>& keys)
{
    const size_t pieces = size_t(kLevelWidth / kPieceLength);
    // One byte per piece, used only for its address: columns over the same piece report the same
    // key, and neighbouring pieces report different ones. The vector gets its full size before any
    // address is taken, because growing it later would move the bytes and leave the reported keys
    // dangling. The caller owns it for the same reason.
    keys.assign(pieces, 0);
    context.Begin(0.0f, kLevelWidth);
    std::vector<KyHazardSurface> reported(1);
    for (uint32_t c = 0; c < context.GetColumnCount(); ++c)
    {
        // Columns stand half a unit apart, so a piece of 8 units is reported by 16 columns in a
        // row.
        const float x = context.GetOrigin() + 0.5f * float(c);
        // With the origin at 0, column 100 is x = 50 and falls in piece 6, which spans 48 to 56.
        // The clamp serves the last 4 units of the level: x = 498 would give piece 62, one past
        // the end of keys, and is reported as piece 61 instead.
        const size_t piece = std::min(size_t(x / kPieceLength), pieces - 1);
        KyHazardSurface& ground = reported[0];
        ground.key = &keys[piece];
        ground.startX = float(piece) * kPieceLength;
        ground.endX = ground.startX + kPieceLength;
        // Pieces 0, 5, 10 and so on lie one unit lower, so the ground drops and rises again around
        // each of them.
        ground.startY = ground.endY = piece % 5 == 0 ? -1.0f : 0.0f;
        ground.hitHeight = ground.startY;
        // Every piece carries 0x1, the same bit BenchTemplate puts in collisionFlags; the road bit
        // is added to pieces 0, 3, 6 and so on. Piece 15 is both road and lowered.
        ground.category = uint16_t(0x1 | (piece % 3 == 0 ? 0x800 : 0));
        context.AddColumn(c, reported);
    }
}

// The two placement templates and the streaming one differ only in the step, the road rule and the
// largest cluster. The three items matter to the streaming benchmark, whose slots index them.
KyHazardTemplate BenchTemplate(float step, uint8_t road, int32_t clusterMax)
{
    KyHazardTemplate hazard;
    hazard.id = "bench";
    hazard.items = {KyStringFixed<64>("a"), KyStringFixed<64>("b"), KyStringFixed<64>("c")};
    hazard.xStep = step;
    hazard.yHeight = 2.0f;
    hazard.occupyWidth = 1.0f;
    hazard.occupyHeight = 1.0f;
    hazard.collisionFlags = 0x1;
    hazard.requireRoad = road;
    hazard.clusterMin = 0;
    hazard.clusterMax = clusterMax;
    hazard.clusterXIncrement = 1.0f;
    hazard.clusterYLimit = 0.5f;
    return hazard;
}

void BM_HazardPlacementLevel500(benchmark::State& state)
{
    KyEntityMgr::GetInstance()->InitializeEntityTable(1024);
    size_t slots = 0;
    for (auto _ : state)
    {
        // Context, keys and manager are made anew in each pass, so no slots carry over from the
        // one before; the time therefore includes building the level as well as placing hazards in
        // it.
        KyHazardPlacementContext context;
        std::vector<char> keys;
        BuildLevel(context, keys);
        KyHazardManagerComponent manager;
        manager.Configure(nullptr, nullptr, nullptr, 0.0f, 99);
        manager.AddTemplate(BenchTemplate(6.0f, KyHazardTemplate::kRequireNothing, 3));
        manager.AddTemplate(BenchTemplate(12.0f, KyHazardTemplate::kRequireAlways, 0));
        manager.PlaceHazards(context);
        // Assigned, not summed: the counter shows the slots of one pass, however many passes ran.
        slots = manager.GetTemplates()[0].slots.size() + manager.GetTemplates()[1].slots.size();
        benchmark::DoNotOptimize(slots);
    }
    state.counters["slots"] = double(slots);
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_HazardPlacementLevel500);

// Stands in for the real creation of a hazard: a bare entity at the slot's position, with the
// template and the user pointer ignored. The caller gets a handle and no pointer, so the entity is
// reached through the entity manager from here on.
KyEntityHandle BenchCreateHazard(const KyHazardTemplate&, const KyHazardSlot& slot, void*)
{
    auto* entity = new KyEntity();
    entity->SetPosition(slot.x, slot.y);
    return entity->GetHandle();
}

// 2,000 slots over 4,000 units; the view pans right by 0.25 a frame, so
// hazards are made at the leading edge and dropped at the trailing one.
void BM_HazardStreaming2000Slots(benchmark::State& state)
{
    KyEntityMgr::GetInstance()->InitializeEntityTable(8192);
    KyHazardManagerComponent manager;
    manager.Configure(nullptr, nullptr, nullptr, 0.0f, 7);
    manager.AddTemplate(BenchTemplate(2.0f, KyHazardTemplate::kRequireNothing, 0));
    // The slots are written straight into the template, without PlaceHazards, so their number and
    // spacing are exact. The template has to be added first, as this refers to its own list.
    std::vector<KyHazardSlot>& slots = manager.GetTemplates()[0].slots;
    for (int i = 0; i < 2000; ++i)
    {
        KyHazardSlot slot;
        // Slots lie at x = 1, 3, 5 up to 3999. A view 32 units wide spans 16 of them, and at 0.25
        // a frame its edge reaches a new one every 8 frames.
        slot.x = 2.0f * float(i) + 1.0f;
        slot.item = i % 3;
        slots.push_back(slot);
    }
    manager.SetEntityCreator(&BenchCreateHazard, nullptr);
    float left = 10.0f;
    for (auto _ : state)
    {
        manager.Stream(Math::KyAABB(left, -10.0f, left + 32.0f, 8.0f));
        // The jump back comes while the right edge is still near 3932, short of the last slot at
        // 3999, so the leading edge never runs out of hazards. The frame after it finds a wholly
        // different set of slots in view.
        left = left > 3900.0f ? 10.0f : left + 0.25f;
        // Part of the timed frame, so dropped hazards don't pile up over a long run.
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2000);
    // The manager outlives the entity manager's instance here, so its hazards must go before that
    // instance is destroyed.
    manager.RemoveAllHazards();
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_HazardStreaming2000Slots);

// These names must match the text of the routes in RouterEntity, letter for letter, since only
// their hashes are compared.
constexpr uint32_t kBenchMsgButton = KyHash::Compute("BenchButton");
constexpr uint32_t kBenchMsgOpen = KyHash::Compute("BenchOpen");

class OpenCounter : public KyComponentBase
{
public:
    explicit OpenCounter(int32_t priority) : KyComponentBase(priority) {}
    const char* GetTypeName() const override { return "OpenCounter"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        // The id is checked before the argument is read, as only this message is known to carry an
        // int32_t.
        if (message.GetId() != kBenchMsgOpen)
            return KyComponentBase::HandleMessage(message);
        m_count += message.GetArgument<int32_t>();
        return kMsgResultHandled;
    }
    int64_t m_count = 0;
};

// Both router benchmarks use this same entity, counter and router included, so that they differ in
// the message sent and not in the receiver. The routes are read before the router joins the entity
// and is initialized.
KyEntity* RouterEntity()
{
    auto* entity = new KyEntity();
    entity->AddComponent(new OpenCounter(1));
    auto* router = new KyMessageRouterComponent();
    tinyxml2::XMLDocument document;
    // The first route listens for a message that is not sent here, so the matching route is not
    // the first in the list. The second one asks for an argument of 1 and sends BenchOpen with 1,
    // which is what the direct send delivers.
    document.Parse("<messagerouter><routes>"
                   "<route><listenmessage>BenchOther</listenmessage><sendmessagetoself>true</sendmessagetoself>"
                   "<message><name>BenchNothing</name></message></route>"
                   "<route><listenmessage>BenchButton</listenmessage><sendmessagetoself>true</sendmessagetoself>"
                   "<conditionalparam1><type>s32</type><value>1</value></conditionalparam1>"
                   "<message><name>BenchOpen</name><param1><type>s32</type><value>1</value></param1></message></route>"
                   "</routes></messagerouter>");
    router->ReadXml(document.RootElement());
    entity->AddComponent(router);
    entity->InitializeComponents();
    return entity;
}

// The reference: the translated message sent straight to the entity.
void BM_RouterReferenceDirectSend(benchmark::State& state)
{
    KyEntityMgr::GetInstance()->InitializeEntityTable(64);
    KyEntity* entity = RouterEntity();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyEntityMessage open(kBenchMsgOpen);
        open.SetArgument<int32_t>(1);
        benchmark::DoNotOptimize(KyEntityMgr::GetInstance()->SendMsg(entity->GetHandle(), open));
    }
    // The pair is joined by the name "router". The reference is registered ahead of the routed
    // send, so it has run by the time the ratio is reported.
    KyBenchRatio::RecordReference("router", state, clock);
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_RouterReferenceDirectSend);

// The same effect through a route with a condition: one message in, one out.
void BM_RouterRoutedSend(benchmark::State& state)
{
    KyEntityMgr::GetInstance()->InitializeEntityTable(64);
    KyEntity* entity = RouterEntity();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyEntityMessage button(kBenchMsgButton);
        // Must equal the route's conditionalparam1; with another value the condition fails and no
        // BenchOpen goes out.
        button.SetArgument<int32_t>(1);
        benchmark::DoNotOptimize(KyEntityMgr::GetInstance()->SendMsg(entity->GetHandle(), button));
    }
    KyBenchRatio::ReportRatio("router", state, clock);
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_RouterRoutedSend);

// A frame of 200 scripted shooters: "PostTick" to every one (clock, frame
// change) and their ticks (sequence start). The reference is the same
// "PostTick" broadcast to 200 components that only count it.
constexpr int32_t kBenchShooters = 200;
constexpr uint32_t kBenchMsgPostTick = KyHash::Compute("PostTick");

class PostTickCounter : public KyComponentBase
{
public:
    PostTickCounter() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "PostTickCounter"; }
    // Subscribing waits until the component belongs to an entity, since it needs that entity's
    // handle.
    void PostInitialize() override { KyEntityMgr::GetInstance()->SubscribeToMsg(GetEntityHandle(), kBenchMsgPostTick); }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() != kBenchMsgPostTick)
            return KyComponentBase::HandleMessage(message);
        ++m_count;
        return kMsgResultHandled;
    }
    int64_t m_count = 0;
};

// Shared by both shooter benchmarks, so the cost of building and sending the message is the same
// on either side of the ratio.
void BroadcastPostTick()
{
    KyEntityMessage tick(kBenchMsgPostTick);
    tick.SetArgument(1.0f / 60.0f);
    tick.SetResult(false);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(tick);
}

void BM_ShootersReferencePostTickBroadcast(benchmark::State& state)
{
    KyEntityMgr::GetInstance()->InitializeEntityTable(512);
    for (int32_t i = 0; i < kBenchShooters; ++i)
    {
        auto* entity = new KyEntity();
        entity->AddComponent(new PostTickCounter());
        entity->InitializeComponents();
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        BroadcastPostTick();
    KyBenchRatio::RecordReference("shooters", state, clock);
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_ShootersReferencePostTickBroadcast);

void BM_ShootersFrame(benchmark::State& state)
{
    KyEntityMgr::GetInstance()->InitializeEntityTable(512);
    tinyxml2::XMLDocument document;
    document.Parse("<hazardshooter><sequence><frame>4</frame><fireshot><angle>45</angle></fireshot></sequence>"
                   "</hazardshooter>");
    // Plain pointers kept to tick the components directly, without going through their entities;
    // they are good until the entity manager is destroyed below.
    std::vector<KyHazardShooterComponent*> shooters;
    for (int32_t i = 0; i < kBenchShooters; ++i)
    {
        auto* entity = new KyEntity();
        auto* shooter = new KyHazardShooterComponent();
        shooter->ReadXml(document.RootElement());
        entity->AddComponent(shooter);
        entity->InitializeComponents();
        shooters.push_back(shooter);
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // The ticks come before the broadcast, both with the same sixtieth of a second. The
        // reference has no tick loop, so the ratio covers the ticks as well as the handling of the
        // message.
        for (KyHazardShooterComponent* shooter : shooters)
            shooter->Tick(1.0f / 60.0f);
        BroadcastPostTick();
    }
    KyBenchRatio::ReportRatio("shooters", state, clock);
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_ShootersFrame);
}  // namespace
