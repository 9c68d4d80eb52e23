#pragma once

#include <cstdint>
#include <memory>

#include "engine/ui/KyGameMenuReadyTimer.h"

class IKyNetPlayer;
class IKyUserJoinState;
class KyGameSessionManagerBase;

// The game's side of the menus' ready timer: the session manager sends the
// ready values and the host's countdown, its dispatcher hands message 121 to
// the subscribed timers with whether the host sent it, and the staging menus'
// factory makes the visible countdown. A local player in the middle of
// joining is known from the join state the game manager installs (none
// installed: nobody is joining).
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
    bool IsJoinMonitorActive() const override;
    bool IsUserJoinIdle(int32_t localSlot) const override;
    std::unique_ptr<IKyReadyCountdown> CreateCountdown() override;

    // The local players' joining, for every ready timer; null when there is none.
    static void InstallJoinState(const IKyUserJoinState* join) { s_join = join; }
    static const IKyUserJoinState* GetJoinState() { return s_join; }

    // The dispatcher's handler of message 121 for one timer.
    static bool OnCountdownMessage(void* timer, const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);

private:
    KyGameSessionManagerBase* m_session;
    CountdownFactory m_countdowns;
    static inline const IKyUserJoinState* s_join = nullptr;
};
