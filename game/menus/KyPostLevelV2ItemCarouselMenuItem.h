#pragma once

#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItem.h"

class KyDisplayNodeRenderDelegate;
class KyFlashMovieClip;
class KyGameUserManagerBase;
class KyInventoryItem;
class KyPlayerSetupGridEntryMenuItem;
class KyScreenFontRenderDelegate;
struct KyGameUserProfile;
struct KyPerformanceRewardItem;

// The strip of three reward slots under a user's performance meter on the
// results screen: the previous level's reward, the present one (locked,
// revealed by an award animation, or complete) and the next one. It scrolls
// one level on with its "levelup" animation. The reward slots show their
// kind by frame label; an item reward (gun, hat, palette, boost) is drawn as
// its loot icon in the slot's "icon", in the player's palette.
class KyPostLevelV2ItemCarouselMenuItem : public KyMenuItem
{
public:
    // The frame of the award animations at which the reward is revealed.
    static constexpr uint16_t kRevealFrame = 21;

    explicit KyPostLevelV2ItemCarouselMenuItem(KyGameUserManagerBase* users);
    ~KyPostLevelV2ItemCarouselMenuItem() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void SetClip(const KyMovieClipRef& clip) { m_clip = clip; }
    void SetUserIndex(int32_t user) { m_user = user; }
    void SetLevel(int32_t level) { m_level = level; }
    int32_t GetLevel() const { return m_level; }
    // The strip at rest on the level; percent 100 or more shows it complete.
    bool SetStatic(int32_t level, float percent);
    bool StartLevelUpScroll(int32_t level);
    // The present reward's reveal; refused while an award or a scroll runs.
    bool StartAward(int32_t level);
    bool IsAwardAnimating() const { return m_awardAnimating; }
    bool IsScrolling() const { return m_scrolling; }
    KyGameUserProfile* GetUserProfile() const;

    // The slot label that shows a reward kind (-1: no reward).
    static const char* RewardLabel(int32_t kind);
    // The item a reward of kind 1-4 shows (gun and palette by name, hat by
    // number, boost by its stat); false for every other kind.
    static bool MakeRewardItem(const KyPerformanceRewardItem& reward, KyInventoryItem& out);
    // The icons of the previous (0), present (1) and next (2) reward.
    KyPlayerSetupGridEntryMenuItem* GetRewardIcon(int32_t slot) const;
    // The slot clip's "icon" the slot's icon is drawn into (null: none).
    KyFlashMovieClip* GetRewardIconTarget(int32_t slot) const;

    void Tick(float dt) override;
    void Destroy() override;

private:
    // The reward kind of a level and whether it is an unlock (-1: none).
    int32_t RewardKind(int32_t level, bool& isUnlock) const;
    void SetRewardSlot(KyMovieClipRef slot, int32_t rewardSlot, int32_t level);
    void PointIconAt(int32_t rewardSlot, KyMovieClipRef slot);
    void ShowPendingReward(KyMovieClipRef present, bool isUnlock);
    void ShowCompletedReward(KyMovieClipRef present, int32_t level);
    void SetCaption(KyMovieClipRef anchor, const char* key);
    KyMovieClipRef RunningAnimation() const;

    struct RewardIcon
    {
        KySmartPointer<KyPlayerSetupGridEntryMenuItem> icon;
        KyDisplayNodeRenderDelegate* delegate = nullptr;
        KyFlashMovieClip* target = nullptr;
    };

    KyGameUserManagerBase* m_users;
    KyMovieClipRef m_clip;
    RewardIcon m_icons[3];
    int32_t m_user = -1;
    KyScreenFontRenderDelegate* m_caption = nullptr;
    bool m_awardAnimating = false;
    bool m_scrolling = false;
    int32_t m_level = 0;
};
