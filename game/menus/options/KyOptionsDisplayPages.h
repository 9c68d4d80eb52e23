#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyDisplayChangeRequest.h"
#include "game/menus/options/KyOptionsMenuBase.h"

// What the display page hands to the confirmation popup (game thread only):
// the mode to switch to, the mode to go back to, and the popup's answer.
struct KyDisplayChangeHandOver
{
    bool m_changePending = false;
    bool m_changesAccepted = false;
    KyDisplayChangeRequest m_newRequest;
    KyDisplayChangeRequest m_previousRequest;

    static KyDisplayChangeHandOver& Get();
};

// The display page ("VideoSettingsMenu"): window mode, full-screen
// resolution, vertical sync, anti-aliasing and the frame-rate limit, and the
// screen adjustment page. The widgets only hold the choice; back applies the
// frame-rate limit at once and, when the display mode (or the screen
// adjustment) changed, asks the confirmation popup to switch to the new mode.
// The system preferences ("vykb_preferences.xml") are stored and saved only
// once the new mode is confirmed.
class KyOptionsVideoSettingsMenu : public KyOptionsMenuBase
{
public:
    struct DisplayMode
    {
        uint32_t m_width = 0;
        uint32_t m_height = 0;
        uint32_t m_refreshRate = 0;
    };
    static constexpr uint32_t kFrameRateLimits[] = {0, 60, 120, 144, 165, 240, 480};
    static constexpr int32_t kFrameRateLimitCount = 7;
    enum WindowModeIndex : int32_t
    {
        kModeWindow = 0,
        kModeFullscreen = 1,
        kModeBorderless = 2,
    };

    KyOptionsVideoSettingsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                               const KyOptionsServices& services);
    ~KyOptionsVideoSettingsMenu() override;

    void OnEnter(const char* previousState) override;
    void OnExit(const char* nextState) override;
    void OnResume(const char* uncoveredFrom) override;
    void Tick(float dt) override;
    bool OnBack(int32_t user) override;
    void ResetToDefaults() override;

    static bool CompareDisplayModes(const DisplayMode& a, const DisplayMode& b);
    // The resolution list's text of a mode, in the dictionary's format.
    static std::string ModeText(const DisplayMode& mode);
    // The window mode list's entry for the engine's display flags.
    static int32_t ModeInUse(bool fullscreen, bool windowMode);
    void ResetWidgets();
    void ApplyWidgetsToSystemPreferences(KySystemPreferences& record) const;
    bool CheckConfirmNewVideoSettings(const KySystemPreferences& current, const KySystemPreferences& candidate);
    // The anti-aliasing level each entry of the list stands for (0 first).
    const std::vector<uint32_t>& GetAntialiasingLevels() const { return m_aaLevels; }
    const std::vector<DisplayMode>& GetDisplayModes() const { return m_modes; }
    bool IsFullscreenToggleQueued() const { return m_hotKeyQueued.load() != 0; }

    KyOptionsListMenuItem* m_windowMode = nullptr;
    KyOptionsListMenuItem* m_resolution = nullptr;
    KyOptionsToggleButtonMenuItem* m_verticalSync = nullptr;
    KyOptionsListMenuItem* m_antialiasing = nullptr;
    KyOptionsListMenuItem* m_frameRateLimit = nullptr;
    KyOptionsButtonMenuItem* m_adjustScreen = nullptr;
    bool m_verticalSyncCopy = false;

private:
    static void OnWindowModeChanged(void* self, int32_t index);
    static void OnVerticalSyncToggled(void* self, int32_t user);
    static void OnAdjustScreenSelected(void* self, int32_t user);
    // The engine's full-screen hot key, heard on the window thread: only
    // queued here, shown by the next game tick.
    static void OnFullscreenToggleHotKey(void* self);
    void ShowFullscreenToggle();
    void AddResolutionList();
    void UpdateResolutionEnabled();
    void SelectMode(uint32_t width, uint32_t height, uint32_t refreshRate);
    void Subscribe(bool on);

    std::vector<DisplayMode> m_modes;
    std::vector<uint32_t> m_aaLevels;
    // The anti-aliasing entry the page opened on: left there, it changes
    // nothing, also when the device offers no entry of the stored level.
    int32_t m_antialiasingShown = -1;
    std::atomic<uint8_t> m_hotKeyQueued{0};
    bool m_subscribed = false;
};

// The confirmation popup ("VideoConfirmMenu"): switches to the new display
// mode, counts 15 seconds down and goes back to the previous mode unless the
// user accepts. Outcomes of the switch arrive from the window thread and are
// taken under the popup's lock.
class KyOptionsVideoConfirmMenu : public KyOptionsMenuBase
{
public:
    static constexpr float kCountdown = 15.0f;

    KyOptionsVideoConfirmMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                              const KyOptionsServices& services);
    ~KyOptionsVideoConfirmMenu() override;

    void OnEnter(const char* previousState) override;
    void OnExit(const char* nextState) override;
    void Tick(float dt) override;
    bool OnBack(int32_t user) override;

    void Accept();
    void CancelChanges();
    // The engine's display-change notification (any thread).
    static void OnDisplayChangeResult(void* self, bool succeeded);
    float GetCountdown() const { return m_countdown; }
    const char* GetCountdownText() const;
    bool IsWaitingForOutcome() const { return m_waitingForOutcome; }
    bool IsClosingOnOutcome() const { return m_closeWhenOutcomeArrives; }

    KyMenuItemLabel* m_message = nullptr;
    KyMenuItemLabel* m_countdownLabel = nullptr;
    KyOptionsButtonMenuItem* m_accept = nullptr;
    KyOptionsButtonMenuItem* m_cancel = nullptr;

private:
    static void OnAcceptSelected(void* self, int32_t user);
    static void OnCancelSelected(void* self, int32_t user);
    void ShowCountdown();
    void Subscribe(bool on);

    float m_countdown = kCountdown;
    bool m_waitingForOutcome = false;
    bool m_closeWhenOutcomeArrives = false;
    KyCriticalSection m_outcomeLock;
    bool m_outcomeArrived = false;   // under m_outcomeLock
    bool m_outcomeSucceeded = true;  // under m_outcomeLock
    bool m_subscribed = false;
};

// The screen adjustment page ("AdjustScreenMenu"): shrinks and moves the
// picture inside the window, 16:9 kept, with the arrow keys, plus and minus,
// the wheel, the sticks and the pad's buttons. The margins go into the live
// preferences (and the renderer) at once; accept keeps them, back restores
// the margins the page was entered with.
class KyOptionsAdjustScreenMenu : public KyOptionsMenuBase
{
public:
    static constexpr const char* kClipName = "options.screenadjust";
    static constexpr float kZoomSpeed = 120.0f;
    static constexpr float kMoveSpeed = 50.0f;
    static constexpr float kStickMoveSpeed = 150.0f;
    static constexpr float kWheelZoom = 600.0f;
    static constexpr float kHelpCycle = 1.0f;

    struct Margins
    {
        float m_left = 0.0f;
        float m_top = 0.0f;
        float m_right = 0.0f;
        float m_bottom = 0.0f;
    };

    KyOptionsAdjustScreenMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                              const KyOptionsServices& services);

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool OnBack(int32_t user) override;

    // New margins from the current ones, a viewport of W x H and the tick's
    // deltas (pixels right, down, and of width).
    static Margins Adjust(const Margins& current, float viewportWidth, float viewportHeight, float dx, float dy,
                          float dz);
    const Margins& GetMargins() const { return m_current; }
    uint32_t GetMoveHelpKey() const { return m_moveHelpKey; }
    uint32_t GetZoomHelpPhase() const { return m_zoomHelpPhase; }
    KyMenuItemButtonHelp* GetMoveHelp() const { return m_moveHelp; }
    KyMenuItemButtonHelp* GetZoomHelp() const { return m_zoomHelp; }

private:
    void GatherInput(const KyGameUserBase* user, float dt, float& dx, float& dy, float& dz) const;
    void PlaceHelp();
    // The move and zoom helps show the keys (keyboard or mouse users) or the
    // pad's stick and shoulder buttons, whatever the actions' bindings.
    void ForceHelpGlyphs(const KyGameUserBase* user);

    KyMenuItemImage* m_image = nullptr;
    KyMenuItemButtonHelp* m_moveHelp = nullptr;
    KyMenuItemButtonHelp* m_zoomHelp = nullptr;
    KyMenuItemButtonHelp* m_acceptHelp = nullptr;
    Margins m_current;
    Margins m_atEntry;
    float m_helpTimer = 0.0f;
    uint32_t m_moveHelpKey = 38;
    uint32_t m_zoomHelpPhase = 107;
};
