/*
 * The senders here pack a record into an entity message, and matching getters unpack it in the
 * receiver. Messages delivered at once carry the address of a record on the sender's stack, so a
 * pointer or reference a getter returns from them is good only while the message is being handled.
 * Posted messages arrive later and carry the record itself. Deferred spawns take one step more:
 * HandleRequest copies the request into a locked queue, and a later Process creates the entities
 * on the game thread and destroys those nobody adopted.
 */
#include "game/actors/KySpawnPickupItemMessage.h"

#include <utility>

#include "engine/core/KyAssert.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/messages/KyMessageSendUtils.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"

using namespace KyMessageSendUtils;

namespace
{
constexpr uint32_t kMsgRequestSpawnEntityDeferred = KyHash::Compute("RequestSpawnEntityDeferred");
constexpr uint32_t kMsgInformSpawnEntityDeferred = KyHash::Compute("InformSpawnEntityDeferred");
constexpr uint32_t kMsgRequestExtractItems = KyHash::Compute("SpawnPickupItem.RequestExtractItems");
constexpr uint32_t kMsgRequestSpawnLostItem = KyHash::Compute("SpawnPickupItem.RequestSpawnLostItem");
constexpr uint32_t kMsgDestructibleSpawn = KyHash::Compute("Destructible.Spawn");
constexpr uint32_t kMsgPickupQueryData = KyHash::Compute("PickupItemData.QueryData");
constexpr uint32_t kMsgPickupSetData = KyHash::Compute("PickupItemData.SetData");

using KyRequestSpawnEntityDeferredMessageDefs::MessageData;

const MessageData* DeferredData(const KyEntityMessage& message)
{
    // The type asked for is the pointer type that Send stores, MessageData* without const; the two
    // have to change together.
    return message.GetArgument<MessageData*>();
}

const KyAnyValue& EmptyValue()
{
    static const KyAnyValue s_empty;
    return s_empty;
}
}  // namespace

namespace KyRequestSpawnEntityDeferredMessageDefs
{
void Send(const char* templateName, const Math::KyVector3& position, int32_t layer, const KyEntityHandle& owner,
          bool firstCreationFlag, bool secondCreationFlag, const KyAnyValue& userData)
{
    MessageData data;
    data.position = position;
    data.templateName = templateName != nullptr ? templateName : "";
    data.layer = layer;
    data.owner = owner;
    data.firstCreationFlag = firstCreationFlag;
    data.secondCreationFlag = secondCreationFlag;
    data.userData = userData;
    KyEntityMessage message(kMsgRequestSpawnEntityDeferred);
    // The address of a local is enough because the subscribers run before Send returns. A receiver
    // that needs the request later has to copy it, as HandleRequest does; posting this message
    // instead would leave a dangling pointer.
    message.SetArgument(&data);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
}

Math::KyVector3 GetPosition(const KyEntityMessage& message)
{
    const MessageData* data = DeferredData(message);
    return data != nullptr ? data->position : Math::KyVector3();
}
const char* GetTemplateName(const KyEntityMessage& message)
{
    const MessageData* data = DeferredData(message);
    return data != nullptr ? data->templateName.CStr() : "";
}
int32_t GetLayer(const KyEntityMessage& message)
{
    const MessageData* data = DeferredData(message);
    return data != nullptr ? data->layer : 0;
}
KyEntityHandle GetOwner(const KyEntityMessage& message)
{
    const MessageData* data = DeferredData(message);
    return data != nullptr ? data->owner : KyEntityHandle();
}
bool GetFirstCreationFlag(const KyEntityMessage& message)
{
    const MessageData* data = DeferredData(message);
    return data != nullptr && data->firstCreationFlag;
}
bool GetSecondCreationFlag(const KyEntityMessage& message)
{
    const MessageData* data = DeferredData(message);
    return data != nullptr && data->secondCreationFlag;
}
const KyAnyValue& GetUserData(const KyEntityMessage& message)
{
    const MessageData* data = DeferredData(message);
    return data != nullptr ? data->userData : EmptyValue();
}
}  // namespace KyRequestSpawnEntityDeferredMessageDefs

KyDeferredSpawnQueue::KyDeferredSpawnQueue(CreateFunction create)
    : m_create(create != nullptr ? create : &KyGameEntityUtils::CreateGenericEntityOnLocalPeer)
{
}

int32_t KyDeferredSpawnQueue::HandleRequest(const KyEntityMessage& message)
{
    const MessageData* data = DeferredData(message);
    // Off the host the request is refused before the queue is touched, so it adds nothing to
    // m_pending there.
    if (data == nullptr || !KyGameEntityUtils::IsHost())
        return kMsgResultNotHandled;
    KyScopedLock lock(m_lock);
    m_pending.push_back(*data);
    return kMsgResultHandled;
}

void KyDeferredSpawnQueue::Process()
{
    KY_ASSERT_GAME_THREAD();
    // The batch is swapped out under the lock and worked through without it. Creating an entity or
    // informing an owner can run code that sends another request; that one goes into the emptied
    // m_pending and waits for the next Process, and the vector being walked doesn't change.
    std::vector<MessageData> pending;
    {
        KyScopedLock lock(m_lock);
        pending.swap(m_pending);
    }
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    for (const MessageData& request : pending)
    {
        // The creation takes x and y as floats but the depth as an integer. The cast drops the
        // fraction, so a z of 2.7 gives depth 2 and -2.7 gives -2.
        const float position[2] = {request.position.x, request.position.y};
        KyEntity* entity = m_create(position, static_cast<int32_t>(request.position.z), request.templateName.CStr(),
                                    request.layer, request.firstCreationFlag, request.secondCreationFlag,
                                    request.userData);
        if (entity == nullptr)
            continue;
        const KyEntityHandle created = entity->GetHandle();
        // With no owner named, the new entity is asked about itself. An owner that was named but
        // is gone by now isn't replaced: informed is then invalid, adopted stays false and the new
        // entity is destroyed below.
        const KyEntityHandle informed = request.owner.IsNull() ? created : request.owner;
        bool adopted = false;
        if (informed.IsValid())
        {
            KyEntityMessage message(kMsgInformSpawnEntityDeferred);
            message.SetArgument(created);
            // The result slot carries an input here: the address of the user data inside the local
            // batch, which the owner may read only while it handles this message.
            message.SetResult(&request.userData);
            adopted = IsHandled(manager->SendMsg(informed, message));
        }
        // The handle is tested again because the informed entity may have destroyed the new one
        // while handling the message.
        if (!adopted && created.IsValid())
            created.Get()->Destroy();
    }
}

size_t KyDeferredSpawnQueue::GetPendingCount() const
{
    KyScopedLock lock(m_lock);
    return m_pending.size();
}

namespace KySpawnPickupItemMessage
{
void PostRequestExtractItems(const Math::KyVector2& position, int32_t mothershipCoinCount, bool heart,
                             bool specialLoot, const std::vector<KyStringFixed<64>>& missionBoosts)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    // One thing to hand out is enough: no coins, no heart and no special loot but one mission
    // boost still goes out.
    if (mothershipCoinCount == 0 && !heart && !specialLoot && missionBoosts.empty())
        return;
    tExtractItemInfo info{position, mothershipCoinCount, heart, specialLoot, missionBoosts};
    KyEntityMessage message(kMsgRequestExtractItems);
    // The record itself is the argument, not its address as in Send, because the message is
    // delivered after this function has returned. GetExtractItemInfo casts to this same type.
    message.SetArgument(info);
    manager->PostMsg(KyEntityHandle(), message);
}

void PostRequestSpawnLostItem(const KyEntityHandle& player, const Math::KyVector2& position, bool special,
                              const tLostItemId& itemId)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || !itemId.valid)
        return;
    tLostItemInfo info{player, position, special, itemId};
    KyEntityMessage message(kMsgRequestSpawnLostItem);
    message.SetArgument(info);
    manager->PostMsg(KyEntityHandle(), message);
}

tExtractItemInfo GetExtractItemInfo(const KyEntityMessage& message)
{
    const tExtractItemInfo* info = message.Argument().Cast<tExtractItemInfo>();
    return info != nullptr ? *info : tExtractItemInfo();
}

const tLostItemInfo* GetLostItemInfo(const KyEntityMessage& message)
{
    return message.Argument().Cast<tLostItemInfo>();
}
}  // namespace KySpawnPickupItemMessage

namespace KyDestructibleMessage
{
void Spawn(const char* destructibleName, const Math::KyVector2& position, const Math::KyVector2& secondVector)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    tSpawnInfo info;
    info.destructibleName = destructibleName != nullptr ? destructibleName : "";
    info.position = position;
    info.secondVector = secondVector;
    KyEntityMessage message(kMsgDestructibleSpawn);
    // The cast makes the stored type const tSpawnInfo*, the one GetSpawnInfo asks for. The record
    // is a local, which is enough for an immediate send.
    message.SetArgument(static_cast<const tSpawnInfo*>(&info));
    manager->SendMsgToSubscribers(message);
}

const tSpawnInfo* GetSpawnInfo(const KyEntityMessage& message) { return message.GetArgument<const tSpawnInfo*>(); }
}  // namespace KyDestructibleMessage

namespace KyPickupItemDataMessage
{
bool QueryData(const KyEntityHandle& pickup, KyPickupItemData* data)
{
    KyEntityMgr* manager = ManagerForSlot(pickup);
    if (manager == nullptr)
        return false;
    KyEntityMessage message(kMsgPickupQueryData);
    // Passes the caller's own record as a writable pointer; a pickup fills it through AnswerData
    // before SendMsg returns.
    message.SetArgument(data);
    return IsHandled(manager->SendMsg(pickup, message));
}

void SetData(const KyEntityHandle& pickup, const KyPickupItemData& data)
{
    KyEntityMgr* manager = ManagerForSlot(pickup);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgPickupSetData);
    message.SetArgument(&data);
    manager->SendMsg(pickup, message);
}

const KyPickupItemData* GetData(const KyEntityMessage& message)
{
    return message.GetArgument<const KyPickupItemData*>();
}

void AnswerData(const KyPickupItemData& data, KyEntityMessage& message)
{
    if (KyPickupItemData* out = message.GetArgument<KyPickupItemData*>())
        *out = data;
}
}  // namespace KyPickupItemDataMessage
