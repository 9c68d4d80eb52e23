/*
 * Runs the first screen, from waiting for a player's press to handing over to the next menu.
 * OnEnterActivate resets the screen and subscribes to the join monitor, whose event later stores
 * the joined slot. Tick advances the state machine and, while it is in the transition state, tries
 * TransitionToNextScreen until its conditions hold. That leads to the staging menu for an
 * invitation, otherwise to the main menu, in some cases through a loading-screen callback.
 * m_active is separate from the base class's IsActive() and is cleared once the screen gives up
 * control.
 */
#include "game/menus/KyInitialInteractiveMenu.h"

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyMatrix44.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/media/KySoundTrackManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/resource/KyGameOverridePackageLoader.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "engine/input/KyInputDispatcher.h"
#include "game/menus/KyContiguousMenu.h"
#include "game/menus/KyContiguousMenuDefs.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyInitialInteractiveMenuStates.h"
#include "game/menus/KyInviteStatusMenuItem.h"
#include "game/menus/KyPlayerStagingMenu.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "game/online/KyGameUserManagerBase.h"

namespace
{
constexpr const char* kFirstScreenLogoClip = "ui_logo";
constexpr const char* kFirstScreenLogoPath = "logoanimation.logotexture.marrowfall.holiday";
constexpr const char* kFirstScreenMainMenu = KyContiguousMenuDefs::kMainMenu;
constexpr const char* kFirstScreenPressText = "ksiInitialInteractiveScreenPressButtons";
// Measured up from the view's bottom edge: a view 720 high puts the glyph at 660.
constexpr float kFirstScreenGlyphFromBottom = 60.0f;
constexpr float kFirstScreenPressTextWidth = 400.0f;
constexpr float kFirstScreenPressTextFit = 0.8f;
constexpr float kFirstScreenPressTextScale = 0.7f;
constexpr float kFirstScreenPressTextGlyphScale = 0.9772f;
constexpr float kFirstScreenPressTextRaise = -6.0f;
constexpr float kFirstScreenLabelX = 8.0f;
constexpr float kFirstScreenLabelY = 706.0f;
constexpr float kFirstScreenLabelScale = 0.5f;
// The build label starts at its place and runs to the right (alignment 0
// would end it there, off the view's left edge but for its last digit).
constexpr int32_t kFirstScreenLabelAlignLeft = 1;
// The join monitor must have run this long before the hand-over.
constexpr float kFirstScreenJoinSettle = 0.1f;
// The menu music of the front end.
constexpr const char* kFirstScreenPlaylist = "main";

// Falls back to the menu's fixed width while there is no engine or its view width is not yet above
// 0.
float FirstScreenViewWidth()
{
    const KyEngine* engine = KyEngine::GetInstance();
    return engine != nullptr && engine->GetGameViewWidth() > 0 ? float(engine->GetGameViewWidth())
                                                               : KyContiguousMenuBase::kScreenWidth;
}

float FirstScreenViewHeight()
{
    const KyEngine* engine = KyEngine::GetInstance();
    return engine != nullptr && engine->GetGameViewHeight() > 0 ? float(engine->GetGameViewHeight())
                                                                : KyContiguousMenuBase::kScreenHeight;
}

}  // namespace

// No host is known yet: it arrives through SetHost, so the other methods have to cope with a null
// m_host until then.
KyInitialInteractiveMenu::KyInitialInteractiveMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                                   KyMenuManager* menus, KyGameSessionManagerBase* sessions)
    : KyContiguousMenuBase(users, link, menus), m_menus(menus), m_sessions(sessions)
{
    SetInputMode(kInputEveryUser);
    // Pushed on its own, the screen activates on entry and deactivates on exit.
    SetEnterMode(1);
    SetExitMode(1);
    BuildStates();
    Build();
}

// The loading screen and the join monitor hold this object's address for their callbacks, so both
// are withdrawn before anything is torn down.
KyInitialInteractiveMenu::~KyInitialInteractiveMenu()
{
    if (m_host != nullptr)
        m_host->ForgetLoadingScreenListener(&KyInitialInteractiveMenu::OnMainMenuCovered, this);
    ListenToJoinMonitor(false);
    // The states were given this object's pointer, so they go first, while the other members still
    // exist.
    m_stateMachine.reset();
    m_overrideLoader.reset();
    // The text may still be attached to a logo clip; it is detached before its unique_ptr destroys
    // it.
    if (m_pressButtonsText != nullptr)
        m_pressButtonsText->SetTarget(nullptr);
}

// Setting the same host again keeps the loader. A different one, null included, replaces the
// loader, because the loader is bound to one host's package session.
void KyInitialInteractiveMenu::SetHost(IKyInitialInteractiveHost* host)
{
    if (m_host == host)
        return;
    m_host = host;
    m_overrideLoader = std::make_unique<KyGameOverridePackageLoader>(
        host != nullptr ? host->GetOverridePackageSession() : nullptr);
}

// The loader starts with a null session, so that m_overrideLoader is set before SetHost supplies
// the real one.
void KyInitialInteractiveMenu::BuildStates()
{
    m_stateMachine = std::make_unique<KyStateStack>();
    KyInitialInteractiveMenuStates::AddAll(*m_stateMachine, this);
    m_overrideLoader = std::make_unique<KyGameOverridePackageLoader>(nullptr);
}

// Positions are taken from the view size once, here. The press text gets its style now but no
// clip; UpdateLogo attaches it when the logo offers an anchor.
void KyInitialInteractiveMenu::Build()
{
    m_logoItem = new KyMenuItemImage(kFirstScreenLogoClip);
    m_logoItem->SetPosition(FirstScreenViewWidth() * 0.5f, FirstScreenViewHeight() * 0.5f);
    AddItem(m_logoItem);
    m_pressButtonHelp = new KyMenuItemButtonHelp(KyInputActionNames::kMenuSelect, 0, nullptr, nullptr);
    m_pressButtonHelp->SetPosition(FirstScreenViewWidth() * 0.5f, FirstScreenViewHeight() - kFirstScreenGlyphFromBottom);
    AddItem(m_pressButtonHelp);
    m_inviteStatusItem = new KyInviteStatusMenuItem();
    AddItem(m_inviteStatusItem);

    m_pressButtonsText = std::make_unique<KyScreenFontRenderDelegate>();
    m_pressButtonsText->SetText(kFirstScreenPressText, true);
    m_pressButtonsText->SetMaxWidth(kFirstScreenPressTextWidth);
    m_pressButtonsText->SetFitVerticalShare(kFirstScreenPressTextFit);
    Math::KyMatrix44 raise;
    raise.MakeTranslation(0.0f, kFirstScreenPressTextRaise, 0.0f);
    m_pressButtonsText->SetTransform(raise);
    m_pressButtonsText->SetStyle(0, kPressButtonsColour, kFirstScreenPressTextScale,
                                 KyScreenFontRenderDelegate::kAlignCentre, 0x000000FFu, 0.0f);
    // Follows SetStyle, which was given the plain 0.7: both axes end at 0.7 * 0.9772, about 0.684.
    m_pressButtonsText->SetScaleXY(kFirstScreenPressTextScale * kFirstScreenPressTextGlyphScale,
                                   kFirstScreenPressTextScale * kFirstScreenPressTextGlyphScale);
}

// A state that is already pending is not requested again, so repeated calls with one name do not
// queue it twice.
void KyInitialInteractiveMenu::ChangeState(const char* name)
{
    if (m_stateMachine != nullptr && !m_stateMachine->IsStatePending(name))
        m_stateMachine->ChangeState(name, 0.0f, false);
}

// Can be null, so callers test it before comparing names.
const char* KyInitialInteractiveMenu::GetStateName() const
{
    return m_stateMachine != nullptr ? m_stateMachine->GetTopStateName() : nullptr;
}

// Needs the screen's own m_active as well as the menu's IsActive(): after a hand-over has begun,
// the menu may still be up while m_active is already false.
bool KyInitialInteractiveMenu::IsWaitingForPlayer() const
{
    const char* state = GetStateName();
    return m_active && IsActive() && state != nullptr &&
           KyInitialInteractiveMenuStates::IsNamed(state, KyInitialInteractiveMenuStates::kWaitingForSignIn);
}

// Works only in the sign-in state. A slot recorded earlier is kept, unlike in OnUserJoined, which
// overwrites it.
void KyInitialInteractiveMenu::SeatJoinedPlayer()
{
    if (m_host == nullptr || !IsWaitingForPlayer())
        return;
    const int32_t slot = m_host->SeatJoinedPerson();
    if (slot >= 0 && m_joinedUserSlot < 0)
        m_joinedUserSlot = slot;
}

// Called from the static OnUserJoined too, so it takes the host as an argument instead of reading
// m_host. releaseDevices matters only when activate is false.
void KyInitialInteractiveMenu::SetJoinMonitorActive(IKyInitialInteractiveHost* host, bool activate,
                                                    bool releaseDevices)
{
    KyGameUserJoinMonitor* monitor = host != nullptr ? host->GetJoinMonitor() : nullptr;
    if (monitor == nullptr)
        return;
    if (activate)
    {
        // Headless runs wait for this line before they press; it is the
        // start-up's last line on the console (the game waits for a player).
        if (!monitor->IsActive())
            KyLog(kLogStatus, g_logChannelStartup, "KyInitialInteractiveMenu::SetJoinMonitorActive",
                  "The first screen takes the players' presses");
        monitor->Activate(0, 0);
    }
    else
        monitor->Deactivate(releaseDevices);
}

// False without a host or monitor, otherwise whatever the monitor answers to the simulated press.
bool KyInitialInteractiveMenu::SimulateJoinPress()
{
    KyGameUserJoinMonitor* monitor = m_host != nullptr ? m_host->GetJoinMonitor() : nullptr;
    return monitor != nullptr && monitor->JoinWithMouse();
}

// Without a monitor a join counts as settled, so a caller waiting on this does not wait for
// something that cannot happen.
bool KyInitialInteractiveMenu::IsJoinOfSlotSettled(int32_t slot) const
{
    const KyGameUserJoinMonitor* monitor = m_host != nullptr ? m_host->GetJoinMonitor() : nullptr;
    return monitor == nullptr || monitor->IsUserIdle(slot);
}

void KyInitialInteractiveMenu::ListenToJoinMonitor(bool listen)
{
    // The game's monitor of the moment: a monitor the game has let go of is
    // not touched.
    KyGameUserJoinMonitor* current = m_host != nullptr ? m_host->GetJoinMonitor() : nullptr;
    // Unsubscribes first whatever listen says, so two calls with true leave a single registration.
    // The stored pointer is only compared until it proves to be the current monitor.
    if (m_listenedMonitor != nullptr && m_listenedMonitor == current)
        m_listenedMonitor->GetUserAssignedEvent().Remove(&KyInitialInteractiveMenu::OnUserJoined, this);
    m_listenedMonitor = nullptr;
    if (listen && current != nullptr)
    {
        current->GetUserAssignedEvent().Add(&KyInitialInteractiveMenu::OnUserJoined, this);
        m_listenedMonitor = current;
    }
}

// Static because the event calls it with the pointer registered in ListenToJoinMonitor; self must
// therefore be this class.
void KyInitialInteractiveMenu::OnUserJoined(void* self, int32_t localSlot, PlatformUser*)
{
    // One player joins here: the monitor stops taking presses, and the flow
    // under way runs to its end.
    auto* menu = static_cast<KyInitialInteractiveMenu*>(self);
    SetJoinMonitorActive(menu->m_host, false, false);
    menu->m_joinedUserSlot = localSlot;
}

// Null text is stored as empty. m_hasInviteData records that data arrived at all, which is what
// OnBack tests, so an empty text still counts as an invitation.
void KyInitialInteractiveMenu::SetInviteData(const char* text, uint32_t joinCode, bool requiresJoinCode)
{
    m_inviteText = text != nullptr ? text : "";
    m_inviteJoinCode = joinCode;
    m_inviteRequiresJoinCode = requiresJoinCode;
    m_hasInviteData = true;
}

void KyInitialInteractiveMenu::HandJoinMonitorInviteJoin(uint64_t userId, const char* text)
{
    if (KyGameUserJoinMonitor* monitor = m_host != nullptr ? m_host->GetJoinMonitor() : nullptr)
        monitor->SetRequiredUser(userId, text);
}

// Clears the old invitation, decides who stays seated, then sets up the join monitor. The monitor
// is left inactive: presses count only after SetJoinMonitorActive turns it on.
void KyInitialInteractiveMenu::OnEnterActivate(const char*)
{
    m_inviteText = "";
    m_inviteJoinCode = 0;
    m_inviteRequiresJoinCode = false;
    m_hasInviteData = false;
    m_overrideDataDownloadedPreInvite = false;
    // Every return here starts over with nobody seated, unless the one
    // seated person came with an invitation.
    KyGameUserJoinMonitor* monitor = m_host != nullptr ? m_host->GetJoinMonitor() : nullptr;
    const char* commandLine = KyEngine::GetCommandLine();
    // Counts the seated users and remembers the last slot, which is the right one when the count
    // is 1. One user in slot 2 with an invitation stays; with two seated, both are removed and the
    // joined slot returns to -1.
    int32_t seated = 0;
    int32_t seatedSlot = -1;
    for (int32_t slot = 0; m_users != nullptr && slot < KyGameUserManagerBase::kMaxUsers; ++slot)
        if (const KyGameUserBase* user = m_users->GetLocalUser(slot); user != nullptr && user->HasPlatformUser())
        {
            ++seated;
            seatedSlot = slot;
        }
    const bool keepInvited = seated == 1 && m_sessions != nullptr &&
                             m_sessions->DetermineHasInvite(seatedSlot, commandLine != nullptr ? commandLine : "");
    if (!keepInvited)
    {
        for (int32_t slot = 0; monitor != nullptr && slot < KyGameUserManagerBase::kMaxUsers; ++slot)
            if (const KyGameUserBase* user = m_users != nullptr ? m_users->GetLocalUser(slot) : nullptr;
                user != nullptr && user->HasPlatformUser())
                monitor->RemoveUser(slot);
        m_joinedUserSlot = -1;
    }
    ChangeState(KyInitialInteractiveMenuStates::kShowQuitReason);
    if (monitor != nullptr)
    {
        // The settings from here on are for this screen alone; OnExitDeactivate puts back multiple
        // joins, the join button and a save slot delay of 0.
        ListenToJoinMonitor(true);
        monitor->Deactivate(true);
        monitor->SetAllowMultipleJoins(false);
        // No drop-in join (the join key's prompt) on the first screen.
        monitor->SetJoinButtonEnabled(false);
        monitor->SetSaveSlotMenuDelay(0.5f);
        // The invited person is asked for again by the next invitation.
        monitor->ClearRequiredUser();
        monitor->SetAllowMouseJoin(false);
    }
    if (m_sessions != nullptr)
        m_sessions->NewSessionGuid();
    if (KySoundTrackManager* music = m_host != nullptr ? m_host->GetSoundTrackManager() : nullptr)
        music->PlayMenuMusic(kFirstScreenPlaylist, false, -1.0f);
    // A loading screen left showing would also block the hand-over, since TransitionToNextScreen
    // returns while one is up.
    if (m_host != nullptr && m_host->IsLoadingScreenShowing())
        m_host->HideLoadingScreen();
    // The title grows in each time the screen comes in, then holds (Tick).
    if (KyMovieClipObject* logo = m_logoItem != nullptr ? m_logoItem->GetClip() : nullptr)
        logo->GotoAndPlay(1);
    m_active = true;
}

// Restores the monitor for the menus that follow. m_active is cleared outside the block, so the
// screen stops even when there is no monitor.
void KyInitialInteractiveMenu::OnExitDeactivate()
{
    if (KyGameUserJoinMonitor* monitor = m_host != nullptr ? m_host->GetJoinMonitor() : nullptr)
    {
        monitor->Deactivate(true);
        monitor->SetAllowMouseJoin(false);
        monitor->SetSaveSlotMenuDelay(0.0f);
        ListenToJoinMonitor(false);
        monitor->SetAllowMultipleJoins(true);
        monitor->SetJoinButtonEnabled(true);
    }
    m_active = false;
}

void KyInitialInteractiveMenu::OnDestroy()
{
    // Still active means that no exit or hand-over has come first; otherwise the monitor is left
    // as it is.
    if (m_active)
        SetJoinMonitorActive(m_host, false, true);
    m_active = false;
}

// Does nothing unless the menu is active and m_active is set, so clearing m_active during a
// hand-over stops the states and the transition checks.
void KyInitialInteractiveMenu::Tick(float dt)
{
    if (!IsActive() || !m_active)
        return;
    KyMenuBase::Tick(dt);
    if (m_pressButtonHelp != nullptr)
    {
        const KyGameUserBase* first = m_users != nullptr ? m_users->GetLocalUser(0) : nullptr;
        const bool suspended = (GetStateFlags() & kStateSuspended) != 0 ||
                               (m_menus != nullptr && m_menus->GetTopMenu() != this);
        const KyGameUserJoinMonitor* monitor = m_host != nullptr ? m_host->GetJoinMonitor() : nullptr;
        // The press glyph shows only while a press would count: nothing lies over the screen, the
        // monitor (if there is one) is running, local slot 0 has no platform user and no
        // invitation status is showing.
        m_pressButtonHelp->SetVisible(!suspended && (monitor == nullptr || monitor->IsActive()) &&
                                      (first == nullptr || !first->HasPlatformUser()) &&
                                      m_inviteStatusItem != nullptr && !m_inviteStatusItem->IsVisible());
    }
    if (m_overrideLoader != nullptr)
        m_overrideLoader->Update(dt);
    // Stops the clip on its last frame; left playing, it could start over.
    if (KyMovieClipObject* logo = m_logoItem != nullptr ? m_logoItem->GetClip() : nullptr)
        if (logo->IsPlaying() && logo->GetCurrentFrame() >= logo->GetFrameCount())
            logo->Stop();
    // Updated before the check below, so a state that reaches the transition in this tick is acted
    // on in the same tick.
    m_stateMachine->Update(dt);
    if (const char* state = GetStateName();
        state != nullptr &&
        KyInitialInteractiveMenuStates::IsNamed(state, KyInitialInteractiveMenuStates::kTransitionToNextMenu))
        TransitionToNextScreen();
    UpdateLogo();
}

// Runs every tick because the logo's child clips are looked up by name and may be absent at a
// given moment.
void KyInitialInteractiveMenu::UpdateLogo()
{
    KyMovieClipObject* logo = m_logoItem != nullptr ? m_logoItem->GetClip() : nullptr;
    if (logo == nullptr)
        return;
    if (KyMovieClipRef mark = logo->GetChildByName("logo"); mark.IsValid())
        if (KyMovieClipRef holiday = mark.FindByPath(kFirstScreenLogoPath); holiday.IsValid())
        {
            // Set once: going to a frame rebuilds the clip's children.
            if (holiday.GetCurrentFrame() != 1)
                holiday.GotoFrame(1, false);
            if (!holiday.IsVisible())
                holiday.SetVisible(true);
        }
    // The owner clip tells whether the text is attached, so SetTarget is called only when the
    // anchor appears or disappears, not each tick.
    KyMovieClipRef anchor = logo->GetChildByName("pressbuttons");
    if (anchor.IsValid() && m_pressButtonsText->GetOwnerClip() == nullptr)
        m_pressButtonsText->SetTarget(anchor.GetClip());
    else if (!anchor.IsValid() && m_pressButtonsText->GetOwnerClip() != nullptr)
        m_pressButtonsText->SetTarget(nullptr);
}

// Each early return means that the next tick tries again, since the state machine stays in the
// transition state. Nothing is changed until all the checks have passed.
void KyInitialInteractiveMenu::TransitionToNextScreen()
{
    if (m_host == nullptr || m_host->IsLoadingScreenShowing())
        return;
    // The comparison includes the limit: at exactly 0.1 the screen still waits.
    if (KyGameUserJoinMonitor* monitor = m_host->GetJoinMonitor();
        monitor != nullptr && (!monitor->AreAllSlotsIdle() || monitor->GetElapsedTime() <= kFirstScreenJoinSettle))
        return;
    // Nothing over the screen (no prompt, no popup).
    if (m_menus != nullptr && m_menus->GetTopMenu() != this)
        return;
    // A negative slot means nobody has joined yet, and the host must report that user as settled.
    if (m_joinedUserSlot < 0 || !m_host->IsSeatedUserSettled(m_joinedUserSlot))
        return;
    // Asked before the command line is emptied below, because the command line is one of the
    // inputs to the answer.
    const char* commandLine = KyEngine::GetCommandLine();
    const bool invited = m_sessions != nullptr &&
                         m_sessions->DetermineHasInvite(m_joinedUserSlot, commandLine != nullptr ? commandLine : "");
    KyEngine::SetCommandLine("");
    if (KyGameUserJoinMonitor* monitor = m_host->GetJoinMonitor())
        monitor->ClearRequiredUser();
    // The player who joined here controls the menus that follow, whichever slot that is.
    if (m_menus != nullptr)
        m_menus->SetControllingUserIndex(m_joinedUserSlot);
    if (invited)
    {
        // The staging screen takes over behind the loading screen.
        m_active = false;
        m_host->ShowLoadingScreen(&KyInitialInteractiveMenu::OnStagingCovered, this);
        return;
    }
    if (m_host->GetPlayMode() == 1)
    {
        // The main menu takes over behind the loading screen; the screen
        // waits (the showing loading screen holds this check back).
        m_host->ShowLoadingScreen(&KyInitialInteractiveMenu::OnMainMenuCovered, this);
        return;
    }
    // In other play modes the main menu is entered at once, without a loading screen.
    m_active = false;
    EnterMainMenu();
}

// Static, as the loading screen calls it with the pointer given to ShowLoadingScreen. Steps other
// than 0 are ignored.
void KyInitialInteractiveMenu::OnMainMenuCovered(void* self, int32_t step)
{
    // 0: the loading screen covers the view.
    if (step == 0)
        static_cast<KyInitialInteractiveMenu*>(self)->EnterMainMenu();
}

void KyInitialInteractiveMenu::OnStagingCovered(void* self, int32_t step)
{
    if (step == 0)
        static_cast<KyInitialInteractiveMenu*>(self)->EnterStagingWithInvite();
}

// Reached from the loading-screen callback. The listener is dropped first, so later steps do not
// call back into this screen.
void KyInitialInteractiveMenu::EnterStagingWithInvite()
{
    if (m_host != nullptr)
        m_host->ForgetLoadingScreenListener(&KyInitialInteractiveMenu::OnStagingCovered, this);
    m_active = false;
    if (m_sessions != nullptr)
        m_sessions->ClearHasInvite();
    auto* staging = m_menus != nullptr ? dynamic_cast<KyPlayerStagingMenu*>(
                                             m_menus->FindRegisteredMenu(KyContiguousMenuDefs::kPlayerStagingMenu))
                                       : nullptr;
    // Both the staging menu and the contiguous menu that hosts it are needed; without either, no
    // session is touched.
    if (staging == nullptr || KyContiguousMenu::Find(m_menus) == nullptr)
        return;
    // The local users are put into a session and the staging menu is configured before the move,
    // so its entry finds everything in place.
    KyGameMenuUtils::AddLocalUsersToSession(m_sessions, m_users);
    staging->SetEnterMode(0);
    staging->SetEnterFlag(1);
    staging->SetStagingMode(1);
    staging->SetInviteRecord(m_inviteText.CStr(), m_inviteJoinCode, m_inviteRequiresJoinCode);
    KyLog(kLogStatus, g_logChannelDefault, "KyInitialInteractiveMenu::EnterStagingWithInvite",
          "Joining the invitation's session from the staging screen");
    KyContiguousMenu::MoveToScreen(m_menus, kMenuName, KyContiguousMenuDefs::kPlayerStagingMenu);
}

// Serves both the direct path and the covered one, so the listener is dropped even if none was
// set. If the main menu is not registered, the method ends without moving.
void KyInitialInteractiveMenu::EnterMainMenu()
{
    if (m_host != nullptr)
        m_host->ForgetLoadingScreenListener(&KyInitialInteractiveMenu::OnMainMenuCovered, this);
    m_active = false;
    if (m_menus == nullptr || m_menus->FindRegisteredMenu(kFirstScreenMainMenu) == nullptr)
        return;
    // The main menu takes this screen's place (its Back brings this one back).
    KyContiguousMenu::MoveToScreen(m_menus, kMenuName, kFirstScreenMainMenu);
}

void KyInitialInteractiveMenu::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (!IsActive())
        return;
    KyMenuBase::Render(renderer, context);
    m_stateMachine->Render(renderer, context);
    KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    const KyMenuItemView* root = GetRootView();
    if (fonts == nullptr || renderer == nullptr || context == nullptr || root == nullptr)
        return;
    // The label is placed relative to the root view: with the view at (0, 0) it starts at (8,
    // 706), and it moves along when the view does.
    const Math::KyVector3 origin = root->GetPosition();
    fonts->DrawFontTextUtf8(renderer, context, origin.x + kFirstScreenLabelX, origin.y + kFirstScreenLabelY,
                            kFirstScreenLabelScale, kFirstScreenLabelScale, 0, kBuildLabelColour, kBuildLabel,
                            kFirstScreenLabelAlignLeft);
}

// With or without an invitation, the base class handles Back last and supplies the result.
bool KyInitialInteractiveMenu::OnBack(int32_t user)
{
    if (m_hasInviteData)
    {
        // Back on an accepted invitation cancels it: the hand-over then
        // finds no invitation and goes to the main menu.
        if (m_sessions != nullptr)
            m_sessions->ClearHasInvite();
        if (m_inviteStatusItem != nullptr)
            m_inviteStatusItem->Hide();
        // The invitation check also reads the command line, so clearing the session's flag alone
        // could let the same invitation be found again.
        KyEngine::SetCommandLine("");
        if (KyGameUserJoinMonitor* monitor = m_host != nullptr ? m_host->GetJoinMonitor() : nullptr)
            monitor->ClearRequiredUser();
        m_inviteText = "";
        m_inviteJoinCode = 0;
        m_inviteRequiresJoinCode = false;
        PlaySound(6, user);
    }
    return KyMenuBase::OnBack(user);
}

// While the invitation status is visible, only its own area counts as a hit. Otherwise every point
// does, so a press anywhere reaches the screen.
bool KyInitialInteractiveMenu::HitTestPointer(const Math::KyVector2& point)
{
    if (m_inviteStatusItem != nullptr && m_inviteStatusItem->IsVisible())
        return m_inviteStatusItem->HitTestPointer(point);
    return true;
}

// The cast is unchecked: every state put on this machine must derive from StateBase. The event's
// screen coordinates are converted to menu space before the state sees them, and without a state
// the tap is reported as not handled.
bool KyInitialInteractiveMenu::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    auto* state = static_cast<StateBase*>(m_stateMachine->GetTopState());
    return state != nullptr &&
           state->OnPointerPress(user, KyMenuUtils::ScreenToMenuPoint(Math::KyVector2(event.m_x, event.m_y)));
}
