/*
 * Shows the rewards around a user's level as a strip of movie clip slots, using one icon per slot
 * and a single caption that are pointed at whichever clips are in use. SetStatic,
 * StartLevelUpScroll and StartAward put the clips on their starting frames, and Tick then carries
 * a running scroll or award to its end. What a slot shows comes from the reward record found for a
 * level in the user's profile, so the clip and user index have to be set before any of these
 * calls. The scroll and award flags keep a new award from starting while either one runs.
 */
#include "game/menus/KyPostLevelV2ItemCarouselMenuItem.h"

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/ui/KyDisplayNodeRenderDelegate.h"
#include "game/data/KyPerformanceScoreDataManager.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/pickups/KyPlayerSetupGridEntryMenuItem.h"
#include "game/profile/KyGameUserProfileManager_local.h"
#include "game/profile/KyInventoryItem.h"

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
    // The icons are drawn only through their delegates, never as children.
    for (RewardIcon& slot : m_icons)
    {
        slot.icon = new KyPlayerSetupGridEntryMenuItem(KyPlayerSetupGridEntryMenuItem::kIconsLaidOut);
        slot.delegate = new KyDisplayNodeRenderDelegate();
        slot.delegate->SetDisplayNode(slot.icon.Get());
    }
}

// Destroy lets go of the clips and icons but leaves the delegates allocated, so this destructor is
// where they are freed. It clears their targets again because it can also run without a Destroy
// before it.
KyPostLevelV2ItemCarouselMenuItem::~KyPostLevelV2ItemCarouselMenuItem()
{
    if (m_caption != nullptr)
        m_caption->SetTarget(nullptr);
    delete m_caption;
    for (RewardIcon& slot : m_icons)
    {
        if (slot.delegate != nullptr)
        {
            slot.delegate->SetTarget(nullptr);
            slot.delegate->SetDisplayNode(nullptr);
        }
        delete slot.delegate;
        slot.delegate = nullptr;
    }
}

void KyPostLevelV2ItemCarouselMenuItem::Destroy()
{
    if (m_caption != nullptr)
        m_caption->SetTarget(nullptr);
    for (RewardIcon& slot : m_icons)
    {
        if (slot.delegate != nullptr)
        {
            // The delegate lets go of its clip and its icon before the icon is destroyed below, so
            // it is not left drawing a destroyed node.
            slot.delegate->SetTarget(nullptr);
            slot.delegate->SetDisplayNode(nullptr);
        }
        slot.target = nullptr;
        if (slot.icon.Get() != nullptr)
            slot.icon->Destroy();
        slot.icon = nullptr;
    }
    // With the clip reference empty, a later SetStatic returns false at its validity check.
    m_clip = KyMovieClipRef();
    KyMenuItem::Destroy();
}

bool KyPostLevelV2ItemCarouselMenuItem::MakeRewardItem(const KyPerformanceRewardItem& reward, KyInventoryItem& out)
{
    // The reset comes before the switch, so a kind that returns false leaves an empty item and not
    // the one from an earlier call.
    out.Reset();
    switch (reward.type)
    {
    case kPerformanceRewardGun:
        out.InitGun(KyInventoryItem::kGun, reward.id.CStr());
        // The reward's amount serves as the loot tier here, not as a quantity: an amount of 3
        // gives lootTier 3.
        if (KyGunItemData* gun = out.AsGun())
            gun->lootTier = reward.amount;
        return true;
    case kPerformanceRewardHat:
        out.InitHat(KyInventoryItem::kHat, reward.numberId);
        if (KyHatItemData* hat = out.AsHat())
            hat->lootTier = reward.amount;
        return true;
    case kPerformanceRewardPalette:
        // A palette goes through the gun initialiser because it too is identified by name; it gets
        // no loot tier.
        out.InitGun(KyInventoryItem::kPalette, reward.id.CStr());
        return true;
    case kPerformanceRewardBoost:
        out.InitKind(KyInventoryItem::kBoost);
        out.SetUniqueId(0);
        if (KyBoostItemData* boost = out.AsBoost())
        {
            boost->lootTier = reward.amount;
            // The boost is described by its first modifier alone, whose stat is the hash of the
            // reward's id.
            boost->modifiers[0].stat = reward.idHash;
        }
        return true;
    default:
        return false;
    }
}

KyPlayerSetupGridEntryMenuItem* KyPostLevelV2ItemCarouselMenuItem::GetRewardIcon(int32_t slot) const
{
    return slot >= 0 && slot < 3 ? m_icons[slot].icon.Get() : nullptr;
}

KyFlashMovieClip* KyPostLevelV2ItemCarouselMenuItem::GetRewardIconTarget(int32_t slot) const
{
    return slot >= 0 && slot < 3 ? m_icons[slot].target : nullptr;
}

void KyPostLevelV2ItemCarouselMenuItem::PointIconAt(int32_t rewardSlot, KyMovieClipRef slot)
{
    RewardIcon& icon = m_icons[rewardSlot];
    KyFlashMovieClip* target = slot.GetChild("icon").GetClip();
    // An unchanged target ends the call early, which lets Tick call this for all three slots on
    // each tick of a scroll.
    if (icon.delegate == nullptr || target == icon.target)
        return;
    icon.delegate->SetTarget(target);
    icon.target = target;
}

KyGameUserProfile* KyPostLevelV2ItemCarouselMenuItem::GetUserProfile() const
{
    return m_user >= 0 && m_users != nullptr ? KyGameUserProfileUtils::GetProfile(m_users, m_user) : nullptr;
}

const char* KyPostLevelV2ItemCarouselMenuItem::RewardLabel(int32_t kind)
{
    // Kinds 0 to 5 share one label, and what tells them apart is the icon drawn in the slot. Kind
    // 9 gives "lootbox", while 6 and -1 both fall through to "noreward".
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
    // Cleared first, so a caller can read isUnlock even when the result is -1.
    isUnlock = false;
    KyGameUserProfileUtils::tRewardRecordMatch match;
    KyGameUserProfileUtils::FindRewardRecord(match, GetUserProfile(), level);
    if (match.reward == nullptr)
        return -1;
    isUnlock = match.reward->reward.unlock;
    return match.reward->reward.type;
}

void KyPostLevelV2ItemCarouselMenuItem::SetRewardSlot(KyMovieClipRef slot, int32_t rewardSlot, int32_t level)
{
    KyGameUserProfileUtils::tRewardRecordMatch match;
    const KyGameUserProfile* profile = GetUserProfile();
    KyGameUserProfileUtils::FindRewardRecord(match, profile, level);
    const int32_t kind = match.reward != nullptr ? match.reward->reward.type : -1;
    // The label is set before the icon is pointed, because the frame a clip stands on decides
    // which children it has, and PointIconAt looks up "icon" among them.
    slot.GotoLabel(RewardLabel(kind), true);
    KyPlayerSetupGridEntryMenuItem* icon = m_icons[rewardSlot].icon.Get();
    // Coins, loot boxes and levels without a reward are shown by the frame label alone and stop
    // here.
    if (kind < kPerformanceRewardSlot || kind > kPerformanceRewardBoost || icon == nullptr)
        return;
    PointIconAt(rewardSlot, slot);
    KyInventoryItem item;
    if (kind == kPerformanceRewardSlot)
        icon->ClearToEmpty();
    else if (MakeRewardItem(match.reward->reward, item))
        icon->SetItem(&item);
    KyPaletteHandle palette;
    KyGameUserProfileUtils::GetEquippedPaletteHandle(palette, profile);
    icon->SetPreviewContext(palette.groupHash, palette.paletteHash);
    // A tick of zero seconds lets the icon take in its new item and palette without moving its
    // time on.
    icon->Tick(0.0f);
}

// There is one caption for the whole strip, so giving it a new anchor also takes it away from the
// old one.
void KyPostLevelV2ItemCarouselMenuItem::SetCaption(KyMovieClipRef anchor, const char* key)
{
    m_caption->SetText(key, true);
    m_caption->SetStyle(0, kCaptionColour, kCaptionScale, KyScreenFontRenderDelegate::kAlignCentre, kCaptionOutline,
                        0.3f);
    m_caption->SetTarget(anchor.GetClip());
}

void KyPostLevelV2ItemCarouselMenuItem::ShowPendingReward(KyMovieClipRef present, bool isUnlock)
{
    // The clips are set from the outside in: the frame of the present slot decides which animation
    // child exists, and that child's frame decides which reward and text clips do.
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
    // A level without a reward record uses the reward layout here and stays "unrevealed", whatever
    // isUnlock says.
    const bool unlockLayout = kind >= 0 && isUnlock;
    present.GotoLabel(unlockLayout ? "unlock" : "reward", true);
    KyMovieClipRef animation = present.GetChild(unlockLayout ? "unlockanim" : "rewardanim");
    animation.GotoLabel(kind < 0 ? "unrevealed" : "complete", true);
    SetRewardSlot(animation.GetChild("reward"), 1, level);
    SetCaption(animation.GetChild(unlockLayout ? "unlockedtxt" : "rewardtxt"),
               unlockLayout ? "ksiPostGameUnlocked" : "ksiPostGameReward");
}

// For level 5 at 40 percent, the previous slot shows the reward of level 4, the present slot shows
// level 5 as pending, and the next one stays unrevealed. Both running flags are cleared, so this
// also ends a scroll or an award.
bool KyPostLevelV2ItemCarouselMenuItem::SetStatic(int32_t level, float percent)
{
    if (!m_clip.IsValid())
        return false;
    m_clip.GotoLabel("static", true);
    m_scrolling = false;
    SetRewardSlot(m_clip.GetChild("previous_reward"), 0, level - 1);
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
    SetRewardSlot(m_clip.GetChild("previous_reward"), 0, level - 1);
    SetRewardSlot(m_clip.GetChild("current_reward"), 1, level);
    // The caption has no anchor during the scroll; SetStatic attaches it again at the end.
    m_caption->SetTarget(nullptr);
    m_clip.GetChild("next_reward").GotoLabel("unrevealed", true);
    m_level = level;
    return true;
}

KyMovieClipRef KyPostLevelV2ItemCarouselMenuItem::RunningAnimation() const
{
    KyMovieClipRef present = m_clip.GetChild("present_reward");
    // The layout is read back from the clip instead of being stored: frame 1 of the present slot
    // has to be its "unlock" frame.
    return present.GetChild(present.GetCurrentFrame() == 1 ? "unlockanim" : "rewardanim");
}

// The layout is taken from the frame the present slot already stands on, so SetStatic has to have
// prepared the strip. The reward itself stays hidden until Tick reaches kRevealFrame.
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
    for (RewardIcon& slot : m_icons)
        if (slot.icon.Get() != nullptr)
            slot.icon->Tick(dt);
    if (m_awardAnimating)
    {
        KyMovieClipRef animation = RunningAnimation();
        const uint16_t frame = animation.GetCurrentFrame();
        // An animation clip that is no longer valid also ends the award, since the flag would
        // otherwise stay set and block every later StartAward.
        if (!animation.IsValid() || frame >= animation.GetTotalFrames())
        {
            animation.Stop();
            m_awardAnimating = false;
        }
        if (frame == kRevealFrame)
        {
            const bool unlockLayout = m_clip.GetChild("present_reward").GetCurrentFrame() == 1;
            // StartAward left the slot "unrevealed"; from this frame on it shows the reward of
            // m_level and the matching caption.
            SetRewardSlot(animation.GetChild("reward"), 1, m_level);
            SetCaption(animation.GetChild(unlockLayout ? "unlockedtxt" : "rewardtxt"),
                       unlockLayout ? "ksiPostGameUnlocked" : "ksiPostGameReward");
        }
    }
    if (m_scrolling)
    {
        // The slot clips change as the "levelup" timeline plays, so their "icon" children are
        // looked up afresh on each tick.
        PointIconAt(0, m_clip.GetChild("previous_reward"));
        PointIconAt(1, m_clip.GetChild("current_reward"));
        PointIconAt(2, m_clip.GetChild("next_reward"));
        m_clip.GetChild("new_next_reward").GotoLabel("unrevealed", true);
        if (m_clip.GetCurrentFrame() >= m_clip.GetTotalFrames())
        {
            m_clip.GotoLabel("static", true);
            // The scroll ends one level further on, with an empty meter. A scroll started for
            // level 7 comes to rest on level 8, with the reward of level 7 in the previous slot.
            SetStatic(m_level + 1, 0.0f);
        }
    }
}
