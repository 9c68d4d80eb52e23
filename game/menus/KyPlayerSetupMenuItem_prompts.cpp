// The player setup panel's per-frame prompts: the buy label, the ready line,
// the editor's favourite and mark-for-sale prompts and the hold that sells,
// the join prompt of an empty slot, the user's name and figures, placed at
// the card's places of the layout shown.
#include <algorithm>
#include <cstring>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"
#include "game/menus/setup/KyConfirmSellMenuItem.h"
#include "game/menus/setup/KyPlayerSetupSellButton.h"
#include "game/online/IKyGameFlow.h"
#include "game/mission/hud/KyCounterClips.h"
#include "game/online/KyBuildMode.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "game/profile/KyGameUserProfileQueries.h"

namespace
{
constexpr float kPromptY = 200.0f;
constexpr float kSalePromptY = 220.0f;
constexpr float kPromptScale = 0.5f;
constexpr int32_t kPromptDepth = 100;
constexpr uint32_t kPromptOutline = 0x202020FFu;
constexpr float kPromptOutlineSize = 0.25f;
constexpr uint32_t kActionFavorite = KyHash::Compute("MenuRPadLeft");
constexpr uint32_t kActionSelect = KyHash::Compute("MenuSelect");
constexpr uint32_t kActionJoin = KyHash::Compute("MenuJoinGame");
constexpr uint32_t kActionLeftBumper = KyHash::Compute("MenuLeftBumper");
constexpr uint32_t kActionRightBumper = KyHash::Compute("MenuRightBumper");
constexpr uint32_t kActionRightTrigger = KyHash::Compute("MenuRightTrigger");
constexpr float kPromptGlyphSpacing = 20.0f;
// The editor's two marks share a row of the card: each text at most this wide.
constexpr float kMarkPromptTextWidth = 96.0f;
constexpr float kJoinPromptScale = 0.75f;
constexpr int32_t kPlayModeTradeshow = 1;
// The name's scrolling box, centred 62 right of the layout's "username".
constexpr float kNameBoxWidth = 124.0f;
constexpr float kNameBoxHeight = 24.0f;
constexpr float kNameScale = 0.5f;
constexpr float kNameShiftX = 62.0f;
// The statistics page's title on the right of the heading band, squeezed
// to the band's room beside the page prompt (120 pixels).
constexpr float kStatsLabelScale = 0.65f;
constexpr float kStatsLabelMaxWidth = 120.0f / kStatsLabelScale;
// The page prompts' glyph stands inside the frame's heading band (28 high).
constexpr float kPagePromptScale = 0.45f;
// The hold meter: 0 reads the holds, 2 skips them; released fill decays (0) or stays (2).
constexpr int32_t kHoldRead = 0;
constexpr int32_t kHoldSkip = 2;
constexpr int32_t kHoldDecays = 0;
constexpr int32_t kHoldStays = 2;

KyMenuItemButtonHelp* MakePrompt(uint32_t action, const char* key, float y, float scale = kPromptScale)
{
    auto* prompt = new KyMenuItemButtonHelp(action, 0, nullptr, nullptr);
    if (key != nullptr)
        prompt->SetTextKey(key);
    prompt->SetScale(scale, scale);
    prompt->SetPosition(0.0f, y);
    prompt->SetVisible(false);
    return prompt;
}
}  // namespace

void KyPlayerSetupMenuItem::CreatePrompts()
{
    m_buyLabel = new KyMenuItemLabel();
    m_buyLabel->SetTextKey("ksiBuy");
    m_buyLabel->SetRenderOverride(kPromptOutline, kPromptOutlineSize);
    m_buyLabel->SetScale(kPromptScale, kPromptScale);
    m_buyLabel->SetPosition(0.0f, kPromptY);
    m_buyLabel->SetVisible(false);
    AddChild(m_buyLabel, kPromptDepth);
    m_selectPrompt = MakePrompt(kActionSelect, "ksiSelect", kPromptY);
    AddChild(m_selectPrompt, 0);
    m_favoritePrompt = MakePrompt(kActionFavorite, "ksiToggleFavorite", kPromptY);
    m_favoritePrompt->SetGlyphSpacing(kPromptGlyphSpacing);
    m_favoritePrompt->SetMaxWidth(kMarkPromptTextWidth / kPromptScale);
    AddChild(m_favoritePrompt, kPromptDepth);
    m_sellPrompt = MakePrompt(KyInputActionNames::kMenuRPadUp, "ksiToggleMarkForSell", kSalePromptY);
    m_sellPrompt->SetGlyphSpacing(kPromptGlyphSpacing);
    m_sellPrompt->SetMaxWidth(kMarkPromptTextWidth / kPromptScale);
    AddChild(m_sellPrompt, kPromptDepth);
    m_joinPrompt = MakePrompt(kActionJoin, nullptr, 0.0f, kJoinPromptScale);
    AddChild(m_joinPrompt, kPromptDepth);

    m_nameLabel = new KyMenuItemMarqueeLabel(kNameBoxWidth, kNameBoxHeight, 1);
    m_nameLabel->SetLabelScale(kNameScale, kNameScale);
    m_nameLabel->SetPosition(0.0f, kPromptY);
    m_nameLabel->SetVisible(false);
    AddChild(m_nameLabel, 0);
    // The trade show's pads have no bumpers: both page with the right trigger.
    const bool tradeshow = KyBuildMode::Get() == kPlayModeTradeshow;
    m_leftBumper = MakePrompt(tradeshow ? kActionRightTrigger : kActionLeftBumper, nullptr, kPromptY);
    AddChild(m_leftBumper, 0);
    m_rightBumper = MakePrompt(tradeshow ? kActionRightTrigger : kActionRightBumper, nullptr, kPromptY);
    AddChild(m_rightBumper, 0);

    // The gear page's and the statistics page's way to each other.
    if (m_startMode == kStartLockbox)
        return;
    m_showStatsPrompt = MakePrompt(kActionRightBumper, "ksiShowStats", kPromptY, kPagePromptScale);
    m_showStatsPrompt->SetGlyphSpacing(kPromptGlyphSpacing);
    AddChild(m_showStatsPrompt, 0);
    m_showLoadoutPrompt = MakePrompt(kActionRightBumper, "ksiShowLoadout", kPromptY, kPagePromptScale);
    m_showLoadoutPrompt->SetGlyphSpacing(kPromptGlyphSpacing);
    AddChild(m_showLoadoutPrompt, 0);
    m_statsLabel = new KyMenuItemLabel();
    m_statsLabel->SetTextKey("ksiStats");
    m_statsLabel->SetRenderOverride(kPromptOutline, kPromptOutlineSize);
    m_statsLabel->SetScale(kStatsLabelScale, kStatsLabelScale);
    m_statsLabel->SetMaxWidth(kStatsLabelMaxWidth);
    m_statsLabel->SetVisible(false);
    AddChild(m_statsLabel, 0);
}

namespace
{
// Moves the item to the place's spot in the panel's space; false without the place.
bool PlaceAt(KyMenuItem* item, const KyMovieClipRef& place, const Math::KyVector3& origin, float shiftX = 0.0f)
{
    if (item == nullptr || !place.IsValid())
        return false;
    Math::KyVector3 at;
    place.GetWorldPosition(at);
    item->SetPosition(at.x - origin.x + shiftX, at.y - origin.y);
    return true;
}

void SetGlyphUser(KyMenuItemButtonHelp* prompt, int32_t user)
{
    if (KyButtonHelp* glyph = prompt != nullptr ? prompt->GetGlyph() : nullptr)
        glyph->SetUser(user);
}
}  // namespace

void KyPlayerSetupMenuItem::UpdatePrompts(float dt)
{
    if (m_readyLabel == nullptr || m_buyLabel == nullptr)
        return;
    const Math::KyVector3 origin = GetWorldPosition();
    BaseState* state = CurrentState();
    // While ready the panel's input is locked: no prompt offers anything.
    const bool seated = m_user >= 0 && !m_readyMark;
    // The buy plate is the gear page's: the editors hide it.
    m_buyLabel->SetVisible(seated && !IsInState(kStateEditItem) && PlaceAt(m_buyLabel, m_buyPlace, origin));

    // The ready line shows on the gear and statistics pages, its label on
    // the plate whether or not the cursor is on it (the outline marks that).
    const bool ready =
        m_user >= 0 && (IsInState(kStateSelectEquipment) || IsInState(kStateShowStats) || IsInState(kStateReady));
    const char* key = ready ? GetReadyLabelKey() : "ksiReadyUp";
    if (std::strcmp(m_readyLabelKey.CStr(), key) != 0)
    {
        m_readyLabelKey = key;
        m_readyLabel->SetTextKey(key);
    }
    const float shift = GetReadyLabelShift(key, KyLocalizationUtils::GetLanguageId());
    if (!PlaceAt(m_readyLabel, m_readyPlace, origin, shift))
        m_readyLabel->SetPosition(shift, kPromptY);
    m_readyLabel->SetVisible(ready);

    // The editor's marks, once its frame has opened: the favourite, and the
    // mark for sale where the editor can sell, for the user at this machine.
    const bool settled = !m_boxShapes.IsValid() || m_boxShapes.GetCurrentFrame() >= m_boxShapes.GetTotalFrames();
    const bool marking = seated && settled && !IsRemoteUser() && (IsInState(kStateEditItem) || IsInState(kStateLockbox));
    m_favoritePrompt->SetVisible(marking && PlaceAt(m_favoritePrompt, m_favoritePlace, origin));
    const bool selling = marking && IsInState(kStateEditItem) && state != nullptr && state->CanHold();
    m_sellPrompt->SetVisible(selling && PlaceAt(m_sellPrompt, m_trashPlace, origin));
    SetGlyphUser(m_favoritePrompt, m_user);
    SetGlyphUser(m_sellPrompt, m_user);
    UpdateHoldMeter(dt, m_sellPrompt->IsVisible());
    // The select glyph keeps its place for the user's device but stays hidden.
    PlaceAt(m_selectPrompt, m_selectPlace, origin);
    SetGlyphUser(m_selectPrompt, m_user);
    m_selectPrompt->SetVisible(false);
    UpdateJoinPrompt(origin);
    UpdateFigureMarks();
    m_leftBumper->SetVisible(false);
    m_rightBumper->SetVisible(false);
    UpdateNameLabel(origin);

    if (m_startMode == kStartLockbox)
    {
        const KyGameUserProfile* profile = GetProfile();
        m_capacityWarning =
            profile != nullptr
                ? GetCapacityWarning(profile->GetInventory().GetItemCount(), KyInventory::GetMaxItemCapacity(),
                                     (KyGameUserProfileUtils::GetMiscFlags(profile) & 0x4u) != 0)
                : kCapacityNone;
        UpdateLockboxView();
    }
    UpdateGearView();
    UpdateStatsPrompts(origin);
    UpdateDuvev();
}

void KyPlayerSetupMenuItem::UpdateHoldMeter(float dt, bool promptShown)
{
    if (m_sellButton == nullptr || m_sellPrompt == nullptr)
        return;
    KyGameUserBase* user = m_users != nullptr && m_user >= 0 ? m_users->GetActiveGameUser(m_user) : nullptr;
    KyBaseGamePad* basePad = user != nullptr ? user->FindGamePad("menu") : nullptr;
    KyMenuGamePad* pad = basePad != nullptr ? KyDynamicCast<KyMenuGamePad>(basePad) : nullptr;
    // A pointer held on the shown prompt holds as the button does: let go
    // early it marks, held to the end it sells.
    KyBounds2D bounds;
    if (m_screenActive && promptShown && pad != nullptr && m_sellPrompt->GetBounds(bounds) && bounds.m_valid)
    {
        const bool wasActive = m_pointerHold.IsActive();
        if (m_pointerHold.Update(dt, pad, bounds))
        {
            m_pointerHoldDone = true;
            OnHoldRPadUpComplete(m_user);
        }
        else if (wasActive && !m_pointerHold.IsActive())
        {
            if (!m_pointerHoldDone && m_pointerHold.WasActive())
                OnHoldRPadUpReleased(m_user);
            m_pointerHoldDone = false;
        }
    }
    else
    {
        m_pointerHold.Reset();
        m_pointerHoldDone = false;
    }
    // Nothing marked (and nothing on the lockbox panel): nothing to fill.
    const int32_t marked = m_startMode == kStartLockbox ? 0 : m_sellButton->GetCount();
    const KyMenuHoldReader readers[] = {KyMenuHoldProgress::RPadUpReader(), m_pointerHold.AsReader()};
    const bool confirming = m_confirmSell != nullptr && m_confirmSell->IsVisible();
    m_holdMeter.UpdateForGameUser(dt, m_sellPrompt, user, readers, 2, marked > 0 ? kHoldRead : kHoldSkip,
                                  confirming ? kHoldStays : kHoldDecays);
    m_sellButton->SetHoldProgress(m_holdMeter.GetProgress());
}

// An empty slot a local person may take ("none") shows the glyph of the
// input that joins the game now (the join monitor switches it between the
// keyboard's select and the pads' join button).
void KyPlayerSetupMenuItem::UpdateJoinPrompt(const Math::KyVector3& origin)
{
    const KyMovieClipObject* clip = GetPanelClip();
    const bool shown = clip != nullptr && clip->IsCurrentFrameLabel("none") && PlaceAt(m_joinPrompt, m_joinPlace, origin);
    m_joinPrompt->SetVisible(shown);
    if (!shown)
        return;
    IKyGameFlow* flow = IKyGameFlow::Peek();
    const KyGameUserJoinMonitor* joins = flow != nullptr ? flow->GetJoinMonitor() : nullptr;
    if (KyButtonHelp* glyph = m_joinPrompt->GetGlyph(); glyph != nullptr && joins != nullptr)
        glyph->SetAction(joins->GetJoinPromptAction());
}

// The user's figures on the layout: the friendly fire mark and the level
// number with a profile, the equipped relic (none without), the buy plate
// unlit, the ready button green while ready and its outline lit while the
// ready line is offered (none of these while an editor shows).
void KyPlayerSetupMenuItem::UpdateFigureMarks()
{
    KyMovieClipObject* clip = GetPanelClip();
    if (clip == nullptr)
        return;
    KyGameUserProfileUtils::CardFigures figures;
    if (KyGameUserProfileUtils::GetCardFigures(GetProfile(), figures))
    {
        clip->GetChildByPath("ff").GotoFrame(uint16_t(figures.friendlyFire ? 2 : 1), true);
        KyCounterClips::SetNumberClip(clip->GetChildByPath("currentlevel"), uint64_t(std::max(figures.level, 0)));
    }
    KyGameMenuUtils::SetItemIcon(clip->GetChildByPath("mutate"), figures.relicId, false, false);
    clip->GetChildByPath("buy.selected").GotoFrame(2, true);
    // The editors' cards and prompts take the card's foot: the gear page's
    // buttons and marks there stand aside meanwhile.
    const bool editing = std::strcmp(m_layout.CStr(), "editgear") == 0 || std::strcmp(m_layout.CStr(), "editmutation") == 0;
    for (const char* mark : {"ready", "buy", "mutate", "ff"})
        if (KyMovieClipRef part = clip->GetChildByPath(mark); part.IsValid())
            part.SetVisible(!editing);
    // A jump remakes the button's children: only when the frame changes.
    KyMovieClipRef ready = clip->GetChildByPath("ready");
    if (const uint16_t frame = uint16_t(m_readyMark ? 2 : 1); ready.GetCurrentFrame() != frame)
        ready.GotoFrame(frame, true);
    ready.GetChild("selected").GotoFrame(uint16_t(m_readyHighlight && !m_readyMark ? 1 : 2), true);
}

void KyPlayerSetupMenuItem::UpdateNameLabel(const Math::KyVector3& origin)
{
    // An empty slot shows no name.
    if (m_userName.IsEmpty() || m_user < 0)
    {
        m_nameLabel->SetVisible(false);
        return;
    }
    m_nameLabel->SetText(m_userName.CStr());
    m_nameLabel->SetVisible(PlaceAt(m_nameLabel, m_namePlace, origin, kNameShiftX));
}

// The gear page offers the statistics and the statistics page the loadout,
// on the heading band of the page's frame; the statistics page's title
// stands on the first gear line.
void KyPlayerSetupMenuItem::UpdateStatsPrompts(const Math::KyVector3& origin)
{
    if (m_showStatsPrompt == nullptr || m_showLoadoutPrompt == nullptr || m_statsLabel == nullptr)
        return;
    const bool gearPage = m_user >= 0 && std::strcmp(m_layout.CStr(), "fullgear") == 0;
    m_showStatsPrompt->SetVisible(gearPage && PlaceAt(m_showStatsPrompt, m_selectPlace, origin));
    SetGlyphUser(m_showStatsPrompt, m_user);
    const bool statsPage = m_user >= 0 && std::strcmp(m_layout.CStr(), "stats") == 0;
    m_showLoadoutPrompt->SetVisible(statsPage && PlaceAt(m_showLoadoutPrompt, m_selectPlace, origin));
    SetGlyphUser(m_showLoadoutPrompt, m_user);
    KyMovieClipObject* clip = GetPanelClip();
    const KyMovieClipRef line = statsPage && clip != nullptr ? clip->GetChildByPath("line0") : KyMovieClipRef();
    if (line.IsValid())
    {
        float x = 0.0f;
        float y = 0.0f;
        line.GetPosition(x, y);
        m_statsLabel->SetPosition(x, y);
    }
    m_statsLabel->SetVisible(line.IsValid());
    PlaceLifetimeStats();
}
