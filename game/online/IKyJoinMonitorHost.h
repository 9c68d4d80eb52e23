#pragma once

#include <cstdint>

class KyGameUserJoinMonitor;
class KyInputDevice;
class PlatformUser;
struct KyGameUserProfile;
struct KyInputEvent;

// One chooser or prompt item that a join state shows on its player panel (the
// save-slot, permadeath and difficulty choosers and the small prompt item).
// The state feeds it its user's menu pad and reads its result; Destroy takes
// it off the screen and frees it, after which the pointer is gone.
class IKyJoinItem
{
public:
    // Results of the save-slot chooser.
    static constexpr int32_t kSlotRunning = 1;
    static constexpr int32_t kSlotCanceled = 2;
    static constexpr int32_t kSlotSelected = 3;
    static constexpr int32_t kSlotUserChanged = 6;
    // Results of the permadeath, difficulty and sponsor choosers (0 while running).
    static constexpr int32_t kChoiceBack = 1;
    static constexpr int32_t kChoiceChosen = 2;

    virtual void Destroy() = 0;

    virtual void Back() = 0;
    virtual void Accept() = 0;
    // Direction 0 up, 1 down.
    virtual void Navigate(int32_t direction) = 0;
    virtual void Hold(float amount) = 0;
    virtual void Delete() = 0;
    virtual void Rename() = 0;
    virtual void SwitchUser() = 0;
    virtual void Scroll(float amount) = 0;
    // True when the point lies on the item.
    virtual bool HitTest(float x, float y) = 0;
    virtual bool PointerEvent(int32_t user, const KyInputEvent* event) = 0;
    virtual bool PointerInput(int32_t a, int32_t b) = 0;
    virtual bool PointerGesture(int32_t user, const KyInputEvent* event) = 0;

    virtual void SetPosition(float x, float y, float z) = 0;
    virtual void GetPosition(float& x, float& y, float& z) const = 0;

    virtual int32_t GetResult() const = 0;
    // Save-slot chooser: the chosen slot and whether it held no profile;
    // permadeath chooser: the permadeath choice; difficulty chooser: the difficulty;
    // sponsor chooser: the sponsor's active user index.
    virtual int32_t GetChoice() const = 0;
    virtual bool IsChoiceEmpty() const = 0;
    // Save-slot chooser: the item's state of save slot 0-7.
    virtual int32_t GetSlotState(int32_t slot) const = 0;
    virtual void Preselect(int32_t slot) = 0;
    // Another joining user now owns the save slot.
    virtual void OnSaveSlotTaken(int32_t slot) = 0;

protected:
    ~IKyJoinItem() = default;
};

// How a prompt menu ("PromptMenu", "ErrorPromptMenu") is set up and shown.
struct KyJoinPromptRequest
{
    const char* m_menuName = nullptr;
    const char* const* m_lines = nullptr;
    int32_t m_lineCount = 0;
    // The lines are localisation keys (false: already texts).
    bool m_localise = true;
    int32_t m_kind = 0;
    int32_t m_inputMode = 0;
    // The game user who may answer; -1 any.
    int32_t m_user = -1;
    // The device whose notifications the prompt listens to; null none.
    KyInputDevice* m_device = nullptr;
    // 1 pad glyphs, 3 mouse glyphs; 0 the prompt's own choice.
    int32_t m_glyphInputType = 0;
    int32_t m_layout[2] = {0, 0};
    // Called with declined 0 for accepted, non-zero for declined.
    void (*m_answer)(void* context, int32_t declined) = nullptr;
    void* m_context = nullptr;
};

// How the text input menu asks for a label.
struct KyJoinTextInputRequest
{
    int32_t m_user = -1;
    const char* m_defaultText = nullptr;
    const char* m_title = nullptr;
    const char* m_lines[2] = {nullptr, nullptr};
    int32_t m_maxLength = 0;
    void (*m_entered)(void* context, const char* text) = nullptr;
    void (*m_cancelled)(void* context) = nullptr;
    void* m_context = nullptr;
};

// What a join state passes to a new chooser or prompt item.
struct KyJoinItemRequest
{
    enum Kind : int32_t
    {
        kSaveSlotChooser = 0,
        kPermadeathChooser = 1,
        kDifficultyChooser = 2,
        kPromptItem = 3,
        // The list of playing users a guest picks a sponsor from; not made
        // when no playing user can sponsor.
        kSponsorChooser = 4,
    };
    Kind m_kind = kSaveSlotChooser;
    int32_t m_user = -1;
    // Save-slot chooser: the person choosing and the claims of the monitor.
    PlatformUser* m_platformUser = nullptr;
    KyInputDevice* m_device = nullptr;
    KyGameUserJoinMonitor* m_monitor = nullptr;
    bool m_allowSwitchUser = false;
    // Permadeath and difficulty choosers: the label shown (null none) and the
    // preselected value (the permadeath choice for both).
    const char* m_label = nullptr;
    int32_t m_value = -1;
    // Prompt item: layout options, lines (localisation keys) and the answer.
    float m_options[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool m_lastOption = true;
    const char* const* m_lines = nullptr;
    int32_t m_lineCount = 0;
    void (*m_answer)(void* context, int32_t declined) = nullptr;
    void* m_context = nullptr;
};

// What the game around the join monitor supplies: its prompt, text-input and
// notification menus, the chooser items, the error handler, the loading
// screen, localised texts, the player panel layout and the connected pads.
// Installed by the screen code that owns these; without a host the monitor
// shows no prompt or chooser and ends such flows in "Idle".
class IKyJoinMonitorHost
{
public:
    virtual ~IKyJoinMonitorHost() = default;

    // The localised text of a key; null when there is none.
    virtual const char* GetText(const char* key) = 0;
    virtual bool ShowPrompt(const KyJoinPromptRequest& request) = 0;
    virtual void SetPromptGlyphInputType(const char* menuName, int32_t inputType) = 0;
    // False when "TextInputMenu" is not registered.
    virtual bool ShowTextInput(const KyJoinTextInputRequest& request) = 0;
    virtual void RemoveTextInputListeners(void* context) = 0;
    // Null when the item cannot be made.
    virtual IKyJoinItem* CreateItem(const KyJoinItemRequest& request) = 0;
    // While set, the shared menu pad reports whichever device presses.
    virtual void SetSharedPadAnyDevice(bool on) = 0;

    // The game's error handler: a pending or shown error, and a new request.
    virtual bool HasError() = 0;
    virtual void RequestError(int32_t requestType, int32_t kind, const char* const* lines, int32_t lineCount) = 0;
    // False when there is no notification menu.
    virtual bool ShowNotification(int32_t kind, const char* title, const char* body) = 0;
    // False when the loading screen object does not exist.
    virtual bool HasLoadingScreen() = 0;
    virtual bool IsLoadingScreenShowing() = 0;

    virtual void GetPlayerSetupClipPosition(int32_t panel, float& x, float& y, float& z) = 0;
    virtual void GetScreenSize(float& width, float& height) = 0;
    virtual int32_t CountConnectedPads() = 0;
    virtual void PlayMenuSound(int32_t sound) = 0;
};

// The profile manager's and profile utilities' side of a join: save-slot
// preferences, the global user preferences, loading and saving a user's
// profile, and the few profile edits a join makes.
class IKyJoinProfiles
{
public:
    virtual ~IKyJoinProfiles() = default;

    // Completion: (context, preferences found, their new-profile flag, error, detail).
    using SaveSlotPreferencesLoaded = void (*)(void* context, bool found, bool newProfile, int32_t error,
                                               int32_t detail);
    // True when a load was queued.
    virtual bool RequestLoadSaveSlotPreferences(int32_t user, int32_t slot, SaveSlotPreferencesLoaded done,
                                                void* context) = 0;
    virtual bool RequestLoadGlobalUserPreferences(uint64_t id) = 0;
    virtual bool IsLoadInProgress() = 0;

    // The user's profile and preferences file names ("user%d.dat", "preferences%d.xml").
    virtual void SetUserFileNames(int32_t user, const char* profileName, const char* preferencesName) = 0;
    // Empty text when the user has none.
    virtual const char* GetUserProfileFileName(int32_t user) = 0;

    virtual void ClearLoadError(int32_t user) = 0;
    virtual bool RequestLoadProfile(int32_t user) = 0;
    // 0 done, positive busy, -1 failed, -7 to -2 error statuses.
    virtual int32_t GetLoadStatus(int32_t user) = 0;
    virtual int32_t GetSaveStatus(int32_t user) = 0;
    virtual void ResetLoadStatus(int32_t user) = 0;
    virtual bool RequestSaveProfile(int32_t user, int32_t flags) = 0;
    virtual bool RequestSaveSaveSlotPreferences(int32_t user) = 0;

    virtual void ClearUserProfile(int32_t user) = 0;
    virtual void SetupTradeshowUser(int32_t user) = 0;
    virtual void CopyTradeshowSettings(const KyGameUserProfile& from, KyGameUserProfile& to) = 0;
    virtual void UpgradeProfile(KyGameUserProfile& profile) = 0;
    virtual void ApplyDifficultyStartingHearts(KyGameUserProfile& profile) = 0;
};
