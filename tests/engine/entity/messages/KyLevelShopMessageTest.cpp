/*
 * Checks the level shop messages, mostly through tables. One test sends each message and reads its
 * contents back, another answers two queries in the manner of a shop, and the rest cover default
 * records, messages without a record and sending without a manager. Shop, user and item are read
 * either directly from the argument and result slots or through the Get functions.
 */
#include <gtest/gtest.h>

#include "engine/entity/messages/KyLevelShopMessage.h"
#include "tests/engine/entity/KyMessageCatalogueTestSupport.h"

using namespace KyCatalogueTest;
using namespace KyLevelShopMessage;

namespace
{
class LevelShopMessageTest : public CatalogueFixture
{
};

const KyHash kRifle("rifle");
const KyHash kMedkit("medkit");
}  // namespace

TEST_F(LevelShopMessageTest, EachMessageCarriesShopUserAndItem)
{
    ItemVisualData visual;
    // Each row holds a label, the message name, the call that sends it, a reader that turns the
    // received message into text, and the text expected.
    ExpectRows({
        {"inform control", "LevelShop.InformControl", [] { InformControl(7, 2); },
         [](KyEntityMessage& m) { return Join(m.GetArgument<int32_t>(), m.GetResult<int32_t>()); }, "7,2"},
        {"controlling user starts at nobody", "LevelShop.QueryControllingUser", [] { QueryControllingUser(7); },
         [](KyEntityMessage& m) { return Join(m.GetArgument<int32_t>(), *m.GetResult<int32_t*>()); }, "7,-1"},
        {"request control", "LevelShop.RequestControl", [] { RequestControl(7, 3, -1); },
         [](KyEntityMessage& m) { return Join(m.GetArgument<int32_t>(), GetControlUser(m), GetControlExtra(m)); },
         "7,3,-1"},
        {"request purchase", "LevelShop.RequestPurchase", [] { RequestPurchase(7, 1, kRifle); },
         [](KyEntityMessage& m) {
             return Join(GetPurchaseShop(m), GetPurchaseUser(m), GetPurchaseItemKey(m).GetValue());
         },
         Join(7, 1, kRifle.GetValue())},
        {"visual data query", "LevelShop.QueryCurrentItemVisualData",
         [&] { QueryCurrentItemVisualData(9, kMedkit, visual); },
         [&](KyEntityMessage& m) {
             // Comparing addresses shows that the receiver gets the caller's own record and so can
             // write the answer straight into it.
             return Join(GetVisualDataShop(m), GetVisualDataItemKey(m).GetValue(), m.GetResult<ItemVisualData*>() == &visual);
         },
         Join(9, kMedkit.GetValue(), true)},
        {"reset item", "LevelShop.ResetItem", [] { ResetItem(4, kRifle); },
         [](KyEntityMessage& m) { return Join(GetResetShop(m), GetResetItemKey(m).GetValue()); },
         Join(4, kRifle.GetValue())},
    });
}

// The listener answers like the shop utility: shop 7 is controlled by player 2;
// shop 7 sells a rifle (a gun with a look) and a medkit (no look).
TEST_F(LevelShopMessageTest, AnswersOfTheShopUtility)
{
    // Both queries are registered before they are sent; m_answer then serves them both and tells
    // them apart by id.
    Listen("LevelShop.QueryControllingUser");
    Listen("LevelShop.QueryCurrentItemVisualData");
    m_answer = [](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("LevelShop.QueryControllingUser"))
        {
            // Other shops are handled too, but the value is not written, so the sender's starting
            // value -1 comes back.
            if (m.GetArgument<int32_t>() == 7)
                *m.GetResult<int32_t*>() = 2;
            return int32_t(kMsgResultHandled);
        }
        if (GetVisualDataShop(m) != 7)
            return int32_t(kMsgResultNotHandled);
        // A medkit is known but has no look, so this default record goes back as it is and clears
        // the caller's: "old,5" becomes ",0".
        ItemVisualData answer;
        if (GetVisualDataItemKey(m) == kRifle)
        {
            answer.visualName = "rifle_blue";
            answer.visualValue = 3;
        }
        else if (GetVisualDataItemKey(m) != kMedkit)
            return int32_t(kMsgResultNotHandled);
        SetItemVisualData(answer, m);
        return int32_t(kMsgResultHandled);
    };

    EXPECT_EQ(QueryControllingUser(7), 2);
    EXPECT_EQ(QueryControllingUser(8), -1);

    const struct
    {
        const char* label;
        int32_t shop;
        KyHash key;
        std::string visual;
    } cases[] = {
        {"gun", 7, kRifle, "rifle_blue,3"},
        {"not a gun", 7, kMedkit, ",0"},
        {"unknown item", 7, KyHash("grenade"), "old,5"},
        {"unknown shop", 8, kRifle, "old,5"},
    };
    for (const auto& c : cases)
    {
        // Built anew for each case, so that "old,5" can only mean that no answer was written.
        ItemVisualData visual;
        visual.visualName = "old";
        visual.visualValue = 5;
        QueryCurrentItemVisualData(c.shop, c.key, visual);
        EXPECT_EQ(Join(visual.visualName.CStr(), visual.visualValue), c.visual) << c.label;
    }
}

TEST_F(LevelShopMessageTest, RecordDefaultsAndMessagesWithoutRecords)
{
    const KyLevelShopMessageDefs::RequestPurchaseMessageData purchase;
    const KyLevelShopMessageDefs::QueryCurrentItemVisualDataMessageData query;
    const KyLevelShopMessageDefs::ResetItemData reset;
    const ItemVisualData visual;
    // An unfilled record has shop 0, user -1 and the key value 0xFFFFFFFF.
    EXPECT_EQ(Join(purchase.shop, purchase.user, purchase.itemKey.GetValue()), Join(0, -1, 0xFFFFFFFFu));
    EXPECT_EQ(Join(query.shop, query.itemKey.GetValue()), Join(0, 0xFFFFFFFFu));
    EXPECT_EQ(Join(reset.shop, reset.itemKey.GetValue()), Join(0, 0xFFFFFFFFu));
    EXPECT_EQ(Join(visual.visualName.IsEmpty(), visual.visualValue), "true,0");

    // This message has an id but no record, so the getters have to fall back to the same shop and
    // user as an unfilled record.
    KyEntityMessage empty(KyHash::Compute("LevelShop.RequestPurchase"));
    EXPECT_EQ(Join(GetPurchaseShop(empty), GetPurchaseUser(empty), GetPurchaseItemKey(empty).IsValid()), "0,-1,false");
    EXPECT_EQ(Join(GetVisualDataShop(empty), GetVisualDataItemKey(empty).IsValid()), "0,false");
    EXPECT_EQ(Join(GetResetShop(empty), GetResetItemKey(empty).IsValid()), "0,false");
    EXPECT_EQ(Join(GetControlUser(empty), GetControlExtra(empty)), "-1,-1");
    // Has no expectation of its own: with no record to fill, the call just has to return.
    SetItemVisualData(visual, empty);
}

TEST(LevelShopNoManager, EverySenderCreatesTheManager)
{
    // Starts at 0 so that the -1 checked at the end must come from the query.
    int32_t user = 0;
    ItemVisualData visual;
    // The true in each row says that the call is expected to create the manager, even for the two
    // queries.
    ExpectWithoutManager({
        {"inform control", [] { InformControl(1, 0); }, true},
        {"controlling user", [&] { user = QueryControllingUser(1); }, true},
        {"request control", [] { RequestControl(1, 0, -1); }, true},
        {"request purchase", [] { RequestPurchase(1, 0, kRifle); }, true},
        {"visual data", [&] { QueryCurrentItemVisualData(1, kRifle, visual); }, true},
        {"reset item", [] { ResetItem(1, kRifle); }, true},
    });
    EXPECT_EQ(user, -1);
}
