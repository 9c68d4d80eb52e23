// "CreateDecal" with 1,000 decal receivers spread over a level: the utility
// finds the receivers under the request through its 32 x 8 grid. The
// reference is the plain scan that tests every receiver's bounds, which the
// grid avoids.
//
// Drawing 64 small texture decals (as many as the small atlas holds), each
// one quad of its atlas cell, beside the bare 64 quads a context takes, and
// beside the same decals kept as live clips.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/render/KyNullRenderContext.h"
#include "engine/render/PlatformDirectX.h"
#include "platform/gfx/PlatformGfxNullSystem.h"
#include "game/data/KyDecalLibrary.h"
#include "game/level/KyDecalReceiverComponent.h"
#include "game/level/KyDecalUtilityComponent.h"
#include "game/level/KyDecalUtilityComponent_local.h"
#include "game/online/KyLevelRange.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
constexpr int kBenchReceivers = 1000;
constexpr int32_t kBenchRingDecals = 64;
// The numbers follow the receiver layout: 40 columns of 80 units make 3200, and 25 rows of 32 make
// 800. Change them together with the pitch or the receiver count.
constexpr KyLevelRange kBenchRange{0.0f, 3200.0f, 3200.0f, 0.0f, 800.0f};

// A level with one decal template, its clip and all the receivers, shared by the scan and the grid
// case so that both search the same layout.
struct BenchDecalWorld
{
    BenchDecalWorld()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(2048);
        clips.Init();
        clips.Shape(10, 4.0f, 4.0f);
        clips.Sprite(1, 2, {{10, "", -2.0f, -2.0f}});
        // The names tie the pieces together: the material asks for the exported clip "splat", the
        // template's "wall" matches the type set on each receiver, and "blood" is the name that
        // Request puts in its messages.
        clips.Export("splat", 1);
        KyDecalTemplate decal;
        decal.id = "blood";
        decal.receiverType = "wall";
        KyDecalMaterial material;
        material.clip = "splat";
        decal.materials.push_back(material);
        library.AddTemplate(decal);

        utilEntity = new KyEntity();
        util = new KyDecalUtilityComponent();
        utilEntity->AddComponent(util);
        utilEntity->InitializeComponents();
        // 40 x 25 receivers of 20 x 8 units on an 80 x 32 pitch.
        for (int i = 0; i < kBenchReceivers; ++i)
        {
            auto* entity = new KyEntity();
            // Column is i % 40 and row is i / 40. Receiver 41 is in column 1 of row 1, at x = 40 +
            // 80 = 120 and y = 16 + 32 = 48. Request repeats this formula, so the two must stay
            // the same.
            entity->SetPosition(40.0f + float(i % 40) * 80.0f, 16.0f + float(i / 40) * 32.0f);
            auto* receiver = new KyDecalReceiverComponent();
            receiver->SetRect(20.0f, 8.0f, 0.0f, 0.0f, 0.0f);
            receiver->SetReceiverType("wall");
            entity->AddComponent(receiver);
            entity->InitializeComponents();
            util->RegisterReceiver(receiver);
            receivers.push_back(receiver);
            entities.push_back(entity);
        }
        // The library is passed by address. As a member it outlives the utility's entity, which
        // the destructor's body destroys first.
        util->BuildTemplates(&library);
        util->HandleSectionEntitiesCreated(&kBenchRange);
    }
    ~BenchDecalWorld()
    {
        // Entities are destroyed and the pending ones released while the manager still exists; the
        // clips they may draw with are shut down last.
        for (KyEntity* entity : entities)
            entity->Destroy();
        utilEntity->Destroy();
        KyEntityMgr* manager = KyEntityMgr::GetInstance();
        manager->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
        clips.Shutdown();
    }
    // The request point for iteration i: on one of the receivers.
    KyDecalMessageDefs::MessageData Request(uint64_t i) const
    {
        // 7919 shares no factor with 1000, so 1000 requests in a row visit each receiver once, in
        // scattered order. For i = 1, r is 919: column 39, row 22, which gives x = 3160 and y =
        // 720.
        const int r = int((i * 7919u) % uint64_t(kBenchReceivers));
        const float x = 40.0f + float(r % 40) * 80.0f;
        const float y = 16.0f + float(r / 40) * 32.0f;
        KyDecalMessageDefs::MessageData data;
        // The area is 4 by 2 units around the receiver's position.
        data.area = {x - 2.0f, y - 1.0f, x + 2.0f, y + 1.0f, true};
        data.decalName = "blood";
        return data;
    }

    KyClipTestBuilder clips;
    KyDecalLibrary library;
    KyEntity* utilEntity = nullptr;
    KyDecalUtilityComponent* util = nullptr;
    std::vector<KyDecalReceiverComponent*> receivers;
    std::vector<KyEntity*> entities;
};

void BM_DecalScanEveryReceiver(benchmark::State& state)
{
    BenchDecalWorld world;
    KyBenchRatio::LoopClock clock;
    // Both cases count requests from 0, so the scan and the grid are asked about the same sequence
    // of points.
    uint64_t i = 0;
    int64_t found = 0;
    for (auto _ : state)
    {
        const KyDecalMessageDefs::MessageData data = world.Request(i++);
        // Grows the requested area by 2 units on each side, from 4 by 2 to 8 by 6. For the request
        // at (3160, 720) the box runs from 3156 to 3164 and from 717 to 723.
        const Math::KyAABB box(data.area.m_left - 2.0f, data.area.m_top - 2.0f, data.area.m_right + 2.0f,
                               data.area.m_bottom + 2.0f);
        for (KyDecalReceiverComponent* receiver : world.receivers)
        {
            // The bounds are local to the receiver, so its world position is added before the
            // test. The loop does not stop at a hit, and each request pays for all 1000 receivers.
            const Math::KyVector3& p = receiver->GetEntityHandle().Get()->GetWorldPosition();
            const KyBounds2D& local = receiver->GetLocalBounds();
            const Math::KyAABB bounds(local.m_left + p.x, local.m_top + p.y, local.m_right + p.x,
                                      local.m_bottom + p.y);
            found += bounds.Intersects(box) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    KyBenchRatio::RecordReference("scan", state, clock);
}
// Registered ahead of BM_CreateDecal because benchmarks run in the order of registration, and the
// "scan" time has to be recorded before a ratio to it is reported.
BENCHMARK(BM_DecalScanEveryReceiver);

void BM_CreateDecal(benchmark::State& state)
{
    BenchDecalWorld world;
    KyBenchRatio::LoopClock clock;
    uint64_t i = 0;
    int64_t accepted = 0;
    for (auto _ : state)
    {
        accepted += world.util->HandleCreateDecalMessage(world.Request(i++)) ? 1 : 0;
        // Keep the queue open: only the placement work is measured here.
        world.util->GetState().pending.clear();
    }
    // The share of requests accepted; 1.0 means that none was turned down, so the time is that of
    // full placement work.
    state.counters["accepted"] = double(accepted) / double(state.iterations());
    KyBenchRatio::ReportRatio("scan", state, clock);
}
BENCHMARK(BM_CreateDecal);

// A full small atlas of decals on the null device (or as many live clips).
struct BenchDecalRing
{
    explicit BenchDecalRing(bool textures)
    {
        PlatformDirectX::Create(new PlatformGfxNullSystem());
        PlatformDirectX::SetPresentParameters(64, 64, true, 0, false, PlatformAntialiasingMode{0, 0});
        PlatformDirectX::CreateDevice(nullptr, 0, PlatformDirectX::GetPresentParameters());
        // Held by pointer so that it can be made after the device and, in the destructor, released
        // before the device is destroyed.
        world = std::make_unique<BenchDecalWorld>();
        if (textures)
            world->util->CreateAtlases(1920, 4096, 4096);
        for (uint64_t i = 0; i < uint64_t(kBenchRingDecals); ++i)
        {
            // Each request gets its own PostTick, with no time passing, before the next one is
            // sent. The "decals" counter shows how many decals came of it.
            world->util->HandleCreateDecalMessage(world->Request(i));
            world->util->PostTick(0.0f);
        }
        // Pending texture draws are done once here, during setup, so the timed frames only draw
        // the finished decals.
        world->util->RenderPendingTextureDraws(nullptr, &context);
        context.SetActive(true);
    }
    ~BenchDecalRing()
    {
        world.reset();
        PlatformDirectX::Destroy();
    }
    void RenderRing()
    {
        for (int32_t i = 0; i < world->util->GetDecalCount(); ++i)
            world->util->GetDecal(i)->Render(nullptr, &context);
    }

    std::unique_ptr<BenchDecalWorld> world;
    KyNullRenderContext context;
};

void BM_DecalBareQuads(benchmark::State& state)
{
    KyNullRenderContext context;
    context.SetActive(true);
    KyBenchRatio::LoopClock clock;
    const Math::KyVector2 uv(0.0f, 0.0f);
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kBenchRingDecals; ++i)
        {
            // Neighbouring quads overlap, as quad 3 spans x from 3 to 7. With no decal lookup or
            // material, this is the cost of the context's draw calls alone.
            const float x = float(i);
            context.DrawQuad({x, 0, 0}, {x + 4, 0, 0}, {x + 4, 4, 0}, {x, 4, 0}, uv, uv, uv, uv);
        }
        benchmark::DoNotOptimize(context.GetDrawCount());
    }
    KyBenchRatio::RecordReference("quads", state, clock);
}
BENCHMARK(BM_DecalBareQuads);

void BM_DecalRingAsLiveClips(benchmark::State& state)
{
    BenchDecalRing ring(false);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        ring.RenderRing();
    state.counters["decals"] = double(ring.world->util->GetDecalCount());
    // This case has two roles: its time is the "clips" reference for the texture case, and it is
    // itself compared with the bare quads. It must therefore run between those two.
    KyBenchRatio::RecordReference("clips", state, clock);
    KyBenchRatio::ReportRatio("quads", state, clock);
}
BENCHMARK(BM_DecalRingAsLiveClips);

void BM_DecalRingAsTextures(benchmark::State& state)
{
    BenchDecalRing ring(true);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        ring.RenderRing();
    state.counters["decals"] = double(ring.world->util->GetDecalCount());
    // The draw count adds up over all frames, hence the division: 64 decals at one quad each over
    // 100 frames give 6400 / 100 = 64. The max keeps the divisor from being zero.
    state.counters["quads_per_frame"] =
        double(ring.context.GetDrawCount()) / double(std::max<int64_t>(1, int64_t(state.iterations())));
    KyBenchRatio::ReportRatio("quads", state, clock);
    // The extra label sets this second ratio apart from the one to the bare quads in the same
    // result.
    KyBenchRatio::ReportRatio("clips", state, clock, "vs_live_clips");
}
BENCHMARK(BM_DecalRingAsTextures);
}  // namespace
