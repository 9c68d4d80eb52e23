/*
 * Checks the guide progress store through its public calls and through its XML form. One test sets
 * states and rewards directly, one writes a store to text and reads that text back, and one reads
 * hand-written XML with incomplete entries. Both reading tests go through the same helper, whose
 * target already holds an entry before the read.
 */
#include "game/profile/KyGameUserGuideProgress.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

#include "tests/game/profile/KyProfileTestSupport.h"

namespace
{
std::string GuideTestWrite(const KyGameUserGuideProgress& guide) { return KyProfileTestWritten(guide, "guide"); }

// A FromXML that merged instead of replacing would leave tab 99 behind and raise the tab counts
// the callers check.
KyGameUserGuideProgress GuideTestRead(const std::string& text)
{
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(text.c_str()), tinyxml2::XML_SUCCESS) << text;
    KyGameUserGuideProgress guide;
    guide.SetItemState(99, 99, 1);  // replaced by the read
    EXPECT_TRUE(guide.FromXML(document.FirstChildElement("guide")));
    return guide;
}
}  // namespace

TEST(GameUserGuideProgressTest, StatesChangeOnlyForValidIdsAndNewValues)
{
    KyGameUserGuideProgress guide;
    EXPECT_TRUE(guide.SetItemState(1, 2, 3));
    // The result reports a change, not acceptance: storing state 3 twice gives false, just as a
    // refused id does.
    EXPECT_FALSE(guide.SetItemState(1, 2, 3));
    EXPECT_EQ(guide.GetItemState(1, 2), 3);
    EXPECT_FALSE(guide.SetItemState(0xFFFFFFFFu, 2, 1));
    EXPECT_FALSE(guide.SetItemState(1, 0xFFFFFFFFu, 1));
    EXPECT_FALSE(guide.SetRewards(0xFFFFFFFFu, 1));
    EXPECT_TRUE(guide.SetRewards(7, 2));
    EXPECT_FALSE(guide.SetRewards(7, 2));
    EXPECT_EQ(guide.GetRewards(7), 2);
    EXPECT_EQ(guide.GetItemState(7, 1), 0);
    // Tabs 1 and 7 count. The refused writes with id 0xFFFFFFFF left no tab behind, and tab 7
    // exists through its rewards alone.
    EXPECT_EQ(guide.GetTabCount(), 2);

    // Item 1 is added after item 2 but visited first, so the visit goes by id and not by
    // insertion. Tab 7 has no items and yields no visit.
    guide.SetItemState(1, 1, 1);
    std::vector<std::pair<uint32_t, uint32_t>> visited;
    guide.ForEachItem(&visited, [](void* context, uint32_t tab, uint32_t item) {
        static_cast<std::vector<std::pair<uint32_t, uint32_t>>*>(context)->emplace_back(tab, item);
    });
    EXPECT_EQ(visited, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {1, 2}}));
}

TEST(GameUserGuideProgressTest, TheStoredFormSkipsEmptyTabsAndStateZero)
{
    KyGameUserGuideProgress guide;
    guide.SetRewards(5, 0);       // an empty tab: not written
    guide.SetItemState(6, 1, 0);  // only a state-0 item: id and rewards
    guide.SetRewards(8, 2);       // rewards only
    guide.SetItemState(9, 4, 2);
    const std::string text = GuideTestWrite(guide);
    EXPECT_EQ(text,
              "<guide><tab><id>6</id><rewards>0</rewards></tab><tab><id>8</id><rewards>2</rewards></tab>"
              "<tab><id>9</id><item><id>4</id><state>2</state></item><rewards>0</rewards></tab></guide>");
    const KyGameUserGuideProgress read = GuideTestRead(text);
    // Four tabs were touched, but tab 5 had neither an item nor rewards and is not in the text, so
    // 6, 8 and 9 come back.
    EXPECT_EQ(read.GetTabCount(), 3);
    EXPECT_EQ(read.GetRewards(8), 2);
    EXPECT_EQ(read.GetItemState(9, 4), 2);
    int32_t items = 0;
    read.ForEachItem(&items, [](void* context, uint32_t, uint32_t) { ++*static_cast<int32_t*>(context); });
    EXPECT_EQ(items, 1);
}

TEST(GameUserGuideProgressTest, ReadingRefusesUnknownStatesAndTabsWithoutId)
{
    const KyGameUserGuideProgress read = GuideTestRead(
        "<guide><tab><item><id>1</id><state>2</state></item></tab>"
        "<tab><id>3</id><item><id>1</id><state>7</state></item><item><id>2</id><state>3</state></item>"
        "<item><state>1</state></item><rewards>4</rewards></tab></guide>");
    // The tab without an id is dropped together with its item. Inside tab 3 a bad item costs only
    // itself: state 7 and the item without an id are skipped, while item 2 and the rewards are
    // still read.
    EXPECT_EQ(read.GetTabCount(), 1);
    EXPECT_EQ(read.GetItemState(3, 1), 0);
    EXPECT_EQ(read.GetItemState(3, 2), 3);
    EXPECT_EQ(read.GetRewards(3), 4);
    EXPECT_EQ(read.GetItemState(99, 99), 0);
}
