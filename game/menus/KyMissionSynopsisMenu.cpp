/*
 * Runs the results screen after a mission, from loading its clips to leaving it together with the
 * other machines. Entries are stored per slot, OnEnter starts the load state, and Tick loads the
 * animation file and switches to the run state once UpdateState allows it. The panels show the
 * stored entries and pass accepts to OnAcceptSelection, which marks users on the shared ready
 * timer. Only the host judges that timer, in CheckExit; it covers its screen and sends a message
 * that makes the clients cover theirs. OnExit and OnDestroy share one Teardown.
 */
#include "game/menus/KyMissionSynopsisMenu.h"

#include <algorithm>
#include <cstring>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/media/KySoundTrackManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyBetweenMissionScreens_local.h"
#include "game/menus/KyReadyCountdownItem.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyBuildMode.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserProfileQueries.h"
#include "game/profile/KyGameUserProfileMonitor.h"
#include "net/session/IKyNetPlayer.h"

namespace
{
constexpr int32_t kSynopsisSoundSelect = 5;
constexpr int32_t kSynopsisBackgroundDepth = -200;
constexpr int32_t kSynopsisCentred = 2;
constexpr uint32_t kSynopsisFailedRed = 0xFF4C4CFFu;

IKyGameFlow* SynopsisFlow() { return IKyGameFlow::Peek(); }

}  // namespace

KyMissionSynopsisMenu::KyMissionSynopsisMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
    : KyPostLevelScreenBase(users, link)
{
    // Routes the host's transition message to this object; Teardown ends the subscription to
    // session messages.
    AddSessionHandler<KyMissionSynopsisMenu, &KyMissionSynopsisMenu::OnTransitionMessage>(kMsgTransition, this);
}

const char* KyMissionSynopsisMenu::PlaylistOf(int32_t mode)
{
    // Mode 1 is the failed mission, which also turns the title red, and mode 2 uses the session
    // title. Teardown leaves the mode at -1, which gives an empty playlist name.
    switch (mode)
    {
    case 0:
        return "completemission";
    case 1:
        return "fail";
    case 2:
        return "quitmissionstats";
    default:
        return "";
    }
}

void KyMissionSynopsisMenu::SetUserEntry(int32_t index, const KySynopsisEntry& entry,
                                         const KySynopsisRecordFlags& flags)
{
    if (index < 0 || index >= kSlotCount)
        return;
    // RefreshRemoteCard updates only slots marked present, so a remote player's later figures
    // reach a card only if an entry was set for that slot first.
    m_slots[index].present = true;
    m_slots[index].entry = entry;
    m_slots[index].flags = flags;
}

void KyMissionSynopsisMenu::ClearEntries()
{
    // Only the data is reset here; the panels belong to DestroyWidgets.
    for (UserSlot& slot : m_slots)
    {
        slot.present = false;
        slot.entry = KySynopsisEntry();
        slot.flags = KySynopsisRecordFlags();
    }
}

KySynopsisUserMenuItem* KyMissionSynopsisMenu::GetPanel(int32_t index) const
{
    return index >= 0 && index < kSlotCount ? m_slots[index].panel.Get() : nullptr;
}

// --- Entering and leaving ------------------------------------------------------------------

void KyMissionSynopsisMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    SetInputMode(kInputEveryUser);
    m_exitCheckEnabled = true;
    m_elapsed = 0.0f;
    IKyGameFlow* flow = SynopsisFlow();
    CreateReadyTimer(kMenuName, kReadySeconds);
    // Assigned directly, so the change to the load state starts from idle whatever state an
    // earlier visit left behind.
    m_state = kIdleState;
    ChangeState(kLoadState);
    if (KySoundTrackManager* tracks = flow != nullptr ? flow->GetSoundTrackManager() : nullptr)
        tracks->PlayMenuMusic(PlaylistOf(m_mode), false, -1.0f);
    // Automatic saving is turned on for the time this screen is open; Teardown turns it off again.
    if (KyGameUserProfileMonitor* saves = flow != nullptr ? flow->GetProfileMonitor() : nullptr)
        saves->SetAutoSaveEnabled(true);
    ListenForProfiles(true);
    KyLog(kLogStatus, g_logChannelDefault, "KyMissionSynopsisMenu::OnEnter", "Mission synopsis in mode %d",
          int(m_mode));
}

// --- Remote players' cards -----------------------------------------------------------------

void KyMissionSynopsisMenu::OnProfileReceived(void* self, KyGameUser* user)
{
    static_cast<KyMissionSynopsisMenu*>(self)->RefreshRemoteCard(user);
}

void KyMissionSynopsisMenu::ListenForProfiles(bool listen)
{
    auto* seats = dynamic_cast<KyGameUserManager*>(GetUserManager());
    // The flag makes repeated calls harmless: the listener is added once, and a second Teardown
    // removes nothing. With another kind of user manager no remote profiles are followed.
    if (seats == nullptr || listen == m_listeningForProfiles)
        return;
    if (listen)
        seats->GetProfileReceivedListeners().Add(&KyMissionSynopsisMenu::OnProfileReceived, this);
    else
        seats->GetProfileReceivedListeners().Remove(&KyMissionSynopsisMenu::OnProfileReceived, this);
    m_listeningForProfiles = listen;
}

// The owner sends its players' profiles as its synopsis opens: the copy here
// then holds the mission's figures the owner's own card shows.
void KyMissionSynopsisMenu::RefreshRemoteCard(const KyGameUser* user)
{
    KyGameUserManagerBase* users = GetUserManager();
    const IKyNetPlayer* player = user != nullptr ? user->GetNetworkPlayer() : nullptr;
    const KyMissionStats* received = KyGameUserProfileUtils::GetCurrentMissionStats(user);
    // Local players are left out, and so is a user without a network player or received
    // statistics.
    if (users == nullptr || player == nullptr || player->IsLocal() || received == nullptr)
        return;
    for (int32_t i = 0; i < users->GetUserCount() && i < kSlotCount; ++i)
    {
        if (users->GetActiveGameUser(i) != user || !m_slots[i].present)
            continue;
        KySynopsisEntry& entry = m_slots[i].entry;
        // The old secured count is swapped for the new one. With 12 items counted, 9 of them
        // secured, and 11 secured in the new figures, the result is 12 - 9 + 11 = 14, so the 3
        // carried items remain. The minimum keeps the difference from falling below zero: 5
        // counted and 9 secured gives 5 - 5 + 11 = 11.
        const KyMissionStats& stats = *received;
        // The items beyond the secured loot (those still carried) stay as counted.
        entry.itemCount = entry.itemCount - std::min(entry.itemCount, entry.stats.lootSecured) + stats.lootSecured;
        entry.secondCount =
            entry.secondCount - std::min(entry.secondCount, entry.stats.specialLootSecured) + stats.specialLootSecured;
        // Replaced only after both sums, which still need the old secured figures.
        entry.stats = stats;
        // Without a panel the new figures simply wait in the entry, and CreateWidgets shows them
        // when it builds the card.
        if (KySynopsisUserMenuItem* panel = m_slots[i].panel.Get())
        {
            panel->SetStats(entry.stats, m_slots[i].flags);
            LogCard(i);
        }
    }
}

void KyMissionSynopsisMenu::LogCard(int32_t index) const
{
    const KyMissionStats& stats = m_slots[index & 3].entry.stats;
    KyLog(kLogStatus, g_logChannelDefault, "KyMissionSynopsisMenu::CreateWidgets",
          "The synopsis card of user %d: %lld s played, %u kills, %.1f damage dealt, %.1f damage taken, %u deaths, "
          "%u rolls, %u bullets dodged",
          int(index), static_cast<long long>(stats.totalLevelTime), stats.kills, double(stats.damageDealt),
          double(stats.damageTaken), stats.deaths, stats.rolls, stats.bulletsDodged);
}

void KyMissionSynopsisMenu::OnExit(const char* nextState)
{
    Teardown();
    KyMenuBase::OnExit(nextState);
}

void KyMissionSynopsisMenu::OnDestroy() { Teardown(); }

void KyMissionSynopsisMenu::Teardown()
{
    // Listeners go first, so that no profile or session message reaches the slots while they are
    // being taken down.
    ListenForProfiles(false);
    SubscribeSessionMessages(false);
    StopListeningToLoadingScreen();
    // The widgets' clips come from the animation file, so they are destroyed before that file is
    // released.
    DestroyWidgets();
    ResetState();
    ReleaseAnimFile();
    IKyGameFlow* flow = SynopsisFlow();
    if (KyGameUserProfileMonitor* saves = flow != nullptr ? flow->GetProfileMonitor() : nullptr)
    {
        // The flush is requested before the wait so that the wait covers it, and automatic saving
        // is switched off last.
        saves->RequestFlush();
        saves->WaitForSaves();
        saves->SetAutoSaveEnabled(false);
    }
    ClearEntries();
    ReleaseReadyTimer();
    // The mode has to be set again before the next entry, or the screen would open with no
    // playlist name.
    m_mode = -1;
}

// --- State machine -------------------------------------------------------------------------

void KyMissionSynopsisMenu::OnLeaving()
{
    KyLog(kLogStatus, g_logChannelDefault, "KyMissionSynopsisMenu::Tick", "Mission synopsis left (mode %d)",
          int(m_mode));
}

// --- Widgets -------------------------------------------------------------------------------

void KyMissionSynopsisMenu::CreateWidgets()
{
    // Starting from nothing lets this be called again without doubling the items.
    DestroyWidgets();
    float centreX = 0.0f, centreY = 0.0f;
    KyReadyCountdownItem::ViewCentre(centreX, centreY);
    m_background = new KyMenuItemImage(kBackgroundClip);
    m_background->SetPosition(centreX, centreY);
    m_background->SetDepth(kSynopsisBackgroundDepth);
    // A background without a "totalresults" child simply gets no title, and m_titleText stays
    // null.
    if (KyMovieClipObject* clip = m_background->GetClip())
        if (KyMovieClipRef title = clip->GetChildByPath("totalresults"); title.IsValid())
        {
            m_titleText = new KyScreenFontRenderDelegate();
            // A mission that ended on a lost level says so, in red.
            const bool failed = m_mode == 1;
            m_titleText->SetStyle(0, failed ? kSynopsisFailedRed : 0xFFFFFFFFu, 2.7687833f, kSynopsisCentred,
                                  0x191919FFu, 0.125f);
            m_titleText->SetText(m_mode == 2 ? "ksiTotalResultsSession"
                                 : failed    ? "ksiTotalResultsMissionFailed"
                                             : "ksiTotalResultsMission",
                                 true);
            m_titleText->SetUniformScale(0.6f);
            m_titleText->SetTarget(title.GetClip());
        }
    AddItem(m_background.Get());

    // The completion time: the longest level time among the local users.
    m_completionSeconds = 0;
    KyGameUserManagerBase* users = GetUserManager();
    // Slot and user index are the same number here. With local users at 310 and 425 seconds and a
    // remote one at 500, the time shown is 425; with no local user it is 0.
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        const KyGameUserBase* user = users != nullptr ? users->GetActiveGameUser(i) : nullptr;
        if (user == nullptr || !user->IsNetPlayerLocal())
            continue;
        const int32_t seconds = int32_t(uint32_t(m_slots[i].entry.stats.totalLevelTime));
        if (seconds > m_completionSeconds)
            m_completionSeconds = seconds;
    }
    m_completionTime = new KyMenuItemImage(kCompletionTimeClip);
    m_completionTime->SetPosition(centreX, centreY);
    if (KyMovieClipObject* clip = m_completionTime->GetClip())
        KySynopsisUserMenuItem::ShowTime(clip, m_completionSeconds);
    AddItem(m_completionTime.Get());

    // The shared positions are prepared before the loop below reads one for each slot.
    KyGameMenuUtils::InitializePlayerSetupClipPositions();
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        // Each slot gets a panel, even an empty one, so code that runs after this can rely on
        // m_slots[i].panel. Which of them belong to a user is decided in the next loop.
        auto* panel = new KySynopsisUserMenuItem(users);
        panel->SetAcceptCallback(this, &KyMissionSynopsisMenu::AcceptFromPanel);
        float position[3] = {};
        KyGameMenuUtils::GetPlayerSetupClipPosition(i, position);
        panel->SetPosition(position[0], position[1]);
        panel->SetStats(m_slots[i].entry.stats, m_slots[i].flags);
        m_slots[i].panel = panel;
        AddItem(panel);
    }
    // Only users who count as playing are tied to their panel and logged; the other panels keep no
    // user.
    for (int32_t j = 0; users != nullptr && j < users->GetUserCount() && j < kSlotCount; ++j)
        if (KyReadyCountdownItem::Plays(users->GetActiveGameUser(j)))
        {
            m_slots[j].panel->SetUser(j);
            LogCard(j);
        }
    // Started last, when the cards exist. DestroyWidgets stops the timer, so stopping and starting
    // stay paired when the widgets are rebuilt.
    ActivateReadyTimer(true);
}

// Destroyed, not only taken off the root: a removed item keeps its clips.
void KyMissionSynopsisMenu::DestroyWidgets()
{
    // This delegate is owned by a plain pointer. It is detached from the title clip before it is
    // deleted, and before the background holding that clip is destroyed, so the clip never refers
    // to a freed delegate.
    if (m_titleText != nullptr)
    {
        m_titleText->SetTarget(nullptr);
        delete m_titleText;
        m_titleText = nullptr;
    }
    for (KySmartPointer<KyMenuItemImage>* image : {&m_background, &m_completionTime})
    {
        if (*image != nullptr)
        {
            RemoveItem(image->Get());
            (*image)->Destroy();
        }
        *image = nullptr;
    }
    for (UserSlot& slot : m_slots)
    {
        // The item leaves the menu before it is destroyed, and the smart pointer lets go last,
        // which keeps the object alive through both steps.
        if (slot.panel != nullptr)
        {
            RemoveItem(slot.panel.Get());
            slot.panel->Destroy();
        }
        slot.panel = nullptr;
    }
    StopReadyTimer();
}

// --- Per frame -----------------------------------------------------------------------------

void KyMissionSynopsisMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    if (UpdateState(dt, kAutoReadyDelay))
    {
        // The cards and the completion time live in their own animation file.
        LoadAnimFile(kAnimFile);
        // The state changes only after the file is loaded, because the run state is where the
        // cards are needed and accepts are taken.
        ChangeState(kRunState);
    }
    // Checked before the timer ticks, so a timer that finishes in this frame is acted on in the
    // next one.
    CheckExit();
    if (m_readyTimer != nullptr)
        m_readyTimer->Tick(dt);
    if (!m_exitCheckEnabled)
        return;
    const float before = m_elapsed;
    m_elapsed += dt;
    // True only in the frame that crosses the delay. With a delay of 1.0, a step from 0.98 to 1.01
    // shows the buttons, and the next frame, starting at 1.01, does not repeat it.
    if (before < kAcceptDelay && m_elapsed >= kAcceptDelay)
        for (UserSlot& slot : m_slots)
            if (slot.panel != nullptr)
                slot.panel->ShowReadyButton();
}

void KyMissionSynopsisMenu::CheckExit()
{
    static constexpr const char* kFunction = "KyMissionSynopsisMenu::CheckExit";
    const KyGameUserManagerBase* users = GetUserManager();
    // Clients stop here and wait for the host's message. The loading screen test also keeps the
    // host from leaving and sending a second time once its screen is covered.
    if (users == nullptr || !users->IsHost() || KyIsLoadingScreenShowing() || m_readyTimer == nullptr ||
        !m_exitCheckEnabled || m_state != kRunState)
        return;
    // With no playing user there is nobody to wait for (the timer would never
    // finish): the screen is left once it would take accepts.
    if (!KyReadyCountdownItem::ReadyToLeave(users, *m_readyTimer, m_elapsed >= kAcceptDelay))
        return;
    // The host covers its own screen whether or not a message can be sent. The message carries no
    // payload; its arrival alone tells a client to leave.
    StartExitTransition();
    if (KyGameSessionUtils::CanSendMessage(false, kSendTargetAllIfHost, -1))
        SendFromHost(kMsgTransition, kTransitionSize, nullptr, 0, kFunction,
                     "Failed to inform remote users to transition to level.");
}

// Covers the screen; once covered, the menu leaves. Without a loading screen
// the menu leaves at once.
void KyMissionSynopsisMenu::StartExitTransition()
{
    if (KyIsLoadingScreenShowing())
        return;
    CoverScreen();
}

// --- Peers ---------------------------------------------------------------------------------

bool KyMissionSynopsisMenu::OnTransitionMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    // The host has already decided in CheckExit, so it does not act on this message.
    const KyGameUserManagerBase* users = GetUserManager();
    if (users != nullptr && users->IsHost())
        return false;
    // Only the session's host decides when the screen is left.
    if (message == nullptr || !KyIsSessionHostPlayer(from) || m_state != kRunState)
        return true;
    if (!KyIsLoadingScreenShowing())
        StartExitTransition();
    return true;
}

// --- Input ---------------------------------------------------------------------------------

bool KyMissionSynopsisMenu::AcceptFromPanel(void* self, int32_t user)
{
    // The panels call through a plain function pointer; self is the menu given to
    // SetAcceptCallback in CreateWidgets.
    return static_cast<KyMissionSynopsisMenu*>(self)->OnAcceptSelection(user);
}

bool KyMissionSynopsisMenu::OnAcceptSelection(int32_t user)
{
    // The user is checked against the timer's slot count because it indexes the timer's flags.
    // GetPanel checks the menu's own slot range separately.
    if (m_elapsed < kAcceptDelay || KyIsLoadingScreenShowing() || m_state != kRunState || m_readyTimer == nullptr ||
        user < 0 || user >= KyGameMenuReadyTimer::kSlotCount)
        return false;
    // Requested with each accept, so the timer need not run its full length once everyone is
    // ready.
    m_readyTimer->SetFinishWhenAllReady(true);
    // Sound and log come only with a user's first accept. Pressing again finds the flag at 1, sets
    // the same values once more and still returns true.
    if (m_readyTimer->GetReadyFlag(user) != 1)
    {
        KyMenuUtils::PlayMenuSound(kSynopsisSoundSelect);
        KyLog(kLogStatus, g_logChannelDefault, "KyMissionSynopsisMenu::OnAcceptSelection",
              "Ready on the synopsis: user %d", user);
    }
    m_readyTimer->SetReadyFlag(user, 1);
    if (KySynopsisUserMenuItem* panel = GetPanel(user))
        panel->SetReady(true);
    return true;
}

bool KyMissionSynopsisMenu::OnNavigate(int32_t user, int32_t direction)
{
    // The user number is also the slot number, so input reaches only that user's own card. An
    // index out of range yields no panel and the result is false.
    KySynopsisUserMenuItem* panel = GetPanel(user);
    return panel != nullptr && panel->OnNavigate(user, direction);
}

bool KyMissionSynopsisMenu::OnScroll(int32_t, float) { return false; }

bool KyMissionSynopsisMenu::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    // Before CreateWidgets and after DestroyWidgets there is no panel, and the tap is reported as
    // not taken.
    KySynopsisUserMenuItem* panel = GetPanel(user);
    return panel != nullptr && panel->OnGestureTapLeft(user, event);
}
