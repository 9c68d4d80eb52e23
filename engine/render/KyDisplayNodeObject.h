#pragma once

#include <cstdint>

#include "engine/core/KyVector3.h"
#include "engine/render/KyColorTransform.h"
#include "engine/core/KyCoreObject.h"
#include "engine/core/KySmartPointer.h"

class KyRenderer;
class KyRenderContext;
class KyTypeRecord;

// What the display tree needs of the render context while it draws: the
// colour-transform stack (its top, a push that answers whether it took the
// entry, a pop) and the tick interpolation factor. The render context installs
// its implementation with KyDisplayNodeObject::SetRenderHooks; without one,
// nodes draw their children without pushing colours or changing the factor.
struct KyDisplayNodeRenderHooks
{
    const KyColorTransform* (*m_getColorTop)(KyRenderContext* context);
    bool (*m_pushColor)(KyRenderContext* context, const KyColorTransform& color);
    void (*m_popColor)(KyRenderContext* context);
    float (*m_getTickFactor)(KyRenderContext* context);
    void (*m_setTickFactor)(KyRenderContext* context, float factor);
};

// A node of the display tree: a depth that orders it among its siblings (lower
// depths drawn first, equal depths in the order they were added), a local
// transform (position, scale, rotation in degrees), a world transform computed
// lazily through the parents, last tick's local transform for drawing frames
// between two ticks, a colour transform and an ordered list of children.
//
// Links are counted references: a node holds its parent, its siblings and its
// first and last child, so a tree keeps itself alive until its owner removes
// the children (RemoveAllChildren) before dropping it.
class KyDisplayNodeObject : public KyCoreObject
{
public:
    // Node flags.
    static constexpr uint8_t kNodeRotationStale = 0x01;   // rebuild the local rotation matrix before use
    static constexpr uint8_t kNodeTransformDirty = 0x02;  // world transform must be recomputed
    static constexpr uint8_t kNodeVisible = 0x04;         // rendered
    static constexpr uint8_t kNodeActive = 0x08;          // ticked
    static constexpr uint8_t kNodeWorldMatrixStale = 0x10;  // remake the world rotation matrix before use
    static constexpr uint8_t kNodeHasChildren = 0x40;
    static constexpr uint8_t kNodeColorIdentity = 0x80;  // rendering pushes no colour
    static constexpr uint8_t kNodeFlagsNew = 0x8F;

    // Link flags.
    static constexpr uint8_t kLinkUnmirroredChildOffsets = 0x01;  // children's offsets scaled by |x scale|
    static constexpr uint8_t kLinkResortChildren = 0x02;          // re-sort children before the next walk
    static constexpr uint8_t kLinkNoInheritScale = 0x04;
    static constexpr uint8_t kLinkNoInheritPosition = 0x08;
    static constexpr uint8_t kLinkNoInheritRotation = 0x10;
    static constexpr uint8_t kLinkAbsoluteColor = 0x20;       // colour replaces the inherited one
    static constexpr uint8_t kLinkScreenRectValid = 0x40;
    static constexpr uint8_t kLinkDepthAssigned = 0x80;

    // Frame flags.
    static constexpr uint8_t kFramePreviousValid = 0x04;         // the previous transform may be interpolated from
    static constexpr uint8_t kFrameInterpolationAllowed = 0x08;  // clear: the subtree draws at the current tick
    static constexpr uint8_t kFramePreviousColorCurrent = 0x10;  // the previous colour is the colour
    // The interpolated transform is not cached: its factor reads -1 whatever
    // the stored one (see GetInterpolationFactor).
    static constexpr uint8_t kFrameInterpolationForgotten = 0x20;
    // Set during a world layer's split tick (see Tick): the node left the
    // rest of its tick (TickRest) to the game thread, or a node below it did.
    static constexpr uint8_t kFrameRestDue = 0x01;
    static constexpr uint8_t kFrameRestDueBelow = 0x02;

    // The most children a node sorts; AddChild refuses more.
    static constexpr int32_t kMaxChildren = 65536;
    // A tick of a node without children reads and writes the node's first
    // kTickBytes and no more of it (see the members), what a walk fetching
    // ahead asks for; one with children the first child and the walk's
    // frame as well, in the kWalkBytes after.
    static constexpr int32_t kTickBytes = 96;
    static constexpr int32_t kWalkBytes = 16;

    KyDisplayNodeObject();
    ~KyDisplayNodeObject() override;

    KyDisplayNodeObject(const KyDisplayNodeObject&) = delete;
    KyDisplayNodeObject& operator=(const KyDisplayNodeObject&) = delete;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // Keeps this tick's local values as the previous ones, re-sorts the
    // children if needed and ticks the active ones. Children may remove
    // themselves or their siblings while they tick. The world transform is
    // left to whoever reads it next: every getter brings it up to date.
    //
    // A world layer ticks its children in two steps (IsSplittingTick): first
    // every child's Tick, which may then change only the node and its
    // subtree, on the job threads beside its siblings' or on the game
    // thread; then, on the game thread in the children's order, the rest of
    // the ticks the nodes left for it (DeferRestOfTick, TickRest): what
    // reads or changes other entities, the entity manager, the random
    // numbers, the sounds, the log. The result is the same whichever threads
    // took the first step.
    virtual void Tick(float dt);
    // The part of this node's tick that DeferRestOfTick left to the game
    // thread; nothing by default.
    virtual void TickRest(float dt);
    // Inside a split tick's first step, after the node's own Tick (which
    // drops a rest due from before): the rest of this node's tick goes to
    // TickRest on the game thread, after every sibling's first step.
    void DeferRestOfTick();
    // True while a world layer's children take the first step of a split tick.
    static bool IsSplittingTick() { return s_splittingTick; }
    // Runs the rests due in this node's subtree (its children's first, in
    // their order, then its own), clearing their flags.
    void TickDueRests(float dt);
    // Draws nothing itself: renders the visible children in depth order under
    // this node's colour transform.
    virtual void Render(KyRenderer* renderer, KyRenderContext* context);
    // Called by layers on the objects of their multipass collection.
    virtual void RenderPass(KyRenderer* renderer, KyRenderContext* context, int32_t layerIndex, int32_t pass);
    virtual void NotifyCullingStatus(bool culled);
    // Forgets the previous transform of this node and its whole subtree.
    virtual void ResetInterpolation();
    virtual void OnChildDepthChanging(KyDisplayNodeObject* child, int32_t oldDepth, int32_t newDepth);
    // Marks this node to re-sort its children before its next walk: an
    // override calls it unless the node keeps its children sorted itself.
    virtual void OnChildDepthChanged(KyDisplayNodeObject* child, int32_t oldDepth, int32_t newDepth);
    // Forgets the previous transform of this node only (after a teleport).
    virtual void ClearPreviousTransform();
    // The child must be a child of this node; dropping the link may destroy it.
    virtual void RemoveChild(KyDisplayNodeObject* child);
    // Appends the node at the given depth. Refused (false, with an error) for a
    // null node, a node that still has a parent or siblings, this node or one
    // of its ancestors, and beyond kMaxChildren children.
    virtual bool AddChild(KyDisplayNodeObject* node, int32_t depth);
    virtual void RemoveAllChildren(bool recursive);
    virtual float GetWidth() const;
    virtual float GetHeight() const;
    // Recomputes the world transform when it is dirty (parents first). Not
    // virtual: the world transform is the node's own, made the same way for
    // every kind of node, and the check inlines at every caller.
    void UpdateTransform()
    {
        if (m_nodeFlags & kNodeTransformDirty)
            ComputeWorldTransform();
    }
    // Computes the world transform of the frame drawn at the given fraction of
    // the time between the previous and the current tick; cached per factor.
    virtual void UpdateInterpolatedTransform(float factor);
    // True and the rectangle when a screen rectangle is valid; no node class sets one.
    virtual bool GetScreenRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;

    // Local transform. A setter that changes a value flags this node and its
    // subtree dirty; one given the values the node holds (the same bits)
    // changes nothing.
    void SetPosition(float x, float y);
    void SetPositionXYZ(const Math::KyVector3& position);
    void SetRotation(float degrees);
    void SetScale(float x, float y);
    void SetScaleX(float x);
    // Position as fractions of the engine's current view size in pixels.
    void SetPositionInViewport(float fx, float fy);

    const Math::KyVector3& GetPosition() const { return m_localPosition; }
    const Math::KyVector3& GetScale() const { return m_localScale; }
    float GetRotation() const { return m_localRotation; }
    const Math::KyVector3& GetPreviousPosition() const { return m_previousPosition; }
    const Math::KyVector3& GetPreviousScale() const { return m_previousScale; }
    float GetPreviousRotation() const { return m_previousRotation; }

    // World transform, brought up to date first.
    const Math::KyVector3& GetWorldPosition()
    {
        UpdateTransform();
        return m_worldPosition;
    }
    const Math::KyVector3& GetWorldScale()
    {
        UpdateTransform();
        return m_worldScale;
    }
    float GetWorldRotation()
    {
        UpdateTransform();
        return m_worldRotation;
    }

    // Interpolated transform of the last UpdateInterpolatedTransform.
    const Math::KyVector3& GetInterpolatedPosition() const { return m_interpPosition; }
    const Math::KyVector3& GetInterpolatedScale() const { return m_interpScale; }
    float GetInterpolatedRotation() const { return m_interpRotation; }
    // The factor the interpolated transform was computed for; -1 when not computed.
    float GetInterpolationFactor() const
    {
        return (m_frameFlags & kFrameInterpolationForgotten) ? -1.0f : m_interpFactor;
    }

    // World rotation matrix x (point x world scale) + world position.
    Math::KyVector3 LocalToWorld(const Math::KyVector3& point);
    // The same through the interpolated transform for the factor.
    Math::KyVector3 LocalToWorldInterpolated(const Math::KyVector3& point, float factor);

    // Colour; these do not touch the transform.
    void SetColorTransform(const KyColorTransform& color);
    void SetAlpha(float alpha);
    const KyColorTransform& GetColorTransform() const { return m_color; }
    const KyColorTransform& GetPreviousColorTransform() const { return m_previousColor; }

    // Depth among the siblings; the parent re-sorts its children before its next walk.
    void SetDepth(int32_t depth);
    int32_t GetDepth() const { return m_depth; }

    // Replaces the parent reference only (for owners that keep their children
    // in a list of their own, such as layers); flags the subtree dirty.
    void SetParent(KyDisplayNodeObject* parent);

    // Answers the visibility before the call; a change flags the node dirty.
    bool SetVisible(bool visible);
    bool IsVisible() const { return (m_nodeFlags & kNodeVisible) != 0; }
    void SetActive(bool active);
    bool IsActive() const { return (m_nodeFlags & kNodeActive) != 0; }
    void SetInterpolationAllowed(bool allowed);
    // Sets or clears link flags; changing an inheritance flag flags the subtree dirty.
    void SetLinkFlags(uint8_t flags, bool set);

    uint8_t GetNodeFlags() const { return m_nodeFlags; }
    uint8_t GetLinkFlags() const { return m_linkFlags; }
    uint8_t GetFrameFlags() const { return m_frameFlags; }

    void SetWidth(float width) { m_width = width; }
    void SetHeight(float height) { m_height = height; }

    KyDisplayNodeObject* GetParent() const { return m_parent.Get(); }
    KyDisplayNodeObject* GetFirstChild() const { return m_firstChild.Get(); }
    KyDisplayNodeObject* GetLastChild() const { return m_lastChild.Get(); }
    KyDisplayNodeObject* GetPrevSibling() const { return m_prevSibling.Get(); }
    KyDisplayNodeObject* GetNextSibling() const { return m_nextSibling.Get(); }
    int32_t GetChildCount() const { return m_childCount; }

    // Sorts the children by depth now if a re-sort is pending.
    void SortChildrenIfNeeded()
    {
        if (m_linkFlags & kLinkResortChildren)
            SortChildren();
    }

    static void SetRenderHooks(const KyDisplayNodeRenderHooks* hooks) { s_renderHooks = hooks; }
    static const KyDisplayNodeRenderHooks* GetRenderHooks() { return s_renderHooks; }

protected:
    // Set by a layer while it ticks its children in parallel: each node's
    // tick then makes its world transform as its turn begins, as a serial
    // tick leaves it to its readers, so that a reader on another slice finds
    // the transforms of the nodes below the layer made, not making them on its
    // thread in memory their slice writes. Written only while no slice runs.
    static inline bool s_transformsInTick = false;
    // Set by a world layer while its children take the first step of a
    // split tick (see Tick). Written only while no slice runs.
    static inline bool s_splittingTick = false;
    // Runs TickDueRests on the children that have a rest due, in their order;
    // a child may leave or remove its next sibling meanwhile.
    void TickChildrenRests(float dt);
    // Flags this node and its subtree dirty and forgets their interpolated transforms.
    void MarkTransformDirty();
    // False (logged under function) for a node that still has a parent or
    // siblings, or that is this node or one of its ancestors (cycleMessage).
    bool MayTakeChild(const KyDisplayNodeObject* node, const char* function, const char* cycleMessage) const;
    // Drops the links to the parent and siblings of a removed child; its
    // world transform no longer includes the parent.
    void ClearParentLinks();
    // Ticks the active children in order (see Tick); an inactive child
    // forgets its interpolated transforms when asked.
    void TickChildren(float dt, bool forgetInactive);
    // The same walk, calling fetchAhead(turn) before the turn-th child
    // (counted from 0) ticks: a node that holds its children in an array as
    // well as in their links (a layer) fetches what the ticks of the children
    // some turns ahead will read, only fetching, from the tree as it stands.
    // Defined in KyDisplayNodeWalk.h, so that the fetch inlines in the walk.
    template <typename FetchAhead>
    void TickChildrenFetching(float dt, bool forgetInactive, const FetchAhead& fetchAhead);
    void UpdateTransformIfDirty() { UpdateTransform(); }
    // Forgets the interpolated transform of this node (not its subtree's).
    void ForgetInterpolatedTransform() { m_frameFlags |= kFrameInterpolationForgotten; }
    // The node and its subtree are dirty with no interpolated transform
    // (see MarkTransformDirty).
    bool IsDirtyAndForgotten() const
    {
        return (m_nodeFlags & kNodeTransformDirty) && GetInterpolationFactor() == -1.0f;
    }
    // The world transform of a dirty node, its dirty parents' first.
    void ComputeWorldTransform();
    // The world rotation matrix of a node whose transform is clean, made
    // first (with its parents') when the node was updated since it was last
    // made.
    const float (&WorldRotationMatrix())[3][3];
    // Makes the previous colour this tick's: a copy only when the colour
    // changed since the last one (the colours lie past what a tick of an
    // unchanged node reads).
    void KeepPreviousColor()
    {
        if (m_frameFlags & kFramePreviousColorCurrent)
            return;
        m_previousColor = m_color;
        m_frameFlags |= kFramePreviousColorCurrent;
    }

    // The members lie in the order a tick reads them. The heap puts a node
    // on a 32-byte boundary, so that its first 32 bytes lie in one cache
    // line and its first 96 in two, whichever of the two places in a line it
    // starts at. The first 32 hold the flags, the local position and the
    // local turn: a setter of those reads no other line of a node that is
    // dirty already (a particle's, or an entity's moved by its body), and a
    // particle's pass reads the position, the turn and the scale, the parent
    // (to tell whether the node is still in its layer) beside them. A tick
    // of a node without children reads and writes the first 96 bytes and no
    // more: the flags, its next sibling (the walk of its parent's children
    // reads it), the tick's fetch, its local and previous transforms. A tick
    // forgets the interpolated transform by a frame flag, so that it does
    // not write the factor; it leaves the world transform to whoever reads it
    // (see Tick), so that a node moved each tick (a particle) is ticked
    // without its world transform's line. The flags tell whether there are
    // children, so that only a node that has some reads its first child,
    // which lies in the next line with the walk of its children; then the
    // depth, the world transform and its rotation matrices, read by an
    // update of the world transform. The colours follow (a tick copies the
    // colour to the previous one only after it changed), then what only
    // drawing frames between ticks, the layers and the tree's edits use. The
    // offsets are checked in Tick.
    uint8_t m_nodeFlags = kNodeFlagsNew;
    uint8_t m_linkFlags = 0;
    uint8_t m_frameFlags = kFrameInterpolationAllowed;
    // A layer's walk of its children fetches ahead from its array (on in
    // every layer; off, the walk follows the links alone, as a plain node's
    // walk does).
    bool m_fetchesChildrenAhead = false;
    Math::KyVector3 m_localPosition;
    float m_localRotation = 0.0f;
    KySmartPointer<KyDisplayNodeObject> m_nextSibling;
    KySmartPointer<KyDisplayNodeObject> m_parent;
    // What the node's tick reads first outside the node (a clip node's clip
    // state), or nothing: a long walk fetches it a turn ahead of the tick
    // (see TickChildren). The class whose tick reads it keeps it; it is only
    // ever fetched, never read, so one left behind costs a fetch, no fault.
    const void* m_tickFetch = nullptr;
    Math::KyVector3 m_localScale{1.0f, 1.0f, 1.0f};
    Math::KyVector3 m_previousPosition;
    Math::KyVector3 m_previousScale{1.0f, 1.0f, 1.0f};
    float m_previousRotation = 0.0f;

    // Set when kNodeHasChildren is.
    KySmartPointer<KyDisplayNodeObject> m_firstChild;
    // The innermost walk of this node's children (see WalkFrame).
    struct WalkFrame;
    WalkFrame* m_walk = nullptr;
    int32_t m_depth = 0;
    int32_t m_childCount = 0;
    // Read only while kFrameInterpolationForgotten is clear.
    float m_interpFactor = -1.0f;
    float m_worldRotation = 0.0f;

    Math::KyVector3 m_worldPosition;
    Math::KyVector3 m_worldScale{1.0f, 1.0f, 1.0f};
    // Rotation matrices, rows of a 3x3 matrix applied to row vectors (v x M).
    float m_localRotationMatrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float m_worldRotationMatrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    KyColorTransform m_color;
    KyColorTransform m_previousColor;
    Math::KyVector3 m_interpPosition;
    Math::KyVector3 m_interpScale{0.0f, 0.0f, 0.0f};
    float m_interpRotation = 0.0f;
    // Rotation matrix of the interpolated rotation, for the children's interpolation.
    float m_interpRotationMatrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int32_t m_screenRect[4] = {0, 0, 0, 0};
    float m_width = 0.0f;
    float m_height = 0.0f;

    KySmartPointer<KyDisplayNodeObject> m_lastChild;
    KySmartPointer<KyDisplayNodeObject> m_prevSibling;
    // A walk of the children (a tick or a reset) names the next child in a
    // frame of its own, linked to the frame of any walk of the same node it
    // runs inside. RemoveChild moves every such cursor on from the child it
    // removes, so a cursor always names a child that the list (or the
    // layer's array) holds, or nothing: it takes no reference of its own.
    // The frame names the child being walked as well, which the walk takes
    // no reference on either: the list's links hold it, and a removal of it
    // during its turn (the only way its links let go) takes a reference for
    // the walk, which the walk drops when the turn is over. So a turn costs
    // no change of the child's count unless the child leaves.
    // (The node holds the frame's address only while the frame lives: its
    // destructor puts the outer walk's back.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    struct WalkFrame
    {
        explicit WalkFrame(KyDisplayNodeObject* node) : m_node(node), m_outer(node->m_walk) { node->m_walk = this; }
        ~WalkFrame() { m_node->m_walk = m_outer; }
        WalkFrame(const WalkFrame&) = delete;
        WalkFrame& operator=(const WalkFrame&) = delete;

        KyDisplayNodeObject* const m_node;
        WalkFrame* const m_outer;
        KyDisplayNodeObject* m_next = nullptr;
        KyDisplayNodeObject* m_current = nullptr;
        bool m_currentHeld = false;  // the walk holds a reference on m_current
    };
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    // Moves the cursors of the ongoing walks that name child on to the child
    // after it, and holds child for the walks whose turn it is.
    void MoveWalkCursorsPast(KyDisplayNodeObject* child)
    {
        for (WalkFrame* frame = m_walk; frame != nullptr; frame = frame->m_outer)
        {
            if (frame->m_next == child)
                frame->m_next = child->m_nextSibling.Get();
            HoldWalkedChild(frame, child);
        }
    }
    // Takes the walk's reference on child when it is the walked one.
    static void HoldWalkedChild(WalkFrame* frame, KyDisplayNodeObject* child)
    {
        if (frame->m_current == child && !frame->m_currentHeld)
        {
            child->AddRef();
            frame->m_currentHeld = true;
        }
    }
    // Ends the walked child's turn: drops the reference a removal took for
    // it (which may delete it).
    static void EndWalkTurn(WalkFrame& frame)
    {
        KyDisplayNodeObject* const child = frame.m_current;
        frame.m_current = nullptr;
        if (frame.m_currentHeld)
        {
            frame.m_currentHeld = false;
            child->Release();
        }
    }

private:
    // When a layer took this node among its children (a layer's own count):
    // children of one depth keep that order.
    uint64_t m_layerArrival = 0;

    // Layers keep their children in an array of their own and maintain the
    // children's parent and next-sibling links themselves.
    friend class KyLayer;

    void SortChildren();
    // Forgets the interpolated transforms of this node and its subtree.
    void ForgetInterpolationTree();

    static inline const KyDisplayNodeRenderHooks* s_renderHooks = nullptr;
};
