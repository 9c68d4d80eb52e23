/*
 * Connects the menus' ready timer to the session: sends go out through the session manager or the
 * session utilities, and incoming countdown messages come back through the dispatcher to the timer
 * that subscribed. Without a session, broadcasting and subscribing answer false. The join state is
 * static, so all instances share the one installed.
 */
#include "game/online/KyReadyTimerServices.h"

#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/IKyUserJoinState.h"
#include "net/session/IKyNetPlayer.h"

bool KyReadyTimerServices::IsNetworkSessionActive() const
{
    return m_session != nullptr && m_session->IsNetworkSessionActive();
}

bool KyReadyTimerServices::IsJoinMonitorActive() const { return s_join != nullptr && s_join->IsActive(); }

bool KyReadyTimerServices::IsUserJoinIdle(int32_t localSlot) const
{
    // With no join state every slot counts as idle, which agrees with IsJoinMonitorActive
    // answering false.
    return s_join == nullptr || s_join->IsUserJoinIdle(localSlot);
}

bool KyReadyTimerServices::BroadcastMessage(const uint8_t* message, uint32_t sendFlags)
{
    return m_session != nullptr && m_session->BroadcastMessage(nullptr, message, sendFlags);
}

bool KyReadyTimerServices::CanSendMessage(bool localDelivery, int32_t target, int32_t gameUserIndex) const
{
    return KyGameSessionUtils::CanSendMessage(localDelivery, target, gameUserIndex);
}

bool KyReadyTimerServices::SendMessage(const uint8_t* message, int32_t target, uint32_t sendFlags)
{
    // Only the low eight bits of the flags are passed on.
    return KyGameSessionUtils::SendMessage(message, target, uint8_t(sendFlags), nullptr, nullptr);
}

bool KyReadyTimerServices::OnCountdownMessage(void* timer, const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    // The dispatcher hands over only messages as long as their header says.
    const uint32_t size = KyGameSessionMessageDefs::ReadSize(message);
    // The cast relies on SubscribeCountdown having registered a KyGameMenuReadyTimer pointer. A
    // message without a sender counts as not from the host.
    return static_cast<KyGameMenuReadyTimer*>(timer)->OnTimerMessage(message, size, from != nullptr && from->IsHost());
}

bool KyReadyTimerServices::SubscribeCountdown(KyGameMenuReadyTimer* timer)
{
    KyGameSessionMessageDispatcher* dispatcher = m_session != nullptr ? m_session->GetDispatcher() : nullptr;
    return dispatcher != nullptr &&
           dispatcher->AddHandler(KyGameMenuReadyTimer::kCountdownMessageType, timer, &OnCountdownMessage);
}

void KyReadyTimerServices::UnsubscribeCountdown(KyGameMenuReadyTimer* timer)
{
    // Names the same type, timer and function as the subscription, so that this timer's entry is
    // the one meant.
    if (KyGameSessionMessageDispatcher* dispatcher = m_session != nullptr ? m_session->GetDispatcher() : nullptr)
        dispatcher->RemoveHandler(KyGameMenuReadyTimer::kCountdownMessageType, timer, &OnCountdownMessage);
}

std::unique_ptr<IKyReadyCountdown> KyReadyTimerServices::CreateCountdown()
{
    // Null when no factory was given, so the caller must be ready for a timer without a visible
    // countdown.
    return m_countdowns != nullptr ? m_countdowns() : nullptr;
}
