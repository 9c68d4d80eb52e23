#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyParallelTickChoice.h"

class KyCameraBase;
struct KyJob;

// A screen layer: a display node whose children (entities, menu items, clips)
// are kept in an array sorted by (depth, arrival), so that the layer never
// sorts while it walks. Children of one depth keep the order in which the
// layer took them: the world's entities tick in that order, so a run plays
// the same wherever the heap puts them. The children's parent and
// next-sibling links stay meaningful (the previous-sibling links are not
// kept).
//
// A layer with its parallel tick flag set (a world layer) ticks its children
// in two steps (see KyDisplayNodeObject::Tick): their ticks, each changing only
// its own subtree, in slices on the job threads when it holds at least
// GetParallelThreshold() children, else on the game thread; then, on the game
// thread in the children's order, the rests those ticks left to it. Above the
// threshold the layer takes the first step in slices only while that has
// cost its children less than the step in order lately (KyParallelTickChoice),
// unless SetSlicesByCost(false) has it slice whenever it may. While the
// first step runs, additions, removals and depth changes that reach the layer
// (from any thread) are queued and applied on the game thread when it ends, so
// the array the slices read never changes under them and the step's threads
// change nothing of the result.
class KyLayer : public KyDisplayNodeObject
{
public:
    // Called before and after the tick of a layer whose parallel tick flag is
    // set (whether the tick then runs in parallel or not).
    using TickHook = KyCallbackList<>::Callback;

    // The most slices a parallel tick cuts.
    static constexpr int32_t kMaxSlices = 32;

    explicit KyLayer(int32_t index);
    ~KyLayer() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // Keeps this tick's transform and colour as the previous ones and ticks the
    // active children in depth order. A child that leaves the layer (or removes
    // a sibling) during its tick does not make the following children miss
    // theirs.
    void Tick(float dt) override;
    // The walk of the children fetches from the array at each turn: the
    // child kFetchLinesAhead places ahead has the lines of the node that its
    // tick reads asked for, the one kFetchPointeesAhead places ahead (whose
    // lines came by now) what they point at: its clip's state, and the line
    // of its first child and its walk when its flags say it has children;
    // the one kFetchFirstChildAhead places ahead (whose first child's link
    // came by now) the lines of its first child, and the one
    // kFetchChildPointeesAhead places ahead (whose first child's lines came
    // by now) what they point at. The links walk one child a turn and can
    // fetch only the next.
    static constexpr int32_t kFetchLinesAhead = 16;
    static constexpr int32_t kFetchPointeesAhead = 8;
    static constexpr int32_t kFetchFirstChildAhead = 4;
    static constexpr int32_t kFetchChildPointeesAhead = 2;
    // Pushes the camera when the layer has one, draws the multipass objects'
    // pass 0, the visible children under the layer's colour, pass 1.
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void OnChildDepthChanging(KyDisplayNodeObject* child, int32_t oldDepth, int32_t newDepth) override;
    void OnChildDepthChanged(KyDisplayNodeObject* child, int32_t oldDepth, int32_t newDepth) override;
    // Nothing unless the node is a child of this layer.
    void RemoveChild(KyDisplayNodeObject* child) override;
    // Inserts the node at its (depth, address) position. Refused (false, with
    // an error) for a null node, a node that still has a parent or siblings,
    // and this layer or one of its ancestors.
    bool AddChild(KyDisplayNodeObject* node, int32_t depth) override;
    void RemoveAllChildren(bool recursive) override;

    // The multipass collection: nodes whose RenderPass runs before (pass 0)
    // and after (pass 1) the layer's children.
    bool AddMultipassObject(KyDisplayNodeObject* node);
    bool RemoveMultipassObject(KyDisplayNodeObject* node);
    // Releases every slot and makes count empty ones (none for 0).
    bool SetMultipassCapacity(int32_t count);
    int32_t GetMultipassCapacity() const;

    void SetParallelTick(bool parallel) { m_parallelTick = parallel; }
    bool IsParallelTick() const { return m_parallelTick; }

    bool AddPreTickHook(TickHook hook, void* object) { return m_preTickHooks.Add(hook, object); }
    bool AddPostTickHook(TickHook hook, void* object) { return m_postTickHooks.Add(hook, object); }
    bool RemovePreTickHook(TickHook hook, void* object) { return m_preTickHooks.Remove(hook, object); }
    bool RemovePostTickHook(TickHook hook, void* object) { return m_postTickHooks.Remove(hook, object); }

    int32_t GetLayerIndex() const { return m_layerIndex; }
    // The camera pushed while the layer renders, or null.
    void SetCamera(KyCameraBase* camera) { m_camera = camera; }
    KyCameraBase* GetCamera() const { return m_camera; }

    // The children in drawing order.
    KyDisplayNodeObject* GetChild(int32_t index) const;
    // When the next child would regrow the list, makes room for `more`
    // children beyond those held at once: a pool's objects that come and go
    // (particles) then take no memory however many of them are alive.
    void MakeChildRoom(int32_t more);
    // True while the children take the first step of a split tick (on the job
    // threads or not): changes that reach the layer meanwhile are queued.
    bool IsTickingInParallel() const { return __atomic_load_n(&m_inParallelTick, __ATOMIC_ACQUIRE); }
    // The children a layer needs for a parallel tick with the job system as it
    // is now: min(32, 8 x (workers + 1)); 0 when there is no job system.
    static int32_t GetParallelThreshold();
    // How many split ticks the layers ran, and how many of them cut their
    // first step into slices for the job threads (game thread only).
    static uint64_t GetSplitTickCount() { return s_splitTicks; }
    static uint64_t GetSliceTickCount() { return s_sliceTicks; }
    // On (as the engine runs): a layer at or above the threshold takes the
    // first step in slices when that has lately been the cheaper way. Off: in
    // slices whenever it is at or above the threshold. Game thread only,
    // between ticks.
    static void SetSlicesByCost(bool byCost) { s_slicesByCost = byCost; }
    static bool AreSlicesByCost() { return s_slicesByCost; }

private:
    struct DeferredChanges;
    struct SlicePayload;
    // The arrays below, defined in KyLayer.cpp so that this header, included
    // by many files, needs no standard containers.
    struct Arrays;

    // The two steps of a flagged layer's tick, between its hooks.
    void TickSplit(float dt);
    // The first step in the given number of slices on the job threads;
    // false (nothing done) when no job is free.
    bool TickSlices(float dt, int32_t slices);
    // The children's ticks in their order, on this thread.
    void TickChildrenInOrder(float dt);
    static void TickSliceJob(KyJob* job, void* unused);
    // Ticks m_sliceNodes[begin .. begin + count), noting the children that
    // left a rest due in the slice's list.
    void TickSlice(int32_t slice, int32_t begin, int32_t count, float dt);
    // The first step on this thread, in the array's order.
    void TickFirstStepInOrder(float dt);
    // Holds the children that left a rest due, in the array's order, from
    // the lists of the first `slices` slices.
    void TakeDueChildren(int32_t slices);
    // Fills m_sliceNodes with the children grouped by address and m_sliceEnds
    // with the end of each of at most `slices` slices of about equal counts;
    // returns the number of slices.
    int32_t BuildSlices(int32_t slices);
    // Applies what children asked of the layer during a parallel tick.
    void ApplyDeferredChanges();
    bool DeferChange(int32_t kind, KyDisplayNodeObject* node, int32_t depth);

    // What the walk of the children fetches from the array before the child
    // at position `at` ticks (see kFetchLinesAhead); inlined in the walk.
    void FetchChildrenAhead(int32_t at) const;
    // First position whose element is not less than (depth, the node's arrival).
    int32_t LowerBound(int32_t depth, const KyDisplayNodeObject* node) const;
    // The position of a child whose stored depth is the given one; -1 if absent.
    int32_t FindChild(const KyDisplayNodeObject* node, int32_t depth) const;
    // Relinks the next-sibling links of the elements from..to (clamped) and the
    // first and last child.
    void Relink(int32_t from, int32_t to);
    // Leaves a hole at index (see Arrays).
    void RemoveChildAt(int32_t index);
    // Drops the holes from the array.
    void CloseHoles();
    // The last live position before index; -1 for none.
    int32_t LiveBefore(int32_t index) const;
    // Of the holes (there must be one), the one whose filling by a child
    // placed at index moves the fewest entries: it is no longer counted as
    // a hole, and its place is returned; -1 (nothing taken) when an
    // insertion at index moves fewer and does not regrow the array.
    int32_t TakeNearestHole(int32_t index);
    // Links the child at place after the live entry before it; UnlinkAt
    // links the live entries on either side of the child at index past it.
    void LinkAt(int32_t place);
    void UnlinkAt(int32_t index);
    // The link that names the child at index: the next-sibling link of the
    // live entry before it (returned in before), or the first-child link
    // (before null).
    KySmartPointer<KyDisplayNodeObject>& LinkBefore(int32_t index, KyDisplayNodeObject*& before);
    void InsertChild(KyDisplayNodeObject* node, int32_t depth);
    void UpdateChildCount();

    KyCallbackList<> m_preTickHooks;
    KyCallbackList<> m_postTickHooks;
    int32_t m_layerIndex;
    KyCameraBase* m_camera = nullptr;
    bool m_parallelTick = false;
    // Read and written with the atomic builtins (acquire and release), as an
    // atomic<bool> would be, without <atomic> in this header.
    bool m_inParallelTick = false;
    // Owned: the multipass slots, the children array sorted by (depth,
    // arrival), the deferred changes and the slices' nodes.
    Arrays* m_arrays;
    // The arrival stamp of the last child taken.
    uint64_t m_lastArrival = 0;
    // The slices' ends; with the slices' nodes kept from tick to tick and
    // built again only after the children or their order changed (every such
    // change relinks the siblings or empties the layer) or the number of
    // slices did.
    int32_t m_sliceEnds[kMaxSlices] = {};
    int32_t m_sliceCount = 0;
    int32_t m_slicesBuiltFor = 0;  // the slice count asked when they were built; 0: build again
    KyParallelTickChoice m_sliceChoice;
    int32_t m_sliceChoiceFor = 0;  // the threshold the choice's measures were taken at
    static inline uint64_t s_splitTicks = 0;
    static inline uint64_t s_sliceTicks = 0;
    static inline bool s_slicesByCost = true;
};
