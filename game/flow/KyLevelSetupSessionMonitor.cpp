// The level-setup session monitor: the switchboard of the screens between levels.
#include "game/flow/KyLevelSetupSessionMonitor.h"
#include "game/flow/KyBetweenLevels_local.h"
#include "game/flow/KyRunMission_local.h"

#include <cmath>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/menus/lockbox/KyLockboxLevelMenu.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionManagerBaseDefs.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "game/online/KyGameUserManager.h"
#include "net/KyNetLog.h"
#include "game/online/KyReadyTimerServices.h"
#include "game/flow/KyRunMissionSubStates.h"

namespace
{
// Bodies start right behind the header, so the body offsets in the readers and writers below are
// counted from here.
constexpr uint32_t kSetupHeader = KyGameSessionMessageDefs::kHeaderSize;
// The id under which OnUserJoined tells the entities about a new user.
constexpr uint32_t kSetupMsgInformUserJoined = KyHash::Compute("InformUserJoined");

// The messages the monitor hands on to a screen as they are.
constexpr uint8_t kSetupNodeMapMessages[] = {33, 43, 125, 128, 129, 131};
// These lists are used twice: SubscribeSessionMessages registers a handler for each type in them,
// and OnMenuSessionMessage looks the type up again to pick the screen. Adding a number to a list
// does both. A type must stand in one list only, as the lookup stops at the first list that holds
// it.
constexpr uint8_t kSetupPlayerSetupMessages[] = {122, 124, 126};
constexpr uint8_t kSetupLockboxMessages[] = {140, 141, 144, 145, 146, 147, 149, 150, 151, 154, 155, 160, 179};
// Registered like the others but bound to OnIgnoredMessage, so these types reach none of the
// screens.
constexpr uint8_t kSetupIgnoredMessages[] = {136, 137, 138, 139};

// A message without a sender does not count as the host's.
bool SetupFromHost(const IKyNetPlayer* from) { return from != nullptr && from->IsHost(); }

template <class Menu>
Menu* SetupMenu(KyMenuManager* menus, const char* name)
{
    // Null stands for no menu manager, no such menu, or a menu of another class. The monitor
    // therefore tests its menu pointers before use and works with any of the screens absent.
    return menus != nullptr ? dynamic_cast<Menu*>(menus->FindRegisteredMenu(name)) : nullptr;
}

bool SetupContains(const uint8_t* list, size_t count, uint8_t type)
{
    for (size_t i = 0; i < count; ++i)
        if (list[i] == type)
            return true;
    return false;
}
}  // namespace

// --- Messages --------------------------------------------------------------------------------

bool KyLevelSetupMessages::CheckMessage(const uint8_t* message, uint8_t type, uint32_t size)
{
    // The null test must stay first, as both reads go through the pointer. The size is the one
    // given in the header and is a minimum, so a longer message of the same type passes too.
    return message != nullptr && KyGameSessionMessageDefs::ReadType(message) == type &&
           KyGameSessionMessageDefs::ReadSize(message) >= size;
}

void KyLevelSetupMessages::WriteExitTimer(const ExitTimer& body, uint8_t (&out)[kExitTimerSize])
{
    // Two bytes between the flags and the time are never written below. Clearing the buffer first
    // sends them as zeros instead of whatever was on the stack.
    std::memset(out, 0, sizeof(out));
    KyGameSessionMessageDefs::WriteHeader(out, kMsgExitTimer, kExitTimerSize);
    out[kSetupHeader] = body.kind;
    out[kSetupHeader + 1] = body.flags;
    uint32_t bits = 0;
    // Copies the float's bit pattern, not its value: a conversion to an integer would turn 2.5
    // seconds into 2. ReadExitTimer undoes this the same way.
    std::memcpy(&bits, &body.timeLeft, sizeof(bits));
    KyNetBytes::PutU32(out + kSetupHeader + 4, bits);
}

bool KyLevelSetupMessages::ReadExitTimer(const uint8_t* message, ExitTimer& out)
{
    if (!CheckMessage(message, kMsgExitTimer, kExitTimerSize))
        return false;
    const uint32_t bits = KyNetBytes::GetU32(message + kSetupHeader + 4);
    float time = 0.0f;
    std::memcpy(&time, &bits, sizeof(time));
    // The time test is written as a negated range so that a NaN is turned away too: each
    // comparison with it is false. Kinds above 1 are refused because OnExitTimerMessage has a
    // timer for 0 and 1 only.
    if (message[kSetupHeader] > 1 || !(time >= 0.0f && time <= kMaxExitTimerSeconds))
        return false;
    // The result is filled in after the last check, so a refused message leaves the caller's
    // struct as it was.
    out.kind = message[kSetupHeader];
    out.flags = message[kSetupHeader + 1];
    out.timeLeft = time;
    return true;
}

void KyLevelSetupMessages::WriteUserState(uint8_t userIndex, uint8_t status, uint8_t (&out)[kUserStateSize])
{
    std::memset(out, 0, sizeof(out));
    KyGameSessionMessageDefs::WriteHeader(out, kMsgUserState, kUserStateSize);
    out[kSetupHeader] = userIndex;
    out[kSetupHeader + 1] = status;
}

bool KyLevelSetupMessages::ReadUserState(const uint8_t* message, uint8_t& userIndex, uint8_t& status)
{
    // Asks for just the two body bytes that are read. An index of 4 or more is refused before the
    // caller uses it to look up a user.
    if (!CheckMessage(message, kMsgUserState, kSetupHeader + 2) || message[kSetupHeader] >= 4)
        return false;
    userIndex = message[kSetupHeader];
    status = message[kSetupHeader + 1];
    return true;
}

// --- Life -----------------------------------------------------------------------------------------

KyLevelSetupSessionMonitor::KyLevelSetupSessionMonitor(KyGameSessionManagerBase* sessions, KyMenuManager* menus,
                                                       KyGameUserManagerBase* users, KyGameUserJoinMonitor* joins)
    : m_sessions(sessions), m_menus(menus), m_users(users), m_joins(joins)
{
    // The services must exist before the ready states, which are handed the raw pointer in the
    // loop below. Without a session manager they get null.
    if (sessions != nullptr)
        m_readyServices = std::make_unique<KyReadyTimerServices>(sessions, nullptr);
    for (auto& ready : m_ready)
        ready = std::make_unique<KyGameMenuReadyTimer::ReadyState>(users, m_readyServices.get());
}

KyLevelSetupSessionMonitor::~KyLevelSetupSessionMonitor()
{
    // The dispatcher, the player lists and the menus hold a pointer to this object. Leaving the
    // states takes it back from them before the object goes.
    if (m_inLevelSetup)
        ExitLevelSetupStates(false);
}

// With no user manager the machine counts as its own host, so it runs the countdowns itself.
bool KyLevelSetupSessionMonitor::IsHost() const { return m_users == nullptr || m_users->IsHost(); }

bool KyLevelSetupSessionMonitor::IsNetworkSessionActive() const
{
    return m_sessions != nullptr && m_sessions->IsNetworkSessionActive();
}

bool KyLevelSetupSessionMonitor::IsNodeMapShowing() const
{
    return m_nodeMapMenu != nullptr && m_nodeMapMenu->IsShowing();
}

bool KyLevelSetupSessionMonitor::IsPlayerSetupShowing() const
{
    return m_playerSetupMenu != nullptr && m_playerSetupMenu->IsShowing();
}

bool KyLevelSetupSessionMonitor::LockboxExitAllowed() const
{
    // This answer chooses between the two lockbox timers: when true UpdateLockboxExitTimer runs
    // the group's exit, when false UpdateLockboxVoteTimer runs the local vote. A missing menu
    // gives false.
    return m_lockboxMenu != nullptr && m_lockboxMenu->IsExitAllowed();
}

void KyLevelSetupSessionMonitor::SetJoinMonitor(bool active)
{
    if (m_joins == nullptr)
        return;
    if (active)
        m_joins->Activate(1, 0);
    else
        m_joins->Deactivate(true);
}

void KyLevelSetupSessionMonitor::StopReadyStates()
{
    for (auto& ready : m_ready)
        ready->Stop();
}

void KyLevelSetupSessionMonitor::ClearTimers()
{
    // The request flag belongs to the lockbox countdown. Left set, it would keep a client from
    // asking for the exit in the next setup.
    m_clientLockboxExitRequested = false;
    m_nodeMapTimer = KyLevelSetupExitTimer();
    m_lockboxTimer = KyLevelSetupExitTimer();
    m_lockboxVoteTimer = KyLevelSetupExitTimer();
}

void KyLevelSetupSessionMonitor::EnterLevelSetupStates(int32_t kind)
{
    // A second call while already inside is ignored, and the kind it brings is dropped with it.
    if (m_inLevelSetup)
        return;
    m_setupKind = kind;
    // The three menus are looked up once and kept as plain pointers until ExitLevelSetupStates.
    // They must outlive the setup, and ConnectMenus below needs them already filled in.
    m_playerSetupMenu = SetupMenu<KyPlayerSetupMenu>(m_menus, "PlayerSetupMenu");
    m_nodeMapMenu = SetupMenu<KyNodeMapMenu>(m_menus, "NodeMapMenu");
    m_lockboxMenu = SetupMenu<KyLockboxLevelMenu>(m_menus, "LockboxLevelMenu");
    SubscribeSessionMessages(true);
    ConnectMenus(true);
    // Joins are taken in from the start for kind 0 only. With another kind the monitor stays off
    // until something such as LeaveDeck turns it on.
    SetJoinMonitor(kind == 0);
    if (m_users != nullptr)
        for (int32_t i = 0; i < m_users->GetUserCount(); ++i)
        {
            if (m_nodeMapMenu != nullptr)
                m_nodeMapMenu->SetUserStatus(i, false);
            if (m_playerSetupMenu != nullptr)
                m_playerSetupMenu->SetUserStatus(i, false);
        }
    // ReleaseHeldUsers counts this down before it lets in anyone who is on hold.
    m_holdReleaseDelay = kHoldReleaseDelay;
    if (m_lockboxMenu != nullptr)
        m_lockboxMenu->BeginLevelSetup();
    m_inLevelSetup = true;
    // Votes, saved node times and countdowns start afresh, so nothing left from an earlier setup
    // can start or shorten a countdown in this one.
    StopReadyStates();
    m_nodeTimes.clear();
    ClearTimers();
}

void KyLevelSetupSessionMonitor::ExitLevelSetupStates(bool logMissing)
{
    if (!m_inLevelSetup)
    {
        if (logMissing)
            KyLog(kLogStatus, g_logChannelDefault, "KyLevelSetupSessionMonitor::ExitLevelSetupStates",
                  "Requesting to exit level setup states but we haven't entered.");
        return;
    }
    // Handlers go first, and the menus are told while their pointers are still set. Were the
    // pointers cleared earlier, ConnectMenus would find nothing and the menus would keep this
    // object as their host.
    SubscribeSessionMessages(false);
    ConnectMenus(false);
    SetJoinMonitor(false);
    if (m_lockboxMenu != nullptr)
        m_lockboxMenu->EndLevelSetup();
    if (m_playerSetupMenu != nullptr)
        m_playerSetupMenu->Reset();
    if (m_nodeMapMenu != nullptr)
        m_nodeMapMenu->EndLevelSetup();
    m_playerSetupMenu = nullptr;
    m_nodeMapMenu = nullptr;
    m_lockboxMenu = nullptr;
    m_inLevelSetup = false;
    StopReadyStates();
    m_nodeTimes.clear();
    ClearTimers();
    // No kind uses -1 in the checks here, so the tests for kind 0 fail until the next entry.
    m_setupKind = -1;
    m_holdReleaseDelay = 0.0f;
}

void KyLevelSetupSessionMonitor::ConnectMenus(bool on)
{
    // The casts bring both pointers to one base type, which the list needs. The player setup menu
    // is not among them: it gets no host pointer from here.
    for (KyLevelSetupMenu* menu : {static_cast<KyLevelSetupMenu*>(m_nodeMapMenu),
                                   static_cast<KyLevelSetupMenu*>(m_lockboxMenu)})
        if (menu != nullptr)
            menu->SetHost(on ? this : nullptr);
}

void KyLevelSetupSessionMonitor::SubscribeSessionMessages(bool on)
{
    KyGameSessionMessageDispatcher* dispatcher = m_sessions != nullptr ? m_sessions->GetDispatcher() : nullptr;
    // The flag makes repeated calls harmless: a second subscribe would otherwise add each handler
    // again. Without a dispatcher nothing is registered and the flag stays as it is, so a later
    // call can still do the work.
    if (dispatcher == nullptr || on == m_subscribed)
        return;
    using D = KyGameSessionMessageDispatcher;
    using M = KyLevelSetupSessionMonitor;
    // One helper adds or removes depending on the direction, so the list of types below serves
    // both and what was added is also what gets removed.
    auto handle = [&](uint32_t type, D::Function function) {
        if (on)
            dispatcher->AddHandler(type, this, function);
        else
            dispatcher->RemoveHandler(type, this, function);
    };
    KyLog(kLogStatus, g_logChannelDefault,
          on ? "KyLevelSetupSessionMonitor::SubscribeSessionMessages" : "KyLevelSetupSessionMonitor::UnsubscribeSessionMessages",
          on ? "Subscribing to MSGID_JOIN_REQUEST_BEGIN_JOIN" : "Unsubscribing from MSGID_JOIN_REQUEST_BEGIN_JOIN");
    handle(KyLevelSetupMessages::kMsgBeginJoin, &D::Member<M, &M::OnMenuSessionMessage>);
    for (uint8_t type : kSetupNodeMapMessages)
        handle(type, &D::Member<M, &M::OnMenuSessionMessage>);
    for (uint8_t type : kSetupPlayerSetupMessages)
        handle(type, &D::Member<M, &M::OnMenuSessionMessage>);
    for (uint8_t type : kSetupLockboxMessages)
        handle(type, &D::Member<M, &M::OnMenuSessionMessage>);
    for (uint8_t type : kSetupIgnoredMessages)
        handle(type, &D::Member<M, &M::OnIgnoredMessage>);
    handle(KyLevelSetupMessages::kMsgTransition, &D::Member<M, &M::OnTransitionMessage>);
    handle(KyLevelSetupMessages::kMsgExitPostMissionLockbox, &D::Member<M, &M::OnExitPostMissionLockboxLevel>);
    handle(KyLevelSetupMessages::kMsgExitTimer, &D::Member<M, &M::OnExitTimerMessage>);
    handle(KyLevelSetupMessages::kMsgUserState, &D::Member<M, &M::OnUserStateMessage>);
    handle(KyLevelSetupMessages::kMsgSetupChoice, &D::Member<M, &M::OnSetupChoiceMessage>);
    if (on)
    {
        // These lists call a plain function with a context pointer. Removal must pass the same
        // function and the same object as the addition.
        m_sessions->GetPlayerLeavingList().Add(&M::OnUserLeaving, this);
        m_sessions->GetPlayerJoinedList().Add(&M::OnUserJoined, this);
    }
    else
    {
        m_sessions->GetPlayerLeavingList().Remove(&M::OnUserLeaving, this);
        m_sessions->GetPlayerJoinedList().Remove(&M::OnUserJoined, this);
    }
    // Hold changes are announced by KyGameUserManager alone, so with another user manager class
    // this part is skipped.
    if (auto* seats = dynamic_cast<KyGameUserManager*>(m_users))
    {
        if (on)
            seats->GetOnHoldListeners().Add(&M::OnOnHoldChanged, this);
        else
            seats->GetOnHoldListeners().Remove(&M::OnOnHoldChanged, this);
    }
    m_subscribed = on;
}

// --- Session messages ---------------------------------------------------------------------------

bool KyLevelSetupSessionMonitor::OnMenuSessionMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    // The type and body are looked at only once the message claims at least a full header.
    if (message == nullptr || KyGameSessionMessageDefs::ReadSize(message) < kSetupHeader)
        return false;
    const uint8_t type = KyGameSessionMessageDefs::ReadType(message);
    if (type == KyLevelSetupMessages::kMsgBeginJoin)
    {
        // The deck has no way in: the machine that asks hears so and leaves.
        if (IsHost() && IsDeckUp())
        {
            if (m_sessions != nullptr && from != nullptr)
                m_sessions->RefuseJoin(from, KyGameSessionManagerBaseDefs::kJoinRefusedOnDeck);
            return true;
        }
        // Without a player setup menu a join request is answered with true, the same default that
        // the other screen messages get at the end of this function.
        return m_playerSetupMenu == nullptr || m_playerSetupMenu->OnRequestBeginJoinMessage(message, from);
    }
    KyLevelSetupMenu* menu = nullptr;
    if (SetupContains(kSetupNodeMapMessages, sizeof(kSetupNodeMapMessages), type))
        menu = m_nodeMapMenu;
    else if (SetupContains(kSetupPlayerSetupMessages, sizeof(kSetupPlayerSetupMessages), type))
        menu = m_playerSetupMenu;
    else if (SetupContains(kSetupLockboxMessages, sizeof(kSetupLockboxMessages), type))
        menu = m_lockboxMenu;
    return menu == nullptr || menu->OnSessionMessage(type, message, from);
}

bool KyLevelSetupSessionMonitor::OnTransitionMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    // Only the host orders transitions.
    if (IsHost() || !SetupFromHost(from) ||
        !KyLevelSetupMessages::CheckMessage(message, KyLevelSetupMessages::kMsgTransition, kSetupHeader + 2))
        return true;
    // The order is only stored here. UpdatePendingMessages carries it out during an update, once a
    // screen that can take it is up. There is one slot, so a second order arriving first replaces
    // the earlier one.
    SetPendingTransition(message[kSetupHeader], message[kSetupHeader + 1]);
    return true;
}

bool KyLevelSetupSessionMonitor::OnExitPostMissionLockboxLevel(const uint8_t* message, IKyNetPlayer* from,
                                                               IKyNetPlayer*)
{
    static constexpr const char* kFunction = "KyLevelSetupSessionMonitor::OnExitPostMissionLockboxLevel";
    if (message == nullptr)
        return true;
    if (IsHost())
    {
        KyLog(kLogStatus, g_logChannelNetwork, kFunction, "Host received MSGID_JOIN_EXIT_POST_MISSION_LOCKBOX_LEVEL");
        return true;
    }
    if (!SetupFromHost(from))
        return true;
    KyLog(kLogStatus, g_logChannelNetwork, kFunction,
          "Client received MSGID_JOIN_EXIT_POST_MISSION_LOCKBOX_LEVEL. Caching message data.");
    if (m_pendingLockboxExit)
        KyLog(kLogWarning, g_logChannelNetwork, kFunction,
              "Overwriting cached message data for MSGID_JOIN_EXIT_POST_MISSION_LOCKBOX_LEVEL");
    // Kept for UpdatePendingMessages like a transition. A second message changes nothing but the
    // log, since the flag carries no data.
    m_pendingLockboxExit = true;
    return true;
}

bool KyLevelSetupSessionMonitor::OnExitTimerMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    KyLevelSetupMessages::ExitTimer body;
    if (!SetupFromHost(from) || !KyLevelSetupMessages::ReadExitTimer(message, body))
        return true;
    // A lockbox time means nothing without its menu. ReadExitTimer has already limited the kind to
    // 0 or 1, so the choice below covers both.
    if (body.kind == 1 && m_lockboxMenu == nullptr)
        return true;
    KyLevelSetupExitTimer& timer = body.kind == 0 ? m_nodeMapTimer : m_lockboxTimer;
    const bool counting = (body.flags & 1u) != 0;
    // The host's flag moves the timer between idle (0) and counting (1) only. A client whose own
    // countdown has run out is in state 2, and a late "counting" message does not start it again.
    if (counting && timer.state == 0)
        timer.state = 1;
    else if (!counting && timer.state == 1)
        timer.state = 0;
    timer.timeLeft = body.timeLeft;
    // Bit 4 is what BroadcastTimer sets when all players are ready. RecordNodeTime uses it to
    // choose which of a node's two times to store.
    timer.allReady = (body.flags & 4u) != 0 ? 1 : 0;
    return true;
}

bool KyLevelSetupSessionMonitor::OnUserStateMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    uint8_t index = 0;
    uint8_t status = 0;
    if (!KyLevelSetupMessages::ReadUserState(message, index, status))
        return true;
    // A machine speaks for its own players only, on the map as in the setup.
    if (m_users == nullptr || !KyGameSessionUtils::IsRemoteUserOfSender(m_users->GetActiveGameUser(index), from))
        return true;
    // The two screens read different bits. The map ignores bit 0x02 and the setup ignores bit
    // 0x01: a status of 0x01 marks the user on the map and gives the setup 0, while 0x02 leaves
    // the map unmarked and gives the setup 2.
    if (m_nodeMapMenu != nullptr)
        m_nodeMapMenu->SetUserStatus(index, (status & 0x3Du) != 0);
    if (m_playerSetupMenu != nullptr)
        m_playerSetupMenu->OnUserStatusMessage(index, uint8_t(status & 0x3Eu));
    return true;
}

bool KyLevelSetupSessionMonitor::OnSetupChoiceMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    if (!SetupFromHost(from) ||
        !KyLevelSetupMessages::CheckMessage(message, KyLevelSetupMessages::kMsgSetupChoice, kSetupHeader + 2))
        return true;
    // The bytes are signed: 0xFF becomes -1, the value the hooks also get when a countdown ends
    // without a node.
    const int32_t x = int8_t(message[kSetupHeader]);
    const int32_t y = int8_t(message[kSetupHeader + 1]);
    // The choice goes to one screen at most, and the player setup comes before the lockbox. The
    // answer further down does not depend on which of them took it.
    if (!IsHost())
    {
        if (IsPlayerSetupShowing())
            InvokeHook(0, x, y);
        else if (IsLockboxOnTop())
            InvokeHook(2, x, y);
    }
    // Only a map that shows the choice (or its own count) says it does.
    if (IsNodeMapShowing() && m_nodeMapMenu->CanAnswerReadyQuery() && m_users != nullptr)
    {
        // One bit for each local user by index: local users 0 and 2 give 1 + 4 = 5. The loop stops
        // at 32 because a larger shift would not fit the mask.
        uint32_t mask = 0;
        for (int32_t i = 0; i < m_users->GetUserCount() && i < 32; ++i)
        {
            KyGameUserBase* user = m_users->GetActiveGameUser(i);
            if (user != nullptr && user->m_local)
                mask |= 1u << i;
        }
        uint8_t answer[KyLevelSetupMessages::kSetupChoiceSeenSize] = {};
        KyGameSessionMessageDefs::WriteHeader(answer, KyLevelSetupMessages::kMsgSetupChoiceSeen, sizeof(answer));
        KyNetBytes::PutU32(answer + kSetupHeader, mask);
        KyGameSessionUtils::SendMessage(answer, kSendTargetHost, kSendFlagReliable | kSendFlagOncePerMachine,
                                        nullptr, nullptr);
    }
    return true;
}

// --- The screens' questions ----------------------------------------------------------------------

void KyLevelSetupSessionMonitor::OnMenuReadyMessage(const uint8_t* body, uint32_t size, int32_t senderUser)
{
    // Three bytes are needed because the third one names the ready state the message is for.
    if (body == nullptr || size < 3)
        return;
    const int32_t index = body[2];
    // States 0 and 1 belong to the node map and are taken at any time. States 2 and 3 belong to
    // the lockbox and are dropped while its exit is not allowed, when just the local players'
    // votes decide.
    if (index == 0 || index == 1)
        m_ready[index]->OnReadyMessage(body, size, senderUser);
    else if ((index == 2 || index == 3) && LockboxExitAllowed())
        m_ready[index]->OnReadyMessage(body, size, senderUser);
}

int32_t KyLevelSetupSessionMonitor::GetNodeMapReadyFlag(int32_t slot) const
{
    // A slot out of range reads as 0, the same as a player who is not ready.
    return slot >= 0 && slot < KyGameMenuReadyTimer::kSlotCount ? m_ready[0]->GetValue(slot) : 0;
}

void KyLevelSetupSessionMonitor::SetNodeMapReadyFlag(int32_t slot, int32_t value) { m_ready[0]->SetReadyFlag(slot, value); }

bool KyLevelSetupSessionMonitor::RequestNodeMapReady(int32_t slot)
{
    // A vote to skip counts only while the countdown runs and has more than kSkipThreshold left. A
    // player who has already voted gets false, so a true result means that this call set the vote.
    // UpdateNodeMapExitTimer counts the votes.
    if (m_nodeMapTimer.state != 1 || !(m_nodeMapTimer.timeLeft > kSkipThreshold) || slot < 0 ||
        slot >= KyGameMenuReadyTimer::kSlotCount || m_ready[1]->GetValue(slot) == 1)
        return false;
    m_ready[1]->SetReadyFlag(slot, 1);
    return true;
}

void KyLevelSetupSessionMonitor::ClearNodeMapReady(int32_t slot) { m_ready[1]->SetReadyFlag(slot, 0); }

void KyLevelSetupSessionMonitor::OnNodeMapExitStarted()
{
    // The exit is now happening, so the countdown goes back to idle from either counting or
    // finished. In kind 0 joins are shut first, so nobody is taken in halfway through the exit.
    if (m_nodeMapTimer.state == 1 || m_nodeMapTimer.state == 2)
    {
        if (m_inLevelSetup && m_setupKind == 0)
            SetJoinMonitor(false);
        m_nodeMapTimer.state = 0;
        m_nodeMapTimer.timeLeft = 0.0f;
        m_nodeMapTimer.broadcastTimer = kBroadcastRestart;
        m_ready[1]->Stop();
    }
    if (m_playerSetupMenu != nullptr)
        m_playerSetupMenu->Reset();
    // State 0 has to be stopped along with the skip votes, because the host's update starts a
    // countdown from any ready player it finds there.
    StopReadyStates();
}

// The lockbox blocks of the map just built each get their shop, seeded from
// the map's own seed, before anybody can walk into one.
void KyLevelSetupSessionMonitor::OnNodeMapRebuilt(uint32_t seed, const std::vector<uint16_t>& lockboxCells)
{
    if (m_lockboxMenu == nullptr)
        return;
    std::vector<KyLockboxLevelMenuDefs::ShopPosition> positions;
    positions.reserve(lockboxCells.size());
    // A cell packs two signed coordinates, the first in the low byte and the second in the high
    // byte. 0x0203 gives 3 and 2, and 0x02FF gives -1 and 2.
    for (uint16_t cell : lockboxCells)
        positions.push_back({int8_t(cell & 0xFFu), int8_t(cell >> 8)});
    m_lockboxMenu->OnInformRebuiltNodeMap(seed, positions);
}

void KyLevelSetupSessionMonitor::OnAdvanceFromLockboxLevelToNodeMap()
{
    static constexpr const char* kFunction = "KyLevelSetupSessionMonitor::OnAdvanceFromLockboxLevelToNodeMap";
    // Starting the countdown shut the joins. Turning them on here would let somebody in while the
    // group is about to leave.
    if (m_nodeMapTimer.state == 1)
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Skip open session because exit timer is active");
        return;
    }
    if (!m_inLevelSetup)
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "AdvancingFromLockboxToNodeMap and m_inLevelSetupStates == false");
    SetJoinMonitor(true);
}

void KyLevelSetupSessionMonitor::SetLockboxReadyFlag(int32_t state, int32_t slot, int32_t value)
{
    // Callers from the lockbox can touch only the lockbox's own two states. Any other number is
    // ignored, which also keeps the index inside the array.
    if (state == 2 || state == 3)
        m_ready[state]->SetReadyFlag(slot, value);
}

bool KyLevelSetupSessionMonitor::AreAllLocalUsersLockboxReady() const { return m_ready[3]->AllLocalUsersHave(1); }

bool KyLevelSetupSessionMonitor::IsLockboxUserReady(int32_t slot) const
{
    return slot >= 0 && slot < KyGameMenuReadyTimer::kSlotCount && m_ready[3]->GetValue(slot) == 1;
}

void KyLevelSetupSessionMonitor::OnLockboxShopStatesModified()
{
    if (m_nodeMapMenu != nullptr)
        m_nodeMapMenu->PostModifyNodeMapShopStates();
}

void KyLevelSetupSessionMonitor::OnAbandonMission()
{
    // Clients do not start this themselves: they get the order below and reach m_abandon through
    // UpdatePendingMessages.
    if (!IsHost())
        return;
    uint8_t message[KyLevelSetupMessages::kTransitionSize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, KyLevelSetupMessages::kMsgTransition, sizeof(message));
    // The one bit that UpdatePendingMessages reads as abandon. The value byte behind it stays 0,
    // as that order has no coordinates.
    message[kSetupHeader] = 0x20;
    if (KyGameSessionUtils::CanSendMessage(false, kSendTargetAllIfHost, -1) &&
        !KyGameSessionUtils::SendMessage(message, kSendTargetAllIfHost, kSendFlagReliable | kSendFlagOncePerMachine,
                                         nullptr, nullptr))
        KyLog(kLogError, g_logChannelDefault, "KyLevelSetupSessionMonitor::OnAbandonMission",
              "Failed to inform remote users to abandon the mission.");
    // Runs whether or not the message went out: a failed send is logged and the host still
    // abandons.
    m_abandon.Invoke();
}

// --- Other operations ----------------------------------------------------------------------------

void KyLevelSetupSessionMonitor::SetPendingTransition(uint8_t flags, uint8_t value)
{
    m_pendingTransition = true;
    m_pendingFlags = flags;
    m_pendingValue = value;
}

void KyLevelSetupSessionMonitor::RefreshNodeMapMenu(int32_t code, int32_t x, int32_t y)
{
    // Looks the menu up by name instead of using m_nodeMapMenu, which is null outside the level
    // setup. The same goes for the two functions below.
    if (auto* menu = SetupMenu<KyNodeMapMenu>(m_menus, "NodeMapMenu"))
        menu->Refresh(code, x, y);
}

void KyLevelSetupSessionMonitor::ResetNodeMapMenu()
{
    if (auto* menu = SetupMenu<KyNodeMapMenu>(m_menus, "NodeMapMenu"))
        menu->ResetCursor();
}

void KyLevelSetupSessionMonitor::ClearNodeMapPendingEntries()
{
    if (auto* menu = SetupMenu<KyNodeMapMenu>(m_menus, "NodeMapMenu"))
        menu->ClearPendingEntries();
}

void KyLevelSetupSessionMonitor::OpenSessionAndActivateJoinMonitor()
{
    // Opening the session is the host's job, while the join monitor is turned on here on clients
    // as well.
    if (IsHost())
        KyGameSessionUtils::OpenSessionForJoining();
    SetJoinMonitor(true);
}

void KyLevelSetupSessionMonitor::UpdateProfileForRejoinLevel(KyGameUserBase* user)
{
    // Between levels the joining user never stands on the host's node yet.
    KyRunLevelState::UpdateRejoiningProfile(m_users, user, "KyLevelSetupSessionMonitor::UpdateProfileForRejoinLevel",
                                            false);
}

std::pair<float, float> KyLevelSetupSessionMonitor::GetNodeTimes(int32_t node) const
{
    // The first time is the one saved while all were ready, the second the one saved while some
    // were not. A node never counted down gives -1 for both, which the host's update takes as
    // nothing saved.
    const auto found = m_nodeTimes.find(node);
    return found != m_nodeTimes.end() ? found->second : std::pair<float, float>(-1.0f, -1.0f);
}

// --- Events --------------------------------------------------------------------------------------

void KyLevelSetupSessionMonitor::OnUserLeaving(void* self, KyGameUserBase* user)
{
    auto* monitor = static_cast<KyLevelSetupSessionMonitor*>(self);
    for (KyLevelSetupMenu* menu : {static_cast<KyLevelSetupMenu*>(monitor->m_playerSetupMenu),
                                   static_cast<KyLevelSetupMenu*>(monitor->m_nodeMapMenu),
                                   static_cast<KyLevelSetupMenu*>(monitor->m_lockboxMenu)})
        if (menu != nullptr)
            menu->OnUserLeaving(user);
}

void KyLevelSetupSessionMonitor::OnUserJoined(void* self, KyGameUserBase* user)
{
    auto* monitor = static_cast<KyLevelSetupSessionMonitor*>(self);
    // The profile is brought up to date before the screens and entities hear of the user, so that
    // they do not work from the old one.
    monitor->UpdateProfileForRejoinLevel(user);
    for (KyLevelSetupMenu* menu : {static_cast<KyLevelSetupMenu*>(monitor->m_playerSetupMenu),
                                   static_cast<KyLevelSetupMenu*>(monitor->m_nodeMapMenu),
                                   static_cast<KyLevelSetupMenu*>(monitor->m_lockboxMenu)})
        if (menu != nullptr)
            menu->OnUserJoined(user);
    // Uses the entity manager only if there already is one.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(kSetupMsgInformUserJoined);
        message.SetArgument<KyGameUserBase*>(user);
        entities->SendMsgToSubscribers(message);
    }
}

void KyLevelSetupSessionMonitor::OnOnHoldChanged(void* self, KyGameUser* user, bool onHold)
{
    // Going on hold needs nothing here. Coming off hold is shown to the screens as a join, but
    // without the profile update and the entity message that OnUserJoined adds.
    if (onHold)
        return;
    auto* monitor = static_cast<KyLevelSetupSessionMonitor*>(self);
    // Needed for the log line only. It stays -1 when the user is not in the list, and the menus
    // are told all the same.
    int32_t index = -1;
    if (monitor->m_users != nullptr)
        for (int32_t i = 0; i < monitor->m_users->GetUserCount(); ++i)
            if (monitor->m_users->m_users[i] == user)
                index = i;
    KyLog(kLogStatus, g_logChannelNetwork, "KyLevelSetupSessionMonitor::OnPostUserOnHold", "User %d ended on hold",
          index);
    for (KyLevelSetupMenu* menu : {static_cast<KyLevelSetupMenu*>(monitor->m_playerSetupMenu),
                                   static_cast<KyLevelSetupMenu*>(monitor->m_nodeMapMenu),
                                   static_cast<KyLevelSetupMenu*>(monitor->m_lockboxMenu)})
        if (menu != nullptr)
            menu->OnUserJoined(user);
}

// --- Update --------------------------------------------------------------------------------------

void KyLevelSetupSessionMonitor::Update(float dt)
{
    if (!m_inLevelSetup)
        return;
    // Comes first so that the rest of this update already sees kind 0 and the reopened joins,
    // rather than the deck's settings.
    if (HasLeftDeck())
        LeaveDeck();
    // The host alone decides about the node map countdown. It also sends its ready states inside
    // that call, which is why the client branch sends its own.
    if (IsHost())
        UpdateNodeMapExitTimer(dt);
    else
    {
        if (m_nodeMapTimer.state == 1)
        {
            // Between the host's messages a client counts down by itself, so the display runs
            // smoothly. OnExitTimerMessage then puts in the host's time.
            m_nodeMapTimer.timeLeft -= dt;
            RecordNodeTime();
            if (m_nodeMapTimer.timeLeft <= 0.0f)
            {
                m_nodeMapTimer.timeLeft = 0.0f;
                m_nodeMapTimer.state = 2;
            }
        }
        m_ready[0]->SendReadyState("NodeMapMenu", 0, dt);
        m_ready[1]->SendReadyState("NodeMapMenu", 1, dt);
    }
    // The timers move before ShowCountdowns, so the screens show this update's time. Stored orders
    // follow, after the timers have had their say.
    UpdateLockboxExitTimer(dt);
    UpdateLockboxVoteTimer(dt);
    ShowCountdowns();
    UpdatePendingMessages();
    ReleaseHeldUsers(dt);
    RefuseJoinsOnDeck(dt);
}

void KyLevelSetupSessionMonitor::RecordNodeTime()
{
    if (m_nodeMapMenu == nullptr)
        return;
    // A node seen for the first time starts as (-1, -1), and then one half is overwritten. With
    // 12.5 seconds left and not all ready it becomes (-1, 12.5). Choosing another node and coming
    // back thus resumes its time instead of granting a full one.
    auto& times = m_nodeTimes.try_emplace(m_nodeMapMenu->GetChosenNodeId(), -1.0f, -1.0f).first->second;
    (m_nodeMapTimer.allReady != 0 ? times.first : times.second) = m_nodeMapTimer.timeLeft;
}

void KyLevelSetupSessionMonitor::BroadcastTimer(KyLevelSetupExitTimer& timer, uint8_t kind, float dt)
{
    timer.broadcastTimer += dt;
    // A running countdown and an idle one have their own intervals. Idle timers are sent as well,
    // so a client that missed the end of a countdown still learns of it.
    const float interval = timer.state == 1 ? kCountingBroadcast : kIdleBroadcast;
    if (timer.broadcastTimer <= interval)
        return;
    // Reset before the check on sending, so a machine that cannot send waits a whole interval
    // before it tries again.
    timer.broadcastTimer = 0.0f;
    if (!KyGameSessionUtils::CanSendMessage(false, kSendTargetAllIfHost, -1))
        return;
    KyLevelSetupMessages::ExitTimer body;
    body.kind = kind;
    // Counting with all ready gives 1 + 4 = 5, and counting alone gives 1. A finished timer (state
    // 2) goes out without the counting bit.
    body.flags = uint8_t((timer.state == 1 ? 1u : 0u) | (timer.allReady != 0 ? 4u : 0u));
    body.timeLeft = timer.timeLeft;
    uint8_t message[KyLevelSetupMessages::kExitTimerSize];
    KyLevelSetupMessages::WriteExitTimer(body, message);
    KyGameSessionUtils::SendMessage(message, kSendTargetAllIfHost, kSendFlagReliable | kSendFlagOncePerMachine,
                                    nullptr, nullptr);
}

void KyLevelSetupSessionMonitor::UpdateNodeMapExitTimer(float dt)
{
    KyLevelSetupExitTimer& timer = m_nodeMapTimer;
    // 1. The countdown and the skip vote.
    if (timer.state == 1)
    {
        timer.timeLeft -= dt;
        // Stored before the time is clamped, so a countdown that ran out leaves 0 or less. The
        // tests for a time above 0 further down then treat the node as having none saved, and it
        // gets a full countdown next time.
        RecordNodeTime();
        if (timer.timeLeft <= 0.0f)
        {
            timer.timeLeft = 0.0f;
            // State 2 keeps this block from running again, so the end is announced once. One
            // screen hears of it: the player setup if showing, else a lockbox on top, else the
            // map. The hooks get -1, -1 as no node is named.
            timer.state = 2;
            if (IsPlayerSetupShowing())
                InvokeHook(0, -1, -1);
            else if (IsLockboxOnTop())
                InvokeHook(2, -1, -1);
            else if (m_nodeMapMenu != nullptr)
                m_nodeMapMenu->InformExitTimerFinished();
        }
        else if (timer.timeLeft > kSkipThreshold)
        {
            bool skip = false;
            // Without remote players a single vote skips. With them all users must have voted.
            if (m_users == nullptr || m_users->HasNoRemotePlayers())
            {
                for (int32_t slot = 0; slot < KyGameMenuReadyTimer::kSlotCount && !skip; ++slot)
                    skip = m_ready[1]->GetValue(slot) == 1;
            }
            else
                skip = m_ready[1]->AllUsersHave(1);
            if (skip)
            {
                // A skip shortens the countdown to kSkipTime rather than ending it, so the end
                // still passes through the normal path above. The votes are stopped because they
                // have been used.
                timer.timeLeft = kSkipTime;
                m_ready[1]->Stop();
                timer.broadcastTimer = kBroadcastRestart;
            }
        }
    }
    // 2. The peers hear of it.
    BroadcastTimer(timer, 0, dt);
    // 3. The votes.
    m_ready[0]->SendReadyState("NodeMapMenu", 0, dt);
    m_ready[1]->SendReadyState("NodeMapMenu", 1, dt);
    // 4. The chosen node.
    int32_t chosen = -1;
    bool found = false;
    const int32_t count = m_users != nullptr ? m_users->GetUserCount() : 0;
    if (m_nodeMapMenu != nullptr)
    {
        // A ready flag alone is not enough: the same player must also have chosen a node, be it a
        // level or a lockbox. The loops stop at the first such player.
        for (int32_t pass = 0; pass < 2 && !found; ++pass)
            for (int32_t slot = 0; slot < count && slot < KyGameMenuReadyTimer::kSlotCount && !found; ++slot)
                if (m_ready[0]->GetValue(slot) == 1 && (pass == 0 ? m_nodeMapMenu->HasUserChosenLevelNode(slot)
                                                                  : m_nodeMapMenu->HasUserChosenLockboxNode(slot)))
                    found = true;
        chosen = m_nodeMapMenu->GetChosenNodeId();
    }
    // Seats without an active user are passed over. With users in seats 0 and 1, both at 1 gives
    // true, while seat 1 at 0 gives false. If nobody was found above it is false from the start.
    bool allReady = found;
    for (int32_t slot = 0; found && slot < count && slot < KyGameMenuReadyTimer::kSlotCount; ++slot)
        if (m_users->GetActiveGameUser(slot) != nullptr && m_ready[0]->GetValue(slot) != 1)
            allReady = false;
    // 5. An exit under way is left alone.
    if (timer.state == 2 && m_nodeMapMenu != nullptr && m_nodeMapMenu->IsExitUnderWay())
        return;
    if (found)
    {
        // 6. The countdown's length.
        const std::pair<float, float> times = GetNodeTimes(chosen);
        // With all ready the length is the node's saved all-ready time, or kAllReadySeconds if
        // there is none. Otherwise it is the saved not-ready time, or kNotReadySeconds if there is
        // none.
        float length = 0.0f;
        if (allReady)
            length = times.first > 0.0f ? times.first : kAllReadySeconds;
        else if (times.second > 0.0f && times.second <= kAllReadySeconds)
            length = times.second;
        else
        {
            // A machine without remote players has nobody to wait for, so a longer time is cut to
            // kAllReadySeconds. A shorter saved time was already kept by the branch above.
            length = times.second > kAllReadySeconds ? times.second : kNotReadySeconds;
            if (m_users == nullptr || m_users->HasNoRemotePlayers())
                length = kAllReadySeconds;
        }
        if (timer.state == 0)
        {
            // Joins are shut as the countdown starts. They are opened again below if it is called
            // off.
            SetJoinMonitor(false);
            timer.state = 1;
            timer.timeLeft = length;
            timer.allReady = allReady ? 1 : 0;
            timer.broadcastTimer = kBroadcastRestart;
        }
        else
        {
            // While all are ready the time can only get shorter: with a length of 10, 25 seconds
            // left become 10, but 4 seconds left stay 4. When somebody drops out, the time goes
            // back to the not-ready length once, since allReady is then cleared.
            if (allReady && length < timer.timeLeft)
                timer.timeLeft = length;
            else if (!allReady && timer.allReady != 0)
                timer.timeLeft = length;
            timer.allReady = allReady ? 1 : 0;
        }
        return;
    }
    // 7. Nobody ready on a node any more: the countdown is called off.
    if (timer.state == 1 || timer.state == 2)
    {
        // Covers a finished countdown as well as a running one. Joins come back in kind 0 only, so
        // the deck stays closed.
        if (m_inLevelSetup && m_setupKind == 0)
            OpenSessionAndActivateJoinMonitor();
        timer.timeLeft = 0.0f;
        timer.state = 0;
        timer.broadcastTimer = kBroadcastRestart;
        m_ready[1]->Stop();
    }
}

void KyLevelSetupSessionMonitor::UpdateLockboxExitTimer(float dt)
{
    if (m_lockboxMenu == nullptr)
        return;
    KyLevelSetupExitTimer& timer = m_lockboxTimer;
    if (!LockboxExitAllowed())
    {
        // While the exit is not allowed the local vote timer is in charge. Holding this one at
        // idle keeps the two from counting at the same time.
        timer.state = 0;
        timer.timeLeft = 0.0f;
        return;
    }
    if (timer.state == 1)
    {
        timer.timeLeft -= dt;
        if (timer.timeLeft <= 0.0f)
        {
            timer.timeLeft = 0.0f;
            // Leaving state 1 makes the menu hear of the end once and not on each later update.
            timer.state = 2;
            m_lockboxMenu->OnExitTimerFinished();
        }
    }
    // Clients run the countdown above too, but only the host sends the time.
    if (IsHost())
        BroadcastTimer(timer, 1, dt);
    // Sent before the flags are examined, and on clients as well, since the host can count a
    // remote player only from these messages.
    m_ready[2]->SendReadyState("LockboxLevelMenu", 2, dt);
    m_ready[3]->SendReadyState("LockboxLevelMenu", 3, dt);
    // Every player of the session stands ready to leave (each machine's own
    // players' flags, the peers' through their ready messages): the group
    // leaves for the node map.
    if (m_ready[2]->AnyLocalUserHas(1) && m_ready[2]->AllUsersHave(1))
    {
        // The host leaves and takes the group (message 45). A client keeps
        // its players' flags going out until then: the host may not have
        // them all yet (a slow or lossy network), and a client that cleared
        // them would keep the host, and with it everybody, on the deck.
        if (!IsHost())
        {
            // The check below passes again on each update while the flags stay up. The member lets
            // the menu be asked once for each time the group becomes ready.
            if (!m_clientLockboxExitRequested)
                m_lockboxMenu->RequestExit();
            m_clientLockboxExitRequested = true;
            return;
        }
        // The host has every player's flag, so it can stop both states now and leave.
        m_lockboxMenu->RequestExit();
        m_ready[2]->Stop();
        m_ready[3]->Stop();
        return;
    }
    // Reached when the group is not, or no longer, complete. Clearing it lets a client ask again
    // the next time all are ready.
    m_clientLockboxExitRequested = false;
    bool anyReady = false;
    for (int32_t slot = 0; slot < KyGameMenuReadyTimer::kSlotCount && !anyReady; ++slot)
        anyReady = m_ready[3]->GetValue(slot) == 1;
    // The countdown runs while some players have flag 3 and others do not. Of two players, flags 1
    // and 0 start it. Both at 0 or both at 1 fall through to the block below, which puts it back
    // to idle.
    if (anyReady && !m_ready[3]->AllUsersHave(1))
    {
        // Started from idle only, so a further player getting ready does not lengthen a running
        // countdown.
        if (timer.state == 0)
        {
            SetJoinMonitor(false);
            timer.state = 1;
            timer.timeLeft = kNotReadySeconds;
            timer.broadcastTimer = kBroadcastRestart;
        }
        return;
    }
    if (timer.state == 1 || timer.state == 2)
    {
        if (m_inLevelSetup && m_setupKind == 0)
            SetJoinMonitor(false);
        timer.timeLeft = 0.0f;
        timer.state = 0;
        timer.broadcastTimer = kBroadcastRestart;
    }
}

void KyLevelSetupSessionMonitor::UpdateLockboxVoteTimer(float dt)
{
    if (m_lockboxMenu == nullptr)
        return;
    KyLevelSetupExitTimer& vote = m_lockboxVoteTimer;
    // The reverse of the test in UpdateLockboxExitTimer: once the group's exit is allowed, the
    // local vote is dropped.
    if (LockboxExitAllowed())
    {
        vote.state = 0;
        vote.timeLeft = 0.0f;
        return;
    }
    if (vote.state == 1)
    {
        vote.timeLeft -= dt;
        if (vote.timeLeft <= 0.0f)
        {
            vote.timeLeft = 0.0f;
            vote.state = 2;
            // When the time is up the machine leaves even if some of its players have not voted.
            m_lockboxMenu->RequestExit();
            m_ready[2]->Stop();
            m_ready[3]->Stop();
        }
    }
    if (m_ready[2]->AnyLocalUserHas(1))
    {
        // Remote players play no part in this vote. With two local players, one ready starts the
        // countdown and both ready leave at once without waiting for it.
        if (m_ready[2]->AllLocalUsersHave(1))
        {
            m_lockboxMenu->RequestExit();
            m_ready[2]->Stop();
            m_ready[3]->Stop();
        }
        else if (vote.state == 0)
        {
            vote.state = 1;
            vote.timeLeft = kLockboxVoteSeconds;
        }
    }
    else if (vote.state != 0)
    {
        // The last vote was taken back, so the next one starts from the full kLockboxVoteSeconds.
        vote.state = 0;
        vote.timeLeft = 0.0f;
    }
}

void KyLevelSetupSessionMonitor::ShowCountdowns()
{
    // Finished timers are not shown: state 2 counts as no countdown here.
    const bool nodeMapCounting = m_nodeMapTimer.state == 1;
    if (m_nodeMapMenu != nullptr)
        m_nodeMapMenu->ShowCountdown(nodeMapCounting, m_nodeMapTimer.timeLeft);
    if (m_playerSetupMenu != nullptr)
        m_playerSetupMenu->ShowCountdown(nodeMapCounting, m_nodeMapTimer.timeLeft);
    if (m_lockboxMenu == nullptr)
        return;
    // The lockbox shows one time at most, and the order of the list decides which: the node map's
    // countdown hides the group's exit, and that one hides the local vote.
    for (const KyLevelSetupExitTimer* timer : {&m_nodeMapTimer, &m_lockboxTimer, &m_lockboxVoteTimer})
        if (timer->state == 1)
        {
            m_lockboxMenu->ShowCountdown(true, timer->timeLeft);
            return;
        }
    // Told on each update without a running timer, so a countdown that was called off disappears.
    m_lockboxMenu->ShowCountdown(false, 0.0f);
}

void KyLevelSetupSessionMonitor::UpdatePendingMessages()
{
    if (m_pendingTransition)
    {
        // Both coordinates share one byte, x in the low four bits and y in the high four: 0x52
        // gives x = 2 and y = 5. Each is therefore 0 to 15 and never negative.
        const int32_t x = m_pendingValue & 0x0F;
        const int32_t y = m_pendingValue >> 4;
        const uint8_t flags = m_pendingFlags;
        // The map takes the host's word once it shows its players' choice;
        // until then the player setup may take it, else it stays pending.
        const bool nodeMap = IsNodeMapShowing() && m_nodeMapMenu->CanAnswerReadyQuery();
        const bool playerSetup = IsPlayerSetupShowing();
        // An order ends when it was applied or dropped. If neither is set it stays stored and is
        // tried again on the next update, until a fitting screen is up.
        bool applied = false;
        bool dropped = false;
        // The bits are tested from the lowest up and one branch runs, so flags of 0x03 are handled
        // as 0x01. Where a branch is written with a comma, the flag is set only if that call was
        // made.
        if ((flags & 0x01) != 0)
        {
            if (nodeMap)
                m_nodeMapMenu->ExitToLevel(x, y), applied = true;
            else if (playerSetup)
                InvokeHook(0, x, y), applied = true;
        }
        else if ((flags & 0x02) != 0)
        {
            // With the player setup already showing there is nowhere left to go, so the order is
            // dropped. Otherwise it waits for the map to be ready.
            if (m_nodeMapMenu != nullptr && m_nodeMapMenu->IsActiveAndReady() && m_nodeMapMenu->CanExitToPlayerSetup())
                m_nodeMapMenu->ExitToPlayerSetup(), applied = true;
            else
                dropped = playerSetup;
        }
        else if ((flags & 0x04) != 0)
        {
            // The lockbox can be entered from the map only. An order that finds the player setup
            // showing is dropped rather than kept for later.
            if (nodeMap)
                m_nodeMapMenu->ExitToLockbox(x, y), applied = true;
            else
                dropped = playerSetup;
        }
        else if ((flags & 0x18) != 0)
        {
            // Bit 0x08 is for a level and 0x10 for a lockbox, and 0x08 wins if both are set. A
            // lockbox on top takes the level order alone, so a 0x10 order waits there.
            const bool level = (flags & 0x08) != 0;
            if (nodeMap)
            {
                if (level)
                    m_nodeMapMenu->ExitToShowSelectLevel(x, y);
                else
                    m_nodeMapMenu->ExitToShowSelectLockbox(x, y);
                applied = true;
            }
            else if (playerSetup)
                InvokeHook(level ? 0 : 1, x, y), applied = true;
            else if (level && IsLockboxOnTop())
                InvokeHook(2, x, y), applied = true;
        }
        else if ((flags & 0x20) != 0)
        {
            // Needs no particular screen, so it is carried out on the first update after it
            // arrives. A host has done the same through OnAbandonMission.
            if (m_nodeMapMenu != nullptr)
                m_nodeMapMenu->AbandonMission();
            m_abandon.Invoke();
            applied = true;
        }
        else
            dropped = true;  // no known bit
        if (applied || dropped)
            m_pendingTransition = false;
    }
    if (m_pendingLockboxExit)
    {
        KyLog(kLogStatus, g_logChannelNetwork, "KyLevelSetupSessionMonitor::UpdatePendingMessages",
              "Client exiting to node map after receiving MSGID_JOIN_EXIT_POST_MISSION_LOCKBOX_LEVEL");
        if (m_lockboxMenu != nullptr)
            m_lockboxMenu->ExitToNodeMap();
        // Cleared even without a lockbox menu. Left set, it would throw the player out of the next
        // lockbox that opens.
        m_pendingLockboxExit = false;
    }
}

void KyLevelSetupSessionMonitor::LeaveDeck()
{
    // The deck's kind would keep the map closed: the join monitor stayed off
    // since the deck began, so a friend who joins now would wait on hold
    // until the next level instead of coming onto the map.
    KyLog(kLogStatus, g_logChannelNetwork, "KyLevelSetupSessionMonitor::LeaveDeck",
          "Left the mothership deck for the node map; joins are taken in again");
    // From here the tests for kind 0 hold, so calling off a countdown on the map opens the joins
    // again.
    m_setupKind = 0;
    m_deckRefusalTimer = 0.0f;
    // As on entering the map: a machine refused on the deck has the time to
    // leave before those on hold are let in.
    m_holdReleaseDelay = kHoldReleaseDelay;
    // This is what turns the join monitor on, unless the map's countdown is already running. In
    // that case joins stay shut until it is called off.
    OnAdvanceFromLockboxLevelToNodeMap();
}

void KyLevelSetupSessionMonitor::RefuseJoinsOnDeck(float dt)
{
    auto* seats = dynamic_cast<KyGameUserManager*>(m_users);
    if (!IsHost() || !IsDeckUp() || seats == nullptr || m_sessions == nullptr)
    {
        // At 0 the next stay on the deck refuses on its first update instead of after a full
        // interval.
        m_deckRefusalTimer = 0.0f;
        return;
    }
    m_deckRefusalTimer -= dt;
    if (m_deckRefusalTimer > 0.0f)
        return;
    m_deckRefusalTimer = kDeckRefusalInterval;
    // Walks the created seats and refuses the remote users still on hold that have a network
    // player. Someone who has not left by the next interval is refused again.
    for (int32_t i = 0; i < seats->GetCreatedUserCount(); ++i)
    {
        KyGameUser* user = seats->GetRemoteGameUser(i);
        IKyNetPlayer* player = user != nullptr && user->IsOnHold() ? user->GetNetworkPlayer() : nullptr;
        if (player != nullptr)
            m_sessions->RefuseJoin(player, KyGameSessionManagerBaseDefs::kJoinRefusedOnDeck);
    }
}

void KyLevelSetupSessionMonitor::ReleaseHeldUsers(float dt)
{
    // Held users are let in by the host alone, with the join monitor on and the delay used up.
    // During a countdown the monitor is off, so they wait.
    if (IsHost() && m_joins != nullptr && m_joins->IsActive() && m_holdReleaseDelay <= 0.0f)
    {
        auto* seats = dynamic_cast<KyGameUserManager*>(m_users);
        if (seats != nullptr && seats->GetOnHoldMask() != 0)
            seats->ResolveOnHoldUsers();
    }
    // Counted down after the test above, so users come in on the update after it reaches 0. With
    // 0.05 left and steps of 0.03 it goes to 0.02 and then to 0, never below.
    m_holdReleaseDelay = m_holdReleaseDelay - dt > 0.0f ? m_holdReleaseDelay - dt : 0.0f;
}
