#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KySmartPointer.h"
#include "engine/ui/KyMenuBase.h"

class IKyNetPlayer;
class KyGameMenuReadyTimer;
class KyGameUserBase;
class KyInventoryItem;
class KyPlayerSetupMenuItem;
class KyReadyTimerServices;

// "ChooseRelicMenu": after a level, every user whose profile has a relic
// choice pending picks one reward on a player setup panel in its relic
// choice (panel mode 2). Remote users' panels follow their owners' cursor
// (message 159, every 2 s, at once after a move). The host's ready timer
// ("ChooseRelicMenu", 30 s, at once when every user has chosen) decides when
// the screen is left: the host sends message 158 (local delivery, so the host
// acts on its own copy too); every machine then commits the choice of its
// users who did not choose, covers the screen with the loading screen and
// calls its exit listeners (the done event). Game thread only.
class KyChooseRelicMenu : public KyMenuBase
{
public:
    static constexpr const char* kMenuName = "ChooseRelicMenu";
    // The animation file of the chooser's card.
    static constexpr const char* kAnimFile = "ui_postrun";
    static constexpr const char* kPlaylist = "postgame";
    static constexpr uint8_t kMsgLeave = 158;
    static constexpr uint32_t kLeaveSize = 5;
    static constexpr uint8_t kMsgCursor = 159;
    static constexpr uint32_t kCursorSize = 6;
    static constexpr float kReadySeconds = 30.0f;
    static constexpr float kCursorSeconds = 2.0f;
    static constexpr int32_t kPanelCount = 4;
    // Panel mode of the relic choice.
    static constexpr int32_t kPanelModeRelic = 2;

    KyChooseRelicMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link);
    ~KyChooseRelicMenu() override;

    // The exit listeners.
    KyCallbackList<>& GetDoneEvent() { return m_done; }
    void Confirm() { m_done.Invoke(); }
    // Kept for the openers' tests: the screen never confirms on its own.
    void SetConfirmOnFirstTick(bool) {}

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void OnExit(const char* nextState) override;
    void OnSuspend(const char*) override {}
    void OnResume(const char*) override {}
    void OnDestroy() override;
    bool AllowsPause() override { return false; }
    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnScroll(int32_t user, float amount) override;
    bool OnMenuMessage(int32_t user, const uint8_t* message, uint32_t size) override;

    // Message 158: every machine leaves (only the session's host may send it).
    bool OnLeaveMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    // Message 159: a remote user's cursor.
    bool OnCursorMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    // The session's user left event: the user's panel goes at once.
    void OnUserLeaving(KyGameUserBase* user);

    bool IsActive() const { return m_active; }
    bool IsExitPending() const { return m_exitPending; }
    bool HasChosen(int32_t user) const { return user >= 0 && user < kPanelCount && m_chosen[user]; }
    KyPlayerSetupMenuItem* GetPanel(int32_t user) const;
    KyGameMenuReadyTimer* GetReadyTimer() const { return m_readyTimer.get(); }
    float GetCursorClock() const { return m_cursorClock; }
    uint32_t GetCursorMessagesSent() const { return m_cursorsSent; }

private:
    void Cleanup();
    void SubscribeSessionMessages(bool on);
    void SendCursors();
    void BeginExit();
    void FinishExit();
    bool IsLocalUser(int32_t user) const;
    static void OnRelicChosen(void* self, KyPlayerSetupMenuItem* panel, uint32_t relicId,
                              const KyInventoryItem* item);
    static void OnUserLeft(void* self, KyGameUserBase* user);
    static void OnLoadingScreenCallback(void* self, int32_t phase);

    KyCallbackList<> m_done;
    std::unique_ptr<KyReadyTimerServices> m_readyServices;
    std::unique_ptr<KyGameMenuReadyTimer> m_readyTimer;
    KySmartPointer<KyPlayerSetupMenuItem> m_panels[kPanelCount];
    bool m_chosen[kPanelCount] = {};
    float m_cursorClock = 0.0f;
    uint32_t m_cursorsSent = 0;
    bool m_active = false;
    bool m_subscribed = false;
    bool m_exitPending = false;
    bool m_exiting = false;
    bool m_listeningToLoadingScreen = false;
    bool m_animLoaded = false;
};
