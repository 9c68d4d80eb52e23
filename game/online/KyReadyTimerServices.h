#pragma once

#include <cstdint>
#include <memory>

#include "engine/ui/KyGameMenuReadyTimer.h"

class IKyNetPlayer;
class KyGameSessionManagerBase;

// The game's side of the menus' ready timer: the session manager sends the
// ready values and the host's countdown, its dispatcher hands message 121 to
// the subscribed timers with whether the host sent it, and the staging menus'
// factory makes the visible countdown. The user join monitor is not built
// yet: no local player counts as joining.
class KyReadyTimerServices : public IKyReadyTimerServices
{
public:
    using CountdownFactory = std::unique_ptr<IKyReadyCountdown> (*)();

    KyReadyTimerServices(KyGameSessionManagerBase* session, CountdownFactory countdowns)
        : m_session(session), m_countdowns(countdowns)
    {
    }

    bool IsNetworkSessionActive() const override;
    bool BroadcastMessage(const uint8_t* message, uint32_t sendFlags) override;
    bool CanSendMessage(bool localDelivery, int32_t target, int32_t gameUserIndex) const override;
    bool SendMessage(const uint8_t* message, int32_t target, uint32_t sendFlags) override;
    bool SubscribeCountdown(KyGameMenuReadyTimer* timer) override;
    void UnsubscribeCountdown(KyGameMenuReadyTimer* timer) override;
    bool IsJoinMonitorActive() const override { return false; }
    bool IsUserJoinIdle(int32_t) const override { return true; }
    std::unique_ptr<IKyReadyCountdown> CreateCountdown() override;

    // The dispatcher's handler of message 121 for one timer.
    static bool OnCountdownMessage(void* timer, const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);

private:
    KyGameSessionManagerBase* m_session;
    CountdownFactory m_countdowns;
};
