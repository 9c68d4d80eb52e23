#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "game/components/KyStateStack_local.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/data/KyGameDesignData.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/setup/KyConfirmSellMenuItem.h"
#include "game/menus/setup/KyPlayerSetupEquipmentMenuItem.h"
#include "game/menus/setup/KyPlayerSetupGridMenuItem.h"
#include "game/menus/setup/KyPlayerSetupModifierSummaryMenuItem.h"
#include "game/menus/setup/KyProfileStatsMenuItem.h"
#include "game/mission/hud/KyCounterClips.h"
#include "game/online/KyBuildMode.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/profile/KyGameUserProfileQueries.h"

KY_DEFINE_TYPE_RECORD(KyPlayerSetupMenuItem, KyMenuItem::GetStaticType())

const char* const KyPlayerSetupMenuItem::kStateNames[kStateCount] = {
    kStateNoUser,         kStateReady,       kStatePreLockbox,         kStateLockbox,
    kStatePostLockbox,    kStateAway,        kStateChooseRelic,        kStateEndChooseRelic,
    kStatePreSelectEquipment, kStateSelectEquipment, kStateFlashSelectedIcon, kStateEditItem,
    kStateEndEditItem,    kStateShowStats,   kStateEndEditSecondaryGun,
};

namespace
{
constexpr uint32_t kPanelTextColour = 0xFFFFFFFFu;
constexpr uint32_t kPanelTextOutline = 0x202020FFu;
constexpr float kPanelNameWidth = 250.0f;
// Reliable, once per receiving machine.
constexpr uint8_t kPanelSendOncePerMachine = 3;
constexpr int32_t kPanelPlayModeTradeshow = 1;
}  // namespace

uint32_t KyPlayerSetupMenuItem::ReadWord(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void KyPlayerSetupMenuItem::WriteWord(uint8_t* at, uint32_t value)
{
    for (int32_t b = 0; b < 4; ++b)
        at[b] = uint8_t(value >> (8 * b));
}

KyPlayerSetupMenuItem::KyPlayerSetupMenuItem(int32_t startMode, KyGameUserManagerBase* users)
    : m_users(users), m_startMode(startMode)
{
    SetItemFlag(kItemFocusable, false);
    m_card = new KyMenuItemImage(kClipName);
    AddChild(m_card, 0);
    if (KyMovieClipObject* clip = m_card->GetClip())
        clip->GotoAndStopLabel(kCardLabel, true);
    BindLayoutPlaces();
    m_equipment = new KyPlayerSetupEquipmentMenuItem();
    m_equipment->SetVisible(false);
    AddChild(m_equipment, 0);
    m_emptyTextDelegate = new KyScreenFontRenderDelegate();
    m_emptyTextDelegate->SetStyle(0, kPanelTextColour, 1.0f, KyScreenFontRenderDelegate::kAlignCentre,
                                  kPanelTextOutline, 0.2f);
    m_emptyTextDelegate->SetUniformScale(0.7f);
    m_emptyTextDelegate->SetMaxWidth(kPanelNameWidth);
    AttachTexts();
    ShowBadge("ready", false);
    ShowBadge("away", false);
    SetEmptyText("none");
    CreateReadyLabel();
    CreatePrompts();
    m_holdMeter.Init(m_users);
    if (startMode == kStartLockbox)
        CreateLockboxTexts();
    if (startMode == kStartSetup)
        CreateModifierSummary();
    if (startMode != kStartLockbox)
        CreateGearView();
    CreateItemCards();
    CreateGrid();
    CreateSelling();
    CreateDuvev();

    m_states = std::make_unique<KyStateStack>();
    IBaseState* states[kStateCount] = {
        new NoUserState(this),
        new ReadyState(this),
        new PreLockboxState(this),
        new LockboxState(this),
        new PostLockboxState(this),
        new AwayState(this),
        new ChooseRelicState(this),
        new EndChooseRelicState(this),
        new PreSelectEquipmentStateV2(this),
        new SelectEquipmentStateV2(this),
        new FlashSelectedIconStateV2(this),
        new EditItemStateV2(this),
        new EndEditItemStateV2(this),
        new ShowStatsStateV2(this),
        new EndEditSecondaryGunAfterChooseRelicStateV2(this),
    };
    for (int32_t i = 0; i < kStateCount; ++i)
        m_states->AddState(kStateNames[i], states[i]);
    m_states->ChangeState(kStateNoUser);
}

KyPlayerSetupMenuItem::~KyPlayerSetupMenuItem()
{
    for (KyScreenFontRenderDelegate* text : {m_emptyTextDelegate, m_lockboxTexts[0], m_lockboxTexts[1], m_lockboxTexts[2]})
    {
        if (text != nullptr)
            text->SetTarget(nullptr);
        delete text;
    }
}

void KyPlayerSetupMenuItem::Destroy()
{
    for (KyScreenFontRenderDelegate* text : {m_emptyTextDelegate, m_lockboxTexts[0], m_lockboxTexts[1], m_lockboxTexts[2]})
        if (text != nullptr)
            text->SetTarget(nullptr);
    // The states hold the panel: they go before its children.
    if (m_states != nullptr)
        m_states->Shutdown();
    m_states.reset();
    m_dpsPlace = KyMovieClipRef();
    m_sellPlace = KyMovieClipRef();
    m_duvevPlace = KyMovieClipRef();
    m_duvev = nullptr;
    for (KyMovieClipRef* place : {&m_buyPlace, &m_readyPlace, &m_favoritePlace, &m_trashPlace, &m_boxShapes, &m_selectPlace,
                                  &m_joinPlace, &m_namePlace})
        *place = KyMovieClipRef();
    m_buyLabel = nullptr;
    m_favoritePrompt = nullptr;
    m_selectPrompt = nullptr;
    m_joinPrompt = nullptr;
    m_leftBumper = nullptr;
    m_rightBumper = nullptr;
    m_nameLabel = nullptr;
    m_showStatsPrompt = nullptr;
    m_showLoadoutPrompt = nullptr;
    m_statsLabel = nullptr;
    m_sellPrompt = nullptr;
    m_card = nullptr;
    m_equipment = nullptr;
    m_readyLabel = nullptr;
    m_summaryImage = nullptr;
    m_modifierSummary = nullptr;
    m_lifetimeStats = nullptr;
    m_gridImage = nullptr;
    m_grid = nullptr;
    m_scrollThumb = nullptr;
    if (m_confirmSell != nullptr)
        m_confirmSell->GetHoldProgressList().Remove(&KyPlayerSetupMenuItem::OnSaleProgress, this);
    m_confirmSell = nullptr;
    m_sellButton = nullptr;
    m_sellImage = nullptr;
    for (int32_t index = 0; index < 2; ++index)
    {
        m_itemCards[index] = nullptr;
        m_itemCardImages[index] = nullptr;
        m_itemCardBound[index] = false;
    }
    for (KyPlayerSetupGridEntryMenuItem*& slot : m_gearSlots)
        slot = nullptr;
    for (KyMenuItemLabel*& label : m_gearLabels)
        label = nullptr;
    KyMenuItem::Destroy();
}

// The stat modifiers of the loadout: on the gear overview its first row on a
// plate at three quarters of its size across the card under the gear labels,
// inside the gear frame (its text at a size that reads, each name kept left
// of its number); on the statistics page every row down the page's frame,
// closer together, and under them the profile's lifetime statistics in the
// rest of the frame, scrolling by themselves when they do not fit.
namespace
{
constexpr float kSummaryX = -120.0f;
constexpr float kSummaryY = 31.0f;
constexpr float kSummaryScale = 0.75f;
constexpr float kSummaryLabelScale = 0.6f * kSummaryScale;
// The statistics page: the first row under the frame's heading band, the
// rows 22 x 0.65 apart (the sixteenth, 37.5 under the card's middle, stands
// clear of the frame's foot at 45).
constexpr float kStatsRowsY = -177.0f;
constexpr float kStatsRowsScaleY = 0.65f;
constexpr float kStatsRowPitch = 22.0f * kStatsRowsScaleY;
constexpr float kStatsRowHalf = 7.0f;
// The lifetime list: across the frame, from under the last row to the
// frame's foot; too little room left (under three rows) shows none.
constexpr float kLifetimeLeft = -130.0f;
constexpr float kLifetimeRight = 130.0f;
constexpr float kLifetimeGap = 6.0f;
constexpr float kLifetimeBottom = 41.0f;
constexpr float kLifetimeMinHeight = 3.0f * KyProfileStatsMenuItem::kRowHeight;
}  // namespace

void KyPlayerSetupMenuItem::CreateModifierSummary()
{
    m_summaryImage = new KyMenuItemImage("ui.modifiersummary");
    KyMovieClipObject* clip = m_summaryImage->GetClip();
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    if (clip == nullptr || design == nullptr)
    {
        m_summaryImage->Destroy();
        m_summaryImage = nullptr;
        return;
    }
    m_summaryImage->SetPosition(kSummaryX, kSummaryY);
    m_summaryImage->SetScale(kSummaryScale, kSummaryScale);
    AddChild(m_summaryImage, 1);
    KyPlayerSetupModifierSummaryMenuItem::Setup setup;
    setup.users = m_users;
    setup.loot = design->GetLootManager();
    setup.definitions = design->GetStatModifierDataManager();
    setup.panel = KyMovieClipRef(clip->GetClip(), clip);
    setup.labelScale = kSummaryLabelScale;
    // From the name's place (70 on the plate) to 50 short of the number's (270).
    setup.nameWidth = 150.0f * kSummaryScale / kSummaryLabelScale;
    m_modifierSummary = new KyPlayerSetupModifierSummaryMenuItem(setup);
    m_modifierSummary->ShowUserModifiers();
    AddChild(m_modifierSummary, 2);
    m_lifetimeStats = new KyProfileStatsMenuItem(m_users, nullptr, KyLocalizationManager::PeekInstance());
    // Each label kept 50 clear of its value's right edge (a figure of seven
    // digits): 8 in from the box's left, the value 14 in from its right.
    m_lifetimeStats->SetLabelWidth(kLifetimeRight - kLifetimeLeft - 8.0f - 14.0f - 50.0f);
    m_lifetimeStats->SetVisible(false);
    AddChild(m_lifetimeStats, 2);
    ShowModifierSummary();
}

void KyPlayerSetupMenuItem::ShowModifierSummary()
{
    if (m_modifierSummary == nullptr)
        return;
    const bool statsPage = m_user >= 0 && std::strcmp(m_layout.CStr(), "stats") == 0;
    const bool shown = statsPage || (m_user >= 0 && std::strcmp(m_layout.CStr(), "fullgear") == 0);
    m_summaryImage->SetVisible(shown);
    m_modifierSummary->SetVisible(shown);
    m_summaryImage->SetPosition(kSummaryX, statsPage ? kStatsRowsY : kSummaryY);
    m_summaryImage->SetScale(kSummaryScale, statsPage ? kStatsRowsScaleY : kSummaryScale);
    m_modifierSummary->SetRowLimit(statsPage ? KyPlayerSetupModifierSummaryMenuItem::kRows : 1);
    m_lifetimeStats->SetUserIndex(m_user);
    // Each visit starts at the list's top.
    m_lifetimeStats->SetAutoScroll(statsPage);
    PlaceLifetimeStats();
}

bool KyPlayerSetupMenuItem::ScrollLifetimeStats(int32_t direction)
{
    if (m_lifetimeStats == nullptr || !m_lifetimeStats->IsVisible() || (direction != 0 && direction != 1))
        return false;
    m_lifetimeStats->SetAutoScroll(false);
    return m_lifetimeStats->OnNavigate(m_user, direction);
}

void KyPlayerSetupMenuItem::PlaceLifetimeStats()
{
    if (m_lifetimeStats == nullptr)
        return;
    const bool statsPage = m_user >= 0 && std::strcmp(m_layout.CStr(), "stats") == 0;
    const int32_t rows = m_modifierSummary->GetRowsInUse();
    const float top = rows > 0 ? kStatsRowsY + float(rows - 1) * kStatsRowPitch + kStatsRowHalf + kLifetimeGap
                               : kStatsRowsY - kStatsRowHalf;
    // Whole rows: a row's text stands from 2 to 14 under its 16-high slot's
    // top (8 into the box for the first), so a box 1 short of whole slots
    // shows the last one complete while the list rests.
    const float slots = std::floor((kLifetimeBottom - top + 1.0f) / KyProfileStatsMenuItem::kRowHeight);
    const float bottom = top + slots * KyProfileStatsMenuItem::kRowHeight - 1.0f;
    m_lifetimeStats->SetBox(kLifetimeLeft, top, kLifetimeRight, bottom);
    m_lifetimeStats->SetVisible(statsPage && bottom - top >= kLifetimeMinHeight);
}

namespace
{
// The lockbox's grid across the card's middle; the editors' higher, under
// their title band, so that their item cards and prompts fit on the card
// below it.
constexpr float kGridY = -60.0f;
constexpr float kEditorGridY = -130.0f;
}  // namespace

// The editors' and the lockbox's items on a grid.
void KyPlayerSetupMenuItem::CreateGrid()
{
    m_gridImage = new KyMenuItemImage("ui.lootgrid");
    KyMovieClipObject* clip = m_gridImage->GetClip();
    if (clip == nullptr)
    {
        m_gridImage->Destroy();
        m_gridImage = nullptr;
        return;
    }
    m_gridImage->SetPosition(0.0f, kGridY);
    AddChild(m_gridImage, 3);
    m_grid = new KyPlayerSetupGridMenuItem(nullptr);
    m_grid->SetPosition(0.0f, kGridY);
    AddChild(m_grid, 4);
    m_grid->Attach(KyMovieClipRef(clip->GetClip(), clip), true);
    m_scrollThumb = new KyMenuItemImage("ui.scrollthumb");
    m_scrollThumb->SetVisible(false);
    AddChild(m_scrollThumb, 5);
    ShowGrid();
}

void KyPlayerSetupMenuItem::ShowGrid()
{
    if (m_grid == nullptr)
        return;
    const bool shown = m_user >= 0 && (std::strcmp(m_layout.CStr(), "editgear") == 0 ||
                                       std::strcmp(m_layout.CStr(), "editmutation") == 0 ||
                                       std::strcmp(m_layout.CStr(), "lockbox") == 0);
    const float y = std::strcmp(m_layout.CStr(), "lockbox") == 0 || m_layout.IsEmpty() ? kGridY : kEditorGridY;
    if (shown && m_grid->GetPosition().y != y)
    {
        m_gridImage->SetPosition(0.0f, y);
        m_grid->SetPosition(0.0f, y);
        // The scroll bar's track is read again where the grid now stands.
        m_scrollTrackMeasured = false;
    }
    m_gridImage->SetVisible(shown);
    m_grid->SetVisible(shown);
    // The selected cell is lit while the grid is in use.
    m_grid->SetItemFlag(kItemFocused, shown);
}

// --- Clip ----------------------------------------------------------------------------------

KyMovieClipObject* KyPlayerSetupMenuItem::GetPanelClip() const { return m_card != nullptr ? m_card->GetClip() : nullptr; }

void KyPlayerSetupMenuItem::AttachTexts()
{
    KyMovieClipObject* clip = GetPanelClip();
    if (clip == nullptr)
        return;
    if (KyMovieClipRef anchor = clip->GetChildByPath("emptytext"); anchor.IsValid())
        m_emptyTextDelegate->SetTarget(anchor.GetClip());
}

void KyPlayerSetupMenuItem::ShowBadge(const char* name, bool shown)
{
    KyMovieClipObject* clip = GetPanelClip();
    if (clip == nullptr)
        return;
    if (KyMovieClipRef badge = clip->GetChildByPath(name); badge.IsValid())
        badge.GotoFrame(shown ? 2 : 1, true);
}

void KyPlayerSetupMenuItem::ShowLayout(const char* label)
{
    if (label == nullptr || std::strcmp(m_layout.CStr(), label) == 0)
        return;
    m_layout = label;
    ++m_layoutChanges;
    // The slot's clips belong to the frame being left: it lets go of them
    // before the jump (the lockbox binds it again to its new clips).
    if (m_equipment != nullptr)
    {
        m_equipment->Reset();
        m_equipment->SetVisible(false);
    }
    ShowModifierSummary();
    ShowGrid();
    KyMovieClipObject* clip = GetPanelClip();
    // A layout the clip does not hold keeps the card as it is (the item cards have no place).
    const bool jumped = clip != nullptr && clip->GotoAndStopLabel(label, true);
    BindLayoutPlaces();
    if (!jumped)
    {
        BindItemCards(nullptr);
        return;
    }
    ResetClipStateParts(clip);
    // Each labelled frame holds new clip instances: the texts and badges follow.
    AttachTexts();
    ShowBadge("ready", m_readyMark);
    ShowBadge("away", m_away);
    ShowProfileMarks(KyMovieClipRef(clip->GetClip(), clip));
}

void KyPlayerSetupMenuItem::ShowProfileMarks(const KyMovieClipRef& clip)
{
    // The name tag in the colour of the user's difficulty, the permadeath
    // badge and the hearts; without a profile difficulty 1, no badge and no hearts.
    KyGameUserProfileUtils::CardFigures figures;
    const bool known = KyGameUserProfileUtils::GetCardFigures(GetProfile(), figures);
    KyGameMenuUtils::SetNameTag(clip, known ? figures.difficulty : 1);
    KyGameMenuUtils::SetPermadeathBadge(clip, known ? figures.permadeath : -1);
    KyCounterClips::SetLivesCounter(clip, known ? uint32_t(std::max(figures.hearts, 0)) : 0u,
                                    known ? uint32_t(std::max(figures.heartCap, 0)) : 0u);
}

void KyPlayerSetupMenuItem::PlaySound(int32_t index)
{
    m_lastSound = index;
    KyMenuUtils::PlayMenuSound(index);
}

const char* KyPlayerSetupMenuItem::EmptyTextKey() const
{
    return std::strcmp(m_emptyText.CStr(), "standby") == 0 ? "ksiPlayerSetupSlotStandby" : "ksiPlayerSetupSlotNone";
}

// --- User ----------------------------------------------------------------------------------

void KyPlayerSetupMenuItem::SetUser(int32_t user)
{
    const int32_t index = user < 0 ? -1 : user;
    if (index != m_user)
    {
        if (index < 0)
        {
            ChangeState(kStateNoUser);
            m_userName = "";
            SetAway(false);
            HideDuvev();
        }
        else if (m_startMode == kStartSetup)
            ChangeState(m_away ? kStateAway : kStatePreSelectEquipment);
        else
            ChangeState(m_startMode == kStartLockboxLevel ? kStatePreSelectEquipment : kStatePreLockbox);
        // A user where none was: the alien goes into the world and assembles.
        if (index >= 0 && m_user < 0)
            PrepareDuvev();
        SetReadyMark(false);
        m_user = index;
        if (m_modifierSummary != nullptr)
            m_modifierSummary->SetUser(index);
        ShowModifierSummary();
        ShowGrid();
        m_idleTime = 0.0f;
        if (KyGameUserProfile* profile = GetProfile())
            profile->GetInventory().RecountNewItems();
        RefreshEquipment();
        if (index >= 0)
        {
            ShowEquippedHat();
            ShowEquippedGun();
            ShowEquippedPalette();
        }
        m_equipmentChanged = true;
        for (bool& viewed : m_viewedKinds)
            viewed = false;
        Tick(0.0f);
    }
    // The bumper glyphs follow the family of the user's devices.
    for (KyMenuItemButtonHelp* bumper : {m_leftBumper, m_rightBumper})
        if (KyButtonHelp* glyph = bumper != nullptr ? bumper->GetGlyph() : nullptr)
            glyph->SetUser(m_user);
    m_emptyTextDelegate->SetText(m_user < 0 ? EmptyTextKey() : "", m_user < 0);
}

void KyPlayerSetupMenuItem::ClearUser()
{
    SetReadyMark(false);
    m_user = -1;
    ChangeState(kStateNoUser);
    m_userName = "";
    m_emptyTextDelegate->SetText(EmptyTextKey(), true);
    HideDuvev();
}

KyGameUserProfile* KyPlayerSetupMenuItem::GetProfile() const
{
    if (m_users == nullptr || m_user < 0)
        return nullptr;
    return KyGameUserProfileUtils::GetProfile(m_users, m_user);
}

bool KyPlayerSetupMenuItem::IsRemoteUser() const
{
    if (m_users == nullptr || m_user < 0 || m_user > 3)
        return false;
    const KyGameUserBase* user = m_users->GetActiveGameUser(m_user);
    return user != nullptr && user->GetPeerId() != nullptr && !user->IsNetPlayerLocal();
}

void KyPlayerSetupMenuItem::SetUserName(const char* name)
{
    m_userName = name != nullptr ? name : "";
}

void KyPlayerSetupMenuItem::SetAway(bool away)
{
    m_away = away;
    ShowBadge("away", away);
}

void KyPlayerSetupMenuItem::SetReadyMark(bool ready)
{
    m_readyMark = ready;
    ShowBadge("ready", ready);
}

void KyPlayerSetupMenuItem::SetEmptyText(const char* key)
{
    const char* text = key != nullptr ? key : "";
    if (std::strcmp(m_emptyText.CStr(), text) == 0)
        return;
    m_emptyText = text;
    if (m_user < 0)
        m_emptyTextDelegate->SetText(EmptyTextKey(), true);
}

// --- State machine -------------------------------------------------------------------------

void KyPlayerSetupMenuItem::ChangeState(const char* name)
{
    if (m_states != nullptr)
        m_states->ChangeState(name);
}

const char* KyPlayerSetupMenuItem::GetStateName() const
{
    return m_states != nullptr ? m_states->GetTopStateName() : nullptr;
}

bool KyPlayerSetupMenuItem::IsInState(const char* name) const
{
    const char* current = GetStateName();
    return current != nullptr && name != nullptr && std::strcmp(current, name) == 0;
}

IBaseState* KyPlayerSetupMenuItem::FindState(const char* name) const
{
    return m_states != nullptr ? m_states->FindState(name) : nullptr;
}

KyPlayerSetupMenuItem::BaseState* KyPlayerSetupMenuItem::CurrentState() const
{
    return m_states != nullptr ? static_cast<BaseState*>(m_states->GetTopState()) : nullptr;
}

void KyPlayerSetupMenuItem::EnterLockbox()
{
    if (IsInState(kStatePreLockbox))
        m_states->ChangeState(kStateLockbox, 0.0f, true);
}

void KyPlayerSetupMenuItem::FinishLockbox()
{
    if (IsInState(kStateLockbox))
        m_states->ChangeState(kStatePostLockbox, 0.0f, true);
}

void KyPlayerSetupMenuItem::ForwardLockboxReveal(const KyInventory* source, const KyInventoryItem& item,
                                                 const KyInventory* target, int32_t data)
{
    KyGameUserProfile* profile = GetProfile();
    if (!IsInState(kStateLockbox) || profile == nullptr)
        return;
    // The inventory is list 0, the lockbox lists 1-4 (the entries' containers).
    const auto listNumber = [profile](const KyInventory* list) {
        if (list != nullptr && list == &profile->GetInventory())
            return 0;
        for (int32_t i = 0; list != nullptr && i < 4; ++i)
            if (list == KyGameUserProfileUtils::GetCollectedItemList(profile, i))
                return i + 1;
        return -1;
    };
    const int32_t from = listNumber(source);
    const int32_t to = listNumber(target);
    if (from < 0 || to < 0)
        return;
    for (size_t i = 0; i < m_list.size(); ++i)
    {
        ListEntry& entry = m_list[i];
        if (entry.container != from || entry.item.GetUniqueId() != item.GetUniqueId())
            continue;
        entry.container = to;
        entry.item.SetUniqueId(data);
        if (m_grid != nullptr)
            m_grid->ReplaceEntryItem(int32_t(i), uint32_t(item.GetUniqueId()), int32_t(i), uint32_t(data));
        return;
    }
}

bool KyPlayerSetupMenuItem::CanLeaveLockbox(int32_t value) const
{
    BaseState* state = CurrentState();
    return state == nullptr || state->CanLeaveLockbox(value);
}

void KyPlayerSetupMenuItem::Tick(float dt)
{
    if (m_states != nullptr)
        m_states->Update(dt);
    KyMenuItem::Tick(dt);
    if (BaseState* state = CurrentState())
        state->PostUpdate();
    m_currencyCounter.Update(dt);
    if (GetProfile() != nullptr)
        RefreshCurrencyCounter();
    UpdatePrompts(dt);
    UpdateScrollBar();
    UpdateDpsDisplay();
    UpdateSelling();
    // A thumb drag lasts while the pointer's button is held.
    if (m_thumbDragging)
        if (const KyMenuManager* menus = KyMenuManager::PeekInstance();
            menus == nullptr || !menus->IsSharedPointerButtonDown())
            EndScrollDrag();
    SendPendingBroadcast(dt);
    if (m_equipmentChanged)
        RefreshDuvevStats();
    m_equipmentChanged = false;
    ApplyIdleRule(dt);
}

void KyPlayerSetupMenuItem::Render(KyRenderer* renderer, KyRenderContext* context)
{
    BaseState* state = CurrentState();
    if (state != nullptr && !state->DrawsPanel())
        return;
    // The alien's palette (the one worn or tried on) tints the panel's drawing.
    const bool paletted = context != nullptr && m_palette[1] != 0;
    if (paletted)
        context->PushPalette(m_palette[0], m_palette[1]);
    KyMenuItem::Render(renderer, context);
    if (paletted)
        context->PopPalette();
}

// Play mode 1 (the trade-show machine): a user idle for 90 s is readied,
// and one looking at the lockbox has it closed; every update while it lasts.
void KyPlayerSetupMenuItem::ApplyIdleRule(float dt)
{
    if (m_user < 0)
        return;
    m_idleTime += dt;
    if (KyBuildMode::Get() != kPanelPlayModeTradeshow || m_idleTime < kIdleSeconds || !m_screenActive)
        return;
    if (IsInState(kStateLockbox))
        m_lockboxDone.Invoke(m_user);
    else if (!IsInState(kStateReady))
        if (BaseState* state = CurrentState())
            state->OnBack(0);
}

// --- Input ---------------------------------------------------------------------------------

KyPlayerSetupMenuItem::BaseState* KyPlayerSetupMenuItem::InputState(int32_t user) const
{
    return user >= 0 && user == m_user ? CurrentState() : nullptr;
}

bool KyPlayerSetupMenuItem::OnAcceptSelection(int32_t user) { return ForwardToState(user, &BaseState::OnAccept); }

int32_t KyPlayerSetupMenuItem::GetSelection() const
{
    BaseState* state = CurrentState();
    return state != nullptr ? state->GetSelection() : -1;
}

void KyPlayerSetupMenuItem::SetSelection(int32_t index)
{
    if (BaseState* state = CurrentState())
        state->SetSelection(index);
}

void KyPlayerSetupMenuItem::CommitChoice()
{
    if (BaseState* state = CurrentState())
        state->CommitChoice();
}

void KyPlayerSetupMenuItem::SetReadyButton(bool shown, bool ready)
{
    if (BaseState* state = CurrentState())
        state->SetReadyButton(shown, ready);
}

bool KyPlayerSetupMenuItem::OnBack(int32_t user)
{
    BaseState* state = InputState(user);
    return state != nullptr && state->OnBack(m_notFromNodeMap);
}

bool KyPlayerSetupMenuItem::OnNavigate(int32_t user, int32_t direction)
{
    BaseState* state = InputState(user);
    return state != nullptr && !m_readyMark && state->OnNavigate(direction);
}

bool KyPlayerSetupMenuItem::ForwardToState(int32_t user, bool (BaseState::*input)())
{
    BaseState* state = InputState(user);
    return state != nullptr && (state->*input)();
}

bool KyPlayerSetupMenuItem::OnRPadLeft(int32_t user) { return ForwardToState(user, &BaseState::OnToggleFavorite); }

bool KyPlayerSetupMenuItem::OnHoldRPadUpComplete(int32_t user)
{
    BaseState* state = InputState(user);
    return state != nullptr && state->CanHold() && state->OnHoldConfirm();
}

bool KyPlayerSetupMenuItem::OnHoldRPadUpReleased(int32_t user)
{
    return ForwardToState(user, &BaseState::OnHoldReleased);
}

bool KyPlayerSetupMenuItem::OnLeftBumper(int32_t user) { return ForwardToState(user, &BaseState::OnLeftBumper); }

bool KyPlayerSetupMenuItem::OnRightBumper(int32_t user) { return ForwardToState(user, &BaseState::OnRightBumper); }

bool KyPlayerSetupMenuItem::OnLeftTrigger(int32_t user) { return ForwardToState(user, &BaseState::OnLeftTrigger); }

bool KyPlayerSetupMenuItem::OnRightTrigger(int32_t user) { return ForwardToState(user, &BaseState::OnRightTrigger); }

bool KyPlayerSetupMenuItem::OnScroll(int32_t user, float amount)
{
    BaseState* state = InputState(user);
    return state != nullptr && state->OnScroll(amount);
}

// --- Peers ---------------------------------------------------------------------------------

void KyPlayerSetupMenuItem::RequestStateBroadcast()
{
    if (!IsRemoteUser())
        m_broadcastRequested = true;
}

bool KyPlayerSetupMenuItem::BuildStateMessage(uint8_t (&message)[kStateMessageSize]) const
{
    std::memset(message, 0, sizeof(message));
    BaseState* state = CurrentState();
    if (state == nullptr || m_user < 0)
        return false;
    KyGameSessionMessageDefs::WriteHeader(message, kStateMessageType, kStateMessageSize);
    message[4] = uint8_t(m_user);
    return state->WriteStateRecord(message);
}

// The clock runs on while nothing is asked, so that a request after a quiet
// spell goes out at once and later ones are gathered, one message per 0.5 s.
// A state that writes nothing sends nothing (its hash would name no state).
void KyPlayerSetupMenuItem::SendPendingBroadcast(float dt)
{
    m_broadcastTime += dt;
    if (!m_broadcastRequested || m_broadcastTime < kBroadcastSeconds || m_states == nullptr || m_user < 0)
        return;
    uint8_t message[kStateMessageSize];
    if (BuildStateMessage(message))
    {
        if (KyGameSessionUtils::SendMessage(message, kSendTargetAll, kPanelSendOncePerMachine, nullptr, nullptr))
            LogStateRecord("sends the peers", message);
        ++m_sentStates;
    }
    m_broadcastTime = 0.0f;
    m_broadcastRequested = false;
}

// Only a remote user's panel follows; the screen has checked that the sender
// owns the user. The record's slot, kind and list index are checked here
// before any state sees them.
bool KyPlayerSetupMenuItem::OnInformUserState(const uint8_t* message, uint32_t size)
{
    if (message == nullptr || size < kStateMessageSize || m_states == nullptr)
        return false;
    if (m_user < 0 || m_user > 3 || message[4] != uint32_t(m_user) || !IsRemoteUser() || m_away)
        return false;
    const KyHash hash = KyHash::FromValue(ReadWord(message + 8));
    if (!hash.IsValid())
        return false;
    IBaseState* target = m_states->FindStateByNameHash(hash);
    if (target == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPlayerSetupMenuItem::OnInformUserState",
              "Failed to find state with hash 0x%x", hash.GetValue());
        return false;
    }
    const uint8_t slot = message[5];
    const uint8_t kind = message[6];
    if (slot > kSlotReady || kind > kSlotSecondaryGun)
        return false;
    if (hash == KyHash(kStateEditItem))
    {
        const int32_t index = int32_t(ReadWord(message + 12));
        std::vector<ListEntry> entries;
        int32_t equipped = -1;
        int32_t secondary = -1;
        BuildList(kListOfSlot[kind], kind == kSlotBoost1 ? 1 : 0, entries, equipped, secondary);
        if (index < -1 || index >= int32_t(entries.size()))
            return false;
        auto* edit = static_cast<EditItemStateV2*>(target);
        if (edit->GetKind() != kind)
        {
            m_states->ChangeState(kStateAway, 0.0f, true);
            edit->Setup(kind, true, "");
        }
    }
    ++m_receivedStates;
    m_states->ChangeState(target->GetName(), 0.0f, true);
    if (BaseState* state = CurrentState())
        state->ReadStateRecord(message);
    LogStateRecord("follows its peer in", message);
    return true;
}

// One line per state record sent or followed, with the panel's own state
// and cursor once the record is written or read.
void KyPlayerSetupMenuItem::LogStateRecord(const char* what, const uint8_t* message) const
{
    const BaseState* state = CurrentState();
    const char* name = state != nullptr ? state->GetName() : "none";
    int32_t slot = message[5];
    if (const auto* gear = dynamic_cast<const SelectEquipmentStateV2*>(state))
        slot = gear->GetSelected();
    KyLog(kLogStatus, g_logChannelDefault, "KyPlayerSetupMenuItem::LogStateRecord",
          "Panel of user %d %s state %s at slot %d, kind %d, list index %d", m_user, what, name, int(slot),
          int(message[6]), int32_t(ReadWord(message + 12)));
}
