#include "game/menus/KyPostLevelV2ItemCarouselMenuItem.h"

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyTypeRecord.h"
#include "game/profile/KyGameUserProfileManager_local.h"

KY_DEFINE_TYPE_RECORD(KyPostLevelV2ItemCarouselMenuItem, KyMenuItem::GetStaticType())

namespace
{
constexpr uint32_t kCaptionColour = 0xFFA231FFu;
constexpr uint32_t kCaptionOutline = 0x262129FFu;
constexpr float kCaptionScale = 0.8957828f;
}  // namespace

KyPostLevelV2ItemCarouselMenuItem::KyPostLevelV2ItemCarouselMenuItem(KyGameUserManagerBase* users) : m_users(users)
{
    SetItemFlag(kItemFocusable, false);
    m_caption = new KyScreenFontRenderDelegate();
    m_caption->SetStyle(0, kCaptionColour, kCaptionScale, KyScreenFontRenderDelegate::kAlignCentre, kCaptionOutline,
                        0.3f);
}

KyPostLevelV2ItemCarouselMenuItem::~KyPostLevelV2ItemCarouselMenuItem()
{
    if (m_caption != nullptr)
        m_caption->SetTarget(nullptr);
    delete m_caption;
}

void KyPostLevelV2ItemCarouselMenuItem::Destroy()
{
    if (m_caption != nullptr)
        m_caption->SetTarget(nullptr);
    m_clip = KyMovieClipRef();
    KyMenuItem::Destroy();
}

KyGameUserProfile* KyPostLevelV2ItemCarouselMenuItem::GetUserProfile() const
{
    return m_user >= 0 && m_users != nullptr ? KyGameUserProfileUtils::GetProfile(m_users, m_user) : nullptr;
}

const char* KyPostLevelV2ItemCarouselMenuItem::RewardLabel(int32_t kind)
{
    if (kind >= 0 && kind <= 5)
        return "unlock";
    switch (kind)
    {
    case 7:
        return "mothershipcoins";
    case 8:
        return "lunchmoney";
    case 9:
    case 10:
        return "lootbox";
    default:
        return "noreward";
    }
}

int32_t KyPostLevelV2ItemCarouselMenuItem::RewardKind(int32_t level, bool& isUnlock) const
{
    isUnlock = false;
    KyGameUserProfileUtils::tRewardRecordMatch match;
    KyGameUserProfileUtils::FindRewardRecord(match, GetUserProfile(), level);
    if (match.reward == nullptr)
        return -1;
    isUnlock = match.reward->reward.unlock;
    return match.reward->reward.type;
}

void KyPostLevelV2ItemCarouselMenuItem::SetRewardSlot(KyMovieClipRef slot, int32_t level) const
{
    bool isUnlock = false;
    slot.GotoLabel(RewardLabel(RewardKind(level, isUnlock)), true);
}

void KyPostLevelV2ItemCarouselMenuItem::SetCaption(KyMovieClipRef anchor, const char* key)
{
    m_caption->SetText(key, true);
    m_caption->SetStyle(0, kCaptionColour, kCaptionScale, KyScreenFontRenderDelegate::kAlignCentre, kCaptionOutline,
                        0.3f);
    m_caption->SetTarget(anchor.GetClip());
}

void KyPostLevelV2ItemCarouselMenuItem::ShowPendingReward(KyMovieClipRef present, bool isUnlock)
{
    present.GotoLabel(isUnlock ? "unlock" : "reward", true);
    KyMovieClipRef animation = present.GetChild(isUnlock ? "unlockanim" : "rewardanim");
    animation.GotoLabel(isUnlock ? "locked" : "unrevealed", true);
    animation.GetChild("reward").GotoLabel("unrevealed", true);
    SetCaption(animation.GetChild(isUnlock ? "lockedtxt" : "rewardtxt"),
               isUnlock ? "ksiPostGameLocked" : "ksiPostGameReward");
}

void KyPostLevelV2ItemCarouselMenuItem::ShowCompletedReward(KyMovieClipRef present, int32_t level)
{
    bool isUnlock = false;
    const int32_t kind = RewardKind(level, isUnlock);
    const bool unlockLayout = kind >= 0 && isUnlock;
    present.GotoLabel(unlockLayout ? "unlock" : "reward", true);
    KyMovieClipRef animation = present.GetChild(unlockLayout ? "unlockanim" : "rewardanim");
    animation.GotoLabel(kind < 0 ? "unrevealed" : "complete", true);
    SetRewardSlot(animation.GetChild("reward"), level);
    SetCaption(animation.GetChild(unlockLayout ? "unlockedtxt" : "rewardtxt"),
               unlockLayout ? "ksiPostGameUnlocked" : "ksiPostGameReward");
}

bool KyPostLevelV2ItemCarouselMenuItem::SetStatic(int32_t level, float percent)
{
    if (!m_clip.IsValid())
        return false;
    m_clip.GotoLabel("static", true);
    m_scrolling = false;
    SetRewardSlot(m_clip.GetChild("previous_reward"), level - 1);
    KyMovieClipRef present = m_clip.GetChild("present_reward");
    if (percent < 100.0f)
    {
        bool isUnlock = false;
        const int32_t kind = RewardKind(level, isUnlock);
        // A level with no reward recorded yet shows the locked layout.
        ShowPendingReward(present, kind < 0 ? true : isUnlock);
    }
    else
        ShowCompletedReward(present, level);
    m_clip.GetChild("next_reward").GotoLabel("unrevealed", true);
    m_level = level;
    m_awardAnimating = false;
    return true;
}

bool KyPostLevelV2ItemCarouselMenuItem::StartLevelUpScroll(int32_t level)
{
    if (m_scrolling)
        return false;
    m_scrolling = true;
    m_clip.GotoAndPlayLabel("levelup");
    SetRewardSlot(m_clip.GetChild("previous_reward"), level - 1);
    SetRewardSlot(m_clip.GetChild("current_reward"), level);
    m_caption->SetTarget(nullptr);
    m_clip.GetChild("next_reward").GotoLabel("unrevealed", true);
    m_level = level;
    return true;
}

KyMovieClipRef KyPostLevelV2ItemCarouselMenuItem::RunningAnimation() const
{
    KyMovieClipRef present = m_clip.GetChild("present_reward");
    return present.GetChild(present.GetCurrentFrame() == 1 ? "unlockanim" : "rewardanim");
}

bool KyPostLevelV2ItemCarouselMenuItem::StartAward(int32_t level)
{
    if (m_awardAnimating || m_scrolling)
        return false;
    m_level = level;
    m_awardAnimating = true;
    KyMovieClipRef present = m_clip.GetChild("present_reward");
    const bool unlockLayout = present.GetCurrentFrame() == 1;
    KyMovieClipRef animation = RunningAnimation();
    animation.GotoAndPlayLabel(unlockLayout ? "unlock" : "reveal");
    animation.GetChild("reward").GotoLabel("unrevealed", true);
    SetCaption(animation.GetChild("lockedtxt"), "ksiPostGameLocked");
    return true;
}

void KyPostLevelV2ItemCarouselMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    if (m_awardAnimating)
    {
        KyMovieClipRef animation = RunningAnimation();
        const uint16_t frame = animation.GetCurrentFrame();
        if (!animation.IsValid() || frame >= animation.GetTotalFrames())
        {
            animation.Stop();
            m_awardAnimating = false;
        }
        if (frame == kRevealFrame)
        {
            const bool unlockLayout = m_clip.GetChild("present_reward").GetCurrentFrame() == 1;
            SetRewardSlot(animation.GetChild("reward"), m_level);
            SetCaption(animation.GetChild(unlockLayout ? "unlockedtxt" : "rewardtxt"),
                       unlockLayout ? "ksiPostGameUnlocked" : "ksiPostGameReward");
        }
    }
    if (m_scrolling)
    {
        m_clip.GetChild("new_next_reward").GotoLabel("unrevealed", true);
        if (m_clip.GetCurrentFrame() >= m_clip.GetTotalFrames())
        {
            m_clip.GotoLabel("static", true);
            SetStatic(m_level + 1, 0.0f);
        }
    }
}
