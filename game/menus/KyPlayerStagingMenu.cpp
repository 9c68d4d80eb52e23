/*
 * Runs the staging screen where seated players set up, ready up and then leave together for a
 * mission or go back to the front end. OnEnterActivate creates the ready timer before the widgets,
 * and Tick then matches panels to users, advances the timer and ends with CheckForExit, which
 * picks the way out. On the host that path runs through HostAdvanceFromStaging and
 * SendExitStagingMessage; a peer waits for the host's message and follows through
 * ClientAdvanceToRunMission. Both routes store a pending mission before they call EnterRunMission.
 * The panel state array decides which widget a user sees and which one gets that user's input,
 * while m_leaving stops a second exit from starting. Callbacks hold a raw pointer to the menu, so
 * leaving the screen or destroying it has to withdraw them.
 */
#include "game/menus/KyPlayerStagingMenu.h"

#include <cstring>

#include "engine/core/KyEngine.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySmartPointer.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/data/KyMissionData.h"
#include "game/menus/KyChooseSlotPromptMenuItem.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/menus/KyOnlinePopupMenu.h"
#include "game/menus/KyOnlineStatusBarMenuItem.h"
#include "game/menus/KyPlayerInfoMenuItem.h"
#include "game/menus/KyReadyCountdownItem.h"
#include "game/menus/setup/KyOnlineOptionsMenuItem.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/IKyJoinMonitorHost.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameplayQueries.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/KyReadyTimerServices.h"
#include "game/online/PlatformUser.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/profile/KyGameUserProfileQueries.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "game/profile/KyGameUserProfileUtils.h"
#include "game/profile/KyStagingExitInfo.h"
#include "game/story/KyPlayerSetupTimerMenuItem.h"
#include "game/menus/KyPlayerStagingMenu_local.h"

namespace
{
constexpr const char* kStagingBackgroundClip = "ui.postrun.bg";
constexpr int32_t kStagingSoundSelect = 5;
constexpr int32_t kStagingSoundBack = 6;
constexpr uint8_t kStagingSendFlags = 3;
constexpr int32_t kStagingFrontEndReason = 8;
}  // namespace

using namespace KyPlayerStagingLocal;

// Accepts a bare file name only, because the name can come from another machine. A name such as
// "a.lvl" passes, "maps/a.lvl" fails on the slash, and "a..b" fails as well since two dots in a
// row are refused anywhere. Null and empty names are refused.
bool KyPlayerStagingMenu::IsPlainLevelFileName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    return std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr && std::strchr(name, ':') == nullptr &&
           std::strstr(name, "..") == nullptr;
}

// Returns false before anything is changed when the level name is not a plain file name. Otherwise
// the pending mission is stored and the old resume value cleared before EnterRunMission, so both
// are in place when the run starts. The result is true even when there is no staging host to call.
bool KyPlayerStagingMenu::JoinHostsLevel(const KyMissionData& mission, uint8_t section)
{
    if (!IsPlainLevelFileName(mission.levelFile.CStr()))
        return false;
    KyPendingMission pending;
    pending.kind = kPendingMissionJoinLevel;
    pending.startSection = int8_t(section);
    pending.mission = mission;
    SetPendingMission(pending);
    ClearPendingResumeValue();
    KyLog(kLogStatus, g_logChannelDefault, "KyOnlinePopupMenu::OnJoinRunMission",
          "Joining the host's level %s in section %d", mission.levelFile.CStr(), int(section));
    if (IKyPlayerStagingHost* host = IKyPlayerStagingHost::Peek())
        host->EnterRunMission(true);
    return true;
}

KyPlayerStagingMenu::KyPlayerStagingMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus)
    : KyContiguousMenuBase(users, link, menus)
{
}

// A popup that outlives the screen must not call it.
KyPlayerStagingMenu::~KyPlayerStagingMenu()
{
    // Each of these registrations holds a raw pointer to this menu, so they are withdrawn before
    // the object goes. A new subscription or callback made elsewhere in the class needs its
    // counterpart here and in OnExitDeactivate or Unload.
    SubscribeSessionMessages(false);
    ForgetOnlinePopup();
    ForgetInvitePopup();
    ForgetJoinCodePopup(false);
    ForgetJoinMonitorListener();
    ForgetJoinCover();
}

// Clears the warning override only while this menu is the one registered, so an override that
// another screen has set in the meantime survives. The pre-reset listener is removed by function
// and object together and needs no such test.
void KyPlayerStagingMenu::ForgetJoinMonitorListener()
{
    IKyGameFlow* flow = IKyGameFlow::Peek();
    if (KyGameUserJoinMonitor* joins = flow != nullptr ? flow->GetJoinMonitor() : nullptr;
        joins != nullptr && joins->GetNewMissionWarningOverrideObject() == this)
        joins->SetNewMissionWarningOverride(nullptr, nullptr);
    if (KyGameUserJoinMonitor* joins = flow != nullptr ? flow->GetJoinMonitor() : nullptr)
        joins->GetPreResetUserListeners().Remove(&KyPlayerStagingMenu::OnPreResetUserListener, this);
}

// The join monitor stops, and the continuation runs once the loading screen
// covers the screen; false without a loading screen or while another
// continuation waits for it.
bool KyPlayerStagingMenu::CoverForJoin(void (*covered)(void*, int32_t), int32_t loadingKind)
{
    IKyGameFlow* flow = StagingFlow();
    // The monitor is stopped before the loading screen is looked at, so it stays stopped even when
    // this method returns false.
    if (KyGameUserJoinMonitor* joins = flow != nullptr ? flow->GetJoinMonitor() : nullptr)
        joins->Deactivate(false);
    KyGameLoadingScreen* loading = flow != nullptr ? flow->GetLoadingScreen() : nullptr;
    if (loading == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPlayerStagingMenu::CoverForJoin", "No loading screen to join under");
        return false;
    }
    // With the cover already up, the continuation runs inside this call with phase 0. A caller
    // must therefore have stored whatever the continuation reads before it calls CoverForJoin.
    if (loading->IsShowing())
    {
        covered(this, 0);
        return true;
    }
    if (!loading->GetCallbacks().IsEmpty())
        return false;
    // Registered before Show, so that a report made while the screen is being shown is not missed.
    loading->GetCallbacks().Add(covered, this);
    loading->Show(loadingKind);
    return true;
}

// Takes back the continuations that may be waiting for the loading screen. One newly handed to
// CoverForJoin has to be listed here too, or the loading screen would keep calling into a menu
// that has left or been destroyed.
void KyPlayerStagingMenu::ForgetJoinCover()
{
    IKyGameFlow* flow = StagingFlow();
    if (KyGameLoadingScreen* loading = flow != nullptr ? flow->GetLoadingScreen() : nullptr)
    {
        loading->GetCallbacks().Remove(&KyPlayerStagingMenu::OnJoinNodeMapCovered, this);
        loading->GetCallbacks().Remove(&KyPlayerStagingMenu::OnJoinPostLevelCovered, this);
        loading->GetCallbacks().Remove(&KyPlayerStagingMenu::OnTutorialLevelCovered, this);
        loading->GetCallbacks().Remove(&KyPlayerStagingMenu::OnPeerTutorialCovered, this);
    }
}

// Gives null for an index out of range and also while no widgets are built, so callers test the
// result before using it.
KyPlayerInfoMenuItem* KyPlayerStagingMenu::GetPanel(int32_t index) const
{
    return index >= 0 && index < kPanelCount ? m_panels[index] : nullptr;
}

// --- Entering and leaving ------------------------------------------------------------------

void KyPlayerStagingMenu::BuildWidgets()
{
    const KyEngine* engine = KyEngine::GetInstance();
    IKyGameFlow* flow = StagingFlow();
    // Falls back to a 1280 by 720 view when there is no engine or it reports no size, which puts
    // the centre at 640, 360.
    const float width = engine != nullptr && engine->GetGameViewWidth() > 0 ? float(engine->GetGameViewWidth()) : 1280.0f;
    const float height =
        engine != nullptr && engine->GetGameViewHeight() > 0 ? float(engine->GetGameViewHeight()) : 720.0f;
    m_background = new KyMenuItemImage(kStagingBackgroundClip);
    m_background->SetPosition(width * 0.5f, height * 0.5f);
    m_background->SetDepth(-100);
    if (KyMovieClipObject* clip = m_background->GetClip())
        clip->GetChildByPath("totalresults").SetVisible(false);
    AddItem(m_background);
    // The online status and the session's join code, shown only online.
    m_statusBar = new KyOnlineStatusBarMenuItem(GetUserManager(), flow != nullptr ? flow->GetSessionManager() : nullptr,
                                                GetMenuManager(), flow != nullptr ? flow->GetPreferencesManager() : nullptr);
    m_statusBar->SetLayout(KyOnlineStatusBarMenuItem::kLayoutStaging);
    m_statusBar->SetPosition(width * 0.5f, height * 0.5f);
    m_statusBar->SetOptionsCallback({this, &KyPlayerStagingMenu::OnStatusBarOptions});
    m_statusBar->SetVisible(false);
    AddItem(m_statusBar);
    // The positions are set up once here, before the loop asks for the position of each panel.
    KyGameMenuUtils::InitializePlayerSetupClipPositions();
    for (int32_t i = 0; i < kPanelCount; ++i)
    {
        float position[3] = {};
        KyGameMenuUtils::GetPlayerSetupClipPosition(i, position);
        auto* card = new KyPlayerInfoMenuItem(GetUserManager(), KyLocalizationManager::PeekInstance(), GetMenuManager());
        card->m_onChangeChallenge = {this, &KyPlayerStagingMenu::OnCardChangeChallenge};
        // Showing and hiding share one handler, which looks at the card itself to decide which of
        // the two to do.
        card->m_onShowStats = {this, &KyPlayerStagingMenu::OnCardToggleStats};
        card->m_onHideStats = {this, &KyPlayerStagingMenu::OnCardToggleStats};
        card->m_onInsurance = {this, &KyPlayerStagingMenu::OnCardInsurance};
        card->m_onDifficulty = {this, &KyPlayerStagingMenu::OnCardDifficulty};
        card->SetPosition(position[0], position[1]);
        card->SetVisible(false);
        AddItem(card);
        m_panels[i] = card;
        // The user's online options, hidden until the panel switches to them.
        using M = KyPlayerStagingMenu;
        auto* options = new KyOnlineOptionsMenuItem(GetUserManager(), flow != nullptr ? flow->GetSessionManager() : nullptr);
        options->m_onBack.Add(&M::OnOptionsBack, this);
        options->m_onHostPrivate.Add(&M::OnOptionsHostPrivate, this);
        options->m_onHostPublic.Add(&M::OnOptionsHostPublic, this);
        options->m_onSearch.Add(&M::OnOptionsSearch, this);
        options->m_onSearchJoinCode.Add(&M::OnOptionsSearchJoinCode, this);
        options->m_onGoOffline.Add(&M::OnOptionsGoOffline, this);
        options->m_onOpenToPublic.Add(&M::OnOptionsOpenToPublic, this);
        options->m_onMakePrivate.Add(&M::OnOptionsMakePrivate, this);
        options->m_onInvite.Add(&M::OnOptionsInvite, this);
        options->SetVisible(false);
        // The options lie exactly where the card lies; SetUserPanelState makes sure that only one
        // of the two is visible.
        options->SetPosition(position[0], position[1]);
        AddItem(options);
        m_options[i] = options;
        // Starting from empty lets the next SyncPanels treat a user who is already seated as newly
        // seated and bring up the card.
        m_panelStates[i] = kPanelEmpty;
    }
    BuildJoinHelps();
    // The countdown widget is reached through the ready timer, so the timer must exist and be
    // activated before the widgets are built.
    if (KyPlayerSetupTimerMenuItem* countdown = KyReadyCountdownItem::ItemOf(m_readyTimer.get()))
        AddItem(countdown);
}

// Turns the join monitor on or off for this screen. m_activatedJoins remembers whether the screen
// did the activating, so switching off leaves alone a monitor that was started by someone else.
// Switching on also opens the save slot choice for the first local user who has no valid profile.
void KyPlayerStagingMenu::SetJoinMonitorActive(bool active)
{
    IKyGameFlow* flow = StagingFlow();
    KyGameUserJoinMonitor* joins = flow != nullptr ? flow->GetJoinMonitor() : nullptr;
    if (joins == nullptr)
        return;
    if (!active)
    {
        if (m_activatedJoins)
            joins->Deactivate(false);
        m_activatedJoins = false;
        return;
    }
    const bool statusBar = m_statusBar != nullptr && m_statusBar->IsVisible();
    // The mode follows the status bar's visibility at this moment; a later change of the bar does
    // not alter it here.
    joins->Activate(statusBar ? uint8_t(5) : KyGameUserJoinMonitor::kModeProfileFlow, 1);
    m_activatedJoins = true;
    auto* seats = dynamic_cast<KyGameUserManager*>(GetUserManager());
    for (int32_t i = 0; seats != nullptr && i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        auto* user = dynamic_cast<KyGameUser*>(seats->GetActiveGameUser(i));
        // Remote users and users with a valid profile are passed over, since only a person at this
        // machine can choose a save slot here.
        if (user == nullptr || !user->IsNetPlayerLocal() || KyGameUserProfileUtils::HasValidProfile(user))
            continue;
        const int32_t slot = seats->GetLocalSlotOfUser(user);
        if (slot >= 0)
        {
            KyLog(kLogStatus, g_logChannelDefault, "KyPlayerStagingMenu::SetJoinMonitorActive",
                  "Request choose save slot for initial user with no profile");
            joins->RequestChooseSaveSlotForUser(slot);
        }
        // The search ends at the first such user even when no slot was found for it. Any other
        // local user without a profile gets the choice by pressing accept, through
        // OnAcceptSelection.
        break;
    }
}

// Takes the visit's widgets, prompts and subscriptions down and marks the screen inactive. It runs
// on entry as well as on exit and may run twice in a row, which is why each pointer is nulled
// after its item is destroyed and each call is guarded against null.
void KyPlayerStagingMenu::Unload()
{
    SetJoinMonitorActive(false);
    // Destroyed, not only taken off the root: a removed item keeps its clips.
    if (m_background != nullptr)
        m_background->Destroy();
    m_background = nullptr;
    if (m_statusBar != nullptr)
        m_statusBar->Destroy();
    m_statusBar = nullptr;
    for (KyPlayerInfoMenuItem*& panel : m_panels)
    {
        if (panel != nullptr)
            panel->Destroy();
        panel = nullptr;
    }
    for (KyOnlineOptionsMenuItem*& options : m_options)
    {
        if (options != nullptr)
            options->Destroy();
        options = nullptr;
    }
    DestroyJoinHelps();
    for (int32_t i = 0; i < kPanelCount; ++i)
    {
        RemoveChoosers(i, true, true);
        m_chosenModes[i] = -1;
        m_chosenCategories[i] = -1;
    }
    m_confirmingUser = -1;
    m_confirmingCategory = -1;
    for (int32_t i = 0; i < kPanelCount; ++i)
        RemoveDropOutPrompt(i);
    // The closing callback is registered with the popup only while a user's drop-out waits for it,
    // so it is withdrawn only in that case, before the waiting user is forgotten.
    if (m_dropOutAfterPopup != -1)
        if (KyOnlinePopupMenu* popup = FindOnlinePopup())
            popup->m_onClosed.Remove(&KyPlayerStagingMenu::OnOnlinePopupClosedAfterDropOut, this);
    m_dropOutAfterPopup = -1;
    // Written directly instead of through SetUserPanelState, because that method returns early
    // once the panel pointer is null and would leave the old state behind. The count of open
    // options is reset by hand for the same reason.
    for (int32_t& state : m_panelStates)
        state = kPanelEmpty;
    m_optionsPanelsOpen = 0;
    ForgetOnlinePopup();
    // The widget is looked up through the timer, so it is destroyed before the timer is
    // deactivated. RunPendingReadyRestart keeps the same order.
    if (KyPlayerSetupTimerMenuItem* countdown = KyReadyCountdownItem::ItemOf(m_readyTimer.get()))
        countdown->Destroy();
    if (m_readyTimer != nullptr)
        m_readyTimer->Deactivate();
    SubscribeSessionMessages(false);
    m_active = false;
}

// Starts a visit from a clean slate: whatever an earlier visit left is unloaded first, then the
// per-visit fields are reset. The order after that matters, because the timer needs its services,
// the widgets need the activated timer for the countdown, and SyncPanels needs the widgets.
void KyPlayerStagingMenu::OnEnterActivate(const char* previousState)
{
    Unload();
    m_previousMenu = previousState != nullptr ? previousState : "";
    m_hadPlayers = false;
    m_peerTutorialMission.reset();
    // The main menu's choice of online play comes as the enter flag.
    m_online = GetEnterFlag() != 0;
    // Input stays blocked until Tick has counted this down, and the count stands still while a
    // loading screen shows. The join monitor is not activated before it reaches zero.
    m_inputBlock = kInputBlockSeconds;
    m_nodeMapExitValid = false;
    // Clocks and flags carried over from an earlier visit would act on this one, so they are reset
    // before the first Tick can read them.
    m_playerInfoClock = 0.0f;
    m_readyRestartPending = false;
    m_active = true;
    m_leaving = false;
    m_tutorialPromptShown = false;
    m_hostTutorialPromptActive = false;
    m_hostTutorialPromptClock = 1.5f;
    IKyGameFlow* flow = StagingFlow();
    m_readyServices =
        std::make_unique<KyReadyTimerServices>(flow != nullptr ? flow->GetSessionManager() : nullptr,
                                               &KyReadyCountdownItem::Create);
    // The timer is given a raw pointer to the services, so they are created first and have to
    // outlive its use of them.
    m_readyTimer = std::make_unique<KyGameMenuReadyTimer>(m_readyServices.get(), GetUserManager(), kMenuName, 0,
                                                          kReadySeconds);
    m_readyTimer->Activate();
    BuildWidgets();
    SyncPanels();
    SetInputMode(kInputEveryUser);
    SubscribeSessionMessages(true);
    if (KyGameUserJoinMonitor* joins = flow != nullptr ? flow->GetJoinMonitor() : nullptr)
    {
        joins->SetNewMissionWarningOverride(&KyPlayerStagingMenu::OnJoinMonitorNewUser, this);
        // Removing before adding keeps a single registration when the screen is entered again
        // without its listener having been taken away.
        joins->GetPreResetUserListeners().Remove(&KyPlayerStagingMenu::OnPreResetUserListener, this);
        joins->GetPreResetUserListeners().Add(&KyPlayerStagingMenu::OnPreResetUserListener, this);
    }
    // Forgets any drop-out from an earlier visit. CheckForExit would otherwise ask a user who left
    // back then to choose a save slot again.
    m_lastDropOut = LastDropOut();
    KyLog(kLogStatus, g_logChannelDefault, "KyPlayerStagingMenu::OnEnterActivate", "Player staging entered (%s)",
          m_online ? "online" : "local");
    if (KyGameLoadingScreen* loading = flow != nullptr ? flow->GetLoadingScreen() : nullptr;
        loading != nullptr && loading->IsShowing())
        loading->UpdateTransition();
}

// The widgets go with the visit: a screen left stacked in the contiguous
// host keeps no clips until the program's end.
void KyPlayerStagingMenu::OnExitDeactivate()
{
    // The outside callbacks go first, while the menu is still whole, and the widgets go afterwards
    // in Unload. Unload also clears m_active, which keeps OnExit from running this method a second
    // time.
    ForgetJoinMonitorListener();
    ForgetJoinCover();
    m_joinResults.reset();
    ForgetJoinCodePopup(true);
    ForgetInvitePopup();
    Unload();
    m_stagingMode = -1;
    SetInviteRecord("", 0, false);
}

// Covers both ways of leaving. If OnExitDeactivate has already run, m_active is false and only the
// last Unload runs, with nothing left to destroy; if it has not, the full exit happens here.
void KyPlayerStagingMenu::OnExit(const char* nextState)
{
    KyContiguousMenuBase::OnExit(nextState);
    if (m_active)
        OnExitDeactivate();
    Unload();
}

// Adds or removes the handlers as one set, with m_subscribed remembering which was done last, so
// repeated calls neither register twice nor remove twice. Without a dispatcher nothing happens and
// the flag keeps its value. A handler added in the first branch needs its twin in the second.
void KyPlayerStagingMenu::SubscribeSessionMessages(bool on)
{
    IKyGameFlow* flow = StagingFlow();
    KyGameSessionManagerBase* sessions = flow != nullptr ? flow->GetSessionManager() : nullptr;
    KyGameSessionMessageDispatcher* dispatcher = sessions != nullptr ? sessions->GetDispatcher() : nullptr;
    if (dispatcher == nullptr || on == m_subscribed)
        return;
    using M = KyPlayerStagingMenu;
    if (on)
    {
        dispatcher->AddHandler<M, &M::OnRemoteHostExitPlayerStaging>(kMsgExitStaging, this);
        dispatcher->AddHandler<M, &M::OnNodeMapExitMessage>(kMsgNodeMapExit, this);
        dispatcher->AddHandler<M, &M::OnCancelReadyVoteMessage>(kMsgCancelReadyVote, this);
        dispatcher->AddHandler<M, &M::OnPlayerInfoStateMessage>(kMsgPlayerInfoState, this);
        dispatcher->AddHandler<M, &M::OnHostTutorialPromptActiveMessage>(kMsgHostTutorialPrompt, this);
    }
    else
    {
        dispatcher->RemoveHandler<M, &M::OnRemoteHostExitPlayerStaging>(kMsgExitStaging, this);
        dispatcher->RemoveHandler<M, &M::OnNodeMapExitMessage>(kMsgNodeMapExit, this);
        dispatcher->RemoveHandler<M, &M::OnCancelReadyVoteMessage>(kMsgCancelReadyVote, this);
        dispatcher->RemoveHandler<M, &M::OnPlayerInfoStateMessage>(kMsgPlayerInfoState, this);
        dispatcher->RemoveHandler<M, &M::OnHostTutorialPromptActiveMessage>(kMsgHostTutorialPrompt, this);
    }
    m_subscribed = on;
}

// Carries out a restart of the ready timer that was asked for earlier through
// m_readyRestartPending. Tick calls it just before the timer's own tick, so the timer is never
// torn down while it is ticking. Without a timer the request stays pending.
void KyPlayerStagingMenu::RunPendingReadyRestart()
{
    if (!m_readyRestartPending || m_readyTimer == nullptr)
        return;
    m_readyRestartPending = false;
    if (KyPlayerSetupTimerMenuItem* countdown = KyReadyCountdownItem::ItemOf(m_readyTimer.get()))
        countdown->Destroy();
    m_readyTimer->Deactivate();
    m_readyTimer->Activate();
    // The restarted timer has a countdown widget of its own, and the old one was destroyed above,
    // so the new one must be added to the menu again.
    if (KyPlayerSetupTimerMenuItem* countdown = KyReadyCountdownItem::ItemOf(m_readyTimer.get()))
        AddItem(countdown);
}

// --- Per frame -----------------------------------------------------------------------------

// Each seated user has the card of its index; a user who takes a panel sees
// the card, one who leaves empties it. Online, the first user to take a panel
// sees the online options at once.
void KyPlayerStagingMenu::SyncPanels()
{
    // Runs every frame and compares the seats with the panels, so nobody has to announce that a
    // user came or went.
    KyGameUserManagerBase* users = GetUserManager();
    int32_t newlySeated = -1;
    int32_t occupied = 0;
    for (int32_t i = 0; i < kPanelCount; ++i)
    {
        KyPlayerInfoMenuItem* panel = m_panels[i];
        if (panel == nullptr)
            continue;
        const KyGameUserBase* user = users != nullptr ? users->GetActiveGameUser(i) : nullptr;
        // A local user takes a panel with a profile: until then it chooses
        // its save slot (the join monitor's list takes the panel's place) or
        // waits for that choice to open.
        const bool choosing = user != nullptr && user->IsNetPlayerLocal() && !KyGameUserProfileUtils::HasValidProfile(user);
        // Holds the user index to show, or -1 for an empty panel. A playing user in seat 2 with a
        // valid profile gives 2; a local one still without a profile gives -1. A remote user
        // without a profile still gets its panel, because only local users count as choosing.
        const int32_t shown = Plays(user) && !choosing ? i : -1;
        // Setup runs only when the shown user changes. What changes from frame to frame, such as
        // the ready mark, is refreshed further down.
        if (panel->GetUserIndex() != shown)
        {
            panel->Setup(KyPlayerInfoMenuItem::kModeStaging, shown, false);
            if (m_options[i] != nullptr)
                m_options[i]->SetUser(shown, false);
        }
        // Only the steps to and from the empty state are made here. A panel that shows a chooser
        // or the online options therefore keeps it while its user stays seated.
        if (shown < 0 && m_panelStates[i] != kPanelEmpty)
            SetUserPanelState(i, kPanelEmpty);
        else if (shown >= 0 && m_panelStates[i] == kPanelEmpty)
        {
            SetUserPanelState(i, kPanelInformation);
            newlySeated = i;
            KyLog(kLogStatus, g_logChannelDefault, "KyPlayerStagingMenu::SyncPanels", "User %d takes panel %d %s a profile",
                  int(shown), int(i), KyGameUserProfileUtils::HasValidProfile(user) ? "with" : "without");
        }
        if (shown >= 0)
        {
            ++occupied;
            m_hadPlayers = true;
            panel->SetReadyState(m_readyTimer != nullptr && m_readyTimer->GetReadyFlag(shown) == 1 ? 1 : 0);
            panel->RefreshFromUser(user);
        }
    }
    // Opens the options only for a user who sits down alone. If two users take panels in the same
    // frame, occupied is 2 and nobody's options open by themselves; a second user who arrives
    // later does not trigger it either.
    if (m_online && newlySeated >= 0 && occupied == 1)
        TryOpenOnlineOptions(newlySeated);
}

// --- User panels ---------------------------------------------------------------------------

KyOnlineOptionsMenuItem* KyPlayerStagingMenu::GetOnlineOptions(int32_t index) const
{
    return index >= 0 && index < kPanelCount ? m_options[index] : nullptr;
}

// An index outside the panels reads as empty, so callers need no range check of their own.
int32_t KyPlayerStagingMenu::GetUserPanelState(int32_t user) const
{
    return user >= 0 && user < kPanelCount ? m_panelStates[user] : kPanelEmpty;
}

// Switches what a user's place shows: the card, a chooser, the online options or nothing seated.
// It keeps visibility, the choosers and the count of open options in step with the state, so
// changes made while the panels exist should go through here. A user out of range or without a
// panel is ignored.
void KyPlayerStagingMenu::SetUserPanelState(int32_t user, int32_t state)
{
    if (user < 0 || user >= kPanelCount || m_panels[user] == nullptr)
        return;
    KyOnlineOptionsMenuItem* options = m_options[user];
    // Taken from the old state before it is overwritten. It lets the count of open options move
    // only on a real change, so asking twice for the options counts them once.
    const bool optionsShown = m_panelStates[user] == kPanelOnlineOptions;
    // A drop-out prompt belongs to the state it was opened in, so any change of state closes it.
    RemoveDropOutPrompt(user);
    // Relies on the chooser states standing next to each other in the enumeration; a state
    // inserted between these two would be treated as a chooser.
    const bool choosing = state >= kPanelChooseModeThenCategory && state <= kPanelChooseCategoryOnly;
    if (choosing)
        ShowChoosers(user, state);
    else
        RemoveChoosers(user, true, true);
    if (state == kPanelEmpty)
    {
        // Choices are forgotten only when the seat empties, so a user who goes back to the card
        // keeps them.
        m_chosenModes[user] = -1;
        m_chosenCategories[user] = -1;
    }
    if (state == kPanelOnlineOptions)
    {
        if (!optionsShown && options != nullptr)
        {
            ++m_optionsPanelsOpen;
            IKyGameFlow* flow = StagingFlow();
            KyGameSessionManagerBase* sessions = flow != nullptr ? flow->GetSessionManager() : nullptr;
            options->SetVisible(true);
            // The page is picked when the options open: the session page if a network session is
            // running, otherwise the offline one.
            options->SetPage(sessions != nullptr && sessions->IsNetworkSessionActive()
                                 ? KyOnlineOptionsMenuItem::kPageSession
                                 : KyOnlineOptionsMenuItem::kPageOffline);
        }
        m_panels[user]->SetVisible(false);
    }
    else
    {
        if (optionsShown && options != nullptr)
        {
            // The count never drops below zero; UpdateStatusBar hides the bar for as long as it is
            // not zero.
            m_optionsPanelsOpen = m_optionsPanelsOpen > 0 ? m_optionsPanelsOpen - 1 : 0;
            options->SetVisible(false);
            options->InvalidatePage();
        }
        // A chooser takes the card's place as the options do.
        m_panels[user]->SetVisible(!choosing);
    }
    // Written last, so that ShowChoosers, RemoveChoosers and the tests above still see the state
    // being left.
    m_panelStates[user] = state;
}

// Gives the options only while they are on show. The input handlers use this to decide whether a
// press belongs to them, so hidden options never receive one.
KyOnlineOptionsMenuItem* KyPlayerStagingMenu::ShownOptions(int32_t user) const
{
    return user >= 0 && user < kPanelCount && m_panelStates[user] == kPanelOnlineOptions ? m_options[user] : nullptr;
}

// True during the short block after entry and under any loading screen. The input handlers here
// that test it report the press as handled, so it goes no further.
bool KyPlayerStagingMenu::InputBlocked() const { return m_inputBlock > 0.0f || KyIsLoadingScreenShowing(); }

// Drives the screen once a frame. Panels are synchronised before the status bar reads their
// states, and the ready timer ticks before CheckForExit asks whether everybody is ready, so a
// decision to leave rests on this frame's values.
void KyPlayerStagingMenu::Tick(float dt)
{
    KyContiguousMenuBase::Tick(dt);
    if (!m_active)
        return;
    if (!KyIsLoadingScreenShowing() && m_inputBlock > 0.0f)
    {
        // The clamp stores exactly 0.0, which makes the equality test below reliable. With 0.01
        // left and a frame of 0.016 the result is 0.0 and the join monitor starts; the outer test
        // then keeps this from repeating on later frames.
        m_inputBlock = m_inputBlock > dt ? m_inputBlock - dt : 0.0f;
        // Once the screen takes input, people at this machine may join it.
        if (m_inputBlock == 0.0f)
            SetJoinMonitorActive(true);
    }
    // The host lets held users in (its own are held from the moment the
    // session is hosted): without this no one on the host takes part.
    if (auto* seats = dynamic_cast<KyGameUserManager*>(GetUserManager());
        seats != nullptr && seats->IsHost() && seats->GetOnHoldMask() != 0)
        seats->ResolveOnHoldUsers();
    SyncPanels();
    UpdateChoosers();
    UpdateStatusBar();
    UpdateJoinHelps();
    TickPlayerInfoBroadcast(dt);
    RunPendingReadyRestart();
    if (m_readyTimer != nullptr)
        m_readyTimer->Tick(dt);
    UpdateTutorialPromptCountdown(dt);
    // Comes last because it can start the way out of the screen, after which the other updates
    // would have nothing useful to do.
    CheckForExit();
}

void KyPlayerStagingMenu::UpdateStatusBar()
{
    if (m_statusBar == nullptr)
        return;
    IKyGameFlow* flow = StagingFlow();
    const KyGameSessionManagerBase* sessions = flow != nullptr ? flow->GetSessionManager() : nullptr;
    const uint32_t code = sessions != nullptr ? sessions->GetJoinCode() : 0;
    // One character more than the code needs, for the terminator.
    char text[KyGameSessionUtils::kJoinCodeLength + 1] = {};
    // Without a code, or when it cannot be encoded, the bar gets an empty text in place of a stale
    // one.
    if (code == 0 || !KyGameSessionUtils::EncodeJoinCode(code, text))
        text[0] = '\0';
    m_statusBar->SetJoinCode(text);
    bool anyUser = false;
    for (const int32_t state : m_panelStates)
        anyUser = anyUser || state != kPanelEmpty;
    // The bar needs a running network session, at least one occupied panel and no open online
    // options. It also hides while input is blocked, since its options button would do nothing
    // then.
    m_statusBar->SetVisible(!InputBlocked() && anyUser && m_optionsPanelsOpen == 0 && sessions != nullptr &&
                            sessions->IsNetworkSessionActive());
}

// The callback carries only a plain pointer, which is cast back to the menu here. Going through
// the button's own handler gives a click on the bar the same checks as the button. The card
// callbacks below work the same way.
void KyPlayerStagingMenu::OnStatusBarOptions(void* self, int32_t user)
{
    static_cast<KyPlayerStagingMenu*>(self)->OnRPadLeft(user);
}

void KyPlayerStagingMenu::OnCardChangeChallenge(void* self, int32_t user)
{
    static_cast<KyPlayerStagingMenu*>(self)->OnLeftBumper(user);
}

void KyPlayerStagingMenu::OnCardToggleStats(void* self, int32_t user)
{
    static_cast<KyPlayerStagingMenu*>(self)->OnRPadUp(user);
}

bool KyPlayerStagingMenu::OnRPadUp(int32_t user)
{
    if (!m_active || InputBlocked())
        return true;
    KyPlayerInfoMenuItem* card = GetPanel(user);
    // GetPanel returns null for a user out of range, so this test must stay ahead of the array
    // access at the end of the condition.
    if (card == nullptr || card->GetUserIndex() < 0 || m_panelStates[user] != kPanelInformation)
        return true;
    if (card->IsStatsShown())
        card->HideStats();
    else
        card->ShowStats();
    KyMenuUtils::PlayMenuSound(kStagingSoundSelect);
    return true;
}

// A tap on a card's permadeath or difficulty box: that chooser alone, from nothing chosen.
void KyPlayerStagingMenu::OpenCardChooser(int32_t user, int32_t state)
{
    // The range test comes before the array access in the same condition, since the index arrives
    // from a widget callback. Only a user looking at the card can open a chooser.
    if (!m_active || InputBlocked() || user < 0 || user >= kPanelCount || m_panelStates[user] != kPanelInformation)
        return;
    (state == kPanelChooseModeOnly ? m_chosenModes : m_chosenCategories)[user] = -1;
    // Called after the old choice is cleared, because this call brings up the chooser through
    // ShowChoosers.
    SetUserPanelState(user, state);
    KyMenuUtils::PlayMenuSound(kStagingSoundSelect);
}

void KyPlayerStagingMenu::OnCardInsurance(void* self, int32_t user)
{
    static_cast<KyPlayerStagingMenu*>(self)->OpenCardChooser(user, kPanelChooseModeOnly);
}

void KyPlayerStagingMenu::OnCardDifficulty(void* self, int32_t user)
{
    static_cast<KyPlayerStagingMenu*>(self)->OpenCardChooser(user, kPanelChooseCategoryOnly);
}

void KyPlayerStagingMenu::Render(KyRenderer* renderer, KyRenderContext* context)
{
    KyContiguousMenuBase::Render(renderer, context);
    IKyGameFlow* flow = StagingFlow();
    // Drawn after the menu itself, so the join items lie over the panels whose place they take. An
    // inactive screen draws none.
    if (KyGameUserJoinMonitor* joins = flow != nullptr ? flow->GetJoinMonitor() : nullptr; joins != nullptr && m_active)
        joins->Render(renderer, context);
}

// Decides every frame whether the screen ends. It waits while input is blocked or a join is under
// way. With no valid profile left it goes back, or lets the last user to drop out choose a slot
// again. Otherwise an invitation gets the first say, and only then may the host advance once all
// are ready.
void KyPlayerStagingMenu::CheckForExit()
{
    static constexpr const char* kFunction = "KyPlayerStagingMenu::CheckForExit";
    if (m_leaving || InputBlocked() || m_readyTimer == nullptr)
        return;
    IKyGameFlow* flow = StagingFlow();
    KyGameUserJoinMonitor* joins = flow != nullptr ? flow->GetJoinMonitor() : nullptr;
    // While a slot is still joining, the counts below could take a user who is about to get a
    // profile for nobody at all.
    if (joins != nullptr && !joins->AreAllSlotsIdle())
        return;
    KyGameUserManagerBase* users = GetUserManager();
    int32_t withProfile = 0;
    int32_t leaving = 0;
    for (int32_t i = 0; users != nullptr && i < users->GetUserCount(); ++i)
    {
        const KyGameUserBase* user = users->GetActiveGameUser(i);
        withProfile += user != nullptr && KyGameUserProfileUtils::HasValidProfile(user) ? 1 : 0;
        // A local user who is still leaving holds the decision back until the drop-out has
        // finished.
        leaving += user != nullptr && user->m_leaving && user->IsNetPlayerLocal() ? 1 : 0;
    }
    if (users != nullptr && joins != nullptr && withProfile == 0 && leaving == 0)
    {
        KyMenuManager* menus = GetMenuManager();
        const bool promptUp = menus != nullptr && menus->IsMenuActive("PromptMenu");
        // Without a recorded drop-out that had a profile there is nobody to offer a save slot to,
        // so the only choice left is between staying and going back.
        if (m_lastDropOut.user == nullptr || !m_lastDropOut.hadProfile)
        {
            // A visit that never had a player (the screen only passed through) stays.
            if (!promptUp && m_hadPlayers)
            {
                KyLog(kLogStatus, g_logChannelDefault, kFunction,
                      "Ending player staging because there are no users, no drop out assignment, and prompt menu is "
                      "not pushed");
                BeginTransitionBack();
            }
            return;
        }
        if (const KyGameplayQueries* queries = KyGameServices::Get().m_gameplayQueries;
            queries != nullptr && queries->GetPlayMode() == 1)
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction,
                  "Ending player staging because tradeshow mode doesn't allow choosing a slot");
            BeginTransitionBack();
            return;
        }
        if (promptUp)
            return;
        // The last user to drop out chooses a save slot again.
        auto* seats = dynamic_cast<KyGameUserManager*>(users);
        auto* last = dynamic_cast<KyGameUser*>(m_lastDropOut.user);
        const int32_t slot = seats != nullptr && last != nullptr ? seats->GetLocalSlotOfUser(last) : -1;
        // The flow is used without a test because joins is not null here, and it could only have
        // come from the flow.
        KyGameSessionManagerBase* sessions = flow->GetSessionManager();
        // A user who dropped out may have lost its network player, so it is added to the session
        // again before it is asked to choose.
        if (slot >= 0 && last->GetNetworkPlayer() == nullptr && sessions != nullptr)
            sessions->AddLocalPlayerToSession(slot);
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Request choose save slot after last user left");
        // The request below goes to the monitor, so the monitor is started first if it is not
        // running.
        if (!joins->IsActive())
            joins->Activate(KyGameUserJoinMonitor::kModeProfileFlow, 0);
        if (slot < 0 || !joins->RequestChooseSaveSlotForUser(slot))
        {
            // The user cannot choose again: nobody is left to play.
            m_lastDropOut = LastDropOut();
            ResetUsersAndGoBack("Resetting all users after failing to request choose save slot");
            joins->Deactivate(false);
        }
        return;
    }
    // Asked first, so that a handled invitation ends this frame before the host can send the group
    // into a mission.
    if (CheckInvitation(m_readyTimer->IsAllReady()))
        return;
    if (m_readyTimer->IsAllReady())
        HostAdvanceFromStaging();
}

// Back to the front end: the last user to drop out stays its player with
// its platform user; every other user gives its platform user up.
void KyPlayerStagingMenu::BeginTransitionBack()
{
    // Several conditions can lead here, and the first one wins; the flag itself is set in
    // LeaveToFrontEnd at the end.
    if (m_leaving)
        return;
    IKyGameFlow* flow = StagingFlow();
    if (KyGameUserJoinMonitor* joins = flow != nullptr ? flow->GetJoinMonitor() : nullptr)
        joins->Deactivate(false);
    KyGameUserManagerBase* users = GetUserManager();
    // Casting a null user gives null, so a visit without a recorded drop-out skips the handover
    // below.
    auto* last = dynamic_cast<KyGameUser*>(m_lastDropOut.user);
    if (std::strcmp(m_previousMenu.CStr(), "InitialInteractiveMenu") != 0 && users != nullptr && last != nullptr &&
        m_lastDropOut.platformUser != nullptr)
    {
        last->SetPlatformUser(m_lastDropOut.platformUser);
        last->SetKeepPlatformUserOnReset(false);
        KyLog(kLogStatus, g_logChannelDefault, "KyPlayerStagingMenu::OnTransitionBack", "Clearing m_lastDropOutUser");
        for (int32_t i = 0; i < users->GetUserCount(); ++i)
        {
            auto* user = dynamic_cast<KyGameUser*>(users->GetActiveGameUser(i));
            // Remote users are left alone, since their platform users belong to their own
            // machines.
            if (user != nullptr && user != last && user->IsNetPlayerLocal())
                user->SetPlatformUser(nullptr);
        }
    }
    // Cleared only after the loop, which still needs the values.
    m_lastDropOut = LastDropOut();
    LeaveToFrontEnd();
}

// The host's decision once its ready timer finished: on along the node map
// the group stands on; the tutorial when it has not begun the story; the
// post-mission lockbox level of a run that ended; else a new node map.
void KyPlayerStagingMenu::HostAdvanceFromStaging()
{
    const KyGameUserManagerBase* users = GetUserManager();
    // CheckForExit calls this every frame while all are ready, so the prompt flag is what keeps
    // the tutorial from being offered again and again. Peers return here and wait for the host's
    // message.
    if (users == nullptr || !users->IsHost() || m_tutorialPromptShown)
        return;
    KyGameUserProfileUtils::tStagingExitInfo info;
    KyGameUserProfileUtils::GetStagingExitInfo(info);
    // A group in the middle of a run goes straight on, provided that the run has not ended and no
    // relic or loss is still to be settled.
    if (info.hasNodeMapProgress && !info.runEnded && !info.relicOrLossPending)
    {
        SendExitStagingMessage(kPendingMissionNodeMap);
        return;
    }
    // A true result means that the offer has taken over, so nothing else may be sent in this
    // frame.
    if (OfferTutorial())
        return;
    if (info.runEnded)
    {
        // The outcome was copied into info beforehand, so starting the new run cannot change which
        // lockbox level the next line picks.
        KyGameUserProfileUtils::StartNewRunForSessionUsers(info.runWon);
        SendExitStagingMessage(info.runWon ? kPendingMissionLockboxAfterComplete : kPendingMissionLockboxAfterFail);
        return;
    }
    SendExitStagingMessage(kPendingMissionNodeMap);
}

// The user of a game user index as staging hands the host's mission on:
// one the session still holds back counts too, for a machine that has just
// joined follows its host before the session lets anyone in.
static KyGameUserBase* StagingUser(const KyGameUserManagerBase* users, int32_t index)
{
    if (const auto* seats = dynamic_cast<const KyGameUserManager*>(users))
    {
        KyGameUser* user = seats->GetGameUser(index);
        return user != nullptr && !user->m_leaving ? user : nullptr;
    }
    return users->GetActiveGameUser(index);
}

// The first host user: the first user whose network player is this
// machine's when it hosts, else the first remote one.
KyGameUser* KyPlayerStagingMenu::FindFirstHostUser() const
{
    KyGameUserManagerBase* users = GetUserManager();
    for (int32_t i = 0; users != nullptr && i < users->GetUserCount(); ++i)
    {
        auto* user = dynamic_cast<KyGameUser*>(StagingUser(users, i));
        // One comparison serves both sides. On the host it looks for a local user, true against
        // true. On a client where user 0 is local and user 1 is remote, index 0 compares true with
        // false and is skipped, while index 1 compares false with false and is returned.
        if (user != nullptr && user->GetPeerId() != nullptr && user->IsNetPlayerLocal() == users->IsHost())
            return user;
    }
    return nullptr;
}

// Brings the profiles of the playing users into line with the first host user before the group
// leaves. If that user or its profile cannot be found it logs and returns with no profile changed,
// and the callers here carry on regardless. With keepPosition false nobody counts as rejoining a
// level.
void KyPlayerStagingMenu::ProcessLocalUsersRejoinLevelAndMission(int32_t startType, bool keepPosition)
{
    static constexpr const char* kFunction = "KyPlayerStagingMenu::ProcessLocalUsersRejoinLevelAndMission";
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Users take up the host's mission for start type %d", int(startType));
    KyGameUser* host = FindFirstHostUser();
    if (host == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find first host user");
        return;
    }
    KyGameUserProfile* hostProfile = KyGameUserProfileUtils::GetLoadedProfile(host);
    if (hostProfile == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find first host profile");
        return;
    }
    KyGameUserManagerBase* users = GetUserManager();
    // Later users compare against the host's position as it was copied here.
    KyGameUserNodeMapInfo hostMap = hostProfile->GetNodeMapInfo();
    int32_t hostIndex = -1;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
        hostIndex = StagingUser(users, i) == host ? i : hostIndex;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = StagingUser(users, i);
        // Users who do not play or have no loaded profile are passed over.
        KyGameUserProfile* profile = Plays(user) ? KyGameUserProfileUtils::GetLoadedProfile(user) : nullptr;
        if (profile == nullptr)
            continue;
        const KyUuid& mission = profile->m_currentMissionStats.missionUuid;
        const KyUuid& hostMission = hostProfile->m_currentMissionStats.missionUuid;
        const KyGameUserNodeMapInfo& map = profile->GetNodeMapInfo();
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "User %d joining: mission uuid=%s node map %d,%d", int(i),
              mission.ToString().CStr(), map.m_startX, map.m_startY);
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "First host user %d: mission uuid=%s node map %d,%d",
              int(hostIndex), hostMission.ToString().CStr(), hostMap.m_startX, hostMap.m_startY);
        // Two users without any mission count as being on the same one; otherwise the identifiers
        // must be equal.
        const bool sameMission = (!mission.IsValid() && !hostMission.IsValid()) || mission == hostMission;
        // All three conditions must hold. Even with the same mission, a user at 3,4 does not
        // rejoin a host at 3,5.
        const bool rejoinLevel =
            keepPosition && sameMission && map.m_startX == hostMap.m_startX && map.m_startY == hostMap.m_startY;
        // A user that had been in a level and does not go back to it has left it.
        const bool leftLevel = !rejoinLevel && (profile->m_miscFlags & KyGameUserProfileUtils::kWasInLevelFlag) != 0;
        // Everything compared above is read through references into the profiles, so the update
        // has to come after those comparisons.
        KyGameUserProfileUtils::UpdateProfileForRejoinLevel(user, host, rejoinLevel, sameMission);
        // A host whose run ended starts the next one on no mission and no map.
        if (user == host && hostProfile->m_pendingMissionEnd != 0)
        {
            // The profile and the local copy are cleared together, so users later in the loop are
            // compared with the host's fresh start and not with its ended run.
            hostProfile->m_currentMissionStats.missionUuid = KyUuid();
            hostMap = KyGameUserNodeMapInfo();
        }
        // The flag is tested first so that a profile is marked as changed only when it really
        // changes.
        if (leftLevel && (profile->m_miscFlags & KyGameUserProfileUtils::kLeftLevelFlag) == 0)
        {
            profile->m_miscFlags |= KyGameUserProfileUtils::kLeftLevelFlag;
            profile->SetDirty(true);
        }
    }
}

// The host's exit, in a fixed order: settle ended runs, bring profiles into line, store the
// pending mission, enter the run, then tell the peers. A new step that alters profiles belongs
// before the pending mission is stored.
void KyPlayerStagingMenu::SendExitStagingMessage(int32_t startType)
{
    static constexpr const char* kFunction = "KyPlayerStagingMenu::SendExitStagingMessage";
    // Set before any work, so that CheckForExit cannot start a second exit.
    m_leaving = true;
    // The post-mission lockbox level still hands out what an ended run left.
    if (startType != kPendingMissionLockboxAfterComplete && startType != kPendingMissionLockboxAfterFail)
    {
        KyGameUserProfileUtils::PrepareEndedRuns();
        KyGameUserProfileUtils::ClearRunLost();
        KyGameUserProfileUtils::ResolvePendingRelics();
    }
    ProcessLocalUsersRejoinLevelAndMission(startType, false);
    KyGameUserProfileUtils::CopyHostMissionIdToCurrentUsers();
    KyPendingMission pending;
    pending.kind = startType;
    pending.startSection = 0;
    // The mask keeps 31 bits of the drawn number, so it is never negative as a signed value. The
    // mission is built here once and goes into the message below, so peers receive this very
    // mission and draw nothing themselves.
    if (startType == kPendingMissionTutorial)
        KyGameMenuUtils::SetupTutorialLevel(pending.mission, int32_t(KyRandNumManager::GetInstance()->Draw() & 0x7FFFFFFFu));
    SetPendingMission(pending);
    ClearPendingResumeValue();
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Leaving player staging with start type %d", int(startType));
    uint8_t message[kExitStagingSize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, kMsgExitStaging, kExitStagingSize);
    uint8_t body[KyGameSessionUtils::kStagingExitBodySize] = {};
    // Only the tutorial and the joined level carry a whole mission record. For any other start
    // type the first body byte holds the type and the rest stays zero, which is all the receiver
    // reads in that case.
    if (startType == kPendingMissionTutorial || startType == kPendingMissionJoinLevel)
        KyGameSessionUtils::Convert(pending.mission, uint8_t(startType), 0, KyGameSessionUtils::GetRecordContext(),
                                    body);
    else
        body[0] = uint8_t(startType);
    // The body follows a header of 4 bytes, where the receiver looks for it. kExitStagingSize has
    // to cover those 4 bytes and the whole body.
    std::memcpy(message + 4, body, sizeof(body));
    if (IKyPlayerStagingHost* host = IKyPlayerStagingHost::Peek())
        host->EnterRunMission(startType == kPendingMissionTutorial || startType == kPendingMissionJoinLevel);
    // A failed send is only logged, because this machine has already been told to enter the run.
    if (KyGameSessionUtils::IsNetworkSessionActive() &&
        !KyGameSessionUtils::SendMessage(message, kSendTargetAllIfHost, kStagingSendFlags, nullptr, nullptr))
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to inform remote users to transition from player staging.");
}

// --- Peers ---------------------------------------------------------------------------------

bool KyPlayerStagingMenu::OnRemoteHostExitPlayerStaging(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    static constexpr const char* kFunction = "KyPlayerStagingMenu::OnRemoteHostExitPlayerStaging";
    const KyGameUserManagerBase* users = GetUserManager();
    // The host never follows its own kind of message, and m_leaving makes a repeated one harmless
    // once the first has been taken up.
    if (message == nullptr || !m_active || m_leaving || (users != nullptr && users->IsHost()))
        return true;
    // Only the session's host decides where the group goes.
    if (!KyIsSessionHostPlayer(from))
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Ignored a staging exit not from the host");
        return true;
    }
    // The size is checked before the body is read, so the fixed offsets below stay inside the
    // message.
    if (KyGameSessionMessageDefs::ReadSize(message) < kExitStagingSize)
        return true;
    const uint8_t* body = message + 4;
    const int32_t startType = body[0];
    if (!IsValidStartType(startType))
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Ignored a staging exit with start type %d", startType);
        return true;
    }
    KyMissionData mission;
    if (startType == kPendingMissionTutorial || startType == kPendingMissionJoinLevel)
    {
        // The names must end inside their 64-byte fields and the level file
        // must be a plain file name of the level folder.
        const char* file = reinterpret_cast<const char*>(body + 16);
        const char* second = reinterpret_cast<const char*>(body + 80);
        uint8_t type = 0;
        uint8_t value = 0;
        // The order of these tests matters. memchr first proves that each field holds a terminator
        // within its 64 bytes, at offsets 16 to 79 and 80 to 143; only then may the name be
        // handled as a string, and only a plain name reaches the conversion.
        if (std::memchr(file, 0, 64) == nullptr || std::memchr(second, 0, 64) == nullptr || !IsPlainLevelFileName(file) ||
            !KyGameSessionUtils::ConvertFromNetwork(body, KyGameSessionUtils::kStagingExitBodySize,
                                                    KyGameSessionUtils::GetRecordContext(), mission, type, value))
        {
            KyLog(kLogWarning, g_logChannelDefault, kFunction, "Ignored a staging exit whose mission does not read");
            return true;
        }
    }
    // The tutorial level loads under this machine's own loading screen, as the host's does.
    if (startType == kPendingMissionTutorial)
    {
        // Set now and not when the cover is up, so that neither another message nor CheckForExit
        // acts in between.
        m_leaving = true;
        // The continuation receives only the menu pointer and a phase, so the mission waits in a
        // member until then.
        m_peerTutorialMission = std::make_unique<KyMissionData>(mission);
        // When no cover can be had, the continuation is called directly and the peer still follows
        // its host, only without the loading screen.
        if (!CoverForJoin(&KyPlayerStagingMenu::OnPeerTutorialCovered, 1))
            OnPeerTutorialCovered(this, 0);
        return true;
    }
    ClientAdvanceToRunMission(startType, startType == kPendingMissionJoinLevel ? &mission : nullptr);
    return true;
}

// Continues a peer's move to the tutorial once the loading screen covers the view. Phases other
// than 0 are ignored, as is a call that finds no stored mission, which happens when it was already
// taken or a new visit has reset it.
void KyPlayerStagingMenu::OnPeerTutorialCovered(void* self, int32_t phase)
{
    auto* menu = static_cast<KyPlayerStagingMenu*>(self);
    if (phase != 0 || menu->m_peerTutorialMission == nullptr)
        return;
    menu->ForgetJoinCover();
    // Moved into a local, so the member is empty for any repeated call and the mission lives until
    // the advance below has copied it.
    const std::unique_ptr<KyMissionData> mission = std::move(menu->m_peerTutorialMission);
    menu->ClientAdvanceToRunMission(kPendingMissionTutorial, mission.get());
}

// The peer's counterpart of SendExitStagingMessage: it stores the pending mission and enters the
// run, but sends nothing. Mission and results may be null, and what they point to is copied, so
// the caller's objects need not outlive the call.
void KyPlayerStagingMenu::ClientAdvanceToRunMission(int32_t startType, const KyMissionData* mission,
                                                    const KyLevelResultsData* results)
{
    m_leaving = true;
    // A machine that has become host has nobody to follow, so it goes back to the front end with
    // no pending mission stored.
    if (KyGameUserManagerBase* users = GetUserManager(); users != nullptr && users->IsHost())
    {
        KyLog(kLogError, g_logChannelDefault, "KyPlayerStagingMenu::ClientAdvanceToRunMissionState",
              "The local peer is joining as a client but ended up hosting the session");
        if (IKyPlayerStagingHost* host = IKyPlayerStagingHost::Peek())
            host->ReturnToFrontEnd(5);
        return;
    }
    // A peer that follows the host's 133 never joins in progress: nobody keeps a level position.
    ProcessLocalUsersRejoinLevelAndMission(startType, false);
    KyGameUserProfileUtils::CopyHostMissionIdToCurrentUsers();
    KyPendingMission pending;
    pending.kind = startType;
    pending.startSection = 0;
    if (mission != nullptr)
        pending.mission = *mission;
    if (results != nullptr)
        pending.results = *results;
    SetPendingMission(pending);
    // The node map resumes where the host's map left it, when the host said so.
    if (startType == kPendingMissionNodeMap && m_nodeMapExitValid)
        SetPendingResumeValue(m_nodeMapExitValue);
    else
        ClearPendingResumeValue();
    // The host's value serves a single exit. Left valid, it would also steer a later one.
    m_nodeMapExitValid = false;
    KyLog(kLogStatus, g_logChannelDefault, "KyPlayerStagingMenu::ClientAdvanceToRunMissionState",
          "Following the host with start type %d", int(startType));
    if (IKyPlayerStagingHost* host = IKyPlayerStagingHost::Peek())
        host->EnterRunMission(startType == kPendingMissionTutorial || startType == kPendingMissionJoinLevel);
}

bool KyPlayerStagingMenu::OnNodeMapExitMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    const KyGameUserManagerBase* users = GetUserManager();
    // The smallest message that can be read here has 4 header bytes and 2 bytes of value.
    if (message == nullptr || !m_active || (users != nullptr && users->IsHost()) ||
        KyGameSessionMessageDefs::ReadSize(message) < 6)
        return true;
    if (!KyIsSessionHostPlayer(from))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyPlayerStagingMenu::OnNodeMapExitMessage",
              "Ignored a node-map exit not from the host");
        return true;
    }
    // The value travels with its low byte first: bytes 0x34 and 0x12 give 0x1234. It is only
    // stored here and takes effect when ClientAdvanceToRunMission starts the node map, so it has
    // to arrive before the host's exit message.
    m_nodeMapExitValue = uint16_t(message[4] | (message[5] << 8));
    m_nodeMapExitValid = true;
    return true;
}

bool KyPlayerStagingMenu::OnCancelReadyVoteMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    const KyGameUserManagerBase* users = GetUserManager();
    if (message == nullptr || !m_active || m_readyTimer == nullptr || (users != nullptr && users->IsHost()))
        return true;
    if (!KyIsSessionHostPlayer(from))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyPlayerStagingMenu::OnCancelReadyVoteMessage",
              "Ignored a cancelled ready vote not from the host");
        return true;
    }
    // Only the local ready marks are cleared here; each peer that gets the message does the same
    // for its own users.
    m_readyTimer->ClearLocalReady();
    return true;
}

// --- Input ---------------------------------------------------------------------------------

KyGameUserJoinMonitor* KyPlayerStagingMenu::JoinMonitor() const
{
    IKyGameFlow* flow = StagingFlow();
    return flow != nullptr ? flow->GetJoinMonitor() : nullptr;
}

// Offers the press to whatever lies in front of the user, in this order: a join under way, the
// drop-out prompt, a chooser, the online options. Only a press that none of them takes readies the
// user.
bool KyPlayerStagingMenu::OnAcceptSelection(int32_t user)
{
    if (!m_active || InputBlocked())
        return true;
    // A user still joining (choosing a save slot, a label, a difficulty)
    // drives the join's items, not the screen.
    KyGameUserJoinMonitor* joins = JoinMonitor();
    if (joins != nullptr && joins->ForwardAccept(user))
        return true;
    if (KyChooseSlotPromptMenuItem* prompt = GetDropOutPrompt(user))
        return prompt->OnAcceptSelection(user);
    if (KyMenuItem* chooser = ShownChooser(user))
        return chooser->OnAcceptSelection(user);
    if (KyOnlineOptionsMenuItem* options = ShownOptions(user))
        return options->OnAcceptSelection(user);
    const KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || user < 0 || user >= kPanelCount || !Plays(users->GetActiveGameUser(user)) ||
        m_readyTimer == nullptr)
        return false;
    // Without a profile there is nothing to ready: the user chooses a save
    // slot (refused while the join that gives one is still under way).
    if (const KyGameUserBase* player = users->GetActiveGameUser(user); !KyGameUserProfileUtils::HasValidProfile(player))
    {
        const auto* seats = dynamic_cast<const KyGameUserManager*>(users);
        const auto* seat = dynamic_cast<const KyGameUser*>(player);
        const int32_t slot = seats != nullptr && seat != nullptr ? seats->GetLocalSlotOfUser(seat) : -1;
        // A slot of -1 means the user has no place at this machine, so no request is made for it.
        if (joins != nullptr && slot >= 0 && joins->IsUserIdle(slot))
        {
            KyLog(kLogStatus, g_logChannelDefault, "KyPlayerStagingMenu::OnAcceptSelection",
                  "Request choose save slot for user in session without a profile");
            joins->RequestChooseSaveSlotForUser(slot);
        }
        return true;
    }
    // Accept only ever sets the mark, so a repeated press does nothing and makes no sound; OnBack
    // is what takes it away.
    if (m_readyTimer->GetReadyFlag(user) != 1)
    {
        m_readyTimer->SetReadyFlag(user, 1);
        KyMenuUtils::PlayMenuSound(kStagingSoundSelect);
        KyLog(kLogStatus, g_logChannelDefault, "KyPlayerStagingMenu::OnAcceptSelection", "User %d is ready", int(user));
    }
    return true;
}

// Undoes one step per press. A join gets the press first, then a ready mark is withdrawn, then an
// open prompt, chooser or options panel handles it, and only after that is the user asked to drop
// out.
bool KyPlayerStagingMenu::OnBack(int32_t user)
{
    if (!m_active || InputBlocked())
        return true;
    if (KyGameUserJoinMonitor* joins = JoinMonitor(); joins != nullptr && joins->ForwardBack(user))
        return true;
    // The index is checked against the timer's own slot count, as a press may come from someone
    // without a seat.
    if (m_readyTimer != nullptr && user >= 0 && user < KyGameMenuReadyTimer::kSlotCount &&
        m_readyTimer->GetReadyFlag(user) == 1)
    {
        m_readyTimer->SetReadyFlag(user, 0);
        KyMenuUtils::PlayMenuSound(kStagingSoundBack);
        return true;
    }
    // A network user without a profile (its join still settling) is not
    // asked to drop out.
    if (const KyGameUserManagerBase* users = GetUserManager(); users != nullptr && user >= 0 && user < kPanelCount)
        if (const KyGameUserBase* player = users->GetActiveGameUser(user);
            player != nullptr && player->GetPeerId() != nullptr && !KyGameUserProfileUtils::HasValidProfile(player))
            return true;
    if (KyChooseSlotPromptMenuItem* prompt = GetDropOutPrompt(user))
        return prompt->OnBack(user);
    if (KyMenuItem* chooser = ShownChooser(user))
        return chooser->OnBack(user);
    if (KyOnlineOptionsMenuItem* options = ShownOptions(user))
        return options->OnBack(user);
    KyMenuUtils::PlayMenuSound(kStagingSoundBack);
    const KyGameUserManagerBase* users = GetUserManager();
    // A seated user is asked before dropping out; a press of nobody's seat leaves.
    if (users != nullptr && user >= 0 && user < kPanelCount && Plays(users->GetActiveGameUser(user)))
        ShowDropOutPrompt(user);
    else
        LeaveToFrontEnd();
    return true;
}

void KyPlayerStagingMenu::LeaveToFrontEnd()
{
    // Set before the host is called, so that no other exit can begin while the return is under
    // way.
    m_leaving = true;
    if (IKyPlayerStagingHost* host = IKyPlayerStagingHost::Peek())
        host->ReturnToFrontEnd(kStagingFrontEndReason);
}

// Choosers and online options are asked before the join monitor here, the reverse of accept and
// back. What nobody takes goes to the base menu.
bool KyPlayerStagingMenu::OnNavigate(int32_t user, int32_t direction)
{
    if (!m_active || InputBlocked())
        return true;
    if (KyMenuItem* chooser = ShownChooser(user))
        return chooser->OnNavigate(user, direction);
    if (KyOnlineOptionsMenuItem* options = ShownOptions(user))
        return options->OnNavigate(user, direction);
    if (KyGameUserJoinMonitor* joins = JoinMonitor(); joins != nullptr && joins->ForwardNavigate(user, direction))
        return true;
    return KyContiguousMenuBase::OnNavigate(user, direction);
}

// The online options of a user: only online, with someone seated, before the
// ready countdown runs, outside the invitation mode and while no other
// user's options are open.
bool KyPlayerStagingMenu::OnRPadLeft(int32_t user)
{
    if (!m_active || InputBlocked())
        return true;
    // The sound tells the user that the options opened; a refused press is silent but still counts
    // as handled.
    if (TryOpenOnlineOptions(user))
        KyMenuUtils::PlayMenuSound(kStagingSoundSelect);
    return true;
}

// Picks out the ready timer's messages and passes the rest to the base menu. The size is tested
// before the type is read, so a short message is never read as a ready message. One that arrives
// without a timer is dropped.
bool KyPlayerStagingMenu::OnMenuMessage(int32_t user, const uint8_t* message, uint32_t size)
{
    if (message == nullptr || size < KyGameMenuReadyTimer::kMessageSize ||
        KyGameSessionMessageDefs::ReadType(message) != KyGameMenuReadyTimer::kReadyMessageType)
        return KyContiguousMenuBase::OnMenuMessage(user, message, size);
    // The timer gets the body alone, so both the pointer and the size are moved past the 4 header
    // bytes.
    if (m_readyTimer != nullptr)
        m_readyTimer->OnReadyMessage(message + 4, size - 4, user);
    return true;
}

// True only for a user with a save slot and a platform user, who has not skipped the offer and has
// no saved game in any other slot. Anything that cannot be looked up counts as no.
bool KyGameMenuUtils::ShouldOfferTutorial(int32_t user)
{
    const IKyGameFlow* game = IKyGameFlow::Peek();
    const KyGameUserJoinMonitor* monitor = game != nullptr ? game->GetJoinMonitor() : nullptr;
    const KyGameUserManagerBase* users = game != nullptr ? game->GetGameUserManager() : nullptr;
    KyGamePreferencesManager* preferences = game != nullptr ? game->GetPreferencesManager() : nullptr;
    if (monitor == nullptr || users == nullptr || preferences == nullptr)
        return false;
    const auto* gameUser = dynamic_cast<const KyGameUser*>(users->GetActiveGameUser(user));
    const int32_t ownSlot = gameUser != nullptr ? monitor->GetUserSaveSlot(user) : -1;
    const PlatformUser* person = gameUser != nullptr ? gameUser->GetPlatformUser() : nullptr;
    if (ownSlot < 0 || person == nullptr || IsTutorialOfferSkipped(preferences, person->GetSteamId()))
        return false;
    // What the save-slot choice found in each slot: 1 where no game is saved.
    const int32_t* summary = monitor->GetSaveSlotStates(person->GetSteamId());
    if (summary == nullptr)
        return false;
    // The user's own slot is exempt, whatever its state. With own slot 1, states that begin 1, 3,
    // 1 pass so far, while 1, 3, 0 fail at slot 2 because a state other than 1 there rules the
    // offer out.
    for (int32_t slot = 0; slot < KyGameUserJoinMonitor::kMaxSaveSlots; ++slot)
        if (slot != ownSlot && summary[slot] != 1)
            return false;
    return true;
}
