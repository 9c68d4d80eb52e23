#include "engine/render/KyLayer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/core/KyAssert.h"
#include "engine/core/KyJobThreadManager.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyDisplayNodeWalk.h"
#include "engine/render/KyRenderContext.h"

KY_DEFINE_TYPE_RECORD(KyLayer, KyDisplayNodeObject::GetStaticType())

namespace
{
enum DeferredKind : int32_t
{
    kDeferredAdd,
    kDeferredRemove,
    kDeferredDepth,
};

// Children sort by depth, then by the order the layer took them in.
bool KeyLess(int32_t depthA, uint64_t arrivalA, int32_t depthB, uint64_t arrivalB)
{
    if (depthA != depthB)
        return depthA < depthB;
    return arrivalA < arrivalB;
}
}  // namespace

// What the children asked of the layer while they ticked in parallel, in the
// order they asked it. Each entry holds its node, so a node removed meanwhile
// stays alive until the change is applied.
struct KyLayer::DeferredChanges
{
    struct Entry
    {
        int32_t m_kind;
        KySmartPointer<KyDisplayNodeObject> m_node;
        int32_t m_depth;
    };
    std::mutex m_lock;
    std::vector<Entry> m_entries;
};

struct KyLayer::Arrays
{
    std::vector<KySmartPointer<KyDisplayNodeObject>> m_multipass;
    // Each child holds a reference, taken as it goes in and given back as it
    // leaves; plain pointers, so that adding a child in the middle of a long
    // layer moves the entries after it as one block of memory. The child's
    // (depth, arrival) lies beside it, so that a search reads the array's
    // block rather than one child's memory a step.
    //
    // A child that leaves leaves a hole (a null node that keeps its key, so
    // the array stays sorted for the searches) rather than moving the entries
    // after it: a pool's objects (particles) leave a long layer by the dozen
    // a tick, each from anywhere in it, and new ones come as often. A child
    // taken while there are holes fills the one nearest its place, the
    // entries between moving a step towards it, rather than moving every
    // entry after its place. The holes left stay until something needs the
    // array whole (a parallel tick, an index asked for) or
    // kMaxHoles of them are left, and are then closed, the runs of live
    // entries between them moving down as blocks. The sibling links pass the
    // holes by.
    struct Child
    {
        KyDisplayNodeObject* m_node;
        uint64_t m_arrival;
        int32_t m_depth;
    };
    static constexpr int32_t kMaxHoles = 64;
    std::vector<Child> m_children;
    int32_t m_holes = 0;
    // The holes' places, m_holes of them in no order. A child filling one
    // moves only live entries (none lies between the hole and its place), so
    // the others stay where they are.
    int32_t m_holeAt[kMaxHoles] = {};
    DeferredChanges m_deferred;
    // The children in the order a parallel tick cuts into slices.
    std::vector<KyDisplayNodeObject*> m_sliceNodes;
    // Each slice node's place in m_children.
    std::vector<uint32_t> m_slicePlaces;
    std::vector<uint32_t> m_sliceBucketCounts;
    // The places of the children whose first step left a rest due, one list
    // a slice (each written by its slice's thread alone), and then the
    // children themselves in the array's order, held for the rests' step.
    std::vector<uint32_t> m_duePlaces[kMaxSlices];
    std::vector<KySmartPointer<KyDisplayNodeObject>> m_dueNodes;
};

struct KyLayer::SlicePayload
{
    KyLayer* m_layer;
    int32_t m_slice;
    int32_t m_begin;
    int32_t m_count;
    float m_dt;
};

KyLayer::KyLayer(int32_t index) : m_layerIndex(index), m_arrays(new Arrays()) { m_fetchesChildrenAhead = true; }

KyLayer::~KyLayer()
{
    m_arrays->m_multipass.clear();
    for (const Arrays::Child& child : m_arrays->m_children)
        if (child.m_node != nullptr)
            child.m_node->Release();
    m_arrays->m_children.clear();
    delete m_arrays;
}

int32_t KyLayer::GetMultipassCapacity() const { return int32_t(m_arrays->m_multipass.size()); }

KyDisplayNodeObject* KyLayer::GetChild(int32_t index) const
{
    // Closing the holes changes neither the children nor their order.
    const_cast<KyLayer*>(this)->CloseHoles();
    const auto& children = m_arrays->m_children;
    return index >= 0 && index < int32_t(children.size()) ? children[size_t(index)].m_node : nullptr;
}

int32_t KyLayer::GetParallelThreshold()
{
    const KyJobThreadManager* jobs = KyJobThreadManager::PeekInstance();
    if (jobs == nullptr || !jobs->IsInitialized())
        return 0;
    return std::min(kMaxSlices, 8 * (jobs->GetWorkerCount() + 1));
}

void KyLayer::Tick(float dt)
{
    UpdateTransformIfDirty();
    m_previousPosition = m_localPosition;
    m_previousScale = m_localScale;
    m_previousRotation = m_localRotation;
    KeepPreviousColor();
    m_frameFlags |= kFramePreviousValid;
    ForgetInterpolatedTransform();

    // The holes stay through a serial tick (the walk follows the links), so
    // that the children joining before the next one (a pool's new objects,
    // made before the tick's finished ones leave) fill them; a parallel tick
    // closes them (its slices are cut from the whole array).
    if (!(m_nodeFlags & kNodeActive) || m_childCount == 0)
        return;
    m_linkFlags &= static_cast<uint8_t>(~kLinkResortChildren);

    if (m_parallelTick)
    {
        TickSplit(dt);
        return;
    }
    TickChildrenInOrder(dt);
}

void KyLayer::TickChildrenInOrder(float dt)
{
    // RemoveChild moves the walk's cursor on when it removes that child (and
    // RemoveAllChildren clears it), so a child may leave the layer or remove
    // its next sibling without cutting the walk short.
    // The fetch follows the walk along the array: at each turn its cursor
    // moves on to the next live entry, the child whose turn it is (or one a
    // place or two off, after children came or went during the walk).
    if (m_fetchesChildrenAhead)
    {
        int32_t at = -1;
        TickChildrenFetching(dt, false, [this, &at](int32_t turn) {
            const Arrays& arrays = *m_arrays;
            if (arrays.m_holes == 0)
            {
                at = turn;
            }
            else
            {
                const int32_t count = int32_t(arrays.m_children.size());
                while (++at < count && arrays.m_children[size_t(at)].m_node == nullptr)
                {
                }
            }
            FetchChildrenAhead(at);
        });
    }
    else
    {
        TickChildren(dt, false);
    }
}

void KyLayer::TickSplit(float dt)
{
    m_preTickHooks.Invoke();
    ++s_splitTicks;
    // The first step: each child's tick, changing only its own subtree, in
    // slices on the job threads when there are enough children (and, by
    // cost, when slices have lately been the cheaper way), else here in the
    // children's order; what reaches the layer meanwhile waits for the
    // step's end either way, so that the threads that took it change nothing.
    const int32_t threshold = GetParallelThreshold();
    const bool maySlice = threshold != 0 && m_childCount >= threshold;
    const bool byCost = maySlice && s_slicesByCost;
    if (byCost && m_sliceChoiceFor != threshold)
    {
        m_sliceChoice.Reset();
        m_sliceChoiceFor = threshold;
    }
    const int32_t children = m_childCount;
    const auto start = std::chrono::steady_clock::now();
    const bool sliced = maySlice && (!byCost || m_sliceChoice.ChooseSlices()) && TickSlices(dt, threshold);
    if (!sliced)
    {
        __atomic_store_n(&m_inParallelTick, true, __ATOMIC_RELEASE);
        s_splittingTick = true;
        TickFirstStepInOrder(dt);
        s_splittingTick = false;
        __atomic_store_n(&m_inParallelTick, false, __ATOMIC_RELEASE);
        TakeDueChildren(1);
        ApplyDeferredChanges();
    }
    // The second: the rests the ticks left to the game thread, in the
    // children's order (the children that joined meanwhile tick next time; a
    // child that left meanwhile, its rest dropped as it left, not at all).
    for (KySmartPointer<KyDisplayNodeObject>& child : m_arrays->m_dueNodes)
    {
        if (child->GetParent() == this && (child->m_frameFlags & (kFrameRestDue | kFrameRestDueBelow)))
            child->TickDueRests(dt);
    }
    m_arrays->m_dueNodes.clear();
    if (byCost)
        m_sliceChoice.Record(sliced, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                             children);
    m_postTickHooks.Invoke();
}

void KyLayer::TickFirstStepInOrder(float dt)
{
    // The array does not change while the changes wait: the children tick
    // in its order, the holes passed by.
    const std::vector<Arrays::Child>& children = m_arrays->m_children;
    std::vector<uint32_t>& due = m_arrays->m_duePlaces[0];
    due.clear();
    const int32_t count = int32_t(children.size());
    for (int32_t at = 0; at < count; ++at)
    {
        if (m_fetchesChildrenAhead)
            FetchChildrenAhead(at);
        KyDisplayNodeObject* child = children[size_t(at)].m_node;
        if (child == nullptr || !(child->m_nodeFlags & kNodeActive))
            continue;
        child->Tick(dt);
        if (child->m_frameFlags & (kFrameRestDue | kFrameRestDueBelow))
            due.push_back(uint32_t(at));
    }
}

void KyLayer::TakeDueChildren(int32_t slices)
{
    // Before the waiting changes move the array: the places name the
    // children that ticked.
    Arrays& arrays = *m_arrays;
    std::vector<uint32_t>& places = arrays.m_duePlaces[0];
    for (int32_t slice = 1; slice < slices; ++slice)
        places.insert(places.end(), arrays.m_duePlaces[slice].begin(), arrays.m_duePlaces[slice].end());
    if (slices > 1)
        std::sort(places.begin(), places.end());
    arrays.m_dueNodes.clear();
    for (const uint32_t place : places)
        arrays.m_dueNodes.emplace_back(arrays.m_children[place].m_node);
}

namespace
{
// Asks for the lines of the node after its first that its tick reads: the
// rest of its first kTickBytes (what a node's tick reads and writes) and a
// derived class's first fields, on whatever boundary they start. Kept
// inline: a call of a function that only fetches is one the compiler may
// drop, having no effect it can see.
__attribute__((always_inline)) inline void FetchTickLines(const KyDisplayNodeObject* node)
{
    const char* const bytes = reinterpret_cast<const char*>(node);
    __builtin_prefetch(bytes + KyDisplayNodeObject::kTickBytes - 1, 1);
    __builtin_prefetch(bytes + sizeof(KyDisplayNodeObject));
    __builtin_prefetch(bytes + sizeof(KyDisplayNodeObject) + 63);
}

// The line a node with children reads and writes as well, asked for once its
// first line came: its flags tell. Its first child and its tick's walk of its
// children lie in the node's bytes just past what a tick reads. (A tick
// leaves the world transform to whoever reads it, so its lines are not asked
// for.)
__attribute__((always_inline)) inline void FetchWalkLine(const KyDisplayNodeObject* node, uint8_t nodeFlags)
{
    if (!(nodeFlags & KyDisplayNodeObject::kNodeHasChildren))
        return;
    const char* const bytes = reinterpret_cast<const char*>(node);
    __builtin_prefetch(bytes + KyDisplayNodeObject::kTickBytes, 1);
    __builtin_prefetch(bytes + KyDisplayNodeObject::kTickBytes + KyDisplayNodeObject::kWalkBytes - 1, 1);
}
}  // namespace

// Inlined in the walk of Tick, the one place that calls it.
inline __attribute__((always_inline)) void KyLayer::FetchChildrenAhead(int32_t at) const
{
    // The array holds the children in the walk's order, with the holes left
    // since they were last closed: the entries some places ahead are the
    // children some turns ahead, or holes. Each entry read names a child the
    // layer holds now, or a hole.
    const std::vector<Arrays::Child>& children = m_arrays->m_children;
    const size_t count = children.size();
    const size_t turn = size_t(at);
    const size_t lines = turn + size_t(kFetchLinesAhead);
    if (lines < count)
    {
        if (const KyDisplayNodeObject* node = children[lines].m_node)
        {
            __builtin_prefetch(node);
            FetchTickLines(node);
        }
    }
    const size_t pointees = turn + size_t(kFetchPointeesAhead);
    if (pointees < count)
    {
        if (const KyDisplayNodeObject* node = children[pointees].m_node)
        {
            __builtin_prefetch(node->m_tickFetch);
            FetchWalkLine(node, node->m_nodeFlags);
        }
    }
    // A node's first child lies past what a tick reads, in the line asked
    // for above when the node has children.
    const size_t firsts = turn + size_t(kFetchFirstChildAhead);
    if (firsts < count)
    {
        if (const KyDisplayNodeObject* node = children[firsts].m_node)
        {
            if (node->m_nodeFlags & kNodeHasChildren)
            {
                const KyDisplayNodeObject* child = node->m_firstChild.Get();
                __builtin_prefetch(child);
                FetchTickLines(child);
            }
        }
    }
    const size_t childPointees = turn + size_t(kFetchChildPointeesAhead);
    if (childPointees < count)
    {
        if (const KyDisplayNodeObject* node = children[childPointees].m_node)
        {
            if (node->m_nodeFlags & kNodeHasChildren)
            {
                const KyDisplayNodeObject* child = node->m_firstChild.Get();
                FetchWalkLine(child, child->m_nodeFlags);
                __builtin_prefetch(child->m_tickFetch);
                __builtin_prefetch(child->m_nextSibling.Get());
            }
        }
    }
}


bool KyLayer::TickSlices(float dt, int32_t slices)
{
    KyJobThreadManager* jobs = KyJobThreadManager::GetInstance();
    KyJob* root = jobs->CreateRootJob();
    if (root == nullptr)
        return false;
    CloseHoles();
    // The children's updates read the layer's world rotation matrix, which
    // is made when first read: it is made here, before the workers share it.
    WorldRotationMatrix();

    __atomic_store_n(&m_inParallelTick, true, __ATOMIC_RELEASE);
    const bool transformsInTick = s_transformsInTick;
    s_transformsInTick = true;
    s_splittingTick = true;

    if (m_slicesBuiltFor != slices)
    {
        m_sliceCount = BuildSlices(slices);
        m_slicesBuiltFor = slices;
    }
    const int32_t sliceCount = m_sliceCount;
    KyJob* children[kMaxSlices] = {};
    int32_t jobCount = 0;
    for (int32_t slice = 0, begin = 0; slice < sliceCount; begin = m_sliceEnds[slice++])
    {
        const int32_t count = m_sliceEnds[slice] - begin;
        m_arrays->m_duePlaces[slice].clear();
        if (count == 0)
            continue;
        KyJob* job = jobs->CreateJob(root);
        if (job == nullptr)
        {
            // Every job slot in use: this slice ticks here, beside the others.
            TickSlice(slice, begin, count, dt);
            continue;
        }
        job->m_function = &KyLayer::TickSliceJob;
        *job->GetPayload<SlicePayload>() = SlicePayload{this, slice, begin, count, dt};
        jobs->Submit(job);
        children[jobCount++] = job;
    }
    jobs->ResumeWorkers();
    jobs->Submit(root);
    jobs->Wait(root);
    for (int32_t i = 0; i < jobCount; ++i)
        jobs->Release(children[i]);
    jobs->Release(root);
    jobs->PauseWorkers();
    ++s_sliceTicks;

    s_splittingTick = false;
    s_transformsInTick = transformsInTick;
    __atomic_store_n(&m_inParallelTick, false, __ATOMIC_RELEASE);
    TakeDueChildren(sliceCount);
    ApplyDeferredChanges();
    return true;
}

void KyLayer::TickSliceJob(KyJob* job, void*)
{
    const SlicePayload* slice = job->GetPayload<SlicePayload>();
    slice->m_layer->TickSlice(slice->m_slice, slice->m_begin, slice->m_count, slice->m_dt);
}

void KyLayer::TickSlice(int32_t slice, int32_t begin, int32_t count, float dt)
{
    const auto& nodes = m_arrays->m_sliceNodes;
    const auto& places = m_arrays->m_slicePlaces;
    std::vector<uint32_t>& due = m_arrays->m_duePlaces[slice];
    // The children do not change during a parallel tick (changes are queued),
    // and the array holds them. Each node's tick makes its world transform as
    // its turn begins (s_transformsInTick), on its own slice.
    for (int32_t i = begin; i < begin + count; ++i)
    {
        KyDisplayNodeObject* child = nodes[size_t(i)];
        if (!(child->m_nodeFlags & kNodeActive))
            continue;
        child->Tick(dt);
        if (child->m_frameFlags & (kFrameRestDue | kFrameRestDueBelow))
            due.push_back(places[size_t(i)]);
    }
}

int32_t KyLayer::BuildSlices(int32_t slices)
{
    auto& children = m_arrays->m_children;
    auto& bucketCounts = m_arrays->m_sliceBucketCounts;
    auto& nodes = m_arrays->m_sliceNodes;
    // The array is sorted by depth first. Children of different depths are
    // often neighbours in memory (made one after another), and slices cut
    // from the array by position put such neighbours on different threads,
    // which then write to the same cache lines. The children go to slices by
    // address instead: a counting sort into buckets of equal address ranges
    // (keeping the array's order within a bucket), then runs of buckets of
    // about equal counts.
    constexpr size_t kBuckets = 1024;
    const size_t count = children.size();
    uintptr_t lowest = UINTPTR_MAX;
    uintptr_t highest = 0;
    for (const Arrays::Child& child : children)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(child.m_node);
        lowest = std::min(lowest, address);
        highest = std::max(highest, address);
    }
    const uintptr_t span = highest - lowest + 1;
    // Offsets within a process's address space times kBuckets fit in 64 bits.
    const auto bucketOf = [lowest, span](const KyDisplayNodeObject* node) {
        return size_t(uint64_t(reinterpret_cast<uintptr_t>(node) - lowest) * kBuckets / span);
    };
    bucketCounts.assign(kBuckets + 1, 0u);
    for (const Arrays::Child& child : children)
        ++bucketCounts[bucketOf(child.m_node) + 1];
    // Bucket starts, and the slices' ends at bucket boundaries.
    int32_t sliceCount = 0;
    for (size_t bucket = 1; bucket <= kBuckets; ++bucket)
    {
        bucketCounts[bucket] += bucketCounts[bucket - 1];
        const uint32_t end = bucketCounts[bucket];
        const uint32_t target = uint32_t((uint64_t(sliceCount) + 1) * count / uint32_t(slices));
        if (sliceCount < slices - 1 && end >= target && end < count)
            m_sliceEnds[sliceCount++] = int32_t(end);
    }
    m_sliceEnds[sliceCount++] = int32_t(count);
    nodes.resize(count);
    auto& places = m_arrays->m_slicePlaces;
    places.resize(count);
    for (size_t place = 0; place < count; ++place)
    {
        KyDisplayNodeObject* const node = children[place].m_node;
        const uint32_t at = bucketCounts[bucketOf(node)]++;
        nodes[at] = node;
        places[at] = uint32_t(place);
    }
    return sliceCount;
}

bool KyLayer::DeferChange(int32_t kind, KyDisplayNodeObject* node, int32_t depth)
{
    std::lock_guard<std::mutex> lock(m_arrays->m_deferred.m_lock);
    if (kind == kDeferredRemove && node->m_parent.Get() != this)
    {
        // Not a child yet: cancels an addition queued in this tick, if any.
        auto& entries = m_arrays->m_deferred.m_entries;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        {
            if (it->m_kind == kDeferredAdd && it->m_node.Get() == node)
            {
                entries.erase(std::next(it).base());
                return true;
            }
        }
        return false;
    }
    m_arrays->m_deferred.m_entries.push_back(
        DeferredChanges::Entry{kind, KySmartPointer<KyDisplayNodeObject>(node), depth});
    return true;
}

void KyLayer::ApplyDeferredChanges()
{
    std::vector<DeferredChanges::Entry> entries;
    {
        std::lock_guard<std::mutex> lock(m_arrays->m_deferred.m_lock);
        entries.swap(m_arrays->m_deferred.m_entries);
    }
    if (entries.empty())
        return;

    // Depth changes first: the nodes already carry their new depths, so the
    // array is sorted again as a whole before anything is looked up in it.
    const bool depthChanged = std::any_of(entries.begin(), entries.end(),
                                          [](const DeferredChanges::Entry& e) { return e.m_kind == kDeferredDepth; });
    if (depthChanged)
    {
        CloseHoles();
        for (Arrays::Child& child : m_arrays->m_children)
            child.m_depth = child.m_node->m_depth;
        std::sort(m_arrays->m_children.begin(), m_arrays->m_children.end(),
                  [](const Arrays::Child& a, const Arrays::Child& b) {
                      return KeyLess(a.m_depth, a.m_arrival, b.m_depth, b.m_arrival);
                  });
        Relink(0, int32_t(m_arrays->m_children.size()) - 1);
    }
    for (DeferredChanges::Entry& entry : entries)
    {
        if (entry.m_kind == kDeferredAdd)
            AddChild(entry.m_node.Get(), entry.m_depth);
        else if (entry.m_kind == kDeferredRemove)
            RemoveChild(entry.m_node.Get());
    }
}

void KyLayer::Render(KyRenderer* renderer, KyRenderContext* context)
{
    const bool pushedCamera = m_camera != nullptr && context != nullptr;
    if (pushedCamera)
        context->PushCamera(m_camera);

    for (const KySmartPointer<KyDisplayNodeObject>& object : m_arrays->m_multipass)
    {
        if (object)
            object->RenderPass(renderer, context, m_layerIndex, 0);
    }

    if ((m_nodeFlags & kNodeVisible) && (m_nodeFlags & kNodeHasChildren))
    {
        // The layer manager does not push the layer's colour, so it is applied
        // exactly once, here.
        bool pushedColor = false;
        const bool absolute = (m_linkFlags & kLinkAbsoluteColor) != 0;
        if (context != nullptr && (!(m_nodeFlags & kNodeColorIdentity) || absolute))
            pushedColor = context->PushColorTransform(m_color, absolute);
        UpdateTransformIfDirty();
        m_linkFlags &= static_cast<uint8_t>(~kLinkResortChildren);
        for (KyDisplayNodeObject* child = m_firstChild.Get(); child != nullptr; child = child->m_nextSibling.Get())
        {
            if (child->m_nodeFlags & kNodeVisible)
                child->Render(renderer, context);
        }
        if (pushedColor)
            context->PopColorTransform();
    }

    for (const KySmartPointer<KyDisplayNodeObject>& object : m_arrays->m_multipass)
    {
        if (object)
            object->RenderPass(renderer, context, m_layerIndex, 1);
    }

    if (pushedCamera)
        context->PopCamera();
}

int32_t KyLayer::LowerBound(int32_t depth, const KyDisplayNodeObject* node) const
{
    const auto& children = m_arrays->m_children;
    const uint64_t arrival = node->m_layerArrival;
    auto it = std::lower_bound(children.begin(), children.end(), depth,
                               [arrival](const Arrays::Child& element, int32_t key) {
                                   return KeyLess(element.m_depth, element.m_arrival, key, arrival);
                               });
    return int32_t(it - children.begin());
}

int32_t KyLayer::FindChild(const KyDisplayNodeObject* node, int32_t depth) const
{
    const auto& children = m_arrays->m_children;
    const int32_t index = LowerBound(depth, node);
    if (index < int32_t(children.size()) && children[size_t(index)].m_node == node)
        return index;
    return -1;
}

void KyLayer::Relink(int32_t from, int32_t to)
{
    const auto& children = m_arrays->m_children;
    m_slicesBuiltFor = 0;
    const int32_t count = int32_t(children.size());
    from = std::max(from, 0);
    to = std::min(to, count - 1);
    for (int32_t i = from; i <= to; ++i)
    {
        KyDisplayNodeObject* next = i + 1 < count ? children[size_t(i) + 1].m_node : nullptr;
        if (children[size_t(i)].m_node->m_nextSibling.Get() != next)
            children[size_t(i)].m_node->m_nextSibling = next;
    }
    KyDisplayNodeObject* first = count > 0 ? children.front().m_node : nullptr;
    KyDisplayNodeObject* last = count > 0 ? children.back().m_node : nullptr;
    if (m_firstChild.Get() != first)
        m_firstChild = first;
    if (m_lastChild.Get() != last)
        m_lastChild = last;
}

void KyLayer::CloseHoles()
{
    auto& children = m_arrays->m_children;
    const int32_t holes = m_arrays->m_holes;
    if (holes == 0)
        return;
    // The holes' places in order; the runs of live entries between them move
    // down as blocks, each by the number of holes before it.
    int32_t* const at = m_arrays->m_holeAt;
    std::sort(at, at + holes);
    Arrays::Child* const entries = children.data();
    const int32_t count = int32_t(children.size());
    for (int32_t i = 0; i < holes; ++i)
    {
        const int32_t runEnd = i + 1 < holes ? at[i + 1] : count;
        std::move(entries + at[i] + 1, entries + runEnd, entries + at[i] - i);
    }
    children.resize(size_t(count - holes));
    m_arrays->m_holes = 0;
    m_slicesBuiltFor = 0;
}

int32_t KyLayer::LiveBefore(int32_t index) const
{
    const auto& children = m_arrays->m_children;
    while (--index >= 0 && children[size_t(index)].m_node == nullptr)
    {
    }
    return index;
}

void KyLayer::UpdateChildCount()
{
    m_childCount = int32_t(m_arrays->m_children.size()) - m_arrays->m_holes;
    if (m_childCount > 0)
        m_nodeFlags |= kNodeHasChildren;
    else
        m_nodeFlags &= static_cast<uint8_t>(~kNodeHasChildren);
}

void KyLayer::MakeChildRoom(int32_t more)
{
    // A child taken while there are holes fills one rather than regrow the list.
    auto& children = m_arrays->m_children;
    if (more > 0 && m_arrays->m_holes == 0 && children.size() == children.capacity())
        children.reserve(children.size() + size_t(more));
}

int32_t KyLayer::TakeNearestHole(int32_t index)
{
    // The entries a fill moves: those from the place up to a hole after it,
    // or from the hole's next up to the place before it; against those an
    // insertion moves, every entry after the place. A hole is taken when a
    // fill moves no more (a hole fewer), and always when an insertion would
    // regrow the array: the room made for the children stays enough.
    Arrays& arrays = *m_arrays;
    const bool mayInsert = arrays.m_children.size() < arrays.m_children.capacity();
    int32_t nearest = -1;
    int32_t nearestMoves = mayInsert ? int32_t(arrays.m_children.size()) - index + 1 : INT32_MAX;
    for (int32_t i = 0; i < arrays.m_holes; ++i)
    {
        const int32_t hole = arrays.m_holeAt[i];
        const int32_t moves = hole < index ? index - 1 - hole : hole - index;
        if (moves < nearestMoves)
        {
            nearestMoves = moves;
            nearest = i;
        }
    }
    if (nearest < 0)
        return -1;
    const int32_t hole = arrays.m_holeAt[nearest];
    arrays.m_holeAt[nearest] = arrays.m_holeAt[--arrays.m_holes];
    return hole;
}

void KyLayer::InsertChild(KyDisplayNodeObject* node, int32_t depth)
{
    auto& children = m_arrays->m_children;
    const int32_t index = LowerBound(depth, node);
    node->AddRef();
    const Arrays::Child entry{node, node->m_layerArrival, depth};
    // The nearest hole takes the child: the entries between it and the
    // child's place move a step towards it, so the array stays sorted (the
    // child's key lies between its live neighbours', as keys are unique) and
    // only those entries move, not every entry after the place (unless they
    // are fewer).
    if (m_arrays->m_holes == 0)
    {
        children.insert(children.begin() + index, entry);
        Relink(index - 1, index);
        return;
    }
    const int32_t hole = TakeNearestHole(index);
    int32_t place = index;
    if (hole < 0)
    {
        // The holes after the place move a step with the entries.
        for (int32_t i = 0; i < m_arrays->m_holes; ++i)
            if (m_arrays->m_holeAt[i] >= index)
                ++m_arrays->m_holeAt[i];
        children.insert(children.begin() + index, entry);
    }
    else if (hole < index)
    {
        place = index - 1;
        std::move(children.begin() + hole + 1, children.begin() + index, children.begin() + hole);
    }
    else
    {
        std::move_backward(children.begin() + index, children.begin() + hole, children.begin() + hole + 1);
    }
    if (hole >= 0)
        children[size_t(place)] = entry;
    m_slicesBuiltFor = 0;
    LinkAt(place);
}

KySmartPointer<KyDisplayNodeObject>& KyLayer::LinkBefore(int32_t index, KyDisplayNodeObject*& before)
{
    const int32_t at = LiveBefore(index);
    before = at >= 0 ? m_arrays->m_children[size_t(at)].m_node : nullptr;
    return before != nullptr ? before->m_nextSibling : m_firstChild;
}

void KyLayer::LinkAt(int32_t place)
{
    // The live entries keep their order: only the child's predecessor's
    // link changes (the neighbours in the array may be holes). The
    // predecessor's reference on its next child moves to the child's link.
    KyDisplayNodeObject* const node = m_arrays->m_children[size_t(place)].m_node;
    KyDisplayNodeObject* before = nullptr;
    KySmartPointer<KyDisplayNodeObject>& link = LinkBefore(place, before);
    node->m_nextSibling.Attach(link.Detach());
    link = node;
    if (node->m_nextSibling == nullptr)
        m_lastChild = node;
}

void KyLayer::UnlinkAt(int32_t index)
{
    // The predecessor's link (or the first child's) takes over the child's
    // reference on its next sibling, giving back its own on the child (the
    // array holds the child still).
    KyDisplayNodeObject* const child = m_arrays->m_children[size_t(index)].m_node;
    KyDisplayNodeObject* before = nullptr;
    LinkBefore(index, before).Attach(child->m_nextSibling.Detach());
    if (m_lastChild.Get() == child)
        m_lastChild = before;
}

void KyLayer::RemoveChildAt(int32_t index)
{
    auto& children = m_arrays->m_children;
    KyDisplayNodeObject* const child = children[size_t(index)].m_node;
    // The entry stays as a hole; the child's neighbours are linked past it.
    UnlinkAt(index);
    children[size_t(index)].m_node = nullptr;
    m_arrays->m_holeAt[m_arrays->m_holes++] = index;
    m_slicesBuiltFor = 0;
    child->Release();
    if (m_arrays->m_holes >= Arrays::kMaxHoles)
        CloseHoles();
}

bool KyLayer::AddChild(KyDisplayNodeObject* node, int32_t depth)
{
    static constexpr const char* kFunction = "KyLayer::AddChild";
    if (node == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "null node");
        return false;
    }
    if (IsTickingInParallel())
        return DeferChange(kDeferredAdd, node, depth);
    if (!MayTakeChild(node, kFunction, "a layer cannot hold itself or its ancestor"))
        return false;

    KySmartPointer<KyDisplayNodeObject> hold(node);
    node->SetDepth(depth);  // without a parent: only stored
    node->m_layerArrival = ++m_lastArrival;
    InsertChild(node, depth);
    node->m_parent = this;
    node->MarkTransformDirty();
    node->ClearPreviousTransform();
    UpdateChildCount();
    return true;
}

void KyLayer::RemoveChild(KyDisplayNodeObject* child)
{
    if (child == nullptr)
        return;
    if (IsTickingInParallel())
    {
        DeferChange(kDeferredRemove, child, 0);
        return;
    }
    if (child->m_parent.Get() != this)
        return;
    int32_t index = FindChild(child, child->m_depth);
    if (index < 0)
    {
        // Only an order broken outside the layer's knowledge gets here.
        KY_ASSERT(false);
        auto it = std::find_if(m_arrays->m_children.begin(), m_arrays->m_children.end(),
                               [child](const Arrays::Child& entry) { return entry.m_node == child; });
        if (it == m_arrays->m_children.end())
            return;
        index = int32_t(it - m_arrays->m_children.begin());
    }
    // The child may hold the last references to either node.
    KySmartPointer<KyDisplayNodeObject> holdThis(this);
    KySmartPointer<KyDisplayNodeObject> holdChild(child);
    MoveWalkCursorsPast(child);
    RemoveChildAt(index);
    child->ClearParentLinks();
    UpdateChildCount();
}

void KyLayer::RemoveAllChildren(bool recursive)
{
    KY_ASSERT(!__atomic_load_n(&m_inParallelTick, __ATOMIC_SEQ_CST));
    KySmartPointer<KyDisplayNodeObject> holdThis(this);
    CloseHoles();
    for (WalkFrame* walk = m_walk; walk != nullptr; walk = walk->m_outer)
    {
        walk->m_next = nullptr;
        if (walk->m_current != nullptr)
            HoldWalkedChild(walk, walk->m_current);
    }
    while (!m_arrays->m_children.empty())
    {
        KySmartPointer<KyDisplayNodeObject> child = m_arrays->m_children.back().m_node;
        if (recursive)
            child->RemoveAllChildren(true);
        child->m_parent = nullptr;
        child->m_nextSibling = nullptr;
        m_arrays->m_children.pop_back();
        child->Release();
    }
    m_firstChild = nullptr;
    m_lastChild = nullptr;
    m_slicesBuiltFor = 0;
    m_arrays->m_sliceNodes.clear();
    UpdateChildCount();
}

void KyLayer::OnChildDepthChanging(KyDisplayNodeObject* child, int32_t oldDepth, int32_t newDepth)
{
    auto& children = m_arrays->m_children;
    if (child == nullptr || child->m_parent.Get() != this)
        return;
    if (IsTickingInParallel())
    {
        DeferChange(kDeferredDepth, child, newDepth);
        return;
    }
    const int32_t from = FindChild(child, oldDepth);
    if (from < 0)
        return;
    // The entry moves with its reference to its new key's place, the entries
    // between (holes with them) moving a step towards its old one: the holes
    // keep their keys, so the array stays sorted without closing them.
    const uint64_t arrival = child->m_layerArrival;
    const auto less = [arrival](const Arrays::Child& element, int32_t depth) {
        return KeyLess(element.m_depth, element.m_arrival, depth, arrival);
    };
    Arrays& arrays = *m_arrays;
    UnlinkAt(from);
    int32_t to = from;
    if (newDepth < oldDepth)
    {
        to = int32_t(std::lower_bound(children.begin(), children.begin() + from, newDepth, less) - children.begin());
        std::move_backward(children.begin() + to, children.begin() + from, children.begin() + from + 1);
        for (int32_t i = 0; i < arrays.m_holes; ++i)
            if (arrays.m_holeAt[i] >= to && arrays.m_holeAt[i] < from)
                ++arrays.m_holeAt[i];
    }
    else
    {
        to = int32_t(std::lower_bound(children.begin() + from + 1, children.end(), newDepth, less) - children.begin()) - 1;
        std::move(children.begin() + from + 1, children.begin() + to + 1, children.begin() + from);
        for (int32_t i = 0; i < arrays.m_holes; ++i)
            if (arrays.m_holeAt[i] > from && arrays.m_holeAt[i] <= to)
                --arrays.m_holeAt[i];
    }
    children[size_t(to)] = Arrays::Child{child, arrival, newDepth};
    m_slicesBuiltFor = 0;
    LinkAt(to);
}

// The links were kept whole as the entry moved.
void KyLayer::OnChildDepthChanged(KyDisplayNodeObject*, int32_t, int32_t) {}

bool KyLayer::AddMultipassObject(KyDisplayNodeObject* node)
{
    if (node == nullptr)
        return false;
    for (const KySmartPointer<KyDisplayNodeObject>& slot : m_arrays->m_multipass)
    {
        if (slot.Get() == node)
        {
            KyLog(kLogError, g_logChannelDefault, "KyLayer::AddMultipassObject",
                  "Object is already on multipass collection");
            return false;
        }
    }
    for (KySmartPointer<KyDisplayNodeObject>& slot : m_arrays->m_multipass)
    {
        if (!slot)
        {
            slot = node;
            return true;
        }
    }
    return false;
}

bool KyLayer::RemoveMultipassObject(KyDisplayNodeObject* node)
{
    if (node == nullptr)
        return false;
    for (KySmartPointer<KyDisplayNodeObject>& slot : m_arrays->m_multipass)
    {
        if (slot.Get() == node)
        {
            slot = nullptr;
            return true;
        }
    }
    return false;
}

bool KyLayer::SetMultipassCapacity(int32_t count)
{
    if (count < 0)
        return false;
    m_arrays->m_multipass.clear();
    m_arrays->m_multipass.resize(size_t(count));
    return true;
}
