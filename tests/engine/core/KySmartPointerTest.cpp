#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/core/KyCoreObject.h"
#include "engine/core/KySmartPointer.h"

namespace
{
// A list node that holds the only reference to the node after it, as display
// children and entity chains do.
class Node : public KyCoreObject
{
public:
    Node(int value, int* destroyed) : m_value(value), m_destroyed(destroyed) {}
    ~Node() override { ++*m_destroyed; }

    int m_value;
    int* m_destroyed;
    KySmartPointer<Node> m_next;
};

// Builds a chain 0 -> 1 -> ... -> count-1 held only through its links.
KySmartPointer<Node> MakeChain(int count, int* destroyed)
{
    KySmartPointer<Node> head;
    for (int i = count - 1; i >= 0; --i)
    {
        KySmartPointer<Node> node(new Node(i, destroyed));
        node->m_next = head;
        head = node;
    }
    return head;
}

// Walking a chain by assigning the pointer its own successor must reference
// the successor before the old node (the successor's only owner) goes.
TEST(KySmartPointerTest, WalkingAChainThroughItsOnlyLinksFreesEachNodeAfterTheStep)
{
    enum class Step { Copy, Move, Raw };
    for (Step step : {Step::Copy, Step::Move, Step::Raw})
    {
        int destroyed = 0;
        KySmartPointer<Node> cursor = MakeChain(4, &destroyed);
        std::vector<int> seen;
        while (cursor)
        {
            seen.push_back(cursor->m_value);
            switch (step)
            {
            case Step::Copy: cursor = cursor->m_next; break;
            case Step::Move: cursor = std::move(cursor->m_next); break;
            case Step::Raw: cursor = cursor->m_next.Get(); break;
            }
            EXPECT_EQ(destroyed, static_cast<int>(seen.size()));
        }
        EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(destroyed, 4);
    }
}

}  // namespace
