#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/core/KyStringFixed.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/resource/storage/KyControlBindingTable.h"
#include "engine/resource/storage/KyGamePreferences.h"
#include "engine/ui/KyMenuBase.h"

class IKyGameFlow;
class IKyGamePreferencesHost;
class KyGameUserBase;
class KyGamePreferencesManager;
class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyMenuItemLabel;
class KyMenuItemMarquee;
class KyMenuItemViewGrid;
class KyMenuManager;
class KyOptionsButtonMenuItem;
class KyOptionsListMenuItem;
class KyOptionsSliderMenuItem;
class KyOptionsToggleButtonMenuItem;
struct KySystemPreferences;

// What every options page stands on: the services it reads the preference
// records through.
struct KyOptionsServices
{
    IKyGameFlow* m_flow = nullptr;
    KyMenuManager* m_menus = nullptr;
    // The game's view of its users for the preferences (the session manager).
    IKyGamePreferencesHost* m_users = nullptr;
    // Made from m_flow when not given.
    KyGamePreferencesManager* m_preferences = nullptr;
};

// The base of every options page: the "ui.options" backdrop with its title,
// the controlling user's name, a scrolling list of option rows, the back
// glyph and a tooltip box that shows "<label key>ToolTip" half a second after
// the focus settles. Pages write the live preferences (or the user's own
// record) as the user changes them; the page takes a snapshot of both records
// on entry and, when it is left with back, copies exactly the changed bytes
// into the controlling user's own record, stores it and saves it to
// "vykb_gup.xml". Runs in input mode 1 (the controlling user drives it).
class KyOptionsMenuBase : public KyMenuBase
{
public:
    static constexpr float kViewWidth = 1280.0f;
    static constexpr float kViewHeight = 720.0f;
    static constexpr float kListTop = 88.55f;
    static constexpr float kListX = -200.0f;
    static constexpr float kTooltipDelay = 0.5f;
    // The tooltip's text: its scale, and at most this many lines in its box.
    static constexpr float kTooltipScale = 0.8f;
    static constexpr int32_t kTooltipLines = 2;
    static constexpr const char* kPromptMenuName = "OptionsPromptMenu";

    KyOptionsMenuBase(KyGameUserManagerBase* users, IKyMenuSessionLink* link, const KyOptionsServices& services);
    ~KyOptionsMenuBase() override;

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    void OnSuspend(const char* coveringState) override;
    void OnResume(const char* uncoveredFrom) override;
    bool OnBack(int32_t user) override;
    bool OnStart(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnScroll(int32_t user, float amount) override;
    void SetUserInputEnabled(int32_t user, bool enabled) override;

    // Pages with a reset button put their defaults back here.
    virtual void ResetToDefaults() {}
    // Pops the page when it is active.
    virtual void Close();

    // --- for the pages ---
    KyOptionsToggleButtonMenuItem* AddToggle(const char* labelKey, const char* iconLabel);
    KyOptionsListMenuItem* AddList(const char* labelKey, const char* iconLabel);
    KyOptionsSliderMenuItem* AddSlider(const char* labelKey, const char* iconLabel, bool volumeStyle);
    KyOptionsButtonMenuItem* AddButton(const char* labelKey, const char* iconLabel);
    KyOptionsButtonMenuItem* AddResetToDefaultsButton(const char* iconLabel);
    // The title shows the key; null empties it.
    void SetTitle(const char* labelKey);
    void SetHeaderVisible(bool visible);
    void SetBackgroundFrame(int32_t pageKind);
    void UpdateScrollBounds();
    void CommitChanges();
    void RevertChanges();
    void SetSnapshotEnabled(bool enabled) { m_snapshotEnabled = enabled; }

    KyGamePreferences* GetGamePreferences() const;
    KySystemPreferences* GetSystemPreferences() const;
    KyGamePreferences* GetUserPreferences() const;
    KyGamePreferences* GetUserPreferencesOrDefault() const;
    const KyGamePreferences* GetPreferencesSnapshot() const { return m_liveSnapshot.get(); }
    KyGamePreferencesManager* GetPreferencesManager() const { return m_services.m_preferences; }
    const KyOptionsServices& GetServices() const { return m_services; }
    // The menu manager's controlling user (-1 without a manager).
    int32_t GetControllingUser() const;
    // The local slot of the active game user of that index (-1 when none or remote).
    int32_t GetLocalSlotOf(int32_t user) const;

    // Make the user's local slot the owner of a live field (its offset in
    // KyGamePreferences): byte rules, 32-bit rules, the subtitles rule.
    void ClaimPreference(int32_t user, uint32_t field);
    void ClaimPreferenceOfKind3(int32_t user, uint32_t field);
    void ClaimPreferenceOfKind4(int32_t user, uint32_t field);

    KyMenuItemViewGrid* GetList() const { return m_list; }
    KyMenuItemImage* GetTooltipBox() const { return m_tooltipBox; }
    KyMenuItemLabel* GetNameLabel() const { return m_nameLabel; }
    const char* GetTooltipText() const;
    bool IsScrollable() const { return m_scrollable; }
    float GetScrollTarget() const { return m_scrollTarget; }
    float GetScrollMinimum() const { return m_scrollMinimum; }
    float GetScrollMaximum() const { return m_scrollMaximum; }
    KyControlBindingTable& GetPendingBindings() { return m_pendingBindings; }
    static float GetScreenHeight();
    // The text with line feeds in place of spaces, so that each line is at
    // most `width` wide in font 0 at `scale` (a word wider than that keeps a
    // line of its own); at most `maxLines` lines, the last one takes the rest.
    static KyStringFixed<128> WrapText(const char* text, float width, float scale, int32_t maxLines);
    // Shows the text on the label in at most kTooltipLines lines at most
    // `width` wide: wrapped at kTooltipScale, or at the largest smaller scale
    // at which it fits (shrunk evenly when even the smallest does not); the
    // lines lie closer than the font's line height. The scale it took.
    static float FitTooltipText(KyMenuItemLabel* label, const char* text, float width);

protected:
    void UpdateHeader();
    // The controlling user's platform name in the header, when it changed.
    void UpdateHeaderName();
    void UpdateTooltip(float dt);
    void RegisterTooltip(KyMenuItem* widget, const char* labelKey);
    // Opens the reset question on "OptionsPromptMenu".
    static void ShowResetToDefaultsPrompt(void* self, int32_t user);
    static void OnResetPromptAnswer(void* self, int32_t answer);
    void StoreLoopFrame();
    void PlayLoopFromStoredFrame();
    void HideTooltip();
    KyOptionsButtonMenuItem* AddRow(KyOptionsButtonMenuItem* widget, const char* labelKey, const char* iconLabel);
    KyGameUserBase* GetControllingGameUser() const;

    KyOptionsServices m_services;
    KyMenuItemImage* m_background = nullptr;
    KyMenuItemViewGrid* m_list = nullptr;
    KyMenuItemMarquee* m_nameMarquee = nullptr;
    KyMenuItemLabel* m_nameLabel = nullptr;
    KyMenuItemButtonHelp* m_backHelp = nullptr;
    KyMenuItemLabel* m_title = nullptr;
    KyMenuItemImage* m_tooltipBox = nullptr;
    KyMenuItemMarquee* m_tooltipMarquee = nullptr;
    KyMenuItemLabel* m_tooltipLabel = nullptr;
    float m_tooltipTimer = 0.0f;
    bool m_snapshotEnabled = true;
    std::unique_ptr<KyGamePreferences> m_liveSnapshot;
    std::unique_ptr<KyGamePreferences> m_userSnapshot;
    std::map<const KyMenuItem*, const char*> m_tooltips;
    KyStringFixed<64> m_cachedName;
    float m_scrollMinimum = 0.0f;
    float m_scrollMaximum = 0.0f;
    float m_contentHeight = 0.0f;
    bool m_scrollable = false;
    float m_scrollTarget = 0.0f;
    KyMovieClipHandle m_topEdge;
    KyMovieClipHandle m_bottomEdge;
    bool m_mouseScrolling = false;
    bool m_mouseScrollingAllowed = true;
    KyControlBindingTable m_pendingBindings;

    // The backdrop's "loop" frame, carried from page to page.
    static uint16_t s_loopFrame;
};
