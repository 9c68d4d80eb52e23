// The animation runtime's per-frame work: 1,000 instances of a nested clip
// (a 30-frame clip holding a moving 10-frame clip and graphics) stepped and
// drawn every frame through movie-clip nodes on a context without a device,
// beside the same nodes ticked without stepping their clips; and the same
// clips stopped, their trees cached and stepped as a clip tick does, beside
// the whole walks of both that a stopped tree took before unchanged trees
// were passed by; the stopped nodes as a layer's children (or each held by
// a plain node, the layer's child), walked fetching what their ticks read
// some turns ahead, beside the walk that fetched only the next child; the same stopped trees with their cached state forgotten
// after each step (a particle's own frame rate), put where their nodes are
// (drawing) or sent to the frame they show, beside the walks a mark made for
// each of those before; the same sent to the frame they show stopping their
// nested clips, beside the whole walk that stopping took before; and flat clips stepped and made to jump from their
// definition's index of the frames' tags, beside the same clips reading the
// tag headers of a copy of the timeline, and beside clips of a definition
// that keeps no decoded placement records (each placement read through the
// parser's locked cache); the comparison of two matrices' bits a move
// makes, beside the comparison that gathered their floats first; and changed
// trees cached after other work, beside the same states laid out as a
// character's fields lay before the walks' fields were put together.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "KyBenchClipTimelines.h"
#include "KyBenchRatio.h"
#include "engine/anim/KyFlashGraphic.h"
#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/anim/KyFlashParser.h"
#include "engine/render/KyLayer.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyNullRenderContext.h"
#include "tools/KySwfTagWriter.h"

namespace
{
// The pools and a parser defining graphics 1 and 2 and the moving clip 3
// (see KyBenchClipTimelines), for a scene to define its clips in and make
// its nodes of; the nodes go before the parser and the pools.
struct ClipPools
{
    ClipPools()
    {
        KyFlashObjectAllocator::Sizes sizes;
        sizes.m_movieClips = 4096;
        sizes.m_graphics = 8192;
        sizes.m_colorTransforms = 4096;
        KyFlashObjectAllocator::GetInstance()->Init(sizes);
        parser = std::make_unique<KyFlashParser>();
        parser->SetDefining(true);
        KyBenchClipTimelines::DefineGraphicsAndMovingClip(*parser);
    }
    ~ClipPools()
    {
        nodes.clear();
        parser.reset();
        KyFlashMovieClipMgr::DestroyInstance();
        KyFlashObjectAllocator::DestroyInstance();
    }
    ClipPools(const ClipPools&) = delete;
    ClipPools& operator=(const ClipPools&) = delete;
    // Ends the definitions and makes count nodes of the definition, playing.
    void MakeNodes(KyFlashMovieClip* definition, int count)
    {
        parser->SetDefining(false);
        parser->SetLoaded(true);
        for (int i = 0; i < count; ++i)
        {
            KyMovieClipObject* node = KyMovieClipObject::CreateInstanceOf(definition);
            node->GotoAndPlay(1);
            node->SetPosition(float(i % 40) * 30.0f, float(i / 40) * 30.0f);
            nodes.emplace_back(node);
        }
    }

    std::unique_ptr<KyFlashParser> parser;
    std::vector<KySmartPointer<KyMovieClipObject>> nodes;
};

// Records the reference's time per loop under the name, or reports the
// ratio to it.
void RecordOrReport(const char* name, bool reference, benchmark::State& state, const KyBenchRatio::LoopClock& clock)
{
    if (reference)
        KyBenchRatio::RecordReference(name, state, clock);
    else
        KyBenchRatio::ReportRatio(name, state, clock);
}

// The same for benchmarks that time part of each loop: seconds in all.
void RecordOrReportTimed(const char* name, bool reference, benchmark::State& state, double seconds)
{
    const double perLoop = state.iterations() > 0 ? seconds / double(state.iterations()) : 0.0;
    auto& references = KyBenchRatio::References();
    if (reference)
        references[name] = perLoop;
    else if (references.count(name) != 0 && perLoop > 0.0)
        state.counters["vs_reference"] = references[name] / perLoop;
}

struct Scene : ClipPools
{
    explicit Scene(int count)
    {
        KySwfTagWriter outer;
        for (int f = 0; f < 30; ++f)
        {
            KySwfTagWriter::Place p;
            p.m_depth = 1;
            p.m_characterId = f == 0 ? 3 : -1;
            p.m_hasMatrix = true;
            p.m_translateY = f * 20;
            outer.PlaceObject(p);
            if (f == 0)
            {
                KySwfTagWriter::Place g;
                g.m_depth = 2;
                g.m_characterId = 2;
                outer.PlaceObject(g);
            }
            outer.ShowFrame();
        }
        MakeNodes(Define(4, 30, outer.End().m_bytes), count);
        context.SetActive(true);
    }
    KyFlashMovieClip* Define(uint16_t id, uint16_t frames, const std::vector<uint8_t>& bytes)
    {
        return KyBenchClipTimelines::Define(*parser, id, frames, bytes);
    }
    void Frame(bool step)
    {
        if (step)
            KyMovieClipObject::SetClipStepAdvance();
        for (const auto& node : nodes)
            node->Tick(1.0f / 60.0f);
        KyMovieClipObject::SetClipStepNone();
        for (const auto& node : nodes)
            node->Render(nullptr, &context);
    }

    KyNullRenderContext context;
};

void BM_StepAndDrawNestedClips(benchmark::State& state)
{
    Scene scene(int(state.range(0)));
    for (auto _ : state)
        scene.Frame(true);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StepAndDrawNestedClips)->Arg(1000);

// The same nodes drawn without advancing their clips: the cost of the steps is the difference.
void BM_DrawNestedClipsOnly(benchmark::State& state)
{
    Scene scene(int(state.range(0)));
    for (auto _ : state)
        scene.Frame(false);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DrawNestedClipsOnly)->Arg(1000);

// The scene's clips stopped where they stand, nested clips too, and stepped
// once since.
void StopAll(Scene& scene)
{
    for (const auto& node : scene.nodes)
    {
        KyFlashMovieClip* clip = node->GetClip();
        clip->SetPlaying(false);
        clip->SetChildrenPlaying(false);
        clip->CacheState();
        clip->StepFrame();
    }
}

// What caching and stepping a stopped tree did when every tree was walked
// whole: every character's state copied into its cached state, then every
// member stamped and every clip's drawable flag gathered again.
void CacheWholeTree(KyFlashCharacter* c)
{
    c->m_flags |= KyFlashCharacter::kFlagStateCached;
    c->m_cachedMatrix = c->m_matrix;
    c->m_cachedCxform = c->GetCXformTerms();
    if (c->IsMovieClip())
        for (KyFlashCharacter* m = static_cast<KyFlashMovieClip*>(c)->GetDisplayList().GetFirst(); m != nullptr;
             m = m->m_next)
            CacheWholeTree(m);
}
void StepStoppedWholeTree(KyFlashMovieClip* clip)
{
    bool drawable = false;
    for (KyFlashCharacter* m = clip->GetDisplayList().GetFirst(); m != nullptr; m = m->m_next)
    {
        m->m_frameStamp = 0;
        if (m->IsMovieClip())
            StepStoppedWholeTree(static_cast<KyFlashMovieClip*>(m));
        drawable = drawable || (m->m_flags & KyFlashCharacter::kFlagDrawable) != 0;
    }
    clip->m_flags = drawable ? uint8_t(clip->m_flags | KyFlashCharacter::kFlagDrawable)
                             : uint8_t(clip->m_flags & ~KyFlashCharacter::kFlagDrawable);
}

void BM_CacheAndStepStoppedClips_WholeWalks(benchmark::State& state)
{
    Scene scene(int(state.range(0)));
    StopAll(scene);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (const auto& node : scene.nodes)
        {
            CacheWholeTree(node->GetClip());
            StepStoppedWholeTree(node->GetClip());
        }
    KyBenchRatio::RecordReference("stopped_trees", state, clock);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CacheAndStepStoppedClips_WholeWalks)->Arg(1000);

void BM_CacheAndStepStoppedClips(benchmark::State& state)
{
    Scene scene(int(state.range(0)));
    StopAll(scene);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (const auto& node : scene.nodes)
        {
            node->GetClip()->CacheState();
            node->GetClip()->StepFrame();
        }
    KyBenchRatio::ReportRatio("stopped_trees", state, clock);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CacheAndStepStoppedClips)->Arg(1000);

// Playing clips holding a pose: a 30-frame clip whose frames after the first
// place nothing, holding a 10-frame clip that moves its graphic to where it
// is on every other frame and places nothing on the rest, cached and stepped
// as a clip tick does. Such steps leave the trees to be passed by at their
// caching; the reference has each step mark its tree and each repeated move
// forget its graphic's cached state, as the steps did before, so that every
// tree is walked at every caching.
struct HeldPoseScene : ClipPools
{
    explicit HeldPoseScene(int count)
    {
        KySwfTagWriter pose;
        for (int f = 0; f < 10; ++f)
        {
            KySwfTagWriter::Place p;
            p.m_depth = 1;
            p.m_characterId = f == 0 ? 1 : -1;
            p.m_move = f != 0;
            p.m_hasMatrix = true;
            p.m_translateX = 40;
            if (f % 2 == 0)
                pose.PlaceObject(p);
            if (f == 0)
            {
                KySwfTagWriter::Place g;
                g.m_depth = 2;
                g.m_characterId = 2;
                pose.PlaceObject(g);
            }
            pose.ShowFrame();
        }
        KyBenchClipTimelines::Define(*parser, 5, 10, pose.End().m_bytes);
        KySwfTagWriter outer;
        KySwfTagWriter::Place held;
        held.m_depth = 1;
        held.m_characterId = 5;
        KySwfTagWriter::Place still;
        still.m_depth = 2;
        still.m_characterId = 2;
        outer.PlaceObject(held).PlaceObject(still).ShowFrame();
        for (int f = 1; f < 30; ++f)
            outer.ShowFrame();
        MakeNodes(KyBenchClipTimelines::Define(*parser, 6, 30, outer.End().m_bytes), count);
    }
};

void CacheAndStepHeldPoses(benchmark::State& state, bool markEveryStep)
{
    HeldPoseScene scene(int(state.range(0)));
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (const auto& node : scene.nodes)
        {
            KyFlashMovieClip* clip = node->GetClip();
            clip->CacheState();
            clip->StepFrame();
            if (!markEveryStep)
                continue;
            clip->MarkStateChanged();
            KyFlashCharacter* held = clip->GetDisplayList().GetFirst();
            if (held == nullptr || !held->IsMovieClip())
                continue;
            auto* pose = static_cast<KyFlashMovieClip*>(held);
            pose->MarkStateChanged();
            if (pose->GetCurrentFrame() % 2 == 1 && pose->GetDisplayList().GetFirst() != nullptr)
                pose->GetDisplayList().GetFirst()->ClearCachedState();
        }
    RecordOrReport("held_poses", markEveryStep, state, clock);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CacheAndStepHeldPoses_MarkingEveryStep(benchmark::State& state) { CacheAndStepHeldPoses(state, true); }
BENCHMARK(BM_CacheAndStepHeldPoses_MarkingEveryStep)->Arg(1000);

void BM_CacheAndStepHeldPoses(benchmark::State& state) { CacheAndStepHeldPoses(state, false); }
BENCHMARK(BM_CacheAndStepHeldPoses)->Arg(1000);

// Runs pass once a loop, each time after a sweep of 4 MB (outside the
// timing) has put other data in the core's cache, as the rest of a tick
// does: the seconds the passes took in all.
template <class Pass>
double TimePassesAfterOtherWork(benchmark::State& state, Pass pass)
{
    std::vector<uint8_t> other(size_t(4) << 20);
    double passes = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (size_t at = 0; at < other.size(); at += 64)
            ++other[at];
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        pass();
        passes += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(other.data());
    return passes;
}

// The same clips, in an order that does not follow the heap, each pass after
// the rest of a tick has put other data in the core's cache (a sweep of
// 4 MB, outside the timing), cached and stepped as a clip node's tick does:
// its caching called directly, beside the call through the table that reads
// the clip's table pointer, in a line of the clip nothing else here reads
// while its tree is unchanged. Both time the passes alone.
void CacheAndStepHeldPosesAfterOtherWork(benchmark::State& state, bool throughTheTable)
{
    HeldPoseScene scene(int(state.range(0)));
    std::vector<KyFlashMovieClip*> order;
    for (const auto& node : scene.nodes)
        order.push_back(node->GetClip());
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    const double passes = TimePassesAfterOtherWork(state, [&] {
        for (KyFlashMovieClip* clip : order)
        {
            if (clip->IsTickQuiet())
                continue;
            if (throughTheTable)
                static_cast<KyFlashCharacter*>(clip)->CacheState();
            else
                clip->KyFlashMovieClip::CacheState();
            clip->StepFrame();
        }
    });
    RecordOrReportTimed("held_poses_after_other_work", throughTheTable, state, passes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CacheAndStepHeldPosesAfterOtherWork_ThroughTheTable(benchmark::State& state)
{
    CacheAndStepHeldPosesAfterOtherWork(state, true);
}
BENCHMARK(BM_CacheAndStepHeldPosesAfterOtherWork_ThroughTheTable)->Arg(1500);

void BM_CacheAndStepHeldPosesAfterOtherWork(benchmark::State& state) { CacheAndStepHeldPosesAfterOtherWork(state, false); }
BENCHMARK(BM_CacheAndStepHeldPosesAfterOtherWork)->Arg(1500);

// The ticks of the stopped scene's clip nodes: the node passes a quiet tree
// by without calling its caching and step; the reference calls both, as the
// node's tick did, before the display node's own tick.
void TickStoppedClipNodes(benchmark::State& state, bool callCachingAndStep)
{
    Scene scene(int(state.range(0)));
    StopAll(scene);
    KyMovieClipObject::SetClipStepAdvance();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (const auto& node : scene.nodes)
        {
            if (!callCachingAndStep)
            {
                node->Tick(1.0f / 30.0f);
                continue;
            }
            KyFlashMovieClip* clip = node->GetClip();
            clip->CacheState();
            clip->StepFrame();
            node->KyDisplayNodeObject::Tick(1.0f / 30.0f);
        }
    }
    if (callCachingAndStep)
        KyBenchRatio::RecordReference("stopped_nodes", state, clock);
    else
        KyBenchRatio::ReportRatio("stopped_nodes", state, clock);
    KyMovieClipObject::SetClipStepNone();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TickStoppedClipNodes_CallingTheCachingAndStep(benchmark::State& state) { TickStoppedClipNodes(state, true); }
BENCHMARK(BM_TickStoppedClipNodes_CallingTheCachingAndStep)->Arg(1000);

void BM_TickStoppedClipNodes(benchmark::State& state) { TickStoppedClipNodes(state, false); }
BENCHMARK(BM_TickStoppedClipNodes)->Arg(1000);

// The stopped scene's nodes as a layer's children, in an order that does not
// follow the heap (as a level's entities join and leave), each walk after
// the rest of a tick has put other data in the core's cache (a sweep of
// 4 MB, outside the timing): the layer's walk fetches each child's lines and
// its clip's state line a turn ahead of its tick; the reference walks them
// as the layer did, fetching only the next child's first line. Both time
// the walks alone.
// With holders, each clip node is the only child of a plain node (as an
// entity holds its graphics), the holders the layer's children.
void TickStoppedClipLayer(benchmark::State& state, bool fetchingNextOnly, bool holders = false)
{
    const int count = int(state.range(0));
    Scene scene(count);
    StopAll(scene);
    std::vector<KySmartPointer<KyDisplayNodeObject>> order;
    for (const auto& node : scene.nodes)
    {
        order.emplace_back(node.Get());
        if (holders)
        {
            KySmartPointer<KyDisplayNodeObject> holder(new KyDisplayNodeObject());
            holder->AddChild(node.Get(), 0);
            order.back() = holder;
        }
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    KySmartPointer<KyLayer> layer(new KyLayer(0));
    for (const auto& node : order)
        layer->AddChild(node.Get(), 0);
    KyMovieClipObject::SetClipStepAdvance();
    const double walks = TimePassesAfterOtherWork(state, [&] {
        if (!fetchingNextOnly)
        {
            layer->Tick(1.0f / 30.0f);
            return;
        }
        for (KyDisplayNodeObject* child = layer->GetFirstChild(); child != nullptr;)
        {
            KyDisplayNodeObject* next = child->GetNextSibling();
            __builtin_prefetch(next);
            if (child->IsActive())
                child->Tick(1.0f / 30.0f);
            child = next;
        }
    });
    RecordOrReportTimed(holders ? "stopped_held_layer" : "stopped_layer", fetchingNextOnly, state, walks);
    KyMovieClipObject::SetClipStepNone();
    layer->RemoveAllChildren(false);
    for (const auto& node : order)
        node->RemoveAllChildren(false);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_TickStoppedClipLayer_FetchingTheNextChildOnly(benchmark::State& state) { TickStoppedClipLayer(state, true); }
BENCHMARK(BM_TickStoppedClipLayer_FetchingTheNextChildOnly)->Arg(2000);

void BM_TickStoppedClipLayer(benchmark::State& state) { TickStoppedClipLayer(state, false); }
BENCHMARK(BM_TickStoppedClipLayer)->Arg(2000);

void BM_TickStoppedHeldClipLayer_FetchingTheNextChildOnly(benchmark::State& state)
{
    TickStoppedClipLayer(state, true, true);
}
BENCHMARK(BM_TickStoppedHeldClipLayer_FetchingTheNextChildOnly)->Arg(2000);

void BM_TickStoppedHeldClipLayer(benchmark::State& state) { TickStoppedClipLayer(state, false, true); }
BENCHMARK(BM_TickStoppedHeldClipLayer)->Arg(2000);

// What forgetting a tree's cached state did before an unchanged tree kept
// its members' copies: the tree marked changed and every character's cached
// flag cleared, so that the next caching and step walked it whole.
void ForgetWholeTree(KyFlashCharacter* c)
{
    if (c->IsMovieClip())
        static_cast<KyFlashMovieClip*>(c)->MarkStateChanged();
    c->m_flags &= uint8_t(~(KyFlashCharacter::kFlagStateCached | KyFlashCharacter::kFlagCopyPending));
    if (c->IsMovieClip())
        for (KyFlashCharacter* m = static_cast<KyFlashMovieClip*>(c)->GetDisplayList().GetFirst(); m != nullptr;
             m = m->m_next)
            ForgetWholeTree(m);
}

// Runs perNode over every node of the stopped scene each iteration; the
// reference records its time under name, the path reports its ratio to it.
template <class PerNode>
void OverStoppedClips(benchmark::State& state, const char* name, bool reference, PerNode perNode)
{
    Scene scene(int(state.range(0)));
    StopAll(scene);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (const auto& node : scene.nodes)
            perNode(*node, node->GetClip());
    if (reference)
        KyBenchRatio::RecordReference(name, state, clock);
    else
        KyBenchRatio::ReportRatio(name, state, clock);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A stopped clip stepped by hand, as a particle that keeps its own frame rate
// steps its node: its tree cached and stepped, then its interpolation reset
// (its cached state forgotten); beside the whole walks that cycle took when
// forgetting marked the tree.
void BM_ForgetCacheAndStepStoppedClips_WholeWalks(benchmark::State& state)
{
    OverStoppedClips(state, "forgotten_stopped_trees", true, [](KyMovieClipObject&, KyFlashMovieClip* clip) {
        clip->CacheState();
        clip->StepFrame();
        ForgetWholeTree(clip);
    });
}
BENCHMARK(BM_ForgetCacheAndStepStoppedClips_WholeWalks)->Arg(1000);

void BM_ForgetCacheAndStepStoppedClips(benchmark::State& state)
{
    OverStoppedClips(state, "forgotten_stopped_trees", false, [](KyMovieClipObject&, KyFlashMovieClip* clip) {
        clip->CacheState();
        clip->StepFrame();
        clip->ClearCachedState();
    });
}
BENCHMARK(BM_ForgetCacheAndStepStoppedClips)->Arg(1000);

// Stopped nodes whose clips are put where the nodes are and cached, as
// drawing does every frame; beside the same with the tree marked for it, as
// putting the node's transform into its clip did.
void BM_SyncAndCacheStoppedClips_Marked(benchmark::State& state)
{
    OverStoppedClips(state, "synced_stopped_trees", true, [](KyMovieClipObject& node, KyFlashMovieClip* clip) {
        clip->MarkStateChanged();
        node.SyncClipTransform(1.0f);
        clip->CacheState();
    });
}
BENCHMARK(BM_SyncAndCacheStoppedClips_Marked)->Arg(1000);

void BM_SyncAndCacheStoppedClips(benchmark::State& state)
{
    OverStoppedClips(state, "synced_stopped_trees", false, [](KyMovieClipObject& node, KyFlashMovieClip* clip) {
        node.SyncClipTransform(1.0f);
        clip->CacheState();
    });
}
BENCHMARK(BM_SyncAndCacheStoppedClips)->Arg(1000);

// Stopped clips sent to the frame they show (as game code holds a clip on a
// frame every tick), cached and stepped; beside the same with the tree
// marked for the jump, as every jump marked it.
void HoldShownFrame(KyFlashMovieClip* clip, bool marked)
{
    if (marked)
        clip->MarkStateChanged();
    clip->GotoFrame(clip->GetCurrentFrame(), false);
    clip->CacheState();
    clip->StepFrame();
}
void BM_HoldShownFrameOfStoppedClips_Marked(benchmark::State& state)
{
    OverStoppedClips(state, "held_stopped_trees", true,
                     [](KyMovieClipObject&, KyFlashMovieClip* clip) { HoldShownFrame(clip, true); });
}
BENCHMARK(BM_HoldShownFrameOfStoppedClips_Marked)->Arg(1000);

void BM_HoldShownFrameOfStoppedClips(benchmark::State& state)
{
    OverStoppedClips(state, "held_stopped_trees", false,
                     [](KyMovieClipObject&, KyFlashMovieClip* clip) { HoldShownFrame(clip, false); });
}
BENCHMARK(BM_HoldShownFrameOfStoppedClips)->Arg(1000);

// Stopped clips sent to the frame they show with their nested clips stopped
// too (as the HUD holds its gauges every tick), cached and stepped, the
// tree unchanged or its top moved first (marked); beside the same stopping
// every nested clip by a walk of the whole tree, as the stop did before a
// quiet tree was known to hold no playing clip.
void StopNestedWholeTree(KyFlashMovieClip* clip)
{
    for (KyFlashCharacter* m = clip->GetDisplayList().GetFirst(); m != nullptr; m = m->m_next)
        if (m->IsMovieClip())
        {
            static_cast<KyFlashMovieClip*>(m)->SetPlaying(false);
            StopNestedWholeTree(static_cast<KyFlashMovieClip*>(m));
        }
}
void HoldShownFrameStoppingNested(KyFlashMovieClip* clip, bool moved, bool wholeWalk)
{
    if (moved)
        clip->MarkStateChanged();
    clip->GotoFrame(clip->GetCurrentFrame(), !wholeWalk);
    if (wholeWalk)
        StopNestedWholeTree(clip);
    clip->CacheState();
    clip->StepFrame();
}
void BM_HoldShownFrameStoppingNested_WholeWalk(benchmark::State& state)
{
    OverStoppedClips(state, "held_stopping_nested", true, [](KyMovieClipObject&, KyFlashMovieClip* clip) {
        HoldShownFrameStoppingNested(clip, false, true);
    });
}
BENCHMARK(BM_HoldShownFrameStoppingNested_WholeWalk)->Arg(1000);

void BM_HoldShownFrameStoppingNested(benchmark::State& state)
{
    OverStoppedClips(state, "held_stopping_nested", false, [](KyMovieClipObject&, KyFlashMovieClip* clip) {
        HoldShownFrameStoppingNested(clip, false, false);
    });
}
BENCHMARK(BM_HoldShownFrameStoppingNested)->Arg(1000);

void BM_HoldShownFrameOfMovedClipsStoppingNested_WholeWalk(benchmark::State& state)
{
    OverStoppedClips(state, "held_moved_stopping_nested", true, [](KyMovieClipObject&, KyFlashMovieClip* clip) {
        HoldShownFrameStoppingNested(clip, true, true);
    });
}
BENCHMARK(BM_HoldShownFrameOfMovedClipsStoppingNested_WholeWalk)->Arg(1000);

void BM_HoldShownFrameOfMovedClipsStoppingNested(benchmark::State& state)
{
    OverStoppedClips(state, "held_moved_stopping_nested", false, [](KyMovieClipObject&, KyFlashMovieClip* clip) {
        HoldShownFrameStoppingNested(clip, true, false);
    });
}
BENCHMARK(BM_HoldShownFrameOfMovedClipsStoppingNested)->Arg(1000);

// Looping nodes that watch a nested clip by its instance name (as a node
// given a target path does) ticked between steps; beside the same with the
// path looked up at every tick, as a looping node's play mode did though it
// reads nothing of the clip.
void TickWatchingNodes(benchmark::State& state, bool reference)
{
    Scene scene(int(state.range(0)));
    for (const auto& node : scene.nodes)
        node->AddTargetPath("inner");
    KyMovieClipObject::SetClipStepNone();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (const auto& node : scene.nodes)
        {
            if (reference)
                benchmark::DoNotOptimize(node->GetChildByName(node->GetTargetPathName(0)));
            node->Tick(1.0f / 60.0f);
        }
    RecordOrReport("watching_nodes", reference, state, clock);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_TickLoopingWatchingNodes_LookingUpThePath(benchmark::State& state) { TickWatchingNodes(state, true); }
BENCHMARK(BM_TickLoopingWatchingNodes_LookingUpThePath)->Arg(1000);
void BM_TickLoopingWatchingNodes(benchmark::State& state) { TickWatchingNodes(state, false); }
BENCHMARK(BM_TickLoopingWatchingNodes)->Arg(1000);

// A frame's placements find their members at ascending depths: the search
// starts from the member found last, beside the walk from the first member
// that each search took before. Lists of a character's 16 parts, one per
// clip of the pools, searched part after part.
void FindMembersAtDepths(benchmark::State& state, bool fromTheFirst)
{
    ClipPools pools;
    KySwfTagWriter empty;
    KyFlashMovieClip* definition = KyBenchClipTimelines::Define(*pools.parser, 7, 1, empty.ShowFrame().End().m_bytes);
    std::vector<KyFlashCharacter*> clips;
    for (int64_t i = 0; i < state.range(0); ++i)
    {
        auto* clip = static_cast<KyFlashMovieClip*>(definition->Instance());
        for (int32_t depth = 1; depth <= 16; ++depth)
        {
            KyFlashRenderableGraphic* part = KyFlashObjectAllocator::GetInstance()->AcquireGraphic();
            part->m_depth = depth;
            clip->GetDisplayList().Insert(part, false);
            part->Release();
        }
        clips.push_back(clip);
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (KyFlashCharacter* c : clips)
        {
            KyFlashRenderDelegateList& list = static_cast<KyFlashMovieClip*>(c)->GetDisplayList();
            for (int32_t depth = 1; depth <= 16; ++depth)
            {
                KyFlashCharacter* found = nullptr;
                if (fromTheFirst)
                {
                    for (KyFlashCharacter* m = list.GetFirst(); m != nullptr && m->m_depth <= depth; m = m->m_next)
                        found = m->m_depth == depth ? m : found;
                }
                else
                {
                    found = list.FindAtDepth(depth);
                }
                benchmark::DoNotOptimize(found);
            }
        }
    RecordOrReport("depth_searches", fromTheFirst, state, clock);
    for (KyFlashCharacter* c : clips)
        c->Release();
    state.SetItemsProcessed(state.iterations() * state.range(0) * 16);
}
void BM_FindMembersAtDepths_FromTheFirst(benchmark::State& state) { FindMembersAtDepths(state, true); }
BENCHMARK(BM_FindMembersAtDepths_FromTheFirst)->Arg(200);
void BM_FindMembersAtDepths(benchmark::State& state) { FindMembersAtDepths(state, false); }
BENCHMARK(BM_FindMembersAtDepths)->Arg(200);

// Whether a move would change a matrix's bits, as a placement asks before
// each move it applies: pairs of matrices, every third differing in its last
// term, compared as their two runs of floats lie; the reference gathers the
// ten floats of each into an array first, as the placement did.
bool SameBitsGathered(const KyFlashMatrix& a, const KyFlashMatrix& b)
{
    const float fa[] = {a.m_storedScaleX, a.m_storedScaleY, a.m_storedRotation, a.m_storedSkew, a.m_scaleX,
                        a.m_scaleY, a.m_rotateSkew0, a.m_rotateSkew1, a.m_translateX, a.m_translateY};
    const float fb[] = {b.m_storedScaleX, b.m_storedScaleY, b.m_storedRotation, b.m_storedSkew, b.m_scaleX,
                        b.m_scaleY, b.m_rotateSkew0, b.m_rotateSkew1, b.m_translateX, b.m_translateY};
    return a.m_validFlags == b.m_validFlags && std::memcmp(fa, fb, sizeof(fa)) == 0;
}

void CompareMatrixBits(benchmark::State& state, bool gathered)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-200.0f, 200.0f);
    std::vector<std::pair<KyFlashMatrix, KyFlashMatrix>> pairs(size_t(state.range(0)));
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        KyFlashMatrix& m = pairs[i].first;
        m.m_scaleX = value(random);
        m.m_scaleY = value(random);
        m.m_rotateSkew0 = value(random);
        m.m_translateX = value(random);
        m.m_translateY = value(random);
        pairs[i].second = m;
        if (i % 3 == 0)
            pairs[i].second.m_translateY += 1.0f;
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        uint32_t same = 0;
        for (const auto& pair : pairs)
            same += gathered ? SameBitsGathered(pair.first, pair.second)
                             : KyFlashMatrixOps::SameBits(pair.first, pair.second);
        benchmark::DoNotOptimize(same);
    }
    RecordOrReport("matrix_bits", gathered, state, clock);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CompareMatrixBits_GatheringTheFloats(benchmark::State& state) { CompareMatrixBits(state, true); }
BENCHMARK(BM_CompareMatrixBits_GatheringTheFloats)->Arg(1000);
void BM_CompareMatrixBits(benchmark::State& state) { CompareMatrixBits(state, false); }
BENCHMARK(BM_CompareMatrixBits)->Arg(1000);

// Clips of one flat definition (30 frames of eight moving graphics) stepped
// and made to jump, from the frames' tag index their definition cut and the
// placement records it decoded, beside the same clips given a copy of the
// timeline, which they read header by header as every step did before the
// index, and beside clips of a definition cut without decoded records, whose
// placements are read through the parser's cache as before those.
enum class FlatSource
{
    kHeaders,
    kCachedPlacements,
    kDecodedPlacements
};
struct FlatClips
{
    FlatClips(int count, FlatSource source)
    {
        KyFlashObjectAllocator::Sizes sizes;
        sizes.m_movieClips = 2048;
        sizes.m_graphics = 16384;
        sizes.m_colorTransforms = 2048;
        KyFlashObjectAllocator::GetInstance()->Init(sizes);
        parser = std::make_unique<KyFlashParser>();
        parser->SetDefining(true);
        KySwfTagWriter shapes;
        std::vector<uint8_t> body;
        KySwfTagWriter::U16(body, 1);
        shapes.Tag(2, body);
        const std::vector<uint8_t> shapeBytes = shapes.ShowFrame().End().m_bytes;
        KyFlashRenderableMovieClip* scratch = KyFlashObjectAllocator::GetInstance()->AcquireMovieClip(nullptr, 0);
        scratch->SetDefinition(parser.get(), 99, 1);
        scratch->CopyTimeline(shapeBytes.data(), uint32_t(shapeBytes.size()));
        scratch->PreParse();
        scratch->Release();
        KySwfTagWriter w;
        for (int f = 0; f < 30; ++f)
        {
            for (int d = 1; d <= 8; ++d)
            {
                KySwfTagWriter::Place p;
                p.m_depth = d;
                p.m_characterId = f == 0 ? 1 : -1;
                p.m_move = f != 0;
                p.m_hasMatrix = true;
                p.m_translateX = f * 20 + d;
                w.PlaceObject(p);
            }
            w.ShowFrame();
        }
        bytes = w.End().m_bytes;
        parser->SetDecodesPlacements(source == FlatSource::kDecodedPlacements);
        definition = KyFlashObjectAllocator::GetInstance()->AcquireMovieClip(nullptr, 0);
        definition->SetDefinition(parser.get(), 4, 30);
        definition->CopyTimeline(bytes.data(), uint32_t(bytes.size()));
        definition->PreParse();
        parser->AddCharacter(4, definition);
        parser->SetDefining(false);
        parser->SetLoaded(true);
        for (int i = 0; i < count; ++i)
        {
            KyFlashMovieClip* clip = static_cast<KyFlashMovieClip*>(definition->Instance());
            if (source == FlatSource::kHeaders)
                clip->SetTimeline(bytes.data(), uint32_t(bytes.size()));
            clip->StepFrame();
            clips.push_back(clip);
        }
    }
    ~FlatClips()
    {
        for (KyFlashMovieClip* clip : clips)
            clip->Release();
        definition->Release();
        parser.reset();
        KyFlashMovieClipMgr::DestroyInstance();
        KyFlashObjectAllocator::DestroyInstance();
    }
    void Step()
    {
        for (KyFlashMovieClip* clip : clips)
            clip->StepFrame();
    }
    void Jump(uint16_t frame)
    {
        for (KyFlashMovieClip* clip : clips)
            clip->GotoFrame(frame, false);
    }

    std::unique_ptr<KyFlashParser> parser;
    std::vector<uint8_t> bytes;
    KyFlashRenderableMovieClip* definition = nullptr;
    std::vector<KyFlashMovieClip*> clips;
};

// The scene's clips stepped, or made to jump to the last frame and back to
// the first (the forward jump replays every frame's tags, the backward one
// the first frame's); the loop's time is recorded as the reference of the
// name, or reported against the references named.
void PlayFlatClips(benchmark::State& state, FlatSource source, bool jumps, const char* reference,
                   std::initializer_list<std::pair<const char*, const char*>> against = {})
{
    FlatClips scene(int(state.range(0)), source);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        if (!jumps)
        {
            scene.Step();
            continue;
        }
        scene.Jump(30);
        scene.Jump(1);
    }
    if (reference != nullptr)
        KyBenchRatio::RecordReference(reference, state, clock);
    for (const auto& [name, counter] : against)
        KyBenchRatio::ReportRatio(name, state, clock, counter);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StepFlatClips_ReadingHeaders(benchmark::State& state)
{
    PlayFlatClips(state, FlatSource::kHeaders, false, "flat_steps");
}
BENCHMARK(BM_StepFlatClips_ReadingHeaders)->Arg(1000);

void BM_StepFlatClips_PlacingThroughTheCache(benchmark::State& state)
{
    PlayFlatClips(state, FlatSource::kCachedPlacements, false, "flat_cached_steps");
}
BENCHMARK(BM_StepFlatClips_PlacingThroughTheCache)->Arg(1000);

void BM_StepFlatClips(benchmark::State& state)
{
    PlayFlatClips(state, FlatSource::kDecodedPlacements, false, nullptr,
                  {{"flat_steps", "vs_reference"}, {"flat_cached_steps", "vs_cached_placements"}});
}
BENCHMARK(BM_StepFlatClips)->Arg(1000);

void BM_JumpFlatClips_ReadingHeaders(benchmark::State& state)
{
    PlayFlatClips(state, FlatSource::kHeaders, true, "flat_jumps");
}
BENCHMARK(BM_JumpFlatClips_ReadingHeaders)->Arg(1000);

void BM_JumpFlatClips_PlacingThroughTheCache(benchmark::State& state)
{
    PlayFlatClips(state, FlatSource::kCachedPlacements, true, "flat_cached_jumps");
}
BENCHMARK(BM_JumpFlatClips_PlacingThroughTheCache)->Arg(1000);

void BM_JumpFlatClips(benchmark::State& state)
{
    PlayFlatClips(state, FlatSource::kDecodedPlacements, true, nullptr,
                  {{"flat_jumps", "vs_reference"}, {"flat_cached_jumps", "vs_cached_placements"}});
}
BENCHMARK(BM_JumpFlatClips)->Arg(1000);

// Changed trees cached after the rest of a tick has put other data in the
// core's cache (a sweep of 4 MB, outside the timing): 2,000 clips of eight
// graphics each, and 20,000 (whose members outgrow the shared cache too), the
// graphics taken from their pool in an order that does not follow it, one in
// four tinted by a colour record, each tree marked and cached as a step's
// caching does. The reference caches the same members' states laid out as a
// character was before its fields were grouped by the walks that read them:
// the matrix, its whole cached copy, the colour record's pointer and cached
// terms, the flags and the link spread over three lines of an object that
// started 16 bytes into a line (its pool aligned to the 8 bytes a character
// needed), the first member found through the clip's list and the next
// member's first line fetched ahead. Both time the passes alone.
struct FormerLayoutCharacter
{
    const void* m_table;
    uint32_t m_kind;
    uint16_t m_refCount;
    bool m_pooled;
    int32_t m_depth;
    int32_t m_clipDepth;
    KyFlashMatrix m_matrix;
    KyFlashMatrix m_cachedMatrix;
    KyFlashCXform* m_cxform;
    KyFlashCXformTerms m_cachedCxform;
    uint16_t m_ids[5];
    uint8_t m_flags;
    FormerLayoutCharacter* m_next;
    uint8_t m_graphicFields[32];
};
static_assert(sizeof(FormerLayoutCharacter) == 192, "a graphic's size as it was");

void CacheFormerLayoutMembers(FormerLayoutCharacter* first)
{
    static const KyFlashCXformTerms identity;
    for (FormerLayoutCharacter* member = first; member != nullptr; member = member->m_next)
    {
        __builtin_prefetch(member->m_next);
        member->m_flags |= KyFlashCharacter::kFlagStateCached;
        member->m_cachedMatrix = member->m_matrix;
        member->m_cachedCxform = member->m_cxform != nullptr ? member->m_cxform->m_terms : identity;
    }
}

// The caching of a changed tree's members as it was before a member's copy
// waited for the first write to it: every member's matrix and colour terms
// copied, the next member's two lines fetched ahead.
void CacheCopyingEveryMember(KyFlashMovieClip* clip)
{
    clip->KyFlashCharacter::CacheState();
    for (KyFlashCharacter* member = clip->GetDisplayList().GetFirst(); member != nullptr; member = member->m_next)
    {
        if (const KyFlashCharacter* next = member->m_next)
        {
            __builtin_prefetch(next->GetWalkLine());
            __builtin_prefetch(next->GetStateLine());
        }
        member->m_cachedMatrix = member->m_matrix;
        member->m_cachedCxform = member->GetCXformTerms();
        member->m_flags = uint8_t((member->m_flags | KyFlashCharacter::kFlagStateCached) &
                                  ~KyFlashCharacter::kFlagCopyPending);
    }
}

enum class ChangedTreeCaching
{
    kFormerLayout,
    kCopyingEveryMember,
    kOwn,
};

// moving: after each tree's caching, two of every three of its members are
// moved, as a step's placements move them.
void CacheChangedTreesAfterOtherWork(benchmark::State& state, ChangedTreeCaching caching, bool moving)
{
    const bool formerLayout = caching == ChangedTreeCaching::kFormerLayout;
    constexpr int kMembers = 8;
    const int trees = int(state.range(0));
    KyFlashObjectAllocator::Sizes sizes;
    sizes.m_movieClips = uint32_t(trees);
    sizes.m_graphics = uint32_t(trees * kMembers);
    sizes.m_colorTransforms = uint32_t(trees * kMembers / 4 + 1);
    KyFlashObjectAllocator* pools = KyFlashObjectAllocator::GetInstance();
    pools->Init(sizes);
    std::vector<KyFlashCharacter*> graphics;
    for (int i = 0; i < trees * kMembers; ++i)
        graphics.push_back(pools->AcquireGraphic());
    std::vector<uint32_t> order(graphics.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(11));

    // The former layout's objects, taken from the heap as the pool's storage
    // is, 16 bytes into a line each, as they were when the pool's storage was
    // aligned to 8 bytes; each mirrors the pooled graphic of its index.
    void* formerStorage = ::operator new(graphics.size() * sizeof(FormerLayoutCharacter) + 128);
    auto* former = reinterpret_cast<FormerLayoutCharacter*>(
        ((reinterpret_cast<uintptr_t>(formerStorage) + 63) & ~uintptr_t(63)) + 16);
    std::vector<KyFlashMovieClip*> clips;
    for (int t = 0; t < trees; ++t)
    {
        KyFlashMovieClip* clip = pools->AcquireMovieClip(nullptr, 0);
        FormerLayoutCharacter* previous = nullptr;
        for (int m = 0; m < kMembers; ++m)
        {
            const uint32_t index = order[size_t(t * kMembers + m)];
            KyFlashCharacter* g = graphics[index];
            g->m_depth = m + 1;
            g->m_matrix.m_translateX = float(index % 97);
            g->m_matrix.m_translateY = float(m);
            if (index % 4 == 0)
            {
                KyFlashCXformTerms tint;
                tint.m_alphaMul = 128;
                g->SetCXform(tint);
            }
            clip->GetDisplayList().Insert(g, false);
            FormerLayoutCharacter* f = new (&former[index]) FormerLayoutCharacter();
            f->m_depth = g->m_depth;
            f->m_matrix = g->m_matrix;
            f->m_cxform = g->GetCXform();
            f->m_flags = g->m_flags;
            if (previous != nullptr)
                previous->m_next = f;
            previous = f;
        }
        clips.push_back(clip);
    }
    std::vector<uint32_t> treeOrder(clips.size());
    for (uint32_t i = 0; i < treeOrder.size(); ++i)
        treeOrder[i] = i;
    std::shuffle(treeOrder.begin(), treeOrder.end(), std::mt19937(12));

    const double passes = TimePassesAfterOtherWork(state, [&] {
        for (uint32_t t : treeOrder)
        {
            KyFlashMovieClip* clip = clips[t];
            clip->MarkStateChanged();
            if (formerLayout)
            {
                // The first member comes through the clip's list, as it did.
                clip->KyFlashCharacter::CacheState();
                const KyFlashCharacter* first = clip->GetDisplayList().GetFirst();
                CacheFormerLayoutMembers(&former[size_t(static_cast<const KyFlashRenderableGraphic*>(first) -
                                                        static_cast<const KyFlashRenderableGraphic*>(graphics[0]))]);
            }
            else if (caching == ChangedTreeCaching::kCopyingEveryMember)
            {
                CacheCopyingEveryMember(clip);
            }
            else
            {
                clip->KyFlashMovieClip::CacheState();
            }
            if (moving)
            {
                int at = 0;
                for (KyFlashCharacter* m = clip->GetDisplayList().GetFirst(); m != nullptr; m = m->m_next, ++at)
                    if (at % 3 != 0)
                    {
                        m->PrepareStateWrite();
                        m->m_matrix.m_translateX += 1.0f;
                    }
            }
        }
    });
    benchmark::DoNotOptimize(former);
    const std::string name = std::string(moving ? "changed_trees_moved_after_other_work/"
                                                       : "changed_trees_after_other_work/") +
                             std::to_string(trees);
    RecordOrReportTimed(name.c_str(), caching != ChangedTreeCaching::kOwn, state, passes);
    state.SetItemsProcessed(state.iterations() * trees * kMembers);
    for (KyFlashCharacter* g : graphics)
        g->Release();
    for (KyFlashMovieClip* clip : clips)
        clip->Release();
    KyFlashObjectAllocator::DestroyInstance();
    ::operator delete(formerStorage);
}

void BM_CacheChangedTreesAfterOtherWork_FormerLayout(benchmark::State& state)
{
    CacheChangedTreesAfterOtherWork(state, ChangedTreeCaching::kFormerLayout, false);
}
BENCHMARK(BM_CacheChangedTreesAfterOtherWork_FormerLayout)->Arg(2000)->Arg(20000);

void BM_CacheChangedTreesAfterOtherWork(benchmark::State& state)
{
    CacheChangedTreesAfterOtherWork(state, ChangedTreeCaching::kOwn, false);
}
BENCHMARK(BM_CacheChangedTreesAfterOtherWork)->Arg(2000)->Arg(20000);

// A tick's caching of changed trees and its step's moves of their members
// (in the shipped city, about two of every three members a caching walks
// have moved since they were last cached): the members' copies made as they
// are cached against copies made at the first move.
void BM_CacheAndMoveChangedTreesAfterOtherWork_CopyingEveryMember(benchmark::State& state)
{
    CacheChangedTreesAfterOtherWork(state, ChangedTreeCaching::kCopyingEveryMember, true);
}
BENCHMARK(BM_CacheAndMoveChangedTreesAfterOtherWork_CopyingEveryMember)->Arg(2000)->Arg(20000);

void BM_CacheAndMoveChangedTreesAfterOtherWork(benchmark::State& state)
{
    CacheChangedTreesAfterOtherWork(state, ChangedTreeCaching::kOwn, true);
}
BENCHMARK(BM_CacheAndMoveChangedTreesAfterOtherWork)->Arg(2000)->Arg(20000);
}  // namespace
