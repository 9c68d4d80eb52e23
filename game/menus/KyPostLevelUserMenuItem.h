#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItem.h"
#include "game/menus/KyPostLevelV2UserMenuItem.h"
#include "game/online/KyInformPaletteMessage.h"

class KyAchievementManager;
class KyGameUserManagerBase;
class KyGameSessionManagerBase;
class KyMenuItemImage;
class KyMenuItemMarqueeLabel;
class KyPlayerSetupGridEntryMenuItem;
struct KyPerformanceRewardItem;
class KyStateStack;
struct KyGameUserProfile;

// One user's result panel on the first results screen: the player card
// ("ui.playersetup" at "postgame") with the performance bar that fills,
// level by level, from the score before the mission to the score after it
// once the screen reveals the panel. The card shows the user's name tag in
// the colour of the difficulty, the permadeath badge, the equipped relic, the
// hearts and, on its currency counter, the lunch money and mothership coins the user had
// before this mission's rewards, the user's name right of the card's name
// anchor and a padlock over the reward strip until the half-way reveal, the
// opened padlock beneath it and the unlock's lit item slot above the meter;
// the panel draws in the user's palette.
// Rewards granted for the levels gained
// are revealed in their order: an unlock when the bar crosses the half of
// the segment leading to its level, any other reward when that level is
// reached; a revealed reward's icon takes the first reward slot ("item00",
// "item01", ...) and the earlier ones move one slot on. A preview gun, when
// the screen names one, shows as an icon left of the card. Every level
// gained is told to the achievements (event 64).
class KyPostLevelUserMenuItem : public KyMenuItem
{
public:
    using LevelInfo = KyPostLevelV2UserMenuItem::LevelInfo;
    // A bar segment takes 1 / kSegmentsPerSecond seconds whatever its length.
    static constexpr float kSegmentsPerSecond = 1.8f;
    static constexpr float kRevealDelay = 0.25f;
    static constexpr float kNewLevelPause = 0.5f;
    static constexpr uint32_t kLevelEvent = 64;
    // The name label's size and its place right of the card's "username".
    static constexpr float kNameWidth = 124.0f;
    static constexpr float kNameHeight = 24.0f;
    static constexpr float kNameOffsetX = 62.0f;

    KyPostLevelUserMenuItem(KyGameUserManagerBase* users, KyGameSessionManagerBase* sessions,
                            KyAchievementManager* achievements);
    ~KyPostLevelUserMenuItem() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void SetUser(int32_t user);
    void SetPreviewGun(const char* gunName);
    void SetRevealed(bool revealed) { m_revealed = revealed; }
    int32_t GetLevel() const { return m_level; }
    int32_t GetShownUser() const { return m_shownUser; }
    float GetBarPercent() const { return m_barPercent; }
    int32_t GetRewardSlotCount() const { return m_rewardSlotCount; }
    int32_t GetRevealedRewardCount() const { return m_lastRevealedReward + 1; }
    const char* GetStateName() const;
    KyMenuItemImage* GetCard() const { return m_cardItem.Get(); }
    KyMenuItemMarqueeLabel* GetNameLabel() const { return m_nameLabel; }
    // The padlock over the reward strip, shown until the half-way reveal.
    KyMenuItemImage* GetLockIcon() const { return m_lockIcon.Get(); }
    // The unlock's item on the meter's "unlock" slot.
    KyPlayerSetupGridEntryMenuItem* GetUnlockEntry() const { return m_unlockEntry.Get(); }
    // The preview gun's icon (left of the card), null without a gun.
    KyPlayerSetupGridEntryMenuItem* GetPreviewGunEntry() const { return m_previewGunEntry.Get(); }
    // The reward icons in the order they were made (the newest reward first).
    int32_t GetRewardIconCount() const { return int32_t(m_rewardIcons.size()); }
    KyPlayerSetupGridEntryMenuItem* GetRewardIcon(int32_t index) const;
    // Where the preview gun's icon stands on the panel.
    static constexpr float kPreviewGunX = -140.0f;
    static constexpr float kPreviewGunY = -20.0f;
    static constexpr float kRewardIconScale = 0.5f;

    // For the panel's states.
    void ChangeState(const char* name);
    void BeginBarDisplay();
    void TickBar(float dt);
    void RevealUnlockReward();
    void RevealLevelReward();
    void StartNextLevel();
    bool IsRevealed() const { return m_revealed; }
    bool IsHalfwayReached() const { return m_halfwayReached; }
    bool IsLevelCompleted() const { return m_levelCompleted; }
    bool IsBarFilling() const { return m_barFilling; }

    void Tick(float dt) override;
    // The card in the user's equipped palette.
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void Destroy() override;
    const KyPaletteHandle& GetPalette() const { return m_palette; }
    // A currency less the rewards that brought it, never below 0.
    static uint64_t AmountBeforeRewards(uint64_t amount, const std::vector<uint32_t>& rewards);

private:
    KyGameUserProfile* Profile() const;
    KyMovieClipRef Card() const;
    void BuildWidgets();
    void DestroyWidgets();
    void SetBar(float percent);
    void ShowLevel(int32_t level);
    void ReadScores(double& before, double& after) const;
    void ShowCardCounters(uint64_t lunchMoney, uint64_t coins, uint32_t hearts, uint32_t heartCap);
    void RefreshLockAndName();
    void RevealNextReward();
    // A reward's icon: false for a reward that shows none (an item reward
    // that is no unlock). withTier gives the item its record's tier.
    static bool ShowRewardOn(KyPlayerSetupGridEntryMenuItem& icon, const KyPerformanceRewardItem& reward,
                             uint32_t tierId, bool withTier);
    void LayOutRewardIcons();
    void ShowProfileMarks(const KyGameUserProfile* profile);
    void DestroyRewardIcons();

    KyGameUserManagerBase* m_gameUserManager;
    KyAchievementManager* m_achievementManager;
    int32_t m_shownUser = -1;
    KySmartPointer<KyMenuItemImage> m_cardItem;
    KySmartPointer<KyPlayerSetupGridEntryMenuItem> m_unlockEntry;
    KySmartPointer<KyMenuItemImage> m_lockIcon;
    KyPaletteHandle m_palette;
    // A child of the panel: it goes with the panel.
    KyMenuItemMarqueeLabel* m_nameLabel = nullptr;
    KyStateStack* m_stateMachine = nullptr;
    struct RewardIcon
    {
        KySmartPointer<KyPlayerSetupGridEntryMenuItem> icon;
        bool currentRun = false;
    };
    std::vector<RewardIcon> m_rewardIcons;
    KySmartPointer<KyPlayerSetupGridEntryMenuItem> m_previewGunEntry;
    std::vector<uint32_t> m_lunchMoneyAwards;
    std::vector<uint32_t> m_mothershipCoinAwards;
    int32_t m_iconRotation = 0;
    int32_t m_rewardSlotCount = 0;
    int32_t m_level = 1;
    float m_barTime = 0.0f;
    float m_barPercent = 0.0f;
    int32_t m_revealedIconCount = 0;
    int32_t m_lastPreparedReward = -1;
    int32_t m_lastRevealedReward = -1;
    bool m_barFilling = false;
    bool m_halfwayReached = false;
    bool m_levelCompleted = false;
    bool m_revealed = false;
    bool m_unlockShown = false;
    KyStringFixed<64> m_previewGunName;
    LevelInfo m_startLevel;
    LevelInfo m_endLevel;
};
