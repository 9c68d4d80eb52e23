/*
 * Drives one user's card through a state machine: Tick updates the machine, the states call back
 * into the panel, and the panel answers through m_halfwayReached, m_levelCompleted and
 * m_barFilling. TickBar raises the first two, the reveal methods clear them, and StartNextLevel
 * sets the bar filling again, so the states go round once for a level gained. SetUser puts the
 * card back to what the user had before the rewards and makes the icons hidden; BeginBarDisplay
 * reads the start and end levels when the initial state is entered. The widgets must exist before
 * either runs, since both write to the card's clips.
 */
#include "game/menus/KyPostLevelUserMenuItem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderContext.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "game/components/KyStateStack_local.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyPostLevelDigits.h"
#include "game/menus/KyPostLevelV2ItemCarouselMenuItem.h"
#include "game/pickups/KyPlayerSetupGridEntryMenuItem.h"
#include "game/profile/KyGameUserProfileQueries.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"
#include "game/mission/hud/KyCounterClips.h"
#include "game/online/KyGameUser.h"
#include "game/online/PlatformUser.h"
#include "game/services/KyAchievementManager.h"

KY_DEFINE_TYPE_RECORD(KyPostLevelUserMenuItem, KyMenuItem::GetStaticType())

namespace
{
constexpr const char* kFirstPanelCardClip = "ui.playersetup";
constexpr const char* kFirstPanelCardLabel = "postgame";
constexpr const char* kFirstPanelLockClip = "ui.lockicon";
// SetUser compares reward.type with these two to collect the currency awards: 7 goes to the
// mothership coins, 8 to the lunch money.
constexpr int32_t kFirstPanelCoinReward = 7;
constexpr int32_t kFirstPanelLunchReward = 8;

// The panel's states: each calls its panel, which owns the bar and rewards.
class FirstPanelState : public KyBaseEmptyState
{
public:
    explicit FirstPanelState(KyPostLevelUserMenuItem* panel) : m_panel(panel) {}

protected:
    KyPostLevelUserMenuItem* m_panel;
};

// Takes the scores on entry, then waits. The countdown stands still until the screen reveals the
// panel, so the 0.25 seconds are counted from the reveal and not from the entry.
class FirstPanelInitialDisplayState : public FirstPanelState
{
public:
    using FirstPanelState::FirstPanelState;
    void OnEnter(const char*) override
    {
        m_panel->BeginBarDisplay();
        m_countdown = KyPostLevelUserMenuItem::kRevealDelay;
    }
    void Tick(float dt) override
    {
        if (!m_panel->IsRevealed())
            return;
        m_countdown -= dt;
        if (m_countdown <= 0.0f)
            m_panel->ChangeState("BarFillState");
    }

private:
    float m_countdown = 0.0f;
};

// The hub of the machine: it moves the bar first and then reads the flags that TickBar left. While
// the bar runs and no flag is up, the state stays.
class FirstPanelBarFillState : public FirstPanelState
{
public:
    using FirstPanelState::FirstPanelState;
    void Tick(float dt) override
    {
        m_panel->TickBar(dt);
        // The half-way flag comes before the level flag, which keeps the order of the rewards: the
        // unlock belongs to the half of a segment, the other reward to its end.
        if (m_panel->IsHalfwayReached())
            m_panel->ChangeState("AwardUnlockState");
        else if (m_panel->IsLevelCompleted())
            m_panel->ChangeState("ReachedNewLevelState");
        else if (!m_panel->IsBarFilling())
            m_panel->ChangeState("DoneState");
    }
};

// Holds the full bar for 0.5 seconds before the level's reward appears. The countdown is set on
// every entry, so each level gained gets its own pause.
class FirstPanelNewLevelReachedState : public FirstPanelState
{
public:
    using FirstPanelState::FirstPanelState;
    void OnEnter(const char*) override { m_countdown = KyPostLevelUserMenuItem::kNewLevelPause; }
    void Tick(float dt) override
    {
        if (m_countdown > 0.0f)
            m_countdown -= dt;
        if (m_countdown > 0.0f)
            return;
        m_panel->ChangeState("AwardItemState");
        m_countdown = 0.0f;
    }

private:
    float m_countdown = 0.0f;
};

// Does all its work on entry and has no Tick of its own.
class FirstPanelAwardUnlockState : public FirstPanelState
{
public:
    using FirstPanelState::FirstPanelState;
    void OnEnter(const char*) override
    {
        m_panel->RevealUnlockReward();
        // The bar may have ended in the tick that crossed the half, for example with a last
        // segment ending at 51 percent; then there is nothing left to fill and the machine goes to
        // its end.
        m_panel->ChangeState(m_panel->IsBarFilling() ? "BarFillState" : "DoneState");
    }
};

// Reveals the reward while the card still shows the old level and the full bar; the restart state
// that follows changes both.
class FirstPanelAwardItemState : public FirstPanelState
{
public:
    using FirstPanelState::FirstPanelState;
    void OnEnter(const char*) override
    {
        m_panel->RevealLevelReward();
        m_panel->ChangeState("RestartBarForNewLevelState");
    }
};

// StartNextLevel has to come before the change of state: BarFillState goes to DoneState when it
// finds the bar not filling.
class FirstPanelRestartBarState : public FirstPanelState
{
public:
    using FirstPanelState::FirstPanelState;
    void OnEnter(const char*) override
    {
        m_panel->StartNextLevel();
        m_panel->ChangeState("BarFillState");
    }
};
}  // namespace

KyPostLevelUserMenuItem::KyPostLevelUserMenuItem(KyGameUserManagerBase* users, KyGameSessionManagerBase*,
                                                 KyAchievementManager* achievements)
    : m_gameUserManager(users), m_achievementManager(achievements)
{
    // The names given here are the ones the states pass to ChangeState, so a renamed state must be
    // changed in both places. Each state but DoneState keeps a plain pointer to this panel.
    m_stateMachine = new KyStateStack();
    m_stateMachine->AddState("InitialDisplayState", new FirstPanelInitialDisplayState(this));
    m_stateMachine->AddState("BarFillState", new FirstPanelBarFillState(this));
    m_stateMachine->AddState("ReachedNewLevelState", new FirstPanelNewLevelReachedState(this));
    m_stateMachine->AddState("AwardUnlockState", new FirstPanelAwardUnlockState(this));
    m_stateMachine->AddState("AwardItemState", new FirstPanelAwardItemState(this));
    m_stateMachine->AddState("RestartBarForNewLevelState", new FirstPanelRestartBarState(this));
    m_stateMachine->AddState("DoneState", new KyBaseEmptyState());
    // The widgets come before the slot count and the first state: the count looks up children of
    // the card, and InitialDisplayState sets the bar and the level on it.
    BuildWidgets();
    // The reward slots are the card's "item00", "item01", ... up to the first missing one.
    char name[] = "item00";
    // The member is the loop counter itself, so the break leaves the number of slots found: with
    // "item00" to "item04" present and "item05" missing it is 5. The limit of 100 keeps the number
    // within the name's two digits.
    for (m_rewardSlotCount = 0; m_rewardSlotCount < 100; ++m_rewardSlotCount)
    {
        name[4] = char('0' + m_rewardSlotCount / 10);
        name[5] = char('0' + m_rewardSlotCount % 10);
        if (!Card().GetChild(name).IsValid())
            break;
    }
    m_stateMachine->ChangeState("InitialDisplayState");
}

KyPostLevelUserMenuItem::~KyPostLevelUserMenuItem()
{
    // The machine is shut down before it is deleted, while the panel its states point to still has
    // its members.
    if (m_stateMachine != nullptr)
        m_stateMachine->Shutdown();
    delete m_stateMachine;
}

// Gives an empty string, not null, when there is no machine or no state on top.
const char* KyPostLevelUserMenuItem::GetStateName() const
{
    const char* name = m_stateMachine != nullptr ? m_stateMachine->GetTopStateName() : nullptr;
    return name != nullptr ? name : "";
}

void KyPostLevelUserMenuItem::ChangeState(const char* name)
{
    if (m_stateMachine != nullptr)
        m_stateMachine->ChangeState(name);
}

// Built anew on each call, so it follows the card that m_cardItem holds now. Without a card or its
// clip the reference is a default one.
KyMovieClipRef KyPostLevelUserMenuItem::Card() const
{
    KyMovieClipObject* clip = m_cardItem.Get() != nullptr ? m_cardItem->GetClip() : nullptr;
    return clip != nullptr ? KyMovieClipRef(clip->GetClip(), clip) : KyMovieClipRef();
}

// Null without a manager or with a negative user, which is how the panel starts. Callers test the
// result each time and fall back to zeros or defaults.
KyGameUserProfile* KyPostLevelUserMenuItem::Profile() const
{
    return m_shownUser >= 0 && m_gameUserManager != nullptr
               ? KyGameUserProfileUtils::GetProfile(m_gameUserManager, m_shownUser)
               : nullptr;
}

// Clears the previous widgets first, so it can run again on a panel that has them. The card is put
// on its label before its children are looked up, and the counters, level and marks start from
// neutral values until SetUser fills them.
void KyPostLevelUserMenuItem::BuildWidgets()
{
    DestroyWidgets();
    m_cardItem = new KyMenuItemImage(kFirstPanelCardClip);
    if (KyMovieClipObject* clip = m_cardItem->GetClip())
        clip->GotoAndStopLabel(kFirstPanelCardLabel, true);
    SetBar(0.0f);
    // The meter's unlock slot rests on its first frame, empty and unmarked.
    KyMovieClipRef unlock = Card().FindByPath("xp.unlock");
    unlock.GotoFrame(1, true);
    unlock.GetChild("icon").GotoLabel("empty", true);
    for (const char* mark : {"fav", "equipped", "newloot", "trash", "sell"})
        unlock.GetChild(mark).SetVisible(false);
    ShowLevel(1);
    ShowCardCounters(0, 0, 0, 0);
    ShowProfileMarks(nullptr);
    AddChild(m_cardItem.Get(), 0);
    SetWidth(m_cardItem->GetWidth());
    SetHeight(m_cardItem->GetHeight());
    // The card stands at the panel's origin: a place on the meter is the
    // meter's place on the card plus the child's own.
    float meterX = 0.0f, meterY = 0.0f, x = 0.0f, y = 0.0f;
    Card().GetChild("xp").GetPosition(meterX, meterY);
    // The unlock's item, lit as if selected; the cursor never goes there.
    m_unlockEntry = new KyPlayerSetupGridEntryMenuItem(KyPlayerSetupGridEntryMenuItem::kIconsPlain);
    unlock.GetPosition(x, y);
    m_unlockEntry->SetPosition(meterX + x, meterY + y);
    AddChild(m_unlockEntry.Get(), 0);
    m_unlockEntry->SetItemFlag(kItemFocused, true);
    m_unlockEntry->SetItemFlag(kItemFocusable, false);
    m_unlockEntry->SetNew(false);
    m_unlockShown = false;
    // The padlock stands where the meter's "lockicon" is, over the opened one.
    m_lockIcon = new KyMenuItemImage(kFirstPanelLockClip);
    Card().FindByPath("xp.lockicon").GetPosition(x, y);
    m_lockIcon->SetPosition(meterX + x, meterY + y);
    AddChild(m_lockIcon.Get(), 0);
    // DestroyWidgets leaves the label alone, so it is made once and a rebuild keeps it; without
    // this test a second label would join the first. The place given here holds until
    // RefreshLockAndName moves it.
    if (m_nameLabel == nullptr)
    {
        m_nameLabel = new KyMenuItemMarqueeLabel(kNameWidth, kNameHeight, 1);
        m_nameLabel->SetPosition(0.0f, 200.0f);
        m_nameLabel->SetVisible(false);
        AddChild(m_nameLabel, 0);
    }
}

// The padlock until the half-way reveal (the opened one and the unlock's
// glow beneath it), and the user's name right of the card's name anchor,
// every frame.
void KyPostLevelUserMenuItem::RefreshLockAndName()
{
    // Set ahead of the early return below, so the padlock follows the reveal even without a user
    // manager or a name label.
    if (m_lockIcon.Get() != nullptr)
        m_lockIcon->SetVisible(!m_unlockShown);
    if (m_gameUserManager == nullptr || m_nameLabel == nullptr)
        return;
    KyMovieClipRef meter = Card().GetChild("xp");
    KyMovieClipRef glow = meter.GetChild("accessanim");
    glow.SetVisible(true);
    // The meter's frame changes stop its nested clips: the glow plays on.
    if (!glow.IsPlaying())
        glow.Play();
    meter.GetChild("lockopened").SetVisible(true);
    meter.GetChild("lockicon").SetVisible(false);
    // No shown user, a user of another class or one without a platform user all end in an empty
    // name; the label itself is still placed and shown.
    const auto* user = m_shownUser >= 0
                           ? dynamic_cast<const KyGameUser*>(m_gameUserManager->GetActiveGameUser(m_shownUser))
                           : nullptr;
    const PlatformUser* platform = user != nullptr ? user->GetPlatformUser() : nullptr;
    m_nameLabel->SetText(platform != nullptr ? platform->GetDisplayName() : "");
    float x = 0.0f, y = 0.0f;
    Card().GetChild("username").GetPosition(x, y);
    m_nameLabel->SetPosition(x + kNameOffsetX, y);
    m_nameLabel->SetVisible(true);
}

// Each pointer is cleared after its widget's Destroy, so a second call finds nothing to do.
// BuildWidgets and Destroy both rely on this.
void KyPostLevelUserMenuItem::DestroyWidgets()
{
    DestroyRewardIcons();
    if (m_previewGunEntry.Get() != nullptr)
        m_previewGunEntry->Destroy();
    m_previewGunEntry = nullptr;
    if (m_unlockEntry.Get() != nullptr)
        m_unlockEntry->Destroy();
    m_unlockEntry = nullptr;
    if (m_lockIcon.Get() != nullptr)
        m_lockIcon->Destroy();
    m_lockIcon = nullptr;
    if (m_cardItem.Get() != nullptr)
        m_cardItem->Destroy();
    m_cardItem = nullptr;
}

void KyPostLevelUserMenuItem::SetBar(float percent)
{
    m_barPercent = percent;
    // Frame 100 is the empty bar, frame 1 the full one.
    const int32_t frame = int32_t(std::ceil(100.0f - std::clamp(percent, 0.0f, 100.0f)));
    Card().GetChild("xp").GotoFrame(uint16_t(std::max(frame, 1)), true);
}

// The level stands in two places, on the meter and on the card, and both must change together. A
// negative level becomes 0 before the cast, which would otherwise turn it into a huge number.
void KyPostLevelUserMenuItem::ShowLevel(int32_t level)
{
    const uint64_t shown = uint64_t(std::max(level, 0));
    KyPostLevelDigits::Show(Card().FindByPath("xp.currentlevel.centercurrentlevel"), shown);
    KyPostLevelDigits::Show(Card().GetChild("currentlevel"), shown);
}

// The rewards are summed in 64 bits, so many large 32-bit amounts don't wrap. Comparing before
// subtracting keeps the unsigned result from wrapping too: 500 with rewards of 100 and 50 gives
// 350, while 120 with the same rewards gives 0.
uint64_t KyPostLevelUserMenuItem::AmountBeforeRewards(uint64_t amount, const std::vector<uint32_t>& rewards)
{
    uint64_t granted = 0;
    for (uint32_t reward : rewards)
        granted += reward;
    return amount > granted ? amount - granted : 0;
}

void KyPostLevelUserMenuItem::ShowCardCounters(uint64_t lunchMoney, uint64_t coins, uint32_t hearts, uint32_t heartCap)
{
    KyCounterClips::SetCounterDigits(Card().GetChild("currency"), lunchMoney, coins, true);
    KyCounterClips::SetLivesCounter(Card(), hearts, heartCap);
}

// The lifetime score already contains the pending one, so the score before the mission is the
// difference: 1200 with 300 pending gives 900 before and 1200 after. Without a profile both are 0.
void KyPostLevelUserMenuItem::ReadScores(double& before, double& after) const
{
    before = after = 0.0;
    if (const KyGameUserProfile* profile = Profile())
    {
        after = profile->m_lifetimeScore;
        before = std::max(0.0, profile->m_lifetimeScore - profile->m_pendingScore);
    }
}

// Drops everything that belonged to the previous user before reading the new profile, so a user
// without one gets no old icons, awards or palette. The bar's start and end levels are not taken
// here but in BeginBarDisplay.
void KyPostLevelUserMenuItem::SetUser(int32_t user)
{
    m_shownUser = user;
    if (m_cardItem.Get() != nullptr)
        m_cardItem->SetVisible(true);
    DestroyRewardIcons();
    m_lunchMoneyAwards.clear();
    m_mothershipCoinAwards.clear();
    m_iconRotation = 0;
    m_revealedIconCount = 0;
    m_lastRevealedReward = -1;
    m_lastPreparedReward = -1;
    m_palette = KyPaletteHandle();
    if (const KyGameUserProfile* profile = Profile())
    {
        const auto& rewards = profile->GetGrantedRewards();
        // No more icons are made than the card has slots. Rewards past them wait in the profile,
        // and m_lastPreparedReward marks the last one considered here: with 5 slots and 7 rewards
        // it is 4, and RevealNextReward goes on from 5.
        const int32_t n = std::min(int32_t(rewards.size()), m_rewardSlotCount);
        m_lastPreparedReward = n - 1;
        // The icons of the first rewards, newest first; an item reward that
        // is no unlock shows none.
        for (int32_t r = n - 1; r >= 0; --r)
        {
            const auto& granted = rewards[size_t(r)];
            KySmartPointer<KyPlayerSetupGridEntryMenuItem> icon =
                new KyPlayerSetupGridEntryMenuItem(KyPlayerSetupGridEntryMenuItem::kIconsPlain);
            if (!ShowRewardOn(*icon, granted.reward, granted.tierId, true))
            {
                icon->Destroy();
                continue;
            }
            icon->SetScale(kRewardIconScale, kRewardIconScale);
            icon->SetVisible(false);
            AddChild(icon.Get(), 0);
            m_rewardIcons.push_back({icon, granted.currentRun != 0});
        }
        // This loop runs over every granted reward and not just the first n: money counts even
        // when its reward got no icon.
        for (const auto& granted : rewards)
            if (granted.reward.type == kFirstPanelLunchReward)
                m_lunchMoneyAwards.push_back(granted.reward.amount);
            else if (granted.reward.type == kFirstPanelCoinReward)
                m_mothershipCoinAwards.push_back(granted.reward.amount);
        // No icon is revealed yet, so this places none, and the new icons stay hidden until
        // RevealNextReward.
        LayOutRewardIcons();
        KyGameUserProfileUtils::GetEquippedPaletteHandle(m_palette, profile);
        int32_t hearts = 0, heartCap = 0;
        KyGameUserProfileUtils::GetHeartItemsAndCap(*profile, hearts, heartCap);
        // What the user had before this mission's rewards (a currency spent
        // below its rewards shows 0).
        ShowCardCounters(AmountBeforeRewards(profile->m_currency, m_lunchMoneyAwards),
                         AmountBeforeRewards(profile->m_mothershipCoins, m_mothershipCoinAwards),
                         uint32_t(std::max(hearts, 0)), uint32_t(std::max(heartCap, 0)));
    }
    ShowProfileMarks(Profile());
    // The bar and level show the score before the mission, the point from which the filling
    // starts. A level without a step would divide by zero, so it shows an empty bar.
    double before = 0.0, after = 0.0;
    ReadScores(before, after);
    const LevelInfo info = KyPostLevelV2UserMenuItem::InfoForScore(before);
    SetBar(info.levelStep > 0.0 ? float(info.scoreInLevel / info.levelStep * 100.0) : 0.0f);
    ShowLevel(int32_t(info.level));
}

// Replaces the previous icon whatever the new name is; a null or empty name just removes it.
void KyPostLevelUserMenuItem::SetPreviewGun(const char* gunName)
{
    m_previewGunName = gunName != nullptr ? gunName : "";
    if (m_previewGunEntry.Get() != nullptr)
        m_previewGunEntry->Destroy();
    m_previewGunEntry = nullptr;
    if (m_previewGunName.IsEmpty())
        return;
    // The gun shown as it is, without a tier.
    m_previewGunEntry = new KyPlayerSetupGridEntryMenuItem(KyPlayerSetupGridEntryMenuItem::kIconsPlain);
    m_previewGunEntry->SetPosition(kPreviewGunX, kPreviewGunY);
    m_previewGunEntry->SetItemFlag(kItemFocusable, false);
    m_previewGunEntry->SetNew(false);
    KyInventoryItem gun;
    gun.InitGun(KyInventoryItem::kGun, m_previewGunName.CStr());
    m_previewGunEntry->SetItem(&gun);
    AddChild(m_previewGunEntry.Get(), 0);
}

// The index follows the order of creation and ignores m_iconRotation: once the ring has turned,
// index 0 is no longer the icon on the first slot. Null outside the range.
KyPlayerSetupGridEntryMenuItem* KyPostLevelUserMenuItem::GetRewardIcon(int32_t index) const
{
    return index >= 0 && index < int32_t(m_rewardIcons.size()) ? m_rewardIcons[size_t(index)].icon.Get() : nullptr;
}

// The name tag in the colour of the difficulty, the permadeath badge and the
// equipped relic; a new profile's defaults without one.
void KyPostLevelUserMenuItem::ShowProfileMarks(const KyGameUserProfile* profile)
{
    KyGameUserProfileUtils::CardFigures figures;
    const bool known = profile != nullptr && KyGameUserProfileUtils::GetCardFigures(profile, figures);
    KyGameMenuUtils::SetNameTag(Card(), known ? figures.difficulty : 1);
    KyGameMenuUtils::SetPermadeathBadge(Card(), known ? figures.permadeath : -1);
    KyGameMenuUtils::SetItemIcon(Card().GetChild("mutate"), known ? figures.relicId : 0, false, false);
}

bool KyPostLevelUserMenuItem::ShowRewardOn(KyPlayerSetupGridEntryMenuItem& icon, const KyPerformanceRewardItem& reward,
                                           uint32_t tierId, bool withTier)
{
    icon.SetNew(false);
    const bool item = reward.type >= kPerformanceRewardGun && reward.type <= kPerformanceRewardRelic;
    if (reward.type == kPerformanceRewardSlot || !item || !reward.unlock)
    {
        // A slot shows its own picture, anything else the loot picture.
        if (item && withTier)
            return false;
        icon.SetItem(nullptr);
        icon.SetIconLabel(reward.type == kPerformanceRewardSlot ? reward.id.CStr() : "loot");
        return true;
    }
    KyInventoryItem shown;
    // A relic is set up from the hash of its id; the other items are made by the carousel's own
    // helper, so both screens build them alike.
    if (reward.type == kPerformanceRewardRelic)
        shown.InitRelic(KyInventoryItem::kRelic, reward.idHash);
    else
        KyPostLevelV2ItemCarouselMenuItem::MakeRewardItem(reward, shown);
    // Guns, hats and boosts carry the tier in their own data, so it is written to whichever of
    // them the item is. Without withTier the field gets 0xFFFFFFFF in place of the recorded tier.
    const uint32_t tier = withTier ? tierId : 0xFFFFFFFFu;
    if (KyGunItemData* gun = shown.AsGun())
        gun->lootTier = tier;
    else if (KyHatItemData* hat = shown.AsHat())
        hat->lootTier = tier;
    else if (KyBoostItemData* boost = shown.AsBoost())
        boost->lootTier = tier;
    icon.SetItem(&shown);
    return true;
}

// The revealed icons, newest first, each on the next reward slot; an icon of
// an earlier run is hidden and takes no slot.
void KyPostLevelUserMenuItem::LayOutRewardIcons()
{
    const int32_t count = int32_t(m_rewardIcons.size());
    int32_t slot = 0;
    // The revealed icons are the last m_revealedIconCount places of the ring, as the vector runs
    // from newest to oldest. With 5 icons, 2 revealed and no rotation, a is 3 and 4: the second
    // reward takes slot 0 and the first slot 1. An empty ring never enters the loop, so the modulo
    // has no zero divisor.
    for (int32_t a = count - m_revealedIconCount; a < count; ++a)
    {
        RewardIcon& entry = m_rewardIcons[size_t((a + m_iconRotation) % count)];
        if (!entry.currentRun)
        {
            entry.icon->SetVisible(false);
            continue;
        }
        char name[] = "item00";
        name[4] = char('0' + (slot / 10) % 10);
        name[5] = char('0' + slot % 10);
        // The card stands at the panel's origin: a slot's place on the card
        // is its place on the panel; slots beyond the card's stay at the origin.
        float x = 0.0f, y = 0.0f;
        if (slot < m_rewardSlotCount)
            Card().GetChild(name).GetPosition(x, y);
        entry.icon->SetPosition(x, y);
        entry.icon->SetVisible(true);
        ++slot;
    }
}

void KyPostLevelUserMenuItem::DestroyRewardIcons()
{
    for (RewardIcon& entry : m_rewardIcons)
        if (entry.icon.Get() != nullptr)
            entry.icon->Destroy();
    m_rewardIcons.clear();
}

// Takes the scores at this moment; TickBar works from these two levels and does not look at the
// profile again. A new user's scores therefore reach the bar only when InitialDisplayState is
// entered after SetUser.
void KyPostLevelUserMenuItem::BeginBarDisplay()
{
    double before = 0.0, after = 0.0;
    ReadScores(before, after);
    m_startLevel = KyPostLevelV2UserMenuItem::InfoForScore(before);
    m_endLevel = KyPostLevelV2UserMenuItem::InfoForScore(after);
    SetBar(m_startLevel.levelStep > 0.0 ? float(m_startLevel.scoreInLevel / m_startLevel.levelStep * 100.0) : 0.0f);
    m_level = int32_t(m_startLevel.level);
    ShowLevel(m_level);
    m_barTime = 0.0f;
    m_barFilling = true;
}

void KyPostLevelUserMenuItem::TickBar(float dt)
{
    if (!m_barFilling)
        return;
    const auto percent = [](const LevelInfo& info) {
        return info.levelStep > 0.0 ? float(info.scoreInLevel / info.levelStep * 100.0) : 0.0f;
    };
    // A segment runs from 0 to 100 unless it is the first or the last. Going from level 3 at 40
    // percent to level 5 at 30 percent gives 40 to 100, then 0 to 100, then 0 to 30; within one
    // level both ends come from the scores.
    float from = 0.0f, to = 100.0f;
    if (m_startLevel.level == m_endLevel.level)
    {
        from = percent(m_startLevel);
        to = percent(m_endLevel);
    }
    else if (uint32_t(m_level) == m_endLevel.level)
        to = percent(m_endLevel);
    else if (uint32_t(m_level) == m_startLevel.level)
        from = percent(m_startLevel);
    // The position is worked out from the time in the segment, not added up, so each segment lasts
    // about 0.56 seconds. From 40 to 100, a first tick of 0.1 seconds gives 0.1 * 1.8 * 60 + 40 =
    // 50.8, which crosses the half. A segment that starts at 50 or above never raises the half-way
    // flag.
    const float before = m_barTime * kSegmentsPerSecond * (to - from) + from;
    m_barTime += dt;
    const float now = m_barTime * kSegmentsPerSecond * (to - from) + from;
    if (before < 50.0f && now >= 50.0f)
        m_halfwayReached = true;
    // The bar is set to the exact end, not to a value past it. Only an end at 100 counts as a
    // level gained; the last segment normally stops short of it and leads to DoneState.
    if (now >= to)
    {
        SetBar(to);
        m_barFilling = false;
        m_levelCompleted = to >= 100.0f;
    }
    else
        SetBar(now);
}

// Works in two phases: first it uncovers the icons SetUser made, one per call, then it reuses
// them. With 5 icons all shown, the sixth reward turns the rotation from 0 to 4 and takes the icon
// of the first reward, which moves to slot 0 while the others go one slot on.
void KyPostLevelUserMenuItem::RevealNextReward()
{
    const int32_t icons = int32_t(m_rewardIcons.size());
    if (m_revealedIconCount < icons)
        ++m_revealedIconCount;
    else if (icons > 0)
    {
        // The ring turns: the newest reward takes the icon that showed the oldest.
        m_iconRotation = m_iconRotation > 0 ? m_iconRotation - 1 : icons - 1;
        ++m_lastPreparedReward;
        const KyGameUserProfile* profile = Profile();
        if (profile != nullptr && m_lastPreparedReward < int32_t(profile->GetGrantedRewards().size()))
        {
            const auto& granted = profile->GetGrantedRewards()[size_t(m_lastPreparedReward)];
            RewardIcon& entry = m_rewardIcons[size_t(m_iconRotation)];
            if (!ShowRewardOn(*entry.icon, granted.reward, granted.tierId, false))
            {
                entry.icon->SetItem(nullptr);
                entry.icon->SetIconLabel("loot");
            }
            entry.currentRun = granted.currentRun != 0;
        }
    }
    // A ring without icons (no reward had a picture) reveals nothing.
    if (icons > 0)
        LayOutRewardIcons();
    // Counts even when the ring is empty, since the reveal methods use this index to find the next
    // reward; left standing, it would hold back all later ones.
    ++m_lastRevealedReward;
}

// Rewards are taken strictly in their order: if the next one is no unlock, it stays for
// RevealLevelReward. The index starts at -1, so the first one looked at is 0. The padlock opens in
// either case.
void KyPostLevelUserMenuItem::RevealUnlockReward()
{
    const KyGameUserProfile* profile = Profile();
    const size_t next = size_t(m_lastRevealedReward + 1);
    if (profile != nullptr && next < profile->GetGrantedRewards().size() &&
        profile->GetGrantedRewards()[next].reward.unlock)
        RevealNextReward();
    // Must be cleared, or BarFillState would come straight back here on its next tick.
    m_halfwayReached = false;
    m_unlockShown = true;
}

void KyPostLevelUserMenuItem::RevealLevelReward()
{
    const KyGameUserProfile* profile = Profile();
    const size_t next = size_t(m_lastRevealedReward + 1);
    if (profile != nullptr && next < profile->GetGrantedRewards().size() &&
        !profile->GetGrantedRewards()[next].reward.unlock)
        RevealNextReward();
    // Cleared for the same reason as the half-way flag: left up, it would send the refilling bar
    // to ReachedNewLevelState at once.
    m_levelCompleted = false;
}

// The level goes up before anything is shown, and TickBar chooses the next segment's ends by it.
// The event is queued once per level passed, so a mission that gains three levels sends three.
void KyPostLevelUserMenuItem::StartNextLevel()
{
    ++m_level;
    m_barTime = 0.0f;
    m_barFilling = true;
    ShowLevel(m_level);
    SetBar(0.0f);
    if (m_achievementManager != nullptr && m_shownUser >= 0)
        m_achievementManager->QueueEvent(m_shownUser, kLevelEvent);
}

// The refresh comes last: the machine may have changed the meter's frame or revealed the unlock,
// and the glow and padlock then follow in the same tick.
void KyPostLevelUserMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    if (m_stateMachine != nullptr)
        m_stateMachine->Update(dt);
    RefreshLockAndName();
}

void KyPostLevelUserMenuItem::Render(KyRenderer* renderer, KyRenderContext* context)
{
    // Decided once and kept, so that the push and the pop stay paired. A group hash of 0 means no
    // palette was found for the user, and the panel draws without one.
    const bool paletted = context != nullptr && m_palette.groupHash != 0;
    if (paletted)
        context->PushPalette(m_palette.groupHash, m_palette.paletteHash);
    KyMenuItem::Render(renderer, context);
    if (paletted)
        context->PopPalette();
}

// The widgets held by smart pointers go first, then the base class takes down the rest.
void KyPostLevelUserMenuItem::Destroy()
{
    DestroyWidgets();
    KyMenuItem::Destroy();
}
