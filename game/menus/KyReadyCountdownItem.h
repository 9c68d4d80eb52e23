#pragma once

#include <memory>

#include "engine/core/KySmartPointer.h"
#include "engine/ui/KyGameMenuReadyTimer.h"

class KyGameUserBase;
class KyGameUserManagerBase;
class KyPlayerSetupTimerMenuItem;

// The ready timer's countdown on the screens between missions: the countdown
// item ("ui_playersetup.timer") counts and draws; the screen adds it to its
// items.
class KyReadyCountdownItem : public IKyReadyCountdown
{
public:
    KyReadyCountdownItem();
    ~KyReadyCountdownItem() override;
    static std::unique_ptr<IKyReadyCountdown> Create();
    // The countdown item of a timer that counts with one of these; null otherwise.
    static KyPlayerSetupTimerMenuItem* ItemOf(const KyGameMenuReadyTimer* timer);
    // The user takes part in a ready vote: active, with a platform user or a session place.
    static bool Plays(const KyGameUserBase* user);
    // The host may leave a screen: its timer finished, or nobody plays (then
    // there is nobody to wait for) and the screen already takes accepts.
    static bool ReadyToLeave(const KyGameUserManagerBase* users, const KyGameMenuReadyTimer& timer,
                             bool takesAccepts);
    // The centre of the game view (1280 x 720 without an engine).
    static void ViewCentre(float& x, float& y);

    void Tick(float) override {}
    void Render(KyRenderer*, KyRenderContext*, float, float) override {}
    float GetRemaining() const override;
    void SetRemaining(float seconds) override;
    bool IsActive() const override;
    bool IsExpired() const override;
    void Pause() override;
    void Resume() override;
    bool IsPaused() const override;
    void SetTime(float seconds) override;
    void Stop() override;
    KyPlayerSetupTimerMenuItem* GetItem() const { return m_item.Get(); }

private:
    KySmartPointer<KyPlayerSetupTimerMenuItem> m_item;
};
