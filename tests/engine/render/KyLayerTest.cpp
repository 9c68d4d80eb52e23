#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/KyJobThreadManager.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyLayer.h"
#include "engine/render/KyLayerManager.h"
#include "engine/render/KyParallelTickChoice.h"
#include "engine/render/KyNullRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/engine/render/KyLayerTestSupport.h"
#include "tests/platform/PlatformAllocationProbe.h"

namespace
{
using KyLayerTest::RecordingNode;
using KyLayerTest::ScopedJobSystem;
using NodePtr = KySmartPointer<RecordingNode>;

// Owns a layer and empties it at the end, as the layer manager does.
class LayerTest : public ::testing::Test
{
protected:
    void TearDown() override { m_layer->RemoveAllChildren(true); }

    std::vector<NodePtr> AddNodes(int count, int32_t depth = 0)
    {
        std::vector<NodePtr> nodes;
        for (int i = 0; i < count; ++i)
        {
            nodes.emplace_back(new RecordingNode(i));
            EXPECT_TRUE(m_layer->AddChild(nodes.back().Get(), depth));
        }
        return nodes;
    }

    // The children along the next-sibling links, checked against the array,
    // the first and last child, the count and the depth order.
    std::vector<KyDisplayNodeObject*> CheckedChildren()
    {
        std::vector<KyDisplayNodeObject*> walked;
        for (KyDisplayNodeObject* c = m_layer->GetFirstChild(); c != nullptr; c = c->GetNextSibling())
        {
            EXPECT_EQ(c->GetParent(), m_layer.Get());
            walked.push_back(c);
        }
        EXPECT_EQ(int32_t(walked.size()), m_layer->GetChildCount());
        for (size_t i = 0; i < walked.size(); ++i)
        {
            EXPECT_EQ(m_layer->GetChild(int32_t(i)), walked[i]) << i;
            if (i > 0)
            {
                const KyDisplayNodeObject* a = walked[i - 1];
                const KyDisplayNodeObject* b = walked[i];
                EXPECT_LE(a->GetDepth(), b->GetDepth()) << i;
            }
        }
        EXPECT_EQ(m_layer->GetLastChild(), walked.empty() ? nullptr : walked.back());
        EXPECT_EQ((m_layer->GetNodeFlags() & KyDisplayNodeObject::kNodeHasChildren) != 0, !walked.empty());
        return walked;
    }

    KySmartPointer<KyLayer> m_layer{new KyLayer(1)};
};

// Nodes made first and added from the highest address down, so that the
// order of arrival is never the order of addresses.
std::vector<NodePtr> MadeInReverseAddressOrder(int count)
{
    std::vector<NodePtr> nodes;
    for (int i = 0; i < count; ++i)
        nodes.emplace_back(new RecordingNode());
    std::sort(nodes.begin(), nodes.end(), [](const NodePtr& a, const NodePtr& b) { return a.Get() > b.Get(); });
    for (int i = 0; i < count; ++i)
        nodes[size_t(i)]->m_id = i;
    return nodes;
}

// Twenty children of depths 0 to 9, two of each, child i at place i, and the
// layer ticked once (no holes left from the adds); the nodes are made for
// them and `more` others, in reverse address order.
std::vector<NodePtr> TwentyChildrenTwoADepth(KyLayer& layer, int more, std::vector<RecordingNode*>& arrived)
{
    std::vector<NodePtr> nodes = MadeInReverseAddressOrder(20 + more);
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_TRUE(layer.AddChild(nodes[size_t(i)].Get(), i / 2));
        arrived.push_back(nodes[size_t(i)].Get());
    }
    layer.Tick(1.0f / 60.0f);
    return nodes;
}

// The children along the links (at most 41), checked against the last child
// and the count, without asking the layer for an index.
std::vector<KyDisplayNodeObject*> LinkedChildren(const KyLayer& layer)
{
    std::vector<KyDisplayNodeObject*> walked;
    for (KyDisplayNodeObject* child = layer.GetFirstChild(); child != nullptr && walked.size() <= 40;
         child = child->GetNextSibling())
        walked.push_back(child);
    EXPECT_EQ(layer.GetLastChild(), walked.empty() ? nullptr : walked.back());
    EXPECT_EQ(int32_t(walked.size()), layer.GetChildCount());
    return walked;
}

// A node the layer let go of is left with the references it had before it
// went in: removed from the middle, the ends, after depth changes, by emptying
// the layer and by the layer's end (a reference kept would leak the node, one
// given back twice would free it while held).
TEST(LayerReferencesTest, ALayerGivesBackEveryReferenceItTookOnItsChildren)
{
    const auto build = [](KyLayer& layer, std::vector<NodePtr>& nodes) {
        const int32_t depths[] = {4, 1, 4, 2, 0, 4, 3};
        for (int32_t depth : depths)
        {
            nodes.emplace_back(new RecordingNode());
            EXPECT_TRUE(layer.AddChild(nodes.back().Get(), depth));
        }
        nodes[1]->SetDepth(7);
        nodes[5]->SetDepth(-1);
    };
    const auto expectOnlyOwnReferences = [](const std::vector<NodePtr>& nodes, const char* step) {
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            EXPECT_EQ(nodes[i]->GetParent(), nullptr) << step << " " << i;
            EXPECT_EQ(nodes[i]->GetRefCount(), 1) << step << " " << i;
        }
    };
    {
        KySmartPointer<KyLayer> layer(new KyLayer(1));
        std::vector<NodePtr> nodes;
        build(*layer, nodes);
        for (size_t i : {3u, 1u, 5u, 0u, 2u, 6u, 4u})  // the middle, the last, the first, ...
            layer->RemoveChild(nodes[i].Get());
        EXPECT_EQ(layer->GetChildCount(), 0);
        expectOnlyOwnReferences(nodes, "removed");
    }
    {
        KySmartPointer<KyLayer> layer(new KyLayer(1));
        std::vector<NodePtr> nodes;
        build(*layer, nodes);
        layer->RemoveAllChildren(true);
        expectOnlyOwnReferences(nodes, "emptied");
    }
    std::vector<NodePtr> nodes;
    {
        KyLayerManager manager;
        manager.CreateLayers(1);
        build(*manager.GetLayer(0), nodes);
    }
    expectOnlyOwnReferences(nodes, "the layer's end");
}

// The children in (depth, arrival) order: the live nodes in the order the
// layer took them, stably sorted by depth.
std::vector<KyDisplayNodeObject*> ByDepthThenArrival(const std::vector<RecordingNode*>& arrived)
{
    std::vector<KyDisplayNodeObject*> order(arrived.begin(), arrived.end());
    std::stable_sort(order.begin(), order.end(), [](const KyDisplayNodeObject* a, const KyDisplayNodeObject* b) {
        return a->GetDepth() < b->GetDepth();
    });
    return order;
}

// The ids of the children in the order a tick of the layer reached them,
// beside their (depth, arrival) order.
struct TickOrder
{
    std::vector<int> ticked;
    std::vector<int> expected;
};
TickOrder TickAndCompare(KyLayer& layer, const std::vector<RecordingNode*>& arrived)
{
    TickOrder order;
    for (RecordingNode* node : arrived)
        node->m_onTick = [&order](RecordingNode* self) { order.ticked.push_back(self->m_id); };
    layer.Tick(1.0f / 60.0f);
    for (KyDisplayNodeObject* node : ByDepthThenArrival(arrived))
        order.expected.push_back(static_cast<RecordingNode*>(node)->m_id);
    for (RecordingNode* node : arrived)
        node->m_onTick = nullptr;
    return order;
}

// The nodes of the given ids leave the layer, holes left.
void LeaveByIds(KyLayer& layer, const std::vector<NodePtr>& nodes, const std::vector<int>& ids,
                std::vector<RecordingNode*>& arrived)
{
    for (int id : ids)
    {
        layer.RemoveChild(nodes[size_t(id)].Get());
        arrived.erase(std::find(arrived.begin(), arrived.end(), nodes[size_t(id)].Get()));
    }
}

// The nodes after the first twenty (see TwentyChildrenTwoADepth) join at
// the given depths, the links checked after each.
void JoinTheOthers(KyLayer& layer, const std::vector<NodePtr>& nodes, const std::vector<int32_t>& depths,
                   std::vector<RecordingNode*>& arrived)
{
    for (size_t j = 0; j < depths.size(); ++j)
    {
        RecordingNode* node = nodes[20 + j].Get();
        ASSERT_TRUE(layer.AddChild(node, depths[j]));
        arrived.push_back(node);
        EXPECT_EQ(LinkedChildren(layer), ByDepthThenArrival(arrived)) << "join " << j;
    }
}

TEST_F(LayerTest, ChildrenStaySortedByDepthThenArrivalThroughAddsRemovalsAndDepthChanges)
{
    std::vector<NodePtr> nodes = MadeInReverseAddressOrder(11);
    std::vector<RecordingNode*> arrived;
    const int32_t depths[] = {5, 1, 3, 1, 5, 0, 3, 3, 9, 1};
    for (size_t i = 0; i < std::size(depths); ++i)
    {
        ASSERT_TRUE(m_layer->AddChild(nodes[i].Get(), depths[i]));
        arrived.push_back(nodes[i].Get());
        EXPECT_EQ(CheckedChildren(), ByDepthThenArrival(arrived)) << i;
    }
    // The walk that ticks the children follows the same order.
    const TickOrder order = TickAndCompare(*m_layer, arrived);
    EXPECT_EQ(order.ticked, order.expected);

    // A depth change keeps the node's arrival among its new depth's children.
    nodes[2]->SetDepth(-4);
    nodes[9]->SetDepth(5);
    nodes[0]->SetDepth(3);
    EXPECT_EQ(CheckedChildren(), ByDepthThenArrival(arrived));
    m_layer->RemoveChild(nodes[7].Get());  // from the middle
    m_layer->RemoveChild(nodes[2].Get());  // the first
    m_layer->RemoveChild(nodes[8].Get());  // the last
    for (size_t gone : {7u, 2u, 8u})
        arrived.erase(std::find(arrived.begin(), arrived.end(), nodes[gone].Get()));
    EXPECT_EQ(nodes[7]->GetParent(), nullptr);
    EXPECT_EQ(nodes[7]->GetNextSibling(), nullptr);
    EXPECT_EQ(CheckedChildren(), ByDepthThenArrival(arrived));

    // A node that is not a child changes nothing; one taken again arrives
    // after every node of its depth, as does a new one.
    m_layer->RemoveChild(nodes[7].Get());
    EXPECT_EQ(CheckedChildren().size(), 7u);
    for (RecordingNode* node : {nodes[7].Get(), nodes[10].Get(), nodes[2].Get()})
    {
        ASSERT_TRUE(m_layer->AddChild(node, 3));
        arrived.push_back(node);
        EXPECT_EQ(CheckedChildren(), ByDepthThenArrival(arrived));
    }
}

// A pool's objects come and go in a long layer by the dozen a tick, from
// anywhere in it (particles of many depths, each leaving when it is done),
// with depth changes and ticks between: after every step the children along
// the links, the first and last child and the count are the live nodes in
// (depth, arrival) order, a tick walks them in that order, and the layer
// gives back every reference it took. The links are read before anything
// asks the layer for an index.
TEST_F(LayerTest, ChildrenComingAndGoingByTheDozenStayInOrderAlongTheLinks)
{
    std::vector<NodePtr> nodes = MadeInReverseAddressOrder(160);
    std::vector<RecordingNode*> arrived;  // the live children in the order the layer took them
    std::vector<RecordingNode*> outside;
    for (NodePtr& node : nodes)
        outside.push_back(node.Get());
    const auto linked = [this](const char* step, int turn) {
        std::vector<KyDisplayNodeObject*> walked;
        for (KyDisplayNodeObject* c = m_layer->GetFirstChild(); c != nullptr; c = c->GetNextSibling())
        {
            EXPECT_EQ(c->GetParent(), m_layer.Get()) << step << " " << turn;
            walked.push_back(c);
            if (walked.size() > 1000)
                break;
        }
        EXPECT_EQ(int32_t(walked.size()), m_layer->GetChildCount()) << step << " " << turn;
        EXPECT_EQ(m_layer->GetLastChild(), walked.empty() ? nullptr : walked.back()) << step << " " << turn;
        return walked;
    };
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    const auto add = [&](int32_t depth) {
        const size_t pick = next(uint32_t(outside.size()));
        RecordingNode* node = outside[pick];
        outside.erase(outside.begin() + std::ptrdiff_t(pick));
        ASSERT_TRUE(m_layer->AddChild(node, depth));
        arrived.push_back(node);
    };
    const auto remove = [&](size_t at) {
        RecordingNode* node = arrived[at];
        arrived.erase(arrived.begin() + std::ptrdiff_t(at));
        m_layer->RemoveChild(node);
        EXPECT_EQ(node->GetParent(), nullptr);
        EXPECT_EQ(node->GetNextSibling(), nullptr);
        outside.push_back(node);
    };
    for (int i = 0; i < 100; ++i)
        add(int32_t(next(4)));
    for (int turn = 0; turn < 600; ++turn)
    {
        const uint32_t what = next(100);
        if (what < 40 && !arrived.empty())
            remove(next(uint32_t(arrived.size())));
        else if (what < 75 && !outside.empty())
            add(int32_t(next(4)));
        else if (what < 80 && arrived.size() > 45)
        {
            // The oldest leave in a row, as a burst of particles ends.
            for (int k = 0; k < 40; ++k)
                remove(0);
        }
        else if (what < 84 && !arrived.empty())
            arrived[next(uint32_t(arrived.size()))]->SetDepth(int32_t(next(4)));
        else if (what < 92)
        {
            const TickOrder order = TickAndCompare(*m_layer, arrived);
            EXPECT_EQ(order.ticked, order.expected) << "tick at " << turn;
        }
        ASSERT_EQ(linked("links", turn), ByDepthThenArrival(arrived)) << turn;
        if (turn % 50 == 0)
        {
            EXPECT_EQ(CheckedChildren(), ByDepthThenArrival(arrived)) << turn;
        }
    }
    m_layer->RemoveAllChildren(true);
    for (const NodePtr& node : nodes)
        EXPECT_EQ(node->GetRefCount(), 1) << node->m_id;
}

// A child that joins a layer with holes in its array (children left since
// its last tick) lands at its place in (depth, arrival) order wherever the
// nearest hole lies: just before or after its place, far to either side, on
// both sides at different distances, with more children joining than there
// are holes, or after a tick of the layer walked past the holes. The links are read before anything asks the layer for an
// index (which closes the holes); then the children leave one by one, each
// found where the joins moved it, and a tick walks the rest in order.
TEST_F(LayerTest, AChildJoiningALayerWithHolesLandsInOrderWhereverTheNearestHoleLies)
{
    struct Case
    {
        const char* name;
        std::vector<int> leave;  // ids of the first children, who stand at their ids' places
        std::vector<int32_t> joinDepths;
        bool tickBeforeJoins = false;  // the holes stay through a tick of the layer
    };
    // Twenty children of depths 0 to 9, two of each: child i at place i.
    const Case cases[] = {
        {"a hole just before the place", {9}, {4}},
        {"a hole at the place", {10}, {4}},
        {"a hole at the far start, the place at the end", {0}, {9}},
        {"a hole at the far end, the place at the start", {19}, {-1}},
        {"a hole at the last place, the place at the end", {19}, {9}},
        {"a hole just after the place, the place next to the end", {19}, {8, 9}},
        {"holes far before the place at the end", {1, 2}, {9, 9}},
        {"holes on both sides, the one after nearer", {2, 13}, {5}},
        {"holes on both sides, the one before nearer", {11, 19}, {5}},
        {"several holes, several joins between them", {1, 6, 14, 18}, {8, 2, 5, 5, 0}},
        {"more joins than holes", {3, 16}, {7, 0, 9, 4, 4}},
        {"a whole depth's run left, joins on either side of it", {8, 9}, {3, 5, 4}},
        {"holes left before a tick, joins after it", {2, 7, 15}, {1, 6, 9, 0}, true},
        {"a hole at the first place left before a tick", {0}, {-2, 0}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<RecordingNode*> arrived;
        std::vector<NodePtr> nodes = TwentyChildrenTwoADepth(*m_layer, int(c.joinDepths.size()), arrived);
        const auto linked = [this] { return LinkedChildren(*m_layer); };
        LeaveByIds(*m_layer, nodes, c.leave, arrived);
        if (c.tickBeforeJoins)
        {
            const TickOrder order = TickAndCompare(*m_layer, arrived);
            EXPECT_EQ(order.ticked, order.expected) << "the tick with holes";
        }
        JoinTheOthers(*m_layer, nodes, c.joinDepths, arrived);
        // Every child leaves from where it stands, the first ones from the
        // highest id down and the joined ones after them, with holes left.
        std::vector<RecordingNode*> leaving(arrived.begin(), arrived.end());
        std::sort(leaving.begin(), leaving.end(), [](const RecordingNode* a, const RecordingNode* b) {
            const bool joinedA = a->m_id >= 20;
            const bool joinedB = b->m_id >= 20;
            return joinedA != joinedB ? joinedB : a->m_id > b->m_id;
        });
        for (size_t k = 0; k < leaving.size(); ++k)
        {
            RecordingNode* node = leaving[k];
            m_layer->RemoveChild(node);
            EXPECT_EQ(node->GetParent(), nullptr) << "leaver " << node->m_id;
            arrived.erase(std::find(arrived.begin(), arrived.end(), node));
            EXPECT_EQ(linked(), ByDepthThenArrival(arrived)) << "after leaver " << node->m_id;
            if (k == leaving.size() / 2)
            {
                const TickOrder order = TickAndCompare(*m_layer, arrived);
                EXPECT_EQ(order.ticked, order.expected);
                EXPECT_EQ(CheckedChildren(), ByDepthThenArrival(arrived));
            }
        }
        m_layer->RemoveAllChildren(true);
        for (const NodePtr& node : nodes)
            EXPECT_EQ(node->GetRefCount(), 1) << node->m_id;
    }
}

// A child whose depth changes in a layer with holes in its array (children
// left since its last tick) moves to its new place in (depth, arrival) order
// across the holes, up or down, next to a hole on either side of its old or
// new place, to the first and the last place, or stays where it stands; the
// holes stay where they are, so children joining afterwards fill them and
// land in order, a tick walks the children in order, and every child is
// found where it stands when it leaves. The links are read before anything
// asks the layer for an index (which closes the holes).
TEST_F(LayerTest, ADepthChangeInALayerWithHolesMovesTheChildAcrossThemInOrder)
{
    struct Change
    {
        int id;
        int32_t depth;
    };
    struct Case
    {
        const char* name;
        std::vector<int> leave;  // ids of the first children, who stand at their ids' places
        std::vector<Change> changes;
        std::vector<int32_t> joinDepths;
    };
    // Twenty children of depths 0 to 9, two of each: child i at place i.
    const Case cases[] = {
        {"up across two holes", {3, 12}, {{15, 1}}, {1, 6}},
        {"down across two holes", {3, 12}, {{1, 8}}, {0, 8}},
        {"up to just after a hole", {5}, {{8, 2}}, {2, 2}},
        {"down from just before a hole", {9}, {{8, 6}}, {4, 4}},
        {"down to just before a hole", {14}, {{2, 6}}, {6, 7}},
        {"to the first place, a hole there", {0}, {{10, -1}}, {-1, 0}},
        {"to the last place, a hole there", {19}, {{2, 20}}, {20, 9}},
        {"a new depth that keeps the place", {4}, {{6, 2}, {7, 4}}, {2, 3}},
        {"several changes across the same holes", {2, 9, 16}, {{18, 0}, {0, 9}, {11, 3}, {18, 7}}, {1, 4, 8, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<RecordingNode*> arrived;
        std::vector<NodePtr> nodes = TwentyChildrenTwoADepth(*m_layer, int(c.joinDepths.size()), arrived);
        const auto linked = [this] { return LinkedChildren(*m_layer); };
        LeaveByIds(*m_layer, nodes, c.leave, arrived);
        for (const Change& change : c.changes)
        {
            nodes[size_t(change.id)]->SetDepth(change.depth);
            EXPECT_EQ(linked(), ByDepthThenArrival(arrived)) << "child " << change.id << " to " << change.depth;
        }
        const TickOrder order = TickAndCompare(*m_layer, arrived);
        EXPECT_EQ(order.ticked, order.expected) << "the tick after the changes";
        JoinTheOthers(*m_layer, nodes, c.joinDepths, arrived);
        // Half the children leave from where they stand, holes left, then
        // the array is asked for by index, then the rest leave.
        std::vector<RecordingNode*> leaving(arrived.begin(), arrived.end());
        std::sort(leaving.begin(), leaving.end(),
                  [](const RecordingNode* a, const RecordingNode* b) { return a->m_id > b->m_id; });
        for (size_t k = 0; k < leaving.size(); ++k)
        {
            if (k == leaving.size() / 2)
            {
                EXPECT_EQ(CheckedChildren(), ByDepthThenArrival(arrived));
            }
            RecordingNode* node = leaving[k];
            m_layer->RemoveChild(node);
            EXPECT_EQ(node->GetParent(), nullptr) << "leaver " << node->m_id;
            arrived.erase(std::find(arrived.begin(), arrived.end(), node));
            EXPECT_EQ(linked(), ByDepthThenArrival(arrived)) << "after leaver " << node->m_id;
        }
        m_layer->RemoveAllChildren(true);
        for (const NodePtr& node : nodes)
            EXPECT_EQ(node->GetRefCount(), 1) << node->m_id;
    }
}

// A pool's objects (particles) that come and go in a layer: the room made
// when the list is full takes that many more children without regrowing it,
// and asking again before it is full changes nothing (the pool asks at every
// object it adds).
TEST_F(LayerTest, RoomMadeWhenTheListIsFullTakesThatManyMoreChildrenWithoutAllocating)
{
    if (!PlatformAllocationProbe::IsAvailable())
        GTEST_SKIP() << "only sanitizer builds can watch allocations";
    constexpr int kRoom = 64;
    std::vector<NodePtr> nodes;
    for (int i = 0; i < 2 * kRoom; ++i)
        nodes.emplace_back(new RecordingNode(i));
    m_layer->MakeChildRoom(kRoom);
    {
        PlatformAllocationProbe probe;
        for (int i = 0; i < kRoom; ++i)
        {
            m_layer->MakeChildRoom(kRoom);
            ASSERT_TRUE(m_layer->AddChild(nodes[size_t(i)].Get(), i % 3));
        }
        EXPECT_EQ(probe.GetCount(), 0u) << "the room made for the first children";
    }
    {
        PlatformAllocationProbe probe;
        m_layer->MakeChildRoom(kRoom);  // full now: one list for the next kRoom
        EXPECT_EQ(probe.GetCount(), 1u);
        for (int i = kRoom; i < 2 * kRoom; ++i)
        {
            m_layer->MakeChildRoom(kRoom);
            ASSERT_TRUE(m_layer->AddChild(nodes[size_t(i)].Get(), i % 3));
        }
        EXPECT_EQ(probe.GetCount(), 1u) << "the next children regrew the list";
    }
    EXPECT_EQ(CheckedChildren().size(), size_t(2 * kRoom));
}

// A pool's objects leaving a layer whose list is full and others joining
// after the layer ticked (its holes kept), each join asking for room first
// as the pool does: the joins fill the holes, even where an insertion would
// move fewer entries, rather than regrow the list.
TEST_F(LayerTest, ChildrenJoiningAFullLayerWithHolesFillThemRatherThanRegrowTheList)
{
    if (!PlatformAllocationProbe::IsAvailable())
        GTEST_SKIP() << "only sanitizer builds can watch allocations";
    constexpr int kRoom = 48;
    std::vector<NodePtr> nodes;
    for (int i = 0; i < kRoom; ++i)
        nodes.emplace_back(new RecordingNode(i));
    m_layer->MakeChildRoom(kRoom);
    for (int i = 0; i < kRoom; ++i)
        ASSERT_TRUE(m_layer->AddChild(nodes[size_t(i)].Get(), i % 3));
    std::vector<RecordingNode*> arrived;
    for (const NodePtr& node : nodes)
        arrived.push_back(node.Get());
    std::vector<RecordingNode*> left;
    left.reserve(8);
    {
        PlatformAllocationProbe probe;
        for (int round = 0; round < 6; ++round)
        {
            // The oldest eight leave (from the front of each depth's run),
            // the layer ticks, and they join again at the end.
            left.assign(arrived.begin(), arrived.begin() + 8);
            for (RecordingNode* node : left)
                m_layer->RemoveChild(node);
            arrived.erase(arrived.begin(), arrived.begin() + 8);
            m_layer->Tick(1.0f / 60.0f);
            for (RecordingNode* node : left)
            {
                m_layer->MakeChildRoom(kRoom);
                ASSERT_TRUE(m_layer->AddChild(node, 2));
                arrived.push_back(node);
            }
        }
        EXPECT_EQ(probe.GetCount(), 0u);
    }
    EXPECT_EQ(CheckedChildren(), ByDepthThenArrival(arrived));
}

TEST_F(LayerTest, AddingRefusesNullsNodesWithAParentAndTheLayerItself)
{
    KyCapturingLogListener log;
    NodePtr node(new RecordingNode());
    EXPECT_FALSE(m_layer->AddChild(nullptr, 0));
    ASSERT_TRUE(m_layer->AddChild(node.Get(), 0));
    EXPECT_FALSE(m_layer->AddChild(node.Get(), 4));
    EXPECT_FALSE(m_layer->AddChild(m_layer.Get(), 0));
    EXPECT_EQ(CheckedChildren().size(), 1u);
    EXPECT_EQ(log.Count("null node"), 1);
}

// What the children of a serial tick do to the layer while they tick.
struct RemovalCase
{
    const char* name;
    std::vector<int> removeSelf;  // children that leave during their own tick
    std::vector<std::pair<int, int>> removeOther;  // (ticking child, child it removes)
    std::vector<int> expectedTicks;  // ticks per child
};

TEST_F(LayerTest, ChildrenLeavingDuringTheTickDoNotMakeLaterChildrenMissTheirs)
{
    const RemovalCase cases[] = {
        {"first leaves", {0}, {}, {1, 1, 1, 1, 1}},
        {"middle leaves", {2}, {}, {1, 1, 1, 1, 1}},
        {"every other leaves", {0, 2, 4}, {}, {1, 1, 1, 1, 1}},
        {"removes its next sibling", {}, {{1, 2}}, {1, 1, 0, 1, 1}},
        {"removes an earlier sibling", {}, {{3, 0}}, {1, 1, 1, 1, 1}},
        {"leaves and removes its next", {1}, {{1, 2}}, {1, 1, 0, 1, 1}},
        {"last leaves", {4}, {}, {1, 1, 1, 1, 1}},
    };
    for (const RemovalCase& c : cases)
    {
        // In the order they tick: one depth, so their arrival's.
        std::vector<NodePtr> nodes = AddNodes(5);
        KyLayer* layer = m_layer.Get();
        for (int i : c.removeSelf)
            nodes[size_t(i)]->m_onTick = [layer](RecordingNode* self) { layer->RemoveChild(self); };
        for (auto [ticking, removed] : c.removeOther)
        {
            RecordingNode* victim = nodes[size_t(removed)].Get();
            auto previous = nodes[size_t(ticking)]->m_onTick;
            nodes[size_t(ticking)]->m_onTick = [layer, victim, previous](RecordingNode* self) {
                layer->RemoveChild(victim);
                if (previous)
                    previous(self);
            };
        }
        m_layer->Tick(1.0f / 60.0f);
        for (size_t i = 0; i < nodes.size(); ++i)
            EXPECT_EQ(nodes[i]->m_ticks.load(), c.expectedTicks[i]) << c.name << ", child " << i;
        CheckedChildren();
        m_layer->RemoveAllChildren(true);
    }
}

// A long layer's walk fetches the children some turns ahead of it, and their
// first children, from its array while the children it names come and go:
// children held by nothing but the layer leave (and are destroyed) in bulk,
// the layer is emptied, a child brings in more than the array has room for,
// and children ahead lose their own child (held by nothing but them). Every
// child still in the layer when its turn comes ticks once, and its child
// with it; those gone before do not; and nothing of a destroyed child is read
// (the sanitizer builds see to that).
TEST_F(LayerTest, ALongLayerFetchingAheadFollowsChildrenThatComeAndGoDuringTheTick)
{
    constexpr int kCount = 3 * KyLayer::kFetchLinesAhead;
    struct Case
    {
        const char* name;
        int ticking;              // the child whose tick changes the layer
        int removeFrom;           // it removes the children from here ...
        int removeTo;             // ... up to here (exclusive); none when equal
        bool emptyTheLayer;       // it empties the layer
        int added;                // it adds this many children at the end
        int expectedOriginalTicks;
        int orphanFrom = 0;       // the children from here ...
        int orphanTo = 0;         // ... up to here (exclusive) lose their child
    };
    const Case cases[] = {
        {"a run just ahead leaves", 2, 3, 3 + KyLayer::kFetchPointeesAhead + 2, false, 0,
         kCount - (KyLayer::kFetchPointeesAhead + 2)},
        {"a run farther ahead leaves", 2, 2 + KyLayer::kFetchPointeesAhead, 2 + KyLayer::kFetchLinesAhead + 4, false, 0,
         kCount - (KyLayer::kFetchLinesAhead - KyLayer::kFetchPointeesAhead + 4)},
        {"every later child leaves", 2, 3, kCount, false, 0, 3},
        {"the layer is emptied", 4, 0, 0, true, 0, 5},
        {"more than the array holds come", 1, 0, 0, false, 4 * kCount, kCount},
        {"some leave and more come", 5, 6, kCount - 2, false, 2 * kCount, 6 + 2},
        {"the children ahead lose their own", 2, 0, 0, false, 0, kCount, 3, kCount},
        {"a run farther ahead loses its own", 1, 0, 0, false, 0, kCount, 1 + KyLayer::kFetchFirstChildAhead,
         1 + KyLayer::kFetchLinesAhead + 2},
    };
    for (const Case& c : cases)
    {
        std::vector<NodePtr> nodes = AddNodes(kCount);
        const std::vector<KyDisplayNodeObject*> order = CheckedChildren();
        // In the cases that take children's own, each child has a child
        // held by nothing but it (a child links back to its parent, so the
        // cases whose children leave the layer keep them childless).
        std::vector<int> ownTicks(size_t(kCount), 0);
        for (size_t i = 0; i < order.size() && c.orphanTo > 0; ++i)
        {
            NodePtr own(new RecordingNode(int(i)));
            own->m_onTick = [&ownTicks](RecordingNode* self) { ++ownTicks[size_t(self->m_id)]; };
            ASSERT_TRUE(order[i]->AddChild(own.Get(), 0));
        }
        // The ticks seen, by the children's ids (the originals 0 .. kCount - 1
        // and those added after them).
        std::vector<int> ticks(size_t(kCount + c.added), 0);
        std::vector<NodePtr> added;
        for (int i = 0; i < c.added; ++i)
            added.emplace_back(new RecordingNode(kCount + i));
        KyLayer* layer = m_layer.Get();
        auto count = [&ticks](RecordingNode* self) { ++ticks[size_t(self->m_id)]; };
        for (const NodePtr& node : added)
            node->m_onTick = count;
        std::vector<RecordingNode*> doomed;
        for (int i = c.removeFrom; i < c.removeTo; ++i)
            doomed.push_back(static_cast<RecordingNode*>(order[size_t(i)]));
        for (size_t i = 0; i < order.size(); ++i)
        {
            auto* node = static_cast<RecordingNode*>(order[i]);
            node->m_id = int(i);
            if (int(i) != c.ticking)
            {
                node->m_onTick = count;
                continue;
            }
            node->m_onTick = [&, layer](RecordingNode* self) {
                count(self);
                for (RecordingNode* gone : doomed)
                    layer->RemoveChild(gone);
                if (c.emptyTheLayer)
                    layer->RemoveAllChildren(false);
                for (const NodePtr& more : added)
                    EXPECT_TRUE(layer->AddChild(more.Get(), 0));
                for (int j = c.orphanFrom; j < c.orphanTo; ++j)
                    order[size_t(j)]->RemoveAllChildren(false);
            };
        }
        // The layer's references are the last ones of every original child.
        nodes.clear();
        m_layer->Tick(1.0f / 60.0f);

        int originalTicks = 0;
        for (int i = 0; i < kCount; ++i)
        {
            const bool gone = (i >= c.removeFrom && i < c.removeTo) || (c.emptyTheLayer && i > c.ticking);
            if (gone)
            {
                EXPECT_EQ(ticks[size_t(i)], 0) << c.name << ", child " << i;
                continue;
            }
            EXPECT_EQ(ticks[size_t(i)], 1) << c.name << ", child " << i;
            originalTicks += ticks[size_t(i)];
            const bool orphaned = i >= c.orphanFrom && i < c.orphanTo && i != c.ticking;
            if (c.orphanTo > 0)
            {
                EXPECT_EQ(ownTicks[size_t(i)], orphaned ? 0 : 1) << c.name << ", the child of child " << i;
            }
        }
        EXPECT_EQ(originalTicks, c.expectedOriginalTicks) << c.name;
        for (int i = 0; i < c.added; ++i)
            EXPECT_EQ(ticks[size_t(kCount + i)], 1) << c.name << ", added child " << i;
        const std::vector<KyDisplayNodeObject*> after = CheckedChildren();
        EXPECT_EQ(int(after.size()), c.emptyTheLayer ? 0 : c.expectedOriginalTicks + c.added) << c.name;
        m_layer->RemoveAllChildren(true);
    }
}

// Children held by nothing but the layer that leave during their own tick
// (by their own removal, a sibling's, or the layer emptied) finish that
// tick: the walk holds the leaving child until its tick returns, and lets
// it go then. The rest tick as before.
TEST_F(LayerTest, AChildHeldOnlyByTheLayerFinishesTheTickInWhichItLeaves)
{
    struct Case
    {
        const char* name;
        bool emptyTheLayer;  // else the child removes itself
        std::vector<int> expectedTicks;
    };
    const Case cases[] = {{"removes itself", false, {1, 1, 1, 1}}, {"empties the layer", true, {1, 1, 0, 0}}};
    for (const Case& c : cases)
    {
        std::vector<NodePtr> nodes = AddNodes(4);
        std::vector<KyDisplayNodeObject*> order = CheckedChildren();
        RecordingNode* leaving = static_cast<RecordingNode*>(order[1]);
        int ticksAfter = 0;
        KyLayer* layer = m_layer.Get();
        const bool empty = c.emptyTheLayer;
        leaving->m_onTick = [layer, empty, &ticksAfter](RecordingNode* self) {
            if (empty)
                layer->RemoveAllChildren(false);
            else
                layer->RemoveChild(self);
            // Still alive here, outside the layer.
            EXPECT_EQ(self->GetParent(), nullptr);
            ticksAfter = self->m_ticks.load();
        };
        std::vector<RecordingNode*> ids;
        for (KyDisplayNodeObject* node : order)
            ids.push_back(static_cast<RecordingNode*>(node));
        std::vector<int> ticks(4, -1);
        for (size_t i = 0; i < 4; ++i)
            if (ids[i] != leaving)
                ids[i]->m_onTick = [&ticks, i](RecordingNode* self) { ticks[i] = self->m_ticks.load(); };
        // The layer's references (its array's and the link from the child
        // before it) are the leaving child's last ones.
        for (NodePtr& node : nodes)
            if (node.Get() == leaving)
                node.Reset();
        ASSERT_EQ(leaving->GetRefCount(), 2) << c.name;
        m_layer->Tick(1.0f / 60.0f);
        EXPECT_EQ(ticksAfter, 1) << c.name;
        ticks[1] = ticksAfter;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(std::max(ticks[i], 0), c.expectedTicks[i]) << c.name << ", child " << i;
        EXPECT_EQ(CheckedChildren().size(), c.emptyTheLayer ? 0u : 3u) << c.name;
        m_layer->RemoveAllChildren(true);
        for (const NodePtr& node : nodes)
        {
            if (node)
            {
                EXPECT_EQ(node->GetRefCount(), 1) << c.name;
            }
        }
    }
}

TEST_F(LayerTest, InactiveChildrenAndInactiveLayersDoNotTick)
{
    std::vector<NodePtr> nodes = AddNodes(3);
    nodes[1]->SetActive(false);
    m_layer->Tick(0.1f);
    EXPECT_EQ(nodes[0]->m_ticks.load(), 1);
    EXPECT_EQ(nodes[1]->m_ticks.load(), 0);
    m_layer->SetActive(false);
    m_layer->Tick(0.1f);
    EXPECT_EQ(nodes[0]->m_ticks.load(), 1);
}

// Counts the hook calls and records whether jobs were out when they ran.
struct HookCounter
{
    int pre = 0;
    int post = 0;
    static void Pre(void* self) { ++static_cast<HookCounter*>(self)->pre; }
    static void Post(void* self) { ++static_cast<HookCounter*>(self)->post; }
};

TEST_F(LayerTest, ParallelTickRunsInSlicesOnlyFromTheThresholdOnAndHooksRunOnceEitherWay)
{
    // One context: no workers, so the threshold is min(32, 8 x 1) = 8 and the
    // slices run inside Wait on this thread, which makes them observable.
    ScopedJobSystem jobs(1);
    ASSERT_EQ(KyLayer::GetParallelThreshold(), 8);
    HookCounter hooks;
    m_layer->AddPreTickHook(&HookCounter::Pre, &hooks);
    m_layer->AddPostTickHook(&HookCounter::Post, &hooks);
    m_layer->SetParallelTick(true);

    struct Case
    {
        int children;
        bool parallel;
    };
    for (Case c : {Case{7, false}, Case{8, true}, Case{21, true}})
    {
        std::vector<NodePtr> nodes = AddNodes(c.children);
        std::vector<int> jobsOut(nodes.size(), -1);
        for (size_t i = 0; i < nodes.size(); ++i)
            nodes[i]->m_onTick = [&jobsOut, i](RecordingNode*) { jobsOut[i] = KyJobThreadManager::GetJobsInUse(); };
        hooks = HookCounter();
        m_layer->Tick(0.1f);
        EXPECT_EQ(hooks.pre, 1) << c.children;
        EXPECT_EQ(hooks.post, 1) << c.children;
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            EXPECT_EQ(nodes[i]->m_ticks.load(), 1) << c.children << ", child " << i;
            if (c.parallel)
                EXPECT_GT(jobsOut[i], 0) << c.children << ", child " << i;
            else
                EXPECT_EQ(jobsOut[i], 0) << c.children << ", child " << i;
        }
        EXPECT_EQ(KyJobThreadManager::GetJobsInUse(), 0);
        EXPECT_FALSE(m_layer->IsTickingInParallel());
        m_layer->RemoveAllChildren(true);
    }

    // Without the flag: no hooks and no jobs, however many children.
    m_layer->SetParallelTick(false);
    std::vector<NodePtr> nodes = AddNodes(40);
    int jobsSeen = 0;
    nodes[5]->m_onTick = [&jobsSeen](RecordingNode*) { jobsSeen = KyJobThreadManager::GetJobsInUse(); };
    hooks = HookCounter();
    m_layer->Tick(0.1f);
    EXPECT_EQ(hooks.pre + hooks.post, 0);
    EXPECT_EQ(jobsSeen, 0);
}

// A flagged layer's tick in two steps: every child's tick first (in slices
// on the workers, in slices inside the caller's wait, or in one walk without
// a job system), then the rests the ticks left, on the calling thread in the
// children's order (depth, then arrival, not the heap's addresses), a rest due
// below a child in the child's turn. A rest may remove a sibling, whose rest
// then does not run; a node a rest adds ticks from the next tick on.
TEST_F(LayerTest, TheRestsOfASplitTickRunOnTheCallingThreadInTheChildrensOrderAfterEveryTick)
{
    for (const int contexts : {0, 1, 4})
    {
        SCOPED_TRACE(std::to_string(contexts) + " contexts");
        std::unique_ptr<ScopedJobSystem> jobs(contexts > 0 ? new ScopedJobSystem(contexts) : nullptr);
        std::vector<NodePtr> nodes = MadeInReverseAddressOrder(40);
        for (const NodePtr& node : nodes)
            ASSERT_TRUE(m_layer->AddChild(node.Get(), 0));
        NodePtr hung(new RecordingNode(100));
        ASSERT_TRUE(nodes[4]->AddChild(hung.Get(), 0));
        NodePtr joining(new RecordingNode(200));
        m_layer->SetParallelTick(true);
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> ticks{0};
        std::vector<int> order;
        bool elsewhere = false;
        bool early = false;
        const auto rest = [&](RecordingNode* self) {
            order.push_back(self->m_id);
            elsewhere |= std::this_thread::get_id() != caller;
            early |= ticks.load() != 41;  // the 40 children and the one hung on child 4
        };
        for (NodePtr& node : nodes)
            node->m_onTick = [&](RecordingNode*) { ticks.fetch_add(1); };
        hung->m_onTick = nodes[0]->m_onTick;
        hung->m_onRest = rest;
        for (size_t i = 0; i < nodes.size(); i += 3)
            nodes[i]->m_onRest = rest;
        KyLayer* layer = m_layer.Get();
        nodes[9]->m_onRest = [&, layer](RecordingNode* self) {
            rest(self);
            layer->RemoveChild(nodes[12].Get());
            layer->AddChild(joining.Get(), 0);
        };

        m_layer->Tick(0.1f);
        EXPECT_FALSE(elsewhere) << "a rest ran on a worker";
        EXPECT_FALSE(early) << "a rest ran before every child had ticked";
        const std::vector<int> expected = {0, 3, 100, 6, 9, 15, 18, 21, 24, 27, 30, 33, 36, 39};
        EXPECT_EQ(order, expected);
        EXPECT_EQ(joining->m_ticks.load(), 0);
        EXPECT_EQ(joining->GetParent(), m_layer.Get());
        for (const NodePtr& node : nodes)
            EXPECT_EQ(node->GetFrameFlags() & (KyDisplayNodeObject::kFrameRestDue | KyDisplayNodeObject::kFrameRestDueBelow), 0)
                << "child " << node->m_id;

        // Without the flag the children tick whole, in one walk.
        order.clear();
        m_layer->SetParallelTick(false);
        m_layer->Tick(0.1f);
        EXPECT_TRUE(order.empty());
        EXPECT_EQ(joining->m_ticks.load(), 1);
        m_layer->SetParallelTick(true);
        nodes[4]->RemoveAllChildren(true);
        m_layer->RemoveAllChildren(true);
    }
}

// Slices are cut by the children's addresses, not by their places in the
// depth-sorted array: whatever the depths and counts, each active child ticks
// exactly once per tick, on slices of one context and of several.
TEST_F(LayerTest, EveryActiveChildTicksOnceWhateverTheDepthsAndSlices)
{
    for (const int contexts : {1, 4})
    {
        ScopedJobSystem jobs(contexts);
        m_layer->SetParallelTick(true);
        for (const int count : {KyLayer::GetParallelThreshold(), 37, 400})
        {
            SCOPED_TRACE(std::to_string(contexts) + " contexts, " + std::to_string(count) + " children");
            std::vector<NodePtr> nodes;
            for (int i = 0; i < count; ++i)
            {
                nodes.emplace_back(new RecordingNode(i));
                ASSERT_TRUE(m_layer->AddChild(nodes.back().Get(), i % 7));
                if (i % 10 == 9)
                    nodes.back()->SetActive(false);
            }
            for (int tick = 0; tick < 3; ++tick)
                m_layer->Tick(0.1f);
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(nodes[size_t(i)]->m_ticks.load(), i % 10 == 9 ? 0 : 3) << "child " << i;
            m_layer->RemoveAllChildren(true);
        }
    }
}

// A tick leaves a node's world transform to whoever reads it, but a child
// ticked on a slice of a parallel tick has its own made by its slice as its
// turn begins, so that no child's is made on another slice's thread.
// A parallel tick makes the world transforms of the nodes below the layer in
// their own turns (the children and what hangs on them), in slices, so that no reader on another slice makes one on its thread; a
// serial tick leaves them to their readers. Either way a reader finds them right.
TEST_F(LayerTest, AParallelTickMakesTheWorldTransformsBelowTheLayer)
{
    struct Case
    {
        const char* name;
        int contexts;  // 0: no job system, the layer ticks its children in one walk
        bool parallel;
    };
    const Case cases[] = {
        {"one walk", 0, true},
        {"parallel flag off", 4, false},
        {"slices on the calling thread", 1, true},
        {"slices on four contexts", 4, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ScopedJobSystem> jobs(c.contexts > 0 ? new ScopedJobSystem(c.contexts) : nullptr);
        const bool parallel = c.parallel && c.contexts > 0;
        m_layer->SetParallelTick(c.parallel);
        m_layer->SetPosition(100.0f, 0.0f);
        std::vector<NodePtr> nodes;
        std::vector<NodePtr> below;
        for (int i = 0; i < 40; ++i)
        {
            nodes.emplace_back(new RecordingNode(i));
            ASSERT_TRUE(m_layer->AddChild(nodes.back().Get(), i % 3));
            nodes.back()->SetPosition(float(i), 1.0f);
            below.emplace_back(new RecordingNode(100 + i));
            ASSERT_TRUE(nodes.back()->AddChild(below.back().Get(), 0));
            below.back()->SetPosition(0.0f, 2.0f);
        }
        m_layer->Tick(0.1f);
        for (int i = 0; i < 40; ++i)
        {
            KyDisplayNodeObject* node = nodes[size_t(i)].Get();
            KyDisplayNodeObject* hung = below[size_t(i)].Get();
            EXPECT_EQ((node->GetNodeFlags() & KyDisplayNodeObject::kNodeTransformDirty) == 0, parallel) << "child " << i;
            EXPECT_EQ((hung->GetNodeFlags() & KyDisplayNodeObject::kNodeTransformDirty) == 0, parallel)
                << "below child " << i;
            EXPECT_FLOAT_EQ(node->GetWorldPosition().x, 100.0f + float(i)) << "child " << i;
            EXPECT_FLOAT_EQ(hung->GetWorldPosition().x, 100.0f + float(i)) << "below child " << i;
            EXPECT_FLOAT_EQ(hung->GetWorldPosition().y, 3.0f) << "below child " << i;
        }
        m_layer->RemoveAllChildren(true);
        m_layer->SetPosition(0.0f, 0.0f);
    }
}

// A parallel tick keeps the slices it cut for the next one. Whatever changed
// the children in between (adds, removals and depth changes made outside a
// tick or asked for during one, emptying, another number of workers), each
// tick ticks exactly the children the layer held when it began, once each.
TEST_F(LayerTest, KeptSlicesFollowTheChildrenFromTickToTick)
{
    std::vector<NodePtr> pool;
    for (int i = 0; i < 400; ++i)
        pool.emplace_back(new RecordingNode(i));
    KyLayer* layer = m_layer.Get();
    const auto add = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            ASSERT_TRUE(layer->AddChild(pool[size_t(i)].Get(), i % 5));
    };
    std::optional<ScopedJobSystem> jobs;
    jobs.emplace(4);
    m_layer->SetParallelTick(true);
    const struct
    {
        const char* label;
        std::function<void()> change;
    } kSteps[] = {
        {"first tick", [&] { add(0, 300); }},
        {"the same children again", [] {}},
        {"added outside a tick", [&] { add(300, 350); }},
        {"removed outside a tick",
         [&] {
             for (int i = 0; i < 50; ++i)
                 layer->RemoveChild(pool[size_t(i)].Get());
         }},
        {"depths changed outside a tick",
         [&] {
             for (int i = 100; i < 150; ++i)
                 pool[size_t(i)]->SetDepth(-i);
         }},
        {"changes asked for during a tick",
         [&] {
             pool[60]->m_onTick = [&](RecordingNode* self) {
                 layer->RemoveChild(self);
                 layer->RemoveChild(pool[61].Get());
                 layer->AddChild(pool[0].Get(), 2);
             };
             // A child changes its own depth only: its sibling may be
             // ticking on another slice at the same moment.
             pool[62]->m_onTick = [](RecordingNode* self) { self->SetDepth(40); };
         }},
        {"after the changes made during a tick",
         [&] {
             pool[60]->m_onTick = nullptr;
             pool[62]->m_onTick = nullptr;
         }},
        {"emptied and filled again",
         [&] {
             layer->RemoveAllChildren(true);
             add(350, 400);
         }},
        {"fewer workers",
         [&] {
             jobs.reset();
             jobs.emplace(2);
         }},
        {"more children with fewer workers", [&] { add(10, 40); }},
    };
    for (const auto& step : kSteps)
    {
        SCOPED_TRACE(step.label);
        step.change();
        std::vector<int> before;
        for (const NodePtr& node : pool)
            before.push_back(node->m_ticks.load());
        std::vector<bool> held(pool.size(), false);
        for (const NodePtr& node : pool)
            held[size_t(node->m_id)] = node->GetParent() == layer;
        ASSERT_GE(m_layer->GetChildCount(), KyLayer::GetParallelThreshold());
        m_layer->Tick(0.1f);
        for (size_t i = 0; i < pool.size(); ++i)
            EXPECT_EQ(pool[i]->m_ticks.load() - before[i], held[i] ? 1 : 0) << "node " << i;
        CheckedChildren();
    }
}

TEST_F(LayerTest, WithoutAJobSystemAFlaggedLayerTicksSeriallyWithItsHooks)
{
    KyJobThreadManager* previous = KyJobThreadManager::PeekInstance();
    KyJobThreadManager::SetInstance(nullptr);
    HookCounter hooks;
    m_layer->AddPreTickHook(&HookCounter::Pre, &hooks);
    m_layer->AddPostTickHook(&HookCounter::Post, &hooks);
    m_layer->SetParallelTick(true);
    std::vector<NodePtr> nodes = AddNodes(100);
    m_layer->Tick(0.1f);
    KyJobThreadManager::SetInstance(previous);
    EXPECT_EQ(hooks.pre, 1);
    EXPECT_EQ(hooks.post, 1);
    for (const NodePtr& node : nodes)
        EXPECT_EQ(node->m_ticks.load(), 1);
}

TEST_F(LayerTest, ChangesMadeByChildrenTickingOnWorkersWaitForTheEndOfTheTick)
{
    ScopedJobSystem jobs(4);
    ASSERT_EQ(KyLayer::GetParallelThreshold(), 32);
    m_layer->SetParallelTick(true);
    constexpr int kChildren = 500;
    std::vector<NodePtr> nodes = AddNodes(kChildren);
    std::vector<NodePtr> spawned;
    for (int i = 0; i < kChildren; ++i)
        spawned.emplace_back(new RecordingNode(1000 + i));

    KyLayer* layer = m_layer.Get();
    for (int i = 0; i < kChildren; ++i)
    {
        RecordingNode* spawn = spawned[size_t(i)].Get();
        if (i % 3 == 0)
            nodes[size_t(i)]->m_onTick = [layer](RecordingNode* self) { layer->RemoveChild(self); };
        else if (i % 3 == 1)
            nodes[size_t(i)]->m_onTick = [i](RecordingNode* self) { self->SetDepth(-i); };
        else
            nodes[size_t(i)]->m_onTick = [layer, spawn](RecordingNode*) { layer->AddChild(spawn, 7); };
    }
    // Every child ticks exactly once, on whichever thread, and the layer's
    // array and links are whole afterwards with every change applied.
    m_layer->Tick(0.1f);
    int removed = 0;
    for (int i = 0; i < kChildren; ++i)
    {
        EXPECT_EQ(nodes[size_t(i)]->m_ticks.load(), 1) << i;
        EXPECT_EQ(spawned[size_t(i)]->m_ticks.load(), 0) << i;  // added for the next tick
        if (i % 3 == 0)
        {
            EXPECT_EQ(nodes[size_t(i)]->GetParent(), nullptr) << i;
            ++removed;
        }
        else if (i % 3 == 1)
        {
            EXPECT_EQ(nodes[size_t(i)]->GetDepth(), -i);
        }
        else
        {
            EXPECT_EQ(spawned[size_t(i)]->GetParent(), m_layer.Get()) << i;
        }
    }
    const std::vector<KyDisplayNodeObject*> children = CheckedChildren();
    EXPECT_EQ(int(children.size()), kChildren - removed + (kChildren - removed) / 2);
    // The lowest depth now: child 499 moved to -499.
    EXPECT_EQ(children.front(), nodes[499].Get());
}

TEST_F(LayerTest, ANodeAddedAndRemovedDuringOneParallelTickEndsOutsideTheLayer)
{
    ScopedJobSystem jobs(1);
    m_layer->SetParallelTick(true);
    std::vector<NodePtr> nodes = AddNodes(8);
    NodePtr visitor(new RecordingNode(99));
    KyLayer* layer = m_layer.Get();
    nodes[3]->m_onTick = [layer, &visitor](RecordingNode*) {
        EXPECT_TRUE(layer->AddChild(visitor.Get(), 3));
        layer->RemoveChild(visitor.Get());
    };
    m_layer->Tick(0.1f);
    EXPECT_EQ(visitor->GetParent(), nullptr);
    EXPECT_EQ(CheckedChildren().size(), 8u);
}

// Records what the render context held when each node drew.
struct RenderRecord
{
    std::string what;
    float alpha;
    KyCameraBase* camera;
};

class LayerRenderTest : public LayerTest
{
protected:
    KyRenderer m_renderer;
    KyRenderContext* m_context = m_renderer.GetRenderContext();
    std::vector<RenderRecord> m_records;

    NodePtr RecordingChild(const std::string& name)
    {
        NodePtr node(new RecordingNode());
        node->m_onRender = [this, name](RecordingNode*, KyRenderContext* context) {
            m_records.push_back({name, context->GetColorTransform().m_multiply[3], context->GetCurrentCamera()});
        };
        node->m_onRenderPass = [this, name](RecordingNode*, KyRenderContext* context, int32_t layer, int32_t pass) {
            m_records.push_back({name + ".pass" + std::to_string(pass) + "@" + std::to_string(layer),
                                 context->GetColorTransform().m_multiply[3], context->GetCurrentCamera()});
        };
        return node;
    }
};

TEST_F(LayerRenderTest, ALayerAppliesItsColourOnceAndBracketsChildrenWithCameraAndPasses)
{
    ASSERT_NE(m_context, nullptr);
    KyCameraOrthographic camera;
    NodePtr child = RecordingChild("child");
    NodePtr hidden = RecordingChild("hidden");
    NodePtr multipass = RecordingChild("multi");
    hidden->SetVisible(false);
    m_layer->AddChild(child.Get(), 0);
    m_layer->AddChild(hidden.Get(), 1);
    ASSERT_TRUE(m_layer->SetMultipassCapacity(2));
    ASSERT_TRUE(m_layer->AddMultipassObject(multipass.Get()));
    m_layer->SetAlpha(0.5f);
    m_layer->SetCamera(&camera);

    KyCameraBase* before = m_context->GetCurrentCamera();
    const int32_t colorDepth = m_context->GetColorTransformDepth();
    m_layer->Render(&m_renderer, m_context);

    ASSERT_EQ(m_records.size(), 3u);
    EXPECT_EQ(m_records[0].what, "multi.pass0@1");
    EXPECT_EQ(m_records[1].what, "child");
    EXPECT_EQ(m_records[2].what, "multi.pass1@1");
    EXPECT_FLOAT_EQ(m_records[1].alpha, 0.5f);
    for (const RenderRecord& r : m_records)
        EXPECT_EQ(r.camera, &camera) << r.what;
    EXPECT_EQ(m_context->GetCurrentCamera(), before);
    EXPECT_EQ(m_context->GetColorTransformDepth(), colorDepth);
}

TEST_F(LayerRenderTest, TheManagerRendersLayersInOrderUnderTheRootColourWithEachLayerColourOnce)
{
    class RecordingManager : public KyLayerManager
    {
    public:
        void PreRenderLayer(int32_t index) override { m_calls.push_back("pre" + std::to_string(index)); }
        void PostRenderLayer(int32_t index) override { m_calls.push_back("post" + std::to_string(index)); }
        std::vector<std::string> m_calls;
    } manager;
    manager.CreateLayers(3);
    ASSERT_EQ(manager.GetLayerCount(), 3);
    EXPECT_EQ(manager.GetLayer(3), nullptr);
    EXPECT_EQ(manager.GetLayer(-1), nullptr);
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(manager.GetLayer(i)->GetLayerIndex(), i);
        EXPECT_EQ(manager.GetLayer(i)->GetParent(), manager.GetRoot());
    }

    NodePtr a = RecordingChild("a");
    NodePtr b = RecordingChild("b");
    NodePtr c = RecordingChild("c");
    // Added against the layer order; the layers' order decides.
    ASSERT_TRUE(manager.AddToLayer(2, c.Get(), -50));
    ASSERT_TRUE(manager.AddToLayer(0, a.Get(), 50));
    ASSERT_TRUE(manager.AddToLayer(1, b.Get(), 0));
    manager.GetRoot()->SetAlpha(0.5f);
    manager.GetLayer(1)->SetAlpha(0.5f);
    KyColorTransform absolute;
    absolute.m_multiply[3] = 0.75f;
    manager.GetLayer(2)->SetColorTransform(absolute);
    manager.GetLayer(2)->SetLinkFlags(KyDisplayNodeObject::kLinkAbsoluteColor, true);

    const int32_t colorDepth = m_context->GetColorTransformDepth();
    manager.Render(&m_renderer);
    ASSERT_EQ(m_records.size(), 3u);
    EXPECT_EQ(m_records[0].what, "a");
    EXPECT_FLOAT_EQ(m_records[0].alpha, 0.5f);   // the root's
    EXPECT_EQ(m_records[1].what, "b");
    EXPECT_FLOAT_EQ(m_records[1].alpha, 0.25f);  // root x layer, the layer's once
    EXPECT_EQ(m_records[2].what, "c");
    EXPECT_FLOAT_EQ(m_records[2].alpha, 0.75f);  // absolute: replaces the root's
    EXPECT_EQ(manager.m_calls, (std::vector<std::string>{"pre0", "post0", "pre1", "post1", "pre2", "post2"}));
    EXPECT_EQ(m_context->GetColorTransformDepth(), colorDepth);

    // Removal by index, and indices that do not exist.
    KyCapturingLogListener log;
    EXPECT_FALSE(manager.AddToLayer(3, a.Get(), 0));
    manager.RemoveFromLayer(7, a.Get());
    EXPECT_EQ(log.Count("there is no layer"), 2);
    manager.RemoveFromLayer(0, a.Get());
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(manager.GetLayer(0)->GetChildCount(), 0);
}

TEST(LayerManagerTest, DestroyingTheManagerReleasesTheLayersHoldOnTheirChildren)
{
    NodePtr node(new RecordingNode());
    NodePtr grandchild(new RecordingNode());
    ASSERT_TRUE(node->AddChild(grandchild.Get(), 0));
    {
        KyLayerManager manager;
        manager.CreateLayers(2);
        ASSERT_TRUE(manager.AddToLayer(1, node.Get(), 0));
    }
    EXPECT_EQ(node->GetParent(), nullptr);
    EXPECT_EQ(grandchild->GetParent(), nullptr);
    EXPECT_EQ(node->GetRefCount(), 1);
}

TEST_F(LayerTest, TheMultipassCollectionTakesEachNodeOnceWhileSlotsLast)
{
    KyCapturingLogListener log;
    NodePtr a(new RecordingNode());
    NodePtr b(new RecordingNode());
    NodePtr c(new RecordingNode());
    EXPECT_FALSE(m_layer->AddMultipassObject(a.Get()));  // no collection yet
    ASSERT_TRUE(m_layer->SetMultipassCapacity(2));
    EXPECT_TRUE(m_layer->AddMultipassObject(a.Get()));
    EXPECT_FALSE(m_layer->AddMultipassObject(a.Get()));
    EXPECT_EQ(log.Count("Object is already on multipass collection"), 1);
    EXPECT_TRUE(m_layer->AddMultipassObject(b.Get()));
    EXPECT_FALSE(m_layer->AddMultipassObject(c.Get()));  // full
    EXPECT_TRUE(m_layer->RemoveMultipassObject(a.Get()));
    EXPECT_FALSE(m_layer->RemoveMultipassObject(a.Get()));
    EXPECT_TRUE(m_layer->AddMultipassObject(c.Get()));  // the freed slot
    EXPECT_EQ(a->GetRefCount(), 1);
}
}  // namespace

namespace
{
// The ticks, counted from the first after the trials, in which a choice fed
// the given seconds a child for each way took the dearer way, of `ticks`.
std::vector<int> DearerTicks(KyParallelTickChoice& choice, int ticks, double slicedCost, double inOrderCost)
{
    std::vector<int> dearer;
    for (int i = 0; i < ticks; ++i)
    {
        const bool slices = choice.ChooseSlices();
        if (slices != (slicedCost < inOrderCost))
            dearer.push_back(i);
        choice.Record(slices, (slices ? slicedCost : inOrderCost) * 100.0, 100);
    }
    return dearer;
}
}  // namespace

// Each way is measured for its trial ticks (the slices first), then the
// cheaper one is taken and the other tried two ticks in a row at the 32nd
// tick, then after waits that double up to 512 ticks while the tries leave
// the choice as it was; a way that turns cheaper is taken at the next try,
// and the waits start again from 32. A few stalled ticks do not turn the
// choice.
TEST(ParallelTickChoiceTest, TakesTheCheaperWayAndTriesTheOtherAgainAfterGrowingWaits)
{
    constexpr int kTrials = KyParallelTickChoice::kTrialTicks;
    const std::vector<int> kTries = {31, 32, 96, 97, 225, 226, 482, 483, 995, 996, 1508, 1509};
    struct Case
    {
        const char* label;
        double sliced, inOrder;
    };
    const Case kCases[] = {
        {"slices cheaper", 1.0e-6, 2.0e-6},
        {"slices dearer", 3.0e-6, 2.0e-6},
        {"the same: in order, slices tried", 2.0e-6, 2.0e-6},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.label);
        KyParallelTickChoice choice;
        for (int i = 0; i < 2 * kTrials; ++i)
        {
            const bool slices = choice.ChooseSlices();
            EXPECT_EQ(slices, i < kTrials) << "trial tick " << i;
            choice.Record(slices, (slices ? c.sliced : c.inOrder) * 10.0, 10);
        }
        EXPECT_DOUBLE_EQ(choice.SecondsPerChild(true), c.sliced);
        EXPECT_DOUBLE_EQ(choice.SecondsPerChild(false), c.inOrder);
        EXPECT_EQ(DearerTicks(choice, 1600, c.sliced, c.inOrder), kTries);
    }

    // Slices dearer for long (the waits at their longest), then three times
    // cheaper: the ticks in order until the next try are the dearer ones, the
    // try turns the choice, and the order's first try comes 32 ticks after.
    KyParallelTickChoice turning;
    DearerTicks(turning, 2 * kTrials + 2000, 3.0e-6, 2.0e-6);
    const std::vector<int> after = DearerTicks(turning, 700, 0.7e-6, 2.0e-6);
    int inOrder = 0;
    while (inOrder < int(after.size()) && after[size_t(inOrder)] == inOrder)
        ++inOrder;
    EXPECT_GT(inOrder, 0);
    EXPECT_LE(inOrder, int(KyParallelTickChoice::kLongestRetryEvery));
    ASSERT_LT(inOrder, int(after.size()));
    EXPECT_EQ(after[size_t(inOrder)] - inOrder,
              int(KyParallelTickChoice::kRetryTicks + KyParallelTickChoice::kRetryEvery) - 1);
    EXPECT_LT(turning.SecondsPerChild(true), turning.SecondsPerChild(false));

    // Slices cheaper; three ticks of them stall for a hundred times their
    // cost: the choice stays.
    KyParallelTickChoice stalled;
    DearerTicks(stalled, 2 * kTrials + 100, 1.0e-6, 2.0e-6);
    for (int i = 0; i < 3; ++i)
        stalled.Record(true, 1.0e-4 * 100.0, 100);
    EXPECT_LT(stalled.SecondsPerChild(true), stalled.SecondsPerChild(false));
    EXPECT_LE(DearerTicks(stalled, 60, 1.0e-6, 2.0e-6).size(), 2u);

    // Nothing measured from no children or a negative time.
    KyParallelTickChoice empty;
    empty.Record(true, 1.0, 0);
    empty.Record(false, -1.0, 10);
    EXPECT_EQ(empty.SecondsPerChild(true), 0.0);
    EXPECT_EQ(empty.SecondsPerChild(false), 0.0);
}

// By cost, a world layer at the threshold keeps to the way its children have
// lately ticked the cheaper: children that cost more in slices (here, while
// the slices' jobs are out) are ticked in order after the trials but for the
// tries of the slices, and children that cost more in order are ticked in slices. Off,
// the layer slices every tick.
TEST_F(LayerTest, ByCostAWorldLayerSlicesOnlyWhileSlicesCostItsChildrenLess)
{
    constexpr int kTicks = 4 * int(KyParallelTickChoice::kRetryEvery);
    constexpr int kTrials = KyParallelTickChoice::kTrialTicks;
    // Two tries of the other way in those ticks, and room for a few ticks
    // that the host stalls.
    constexpr int kRetried = 2 * int(KyParallelTickChoice::kRetryTicks) + 4;
    struct Case
    {
        const char* label;
        bool byCost;
        bool dearInSlices;
        int lowest, highest;  // slice ticks of the trials and kTicks after them
    };
    const Case kCases[] = {
        {"dearer in slices", true, true, kTrials, kTrials + kRetried},
        {"dearer in order", true, false, kTrials + kTicks - kRetried, kTrials + kTicks},
        {"not by cost", false, true, 2 * kTrials + kTicks, 2 * kTrials + kTicks},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.label);
        // One context: the slices run on this thread, inside the wait. A
        // new layer each case, measuring from nothing.
        ScopedJobSystem jobs(1, c.byCost);
        m_layer->RemoveAllChildren(true);
        m_layer = new KyLayer(0);
        m_layer->SetParallelTick(true);
        std::vector<NodePtr> nodes = AddNodes(2 * KyLayer::GetParallelThreshold());
        const bool dearInSlices = c.dearInSlices;
        for (const NodePtr& node : nodes)
            node->m_onTick = [dearInSlices](RecordingNode*) {
                if ((KyJobThreadManager::GetJobsInUse() > 0) != dearInSlices)
                    return;
                const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(40);
                while (std::chrono::steady_clock::now() < until)
                {
                }
            };
        const uint64_t before = KyLayer::GetSliceTickCount();
        for (int i = 0; i < 2 * kTrials + kTicks; ++i)
            m_layer->Tick(0.1f);
        const int sliced = int(KyLayer::GetSliceTickCount() - before);
        EXPECT_GE(sliced, c.lowest);
        EXPECT_LE(sliced, c.highest);
        for (const NodePtr& node : nodes)
            EXPECT_EQ(node->m_ticks.load(), 2 * kTrials + kTicks);
    }
}
