#pragma once

#include <memory>

#include "engine/ui/KyMenuBase.h"

class IKyMenuSessionLink;
class IKyGameFlow;
class KyGameUserManagerBase;
class KyMenuManager;
class KyStateStack;

// The invisible last screen of start-up, pushed once every menu is registered;
// the start-up state moves on to the front end when it has closed. On a first
// start (the system preference "gputestresult" still negative) it times the
// GPU: the "duvev" clip drawn a hundred times a frame into a back-buffer-sized
// target at each of five multisampling levels for 60 ticks each, with
// vertical sync off meanwhile. It logs the average per level, stores 1 in
// "gputestresult" and closes. On later starts it closes on its first tick.
// The times are only logged. Without a graphics device (a headless run, a
// refused target) the levels are logged with no samples and the test ends
// after its 300 ticks all the same.
class KyTestSettingsMenu : public KyMenuBase
{
public:
    static constexpr const char* kMenuName = "TestSettingsMenu";
    static constexpr const char* kIdleState = "IdleState";
    static constexpr const char* kTestGpuState = "TestGpuState";
    static constexpr const char* kExitState = "ExitState";

    class BaseState;
    class IdleState;
    class TestGpuState;
    class ExitState;

    KyTestSettingsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, IKyGameFlow* game,
                       KyMenuManager* menus);
    ~KyTestSettingsMenu() override;

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void OnExit(const char* nextState) override;
    void OnDestroy() override;

    // Queues a change of the menu's state (none without a state stack).
    void ChangeState(const char* name);
    // Null outside the time the menu is entered.
    KyStateStack* GetStateStack() const { return m_states.get(); }
    IKyGameFlow* GetGame() const { return m_game; }
    // How far the GPU timing has come, 0 to 1 (each level's share ends with
    // its ticks or its real time, whichever comes first); -1 while it does
    // not run. The start-up's loading screen shows it.
    float GetProgress() const { return m_progress; }
    void SetProgress(float progress) { m_progress = progress; }

private:
    IKyGameFlow* m_game;
    KyMenuManager* m_menus;
    std::unique_ptr<KyStateStack> m_states;
    float m_progress = -1.0f;
};
