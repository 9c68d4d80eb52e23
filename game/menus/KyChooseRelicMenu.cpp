/*
 * Runs the reward choice after a level, with one panel per user slot and a ready timer that the
 * host watches. A choice made on a panel comes back through OnRelicChosen, which marks the user as
 * chosen and ready. When the host finds the timer done, it sends the leave message, and each
 * machine that accepts it runs BeginExit: leftover choices are committed, the screen is covered,
 * and FinishExit then tells the listeners. Cursor messages keep remote users' panels in step
 * meanwhile. The index into m_panels and m_chosen is the user index, and a panel whose own user
 * index is negative is a spare.
 */
#include "game/menus/KyChooseRelicMenu.h"

#include "engine/core/KyLog.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/media/KySoundTrackManager.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyBetweenMissionScreens_local.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"
#include "game/menus/KyReadyCountdownItem.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserProfileQueries.h"

namespace
{
constexpr uint8_t kRelicSendFlags = 3;
constexpr int32_t kRelicPanelDepth = 100;
}  // namespace

KyChooseRelicMenu::KyChooseRelicMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
    : KyPostLevelScreenBase(users, link)
{
    using M = KyChooseRelicMenu;
    // The handlers are registered once for the menu's life; OnEnter and Cleanup switch the
    // subscription on and off around each visit.
    AddSessionHandler<M, &M::OnLeaveMessage>(kMsgLeave, this);
    AddSessionHandler<M, &M::OnCursorMessage>(kMsgCursor, this);
    SetUserLeftHandler(&M::OnUserLeft, this);
}

KyPlayerSetupMenuItem* KyChooseRelicMenu::GetPanel(int32_t user) const
{
    // Any number may be passed in: outside 0 to 3 the result is null, as it is for a slot emptied
    // by Cleanup. The input methods rely on this before they index m_chosen.
    return user >= 0 && user < kPanelCount ? m_panels[user].Get() : nullptr;
}

bool KyChooseRelicMenu::IsLocalUser(int32_t user) const
{
    const KyGameUserManagerBase* users = GetUserManager();
    const KyGameUserBase* gameUser = users != nullptr && user >= 0 ? users->GetActiveGameUser(user) : nullptr;
    // Without a network player the user plays here.
    return gameUser != nullptr && gameUser->m_local;
}

// --- Entering and leaving ------------------------------------------------------------------

void KyChooseRelicMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    // Anything left from an earlier visit goes first. This has to come before the timer and the
    // panels are created, because Cleanup releases both.
    Cleanup();
    SetInputMode(kInputEveryUser);
    LoadAnimFile(kAnimFile);
    IKyGameFlow* flow = IKyGameFlow::Peek();
    CreateReadyTimer(kMenuName, kReadySeconds);

    KyGameUserManagerBase* users = GetUserManager();
    // The clip positions are set up before the loop reads them one by one.
    KyGameMenuUtils::InitializePlayerSetupClipPositions();
    // Four panels are made whatever the number of users, so later code can index by user. They
    // start hidden, and the next loop shows those whose user has something to choose.
    for (int32_t i = 0; i < kPanelCount; ++i)
    {
        auto* panel = new KyPlayerSetupMenuItem(KyPlayerSetupMenuItem::kStartLockboxLevel, users);
        panel->SetVisible(false);
        panel->SetPanelMode(kPanelModeRelic);
        // The handler is static and gets this menu as its context. Cleanup must remove the same
        // pair before the panel is destroyed.
        panel->GetRelicChosenEvent().Add(&KyChooseRelicMenu::OnRelicChosen, this);
        float position[3] = {};
        KyGameMenuUtils::GetPlayerSetupClipPosition(i, position);
        panel->SetPosition(position[0], position[1]);
        // Depths run from 100 to 103, so no two panels share one.
        panel->SetDepth(kRelicPanelDepth + i);
        m_panels[i] = panel;
        AddItem(panel);
    }
    for (int32_t i = 0; users != nullptr && i < kPanelCount && i < users->GetUserCount(); ++i)
    {
        const KyGameUserBase* user = users->GetActiveGameUser(i);
        // Users without a valid profile, or with no pending choice, keep a hidden spare panel; the
        // loop further down deals with their ready flags.
        if (user == nullptr || user->m_profile == nullptr || !user->m_profile->IsValid() ||
            user->m_profile->m_pendingRelicChoice == 0)
            continue;
        KyPlayerSetupMenuItem* panel = m_panels[i].Get();
        const auto* gameUser = dynamic_cast<const KyGameUser*>(user);
        char name[256] = "";
        KyGameUserProfileUtils::GetCardName(dynamic_cast<const KyGameUserManager*>(users), gameUser, name,
                                            sizeof(name));
        panel->SetUserName(name);
        panel->SetUser(i);
        // Straight to the choice: the setup screen's way in asks for a flag
        // of its own, and a remote user's panel would skip it.
        panel->ChangeState(KyPlayerSetupMenuItem::kStateChooseRelic);
        panel->SetVisible(true);
        panel->SetEnabled(true);
    }
    SubscribeSessionMessages(true);
    m_readyTimer->SetFinishWhenAllReady(true);
    // The flags outlive a visit, since Cleanup leaves them as they are. One left set would lock
    // its user's input and make BeginExit pass over that user.
    for (bool& chosen : m_chosen)
        chosen = false;
    ActivateReadyTimer(true);
    // A user with nothing to choose does not hold the others up.
    for (int32_t i = 0; users != nullptr && i < kPanelCount && i < users->GetUserCount(); ++i)
        if (m_panels[i]->GetUserIndex() < 0 && KyReadyCountdownItem::Plays(users->GetActiveGameUser(i)))
            m_readyTimer->SetReadyFlag(i, 1);
    if (KySoundTrackManager* tracks = flow != nullptr ? flow->GetSoundTrackManager() : nullptr)
        tracks->PlayMenuMusic(kPlaylist, false, -1.0f);
    // Set once the panels and the timer exist: Tick's host check and OnLeaveMessage do nothing
    // while this flag is false.
    m_active = true;
    m_cursorClock = 0.0f;
    m_exitPending = false;
    // Cleared here and not in Cleanup, so BeginExit does its work once per visit.
    m_exiting = false;
    KyLog(kLogStatus, g_logChannelDefault, "KyChooseRelicMenu::OnEnter", "Relic choice opened");
}

void KyChooseRelicMenu::OnExit(const char* nextState)
{
    Cleanup();
    KyMenuBase::OnExit(nextState);
}

void KyChooseRelicMenu::OnDestroy() { Cleanup(); }

void KyChooseRelicMenu::Cleanup()
{
    // Runs from OnEnter, OnExit and OnDestroy, so it must cope with being called twice in a row.
    // Messages are switched off before the panels go, so that no handler works on a half-emptied
    // menu.
    SubscribeSessionMessages(false);
    StopListeningToLoadingScreen();
    StopReadyTimer();
    for (auto& panel : m_panels)
    {
        if (panel != nullptr)
        {
            // The order matters: the panel is cut off from this menu's handler and taken out of
            // the item tree while it still exists, then destroyed, and the slot is set to null so
            // that a repeated call skips it.
            panel->GetRelicChosenEvent().Remove(&KyChooseRelicMenu::OnRelicChosen, this);
            RemoveItem(panel.Get());
            panel->Destroy();
        }
        panel = nullptr;
    }
    ReleaseReadyTimer();
    ReleaseAnimFile();
    m_active = false;
    m_exitPending = false;
}

// --- Per frame -----------------------------------------------------------------------------

void KyChooseRelicMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    if (m_readyTimer != nullptr)
        m_readyTimer->Tick(dt);
    const KyGameUserManagerBase* users = GetUserManager();
    // The host alone judges the timer; the other machines wait for its message. m_exiting keeps
    // the check from starting a second exit while the screen is being covered.
    if (m_active && !m_exiting && users != nullptr && users->IsHost() && m_readyTimer != nullptr &&
        KyReadyCountdownItem::ReadyToLeave(users, *m_readyTimer, true))
    {
        // When the send succeeds, the host's own BeginExit comes from OnLeaveMessage. With no
        // session, or when the send returns false, it is called directly below, so the host leaves
        // either way.
        m_readyTimer->Deactivate();
        // Without a session nobody else listens: the host's own copy at once.
        if (!KyGameSessionUtils::IsNetworkSessionActive() ||
            !SendFromHost(kMsgLeave, kLeaveSize, nullptr, 0, "KyChooseRelicMenu::CheckExit",
                          "Failed to inform remote users to exit choose relic menu.", true))
            BeginExit();
    }
    m_cursorClock += dt;
    if (m_cursorClock >= kCursorSeconds)
    {
        // The clock restarts from zero and drops the excess: at 1.99 s a frame of 0.03 s gives
        // 2.02, the cursors go out, and the next two seconds count from 0.
        m_cursorClock = 0.0f;
        SendCursors();
    }
    for (int32_t i = 0; i < kPanelCount; ++i)
        if (m_panels[i] != nullptr && m_panels[i]->GetUserIndex() >= 0)
        {
            // Remote users' panels get false here on each tick, so the ready button appears for
            // local users alone, once their ready flag is 1.
            const bool ready = IsLocalUser(i) && m_readyTimer != nullptr && m_readyTimer->GetReadyFlag(i) == 1;
            m_panels[i]->SetReadyButton(ready, ready);
        }
    // An exit put off by BeginExit is tried again on each tick. BeginExit sets the flag once more
    // if the loading screen is still in the way.
    if (m_active && m_exitPending)
        BeginExit();
}

void KyChooseRelicMenu::SendCursors()
{
    if (!KyGameSessionUtils::IsNetworkSessionActive())
        return;
    for (int32_t i = 0; i < kPanelCount; ++i)
    {
        KyPlayerSetupMenuItem* panel = m_panels[i].Get();
        // Each machine reports its own users, so a user's cursor has one sender. Spare panels have
        // no cursor to report.
        if (panel == nullptr || panel->GetUserIndex() < 0 || !IsLocalUser(i))
            continue;
        uint8_t message[kCursorSize] = {};
        KyGameSessionMessageDefs::WriteHeader(message, kMsgCursor, kCursorSize);
        // Byte 4 carries the user and byte 5 the highlighted entry, which makes up the six bytes:
        // user 2 on entry 1 sends 2, then 1. OnCursorMessage reads the same places, so change both
        // together.
        message[4] = uint8_t(i);
        message[5] = uint8_t(panel->GetSelection());
        if (KyGameSessionUtils::SendMessage(message, kSendTargetAll, kRelicSendFlags, nullptr, nullptr))
            ++m_cursorsSent;
    }
}

// --- Leaving -------------------------------------------------------------------------------

// Every machine: the users here who did not choose get their highlighted
// reward; once the loading screen covers the screen the listeners hear it.
void KyChooseRelicMenu::BeginExit()
{
    KyGameLoadingScreen* loading = GetFlowLoadingScreen();
    // A loading screen that is up without this menu listening to it was not started by this exit.
    // The exit is noted and waits for Tick, instead of covering a screen that is already covered.
    if (loading != nullptr && loading->IsShowing() && !IsListeningToLoadingScreen())
    {
        m_exitPending = true;
        return;
    }
    m_exitPending = false;
    if (m_exiting)
        return;
    // Set before the choices are committed, so a repeated leave message can neither commit nor
    // cover again.
    m_exiting = true;
    // Users who chose already are passed over, so no reward is committed twice. Remote users are
    // left to their own machines, which run this same loop.
    for (int32_t i = 0; i < kPanelCount; ++i)
        if (m_panels[i] != nullptr && m_panels[i]->GetUserIndex() >= 0 && !m_chosen[i] && IsLocalUser(i))
            m_panels[i]->CommitChoice();
    // From here the exit goes on in OnScreenCovered, which calls FinishExit.
    CoverScreen();
}

void KyChooseRelicMenu::FinishExit()
{
    // Cleared before the listeners run, so a late leave message is ignored. The event comes last
    // because a listener may take this menu down, and no member is used after it.
    m_active = false;
    KyLog(kLogStatus, g_logChannelDefault, "KyChooseRelicMenu::CheckExit", "Relic choice left");
    m_done.Invoke();
}

// --- Peers and panels ----------------------------------------------------------------------

bool KyChooseRelicMenu::OnLeaveMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    // Only the session's host ends the screen (its own copy comes from itself).
    if (message == nullptr || !m_active || !KyIsSessionHostPlayer(from))
        return true;
    BeginExit();
    return true;
}

bool KyChooseRelicMenu::OnCursorMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    // The size is checked before bytes 4 and 5 are read; a shorter message is dropped but still
    // counts as handled.
    if (message == nullptr || from == nullptr || KyGameSessionMessageDefs::ReadSize(message) < kCursorSize)
        return true;
    // The value comes from an unsigned byte, so it can't be negative and the upper bound below is
    // enough.
    const int32_t user = message[4];
    const KyGameUserManagerBase* users = GetUserManager();
    const auto* gameUser =
        users != nullptr && user < kPanelCount ? dynamic_cast<const KyGameUser*>(users->GetActiveGameUser(user)) : nullptr;
    // A machine moves only its own users' cursors.
    if (gameUser == nullptr || gameUser->m_local || gameUser->GetNetworkPlayer() != from)
        return true;
    if (KyPlayerSetupMenuItem* panel = GetPanel(user))
        panel->SetSelection(message[5]);
    return true;
}

void KyChooseRelicMenu::OnRelicChosen(void* self, KyPlayerSetupMenuItem* panel, uint32_t relicId,
                                      const KyInventoryItem* item)
{
    auto* menu = static_cast<KyChooseRelicMenu*>(self);
    const int32_t user = panel != nullptr ? panel->GetUserIndex() : -1;
    // A panel whose user has left reports -1 and is ignored, which also keeps the two array writes
    // below in range.
    if (user < 0 || user >= kPanelCount)
        return;
    if (item != nullptr)
        KyLog(kLogStatus, g_logChannelDefault, "KyChooseRelicMenu::OnRelicChosen", "User %d chose a bonus item",
              int(user));
    else
        KyLog(kLogStatus, g_logChannelDefault, "KyChooseRelicMenu::OnRelicChosen", "User %d chose relic 0x%08x",
              int(user), unsigned(relicId));
    // This locks the user's further input and keeps BeginExit from committing for them. The ready
    // flag set next lets the timer finish early once the others are ready too.
    menu->m_chosen[user] = true;
    if (menu->m_readyTimer != nullptr)
        menu->m_readyTimer->SetReadyFlag(user, 1);
}

void KyChooseRelicMenu::OnUserLeft(void* self, KyGameUserBase* user)
{
    static_cast<KyChooseRelicMenu*>(self)->OnUserLeaving(user);
}

void KyChooseRelicMenu::OnUserLeaving(KyGameUserBase* user)
{
    KyGameUserManagerBase* users = GetUserManager();
    for (int32_t i = 0; users != nullptr && user != nullptr && i < kPanelCount && i < users->GetUserCount(); ++i)
        if (users->GetActiveGameUser(i) == user && m_panels[i] != nullptr)
        {
            // With the index at -1 the panel counts as a spare, so Tick, SendCursors and BeginExit
            // pass over it. The panel object itself stays until Cleanup.
            m_panels[i]->SetUser(-1);
            m_panels[i]->SetVisible(false);
        }
}

// --- Input ---------------------------------------------------------------------------------

bool KyChooseRelicMenu::OnAcceptSelection(int32_t user)
{
    // Accept is swallowed while a loading screen is up, so nothing can be chosen behind it.
    if (KyIsLoadingScreenShowing())
        return true;
    KyPlayerSetupMenuItem* panel = GetPanel(user);
    if (panel == nullptr || panel->GetUserIndex() < 0)
        return KyMenuBase::OnAcceptSelection(user);
    // A user who has chosen gets true without the panel being asked, so a second press can't
    // choose again. Indexing is in range because GetPanel returned a panel.
    return m_chosen[user] || panel->OnAcceptSelection(user);
}

bool KyChooseRelicMenu::OnBack(int32_t user)
{
    KyPlayerSetupMenuItem* panel = GetPanel(user);
    if (panel == nullptr || panel->GetUserIndex() < 0)
        return KyMenuBase::OnBack(user);
    // Back is taken and does nothing for a user with a panel: the screen is left through the
    // timer, not by one user.
    return true;
}

bool KyChooseRelicMenu::OnNavigate(int32_t user, int32_t direction)
{
    KyPlayerSetupMenuItem* panel = GetPanel(user);
    if (panel == nullptr || panel->GetUserIndex() < 0)
        return KyMenuBase::OnNavigate(user, direction);
    if (m_chosen[user])
        return true;
    // The new cursor travels on the next tick.
    m_cursorClock = kCursorSeconds;
    return panel->OnNavigate(user, direction);
}

bool KyChooseRelicMenu::OnScroll(int32_t user, float amount)
{
    KyPlayerSetupMenuItem* panel = GetPanel(user);
    if (panel == nullptr || panel->GetUserIndex() < 0)
        return KyMenuBase::OnScroll(user, amount);
    return m_chosen[user] || panel->OnScroll(user, amount);
}
