/*
 * Builds a card with a page of buttons for one user and turns presses into events for the owner.
 * SetUser stores the name and palette, and SetPage then replaces the widgets, so the user has to
 * be set before the page is built. A button, its text key and its event share one slot index,
 * which is how a press finds the event to fire. Input goes through the inner view, which holds the
 * focus, while Tick keeps the buttons on their clips and the invite button in step with the number
 * of session users.
 */
#include "game/menus/setup/KyOnlineOptionsMenuItem.h"

#include <algorithm>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderContext.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemInternalButton.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/mission/hud/KyCounterClips.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserProfileQueries.h"
#include "net/IKyNet.h"

KY_DEFINE_TYPE_RECORD(KyOnlineOptionsMenuItem, KyMenuItem::GetStaticType())

namespace
{
constexpr const char* kOptionsCardClip = "ui.playersetup";
constexpr const char* kOptionsCardLabel = "onlineoptions";
constexpr const char* kOptionsPanelChild = "onlineoptionsanim";
constexpr const char* kOptionsTitleKey = "ksiOnlineOptions";
constexpr uint32_t kOptionsLabelColour = 0xFFCC88FFu;
constexpr uint32_t kOptionsFocusAdd = 0x20202000u;
constexpr float kOptionsLabelScale = 0.75f;
constexpr float kOptionsLabelWidth = 260.0f;
constexpr float kOptionsTitleWidth = 280.0f;
constexpr float kOptionsNameOffsetX = 62.0f;
constexpr float kOptionsNameWidth = 124.0f;
constexpr float kOptionsNameHeight = 24.0f;
constexpr int32_t kOptionsSoundNavigate = 0;
constexpr int32_t kOptionsSoundSelect = 5;
constexpr int32_t kOptionsSoundBack = 6;
// Equals the four buttons BuildPage adds on the offline page, so the two have to change together.
constexpr int32_t kOptionsOfflineFrame = 4;
// The "icon" frames of the button slots.
constexpr uint16_t kIconGoOffline = 10;
constexpr uint16_t kIconSearch = 11;
constexpr uint16_t kIconInvite = 12;
// Shared by the private and the public host button, which differ only in text and event.
constexpr uint16_t kIconHost = 13;
constexpr uint16_t kIconJoinCode = 16;
constexpr uint16_t kIconOpenToPublic = 17;
constexpr uint16_t kIconMakePrivate = 18;

// Slot 3 gives "button3". The name has room for one digit only, so slots must stay within 0 to 9;
// kButtonSlots keeps them below 8.
KyMovieClipRef OptionsButtonPlace(const KyMovieClipRef& panel, int32_t slot)
{
    char name[16] = "button";
    name[6] = char('0' + slot);
    name[7] = '\0';
    return panel.IsValid() ? panel.GetChild(name) : KyMovieClipRef();
}
}  // namespace

KyOnlineOptionsMenuItem::KyOnlineOptionsMenuItem(KyGameUserManagerBase* users, KyGameSessionManagerBase* sessions)
    : m_userManager(users), m_sessionManager(sessions)
{
    // The item takes no focus itself; the focus lies on the buttons of the inner view.
    SetItemFlag(kItemFocusable, false);
    // The title delegate belongs to the item and outlives the pages: each build only gives it a
    // new target clip, and the destructor deletes it.
    m_title = new KyScreenFontRenderDelegate();
}

KyOnlineOptionsMenuItem::~KyOnlineOptionsMenuItem()
{
    if (m_title != nullptr)
        m_title->SetTarget(nullptr);
    delete m_title;
}

// --- The user and the page -------------------------------------------------------------------

void KyOnlineOptionsMenuItem::SetUser(int32_t user, bool byJoinSlot)
{
    m_panelUser = user;
    if (user < 0)
    {
        // m_page keeps its value here, so the owner has to call InvalidatePage before the same
        // page can be built again.
        ReleaseWidgets();
        m_userName.Clear();
        return;
    }
    auto* users = dynamic_cast<KyGameUserManager*>(m_userManager);
    const KyGameUserBase* found = nullptr;
    // The lookup by join slot needs the derived manager; when the cast fails, the search falls
    // back to the active users.
    if (byJoinSlot && users != nullptr)
        found = users->GetGameUser(user);
    else if (m_userManager != nullptr)
        found = m_userManager->GetActiveGameUser(user);
    if (found == nullptr)
    {
        m_userName.Clear();
        return;
    }
    char name[256] = {};
    const auto* gameUser = dynamic_cast<const KyGameUser*>(found);
    // A failed lookup may leave anything in the buffer, so it is cut back to an empty name.
    if (users == nullptr || gameUser == nullptr || !users->GetUserName(gameUser, name, sizeof(name)))
        name[0] = '\0';
    KyGameUserProfileUtils::CardFigures figures;
    KyGameUserProfileUtils::GetCardFigures(found, figures);
    // The palette is only stored here and takes effect in Render, where a group hash of 0 means
    // that none is pushed.
    m_palette = KyPaletteHandle();
    m_palette.groupHash = figures.paletteGroup;
    m_palette.paletteHash = figures.palette;
    m_userName = name;
}

void KyOnlineOptionsMenuItem::SetPage(int32_t page)
{
    if (page == m_page)
        return;
    // The number is stored before the build, so a second call with the same page does nothing,
    // even when the card clip could not be had. InvalidatePage makes the next call build again.
    m_page = page;
    BuildPage(page);
    if (m_view != nullptr)
    {
        // BuildPage has already focused the first button, but the view is entered only now, so the
        // focus is set once more afterwards.
        m_view->OnMenuEnterRecursive(m_userManager);
        if (m_buttons[0] != nullptr)
            m_view->FocusItem(m_buttons[0], m_panelUser);
    }
}

// Fills one slot and returns the next free one, so that BuildPage can chain optional buttons
// without gaps. m_view must exist, the slot must be empty and below kButtonSlots, and key must
// outlive the page, because the slot keeps the pointer; the callers pass literals.
int32_t KyOnlineOptionsMenuItem::AddPageButton(int32_t slot, const char* key, uint16_t iconFrame,
                                               Events KyOnlineOptionsMenuItem::*event)
{
    auto* button = new KyMenuItemInternalButton();
    m_buttons[slot] = button;
    // The listener works only on the button handed to it, so it is registered without a context.
    button->GetStateListeners().Add(&KyOnlineOptionsMenuItem::ResetButtonClip, nullptr);
    button->GetLabel()->SetScale(kOptionsLabelScale, kOptionsLabelScale);
    button->GetLabel()->SetMaxWidth(kOptionsLabelWidth);
    button->SetPressFeedback(false);
    button->SetNormalColour(kOptionsLabelColour, 0);
    button->SetFocusedColour(kOptionsLabelColour, kOptionsFocusAdd);
    KyMovieClipObject* clip = m_card != nullptr ? m_card->GetClip() : nullptr;
    const KyMovieClipRef panel = clip != nullptr ? clip->GetChildByPath(kOptionsPanelChild) : KyMovieClipRef();
    // The event is kept as a pointer to member, which lets the single OnButtonPressed serve the
    // whole page.
    m_slots[slot] = {key, event};
    button->GetLabel()->SetTextId(KyHash::Compute(key));
    button->GetAcceptedListeners().Add(&KyOnlineOptionsMenuItem::OnButtonPressed, this);
    const KyMovieClipRef place = OptionsButtonPlace(panel, slot);
    if (place.IsValid())
    {
        // The background and icon frames belong to the clip and not to the button, so they are set
        // on the panel's clip here. On a panel without this slot the button is still made, with an
        // empty reference.
        place.GetChild("bgcolor").GotoFrame(1, true);
        place.GetChild("icon").GotoFrame(iconFrame, true);
    }
    button->SetClipRef(place);
    m_view->AddItem(button);
    return slot + 1;
}

void KyOnlineOptionsMenuItem::BuildPage(int32_t page)
{
    // The old widgets go first, because the code below overwrites the member pointers and would
    // otherwise lose them.
    ReleaseWidgets();
    m_card = new KyMenuItemImage(kOptionsCardClip);
    KyMovieClipObject* clip = m_card->GetClip();
    // Without a clip there is nothing to build on: the card is dropped, and m_view and the buttons
    // stay null, which the other methods check for.
    if (clip == nullptr)
    {
        m_card->Destroy();
        m_card = nullptr;
        return;
    }
    AddChild(m_card, 0);
    // The layout is selected before the panel is looked up, so that the lookup runs on the frame
    // that is shown.
    clip->GotoAndStopLabel(kOptionsCardLabel, true);
    KyMovieClipRef panel = clip->GetChildByPath(kOptionsPanelChild);
    m_view = new KyMenuItemView(0.0f, 0.0f);
    AddChild(m_view, 0);
    using M = KyOnlineOptionsMenuItem;
    if (page == kPageOffline)
    {
        if (panel.IsValid())
            panel.GotoFrame(uint16_t(kOptionsOfflineFrame), true);
        int32_t slot = 0;
        slot = AddPageButton(slot, "ksiHostPrivate", kIconHost, &M::m_onHostPrivate);
        slot = AddPageButton(slot, "ksiHostPublic", kIconHost, &M::m_onHostPublic);
        slot = AddPageButton(slot, "ksiSearch", kIconSearch, &M::m_onSearch);
        // After three additions slot is 3, so slot - 1 is the search button in slot 2. A button
        // inserted before or after it would shift this index.
        m_buttons[slot - 1]->SetEnabled(true);
        AddPageButton(slot, "ksiSearchJoinCode", kIconJoinCode, &M::m_onSearchJoinCode);
    }
    else
    {
        IKyNet* net = m_sessionManager != nullptr ? m_sessionManager->GetNetworkSystem() : nullptr;
        // Despite its name the call returns a kind and not a yes or no: 0 means no session, and
        // kLimitedSessionKind is singled out below.
        const uint32_t kind = net != nullptr ? net->IsInSession() : 0;
        const bool limited = kind == kLimitedSessionKind;
        const bool host = m_userManager != nullptr && m_userManager->IsHost();
        // Only the host of an unlimited session may change its visibility. The two offers below
        // exclude each other, so at most one of them takes a slot.
        const bool offered = kind != 0 && !limited && host && m_sessionManager != nullptr;
        const bool offerOpen = offered && m_sessionManager->IsPrivateSession();
        const bool offerPrivate = offered && !m_sessionManager->IsPrivateSession();
        // The frame equals the number of buttons added below. A limited session gives 1 (go
        // offline), a guest 2 (go offline, invite) and a host 3, with one of the two visibility
        // buttons in between.
        if (panel.IsValid())
            panel.GotoFrame(uint16_t(1 + (limited ? 0 : 1) + (offerPrivate ? 1 : 0) + (offerOpen ? 1 : 0)), true);
        int32_t slot = AddPageButton(0, "ksiGoOffline", kIconGoOffline, &M::m_onGoOffline);
        if (offerOpen)
            slot = AddPageButton(slot, "ksiOpenToPublic", kIconOpenToPublic, &M::m_onOpenToPublic);
        if (offerPrivate)
            slot = AddPageButton(slot, "ksiMakePrivate", kIconMakePrivate, &M::m_onMakePrivate);
        if (!limited)
        {
            // The invite button sits in slot 1 for a guest and in slot 2 for a host, so its place
            // is remembered for UpdateInviteButton.
            m_inviteButtonIndex = slot;
            AddPageButton(slot, "ksiInvite", kIconInvite, &M::m_onInvite);
        }
    }
    if (m_buttons[0] != nullptr)
        m_view->FocusItem(m_buttons[0], m_panelUser);
    m_title->SetStyle(0, 0xFFFFFFFFu, 1.0f, KyScreenFontRenderDelegate::kAlignCentre, 0x000000FFu, 0.3f);
    m_title->SetMaxWidth(kOptionsTitleWidth);
    // The title is taken off the previous page's clip even when the new panel has no "title" child
    // to move it to.
    m_title->SetTarget(nullptr);
    if (KyMovieClipRef title = panel.IsValid() ? panel.GetChild("title") : KyMovieClipRef(); title.IsValid())
        m_title->SetTarget(title.GetClip());
    m_title->SetText(kOptionsTitleKey, true);
    BuildPlayerCard();
    // Run once during the build, so that a full session shows the invite button disabled from the
    // start and not only after the first Tick.
    UpdateInviteButton();
}

// Fills the card from the user's profile figures. The name comes from m_userName, so a name set
// after the build appears only when the page is built again.
void KyOnlineOptionsMenuItem::BuildPlayerCard()
{
    KyMovieClipObject* clip = m_card != nullptr ? m_card->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    const KyGameUserBase* user = m_userManager != nullptr ? m_userManager->GetActiveGameUser(m_panelUser) : nullptr;
    KyGameUserProfileUtils::CardFigures figures;
    KyGameUserProfileUtils::GetCardFigures(user, figures);
    const int32_t difficulty = figures.difficulty;
    const int32_t permadeath = figures.permadeath;
    // The name tag takes the difficulty's colour; the permadeath icon shows
    // only once a mode was chosen (1 permadeath, 2 permakeep).
    clip->GetChildByPath("diff").GotoFrame(uint16_t(difficulty + 1), true);
    // Mode 1 goes to frame 1 and mode 0 to frame 2; with any other value the icon is hidden and
    // its frame left alone.
    KyMovieClipRef icon = clip->GetChildByPath("permakeep");
    icon.SetVisible(permadeath == 0 || permadeath == 1);
    if (permadeath == 0 || permadeath == 1)
        icon.GotoFrame(uint16_t(permadeath == 1 ? 1 : 2), true);
    // Negative figures are raised to 0 before the cast, since -1 would turn into 4294967295 as an
    // unsigned number.
    KyCounterClips::SetLivesCounter(KyMovieClipRef(clip->GetClip(), clip), uint32_t(std::max(figures.hearts, 0)),
                                    uint32_t(std::max(figures.heartCap, 0)));
    clip->GetChildByPath("ui.wifi").SetVisible(false);
    KyCounterClips::SetCounterDigits(clip->GetChildByPath("currency"), figures.currency, figures.mothershipCoins, true);
    KyCounterClips::SetNumberClip(clip->GetChildByPath("currentlevel"), uint64_t(std::max(figures.level, 0)));
    if (m_nameLabel != nullptr)
        m_nameLabel->Destroy();
    m_nameLabel = new KyMenuItemMarqueeLabel(kOptionsNameWidth, kOptionsNameHeight, 1);
    m_nameLabel->SetText(m_userName.CStr());
    m_nameLabel->SetVisible(true);
    AddChild(m_nameLabel, 1);
    // Comes last because it also positions the name label just created, and gives the buttons
    // their hit bounds before the first Tick.
    PlaceButtons();
}

// --- Per frame ---------------------------------------------------------------------------------

void KyOnlineOptionsMenuItem::PlaceButtons()
{
    KyMovieClipObject* clip = m_card != nullptr ? m_card->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    // The clips are looked up afresh on each call, so a button follows its place when the panel
    // holds another clip than before.
    const KyMovieClipRef panel = clip->GetChildByPath(kOptionsPanelChild);
    for (int32_t i = 0; i < kButtonSlots; ++i)
    {
        KyMenuItemInternalButton* button = m_buttons[i];
        if (button == nullptr)
            continue;
        const KyMovieClipRef place = OptionsButtonPlace(panel, i);
        // A button whose place is missing stays in its slot but lets go of its clip, so that it
        // does not keep pointing at an old one.
        if (!place.IsValid())
        {
            button->ClearClipRef();
            continue;
        }
        // The reference is replaced only when it differs, but the bounds are measured each time,
        // because the same clip can move or change size while it animates.
        if (!(button->GetClipRef() == place))
            button->SetClipRef(place);
        KyBounds2D bounds;
        KyMenuUtils::GetClipWorldBounds(place, bounds);
        button->SetHitBounds(bounds);
    }
    // The card and the item share their origin: the anchor's place on the
    // card is the label's place in the item.
    if (m_nameLabel != nullptr)
        if (KyMovieClipRef anchor = clip->GetChildByPath("username"); anchor.IsValid())
        {
            // The label starts a fixed distance to the right of the anchor: an anchor at x = 100
            // puts it at 162.
            float x = 0.0f, y = 0.0f;
            anchor.GetPosition(x, y);
            m_nameLabel->SetPosition(x + kOptionsNameOffsetX, y);
        }
}

void KyOnlineOptionsMenuItem::UpdateInviteButton()
{
    // The index is -1 on the offline page and in a limited session, where there is no invite
    // button.
    if (m_inviteButtonIndex < 0 || m_buttons[m_inviteButtonIndex] == nullptr)
        return;
    KyMenuItemInternalButton* invite = m_buttons[m_inviteButtonIndex];
    const auto* users = dynamic_cast<const KyGameUserManager*>(m_userManager);
    // Three session users leave the button enabled and a fourth disables it. Without the derived
    // manager the number is unknown and the button stays disabled.
    const bool enabled = users != nullptr && users->GetNumSessionUsers() < kMaxSessionUsers;
    // Stopping here when nothing changed limits the focus move and SetEnabled to the frame in
    // which the session fills up or gets a place back.
    if (invite->IsEnabled() == enabled)
        return;
    // The focus leaves a button before it is disabled under it.
    if (!enabled && m_view != nullptr && m_view->GetFocusedItem(m_panelUser) == invite)
        OnNavigate(m_panelUser, 0);
    invite->SetEnabled(enabled);
}

void KyOnlineOptionsMenuItem::Tick(float dt)
{
    // Places and the invite state are brought up to date before the base class ticks, so its work
    // in this frame sees the current clips.
    PlaceButtons();
    UpdateInviteButton();
    KyMenuItem::Tick(dt);
}

void KyOnlineOptionsMenuItem::Render(KyRenderer* renderer, KyRenderContext* context)
{
    // Decided once and kept, so that the push and the pop always match even if m_palette were to
    // change while the base class renders.
    const bool paletted = context != nullptr && m_palette.groupHash != 0;
    if (paletted)
        context->PushPalette(m_palette.groupHash, m_palette.paletteHash);
    KyMenuItem::Render(renderer, context);
    if (paletted)
        context->PopPalette();
}

// Brings the item back to the state without a page. Pointers are cleared as their widgets go, so a
// second call or a call before the first build does nothing harmful. m_page and the title delegate
// itself are kept.
void KyOnlineOptionsMenuItem::ReleaseWidgets()
{
    if (m_nameLabel != nullptr)
        m_nameLabel->Destroy();
    m_nameLabel = nullptr;
    for (int32_t i = 0; i < kButtonSlots; ++i)
    {
        if (m_buttons[i] != nullptr)
        {
            // A button leaves the view before it is destroyed, so the view does not keep an item
            // that is gone. The parent is checked because only an item of this view may be removed
            // from it.
            if (m_view != nullptr && m_buttons[i]->GetParent() == m_view)
                m_view->RemoveItem(m_buttons[i]);
            m_buttons[i]->Destroy();
        }
        m_buttons[i] = nullptr;
        // Clearing the slot makes GetButtonTextKey return null and leaves OnButtonPressed no event
        // of the old page to fire.
        m_slots[i] = ButtonSlot();
    }
    if (m_view != nullptr)
        m_view->Destroy();
    m_view = nullptr;
    if (m_card != nullptr)
        m_card->Destroy();
    m_card = nullptr;
    if (m_title != nullptr)
        m_title->SetTarget(nullptr);
    m_inviteButtonIndex = -1;
}

void KyOnlineOptionsMenuItem::Destroy()
{
    ReleaseWidgets();
    KyMenuItem::Destroy();
}

// --- Input -------------------------------------------------------------------------------------

void KyOnlineOptionsMenuItem::PlayFocusSoundIfMoved(KyMenuItem* before)
{
    // No sound is played when nothing had the focus before, so a first focus is silent.
    if (m_view != nullptr && before != nullptr && m_view->GetFocusedItem(m_panelUser) != before)
        KyMenuUtils::PlayMenuSound(kOptionsSoundNavigate);
}

bool KyOnlineOptionsMenuItem::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    return m_view != nullptr && m_view->OnGestureTapLeft(user, event);
}

bool KyOnlineOptionsMenuItem::OnPointer(int32_t user, const KyMenuPointerState& pointer)
{
    if (!IsVisible() || m_view == nullptr)
        return false;
    // The view moves the focus inside its own call, so the item focused before has to be noted
    // first for the comparison afterwards.
    KyMenuItem* before = m_view->GetFocusedItem(m_panelUser);
    const bool taken = m_view->OnPointer(user, pointer);
    PlayFocusSoundIfMoved(before);
    return taken;
}

bool KyOnlineOptionsMenuItem::OnAcceptSelection(int32_t user)
{
    return m_view != nullptr && m_view->OnAcceptSelection(user);
}

// Taken for any user and even without a page; what going back means is left to the listeners.
bool KyOnlineOptionsMenuItem::OnBack(int32_t)
{
    KyMenuUtils::PlayMenuSound(kOptionsSoundBack);
    m_onBack.Invoke(this);
    return true;
}

bool KyOnlineOptionsMenuItem::OnNavigate(int32_t user, int32_t direction)
{
    if (m_view == nullptr)
        return false;
    KyMenuItem* before = m_view->GetFocusedItem(m_panelUser);
    // UpdateInviteButton also comes through here, with direction 0, so moving the focus off a full
    // session's invite button makes the navigate sound too.
    const bool taken = m_view->OnNavigate(user, direction);
    PlayFocusSoundIfMoved(before);
    return taken;
}

void KyOnlineOptionsMenuItem::FocusItem(KyMenuItem* item, int32_t user)
{
    // Requests for other users or while the item is hidden are dropped. BuildPage and SetPage
    // focus through m_view directly, which also works before the owner shows the item.
    if (IsVisible() && m_view != nullptr && user == m_panelUser)
        m_view->FocusItem(item, user);
}

void KyOnlineOptionsMenuItem::OnButtonPressed(void* self, int32_t user)
{
    // The context is the item that AddPageButton registered with the listener.
    auto* item = static_cast<KyOnlineOptionsMenuItem*>(self);
    // The button pressed is the one the pressing user's focus lies on.
    const KyMenuItem* focused = item->m_view != nullptr ? item->m_view->GetFocusedItem(user) : nullptr;
    int32_t pressed = -1;
    for (int32_t i = 0; i < kButtonSlots; ++i)
        if (focused != nullptr && item->m_buttons[i] == focused)
            pressed = i;
    // A press without a focused button of this page, or on a slot without an event, is ignored and
    // makes no sound.
    if (pressed < 0 || item->m_slots[pressed].event == nullptr)
        return;
    // The listeners run last, and nothing here reads the slot or the button after them, since the
    // owner may change the page in response.
    KyMenuUtils::PlayMenuSound(kOptionsSoundSelect);
    (item->*(item->m_slots[pressed].event)).Invoke(item);
}

void KyOnlineOptionsMenuItem::ResetButtonClip(void*, KyMenuItemInternalButton* button)
{
    // Runs on a button's state changes and puts both clips back on their first frame. A button
    // without a clip, as PlaceButtons may leave it, is skipped.
    const KyMovieClipRef& clip = button->GetClipRef();
    if (clip.IsEmpty())
        return;
    clip.GetChild("highlight").GotoFrame(1, true);
    clip.GetChild("bgcolor").GotoFrame(1, true);
}

// --- Queries -----------------------------------------------------------------------------------

int32_t KyOnlineOptionsMenuItem::GetPanelFrame() const
{
    KyMovieClipObject* clip = m_card != nullptr ? m_card->GetClip() : nullptr;
    const KyMovieClipRef panel = clip != nullptr ? clip->GetChildByPath(kOptionsPanelChild) : KyMovieClipRef();
    // Read from the clip itself and not from the value BuildPage set, so it tells what is actually
    // shown.
    return panel.IsValid() ? int32_t(panel.GetCurrentFrame()) : 0;
}

const char* KyOnlineOptionsMenuItem::GetButtonTextKey(int32_t slot) const
{
    return slot >= 0 && slot < kButtonSlots ? m_slots[slot].key : nullptr;
}

KyMenuItemInternalButton* KyOnlineOptionsMenuItem::GetButton(int32_t slot) const
{
    return slot >= 0 && slot < kButtonSlots ? m_buttons[slot] : nullptr;
}

int32_t KyOnlineOptionsMenuItem::GetFocusedSlot() const
{
    const KyMenuItem* focused = m_view != nullptr ? m_view->GetFocusedItem(m_panelUser) : nullptr;
    // An empty slot cannot match by accident: the loop compares only when something is focused,
    // and an empty slot holds null.
    for (int32_t i = 0; i < kButtonSlots; ++i)
        if (focused != nullptr && m_buttons[i] == focused)
            return i;
    return -1;
}
