/*
 * Packs level shop requests into messages for the subscribers and gives receivers the functions to
 * unpack them. Purchase, visual data and reset records travel in the argument, while the control
 * record and the places for answers travel in the result, so sender and reader must agree on slot
 * and type. The readers here do not look at the message id; a receiver has to check it first and
 * then call the matching reader.
 */
#include "engine/entity/messages/KyLevelShopMessage.h"

#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

using namespace KyLevelShopMessageDefs;

namespace
{
constexpr uint32_t kMsgInformControl = KyHash::Compute("LevelShop.InformControl");
constexpr uint32_t kMsgQueryControllingUser = KyHash::Compute("LevelShop.QueryControllingUser");
constexpr uint32_t kMsgRequestControl = KyHash::Compute("LevelShop.RequestControl");
constexpr uint32_t kMsgRequestPurchase = KyHash::Compute("LevelShop.RequestPurchase");
constexpr uint32_t kMsgQueryCurrentItemVisualData = KyHash::Compute("LevelShop.QueryCurrentItemVisualData");
constexpr uint32_t kMsgResetItem = KyHash::Compute("LevelShop.ResetItem");

// The subscribers have run by the time this returns, which is what allows the functions below to
// pass addresses of their own locals.
void BroadcastToLevelShop(KyEntityMessage& message) { KyEntityMgr::GetInstance()->SendMsgToSubscribers(message); }

const RequestPurchaseMessageData* PurchaseOf(const KyEntityMessage& message)
{
    return message.GetArgument<const RequestPurchaseMessageData*>();
}
const QueryCurrentItemVisualDataMessageData* VisualQueryOf(const KyEntityMessage& message)
{
    return message.GetArgument<const QueryCurrentItemVisualDataMessageData*>();
}
const ResetItemData* ResetOf(const KyEntityMessage& message) { return message.GetArgument<const ResetItemData*>(); }
// Reads the result, unlike the three helpers above, because RequestControl already uses the
// argument for the shop.
const RequestControlMessageData* ControlOf(const KyEntityMessage& message)
{
    return message.GetResult<const RequestControlMessageData*>();
}
}  // namespace

namespace KyLevelShopMessage
{
void InformControl(int32_t shop, int32_t user)
{
    KyEntityMessage message(kMsgInformControl);
    message.SetArgument(shop);
    // Here the result is the user index itself, while QueryControllingUser puts a pointer to an
    // index in the same slot; a receiver must read it according to the message id.
    message.SetResult(user);
    BroadcastToLevelShop(message);
}

int32_t QueryControllingUser(int32_t shop)
{
    int32_t user = -1;
    KyEntityMessage message(kMsgQueryControllingUser);
    message.SetArgument(shop);
    // Subscribers answer by writing through this address. If more than one writes, the last value
    // is the one returned.
    message.SetResult(&user);
    BroadcastToLevelShop(message);
    return user;
}

void RequestControl(int32_t shop, int32_t user, int32_t extra)
{
    RequestControlMessageData data;
    data.user = user;
    data.extra = extra;
    KyEntityMessage message(kMsgRequestControl);
    message.SetArgument(shop);
    // The cast stores the pointer under the same const type that ControlOf asks for; keep the two
    // in step when changing either.
    message.SetResult(static_cast<const RequestControlMessageData*>(&data));
    BroadcastToLevelShop(message);
}

void RequestPurchase(int32_t shop, int32_t user, KyHash itemKey)
{
    RequestPurchaseMessageData data;
    data.shop = shop;
    data.user = user;
    data.itemKey = itemKey;
    KyEntityMessage message(kMsgRequestPurchase);
    message.SetArgument(static_cast<const RequestPurchaseMessageData*>(&data));
    BroadcastToLevelShop(message);
}

void QueryCurrentItemVisualData(int32_t shop, KyHash itemKey, ItemVisualData& visualData)
{
    QueryCurrentItemVisualDataMessageData data;
    data.shop = shop;
    data.itemKey = itemKey;
    KyEntityMessage message(kMsgQueryCurrentItemVisualData);
    message.SetArgument(static_cast<const QueryCurrentItemVisualDataMessageData*>(&data));
    // The record is not reset first, so a caller that reuses one still sees the previous item's
    // values when nobody answers.
    message.SetResult(&visualData);
    BroadcastToLevelShop(message);
}

void ResetItem(int32_t shop, KyHash itemKey)
{
    ResetItemData data;
    data.shop = shop;
    data.itemKey = itemKey;
    KyEntityMessage message(kMsgResetItem);
    message.SetArgument(static_cast<const ResetItemData*>(&data));
    BroadcastToLevelShop(message);
}

int32_t GetVisualDataShop(const KyEntityMessage& message)
{
    const auto* data = VisualQueryOf(message);
    // Taking the fallback from a fresh record keeps it in line with the header's initialisers:
    // shop 0 here, user -1 in the purchase and control readers.
    return data != nullptr ? data->shop : QueryCurrentItemVisualDataMessageData().shop;
}
KyHash GetVisualDataItemKey(const KyEntityMessage& message)
{
    const auto* data = VisualQueryOf(message);
    return data != nullptr ? data->itemKey : KyHash();
}

int32_t GetPurchaseShop(const KyEntityMessage& message)
{
    const auto* data = PurchaseOf(message);
    return data != nullptr ? data->shop : RequestPurchaseMessageData().shop;
}
int32_t GetPurchaseUser(const KyEntityMessage& message)
{
    const auto* data = PurchaseOf(message);
    return data != nullptr ? data->user : RequestPurchaseMessageData().user;
}
KyHash GetPurchaseItemKey(const KyEntityMessage& message)
{
    const auto* data = PurchaseOf(message);
    return data != nullptr ? data->itemKey : KyHash();
}

int32_t GetResetShop(const KyEntityMessage& message)
{
    const auto* data = ResetOf(message);
    return data != nullptr ? data->shop : ResetItemData().shop;
}
KyHash GetResetItemKey(const KyEntityMessage& message)
{
    const auto* data = ResetOf(message);
    return data != nullptr ? data->itemKey : KyHash();
}

// This record holds no shop. A receiver gets that from the message's argument, as a plain int32_t.
int32_t GetControlUser(const KyEntityMessage& message)
{
    const auto* data = ControlOf(message);
    return data != nullptr ? data->user : RequestControlMessageData().user;
}
int32_t GetControlExtra(const KyEntityMessage& message)
{
    const auto* data = ControlOf(message);
    // A message without its record reads as -1, the same value that gives the shop up, so the
    // caller cannot tell the two apart from this result.
    return data != nullptr ? data->extra : RequestControlMessageData().extra;
}

// The answering side of QueryCurrentItemVisualData: it writes straight into the asker's record
// through the result pointer, and does nothing when that pointer is null. Fields are copied one by
// one, so a field added to ItemVisualData must be added here too.
void SetItemVisualData(const ItemVisualData& visualData, KyEntityMessage& message)
{
    if (ItemVisualData* out = message.GetResult<ItemVisualData*>())
    {
        out->visualName = visualData.visualName;
        out->visualValue = visualData.visualValue;
    }
}
}  // namespace KyLevelShopMessage
