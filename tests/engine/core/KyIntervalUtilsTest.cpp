/*
 * Checks merging, intersecting and complementing lists of intervals, where x is the start and y
 * the end of a span. Most tests run a table of cases and compare the result as text, so a failure
 * prints both lists in full. The last two tests cover aliasing of input and output, and starts
 * that are NaN.
 */
#include "engine/core/KyIntervalUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Math::KyVector2;
using List = std::vector<KyVector2>;

namespace
{
std::string Text(const List& list)
{
    // An empty list gives an empty string, which is how the tables write "no intervals".
    std::string text;
    for (const KyVector2& span : list)
        text += "[" + testing::PrintToString(span.x) + "," + testing::PrintToString(span.y) + "]";
    return text;
}

TEST(KyIntervalUtilsTest, Merge)
{
    struct Case
    {
        List in;
        const char* expected;
    };
    const Case cases[] = {
        {{}, ""},
        {{{5, 1}}, "[5,1]"},  // a single interval is copied as it is
        {{{0, 10}, {2, 5}}, "[0,10]"},
        {{{0, 2}, {2, 3}}, "[0,3]"},
        {{{6, 8}, {0, 2}, {3, 4}}, "[0,2][3,4][6,8]"},
        {{{4, 9}, {0, 5}, {1, 2}, {10, 11}}, "[0,9][10,11]"},
        {{{0, 1}, {0, 4}, {0, 2}}, "[0,4]"},
    };
    for (const Case& c : cases)
    {
        // The output starts with a stale span, so a function that appended instead of replacing
        // would fail even the cases that expect nothing.
        List out = {{99, 100}};
        EXPECT_TRUE(KyIntervalUtils::MergeIntervals(c.in, out));
        EXPECT_EQ(Text(out), c.expected) << Text(c.in);
    }
}

TEST(KyIntervalUtilsTest, Intersect)
{
    struct Case
    {
        List a;
        List b;
        const char* expected;
    };
    // Spans that only touch have no intersection: [0,2] and [2,4] give nothing, although merging
    // [0,2] and [2,3] joins them.
    const Case cases[] = {
        {{{0, 5}}, {{3, 8}}, "[3,5]"},
        {{{0, 2}}, {{2, 4}}, ""},
        {{}, {{0, 4}}, ""},
        {{{0, 10}}, {{1, 2}, {4, 5}, {9, 12}}, "[1,2][4,5][9,10]"},
        {{{4, 6}, {0, 3}}, {{2, 5}, {1, 2}}, "[1,3][4,5]"},  // both lists are merged first
    };
    for (const Case& c : cases)
    {
        List out = {{99, 100}};
        EXPECT_TRUE(KyIntervalUtils::IntersectIntervals(c.a, c.b, out));
        EXPECT_EQ(Text(out), c.expected) << Text(c.a) << " x " << Text(c.b);
    }
}

TEST(KyIntervalUtilsTest, Complement)
{
    struct Case
    {
        List in;
        float low;
        float high;
        const char* expected;
    };
    // An empty input gives an empty result, not the whole range [0,10].
    const Case cases[] = {
        {{{2, 3}}, 0, 10, "[0,2][3,10]"},
        {{}, 0, 10, ""},
        {{{0, 10}}, 0, 10, ""},
        {{{5, 6}, {1, 2}, {1.5f, 3}}, 0, 10, "[0,1][3,5][6,10]"},
        // Gaps between intervals are kept even outside the range.
        {{{-8, -6}, {-4, -2}}, 0, 10, "[-6,-4][-2,10]"},
    };
    for (const Case& c : cases)
    {
        List out = {{99, 100}};
        EXPECT_TRUE(KyIntervalUtils::ComplementIntervals(c.in, c.low, c.high, out));
        EXPECT_EQ(Text(out), c.expected) << Text(c.in);
    }
}

TEST(KyIntervalUtilsTest, OutputMayBeAnInput)
{
    List list = {{6, 8}, {0, 2}, {1, 3}};
    // Input and output are the same list, so the result must not be cleared or written before the
    // input has been read.
    KyIntervalUtils::MergeIntervals(list, list);
    EXPECT_EQ(Text(list), "[0,3][6,8]");

    List a = {{0, 5}};
    const List b = {{3, 8}};
    KyIntervalUtils::IntersectIntervals(a, b, a);
    EXPECT_EQ(Text(a), "[3,5]");

    List c = {{2, 3}};
    KyIntervalUtils::ComplementIntervals(c, 0, 10, c);
    EXPECT_EQ(Text(c), "[0,2][3,10]");
}

TEST(KyIntervalUtilsTest, StartsThatAreNotANumberStayInsideTheList)
{
    // NaN compares false with everything, so a plain less-than over these starts is not a valid
    // sort order.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    List list;
    for (int i = 0; i < 40; ++i)
        list.push_back(i % 3 ? KyVector2(float(40 - i), float(41 - i)) : KyVector2(nan, 1));
    List out;
    EXPECT_TRUE(KyIntervalUtils::MergeIntervals(list, out));
    // Finite spans sort first ([2, 3] and [3, 4] join); those without a start last.
    ASSERT_FALSE(out.empty());
    // The finite starts count down from 39; i = 38 gives [2,3] and i = 37 gives [3,4], while i =
    // 36 is a NaN entry, so no [4,5] extends the span.
    EXPECT_EQ(out.front(), KyVector2(2, 4));
    EXPECT_TRUE(std::isnan(out.back().x));
}
}  // namespace
