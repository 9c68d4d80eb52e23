#pragma once

#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"

class KyEntityMessage;

// Messages between the shop's power-up dispensers and the level shop utility,
// which tracks who controls each dispenser and asks the host to decide. A
// dispenser is named by its entity's network id, an item by the hash of its
// key. Every message goes at once to every subscriber; each sender creates the
// entity manager when it is missing. Records travel as pointers to the
// sender's stack. Game thread only.
namespace KyLevelShopMessageDefs
{
struct RequestControlMessageData
{
    int32_t user = -1;   // player index asking for control
    int32_t extra = -1;  // the new controller; -1 gives the shop up
};

struct RequestPurchaseMessageData
{
    int32_t shop = 0;
    int32_t user = -1;
    KyHash itemKey;
};

struct QueryCurrentItemVisualDataMessageData
{
    int32_t shop = 0;
    KyHash itemKey;
};

struct ResetItemData
{
    int32_t shop = 0;
    KyHash itemKey;
};
}  // namespace KyLevelShopMessageDefs

namespace KyLevelShopMessage
{
// How a dispenser shows its current item: empty and 0 for anything but a gun.
struct ItemVisualData
{
    KyStringFixed<64> visualName;
    int32_t visualValue = 0;
};

// "InformNewEquipmentGunId" to a buyer's player: the equipped gun's item id
// before and after a bought gun was equipped.
struct NewEquipmentGunId
{
    int32_t previousId = -1;
    int32_t newId = -1;
};

// The controlling user of a dispenser changed: shop in the argument, user in
// the result.
void InformControl(int32_t shop, int32_t user);
// The player index controlling the dispenser; -1 for nobody or no answer.
int32_t QueryControllingUser(int32_t shop);
void RequestControl(int32_t shop, int32_t user, int32_t extra);
void RequestPurchase(int32_t shop, int32_t user, KyHash itemKey);
// Fills the caller's record when the shop knows the item; leaves it otherwise.
void QueryCurrentItemVisualData(int32_t shop, KyHash itemKey, ItemVisualData& visualData);
void ResetItem(int32_t shop, KyHash itemKey);

// Readers of the records; a message without its record reads as the record's
// defaults.
int32_t GetVisualDataShop(const KyEntityMessage& message);
KyHash GetVisualDataItemKey(const KyEntityMessage& message);
int32_t GetPurchaseShop(const KyEntityMessage& message);
int32_t GetPurchaseUser(const KyEntityMessage& message);
KyHash GetPurchaseItemKey(const KyEntityMessage& message);
int32_t GetResetShop(const KyEntityMessage& message);
KyHash GetResetItemKey(const KyEntityMessage& message);
int32_t GetControlUser(const KyEntityMessage& message);
int32_t GetControlExtra(const KyEntityMessage& message);
// Copies name and value into the asker's record.
void SetItemVisualData(const ItemVisualData& visualData, KyEntityMessage& message);
}  // namespace KyLevelShopMessage
