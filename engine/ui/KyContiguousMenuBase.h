#pragma once

#include <cstdint>

#include "engine/ui/KyMenuBase.h"

class KyCameraOrthographic;
class KyMenuManager;

// The pause menu's configuration handed over by a contiguous screen: two exit
// confirmations the screen takes over, a hook that resets the configuration,
// each with the screen as context, and the pause menu's own settings passed
// through.
struct KyPauseMenuConfig
{
    using ResetHook = void (*)(void* context);
    using ExitHook = void (*)(void* context, int32_t user);
    using QuitHook = void (*)(void* context);
    static constexpr int32_t kSettingCount = 8;

    uint32_t m_reserved = 0;
    ResetHook m_reset = nullptr;
    void* m_resetContext = nullptr;
    ExitHook m_exit = nullptr;
    void* m_exitContext = nullptr;
    QuitHook m_quit = nullptr;
    void* m_quitContext = nullptr;
    int32_t m_settings[kSettingCount] = {};
    uint32_t m_end = 0;
};

// What the pause menu ("PauseMenu", a game menu) offers the contiguous
// screens: taking a configuration and going back to its defaults.
class IKyPauseMenuConfigurable
{
public:
    virtual ~IKyPauseMenuConfigurable() = default;
    virtual void SetPauseConfig(const KyPauseMenuConfig& config) = 0;
    virtual void ResetPauseConfig() = 0;
};

// A rectangle of the screen in whole pixels.
struct KyMenuScreenRect
{
    bool m_valid = false;
    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

// The base of the screens that hand over to each other inside one scene (the
// front end's screens, player setup and staging, the node map ...): optional
// activate and deactivate steps run on enter and exit, loading, the 1280 x 720
// screen area, and the pause menu over such a screen with two exit actions
// the screen can take over.
class KyContiguousMenuBase : public KyMenuBase
{
public:
    static constexpr float kViewWidth = 480.0f;
    static constexpr float kViewHeight = 320.0f;
    static constexpr float kScreenWidth = 1280.0f;
    static constexpr float kScreenHeight = 720.0f;

    KyContiguousMenuBase(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* manager);

    void OnEnter(const char* previousState) override;
    void OnExit(const char* nextState) override;

    virtual void OnEnterActivate(const char* previousState) = 0;
    virtual void OnContiguousNotify() {}
    // The contiguous host's camera has come to rest on this screen.
    virtual void OnCameraArrived() {}
    virtual void OnExitDeactivate() = 0;
    virtual void Load() = 0;
    virtual bool IsLoaded() = 0;
    virtual void Unload() = 0;
    virtual void OnPauseExitConfirmed(int32_t) {}
    virtual void OnPauseQuitConfirmed() {}

    void SetEnterMode(int32_t mode) { m_enterMode = mode; }
    int32_t GetEnterMode() const { return m_enterMode; }
    void SetExitMode(int32_t mode) { m_exitMode = mode; }
    int32_t GetExitMode() const { return m_exitMode; }
    void SetEnterFlag(uint8_t flag) { m_enterFlag = flag; }
    uint8_t GetEnterFlag() const { return m_enterFlag; }
    // Set by the contiguous host: the screen is current or the camera is
    // leaving it. True for a screen pushed on its own.
    void SetInView(bool inView) { m_inView = inView; }
    bool IsInView() const { return m_inView; }
    KyMenuManager* GetMenuManager() const { return m_manager; }

    // The screen area from the root view's position, through the camera when
    // one is given; always true.
    bool GetScreenRect(const KyCameraOrthographic* camera, int32_t, int32_t, KyMenuScreenRect& out) const;
    void OpenFeedbackMenu();
    // The report form key: opens "FeedbackMenu" over the screen.
    bool OnPassThroughInput(int32_t user) override;
    void ClosePauseMenu();
    // Closes the pause menu when it is open; otherwise configures it with this
    // screen's hooks and the settings, makes the user the controlling user and opens it.
    void TogglePauseMenu(int32_t user, const int32_t (&settings)[KyPauseMenuConfig::kSettingCount]);

    static void ResetPauseMenuHooks(void* self);
    static void OnPauseExitHook(void* self, int32_t user);
    static void OnPauseQuitHook(void* self);

private:
    IKyPauseMenuConfigurable* FindPauseMenu() const;

    KyMenuManager* m_manager;
    int32_t m_enterMode = -1;
    int32_t m_exitMode = -1;
    uint8_t m_enterFlag = 1;
    bool m_inView = true;
};
