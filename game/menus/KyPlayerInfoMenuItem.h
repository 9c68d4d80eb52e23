#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItem.h"
#include "engine/ui/KyMenuItemListBoxItem.h"
#include "game/menus/setup/KyCurrencyCounter.h"

class KyDisplayNodeRenderDelegate;
class KyGameUserBase;
class KyLocalizationManager;
class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyMenuItemListBox;
class KyMenuItemMarqueeLabel;
class KyMenuManager;
class KyPlayerSetupDuvevMenuItem;
class KyPlayerSetupModifierSummaryMenuItem;
class KyProfileStatsMenuItem;
class KyReadyButtonMenuItem;
class KyScreenFontRenderDelegate;
class KyVxaPalette;
class KyVxaPaletteGroup;
class KyGameUserProfile;

// The information card a menu places beside each player: the user's name on
// the name tag with the difficulty category and permadeath choice, the
// current level, the two currency balances, the hearts, the equipped relic
// and the level modifiers, drawn on "ui.playersetup" in the player's palette.
// Mode 0 ("pause") is the pause menu's compact card; mode 1 ("nametag") the
// card of the map and lockbox screens; mode 2 ("staging") the staging lobby's
// tall card, which adds the challenge box (permadeath and difficulty, each a
// tap target), the padlock and ready button, and the alien wearing the
// user's gear. Every Setup rebuilds the children; the figures refresh every
// frame from the user's profile. Game thread only.
class KyPlayerInfoMenuItem : public KyMenuItem
{
public:
    static constexpr int32_t kModePause = 0;
    static constexpr int32_t kModeNameTag = 1;
    static constexpr int32_t kModeStaging = 2;
    // After un-readying the card stays locked this long.
    static constexpr float kUnreadyLockSeconds = 0.25f;
    static constexpr float kNameWidth = 124.0f;
    static constexpr float kNameHeight = 24.0f;
    static constexpr float kNameOffsetX = 62.0f;
    // The name's letters on the tag, drawn a little under the font's size so
    // that a capital's top and a tail's foot stand clear of the tag's edges.
    static constexpr float kNameScale = 0.85f;
    static constexpr uint32_t kWhite = 0xFFFFFFFFu;

    // {target, function(target, user index)}; called when either is set.
    struct Callback
    {
        void* target = nullptr;
        void (*function)(void* target, int32_t user) = nullptr;
        bool IsSet() const { return target != nullptr || function != nullptr; }
        void Call(int32_t user) const
        {
            if (function != nullptr)
                function(target, user);
        }
    };
    // Set by the owner (the staging lobby sets all six).
    Callback m_onShowStats;
    Callback m_onHideStats;
    Callback m_onChangeChallenge;
    Callback m_onInsurance;
    Callback m_onDifficulty;
    Callback m_onStatsListChanged;

    KyPlayerInfoMenuItem(KyGameUserManagerBase* users, KyLocalizationManager* localization, KyMenuManager* menus);
    ~KyPlayerInfoMenuItem() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void Destroy() override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool HitTestPointer(const Math::KyVector2& point) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnScroll(int32_t user, float amount) override;
    bool OnPointer(int32_t user, const KyMenuPointerState& pointer) override;

    // (Re)builds the card for the user in the mode; a negative index only
    // clears it. includeLeavingUsers also finds users that are leaving.
    void Setup(int32_t mode, int32_t userIndex, bool includeLeavingUsers);
    // Destroys every child the card built; the card is empty afterwards.
    void Clear();
    // The palette, figures and choices again from the user's profile (the
    // figures of no profile for a user without one).
    void RefreshFromUser(const KyGameUserBase* user);
    // The two balances from the user's profile, without counting.
    void SetCurrencyFromUser(const KyGameUserBase* user);
    // The balance becomes to at once; with endTime above 0 the counter shows
    // from until startTime, then counts to reach to at endTime.
    void AnimateCurrency(uint64_t from, uint64_t to, float endTime, float startTime);
    void StopCurrencyAnimation();
    int32_t GetUserIndex() const { return m_userIndex; }
    int32_t GetMode() const { return m_mode; }
    // Modes 0 and 1: the world position of "currency.coinanim" (true), else
    // (0, 0, 0) and false.
    bool GetCoinAnimPosition(float (&out)[3]) const;
    // The staging card's statistics list in place of the alien (without the
    // localisation, which names the rows, there is none); in the other modes
    // the name tag card's statistics panel (none in mode 0).
    void ShowStats() { SetStatsShown(true); }
    void HideStats() { SetStatsShown(false); }
    bool IsStatsShown() const;

    // --- the staging card ---
    // Mode 2: a change restarts the time since the change.
    void SetReadyState(int32_t state);
    // Mode 2 only: while the loading screen shows, while ready (1), and for
    // kUnreadyLockSeconds after a change to not ready (0).
    bool IsLocked() const;
    void SetStatsButtonsEnabled(bool enabled) { m_statsButtonsEnabled = enabled; }
    void SetReadyButtonHighlight(bool highlight) { m_readyHighlight = highlight; }
    // Mode 2: the world bounds of the ready button (invalid otherwise).
    void GetReadyButtonBounds(KyBounds2D& out) const;
    // The list's place in its scroll range, 0-1 (0 without a list).
    float GetStatsScrollFraction() const;
    void SetStatsScrollFraction(float fraction);
    KyMenuItemListBox* GetStatsList() const { return m_statsList; }
    // Mode 1: the lifetime statistics panel the owner shows and hides.
    KyProfileStatsMenuItem* GetProfileStats() const { return m_profileStats; }
    // Mode 2: the user's ready button on "ready" and "readytxt".
    KyReadyButtonMenuItem* GetReadyButton() const { return m_readyButton; }
    // The key that readies, left of the ready button (shown with it).
    KyMenuItemButtonHelp* GetReadyHelp() const { return m_readyHelp; }

    // An empty row between groups of statistics.
    class SeparatorMenuItem : public KyMenuItemListBoxItem
    {
    public:
        SeparatorMenuItem();
        bool IsScrollStop() const override { return false; }
    };

    // What the card shows (for its owners and tests).
    KyMenuItemImage* GetImage() const { return m_image; }
    KyPlayerSetupModifierSummaryMenuItem* GetModifierSummary() const { return m_modifierSummary; }
    KyMovieClipRef GetPanelClip() const;
    // The level and the coins as the card's digits show them (-1: no digit shows).
    int64_t GetShownLevel() const;
    int64_t GetShownCoins() const;
    const char* GetName() const;
    uint32_t GetPrimaryColor() const { return m_primaryColor; }
    uint64_t GetCurrency() const { return m_currency; }
    // The two figures the card's counter shows once it stands still (false
    // while it counts).
    bool GetShownFigures(uint64_t& coins, uint64_t& second) const;
    uint64_t GetSecondBalance() const { return m_secondBalance; }
    int32_t GetPermadeath() const { return m_permadeath; }
    int32_t GetDifficultyCategory() const { return m_difficultyCategory; }
    int32_t GetReadyState() const { return m_readyState; }
    KyMenuItemButtonHelp* GetChangeChallengeHelp() const { return m_changeChallengeHelp; }
    KyMenuItemButtonHelp* GetShowStatsHelp() const { return m_showStatsHelp; }
    KyPlayerSetupDuvevMenuItem* GetAlien() const { return m_alien; }
    const KyDisplayNodeRenderDelegate* GetAlienDelegate() const { return m_alienDelegate; }
    // Before the staging card draws (Render calls it): the alien's cut to the
    // picture's window, the list fitted to it, the alien's cached drawing dropped.
    void UpdateStagingScissor(KyRenderContext* context);
    const KyCurrencyCounter& GetCurrencyCounter() const { return m_currencyCounter; }
    // The text keys the staging card's two choice lines show this frame.
    const char* GetPermadeathKey() const { return m_permadeathKey; }
    const char* GetDifficultyKey() const { return m_difficultyKey; }

    // The group's "Primary Color" in the palette as 0xRRGGBBAA: white without
    // the group, the palette or the name; 0 for a colour index of 64 or more.
    static uint32_t PrimaryColorOf(const KyVxaPaletteGroup* group, const KyVxaPalette* palette);
    // The label of a mode's card layout ("pause" for an unknown mode).
    static const char* ModeLabel(int32_t mode);

private:
    const KyGameUserBase* FindUser() const;
    void Build(const char* name, const KyGameUserProfile* profile);
    void BuildStagingSection(const KyGameUserProfile* profile);
    void SetAlienPreview(const KyGameUserProfile* profile);
    void BuildStatsList(const KyGameUserProfile* profile);
    void SetStatsShown(bool show);
    void FitStatsListToWindow(const KyMovieClipRef& staging);
    static void OnStatsListScrolled(void* self);
    void UpdatePrimaryColor(const KyGameUserBase* user);
    void RefreshCounters(const KyGameUserProfile* profile);
    void PlaceLabels();
    void UpdatePanel(float dt);
    void UpdateStagingPanel();
    void UpdateReadyButton(float dt);
    void DetachTexts();
    void ReleaseStagingSection();
    void Subscribe(bool on);
    bool PointInChild(const char* path, const Math::KyVector2& point) const;
    static bool HelpContains(KyMenuItemButtonHelp* help, const Math::KyVector2& point);

    KyGameUserManagerBase* m_users;
    KyLocalizationManager* m_localization;
    KyMenuManager* m_menus;
    int32_t m_mode = kModePause;
    bool m_subscribed = false;
    bool m_includeLeavingUsers = false;
    int32_t m_userIndex = -1;
    uint64_t m_secondBalance = 0;
    uint64_t m_currency = 0;
    // The profile's two balances when the card last read them: a change
    // (a purchase, a coin given) is taken into the card's figures.
    uint64_t m_readCurrency = 0;
    uint64_t m_readSecond = 0;
    int32_t m_permadeath = 0;
    int32_t m_difficultyCategory = 1;
    uint32_t m_primaryColor = kWhite;
    uint32_t m_paletteGroup = 0;
    uint32_t m_palette = 0;
    KyMenuItemImage* m_image = nullptr;
    KyMenuItemMarqueeLabel* m_nameLabel = nullptr;
    // The name's offset down from its anchor (Build measures it in the font).
    float m_nameShiftY = 0.0f;
    KyPlayerSetupModifierSummaryMenuItem* m_modifierSummary = nullptr;
    KyProfileStatsMenuItem* m_profileStats = nullptr;
    KyCurrencyCounter m_currencyCounter;

    // The staging card.
    KyScreenFontRenderDelegate* m_challengeTitle = nullptr;
    KyScreenFontRenderDelegate* m_permadeathTitle = nullptr;
    KyScreenFontRenderDelegate* m_permadeathValue = nullptr;
    KyScreenFontRenderDelegate* m_difficultyTitle = nullptr;
    KyScreenFontRenderDelegate* m_difficultyValue = nullptr;
    KyScreenFontRenderDelegate* m_statsTitle = nullptr;
    KyMenuItemListBox* m_statsList = nullptr;
    KyReadyButtonMenuItem* m_readyButton = nullptr;
    KyMenuItemButtonHelp* m_readyHelp = nullptr;  // owned by the ready button
    KyMenuItemButtonHelp* m_changeChallengeHelp = nullptr;
    KyMenuItemButtonHelp* m_showStatsHelp = nullptr;
    KyMenuItemButtonHelp* m_hideStatsHelp = nullptr;
    KyDisplayNodeRenderDelegate* m_alienDelegate = nullptr;
    KyPlayerSetupDuvevMenuItem* m_alien = nullptr;
    const char* m_permadeathKey = "";
    const char* m_difficultyKey = "";
    int32_t m_readyState = 0;
    float m_sinceReadyChange = 1000.0f;
    bool m_statsButtonsEnabled = true;
    bool m_readyHighlight = false;
};
