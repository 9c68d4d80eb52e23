// The online popup: its choices, the operations it starts and what it does
// with their outcomes.
#include "game/menus/KyOnlinePopupMenu.h"

#include <cstring>
#include <vector>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyVector3.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderContext.h"
#include "engine/ui/KyMenuItemButton.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyChooseSessionPopupMenu.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyPlayerStagingMenu.h"
#include "game/menus/KyPromptMenu.h"
#include "game/online/KyGameSessionJoinInviteStateMachine.h"
#include "game/online/KyGameSessionJoinWithJoinCodeStateMachine.h"
#include "game/online/KyGameSessionManager.h"
#include "game/online/KyGameSessionOperationStateMachines.h"
#include "game/online/KyGameSessionOperationStatus.h"
#include "game/online/KyGameSessionSearchStateMachine.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "net/IKyNet.h"
#include "net/session/IKyNetPlayer.h"
#include "net/session/IKyNetSessionProps.h"

namespace
{
// The names under which the menus are looked up in the menu manager; the popup also removes itself
// by its own name.
constexpr const char* kPopupName = "OnlinePopupMenu";
constexpr const char* kPopupPromptName = "PromptMenu";
constexpr const char* kPopupJoinCodeName = "JoinCodePopupMenu";
constexpr const char* kPopupChooserName = "ChooseSessionPopupMenu";
constexpr const char* kPopupButtonClip = "ui.lobby.button";
constexpr const char* kPopupMessageClip = "ui.connection.message";
// Seconds from an outcome to the popup's removal. Each must be above zero, because Tick reads a
// countdown of zero as none running; the 0.01 therefore means the next tick or so, not at once.
constexpr float kPopupCloseAfterOperation = 2.0f;
constexpr float kPopupCloseAfterPrompt = 0.01f;
constexpr float kPopupCloseAfterSmall = 0.1f;
constexpr float kPopupCloseAfterLeaveFailure = 0.25f;
constexpr float kPopupButtonScale = 0.5f;
constexpr float kPopupButtonHitHeight = 80.0f;
constexpr float kPopupCancelGlyphBelow = 64.0f;
constexpr int32_t kPopupGlyphDepth = 100;
constexpr uint32_t kPopupStatusColour = 0xc0c0c0ffu;
constexpr int32_t kPopupErrorPromptKind = 5;
constexpr int32_t kPopupPromptLines = 4;
// The join number a valid code never decodes to.
constexpr uint32_t kPopupNoJoinNumber = 0;
// The host's refusals that are the player's own doing (cancelled, or
// another operation): no prompt.
constexpr int32_t kPopupHostErrorQuiet = 4;
constexpr int32_t kPopupJoinErrorFull = 9;

// Indexed by button number, like the heights below, so both tables must keep the order of the
// button constants.
const char* const kPopupButtonLabels[KyOnlinePopupMenu::kButtonCount] = {
    "ksiHostPublic", "ksiHostPrivate", "ksiSearch", "ksiSearchJoinCode",
    "ksiGoOffline",  "ksiOpenToPublic", "ksiMakePrivate", "ksiInvite"};
// Places given when the buttons are built; AddButton sets the real height when it puts a button on
// the menu.
const float kPopupButtonBuiltY[KyOnlinePopupMenu::kButtonCount] = {260.0f, 360.0f, 460.0f, 460.0f,
                                                                260.0f, 360.0f, 360.0f, 460.0f};

// Falls back to 1280 while there is no engine or its view has no width yet; the height below falls
// back to 720 in the same way.
float PopupViewWidth()
{
    const KyEngine* engine = KyEngine::GetInstance();
    return engine != nullptr && engine->GetGameViewWidth() > 0 ? float(engine->GetGameViewWidth()) : 1280.0f;
}

float PopupViewHeight()
{
    const KyEngine* engine = KyEngine::GetInstance();
    return engine != nullptr && engine->GetGameViewHeight() > 0 ? float(engine->GetGameViewHeight()) : 720.0f;
}

// Gives null without a menu manager, without a registered prompt, or when the menu of that name is
// of another type. Callers look it up each time and keep no pointer to it.
KyPromptMenu* PopupFindPrompt(KyMenuManager* menus)
{
    return menus != nullptr ? dynamic_cast<KyPromptMenu*>(menus->FindRegisteredMenu(kPopupPromptName)) : nullptr;
}
}  // namespace

KyOnlinePopupMenu::KyOnlinePopupMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus,
                                     KyGameSessionManager* session, KyGameUserManager* gameUsers, KyGameManager* game)
    : KyMenuBase(users, link, 1280.0f, 720.0f), m_menus(menus), m_session(session), m_gameUsers(gameUsers), m_game(game)
{
    SetInputMode(kInputControllingUser);
}

KyOnlinePopupMenu::~KyOnlinePopupMenu()
{
    // The prompt, the code entry and the chooser can each hold a pointer to this popup for their
    // callbacks. Those ties are cut before the popup's own parts go, so that a late answer doesn't
    // reach a destroyed object.
    if (PopupFindPrompt(m_menus) != nullptr)
        PopupFindPrompt(m_menus)->ForgetInvoker(this);
    RemoveJoinCodeSubscriptions();
    DestroyOperations();
    TearDown();
}

// --- Building -----------------------------------------------------------------------------------------------

void KyOnlinePopupMenu::Build()
{
    // Every entry builds the items anew, so what an earlier showing left is removed first.
    TearDown();
    const float x = PopupViewWidth() * 0.5f;
    // The eight buttons are made but not added to the menu here. A button without a parent counts
    // as not shown, and ShowChoices later adds the ones that suit the mode.
    for (int32_t b = 0; b < kButtonCount; ++b)
    {
        KySmartPointer<KyMenuItemButton> button = new KyMenuItemButton(kPopupButtonClip);
        button->GetLabel()->SetTextKey(kPopupButtonLabels[b]);
        button->SetScale(kPopupButtonScale, kPopupButtonScale);
        button->SetPosition(x, kPopupButtonBuiltY[b]);
        // All buttons share one listener, which gets no button number; OnButtonAccepted works out
        // which one was meant.
        button->GetAcceptedListeners().Add(&KyOnlinePopupMenu::OnButtonAccepted, this);
        button->SetEnabled(b <= kSearchJoinCode);
        m_buttons[b] = button;
    }
    // One accept glyph serves all buttons: Tick moves it to the focused button and hides it when
    // none has the focus.
    m_acceptGlyph = new KyMenuItemButtonHelp(KyInputActionNames::kMenuSelect, 0, nullptr, nullptr);
    m_acceptGlyph->SetDepth(kPopupGlyphDepth);
    m_acceptGlyph->SetVisible(false);
    AddItem(m_acceptGlyph);
    m_message = new KyMenuItemImage(kPopupMessageClip);
    m_message->SetDepth(kPopupGlyphDepth);
    m_message->SetVisible(false);
    if (KyMovieClipObject* clip = m_message->GetClip())
        clip->GetChildByName("icon").GotoFrame(1, true);
    AddItem(m_message);
    m_cancelGlyph = new KyMenuItemButtonHelp(KyInputActionNames::kMenuBack, 0, nullptr, nullptr);
    m_cancelGlyph->SetTextKey("ksiCancel");
    m_cancelGlyph->SetDepth(kPopupGlyphDepth);
    m_cancelGlyph->SetVisible(false);
    // A tap on the glyph takes the same path as the Back input.
    m_cancelGlyph->SetTapCallback(&KyOnlinePopupMenu::OnCancelGlyph, this);
    AddItem(m_cancelGlyph);
}

// Can be called again on an empty popup: the pointers are tested before use and nulled at the end,
// and Tick and Render skip null ones.
void KyOnlinePopupMenu::TearDown()
{
    // The buttons off the menu go by hand; the view takes the others.
    for (KySmartPointer<KyMenuItemButton>& button : m_buttons)
        if (button.Get() != nullptr && button->GetParent() == nullptr)
            button->Destroy();
    // Comes after the loop above, which tells the buttons off the menu by their missing parent;
    // emptying the root first could make the shown ones look the same.
    if (m_root)
        m_root->ClearChildItems();
    for (KySmartPointer<KyMenuItemButton>& button : m_buttons)
        button = nullptr;
    m_acceptGlyph = nullptr;
    m_cancelGlyph = nullptr;
    m_message = nullptr;
}

// The one test for a button being shown: built and with a parent. An index out of range gives
// null, so callers can loop over all buttons without further checks.
KyMenuItemButton* KyOnlinePopupMenu::GetShownButton(int32_t button) const
{
    if (button < 0 || button >= kButtonCount || m_buttons[button].Get() == nullptr)
        return nullptr;
    return m_buttons[button]->GetParent() != nullptr ? m_buttons[button].Get() : nullptr;
}

// Needs Build to have run, since the button is used without a null check. The button is enabled
// again here because Build enables only the first four.
void KyOnlinePopupMenu::AddButton(int32_t button, float y)
{
    KyMenuItemButton* item = m_buttons[button].Get();
    item->SetPosition(PopupViewWidth() * 0.5f, y);
    item->SetEnabled(true);
    AddItem(item);
}

// Reads m_mode, so the mode must be set before the call. It only adds buttons and removes none,
// which works because OnEnter has just built an empty menu.
void KyOnlinePopupMenu::ShowChoices()
{
    const int32_t user = ControllingUser();
    if (m_mode == kModeOffline)
    {
        AddButton(kHostPublic, 260.0f);
        AddButton(kHostPrivate, 310.0f);
        AddButton(kSearch, 360.0f);
        AddButton(kSearchJoinCode, 410.0f);
        EnableUserAndFocus(m_buttons[kHostPublic].Get(), user);
        return;
    }
    // Online the rows are 50 apart from 300. The host of a private session sees go offline at 300,
    // open to public at 350 and invite at 400; a guest has no privacy button, so invite moves up
    // to 350.
    AddButton(kGoOffline, 300.0f);
    EnableUserAndFocus(m_buttons[kGoOffline].Get(), user);
    bool privacy = false;
    if (m_gameUsers != nullptr && m_gameUsers->IsHost() && m_session != nullptr)
    {
        // Stays 0 when the session's properties can't be read, so the button offered is then the
        // one that makes the session private.
        int32_t isPrivate = 0;
        IKyNet* net = m_session->GetNetworkSystem();
        IKyNetSessionProps* props = net != nullptr ? net->GetSessionProps() : nullptr;
        if (props != nullptr)
            props->GetIntPropByName("private", isPrivate);
        AddButton(isPrivate != 0 ? kOpenToPublic : kMakePrivate, 350.0f);
        privacy = true;
    }
    // Counts only users who have a place in the session; an active user outside it has a negative
    // player index and takes none.
    int32_t users = 0;
    for (int32_t i = 0; m_users != nullptr && i < m_users->GetUserCount(); ++i)
        if (const KyGameUserBase* user = m_users->GetActiveGameUser(i); user != nullptr && user->GetSessionPlayerIndex() >= 0)
            ++users;
    // With four players in the session the invite button is left out.
    if (m_users == nullptr || users < 4)
        AddButton(kInvite, privacy ? 400.0f : 350.0f);
}

// Touches only the buttons on the menu. Operations switch them off while they run, so that a
// second choice can't start another one beside them; cancelling the code entry switches them on
// again.
void KyOnlinePopupMenu::SetButtonsSelectable(bool selectable)
{
    for (int32_t b = 0; b < kButtonCount; ++b)
        if (KyMenuItemButton* button = GetShownButton(b))
            button->SetEnabled(selectable);
}

// --- Life cycle ---------------------------------------------------------------------------------------------

void KyOnlinePopupMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    // The popup object is used for many showings, so what the last one left is reset before
    // anything is built or started.
    m_closeCountdown = 0.0f;
    m_result = kResultNone;
    m_busy = false;
    m_lastPrompt = "";
    m_statusText.Clear();
    Build();
    const bool online = m_session != nullptr && m_session->IsNetworkSessionActive();
    // The opener may have asked for one action. Then that operation starts directly and no choices
    // are put on the menu; otherwise the default case shows the choices for the current session
    // state.
    switch (m_requestedAction)
    {
    case kActionJoinInvite:
        m_mode = kModeJoinInvite;
        StartJoinInvite();
        break;
    case kActionGoOffline:
        m_mode = kModeOnline;
        StartLeave();
        break;
    case kActionHostPublic:
    case kActionHostPrivate:
    case kActionSearch:
    case kActionJoinCode:
        // Only from offline; online the menu closes on its first tick.
        m_mode = online ? kModeNone : kModeOffline;
        if (online)
            break;
        if (m_requestedAction == kActionHostPublic || m_requestedAction == kActionHostPrivate)
            StartHost(m_requestedAction == kActionHostPrivate);
        else if (m_requestedAction == kActionSearch)
            StartSearch();
        else
            StartJoinCode();
        break;
    // The mode is online whatever the session says; without an active session, Tick's check at its
    // end closes the popup.
    case kActionOpenToPublic:
    case kActionMakePrivate:
        m_mode = kModeOnline;
        StartModify(m_requestedAction == kActionMakePrivate);
        break;
    case kActionInvite:
        m_mode = kModeOffline;
        StartInvite();
        break;
    default:
        m_mode = online ? kModeOnline : kModeOffline;
        ShowChoices();
        break;
    }
}

// Frees the machines and with them their listeners. It must not run inside an event that one of
// them is raising, which is why the outcome handlers use CloseAfter and leave the removal to a
// later tick.
void KyOnlinePopupMenu::DestroyOperations()
{
    delete m_host;
    delete m_search;
    delete m_leave;
    delete m_joinInvite;
    delete m_modify;
    delete m_invite;
    delete m_joinCode;
    m_host = nullptr;
    m_search = nullptr;
    m_leave = nullptr;
    m_joinInvite = nullptr;
    m_modify = nullptr;
    m_invite = nullptr;
    m_joinCode = nullptr;
}

// The common part of OnExit and OnDestroy. It cuts the ties to the other menus first, then drops
// the items and machines. m_result is left alone, because OnExit still has to report it.
void KyOnlinePopupMenu::CloseDown()
{
    if (KyPromptMenu* prompt = PopupFindPrompt(m_menus))
        prompt->ForgetInvoker(this);
    RemoveJoinCodeSubscriptions();
    TearDown();
    DestroyOperations();
    m_closeCountdown = 0.0f;
    m_mode = kModeNone;
    // A request counts for one showing: the next opening without a new one shows the choices.
    m_requestedAction = kActionChoices;
    m_searchWaitsForPlayer = false;
}

void KyOnlinePopupMenu::OnExit(const char* nextState)
{
    CloseDown();
    // Listeners are told after the popup has been emptied and before the result is cleared, so
    // they get the real outcome and meet no running operation.
    m_onClosed.Invoke(ControllingUser(), m_result);
    m_result = kResultNone;
    KyMenuBase::OnExit(nextState);
}

void KyOnlinePopupMenu::OnDestroy()
{
    // Read before CloseDown, since only a popup that was on screen reports its end; one destroyed
    // while hidden tells nobody.
    const bool shown = IsActive();
    CloseDown();
    if (shown)
        m_onClosed.Invoke(ControllingUser(), kResultDestroyed);
    m_result = kResultNone;
}

// User 0 stands in when no menu manager or no controlling user is known, so the result is never
// negative.
int32_t KyOnlinePopupMenu::ControllingUser() const
{
    const int32_t user = m_menus != nullptr ? m_menus->GetControllingUserIndex() : -1;
    return user >= 0 ? user : 0;
}

// Turns the controlling user into a local slot, with -1 when that user is not active. StartInvite
// relies on the -1 to give up, whereas ControllingUser alone would hide the case behind user 0.
int32_t KyOnlinePopupMenu::ControllingLocalSlot() const
{
    const auto* user =
        m_gameUsers != nullptr ? static_cast<const KyGameUser*>(m_gameUsers->GetActiveGameUser(ControllingUser())) : nullptr;
    return user != nullptr ? m_gameUsers->GetLocalSlotOfUser(user) : -1;
}

// The slot that host, search and join operations run for: that of the first local user in the
// session who has a network player, otherwise the primary user's, otherwise 0.
int32_t KyOnlinePopupMenu::FirstSessionSlot() const
{
    const auto* user =
        m_gameUsers != nullptr ? static_cast<const KyGameUser*>(m_gameUsers->GetFirstSessionLocalUser()) : nullptr;
    if (user != nullptr && user->GetNetworkPlayer() != nullptr)
        return user->GetNetworkPlayer()->GetLocalUserIndex();
    const int32_t primary = m_gameUsers != nullptr ? m_gameUsers->GetPrimaryLocalGameUserIndex() : -1;
    return primary >= 0 ? primary : 0;
}

// Only notes the delay and the result; Tick does the closing. A second call before then replaces
// both, so the last outcome is the one reported.
void KyOnlinePopupMenu::CloseAfter(float seconds, int32_t result)
{
    m_closeCountdown = seconds;
    m_result = result;
}

// --- Frame --------------------------------------------------------------------------------------------------

void KyOnlinePopupMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    const KyCameraOrthographic* camera = m_menus != nullptr ? m_menus->GetCamera() : nullptr;
    // The buttons are placed in view coordinates from the top left, so the root is moved to the
    // camera's corner. With a 1280 x 720 view and the camera at (640, 360) that is (0, 0); at
    // (740, 360) it is (100, 0).
    if (m_root)
        m_root->SetPosition(camera != nullptr ? camera->GetPositionX() - PopupViewWidth() * 0.5f : 0.0f,
                            camera != nullptr ? camera->GetPositionY() - PopupViewHeight() * 0.5f : 0.0f);

    for (const KySmartPointer<KyMenuItemButton>& button : m_buttons)
        if (button.Get() != nullptr && button->GetClipItem() != nullptr && button->GetClipItem()->GetClip() != nullptr)
            button->GetClipItem()->GetClip()->GetChildByName("glyph").GotoFrame(1, true);
    // Starts the search that was put off until the local player joined the session. It stands
    // before the updates, so the new search gets its first update in this same tick.
    if (m_searchWaitsForPlayer && HasSessionPlayer())
        BeginSearch();
    // An update may raise an outcome into this popup. The handlers then set a countdown or open
    // another menu and leave the machine in place, so the pointer stays good for the status query
    // below.
    if (m_host != nullptr)
        m_host->Update(dt);
    if (m_search != nullptr)
        m_search->Update(dt);
    if (m_leave != nullptr)
        m_leave->Update(dt);
    if (m_joinInvite != nullptr)
        m_joinInvite->Update(dt);
    if (m_joinCode != nullptr)
        m_joinCode->Update(dt);
    if (m_modify != nullptr)
        m_modify->Update(dt);
    if (m_invite != nullptr)
        m_invite->Update(dt);

    // The status of the first operation there is.
    KyGameSessionOperationStatus status;
    if (m_host != nullptr)
        m_host->GetStatus(status);
    else if (m_search != nullptr)
        m_search->GetStatus(status);
    else if (m_leave != nullptr)
        m_leave->GetStatus(status);
    else if (m_joinInvite != nullptr)
        m_joinInvite->GetStatus(status);
    else if (m_joinCode != nullptr)
        m_joinCode->GetStatus(status);
    else if (m_modify != nullptr)
        m_modify->GetStatus(status);
    else if (m_invite != nullptr)
        m_invite->GetStatus(status);
    // Worked out afresh each tick: busy means that an operation reports a valid status and no
    // closing countdown runs. The status message, the cancel glyph and the Back input follow this
    // flag.
    m_busy = status.m_valid && m_closeCountdown <= 0.0f;
    if (m_busy)
    {
        m_statusText = status.m_text;
        // An empty icon label leaves the icon as it was.
        if (m_message != nullptr && m_message->GetClip() != nullptr && !status.m_iconLabel.IsEmpty())
            m_message->GetClip()->GetChildByName("icon").GotoLabel(status.m_iconLabel.CStr(), true);
    }

    // Pointer areas: the button's clip down to 80 (scaled) below its top.
    KyMenuItemButton* focused = nullptr;
    for (int32_t b = 0; b < kButtonCount; ++b)
    {
        KyMenuItemButton* button = GetShownButton(b);
        if (button == nullptr)
            continue;
        KyMovieClipObject* clip = button->GetClipItem() != nullptr ? button->GetClipItem()->GetClip() : nullptr;
        KyBounds2D bounds;
        // The old area is emptied before measuring, and the base class's GetBounds is called by
        // name to bypass any override in the button. Last tick's area thus has no part in the new
        // one.
        button->SetHitBounds(KyBounds2D());
        // At the built scale of 0.5 the area is 80 * 0.5 = 40 high, measured down from the clip's
        // top.
        if (button->KyMenuItem::GetBounds(bounds) && clip != nullptr)
            bounds.m_bottom = bounds.m_top + kPopupButtonHitHeight * button->GetScale().y;
        button->SetHitBounds(bounds);
        // The glyph inside each button's clip stays hidden and serves only as a marker for where
        // the shared accept glyph goes.
        if (clip != nullptr)
            clip->GetChildByName("glyph").SetVisible(false);
        if (button->IsFocusedBy(ControllingUser()))
            focused = button;
    }
    if (m_acceptGlyph != nullptr)
    {
        // Without a focused button, or without a glyph in its clip, the reference is invalid and
        // the accept glyph is hidden at the end of this block.
        KyMovieClipObject* clip =
            focused != nullptr && focused->GetClipItem() != nullptr ? focused->GetClipItem()->GetClip() : nullptr;
        KyMovieClipRef glyph = clip != nullptr ? clip->GetChildByName("glyph") : KyMovieClipRef();
        if (glyph.IsValid())
        {
            Math::KyVector3 at;
            glyph.GetWorldPosition(at);
            m_acceptGlyph->SetPosition(at.x, at.y);
            m_acceptGlyph->SetScale(focused->GetScale().x, focused->GetScale().x);
        }
        m_acceptGlyph->SetVisible(glyph.IsValid());
    }
    if (m_cancelGlyph != nullptr && m_message != nullptr)
    {
        m_cancelGlyph->SetPosition(m_message->GetPosition().x, m_message->GetPosition().y + kPopupCancelGlyphBelow);
        m_cancelGlyph->SetScale(1.0f, 1.0f);
        // The glyph shows only while cancelling would be accepted; an operation may refuse it at
        // some stages.
        m_cancelGlyph->SetVisible(m_busy && CanCancelOperation());
    }

    if (m_closeCountdown > 0.0f)
    {
        // A countdown of 0.1 at 0.016 a tick ends on the seventh tick. The value is then set to
        // exactly 0, which again means that none is running.
        m_closeCountdown -= dt;
        if (m_closeCountdown <= 0.0f)
        {
            m_closeCountdown = 0.0f;
            if (m_menus != nullptr && m_menus->IsMenuActive(kPopupName))
                m_menus->RemoveMenu(kPopupName);
            // Removing the menu may already have run OnExit, which drops the items and the
            // machines, so nothing more is done in this tick.
            return;
        }
    }
    // While a leave or an invite is still at work, the missing session alone doesn't close an
    // online popup; the operation's own outcome decides.
    const bool leaving = m_leave != nullptr && !m_leave->IsIdle();
    const bool inviting = m_invite != nullptr && !m_invite->IsIdle();
    const bool offline = m_session == nullptr || !m_session->IsNetworkSessionActive();
    // Closes the popup when it has no mode, as after a host or join request made while online, or
    // when the session it was opened for has ended.
    if (m_mode == kModeNone || (m_mode == kModeOnline && offline && !leaving && !inviting))
        if (m_menus != nullptr && m_menus->IsMenuActive(kPopupName))
            m_menus->RemoveMenu(kPopupName);
}

void KyOnlinePopupMenu::Render(KyRenderer* renderer, KyRenderContext* context)
{
    // Set before the base class draws, so that the box stands at the view's centre in this very
    // frame and shows only while an operation is busy.
    if (m_message != nullptr)
    {
        m_message->SetPosition(PopupViewWidth() * 0.5f, PopupViewHeight() * 0.5f);
        m_message->SetVisible(m_busy);
    }
    KyMenuBase::Render(renderer, context);
    // The text is drawn after the menu and so lies on top of the box. Its middle is the middle of
    // the clip's status child, wherever the clip puts it.
    KyMovieClipObject* clip = m_message != nullptr ? m_message->GetClip() : nullptr;
    KyMovieClipRef box = clip != nullptr ? clip->GetChildByName("status") : KyMovieClipRef();
    KyBounds2D bounds;
    if (m_busy && context != nullptr && box.IsValid() && KyMenuUtils::GetClipWorldBounds(box, bounds))
        KyMenuUtils::DrawText(renderer, context, 0.5f * (bounds.m_left + bounds.m_right),
                              0.5f * (bounds.m_top + bounds.m_bottom), 1.0f, 1.0f, 0, kPopupStatusColour,
                              m_statusText.CStr(), 2);
}

// --- Input ----------------------------------------------------------------------------------------------------

bool KyOnlinePopupMenu::CanCancelOperation() const
{
    // The first machine present answers for the popup. Leaving, changing the privacy and inviting
    // are not asked, so they count as operations that can't be cancelled.
    if (m_host != nullptr)
        return m_host->CanCancel();
    if (m_search != nullptr)
        return m_search->CanCancel();
    if (m_joinCode != nullptr)
        return m_joinCode->CanCancel();
    if (m_joinInvite != nullptr)
        return m_joinInvite->CanCancel();
    return false;
}

// Goes through the machines in the same order as CanCancelOperation, so both speak of the same
// one; change them together.
bool KyOnlinePopupMenu::CancelOperation()
{
    if (m_host != nullptr)
        return m_host->Cancel();
    if (m_search != nullptr)
        return m_search->Cancel();
    if (m_joinCode != nullptr)
        return m_joinCode->Cancel();
    if (m_joinInvite != nullptr)
        return m_joinInvite->Cancel();
    return false;
}

bool KyOnlinePopupMenu::OnBack(int32_t)
{
    // While one of these machines exists, Back asks it to cancel and leaves the popup open.
    // Closing follows from the event that the machine raises, so the cancelled operation can
    // finish first.
    if (m_host != nullptr || m_search != nullptr || m_joinCode != nullptr || m_joinInvite != nullptr)
    {
        CancelOperation();
        return true;
    }
    // Reached with no such machine. Leave, modify and invite can't be cancelled, so Back does
    // nothing while they are busy; otherwise it closes the popup.
    if (!m_busy && m_menus != nullptr && m_menus->IsMenuActive(kPopupName))
        m_menus->RemoveMenu(kPopupName);
    // Back counts as handled even when nothing happened.
    return true;
}

bool KyOnlinePopupMenu::OnCancelGlyph(void* self, int32_t user) { return static_cast<KyOnlinePopupMenu*>(self)->OnBack(user); }

void KyOnlinePopupMenu::OnButtonAccepted(void* self, int32_t)
{
    auto* menu = static_cast<KyOnlinePopupMenu*>(self);
    // The focused button is looked for first, with the focus of the controlling user. The pressed
    // flag is asked only when no shown button has that focus, and if neither tells, the press is
    // ignored.
    int32_t chosen = -1;
    for (int32_t b = 0; b < kButtonCount; ++b)
        if (KyMenuItemButton* button = menu->GetShownButton(b); button != nullptr && button->IsFocusedBy(menu->ControllingUser()))
            chosen = b;
    // A pointer press may come without focus: the pressed button tells.
    for (int32_t b = 0; chosen < 0 && b < kButtonCount; ++b)
        if (KyMenuItemButton* button = menu->GetShownButton(b);
            button != nullptr && (button->GetButtonFlags() & KyMenuItemButton::kButtonPressed) != 0)
            chosen = b;
    switch (chosen)
    {
    case kHostPublic:
        menu->StartHost(false);
        break;
    case kHostPrivate:
        menu->StartHost(true);
        break;
    case kSearch:
        menu->StartSearch();
        break;
    case kSearchJoinCode:
        menu->StartJoinCode();
        break;
    case kGoOffline:
        menu->StartLeave();
        break;
    case kOpenToPublic:
        menu->StartModify(false);
        break;
    case kMakePrivate:
        menu->StartModify(true);
        break;
    case kInvite:
        menu->StartInvite();
        break;
    default:
        break;
    }
}

// --- Operations -------------------------------------------------------------------------------------------

// Where a join lands: the staging screen closes the popup, the others go to
// the popup's own events.
template <class Machine>
void KyOnlinePopupMenu::ListenToJoin(Machine* machine)
{
    // Works for each machine with these four events: the search, the join by code and the join by
    // invite all end in the same places.
    machine->m_onJoinPlayerStaging.Add(&KyOnlinePopupMenu::OnJoinedStaging, this);
    machine->m_onJoinNodeMap.Add(&KyOnlinePopupMenu::OnJoinedNodeMap, this);
    machine->m_onJoinRunMission.Add(&KyOnlinePopupMenu::OnJoinedRunMission, this);
    machine->m_onJoinPostLevel.Add(&KyOnlinePopupMenu::OnJoinedPostLevel, this);
}

void KyOnlinePopupMenu::StartHost(bool isPrivate)
{
    // An earlier machine is replaced. The listeners are added before BeginHost, so an outcome
    // raised during that call is heard too; the other operations keep the same order.
    delete m_host;
    m_host = new KyGameSessionHostStateMachine(m_session);
    m_host->m_onHostSucceeded.Add(&KyOnlinePopupMenu::OnHostSucceeded, this);
    m_host->m_onHostFailed.Add(&KyOnlinePopupMenu::OnHostFailed, this);
    m_host->BeginHost(FirstSessionSlot(), 1, 0, isPrivate, false);
    SetButtonsSelectable(false);
}

// The warning returns false when it wasn't shown. The answer handler is then called directly with
// 0, the answer that goes ahead, so both ways run through the same code.
void KyOnlinePopupMenu::StartSearch()
{
    // Joining another game replaces the mission under way: asked first, of
    // the player who chose (without a session the prompt would otherwise
    // hear only devices nobody holds, and no seated player could answer).
    if (!KyGameMenuUtils::ShowNewMissionWarning(m_menus, &KyOnlinePopupMenu::OnSearchWarningAnswered, this,
                                                ControllingLocalSlot(), 1))
        OnSearchWarningAnswered(this, 0);
}

void KyOnlinePopupMenu::OnSearchWarningAnswered(void* self, int32_t answer)
{
    auto* menu = static_cast<KyOnlinePopupMenu*>(self);
    // Any answer but 0 declines: the opener hears of it and no search is started.
    if (answer != 0)
    {
        menu->m_onSearchDeclined.Invoke(menu->ControllingUser());
        return;
    }
    // The search runs for the first player of the session: a player seated
    // at the front end is not in one yet, so it joins this machine's local
    // session first (as the straight-into-a-level start does) and the search
    // begins once the player is in it.
    if (menu->m_session != nullptr && !menu->HasSessionPlayer())
    {
        menu->m_session->AddLocalPlayerToSession(menu->FirstSessionSlot());
        // Tick looks each frame for the player's arrival and then calls BeginSearch. The buttons
        // stay off meanwhile, so no other operation starts during the wait.
        menu->m_searchWaitsForPlayer = true;
        menu->SetButtonsSelectable(false);
        return;
    }
    menu->BeginSearch();
}

// A user without a network player doesn't count yet. FirstSessionSlot makes the same test, so once
// this is true the slot comes from the session and not from its fallback.
bool KyOnlinePopupMenu::HasSessionPlayer() const
{
    const auto* user =
        m_gameUsers != nullptr ? static_cast<const KyGameUser*>(m_gameUsers->GetFirstSessionLocalUser()) : nullptr;
    return user != nullptr && user->GetNetworkPlayer() != nullptr;
}

void KyOnlinePopupMenu::BeginSearch()
{
    // Cleared first, so that the next tick doesn't take the wait as still open and replace the
    // running search.
    m_searchWaitsForPlayer = false;
    delete m_search;
    m_search = new KyGameSessionSearchStateMachine(m_game, m_gameUsers, m_session);
    m_search->m_onSearchFailed.Add(&KyOnlinePopupMenu::OnSearchFailed, this);
    m_search->m_onJoinFailed.Add(&KyOnlinePopupMenu::OnJoinFailed, this);
    m_search->m_onCancelled.Add(&KyOnlinePopupMenu::OnSearchCancelled, this);
    // The search stops at this event until OnSessionChosen or OnSessionChoiceCancelled tells it
    // how to go on.
    m_search->m_onChooseSession.Add(&KyOnlinePopupMenu::OnSessionsFound, this);
    ListenToJoin(m_search);
    m_search->BeginSearch(1, false, true, false, 0);
    SetButtonsSelectable(false);
}

// Gives 0 when no join by code has been started.
uint32_t KyOnlinePopupMenu::GetJoiningNumber() const { return m_joinCode != nullptr ? m_joinCode->GetJoinCode() : 0; }

void KyOnlinePopupMenu::StartJoinCode()
{
    // Without a session manager no code could be looked up, so the player gets the prompt for a
    // failed search instead of the entry.
    if (m_session == nullptr)
    {
        OnNoSessions(this);
        return;
    }
    auto* entry = m_menus != nullptr ? dynamic_cast<KyTextInputMenu*>(m_menus->FindRegisteredMenu(kPopupJoinCodeName)) : nullptr;
    if (entry == nullptr)
    {
        // With no code entry registered the popup can't go on, and it closes as failed.
        CloseAfter(kPopupCloseAfterOperation, kResultFailed);
        return;
    }
    entry->GetAcceptListeners().Add(&KyOnlinePopupMenu::OnJoinCodeText, this);
    entry->GetCancelListeners().Add(&KyOnlinePopupMenu::OnJoinCodeEntryCancelled, this);
    // Tells RemoveJoinCodeSubscriptions that there is something to take back. Listening and flag
    // are both set before the entry opens, so no answer can come too early.
    m_joinCodeSubscribed = true;
    SetButtonsSelectable(false);
    m_menus->PushMenu(kPopupJoinCodeName);
}

// Also takes back the chooser's listeners, in spite of the name. The menus are looked up again and
// not kept as pointers, so one that is no longer registered is skipped, and the flags are cleared
// in either case.
void KyOnlinePopupMenu::RemoveJoinCodeSubscriptions()
{
    if (m_joinCodeSubscribed && m_menus != nullptr)
        if (auto* entry = dynamic_cast<KyTextInputMenu*>(m_menus->FindRegisteredMenu(kPopupJoinCodeName)))
        {
            entry->GetAcceptListeners().Remove(&KyOnlinePopupMenu::OnJoinCodeText, this);
            entry->GetCancelListeners().Remove(&KyOnlinePopupMenu::OnJoinCodeEntryCancelled, this);
        }
    m_joinCodeSubscribed = false;
    if (m_chooserSubscribed && m_menus != nullptr)
        if (auto* chooser = dynamic_cast<KyChooseSessionPopupMenu*>(m_menus->FindRegisteredMenu(kPopupChooserName)))
        {
            chooser->GetChosenEvent().Remove(&KyOnlinePopupMenu::OnSessionChosen, this);
            chooser->GetCancelledEvent().Remove(&KyOnlinePopupMenu::OnSessionChoiceCancelled, this);
        }
    m_chooserSubscribed = false;
}

void KyOnlinePopupMenu::OnJoinCodeText(void* self, const char* text)
{
    auto* menu = static_cast<KyOnlinePopupMenu*>(self);
    // The entry removes itself once its listeners have heard the text.
    menu->RemoveJoinCodeSubscriptions();
    // Comes after the listeners are gone: a wrong code can lead back to StartJoinCode, which adds
    // them again, and the text would otherwise be heard twice.
    menu->JoinCodeEntered(text);
}

void KyOnlinePopupMenu::JoinCodeEntered(const char* text)
{
    // The typed text is the player's: read as every screen reads a typed code.
    uint32_t number = kPopupNoJoinNumber;
    const bool valid = KyGameSessionUtils::ReadTypedJoinCode(text, number);
    if (!valid)
    {
        static const char* const kLines[] = {"ksiErrorJoinCode"};
        // The last argument makes the prompt's acknowledgement open the code entry again instead
        // of closing the popup.
        ShowErrorPrompt("KyOnlinePopupMenu::ShowJoinCodeErrorPrompt", kLines, 1, true);
        return;
    }
    // The warning's callback carries only the popup and the answer, so the number waits in the
    // popup until then.
    m_joinNumber = number;
    if (!KyGameMenuUtils::ShowNewMissionWarning(m_menus, &KyOnlinePopupMenu::OnJoinCodeWarningAnswered, this,
                                                ControllingLocalSlot(), 1))
        OnJoinCodeWarningAnswered(this, 0);
}

void KyOnlinePopupMenu::OnJoinCodeWarningAnswered(void* self, int32_t answer)
{
    auto* menu = static_cast<KyOnlinePopupMenu*>(self);
    // Taken out and cleared at once, so one entered code starts at most one join; a further answer
    // finds no number and counts as cancelled.
    const uint32_t number = menu->m_joinNumber;
    menu->m_joinNumber = kPopupNoJoinNumber;
    // Answers 1 and 2 both decline. The opener is told and the popup closes almost at once as
    // failed.
    if (answer == 1 || answer == 2 || number == kPopupNoJoinNumber)
    {
        menu->m_onJoinCodeCancelled.Invoke(menu->ControllingUser());
        menu->CloseAfter(kPopupCloseAfterPrompt, kResultFailed);
        return;
    }
    delete menu->m_joinCode;
    auto* join = new KyGameSessionJoinWithJoinCodeStateMachine(menu->m_gameUsers, menu->m_session);
    menu->m_joinCode = join;
    // A request that fails before any join shows the same prompt as a search without results.
    join->m_onRequestFailed.Add(&KyOnlinePopupMenu::OnNoSessions, menu);
    join->m_onJoinFailed.Add(&KyOnlinePopupMenu::OnJoinFailed, menu);
    join->m_onCancelled.Add(&KyOnlinePopupMenu::OnJoinCancelled, menu);
    menu->ListenToJoin(join);
    // The join runs for the first session slot, while the warning was put to the controlling
    // player's slot.
    join->BeginJoin(menu->FirstSessionSlot(), number);
    menu->SetButtonsSelectable(false);
}

void KyOnlinePopupMenu::OnJoinCodeEntryCancelled(void* self)
{
    auto* menu = static_cast<KyOnlinePopupMenu*>(self);
    menu->RemoveJoinCodeSubscriptions();
    // Here the popup stays open: the opener is told, and the choices that StartJoinCode had
    // switched off can be picked again.
    menu->m_onJoinCodeCancelled.Invoke(menu->ControllingUser());
    menu->SetButtonsSelectable(true);
}

void KyOnlinePopupMenu::StartJoinInvite()
{
    delete m_joinInvite;
    m_joinInvite = new KyGameSessionJoinInviteStateMachine(m_gameUsers, m_session);
    // Has its own failure handler, which unlike OnJoinError shows the general join error for a
    // version mismatch.
    m_joinInvite->m_onJoinFailed.Add(&KyOnlinePopupMenu::OnJoinInviteFailed, this);
    m_joinInvite->m_onCancelled.Add(&KyOnlinePopupMenu::OnJoinCancelled, this);
    ListenToJoin(m_joinInvite);
    m_joinInvite->BeginJoin(FirstSessionSlot());
}

void KyOnlinePopupMenu::StartLeave()
{
    delete m_leave;
    m_leave = new KyGameSessionLeaveStateMachine(m_session);
    m_leave->m_onLeaveSucceeded.Add(&KyOnlinePopupMenu::OnLeaveSucceeded, this);
    m_leave->m_onLeaveFailed.Add(&KyOnlinePopupMenu::OnLeaveFailed, this);
    // Tick keeps the online popup open while this machine is not idle, although the session may
    // already be inactive.
    m_leave->BeginLeave();
    SetButtonsSelectable(false);
}

void KyOnlinePopupMenu::StartModify(bool isPrivate)
{
    delete m_modify;
    m_modify = new KyGameSessionModifyStateMachine(m_session);
    m_modify->m_onModifySucceeded.Add(&KyOnlinePopupMenu::OnModifySucceeded, this);
    m_modify->m_onModifyFailed.Add(&KyOnlinePopupMenu::OnModifyFailed, this);
    m_modify->BeginModify(isPrivate);
}

void KyOnlinePopupMenu::StartInvite()
{
    if (m_session == nullptr || m_session->GetNetworkSystem() == nullptr || m_gameUsers == nullptr)
        return;
    // The invite goes out from the player who is using the menu, not from the first session slot
    // as the host and join operations do.
    const int32_t slot = ControllingLocalSlot();
    if (slot < 0)
    {
        // The controlling user isn't active and so has no slot to invite from; the popup closes
        // after a quarter of a second.
        CloseAfter(0.25f, kResultFailed);
        return;
    }
    delete m_invite;
    m_invite = new KyGameSessionInviteStateMachine(m_session, m_gameUsers);
    m_invite->m_onInviteSucceeded.Add(&KyOnlinePopupMenu::OnInviteSucceeded, this);
    m_invite->m_onInviteFailed.Add(&KyOnlinePopupMenu::OnInviteFailed, this);
    m_invite->BeginInvite(slot);
}

// --- Outcomes ---------------------------------------------------------------------------------------------

void KyOnlinePopupMenu::ShowErrorPrompt(const char* function, const char* const* lines, int32_t count,
                                        bool reopenJoinCode)
{
    // Noted even if the prompt can't be shown, so it tells which error was raised last.
    m_lastPrompt = count > 0 ? lines[0] : "";
    KyPromptMenu* prompt = PopupFindPrompt(m_menus);
    bool shown = false;
    if (prompt != nullptr)
    {
        // The prompt is set up with four lines each time and the unused ones are empty: two lines
        // a and b become a, b, "", "". Lines past the fourth are dropped.
        const char* all[kPopupPromptLines] = {"", "", "", ""};
        for (int32_t i = 0; i < count && i < kPopupPromptLines; ++i)
            all[i] = lines[i];
        // The popup stays open under the prompt. The chosen callback decides what follows: closing
        // the popup, or going back to the code entry.
        prompt->SetupPrompt(kPopupPromptLines, all, true,
                            reopenJoinCode ? &KyOnlinePopupMenu::OnJoinCodeErrorAcknowledged
                                           : &KyOnlinePopupMenu::OnErrorAcknowledged,
                            this, KyGameMenuItemPrompt::kButtonsOk, false, false);
        KyPromptSettings settings;
        settings.kind = kPopupErrorPromptKind;
        shown = prompt->Show(settings, kPopupPromptName);
    }
    if (!shown)
    {
        KyLog(kLogError, g_logChannelDefault, function, "Unable to display prompt");
        // Nobody can acknowledge it: the failure still ends the popup.
        CloseAfter(kPopupCloseAfterPrompt, kResultFailed);
    }
}

void KyOnlinePopupMenu::OnErrorAcknowledged(void* self, int32_t)
{
    auto* menu = static_cast<KyOnlinePopupMenu*>(self);
    // The prompt only reports; the popup closes from its own Tick a moment after the
    // acknowledgement.
    menu->CloseAfter(kPopupCloseAfterPrompt, kResultFailed);
    menu->m_busy = false;
}

void KyOnlinePopupMenu::OnJoinCodeErrorAcknowledged(void* self, int32_t)
{
    static_cast<KyOnlinePopupMenu*>(self)->StartJoinCode();
}

void KyOnlinePopupMenu::ShowJoinRefusedOnDeck(const char* function)
{
    // The host's group is on the mothership deck, where nobody joins: the
    // session is left and the friend may try again once the group is back
    // on its map.
    KyLog(kLogStatus, g_logChannelDefault, function, "The host refused the join: its group is on the mothership deck");
    static const char* const kLines[] = {"ksiErrorJoinOnDeck0", "ksiErrorJoinOnDeck1"};
    ShowErrorPrompt(function, kLines, 2, false);
}

// Turns a join's error code into a prompt. The search, the join by code and a refused level of the
// host end here; codes without a text of their own get the general join error.
void KyOnlinePopupMenu::OnJoinError(int32_t code)
{
    if (code == kJoinErrorVersionMismatch)
    {
        static const char* const kLines[] = {"ksiErrorJoinVersionMismatch1", "ksiErrorJoinVersionMismatch2",
                                             "ksiErrorJoinVersionMismatch3", "ksiErrorJoinVersionMismatch4"};
        ShowErrorPrompt("KyOnlinePopupMenu::OnJoinError", kLines, 4, false);
    }
    else if (code == kPopupJoinErrorFull)
    {
        static const char* const kLines[] = {"ksiErrorJoinAndWait0", "ksiErrorJoinAndWait1"};
        ShowErrorPrompt("KyOnlinePopupMenu::OnJoinError", kLines, 2, false);
    }
    else if (code == kJoinErrorRefusedOnDeck)
        ShowJoinRefusedOnDeck("KyOnlinePopupMenu::OnJoinError");
    else
    {
        static const char* const kLines[] = {"ksiErrorJoin"};
        ShowErrorPrompt("KyOnlinePopupMenu::OnJoinError", kLines, 1, false);
    }
}

void KyOnlinePopupMenu::OnHostSucceeded(void* self)
{
    // The success is held for two seconds, but the busy message goes at once, because a running
    // countdown ends the busy state.
    static_cast<KyOnlinePopupMenu*>(self)->CloseAfter(kPopupCloseAfterOperation, kResultSuccess);
}

void KyOnlinePopupMenu::OnHostFailed(void* self, int32_t code)
{
    auto* menu = static_cast<KyOnlinePopupMenu*>(self);
    // These two codes end the popup without a prompt, and the opener still gets the failed result.
    if (code == KyGameSessionHostStateMachine::kHostErrorCancelled || code == kPopupHostErrorQuiet)
    {
        menu->CloseAfter(kPopupCloseAfterPrompt, kResultFailed);
        menu->m_busy = false;
        return;
    }
    static const char* const kLines[] = {"ksiErrorHost"};
    menu->ShowErrorPrompt("KyOnlinePopupMenu::OnHostError", kLines, 1, false);
}

void KyOnlinePopupMenu::OnSearchFailed(void* self)
{
    static const char* const kLines[] = {"ksiErrorSearch"};
    static_cast<KyOnlinePopupMenu*>(self)->ShowErrorPrompt("KyOnlinePopupMenu::OnSearchError", kLines, 1, false);
}

// Serves a search with an empty result list, a failed request for a join code and a missing
// session manager. It shows the same text as OnSearchFailed; only the name in the log differs.
void KyOnlinePopupMenu::OnNoSessions(void* self)
{
    static const char* const kLines[] = {"ksiErrorSearch"};
    static_cast<KyOnlinePopupMenu*>(self)->ShowErrorPrompt("KyOnlinePopupMenu::ShowNoSessionsFoundPrompt", kLines, 1,
                                                           false);
}

void KyOnlinePopupMenu::OnSearchCancelled(void* self, int32_t)
{
    auto* menu = static_cast<KyOnlinePopupMenu*>(self);
    // No prompt follows, since the player asked for the cancel.
    menu->CloseAfter(kPopupCloseAfterOperation, kResultFailed);
    menu->m_busy = false;
}

void KyOnlinePopupMenu::OnSessionsFound(void* self)
{
    auto* menu = static_cast<KyOnlinePopupMenu*>(self);
    // An empty list, or no session manager, is reported as no sessions found and the chooser isn't
    // opened.
    const int32_t count = menu->m_session != nullptr ? menu->m_session->GetSearchResultCount() : 0;
    if (count <= 0)
    {
        OnNoSessions(self);
        return;
    }
    auto* chooser = menu->m_menus != nullptr
                        ? dynamic_cast<KyChooseSessionPopupMenu*>(menu->m_menus->FindRegisteredMenu(kPopupChooserName))
                        : nullptr;
    if (chooser == nullptr)
    {
        menu->CloseAfter(kPopupCloseAfterOperation, kResultFailed);
        return;
    }
    // The names come from other players' lobbies: each is cut to the
    // chooser's field (the record keeps it terminated).
    std::vector<KyStringFixed<64>> names;
    for (int32_t i = 0; i < count; ++i)
        if (const KyGameSearchResultRecord* result = menu->m_session->GetSearchResult(i))
            names.push_back(KyGameMenuUtils::CutToNameField(result->m_name));
    // The chooser gets its list before it is pushed, so it opens with the sessions of this search.
    chooser->SetSessions(names);
    chooser->GetChosenEvent().Add(&KyOnlinePopupMenu::OnSessionChosen, menu);
    chooser->GetCancelledEvent().Add(&KyOnlinePopupMenu::OnSessionChoiceCancelled, menu);
    // Lets RemoveJoinCodeSubscriptions take both listeners back, be it after a choice, a cancel or
    // when the popup closes.
    menu->m_chooserSubscribed = true;
    menu->m_menus->PushMenu(kPopupChooserName);
}

void KyOnlinePopupMenu::OnSessionChosen(void* self, int32_t index)
{
    auto* menu = static_cast<KyOnlinePopupMenu*>(self);
    menu->RemoveJoinCodeSubscriptions();
    // The chooser is taken down only while it is the top menu, so a menu opened over it isn't
    // disturbed.
    if (menu->m_menus != nullptr && menu->m_menus->IsMenuOnTop(kPopupChooserName))
        menu->m_menus->RemoveMenu(kPopupChooserName);
    // The search machine carries out the join itself; its outcome arrives through the listeners
    // added in BeginSearch.
    if (menu->m_search != nullptr)
        menu->m_search->ChooseSession(index);
}

void KyOnlinePopupMenu::OnSessionChoiceCancelled(void* self)
{
    auto* menu = static_cast<KyOnlinePopupMenu*>(self);
    menu->RemoveJoinCodeSubscriptions();
    if (menu->m_menus != nullptr && menu->m_menus->IsMenuOnTop(kPopupChooserName))
        menu->m_menus->RemoveMenu(kPopupChooserName);
    const char* state = menu->m_search != nullptr ? menu->m_search->GetStateName() : nullptr;
    // The search may have moved on by itself while the chooser was open. It is cancelled only if
    // it still waits for the choice, which is told by the name of its state.
    if (state != nullptr && std::strcmp(state, "ChooseSession") == 0)
        menu->m_search->Cancel();
}

void KyOnlinePopupMenu::OnJoinFailed(void* self, int32_t code) { static_cast<KyOnlinePopupMenu*>(self)->OnJoinError(code); }

void KyOnlinePopupMenu::OnJoinInviteFailed(void* self, int32_t code)
{
    auto* menu = static_cast<KyOnlinePopupMenu*>(self);
    KyLog(kLogStatus, g_logChannelDefault, "KyOnlinePopupMenu::OnJoinInviteError", "Showing join invite error");
    // Only a full session and a refusal on deck have texts of their own here; other codes get the
    // general join error.
    if (code == kPopupJoinErrorFull)
    {
        static const char* const kLines[] = {"ksiErrorJoinAndWait0", "ksiErrorJoinAndWait1"};
        menu->ShowErrorPrompt("KyOnlinePopupMenu::OnJoinInviteError", kLines, 2, false);
        return;
    }
    if (code == kJoinErrorRefusedOnDeck)
    {
        menu->ShowJoinRefusedOnDeck("KyOnlinePopupMenu::OnJoinInviteError");
        return;
    }
    static const char* const kLines[] = {"ksiErrorJoin"};
    menu->ShowErrorPrompt("KyOnlinePopupMenu::OnJoinInviteError", kLines, 1, false);
}

void KyOnlinePopupMenu::OnJoinCancelled(void* self, int32_t)
{
    auto* menu = static_cast<KyOnlinePopupMenu*>(self);
    menu->CloseAfter(kPopupCloseAfterOperation, kResultFailed);
    menu->m_busy = true;
}

void KyOnlinePopupMenu::OnJoinedStaging(void* self)
{
    // The success result is all the opener gets for this landing; no event of its own is raised,
    // unlike for the three below.
    static_cast<KyOnlinePopupMenu*>(self)->CloseAfter(kPopupCloseAfterOperation, kResultSuccess);
}

void KyOnlinePopupMenu::OnJoinedRunMission(void* self, const KyMissionData* mission, uint8_t mode)
{
    auto* menu = static_cast<KyOnlinePopupMenu*>(self);
    // The host plays a level: this machine loads that level as a joiner, in
    // the section the host's answer names (its mode byte), through the join
    // states the level runs for late joiners. The popup closes a moment
    // later (its machine is still raising this event).
    // The level file comes from another machine: only a plain file name of
    // the level folder is loaded; anything else fails the join.
    if (mission != nullptr && !KyPlayerStagingMenu::JoinHostsLevel(*mission, mode))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyOnlinePopupMenu::OnJoinRunMission",
              "Refused a host's level that is not a plain level file name");
        // A refused level ends like a failed join, with the general error prompt, and the opener's
        // run-mission event isn't raised.
        menu->OnJoinError(kJoinErrorFailed);
        return;
    }
    if (mission != nullptr)
        menu->CloseAfter(kPopupCloseAfterSmall, kResultNone);
    menu->m_onJoinRunMission.Invoke(menu->ControllingUser(), mission, mode);
}

void KyOnlinePopupMenu::OnJoinedNodeMap(void* self)
{
    auto* menu = static_cast<KyOnlinePopupMenu*>(self);
    // The screen that opened the popup takes this machine to the host's map;
    // the popup closes a moment later, as for a running level.
    menu->CloseAfter(kPopupCloseAfterSmall, kResultNone);
    menu->m_onJoinNodeMap.Invoke(menu->ControllingUser());
}

void KyOnlinePopupMenu::OnJoinedPostLevel(void* self, const KyLevelResultsData* results)
{
    auto* menu = static_cast<KyOnlinePopupMenu*>(self);
    // The countdown starts before the event, so the popup closes whatever the listener does. The
    // results pointer is only passed on and not kept here.
    menu->CloseAfter(kPopupCloseAfterSmall, kResultNone);
    menu->m_onJoinPostLevel.Invoke(menu->ControllingUser(), results);
}

void KyOnlinePopupMenu::OnLeaveSucceeded(void* self)
{
    // The result is kept during the countdown and reported by OnExit, so the opener learns of the
    // success when the popup goes.
    static_cast<KyOnlinePopupMenu*>(self)->CloseAfter(kPopupCloseAfterOperation, kResultSuccess);
}

void KyOnlinePopupMenu::OnLeaveFailed(void* self)
{
    // A failed leave shows no prompt; the opener sees it only in the result.
    static_cast<KyOnlinePopupMenu*>(self)->CloseAfter(kPopupCloseAfterLeaveFailure, kResultFailed);
}

void KyOnlinePopupMenu::OnModifySucceeded(void* self)
{
    // Closes after a tenth of a second, where a finished host or leave operation holds the popup
    // for two.
    static_cast<KyOnlinePopupMenu*>(self)->CloseAfter(kPopupCloseAfterSmall, kResultSuccess);
}

void KyOnlinePopupMenu::OnModifyFailed(void* self)
{
    static const char* const kLines[] = {"ksiErrorFailModifySession"};
    // The popup waits for the acknowledgement and then closes as failed; if the prompt can't be
    // shown it closes by itself.
    static_cast<KyOnlinePopupMenu*>(self)->ShowErrorPrompt("KyOnlinePopupMenu::OnModifyError", kLines, 1, false);
}

void KyOnlinePopupMenu::OnInviteSucceeded(void* self)
{
    static_cast<KyOnlinePopupMenu*>(self)->CloseAfter(kPopupCloseAfterSmall, kResultSuccess);
}

void KyOnlinePopupMenu::OnInviteFailed(void* self)
{
    // Unlike a failed privacy change this shows no prompt: both invite outcomes close after the
    // same short delay and differ only in the result.
    static_cast<KyOnlinePopupMenu*>(self)->CloseAfter(kPopupCloseAfterSmall, kResultFailed);
}
