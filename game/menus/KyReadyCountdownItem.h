#pragma once

#include <memory>

#include "engine/core/KySmartPointer.h"
#include "engine/ui/KyGameMenuReadyTimer.h"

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
