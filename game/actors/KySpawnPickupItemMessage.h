#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/profile/KyPickupItemData.h"

class KyEntity;
class KyEntityMessage;

// Requests to create entities later in the frame (from a template, the items
// handed out at extraction, a player's lost item, destructible debris) and
// the reading and writing of a pickup's data.
namespace KyRequestSpawnEntityDeferredMessageDefs
{
struct MessageData
{
    Math::KyVector3 position;  // z: the depth given to the creation
    KyStringFixed<64> templateName;
    int32_t layer = 0;
    KyEntityHandle owner;  // told about the new entity; null: the entity itself
    bool firstCreationFlag = false;
    bool secondCreationFlag = false;
    KyAnyValue userData;
};

// Sent at once to the item creators; creates the entity manager when missing.
void Send(const char* templateName, const Math::KyVector3& position, int32_t layer, const KyEntityHandle& owner,
          bool firstCreationFlag, bool secondCreationFlag, const KyAnyValue& userData);

Math::KyVector3 GetPosition(const KyEntityMessage& message);
const char* GetTemplateName(const KyEntityMessage& message);
int32_t GetLayer(const KyEntityMessage& message);
KyEntityHandle GetOwner(const KyEntityMessage& message);
bool GetFirstCreationFlag(const KyEntityMessage& message);
bool GetSecondCreationFlag(const KyEntityMessage& message);
// The empty value when the message carries no request.
const KyAnyValue& GetUserData(const KyEntityMessage& message);
}  // namespace KyRequestSpawnEntityDeferredMessageDefs

// The item creator's queue of deferred spawns. A request is queued only on
// the host (elsewhere it is answered 2 and nothing is ever created); Process
// creates each queued entity, tells its owner ("InformSpawnEntityDeferred":
// argument the new entity's handle, result a const pointer to the user data)
// and destroys the new entity at once when the owner is gone or does not
// answer 1, so that nothing nobody adopted stays in the level.
class KyDeferredSpawnQueue
{
public:
    using CreateFunction = KyEntity* (*)(const float* position, int32_t depth, const char* templateName,
                                         int32_t layer, bool ephemeral, bool replicate, const KyAnyValue& userData);

    // Creates through KyGameEntityUtils::CreateGenericEntityOnLocalPeer unless told otherwise.
    explicit KyDeferredSpawnQueue(CreateFunction create = nullptr);

    // The answer to "RequestSpawnEntityDeferred".
    int32_t HandleRequest(const KyEntityMessage& message);
    // Game thread: once per frame.
    void Process();
    size_t GetPendingCount() const;

private:
    CreateFunction m_create;
    mutable KyCriticalSection m_lock;
    std::vector<KyRequestSpawnEntityDeferredMessageDefs::MessageData> m_pending;
};

namespace KySpawnPickupItemMessage
{
struct tExtractItemInfo
{
    Math::KyVector2 position;
    int32_t mothershipCoinCount = 0;
    bool heart = false;
    bool specialLoot = false;
    std::vector<KyStringFixed<64>> missionBoosts;
};

// The identity of an inventory item, copied as one record.
struct tLostItemId
{
    uint8_t bytes[16] = {};
    bool valid = false;
};

struct tLostItemInfo
{
    KyEntityHandle player;
    Math::KyVector2 position;
    bool special = false;
    tLostItemId itemId;
};

// Posted to every subscriber for the end of the frame, only when there is
// something to hand out and an entity manager.
void PostRequestExtractItems(const Math::KyVector2& position, int32_t mothershipCoinCount, bool heart,
                             bool specialLoot, const std::vector<KyStringFixed<64>>& missionBoosts);
// Posted only when the item id is valid and there is an entity manager.
void PostRequestSpawnLostItem(const KyEntityHandle& player, const Math::KyVector2& position, bool special,
                              const tLostItemId& itemId);

// A deep copy; the default record when the message carries none.
tExtractItemInfo GetExtractItemInfo(const KyEntityMessage& message);
const tLostItemInfo* GetLostItemInfo(const KyEntityMessage& message);
}  // namespace KySpawnPickupItemMessage

namespace KyDestructibleMessage
{
struct tSpawnInfo
{
    KyStringFixed<64> destructibleName;
    Math::KyVector2 position;
    Math::KyVector2 secondVector;  // handed to every debris piece
};

void Spawn(const char* destructibleName, const Math::KyVector2& position, const Math::KyVector2& secondVector);
const tSpawnInfo* GetSpawnInfo(const KyEntityMessage& message);
}  // namespace KyDestructibleMessage

namespace KyPickupItemDataMessage
{
// True when the pickup answered; the record is left alone otherwise.
bool QueryData(const KyEntityHandle& pickup, KyPickupItemData* data);
void SetData(const KyEntityHandle& pickup, const KyPickupItemData& data);
const KyPickupItemData* GetData(const KyEntityMessage& message);
void AnswerData(const KyPickupItemData& data, KyEntityMessage& message);
}  // namespace KyPickupItemDataMessage
