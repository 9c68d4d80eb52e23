// The equipment display's list: its XML, its messages and its snapshot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyEquipmentDisplayComponent.h"
#include "tests/game/actors/KyPlayerCharacterTestSupport.h"

using namespace KyPlayerCharacterTest;

namespace
{
// The tests address these items by position: 0 is the hat, 1 the pack, 2 the gun. The pack has no
// frame and is hidden, and the gun's frame of 300 does not fit the uint8_t that holds it.
constexpr const char* kItems = "<equipmentdisplay><items>"
                               "<item><exportclip>duvev.hat0</exportclip><frame>3</frame></item>"
                               "<item><instanceclip>pack</instanceclip><hide>true</hide></item>"
                               "<item><exportclip>duvev.gun1</exportclip><frame>300</frame>"
                               "<hasperpetualanim>true</hasperpetualanim></item>"
                               "</items></equipmentdisplay>";

// Only the name and the frame are set; the other fields keep the defaults of the type.
KyEquipmentDisplayData Info(const char* name, uint8_t frame)
{
    KyEquipmentDisplayData info;
    info.attachmentName = name;
    info.frame = frame;
    return info;
}

// The message carries a pointer to info, not a copy, so info must live until HandleMessage
// returns. A temporary from Info() does, because it lasts to the end of the full expression.
int32_t Set(KyEquipmentDisplayComponent& display, const KyEquipmentDisplayData& info)
{
    KyEntityMessage message(KyHash::Compute("SetEquipmentDisplayInfo"));
    message.SetArgument<const KyEquipmentDisplayData*>(&info);
    return display.HandleMessage(message);
}

// Each item becomes name:frame: followed by the two flags and a space, so "pack:0:01 " is frame 0,
// no named clip, hidden. The perpetual flag is left out and has to be checked on its own.
std::string Describe(const std::vector<KyEquipmentDisplayData>& items)
{
    std::string out;
    for (const auto& item : items)
        out += std::string(item.attachmentName.CStr()) + ":" + std::to_string(item.frame) + ":" +
               std::to_string(item.useNamedClip) + std::to_string(item.hidden) + " ";
    return out;
}

// Copies the bytes out before the stream goes away. An empty vector means the component wrote
// nothing in this mode.
std::vector<uint8_t> Snapshot(KyEquipmentDisplayComponent& display, int32_t mode)
{
    KyMemoryOutputStream stream;
    display.ToSnapshot(stream, mode);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}
}  // namespace

TEST(EquipmentDisplayComponentTest, ItemsAreReadInOrderAndAnEmptyListEmptiesIt)
{
    KyEquipmentDisplayComponent display;
    ReadFrom(display, kItems);
    // Frame 300 is held at 255 instead of wrapping to 44, and a missing frame reads as 0. The
    // first flag is 1 for an exportclip and 0 for an instanceclip.
    EXPECT_EQ(Describe(display.GetItems()), "duvev.hat0:3:10 pack:0:01 duvev.gun1:255:10 ");
    EXPECT_EQ(display.GetItems()[2].perpetual, 1);
    ReadFrom(display, "<equipmentdisplay><usealternatehead>true</usealternatehead></equipmentdisplay>");
    EXPECT_EQ(display.GetItems().size(), 3u);  // a missing "items" keeps the list
    ReadFrom(display, "<equipmentdisplay><items/></equipmentdisplay>");
    EXPECT_TRUE(display.GetItems().empty());
    EXPECT_FALSE(display.ReadXml(nullptr));
}

TEST(EquipmentDisplayComponentTest, MessagesChangeSingleItemsByName)
{
    KyEquipmentDisplayComponent display;
    ReadFrom(display, kItems);
    EXPECT_EQ(Set(display, Info("duvev.hat0", 0)), kMsgResultNotHandled);  // frame 0: ignored
    EXPECT_EQ(Set(display, Info("duvev.hat9", 4)), kMsgResultNotHandled);
    EXPECT_EQ(Set(display, Info("Duvev.hat0", 4)), kMsgResultNotHandled);  // names are exact
    EXPECT_EQ(Set(display, Info("duvev.hat0", 7)), kMsgResultHandled);
    EXPECT_EQ(display.GetItems()[0].frame, 7);

    KyEntityMessage remove(KyHash::Compute("RemoveBackpack"));
    EXPECT_EQ(display.HandleMessage(remove), kMsgResultHandled);
    // The message names no item, yet the pack goes from frame 0 to 10 and stays in the list at its
    // place.
    EXPECT_EQ(display.GetItems()[1].frame, 10);

    KyStringFixed<64> name("pack");
    KyEntityMessage hide(KyHash::Compute("EquipmentDisplay.SetHidden"));
    hide.SetArgument<const KyStringFixed<64>*>(&name);
    // The name travels in the argument and the new hidden state in the result, so false here
    // undoes the hide from the XML.
    hide.SetResult(false);
    display.HandleMessage(hide);
    EXPECT_EQ(display.GetItems()[1].hidden, 0);

    std::vector<KyEquipmentDisplayData> copy;
    KyEntityMessage query(KyHash::Compute("QueryEquipmentDisplayInfo"));
    // The component fills this vector through the pointer, and the next message lends the same
    // vector to the second component.
    query.SetArgument(&copy);
    display.HandleMessage(query);
    KyEquipmentDisplayComponent other;
    KyEntityMessage give(KyHash::Compute("CopyEquipmentDisplayInfo"));
    give.SetArgument<const std::vector<KyEquipmentDisplayData>*>(&copy);
    other.HandleMessage(give);
    EXPECT_EQ(Describe(other.GetItems()), Describe(display.GetItems()));
    EXPECT_FALSE(display.IsSnapshotDirty());  // none of these asks for a snapshot
}

TEST(EquipmentDisplayComponentTest, AChangeOnlySnapshotIsWrittenAfterAnArmourBreakAndReadBack)
{
    KyEquipmentDisplayComponent display;
    ReadFrom(display, kItems);
    display.SetSerial(5);
    // Reading the XML does not count as a change, so mode 1 has nothing to write yet.
    EXPECT_TRUE(Snapshot(display, 1).empty());
    KyEntityMessage broke(KyHash::Compute("Armor.OnBreak"));
    EXPECT_EQ(display.HandleMessage(broke), kMsgResultHandled);
    const std::vector<uint8_t> bytes = Snapshot(display, 1);
    ASSERT_FALSE(bytes.empty());
    // The serial comes first, then the item count, then the items.
    EXPECT_EQ(bytes[0], 5);
    EXPECT_EQ(bytes[1], 3);
    EXPECT_TRUE(Snapshot(display, 1).empty());  // once only
    EXPECT_TRUE(Snapshot(display, 2).empty());

    KyEquipmentDisplayComponent copy;
    // FromSnapshot expects the count first, so the serial byte is skipped.
    KyMemoryInputStream in(bytes.data() + 1, uint32_t(bytes.size() - 1));
    EXPECT_TRUE(copy.FromSnapshot(in));
    EXPECT_EQ(Describe(copy.GetItems()), Describe(display.GetItems()));
    // The snapshot does not carry the perpetual flag: the gun has 1 in the source and 0 here.
    EXPECT_EQ(copy.GetItems()[2].perpetual, 0);

    // Cut anywhere, the reader ends without reading past the bytes.
    for (size_t cut = 1; cut < bytes.size(); ++cut)
    {
        // The first cut gives an empty stream, the last one lacks only the final byte.
        KyMemoryInputStream part(bytes.data() + 1, uint32_t(cut - 1));
        EXPECT_TRUE(copy.FromSnapshot(part));
        EXPECT_LE(copy.GetItems().size(), 3u);
    }
}

TEST(EquipmentDisplayComponentTest, TheSnapshotCountsAtMost255Items)
{
    KyEquipmentDisplayComponent display;
    display.SetSerial(1);
    // The count is a single byte, so 300 items cannot all be announced. They share one name and
    // are still kept as separate items.
    std::vector<KyEquipmentDisplayData> many(300, Info("x", 2));
    KyEntityMessage give(KyHash::Compute("CopyEquipmentDisplayInfo"));
    give.SetArgument<const std::vector<KyEquipmentDisplayData>*>(&many);
    display.HandleMessage(give);
    const std::vector<uint8_t> bytes = Snapshot(display, 0);
    // Serial and count take 2 bytes, and each item with a one-letter name takes 4, which makes
    // 1022.
    ASSERT_EQ(bytes.size(), 2u + 255u * 4u);
    KyEquipmentDisplayComponent copy;
    KyMemoryInputStream in(bytes.data() + 1, uint32_t(bytes.size() - 1));
    copy.FromSnapshot(in);
    EXPECT_EQ(copy.GetItems().size(), 255u);
}
