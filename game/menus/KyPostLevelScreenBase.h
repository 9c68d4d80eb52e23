#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KyCallbackList.h"
#include "engine/ui/KyMenuBase.h"
#include "game/online/KyGameSessionMessageDispatcher.h"

class IKyNetPlayer;
class KyEntityMessage;
class KyGameLoadingScreen;
class KyGameMenuReadyTimer;
class KyGameUserBase;
class KyReadyTimerServices;
template <class T>
class KyEntityMessageReceiver;

// What the screens between levels and missions (relic choice, synopsis, end
// of story, metrics, the results screens) share: the host's ready timer with
// its countdown, the peers' ready votes handed to it, the session messages
// the screen answers (subscribed while it runs, never left behind when it
// goes), the session's user-left event, the loading screen that covers the
// screen before it is left, the animation file of its cards, the exit
// listeners (the done event) and, for the screens that use them, the queued
// states idle, load, run and exit. Game thread only.
class KyPostLevelScreenBase : public KyMenuBase
{
public:
    enum State : int32_t
    {
        kIdleState = 0,
        kLoadState,
        kRunState,
        kExitToPlayerSetupState,
    };

    KyPostLevelScreenBase(KyGameUserManagerBase* users, IKyMenuSessionLink* link, float width = 1280.0f,
                          float height = 720.0f);
    ~KyPostLevelScreenBase() override;

    // The items, then the ready timer's countdown over them.
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    // A peer's ready vote (message type of the ready timer) goes to the timer.
    bool OnMenuMessage(int32_t user, const uint8_t* message, uint32_t size) override;
    void OnSuspend(const char*) override {}
    void OnResume(const char*) override {}

    KyGameMenuReadyTimer* GetReadyTimer() const { return m_readyTimer.get(); }
    // The exit listeners.
    KyCallbackList<>& GetDoneEvent() { return m_done; }
    // Calls the exit listeners (what the screen does when it is left).
    void Confirm() { m_done.Invoke(); }
    State GetState() const { return m_state; }

    // The session's loading screen (null without a game flow).
    static KyGameLoadingScreen* GetFlowLoadingScreen();

    // "QueryEffectivePerformanceLevel" (argument a game user index, signed
    // 32 bits as the achievements send it): the performance level the
    // screen's panel of that user shows now. 1 handled (answered only when a
    // panel shows the user; users above 3 are not looked up), 2 not.
    int32_t HandleMessage(KyEntityMessage& message);

protected:
    // Queued states: a change takes effect on the next update, so that a
    // state never runs inside another's tick.
    void ChangeState(State state)
    {
        m_requested = state;
        m_changePending = true;
    }
    // Back to idle with nothing queued.
    void ResetState();
    // One update of the queued states. A queued change takes effect and
    // nothing else happens this tick; entering the run state fades out the
    // loading screen, subscribes the session messages, builds the screen
    // (OnEnterRunState) and lets the timer finish once all are ready. In the
    // run state play mode 1 readies every playing user `autoReadyDelay`
    // seconds in; the exit state goes idle and calls the exit listeners
    // (after OnLeaving). True when the load state is to do its work.
    bool UpdateState(float dt, float autoReadyDelay);
    virtual void OnEnterRunState() {}
    virtual void OnLeaving() {}

    // A session message handler of the screen, named once (in the
    // constructor); all of them are subscribed together.
    template <class T, bool (T::*Method)(const uint8_t*, IKyNetPlayer*, IKyNetPlayer*)>
    void AddSessionHandler(uint8_t type, T* self)
    {
        AddSessionHandler(type, self, &KyGameSessionMessageDispatcher::Member<T, Method>);
    }
    // The session's user-left event, subscribed with the messages.
    void SetUserLeftHandler(void (*handler)(void* self, KyGameUserBase* user), void* self);
    void SubscribeSessionMessages(bool on);

    // The ready timer of `name`, `seconds` long, with the shared countdown.
    void CreateReadyTimer(const char* name, float seconds);
    // Starts the timer; with `countdown` its countdown item joins the screen.
    void ActivateReadyTimer(bool countdown);
    // The countdown item goes (with its clips) and the timer stops.
    void StopReadyTimer();
    // Stopped and gone, with its services.
    void ReleaseReadyTimer();
    // Play mode 1: every playing user is ready and the timer no longer
    // finishes early.
    void ReadyEveryPlayingUser();

    // Covers the screen with the loading screen; OnScreenCovered follows once
    // it covers (at once without a loading screen).
    void CoverScreen();
    virtual void OnScreenCovered() {}
    bool IsListeningToLoadingScreen() const { return m_listeningToLoadingScreen; }
    void StopListeningToLoadingScreen();

    // The host's message (header written here, `size` bytes with `body`
    // after the header), reliable, to every other machine once; with
    // localCopy it carries the local delivery bit, so the host's own
    // dispatcher hears it too (the screens that leave on their own copy).
    // False, logged under `function` as `failure`, when the session refused it.
    bool SendFromHost(uint8_t type, uint32_t size, const uint8_t* body, uint32_t bodySize, const char* function,
                      const char* failure, bool localCopy = false);

    // Whether a host message reaching this peer is to be taken: it holds
    // `minSize` bytes and comes from the session's host; one that is not is
    // logged under `function` as `ignored`.
    static bool FromSessionHost(const uint8_t* message, uint32_t minSize, IKyNetPlayer* from, const char* function,
                                const char* ignored);

    // While on, the screen answers the achievements' performance-level
    // question through GetShownPerformanceLevel.
    void ListenForPerformanceQueries(bool on);
    virtual bool GetShownPerformanceLevel(int32_t, int32_t&) const { return false; }

    // The screen's animation file in the folder of "ui", loaded once until
    // released.
    void LoadAnimFile(const char* file);
    void ReleaseAnimFile();

    std::unique_ptr<KyGameMenuReadyTimer> m_readyTimer;
    KyCallbackList<> m_done;
    State m_state = kIdleState;

private:
    struct SessionHandler
    {
        uint8_t type = 0;
        void* object = nullptr;
        KyGameSessionMessageDispatcher::Function function = nullptr;
    };
    static constexpr int32_t kMaxSessionHandlers = 4;

    void AddSessionHandler(uint8_t type, void* object, KyGameSessionMessageDispatcher::Function function);
    static void OnLoadingScreenCallback(void* self, int32_t phase);

    SessionHandler m_handlers[kMaxSessionHandlers];
    int32_t m_handlerCount = 0;
    void (*m_userLeft)(void*, KyGameUserBase*) = nullptr;
    void* m_userLeftObject = nullptr;
    KyEntityMessageReceiver<KyPostLevelScreenBase>* m_performanceReceiver = nullptr;
    std::unique_ptr<KyReadyTimerServices> m_readyServices;
    const char* m_animFile = nullptr;
    State m_requested = kIdleState;
    float m_runElapsed = 0.0f;
    bool m_changePending = false;
    bool m_autoReadyDone = false;
    bool m_subscribed = false;
    bool m_listeningToLoadingScreen = false;
};
