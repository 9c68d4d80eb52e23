#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KyGameTimer.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"

class KyGameMenuReadyTimer;
class KyGameUserManagerBase;
class KyRenderContext;
class KyRenderer;

// The visible countdown of the staging menus that the ready timer drives: a
// total and a remaining time (both 0 when made) and a paused flag; Tick
// counts the remaining time down unless paused, never below 0. The game's
// staging menus supply it.
class IKyReadyCountdown
{
public:
    virtual ~IKyReadyCountdown() = default;
    virtual void Tick(float dt) = 0;
    // Draws the countdown centred at half the screen size from (x, y).
    virtual void Render(KyRenderer* renderer, KyRenderContext* context, float x, float y) = 0;
    virtual float GetRemaining() const = 0;
    virtual void SetRemaining(float seconds) = 0;
    // Total time above 0.
    virtual bool IsActive() const = 0;
    // Active with no time remaining.
    virtual bool IsExpired() const = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual bool IsPaused() const = 0;
    // Total and remaining time become the value: the countdown starts.
    virtual void SetTime(float seconds) = 0;
    virtual void Stop() = 0;
};

// What the ready timer needs of the game: the session's sending, the
// subscription to the countdown message 121 (the game's message dispatcher
// hands it to KyGameMenuReadyTimer::OnTimerMessage with whether the host sent
// it), the user join monitor and the countdown display.
class IKyReadyTimerServices
{
public:
    virtual ~IKyReadyTimerServices() = default;
    virtual bool IsNetworkSessionActive() const = 0;
    // To every peer from the session's default local player.
    virtual bool BroadcastMessage(const uint8_t* message, uint32_t sendFlags) = 0;
    // target: 0 all peers, 1 all peers when this machine is host, 2 the host.
    virtual bool CanSendMessage(bool localDelivery, int32_t target, int32_t gameUserIndex) const = 0;
    virtual bool SendMessage(const uint8_t* message, int32_t target, uint32_t sendFlags) = 0;
    virtual bool SubscribeCountdown(KyGameMenuReadyTimer* timer) = 0;
    virtual void UnsubscribeCountdown(KyGameMenuReadyTimer* timer) = 0;
    virtual bool IsJoinMonitorActive() const = 0;
    // True when the local slot is not joining (its join slot is idle).
    virtual bool IsUserJoinIdle(int32_t localSlot) const = 0;
    virtual std::unique_ptr<IKyReadyCountdown> CreateCountdown() = 0;
};

// Keeps the players of a session in step on a menu that waits for everybody.
// The ready state holds one value per user slot (0 nothing chosen, 1 ready or
// first choice, 2 second choice), shares the local users' values once a
// second through message 119 and may run a countdown of its own that fills in
// the missing values. The timer adds the host's visible countdown, shared
// through message 121, and reports on the host when everyone is ready or the
// countdown has run out with someone ready.
class KyGameMenuReadyTimer
{
public:
    static constexpr int32_t kSlotCount = 10;
    static constexpr uint8_t kReadyMessageType = 119;
    static constexpr uint8_t kCountdownMessageType = 121;
    static constexpr uint32_t kMessageSize = 12;
    // While the countdown runs the host repeats message 121 this often, else every 5 s.
    static constexpr float kRunningSendInterval = 0.25f;
    static constexpr float kIdleSendInterval = 5.0f;

    class ReadyState
    {
    public:
        explicit ReadyState(KyGameUserManagerBase* users, IKyReadyTimerServices* services = nullptr);
        ~ReadyState();
        ReadyState(const ReadyState&) = delete;
        ReadyState& operator=(const ReadyState&) = delete;

        void SetReadyFlag(int32_t slot, int32_t value);
        void SetLocalUsersValue(int32_t value);
        void ClearLocalUsers();
        void Stop();
        void StartTimer(float seconds);
        void StopTimer();
        KySmartPointer<KyGameTimer> GetTimer() const { return m_timer; }
        void SetAutoStart(bool autoStart) { m_autoStart = autoStart; }
        void SetCountdownLength(float seconds) { m_countdownLength = seconds < 0.0f ? 10.0f : seconds; }
        void SetSendPhase(float phase);
        // A peer's message 119 from byte 4 on (size bytes): taken only for a
        // remote slot of the sending player's machine, with a value of 0-2.
        bool OnReadyMessage(const uint8_t* body, uint32_t size, int32_t senderUser);
        void SendReadyState(const char* menuName, uint8_t stateId, float dt);
        void OnTimerDone();
        bool AllUsersReady() const;
        bool AllUsersHave(int32_t value) const;
        bool AllLocalUsersHave(int32_t value) const;
        bool AnyLocalUserHas(int32_t value) const;
        int32_t GetValue(int32_t slot) const { return slot >= 0 && slot < kSlotCount ? m_values[slot] : 0; }

        int32_t m_fillMode = 1;
        bool m_localOnly = false;

    private:
        static void TimerCallback(void* self);
        void ApplyAutoStart();
        bool CountsAsUser(int32_t slot, bool localOnly) const;

        KyGameUserManagerBase* m_users;
        IKyReadyTimerServices* m_services;
        int32_t m_values[kSlotCount] = {};
        KySmartPointer<KyGameTimer> m_timer;
        float m_sendAccumulator = 1.0f;
        float m_countdownLength = 10.0f;
        bool m_autoStart = false;
    };

    KyGameMenuReadyTimer(IKyReadyTimerServices* services, KyGameUserManagerBase* users, const char* menuName,
                         uint8_t stateId, float countdownSeconds);
    ~KyGameMenuReadyTimer();
    KyGameMenuReadyTimer(const KyGameMenuReadyTimer&) = delete;
    KyGameMenuReadyTimer& operator=(const KyGameMenuReadyTimer&) = delete;

    bool Activate();
    void Deactivate();
    void Tick(float dt);
    void Render(KyRenderer* renderer, KyRenderContext* context);
    void Restart(bool pause);
    // The paused countdown runs on; the host's next update tells the peers at once.
    void ResumeCountdown();
    void SetReadyFlag(int32_t slot, int32_t value) { m_state.SetReadyFlag(slot, value); }
    void ClearLocalReady() { m_state.ClearLocalUsers(); }
    int32_t GetReadyFlag(int32_t slot) const { return m_state.GetValue(slot); }
    bool IsAllReady() const { return m_allReady; }
    bool IsActive() const { return m_active; }
    bool IsCountdownRunning() const;
    bool OnReadyMessage(const uint8_t* body, uint32_t size, int32_t senderUser);
    // Message 121, header included; fromHost: the session's host sent it.
    bool OnTimerMessage(const uint8_t* message, uint32_t size, bool fromHost);
    void SetFinishWhenAllReady(bool finish) { m_finishWhenAllReady = finish; }
    void SetCountdownWithoutRemotePlayers(bool allow) { m_countdownWithoutRemotePlayers = allow; }
    float GetCountdownTime() const { return m_countdownTime; }
    IKyReadyCountdown* GetCountdown() const { return m_countdown.get(); }
    ReadyState& GetReadyState() { return m_state; }

    static void BuildReadyMessage(uint8_t (&out)[kMessageSize], int32_t value, int32_t slot, uint8_t stateId,
                                  uint32_t menuHash);
    static void BuildCountdownMessage(uint8_t (&out)[kMessageSize], bool running, bool paused, float remaining);

private:
    void UpdateAllReady();
    bool MayStartCountdown() const;
    bool IsHost() const;

    IKyReadyTimerServices* m_services;
    KyGameUserManagerBase* m_users;
    std::unique_ptr<IKyReadyCountdown> m_countdown;
    ReadyState m_state;
    float m_sendTimer = 0.0f;
    bool m_active = false;
    bool m_allReady = false;
    bool m_subscribed = false;
    bool m_finishWhenAllReady = true;
    bool m_countdownWithoutRemotePlayers = true;
    uint8_t m_stateId;
    float m_countdownTime;
    KyStringFixed<64> m_menuName;
};
