// The run-mission sub-state base, the exit synopsis and survey screens and the
// start-level and run-level sub-states.
#include "game/online/KyHealthUtils.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/flow/KyRunMission_local.h"
#include "game/flow/KyGameFlow_local.h"

#include <cmath>
#include <utility>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyMenuManager.h"
#include "game/actors/KyCharacterManager.h"
#include "game/actors/KyEntityCreation.h"
#include "game/online/KyEntityCreationData.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyMissionEndStates.h"
#include "game/flow/KyRunMissionMessages.h"
#include "game/menus/KySurveyMenu.h"
#include "game/menus/KyMissionSynopsisMenu.h"
#include "game/menus/KyThanksForPlayingMenu.h"
#include "engine/core/KyRandNumGenerator.h"
#include "game/level/KyLevelManager.h"
#include "game/level/KyLevelUtils.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/flow/KyRichPresenceUtils.h"
#include "game/camera/KyCameraUtils.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyMetricsManager.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"

// The two player-statistics reports of users joining and dropping out of the
// running level (declared here: their header is widely read already).
namespace KyMetricsPlayerStatsMessage
{
void PlayerDroppedDuringLevel(const KyGameUserBase* user);
void PlayerJoinedDuringLevel(KyGameUserBase* user);
}  // namespace KyMetricsPlayerStatsMessage

namespace
{
constexpr uint32_t kRunLevelMsgQueryAllUsersInLevel = KyHash::Compute("QueryAllUsersInLevel");
constexpr uint32_t kRunLevelMsgLevelStart = KyHash::Compute("LevelStart");
constexpr uint32_t kRunLevelMsgLevelEnd = KyHash::Compute("LevelEnd");
constexpr uint32_t kRunLevelMsgQueryExtracted = KyHash::Compute("QueryExtracted");
constexpr uint32_t kRunLevelMsgInformUserLeaving = KyHash::Compute("InformUserLeaving");
constexpr uint32_t kRunLevelMsgInformUserJoined = KyHash::Compute("InformUserJoined");
constexpr uint32_t kRunLevelMsgSendLevelEntityStates = KyHash::Compute("SendLevelEntityStates");
// The global entities that CreateReplicatedEntity can find again. A hash cannot be turned back
// into a name, so another such entity needs a constant here and a branch in that method.
constexpr uint32_t kRunLevelUtilEntity = KyHash::Compute("Level.UtilEntity");
constexpr uint32_t kRunLevelHudEntity = KyHash::Compute("Level.LevelHud");
// The entry animation of a player character that enters a running level.
constexpr uint32_t kRunLevelEntryAnimationRunning = 5;

// Menus that stand on their layers when nothing real is open.
constexpr const char* kRunMissionEmptyMenus[] = {"EmptyLowMenu", "EmptyMediumMenu", "EmptyHighMenu", "VideoMenu"};

// Sends a message without arguments. The entity manager may be gone already, as Leave also runs
// from the destructor, and then nothing is sent.
void RunLevelSend(uint32_t id)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        entities->SendMsgToSubscribers(message);
    }
}
}  // namespace

// --- Base -------------------------------------------------------------------

bool KyRunMissionSubState::CanPause(KyMenuManager* menus) { return menus == nullptr || menus->AllMenusAllowPause(); }

// Only logs and raises the flag; nothing moves on inside this call, so the state has to look at
// the flag itself.
void KyRunMissionSubState::GoOnWithoutMenu(const char* state, const char* menu)
{
    KyLog(kLogWarning, g_logChannelDefault, state, "The menu '%s' is not registered: going on without it", menu);
    m_goOnWithoutMenu = true;
}

// Decides whether this user's pause request counts while menus may be open. It answers yes as soon
// as no real menu is found on top and no only for a user who is in the middle of a hold.
bool KyRunMissionSubState::CanUserPause(KyMenuManager* menus, KyGameUserBase* user)
{
    if (menus == nullptr || menus->GetTopMenu() == nullptr)
        return true;
    for (const char* name : kRunMissionEmptyMenus)
        if (menus->IsMenuOnTop(name))
            return true;
    // A real menu is open: a user holding an input of their menu pad for more
    // than 0.1 s is busy in the menu and does not pause.
    auto* pad = user != nullptr ? KyDynamicCast<KyMenuGamePad>(user->FindGamePad("menu")) : nullptr;
    // A missing user ends here too, because the pad was left null for it.
    if (pad == nullptr)
        return true;
    for (int32_t i = 0; i < KyMenuGamePad::kHoldCount; ++i)
    {
        const KyInputActionHold& hold = pad->GetHold(KyMenuGamePad::Hold(i));
        // Hold time less remaining time is the time held so far: a 0.5 s hold with 0.35 s
        // remaining has run 0.15 s and blocks the pause. A completed hold blocks whatever its
        // times say.
        if (hold.m_held && (hold.m_holdComplete || hold.m_holdTime - hold.m_timeRemaining > kPauseHoldSeconds))
            return false;
    }
    return true;
}

// --- Exit synopsis and survey ----------------------------------------------------

void KyExitSynopsisState::Tick(float)
{
    if (!m_showPending)
        return;
    // Asked again on each tick until the network session has ended; without a session manager
    // there is nothing to wait for.
    if (m_sessions != nullptr && m_sessions->IsNetworkSessionActive())
        return;
    // Cleared before the call, because ShowSynopsis may finish at once and set off the done event
    // from inside it.
    m_showPending = false;
    ShowSynopsis();
}

void KyExitSynopsisState::ShowSynopsis()
{
    // The cast gives null for an unregistered menu and for one of another type, so both take the
    // path without a screen.
    auto* menu = m_menus != nullptr ? dynamic_cast<KyMissionSynopsisMenu*>(m_menus->FindRegisteredMenu("SynopsisMenu"))
                                    : nullptr;
    if (menu == nullptr)
    {
        OnSynopsisDone();  // no synopsis screen: the choice stands at once
        return;
    }
    KyMissionEndSynopsis::FillEntries(menu, m_users, false);
    menu->SetMode(2);
    // The menu belongs to the menu manager's registry and not to this state, so CloseSynopsis must
    // take this subscription back or the menu would go on calling a state that is finished.
    menu->GetDoneEvent().Add(&KyExitSynopsisState::OnMenuDone, this);
    m_menus->PushMenu("SynopsisMenu");
}

// Carries out the choice that led here: reason 0 reports the state as done, reason 1 asks the game
// to quit. Any other value does nothing, including the -1 that CloseSynopsis leaves behind.
void KyExitSynopsisState::OnSynopsisDone()
{
    if (m_exitReason == 0)
        m_done.Invoke();
    else if (m_exitReason == 1 && m_game != nullptr)
        m_game->RequestQuit(true);
}

void KyExitSynopsisState::CloseSynopsis()
{
    if (m_menus != nullptr)
    {
        if (auto* menu = dynamic_cast<KyMissionSynopsisMenu*>(m_menus->FindRegisteredMenu("SynopsisMenu")))
            menu->GetDoneEvent().Remove(&KyExitSynopsisState::OnMenuDone, this);
        m_menus->RemoveMenu("SynopsisMenu");
    }
    // Forgets the choice and a showing still waiting in Tick, so neither can take effect after
    // closing.
    m_exitReason = -1;
    m_showPending = false;
}

void KySurveyState::OnEnter(const char*)
{
    if (m_menus == nullptr)
        return;
    if (auto* menu = dynamic_cast<KySurveyMenu*>(m_menus->FindRegisteredMenu("SurveyMenu")))
        menu->GetDoneEvent().Add(&KySurveyState::OnMenuDone, this);
    m_menus->PushMenu("SurveyMenu");
}

// The menu's event knows only a function and an untyped pointer; the pointer is the state that
// OnEnter registered.
void KySurveyState::OnMenuDone(void* self) { static_cast<KySurveyState*>(self)->OnSurveyDone(); }

// Undoes OnEnter: the subscription goes first, so that removing the menu can no longer report back
// to this state.
void KySurveyState::CloseSurvey()
{
    if (m_menus != nullptr)
    {
        if (auto* menu = dynamic_cast<KySurveyMenu*>(m_menus->FindRegisteredMenu("SurveyMenu")))
            menu->GetDoneEvent().Remove(&KySurveyState::OnMenuDone, this);
        m_menus->RemoveMenu("SurveyMenu");
    }
    m_mode = -1;
}

void KyThanksForPlayingState::OnEnter(const char*)
{
    if (m_menus == nullptr)
        return;
    if (auto* menu = dynamic_cast<KyThanksForPlayingMenu*>(m_menus->FindRegisteredMenu(KyThanksForPlayingMenu::kMenuName)))
    {
        menu->SetShowCode(true);
        menu->GetDoneEvent().Add(&KyThanksForPlayingState::OnMenuClosed, this);
        // Remembers that the handler was added, since OnEnter can also finish without a screen and
        // CloseMenu must then have nothing to take back.
        m_subscribed = true;
        m_menus->PushMenu(KyThanksForPlayingMenu::kMenuName);
        return;
    }
    // Without the screen the story's end goes on at once.
    m_done.Invoke();
}

void KyThanksForPlayingState::OnMenuClosed(void* self) { static_cast<KyThanksForPlayingState*>(self)->m_done.Invoke(); }

// May be called whether or not the screen was shown, and more than once: the flag guards the
// subscription and the active check guards the removal.
void KyThanksForPlayingState::CloseMenu()
{
    if (m_menus == nullptr)
        return;
    auto* menu = dynamic_cast<KyThanksForPlayingMenu*>(m_menus->FindRegisteredMenu(KyThanksForPlayingMenu::kMenuName));
    if (menu != nullptr && m_subscribed)
        menu->GetDoneEvent().Remove(&KyThanksForPlayingState::OnMenuClosed, this);
    m_subscribed = false;
    if (m_menus->IsMenuActive(KyThanksForPlayingMenu::kMenuName))
        m_menus->RemoveMenu(KyThanksForPlayingMenu::kMenuName);
}

// --- Run level ---------------------------------------------------------------------

KyRunLevelState::KyRunLevelState(KyGameManager* game, KyGameUserManagerBase* users,
                                 KyGameSessionManagerBase* sessions, KyMetricsManager* metrics, KyMenuManager* menus)
    : m_game(game), m_users(users), m_sessions(sessions), m_metrics(metrics), m_menus(menus)
{
}

// The short form of leaving takes back the subscriptions that hold a pointer to this object, but
// does not raise m_levelLeft or clear the replication's create requests.
KyRunLevelState::~KyRunLevelState() { Leave(false); }

// Without a user manager the machine counts as host, so it does itself what a client would ask
// for.
bool KyRunLevelState::IsHost() const { return m_users == nullptr || m_users->IsHost(); }

// Builds one bit for each user of this machine, placed at the user's session player index: local
// users with indices 0 and 2 give binary 101, which is 5. Only the first four user slots are
// looked at.
uint8_t KyRunLevelState::LocalUsersMask() const
{
    uint8_t mask = 0;
    if (m_users == nullptr)
        return mask;
    for (int32_t i = 0; i < m_users->GetUserCount() && i < 4; ++i)
    {
        KyGameUserBase* user = m_users->GetActiveGameUser(i);
        if (user == nullptr || !user->m_local)
            continue;
        // A user without a session index is placed by its slot instead.
        const int32_t index = user->GetSessionPlayerIndex() >= 0 ? user->GetSessionPlayerIndex() : i;
        // The mask is one byte, so an index from 8 upwards has no bit and is left out.
        if (index < 8)
            mask = uint8_t(mask | (1u << index));
    }
    return mask;
}

// Adds or removes the handlers for the session messages this state answers while a level runs.
void KyRunLevelState::SubscribeSessionMessages(bool on)
{
    KyGameSessionMessageDispatcher* dispatcher = m_sessions != nullptr ? m_sessions->GetDispatcher() : nullptr;
    // Makes repeated calls harmless to the handler list: Leave can run several times, and a second
    // removal or a second adding stops here.
    if (dispatcher == nullptr || on == m_handlersSubscribed)
        return;
    using namespace KyRunMissionMessages;
    using D = KyGameSessionMessageDispatcher;
    // One table serves both directions, so a handler added to it is also taken back on leaving.
    const KySessionHandlerEntry handlers[] = {
        {kMsgRequestBeginJoin, &D::Member<KyRunLevelState, &KyRunLevelState::OnRequestBeginJoinMessage>},
        {kMsgRequestReplicatedEntities,
         &D::Member<KyRunLevelState, &KyRunLevelState::OnRequestReplicatedEntitiesMessage>},
        {kMsgRequestLevelEntityStates,
         &D::Member<KyRunLevelState, &KyRunLevelState::OnRequestLevelEntityStatesMessage>},
        {kMsgRequestCompleteSnapshots,
         &D::Member<KyRunLevelState, &KyRunLevelState::OnRequestCompleteSnapshotsMessage>},
        {kMsgHeartCounts, &D::Member<KyRunLevelState, &KyRunLevelState::OnHeartCountsMessage>},
        {kMsgClientInLevel, &D::Member<KyRunLevelState, &KyRunLevelState::OnClientInLevelMessage>},
        {kMsgHostInLevel, &D::Member<KyRunLevelState, &KyRunLevelState::OnHostInLevelMessage>},
    };
    SubscribeSessionHandlers(*dispatcher, this, handlers, on);
    if (on)
        KyLog(kLogStatus, g_logChannelDefault, "KyRunLevelState::SubscribeSessionMessages",
              "Subscribing to MSGID_JOIN_REQUEST_BEGIN_JOIN");
    else
        KyLog(kLogStatus, g_logChannelDefault, "KyRunLevelState::UnsubscribeSessionMessages",
              "Unsubscribing from MSGID_JOIN_REQUEST_BEGIN_JOIN");
    m_handlersSubscribed = on;
}

void KyRunLevelState::OnEnter(const char*)
{
    // Arms Leave again, whose closing part runs once for each entry.
    m_exited = false;
    // Starts with this machine's users only; the bits of others come in through the in-level
    // messages.
    m_usersInLevel = LocalUsersMask();
    // A receiver left from an earlier entry is kept, so the query is not subscribed twice.
    if (m_receiver == nullptr)
    {
        m_receiver = new KyEntityMessageReceiver<KyRunLevelState>(this);
        // This state's own reference, given back by the Release in Leave.
        m_receiver->AddRef();
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            entities->SubscribeToMsg(m_receiver->GetHandle(), kRunLevelMsgQueryAllUsersInLevel);
    }
    SubscribeSessionMessages(true);
    if (m_sessions != nullptr)
    {
        m_sessions->GetPlayerLeavingList().Add(&KyRunLevelState::OnSessionUserLeaving, this);
        m_sessions->GetPlayerJoinedList().Add(&KyRunLevelState::OnSessionUserJoined, this);
    }
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        // Sent after the receiver and the session handlers are in place, so a subscriber that
        // reacts with the users-in-level query gets an answer. The byte tells whether the level
        // began as part of a join.
        KyEntityMessage message(kRunLevelMsgLevelStart);
        message.SetArgument<uint8_t>(m_startedDuringJoin ? 1 : 0);
        entities->SendMsgToSubscribers(message);
    }
    if (KyGameSessionReplicationManager* replication =
            m_sessions != nullptr ? m_sessions->GetReplicationManager() : nullptr)
    {
        // These two switches are set the other way round in Leave, so a change to one place needs
        // the matching change in the other.
        replication->SetReplicationActive(true);
        replication->SetAccumulateRemoveRequests(false);
        // Copies of players announced from here on enter a running level; the
        // ids of the local create-remove ranges name entities each machine
        // makes alone, so no announced copy of them is built.
        replication->SetCreatedPlayersState(kRunLevelEntryAnimationRunning);
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            for (const char* name : {"LocalCreateRemovePlayers", "LocalCreateRemoveEntities"})
                if (const KyEntityNetworkIdRange* range = entities->GetNetworkIdRange(name))
                    replication->RemoveCreateRequestsInRange(range->GetFirst(), range->GetLast());
    }
    // A join that left this machine without a local user in the session is marked on the level as
    // an error.
    if (m_startedDuringJoin && m_level != nullptr && m_users != nullptr && m_users->GetFirstSessionLocalUser() == nullptr)
        m_level->SetJoinErrorPending();
    if (m_metrics != nullptr)
    {
        // The level's record names its active modifiers by their stats.
        std::vector<KyMetricsLevelModifier> modifiers;
        for (const KyLevelModifier& modifier : m_mission.levelModifiers)
            modifiers.push_back({modifier.statId, modifier.instanceName.CStr()});
        m_metrics->BeginLevel(m_tutorial, false, 0, modifiers);
    }
    // Puts the timer far ahead so that the first Tick announces this machine's users at once
    // instead of after a whole interval. This holds as long as kInLevelInterval stays below 1000.
    m_inLevelTimer = 1000.0f;
    m_endVideoWait = false;
    // Each level's time counts from its start.
    KyGameUserProfileUtils::ResetLevelTimersForCurrentUsers(true, false);
    // The players' presence names the level while it runs.
    if (const KyRichPresenceLevel* entry = FindRichPresenceLevel(m_mission.levelFile.CStr()))
    {
        KyRichPresenceUtils::SetPresence(3, entry->richPresenceId.CStr());
        KyRichPresenceUtils::SetLevelTypeFlag(m_mission.levelType == kMissionLevelBonus);
        // Set only when the playlist knew the level, so that Leave clears the presence only if
        // this state has set it.
        m_richPresenceSet = true;
    }
}

// Gives null when the game manager, its playlist or the level's entry is absent; OnEnter then
// leaves the presence as it is.
const KyRichPresenceLevel* KyRunLevelState::FindRichPresenceLevel(const char* levelFile)
{
    const KyGameManager* game = KyGameManager::PeekInstance();
    const KyLevelPlaylist* playlist = game != nullptr ? game->GetCurrentLevelPlaylist() : nullptr;
    return playlist != nullptr ? playlist->FindLevel(levelFile) : nullptr;
}

// Tells the other machines which players are in the level here. Host and client fill the same body
// but send it as different messages, which the receivers check by different rules. Sending it
// repeatedly does no damage, because receivers merge the mask with a bitwise or.
void KyRunLevelState::BroadcastInLevel()
{
    using namespace KyRunMissionMessages;
    KyGameSessionReplicationManager* replication = m_sessions != nullptr ? m_sessions->GetReplicationManager() : nullptr;
    InLevel body;
    body.seed = int32_t(m_mission.seed);
    // Frame 0 is sent when there is no replication manager to ask.
    body.frame = replication != nullptr ? int32_t(replication->GetNetworkFrame()) : 0;
    body.usersMask = LocalUsersMask();
    if (IsHost())
    {
        uint8_t message[kHostInLevelSize];
        WriteHostInLevel(body, message);
        KyGameSessionUtils::SendMessage(message, kSendTargetAllIfHost, kSendFlagReliable, nullptr, nullptr);
    }
    else
    {
        uint8_t message[kClientInLevelSize];
        WriteClientInLevel(body, message);
        KyGameSessionUtils::SendMessage(message, kSendTargetAll, kSendFlagReliable, nullptr, nullptr);
    }
}

void KyRunLevelState::Tick(float dt)
{
    m_inLevelTimer += dt;
    // Without a user manager the timer just keeps growing, so the announcement goes out on the
    // first tick that has one.
    if (m_users != nullptr && m_inLevelTimer >= kInLevelInterval)
    {
        BroadcastInLevel();
        // Starts from zero instead of subtracting the interval, so one long frame leads to one
        // message and not to several in a row.
        m_inLevelTimer = 0.0f;
    }
    if (m_metrics != nullptr)
        m_metrics->TickPlayers(dt, m_game != nullptr && m_game->IsGamePaused());
    RefreshPlayerStatus();
    UpdateProfilePlayTime(dt);
    // The end video is over once its menu is no longer active; without a menu manager it counts as
    // over at once.
    if (m_endVideoWait && (m_menus == nullptr || !m_menus->IsMenuActive("VideoMenu")))
    {
        // Cleared before the event, whose handlers may leave the level or begin another wait.
        m_endVideoWait = false;
        m_endVideoFinished.Invoke();
    }
}

// The profiles' level time, which the mission statistics take in at the
// level's end (the synopsis' time), runs with the level's played time: not
// while the game is paused, while the end video plays or while a level
// modifier holds the played time.
void KyRunLevelState::UpdateProfilePlayTime(float dt)
{
    // The pending end video is tested through the flag that Tick clears just before this call
    // would count again; a missing level adds no time either.
    if ((m_game != nullptr && m_game->IsGamePaused()) || m_endVideoWait || m_level == nullptr ||
        m_level->IsPlayedTimeLocked())
        return;
    KyGameUserProfileUtils::AddLevelTimeToCurrentUsers(dt);
}

// Builds the status of the four players anew on each tick, so a player whose character has gone
// does not keep old values.
void KyRunLevelState::RefreshPlayerStatus()
{
    for (PlayerStatus& status : m_status)
        status = PlayerStatus();
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count; ++i)
    {
        const int32_t index = KyGameEntityUtils::GetPlayerIndex(players.handles[i]);
        if (index < 0 || index > 3)
            continue;
        KyEntityMessage query(kRunLevelMsgQueryExtracted);
        // Set beforehand because an entity that does not handle the query, or a handle that no
        // longer leads to one, leaves the result untouched; such a player counts as not extracted.
        query.SetResult<bool>(false);
        if (KyEntity* entity = players.handles[i].Get())
            entity->HandleMessage(query);
        PlayerStatus& status = m_status[index];
        status.present = 1;
        status.extracted = query.GetResult<bool>() ? 1 : 0;
        status.dead = KyHealthUtils::IsAlive(players.handles[i]) ? 0 : 1;
        // Picks the player's bit out of the mask: with mask 5 (binary 101), index 2 gives 1 and
        // index 1 gives 0.
        status.inLevel = (m_usersInLevel >> index) & 1u;
    }
}

// Answers the question whether the players are all in the level. Returns 2 for a message that is
// not its own and 1 for the one it has answered.
int32_t KyRunLevelState::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kRunLevelMsgQueryAllUsersInLevel)
        return 2;
    // Answered in the message's byte, which the level's end reads
    // (KyLevelManager::AskAllUsersInLevel).
    uint8_t answer = 1;
    // The answer becomes 2 as soon as one active user lacks its bit: users in slots 0 and 1 with
    // mask 1 give 2, with mask 3 they give 1. Without a user manager it stays 1.
    if (m_users != nullptr)
        for (int32_t i = 0; i < m_users->GetUserCount() && i < 8; ++i)
            if (m_users->GetActiveGameUser(i) != nullptr && ((m_usersInLevel >> i) & 1u) == 0)
                answer = 2;
    message.SetArgument<uint8_t>(answer);
    return 1;
}

// Takes the state out of the level and is shared by exit, destruction and the destructor. The
// first part removes subscriptions on each call; the part after the m_exited test reports the
// level's end and runs once. Only OnExit asks for the full form.
void KyRunLevelState::Leave(bool full)
{
    if (m_receiver != nullptr)
    {
        // The owner is cut off first, so a message that still reaches the receiver cannot end up
        // in this state while it is being taken down.
        m_receiver->SetOwner(nullptr);
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            entities->UnSubscribeToMsg(m_receiver->GetHandle(), kRunLevelMsgQueryAllUsersInLevel);
        m_receiver->Destroy();
        // Gives back the reference that OnEnter took; the pointer is cleared so that a later entry
        // makes a new receiver.
        m_receiver->Release();
        m_receiver = nullptr;
    }
    SubscribeSessionMessages(false);
    if (m_sessions != nullptr)
    {
        m_sessions->GetPlayerLeavingList().Remove(&KyRunLevelState::OnSessionUserLeaving, this);
        m_sessions->GetPlayerJoinedList().Remove(&KyRunLevelState::OnSessionUserJoined, this);
    }
    // A second call, such as the destructor's after OnExit, stops here, so the level's end is not
    // announced twice.
    if (m_exited)
        return;
    // Set before the messages and events below, because one of their handlers could lead back into
    // Leave.
    m_exited = true;
    RunLevelSend(kRunLevelMsgLevelEnd);
    if (KyGameSessionReplicationManager* replication =
            m_sessions != nullptr ? m_sessions->GetReplicationManager() : nullptr)
    {
        replication->SetReplicationActive(false);
        replication->SetAccumulateRemoveRequests(true);
        // Create requests still waiting belong to the level being left; the short form keeps them.
        if (full)
            replication->ClearAllEntityCreateRequests();
    }
    if (m_richPresenceSet)
    {
        KyRichPresenceUtils::SetPresence(0, "");
        KyRichPresenceUtils::SetLevelTypeFlag(false);
        m_richPresenceSet = false;
    }
    // On a full exit m_levelLeft comes before m_levelEnded, while the short form raises only the
    // second.
    if (full)
        m_levelLeft.Invoke();
    m_levelEnded.Invoke();
    // Reset after the events, so their handlers can still read how the ended level was started.
    m_tutorial = false;
    m_startedDuringJoin = false;
}

void KyRunLevelState::OnExit(const char*)
{
    Leave(true);
    // Drops a wait for the end video, so its finished event is not raised by a state that has been
    // left.
    m_endVideoWait = false;
}

void KyRunLevelState::OnDestroy() { Leave(false); }

// --- Users leaving -----------------------------------------------------------------------

void KyRunLevelState::OnSessionUserLeaving(void* self, KyGameUserBase* user)
{
    static_cast<KyRunLevelState*>(self)->OnUserLeft(user);
}

// Compares the joining user's profile with that of the first other user who plays on the host
// machine and hands the outcome to the profile update. It returns without touching the profile
// when no such user exists or either profile is missing.
void KyRunLevelState::UpdateRejoiningProfile(KyGameUserManagerBase* users, KyGameUserBase* user, const char* function,
                                             bool compareNode)
{
    if (user == nullptr || users == nullptr)
        return;
    KyGameUserBase* host = nullptr;
    int32_t userIndex = -1;
    int32_t hostIndex = -1;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        KyGameUserBase* other = users->GetActiveGameUser(i);
        // The two indices are gathered for the log lines only; the comparison works on the
        // profiles.
        if (other == user)
            userIndex = i;
        auto* game = dynamic_cast<KyGameUser*>(other);
        // Several users can play on the host's machine, and the first one found stands for the
        // mission.
        if (other != user && host == nullptr && game != nullptr && game->GetNetworkPlayer() != nullptr &&
            game->GetNetworkPlayer()->IsHost())
        {
            host = other;
            hostIndex = i;
        }
    }
    if (host == nullptr || user->m_profile == nullptr || host->m_profile == nullptr)
        return;
    const KyGameUserNodeMapInfo& mine = user->m_profile->GetNodeMapInfo();
    const KyGameUserNodeMapInfo& theirs = host->m_profile->GetNodeMapInfo();
    const KyUuid& myMission = user->m_profile->m_currentMissionStats.missionUuid;
    const KyUuid& hostMission = host->m_profile->m_currentMissionStats.missionUuid;
    KyLog(kLogStatus, g_logChannelDefault, function, "User %d joining: mission uuid=%s node map %d,%d", userIndex,
          myMission.ToString().CStr(), mine.m_startX, mine.m_startY);
    KyLog(kLogStatus, g_logChannelDefault, function, "First host user %d: mission uuid=%s node map %d,%d", hostIndex,
          hostMission.ToString().CStr(), theirs.m_startX, theirs.m_startY);
    // A mission identifier that neither profile has set counts as the same.
    const bool sameMission = (!myMission.IsValid() && !hostMission.IsValid()) || myMission == hostMission;
    // The node can match only within the same mission: equal start positions such as 2,1 and 2,1
    // in different missions do not count. With compareNode false it is never a match.
    const bool sameNode =
        compareNode && sameMission && mine.m_startX == theirs.m_startX && mine.m_startY == theirs.m_startY;
    // Called whatever the comparison gave; the two flags tell the update how much of the user's
    // own progress still applies.
    KyGameUserProfileUtils::UpdateProfileForRejoinLevel(user, host, sameNode, sameMission);
}

void KyRunLevelState::OnSessionUserJoined(void* self, KyGameUserBase* user)
{
    static_cast<KyRunLevelState*>(self)->OnUserCompletedJoining(user);
}

// Brings a user who has finished joining into the running level: first the profile, then the items
// shown, then the character, and last the announcement to the level's entities and the metrics.
void KyRunLevelState::OnUserCompletedJoining(KyGameUserBase* user)
{
    static constexpr const char* kFunction = "KyRunLevelState::OnUserCompletedJoining";
    if (user == nullptr || m_users == nullptr)
        return;
    // The joiner's profile takes over the host's mission; a user back on the
    // host's node keeps what it had there.
    UpdateRejoiningProfile(m_users, user, "KyRunLevelState::UpdateProfileForRejoinLevel", true);
    // Fetched after the takeover above, so the inventories are refreshed from the updated profile.
    KyGameUserProfile* profile = KyGameUserProfileUtils::GetLoadedProfile(user);
    if (profile != nullptr)
        KyGameUserProfileUtils::RefreshInventories(*profile);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage update(KyHash::Compute("RequestUpdateCollectedItems"));
        entities->SendMsgToSubscribers(update);
    }
    KyGameUserProfileUtils::OnUserJoinedLevel(user);
    if (profile != nullptr)
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "miscFlags=0x%x", KyGameUserProfileUtils::GetMiscFlags(profile));
    // Each machine looks after its own users; the character of a remote user is made or requested
    // by the machine it plays on.
    if (user->m_local)
        CreateJoinedPlayerCharacter(user);
    // Stays behind the character's creation, during which ChooseStartDead reads the join bits from
    // the profile.
    KyGameUserProfileUtils::ClearJoinPendingForCurrentUsers();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(kRunLevelMsgInformUserJoined);
        message.SetArgument<KyGameUserBase*>(user);
        entities->SendMsgToSubscribers(message);
    }
    KyMetricsPlayerStatsMessage::PlayerJoinedDuringLevel(user);
    const int32_t session = user->GetSessionPlayerIndex();
    // A local user counts as in the level right away, while a remote one is counted when its
    // machine's in-level message arrives.
    if (user->m_local && session >= 0 && session < 4)
        m_usersInLevel = uint8_t(m_usersInLevel | (1u << session));
}

// Returns 1 when the joining user must start dead and 0 when it starts alive. It can spend one of
// the profile's hearts along the way, so it must not be called a second time for the same join.
uint8_t KyRunLevelState::ChooseStartDead(KyGameUserBase* user)
{
    static constexpr const char* kFunction = "KyRunLevelState::OnUserCompletedJoining";
    KyGameUserProfile* profile = KyGameUserProfileUtils::GetLoadedProfile(user);
    // A missing profile gives 0 bits and therefore leaves the method below, which is why the
    // profile can be dereferenced further down.
    const uint32_t bits = profile != nullptr ? KyGameUserProfileUtils::GetMiscFlags(profile) : 0u;
    constexpr uint32_t kJoinBits =
        KyRunMissionMessages::kJoinDiedBefore | KyRunMissionMessages::kJoinAlive | KyRunMissionMessages::kJoinPaysHeart;
    // A user without one of the three join bits is new to the level and simply starts alive.
    if ((bits & kJoinBits) == 0 || m_users == nullptr)
        return 0;
    // Only a user back in the level it left carries its outcome in.
    bool rejoining = false;
    for (int32_t i = 0; i < m_users->GetUserCount() && !rejoining; ++i)
    {
        KyGameUserBase* other = m_users->GetActiveGameUser(i);
        auto* game = dynamic_cast<KyGameUser*>(other);
        // Looks for another user on the host's machine whose profile stands on the same mission
        // node; the first match ends the search.
        rejoining = other != user && game != nullptr && game->GetNetworkPlayer() != nullptr &&
                    game->GetNetworkPlayer()->IsHost() &&
                    KyGameUserProfileUtils::AreUsersOnSameMissionNode(user, other);
    }
    if (!rejoining)
        return 0;
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "User is rejoining level");
    // One precedence for every join path: dead before, then alive, then the heart.
    if ((bits & KyRunMissionMessages::kJoinDiedBefore) != 0)
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Starting dead because player was previously dead");
        return 1;
    }
    // Returns before the heart is touched, so a user marked both alive and as paying a heart keeps
    // it.
    if ((bits & KyRunMissionMessages::kJoinAlive) != 0)
        return 0;
    // Finds the user's slot, which the modifier test below needs to reach the player's entity.
    int32_t index = -1;
    for (int32_t i = 0; i < m_users->GetUserCount() && index < 0; ++i)
        if (m_users->GetActiveGameUser(i) == user)
            index = i;
    const bool noLives = KyGameEntityUtils::HasNoLivesModifier(KyGameEntityUtils::GetPlayerEntityHandle(index));
    const int32_t levelType = m_mission.levelType;
    // Without lives (or on a bonus level) only this level's hearts may pay.
    const bool restricted = noLives || levelType == 1;
    // Paying and checking are one step: success means that the heart is gone already, failure that
    // the user starts dead.
    if (KyGameUserProfileUtils::SpendHeartItem(*profile, restricted, false))
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Successfully removed heart");
        return 0;
    }
    if (restricted)
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              "Starting dead because bHasNoLivesModidier=%u and levelType=%u and could not remove heart",
              noLives ? 1u : 0u, uint32_t(levelType));
    else
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Starting dead: could not remove heart");
    return 1;
}

// Settles how a new character enters, in a fixed order: dead, then the animation of the spawn
// point, then no animation with the launch pod if the caller wants it. The pod is considered only
// in the last case.
KyRunLevelState::PlayerEntry KyRunLevelState::ChoosePlayerEntry(bool startDead, bool launchPod, bool spawnFound,
                                                               int32_t spawnAnimation)
{
    PlayerEntry entry;
    if (startDead)
    {
        entry.animation = KyCharacterManager::kEntryDead;
        return entry;
    }
    // The sign is tested before the conversion to unsigned. A value that is negative, kEntryNone
    // or beyond kEntryExtracted counts as no animation and falls through to the launch pod.
    if (spawnFound && spawnAnimation >= 0 && uint32_t(spawnAnimation) != KyCharacterManager::kEntryNone &&
        uint32_t(spawnAnimation) <= KyCharacterManager::kEntryExtracted)
    {
        entry.animation = uint32_t(spawnAnimation);
        return entry;
    }
    entry.animation = KyCharacterManager::kEntryNone;
    entry.launchPod = launchPod ? 1 : 0;
    return entry;
}

namespace
{
// Marks a camera coordinate that nobody has filled in: the spawn search writes it before asking
// and looks for it afterwards.
constexpr float kSpawnUnknown = 3.4028235e38f;
constexpr int32_t kSpawnNudges = 8;

// Compares with a relative margin of about 3.4e32, which suits the size of the marker; an ordinary
// coordinate such as 120 is some 3.4e38 away and counts as known.
bool IsUnknownSpawnCoordinate(float value)
{
    return std::fabs(value - kSpawnUnknown) <= 1e-6f * kSpawnUnknown;
}

// Writes the position only on success, so a caller trying several sources in turn does not lose
// what it already has.
bool PositionOfEntity(const KyEntityHandle& handle, float (&position)[2])
{
    const KyEntity* entity = handle.IsValid() ? handle.Get() : nullptr;
    if (entity == nullptr)
        return false;
    position[0] = entity->GetPosition().x;
    position[1] = entity->GetPosition().y;
    return true;
}
}  // namespace

// Tries sources in order until one gives a position: a spawn point of the level, the remote
// player's camera or character, this machine's active camera, and at last any player's character.
// The result is then moved aside if another player stands there.
KyRunLevelState::SpawnPosition KyRunLevelState::FindPlayerSpawnPosition(KyGameUserManagerBase* users, int32_t index,
                                                                        uint32_t seed)
{
    SpawnPosition spawn;
    spawn.animation = int32_t(KyCharacterManager::kEntryNone);
    KyRandNumGenerator<KyRandomSeed> generator;
    // The generator starts from the caller's seed, so the random part of the choice can be
    // repeated with the same seed.
    generator.Seed(seed);
    spawn.atSpawnPoint = KyLevelUtils::ChoosePlayerSpawn(0, 1.0f, generator, spawn.position, spawn.animation);
    // The two flags part ways from here on: the fallbacks below set only found, so the spawn
    // point's animation is not used for a position that came from a camera.
    spawn.found = spawn.atSpawnPoint;
    const KyGameUserBase* user = users != nullptr ? users->GetActiveGameUser(index) : nullptr;
    const KyEntityHandle own = KyGameEntityUtils::GetPlayerEntityHandle(index);
    if (!spawn.found && user != nullptr && !user->IsNetPlayerLocal())
    {
        // Where that player looks on its own machine, else where its character stands.
        Math::KyVector2 camera(kSpawnUnknown, kSpawnUnknown);
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage query(KyHash::Compute("CameraTrackerQueryUserCameraPosition"));
            query.SetArgument(index);
            // Subscribers write through this pointer into the local vector, so the answer has to
            // arrive during the send below.
            query.SetResult(&camera);
            entities->SendMsgToSubscribers(query);
        }
        if (!IsUnknownSpawnCoordinate(camera.x) || !IsUnknownSpawnCoordinate(camera.y))
        {
            spawn.position[0] = camera.x;
            spawn.position[1] = camera.y;
            spawn.found = true;
        }
        else
            spawn.found = PositionOfEntity(own, spawn.position);
    }
    if (!spawn.found)
    {
        if (const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera())
        {
            spawn.position[0] = camera->GetPositionX();
            spawn.position[1] = camera->GetPositionY();
            spawn.found = true;
        }
        else
        {
            // Reached without an active camera only; the first player whose entity can be found
            // lends its position.
            KyPlayerHandleArray players;
            KyGameEntityUtils::GetPlayerCharacters(players);
            for (int32_t i = 0; i < players.count && !spawn.found; ++i)
                spawn.found = PositionOfEntity(players.handles[i], spawn.position);
        }
    }
    // Without a position there is nothing to move aside, and the caller must check found before
    // using the rest.
    if (!spawn.found)
        return spawn;
    // Two characters never come in on top of each other.
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    // Moves right by 1.0 until no other player is closer than that in x. With others at 10 and 11,
    // a start at 10.5 goes to 11.5 and then to 12.5, which is free. After eight moves the place is
    // taken as it is.
    for (int32_t nudge = 0; nudge < kSpawnNudges; ++nudge)
    {
        bool crowded = false;
        for (int32_t i = 0; i < players.count && !crowded; ++i)
        {
            float other[2];
            // The player's own character does not count as crowding. The order matters too: the
            // coordinate is read only after PositionOfEntity has filled it. Height is not
            // compared.
            crowded = !(players.handles[i] == own) && PositionOfEntity(players.handles[i], other) &&
                      std::fabs(other[0] - spawn.position[0]) < 1.0f;
        }
        if (!crowded)
            break;
        spawn.position[0] += 1.0f;
    }
    return spawn;
}

// Finds a position, chooses the entry and creates the character on this machine. Returns null for
// an index outside the player range or when no position was found.
KyEntity* KyRunLevelState::CreatePlayerCharacterForUser(int32_t index, bool launchPod, bool startDead, uint32_t seed)
{
    if (index < 0 || index >= KyGameEntityUtils::kMaxPlayerCharacters)
        return nullptr;
    const SpawnPosition spawn = FindPlayerSpawnPosition(KyGameServices::Get().m_userManager, index, seed);
    if (!spawn.found)
    {
        KyLog(kLogError, g_logChannelDefault, "KyRunLevelState::CreatePlayerCharacterForUser",
              "Failed to find a spawn position for user index %d", index);
        return nullptr;
    }
    // Passes atSpawnPoint rather than found, because the animation is meaningful only together
    // with a real spawn point.
    const PlayerEntry entry = ChoosePlayerEntry(startDead, launchPod, spawn.atSpawnPoint, spawn.animation);
    float position[2] = {spawn.position[0], spawn.position[1]};
    return KyGameEntityUtils::CreatePlayerCharacterOnLocalPeer(position, entry.animation, entry.launchPod,
                                                               "DynamicEntities", index);
}

// Gives a joined local user its character: the host creates it directly, a client sends the host a
// request with the outcome already decided.
void KyRunLevelState::CreateJoinedPlayerCharacter(KyGameUserBase* user)
{
    int32_t index = -1;
    for (int32_t i = 0; m_users != nullptr && i < m_users->GetUserCount() && index < 0; ++i)
        if (m_users->GetActiveGameUser(i) == user)
            index = i;
    // A character that exists already (made by the join's load) settled its start.
    if (index < 0 || index >= KyGameEntityUtils::kMaxPlayerCharacters ||
        KyGameEntityUtils::GetPlayerEntityHandle(index).IsValid())
        return;
    // Asked only after the check for an existing character, since the answer can cost a heart.
    const uint8_t startDead = ChooseStartDead(user);
    if (IsHost())
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyRunLevelState::OnUserCompletedJoining",
              "Creating player character with startDead=%u", uint32_t(startDead));
        // Adding the index gives each player a seed of its own: level seed 1000 becomes 1002 for
        // index 2. Without a level the mission's seed is used as it stands.
        CreatePlayerCharacterForUser(index, true, startDead != 0,
                                     m_level != nullptr ? m_level->GetLevelSeed() + uint32_t(index) : m_mission.seed);
        return;
    }
    // A user with neither a place in the session nor a platform user behind it is not requested
    // from the host.
    if (user->GetSessionPlayerIndex() == -1 && !user->HasPlatformUser())
        return;
    KyRunMissionMessages::RequestPlayerCharacter body;
    body.userIndex = index;
    body.startedDuringJoin = 1;
    // Decided here and carried to the host, because the join bits and hearts were read from this
    // machine's profile of the user.
    body.startDead = startDead;
    uint8_t message[KyRunMissionMessages::kRequestPlayerCharacterSize];
    KyRunMissionMessages::WriteRequestPlayerCharacter(body, message);
    // A failed send is only logged; this method does not try again.
    if (!KyGameSessionUtils::SendMessage(message, kSendTargetHost, kSendFlagReliable, nullptr, nullptr))
        KyLog(kLogError, g_logChannelDefault, "KyRunLevelState::RequestCreatePlayerCharacterOnHost",
              "Failed to request player character creation.");
}

int32_t KyRunLevelState::CountSessionUsers() const
{
    int32_t count = 0;
    for (int32_t i = 0; m_users != nullptr && i < m_users->GetUserCount(); ++i)
    {
        const KyGameUserBase* user = m_users->GetActiveGameUser(i);
        // A session index of -1 means that the user holds a slot but is not in the session.
        count += user != nullptr && user->GetSessionPlayerIndex() != -1 ? 1 : 0;
    }
    return count;
}

// Handles a departure in the order profile, mask, entities, and raises m_userLeft last, when the
// level no longer counts the user.
void KyRunLevelState::OnUserLeft(KyGameUserBase* user)
{
    if (user == nullptr)
        return;
    // The second argument tells whether others remain: the leaving user is itself counted while it
    // holds its session index, hence the test for more than one.
    if (user->IsNetPlayerLocal())
        KyGameUserProfileUtils::OnLocalUserLeaving(user, CountSessionUsers() > 1);
    if (m_users != nullptr)
        for (int32_t i = 0; i < m_users->GetUserCount() && i < 8; ++i)
            if (m_users->GetActiveGameUser(i) == user)
                m_usersInLevel = uint8_t(m_usersInLevel & ~(1u << i));
    InformUserLeaving(user, m_users, m_characters, m_level);
    m_userLeft.Invoke(user);
}

// Reports a departure to metrics, entities, characters and level. It takes its managers as
// arguments, and the user must still be in the user list, because the index that the other steps
// need is looked up there.
void KyRunLevelState::InformUserLeaving(KyGameUserBase* user, KyGameUserManagerBase* users,
                                        KyCharacterManager* characters, KyLevelManager* level)
{
    if (characters == nullptr || user == nullptr || users == nullptr)
        return;
    int32_t index = -1;
    for (int32_t i = 0; i < users->GetUserCount() && index < 0; ++i)
        if (users->m_users[i] == user)
            index = i;
    if (index < 0)
        return;
    KyMetricsPlayerStatsMessage::PlayerDroppedDuringLevel(user);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(kRunLevelMsgInformUserLeaving);
        // Carries the index beside the pointer, so subscribers need not search the user list
        // themselves.
        message.SetArgument<std::pair<KyGameUserBase*, int32_t>>({user, index});
        entities->SendMsgToSubscribers(message);
    }
    // Follows the message, so subscribers hear of the departure before the character manager drops
    // the player.
    characters->RemovePlayer(index);
    if (level != nullptr)
        level->HandleGameUserLeft(user);
}

// --- Session messages ----------------------------------------------------------------

bool KyRunLevelState::OnRequestBeginJoinMessage(const uint8_t*, IKyNetPlayer* from, IKyNetPlayer*)
{
    // Only the host describes the running mission to a joining machine; elsewhere the message is
    // reported as not handled.
    if (!IsHost() || from == nullptr)
        return false;
    KyGameSessionReplicationManager* replication = m_sessions != nullptr ? m_sessions->GetReplicationManager() : nullptr;
    uint8_t message[KyGameSessionMessageDefs::kHeaderSize + KyGameSessionUtils::kMissionBodySize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, 33, sizeof(message));
    // Views the bytes behind the header as the fixed-size array that Convert fills. The buffer was
    // sized from the same two constants, so the body ends exactly at its end.
    auto& body = *reinterpret_cast<uint8_t(*)[KyGameSessionUtils::kMissionBodySize]>(
        message + KyGameSessionMessageDefs::kHeaderSize);
    const int32_t section = m_level != nullptr ? m_level->GetCurrentSection() : 0;
    // The record carries the current frame and level section along with the mission, so the joiner
    // learns where the running level stands and not just which level it is.
    KyGameSessionUtils::Convert(m_mission, replication != nullptr ? replication->GetNetworkFrame() : 0,
                                uint8_t(section), KyGameSessionUtils::GetRecordContext(), body);
    if (!KyGameSessionUtils::SendMessageToPlayer(message, nullptr, from, kSendFlagReliable))
    {
        KyLog(kLogError, g_logChannelDefault, "KyRunLevelState::OnRequestBeginJoinMessage",
              "Failed to respond to remote user request to join session.");
        return false;
    }
    return true;
}

bool KyRunLevelState::OnRequestReplicatedEntitiesMessage(const uint8_t*, IKyNetPlayer* from, IKyNetPlayer*)
{
    KyGameSessionReplicationManager* replication = m_sessions != nullptr ? m_sessions->GetReplicationManager() : nullptr;
    if (!IsHost() || replication == nullptr || from == nullptr)
        return false;
    // The creation records go out before the list of ids, and both go only to the player who
    // asked.
    replication->ResendCreationDataToPlayer(from);
    replication->SendCreatedEntityIds(from);
    return true;
}

bool KyRunLevelState::OnRequestLevelEntityStatesMessage(const uint8_t*, IKyNetPlayer* from, IKyNetPlayer*)
{
    // This state holds no entity states itself: it passes the asking player on, and each
    // subscriber sends its own. Unlike the neighbouring requests, this one is not limited to the
    // host.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(kRunLevelMsgSendLevelEntityStates);
        message.SetArgument<IKyNetPlayer*>(from);
        entities->SendMsgToSubscribers(message);
    }
    return true;
}

bool KyRunLevelState::OnRequestCompleteSnapshotsMessage(const uint8_t*, IKyNetPlayer*, IKyNetPlayer*)
{
    KyGameSessionReplicationManager* replication = m_sessions != nullptr ? m_sessions->GetReplicationManager() : nullptr;
    if (!IsHost() || replication == nullptr)
        return false;
    // Sends nothing by itself; it resets the replication's timers for full snapshots, without
    // regard to who asked.
    replication->ResetFullSnapshotTimers();
    return true;
}

// Takes over the heart counts a remote machine reports for one of its users, in the three
// inventories that hold them, and lets the displays update when something changed.
bool KyRunLevelState::OnHeartCountsMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    KyRunMissionMessages::HeartCounts counts;
    if (!KyRunMissionMessages::ReadHeartCounts(message, counts) || m_users == nullptr || from == nullptr)
        return false;
    // Only the sender's own users: a peer may not rewrite another machine's
    // players.
    KyGameUserBase* user = counts.userIndex >= 0 && counts.userIndex < m_users->GetUserCount()
                               ? m_users->GetActiveGameUser(counts.userIndex)
                               : nullptr;
    // An index outside the user list has become a null user by now and is settled by this same
    // test.
    if (!KyGameSessionUtils::IsRemoteUserOfSender(user, from))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyRunLevelState::OnHeartCountsMessage",
              "Ignored heart counts for user %d: not a user of the sender", counts.userIndex);
        // The message was read and dealt with, so it counts as handled even though its contents
        // are dropped.
        return true;
    }
    // The remote player's copy of its profile takes the hearts its machine counts.
    KyGameUserProfile* profile = KyGameUserProfileUtils::GetLoadedProfile(user);
    if (profile == nullptr)
        return true;
    bool changed = KyInventoryUtils::SetHeartItemCount(profile->GetInventory(), counts.first);
    // The call stands before the or: the other way round, an earlier change would cut the
    // evaluation short and leave this inventory with its old count.
    changed = KyInventoryUtils::SetHeartItemCount(profile->GetCollectedItemInventory(), counts.second) || changed;
    changed = KyInventoryUtils::SetHeartItemCount(profile->GetPrevCollectedItemInventory(), counts.third) || changed;
    if (changed && KyEntityMgr::PeekInstance() != nullptr)
    {
        KyEntityMessage update(KyHash::Compute("RequestUpdateCollectedItems"));
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(update);
    }
    return true;
}

bool KyRunLevelState::OnHostInLevelMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    KyRunMissionMessages::InLevel body;
    // Accepted only from the host; a message that does not read properly is refused as well.
    if (!KyRunMissionMessages::IsFromHost(from) || !KyRunMissionMessages::ReadHostInLevel(message, body))
        return false;
    // Bits are only added here, so a late or repeated message cannot take a player out; that
    // happens in OnUserLeft.
    m_usersInLevel = uint8_t(m_usersInLevel | body.usersMask);
    return true;
}

bool KyRunLevelState::OnClientInLevelMessage(const uint8_t* message, IKyNetPlayer*, IKyNetPlayer*)
{
    KyRunMissionMessages::InLevel body;
    if (!KyRunMissionMessages::ReadClientInLevel(message, body))
        return false;
    m_usersInLevel = uint8_t(m_usersInLevel | body.usersMask);
    return true;
}

// --- Replicated entities -----------------------------------------------------------------

KyEntity* KyRunLevelState::CreateReplicatedEntity(int32_t networkId, const KyEntityCreationData& record,
                                                  const KyNetPeerId* peer)
{
    static constexpr const char* kFunction = "KyRunLevelState::CreateReplicatedEntity";
    // The record's method decides which helper builds the entity. A record without the data its
    // method calls for gives null instead of a half-made entity.
    switch (record.GetMethod())
    {
    case kCreationPlayerCharacter:
    {
        KyEntity* player = record.GetPlayer() != nullptr
                               ? KyGameEntityUtils::CreatePlayerCharacterFromCreationData(networkId, *record.GetPlayer(), peer)
                               : nullptr;
        // Raised only for a player that was really created, so listeners never receive null.
        if (player != nullptr)
            m_replicatedPlayerCreated.Invoke(player);
        return player;
    }
    case kCreationEnemyCharacter:
    {
        KyEntityCreationData copy = record;
        return copy.GetEnemy() != nullptr
                   ? KyGameEntityUtils::CreateEnemyCharacterFromCreationData(networkId, *copy.GetEnemy(), peer)
                   : nullptr;
    }
    case kCreationGlobalEntity:
    {
        // Works on a copy, so the record passed in stays as it came.
        KyEntityCreationData copy = record;
        // A record without a hash gets 0, which matches neither known name and ends in the error
        // below.
        const uint32_t hash = copy.GetGlobalNameHash() != nullptr ? *copy.GetGlobalNameHash() : 0;
        const char* name = hash == kRunLevelUtilEntity ? "Level.UtilEntity"
                           : hash == kRunLevelHudEntity ? "Level.LevelHud"
                                                        : "";
        if (name[0] == '\0')
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to get name for global entity with id hash 0x%x",
                  hash);
            return nullptr;
        }
        // A global entity is not created: each machine already has its own under this name, and it
        // only has to be found and given the host's id.
        KyEntityMgr* entities = KyEntityMgr::PeekInstance();
        KyEntity* entity = entities != nullptr ? entities->GetEntityByName(name, true).Get() : nullptr;
        if (entity == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find global entity with hash 0x%x", hash);
            return nullptr;
        }
        // Entered in the range the host drew the id from, so that the host's
        // snapshots and messages for that id find this machine's entity.
        if (entity->GetNetworkId() != networkId &&
            !entities->SetEntityNetworkIdInRange("LevelGlobalEntities", entity, networkId))
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to give global entity %s network id %d", name,
                  networkId);
            return nullptr;
        }
        return entity;
    }
    case kCreationGenericEntity:
        return record.GetGeneric() != nullptr
                   ? KyGameEntityUtils::CreateEntityFromCreationData(networkId, *record.GetGeneric(), peer)
                   : nullptr;
    default:
        // A method unknown to this switch is logged and gives null, so a new creation method needs
        // a case here before its entities can appear.
        KyLog(kLogError, g_logChannelDefault, kFunction, "Unknown entity creation method %d",
              int32_t(record.GetMethod()));
        return nullptr;
    }
}
