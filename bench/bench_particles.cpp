// A full particle pool advanced once per game tick, beside the plain array
// update it is measured against (the same motion on bare structs, no clips);
// a full pool in the scattered order of play beside the walk that fetched one
// particle ahead and told every node its whole place every tick;
// the same pool's tick between other work that leaves it out of the caches,
// by the array of the active list's pool indices beside the walk by its
// links (and, for the mix, beside the walk by an array of its addresses),
// for particles that move alone and for a level's mix of particles that also
// check the view or play at a rate of their own;
// a full pool's view check by each particle's kept turned box beside the box
// placed from scratch;
// bursts of particle clips made and taken back by the sprite clip factory,
// which keeps the clips it takes back and resets their animation instances in
// place, beside a new clip instance made by name for every particle, as the
// factory made them before;
// bursts of particles spawned on the factory's clips after other work,
// referring to their effect names and caching the bounds an edge spawn asked
// for, beside the spawn that copied the names and asked again;
// a full pool handing its particles over every tick, whose clips released
// deferred the factory keeps once the flush let go of them, beside the
// factory that let them go with the flush and made new clips;
// and the turn of a full pool of particles that turn toward their paths, by
// the particles' own arctangent beside the math library's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <tinyxml2.h>

#include "bench/KyBenchClipTimelines.h"
#include "bench/KyBenchOtherWork.h"
#include "bench/KyBenchRatio.h"
#include "bench/KyBenchReferencePaths.h"
#include "engine/anim/IKyParticleClip.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/anim/KyFlashParser.h"
#include "engine/anim/KyParticleAngle.h"
#include "engine/anim/KyParticleSpriteClip.h"
#include "engine/anim/KyParticleManager.h"
#include "engine/anim/KyParticleUtil.h"
#include "engine/anim/KyParticleXMLParser.h"
#include "engine/core/KyAABB.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/render/KyCameraBase.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyLayer.h"
#include "engine/render/KyLayerManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "tools/KySwfTagWriter.h"

namespace
{
constexpr float kDt = 1.0f / 60.0f;

class BenchClip : public IKyParticleClip
{
public:
    BenchClip() : m_node(new KyDisplayNodeObject()) {}
    KyDisplayNodeObject* GetNode() override { return m_node.Get(); }
    uint32_t GetFrameCount() const override { return 1; }
    uint32_t GetFrameNumberFromLabel(const char*) const override { return 0; }
    void GotoAndStop(uint32_t) override {}
    void Play() override {}
    void SetPlayMode(uint32_t) override {}
    void AddTargetPath(const char*) override {}
    bool InstanceGotoFrame(const char*, uint32_t, bool) override { return true; }
    bool SubClipGotoFrame(const char*, uint32_t, bool, bool) override { return true; }
    bool GetBounds(Math::KyAABB& bounds) override
    {
        bounds = Math::KyAABB(-4, -4, 4, 4);
        return true;
    }
    void SetPalette(uint32_t, uint32_t) override {}
    void SetStencilState(int32_t) override {}

private:
    KySmartPointer<KyDisplayNodeObject> m_node;
};

class BenchFactory : public IKyParticleClipFactory
{
public:
    IKyParticleClip* NewMovieClip(const char*) override { return new BenchClip(); }
    void Release(IKyParticleClip* clip) override { delete clip; }
    void ReleaseDeferred(IKyParticleClip* clip) override
    {
        KyDisplayNodeObject* node = clip->GetNode();
        if (node->GetParent() != nullptr)
            node->GetParent()->RemoveChild(node);
        delete clip;
    }
};

class BenchCamera : public KyCameraBase
{
public:
    void Update(float) override {}
    void SavePreviousState() override {}
    void UpdateMatrices() override {}
    void GetBounds(float& l, float& r, float& t, float& b) const override
    {
        l = -1e6f;
        r = 1e6f;
        t = -1e6f;
        b = 1e6f;
    }
    void GetBoundsWithMargin(float& l, float& r, float& t, float& b, float) const override { GetBounds(l, r, t, b); }
    void SetSize(float, float) override {}
};

// The motion of one particle on a bare struct: the reference.
struct PlainParticle
{
    float x, y, vx, vy, gx, gy, drag, rotation, rotationSpeed, life;
};

void BM_PlainArrayUpdate(benchmark::State& state)
{
    std::vector<PlainParticle> particles(KyParticleManager::kParticlePoolSize);
    for (size_t i = 0; i < particles.size(); ++i)
        particles[i] = {float(i), 0, 1, -2, 0, 9.8f, 0.1f, 0, 30, -1};
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (PlainParticle& p : particles)
        {
            p.x += p.vx * kDt;
            p.y += p.vy * kDt;
            p.vx += p.gx * kDt;
            p.vy += p.gy * kDt;
            p.vx -= p.vx * p.drag * kDt;
            p.vy -= p.vy * p.drag * kDt;
            p.rotation += p.rotationSpeed * kDt;
        }
        benchmark::DoNotOptimize(particles.data());
    }
    KyBenchRatio::RecordReference("plain", state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(particles.size()));
}
BENCHMARK(BM_PlainArrayUpdate);

void BM_FullParticlePoolTick(benchmark::State& state)
{
    BenchFactory factory;
    KyParticleUtil::SetClipFactory(&factory);
    KyParticleXMLParser::Delegates delegates;
    delegates.m_defaultLayer = [](void*) { return int32_t(1); };
    KyParticleXMLParser::SetDelegates(delegates);
    KyLayerManager layers;
    layers.CreateLayers(3);
    BenchCamera camera;
    {
        KyParticleManager manager(&layers);
        KyParticleUtil::SetParticleManager(&manager);
        tinyxml2::XMLDocument document;
        document.Parse(R"(<particles><templates><template name="fill">
            <param type="numperspawn" value="64"/><param type="spawninterval" value="1000"/>
            <particle><param type="asset" value="dot"/><param type="particletime" value="-1"/>
              <param type="speed"><param type="x" min="-5" max="5"/><param type="y" value="-2"/></param>
              <param type="gravity"><param type="y" value="9.8"/></param><param type="drag" value="0.1"/>
              <param type="rotationspeed" value="30"/><param type="removewhenoffscreen" value="true"/>
            </particle></template></templates></particles>)");
        KyParticleXMLParser::ParseDocument(&manager, document);
        for (uint32_t i = 0; i < KyParticleManager::kParticlePoolSize / 64; ++i)
            manager.SpawnEffect("fill", float(i), 0.0f, 0);
        manager.UpdateAll(&camera, kDt, false);
        if (manager.GetLiveParticleCount() != int32_t(KyParticleManager::kParticlePoolSize))
            state.SkipWithError("the pool is not full");

        KyBenchRatio::LoopClock clock;
        for (auto _ : state)
            manager.UpdateAll(&camera, kDt, false);
        KyBenchRatio::ReportRatio("plain", state, clock);
        state.SetItemsProcessed(int64_t(state.iterations()) * manager.GetLiveParticleCount());
        KyParticleUtil::SetParticleManager(nullptr);
    }
    KyParticleUtil::SetClipFactory(nullptr);
    KyParticleXMLParser::SetDelegates(KyParticleXMLParser::Delegates());
}
BENCHMARK(BM_FullParticlePoolTick);

// A particle manager of its own over three layers, with the bench's clips and
// the templates of the given text, installed for the particles while it
// stands (the pools below fill it each their own way).
class BenchPool
{
public:
    explicit BenchPool(const char* templates)
    {
        KyParticleUtil::SetClipFactory(&m_factory);
        KyParticleXMLParser::Delegates delegates;
        delegates.m_defaultLayer = [](void*) { return int32_t(1); };
        KyParticleXMLParser::SetDelegates(delegates);
        m_layers.CreateLayers(3);
        m_manager.reset(new KyBenchReferencePaths::KyParticleManagerWithTurnsSwitch(&m_layers));
        KyParticleUtil::SetParticleManager(m_manager.get());
        tinyxml2::XMLDocument document;
        document.Parse(templates);
        KyParticleXMLParser::ParseDocument(m_manager.get(), document);
    }
    ~BenchPool()
    {
        KyParticleUtil::SetParticleManager(nullptr);
        m_manager.reset();
        KyParticleUtil::SetClipFactory(nullptr);
        KyParticleXMLParser::SetDelegates(KyParticleXMLParser::Delegates());
    }
    BenchPool(const BenchPool&) = delete;
    BenchPool& operator=(const BenchPool&) = delete;
    KyParticle* FirstActive() const { return const_cast<KyParticle*>(m_manager->GetParticlePool().GetActiveHead()); }

    BenchFactory m_factory;
    KyLayerManager m_layers;
    BenchCamera m_camera;
    std::unique_ptr<KyBenchReferencePaths::KyParticleManagerWithTurnsSwitch> m_manager;
};

// The view check of a full pool of particles that leave when they go out of
// view: a 1280 by 720 view with the particles spread over it, each at a turn
// of its own that it keeps (as rain and dust do). The reference: each
// particle's cached bounds sized, turned and moved at every check, as every
// update placed them; the particle's own box keeps them sized and turned.
class ViewCheckedPool : public BenchPool
{
public:
    explicit ViewCheckedPool(benchmark::State& state)
        : BenchPool(R"(<particles><templates><template name="view">
            <param type="numperspawn" value="1"/><param type="spawninterval" value="1000"/>
            <particle><param type="asset" value="dot"/><param type="particletime" value="-1"/>
              <param type="speed"><param type="x" min="-50" max="50"/><param type="y" value="300"/></param>
              <param type="removewhenoffscreen" value="true"/>
            </particle></template></templates></particles>)")
    {
        for (uint32_t i = 0; i < KyParticleManager::kParticlePoolSize; ++i)
            m_manager->SpawnEffect("view", float((i * 2654435761u) % 1280u), float((i * 40503u) % 720u), 0);
        m_manager->UpdateAll(nullptr, 0.0f, false);
        uint32_t index = 0;
        for (KyParticle* particle = FirstActive(); particle != nullptr; particle = particle->m_next)
            particle->m_rotation = float(index++ % 360u);
        if (m_manager->GetLiveParticleCount() == 0)
            state.SkipWithError("no particles");
    }
    // The cached bounds placed as the particle stands, from scratch.
    static void PlaceFromScratch(const KyParticle& particle, Math::KyVector2& lo, Math::KyVector2& hi)
    {
        Math::KyAABB box = particle.m_cachedBounds;
        const float size = particle.GetSize();
        box.Scale(particle.HasFlag(KyParticle::kFlagFlipHorizontal) ? -size : size,
                  particle.HasFlag(KyParticle::kFlagFlipVertical) ? -size : size);
        if (box.m_minX > box.m_maxX)
            std::swap(box.m_minX, box.m_maxX);
        if (box.m_minY > box.m_maxY)
            std::swap(box.m_minY, box.m_maxY);
        box.Rotate(particle.m_rotation);
        box.TranslateXY(particle.m_position.x, particle.m_position.y);
        lo = Math::KyVector2(box.m_minX, box.m_minY);
        hi = Math::KyVector2(box.m_maxX, box.m_maxY);
    }
    // The update's verdict: out of view and not coming back.
    template <bool kKeptTurn>
    int CountOut() const
    {
        const float xMin = 0.0f, xMax = 1280.0f, yMin = 0.0f, yMax = 720.0f;
        int out = 0;
        for (KyParticle* particle = FirstActive(); particle != nullptr; particle = particle->m_next)
        {
            Math::KyVector2 lo, hi;
            if (kKeptTurn)
            {
                if (!particle->GetBounds(lo, hi))
                    continue;
            }
            else
                PlaceFromScratch(*particle, lo, hi);
            const Math::KyVector2 v = particle->m_velocity;
            out += (hi.x < xMin && v.x <= 0.0f) || (lo.x > xMax && v.x >= 0.0f) || (hi.y < yMin && v.y <= 0.0f) ||
                   (lo.y > yMax && v.y >= 0.0f);
        }
        return out;
    }
};

void BM_ViewCheckByBoxPlacedFromScratch(benchmark::State& state)
{
    ViewCheckedPool pool(state);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(pool.CountOut<false>());
    KyBenchRatio::RecordReference("view_check", state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * pool.m_manager->GetLiveParticleCount());
}
BENCHMARK(BM_ViewCheckByBoxPlacedFromScratch);

void BM_ViewCheckByKeptTurn(benchmark::State& state)
{
    ViewCheckedPool pool(state);
    if (pool.CountOut<true>() != pool.CountOut<false>())
        state.SkipWithError("the verdicts differ");
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(pool.CountOut<true>());
    KyBenchRatio::ReportRatio("view_check", state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * pool.m_manager->GetLiveParticleCount());
}
BENCHMARK(BM_ViewCheckByKeptTurn);

// Particles that move by velocity, gravity and drag alone.
constexpr const char* kPlain = R"(<particles><templates><template name="one">
            <param type="numperspawn" value="1"/><param type="spawninterval" value="1000"/>
            <param type="effecttime" value="0.001"/>
            <particle><param type="asset" value="dot"/><param type="particletime" value="-1"/>
              <param type="speed"><param type="x" min="-5" max="5"/><param type="y" value="-2"/></param>
              <param type="gravity"><param type="y" value="9.8"/></param><param type="drag" value="0.1"/>
            </particle></template></templates></particles>)";

// A full pool as play leaves it: the particles of many effects, spawned and
// ended at different times, so that the active list leads all over the pool;
// a third of them turn, the rest keep their rotation, none changes size.
class ScatteredPool : public BenchPool
{
public:
    // Skips the row when the pool could not be filled.
    explicit ScatteredPool(benchmark::State& state) : ScatteredPool(state, kPlain, {"one"}) {}
    // The templates' text and the names spawned in turn.
    ScatteredPool(benchmark::State& state, const char* templates, std::vector<const char*> names)
        : BenchPool(templates)
    {
        const uint32_t count = KyParticleManager::kParticlePoolSize;
        for (uint32_t i = 0; i < count; ++i)
            m_manager->SpawnEffect(names[i % names.size()], float(i % 97), 0.0f, 0);
        m_manager->UpdateAll(&m_camera, kDt, false);
        // End particles in a scattered order and spawn again into the freed
        // elements, as a level's bursts do: the list order leaves the pool's.
        for (int round = 0; round < 4; ++round)
        {
            uint32_t step = 0;
            for (KyParticle* particle = FirstActive(); particle != nullptr; particle = particle->m_next)
                if ((++step * 2654435761u >> 29) < 3)
                    particle->m_life = 0.001f;
            m_manager->UpdateAll(&m_camera, kDt, false);
            while (m_manager->GetLiveParticleCount() < int32_t(count))
            {
                m_manager->SpawnEffect(names[step % names.size()], float(step % 97), 0.0f, 0);
                ++step;
                m_manager->UpdateAll(&m_camera, 0.0f, false);
            }
        }
        uint32_t index = 0;
        for (KyParticle* particle = FirstActive(); particle != nullptr; particle = particle->m_next)
            particle->SetTurning((index++ % 3) == 0 ? 45.0f : 0.0f, particle->GetRotationAccel());
        if (m_manager->GetLiveParticleCount() != int32_t(count))
            state.SkipWithError("the pool is not full");
    }
    // Every node's world transform, as drawing reads them.
    void ReadTransforms() const
    {
        for (KyParticle* particle = FirstActive(); particle != nullptr; particle = particle->m_next)
            benchmark::DoNotOptimize(particle->GetNode()->GetWorldPosition());
    }
};

// The reference: the walk as the manager made it before, fetching only the
// next particle's first line ahead, and each particle telling its node the
// place, turn and scale of every tick; then the nodes' transforms, as drawing
// reads them.
void BM_ScatteredPoolEveryFieldOneAhead(benchmark::State& state)
{
    const ScatteredPool pool(state);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (KyParticle* particle = pool.FirstActive(); particle != nullptr; particle = particle->m_next)
        {
            __builtin_prefetch(particle->m_next);
            particle->Update(&pool.m_camera, kDt, false);
            KyDisplayNodeObject* node = particle->GetNode();
            node->SetPosition(particle->m_position.x, particle->m_position.y);
            node->SetRotation(particle->m_rotation);
            node->SetScale(particle->GetSize(), particle->GetSize());
        }
        pool.ReadTransforms();
    }
    KyBenchRatio::RecordReference("scattered", state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * KyParticleManager::kParticlePoolSize);
}
BENCHMARK(BM_ScatteredPoolEveryFieldOneAhead);

// The manager's walk as it is: two particles and the next node ahead, the
// node told only what changed; then the same transforms.
void BM_ScatteredPoolTick(benchmark::State& state)
{
    const ScatteredPool pool(state);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        pool.m_manager->UpdateAll(&pool.m_camera, kDt, false);
        pool.ReadTransforms();
    }
    KyBenchRatio::ReportRatio("scattered", state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * KyParticleManager::kParticlePoolSize);
}
BENCHMARK(BM_ScatteredPoolTick);

// The same pool ticked between other work, as the game's tick leaves it: the
// other parts of a tick read far more memory than the caches hold, so that a
// particle's lines come from memory. Only the pool's tick is timed. The
// reference: the walk by the active list's links as the manager made it
// before, which found each particle's address in the one before it and so
// fetched only two ahead; the manager now walks the array of the list's
// addresses and fetches sixteen ahead (and the clip nodes eight ahead).
using OtherWork = KyBenchOtherWork;

template <class Tick>
double TimeBetweenOtherWork(benchmark::State& state, Tick&& tick)
{
    OtherWork other;
    double seconds = 0.0;
    for (auto _ : state)
    {
        other.Run();
        const auto start = std::chrono::steady_clock::now();
        tick();
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(spent);
        seconds += spent;
    }
    return state.iterations() > 0 ? seconds / double(state.iterations()) : 0.0;
}

// The particles' tick as the manager made it before: by the active list's
// links, the particle two ahead (its first two lines) and the next one's
// clip node fetched while one updates.
void TickByLinks(const ScatteredPool& pool)
{
    for (KyParticle* particle = pool.FirstActive(); particle != nullptr;)
    {
        if (const KyParticle* next = particle->m_next)
        {
            if (const KyParticle* after = next->m_next)
            {
                __builtin_prefetch(after);
                __builtin_prefetch(reinterpret_cast<const char*>(after) + 64);
            }
            if (const KyDisplayNodeObject* node = next->GetNode())
            {
                __builtin_prefetch(node);
                __builtin_prefetch(&node->GetPosition());
            }
        }
        particle->Update(&pool.m_camera, kDt, false);
        particle = particle->m_next;
    }
}

void BM_ScatteredPoolAfterOtherWorkByLinks(benchmark::State& state)
{
    const ScatteredPool pool(state);
    const double perTick = TimeBetweenOtherWork(state, [&pool] { TickByLinks(pool); });
    KyBenchRatio::References()["after_other_work"] = perTick;
    state.SetItemsProcessed(int64_t(state.iterations()) * KyParticleManager::kParticlePoolSize);
}
BENCHMARK(BM_ScatteredPoolAfterOtherWorkByLinks)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_ScatteredPoolAfterOtherWork(benchmark::State& state)
{
    const ScatteredPool pool(state);
    const double perTick =
        TimeBetweenOtherWork(state, [&pool] { pool.m_manager->UpdateAll(&pool.m_camera, kDt, false); });
    const auto reference = KyBenchRatio::References().find("after_other_work");
    if (reference != KyBenchRatio::References().end() && perTick > 0.0)
        state.counters["vs_reference"] = reference->second / perTick;
    state.SetItemsProcessed(int64_t(state.iterations()) * KyParticleManager::kParticlePoolSize);
}
BENCHMARK(BM_ScatteredPoolAfterOtherWork)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// The same after other work with a level's mix: a third of the particles
// leave when out of view (their update checks their boxes against the
// view), a third play their clips at a rate of their own within a window of
// their life (their update reads the window), the rest move alone; by the
// links as the manager walked them before (two ahead, their first two
// lines), then by the manager's array.
constexpr const char* kMixed = R"(<particles><templates>
    <template name="plain"><param type="numperspawn" value="1"/><param type="spawninterval" value="1000"/>
      <param type="effecttime" value="0.001"/>
      <particle><param type="asset" value="dot"/><param type="particletime" value="-1"/>
        <param type="speed"><param type="x" min="-5" max="5"/><param type="y" value="-2"/></param>
        <param type="gravity"><param type="y" value="9.8"/></param></particle></template>
    <template name="viewed"><param type="numperspawn" value="1"/><param type="spawninterval" value="1000"/>
      <param type="effecttime" value="0.001"/>
      <particle><param type="asset" value="dot"/><param type="particletime" value="-1"/>
        <param type="speed"><param type="x" min="-5" max="5"/><param type="y" value="-2"/></param>
        <param type="removewhenoffscreen" value="true"/></particle></template>
    <template name="windowed"><param type="numperspawn" value="1"/><param type="spawninterval" value="1000"/>
      <param type="effecttime" value="0.001"/>
      <particle><param type="asset" value="dot"/><param type="particletime" value="-1"/>
        <param type="speed"><param type="x" min="-5" max="5"/><param type="y" value="-2"/></param>
        <param type="framerateoverriderange" min="0" max="60000"/><param type="framerateoverride" value="10"/>
      </particle></template></templates></particles>)";

void BM_MixedPoolAfterOtherWorkByLinks(benchmark::State& state)
{
    const ScatteredPool pool(state, kMixed, {"plain", "viewed", "windowed"});
    const double perTick = TimeBetweenOtherWork(state, [&pool] { TickByLinks(pool); });
    KyBenchRatio::References()["mixed_after_other_work"] = perTick;
    state.SetItemsProcessed(int64_t(state.iterations()) * KyParticleManager::kParticlePoolSize);
}
BENCHMARK(BM_MixedPoolAfterOtherWorkByLinks)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// The particles' tick as the manager made it before it walked its array of
// pool indices: by an array of the active list's addresses (eight bytes an
// entry), the particle sixteen ahead (its first two lines) and the clip node
// of the one eight ahead fetched while one updates, and not the view check's
// boxes of a particle that checks the view. (The pool's particles all live
// on, so the manager's walk packs nothing, and the array made once stands
// for the whole run: the two walk the same list, their arrays coming from
// memory after the other work alike.)
void TickByAddresses(const ScatteredPool& pool, const std::vector<KyParticle*>& addresses)
{
    constexpr size_t kFetchAhead = 16;
    constexpr size_t kNodeAhead = 8;
    const size_t count = addresses.size();
    for (size_t read = 0; read < count; ++read)
    {
        if (read + kFetchAhead < count)
        {
            const KyParticle* ahead = addresses[read + kFetchAhead];
            __builtin_prefetch(ahead);
            __builtin_prefetch(reinterpret_cast<const char*>(ahead) + 64);
        }
        if (read + kNodeAhead < count)
        {
            if (const KyDisplayNodeObject* node = addresses[read + kNodeAhead]->GetNode())
            {
                __builtin_prefetch(node);
                __builtin_prefetch(&node->GetPosition());
            }
        }
        addresses[read]->Update(&pool.m_camera, kDt, false);
    }
}

void BM_MixedPoolAfterOtherWorkByAddresses(benchmark::State& state)
{
    const ScatteredPool pool(state, kMixed, {"plain", "viewed", "windowed"});
    std::vector<KyParticle*> addresses;
    for (KyParticle* particle = pool.FirstActive(); particle != nullptr; particle = particle->m_next)
        addresses.push_back(particle);
    const double perTick = TimeBetweenOtherWork(state, [&pool, &addresses] { TickByAddresses(pool, addresses); });
    KyBenchRatio::References()["mixed_by_addresses"] = perTick;
    state.SetItemsProcessed(int64_t(state.iterations()) * KyParticleManager::kParticlePoolSize);
}
BENCHMARK(BM_MixedPoolAfterOtherWorkByAddresses)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_MixedPoolAfterOtherWork(benchmark::State& state)
{
    const ScatteredPool pool(state, kMixed, {"plain", "viewed", "windowed"});
    const double perTick =
        TimeBetweenOtherWork(state, [&pool] { pool.m_manager->UpdateAll(&pool.m_camera, kDt, false); });
    const auto reference = KyBenchRatio::References().find("mixed_after_other_work");
    if (reference != KyBenchRatio::References().end() && perTick > 0.0)
        state.counters["vs_reference"] = reference->second / perTick;
    const auto addresses = KyBenchRatio::References().find("mixed_by_addresses");
    if (addresses != KyBenchRatio::References().end() && perTick > 0.0)
        state.counters["vs_addresses"] = addresses->second / perTick;
    if (pool.m_manager->GetLiveParticleCount() != int32_t(KyParticleManager::kParticlePoolSize))
        state.SkipWithError("particles left the pool");
    state.SetItemsProcessed(int64_t(state.iterations()) * KyParticleManager::kParticlePoolSize);
}
BENCHMARK(BM_MixedPoolAfterOtherWork)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// The same after other work with particles that move by velocity, gravity
// and drag alone, as nearly all of a level's do: their slow motion (from the
// spawn point, turning, growing, trail effects) is neutral, and the update
// reads the particle's first line alone. The reference: the same particles
// given a turning speed and acceleration of minus zero, which turn them by
// nothing but are not taken for neutral, so that every update reads the slow
// motion in the second line (and the walk fetches it), as all updates did.
void SetEveryTurning(const ScatteredPool& pool, float speed, float accel)
{
    for (KyParticle* particle = pool.FirstActive(); particle != nullptr; particle = particle->m_next)
        particle->SetTurning(speed, accel);
}

void BM_PlainPoolAfterOtherWorkReadingSlowMotion(benchmark::State& state)
{
    const ScatteredPool pool(state);
    SetEveryTurning(pool, -0.0f, -0.0f);
    const double perTick =
        TimeBetweenOtherWork(state, [&pool] { pool.m_manager->UpdateAll(&pool.m_camera, kDt, false); });
    KyBenchRatio::References()["neutral_slow_motion"] = perTick;
    if (pool.FirstActive() == nullptr || pool.FirstActive()->HasNeutralSlowMotion())
        state.SkipWithError("the reference's particles were taken for neutral");
    state.SetItemsProcessed(int64_t(state.iterations()) * KyParticleManager::kParticlePoolSize);
}
BENCHMARK(BM_PlainPoolAfterOtherWorkReadingSlowMotion)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

void BM_PlainPoolAfterOtherWork(benchmark::State& state)
{
    const ScatteredPool pool(state);
    SetEveryTurning(pool, 0.0f, 0.0f);
    const double perTick =
        TimeBetweenOtherWork(state, [&pool] { pool.m_manager->UpdateAll(&pool.m_camera, kDt, false); });
    const auto reference = KyBenchRatio::References().find("neutral_slow_motion");
    if (reference != KyBenchRatio::References().end() && perTick > 0.0)
        state.counters["vs_reference"] = reference->second / perTick;
    if (pool.FirstActive() == nullptr || !pool.FirstActive()->HasNeutralSlowMotion())
        state.SkipWithError("the particles were not taken for neutral");
    state.SetItemsProcessed(int64_t(state.iterations()) * KyParticleManager::kParticlePoolSize);
}
BENCHMARK(BM_PlainPoolAfterOtherWork)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// An exported clip as particles use them: five frames of a graphic and a
// nested ten-frame clip that moves, filed under "spark" in the clip table.
struct ExportedSpark
{
    static constexpr uint32_t kBurst = 64;

    ExportedSpark()
    {
        KyFlashObjectAllocator::Sizes sizes;
        sizes.m_movieClips = 4096;
        sizes.m_graphics = 8192;
        sizes.m_colorTransforms = 4096;
        KyFlashObjectAllocator::GetInstance()->Init(sizes);
        KyFlashMovieClipMgr::GetInstance();
        KyMovieClipReferenceTable::GetInstance()->SetCapacity(64);
        KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(4 * kBurst);
        parser = std::make_unique<KyFlashParser>();
        parser->SetDefining(true);
        KyBenchClipTimelines::DefineGraphicsAndMovingClip(*parser);
        KySwfTagWriter outer;
        KySwfTagWriter::Place nested;
        nested.m_depth = 1;
        nested.m_characterId = 3;
        KySwfTagWriter::Place graphic;
        graphic.m_depth = 2;
        graphic.m_characterId = 2;
        outer.PlaceObject(nested).PlaceObject(graphic).ShowFrame();
        for (int f = 1; f < 5; ++f)
            outer.ShowFrame();
        KyFlashMovieClip* definition = Define(4, 5, outer.End().m_bytes);
        parser->SetDefining(false);
        parser->SetLoaded(true);
        exported = new KyMovieClipObject();
        exported->SetName("spark");
        exported->SetClip(definition);
        KyMovieClipHandle handle;
        KyMovieClipReferenceTable::GetInstance()->Add("spark", exported.Get(), handle);
    }
    ~ExportedSpark()
    {
        KyMovieClipHandle::DisableDeferredRelease();
        KyInstanceMovieClipReferenceTable::DestroyInstance();
        KyMovieClipReferenceTable::DestroyInstance();
        exported = nullptr;
        parser.reset();
        KyFlashMovieClipMgr::DestroyInstance();
        KyFlashObjectAllocator::DestroyInstance();
    }
    KyFlashMovieClip* Define(uint16_t id, uint16_t frames, const std::vector<uint8_t>& bytes)
    {
        return KyBenchClipTimelines::Define(*parser, id, frames, bytes);
    }

    std::unique_ptr<KyFlashParser> parser;
    KySmartPointer<KyMovieClipObject> exported;
};

// The reference: every particle's clip a new instance found by name and filed
// in the instance table, dropped with its slot when the particle ends.
void BM_NewClipPerParticle(benchmark::State& state)
{
    ExportedSpark spark;
    std::vector<KyMovieClipHandle> handles(ExportedSpark::kBurst);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (KyMovieClipHandle& handle : handles)
        {
            KyMovieClipHandle::NewMovieClip(handle, "spark");
            KyMovieClipObject* node = handle.Get();
            node->SetClipFlags(uint8_t(node->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
            node->SyncClipTransform(1.0f);
            node->GotoAndStop(2, false);
            node->Play();
        }
        for (KyMovieClipHandle& handle : handles)
            handle.RemoveFromParentAndRelease();
    }
    KyBenchRatio::RecordReference("newclip", state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * ExportedSpark::kBurst);
}
BENCHMARK(BM_NewClipPerParticle);

// The factory's clips: the clips taken back are reset and handed out again.
void BM_PooledClipPerParticle(benchmark::State& state)
{
    ExportedSpark spark;
    std::vector<IKyParticleClip*> clips(ExportedSpark::kBurst);
    {
        KyParticleSpriteClipFactory factory;
        KyBenchRatio::LoopClock clock;
        for (auto _ : state)
        {
            for (IKyParticleClip*& clip : clips)
            {
                clip = factory.NewMovieClip("spark");
                clip->GotoAndStop(2);
                clip->Play();
            }
            for (IKyParticleClip* clip : clips)
                factory.Release(clip);
        }
        KyBenchRatio::ReportRatio("newclip", state, clock);
        if (factory.GetPooledCount() != ExportedSpark::kBurst)
            state.SkipWithError("the nodes were not kept");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ExportedSpark::kBurst);
}
BENCHMARK(BM_PooledClipPerParticle);

// Bursts of particles spawned on the factory's clips after other work, as a
// level's hits and weather spawn them: a burst of a kind that names a trail
// effect and the effect of a collision (as blood and sparks do) and a burst
// of rain from the top edge of the view that checks the view. Each tick
// spawns both and updates them once (timed); the next one ends them, their
// life a tick and a half (not timed). The reference: the spawn as it was, the same spawn followed by
// what it did besides: each named particle's two names copied into room of
// its own (the particle's last three cache lines, which only the names used),
// and each edge-spawned particle's clip asked for its bounds again to cache
// them.
constexpr const char* kBursts = R"(<particles><templates>
    <template name="hit"><param type="numperspawn" value="64"/><param type="spawninterval" value="1000"/>
      <param type="effecttime" value="0.001"/>
      <particle><param type="asset" value="spark"/><param type="particletime" value="0.025"/>
        <param type="speed"><param type="x" min="-50" max="50"/><param type="y" min="-90" max="-30"/></param>
        <param type="gravity"><param type="y" value="400"/></param>
        <param type="childeffect" value="hit_trail"/><param type="collisionparticle" value="hit_splat"/>
        <param type="collisionparticlechance" value="100"/></particle></template>
    <template name="rain"><param type="numperspawn" value="64"/><param type="spawninterval" value="1000"/>
      <param type="effecttime" value="0.001"/>
      <particle><param type="asset" value="spark"/><param type="particletime" value="0.025"/>
        <param type="spawn" value="topedge" y="16"/>
        <param type="speed"><param type="x" value="-30"/><param type="y" min="500" max="600"/></param>
        <param type="removewhenoffscreen" value="true"/></particle></template></templates></particles>)";

// The factory's clips for the manager's particles, on the second of three
// layers unless a template names one, with the templates of the document;
// and all of it undone, every particle ended.
void InstallParticles(KyParticleManager& manager, KyLayerManager& layers, KyParticleSpriteClipFactory& factory,
                      const char* templates)
{
    KyParticleUtil::SetClipFactory(&factory);
    KyParticleXMLParser::Delegates delegates;
    delegates.m_defaultLayer = [](void*) { return int32_t(1); };
    KyParticleXMLParser::SetDelegates(delegates);
    layers.CreateLayers(3);
    KyParticleUtil::SetParticleManager(&manager);
    tinyxml2::XMLDocument document;
    document.Parse(templates);
    KyParticleXMLParser::ParseDocument(&manager, document);
}

void UninstallParticles(KyParticleManager& manager)
{
    manager.KillAllEffects();
    KyParticleUtil::SetParticleManager(nullptr);
    KyParticleUtil::SetClipFactory(nullptr);
    KyParticleXMLParser::SetDelegates(KyParticleXMLParser::Delegates());
}

class SpawnedBursts
{
public:
    SpawnedBursts() : m_manager(&m_layers, 4 * ExportedSpark::kBurst, 16), m_oldNames(4 * ExportedSpark::kBurst)
    {
        InstallParticles(m_manager, m_layers, m_factory, kBursts);
    }
    ~SpawnedBursts() { UninstallParticles(m_manager); }
    SpawnedBursts(const SpawnedBursts&) = delete;
    SpawnedBursts& operator=(const SpawnedBursts&) = delete;

    void Spawn()
    {
        m_manager.SpawnEffect("hit", 100.0f, 50.0f, 0);
        m_manager.SpawnEffect("rain", 0.0f, 0.0f, 0);
        m_manager.UpdateAll(&m_camera, kDt, false);
    }
    // What the spawn did besides, for the particles just spawned.
    void AsBefore()
    {
        for (const KyParticle* p = m_manager.GetParticlePool().GetActiveHead(); p != nullptr; p = p->m_next)
        {
            auto* particle = const_cast<KyParticle*>(p);
            if (particle->HasFlag(KyParticle::kFlagRemoveWhenOffscreen))
            {
                Math::KyAABB bounds;
                if (particle->GetClip()->GetBounds(bounds))
                    particle->m_cachedBounds = bounds;
                continue;
            }
            OldNames& names = m_oldNames[size_t(particle - m_manager.GetParticlePool().GetElement(0))];
            names.m_childEffect = particle->m_childEffect.CStr();
            names.m_collisionParticle = particle->m_collisionParticle.CStr();
        }
    }
    void End() { m_manager.UpdateAll(&m_camera, kDt, false); }
    bool AllSpawned() const { return m_manager.GetLiveParticleCount() == int32_t(2 * ExportedSpark::kBurst); }

    ExportedSpark m_spark;
    KyParticleSpriteClipFactory m_factory;
    KyLayerManager m_layers;
    BenchCamera m_camera;
    KyParticleManager m_manager;

private:
    struct OldNames
    {
        KyStringFixed<64> m_childEffect;
        KyStringFixed<64> m_collisionParticle;
    };
    std::vector<OldNames> m_oldNames;
};

// Only the spawning tick is timed, after the other work; the medians of the
// ticks, as a loaded machine's memory traffic stretches some of them many
// times. The spawn now takes turns with the spawn as before, tick by tick,
// so that both meet the same load: its row's time is its own ticks', its
// ratio that of the two medians. The reference's row times it alone.
struct SpawnTicks
{
    std::vector<double> m_ticks;
    double Median()
    {
        if (m_ticks.empty())
            return 0.0;
        std::nth_element(m_ticks.begin(), m_ticks.begin() + ptrdiff_t(m_ticks.size() / 2), m_ticks.end());
        return m_ticks[m_ticks.size() / 2];
    }
};

// The medians of the ticks now and of the reference's taken in turns with
// them, and their ratio.
void ReportMedians(benchmark::State& state, SpawnTicks& now, SpawnTicks& before)
{
    const double median = now.Median();
    state.counters["median_us"] = median * 1e6;
    state.counters["reference_us"] = before.Median() * 1e6;
    if (median > 0.0)
        state.counters["vs_reference"] = before.Median() / median;
}

// The benchmark's loop: a tick of the way now (timed, the iteration's time),
// then one of the reference's, each into its own list.
template <typename TimeTick>
void TimeInTurns(benchmark::State& state, SpawnTicks& now, SpawnTicks& before, const TimeTick& timeTick)
{
    for (auto _ : state)
    {
        const double spent = timeTick(true);
        state.SetIterationTime(spent);
        now.m_ticks.push_back(spent);
        before.m_ticks.push_back(timeTick(false));
    }
}

double TimeSpawnedBursts(benchmark::State& state, bool alternate)
{
    SpawnedBursts bursts;
    bursts.Spawn();
    if (!bursts.AllSpawned())
        state.SkipWithError("a burst was not spawned whole");
    bursts.End();
    if (bursts.m_manager.GetLiveParticleCount() != 0)
        state.SkipWithError("a burst outlived its second tick");
    KyBenchOtherWork other;
    // The ticks of the spawn now, and of the spawn as before.
    SpawnTicks now;
    SpawnTicks before;
    const auto timeTick = [&bursts, &other](bool asBefore) {
        other.Run();
        const auto start = std::chrono::steady_clock::now();
        bursts.Spawn();
        if (asBefore)
            bursts.AsBefore();
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bursts.End();
        return spent;
    };
    for (auto _ : state)
    {
        const double spent = timeTick(!alternate);
        state.SetIterationTime(spent);
        (alternate ? now : before).m_ticks.push_back(spent);
        if (alternate)
            before.m_ticks.push_back(timeTick(true));
    }
    const double median = alternate ? now.Median() : before.Median();
    state.counters["median_us"] = median * 1e6;
    if (alternate && median > 0.0)
        state.counters["vs_reference"] = before.Median() / median;
    return median;
}

void BM_SpawnedBurstsAsBefore(benchmark::State& state)
{
    TimeSpawnedBursts(state, false);
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * ExportedSpark::kBurst);
}
BENCHMARK(BM_SpawnedBurstsAsBefore)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

void BM_SpawnedBursts(benchmark::State& state)
{
    TimeSpawnedBursts(state, true);
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * ExportedSpark::kBurst);
}
BENCHMARK(BM_SpawnedBursts)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

// A full pool handing its particles over, as a level's busiest fights leave
// it: every tick a burst as large as the pool takes over every particle of
// the burst before, whose clips are released deferred; then the next tick's
// flush and the factory's sweep. The spawning tick, the flush and the sweep
// are timed after other work, two ticks by two in turns with the reference
// (the factory letting the clips go with the flush and making new ones),
// the second of each two timed.
constexpr const char* kTakeOver = R"(<particles><templates>
    <template name="hold"><param type="numperspawn" value="64"/><param type="spawninterval" value="1000"/>
      <param type="effecttime" value="0.001"/>
      <particle><param type="asset" value="spark"/><param type="particletime" value="-1"/>
        <param type="speed"><param type="x" min="-50" max="50"/><param type="y" min="-90" max="-30"/></param>
        </particle></template></templates></particles>)";

void BM_TakenOverClipsKept(benchmark::State& state)
{
    ExportedSpark spark;
    KyParticleSpriteClipFactory factory;
    KyLayerManager layers;
    BenchCamera camera;
    bool failed = false;
    {
        KyParticleManager manager(&layers, ExportedSpark::kBurst, 16);
        InstallParticles(manager, layers, factory, kTakeOver);
        const auto tick = [&]() {
            manager.SpawnEffect("hold", 100.0f, 50.0f, 0);
            manager.UpdateAll(&camera, kDt, false);
            KyMovieClipHandle::FlushDeferredReleases();
            factory.DropUnloaded();
        };
        tick();
        tick();  // the first burst taken over: the clips kept from now on
        KyBenchOtherWork other;
        SpawnTicks now;
        SpawnTicks before;
        const auto timeTick = [&](bool keep) {
            // A tick untimed first, so that the timed one spawns on what its
            // own way left (kept clips or none).
            factory.SetKeepReleasedDeferred(keep);
            tick();
            other.Run();
            const auto start = std::chrono::steady_clock::now();
            tick();
            const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The burst taken over is kept (or let go) whole.
            failed = failed || manager.GetLiveParticleCount() != int32_t(ExportedSpark::kBurst) ||
                     layers.GetLayer(1)->GetChildCount() != int32_t(ExportedSpark::kBurst) ||
                     factory.GetPooledCount() != (keep ? ExportedSpark::kBurst : 0u);
            return spent;
        };
        TimeInTurns(state, now, before, timeTick);
        ReportMedians(state, now, before);
        UninstallParticles(manager);
    }
    KyMovieClipHandle::FlushDeferredReleases();
    if (failed)
        state.SkipWithError("a burst did not take the pool over whole");
    state.SetItemsProcessed(int64_t(state.iterations()) * ExportedSpark::kBurst);
}
BENCHMARK(BM_TakenOverClipsKept)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

// A spawn's placing of the clip its particle takes back from the factory:
// nodes reset as released particles leave them, handed out again and placed
// at the origin in world units, after other work (as in a level, the nodes
// come cold). Only the hand-out and the placing are timed, tick by tick in
// turns with the reference: the node's transform updated and interpolated
// in full before the clip's matrix is set.
void BM_KeptClipPlacedAtSpawn(benchmark::State& state)
{
    ExportedSpark spark;
    KyFlashMovieClip* source = spark.exported->GetClip();
    KySmartPointer<KyMovieClipObject> fresh(KyMovieClipObject::CreateInstanceOf(source));
    std::vector<KySmartPointer<KyMovieClipObject>> nodes;
    for (uint32_t i = 0; i < 4 * ExportedSpark::kBurst; ++i)
        nodes.emplace_back(KyMovieClipObject::CreateInstanceOf(source));
    KyBenchOtherWork other;
    SpawnTicks now;
    SpawnTicks before;
    bool failed = false;
    const auto timeTick = [&](bool inFull) {
        for (KySmartPointer<KyMovieClipObject>& node : nodes)
            node->ResetForReuse(fresh.Get());
        other.Run();
        const auto start = std::chrono::steady_clock::now();
        for (KySmartPointer<KyMovieClipObject>& node : nodes)
        {
            failed = !node->ReuseAsInstanceOf(source) || failed;
            node->SetClipFlags(uint8_t(node->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
            if (inFull)
                node->SyncClipTransform(1.0f);
            else
                node->SyncNewClipTransform();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state)
    {
        const double spent = timeTick(false);
        state.SetIterationTime(spent);
        now.m_ticks.push_back(spent);
        before.m_ticks.push_back(timeTick(true));
    }
    if (failed)
        state.SkipWithError("a node was not handed out again");
    ReportMedians(state, now, before);
    state.SetItemsProcessed(int64_t(state.iterations()) * 4 * ExportedSpark::kBurst);
}
BENCHMARK(BM_KeptClipPlacedAtSpawn)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

// A full pool of blood as a level throws it: every particle thrown up and
// out, falling under gravity and drag and turned toward its path, scattered
// over the pool as play leaves it. Ticked tick by tick in turns with the
// reference, each update turning its own particle between the rest of the
// updates; the turns now wait eight at a time. Only the pool's ticks are
// timed, alone (the pool's lines stay in the caches) or after other work
// (they come from memory); the ratio is that of the two medians. Every
// particle and its node must stand turned at its velocity's angle after
// either tick.
constexpr const char* kTurning = R"(<particles><templates><template name="blood">
            <param type="numperspawn" value="1"/><param type="spawninterval" value="1000"/>
            <param type="effecttime" value="0.001"/>
            <particle><param type="asset" value="dot"/><param type="particletime" value="-1"/>
              <param type="speed"><param type="x" min="-150" max="150"/><param type="y" min="-400" max="-50"/></param>
              <param type="gravity"><param type="y" value="900"/></param><param type="drag" value="0.5"/>
              <param type="orientToPath" value="true"/></particle></template></templates></particles>)";

bool TurnedAlongTheirPaths(const ScatteredPool& pool)
{
    for (const KyParticle* particle = pool.FirstActive(); particle != nullptr; particle = particle->m_next)
    {
        const float degrees = KyParticleAngle::PathDegrees(particle->m_velocity);
        const float node = particle->GetNode()->GetRotation();
        if (std::memcmp(&degrees, &particle->m_rotation, sizeof(degrees)) != 0 ||
            std::memcmp(&degrees, &node, sizeof(degrees)) != 0)
            return false;
    }
    return true;
}

void TimeTurningPool(benchmark::State& state, bool afterOtherWork)
{
    ScatteredPool pool(state, kTurning, {"blood"});
    KyBenchOtherWork other;
    SpawnTicks now;
    SpawnTicks before;
    bool turnedAlong = true;
    const auto timeTick = [&](bool together) {
        pool.m_manager->SetPathTurnsTogether(together);
        if (afterOtherWork)
            other.Run();
        const auto start = std::chrono::steady_clock::now();
        pool.m_manager->UpdateAll(&pool.m_camera, kDt, false);
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        turnedAlong = turnedAlong && TurnedAlongTheirPaths(pool);
        return spent;
    };
    TimeInTurns(state, now, before, timeTick);
    if (!turnedAlong)
        state.SkipWithError("a particle or its node stood turned off its path");
    if (pool.m_manager->GetLiveParticleCount() != int32_t(KyParticleManager::kParticlePoolSize))
        state.SkipWithError("particles left the pool");
    ReportMedians(state, now, before);
    state.SetItemsProcessed(int64_t(state.iterations()) * KyParticleManager::kParticlePoolSize);
}

void BM_TurningPoolTick(benchmark::State& state) { TimeTurningPool(state, false); }
BENCHMARK(BM_TurningPoolTick)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_TurningPoolAfterOtherWork(benchmark::State& state) { TimeTurningPool(state, true); }
BENCHMARK(BM_TurningPoolAfterOtherWork)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

// Velocities as blood and sparks leave them: every direction, speeds from a
// crawl to a spurt, in no order a branch could learn, and more of them than
// a branch predictor could learn by heart over the passes (as the pool's
// particles change from tick to tick).
constexpr size_t kPathVelocities = size_t(1) << 16;
std::vector<Math::KyVector2> PathVelocities()
{
    std::vector<Math::KyVector2> velocities(kPathVelocities);
    uint32_t seed = 12345u;
    const auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (Math::KyVector2& v : velocities)
    {
        const float speed = 0.05f + 600.0f * next() * next();
        const float turn = 6.2831853f * next();
        v = Math::KyVector2(speed * std::cos(turn), speed * std::sin(turn));
    }
    return velocities;
}

// The turns of the pool's velocities by the given way, one at a time as
// each particle's update takes its own; the time of a pass, or the ratio to
// the reference's.
template <typename Turn>
void TimePathTurns(benchmark::State& state, Turn turn, bool reference)
{
    const std::vector<Math::KyVector2> velocities = PathVelocities();
    std::vector<float> turns(velocities.size());
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (size_t i = 0; i < velocities.size(); ++i)
        {
            turns[i] = turn(velocities[i]);
            benchmark::DoNotOptimize(turns[i]);
        }
        benchmark::ClobberMemory();
    }
    if (reference)
        KyBenchRatio::RecordReference("path_turn", state, clock);
    else
        KyBenchRatio::ReportRatio("path_turn", state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(velocities.size()));
}

// The reference: each particle's turn from the math library's atan2, as every
// update of such a particle took it.
void BM_PathTurnByLibraryAtan2(benchmark::State& state)
{
    TimePathTurns(
        state, [](const Math::KyVector2& v) { return std::atan2(-v.y, v.x) * 180.0f / Math::kPi; }, true);
}
BENCHMARK(BM_PathTurnByLibraryAtan2);

void BM_PathTurn(benchmark::State& state)
{
    TimePathTurns(state, [](const Math::KyVector2& v) { return KyParticleAngle::PathDegrees(v); }, false);
}
BENCHMARK(BM_PathTurn);

// The same turns four at once, as the tick turns the particles whose turns
// waited; the ratio is to the library's, as the row above's.
void BM_PathTurnFourAtOnce(benchmark::State& state)
{
    const std::vector<Math::KyVector2> velocities = PathVelocities();
    std::vector<float> turns(velocities.size());
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (size_t i = 0; i + 4 <= velocities.size(); i += 4)
        {
            const Math::KyVector2* const ahead[4] = {&velocities[i], &velocities[i + 1], &velocities[i + 2],
                                                     &velocities[i + 3]};
            float four[4];
            KyParticleAngle::PathDegrees4(ahead, four);
            std::memcpy(&turns[i], four, sizeof(four));
            benchmark::DoNotOptimize(turns[i]);
        }
        benchmark::ClobberMemory();
    }
    KyBenchRatio::ReportRatio("path_turn", state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(velocities.size()));
}
BENCHMARK(BM_PathTurnFourAtOnce);
}  // namespace
