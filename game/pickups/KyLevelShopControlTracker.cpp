/*
 * Keeps a table of shop ids and controlling users, and lets the host settle who controls a shop
 * and whether a purchase goes through. Entity messages enter at HandleMessage; control and
 * purchase requests are packed into fixed-size session messages for the host. HandleReceived
 * decodes what arrives: the host checks a request against its own table and broadcasts the
 * outcome, and receivers of that outcome update their table and run the owner's callbacks. The
 * value -1 stands for no user throughout. Initialize has to run before session messages can reach
 * the tracker, and Shutdown takes back its registrations.
 */
#include "game/pickups/KyLevelShopControlTracker.h"

#include <algorithm>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/profile/KyGameUserProfileSession_local.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"

namespace
{
constexpr uint32_t kShopMsgQueryController = KyHash::Compute("LevelShop.QueryControllingUser");
constexpr uint32_t kShopMsgRequestControl = KyHash::Compute("LevelShop.RequestControl");
constexpr uint32_t kShopMsgRequestPurchase = KyHash::Compute("LevelShop.RequestPurchase");
constexpr uint32_t kShopMsgInformControl = KyHash::Compute("LevelShop.InformControl");
// Bit 23 lies between the type in the top 8 bits and the size in the low 23 bits. Decode masks it
// out, so a header passes with or without it.
constexpr uint32_t kShopLocalDeliveryBit = 1u << 23;
constexpr uint8_t kShopSendFlags = kSendFlagReliable | kSendFlagOncePerMachine;

// Writes the lowest byte first whatever the machine's own byte order, so 0x01020304 becomes 04 03
// 02 01.
void ShopPutU32(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 16);
    at[3] = uint8_t(value >> 24);
}

// Each byte is widened to uint32_t before its shift; otherwise it would promote to signed int, and
// a high byte of 0x80 or more would shift into the sign bit.
uint32_t ShopGetU32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

bool ShopSendThroughSession(void*, const uint8_t* bytes, int32_t target, uint8_t flags)
{
    return KyGameSessionUtils::SendMessage(bytes, target, flags, nullptr, nullptr);
}

// Null while there is no session manager, so callers have to test the result.
KyGameSessionMessageDispatcher* ShopDispatcher()
{
    KyGameSessionManagerBase* sessions = KyGameServices::Get().m_sessionManager;
    return sessions != nullptr ? sessions->GetDispatcher() : nullptr;
}
}  // namespace

void KyLevelShopControlTracker::Encode(const Message& message, uint8_t (&out)[kMessageSize])
{
    ShopPutU32(out, kMessageType << 24 | kShopLocalDeliveryBit | kMessageSize);
    out[4] = message.kind;
    // Users travel as one signed byte: -1 goes out as 0xFF and the int8_t cast in Decode turns it
    // back into -1. A user number has to fit in -128 to 127.
    out[5] = uint8_t(message.requestingUser);
    out[6] = uint8_t(message.user);
    // Decode ignores this byte; setting it keeps an uninitialised stack byte from being sent.
    out[7] = 0;
    ShopPutU32(out + 8, uint32_t(message.shopId));
    ShopPutU32(out + 12, uint32_t(message.purchaseCount));
    ShopPutU32(out + 16, message.powerupIdHash);
}

bool KyLevelShopControlTracker::Decode(const uint8_t* bytes, uint32_t size, Message& out)
{
    // All checks come before the first write, so out is unchanged when this returns false. The
    // buffer may be longer than a message, but the size in the header must match exactly.
    if (bytes == nullptr || size < kMessageSize)
        return false;
    const uint32_t header = ShopGetU32(bytes);
    if ((header >> 24) != kMessageType || (header & 0x7FFFFFu) != kMessageSize)
        return false;
    out.kind = bytes[4];
    out.requestingUser = int8_t(bytes[5]);
    out.user = int8_t(bytes[6]);
    out.shopId = int32_t(ShopGetU32(bytes + 8));
    out.purchaseCount = int32_t(ShopGetU32(bytes + 12));
    out.powerupIdHash = ShopGetU32(bytes + 16);
    return true;
}

// The owner pointer is only handed back to the callbacks. Each callback may be null; without a
// purchase count callback the host refuses every purchase.
void KyLevelShopControlTracker::SetCallbacks(void* owner, ControlChanged onControlChanged,
                                             PurchaseCount getPurchaseCount, Purchase onPurchase)
{
    m_owner = owner;
    m_onControlChanged = onControlChanged;
    m_getPurchaseCount = getPurchaseCount;
    m_onPurchase = onPurchase;
}

// A non-null sender replaces the session route for all messages; null goes back to it.
void KyLevelShopControlTracker::SetSender(void* context, Sender sender)
{
    m_senderContext = context;
    m_sender = sender;
}

void KyLevelShopControlTracker::Initialize(const KyEntityHandle& owner, KyGameUserManagerBase* users)
{
    m_gameUsers = users;
    m_controllers.reserve(4);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !owner.IsNull())
        for (uint32_t id : {kShopMsgQueryController, kShopMsgRequestControl, kShopMsgRequestPurchase})
            entities->SubscribeToMsg(owner, id);
    // The flag keeps a repeated call from adding the handler twice. If there is no dispatcher yet
    // it stays false, so a later call can still register.
    if (KyGameSessionMessageDispatcher* dispatcher = ShopDispatcher(); dispatcher != nullptr && !m_handlerAdded)
        m_handlerAdded = dispatcher->AddHandler<KyLevelShopControlTracker, &KyLevelShopControlTracker::OnGameMessage>(
            kMessageType, this);
}

// Needs the same owner handle as Initialize to undo its subscriptions. The table and the callbacks
// are kept.
void KyLevelShopControlTracker::Shutdown(const KyEntityHandle& owner)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !owner.IsNull())
        for (uint32_t id : {kShopMsgQueryController, kShopMsgRequestControl, kShopMsgRequestPurchase})
            entities->UnSubscribeToMsg(owner, id);
    if (KyGameSessionMessageDispatcher* dispatcher = ShopDispatcher(); dispatcher != nullptr && m_handlerAdded)
        dispatcher->RemoveHandler<KyLevelShopControlTracker, &KyLevelShopControlTracker::OnGameMessage>(kMessageType,
                                                                                                         this);
    // Cleared even when the dispatcher is already gone, so that a later Initialize registers with
    // the next one.
    m_handlerAdded = false;
}

std::pair<int32_t, int32_t>* KyLevelShopControlTracker::Find(int32_t shopId)
{
    for (auto& entry : m_controllers)
        if (entry.first == shopId)
            return &entry;
    return nullptr;
}

// The reference, like a pointer from Find, holds only until another shop is added, because growth
// can move the entries.
std::pair<int32_t, int32_t>& KyLevelShopControlTracker::FindOrAdd(int32_t shopId)
{
    if (auto* entry = Find(shopId))
        return *entry;
    m_controllers.emplace_back(shopId, -1);
    return m_controllers.back();
}

// Every change of an existing entry passes through here, so the callback fires once per real
// change and not for a repeated value. The new user is stored first, so a callback that asks for
// the controller sees it.
void KyLevelShopControlTracker::Store(std::pair<int32_t, int32_t>& entry, int32_t user)
{
    if (entry.second == user)
        return;
    entry.second = user;
    if (m_onControlChanged != nullptr)
        m_onControlChanged(m_owner, entry.first, user);
}

// A shop that was never seen and one that is free both give -1.
int32_t KyLevelShopControlTracker::GetControllingUser(int32_t shopId) const
{
    for (const auto& entry : m_controllers)
        if (entry.first == shopId)
            return entry.second;
    return -1;
}

// Changes this machine's table only; nothing is sent.
void KyLevelShopControlTracker::SetControllingUser(int32_t shopId, int32_t user) { Store(FindOrAdd(shopId), user); }

void KyLevelShopControlTracker::ReleaseUser(int32_t user)
{
    for (auto& entry : m_controllers)
        if (entry.second == user)
            Store(entry, -1);
}

// Entries are freed, not erased, which keeps the loop valid. The change callback must not add a
// shop while this or ReleaseUser is looping.
void KyLevelShopControlTracker::ReleaseShopsNotIn(const std::vector<int32_t>& shopIds)
{
    for (auto& entry : m_controllers)
        if (std::find(shopIds.begin(), shopIds.end(), entry.first) == shopIds.end())
            Store(entry, -1);
}

bool KyLevelShopControlTracker::Send(const Message& message, int32_t target)
{
    // The buffer lives on the stack, so a sender must use or copy the bytes before it returns.
    uint8_t bytes[kMessageSize];
    Encode(message, bytes);
    return m_sender != nullptr ? m_sender(m_senderContext, bytes, target, kShopSendFlags)
                               : ShopSendThroughSession(nullptr, bytes, target, kShopSendFlags);
}

bool KyLevelShopControlTracker::BroadcastInformControlSessionMessage(int32_t shopId, int32_t user)
{
    Message message;
    message.kind = kInformControl;
    message.user = int8_t(user);
    message.shopId = shopId;
    if (Send(message, kSendTargetAllIfHost))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyLevelShopControlTracker::BroadcastInformControlSessionMessage",
          "Failed to request control of shop");
    return false;
}

bool KyLevelShopControlTracker::BroadcastInformPurchaseSessionMessage(int32_t shopId, int32_t buyer,
                                                                      uint32_t powerupIdHash, int32_t count)
{
    Message message;
    message.kind = kInformPurchase;
    message.user = int8_t(buyer);
    message.shopId = shopId;
    message.purchaseCount = count;
    message.powerupIdHash = powerupIdHash;
    if (Send(message, kSendTargetAllIfHost))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyLevelShopControlTracker::BroadcastInformPurchaseSessionMessage",
          "Failed to request control of shop");
    return false;
}

// Asking for a shop passes a user as newController; giving it up passes -1, with requestingUser
// being the current holder.
bool KyLevelShopControlTracker::SendRequestControl(int32_t shopId, int32_t requestingUser, int32_t newController)
{
    Message message;
    message.kind = kRequestControl;
    message.requestingUser = int8_t(requestingUser);
    message.user = int8_t(newController);
    message.shopId = shopId;
    if (Send(message, kSendTargetHost))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyLevelShopControlTracker::RequestControl",
          "Failed to request control of shop");
    return false;
}

bool KyLevelShopControlTracker::SendRequestPurchase(int32_t shopId, int32_t buyer, uint32_t powerupIdHash)
{
    Message message;
    message.kind = kRequestPurchase;
    message.requestingUser = int8_t(buyer);
    message.shopId = shopId;
    message.powerupIdHash = powerupIdHash;
    if (Send(message, kSendTargetHost))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyLevelShopControlTracker::RequestPurchase", "Failed to request purchase");
    return false;
}

int32_t KyLevelShopControlTracker::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kShopMsgQueryController:
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The asker's integer when it passed one (the dispensers do), else the answer value.
        const int32_t user = GetControllingUser(message.GetArgument<int32_t>());
        if (int32_t* const* asked = message.Result().Cast<int32_t*>(); asked != nullptr && *asked != nullptr)
            **asked = user;
        else
            message.SetResult(user);
        return kMsgResultHandled;
    }
    case kShopMsgRequestControl:
    {
        // The shop id, and the request record as the answer value.
        using Data = KyLevelShopMessageDefs::RequestControlMessageData;
        // The record is looked for under both the const and the plain pointer type, so the asker
        // may store either.
        const Data* data = nullptr;
        if (const Data* const* held = message.Result().Cast<const Data*>())
            data = *held;
        else if (Data* const* mutableHeld = message.Result().Cast<Data*>())
            data = *mutableHeld;
        if (data != nullptr && m_gameUsers != nullptr)
            SendRequestControl(message.GetArgument<int32_t>(), data->user, data->extra);
        return kMsgResultHandled;
    }
    case kShopMsgRequestPurchase:
        if (const auto* data = message.GetPointerArgument<KyLevelShopMessageDefs::RequestPurchaseMessageData>())
            SendRequestPurchase(data->shop, data->user, data->itemKey.GetValue());
        return kMsgResultHandled;
    default:
        return kMsgResultNotHandled;
    }
}

// Without a user manager this machine counts as the host and decides requests itself.
bool KyLevelShopControlTracker::IsHost() const { return m_gameUsers == nullptr || m_gameUsers->IsHost(); }

// Stops one machine from speaking for another's user: the claimed user must be active and belong
// to the sender. Without a user manager only local deliveries pass.
bool KyLevelShopControlTracker::IsUserOfSender(int32_t user, IKyNetPlayer* from) const
{
    if (m_gameUsers == nullptr)
        return from == nullptr;
    if (user < 0 || user >= KyGameUserManagerBase::kMaxUsers)
        return false;
    const KyGameUserBase* gameUser = m_gameUsers->GetActiveGameUser(user);
    if (gameUser == nullptr)
        return false;
    if (from == nullptr)  // delivered on this machine
        return gameUser->IsNetPlayerLocal();
    const auto* sessionUser = dynamic_cast<const KyGameUser*>(gameUser);
    const IKyNetPlayer* owner = sessionUser != nullptr ? sessionUser->GetNetworkPlayer() : nullptr;
    // The second test accepts a different player object that stands for the same session member.
    return owner != nullptr && (owner == from || owner->IsSameMember(from));
}

bool KyLevelShopControlTracker::OnGameMessage(const uint8_t* bytes, IKyNetPlayer* from, IKyNetPlayer*)
{
    // The dispatcher has checked that the header's size arrived.
    return HandleReceived(bytes, kMessageSize, from);
}

bool KyLevelShopControlTracker::HandleReceived(const uint8_t* bytes, uint32_t size, IKyNetPlayer* from)
{
    Message message;
    if (!Decode(bytes, size, message))
        return true;
    // Outcomes come from the host only (a local delivery on the host has no sender).
    const bool fromHost = from == nullptr ? IsHost() : from->IsHost();
    switch (message.kind)
    {
    case kRequestControl:
    {
        if (!IsHost() || !IsUserOfSender(message.requestingUser, from))
            return true;
        auto& entry = FindOrAdd(message.shopId);
        const int32_t wanted = message.user;
        // A free shop goes to any wanted user from 0 up; a held one can only be released by its
        // holder. With holder 2, a request from 2 for -1 frees it, while 3 asking for 3, or 2
        // asking for 3, changes nothing. A refused request gets no reply.
        const bool take = entry.second < 0 ? wanted >= 0 : (message.requestingUser == entry.second && wanted < 0);
        if (!take)
            return true;
        Store(entry, wanted);
        BroadcastInformControlSessionMessage(message.shopId, wanted);
        return true;
    }
    case kInformControl:
    {
        if (!fromHost)
            return true;
        // If the host receives its own broadcast, the value is already stored and the callback
        // stays silent, yet the entity message below still goes out.
        Store(FindOrAdd(message.shopId), message.user);
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage inform(kShopMsgInformControl);
            inform.SetArgument(message.shopId);
            // Widened from int8_t so that subscribers get the same int32_t type a controller query
            // answers with.
            inform.SetResult(int32_t(message.user));
            entities->SendMsgToSubscribers(inform);
        }
        return true;
    }
    case kRequestPurchase:
    {
        if (!IsHost() || !IsUserOfSender(message.requestingUser, from))
            return true;
        // Uses Find so that a purchase request for an unknown shop is refused without adding an
        // entry.
        const auto* entry = Find(message.shopId);
        const int32_t count = m_getPurchaseCount != nullptr ? m_getPurchaseCount(m_owner, message.shopId) : -1;
        // Only the shop's controller can buy, and a count of -1 refuses. With controller 1 and
        // count 3, user 1 yields buyer 1 and count 3, while user 2 yields buyer -1 and count 0.
        // Unlike control, a refusal is broadcast too.
        const bool granted = entry != nullptr && entry->second == message.requestingUser && count != -1;
        BroadcastInformPurchaseSessionMessage(message.shopId, granted ? message.requestingUser : -1,
                                              message.powerupIdHash, granted ? count : 0);
        return true;
    }
    case kInformPurchase:
    {
        if (!fromHost)
            return true;
        // Runs before the entry is freed, so the callback can still read who controlled the shop.
        if (m_onPurchase != nullptr)
            m_onPurchase(m_owner, message.shopId, message.user, message.powerupIdHash, message.purchaseCount);
        if (auto* entry = Find(message.shopId))
        {
            Store(*entry, -1);
            // Other machines free their own entry on this same message; only the host announces
            // it, which also notifies entity subscribers through the control case.
            if (IsHost())
                BroadcastInformControlSessionMessage(message.shopId, -1);
        }
        return true;
    }
    default:
        return true;
    }
}
