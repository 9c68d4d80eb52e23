#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyDisplayNodeWalk.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyRotationMatrix.h"
#include "engine/render/KyTextLayoutRecorder.h"

KY_DEFINE_TYPE_RECORD(KyDisplayNodeObject, KyCoreObject::GetStaticType())

namespace
{
using Math::KyVector3;
using Matrix3 = KyRotationMatrix::Matrix3;

constexpr uint8_t kLinkTransformFlags = KyDisplayNodeObject::kLinkUnmirroredChildOffsets |
                                        KyDisplayNodeObject::kLinkNoInheritScale |
                                        KyDisplayNodeObject::kLinkNoInheritPosition |
                                        KyDisplayNodeObject::kLinkNoInheritRotation;

const Matrix3& kIdentity3 = KyRotationMatrix::kIdentity;
KyVector3 TransformRow(const KyVector3& v, const Matrix3& m)
{
    return KyVector3(v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
                     v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]);
}

KyVector3 ScaleComponents(const KyVector3& a, const KyVector3& b) { return KyVector3(a.x * b.x, a.y * b.y, a.z * b.z); }

bool SameBits(float a, float b)
{
    uint32_t x = 0;
    uint32_t y = 0;
    std::memcpy(&x, &a, sizeof(x));
    std::memcpy(&y, &b, sizeof(y));
    return x == y;
}

// The parent's part of a child's world (or interpolated) transform. On entry
// position, scale and rotation hold the child's local values; parentMatrix is
// the rotation matrix of the parent's rotation.
void ApplyParent(uint8_t linkFlags, bool parentUnmirrored, const KyVector3& parentPosition,
                 const KyVector3& parentScale, float parentRotation, const Matrix3& parentMatrix,
                 KyVector3& position, KyVector3& scale, float& rotation)
{
    if (!(linkFlags & KyDisplayNodeObject::kLinkNoInheritScale))
        scale = ScaleComponents(scale, parentScale);
    const Matrix3& offsetMatrix =
        (linkFlags & KyDisplayNodeObject::kLinkNoInheritRotation) ? kIdentity3 : parentMatrix;
    if (!(linkFlags & KyDisplayNodeObject::kLinkNoInheritPosition))
    {
        KyVector3 offset = position;
        if (!(linkFlags & KyDisplayNodeObject::kLinkNoInheritScale))
        {
            offset.x *= parentUnmirrored ? std::fabs(parentScale.x) : parentScale.x;
            offset.y *= parentScale.y;
            offset.z *= parentScale.z;
        }
        position = parentPosition + TransformRow(offset, offsetMatrix);
    }
    if (!(linkFlags & KyDisplayNodeObject::kLinkNoInheritRotation))
        rotation += parentRotation;
}

// Angle in [0, 360).
float WrapDegrees(float degrees)
{
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped < 0.0f)
        wrapped += 360.0f;
    return wrapped;
}

// The depth sort works on (child, depth) pairs in per-thread scratch space:
// fixed arrays for up to 1,024 children, so that ordinary nodes sort without
// touching the heap, and heap blocks kept for the thread beyond that.
struct SortPair
{
    KyDisplayNodeObject* m_node;
    int32_t m_depth;
};

constexpr int32_t kInlinePairs = 1024;
constexpr int32_t kInsertionSortLimit = 32;

struct SortScratch
{
    SortPair m_pairs[kInlinePairs];
    SortPair m_temp[kInlinePairs / 2];
    std::vector<SortPair> m_heapPairs;
    std::vector<SortPair> m_heapTemp;

    SortPair* Pairs(int32_t count)
    {
        if (count <= kInlinePairs)
            return m_pairs;
        if (m_heapPairs.size() < static_cast<size_t>(count))
            m_heapPairs.resize(static_cast<size_t>(count));
        return m_heapPairs.data();
    }
    SortPair* Temp(int32_t count)
    {
        if (count <= kInlinePairs / 2)
            return m_temp;
        if (m_heapTemp.size() < static_cast<size_t>(count))
            m_heapTemp.resize(static_cast<size_t>(count));
        return m_heapTemp.data();
    }
};

thread_local SortScratch t_sortScratch;

void InsertionSort(SortPair* pairs, int32_t count)
{
    for (int32_t i = 1; i < count; ++i)
    {
        const SortPair pair = pairs[i];
        int32_t j = i;
        while (j > 0 && pairs[j - 1].m_depth > pair.m_depth)
        {
            pairs[j] = pairs[j - 1];
            --j;
        }
        pairs[j] = pair;
    }
}

// Stable: the left half is moved to temp (at most count / 2 pairs) and merged
// back with the right half, taking from the left on equal depths.
void MergeSort(SortPair* pairs, int32_t count, SortPair* temp)
{
    if (count <= kInsertionSortLimit)
    {
        InsertionSort(pairs, count);
        return;
    }
    const int32_t half = count / 2;
    MergeSort(pairs, half, temp);
    MergeSort(pairs + half, count - half, temp);
    if (pairs[half - 1].m_depth <= pairs[half].m_depth)
        return;
    std::memcpy(temp, pairs, sizeof(SortPair) * static_cast<size_t>(half));
    int32_t left = 0;
    int32_t right = half;
    int32_t out = 0;
    while (left < half && right < count)
    {
        if (temp[left].m_depth <= pairs[right].m_depth)
            pairs[out++] = temp[left++];
        else
            pairs[out++] = pairs[right++];
    }
    while (left < half)
        pairs[out++] = temp[left++];
}
}  // namespace

KyDisplayNodeObject::KyDisplayNodeObject() = default;

KyDisplayNodeObject::~KyDisplayNodeObject()
{
    m_nextSibling.Reset();
    m_prevSibling.Reset();
    m_lastChild.Reset();
    m_firstChild.Reset();
    m_parent.Reset();
}

namespace
{
// The rests this thread's ticks left to the game thread (DeferRestOfTick):
// a node whose children's ticks raised it has a rest due below.
thread_local uint32_t t_restsDeferred = 0;
}  // namespace

void KyDisplayNodeObject::Tick(float dt)
{
    // What a tick reads and writes lies in the node's first kTickBytes (two
    // cache lines on the heap's 32-byte boundaries), what setting its
    // position or turn reads in its first 32 (one line), what a particle's
    // pass reads among them (see the members). A field added among them
    // pushes the tick's last field out of those lines.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
    static_assert(offsetof(KyDisplayNodeObject, m_nodeFlags) == 12 && offsetof(KyDisplayNodeObject, m_frameFlags) == 14,
                  "the flags follow the reference count");
    static_assert(offsetof(KyDisplayNodeObject, m_localPosition) + sizeof(Math::KyVector3) <= 32 &&
                      offsetof(KyDisplayNodeObject, m_localRotation) + sizeof(float) <= 32,
                  "setting the position or the turn of a dirty node reads the node's first 32 bytes");
    static_assert(offsetof(KyDisplayNodeObject, m_parent) < kTickBytes &&
                      offsetof(KyDisplayNodeObject, m_localScale) + sizeof(Math::KyVector3) <= kTickBytes,
                  "a particle's pass reads the parent and the scale beside the position and the turn");
    static_assert(offsetof(KyDisplayNodeObject, m_nextSibling) < kTickBytes &&
                      offsetof(KyDisplayNodeObject, m_tickFetch) < kTickBytes,
                  "a walk reads a child's next sibling and fetches what its tick reads among its tick's lines");
    static_assert(offsetof(KyDisplayNodeObject, m_previousRotation) + sizeof(float) == kTickBytes,
                  "a tick reads and writes the node's first kTickBytes");
    static_assert(offsetof(KyDisplayNodeObject, m_firstChild) == kTickBytes &&
                      offsetof(KyDisplayNodeObject, m_walk) + sizeof(void*) == kTickBytes + kWalkBytes,
                  "the first child and the walk of a node's children lie just after what its tick reads");
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    if (!(m_nodeFlags & kNodeActive))
        return;
    // The world transform is left to whoever reads it next (every getter
    // brings it up to date): most nodes a tick moves (particles, a clip's
    // parts) are never taken to the world before they move again, and one
    // made later from the same local values and parents has the same bits.
    // Any change of what it is made from marks the node dirty, so that a
    // transform made late is the one a tick would have made. A parallel tick
    // makes it here (see s_transformsInTick).
    if (s_transformsInTick)
        UpdateTransformIfDirty();
    m_previousPosition = m_localPosition;
    m_previousScale = m_localScale;
    m_previousRotation = m_localRotation;
    // The previous values changed under the cached interpolated transform.
    // A rest due from an earlier tick that no walk ran goes.
    m_frameFlags = uint8_t((m_frameFlags & ~(kFrameRestDue | kFrameRestDueBelow)) | kFramePreviousValid |
                           kFrameInterpolationForgotten);
    KeepPreviousColor();
    SortChildrenIfNeeded();

    // An inactive child's parent's previous transform moved under it.
    if (m_nodeFlags & kNodeHasChildren)
    {
        const uint32_t restsBefore = t_restsDeferred;
        TickChildren(dt, true);
        // A node below left a rest: this node's rest step finds it.
        if (t_restsDeferred != restsBefore)
        {
            m_frameFlags |= kFrameRestDueBelow;
            ++t_restsDeferred;
        }
    }
}

void KyDisplayNodeObject::TickRest(float) {}

void KyDisplayNodeObject::DeferRestOfTick()
{
    m_frameFlags |= kFrameRestDue;
    ++t_restsDeferred;
}

void KyDisplayNodeObject::TickDueRests(float dt)
{
    const uint8_t due = m_frameFlags & (kFrameRestDue | kFrameRestDueBelow);
    m_frameFlags &= uint8_t(~(kFrameRestDue | kFrameRestDueBelow));
    // The children's ticks ran inside this node's, before the rest of it.
    if (due & kFrameRestDueBelow)
        TickChildrenRests(dt);
    if (due & kFrameRestDue)
        TickRest(dt);
}

void KyDisplayNodeObject::TickChildrenRests(float dt)
{
    // The walk of TickChildrenFetching: a child may leave, or remove its next
    // sibling, during its rest.
    WalkFrame walk(this);
    KyDisplayNodeObject* child = m_firstChild.Get();
    while (child != nullptr)
    {
        walk.m_next = child->m_nextSibling.Get();
        if (child->m_frameFlags & (kFrameRestDue | kFrameRestDueBelow))
        {
            walk.m_current = child;
            child->TickDueRests(dt);
            EndWalkTurn(walk);
        }
        child = walk.m_next;
    }
}

void KyDisplayNodeObject::TickChildren(float dt, bool forgetInactive)
{
    TickChildrenFetching(dt, forgetInactive, [](int32_t) {});
}

void KyDisplayNodeObject::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (!(m_nodeFlags & kNodeVisible) || !m_firstChild)
        return;

    const KyDisplayNodeRenderHooks* hooks = (context != nullptr) ? s_renderHooks : nullptr;
    bool pushedColor = false;
    if (hooks != nullptr && (!(m_nodeFlags & kNodeColorIdentity) || (m_linkFlags & kLinkAbsoluteColor)))
    {
        KyColorTransform color = m_color;
        if (!(m_linkFlags & kLinkAbsoluteColor))
        {
            if (const KyColorTransform* top = hooks->m_getColorTop(context))
                color = KyColorTransform::Multiply(m_color, *top);
        }
        pushedColor = hooks->m_pushColor(context, color);
    }

    UpdateTransformIfDirty();
    SortChildrenIfNeeded();

    bool factorChanged = false;
    float savedFactor = 1.0f;
    if (hooks != nullptr && !(m_frameFlags & kFrameInterpolationAllowed))
    {
        savedFactor = hooks->m_getTickFactor(context);
        hooks->m_setTickFactor(context, 1.0f);
        factorChanged = true;
    }

    // Drawing does not change the tree, so the plain links are followed.
    for (KyDisplayNodeObject* child = m_firstChild.Get(); child != nullptr; child = child->m_nextSibling.Get())
    {
        if (!(child->m_nodeFlags & kNodeVisible))
            continue;
        if (KyTextLayoutRecorder::IsOn()) [[unlikely]]
        {
            KyTextLayoutRecorder::PushScope(child);
            child->Render(renderer, context);
            KyTextLayoutRecorder::PopScope();
        }
        else
            child->Render(renderer, context);
    }

    if (factorChanged)
        hooks->m_setTickFactor(context, savedFactor);
    if (pushedColor)
        hooks->m_popColor(context);
}

void KyDisplayNodeObject::RenderPass(KyRenderer*, KyRenderContext*, int32_t, int32_t) {}

void KyDisplayNodeObject::NotifyCullingStatus(bool) {}

void KyDisplayNodeObject::ResetInterpolation()
{
    m_frameFlags &= static_cast<uint8_t>(~kFramePreviousValid);
    ForgetInterpolatedTransform();
    WalkFrame walk(this);
    KyDisplayNodeObject* child = m_firstChild.Get();
    while (child != nullptr)
    {
        walk.m_next = child->m_nextSibling.Get();
        walk.m_current = child;
        child->ResetInterpolation();
        EndWalkTurn(walk);
        child = walk.m_next;
    }
}

void KyDisplayNodeObject::OnChildDepthChanging(KyDisplayNodeObject*, int32_t, int32_t) {}

// A plain node re-sorts its children before its next walk. The parent marks
// itself, so that a layer, which keeps its children sorted as they move (and
// defers a move made while its children tick on the job workers), is never
// written by a child ticking on a worker.
void KyDisplayNodeObject::OnChildDepthChanged(KyDisplayNodeObject*, int32_t, int32_t)
{
    m_linkFlags |= kLinkResortChildren;
}

void KyDisplayNodeObject::ClearPreviousTransform()
{
    m_frameFlags &= static_cast<uint8_t>(~kFramePreviousValid);
    ForgetInterpolationTree();
}

void KyDisplayNodeObject::RemoveChild(KyDisplayNodeObject* child)
{
    if (child == nullptr || child->m_parent.Get() != this)
    {
        KyLog(kLogError, g_logChannelDefault, "KyDisplayNodeObject::RemoveChild", "the node is not a child of this node");
        return;
    }
    // The child may hold the last references to either node.
    KySmartPointer<KyDisplayNodeObject> holdThis(this);
    KySmartPointer<KyDisplayNodeObject> holdChild(child);

    if (m_firstChild.Get() == child)
        m_firstChild = child->m_nextSibling;
    if (m_lastChild.Get() == child)
        m_lastChild = child->m_prevSibling;
    if (child->m_prevSibling)
        child->m_prevSibling->m_nextSibling = child->m_nextSibling;
    if (child->m_nextSibling)
        child->m_nextSibling->m_prevSibling = child->m_prevSibling;
    MoveWalkCursorsPast(child);
    child->ClearParentLinks();
    if (--m_childCount == 0)
        m_nodeFlags &= static_cast<uint8_t>(~kNodeHasChildren);
}

bool KyDisplayNodeObject::MayTakeChild(const KyDisplayNodeObject* node, const char* function,
                                       const char* cycleMessage) const
{
    if (node->m_parent || node->m_prevSibling || node->m_nextSibling)
    {
        KyLog(kLogError, g_logChannelDefault, function, "the node still has a parent; remove it from there first");
        return false;
    }
    for (const KyDisplayNodeObject* ancestor = this; ancestor != nullptr; ancestor = ancestor->m_parent.Get())
    {
        if (ancestor == node)
        {
            KyLog(kLogError, g_logChannelDefault, function, "%s", cycleMessage);
            return false;
        }
    }
    return true;
}

void KyDisplayNodeObject::ClearParentLinks()
{
    // A rest left for the walk of the parent it leaves does not run.
    m_frameFlags &= uint8_t(~(kFrameRestDue | kFrameRestDueBelow));
    m_parent = nullptr;
    m_prevSibling = nullptr;
    m_nextSibling = nullptr;
    MarkTransformDirty();
    ClearPreviousTransform();
}

bool KyDisplayNodeObject::AddChild(KyDisplayNodeObject* node, int32_t depth)
{
    static constexpr const char* kFunction = "KyDisplayNodeObject::AddChild";
    if (node == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "null node");
        return false;
    }
    if (!MayTakeChild(node, kFunction, "a node cannot become a child of itself or its descendant"))
        return false;
    if (m_childCount >= kMaxChildren)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "a node holds at most %d children; child refused",
              kMaxChildren);
        return false;
    }

    if (m_lastChild)
    {
        m_lastChild->m_nextSibling = node;
        node->m_prevSibling = m_lastChild;
    }
    else
    {
        m_firstChild = node;
    }
    m_lastChild = node;
    node->m_parent = this;
    node->SetDepth(depth);
    node->MarkTransformDirty();
    node->ClearPreviousTransform();
    ++m_childCount;
    m_nodeFlags |= kNodeHasChildren;
    m_linkFlags |= kLinkResortChildren;
    return true;
}

void KyDisplayNodeObject::RemoveAllChildren(bool recursive)
{
    while (m_firstChild)
    {
        KySmartPointer<KyDisplayNodeObject> child = m_firstChild;
        if (recursive)
            child->RemoveAllChildren(true);
        RemoveChild(child.Get());
    }
}

float KyDisplayNodeObject::GetWidth() const { return m_width; }

float KyDisplayNodeObject::GetHeight() const { return m_height; }

void KyDisplayNodeObject::ComputeWorldTransform()
{
    m_worldPosition = m_localPosition;
    m_worldScale = m_localScale;
    m_worldRotation = m_localRotation;
    // The rotation matrices are made when something reads them (see
    // WorldRotationMatrix): most nodes updated in a tick (particles, a
    // clip's parts) have no children and are never taken to the world, so
    // their turns are never needed as matrices.
    m_nodeFlags = static_cast<uint8_t>((m_nodeFlags | kNodeWorldMatrixStale) & ~kNodeTransformDirty);

    KyDisplayNodeObject* parent = m_parent.Get();
    if (parent == nullptr)
        return;
    parent->UpdateTransformIfDirty();
    // The parent's matrix turns the child's offset only when the child
    // inherits both its position and its rotation.
    const bool turnsOffset = !(m_linkFlags & (kLinkNoInheritPosition | kLinkNoInheritRotation));
    ApplyParent(m_linkFlags, (parent->m_linkFlags & kLinkUnmirroredChildOffsets) != 0, parent->m_worldPosition,
                parent->m_worldScale, parent->m_worldRotation,
                turnsOffset ? parent->WorldRotationMatrix() : kIdentity3, m_worldPosition, m_worldScale,
                m_worldRotation);
}

const KyRotationMatrix::Matrix3& KyDisplayNodeObject::WorldRotationMatrix()
{
    // A clean node's parent is clean (marking a node dirty marks its
    // subtree), so the parent's matrix is the one of the world transform
    // this node was last updated from.
    if (!(m_nodeFlags & kNodeWorldMatrixStale))
        return m_worldRotationMatrix;
    if (m_nodeFlags & kNodeRotationStale)
    {
        KyRotationMatrix::Build(m_localRotation, m_localRotationMatrix);
        m_nodeFlags &= static_cast<uint8_t>(~kNodeRotationStale);
    }
    // The world matrix is written once: the product with the parent's, or
    // the node's own where it does not turn with its parent.
    KyDisplayNodeObject* parent = m_parent.Get();
    if (parent != nullptr && !(m_linkFlags & kLinkNoInheritRotation))
        KyRotationMatrix::Multiply(m_localRotationMatrix, parent->WorldRotationMatrix(), m_worldRotationMatrix);
    else
        KyRotationMatrix::Copy(m_worldRotationMatrix, m_localRotationMatrix);
    m_nodeFlags &= static_cast<uint8_t>(~kNodeWorldMatrixStale);
    return m_worldRotationMatrix;
}

void KyDisplayNodeObject::UpdateInterpolatedTransform(float factor)
{
    if (factor == GetInterpolationFactor())
        return;
    m_interpFactor = factor;
    m_frameFlags &= static_cast<uint8_t>(~kFrameInterpolationForgotten);

    const bool interpolate = (m_frameFlags & kFrameInterpolationAllowed) && (m_frameFlags & kFramePreviousValid) &&
                             (m_previousScale.x > 0.0f) == (m_localScale.x > 0.0f) &&
                             (m_previousScale.y > 0.0f) == (m_localScale.y > 0.0f);
    if (!interpolate)
    {
        UpdateTransformIfDirty();
        m_interpPosition = m_worldPosition;
        m_interpScale = m_worldScale;
        m_interpRotation = m_worldRotation;
        KyRotationMatrix::Copy(m_interpRotationMatrix, WorldRotationMatrix());
        return;
    }

    m_interpPosition = m_previousPosition + (m_localPosition - m_previousPosition) * factor;
    m_interpScale = m_previousScale + (m_localScale - m_previousScale) * factor;
    // Along the shorter arc between the two angles.
    float delta = WrapDegrees(m_localRotation) - WrapDegrees(m_previousRotation);
    while (delta > 180.0f)
        delta -= 360.0f;
    while (delta < -180.0f)
        delta += 360.0f;
    m_interpRotation = WrapDegrees(factor * delta + m_previousRotation);

    if (KyDisplayNodeObject* parent = m_parent.Get())
    {
        parent->UpdateInterpolatedTransform(factor);
        ApplyParent(m_linkFlags, (parent->m_linkFlags & kLinkUnmirroredChildOffsets) != 0, parent->m_interpPosition,
                    parent->m_interpScale, parent->m_interpRotation, parent->m_interpRotationMatrix,
                    m_interpPosition, m_interpScale, m_interpRotation);
    }
    KyRotationMatrix::Build(m_interpRotation, m_interpRotationMatrix);
}

bool KyDisplayNodeObject::GetScreenRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const
{
    if (!(m_linkFlags & kLinkScreenRectValid))
        return false;
    left = m_screenRect[0];
    top = m_screenRect[1];
    right = m_screenRect[2];
    bottom = m_screenRect[3];
    return true;
}

// A setter given the value the node holds (the same bits: a zero of the
// other sign, or another NaN, is a change) changes nothing, so it marks
// nothing: the world and interpolated transforms computed from it stand.
void KyDisplayNodeObject::SetPosition(float x, float y)
{
    if (SameBits(m_localPosition.x, x) && SameBits(m_localPosition.y, y))
        return;
    m_localPosition.x = x;
    m_localPosition.y = y;
    MarkTransformDirty();
}

void KyDisplayNodeObject::SetPositionXYZ(const Math::KyVector3& position)
{
    if (SameBits(m_localPosition.x, position.x) && SameBits(m_localPosition.y, position.y) &&
        SameBits(m_localPosition.z, position.z))
        return;
    m_localPosition = position;
    MarkTransformDirty();
}

void KyDisplayNodeObject::SetRotation(float degrees)
{
    if (SameBits(m_localRotation, degrees))
        return;
    m_localRotation = degrees;
    m_nodeFlags |= kNodeRotationStale;
    MarkTransformDirty();
}

void KyDisplayNodeObject::SetScale(float x, float y)
{
    if (SameBits(m_localScale.x, x) && SameBits(m_localScale.y, y))
        return;
    m_localScale.x = x;
    m_localScale.y = y;
    MarkTransformDirty();
}

void KyDisplayNodeObject::SetScaleX(float x)
{
    if (SameBits(m_localScale.x, x))
        return;
    m_localScale.x = x;
    MarkTransformDirty();
}

void KyDisplayNodeObject::SetPositionInViewport(float fx, float fy)
{
    // The engine's view size; 640 x 480 (its size until initialised) without an engine.
    uint32_t width = 640;
    uint32_t height = 480;
    if (const KyEngine* engine = KyEngine::GetInstance())
    {
        width = engine->GetGameViewWidth();
        height = engine->GetGameViewHeight();
    }
    SetPosition(fx * static_cast<float>(width), fy * static_cast<float>(height));
}

Math::KyVector3 KyDisplayNodeObject::LocalToWorld(const Math::KyVector3& point)
{
    UpdateTransformIfDirty();
    return TransformRow(ScaleComponents(point, m_worldScale), WorldRotationMatrix()) + m_worldPosition;
}

Math::KyVector3 KyDisplayNodeObject::LocalToWorldInterpolated(const Math::KyVector3& point, float factor)
{
    UpdateInterpolatedTransform(factor);
    return TransformRow(ScaleComponents(point, m_interpScale), m_interpRotationMatrix) + m_interpPosition;
}

void KyDisplayNodeObject::SetColorTransform(const KyColorTransform& color)
{
    m_color = color;
    m_nodeFlags &= static_cast<uint8_t>(~kNodeColorIdentity);
    m_frameFlags &= static_cast<uint8_t>(~kFramePreviousColorCurrent);
}

void KyDisplayNodeObject::SetAlpha(float alpha)
{
    m_color.m_multiply[3] = alpha;
    m_nodeFlags &= static_cast<uint8_t>(~kNodeColorIdentity);
    m_frameFlags &= static_cast<uint8_t>(~kFramePreviousColorCurrent);
}

void KyDisplayNodeObject::SetDepth(int32_t depth)
{
    if (depth == m_depth && (m_linkFlags & kLinkDepthAssigned))
        return;
    const int32_t oldDepth = m_depth;
    KyDisplayNodeObject* parent = m_parent.Get();
    if (parent == nullptr)
    {
        m_linkFlags |= kLinkDepthAssigned;
        m_depth = depth;
        return;
    }
    parent->OnChildDepthChanging(this, oldDepth, depth);
    m_linkFlags |= kLinkDepthAssigned;
    m_depth = depth;
    parent->OnChildDepthChanged(this, oldDepth, depth);
}

void KyDisplayNodeObject::SetParent(KyDisplayNodeObject* parent)
{
    m_parent = parent;
    MarkTransformDirty();
}

bool KyDisplayNodeObject::SetVisible(bool visible)
{
    const bool was = IsVisible();
    if (was == visible)
        return was;
    if (visible)
        m_nodeFlags |= kNodeVisible;
    else
        m_nodeFlags &= static_cast<uint8_t>(~kNodeVisible);
    MarkTransformDirty();
    return was;
}

void KyDisplayNodeObject::SetActive(bool active)
{
    if (active)
        m_nodeFlags |= kNodeActive;
    else
        m_nodeFlags &= static_cast<uint8_t>(~kNodeActive);
}

void KyDisplayNodeObject::SetInterpolationAllowed(bool allowed)
{
    if (allowed)
        m_frameFlags |= kFrameInterpolationAllowed;
    else
        m_frameFlags &= static_cast<uint8_t>(~kFrameInterpolationAllowed);
    ForgetInterpolationTree();
}

void KyDisplayNodeObject::SetLinkFlags(uint8_t flags, bool set)
{
    const uint8_t old = m_linkFlags;
    m_linkFlags = set ? static_cast<uint8_t>(old | flags) : static_cast<uint8_t>(old & ~flags);
    if ((old ^ m_linkFlags) & kLinkTransformFlags)
        MarkTransformDirty();
}

void KyDisplayNodeObject::MarkTransformDirty()
{
    // A node that is dirty with no interpolated transform has its whole subtree
    // in the same state: nothing can make a descendant clean or cached without
    // first updating (and so cleaning or caching) this node.
    if (IsDirtyAndForgotten())
        return;
    m_nodeFlags |= kNodeTransformDirty;
    ForgetInterpolatedTransform();
    if (!(m_nodeFlags & kNodeHasChildren))
        return;
    for (KyDisplayNodeObject* child = m_firstChild.Get(); child != nullptr; child = child->m_nextSibling.Get())
        child->MarkTransformDirty();
}

void KyDisplayNodeObject::ForgetInterpolationTree()
{
    if (IsDirtyAndForgotten())
        return;  // the subtree has no interpolated transform either (see MarkTransformDirty)
    ForgetInterpolatedTransform();
    if (!(m_nodeFlags & kNodeHasChildren))
        return;
    for (KyDisplayNodeObject* child = m_firstChild.Get(); child != nullptr; child = child->m_nextSibling.Get())
        child->ForgetInterpolationTree();
}

void KyDisplayNodeObject::SortChildren()
{
    m_linkFlags &= static_cast<uint8_t>(~kLinkResortChildren);
    const int32_t count = m_childCount;
    if (count < 2)
        return;

    SortPair* pairs = t_sortScratch.Pairs(count);
    bool sorted = true;
    int32_t n = 0;
    for (KyDisplayNodeObject* child = m_firstChild.Get(); child != nullptr && n < count;
         child = child->m_nextSibling.Get())
    {
        if (n > 0 && child->m_depth < pairs[n - 1].m_depth)
            sorted = false;
        pairs[n++] = SortPair{child, child->m_depth};
    }
    if (sorted)
        return;

    if (n <= kInsertionSortLimit)
        InsertionSort(pairs, n);
    else
        MergeSort(pairs, n, t_sortScratch.Temp(n / 2));

    // Every child holds exactly two list references in any order (its two
    // neighbours' links, or the parent's first/last link at an end), so the
    // references are moved between links without changing any count.
    for (int32_t i = 0; i < n; ++i)
    {
        pairs[i].m_node->m_prevSibling.Detach();
        pairs[i].m_node->m_nextSibling.Detach();
    }
    m_firstChild.Detach();
    m_lastChild.Detach();
    for (int32_t i = 0; i < n; ++i)
    {
        pairs[i].m_node->m_prevSibling.Attach(i > 0 ? pairs[i - 1].m_node : nullptr);
        pairs[i].m_node->m_nextSibling.Attach(i + 1 < n ? pairs[i + 1].m_node : nullptr);
    }
    m_firstChild.Attach(pairs[0].m_node);
    m_lastChild.Attach(pairs[n - 1].m_node);
}
