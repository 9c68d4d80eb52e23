/*
 * Runs the player setup screen: a setup panel and a lockbox panel for each slot, a small state
 * machine and the messages that keep machines in step. Activate builds the widgets and queues
 * either the profile exchange or the running state, and Tick applies it. Panels report through
 * static callbacks that set ready flags or open and close lockboxes. Once the local users are
 * ready, Tick passes through the exit state and raises the exit event. The ready flags, the panel
 * table and m_mode are shared by these paths, and Deactivate resets the mode and destroys the
 * panels.
 */
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/core/KyHash.h"
#include "engine/media/KyAudioManager.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/menus/KyGameMenuItemPrompt.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/menus/KyPauseMenu.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPromptMenu.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGamePerformance.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "game/profile/KyGameUserProfileQueries.h"
#include "game/profile/KyGameUserProfileMonitor.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "game/profile/KyPerformanceScoreDataUtils.h"
#include "game/story/KyPlayerSetupTimerMenuItem.h"

namespace
{
// These type bytes are part of the message format, so sender and receiver have to agree on them. A
// changed number would make other machines ignore or misread the message.
constexpr uint8_t kMsgBeginJoin = 32;
constexpr uint8_t kMsgJoinAnswer = 34;
constexpr uint8_t kMsgPerformance = 122;
constexpr uint8_t kMsgProfileRequest = 124;
constexpr uint8_t kMsgPanelState = 126;
constexpr uint8_t kMsgUserStatus = 127;
constexpr uint8_t kSendReliable = 1;
constexpr uint8_t kSendReliableOncePerMachine = 3;
// The first profile request goes out at once.
constexpr float kProfileRequestFirst = 1000.0f;
constexpr const char* kBackgroundClip = "ui.playersetup.background";
constexpr const char* kLockboxBackgroundClip = "ui.postgame.lockbox.bg";
constexpr const char* kBackPromptLines[] = {"ksiConfirmPlayerSetupToMainMenu1", "ksiConfirmPlayerSetupToMainMenu2",
                                            "ksiConfirmPlayerSetupToMainMenu3", "ksiConfirmPlayerSetupToMainMenu4"};
// Status bits of message 127.
constexpr uint8_t kStatusOnSetup = 0x01;
constexpr uint8_t kStatusPaused = 0x08;
constexpr uint8_t kStatusPrompt = 0x10;
constexpr int32_t kSoundBack = 6;
constexpr const char* kLockboxLeaveSound = "sound_ui_lockbox_loot_select";

// Null when no game flow exists, so users of this function test the result before going on.
IKyGameFlow* Flow() { return IKyGameFlow::Peek(); }

KyGameUserJoinMonitor* JoinMonitor()
{
    IKyGameFlow* flow = Flow();
    return flow != nullptr ? flow->GetJoinMonitor() : nullptr;
}

// A user without a peer id counts as neither local nor remote. The two tests below are therefore
// not opposites: both are false for a null user or one outside a session.
bool HasNetPlayer(const KyGameUserBase* user) { return user != nullptr && user->GetPeerId() != nullptr; }
bool HasLocalNetPlayer(const KyGameUserBase* user) { return HasNetPlayer(user) && user->IsNetPlayerLocal(); }
bool HasRemoteNetPlayer(const KyGameUserBase* user) { return HasNetPlayer(user) && !user->IsNetPlayerLocal(); }

IKyNetPlayer* NetPlayerOf(KyGameUserBase* user)
{
    // The cast gives null for a null user or one of another type, so callers may pass the result
    // of a failed lookup straight in.
    auto* game = dynamic_cast<KyGameUser*>(user);
    return game != nullptr ? game->GetNetworkPlayer() : nullptr;
}

// An error the game's error handler shows is a prompt on one of its menus.
bool IsErrorShowing(const KyMenuManager* menus)
{
    return menus != nullptr &&
           (menus->IsMenuActive("ErrorPromptMenu") || menus->IsMenuActive("HighPriorityErrorPromptMenu"));
}
}  // namespace

// --- The screen's state machine ----------------------------------------------------------

// The five named states: idle, built, running, the profile exchange on
// entry (it waits for every remote user's profile and asks for the missing
// ones every 2 s) and the exit, which sends the changed profiles. A change
// is queued for the next update unless asked for at once.
class KyPlayerSetupMenu::Machine
{
public:
    enum State : int32_t
    {
        // The order has to match kNames, which GetStateName indexes by state. kStateCount doubles
        // as the mark for no queued change and is never entered as a state.
        kIdle,
        kPostLoad,
        kRun,
        kExchange,
        kExitToNext,
        kStateCount
    };
    static constexpr const char* kNames[kStateCount] = {"IdleState", "PostLoad", "RunState",
                                                         "ExchangeProfilesOnEntryState", "ExitToNextMenuState"};

    explicit Machine(KyPlayerSetupMenu* menu) : m_menu(menu) {}
    ~Machine() { Leave(); }

    void ChangeState(State state, bool immediate = false)
    {
        // A later request replaces an earlier one that has not been applied yet, as only one
        // change can be queued.
        if (!immediate)
        {
            m_pending = state;
            return;
        }
        // The queue is emptied first, so an immediate change also cancels a waiting one. Leave has
        // to run before m_state is replaced because it looks at the state being left, and Enter
        // after it because it looks at the new one.
        m_pending = kStateCount;
        Leave();
        m_state = state;
        Enter();
    }
    void Update(float dt)
    {
        // A queued change is applied before the exchange ticks, so a newly entered exchange does
        // its first check in the same update. If no remote user is present it queues the running
        // state, which then begins one update later.
        if (m_pending != kStateCount)
            ChangeState(m_pending, true);
        if (m_state == kExchange)
            TickExchange(dt);
    }
    State GetState() const { return m_state; }
    bool IsPending(State state) const { return m_pending == state; }

    // Holds the ready flag of each user. It is null until Build creates it, which is why uses
    // elsewhere test for null. A visit's end stops it but does not free it.
    std::unique_ptr<KyGameMenuReadyTimer::ReadyState> m_ready;

private:
    void Enter()
    {
        if (m_state == kExchange)
        {
            // Only profiles that arrive after this point count, since each visit starts with all
            // marks cleared. The large start time puts every slot past the request interval on the
            // first tick.
            for (int32_t slot = 0; slot < kSlotCount; ++slot)
            {
                m_received[slot] = false;
                m_requestTime[slot] = kProfileRequestFirst;
            }
            // Paired with the Remove in Leave. The listener holds a raw pointer to this machine,
            // so the exchange must not end without that call.
            if (auto* seats = dynamic_cast<KyGameUserManager*>(m_menu->GetUserManager()))
                seats->GetProfileReceivedListeners().Add(&Machine::OnProfileReceived, this);
        }
        else if (m_state == kExitToNext)
        {
            // This work belongs to entering the state, which Tick does before it raises the exit
            // event. The changed profiles are therefore on their way before the owner moves to the
            // next menu.
            KyGameUserProfileUtils::BroadcastChangedLocalProfiles(nullptr, false);
            KyGameUserProfileUtils::RequestChangedRemoteProfiles(false);
        }
    }
    void Leave()
    {
        // The exchange is the only state with something to undo, so leaving any other state does
        // nothing.
        if (m_state != kExchange)
            return;
        if (auto* seats = dynamic_cast<KyGameUserManager*>(m_menu->GetUserManager()))
            seats->GetProfileReceivedListeners().Remove(&Machine::OnProfileReceived, this);
        IKyGameFlow* flow = Flow();
        if (KyGameLoadingScreen* loading = flow != nullptr ? flow->GetLoadingScreen() : nullptr;
            loading != nullptr && loading->IsShowing())
            loading->UpdateTransition();
        // Every profile is here: the lockboxes open.
        m_menu->EnterEveryLockbox();
    }
    void TickExchange(float dt);
    static void OnProfileReceived(void* self, KyGameUser* user)
    {
        auto* machine = static_cast<Machine*>(self);
        auto* seats = dynamic_cast<KyGameUserManager*>(machine->m_menu->GetUserManager());
        // A null user, a missing manager or a user beyond the panel slots gives no valid slot, and
        // the notice is dropped.
        const int32_t slot = seats != nullptr && user != nullptr ? seats->GetGameUserIndex(user) : -1;
        if (slot >= 0 && slot < kSlotCount)
            machine->m_received[slot] = true;
    }

    KyPlayerSetupMenu* m_menu;
    State m_state = kIdle;
    State m_pending = kStateCount;
    bool m_received[kSlotCount] = {};
    float m_requestTime[kSlotCount] = {};
};

void KyPlayerSetupMenu::Machine::TickExchange(float dt)
{
    KyGameUserManagerBase* users = m_menu->GetUserManager();
    // Evaluated anew each tick from the users now present. A remote user who leaves during the
    // exchange is therefore no longer waited for and cannot hold up the screen.
    bool waiting = false;
    if (users != nullptr)
        for (int32_t i = 0; i < kSlotCount; ++i)
            if (HasRemoteNetPlayer(users->GetActiveGameUser(i)) && !m_received[i])
                waiting = true;
    if (!waiting)
    {
        ChangeState(kRun);
        return;
    }
    // Reached only while someone is waited for, which implies that users is not null. One buffer
    // serves each request, as the message carries nothing but its header.
    uint8_t request[kProfileRequestSize] = {};
    KyGameSessionMessageDefs::WriteHeader(request, kMsgProfileRequest, kProfileRequestSize);
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        if (!HasRemoteNetPlayer(user))
            continue;
        // Each slot has its own clock. On the first tick 1000 plus the frame time is past the
        // interval, so the request goes out, and a successful send sets the clock to zero for the
        // next full interval.
        m_requestTime[i] += dt;
        if (m_requestTime[i] < kProfileRequestSeconds)
            continue;
        // A request that does not go out is tried again on the next frame.
        if (KyGameSessionUtils::SendMessage(request, kSendTargetAll, kSendReliableOncePerMachine, NetPlayerOf(user),
                                            nullptr))
            m_requestTime[i] = 0.0f;
    }
}

// --- Life ----------------------------------------------------------------------------------

KyPlayerSetupMenu::KyPlayerSetupMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
    : KyLevelSetupMenu(users, link), m_machine(std::make_unique<Machine>(this))
{
}

// Defined here because destroying the unique_ptr to Machine needs the complete type, which exists
// only in this source.
KyPlayerSetupMenu::~KyPlayerSetupMenu() = default;

const char* KyPlayerSetupMenu::GetStateName() const
{
    return Machine::kNames[m_machine->GetState()];
}

KyPlayerSetupMenuItem* KyPlayerSetupMenu::GetPanel(int32_t slot, bool lockbox) const
{
    // An index outside the slots gives null, and so does each slot while the widgets are not
    // built.
    return slot >= 0 && slot < kSlotCount ? m_panels[slot][lockbox ? 1 : 0] : nullptr;
}

bool KyPlayerSetupMenu::IsUserReady(int32_t user) const
{
    const auto& ready = m_machine->m_ready;
    // Reads as not ready before the first Build and for an index outside the range of the ready
    // timer, so callers may pass the -1 of an empty panel.
    return ready != nullptr && user >= 0 && user < KyGameMenuReadyTimer::kSlotCount && ready->GetValue(user) != 0;
}

// Built once, on the first activation: the backgrounds, two panels per slot
// and the countdown.
void KyPlayerSetupMenu::Build()
{
    // DestroyWidgets clears this flag, so the next activation comes through here again and makes
    // new widgets and a new set of ready flags.
    m_built = true;
    m_machine->m_ready = std::make_unique<KyGameMenuReadyTimer::ReadyState>(GetUserManager(), nullptr);
    const KyEngine* engine = KyEngine::GetInstance();
    // Without an engine or a known view size the layout falls back to 1280 by 720, which puts the
    // centre of the backgrounds at (640, 360).
    const float width = engine != nullptr && engine->GetGameViewWidth() > 0 ? float(engine->GetGameViewWidth()) : 1280.0f;
    const float height =
        engine != nullptr && engine->GetGameViewHeight() > 0 ? float(engine->GetGameViewHeight()) : 720.0f;
    m_background = new KyMenuItemImage(kBackgroundClip);
    m_lockboxBackground = new KyMenuItemImage(kLockboxBackgroundClip);
    const int32_t backgroundDepths[] = {-100, -110};
    KyMenuItemImage* backgrounds[] = {m_background, m_lockboxBackground};
    for (int32_t i = 0; i < 2; ++i)
    {
        backgrounds[i]->SetPosition(width * 0.5f, height * 0.5f);
        backgrounds[i]->SetDepth(backgroundDepths[i]);
        AddItem(backgrounds[i]);
    }
    KyGameMenuUtils::InitializePlayerSetupClipPositions();
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        float position[3] = {};
        KyGameMenuUtils::GetPlayerSetupClipPosition(slot, position);
        // The setup panel reports ready, not ready, drop out and a wish for the lockbox. The
        // lockbox panel reports only that it is done. Each callback gets this menu as its raw self
        // pointer.
        auto* setup = new KyPlayerSetupMenuItem(KyPlayerSetupMenuItem::kStartSetup, GetUserManager());
        setup->SetPanelMode(0);
        setup->GetReadyEvent().Add(&KyPlayerSetupMenu::OnPanelReady, this);
        setup->GetNotReadyEvent().Add(&KyPlayerSetupMenu::OnPanelNotReady, this);
        setup->GetDropOutEvent().Add(&KyPlayerSetupMenu::OnPanelDropOut, this);
        setup->GetLockboxRequestedEvent().Add(&KyPlayerSetupMenu::OnPanelLockboxRequested, this);
        setup->SetPosition(position[0], position[1]);
        setup->SetDepth(-kPanelDepthOrder[slot]);
        AddItem(setup);
        auto* lockbox = new KyPlayerSetupMenuItem(KyPlayerSetupMenuItem::kStartLockbox, GetUserManager());
        lockbox->SetPosition(position[0], position[1]);
        // Exactly 100 above the depth of the setup panel in the same slot, so the two share a
        // position but never a depth.
        lockbox->SetDepth(100 - kPanelDepthOrder[slot]);
        lockbox->SetVisible(false);
        lockbox->GetLockboxDoneEvent().Add(&KyPlayerSetupMenu::OnPanelLockboxDone, this);
        AddItem(lockbox);
        m_panels[slot][0] = setup;
        m_panels[slot][1] = lockbox;
    }
    m_timerItem = new KyPlayerSetupTimerMenuItem();
    m_timerItem->SetVisible(false);
    AddItem(m_timerItem);
    // Fills the panels once without the preview. Activate calls this again with the preview on,
    // after it has chosen the background.
    SetupPanels(m_mode, m_notFromNodeMap, false);
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        m_panels[slot][0]->SetScreenActive(false);
    m_machine->ChangeState(Machine::kPostLoad, true);
    // Needs the panels to have their users already, because both the empty text and the ready mark
    // depend on the user index.
    SyncPanels();
    SetInputMode(kInputEveryUser);
    m_machine->m_ready->Stop();
}

// Both panels of each slot take the user of that index when it plays (an
// active game user with a platform user or a session place).
void KyPlayerSetupMenu::SetupPanels(int32_t mode, int32_t notFromNodeMap, bool preview)
{
    for (auto& pair : m_panels)
        for (KyPlayerSetupMenuItem* panel : pair)
            if (panel != nullptr)
                panel->ClearUser();
    KyGameUserManagerBase* users = GetUserManager();
    auto* seats = dynamic_cast<KyGameUserManager*>(users);
    // Slots beyond the manager's user count stay cleared by the loop above, as does everything
    // when there is no manager.
    for (int32_t slot = 0; slot < kSlotCount && users != nullptr && slot < users->GetUserCount(); ++slot)
    {
        KyGameUserBase* user = users->GetActiveGameUser(slot);
        const bool plays = user != nullptr && (user->HasPlatformUser() || user->GetSessionPlayerIndex() != -1);
        char name[256] = {};
        if (plays && seats != nullptr)
            KyGameUserProfileUtils::GetCardName(seats, static_cast<KyGameUser*>(user), name, sizeof(name));
        for (int32_t kind = 0; kind < 2; ++kind)
        {
            KyPlayerSetupMenuItem* panel = m_panels[slot][kind];
            if (panel == nullptr)
                continue;
            // The user index equals the slot index, and -1 marks the panel as empty. Both panels
            // of a slot get the same user, so a lookup through the setup panel also finds the
            // lockbox.
            panel->SetUser(plays ? slot : -1);
            panel->SetUserName(name);
            panel->SetNotFromNodeMap(notFromNodeMap);
            panel->SetDuvevVisible(kind == 0 && preview);
        }
        // Modes 1 and 2 start on the lockboxes and mode 0 on the setup panels. Only the kind in
        // use is enabled, so the other one takes no input.
        const bool lockboxes = mode == 1 || mode == 2;
        m_panels[slot][1]->SetVisible(lockboxes);
        m_panels[slot][1]->SetEnabled(lockboxes);
        m_panels[slot][0]->SetEnabled(mode == 0);
        // A remote user counts as away until a status message from its machine says otherwise.
        if (plays && HasRemoteNetPlayer(user))
            m_panels[slot][0]->SetAway(true);
    }
    // A tick of zero seconds lets the panels take up their new users at once without advancing
    // time.
    for (auto& pair : m_panels)
        for (KyPlayerSetupMenuItem* panel : pair)
            if (panel != nullptr)
                panel->Tick(0.0f);
}

void KyPlayerSetupMenu::SyncPanels()
{
    KyGameUserManagerBase* users = GetUserManager();
    // Counts over all users the manager can hold, not only the four slots, because the text of an
    // empty slot depends on how many players are in the session.
    int32_t withNetPlayer = 0;
    for (int32_t i = 0; users != nullptr && i < KyGameUserManagerBase::kMaxUsers; ++i)
        if (HasNetPlayer(users->GetActiveGameUser(i)))
            ++withNetPlayer;
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        KyPlayerSetupMenuItem* setup = m_panels[slot][0];
        if (setup == nullptr)
            continue;
        const int32_t user = setup->GetUserIndex();
        if (user < 0)
        {
            // With one player in slot 0, slot 1 gets "none" while slots 2 and 3 get "standby". As
            // soon as a second player has joined, each empty slot gets "none".
            setup->SetEmptyText(withNetPlayer == 1 && slot >= 2 ? "standby" : "none");
            setup->SetVisible(true);
            continue;
        }
        setup->SetReadyMark(IsUserReady(user));
        // The setup panel is hidden while the lockbox of its slot is visible, so opening or
        // closing a lockbox only has to change the lockbox. This line brings the other panel along
        // on the next sync.
        setup->SetVisible(m_panels[slot][1] == nullptr || !m_panels[slot][1]->IsVisible());
    }
}

// --- Activation ----------------------------------------------------------------------------

void KyPlayerSetupMenu::OnEnter(const char* previousState)
{
    KyLevelSetupMenu::OnEnter(previousState);
    // Enter and exit both end in the same comparison, so the screen is activated once per visit
    // however often these are called.
    UpdateActivation();
}

void KyPlayerSetupMenu::OnExit(const char* nextState)
{
    KyLevelSetupMenu::OnExit(nextState);
    UpdateActivation();
}

void KyPlayerSetupMenu::OnDestroy()
{
    // Deactivate already destroys the widgets. The call after it covers a menu that was built but
    // is not active, and otherwise returns at once.
    if (m_screenActive)
        Deactivate();
    DestroyWidgets();
    KyLevelSetupMenu::OnDestroy();
}

void KyPlayerSetupMenu::UpdateActivation()
{
    // Acts only when the showing state and m_screenActive differ, so repeated calls neither build
    // twice nor tear down twice.
    if (IsShowing() == m_screenActive)
        return;
    if (m_screenActive)
        Deactivate();
    else
        Activate();
}

void KyPlayerSetupMenu::Activate()
{
    // Coming from the node map, the host pans from it: it is still in view.
    const KyMenuManager* menus = KyMenuManager::PeekInstance();
    const auto* nodeMap =
        menus != nullptr ? dynamic_cast<const KyLevelSetupMenu*>(menus->FindRegisteredMenu("NodeMapMenu")) : nullptr;
    // The entry mode is copied, so Deactivate can reset m_mode to -1 without losing the mode set
    // for the next visit.
    m_mode = m_entryMode;
    m_notFromNodeMap = nodeMap != nullptr && nodeMap->IsShowing() ? 0 : 1;
    if (!m_built)
        Build();
    if (const KyGameUserManagerBase* users = GetUserManager(); users != nullptr && users->IsHost())
        KyGameSessionUtils::OpenSessionForJoining();
    // Ready flags must not carry over from before this visit, or the running state could be left
    // at once.
    m_machine->m_ready->Stop();
    const bool lockboxBackground = m_mode != 0;
    m_lockboxBackground->SetVisible(lockboxBackground);
    m_background->SetVisible(!lockboxBackground);
    SetupPanels(m_mode, m_notFromNodeMap, true);
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        m_panels[slot][0]->SetScreenActive(true);
    // Restarts the guard time in OnBack, so a back press that comes right after the screen opens
    // is not taken.
    m_timeSinceEntry = 0.0f;
    m_backUser = -1;
    m_screenActive = true;
    m_drawJoinMonitor = true;
    // Modes that begin with lockboxes first wait for the remote profiles. The change is only
    // queued, so the first Tick enters the state after everything here has been set up.
    m_machine->ChangeState(m_mode == 1 || m_mode == 2 ? Machine::kExchange : Machine::kRun);
    IKyGameFlow* flow = Flow();
    if (KyGameLoadingScreen* loading = flow != nullptr ? flow->GetLoadingScreen() : nullptr;
        loading != nullptr && loading->IsShowing())
        loading->UpdateTransition();
}

void KyPlayerSetupMenu::Deactivate()
{
    // The built flag is part of the loop condition because the panel pointers are null when there
    // are no widgets.
    for (int32_t slot = 0; slot < kSlotCount && m_built; ++slot)
        m_panels[slot][0]->SetScreenActive(false);
    if (m_machine->m_ready != nullptr)
        m_machine->m_ready->Stop();
    m_screenActive = false;
    m_drawJoinMonitor = false;
    m_backUser = -1;
    m_mode = -1;
    m_notFromNodeMap = -1;
    // Immediate, because a queued change would wait for a tick that does not run while the screen
    // is hidden. It also cancels a queued state and takes the profile listener off if an exchange
    // was still going.
    m_machine->ChangeState(Machine::kIdle, true);
    // A lockbox that finished in the last frame must not be closed again on the next visit, when
    // the slot may hold another user.
    for (bool& pending : m_lockboxLeavePending)
        pending = false;
    DestroyWidgets();
}

// The widgets go with the visit (built again on the next): a screen left
// stacked in the contiguous host keeps no clips until the program's end.
void KyPlayerSetupMenu::DestroyWidgets()
{
    // While the flag is set, each pointer below is filled, because Build creates all of them. That
    // is why they are used here without null tests.
    if (!m_built)
        return;
    m_built = false;
    // Destroyed, not only taken off the root: a removed item keeps its clips.
    for (auto& pair : m_panels)
        for (KyPlayerSetupMenuItem*& panel : pair)
        {
            panel->Destroy();
            panel = nullptr;
        }
    for (KyMenuItemImage** image : {&m_background, &m_lockboxBackground})
    {
        (*image)->Destroy();
        *image = nullptr;
    }
    m_timerItem->Destroy();
    m_timerItem = nullptr;
}

// --- Per frame -----------------------------------------------------------------------------

bool KyPlayerSetupMenu::CanLeave() const
{
    KyMenuManager* menus = KyMenuManager::PeekInstance();
    // The screen stays while a loading screen or an error prompt is up, and below also while the
    // join monitor has a slot that is not idle.
    if (KyIsLoadingScreenShowing() || IsErrorShowing(menus))
        return false;
    if (KyGameUserJoinMonitor* joins = JoinMonitor(); joins != nullptr && !joins->AreAllSlotsIdle())
        return false;
    KyGameUserManagerBase* users = GetUserManager();
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        // Empty panels are passed over, so an unused slot never holds the others back.
        const int32_t user = m_panels[slot][0] != nullptr ? m_panels[slot][0]->GetUserIndex() : -1;
        if (user < 0)
            continue;
        const KyGameUserBase* game = users != nullptr ? users->GetActiveGameUser(user) : nullptr;
        // Remote users are not asked here, so each machine decides for its own users. A user
        // without a net player is not remote and still has to be ready.
        if (game == nullptr || HasRemoteNetPlayer(game))
            continue;
        if (!IsUserReady(user))
            return false;
    }
    return true;
}

void KyPlayerSetupMenu::Tick(float dt)
{
    if (!IsShowing())
        return;
    KyLevelSetupMenu::Tick(dt);
    Machine& machine = *m_machine;
    machine.Update(dt);
    // The exchange clears the mark before the lockbox is left, so each notice is handled once.
    // Closing here rather than in the callback keeps LeaveLockbox out of the panel's own event
    // call.
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (std::exchange(m_lockboxLeavePending[slot], false) && m_panels[slot][1] != nullptr)
            LeaveLockbox(m_panels[slot][1]->GetUserIndex());
    // Follows the lockbox handling, so a setup panel whose lockbox has just closed becomes visible
    // in the same frame.
    SyncPanels();
    KyGameUserManagerBase* users = GetUserManager();
    if (users != nullptr && users->IsHost())
    {
        // The clock runs only while this machine is host, and it restarts from zero after each
        // broadcast, whether or not the message could be sent.
        m_hostBroadcastTime += dt;
        if (m_hostBroadcastTime > kPerformanceSeconds)
        {
            m_hostBroadcastTime = 0.0f;
            BroadcastPerformance();
        }
    }
    // Only a running screen is left; once left it waits in "IdleState".
    if (machine.GetState() == Machine::kRun && !machine.IsPending(Machine::kExitToNext) && CanLeave())
        machine.ChangeState(Machine::kExitToNext);
    if (machine.GetState() == Machine::kExitToNext)
    {
        // Set to idle before the event is raised. If a listener keeps the screen open or calls
        // back into it, the exit cannot be raised a second time.
        machine.ChangeState(Machine::kIdle, true);
        m_onExitToNextMenu.Invoke();
    }
    if (m_machine->m_ready != nullptr)
        m_machine->m_ready->SendReadyState(kMenuName, 0, dt);
    m_timeSinceEntry += dt;
    m_statusBroadcastTime += dt;
    // The status goes out at a fixed interval even when nothing has changed, so a machine that
    // joined later learns it within one interval.
    if (m_statusBroadcastTime >= kStatusSeconds)
    {
        m_statusBroadcastTime = 0.0f;
        BroadcastUserStatus();
    }
}

void KyPlayerSetupMenu::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (!IsShowing() || !IsDrawn())
        return;
    KyLevelSetupMenu::Render(renderer, context);
    // Drawn after the menu itself and only between Activate and Deactivate, which set and clear
    // m_drawJoinMonitor.
    if (KyGameUserJoinMonitor* joins = JoinMonitor(); joins != nullptr && m_drawJoinMonitor)
        joins->Render(renderer, context);
}

void KyPlayerSetupMenu::ShowCountdown(bool running, float seconds)
{
    KyLevelSetupMenu::ShowCountdown(running, seconds);
    // The base class may report a countdown while the widgets do not exist, so the timer item can
    // be null here.
    if (m_timerItem == nullptr)
        return;
    if (running)
    {
        // The first call of a countdown starts the item with its full time. Later calls only
        // correct what remains, so the item is not started anew each frame.
        if (!m_timerItem->IsActive())
            m_timerItem->SetTime(seconds);
        else
            m_timerItem->SetRemainingTime(seconds);
    }
    else if (m_timerItem->IsActive())
        m_timerItem->Reset();
}

// --- Sending -------------------------------------------------------------------------------

bool KyPlayerSetupMenu::SendToAll(const uint8_t* message, int32_t target)
{
    return KyGameSessionUtils::SendMessage(message, target, kSendReliableOncePerMachine, nullptr, nullptr);
}

// Message 122: the performance value as a double, its high word first, and
// the value's performance level.
void KyPlayerSetupMenu::BroadcastPerformance()
{
    // Checked first, so a machine that may not send to everyone as host does not compute or build
    // the message.
    if (!KyGameSessionUtils::CanSendMessage(false, kSendTargetAllIfHost, -1))
        return;
    IKyGameFlow* flow = Flow();
    const KyGamePerformance* performance = flow != nullptr ? flow->GetGamePerformance() : nullptr;
    // Without performance data the value is 0.0, which receivers accept as the lowest value in
    // range.
    const double value = performance != nullptr ? performance->GetPerformance() : 0.0;
    uint64_t bits = 0;
    // Copies the bits of the double unchanged. A cast to an integer would convert the value and
    // lose its fraction.
    std::memcpy(&bits, &value, sizeof(bits));
    const uint32_t level = KyPerformanceScoreDataUtils::GetPerformanceLevelForScore(value);
    uint8_t message[kPerformanceSize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, kMsgPerformance, kPerformanceSize);
    // Each word is written low byte first whatever the machine's own byte order. The value 1.0 has
    // the words 0x3FF00000 and 0, so bytes 4 to 7 are 00 00 F0 3F, bytes 8 to 11 are zero and the
    // level fills bytes 12 to 15.
    const uint32_t words[3] = {uint32_t(bits >> 32), uint32_t(bits), level};
    for (int32_t w = 0; w < 3; ++w)
        for (int32_t b = 0; b < 4; ++b)
            message[4 + 4 * w + b] = uint8_t(words[w] >> (8 * b));
    SendToAll(message, kSendTargetAllIfHost);
}

void KyPlayerSetupMenu::BroadcastUserStatus()
{
    KyGameUserManagerBase* users = GetUserManager();
    KyMenuManager* menus = KyMenuManager::PeekInstance();
    if (users == nullptr)
        return;
    // The setup bit is always set, and the two other bits are added while something covers the
    // screen. The flags describe this machine's menus, so each local user is sent the same value.
    uint8_t flags = kStatusOnSetup;
    if (menus != nullptr && (menus->IsMenuActive("PauseMenu") || menus->IsMenuActive("GuideMenu")))
        flags |= kStatusPaused;
    if (menus != nullptr && (menus->IsMenuActive("PromptMenu") || menus->IsLayerActive(2)))
        flags |= kStatusPrompt;
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        KyPlayerSetupMenuItem* panel = m_panels[slot][0];
        const int32_t user = panel != nullptr ? panel->GetUserIndex() : -1;
        // Only users of this machine that are in the session are reported. Speaking for a remote
        // user would contradict what that user's own machine sends.
        if (user < 0 || user >= kSlotCount || !HasLocalNetPlayer(users->GetActiveGameUser(user)))
            continue;
        uint8_t message[kUserStatusSize] = {};
        KyGameSessionMessageDefs::WriteHeader(message, kMsgUserStatus, kUserStatusSize);
        message[4] = uint8_t(user);
        message[5] = flags;
        SendToAll(message, kSendTargetAll);
        // Brings the panel's own state along at the same interval, next to the short status
        // message.
        panel->RequestStateBroadcast();
    }
}

// --- Received ------------------------------------------------------------------------------

bool KyPlayerSetupMenu::OnRequestBeginJoinMessage(const uint8_t*, IKyNetPlayer* from)
{
    const KyGameUserManagerBase* users = GetUserManager();
    // Only the host answers a join request, and an answer needs someone to go to. Anyone else
    // reports the message as not handled.
    if (users == nullptr || !users->IsHost() || from == nullptr)
        return false;
    uint8_t answer[kJoinAnswerSize] = {};
    KyGameSessionMessageDefs::WriteHeader(answer, kMsgJoinAnswer, kJoinAnswerSize);
    IKyGameFlow* flow = Flow();
    KyGameSessionManagerBase* session = flow != nullptr ? flow->GetSessionManager() : nullptr;
    KyGameUserBase* local = users->GetFirstSessionLocalUser();
    // The session is tested first, so no answer is attempted without one. The answer is sent in
    // the name of the first local user of the session and goes only to the player who asked.
    if (session == nullptr ||
        !KyGameSessionUtils::SendMessageToPlayer(answer, NetPlayerOf(local), from, kSendReliable))
    {
        KyLog(kLogError, g_logChannelDefault, "KyPlayerSetupMenu::OnRequestBeginJoinMessage",
              "Failed to respond to remote user request to join session.");
        return false;
    }
    return true;
}

bool KyPlayerSetupMenu::OnSessionMessage(uint8_t type, const uint8_t* message, IKyNetPlayer* from)
{
    static constexpr const char* kFunction = "KyPlayerSetupMenu::OnSessionMessage";
    if (message == nullptr)
        return true;
    // The size comes from the message header. A performance or panel message shorter than its
    // layout matches no branch below and is taken without effect.
    const uint32_t size = KyGameSessionMessageDefs::ReadSize(message);
    KyGameUserManagerBase* users = GetUserManager();
    if (type == kMsgPerformance && size >= kPerformanceSize)
    {
        uint32_t words[2] = {};
        // Reverses the byte order used by BroadcastPerformance: 00 00 F0 3F becomes 0x3FF00000
        // again. The level that follows the two words is not read.
        for (int32_t w = 0; w < 2; ++w)
            for (int32_t b = 0; b < 4; ++b)
                words[w] |= uint32_t(message[4 + 4 * w + b]) << (8 * b);
        const uint64_t bits = (uint64_t(words[0]) << 32) | words[1];
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof(value));
        // A value the game could not have reached is not taken.
        if (!std::isfinite(value) || value < 0.0 || value > kMaxPerformance)
        {
            KyLog(kLogWarning, g_logChannelDefault, kFunction, "Ignored a performance value out of range");
            return true;
        }
        IKyGameFlow* flow = Flow();
        if (KyGamePerformance* performance = flow != nullptr ? flow->GetGamePerformance() : nullptr)
            performance->SetPerformance(value);
        return true;
    }
    if (type == kMsgProfileRequest)
    {
        auto* seats = dynamic_cast<KyGameUserManager*>(users);
        // The reply goes to the user who belongs to the sending net player, so a request without a
        // sender is dropped.
        if (seats != nullptr && from != nullptr)
            KyGameUserProfileUtils::SendLocalProfilesToUser(seats,
                                                                   seats->FindGameUserByNetworkPlayer(from));
        return true;
    }
    if (type == kMsgPanelState && size >= kPanelStateSize)
    {
        // A machine speaks only for its own users, and only of the four panels.
        const int32_t user = message[4];
        if (user >= kSlotCount || users == nullptr ||
            !KyGameSessionUtils::IsRemoteUserOfSender(users->GetActiveGameUser(user), from))
        {
            KyLog(kLogWarning, g_logChannelDefault, kFunction, "Ignored a panel state for user %d not of its sender",
                  user);
            return true;
        }
        if (KyPlayerSetupMenuItem* panel = PanelOfUser(user))
            panel->OnInformUserState(message, size);
    }
    return true;
}

void KyPlayerSetupMenu::OnUserStatusMessage(int32_t user, uint8_t flags)
{
    if (user < 0 || user >= kSlotCount)
        return;
    // The mask leaves out bit 0, which only says that the user is on the setup screen. Flags 0x01
    // give 0 and the user is present, while 0x09 with the pause bit leaves 0x08 and the user is
    // away.
    const bool away = (flags & 0x3Eu) != 0;
    // A local user reporting itself away is this machine's own echo.
    if (const KyGameUserManagerBase* users = GetUserManager())
    {
        const KyGameUserBase* game = users->GetActiveGameUser(user);
        if (!HasNetPlayer(game) || (game->IsNetPlayerLocal() && away))
            return;
    }
    // The status is stored even when no panel shows the user, so the panel below is only the
    // visible part of it.
    SetUserStatus(user, away);
    if (KyPlayerSetupMenuItem* panel = PanelOfUser(user))
        panel->SetAway(away);
}

bool KyPlayerSetupMenu::OnMenuMessage(int32_t user, const uint8_t* message, uint32_t size)
{
    // Anything that is not a complete ready message goes to the base class, including a null
    // message.
    if (message == nullptr || size < KyGameMenuReadyTimer::kMessageSize ||
        KyGameSessionMessageDefs::ReadType(message) != KyGameMenuReadyTimer::kReadyMessageType)
        return KyLevelSetupMenu::OnMenuMessage(user, message, size);
    if (m_machine->m_ready != nullptr)
        m_machine->m_ready->OnReadyMessage(message + 4, size - 4, user);
    return true;
}

// --- Users ---------------------------------------------------------------------------------

KyPlayerSetupMenuItem* KyPlayerSetupMenu::PanelOfUser(int32_t user) const
{
    // Empty panels carry a negative index, so a search for -1 would find one of them. The test
    // keeps an unknown user from being matched to an empty slot.
    if (user < 0)
        return nullptr;
    for (const auto& pair : m_panels)
        if (pair[0] != nullptr && pair[0]->GetUserIndex() == user)
            return pair[0];
    return nullptr;
}

int32_t KyPlayerSetupMenu::SlotOfUser(int32_t user) const
{
    // Tests the user inside the loop condition for the same reason as PanelOfUser. The setup panel
    // decides the slot even while the lockbox covers it.
    for (int32_t slot = 0; user >= 0 && slot < kSlotCount; ++slot)
        if (m_panels[slot][0] != nullptr && m_panels[slot][0]->GetUserIndex() == user)
            return slot;
    return -1;
}

bool KyPlayerSetupMenu::IsLockboxShown(int32_t user) const
{
    const int32_t slot = SlotOfUser(user);
    return slot >= 0 && m_panels[slot][1] != nullptr && m_panels[slot][1]->IsVisible();
}

KyPlayerSetupMenuItem* KyPlayerSetupMenu::InputPanelOfUser(int32_t user) const
{
    const int32_t slot = SlotOfUser(user);
    if (slot < 0)
        return nullptr;
    // A visible lockbox takes the user's input in place of the setup panel, so input and display
    // change over together.
    return IsLockboxShown(user) ? m_panels[slot][1] : m_panels[slot][0];
}

// --- The lockbox ---------------------------------------------------------------------------

void KyPlayerSetupMenu::OpenLockbox(int32_t user)
{
    const int32_t slot = SlotOfUser(user);
    if (slot < 0 || m_panels[slot][1] == nullptr)
        return;
    KyPlayerSetupMenuItem* lockbox = m_panels[slot][1];
    // The setup panel loses its input before the lockbox gets it, so the two are never both
    // enabled. The lockbox is entered last, when it is already visible and active.
    m_panels[slot][0]->SetEnabled(false);
    lockbox->SetEnabled(true);
    lockbox->SetVisible(true);
    lockbox->SetScreenActive(true);
    lockbox->EnterLockbox();
}

void KyPlayerSetupMenu::EnterEveryLockbox()
{
    // Called when the profile exchange ends. It enters the lockbox of each slot but leaves
    // visibility alone, as SetupPanels has already set that from the mode.
    for (auto& pair : m_panels)
        if (pair[1] != nullptr)
            pair[1]->EnterLockbox();
}

void KyPlayerSetupMenu::LeaveLockbox(int32_t user)
{
    const int32_t slot = SlotOfUser(user);
    if (slot < 0 || m_panels[slot][1] == nullptr)
        return;
    // In mode 2 there is no setup step after the lockbox. The lockbox stays on screen and the user
    // is marked ready, which lets CanLeave end the screen.
    if (m_mode == 2)
    {
        OnPanelReady(this, user);
        return;
    }
    if (KyAudioManager* audio = KyAudioManager::PeekInstance())
        audio->PlaySnd(kLockboxLeaveSound);
    KyPlayerSetupMenuItem* lockbox = m_panels[slot][1];
    // Finished before it is hidden and switched off, and only then does the setup panel get the
    // input back.
    lockbox->FinishLockbox();
    lockbox->SetVisible(false);
    lockbox->SetScreenActive(false);
    lockbox->SetEnabled(false);
    m_panels[slot][0]->SetEnabled(true);
}

void KyPlayerSetupMenu::OnPanelLockboxRequested(void* self, int32_t user)
{
    static_cast<KyPlayerSetupMenu*>(self)->OpenLockbox(user);
}

void KyPlayerSetupMenu::OnPanelLockboxDone(void* self, int32_t user)
{
    auto* menu = static_cast<KyPlayerSetupMenu*>(self);
    const int32_t slot = menu->SlotOfUser(user);
    // Only marks the slot. The next pass of Tick does the closing.
    if (slot >= 0)
        menu->m_lockboxLeavePending[slot] = true;
}

void KyPlayerSetupMenu::OnUserJoined(KyGameUserBase* user)
{
    KyGameUserManagerBase* users = GetUserManager();
    auto* seats = dynamic_cast<KyGameUserManager*>(users);
    auto* game = dynamic_cast<KyGameUser*>(user);
    // Users may join while the screen has no widgets. Nothing is lost then, because SetupPanels
    // reads all users again on the next activation.
    if (!m_built || seats == nullptr || game == nullptr || !HasNetPlayer(user))
        return;
    const int32_t slot = seats->GetGameUserIndex(game);
    if (slot < 0 || slot >= kSlotCount)
        return;
    // Starts as away, as in SetupPanels, until the user's own machine reports its status.
    if (HasRemoteNetPlayer(user))
        m_panels[slot][0]->SetAway(true);
    char name[256] = {};
    KyGameUserProfileUtils::GetCardName(seats, game, name, sizeof(name));
    for (KyPlayerSetupMenuItem* panel : m_panels[slot])
    {
        panel->SetUser(slot);
        panel->SetUserName(name);
    }
    m_panels[slot][0]->SetVisible(true);
    m_panels[slot][0]->SetEnabled(true);
    // A user who joins late begins on the setup panel whatever the mode is. With the lockbox
    // hidden, InputPanelOfUser sends the input there.
    m_panels[slot][1]->SetVisible(false);
}

void KyPlayerSetupMenu::OnUserLeaving(KyGameUserBase* user)
{
    auto* seats = dynamic_cast<KyGameUserManager*>(GetUserManager());
    auto* game = dynamic_cast<KyGameUser*>(user);
    const int32_t slot = seats != nullptr && game != nullptr ? seats->GetGameUserIndex(game) : -1;
    if (slot < 0)
        return;
    // Both panels are cleared by user index, so afterwards no lookup finds the user and further
    // input from it is ignored.
    for (auto& pair : m_panels)
        for (KyPlayerSetupMenuItem* panel : pair)
            if (panel != nullptr && panel->GetUserIndex() == slot)
                panel->ClearUser();
    // An open lockbox goes with its user: the slot's setup panel shows the
    // empty card again (and takes its input when a user comes back).
    if (slot < kSlotCount && m_panels[slot][1] != nullptr && m_panels[slot][1]->IsVisible())
    {
        KyPlayerSetupMenuItem* lockbox = m_panels[slot][1];
        lockbox->SetVisible(false);
        lockbox->SetScreenActive(false);
        lockbox->SetEnabled(false);
        // A leave that was still waiting is dropped, so it cannot close a lockbox of the next user
        // in this slot.
        m_lockboxLeavePending[slot] = false;
        if (m_panels[slot][0] != nullptr)
        {
            m_panels[slot][0]->SetEnabled(true);
            m_panels[slot][0]->SetVisible(true);
        }
    }
    if (m_machine->m_ready != nullptr)
        m_machine->m_ready->SetReadyFlag(slot, 0);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        // The run level's form: the user and its index.
        KyEntityMessage message(KyHash::Compute("InformUserLeaving"));
        message.SetArgument<std::pair<KyGameUserBase*, int32_t>>({user, slot});
        entities->SendMsgToSubscribers(message);
    }
}

void KyPlayerSetupMenu::OnPanelReady(void* self, int32_t user)
{
    auto* menu = static_cast<KyPlayerSetupMenu*>(self);
    // Only the flag changes here. Tick shows it as the ready mark through SyncPanels and tests
    // through CanLeave whether the screen can go.
    if (menu->m_machine->m_ready != nullptr)
        menu->m_machine->m_ready->SetReadyFlag(user, 1);
}

// Back on the gear page of a user who came from elsewhere than the node map
// asks whether to leave for the main menu.
void KyPlayerSetupMenu::OnPanelDropOut(void* self, int32_t user)
{
    auto* menu = static_cast<KyPlayerSetupMenu*>(self);
    KyMenuUtils::PlayMenuSound(kSoundBack);
    // Kept in a member because the prompt's answer arrives later and does not say which user was
    // asked.
    menu->m_backUser = user;
    menu->ShowBackPrompt(user);
}

void KyPlayerSetupMenu::OnPanelNotReady(void* self, int32_t user)
{
    auto* menu = static_cast<KyPlayerSetupMenu*>(self);
    // Takes back the flag set by OnPanelReady. As long as the exit state has not been queued, the
    // screen then waits for this user again.
    if (menu->m_machine->m_ready != nullptr)
        menu->m_machine->m_ready->SetReadyFlag(user, 0);
}

// --- Input ---------------------------------------------------------------------------------

bool KyPlayerSetupMenu::InputAllowed() const
{
    const KyMenuManager* menus = KyMenuManager::PeekInstance();
    // The screen must be the topmost menu, so while a prompt or the pause menu lies above it, no
    // input reaches the panels underneath.
    return IsShowing() && !KyIsLoadingScreenShowing() && menus != nullptr && menus->IsMenuOnTop(kMenuName);
}

bool KyPlayerSetupMenu::OnAcceptSelection(int32_t user)
{
    if (!InputAllowed())
        return false;
    KyPlayerSetupMenuItem* panel = InputPanelOfUser(user);
    // If the lockbox can be left, accept leaves it and the panel does not see the press. Otherwise
    // the press goes to the panel.
    if (panel != nullptr && IsLockboxShown(user) && panel->CanLeaveLockbox(0))
    {
        LeaveLockbox(user);
        return true;
    }
    return panel != nullptr && panel->OnAcceptSelection(user);
}

bool KyPlayerSetupMenu::OnBack(int32_t user)
{
    if (!InputAllowed() || m_timeSinceEntry < kBackGuardSeconds)
        return false;
    KyPlayerSetupMenuItem* panel = InputPanelOfUser(user);
    if (panel == nullptr)
        return false;
    // With a lockbox open the panel's answer is final, so back never brings up the prompt for
    // leaving from there.
    if (IsLockboxShown(user))
        return panel->OnBack(user);
    if (panel->OnBack(user))
    {
        const KyGameUserManagerBase* users = GetUserManager();
        // The back press may have removed the user from the game. The guard time then starts
        // again, so another press right after it does not go on to the prompt.
        if (users == nullptr || users->GetActiveGameUser(user) == nullptr)
            m_timeSinceEntry = 0.0f;
        return true;
    }
    // Reached only when the panel had no use for the press, which means there was no earlier page
    // to return to within it.
    KyMenuUtils::PlayMenuSound(kSoundBack);
    m_backUser = user;
    ShowBackPrompt(user);
    return true;
}

// The rest of a user's pad goes to that user's panel.
bool KyPlayerSetupMenu::ForwardToPanel(int32_t user, bool (KyPlayerSetupMenuItem::*input)(int32_t))
{
    if (!InputAllowed())
        return false;
    KyPlayerSetupMenuItem* panel = InputPanelOfUser(user);
    // Calls the handler through the member pointer, so one function holds the input test and the
    // panel lookup for the bumpers, triggers and held buttons.
    return panel != nullptr && (panel->*input)(user);
}

bool KyPlayerSetupMenu::OnNavigate(int32_t user, int32_t direction)
{
    if (!InputAllowed())
        return false;
    KyPlayerSetupMenuItem* panel = InputPanelOfUser(user);
    return panel != nullptr && panel->OnNavigate(user, direction);
}

bool KyPlayerSetupMenu::OnScroll(int32_t user, float amount)
{
    if (!InputAllowed())
        return false;
    KyPlayerSetupMenuItem* panel = InputPanelOfUser(user);
    return panel != nullptr && panel->OnScroll(user, amount);
}

// The left face button is always taken, whatever the panel does with it.
bool KyPlayerSetupMenu::OnRPadLeft(int32_t user)
{
    ForwardToPanel(user, &KyPlayerSetupMenuItem::OnRPadLeft);
    return InputAllowed() && InputPanelOfUser(user) != nullptr;
}

bool KyPlayerSetupMenu::OnHoldRPadUpComplete(int32_t user)
{
    return ForwardToPanel(user, &KyPlayerSetupMenuItem::OnHoldRPadUpComplete);
}

bool KyPlayerSetupMenu::OnHoldRPadUpReleased(int32_t user)
{
    return ForwardToPanel(user, &KyPlayerSetupMenuItem::OnHoldRPadUpReleased);
}

bool KyPlayerSetupMenu::OnLeftBumper(int32_t user)
{
    return ForwardToPanel(user, &KyPlayerSetupMenuItem::OnLeftBumper);
}

bool KyPlayerSetupMenu::OnRightBumper(int32_t user)
{
    return ForwardToPanel(user, &KyPlayerSetupMenuItem::OnRightBumper);
}

bool KyPlayerSetupMenu::OnLeftTrigger(int32_t user)
{
    return ForwardToPanel(user, &KyPlayerSetupMenuItem::OnLeftTrigger);
}

bool KyPlayerSetupMenu::OnRightTrigger(int32_t user)
{
    return ForwardToPanel(user, &KyPlayerSetupMenuItem::OnRightTrigger);
}

bool KyPlayerSetupMenu::OnStart(int32_t user)
{
    if (!InputAllowed() || PanelOfUser(user) == nullptr)
        return false;
    KyGameUserJoinMonitor* joins = JoinMonitor();
    // While a join is under way the press is still taken, but the pause menu stays closed.
    if (joins == nullptr || joins->AreAllSlotsIdle())
        KyPauseMenu::ToggleOverScreen(KyMenuManager::PeekInstance(), user);
    return true;
}

void KyPlayerSetupMenu::ShowBackPrompt(int32_t user)
{
    KyMenuManager* menus = KyMenuManager::PeekInstance();
    auto* prompt = menus != nullptr ? dynamic_cast<KyPromptMenu*>(menus->FindRegisteredMenu("PromptMenu")) : nullptr;
    bool shown = false;
    if (prompt != nullptr)
    {
        // The user who pressed back becomes the controlling user, and the prompt then listens only
        // to that user. Another player cannot answer in their place.
        menus->SetControllingUserIndex(user);
        prompt->SetupPrompt(uint32_t(std::size(kBackPromptLines)), kBackPromptLines, true,
                            &KyPlayerSetupMenu::OnBackAnswered, this, KyGameMenuItemPrompt::kButtonsYesNo, false,
                            false);
        prompt->SetInputMode(kInputControllingUser);
        shown = prompt->Show(nullptr, "PromptMenu");
    }
    if (!shown)
        KyLog(kLogError, g_logChannelDefault, "KyPlayerSetupMenu::ShowConfirmTransitionBackPrompt",
              "Unable to display prompt");
}

void KyPlayerSetupMenu::OnBackAnswered(void* self, int32_t answer)
{
    auto* menu = static_cast<KyPlayerSetupMenu*>(self);
    // Answer 0 confirms leaving. Any other answer forgets the user and stays on the screen.
    if (answer != 0)
    {
        menu->m_backUser = -1;
        return;
    }
    bool cover = true;
    // Listeners may set the flag to false through the pointer to leave without a loading screen.
    // With no listener it stays true.
    menu->m_onQueryLeaveLoadingScreen.Invoke(&cover);
    IKyGameFlow* flow = Flow();
    KyGameLoadingScreen* loading = flow != nullptr ? flow->GetLoadingScreen() : nullptr;
    if (!cover || loading == nullptr)
    {
        menu->LeaveToMainMenu();
        return;
    }
    if (loading->IsShowing())
        return;
    // Added before Show, so the notice is not missed even if it comes during that call. If Show
    // fails, the callback is taken off again and the screen leaves directly.
    loading->GetCallbacks().Add(&KyPlayerSetupMenu::OnLoadingShown, menu);
    if (!loading->Show(0))
    {
        loading->GetCallbacks().Remove(&KyPlayerSetupMenu::OnLoadingShown, menu);
        menu->LeaveToMainMenu();
    }
}

void KyPlayerSetupMenu::OnLoadingShown(void* self, int32_t phase)
{
    // Other phases are ignored, so the screen leaves only once per showing, at phase 0.
    if (phase == 0)
        static_cast<KyPlayerSetupMenu*>(self)->LeaveToMainMenu();
}

void KyPlayerSetupMenu::LeaveToMainMenu()
{
    IKyGameFlow* flow = Flow();
    // Taken off first, so later phases of the loading screen cannot start the exit again. The call
    // also runs on the ways here that never added the callback.
    if (KyGameLoadingScreen* loading = flow != nullptr ? flow->GetLoadingScreen() : nullptr)
        loading->GetCallbacks().Remove(&KyPlayerSetupMenu::OnLoadingShown, this);
    if (KyGameUserProfileMonitor* saves = flow != nullptr ? flow->GetProfileMonitor() : nullptr)
    {
        // The flush is requested before the wait, so that the wait covers it, and both come before
        // the event that takes the game to the main menu.
        saves->RequestFlush();
        saves->WaitForSaves();
    }
    // Copied and cleared before the event, because a listener may close this screen and Deactivate
    // resets the member. The listener still gets the user who confirmed.
    const int32_t user = m_backUser;
    m_backUser = -1;
    m_onLeaveToMainMenu.Invoke(user);
}
