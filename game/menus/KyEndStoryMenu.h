#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KySmartPointer.h"
#include "engine/ui/KyMenuBase.h"

class IKyNetPlayer;
class KyEndStoryUserMenuItem;
class KyGameMenuReadyTimer;
class KyMenuItemImage;
class KyReadyTimerServices;

// "EndStoryMenu": shown when the story ends: one progress panel per playing
// user over the lockbox backdrop. Accepts count from 4 s after entry (the
// panels' continue buttons show on the tick that crosses it); the host's
// ready timer ("EndStoryMenu", 5 s, at once when every user is ready) decides
// when the screen is left, and the host sends message 52 (local delivery:
// every machine, the host too, calls its exit listeners, the done event, on
// it). Game thread only.
class KyEndStoryMenu : public KyMenuBase
{
public:
    static constexpr const char* kMenuName = "EndStoryMenu";
    static constexpr const char* kBackgroundClip = "ui.postgame.lockbox.bg";
    static constexpr uint8_t kMsgLeave = 52;
    static constexpr uint32_t kLeaveSize = 5;
    static constexpr float kAcceptDelay = 4.0f;
    static constexpr float kReadySeconds = 5.0f;
    static constexpr int32_t kPanelCount = 4;

    KyEndStoryMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link);
    ~KyEndStoryMenu() override;

    KyCallbackList<>& GetDoneEvent() { return m_done; }
    // Calls the exit listeners (what message 52 does).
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
    bool OnAcceptSelection(int32_t user) override;
    bool OnMenuMessage(int32_t user, const uint8_t* message, uint32_t size) override;

    // Message 52 from the session (or the host's own copy): every machine leaves.
    bool OnLeaveMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);

    bool IsActive() const { return m_active; }
    float GetClock() const { return m_clock; }
    // The panel of a user index; null when the user has none.
    KyEndStoryUserMenuItem* GetPanelOfUser(int32_t user) const;
    KyGameMenuReadyTimer* GetReadyTimer() const { return m_readyTimer.get(); }

private:
    void Cleanup();
    void CheckExit();
    void SubscribeSessionMessages(bool on);

    KyCallbackList<> m_done;
    std::unique_ptr<KyReadyTimerServices> m_readyServices;
    std::unique_ptr<KyGameMenuReadyTimer> m_readyTimer;
    KySmartPointer<KyMenuItemImage> m_background;
    KySmartPointer<KyEndStoryUserMenuItem> m_panels[kPanelCount];
    bool m_subscribed = false;
    bool m_active = false;
    float m_clock = 0.0f;
};
