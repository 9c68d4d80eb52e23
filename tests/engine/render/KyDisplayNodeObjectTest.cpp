#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <functional>
#include <numeric>
#include <vector>

#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "engine/core/KySingleton.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "tests/engine/core/KyEngineTestSupport.h"

namespace
{
using Math::KyVector3;

// A node that reports what the walks do to it. Tick, Render and ResetInterpolation first record or
// call back and only then run the base method, which goes on to the children. A parent's id
// therefore comes before its children's in the logs, and a callback may edit the tree before the
// base method reaches the children.
class TestNode : public KyDisplayNodeObject
{
public:
    explicit TestNode(int id = 0) : m_id(id) {}
    // Counts nodes of this type only; plain KyDisplayNodeObject instances leave the counter alone.
    ~TestNode() override { ++s_destroyed; }

    void Tick(float dt) override
    {
        if (s_tickLog)
            s_tickLog->push_back(m_id);
        // The id is already logged at this point, so a node that removes itself in its callback
        // still appears in the tick log.
        if (m_onTick)
            m_onTick(this);
        KyDisplayNodeObject::Tick(dt);
    }
    void Render(KyRenderer* renderer, KyRenderContext* context) override
    {
        if (s_renderLog)
            s_renderLog->push_back(m_id);
        // Runs before this node handles its own colour, so a callback on a child sees the colour
        // stack as its parent left it.
        if (m_onRender)
            m_onRender();
        KyDisplayNodeObject::Render(renderer, context);
    }
    void ResetInterpolation() override
    {
        if (m_onReset)
            m_onReset(this);
        KyDisplayNodeObject::ResetInterpolation();
    }
    // Both depth notifications arrive at the parent, so the counters of a node tell about its
    // children and not about its own depth.
    void OnChildDepthChanging(KyDisplayNodeObject*, int32_t, int32_t) override { ++m_depthChanging; }
    void OnChildDepthChanged(KyDisplayNodeObject* child, int32_t oldDepth, int32_t newDepth) override
    {
        ++m_depthChanged;
        KyDisplayNodeObject::OnChildDepthChanged(child, oldDepth, newDepth);
    }

    // Changes the local x without the setters, so that a cached result shows.
    void PokeLocalX(float x) { m_localPosition.x = x; }

    int m_id;
    int m_depthChanging = 0;
    int m_depthChanged = 0;
    // Callbacks may stay empty, which the overrides check. They often capture locals of a test by
    // reference, so the node must not be walked once those locals are gone.
    std::function<void(TestNode*)> m_onTick;
    std::function<void()> m_onRender;
    std::function<void(TestNode*)> m_onReset;

    // Shared by the nodes of this type and carried from one test to the next unless reset, which
    // SetUp does. Tests that run several cases also set it back to zero between them.
    static inline int s_destroyed = 0;
    // A null log means that nothing is recorded. The vectors belong to the running fixture, so the
    // pointers may not outlive it.
    static inline std::vector<int>* s_tickLog = nullptr;
    static inline std::vector<int>* s_renderLog = nullptr;
};

// The render context as the display tree sees it.
struct FakeContext
{
    // The colour stack starts with one identity entry. It must not become empty, because the first
    // hook takes back() without a check.
    std::vector<KyColorTransform> m_colors{KyColorTransform()};
    float m_tickFactor = 0.5f;
    int m_pushes = 0;
};

// Undoes the cast made by the fixture's Render. The pointer never refers to a real
// KyRenderContext, so it may be used only through these hooks.
FakeContext* Fake(KyRenderContext* context) { return reinterpret_cast<FakeContext*>(context); }

// The lambdas are matched to the hook table by position: read the top colour, push, pop, read the
// tick factor, set the tick factor. The address handed out by the first one points into a vector
// and is good only until the next push, which may move the storage.
const KyDisplayNodeRenderHooks kFakeHooks = {
    [](KyRenderContext* c) -> const KyColorTransform* { return &Fake(c)->m_colors.back(); },
    [](KyRenderContext* c, const KyColorTransform& color) {
        Fake(c)->m_colors.push_back(color);
        ++Fake(c)->m_pushes;
        return true;
    },
    [](KyRenderContext* c) { Fake(c)->m_colors.pop_back(); },
    [](KyRenderContext* c) { return Fake(c)->m_tickFactor; },
    [](KyRenderContext* c, float factor) { Fake(c)->m_tickFactor = factor; },
};

// Gives each test a fresh root, empty logs and the fake hooks. The hooks and the static logs are
// global state, so SetUp and TearDown must stay a matching pair.
class KyDisplayNodeObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestNode::s_destroyed = 0;
        TestNode::s_tickLog = &m_ticks;
        TestNode::s_renderLog = &m_renders;
        // The hooks in place are remembered before they are replaced; in the other order TearDown
        // would restore the fake ones.
        m_savedHooks = KyDisplayNodeObject::GetRenderHooks();
        KyDisplayNodeObject::SetRenderHooks(&kFakeHooks);
        // Opens all the log channels, since several tests count the lines that a refused operation
        // writes.
        KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~0ull);
    }
    void TearDown() override
    {
        // A child holds a reference to its parent and the parent holds its children, so a root
        // that kept children would never be freed. Emptying it here also ends the nodes while the
        // logs they point to still exist.
        m_root->RemoveAllChildren(true);
        KyDisplayNodeObject::SetRenderHooks(m_savedHooks);
        TestNode::s_tickLog = nullptr;
        TestNode::s_renderLog = nullptr;
    }

    // The parent's list becomes the only owner of the new node. The returned pointer is for
    // convenience and dangles once the node is removed, unless the test wraps it in a
    // KySmartPointer first.
    TestNode* Add(KyDisplayNodeObject* parent, int id, int32_t depth)
    {
        TestNode* node = new TestNode(id);
        EXPECT_TRUE(parent->AddChild(node, depth));
        return node;
    }

    // Follows the sibling links as they stand and does not sort, so a test that changed a depth
    // must tick or render before it asks. The cast requires that the children are TestNode
    // objects.
    static std::vector<int> ChildIds(const KyDisplayNodeObject* parent)
    {
        std::vector<int> ids;
        for (KyDisplayNodeObject* c = parent->GetFirstChild(); c != nullptr; c = c->GetNextSibling())
            ids.push_back(static_cast<TestNode*>(c)->m_id);
        return ids;
    }

    // The renderer is null because these nodes draw nothing themselves; the context is the fake
    // one in disguise, understood by the installed hooks.
    void Render() { m_root->Render(nullptr, reinterpret_cast<KyRenderContext*>(&m_context)); }

    // The root's id is -1, which is why complete tick and render logs begin with that number.
    KySmartPointer<TestNode> m_root{new TestNode(-1)};
    std::vector<int> m_ticks;
    std::vector<int> m_renders;
    FakeContext m_context;
    const KyDisplayNodeRenderHooks* m_savedHooks = nullptr;
};

// The tolerance is for results that went through sines, cosines or interpolation; tests that need
// exact values compare them directly.
void ExpectNear(const KyVector3& actual, const KyVector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST_F(KyDisplayNodeObjectTest, NewNodeStartsDetachedDirtyVisibleActiveAndIdentity)
{
    KySmartPointer<KyDisplayNodeObject> node(new KyDisplayNodeObject());
    EXPECT_EQ(node->GetNodeFlags(), 0x8F);
    EXPECT_EQ(node->GetLinkFlags(), 0);
    EXPECT_EQ(node->GetFrameFlags(), KyDisplayNodeObject::kFrameInterpolationAllowed);
    // A factor of -1 marks that no interpolated transform is held.
    EXPECT_EQ(node->GetInterpolationFactor(), -1.0f);
    // The interpolated getters hand back what is stored and compute nothing, hence the zero scale
    // before a first update. The world getters do compute on demand and give 1.
    ExpectNear(node->GetInterpolatedScale(), KyVector3(0, 0, 0));
    ExpectNear(node->GetWorldScale(), KyVector3(1, 1, 1));
    EXPECT_TRUE(node->GetColorTransform().IsIdentity());
    int32_t l, t, r, b;
    EXPECT_FALSE(node->GetScreenRect(l, t, r, b));
}

struct DepthCase
{
    const char* name;
    std::vector<int32_t> depths;
};

// Repeatable depths from a linear congruential generator whose unsigned state wraps at 32 bits.
// The shift leaves 24 bits, so the cast cannot turn negative, and the remainder is centred on
// zero: range 17 gives -8 to 8, range 40 gives -20 to 19. With range 17 the first state is
// 87628868, shifted 342300, remainder 5, depth -3. The range must not be zero.
std::vector<int32_t> PseudoRandomDepths(int count, int range)
{
    std::vector<int32_t> depths;
    uint32_t state = 12345;
    for (int i = 0; i < count; ++i)
    {
        state = state * 1664525u + 1013904223u;
        depths.push_back(static_cast<int32_t>(state >> 8) % range - range / 2);
    }
    return depths;
}

TEST_F(KyDisplayNodeObjectTest, ChildrenWalkInStableAscendingDepthOrder)
{
    const DepthCase cases[] = {
        {"equal depths keep insertion order", {3, 3, 3}},
        {"depth 5 goes between 1 and 10", {1, 10, 5}},
        {"descending", {9, 7, 5, 3, 1, -1}},
        {"merge sort with duplicates", PseudoRandomDepths(200, 17)},
        {"beyond the inline scratch", PseudoRandomDepths(1500, 40)},
    };
    for (const DepthCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Ids are handed out in insertion order, so they double as the tie-breaker when depths are
        // equal.
        for (size_t i = 0; i < c.depths.size(); ++i)
            Add(m_root.Get(), static_cast<int>(i), c.depths[i]);
        std::vector<int> expected(c.depths.size());
        std::iota(expected.begin(), expected.end(), 0);
        // The reference order comes from sorting the ids by depth with a stable sort. For depths
        // 1, 10, 5 that is 0, 2, 1; for three equal depths it stays 0, 1, 2.
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return c.depths[a] < c.depths[b]; });

        m_ticks.clear();
        // The tick does the sorting. The render that follows walks a list already in order and has
        // to show the same sequence.
        m_root->Tick(0.1f);
        m_ticks.erase(m_ticks.begin());  // the root itself
        EXPECT_EQ(m_ticks, expected);
        m_renders.clear();
        Render();
        m_renders.erase(m_renders.begin());
        EXPECT_EQ(m_renders, expected);

        // The links agree both ways and every child still holds exactly its two list references.
        std::vector<int> backwards;
        // Walks from the last child through the previous links, which the sort must rebuild along
        // with the next links. A reference lost or taken twice while relinking would show in the
        // count.
        for (KyDisplayNodeObject* n = m_root->GetLastChild(); n != nullptr; n = n->GetPrevSibling())
        {
            backwards.push_back(static_cast<TestNode*>(n)->m_id);
            EXPECT_EQ(n->GetRefCount(), 2);
        }
        std::reverse(backwards.begin(), backwards.end());
        EXPECT_EQ(backwards, expected);
        m_root->RemoveAllChildren(true);
        // Nothing else holds the children, so emptying the root has to destroy the whole case's
        // nodes, 1500 in the largest.
        EXPECT_EQ(TestNode::s_destroyed, static_cast<int>(c.depths.size()));
        TestNode::s_destroyed = 0;
    }
}

TEST_F(KyDisplayNodeObjectTest, SettingTheAssignedDepthAgainChangesNothing)
{
    TestNode* a = Add(m_root.Get(), 0, 0);  // first assignment of depth 0 still counts
    TestNode* b = Add(m_root.Get(), 1, 0);
    EXPECT_EQ(m_root->m_depthChanging, 2);
    EXPECT_EQ(m_root->m_depthChanged, 2);
    // A tick sorts pending children and clears the resort flag, so that the checks below can see
    // whether a setter raises it again.
    m_root->Tick(0.0f);
    EXPECT_FALSE(m_root->GetLinkFlags() & KyDisplayNodeObject::kLinkResortChildren);

    a->SetDepth(0);
    EXPECT_EQ(m_root->m_depthChanging, 2);
    EXPECT_FALSE(m_root->GetLinkFlags() & KyDisplayNodeObject::kLinkResortChildren);

    // A real change notifies the parent once before and once after. The order itself changes only
    // at the next walk, so Render must come before the ids are read.
    a->SetDepth(4);
    EXPECT_EQ(m_root->m_depthChanging, 3);
    EXPECT_EQ(m_root->m_depthChanged, 3);
    Render();
    EXPECT_EQ(ChildIds(m_root.Get()), (std::vector<int>{1, 0}));
    (void)b;
}

TEST_F(KyDisplayNodeObjectTest, AddChildRefusesNodesThatWouldBreakTheTree)
{
    KyCapturingLogListener log;
    TestNode* child = Add(m_root.Get(), 1, 0);
    // The extra reference keeps the node alive when it later leaves its parent; without it the
    // removal would destroy it before it could be added elsewhere.
    KySmartPointer<TestNode> grandchild(Add(child, 2, 0));
    KySmartPointer<TestNode> other(new TestNode(3));

    EXPECT_FALSE(other->AddChild(nullptr, 0));
    EXPECT_FALSE(other->AddChild(grandchild.Get(), 0));  // still under child
    EXPECT_FALSE(child->AddChild(child, 0));
    EXPECT_FALSE(grandchild->AddChild(m_root.Get(), 0));  // its own ancestor
    // One line for each of the four refusals: a null child, a child that still has a parent, the
    // node itself, and an ancestor. The last two would make a cycle, in which walks would not end.
    EXPECT_EQ(log.m_lines.size(), 4u);
    EXPECT_EQ(other->GetChildCount(), 0);
    EXPECT_EQ(child->GetChildCount(), 1);
    EXPECT_EQ(grandchild->GetParent(), child);

    // A child that left its parent may be added elsewhere.
    child->RemoveChild(grandchild.Get());
    EXPECT_TRUE(other->AddChild(grandchild.Get(), 0));
    // This node is not under the root, so TearDown does not reach it. Its child refers back to it,
    // and the pair would keep each other alive if the list were not emptied here.
    other->RemoveAllChildren(true);
}

TEST_F(KyDisplayNodeObjectTest, ChildBeyondTheSortCapacityIsRefusedAndTheRestStillSorts)
{
    KyCapturingLogListener log;
    const int32_t count = KyDisplayNodeObject::kMaxChildren;
    // Depths count down and wrap every 97 children: they start at 65536 % 97 = 61, fall to 0 and
    // go on at 96. The list is therefore far from sorted and full of duplicates.
    for (int32_t i = 0; i < count; ++i)
        ASSERT_TRUE(m_root->AddChild(new TestNode(i), (count - i) % 97));
    // A refused node does not become the parent's property, so the test must own it.
    KySmartPointer<TestNode> extra(new TestNode(count));
    EXPECT_FALSE(m_root->AddChild(extra.Get(), 0));
    EXPECT_EQ(log.Count("at most 65536 children"), 1);
    EXPECT_EQ(m_root->GetChildCount(), count);
    EXPECT_EQ(extra->GetParent(), nullptr);

    m_root->SortChildrenIfNeeded();
    int32_t previousDepth = INT32_MIN;
    int32_t seen = 0;
    // Checks the order by depth and counts the nodes, because a sort that dropped a run of
    // children could still leave an ascending list.
    for (KyDisplayNodeObject* c = m_root->GetFirstChild(); c != nullptr; c = c->GetNextSibling(), ++seen)
    {
        ASSERT_GE(c->GetDepth(), previousDepth);
        previousDepth = c->GetDepth();
    }
    EXPECT_EQ(seen, count);
}

TEST_F(KyDisplayNodeObjectTest, RemovingANodeThatIsNotAChildLogsAndChangesNothing)
{
    KyCapturingLogListener log;
    TestNode* a = Add(m_root.Get(), 1, 0);
    TestNode* b = Add(a, 2, 0);
    // The node is in the root's tree, but as a grandchild: only direct children can be removed. A
    // null pointer gets the same log line, and neither call changes a link.
    m_root->RemoveChild(b);
    m_root->RemoveChild(nullptr);
    EXPECT_EQ(log.Count("not a child"), 2);
    EXPECT_EQ(b->GetParent(), a);
    EXPECT_EQ(m_root->GetChildCount(), 1);
}

TEST_F(KyDisplayNodeObjectTest, WorldTransformComposesScaleRotationAndPosition)
{
    TestNode* parent = Add(m_root.Get(), 1, 0);
    parent->SetPosition(100.0f, 50.0f);
    parent->SetRotation(90.0f);
    parent->SetScale(2.0f, 3.0f);
    TestNode* child = Add(parent, 2, 0);
    child->SetPosition(10.0f, 0.0f);
    child->SetRotation(15.0f);
    child->SetScale(0.5f, 1.0f);

    // (10 x 2, 0) turned by 90 degrees is (0, 20).
    ExpectNear(child->GetWorldPosition(), KyVector3(100.0f, 70.0f, 0.0f));
    // Scales multiply axis by axis without regard to the rotation between the nodes: 2 x 0.5 and 3
    // x 1.
    ExpectNear(child->GetWorldScale(), KyVector3(1.0f, 3.0f, 1.0f));
    EXPECT_FLOAT_EQ(child->GetWorldRotation(), 105.0f);
    // A local point is scaled, turned by 105 degrees and moved.
    const KyVector3 p = child->LocalToWorld(KyVector3(1.0f, 0.0f, 0.0f));
    ExpectNear(p, KyVector3(100.0f + std::cos(105.0f * 3.1415927f / 180.0f),
                            70.0f + std::sin(105.0f * 3.1415927f / 180.0f), 0.0f));
}

struct LinkCase
{
    const char* name;
    uint8_t parentLinks;
    uint8_t childLinks;
    KyVector3 position;
    KyVector3 scale;
    float rotation;
};

// Shows which parts of the parent reach the child. The mirrored case gives x = 100 - 10 = 90 and y
// = 5 x 2 = 10. The unmirrored flag sits on the parent and drops only the sign for offsets, giving
// 110, while the child's scale stays -1. Without scale inheritance the offset is unscaled too,
// giving (110, 5). Without position inheritance the local (10, 5) is the world position, yet the
// scale still comes down.
TEST_F(KyDisplayNodeObjectTest, LinkFlagsSelectWhatAChildInherits)
{
    using N = KyDisplayNodeObject;
    // Parent at (100, 0), x scale -1, y scale 2, rotation 0 except where noted; child at local (10, 5).
    const LinkCase cases[] = {
        {"mirrored offsets", 0, 0, {90, 10, 0}, {-1, 2, 1}, 0},
        {"unmirrored offsets", N::kLinkUnmirroredChildOffsets, 0, {110, 10, 0}, {-1, 2, 1}, 0},
        {"scale not inherited", 0, N::kLinkNoInheritScale, {110, 5, 0}, {1, 1, 1}, 0},
        {"position not inherited", 0, N::kLinkNoInheritPosition, {10, 5, 0}, {-1, 2, 1}, 0},
    };
    for (const LinkCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestNode* parent = Add(m_root.Get(), 1, 0);
        parent->SetPosition(100.0f, 0.0f);
        parent->SetScale(-1.0f, 2.0f);
        parent->SetLinkFlags(c.parentLinks, true);
        TestNode* child = Add(parent, 2, 0);
        child->SetPosition(10.0f, 5.0f);
        child->SetLinkFlags(c.childLinks, true);
        ExpectNear(child->GetWorldPosition(), c.position);
        ExpectNear(child->GetWorldScale(), c.scale);
        m_root->RemoveAllChildren(true);
    }
}

// Two children share the same offset under a parent turned by 90 degrees. The one that refuses
// rotation keeps its own 5 degrees and its offset (10, 0); the other has its offset turned to (0,
// 10). The flag thus governs where the child stands as well as its angle.
TEST_F(KyDisplayNodeObjectTest, ChildWithoutRotationInheritanceKeepsItsAngleAndUnturnedOffset)
{
    TestNode* parent = Add(m_root.Get(), 1, 0);
    TestNode* fixed = Add(parent, 2, 0);
    TestNode* turning = Add(parent, 3, 0);
    fixed->SetLinkFlags(KyDisplayNodeObject::kLinkNoInheritRotation, true);
    fixed->SetPosition(10.0f, 0.0f);
    fixed->SetRotation(5.0f);
    turning->SetPosition(10.0f, 0.0f);
    parent->SetRotation(90.0f);

    EXPECT_FLOAT_EQ(fixed->GetWorldRotation(), 5.0f);
    ExpectNear(fixed->GetWorldPosition(), KyVector3(10.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(turning->GetWorldRotation(), 90.0f);
    ExpectNear(turning->GetWorldPosition(), KyVector3(0.0f, 10.0f, 0.0f));
}

TEST_F(KyDisplayNodeObjectTest, SetVisibleAnswersThePreviousValueAndFlagsOnlyAChange)
{
    KySmartPointer<KyDisplayNodeObject> node(new KyDisplayNodeObject());
    node->GetWorldPosition();  // brings the transform up to date
    ASSERT_EQ(node->GetNodeFlags() & KyDisplayNodeObject::kNodeTransformDirty, 0);
    // The answer is the value from before the call, so hiding a visible node answers true and
    // showing it again answers false. Setting the value already held must leave the dirty flag
    // clear.
    EXPECT_TRUE(node->SetVisible(true));
    EXPECT_EQ(node->GetNodeFlags() & KyDisplayNodeObject::kNodeTransformDirty, 0);
    EXPECT_TRUE(node->SetVisible(false));
    EXPECT_FALSE(node->IsVisible());
    EXPECT_NE(node->GetNodeFlags() & KyDisplayNodeObject::kNodeTransformDirty, 0);
    EXPECT_FALSE(node->SetVisible(true));
    EXPECT_TRUE(node->IsVisible());
}

TEST_F(KyDisplayNodeObjectTest, ChangesReachEveryDescendantAfterRepeatedSetters)
{
    TestNode* a = Add(m_root.Get(), 1, 0);
    TestNode* b = Add(a, 2, 0);
    TestNode* c = Add(b, 3, 0);
    ExpectNear(c->GetWorldPosition(), KyVector3(0, 0, 0));

    // The first call flags the subtree. The second finds the flags already set and may stop early,
    // but the descendants must still end up with the later value: 20 + 1 = 21.
    a->SetPosition(10.0f, 0.0f);
    a->SetPosition(20.0f, 0.0f);  // the subtree is already flagged
    b->SetPosition(1.0f, 0.0f);
    ExpectNear(c->GetWorldPosition(), KyVector3(21.0f, 0.0f, 0.0f));

    // An interpolated transform computed while the ancestors are dirty is forgotten by the next setter.
    a->SetPosition(30.0f, 0.0f);
    // No tick has run, so there is no previous transform and factor 0.5 gives the current place,
    // 30 + 1 = 31, and not half of it. The next setter must also drop this result, although the
    // nodes above were still dirty when it was made.
    c->UpdateInterpolatedTransform(0.5f);
    ExpectNear(c->GetInterpolatedPosition(), KyVector3(31.0f, 0.0f, 0.0f));
    a->SetPosition(40.0f, 0.0f);
    c->UpdateInterpolatedTransform(0.5f);
    ExpectNear(c->GetInterpolatedPosition(), KyVector3(41.0f, 0.0f, 0.0f));

    // Removal leaves the child with its own transform only.
    b->RemoveChild(c);  // c is destroyed: only the list held it
    EXPECT_EQ(TestNode::s_destroyed, 1);
    // Held by the test as well as by the list, so that its transform can be read after it has
    // left: 40 + 1 + 2 = 43 under the parents, 2 alone.
    KySmartPointer<TestNode> d(new TestNode(4));
    b->AddChild(d.Get(), 0);
    d->SetPosition(2.0f, 0.0f);
    ExpectNear(d->GetWorldPosition(), KyVector3(43.0f, 0.0f, 0.0f));
    b->RemoveChild(d.Get());
    ExpectNear(d->GetWorldPosition(), KyVector3(2.0f, 0.0f, 0.0f));
}

// A setter told the values the node holds marks nothing: the child's world
// transform and its interpolated one stay as computed. Told anything else
// (another value of either component, a zero of the other sign) it marks
// the subtree, and the child's world transform follows.
TEST_F(KyDisplayNodeObjectTest, ASetterToldTheHeldValuesMarksNothing)
{
    // Each case pairs a call that repeats the held value with one that differs. A negative zero
    // compares equal to zero, so the case with the other sign shows that equality by value is not
    // enough to skip the marking, even though the child's position stays at 6.
    struct Case
    {
        const char* name;
        std::function<void(KyDisplayNodeObject*)> same;
        std::function<void(KyDisplayNodeObject*)> changed;
        KyVector3 childWorld;  // after the change
    };
    const Case cases[] = {
        {"position", [](KyDisplayNodeObject* n) { n->SetPosition(4.0f, 0.0f); },
         [](KyDisplayNodeObject* n) { n->SetPosition(4.0f, 1.0f); }, KyVector3(6.0f, 1.0f, 0.0f)},
        {"position xyz", [](KyDisplayNodeObject* n) { n->SetPositionXYZ(KyVector3(4.0f, 0.0f, 0.0f)); },
         [](KyDisplayNodeObject* n) { n->SetPositionXYZ(KyVector3(4.0f, 0.0f, 3.0f)); }, KyVector3(6.0f, 0.0f, 3.0f)},
        {"rotation", [](KyDisplayNodeObject* n) { n->SetRotation(0.0f); },
         [](KyDisplayNodeObject* n) { n->SetRotation(90.0f); }, KyVector3(4.0f, 2.0f, 0.0f)},
        {"rotation's zero of the other sign", [](KyDisplayNodeObject* n) { n->SetRotation(0.0f); },
         [](KyDisplayNodeObject* n) { n->SetRotation(-0.0f); }, KyVector3(6.0f, 0.0f, 0.0f)},
        {"scale", [](KyDisplayNodeObject* n) { n->SetScale(1.0f, 1.0f); },
         [](KyDisplayNodeObject* n) { n->SetScale(1.0f, 3.0f); }, KyVector3(6.0f, 0.0f, 0.0f)},
        {"scale x", [](KyDisplayNodeObject* n) { n->SetScaleX(1.0f); },
         [](KyDisplayNodeObject* n) { n->SetScaleX(-1.0f); }, KyVector3(2.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        TestNode* parent = Add(m_root.Get(), 1, 0);
        TestNode* child = Add(parent, 2, 0);
        parent->SetPosition(4.0f, 0.0f);
        child->SetPosition(2.0f, 0.0f);
        // The tick stores the previous transform and leaves the nodes dirty. The read after it
        // brings the child and its parent up to date; without that read the flags would be set
        // before the repeated call and prove nothing.
        m_root->Tick(0.1f);
        ExpectNear(child->GetWorldPosition(), KyVector3(6.0f, 0.0f, 0.0f));
        child->UpdateInterpolatedTransform(0.5f);

        c.same(parent);
        EXPECT_FALSE(parent->GetNodeFlags() & KyDisplayNodeObject::kNodeTransformDirty) << c.name;
        EXPECT_FALSE(child->GetNodeFlags() & KyDisplayNodeObject::kNodeTransformDirty) << c.name;
        EXPECT_EQ(child->GetInterpolationFactor(), 0.5f) << c.name;

        // The expected place is the parent's 4 plus the child's offset of 2 as the change leaves
        // it: a quarter turn makes the offset (0, 2), so (4, 2), and a mirrored x scale makes it
        // -2, so x = 2.
        c.changed(parent);
        EXPECT_TRUE(child->GetNodeFlags() & KyDisplayNodeObject::kNodeTransformDirty) << c.name;
        EXPECT_EQ(child->GetInterpolationFactor(), -1.0f) << c.name;
        ExpectNear(child->GetWorldPosition(), c.childWorld);
        m_root->RemoveAllChildren(true);
    }
}

struct RotationCase
{
    float previous;
    float current;
    float factor;
    float expected;
};

// The result takes the shorter way round and is brought back below 360. From 0 to 270 the short
// way is -90, half of it is -45, read as 315. From 350 to 10 the half way point is 360, read as 0.
// From 720 to 810 the angles reduce to 0 and 90, and a quarter gives 22.5.
TEST_F(KyDisplayNodeObjectTest, RotationInterpolatesAlongTheShorterArc)
{
    const RotationCase cases[] = {
        {350.0f, 10.0f, 0.5f, 0.0f}, {10.0f, 350.0f, 0.5f, 0.0f},   {0.0f, 90.0f, 0.5f, 45.0f},
        {0.0f, 270.0f, 0.5f, 315.0f}, {-30.0f, 30.0f, 0.5f, 0.0f}, {720.0f, 810.0f, 0.25f, 22.5f},
    };
    for (const RotationCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.previous << " -> " << c.current << " at " << c.factor);
        TestNode* node = Add(m_root.Get(), 1, 0);
        node->SetRotation(c.previous);
        // Stores the first angle as the previous one; the angle set after it is the current one.
        m_root->Tick(0.0f);
        node->SetRotation(c.current);
        node->UpdateInterpolatedTransform(c.factor);
        EXPECT_NEAR(node->GetInterpolatedRotation(), c.expected, 1e-3f);
        m_root->RemoveAllChildren(true);
    }
}

TEST_F(KyDisplayNodeObjectTest, ChildInterpolatesWithinItsInterpolatedParent)
{
    TestNode* parent = Add(m_root.Get(), 1, 0);
    TestNode* child = Add(parent, 2, 0);
    child->SetPosition(10.0f, 0.0f);
    m_root->Tick(0.0f);
    parent->SetPosition(100.0f, 0.0f);
    parent->SetScale(3.0f, 1.0f);

    // At half way the parent stands at x = 50 with an x scale of 2, so the child's offset of 10
    // becomes 20 and the point lands at 70. Interpolating the child's world position by itself
    // would give (10 + 130) / 2, the same number, so the scale and the parent's factor are checked
    // as well.
    ExpectNear(child->LocalToWorldInterpolated(KyVector3(0, 0, 0), 0.5f), KyVector3(70.0f, 0.0f, 0.0f));
    ExpectNear(child->GetInterpolatedScale(), KyVector3(2.0f, 1.0f, 1.0f));
    EXPECT_EQ(parent->GetInterpolationFactor(), 0.5f);
}

// Each case first draws a normal half way frame at x = 50 and then takes away a condition for
// interpolating. A later request at factor 0.25 must give the full 100 and 30 degrees, where
// interpolation would have given 25 and 7.5.
TEST_F(KyDisplayNodeObjectTest, FramesWithoutAUsablePreviousTransformDrawTheCurrentTick)
{
    struct Case
    {
        const char* name;
        std::function<void(TestNode*)> afterMove;
    };
    const Case cases[] = {
        {"x scale changed sign", [](TestNode* n) { n->SetScaleX(-1.0f); }},
        {"interpolation not allowed", [](TestNode* n) { n->SetInterpolationAllowed(false); }},
        {"previous transform cleared", [](TestNode* n) { n->ClearPreviousTransform(); }},
        {"interpolation reset", [](TestNode* n) { n->ResetInterpolation(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestNode* node = Add(m_root.Get(), 1, 0);
        m_root->Tick(0.0f);
        node->SetPosition(100.0f, 0.0f);
        node->SetRotation(30.0f);
        node->UpdateInterpolatedTransform(0.5f);
        EXPECT_FLOAT_EQ(node->GetInterpolatedPosition().x, 50.0f);
        c.afterMove(node);
        node->UpdateInterpolatedTransform(0.25f);
        EXPECT_FLOAT_EQ(node->GetInterpolatedPosition().x, 100.0f);
        EXPECT_FLOAT_EQ(node->GetInterpolatedRotation(), 30.0f);
        // A point goes to the frame's world through the tick's turn, read
        // here before anything else asked for the tick's world transform.
        const KyVector3 point(2.0f, 1.0f, 0.0f);
        // The comparison is exact: the drawn point and the world point must come from the same
        // sine and cosine. The point's y, 1 before the turn, becomes about 1.87 after 30 degrees,
        // or about -0.13 when x is mirrored.
        const KyVector3 drawn = node->LocalToWorldInterpolated(point, 0.25f);
        const KyVector3 world = node->LocalToWorld(point);
        EXPECT_EQ(drawn.x, world.x);
        EXPECT_EQ(drawn.y, world.y);
        EXPECT_NE(world.y, 1.0f) << "the point was not turned";
        m_root->RemoveAllChildren(true);
    }
}

TEST_F(KyDisplayNodeObjectTest, InterpolatedTransformIsCachedPerFactorUntilSomethingChanges)
{
    TestNode* parent = Add(m_root.Get(), 1, 0);
    TestNode* node = Add(parent, 2, 0);
    m_root->Tick(0.0f);
    node->SetPosition(100.0f, 0.0f);
    node->UpdateInterpolatedTransform(0.5f);

    // Changes the local value behind the node's back, so no flag is set. An unchanged answer
    // proves that the stored frame was used, and a changed one that it was computed again.
    node->PokeLocalX(200.0f);
    node->UpdateInterpolatedTransform(0.5f);
    EXPECT_FLOAT_EQ(node->GetInterpolatedPosition().x, 50.0f);  // cached
    node->UpdateInterpolatedTransform(0.25f);
    EXPECT_FLOAT_EQ(node->GetInterpolatedPosition().x, 50.0f);  // 200 x 0.25

    parent->SetRotation(0.0f);  // a setter on an ancestor told the value it holds changes nothing
    node->UpdateInterpolatedTransform(0.25f);
    EXPECT_FLOAT_EQ(node->GetInterpolatedPosition().x, 50.0f);
    // The local x is now 100, for which a fresh result at 0.25 would be 25. Reading 50 therefore
    // means the stored frame survived, and 25 after the parent really moved means it did not.
    node->PokeLocalX(100.0f);
    parent->SetPosition(0.0f, 0.0f);
    node->UpdateInterpolatedTransform(0.25f);
    EXPECT_FLOAT_EQ(node->GetInterpolatedPosition().x, 50.0f);  // still cached
    parent->SetPosition(0.0f, 1.0f);  // any change on an ancestor
    node->UpdateInterpolatedTransform(0.25f);
    EXPECT_FLOAT_EQ(node->GetInterpolatedPosition().x, 25.0f);

    // A tick moves the previous transform: the same factor is computed anew.
    m_root->Tick(0.0f);
    node->UpdateInterpolatedTransform(0.25f);
    EXPECT_FLOAT_EQ(node->GetInterpolatedPosition().x, 100.0f);
}

// A tick leaves the world transform to whoever reads it: every way of
// reading it brings it up to date, the parents' first, with the values a
// tick would have made. The tree is moved before each of two ticks (the
// parent after its child ticked as well), so that a reader that trusted the
// tick to have made the transform reads the one of the tree as it first was.
TEST_F(KyDisplayNodeObjectTest, ATickLeavesTheWorldTransformToItsReaders)
{
    // Each reader packs three results into one vector: x is the world position's x, y is the
    // scale's x, z is the rotation. They differ in which getter is called first, since that first
    // call has to do the update.
    struct Reader
    {
        const char* name;
        // The child's world position, scale x and rotation as the reader finds them.
        std::function<KyVector3(TestNode* child, TestNode* parent)> read;
    };
    const Reader readers[] = {
        {"world getters",
         [](TestNode* child, TestNode*) {
             return KyVector3(child->GetWorldPosition().x, child->GetWorldScale().x, child->GetWorldRotation());
         }},
        {"world scale first",
         [](TestNode* child, TestNode*) {
             const float scale = child->GetWorldScale().x;
             return KyVector3(child->GetWorldPosition().x, scale, child->GetWorldRotation());
         }},
        {"world rotation first",
         [](TestNode* child, TestNode*) {
             const float rotation = child->GetWorldRotation();
             return KyVector3(child->GetWorldPosition().x, child->GetWorldScale().x, rotation);
         }},
        {"a point taken to the world",
         [](TestNode* child, TestNode*) {
             const KyVector3 origin = child->LocalToWorld(KyVector3(0.0f, 0.0f, 0.0f));
             return KyVector3(origin.x, child->GetWorldScale().x, child->GetWorldRotation());
         }},
        {"a frame drawn without a previous transform",
         [](TestNode* child, TestNode* parent) {
             // Both nodes must lose their previous transforms. If the parent kept one, the frame
             // could be drawn part of the way between two ticks and not at the tick's own values.
             child->ClearPreviousTransform();
             parent->ClearPreviousTransform();
             child->UpdateInterpolatedTransform(0.5f);
             return KyVector3(child->GetInterpolatedPosition().x, child->GetInterpolatedScale().x,
                              child->GetInterpolatedRotation());
         }},
        {"the parent read first",
         [](TestNode* child, TestNode* parent) {
             parent->GetWorldPosition();
             return KyVector3(child->GetWorldPosition().x, child->GetWorldScale().x, child->GetWorldRotation());
         }},
    };
    for (const Reader& reader : readers)
    {
        SCOPED_TRACE(reader.name);
        TestNode* parent = Add(m_root.Get(), 1, 0);
        TestNode* child = Add(parent, 2, 0);
        parent->SetPosition(10.0f, 0.0f);
        child->SetPosition(3.0f, 0.0f);
        m_root->Tick(0.1f);
        EXPECT_TRUE(child->GetNodeFlags() & KyDisplayNodeObject::kNodeTransformDirty) << "the tick made it";

        parent->SetScale(2.0f, 2.0f);
        // The child turns its parent while the parent is in the middle of its own tick, so a
        // transform made early in that tick would lack the 30 degrees.
        child->m_onTick = [parent](TestNode*) { parent->SetRotation(30.0f); };
        child->SetRotation(15.0f);
        m_root->Tick(0.1f);
        EXPECT_TRUE(parent->GetNodeFlags() & KyDisplayNodeObject::kNodeTransformDirty);
        EXPECT_TRUE(child->GetNodeFlags() & KyDisplayNodeObject::kNodeTransformDirty);

        const KyVector3 found = reader.read(child, parent);
        // 10 + 2 x 3 turned by the parent's 30 degrees, at twice the scale,
        // turned by 15 + 30 degrees.
        EXPECT_NEAR(found.x, 10.0f + 6.0f * std::cos(30.0f * 3.1415927f / 180.0f), 1e-4f);
        EXPECT_FLOAT_EQ(found.y, 2.0f);
        EXPECT_FLOAT_EQ(found.z, 45.0f);
        // Reading the child alone is enough to clear the flag on the parent too, because the
        // child's transform is built on the parent's.
        EXPECT_FALSE(child->GetNodeFlags() & KyDisplayNodeObject::kNodeTransformDirty);
        EXPECT_FALSE(parent->GetNodeFlags() & KyDisplayNodeObject::kNodeTransformDirty);
        m_root->RemoveAllChildren(true);
    }
}

// The interpolated transform is forgotten by a flag, its factor reading -1,
// by whatever moves the transforms it was made from; a setter told the
// values the node holds, and the tree's readers, forget nothing.
TEST_F(KyDisplayNodeObjectTest, WhatForgetsTheInterpolatedFrameAndWhatKeepsIt)
{
    struct Case
    {
        const char* name;
        std::function<void(TestNode* root, TestNode* parent, TestNode* child)> act;
        bool forgets;
        float drawnX;  // the child's interpolated x at 0.5 afterwards
    };
    // The starting frame is 54: the parent half way to 100 plus the child's 4. A tick makes 100
    // the previous position as well, hence 104. Moving the parent to 20 gives 10 + 4, and moving
    // the child to 8 gives 50 + 6. A child without a previous transform is drawn at its own tick
    // position, 104, although its parent could still be interpolated. Allowing interpolation again
    // forgets the frame but leads to the same 54.
    const Case cases[] = {
        {"a tick", [](TestNode* root, TestNode*, TestNode*) { root->Tick(0.1f); }, true, 104.0f},
        {"the parent moved", [](TestNode*, TestNode* parent, TestNode*) { parent->SetPosition(20.0f, 0.0f); },
         true, 14.0f},
        {"the child moved", [](TestNode*, TestNode*, TestNode* child) { child->SetPosition(8.0f, 0.0f); }, true,
         56.0f},
        {"interpolation reset", [](TestNode*, TestNode*, TestNode* child) { child->ResetInterpolation(); }, true,
         104.0f},
        {"previous transform cleared",
         [](TestNode*, TestNode*, TestNode* child) { child->ClearPreviousTransform(); }, true, 104.0f},
        {"interpolation allowed again",
         [](TestNode*, TestNode*, TestNode* child) { child->SetInterpolationAllowed(true); }, true, 54.0f},
        {"the parent told its own position",
         [](TestNode*, TestNode* parent, TestNode*) { parent->SetPosition(100.0f, 0.0f); }, false, 54.0f},
        {"the world transform read",
         [](TestNode*, TestNode*, TestNode* child) { child->GetWorldPosition(); }, false, 54.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestNode* parent = Add(m_root.Get(), 1, 0);
        TestNode* child = Add(parent, 2, 0);
        child->SetPosition(4.0f, 0.0f);
        m_root->Tick(0.1f);
        parent->SetPosition(100.0f, 0.0f);
        child->UpdateInterpolatedTransform(0.5f);
        ASSERT_FLOAT_EQ(child->GetInterpolatedPosition().x, 54.0f);
        ASSERT_EQ(child->GetInterpolationFactor(), 0.5f);

        c.act(m_root.Get(), parent, child);
        // The factor is read before the next update, which would set it to 0.5 again in either
        // case.
        EXPECT_EQ(child->GetInterpolationFactor(), c.forgets ? -1.0f : 0.5f);
        child->UpdateInterpolatedTransform(0.5f);
        EXPECT_FLOAT_EQ(child->GetInterpolatedPosition().x, c.drawnX);
        EXPECT_EQ(child->GetInterpolationFactor(), 0.5f);
        m_root->RemoveAllChildren(true);
    }
}

// A node's flags tell whether it has children, and a tick, a move and a
// forgotten frame reach the children only through them: however children
// came and went, those left are ticked, moved and made to forget with their
// parent, and a node left without any reaches none.
TEST_F(KyDisplayNodeObjectTest, TheChildrenLeftAreReachedHoweverTheOthersWent)
{
    struct Case
    {
        const char* name;
        // Leaves some of the parent's children a, b, c (ids 2, 3, 4).
        std::function<void(TestNode* parent, TestNode* a, TestNode* b, TestNode* c)> edit;
        std::vector<int> left;
    };
    // Covers removal at the front, at the back, down to one child, during a tick, all at once, and
    // together with a pending sort. In the sort case the first child goes to depth 9 and the
    // second leaves, so the order afterwards is 4, 2.
    const Case cases[] = {
        {"the first removed", [](TestNode* p, TestNode* a, TestNode*, TestNode*) { p->RemoveChild(a); }, {3, 4}},
        {"all but the last removed",
         [](TestNode* p, TestNode* a, TestNode* b, TestNode*) {
             p->RemoveChild(a);
             p->RemoveChild(b);
         },
         {4}},
        {"all but the first removed",
         [](TestNode* p, TestNode*, TestNode* b, TestNode* c) {
             p->RemoveChild(c);
             p->RemoveChild(b);
         },
         {2}},
        {"two leaving in their ticks",
         [this](TestNode* p, TestNode* a, TestNode* b, TestNode*) {
             // The nodes remove themselves during a real walk of the tree. The references held by
             // the loop below keep them alive for the checks that follow.
             a->m_onTick = [p](TestNode* self) { p->RemoveChild(self); };
             b->m_onTick = [p](TestNode* self) { p->RemoveChild(self); };
             m_root->Tick(0.1f);
         },
         {4}},
        {"all removed", [](TestNode* p, TestNode*, TestNode*, TestNode*) { p->RemoveAllChildren(false); }, {}},
        {"all removed and one taken again",
         [](TestNode* p, TestNode* a, TestNode*, TestNode*) {
             KySmartPointer<TestNode> keep(a);
             p->RemoveAllChildren(false);
             p->AddChild(a, 0);
         },
         {2}},
        {"a resort",
         [](TestNode* p, TestNode* a, TestNode* b, TestNode*) {
             a->SetDepth(9);
             p->RemoveChild(b);
         },
         {4, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestNode* parent = Add(m_root.Get(), 1, 0);
        // These references let the test ask a removed child for its parent; with the list as the
        // only owner the pointer would dangle.
        KySmartPointer<TestNode> a(Add(parent, 2, 0));
        KySmartPointer<TestNode> b(Add(parent, 3, 1));
        KySmartPointer<TestNode> d(Add(parent, 4, 2));
        for (TestNode* child : {a.Get(), b.Get(), d.Get()})
            child->SetPosition(1.0f, 0.0f);
        m_root->Tick(0.1f);
        c.edit(parent, a.Get(), b.Get(), d.Get());
        EXPECT_EQ(parent->GetChildCount(), int32_t(c.left.size()));

        m_ticks.clear();
        m_root->Tick(0.1f);
        // Skips two entries, the root's -1 and the parent's 1. What remains is what the parent's
        // walk reached, in order.
        std::vector<int> ticked(m_ticks.begin() + 2, m_ticks.end());  // after the root's and the parent's
        EXPECT_EQ(ticked, c.left);

        // Gives each remaining child a stored frame with factor 0.5, so that the -1 checked below
        // can come only from the parent's move.
        for (TestNode* child : {a.Get(), b.Get(), d.Get()})
            if (child->GetParent() == parent)
                child->UpdateInterpolatedTransform(0.5f);
        parent->SetPosition(10.0f, 0.0f);
        for (TestNode* child : {a.Get(), b.Get(), d.Get()})
        {
            if (child->GetParent() != parent)
                continue;
            SCOPED_TRACE(child->m_id);
            EXPECT_EQ(child->GetInterpolationFactor(), -1.0f);
            // The parent's 10 plus the child's own 1.
            EXPECT_FLOAT_EQ(child->GetWorldPosition().x, 11.0f);
        }
        m_root->RemoveAllChildren(true);
    }
}

TEST_F(KyDisplayNodeObjectTest, TickKeepsThePreviousTransformAndSkipsInactiveChildren)
{
    KySmartPointer<TestNode> a(Add(m_root.Get(), 1, 0));
    TestNode* b = Add(m_root.Get(), 2, 1);
    a->SetPosition(5.0f, 6.0f);
    a->SetAlpha(0.5f);
    // An inactive child is passed over by the tick, so its id is missing from the log though it
    // stays in the tree.
    b->SetActive(false);
    EXPECT_FALSE(a->GetFrameFlags() & KyDisplayNodeObject::kFramePreviousValid);
    m_root->Tick(0.1f);
    EXPECT_EQ(m_ticks, (std::vector<int>{-1, 1}));
    EXPECT_TRUE(a->GetFrameFlags() & KyDisplayNodeObject::kFramePreviousValid);
    // The tick copies the current values into the previous ones, so directly after it both are the
    // same.
    ExpectNear(a->GetPreviousPosition(), KyVector3(5.0f, 6.0f, 0.0f));
    EXPECT_EQ(a->GetPreviousColorTransform().m_multiply[3], 0.5f);

    // Leaving the parent forgets the previous transform.
    m_root->RemoveChild(a.Get());
    EXPECT_FALSE(a->GetFrameFlags() & KyDisplayNodeObject::kFramePreviousValid);
}

TEST_F(KyDisplayNodeObjectTest, ChildrenMayRemoveThemselvesOrTheirNextSiblingWhileTicking)
{
    TestNode* a = Add(m_root.Get(), 1, 0);
    TestNode* b = Add(m_root.Get(), 2, 1);
    TestNode* c = Add(m_root.Get(), 3, 2);
    TestNode* d = Add(m_root.Get(), 4, 3);
    // The next sibling is destroyed during this node's tick. A walk that had fetched its next
    // pointer before ticking the child would go on into a freed node.
    a->m_onTick = [&](TestNode*) { m_root->RemoveChild(b); };
    // Here the current node leaves, so its own links can no longer lead onward; the walk must
    // still reach the fourth child.
    c->m_onTick = [&](TestNode* self) { m_root->RemoveChild(self); };
    m_root->Tick(0.1f);
    EXPECT_EQ(m_ticks, (std::vector<int>{-1, 1, 3, 4}));
    EXPECT_EQ(ChildIds(m_root.Get()), (std::vector<int>{1, 4}));
    EXPECT_EQ(TestNode::s_destroyed, 2);
    (void)d;
}

// Children held by nothing but their parent that leave in their own turn of
// a walk finish it and go only then: one that empties its parent during its
// tick (the children after it are not ticked), and one that removes itself
// during a reset walk. Each is destroyed once its turn is over, and nothing
// is held after the walk.
TEST_F(KyDisplayNodeObjectTest, AChildHeldOnlyByItsParentFinishesTheTurnInWhichItLeaves)
{
    TestNode* a = Add(m_root.Get(), 1, 0);
    TestNode* b = Add(m_root.Get(), 2, 1);
    Add(m_root.Get(), 3, 2);
    int destroyedInTurn = -1;
    // Empties the parent from within the second child's tick. Its neighbours are destroyed at
    // once, but the walk has to hold the running node until its turn ends, which is why the count
    // reads 2 here and 3 after the tick.
    b->m_onTick = [&](TestNode* self) {
        m_root->RemoveAllChildren(false);
        destroyedInTurn = TestNode::s_destroyed;
        EXPECT_EQ(self->GetParent(), nullptr);
        self->SetPosition(1.0f, 2.0f);  // the node is still there
    };
    m_root->Tick(0.1f);
    EXPECT_EQ(m_ticks, (std::vector<int>{-1, 1, 2}));
    EXPECT_EQ(destroyedInTurn, 2) << "a and the third child went at once";
    EXPECT_EQ(TestNode::s_destroyed, 3);
    EXPECT_EQ(m_root->GetFirstChild(), nullptr);
    (void)a;

    TestNode* c = Add(m_root.Get(), 4, 0);
    TestNode* d = Add(m_root.Get(), 5, 1);
    std::vector<int> resets;
    // Records how many nodes were destroyed so far and not an id. The value 3 from the first part
    // shows that the node has left the list but still exists during its callback.
    c->m_onReset = [&](TestNode* self) {
        m_root->RemoveChild(self);
        resets.push_back(TestNode::s_destroyed);
    };
    d->m_onReset = [&](TestNode* self) { resets.push_back(self->m_id); };
    m_root->ResetInterpolation();
    // The 3 is the destruction count from the first child's callback and the 5 is the second
    // child's id.
    EXPECT_EQ(resets, (std::vector<int>{3, 5}));
    EXPECT_EQ(TestNode::s_destroyed, 4);
    EXPECT_EQ(ChildIds(m_root.Get()), (std::vector<int>{5}));
    EXPECT_EQ(d->GetRefCount(), 2) << "the parent's first and last links";
}

// A child whose tick walks its parent's children again (a reset of the
// parent's interpolation), where the child after it is removed: the inner
// walk and the outer tick both go on from the child after the removed one,
// which, its last reference the parent's, is neither ticked nor reached.
TEST_F(KyDisplayNodeObjectTest, AWalkInsideAChildsTickKeepsTheOuterWalkOnTheChildren)
{
    TestNode* a = Add(m_root.Get(), 1, 0);
    TestNode* b = Add(m_root.Get(), 2, 1);
    Add(m_root.Get(), 3, 2);
    Add(m_root.Get(), 4, 3);
    std::vector<int> resets;
    for (KyDisplayNodeObject* child = m_root->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        static_cast<TestNode*>(child)->m_onReset = [&resets](TestNode* self) { resets.push_back(self->m_id); };
    // Starts a second walk over the same children while the outer tick stands on the first one, so
    // any bookkeeping for walks must allow for nesting.
    a->m_onTick = [&](TestNode*) { m_root->ResetInterpolation(); };
    // Replaces the callback set in the loop above. The second child is removed in the inner walk,
    // yet the outer walk must also skip it and continue with the third.
    a->m_onReset = [&](TestNode* self) {
        resets.push_back(self->m_id);
        m_root->RemoveChild(b);
    };
    m_root->Tick(0.1f);
    EXPECT_EQ(resets, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(m_ticks, (std::vector<int>{-1, 1, 3, 4}));
    EXPECT_EQ(ChildIds(m_root.Get()), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(TestNode::s_destroyed, 1);
}

TEST_F(KyDisplayNodeObjectTest, ResetInterpolationClearsTheWholeSubtree)
{
    TestNode* a = Add(m_root.Get(), 1, 0);
    TestNode* b = Add(a, 2, 0);
    // One tick makes the previous transform valid on the three levels, so the cleared flags below
    // are the work of the reset.
    m_root->Tick(0.0f);
    ASSERT_TRUE(b->GetFrameFlags() & KyDisplayNodeObject::kFramePreviousValid);
    m_root->ResetInterpolation();
    EXPECT_FALSE(m_root->GetFrameFlags() & KyDisplayNodeObject::kFramePreviousValid);
    EXPECT_FALSE(a->GetFrameFlags() & KyDisplayNodeObject::kFramePreviousValid);
    EXPECT_FALSE(b->GetFrameFlags() & KyDisplayNodeObject::kFramePreviousValid);
}

TEST_F(KyDisplayNodeObjectTest, RenderPushesTheNodeColourCombinedOrAbsolute)
{
    KyColorTransform tint;
    tint.m_multiply[0] = 0.5f;
    tint.m_add[1] = 0.25f;
    KyColorTransform parentTop;
    parentTop.m_multiply[0] = 0.5f;
    parentTop.m_multiply[1] = 0.5f;

    struct Case
    {
        const char* name;
        bool setColor;
        bool absolute;
        KyColorTransform expected;
    };
    // The entry on top of the stack halves red and green. The tint over it gives red 0.5 x 0.5 =
    // 0.25, green 0.5, and an added green of 0.25 x 0.5 = 0.125. The absolute flag ignores that
    // entry, and with it even an identity colour must be pushed, since skipping it would leave the
    // parent's halves in force.
    const Case cases[] = {
        {"identity pushes nothing", false, false, parentTop},
        {"combined with the top", true, false, KyColorTransform::Multiply(tint, parentTop)},
        {"absolute replaces the top", true, true, tint},
        {"absolute identity replaces the top", false, true, KyColorTransform()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_context.m_colors = {KyColorTransform(), parentTop};
        TestNode* node = Add(m_root.Get(), 1, 0);
        // The child is needed twice: a node without children pushes no colour, and the colour can
        // be observed only from a callback further down.
        TestNode* child = Add(node, 2, 0);
        if (c.setColor)
            node->SetColorTransform(tint);
        node->SetLinkFlags(KyDisplayNodeObject::kLinkAbsoluteColor, c.absolute);
        KyColorTransform seen;
        child->m_onRender = [&] { seen = m_context.m_colors.back(); };
        Render();
        EXPECT_EQ(seen, c.expected);
        // The stack is back to its two starting entries, so each push was matched by a pop.
        EXPECT_EQ(m_context.m_colors.size(), 2u);
        m_root->RemoveAllChildren(true);
    }
}

TEST_F(KyDisplayNodeObjectTest, RenderDrawsVisibleChildrenAndFreezesInterpolationWhereTurnedOff)
{
    TestNode* hidden = Add(m_root.Get(), 1, 0);
    TestNode* frozen = Add(m_root.Get(), 2, 1);
    TestNode* inside = Add(frozen, 3, 0);
    TestNode* leaf = Add(m_root.Get(), 4, 2);
    hidden->SetVisible(false);
    // Turning interpolation off on a node covers its subtree: the factor is 1 while its children
    // are drawn, meaning the current tick, and must go back to 0.5 for the siblings after it.
    frozen->SetInterpolationAllowed(false);
    float factorInside = 0.0f;
    inside->m_onRender = [&] { factorInside = m_context.m_tickFactor; };
    leaf->SetColorTransform(KyColorTransform::FromRGBA32(0x80808080u));  // a leaf pushes nothing

    Render();
    // The hidden child is missing, and so would be anything below it, since it is not walked.
    EXPECT_EQ(m_renders, (std::vector<int>{-1, 2, 3, 4}));
    EXPECT_EQ(factorInside, 1.0f);
    EXPECT_EQ(m_context.m_tickFactor, 0.5f);
    EXPECT_EQ(m_context.m_pushes, 0);
    EXPECT_EQ(m_context.m_colors.size(), 1u);
}

TEST_F(KyDisplayNodeObjectTest, ParentKeptAliveOnlyByItsChildSurvivesTheRemoval)
{
    KySmartPointer<TestNode> child(new TestNode(2));
    {
        KySmartPointer<TestNode> parent(new TestNode(1));
        parent->AddChild(child.Get(), 0);
    }
    // The local smart pointer is gone, and the child's reference is the only thing that keeps the
    // parent. This raw pointer adds none.
    KyDisplayNodeObject* parent = child->GetParent();
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(TestNode::s_destroyed, 0);
    // Removing the child gives up the last reference to the very object whose method is running,
    // so the object has to last until the method is done. The raw pointer must not be used after
    // this call.
    parent->RemoveChild(child.Get());
    EXPECT_EQ(TestNode::s_destroyed, 1);
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(child->GetRefCount(), 1);
}

// The world transform a node keeps from tick to tick, recomputed only where
// something changed, has every bit of the one a tree built afresh with the
// same local values computes in full: over a table of positions, turns
// (zeros of both signs, whole turns, angles not finite), scales (mirrored,
// zero) and inheritance flags, down a chain of three nodes, through a parent
// that turns and scales after its children were read, a child moved to
// another parent and back, and setters told the values held; read from the
// bottom up or the top down, and after a read of a position alone followed
// by a turn of the top.
namespace
{
// The local values that decide a world transform, in the order the table rows give them. There is
// no z, because the rows and edits set x and y only.
struct LocalTransform
{
    float x, y, rotation, scaleX, scaleY;
    uint8_t linkFlags;
};

// Restricts the comparison to flags that affect inheritance; the link flags also carry state such
// as a pending sort, which must not be copied to another node.
constexpr uint8_t kInheritanceFlags =
    KyDisplayNodeObject::kLinkUnmirroredChildOffsets | KyDisplayNodeObject::kLinkNoInheritScale |
    KyDisplayNodeObject::kLinkNoInheritPosition | KyDisplayNodeObject::kLinkNoInheritRotation;

void SetLocal(KyDisplayNodeObject* node, const LocalTransform& t)
{
    node->SetPosition(t.x, t.y);
    node->SetRotation(t.rotation);
    node->SetScale(t.scaleX, t.scaleY);
    // Setting flags only adds them, so the four inheritance flags are cleared first; otherwise a
    // node would keep those from earlier values.
    node->SetLinkFlags(kInheritanceFlags, false);
    node->SetLinkFlags(t.linkFlags, true);
}

LocalTransform LocalOf(KyDisplayNodeObject* node)
{
    return LocalTransform{node->GetPosition().x, node->GetPosition().y, node->GetRotation(), node->GetScale().x,
                          node->GetScale().y, uint8_t(node->GetLinkFlags() & kInheritanceFlags)};
}

// World position, scale, rotation and a point taken to the world, as bits.
std::vector<uint32_t> WorldBits(KyDisplayNodeObject* node)
{
    // The position is asked for first and the rotation last, so the getters have to agree
    // whichever of them does the update.
    const KyVector3 position = node->GetWorldPosition();
    const KyVector3 scale = node->GetWorldScale();
    const KyVector3 point = node->LocalToWorld(KyVector3(3.0f, -2.0f, 0.5f));
    const float values[] = {position.x, position.y, position.z, scale.x,  scale.y, scale.z,
                            node->GetWorldRotation(), point.x, point.y, point.z};
    std::vector<uint32_t> bits(std::size(values));
    // The bits are compared and not the floats: NaN is unequal to itself, which would fail
    // matching results, and the two zeros are equal, which would hide a difference in sign.
    std::memcpy(bits.data(), values, sizeof(values));
    return bits;
}

// The same node's chain of ancestors made again from their local values.
std::vector<uint32_t> FreshWorldBits(KyDisplayNodeObject* node)
{
    // Collected from the node upwards, so the topmost ancestor is last. The fixture's root is part
    // of the chain too.
    std::vector<LocalTransform> chain;
    for (KyDisplayNodeObject* n = node; n != nullptr; n = n->GetParent())
        chain.push_back(LocalOf(n));
    KySmartPointer<KyDisplayNodeObject> top(new KyDisplayNodeObject());
    KyDisplayNodeObject* fresh = top.Get();
    SetLocal(fresh, chain.back());
    // The condition decreases the index before the body runs, so the loop goes from the second
    // last entry down to 0. For a node without a parent the chain has one entry and the body is
    // skipped.
    for (size_t i = chain.size() - 1; i-- > 0;)
    {
        KyDisplayNodeObject* child = new KyDisplayNodeObject();
        fresh->AddChild(child, 0);
        SetLocal(child, chain[i]);
        fresh = child;
    }
    // Must be read before the list is emptied, because the nodes below the top belong to it alone.
    std::vector<uint32_t> bits = WorldBits(fresh);
    top->RemoveAllChildren(true);
    return bits;
}
}  // namespace

TEST_F(KyDisplayNodeObjectTest, KeptWorldTransformsAreThoseOfTheTreeMadeAfreshBitForBit)
{
    // Infinite and undefined angles and scales spread through the arithmetic, and the shortcuts
    // for kept transforms have to yield the same bits as the full computation for them as well.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    using K = KyDisplayNodeObject;
    // Rows for the chain's three nodes (top, middle, bottom) and the other parent.
    const LocalTransform rows[][4] = {
        {{0, 0, 0, 1, 1, 0}, {5, 0, 0, 1, 1, 0}, {0, 3, 0, 1, 1, 0}, {-4, 1, 0, 1, 1, 0}},
        {{10, -3, 33.3f, 1, 1, 0}, {5, 2, -0.0f, 2, 0.5f, 0}, {1, 1, 90, 1, 1, 0}, {0, 0, 45, 1, 1, 0}},
        {{-7, 2, 180, -1, 1, K::kLinkUnmirroredChildOffsets}, {3, 4, 270, 1, -1, 0}, {2, -1, 12.5f, 1, 1, 0},
         {1, 1, -720.5f, 0.25f, 4, K::kLinkUnmirroredChildOffsets}},
        {{1, 1, 359.99f, 0.5f, 0.5f, 0}, {2, 2, -45, 1, 1, K::kLinkNoInheritRotation},
         {-3, 0.5f, 1e-30f, -0.0f, 1, K::kLinkNoInheritScale}, {6, 6, 1e9f, 1, 1, K::kLinkNoInheritPosition}},
        {{0, 0, 360, 1, 1, 0}, {-1, 0.25f, 12345.6f, 3, 3, K::kLinkNoInheritPosition | K::kLinkNoInheritScale},
         {4, 4, -0.0f, 1, 1, K::kLinkNoInheritRotation}, {2, 0, 90, -2, -2, 0}},
        {{1, 2, nan, 1, 1, 0}, {0, 1, 30, 1, 1, 0}, {1, 0, 0, 1, 1, 0}, {0, 0, inf, 1, 1, 0}},
        {{1, 2, 30, 1, 1, 0}, {0, 1, -inf, 1, 1, 0}, {1, 0, 60, 1, 1, 0}, {3, 3, 0, nan, 1, 0}},
    };
    // Edits between the reads: each is followed by a check of every node,
    // half of them after a tick and half read straight away.
    struct Edit
    {
        const char* name;
        std::function<void(K* top, K* middle, K* bottom, K* other)> apply;
    };
    // The edits run in this order on one tree and build on each other; the bottom node can come
    // back only because an earlier entry moved it to the other parent.
    const Edit edits[] = {
        {"first reads", [](K*, K*, K*, K*) {}},
        {"the top turns", [](K* top, K*, K*, K*) { top->SetRotation(top->GetRotation() + 15.0f); }},
        {"the middle scales", [](K*, K* middle, K*, K*) { middle->SetScale(middle->GetScale().x * -2.0f, 0.75f); }},
        {"the bottom moves to the other parent",
         [](K*, K* middle, K* bottom, K* other) {
             // The list holds the only references to the node, so without this one it would be
             // destroyed between the removal and the new parent.
             KySmartPointer<K> hold(bottom);
             middle->RemoveChild(bottom);
             other->AddChild(bottom, 0);
         }},
        {"the other parent turns and moves",
         [](K*, K*, K*, K* other) {
             other->SetRotation(other->GetRotation() - 100.0f);
             other->SetPosition(other->GetPosition().x, 9.0f);
         }},
        {"the bottom's inheritance flips",
         [](K*, K*, K* bottom, K*) {
             bottom->SetLinkFlags(K::kLinkNoInheritRotation, !(bottom->GetLinkFlags() & K::kLinkNoInheritRotation));
         }},
        {"the bottom comes back",
         [](K*, K* middle, K* bottom, K* other) {
             KySmartPointer<K> hold(bottom);
             other->RemoveChild(bottom);
             middle->AddChild(bottom, 0);
         }},
        {"the top turns back and moves",
         [](K* top, K*, K*, K*) {
             top->SetRotation(top->GetRotation() - 15.0f);
             top->SetPosition(-1.0f, -1.0f);
         }},
        {"setters told the values held",
         [](K* top, K* middle, K*, K*) {
             SetLocal(top, LocalOf(top));
             SetLocal(middle, LocalOf(middle));
         }},
    };
    for (size_t row = 0; row < std::size(rows); ++row)
    {
        TestNode* top = Add(m_root.Get(), 1, 0);
        TestNode* middle = Add(top, 2, 0);
        TestNode* bottom = Add(middle, 3, 0);
        TestNode* other = Add(m_root.Get(), 4, 1);
        SetLocal(top, rows[row][0]);
        SetLocal(middle, rows[row][1]);
        SetLocal(bottom, rows[row][2]);
        SetLocal(other, rows[row][3]);
        for (size_t e = 0; e < std::size(edits); ++e)
        {
            edits[e].apply(top, middle, bottom, other);
            // Ticks after the edits with even index and reads straight away after the odd ones.
            if (e % 2 == 0)
                m_root->Tick(0.1f);
            // Every third edit, the bottom's world position is read alone
            // (its update leaves the turns it did not need as angles) and
            // the top turns before the full reads.
            if (e % 3 == 2)
            {
                // Called for its side effect: the ancestors are brought up to date for a position
                // only, and the turn that follows must still invalidate what was kept.
                bottom->GetWorldPosition();
                top->SetRotation(top->GetRotation() + 7.0f);
            }
            // The bottom first (its update brings its ancestors up to date),
            // or the top first, each node's turn made as it is asked for.
            K* const bottomFirst[] = {bottom, middle, top, other};
            K* const topFirst[] = {top, other, middle, bottom};
            // Indexes 0, 1, 4, 5 and 8 read from the bottom up, the rest from the top down.
            // Together with the tick and the early read this varies which parts of a transform are
            // already made when a node is asked.
            for (K* node : (e % 4 < 2) ? bottomFirst : topFirst)
                EXPECT_EQ(WorldBits(node), FreshWorldBits(node))
                    << "row " << row << ", " << edits[e].name << ", node " << static_cast<TestNode*>(node)->m_id;
        }
        m_root->RemoveAllChildren(true);
    }
}

// The previous colour is the colour of the last tick, whichever way the
// colour changed, on a node and on the children a tick walks.
TEST_F(KyDisplayNodeObjectTest, ThePreviousColourIsTheLastTicksColour)
{
    TestNode* node = Add(m_root.Get(), 1, 0);
    TestNode* child = Add(node, 2, 0);
    KyColorTransform red;
    red.m_multiply[0] = 1.0f;
    red.m_multiply[1] = 0.0f;
    red.m_add[0] = 0.25f;
    // A step applies its change and then ticks or not. Where it does not tick, the current colour
    // moves ahead while the previous one must stay.
    struct Step
    {
        const char* name;
        std::function<void(KyDisplayNodeObject*)> change;
        bool tick;
    };
    const Step steps[] = {
        {"a new node", [](KyDisplayNodeObject*) {}, true},
        {"a colour", [&red](KyDisplayNodeObject* n) { n->SetColorTransform(red); }, true},
        {"unchanged", [](KyDisplayNodeObject*) {}, true},
        {"an alpha", [](KyDisplayNodeObject* n) { n->SetAlpha(0.5f); }, true},
        {"an alpha not yet ticked", [](KyDisplayNodeObject* n) { n->SetAlpha(0.25f); }, false},
        {"the alpha ticked", [](KyDisplayNodeObject*) {}, true},
        {"the colour given again", [&red](KyDisplayNodeObject* n) { n->SetColorTransform(red); }, true},
        {"back to the identity", [](KyDisplayNodeObject* n) { n->SetColorTransform(KyColorTransform()); }, true},
        {"two changes in one tick",
         [&red](KyDisplayNodeObject* n) {
             n->SetColorTransform(red);
             n->SetAlpha(0.75f);
         },
         true},
    };
    // Filled before the first comparison, because the first step ticks.
    KyColorTransform ticked[2];  // the colours at the last tick
    for (const Step& step : steps)
    {
        step.change(node);
        step.change(child);
        if (step.tick)
        {
            m_root->Tick(0.1f);
            // Taken after the tick, when the current colour is the one the tick has just stored.
            // In the step without a tick the alpha is 0.25, but the expected previous alpha
            // remains 0.5; the next step changes nothing and brings it to 0.25.
            ticked[0] = node->GetColorTransform();
            ticked[1] = child->GetColorTransform();
        }
        EXPECT_EQ(node->GetPreviousColorTransform(), ticked[0]) << step.name;
        EXPECT_EQ(child->GetPreviousColorTransform(), ticked[1]) << step.name;
    }
}

// The factors of child and parent are multiplied and kept within 0 and 1. The child's added term
// is scaled by the parent's factor before the parent's own term is added, and the sum goes no
// lower than -1. The order of the arguments therefore matters.
TEST(KyColorTransformTest, MultiplyClampsTheCombinedTerms)
{
    KyColorTransform child;
    KyColorTransform parent;
    child.m_multiply[0] = 2.0f;
    parent.m_multiply[0] = 0.75f;  // 1.5 -> 1
    child.m_multiply[1] = -1.0f;   // -> 0
    child.m_add[2] = 0.5f;
    parent.m_multiply[2] = 0.5f;
    parent.m_add[2] = 0.25f;  // 0.5 x 0.5 + 0.25
    child.m_add[3] = -2.0f;   // -> -1
    const KyColorTransform r = KyColorTransform::Multiply(child, parent);
    EXPECT_EQ(r.m_multiply[0], 1.0f);
    EXPECT_EQ(r.m_multiply[1], 0.0f);
    // The added term has no effect on the factor, which is simply 1 x 0.5.
    EXPECT_EQ(r.m_multiply[2], 0.5f);
    EXPECT_EQ(r.m_add[2], 0.5f);
    EXPECT_EQ(r.m_add[3], -1.0f);

    // Identity over a parent keeps the parent.
    KyColorTransform half;
    for (float& m : half.m_multiply)
        m = 0.5f;
    half.m_multiply[3] = 1.0f;
    EXPECT_EQ(KyColorTransform::Multiply(KyColorTransform(), half), half);
}

TEST(KyColorTransformTest, FromRGBA32TakesRedFromTheTopByte)
{
    // The bytes from the top are red 255, green 128, blue 0 and alpha 0, each divided by 255 to
    // give a factor. The added terms stay zero, so a value with the four bytes full is the
    // identity.
    const KyColorTransform c = KyColorTransform::FromRGBA32(0xFF800000u);
    EXPECT_EQ(c.m_multiply[0], 1.0f);
    EXPECT_FLOAT_EQ(c.m_multiply[1], 128.0f / 255.0f);
    EXPECT_EQ(c.m_multiply[2], 0.0f);
    EXPECT_EQ(c.m_multiply[3], 0.0f);
    EXPECT_EQ(c.m_add[0], 0.0f);
    EXPECT_TRUE(KyColorTransform::FromRGBA32(0xFFFFFFFFu).IsIdentity());
}
}  // namespace
