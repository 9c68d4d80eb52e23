#include <gtest/gtest.h>

#include <vector>

#include "engine/core/KySpareVectors.h"
#include "tests/platform/PlatformAllocationProbe.h"

namespace
{
using Spares = KySpareVectors<int, 2>;

// A list handed back serves the next taker, emptied and with its room; nested
// takers each get a list of their own; past the bound, lists go to the heap.
TEST(KySpareVectorsTest, AGivenListServesTheNextTakerEmptyAndNestedTakersGetTheirOwn)
{
    const int* room = nullptr;
    {
        Spares::Scoped outer;
        outer.List().assign(40, 7);
        room = outer.List().data();
        {
            Spares::Scoped inner;
            EXPECT_TRUE(inner.List().empty());
            inner.List().push_back(1);
            EXPECT_NE(inner.List().data(), room) << "a nested taker shares no list with the one outside it";
        }
    }
    {
        Spares::Scoped again;
        EXPECT_TRUE(again.List().empty());
        EXPECT_GE(again.List().capacity(), 40u);
        EXPECT_EQ(again.List().data(), room) << "the last list handed back is the next one taken";
    }

    // A list without room is not kept; nor is one past the bound.
    std::vector<int> first = Spares::Take();
    std::vector<int> second = Spares::Take();
    EXPECT_EQ(Spares::Take().capacity(), 0u) << "only the two lists handed back were kept";
    std::vector<int> third(3, 1);
    Spares::Give(std::move(first));
    Spares::Give(std::move(second));
    const int* dropped = third.data();
    Spares::Give(std::move(third));
    std::vector<int> taken = Spares::Take();
    EXPECT_NE(taken.data(), dropped);
    EXPECT_TRUE(taken.empty());
    Spares::Give(std::move(taken));
}
// A list that fills up takes over a spare that has the room, and its own
// smaller room becomes a spare in its place; without such a spare it grows.
TEST(KySpareVectorsTest, AFillingListTradesItsRoomForALargerSpares)
{
    using Lists = KySpareVectors<int, 4>;
    std::vector<int> large;
    large.reserve(64);
    const int* largeRoom = large.data();
    Lists::Give(std::move(large));
    std::vector<int> list = {1, 2, 3};
    list.shrink_to_fit();
    const int* ownRoom = list.data();
    {
        PlatformAllocationProbe probe;
        Lists::MakeRoom(list, 6);
        if (PlatformAllocationProbe::IsAvailable())
        {
            EXPECT_EQ(probe.GetCount(), 0u);
        }
    }
    EXPECT_EQ(list.data(), largeRoom);
    EXPECT_EQ(list, (std::vector<int>{1, 2, 3}));
    std::vector<int> spare = Lists::Take();
    EXPECT_EQ(spare.data(), ownRoom) << "the list's own room is a spare now";
    EXPECT_TRUE(spare.empty());

    Lists::MakeRoom(list, 200);
    EXPECT_GE(list.capacity(), 200u);
    EXPECT_EQ(list, (std::vector<int>{1, 2, 3}));
    Lists::Give(std::move(list));
    Lists::Give(std::move(spare));
}
}  // namespace
