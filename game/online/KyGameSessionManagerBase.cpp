#include "game/online/KyGameSessionManagerBase.h"

#include "engine/core/KyLog.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "net/IKyNet.h"
#include "net/session/IKyNetPlayer.h"

KyGameSessionManagerBase::KyGameSessionManagerBase() = default;

KyGameSessionManagerBase::~KyGameSessionManagerBase() = default;

void KyGameSessionManagerBase::SetUserManager(KyGameUserManager* users)
{
    m_users = users;
    m_firstLocalPlayer = nullptr;
}

bool KyGameSessionManagerBase::IsNetworkSessionActive() const
{
    if (m_net == nullptr)
        return m_networkSessionActive;
    return m_net->IsInSession() != 0;
}

IKyNetPlayer* KyGameSessionManagerBase::GetHostPlayer() const { return m_net != nullptr ? m_net->GetHostPlayer() : nullptr; }

void KyGameSessionManagerBase::Update(float)
{
    KyGameUser* first = m_users != nullptr ? m_users->GetFirstSessionLocalUserIncludingOnHold() : nullptr;
    m_firstLocalPlayer = first != nullptr ? first->GetNetworkPlayer() : nullptr;
}

void KyGameSessionManagerBase::NotifyPlayerLeaving(IKyNetPlayer* player)
{
    if (player != nullptr && player == m_firstLocalPlayer)
        m_firstLocalPlayer = nullptr;
}

IKyNetPlayer* KyGameSessionManagerBase::ResolveSender(const char* function, IKyNetPlayer* sender) const
{
    if (m_net == nullptr)
    {
        KyLog(kLogError, g_logChannelNetwork, function, "m_pIQNet not created!");
        return nullptr;
    }
    if (m_users == nullptr)
    {
        KyLog(kLogError, g_logChannelNetwork, function, "no user manager");
        return nullptr;
    }
    if (sender == nullptr)
        sender = m_firstLocalPlayer;
    if (sender == nullptr)
        KyLog(kLogError, g_logChannelNetwork, function, "pPlayerFrom not valid");
    return sender;
}

bool KyGameSessionManagerBase::SendLocked(const char* function, IKyNetPlayer* sender, IKyNetPlayer* receiver,
                                          const void* message, uint32_t sendFlags)
{
    const uint32_t size = KyGameSessionMessageDefs::ReadSize(static_cast<const uint8_t*>(message));
    std::lock_guard<std::recursive_mutex> lock(m_sendLock);
    if (sender->SendData(receiver, message, size, sendFlags) != 0)
    {
        KyLog(kLogError, g_logChannelNetwork, function, "SendData failed!");
        return false;
    }
    return true;
}

bool KyGameSessionManagerBase::BroadcastMessage(IKyNetPlayer* sender, const void* message, uint32_t sendFlags)
{
    static const char* const kFunction = "KyGameSessionManagerBase::BroadcastMessage";
    sender = ResolveSender(kFunction, sender);
    if (sender == nullptr || message == nullptr)
        return false;
    return SendLocked(kFunction, sender, nullptr, message, sendFlags);
}

bool KyGameSessionManagerBase::SendMessageToPlayer(IKyNetPlayer* sender, IKyNetPlayer* receiver, const void* message,
                                                   uint32_t sendFlags)
{
    static const char* const kFunction = "KyGameSessionManagerBase::SendMessageToPlayer";
    sender = ResolveSender(kFunction, sender);
    if (sender == nullptr)
        return false;
    if (receiver == nullptr)
    {
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Invalid IQNetPlayer!");
        return false;
    }
    if (message == nullptr)
        return false;
    return SendLocked(kFunction, sender, receiver, message, sendFlags);
}

bool KyGameSessionManagerBase::SendMessageToHost(IKyNetPlayer* sender, const void* message, uint32_t sendFlags)
{
    return SendMessageToPlayer(sender, GetHostPlayer(), message, sendFlags);
}

void KyGameSessionManagerBase::NotifyDataReceived(IKyNetPlayer* from, IKyNetPlayer* to, const uint8_t* data,
                                                  uint32_t size)
{
    if (data == nullptr || size < KyGameSessionMessageDefs::kHeaderSize)
        return;
    if (from != nullptr && from->IsLocal() && !KyGameSessionMessageDefs::HasLocalDelivery(data))
        return;
    if (m_dispatcher != nullptr)
        m_dispatcher->Dispatch(data, size, from, to);
}
