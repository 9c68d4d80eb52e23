/*
 * Shows one player's result card: a level meter that fills from the score before the level to the
 * score after it, with level-ups, awards, currency counters, a quirk and a dressed alien. The
 * screen sets the user, shows the panel and starts the meter; a state machine then runs fill,
 * level-up, award and restart in a loop until the last level's share is reached. The states hold
 * no figures of their own but steer by the panel's flags m_isAnimatingMeter, m_pendingLevelUp and
 * m_awardPending. Widgets live only while the panel is shown and are rebuilt from the profile.
 */
#include "game/menus/KyPostLevelV2UserMenuItem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyDisplayNodeRenderDelegate.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "game/components/KyStateStack_local.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "game/actors/KyEntityCreation.h"
#include "game/camera/KyGameCameraManager.h"
#include "game/data/KyQuirksDataManager.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyPostLevelDigits.h"
#include "game/menus/KyPostLevelStyle.h"
#include "game/menus/KyPostLevelV2ItemCarouselMenuItem.h"
#include "game/menus/setup/KyPlayerSetupDuvevMenuItem.h"
#include "game/menus/setup/KyReadyButtonMenuItem.h"
#include "game/mission/hud/KyCounterClips.h"
#include "game/actors/KyPlayerEquipment.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"
#include "game/profile/KyGameUserProfileManager_local.h"
#include "game/profile/KyPerformanceScoreDataUtils.h"
#include "game/services/KyAchievementManager.h"

KY_DEFINE_TYPE_RECORD(KyPostLevelV2UserMenuItem, KyMenuItem::GetStaticType())

namespace
{
using KyPostLevelStyle::kOutline;
using KyPostLevelStyle::kOutlineWidth;
using KyPostLevelStyle::kWhite;
constexpr const char* kPanelLabel = "postgame";
constexpr float kTitleScale = 1.4658264f;
// The award title's name: larger than the meter's caption, small enough to
// stand clear over its three lines.
constexpr float kAwardTitleScale = 1.1f;
constexpr float kTitleWidth = 260.0f;
// Matched against the type of a granted reward. These two kinds feed the card's counters; rewards
// of other types leave them alone.
constexpr int32_t kRewardMothershipCoin = 7;
constexpr int32_t kRewardLunchMoney = 8;

// The panel's states; each holds its panel and calls it (the panel owns the
// meter's figures).
class MeterPanelState : public KyBaseEmptyState
{
public:
    MeterPanelState(KyPostLevelV2UserMenuItem* panel, const char* enterName) : m_panel(panel), m_enterName(enterName) {}
    void OnEnter(const char*) override
    {
        KyLog(kLogStatus, g_logChannelDefault, m_enterName, "%s", "");
        Enter();
    }

protected:
    virtual void Enter() {}
    // Not owned. The panel owns the state machine that holds this state and deletes it in its
    // destructor, so the pointer outlives the state.
    KyPostLevelV2UserMenuItem* m_panel;
    // The pointer is kept without a copy, so it must stay valid as long as the state; the states
    // below pass string literals.
    const char* m_enterName;
};

// Has no Tick of its own: the meter rests on the starting figures until StartMeter moves on or
// AdvanceDisplayToEnd skips ahead.
class MeterInitialDisplayState : public MeterPanelState
{
public:
    explicit MeterInitialDisplayState(KyPostLevelV2UserMenuItem* panel)
        : MeterPanelState(panel, "KyPostLevelV2UserMenuItem::InitialDisplayState::OnEnter")
    {
    }
    void Enter() override { m_panel->SetMeterToInitialState(); }
};

class MeterBarFillState : public MeterPanelState
{
public:
    explicit MeterBarFillState(KyPostLevelV2UserMenuItem* panel)
        : MeterPanelState(panel, "KyPostLevelV2UserMenuItem::BarFillState::OnEnter")
    {
    }
    void Tick(float dt) override
    {
        m_panel->TickAnimateMeterOut(dt);
        // The tick that fills the bar raises both the level-up and the award flag. The level-up is
        // tested first, so its animation plays before the award; the award flag stays set and is
        // picked up afterwards.
        if (m_panel->m_pendingLevelUp)
            m_panel->ChangeState("ReachedNewLevelState");
        else if (m_panel->m_awardPending)
            m_panel->ChangeState("AwardUnlockState");
        else if (!m_panel->m_isAnimatingMeter)
            m_panel->ChangeState("DoneState");
    }
};

class MeterReachedNewLevelState : public MeterPanelState
{
public:
    explicit MeterReachedNewLevelState(KyPostLevelV2UserMenuItem* panel)
        : MeterPanelState(panel, "KyPostLevelV2UserMenuItem::ReachedNewLevelState::OnEnter")
    {
    }
    void Enter() override
    {
        // Cleared on entry, or the award state would find the flag still set and send the panel
        // back here.
        m_panel->ClearPendingLevelUp();
        m_panel->StartLevelUpAnimation();
    }
    void Tick(float) override
    {
        if (!m_panel->TickLevelUpAnimation())
            return;
        KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelV2UserMenuItem::ReachedNewLevelState::Tick",
              "level up anim is done");
        // Without an award the bar restarts at once; with one the restart waits until the award
        // state has finished.
        m_panel->ChangeState(m_panel->m_awardPending ? "AwardUnlockState" : "RestartBarForNewLevelState");
    }
};

// Entering clears m_awardPending and starts the carousel's award. Without a carousel nothing
// animates, and the state is left on its first tick.
class MeterAwardUnlockState : public MeterPanelState
{
public:
    explicit MeterAwardUnlockState(KyPostLevelV2UserMenuItem* panel)
        : MeterPanelState(panel, "KyPostLevelV2UserMenuItem::AwardUnlockState::OnEnter")
    {
    }
    void Enter() override { m_panel->PresentAward(); }
    void Tick(float) override
    {
        if (m_panel->IsAwardAnimating())
            return;
        KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelV2UserMenuItem::AwardUnlockState::Tick",
              "Award unlock anim finished: m_pendingLevelUp=%u m_isAnimatingMeter=%u",
              m_panel->m_pendingLevelUp ? 1u : 0u, m_panel->m_isAnimatingMeter ? 1u : 0u);
        // After a full bar both flags are down by now, so the usual way on is the restart for the
        // next level. The other two branches resume a level-up or a fill that is still open.
        if (m_panel->m_pendingLevelUp)
            m_panel->ChangeState("ReachedNewLevelState");
        else if (m_panel->m_isAnimatingMeter)
            m_panel->ChangeState("BarFillState");
        else
            m_panel->ChangeState("RestartBarForNewLevelState");
    }
};

// A state that only passes through: it raises the level, resets the bar and asks for the fill
// state again from its own Enter.
class MeterRestartBarForNewLevelState : public MeterPanelState
{
public:
    explicit MeterRestartBarForNewLevelState(KyPostLevelV2UserMenuItem* panel)
        : MeterPanelState(panel, "KyPostLevelV2UserMenuItem::RestartBarForNewLevelState::OnEnter")
    {
    }
    void Enter() override
    {
        m_panel->RestartBarForNewLevel();
        // RestartBarForNewLevel has already raised the level, so the scroll gets the level just
        // completed: going from 3 to 4 passes 3.
        if (m_panel->m_currentDisplayLevel > 1 && m_panel->GetCarousel() != nullptr)
            m_panel->GetCarousel()->StartLevelUpScroll(int32_t(m_panel->m_currentDisplayLevel - 1));
        m_panel->ChangeState("BarFillState");
    }
};

// Does nothing itself; IsDone recognises the end of the display by the name this state is
// registered under.
class MeterDoneState : public MeterPanelState
{
public:
    explicit MeterDoneState(KyPostLevelV2UserMenuItem* panel)
        : MeterPanelState(panel, "KyPostLevelV2UserMenuItem::DoneState::OnEnter")
    {
    }
};

// A design text: its localised form when it is a key ("ksi..."), else as written.
const char* MeterLocalised(const char* text)
{
    // The bare prefix "ksi" with nothing after it counts as plain text, and null becomes an empty
    // string.
    if (text == nullptr || std::strncmp(text, "ksi", 3) != 0 || std::strlen(text) <= 3)
        return text != nullptr ? text : "";
    const KyLocalizationManager* localisation = KyLocalizationManager::PeekInstance();
    const char* found = localisation != nullptr ? localisation->GetString(text) : nullptr;
    // A key without a translation gives an empty text, so the raw key does not show on the card.
    return found != nullptr ? found : "";
}
}  // namespace

// The share of the level's step as a percentage: 50 points into a step of 200 give 25.
float KyPostLevelV2UserMenuItem::LevelInfo::Percent() const
{
    // Written as a negation so that a NaN step ends here too, along with zero and negative ones,
    // before the division.
    if (!(levelStep > 0.0))
        return 0.0f;
    float p = float(scoreInLevel / levelStep) * 100.0f;
    // Rounding to float can turn an almost complete level into 100, which the meter would take for
    // a finished one. The cap keeps an incomplete level at kMaxIncompletePercent at most.
    if (scoreInLevel < levelStep && p >= kMaxIncompletePercent)
        p = kMaxIncompletePercent;
    return p;
}

KyPostLevelV2UserMenuItem::LevelInfo KyPostLevelV2UserMenuItem::InfoForScore(double score)
{
    KyPerformanceScoreDataUtils::tLevelProgress progress;
    KyPerformanceScoreDataUtils::GetPerformanceLevelProgress(progress, score);
    LevelInfo info;
    info.level = progress.level;
    info.scoreInLevel = progress.progress;
    info.levelStep = progress.step;
    return info;
}

// Fills out with the format's text and at most one integer: "+%d%%" with 15 gives "+15%". A format
// with another kind of conversion, or with a second one, is copied as written, since printf would
// read an argument that was not passed.
void KyPostLevelV2UserMenuItem::FormatQuirkLine(const char* format, int32_t value, char* out, uint32_t size)
{
    if (out == nullptr || size == 0)
        return;
    out[0] = '\0';
    if (format == nullptr)
        return;
    int32_t conversions = 0;
    bool safe = true;
    for (const char* p = format; *p != '\0' && safe; ++p)
    {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // Flags and a width may stand before the conversion letter, as in "%+3d". A precision or a
        // length modifier is not skipped and fails the test below.
        while (*p != '\0' && std::strchr("-+ 0#", *p) != nullptr)
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        // The count rises only when the letter is an integer one, and a second such conversion
        // makes the whole format plain text.
        safe = (*p == 'd' || *p == 'i' || *p == 'u') && ++conversions == 1;
    }
    if (safe)
        std::snprintf(out, size, format, value);
    else
        std::snprintf(out, size, "%s", format);
}

// The states are registered before the first change to one of them, as ChangeState finds them by
// these names. The same strings are used throughout the panel and its states, so a renamed state
// has to change everywhere.
KyPostLevelV2UserMenuItem::KyPostLevelV2UserMenuItem(KyGameUserManagerBase* users, KyAchievementManager* achievements,
                                                     const KyQuirksDataManager* quirks, KyMenuItemImage* card)
    : m_users(users), m_achievements(achievements), m_quirks(quirks), m_card(card)
{
    SetItemFlag(kItemFocusable, false);
    m_stateMachine = new KyStateStack();
    m_stateMachine->AddState("InitialDisplayState", new MeterInitialDisplayState(this));
    m_stateMachine->AddState("BarFillState", new MeterBarFillState(this));
    m_stateMachine->AddState("ReachedNewLevelState", new MeterReachedNewLevelState(this));
    m_stateMachine->AddState("AwardUnlockState", new MeterAwardUnlockState(this));
    m_stateMachine->AddState("RestartBarForNewLevelState", new MeterRestartBarForNewLevelState(this));
    m_stateMachine->AddState("DoneState", new MeterDoneState(this));
    m_stateMachine->ChangeState("InitialDisplayState");
}

KyPostLevelV2UserMenuItem::~KyPostLevelV2UserMenuItem()
{
    // The widgets go first, while the panel's members are still whole; the state machine is shut
    // down before it is deleted.
    DestroyWidgets();
    if (m_stateMachine != nullptr)
        m_stateMachine->Shutdown();
    delete m_stateMachine;
}

// BuildWidgets hands the address of m_callbacks to the prompt it makes, so the struct has to stay
// in place while the widgets exist. The owner pointer is passed back to the functions untouched.
void KyPostLevelV2UserMenuItem::SetCallbacks(void* owner, Query waitingForExit, UserAction accept, UserAction toggle)
{
    m_callbacks = {owner, waitingForExit, accept, toggle};
}

// Null without a user manager or with a negative user; callers treat that as a player with no
// scores, awards or equipment.
KyGameUserProfile* KyPostLevelV2UserMenuItem::Profile() const
{
    return m_shownUser >= 0 && m_users != nullptr ? KyGameUserProfileUtils::GetProfile(m_users, m_shownUser) : nullptr;
}

// Resolved anew on each call and not cached, so it follows the card's current clip. Without a card
// or clip the reference is empty.
KyMovieClipRef KyPostLevelV2UserMenuItem::Card() const
{
    KyMovieClipObject* clip = m_card != nullptr ? m_card->GetClip() : nullptr;
    return clip != nullptr ? KyMovieClipRef(clip->GetClip(), clip) : KyMovieClipRef();
}

// The quirk and the dead flag are stored before the refresh, because the refresh draws both.
void KyPostLevelV2UserMenuItem::SetUser(int32_t user, bool dead, const KyQuirkCandidate& quirk)
{
    m_shownUser = user;
    m_dead = dead;
    m_quirk = quirk;
    RefreshFromProfile();
}

// A change to a state that is already pending is dropped, so asking again does not enter it twice.
void KyPostLevelV2UserMenuItem::ChangeState(const char* name)
{
    if (m_stateMachine != nullptr && !m_stateMachine->IsStatePending(name))
        m_stateMachine->ChangeState(name);
}

// Gives an empty string rather than null, so that callers can compare the result with strcmp
// directly.
const char* KyPostLevelV2UserMenuItem::GetStateName() const
{
    const char* name = m_stateMachine != nullptr ? m_stateMachine->GetTopStateName() : nullptr;
    return name != nullptr ? name : "";
}

bool KyPostLevelV2UserMenuItem::IsDone() const { return std::strcmp(GetStateName(), "DoneState") == 0; }

// Works only from the initial state: a second call while the bar fills, or after the end, does not
// restart the meter.
void KyPostLevelV2UserMenuItem::StartMeter()
{
    if (std::strcmp(GetStateName(), "InitialDisplayState") == 0)
        m_stateMachine->ChangeState("BarFillState");
}

// The figures are settled and the flags cleared before the state changes, so nothing is left for
// the fill or award states to continue.
void KyPostLevelV2UserMenuItem::AdvanceDisplayToEnd()
{
    KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelV2UserMenuItem::AdvanceDisplayToEnd", "%s", "");
    SetMeterToFinalState();
    m_stateMachine->ChangeState("DoneState");
}

// The local count rises even when there is no achievement manager or no user to queue the event
// for.
void KyPostLevelV2UserMenuItem::QueueLevelEvent()
{
    ++m_levelEvents;
    if (m_achievements != nullptr && m_shownUser >= 0)
        m_achievements->QueueEvent(m_shownUser, kLevelShownEvent);
}

void KyPostLevelV2UserMenuItem::SetShown(bool shown)
{
    // Work is done only on a change. The value is compared with 1 here and with 0 below, so one
    // that is neither lets the first call through in both directions.
    if (shown && m_shown != 1)
    {
        BuildWidgets();
        // Once the meter has left its initial state, a panel shown again gets the end figures. The
        // widgets were just rebuilt at the starting ones, and the animation is not replayed.
        if (std::strcmp(GetStateName(), "InitialDisplayState") != 0)
            SetMeterToFinalState();
    }
    else if (!shown && m_shown != 0)
    {
        // Hiding also ends the animation, so the meter does not run on unseen and the panel counts
        // as done. The widgets go last, since settling the figures still writes to the card and
        // the carousel.
        AdvanceDisplayToEnd();
        QueueLevelEvent();
        DestroyWidgets();
    }
    m_shown = shown ? 1 : 0;
}

void KyPostLevelV2UserMenuItem::SetReadyMark(bool ready)
{
    // The screen sets the marks every frame: the badge jumps only on a change.
    if (ready == m_ready)
        return;
    // Kept even without a button: BuildWidgets applies the stored mark to the next one it makes.
    m_ready = ready;
    if (m_readyButton != nullptr)
    {
        m_readyButton->SetReady(ready);
        m_readyButton->Refresh();
    }
}

void KyPostLevelV2UserMenuItem::BuildWidgets()
{
    // Lets the build be repeated without leaking the previous texts, items and delegates.
    DestroyWidgets();
    KyMovieClipObject* card = m_card != nullptr ? m_card->GetClip() : nullptr;
    if (card != nullptr)
    {
        // The card moves to its panel label first, because the children looked up below are taken
        // from that frame.
        card->GotoAndStopLabel(kPanelLabel, true);
        KyMovieClipRef xp = Card().GetChild("xp");
        // The item clip is put on its first frame before the carousel takes it over further down.
        xp.GetChild("item").GotoFrame(1, true);
        // The first results card's unlock slot and padlocks are not this card's.
        for (const char* firstCardOnly : {"unlock", "accessanim", "lockopened"})
            xp.GetChild(firstCardOnly).SetVisible(false);
        xp.GetChild("currentlevel").GotoLabel("static", true);
        Card().GetChild("ready").GotoFrame(m_ready ? 2 : 1, true);
        // The connection mark waits hidden for the first tick's user.
        KyGameMenuUtils::UpdateWifiIndicator(Card(), nullptr);
        m_xpRewardText = new KyScreenFontRenderDelegate();
        m_xpRewardText->SetStyle(0, kWhite, kTitleScale, KyScreenFontRenderDelegate::kAlignCentre, kOutline, kOutlineWidth);
        m_xpRewardText->SetUniformScale(0.9f);
        m_xpRewardText->SetMaxWidth(285.0f);
        m_xpRewardText->SetFitVerticalShare(0.5f);
        m_xpRewardText->SetText("ksiPostGameXpReward", true);
        m_xpRewardText->SetTarget(xp.GetChild("xprewardtext").GetClip());
        m_quirkNameText = new KyScreenFontRenderDelegate();
        m_quirkNameText->SetStyle(0, kWhite, kAwardTitleScale, KyScreenFontRenderDelegate::kAlignCentre, kOutline,
                                  kOutlineWidth);
        m_quirkNameText->SetMaxWidth(kTitleWidth);
        // Each text draws at a clip of the card, so the card sets its place and the style here
        // only its look.
        m_quirkNameText->SetTarget(Card().FindByPath("quirk.quirktxt").GetClip());
        for (int32_t line = 0; line < 3; ++line)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "detailstxt%d", line + 1);
            m_quirkLines[line] = new KyScreenFontRenderDelegate();
            m_quirkLines[line]->SetStyle(0, kWhite, 0.610761f, 1, kOutline, kOutlineWidth);
            m_quirkLines[line]->SetMaxWidth(164.0f);
            m_quirkLines[line]->SetTarget(Card().GetChild("quirk").GetChild(name).GetClip());
        }
        m_carousel = new KyPostLevelV2ItemCarouselMenuItem(m_users);
        m_carousel->SetClip(xp.GetChild("item"));
        AddChild(m_carousel.Get(), 0);
        // Shares the panel's callbacks by address, so a toggle from the prompt reaches the same
        // owner as one from the panel.
        m_moreStatsPrompt = KyPostLevelStyle::MakeTogglePrompt("ksiPostGameMoreStats",
                                                               KyPostLevelStyle::kTogglePromptWidth, &m_callbacks);
        AddChild(m_moreStatsPrompt.Get(), 0);
        m_readyButton = KyPostLevelStyle::MakeReadyButton(m_users, Card(), m_callbacks.IsWaiting());
        m_readyButton->SetReady(m_ready);
        m_readyButton->SetUserIndex(m_shownUser);
        AddChild(m_readyButton, 0);
        CreatePreviewCharacter();
    }
    // Made outside the card's branch: the name label exists even when the card has no clip.
    m_nameLabel = KyPostLevelStyle::MakeNameLabel();
    AddChild(m_nameLabel, 0);
    // Neutral values first; RefreshFromProfile then replaces them with the level and share from
    // before the awards.
    SetMeterPercent(0.0f);
    ShowLevelDigits(1);
    RefreshFromProfile();
}

// Can be called at any time and repeatedly: each pointer is tested and then cleared, so a second
// call finds nothing to do. SetShown, BuildWidgets, Destroy and the destructor all rely on that.
void KyPostLevelV2UserMenuItem::DestroyWidgets()
{
    for (KyScreenFontRenderDelegate** text : {&m_xpRewardText, &m_quirkNameText, &m_quirkLines[0], &m_quirkLines[1],
                                              &m_quirkLines[2]})
    {
        // The text is detached from its clip before it is deleted, or the clip could keep drawing
        // through a dead delegate.
        if (*text != nullptr)
            (*text)->SetTarget(nullptr);
        delete *text;
        *text = nullptr;
    }
    // Destroying an item takes it out of this panel as well (what is left
    // in it is taken out here, never a node it no longer holds).
    for (KyMenuItem* item : {static_cast<KyMenuItem*>(m_carousel.Get()), static_cast<KyMenuItem*>(m_moreStatsPrompt.Get())})
        if (item != nullptr)
        {
            item->Destroy();
            if (item->GetParent() == this)
                RemoveChild(item);
        }
    m_carousel = nullptr;
    m_moreStatsPrompt = nullptr;
    if (m_readyButton != nullptr)
        m_readyButton->Destroy();
    m_readyButton = nullptr;
    if (m_nameLabel != nullptr)
        m_nameLabel->Destroy();
    m_nameLabel = nullptr;
    if (m_previewDelegate != nullptr)
    {
        // The delegate draws the preview's node, so it lets go of the node and the clip and is
        // deleted before the preview itself is destroyed.
        m_previewDelegate->SetDisplayNode(nullptr);
        m_previewDelegate->SetTarget(nullptr);
        delete m_previewDelegate;
        m_previewDelegate = nullptr;
    }
    if (m_preview != nullptr)
    {
        m_preview->Destroy();
        if (m_preview->GetParent() == this)
            RemoveChild(m_preview.Get());
        m_preview = nullptr;
    }
}

// An alien from the menus' templates for a results display: not shooting,
// at the menus' preview scale, shown; null without the templates.
KySmartPointer<KyPlayerSetupDuvevMenuItem> KyPostLevelV2UserMenuItem::CreatePreview()
{
    static constexpr float kPreviewScale = 0.7225f;
    KyEntityTemplateSource* templates = KyGameEntityUtils::GetMenuTemplateSource();
    if (templates == nullptr)
        return nullptr;
    KySmartPointer<KyPlayerSetupDuvevMenuItem> preview = new KyPlayerSetupDuvevMenuItem(KyPlayerSetupDuvevMenuItem::kModeMenu);
    // A preview whose character could not be made is destroyed here, so callers get either a
    // complete alien or null.
    if (!preview->CreateCharacter(templates, "duvev"))
    {
        preview->Destroy();
        return nullptr;
    }
    preview->SetShootEnabled(false);
    KyEntity* character = preview->GetCharacter();
    character->SetDepth(-1);
    character->SetScale(kPreviewScale / KyGameCameraManager::kPixelToWorld,
                        kPreviewScale / KyGameCameraManager::kPixelToWorld);
    character->SetVisible(true);
    preview->PlayIdle(0);
    return preview;
}

// Dead or idle, in the profile's equipped hat, gun and palette.
void KyPostLevelV2UserMenuItem::DressPreview(KyPlayerSetupDuvevMenuItem& preview, const KyGameUserProfile* profile,
                                             bool dead)
{
    // The pose is chosen before the profile is tested, so an alien without a profile still stands
    // or lies correctly.
    if (dead)
        preview.PlayDead();
    else
        preview.PlayIdle(0);
    if (profile == nullptr)
        return;
    const KyEquippedItems& worn = profile->GetEquippedItems();
    const KyInventory& inventory = profile->GetInventory();
    // An equipped id may be missing from the inventory or name an item of another kind. In both
    // cases the preview keeps the hat it has, and the gun below is treated alike.
    if (const KyInventoryItem* hat = inventory.FindItem(worn.GetHatId()); hat != nullptr && hat->AsHat() != nullptr)
        preview.SetHat(hat->AsHat()->hatId);
    if (const KyInventoryItem* gun = inventory.FindItem(worn.GetGunId()); gun != nullptr && gun->AsGun() != nullptr)
        preview.SetGun(gun->AsGun()->name.CStr());
    // The colour the player's alien wore in the level (the aliens' first
    // palette when the profile's names none of theirs).
    const KyPaletteHandle palette = KyGameEntityUtils::GetWornPalette(profile);
    // A zero hash means that no palette was found, and the preview keeps its present colours.
    if (palette.paletteHash != 0)
        preview.SetPalette(palette.groupHash, palette.paletteHash);
}

KyPaletteHandle KyPostLevelV2UserMenuItem::EquippedPalette(const KyGameUserProfile* profile)
{
    // Without a profile or an owned palette the result is a default handle, not an error.
    const KyInventoryItem* palette =
        profile != nullptr ? profile->GetInventory().FindItem(profile->GetEquippedItems().GetPaletteId()) : nullptr;
    return palette != nullptr ? KyInventoryUtils::GetPaletteHandle(*palette) : KyPaletteHandle();
}

// The user's alien stands on the card's "duvev" place, drawn by the card
// under the private node the preview keeps it in.
void KyPostLevelV2UserMenuItem::CreatePreviewCharacter()
{
    KyMovieClipRef anchor = Card().GetChild("duvev");
    // A card without the place gets no preview, and the rest of the panel works without one.
    if (!anchor.IsValid())
        return;
    m_preview = CreatePreview();
    if (m_preview == nullptr)
        return;
    AddChild(m_preview.Get(), 1);
    m_previewDelegate = new KyDisplayNodeRenderDelegate();
    // The delegate is given the node before the target, so it already has something to draw when
    // it is attached to the card.
    m_previewDelegate->SetDisplayNode(m_preview->GetPrivateNode());
    m_previewDelegate->SetTarget(anchor.GetClip());
}

void KyPostLevelV2UserMenuItem::ShowPreviewEquipment()
{
    if (m_preview != nullptr)
        DressPreview(*m_preview, Profile(), m_dead);
}

// The profile already holds the score after the level. The earlier score is that less the pending
// part: 1200 with 300 pending gives 900 before and 1200 after. It is held at 0 when more is
// pending than was ever earned, and without a profile both are 0.
void KyPostLevelV2UserMenuItem::ReadScores(double& before, double& after) const
{
    before = after = 0.0;
    if (const KyGameUserProfile* profile = Profile())
    {
        after = profile->m_lifetimeScore;
        before = std::max(0.0, profile->m_lifetimeScore - profile->m_pendingScore);
    }
}

// Rebuilds what the card shows from the profile, at the state before the awards. With a currency
// of 500 and awards of 50 and 30, the counter starts at 420 and has 80 left to count in.
void KyPostLevelV2UserMenuItem::RefreshFromProfile()
{
    // Called again for each user set and each build, so the lists are emptied or the awards would
    // be counted twice.
    m_lunchMoneyAwards.clear();
    m_mothershipCoinAwards.clear();
    uint64_t lunchAwards = 0, coinAwards = 0;
    const KyGameUserProfile* profile = Profile();
    if (profile != nullptr)
        for (const auto& granted : profile->GetGrantedRewards())
        {
            if (granted.reward.type == kRewardLunchMoney)
            {
                // Kept one by one in the order granted, because the meter counts them in singly by
                // index; the sum is only for the starting figure.
                m_lunchMoneyAwards.push_back(granted.reward.amount);
                lunchAwards += granted.reward.amount;
            }
            else if (granted.reward.type == kRewardMothershipCoin)
            {
                m_mothershipCoinAwards.push_back(granted.reward.amount);
                coinAwards += granted.reward.amount;
            }
        }
    // The counters start short of every award the meter will count in; the
    // difference is held at 0 rather than wrapping.
    m_shownLunch = profile != nullptr && profile->m_currency > lunchAwards ? profile->m_currency - lunchAwards : 0;
    m_shownCoins =
        profile != nullptr && profile->m_mothershipCoins > coinAwards ? profile->m_mothershipCoins - coinAwards : 0;
    // The card's name tag, badge, hearts and relic; its counters start short
    // of the awards, and its level follows the meter.
    KyGameMenuUtils::SetProfileSummary(Card(), profile);
    KyCounterClips::SetCounterDigits(Card().GetChild("currency"), m_shownLunch, m_shownCoins, true);
    double before = 0.0, after = 0.0;
    ReadScores(before, after);
    // The score before the level, so that the bar has its whole way still to go.
    const LevelInfo info = InfoForScore(before);
    SetMeterPercent(info.Percent());
    ShowLevelDigits(info.level);
    if (m_carousel != nullptr)
    {
        m_carousel->SetUserIndex(m_shownUser);
        m_carousel->SetStatic(int32_t(info.level), info.Percent());
    }
    ShowQuirk();
    ShowPreviewEquipment();
}

void KyPostLevelV2UserMenuItem::ShowQuirk()
{
    // The stored lines are emptied first, so that GetQuirkLine gives no text of an earlier quirk
    // when no record is found.
    for (char* line : m_quirkLineText)
        line[0] = '\0';
    const KyQuirkMetaData* record = m_quirks != nullptr ? m_quirks->FindQuirkMetaData(m_quirk.id) : nullptr;
    if (m_quirkNameText != nullptr)
        m_quirkNameText->SetText(record != nullptr ? MeterLocalised(record->label.CStr()) : "", false);
    if (record == nullptr)
        return;
    const char* lines[3] = {record->line1.CStr(), record->line2.CStr(), record->line3.CStr()};
    for (int32_t i = 0; i < 3; ++i)
    {
        // Localised before formatting, because the place for the value is in the translated text.
        // The result goes into the panel's own buffer, which GetQuirkLine also reads.
        FormatQuirkLine(MeterLocalised(lines[i]), m_quirk.value, m_quirkLineText[i], sizeof(m_quirkLineText[i]));
        if (m_quirkLines[i] != nullptr)
            m_quirkLines[i]->SetText(m_quirkLineText[i], false);
    }
}

const char* KyPostLevelV2UserMenuItem::GetQuirkLine(int32_t line) const
{
    return line >= 0 && line < 3 ? m_quirkLineText[line] : "";
}

void KyPostLevelV2UserMenuItem::SetMeterPercent(float percent)
{
    // The percentage is stored as given; only the frame below uses the clamped share.
    m_displayPercent = percent;
    const float share = std::clamp(percent / 100.0f, 0.0f, 1.0f);
    // The clip runs backwards: 0 percent is frame 100, 50 percent is frame 50 (50.5 cut down) and
    // 100 percent is frame 1.
    Card().GetChild("xp").GotoFrame(uint16_t(100.0f - 99.0f * share), true);
}

// The level stands in two places on the card, in the meter and in the card's own number, and both
// are written together so that they agree.
void KyPostLevelV2UserMenuItem::ShowLevelDigits(uint32_t level)
{
    KyPostLevelDigits::Show(Card().FindByPath("xp.currentlevel.centercurrentlevel"), level);
    KyPostLevelDigits::Show(Card().GetChild("currentlevel"), level);
}

// Works out both ends of the animation and puts the display on the first. The meter is marked as
// animating here, but it moves only once the fill state ticks it.
void KyPostLevelV2UserMenuItem::SetMeterToInitialState()
{
    double before = 0.0, after = 0.0;
    ReadScores(before, after);
    m_startLevel = InfoForScore(before);
    m_endLevel = InfoForScore(after);
    SetMeterPercent(m_startLevel.Percent());
    ShowLevelDigits(m_startLevel.level);
    if (m_carousel != nullptr)
        m_carousel->SetStatic(int32_t(m_startLevel.level), m_startLevel.Percent());
    m_currentDisplayLevel = m_startLevel.level;
    m_meterTime = 0.0f;
    m_isAnimatingMeter = true;
    KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelV2UserMenuItem::SetMeterToInitialState",
          "Perf value before=%f perf value after=%f", before, after);
}

// Both ends are read again from the profile, so this also works when the initial state was never
// set up for the present user.
void KyPostLevelV2UserMenuItem::SetMeterToFinalState()
{
    double before = 0.0, after = 0.0;
    ReadScores(before, after);
    m_startLevel = InfoForScore(before);
    m_endLevel = InfoForScore(after);
    SetMeterPercent(m_endLevel.Percent());
    ShowLevelDigits(m_endLevel.level);
    if (m_carousel != nullptr)
        m_carousel->SetStatic(int32_t(m_endLevel.level), m_endLevel.Percent());
    m_currentDisplayLevel = m_endLevel.level;
    // A level-up animation cut short is put back to its resting label.
    Card().FindByPath("xp.currentlevel").GotoLabel("static", true);
    m_meterTime = 0.0f;
    m_isAnimatingMeter = false;
    // With these flags down, a fill state that is still active finds nothing to do and goes to the
    // done state.
    m_awardPending = m_pendingLevelUp = false;
    KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelV2UserMenuItem::SetMeterToFinalState",
          "Perf value before=%f perf value after=%f", before, after);
}

// Fills one segment, the part of the bar that belongs to the level on display. From level 3 at 40
// percent to level 5 at 20 percent the segments are 40 to 100, 0 to 100 and 0 to 20. A restart
// comes between them.
void KyPostLevelV2UserMenuItem::TickAnimateMeterOut(float dt)
{
    if (!m_isAnimatingMeter)
        return;
    // The values for a level in between: from empty to full. The branches below replace the start
    // on the first level, the goal on the last, and both when no level was gained.
    float c = 0.0f, d = 100.0f;
    if (m_startLevel.level == m_endLevel.level)
    {
        c = m_startLevel.Percent();
        d = m_endLevel.Percent();
    }
    else if (m_currentDisplayLevel == m_endLevel.level)
        d = m_endLevel.Percent();
    else if (m_currentDisplayLevel == m_startLevel.level)
        c = m_startLevel.Percent();
    m_meterTime += dt;
    // Linear in time from c to d. The span is part of the speed, so a short segment takes as long
    // as a full one: 1 / kSegmentsPerSecond seconds.
    float v = (d - c) * m_meterTime * kSegmentsPerSecond + c;
    // Only a segment that completes its level gets here, and m_awardPending keeps it to one pass
    // per level: each pass moves an award index on by one.
    if (v >= 100.0f && d >= 100.0f && !m_awardPending)
    {
        if (const KyGameUserProfile* profile = Profile())
            for (const auto& granted : profile->GetGrantedRewards())
            {
                if (granted.performanceLevel != int32_t(m_currentDisplayLevel))
                    continue;
                if (granted.reward.type == kRewardMothershipCoin)
                {
                    // The index selects the amount in the list made by RefreshFromProfile, and the
                    // timer starts TickCurrency counting it in.
                    ++m_mothershipCoinAwardIndex;
                    m_mothershipCoinTimer = kCurrencySeconds;
                }
                else if (granted.reward.type == kRewardLunchMoney)
                {
                    ++m_lunchMoneyAwardIndex;
                    m_lunchMoneyTimer = kCurrencySeconds;
                }
                break;
            }
        // Set even when no reward matched the level; the award state asks the carousel for
        // whatever it has to present.
        m_awardPending = true;
    }
    if (m_awardPending)
        v = std::min(v, 100.0f);
    // Also decides a segment without length: when start and goal are equal, v is not below d and
    // the meter stops on its first tick.
    if (v < d)
    {
        SetMeterPercent(v);
        return;
    }
    KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelV2UserMenuItem::TickAnimateMeterOut",
          "Stopping meter because display pct (%f) reached goal pct (%f)", double(v), double(d));
    // The last step may overshoot, so the bar is set to the goal itself.
    SetMeterPercent(d);
    m_isAnimatingMeter = false;
    // A goal of 100 means the level is complete and another follows; a lower goal was the final
    // share, and the fill state goes on to done.
    if (d >= 100.0f)
        m_pendingLevelUp = true;
}

void KyPostLevelV2UserMenuItem::RestartBarForNewLevel()
{
    KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelV2UserMenuItem::RestartBarForNewLevel",
          "Incrementing m_currentDisplayLevel from %u to %u", m_currentDisplayLevel, m_currentDisplayLevel + 1);
    ++m_currentDisplayLevel;
    // The time counts within a segment, so it starts at 0 for each level; otherwise the new bar
    // would start partly filled.
    m_meterTime = 0.0f;
    m_isAnimatingMeter = true;
    ShowLevelDigits(m_currentDisplayLevel);
    SetMeterPercent(0.0f);
    // Sent after the level was raised, once for each level the meter passes through.
    QueueLevelEvent();
    if (m_carousel != nullptr)
        m_carousel->SetLevel(int32_t(m_currentDisplayLevel));
}

void KyPostLevelV2UserMenuItem::StartLevelUpAnimation()
{
    KyMovieClipRef level = Card().FindByPath("xp.currentlevel");
    level.GotoAndPlayLabel("levelup");
    level.GetChild("mothershipcoins").SetVisible(false);
}

bool KyPostLevelV2UserMenuItem::TickLevelUpAnimation()
{
    KyMovieClipRef level = Card().FindByPath("xp.currentlevel");
    bool done = false;
    KyStringFixed<64> label;
    // The digits change in the middle of the animation, at its "update" label. The displayed level
    // itself is raised later by the restart, hence the + 1: while level 3 completes, a 4 appears.
    if (level.GetCurrentFrameLabel(label) && std::strcmp(label.CStr(), "update") == 0)
        ShowLevelDigits(m_currentDisplayLevel + 1);
    // Either a stopped clip or its last frame counts as the end, so a clip that never plays cannot
    // hold the panel in this state.
    if (!level.IsPlaying() || level.GetCurrentFrame() >= level.GetTotalFrames())
    {
        level.GotoLabel("static", true);
        done = true;
    }
    // Hidden again on each tick, because the playing clip may bring these children back on a later
    // frame.
    level.GetChild("reward").SetVisible(false);
    level.GetChild("beam").SetVisible(false);
    return done;
}

bool KyPostLevelV2UserMenuItem::PresentAward()
{
    // Cleared before the carousel is tested, so the award is spent even when nothing can present
    // it and the states do not return to it.
    m_awardPending = false;
    return m_carousel != nullptr && m_carousel->StartAward(int32_t(m_currentDisplayLevel));
}

bool KyPostLevelV2UserMenuItem::IsAwardAnimating() const
{
    // False without a carousel, which lets the award state move on.
    return m_carousel != nullptr && m_carousel->IsAwardAnimating();
}

void KyPostLevelV2UserMenuItem::TickCurrency(float dt)
{
    const bool lunchRuns = m_lunchMoneyAwardIndex >= 0 && m_lunchMoneyTimer > 0.0f;
    const bool coinsRun = m_mothershipCoinAwardIndex >= 0 && m_mothershipCoinTimer > 0.0f;
    // Nothing is redrawn while neither timer runs; the counters keep their last figures.
    if (!lunchRuns && !coinsRun)
        return;
    const KyGameUserProfile* profile = Profile();
    // The total less the awards still to come and the part of the current
    // one not yet counted, held at 0: a profile holding less than its awards
    // ends on what it holds, never above it.
    const auto countIn = [dt](uint64_t total, const std::vector<uint32_t>& awards, int32_t index, float& timer) {
        uint64_t pending = 0;
        // Sums the awards from the current one on, so finished ones are no longer held back. An
        // index below 0 means none has started, and the whole list is still pending.
        for (size_t i = size_t(std::max(index, 0)); i < awards.size(); ++i)
            pending += awards[i];
        uint64_t counted = total;
        if (index >= 0 && size_t(index) < awards.size())
        {
            timer = std::max(0.0f, timer - dt);
            // The counted part grows as the timer falls. With a total of 500, awards of 50 and 30,
            // index 0 and half the time gone, 80 is pending and 25 counted, which shows 500 + 25 -
            // 80 = 445.
            counted += uint64_t(float(awards[size_t(index)]) * (1.0f - timer / kCurrencySeconds));
        }
        // The amounts are unsigned, so the comparison comes before the subtraction to keep a small
        // total from wrapping to a huge number.
        return counted > pending ? counted - pending : uint64_t(0);
    };
    m_shownLunch = countIn(profile != nullptr ? profile->m_currency : 0, m_lunchMoneyAwards, m_lunchMoneyAwardIndex,
                           m_lunchMoneyTimer);
    m_shownCoins = countIn(profile != nullptr ? profile->m_mothershipCoins : 0, m_mothershipCoinAwards,
                           m_mothershipCoinAwardIndex, m_mothershipCoinTimer);
    KyCounterClips::SetCounterDigits(Card().GetChild("currency"), m_shownLunch, m_shownCoins, true);
}

bool KyPostLevelV2UserMenuItem::OnRPadUp(int32_t user)
{
    return m_callbacks.Toggle(user);
}

bool KyPostLevelV2UserMenuItem::OnAcceptSelection(int32_t)
{
    // Accepts for the user shown on this panel, whoever sent the input; the toggle above passes on
    // the sender instead.
    return m_callbacks.Accept(m_shownUser);
}

void KyPostLevelV2UserMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    // Runs whether or not the panel is shown, after the base item's own tick.
    m_stateMachine->Update(dt);
    if (m_shown == 1)
    {
        // Asked once per tick, so the ready button and the stats prompt appear and vanish
        // together.
        const bool waiting = m_callbacks.IsWaiting();
        if (m_readyButton != nullptr)
        {
            m_readyButton->SetUserIndex(m_shownUser);
            m_readyButton->SetVisible(waiting);
            m_readyButton->Refresh();
        }
        if (m_nameLabel != nullptr)
            KyPostLevelStyle::PlaceNameLabel(*this, *m_nameLabel, Card(), m_users, m_shownUser);
        Card().GetChild("statsprompt").SetVisible(waiting);
        if (m_moreStatsPrompt != nullptr)
            KyPostLevelStyle::PlacePrompt(*this, *m_moreStatsPrompt, Card().GetChild("statsprompt"), waiting);
        KyGameMenuUtils::UpdateWifiIndicator(Card(), m_users != nullptr ? m_users->GetActiveGameUser(m_shownUser) : nullptr);
    }
    // Outside the shown branch, so a running count goes on while the panel is hidden.
    TickCurrency(dt);
}

bool KyPostLevelV2UserMenuItem::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    // The button is made only with a card clip, so before the build or after the teardown a tap is
    // refused here.
    if (m_readyButton == nullptr)
        return false;
    if (KyPostLevelStyle::IsTapOnReadyButton(m_readyButton, event))
    {
        // A tap on the button accepts for the panel's user, not for the tapper, and is used up
        // whatever the callback answers.
        m_callbacks.Accept(m_shownUser);
        return true;
    }
    return KyMenuItem::OnGestureTapLeft(user, event);
}

bool KyPostLevelV2UserMenuItem::IsMoreStatsPromptVisible() const
{
    return m_moreStatsPrompt != nullptr && m_moreStatsPrompt->IsVisible();
}

void KyPostLevelV2UserMenuItem::Destroy()
{
    DestroyWidgets();
    // Cleared after the widgets are gone, as they hang on the card's clips. From here on Card()
    // gives an empty reference.
    m_card = nullptr;
    KyMenuItem::Destroy();
}
