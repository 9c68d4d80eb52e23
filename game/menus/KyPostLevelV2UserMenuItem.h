#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItem.h"
#include "game/menus/KyPostLevelStyle.h"
#include "game/menus/KyPostLevelAwardTitles.h"
#include "game/menus/KyPostLevelV2ItemCarouselMenuItem.h"

class KyAchievementManager;
class KyDisplayNodeRenderDelegate;
class KyPlayerSetupDuvevMenuItem;
class KyGameUserManagerBase;
class KyGameUserProfile;
struct KyPaletteHandle;
class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyMenuItemMarqueeLabel;
class KyReadyButtonMenuItem;
class KyQuirksDataManager;
class KyScreenFontRenderDelegate;
class KyStateStack;
struct KyGameUserProfile;

// One user's panel in the results screen's second phase, on the slot's
// player card ("ui.playersetup" at "postgame"): the performance meter that
// fills level by level from the score before the mission to the score after
// it, the level digits, the reward strip, the currency count-in of lunch
// money and mothership coins, the award title with its three lines and the
// ready mark. Its six named states sequence the meter.
class KyPostLevelV2UserMenuItem : public KyMenuItem
{
public:
    using Query = KyPostLevelPanelCallbacks::Query;
    using UserAction = KyPostLevelPanelCallbacks::UserAction;
    // A level not yet complete never shows a full bar.
    static constexpr float kMaxIncompletePercent = 98.9899f;
    // Each meter segment takes 1 / kSegmentsPerSecond seconds.
    static constexpr float kSegmentsPerSecond = 1.8f;
    static constexpr float kCurrencySeconds = 0.3f;
    static constexpr uint32_t kLevelShownEvent = 64;

    // Where a score stands: its level, the score inside it and the level's step.
    struct LevelInfo
    {
        uint32_t level = 1;
        double scoreInLevel = 0.0;
        double levelStep = 0.0;
        float Percent() const;
    };
    static LevelInfo InfoForScore(double score);

    KyPostLevelV2UserMenuItem(KyGameUserManagerBase* users, KyAchievementManager* achievements,
                              const KyQuirksDataManager* quirks, KyMenuItemImage* card);
    ~KyPostLevelV2UserMenuItem() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void SetCallbacks(void* owner, Query waitingForExit, UserAction accept, UserAction toggle);
    void SetUser(int32_t user, bool dead, const KyQuirkCandidate& quirk);
    void SetShown(bool shown);
    uint8_t GetShownState() const { return m_shown; }
    void StartMeter();
    void AdvanceDisplayToEnd();
    bool IsDone() const;
    const char* GetStateName() const;
    int32_t GetShownUser() const { return m_shownUser; }
    uint32_t GetDisplayLevel() const { return m_currentDisplayLevel; }
    float GetDisplayPercent() const { return m_displayPercent; }
    void SetReadyMark(bool ready);
    uint32_t GetLevelEventCount() const { return m_levelEvents; }
    uint64_t GetShownLunchMoney() const { return m_shownLunch; }
    const char* GetQuirkLine(int32_t line) const;
    KyPostLevelV2ItemCarouselMenuItem* GetCarousel() const { return m_carousel.Get(); }
    // The "more stats" prompt, shown at the card's "statsprompt" while the
    // screen waits for the users.
    KyMenuItemButtonHelp* GetMoreStatsPrompt() const { return m_moreStatsPrompt.Get(); }
    bool IsMoreStatsPromptVisible() const;
    // The user's ready button on the card's "ready", captioned on
    // "continuetxt" and shown while the screen waits for the users.
    KyReadyButtonMenuItem* GetReadyButton() const { return m_readyButton; }
    // The user's name beside the card's "username".
    KyMenuItemMarqueeLabel* GetNameLabel() const { return m_nameLabel; }
    // A tap on the ready button accepts for the shown user.
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    // The user's alien on the card's "duvev" place, dressed in their gear and
    // lying dead when they died; null without the menus' templates.
    KyPlayerSetupDuvevMenuItem* GetPreview() const { return m_preview.Get(); }
    // An alien of the menus' templates as the results show one (null without
    // the templates), and the same dressed as a profile's user: dead or idle,
    // in the equipped hat, gun and palette.
    static KySmartPointer<KyPlayerSetupDuvevMenuItem> CreatePreview();
    static void DressPreview(KyPlayerSetupDuvevMenuItem& preview, const KyGameUserProfile* profile, bool dead);
    // The palette the profile's user wears (no palette key without one).
    static KyPaletteHandle EquippedPalette(const KyGameUserProfile* profile);

    // A title line: the format may hold one integer conversion (%d, %i or %u
    // with flags and width) and "%%"; any other conversion makes the line
    // print as written, so design text never steers the formatting.
    static void FormatQuirkLine(const char* format, int32_t value, char* out, uint32_t size);

    bool OnRPadUp(int32_t user) override;
    bool OnAcceptSelection(int32_t user) override;
    void Tick(float dt) override;
    void Destroy() override;

    // For the states.
    void SetMeterToInitialState();
    void SetMeterToFinalState();
    void TickAnimateMeterOut(float dt);
    void RestartBarForNewLevel();
    void StartLevelUpAnimation();
    bool TickLevelUpAnimation();
    bool PresentAward();
    bool IsAwardAnimating() const;
    void ClearPendingLevelUp() { m_pendingLevelUp = false; }
    void ChangeState(const char* name);
    bool m_isAnimatingMeter = false;
    bool m_awardPending = false;
    bool m_pendingLevelUp = false;
    uint32_t m_currentDisplayLevel = 1;

private:
    KyGameUserProfile* Profile() const;
    KyMovieClipRef Card() const;
    void BuildWidgets();
    void DestroyWidgets();
    void RefreshFromProfile();
    void CreatePreviewCharacter();
    void ShowPreviewEquipment();
    void ShowQuirk();
    void SetMeterPercent(float percent);
    void ShowLevelDigits(uint32_t level);
    void ReadScores(double& before, double& after) const;
    void TickCurrency(float dt);
    void QueueLevelEvent();

    KyGameUserManagerBase* m_users;
    KyAchievementManager* m_achievements;
    const KyQuirksDataManager* m_quirks;
    KyMenuItemImage* m_card;
    KyPostLevelPanelCallbacks m_callbacks;
    KySmartPointer<KyPostLevelV2ItemCarouselMenuItem> m_carousel;
    KySmartPointer<KyMenuItemButtonHelp> m_moreStatsPrompt;
    KyReadyButtonMenuItem* m_readyButton = nullptr;
    KyMenuItemMarqueeLabel* m_nameLabel = nullptr;
    KySmartPointer<KyPlayerSetupDuvevMenuItem> m_preview;
    KyDisplayNodeRenderDelegate* m_previewDelegate = nullptr;
    KyScreenFontRenderDelegate* m_xpRewardText = nullptr;
    KyScreenFontRenderDelegate* m_quirkNameText = nullptr;
    KyScreenFontRenderDelegate* m_quirkLines[3] = {};
    KyStateStack* m_stateMachine = nullptr;
    int32_t m_shownUser = -1;
    bool m_dead = false;
    KyQuirkCandidate m_quirk{0xFFFFFFFFu, 0};
    char m_quirkLineText[3][128] = {};
    std::vector<uint32_t> m_lunchMoneyAwards;
    std::vector<uint32_t> m_mothershipCoinAwards;
    float m_displayPercent = 0.0f;
    float m_meterTime = 0.0f;
    int32_t m_lunchMoneyAwardIndex = -1;
    int32_t m_mothershipCoinAwardIndex = -1;
    float m_lunchMoneyTimer = 0.0f;
    float m_mothershipCoinTimer = 0.0f;
    uint64_t m_shownLunch = 0;
    uint64_t m_shownCoins = 0;
    uint32_t m_levelEvents = 0;
    uint8_t m_shown = 255;
    bool m_ready = false;
    LevelInfo m_startLevel;
    LevelInfo m_endLevel;
};
