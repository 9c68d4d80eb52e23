#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/entity/messages/KyLevelShopMessage.h"

class IKyNetPlayer;
class KyEntityHandle;
class KyEntityMessage;
class KyGameUserManagerBase;

// Decides on the host who controls each in-level shop and whether a purchase
// goes through, and tells every machine (game message 172). A shop has at most
// one controller; a free shop goes to the first user who asks; only the
// controller gives it up; a purchase is granted only to the controller of a
// shop the utility component holds; after every purchase outcome the shop is
// free. Requests (kinds 0 and 2) are taken only on the host and only for
// users of the machine that sent them; outcomes (kinds 1 and 3) only from the
// host. Game thread; no lock.
class KyLevelShopControlTracker
{
public:
    static constexpr uint32_t kMessageType = 172;
    static constexpr uint32_t kMessageSize = 20;
    enum Kind : uint8_t
    {
        kRequestControl = 0,
        kInformControl = 1,
        kRequestPurchase = 2,
        kInformPurchase = 3,
    };
    struct Message
    {
        uint8_t kind = 0;
        int8_t requestingUser = 0;
        int8_t user = 0;
        int32_t shopId = 0;
        int32_t purchaseCount = 0;
        uint32_t powerupIdHash = 0;
    };

    using ControlChanged = void (*)(void* owner, int32_t shopId, int32_t user);
    using PurchaseCount = int32_t (*)(void* owner, int32_t shopId);
    using Purchase = void (*)(void* owner, int32_t shopId, int32_t buyer, uint32_t powerupIdHash, int32_t count);
    // How a message leaves: KyGameSessionUtils::SendMessage unless replaced
    // (tests, and a second process in the network test).
    using Sender = bool (*)(void* context, const uint8_t* bytes, int32_t target, uint8_t flags);

    // The 20 bytes of a message, header first; false when the header is not
    // that of a whole message 172.
    static void Encode(const Message& message, uint8_t (&out)[kMessageSize]);
    static bool Decode(const uint8_t* bytes, uint32_t size, Message& out);

    void SetCallbacks(void* owner, ControlChanged onControlChanged, PurchaseCount getPurchaseCount,
                      Purchase onPurchase);
    void SetSender(void* context, Sender sender);
    void Initialize(const KyEntityHandle& owner, KyGameUserManagerBase* users);
    void Shutdown(const KyEntityHandle& owner);
    // 1 for the three shop messages, 2 for any other.
    int32_t HandleMessage(KyEntityMessage& message);
    // A received message 172 (`size` bytes); always true (handled).
    bool OnGameMessage(const uint8_t* bytes, IKyNetPlayer* from, IKyNetPlayer* to);
    bool HandleReceived(const uint8_t* bytes, uint32_t size, IKyNetPlayer* from);

    int32_t GetControllingUser(int32_t shopId) const;
    void SetControllingUser(int32_t shopId, int32_t user);
    void ReleaseUser(int32_t user);
    void ReleaseShopsNotIn(const std::vector<int32_t>& shopIds);
    bool BroadcastInformControlSessionMessage(int32_t shopId, int32_t user);
    bool BroadcastInformPurchaseSessionMessage(int32_t shopId, int32_t buyer, uint32_t powerupIdHash, int32_t count);
    bool SendRequestControl(int32_t shopId, int32_t requestingUser, int32_t newController);
    bool SendRequestPurchase(int32_t shopId, int32_t buyer, uint32_t powerupIdHash);

private:
    std::pair<int32_t, int32_t>* Find(int32_t shopId);
    std::pair<int32_t, int32_t>& FindOrAdd(int32_t shopId);
    void Store(std::pair<int32_t, int32_t>& entry, int32_t user);
    bool Send(const Message& message, int32_t target);
    bool IsHost() const;
    bool IsUserOfSender(int32_t user, IKyNetPlayer* from) const;

    void* m_owner = nullptr;
    ControlChanged m_onControlChanged = nullptr;
    PurchaseCount m_getPurchaseCount = nullptr;
    Purchase m_onPurchase = nullptr;
    void* m_senderContext = nullptr;
    Sender m_sender = nullptr;
    KyGameUserManagerBase* m_gameUsers = nullptr;
    std::vector<std::pair<int32_t, int32_t>> m_controllers;
    bool m_handlerAdded = false;
};
