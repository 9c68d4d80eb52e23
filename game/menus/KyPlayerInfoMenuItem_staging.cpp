// The staging lobby's card: the challenge box, the padlock and ready button,
// the alien in the user's gear, and the card's pointer and pad input.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyDisplayNodeRenderDelegate.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyPlayerEquipment.h"
#include "game/camera/KyGameCameraManager.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/components/KyGraphicComponent.h"
#include "game/online/IKyGameFlow.h"
#include "game/menus/KyPlayerInfoMenuItem.h"
#include "game/menus/KyProfileStatTable.h"
#include "game/menus/setup/KyPlayerSetupDuvevMenuItem.h"
#include "game/menus/setup/KyProfileStatMenuItem.h"
#include "game/menus/setup/KyProfileStatsMenuItem.h"
#include "game/menus/setup/KyReadyButtonMenuItem.h"
#include "game/profile/KyGameUserProfileQueries.h"

namespace
{
// The show and hide helps both use kActionRPadUp; UpdateStagingPanel shows one or the other by the
// picture's frame, so a single key toggles the list.
constexpr uint32_t kActionChallenge = KyHash::Compute("MenuLeftBumper");
constexpr uint32_t kActionRPadUp = KyHash::Compute("MenuRPadUp");
constexpr uint32_t kActionSelect = KyHash::Compute("MenuSelect");
// How far left of the ready button the middle of its key's glyph stands.
constexpr float kReadyHelpOffsetX = 24.0f;
constexpr uint32_t kOutlineColour = 0x202020FFu;
constexpr float kOutlineWidth = 0.25f;
constexpr float kHelpScale = 0.5f;
// The alien stands 3.25 times the card's size in world units.
// The alien in the staging picture: whole, head to feet, inside the
// picture's window (the anchor stands 60 below the window's middle; the
// alien is raised so that its feet stand clear of the window's lower edge).
constexpr float kAlienScale = 1.2f;
constexpr float kAlienRaise = 48.0f;
constexpr float kStatLabelWidth = 358.0f;
constexpr float kReadyTextScale = 0.5f;
// A choice's value fits its box (120 wide) with a margin each side.
constexpr float kChoiceValueWidth = 104.0f;
// The challenge title is centred left of the glyph of the key that changes
// the challenge: a longer translation is scaled down to stay clear of it.
constexpr float kChallengeTitleWidth = 170.0f;
// The list notifies its owner when a scroll moves it further than this.
constexpr float kStatsScrollNotify = 0.1f;

// The text is made detached: it needs Attach to get a clip to draw on. A null key leaves it
// without text, and 0 for maxWidth, fitShare or uniformScale leaves that setting untouched. The
// caller owns the result; ReleaseStagingSection deletes the card's six.
KyScreenFontRenderDelegate* MakeText(float scale, uint32_t outline, float outlineWidth, const char* key, float maxWidth,
                                     float fitShare, float uniformScale)
{
    auto* text = new KyScreenFontRenderDelegate();
    text->SetStyle(0, KyPlayerInfoMenuItem::kWhite, scale, 2, outline, outlineWidth);
    if (key != nullptr)
        text->SetText(key, true);
    if (maxWidth > 0.0f)
        text->SetMaxWidth(maxWidth);
    if (fitShare > 0.0f)
        text->SetFitVerticalShare(fitShare);
    if (uniformScale > 0.0f)
        text->SetUniformScale(uniformScale);
    return text;
}

// The help starts hidden because it has no place yet; UpdateStagingPanel positions the card's
// three prompts and shows them when they are offered. A null key leaves the glyph without a
// caption. The caller must give the help an owner, as a child of the card or as the ready button's
// companion.
KyMenuItemButtonHelp* MakeHelp(uint32_t action, const char* key)
{
    auto* help = new KyMenuItemButtonHelp(action, 0, nullptr, nullptr);
    if (key != nullptr)
        help->SetTextKey(key);
    help->SetVisible(false);
    help->SetScale(kHelpScale, kHelpScale);
    if (KyMenuItemLabel* label = help->GetLabel())
        label->SetRenderOverride(kOutlineColour, kOutlineWidth);
    help->Refresh();
    return help;
}

// An invalid clip detaches the text instead of leaving it on its earlier clip. SetStatsShown uses
// this with an empty reference to take the title down.
void Attach(KyScreenFontRenderDelegate* text, const KyMovieClipRef& clip)
{
    if (text != nullptr)
        text->SetTarget(clip.IsValid() ? clip.GetClip() : nullptr);
}

// Takes the pointer by reference so that the member itself becomes null, and a second release
// finds nothing to destroy.
void DestroyHelp(KyMenuItemButtonHelp*& help)
{
    if (help != nullptr)
        help->Destroy();
    help = nullptr;
}
}  // namespace

KyPlayerInfoMenuItem::SeparatorMenuItem::SeparatorMenuItem()
{
    SetWidth(250.0f);
    SetHeight(12.0f);
}

void KyPlayerInfoMenuItem::BuildStatsList(const KyGameUserProfile* profile)
{
    // Without a list the card still works: the methods that use m_statsList test it for null,
    // directly or through IsStatsShown.
    if (m_localization == nullptr)
        return;
    KyBounds2D bounds;
    // A provisional square of 200 by 200 about the origin. FitStatsListToWindow replaces it with
    // the size of the picture's window once that can be measured.
    bounds.m_left = bounds.m_top = -100.0f;
    bounds.m_right = bounds.m_bottom = 100.0f;
    bounds.m_valid = true;
    m_statsList = new KyMenuItemListBox(bounds);
    m_statsList->SetScrollOnly(true);
    m_statsList->SetClipping(true);
    m_statsList->SetVisible(false);
    m_statsList->SetScrollListener(this, &KyPlayerInfoMenuItem::OnStatsListScrolled);
    // The rows are copies of the picture's first row, which its second frame holds.
    KyMovieClipRef staging = GetPanelClip().GetChild("playerstaging");
    staging.GotoLabel("stats", true);
    const KyMovieClipRef rowTemplate = staging.GetChild("summrow0");
    KyProfileStatTable::Figures figures;
    // When the figures cannot be read, the rows are still built with their labels and the value
    // stays "-", so the list has the same rows with or without a profile.
    const bool known = KyProfileStatTable::ReadFigures(profile, figures);
    for (int32_t i = 0; i < KyProfileStatTable::kEntryCount; ++i)
    {
        const KyProfileStatTable::Entry* entry = KyProfileStatTable::GetEntry(i);
        if (entry->kind == KyProfileStatTable::kSeparator)
        {
            m_statsList->AddItem(new SeparatorMenuItem());
            continue;
        }
        auto* row = new KyProfileStatMenuItem(rowTemplate.IsValid() ? rowTemplate.GetClip() : nullptr);
        const char* label = m_localization->GetString(entry->nameKey);
        // A name with no translation shows its key, so the row is not left blank.
        row->SetLabel(label != nullptr ? label : entry->nameKey);
        row->SetLabelMaxWidth(kStatLabelWidth);
        char value[32] = "-";
        if (known)
            KyProfileStatTable::FormatValue(figures, *entry, value);
        row->SetValue(value);
        m_statsList->AddItem(row);
    }
    if (rowTemplate.IsValid())
        staging.GotoLabel("portrait", true);
    AddChild(m_statsList, 2);
}

bool KyPlayerInfoMenuItem::IsStatsShown() const
{
    // A true result also guarantees that the object behind it exists: m_statsList in staging,
    // m_profileStats in the other modes. The input methods below rely on this and use the pointer
    // without another test.
    if (m_mode != kModeStaging)
        return m_profileStats != nullptr && m_profileStats->IsVisible();
    return m_statsList != nullptr && m_statsList->IsVisible();
}

float KyPlayerInfoMenuItem::GetStatsScrollFraction() const
{
    if (m_mode != kModeStaging || m_statsList == nullptr)
        return 0.0f;
    float low = 0.0f, high = 0.0f;
    m_statsList->GetScrollRange(low, high);
    // With a range of 100 to 500 and an offset of 200 this gives (200 - 100) / (500 - 100) = 0.25.
    // When everything fits and the two ends are equal, it gives 0 instead of dividing by zero.
    return high > low ? (m_statsList->GetScrollOffset() - low) / (high - low) : 0.0f;
}

void KyPlayerInfoMenuItem::SetStatsScrollFraction(float fraction)
{
    if (m_mode != kModeStaging || m_statsList == nullptr)
        return;
    float low = 0.0f, high = 0.0f;
    m_statsList->GetScrollRange(low, high);
    // The offset is read before and after the change, so the comparison uses what the list really
    // took, not what was asked for. With a range of 0 to 400, a fraction of 0.25 asks for 100;
    // coming from 99.95, the move of 0.05 is below kStatsScrollNotify and the owner is not called
    // from here.
    const float before = m_statsList->GetScrollOffset();
    m_statsList->SetScrollOffset(low + fraction * (high - low));
    if (std::fabs(m_statsList->GetScrollOffset() - before) > kStatsScrollNotify)
        m_onStatsListChanged.Call(m_userIndex);
}

void KyPlayerInfoMenuItem::OnStatsListScrolled(void* self)
{
    // self is the card that BuildStatsList passed to SetScrollListener, so the cast must stay in
    // step with that call.
    auto* card = static_cast<KyPlayerInfoMenuItem*>(self);
    card->m_onStatsListChanged.Call(card->m_userIndex);
}

// The list takes the alien's place on the picture's second frame, with its
// title and scroll bar; hiding it brings the alien back.
void KyPlayerInfoMenuItem::SetStatsShown(bool show)
{
    // Outside staging the statistics are a separate panel that is simply shown or hidden; the
    // picture, the alien and the scroll bar play no part.
    if (m_mode != kModeStaging)
    {
        if (m_profileStats != nullptr)
            m_profileStats->SetVisible(show);
        return;
    }
    KyMovieClipRef panel = GetPanelClip();
    KyMovieClipRef staging = panel.GetChild("playerstaging");
    // Asking for the state already shown does nothing, so taking the scroll bar and releasing it
    // stay paired.
    if (m_statsList == nullptr || m_statsList->IsVisible() == show || staging.IsEmpty())
        return;
    if (show)
    {
        // The alien lets go of its anchor before the picture leaves the portrait frame. The other
        // branch looks the anchor up again after jumping back, so no clip reference is carried
        // from one visit of the frame to the next.
        if (m_alienDelegate != nullptr)
            m_alienDelegate->SetTarget(nullptr);
        m_statsList->SetVisible(true);
        staging.GotoLabel("stats", true);
        // The picture's own six rows are hidden because the list draws its copies in their place.
        for (const char* row : {"summrow0", "summrow1", "summrow2", "summrow3", "summrow4", "summrow5"})
            staging.GetChild(row).SetVisible(false);
        Attach(m_statsTitle, panel.GetChild("statstxt"));
        // The scroll bar is looked up after the jump to "stats" and given back before the jump to
        // "portrait", so the list holds it just while that frame shows.
        m_statsList->SetScrollBar(staging.GetChild("scrollbar2"));
        FitStatsListToWindow(staging);
    }
    else
    {
        Attach(m_statsTitle, KyMovieClipRef());
        m_statsList->ReleaseScrollBar();
        m_statsList->SetVisible(false);
        staging.GotoLabel("portrait", true);
        const KyMovieClipRef anchor = staging.GetChild("duvev");
        if (m_alienDelegate != nullptr && anchor.IsValid())
            m_alienDelegate->SetTarget(anchor.GetClip());
    }
}

// The list fills the picture's window, about the window's middle.
void KyPlayerInfoMenuItem::FitStatsListToWindow(const KyMovieClipRef& staging)
{
    KyBounds2D area;
    const KyMovieClipRef window = staging.GetChild("scissorrect");
    // If the window is absent or cannot be measured, the list keeps the bounds and position it
    // had.
    if (m_statsList == nullptr || !window.IsValid() || !KyMenuUtils::GetClipWorldBounds(window, area) || !area.m_valid)
        return;
    KyBounds2D own;
    // The bounds are centred on the list's own origin: a window 300 wide and 200 high gives -150
    // to 150 across and -100 to 100 down. The origin is then placed at the window's position
    // below.
    own.m_left = -0.5f * (area.m_right - area.m_left);
    own.m_right = -own.m_left;
    own.m_top = -0.5f * (area.m_bottom - area.m_top);
    own.m_bottom = -own.m_top;
    own.m_valid = true;
    m_statsList->SetBounds(own);
    float x = 0.0f, y = 0.0f;
    window.GetPosition(x, y);
    // The window's position is relative to the picture while the list is a child of the card, so
    // the picture's own offset is added.
    m_statsList->SetPosition(x + staging.GetX(), y + staging.GetY());
}

// Before the staging card draws: on the portrait frame the alien is cut to
// the picture's window on the screen; on the statistics frame the list is
// fitted to that window and the alien cuts nothing. The alien's clip then
// drops its cached drawing, so the next draw is made under the new cut.
void KyPlayerInfoMenuItem::UpdateStagingScissor(KyRenderContext* context)
{
    if (m_mode != kModeStaging)
        return;
    const KyMovieClipRef staging = GetPanelClip().GetChild("playerstaging");
    if (staging.IsEmpty())
        return;
    // This default state stands whenever no cut is worked out, on another frame or without a
    // camera or a measurable window. It is still handed to the delegate below, which replaces a
    // cut left from an earlier draw.
    KyScissorState scissor;
    const uint16_t frame = staging.GetCurrentFrame();
    if (frame == staging.GetFrameNumberFromLabel("portrait"))
    {
        KyBounds2D area;
        const KyMovieClipRef window = staging.GetChild("scissorrect");
        const KyCameraOrthographic* camera = context != nullptr ? context->GetCurrentOrthographicCamera() : nullptr;
        if (camera != nullptr && window.IsValid() && KyMenuUtils::GetClipWorldBounds(window, area) && area.m_valid)
        {
            const Math::KyVector3 a = camera->WorldToScreen({area.m_left, area.m_top, 0.0f});
            const Math::KyVector3 b = camera->WorldToScreen({area.m_right, area.m_bottom, 0.0f});
            scissor.m_enable = 1;
            // The minimum and the absolute difference make the result independent of which corner
            // comes first on the screen, as an axis may be flipped by the camera. Corners at (100,
            // 500) and (400, 200) give x 100, y 200, width 300 and height 300. Fractions of a
            // pixel are dropped by the conversion.
            scissor.m_x = int32_t(std::fmin(a.x, b.x));
            scissor.m_y = int32_t(std::fmin(a.y, b.y));
            scissor.m_width = int32_t(std::fabs(b.x - a.x));
            scissor.m_height = int32_t(std::fabs(b.y - a.y));
        }
    }
    else if (frame == staging.GetFrameNumberFromLabel("stats"))
        FitStatsListToWindow(staging);
    if (m_alienDelegate != nullptr)
        m_alienDelegate->SetScissor(scissor);
    KyEntity* character = m_alien != nullptr ? m_alien->GetCharacter() : nullptr;
    const KyGraphicComponent* graphic = character != nullptr ? character->GetComponent<KyGraphicComponent>() : nullptr;
    if (KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr; clip != nullptr && clip->GetClip() != nullptr)
        clip->GetClip()->ClearCachedState();
}

void KyPlayerInfoMenuItem::BuildStagingSection(const KyGameUserProfile* profile)
{
    // The list comes first because building it moves the picture to the "stats" frame and back,
    // and SetAlienPreview below needs the portrait frame's anchor. The list starts hidden, so
    // m_statsTitle is made here but not attached; SetStatsShown does that.
    BuildStatsList(profile);
    m_statsTitle = MakeText(1.0f, kOutlineColour, kOutlineWidth, "ksiStats", 0, 0, 0);
    m_challengeTitle =
        MakeText(1.0f, kOutlineColour, kOutlineWidth, "ksiPlayerStagingChallengeLevel", kChallengeTitleWidth, 0.5f, 0);
    m_permadeathTitle = MakeText(0.5f, kOutlineColour, kOutlineWidth, "ksiChoosePermadeathTitle", 120.0f, 0.5f, 0);
    // The two value texts have no key yet, since they depend on the choices; UpdateStagingPanel
    // sets their text and attaches them again after its label jumps.
    m_permadeathValue = MakeText(0.65f, 0, 0.0f, nullptr, kChoiceValueWidth, 0, 0.7f);
    m_difficultyTitle = MakeText(0.5f, kOutlineColour, kOutlineWidth, "ksiDifficultyCategory", 120.0f, 0.5f, 0);
    m_difficultyValue = MakeText(0.65f, 0, 0.0f, nullptr, kChoiceValueWidth, 0, 0.7f);
    m_showStatsHelp = MakeHelp(kActionRPadUp, "ksiShowStats");
    m_hideStatsHelp = MakeHelp(kActionRPadUp, "ksiHideStats");
    m_changeChallengeHelp = MakeHelp(kActionChallenge, nullptr);
    for (KyMenuItemButtonHelp* help : {m_showStatsHelp, m_hideStatsHelp, m_changeChallengeHelp})
        AddChild(help, 0);
    SetAlienPreview(profile);
    KyMovieClipRef panel = GetPanelClip();
    // Without a panel there is no ready button and the texts stay unattached. Methods that use
    // m_readyButton therefore test it for null.
    if (panel.IsEmpty())
        return;
    m_readyButton = new KyReadyButtonMenuItem(m_users);
    m_readyButton->SetText("ksiPlayerStagingReadyUp", true);
    m_readyButton->SetTextScale(kReadyTextScale);
    m_readyButton->SetUserIndex(m_userIndex);
    m_readyButton->SetClips(panel.GetChild("ready"), panel.GetChild("readytxt"), true);
    m_readyHelp = MakeHelp(kActionSelect, nullptr);
    // The help goes to the ready button and is not added as a child of the card. m_readyHelp is a
    // borrowed pointer from here on and must not be destroyed through the card.
    m_readyButton->SetCompanion(0, m_readyHelp);
    AddChild(m_readyButton, 0);
    const KyMovieClipRef challenge = panel.GetChild("challengelevel");
    Attach(m_challengeTitle, challenge.GetChild("challengetxt"));
    Attach(m_permadeathTitle, challenge.GetChild("insurancetxt"));
    Attach(m_permadeathValue, challenge.FindByPath("insurance.content.label"));
    Attach(m_difficultyTitle, challenge.GetChild("difficultytxt"));
    Attach(m_difficultyValue, challenge.FindByPath("difficulty.content.label"));
}

void KyPlayerInfoMenuItem::SetAlienPreview(const KyGameUserProfile* profile)
{
    // Any earlier alien is taken apart first. The delegate must drop the display node before the
    // alien that supplies it is destroyed; the delegate itself is kept for the new alien.
    if (m_alienDelegate != nullptr)
    {
        m_alienDelegate->SetTarget(nullptr);
        m_alienDelegate->SetDisplayNode(nullptr);
    }
    if (m_alien != nullptr)
        m_alien->Destroy();
    m_alien = nullptr;
    KyEntityTemplateSource* templates = KyGameEntityUtils::GetMenuTemplateSource();
    // With no profile or no templates the card simply has no alien: m_alien is already null and
    // the delegate, if there is one, has neither target nor node.
    if (profile == nullptr || templates == nullptr)
        return;
    auto* alien = new KyPlayerSetupDuvevMenuItem(KyPlayerSetupDuvevMenuItem::kModeMenu);
    // A failed creation destroys the half-made item before it has become a child, and m_alien
    // stays null.
    if (!alien->CreateCharacter(templates, "duvev"))
    {
        alien->Destroy();
        return;
    }
    AddChild(alien, 1);
    alien->SetShootEnabled(false);
    KyEntity* character = alien->GetCharacter();
    const KyMovieClipRef anchor = GetPanelClip().FindByPath("playerstaging.duvev");
    // The anchor's own scale (percent) is undone so the alien keeps its size.
    const float sx = anchor.IsValid() && anchor.GetScaleX() > 0.0f ? anchor.GetScaleX() / 100.0f : 1.0f;
    const float sy = anchor.IsValid() && anchor.GetScaleY() > 0.0f ? anchor.GetScaleY() / 100.0f : 1.0f;
    // With the anchor at 80 percent, sx is 0.8 and the factor becomes 1.2 / 0.8 = 1.5, which the
    // anchor's scale brings back to 1.2. A missing anchor, or one with a scale of zero or less,
    // counts as 1, so there is no division by zero. The axes are handled apart because they may
    // differ.
    character->SetScale(kAlienScale / KyGameCameraManager::kPixelToWorld / sx,
                        kAlienScale / KyGameCameraManager::kPixelToWorld / sy);
    character->SetVisible(true);
    alien->PlayIdle(0);
    KyGameUserProfileUtils::CardEquipment worn;
    KyGameUserProfileUtils::GetCardEquipment(profile, worn);
    // hasHat decides, not the value of hatId. An empty gun name likewise means that SetGun is not
    // called.
    if (worn.hasHat)
        alien->SetHat(worn.hatId);
    if (worn.gun[0] != '\0')
        alien->SetGun(worn.gun);
    // The colour the player's alien wears in the levels (the aliens' first
    // palette when the profile's names none of theirs, where the alien would
    // draw one at random).
    if (const KyPaletteHandle palette = KyGameEntityUtils::GetWornPalette(profile); palette.paletteHash != 0)
        alien->SetPalette(palette.groupHash, palette.paletteHash);
    // One update with no time passing, made after the idle, gear and palette are set and before
    // the node is handed to the delegate.
    alien->Tick(0.0f);
    m_alien = alien;
    // The delegate is created once and reused when the preview is rebuilt; ReleaseStagingSection
    // deletes it.
    if (m_alienDelegate == nullptr)
        m_alienDelegate = new KyDisplayNodeRenderDelegate();
    // The vertical axis points down here, so the negative offset lifts the alien above its anchor.
    if (KyDisplayNodeObject* node = alien->GetPrivateNode())
        node->SetPosition(0.0f, -kAlienRaise);
    m_alienDelegate->SetDisplayNode(alien->GetPrivateNode());
    if (anchor.IsValid())
        m_alienDelegate->SetTarget(anchor.GetClip());
}

void KyPlayerInfoMenuItem::DetachTexts()
{
    // This only takes the delegates off their clips and deletes nothing. ReleaseStagingSection
    // calls it first, so that no delegate is deleted while it is still set as a clip's target.
    for (KyScreenFontRenderDelegate* text : {m_challengeTitle, m_permadeathTitle, m_permadeathValue, m_difficultyTitle,
                                             m_difficultyValue, m_statsTitle})
        if (text != nullptr)
            text->SetTarget(nullptr);
    if (m_alienDelegate != nullptr)
        m_alienDelegate->SetTarget(nullptr);
}

void KyPlayerInfoMenuItem::ReleaseStagingSection()
{
    DetachTexts();
    if (m_statsList != nullptr)
    {
        // The scroll bar belongs to the picture, not to the list, so it is given back before the
        // list goes.
        m_statsList->ReleaseScrollBar();
        m_statsList->Destroy();
    }
    m_statsList = nullptr;
    if (m_readyButton != nullptr)
        m_readyButton->Destroy();
    m_readyButton = nullptr;
    // The help is the ready button's companion and belongs to it, so the pointer is just
    // forgotten; destroying it here as well would release it twice.
    m_readyHelp = nullptr;
    for (KyScreenFontRenderDelegate** text : {&m_challengeTitle, &m_permadeathTitle, &m_permadeathValue,
                                              &m_difficultyTitle, &m_difficultyValue, &m_statsTitle})
    {
        delete *text;
        *text = nullptr;
    }
    DestroyHelp(m_showStatsHelp);
    DestroyHelp(m_hideStatsHelp);
    DestroyHelp(m_changeChallengeHelp);
    if (m_alienDelegate != nullptr)
    {
        // The node comes from the alien, so the delegate lets go of it and is deleted before the
        // alien is destroyed below.
        m_alienDelegate->SetDisplayNode(nullptr);
        delete m_alienDelegate;
        m_alienDelegate = nullptr;
    }
    if (m_alien != nullptr)
        m_alien->Destroy();
    m_alien = nullptr;
}

// --- Ready and lock ----------------------------------------------------------------------------

void KyPlayerInfoMenuItem::SetReadyState(int32_t state)
{
    if (m_mode != kModeStaging)
        return;
    // Only a real change restarts the time. An owner may pass the same state each frame without
    // extending the lock.
    if (state != m_readyState)
        m_sinceReadyChange = 0.0f;
    m_readyState = state;
}

bool KyPlayerInfoMenuItem::IsLocked() const
{
    if (m_mode != kModeStaging)
        return false;
    const IKyGameFlow* flow = IKyGameFlow::Peek();
    const KyGameLoadingScreen* loading = flow != nullptr ? flow->GetLoadingScreen() : nullptr;
    // After a change from 1 to 0 the card is still locked at 0.2 seconds and free at 0.25.
    // m_sinceReadyChange starts at 1000, so a new card is not locked by the timer. A state other
    // than 0 or 1 locks the card only while the loading screen shows. A missing flow or loading
    // screen counts as not loading.
    return (loading != nullptr && loading->IsShowing()) || m_readyState == 1 ||
           (m_readyState == 0 && m_sinceReadyChange < kUnreadyLockSeconds);
}

void KyPlayerInfoMenuItem::GetReadyButtonBounds(KyBounds2D& out) const
{
    // Cleared first, so a caller that reuses its bounds does not mistake old values for an answer
    // when there is no button.
    out.m_valid = false;
    if (m_mode == kModeStaging && m_readyButton != nullptr)
        m_readyButton->GetButtonBounds(out);
}

void KyPlayerInfoMenuItem::UpdateReadyButton(float dt)
{
    // The time runs on before the early return, so it advances even when there is no ready button
    // to update; IsLocked depends on it.
    m_sinceReadyChange += dt;
    if (m_mode != kModeStaging || m_readyButton == nullptr)
        return;
    m_readyButton->SetReady(m_readyState == 1);
    m_readyButton->SetSelectable(m_readyHighlight);
    m_readyButton->SetText(m_readyState == 1 ? "ksiPlayerStagingReady" : "ksiPlayerStagingReadyUp", true);
    m_readyButton->Refresh();
    // The bounds are read after Refresh, so the key's glyph is placed by the button as it stands
    // with its current text and state.
    KyBounds2D button;
    m_readyButton->GetButtonBounds(button);
    if (m_readyHelp != nullptr && button.m_valid)
    {
        if (KyButtonHelp* glyph = m_readyHelp->GetGlyph())
            glyph->SetUser(m_userIndex);
        const Math::KyVector3& origin = m_readyButton->GetWorldPosition();
        // The bounds are in world units while the help is placed relative to the button, hence the
        // subtraction. With a left edge at 300 and an origin at x 340, the glyph stands at 300 -
        // 24 - 340 = -64. A button from 500 to 540 with its origin at y 520 puts it at 0, level
        // with the middle.
        m_readyHelp->SetPosition(button.m_left - kReadyHelpOffsetX - origin.x,
                                 0.5f * (button.m_top + button.m_bottom) - origin.y);
    }
}

void KyPlayerInfoMenuItem::UpdateStagingPanel()
{
    if (m_mode != kModeStaging)
        return;
    KyMovieClipRef panel = GetPanelClip();
    for (KyMenuItemButtonHelp* help : {m_showStatsHelp, m_hideStatsHelp, m_changeChallengeHelp})
        if (help != nullptr && help->GetGlyph() != nullptr)
            help->GetGlyph()->SetUser(m_userIndex);
    // Read once, so the padlock and the prompts agree within one update.
    const bool locked = IsLocked();
    KyMovieClipRef staging = panel.GetChild("playerstaging");
    staging.GetChild("lock").GotoLabel(locked ? "locked" : "unlocked", true);
    const KyMovieClipRef challenge = panel.GetChild("challengelevel");
    // The numbers run crosswise: permadeath 1 is "mastery" and uses the Box0 title, while any
    // other value is "permakeep" and uses the Box1 title. The frame label and the text key must be
    // changed together.
    const bool mastery = m_permadeath == 1;
    challenge.FindByPath("insurance.content").GotoLabel(mastery ? "mastery" : "permakeep", true);
    m_permadeathKey = mastery ? "ksiChoosePermadeathBox0Title" : "ksiChoosePermadeathBox1Title";
    // Category 0 is friendly and 2 is insane; any other value, including one out of range, falls
    // to normal. The key below follows the same rule, so the picture and the text match.
    const char* difficultyLabel = m_difficultyCategory == 0 ? "friendly" : m_difficultyCategory == 2 ? "insane" : "normal";
    m_difficultyKey = m_difficultyCategory == 0   ? "ksiDifficultyCategoryEasy"
                      : m_difficultyCategory == 2 ? "ksiDifficultyCategoryInsane"
                                                  : "ksiDifficultyCategoryDefault";
    challenge.FindByPath("difficulty.content").GotoLabel(difficultyLabel, true);
    // A jump to another label makes new label clips: the values follow them.
    Attach(m_permadeathValue, challenge.FindByPath("insurance.content.label"));
    Attach(m_difficultyValue, challenge.FindByPath("difficulty.content.label"));
    if (m_permadeathValue != nullptr)
        m_permadeathValue->SetText(m_permadeathKey, true);
    if (m_difficultyValue != nullptr)
        m_difficultyValue->SetText(m_difficultyKey, true);
    // The two titles were made in white; here they take the user's primary colour, so a palette
    // change shows without rebuilding the card.
    for (KyScreenFontRenderDelegate* title : {m_challengeTitle, m_statsTitle})
        if (title != nullptr)
            title->SetStyle(0, m_primaryColor, 1.0f, 2, kOutlineColour, kOutlineWidth);
    if (m_statsList != nullptr)
        m_statsList->Tick(0.0f);
    // Hiding the prompts also stops taps on them, because HelpContains rejects a hidden help. The
    // permadeath and difficulty boxes are tested separately and are not affected by this.
    const bool offered = m_statsButtonsEnabled && !locked;
    if (m_changeChallengeHelp != nullptr)
    {
        const KyMovieClipRef place = panel.GetChild("changechallenge");
        float x = 0.0f, y = 0.0f;
        if (place.IsValid())
            place.GetPosition(x, y);
        m_changeChallengeHelp->SetPosition(x, y);
        m_changeChallengeHelp->SetVisible(place.IsValid() && offered);
    }
    const KyMovieClipRef prompt = staging.GetChild("prompt");
    float px = 0.0f, py = 0.0f;
    if (prompt.IsValid())
    {
        prompt.GetPosition(px, py);
        // The prompt's position is relative to the picture, and the helps are children of the
        // card: a prompt at x 20 in a picture at x 50 puts them at 70.
        px += staging.GetX();
        py += staging.GetY();
    }
    // Frame 1 is the portrait and 2 the statistics. Without a picture the frame is 0, which
    // matches neither, so both helps are hidden. As they share one place and one key, they must
    // not show together.
    const uint16_t frame = staging.IsValid() ? staging.GetCurrentFrame() : 0;
    if (m_showStatsHelp != nullptr)
    {
        m_showStatsHelp->SetPosition(px, py);
        m_showStatsHelp->SetVisible(frame == 1 && prompt.IsValid() && offered);
    }
    if (m_hideStatsHelp != nullptr)
    {
        m_hideStatsHelp->SetPosition(px, py);
        m_hideStatsHelp->SetVisible(frame == 2 && prompt.IsValid() && offered);
    }
}

// --- Pointer and pad ----------------------------------------------------------------------------

bool KyPlayerInfoMenuItem::HelpContains(KyMenuItemButtonHelp* help, const Math::KyVector2& point)
{
    KyBounds2D bounds;
    // Just the glyph is a target, not its caption, and its edges count as inside. The point must
    // already be in menu coordinates.
    return help != nullptr && help->IsVisible() && help->GetGlyph() != nullptr && help->GetGlyph()->GetBounds(bounds) &&
           bounds.m_valid && point.x >= bounds.m_left && point.x <= bounds.m_right && point.y >= bounds.m_top &&
           point.y <= bounds.m_bottom;
}

bool KyPlayerInfoMenuItem::PointInChild(const char* path, const Math::KyVector2& point) const
{
    return KyMenuUtils::IsPointInClipBounds(GetPanelClip().FindByPath(path), point);
}

bool KyPlayerInfoMenuItem::HitTestPointer(const Math::KyVector2& point)
{
    if (m_mode != kModeStaging)
        return false;
    const Math::KyVector2 at = KyMenuUtils::ScreenToMenuPointFor(m_menus, point);
    // The card's own targets are tested in menu coordinates, but the list gets the original point
    // because its HitTestPointer takes a screen point, as this method does. These targets must
    // match those of OnGestureTapLeft.
    return HelpContains(m_showStatsHelp, at) || HelpContains(m_hideStatsHelp, at) ||
           HelpContains(m_changeChallengeHelp, at) || PointInChild("challengelevel.insurance", at) ||
           PointInChild("challengelevel.difficulty", at) || (IsStatsShown() && m_statsList->HitTestPointer(point));
}

// A press may reach several targets; the lock hides only the helps.
bool KyPlayerInfoMenuItem::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    if (m_mode != kModeStaging)
        return false;
    const Math::KyVector2 at = KyMenuUtils::EventToMenuPoint(event);
    // The callbacks get the card's user, not the one who pressed. The show and hide helps stand in
    // one place, but SetStatsShown does not touch their visibility, which UpdateStagingPanel sets;
    // an owner that shows the list in the first callback therefore does not set off the second
    // with the same tap.
    if (HelpContains(m_showStatsHelp, at))
        m_onShowStats.Call(m_userIndex);
    if (HelpContains(m_hideStatsHelp, at))
        m_onHideStats.Call(m_userIndex);
    if (HelpContains(m_changeChallengeHelp, at))
        m_onChangeChallenge.Call(m_userIndex);
    if (PointInChild("challengelevel.insurance", at))
        m_onInsurance.Call(m_userIndex);
    if (PointInChild("challengelevel.difficulty", at))
        m_onDifficulty.Call(m_userIndex);
    // The result reports only what the list did with the tap; a callback called above does not
    // make it true. IsStatsShown is asked after the callbacks, so it sees a list they have just
    // shown or hidden.
    return IsStatsShown() && m_statsList->OnGestureTapLeft(user, event);
}

bool KyPlayerInfoMenuItem::OnNavigate(int32_t user, int32_t direction)
{
    // IsStatsShown covers the null test for m_profileStats, which mode 0 does not have. In staging
    // only the list's existence is tested here, not its visibility; OnScroll follows the same
    // pattern.
    if (m_mode != kModeStaging)
        return IsStatsShown() && m_profileStats->OnNavigate(user, direction);
    return m_statsList != nullptr && m_statsList->OnNavigate(user, direction);
}

bool KyPlayerInfoMenuItem::OnScroll(int32_t user, float amount)
{
    if (m_mode != kModeStaging)
        return IsStatsShown() && m_profileStats->OnScroll(user, amount);
    return m_statsList != nullptr && m_statsList->OnScroll(user, amount);
}

bool KyPlayerInfoMenuItem::OnPointer(int32_t user, const KyMenuPointerState& pointer)
{
    // Unlike pad input, pointer input is passed on in staging alone, and only while the list
    // shows.
    return m_mode == kModeStaging && IsStatsShown() && m_statsList->OnPointer(user, pointer);
}
