/*
 * Checks what other game code gets from the session manager: local user slots, the play mode,
 * message handlers, muting, player events and user ids. The first tests build a bare manager and
 * hand messages straight to its dispatcher, which walks the handlers of the type until one returns
 * true. Several handlers change that list while it is walked, and the order of their calls is what
 * the tests compare. Later tests use the shared fixture with fake players, and the last one
 * replaces the sending method to see how the post-level state answers a join request. Build mode
 * and service pointers outlive a test, so the tests that set them also reset them.
 */
#include "game/online/KyGameSessionManagerBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/KyLog.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyGameServices.h"
#include "game/flow/KyGameManager.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/flow/KyPostLevelStates.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/online/KyOnlineTestFakes.h"
#include "tests/engine/resource/KyResourceTestSupport.h"

namespace
{
// A received message of the type, of size bytes (header included), handed to
// the host's dispatcher.
bool KyGameSessionManagerBaseHostsTestDeliver(KyGameSessionManagerBase& host, uint8_t type, uint32_t size)
{
    // The size must cover at least the header, which is written into this buffer. The body stays
    // zero, and the result tells whether a handler took the message.
    std::vector<uint8_t> message(size, 0);
    KyGameSessionMessageDefs::WriteHeader(message.data(), type, size);
    return host.GetDispatcher()->Dispatch(message.data(), size, nullptr, nullptr);
}

// Local slots count only the local users, in user-slot order; remote users
// have none.
TEST(KyGameSessionManagerBaseHostsTest, LocalSlotsNumberTheLocalUsersInSlotOrder)
{
    KyGameUserManagerBase users;
    KyGameUserBase remote;
    remote.m_local = false;
    KyGameUserBase first;
    KyGameUserBase second;
    users.m_users[0] = &remote;
    users.m_users[1] = &first;
    // User slot 2 stays empty and slot 0 is remote, so user slots 1 and 3 become local slots 0 and
    // 1.
    users.m_users[3] = &second;
    KyGameSessionManagerBase host(&users);

    EXPECT_EQ(host.GetNumLocalUsers(), 2);
    EXPECT_EQ(host.GetNumUserSlots(), KyGameUserManagerBase::kMaxUsers);
    EXPECT_EQ(host.GetLocalGameUser(0), &first);
    EXPECT_EQ(host.GetLocalGameUser(1), &second);
    EXPECT_EQ(host.GetLocalGameUser(2), nullptr);
    EXPECT_EQ(host.GetLocalGameUser(-1), nullptr);
    EXPECT_EQ(host.GetLocalSlotOfUser(&first), 0);
    EXPECT_EQ(host.GetLocalSlotOfUser(&second), 1);
    EXPECT_EQ(host.GetLocalSlotOfUser(&remote), -1);
    // This lookup goes by user slot, not by local slot, so it also returns the remote user.
    EXPECT_EQ(host.GetActiveGameUser(0), &remote);
    EXPECT_EQ(host.GetActiveGameUser(KyGameUserManagerBase::kMaxUsers), nullptr);
    first.m_leaving = true;
    EXPECT_EQ(host.GetActiveGameUser(1), nullptr) << "leaving users are skipped";
    EXPECT_EQ(host.GetPlayMode(), 0u) << "no game: play mode 0";

    KyGameManager game;
    KyGameManager::SetBuildMode(1);
    KyGameSessionManagerBase withGame;
    // The source is a function with its context pointer, so the manager asks for the mode on each
    // call and follows the changes below.
    withGame.SetPlayModeSource(&KyGameManager::PlayModeOf, &game);
    EXPECT_EQ(withGame.GetPlayMode(), 1u) << "the play mode is the game's build mode";
    KyGameManager::SetBuildMode(-1);
    EXPECT_EQ(withGame.GetPlayMode(), 0u) << "no mode chosen";
    // The build mode is static and would otherwise carry over into the tests that run after this
    // one.
    KyGameManager::ResetBuildMode();
    EXPECT_EQ(withGame.GetNumLocalUsers(), 0);
    EXPECT_EQ(withGame.GetLocalGameUser(0), nullptr);
}

// A global counter, because the handler is registered with the host as its self pointer and has no
// state of its own to write to.
int s_handled = 0;
// Counts before it judges the message, so a refused message raises the counter too. The return
// value tells the dispatcher whether the message is handled.
bool CountPause(void*, const uint8_t* message, uint32_t size, const KyNetPeerId*)
{
    ++s_handled;
    return message != nullptr && size == 5;
}

// Received messages go to the handlers of their type until one handles them.
TEST(KyGameSessionManagerBaseHostsTest, MessagesReachTheirHandlers)
{
    KyGameSessionManagerBase host;
    const uint8_t message[5] = {};
    s_handled = 0;
    host.AddMessageHandler(178, &host, &CountPause);
    host.AddMessageHandler(178, &host, &CountPause);
    EXPECT_TRUE(KyGameSessionManagerBaseHostsTestDeliver(host, 178, 5));
    EXPECT_EQ(s_handled, 1) << "a handler is added once";
    EXPECT_FALSE(KyGameSessionManagerBaseHostsTestDeliver(host, 56, 5));
    // The handler is called here but refuses 4 bytes, so the dispatch fails for another reason
    // than with type 56, which has no handler.
    EXPECT_FALSE(KyGameSessionManagerBaseHostsTestDeliver(host, 178, 4));
    host.RemoveMessageHandler(178, &host, &CountPause);
    EXPECT_FALSE(KyGameSessionManagerBaseHostsTestDeliver(host, 178, 5));
    // One call for the 5 bytes and one for the refused 4. The message of type 56 and the one after
    // the removal add nothing.
    EXPECT_EQ(s_handled, 2);

    // The session's own replication manager is published with it.
    ASSERT_EQ(KyGameServices::Get().m_replicationManager, host.GetReplicationManager());
    EXPECT_FALSE(host.IsNetworkSessionActive()) << "no network system: no session";
    host.SendMessage(message, 5, 0, 3);  // nowhere to send: nothing happens
}

// Handlers that change the list or dispatch again while a message is handed
// out: a handler removed meanwhile is not called any more, one added meanwhile
// waits for the next message.
struct ReentrantHandlers
{
    // Handlers are plain functions, so they reach the manager and the shared call log through this
    // object, which is registered as their self pointer. The numbers in the log are 1, 2 and 9,
    // one for each function.
    KyGameSessionManagerBase* host = nullptr;
    std::vector<int> calls;
};
bool FirstRemovesSecond(void* self, const uint8_t*, uint32_t, const KyNetPeerId*);
bool Second(void* self, const uint8_t*, uint32_t, const KyNetPeerId*)
{
    static_cast<ReentrantHandlers*>(self)->calls.push_back(2);
    return false;
}
bool Inner(void* self, const uint8_t*, uint32_t, const KyNetPeerId*)
{
    static_cast<ReentrantHandlers*>(self)->calls.push_back(9);
    return true;
}
// Returns false so that the walk goes on to the place where the second handler stood; returning
// true would end it there and the removal would go untested.
bool FirstRemovesSecond(void* self, const uint8_t*, uint32_t size, const KyNetPeerId*)
{
    auto* state = static_cast<ReentrantHandlers*>(self);
    state->calls.push_back(1);
    state->host->RemoveMessageHandler(7, state, &Second);
    // Inner now stands under type 7 as well as type 8, so a 9 in the log can come from either. In
    // the first delivery it comes from the nested dispatch of type 8.
    state->host->AddMessageHandler(7, state, &Inner);
    // A message of another type handed out from inside this handler.
    EXPECT_TRUE(KyGameSessionManagerBaseHostsTestDeliver(*state->host, 8, size));
    return false;
}

TEST(KyGameSessionManagerBaseHostsTest, ADispatchSkipsHandlersRemovedDuringItAndLeavesAddedOnesForTheNext)
{
    KyGameSessionManagerBase host;
    ReentrantHandlers state;
    state.host = &host;
    host.AddMessageHandler(7, &state, &FirstRemovesSecond);
    host.AddMessageHandler(7, &state, &Second);
    host.AddMessageHandler(8, &state, &Inner);
    // The nested dispatch returned true, but that result belongs to type 8. For type 7 only the
    // first handler ran, and it returned false.
    EXPECT_FALSE(KyGameSessionManagerBaseHostsTestDeliver(host, 7, 4));
    EXPECT_EQ(state.calls, (std::vector<int>{1, 9})) << "removed during the walk: not called; added: not yet";

    state.calls.clear();
    // Without this removal the first handler would run again and log another 1 and a nested 9
    // before Inner is reached.
    host.RemoveMessageHandler(7, &state, &FirstRemovesSecond);
    EXPECT_TRUE(KyGameSessionManagerBaseHostsTestDeliver(host, 7, 4));
    EXPECT_EQ(state.calls, (std::vector<int>{9})) << "the next message sees the changed list";
}

// A handler that removes another handler and frees its object: the freed
// object is never reached (AddressSanitizer reports the use otherwise). A
// handler removed and added again during the walk is a new registration.
struct OwnedHandler
{
    int calls = 0;
};
// Serves as the self pointer of two handlers, which the manager tells apart by their function. The
// owned pointer is null once its object is freed.
struct Owner
{
    KyGameSessionManagerBase* host = nullptr;
    OwnedHandler* owned = nullptr;
    int readds = 0;
};
// Writes to its object, so that a call after the object is freed is a real memory access that the
// sanitizer can see.
bool OwnedCall(void* self, const uint8_t*, uint32_t, const KyNetPeerId*)
{
    ++static_cast<OwnedHandler*>(self)->calls;
    return false;
}
bool ReaddSelf(void* self, const uint8_t*, uint32_t, const KyNetPeerId*);
// The removal comes before the delete, because the registration is found by the object's address
// and must be gone before that memory is. On the second message the pointer is already null: no
// handler is registered with it, and deleting null does nothing.
bool FreeOwned(void* self, const uint8_t*, uint32_t, const KyNetPeerId*)
{
    auto* owner = static_cast<Owner*>(self);
    owner->host->RemoveMessageHandler(3, owner->owned, &OwnedCall);
    delete owner->owned;
    owner->owned = nullptr;
    return false;
}
// If the walk took in the handler it has just added again, this would call itself over and over
// within one message. The count of one for each delivery shows that it does not.
bool ReaddSelf(void* self, const uint8_t*, uint32_t, const KyNetPeerId*)
{
    auto* owner = static_cast<Owner*>(self);
    ++owner->readds;
    owner->host->RemoveMessageHandler(3, owner, &ReaddSelf);
    owner->host->AddMessageHandler(3, owner, &ReaddSelf);
    return false;
}

TEST(KyGameSessionManagerBaseHostsTest, AHandlerFreedByAnEarlierOneIsNotCalled)
{
    KyGameSessionManagerBase host;
    Owner owner;
    owner.host = &host;
    owner.owned = new OwnedHandler;
    host.AddMessageHandler(3, &owner, &FreeOwned);
    host.AddMessageHandler(3, owner.owned, &OwnedCall);
    host.AddMessageHandler(3, &owner, &ReaddSelf);
    EXPECT_FALSE(KyGameSessionManagerBaseHostsTestDeliver(host, 3, 4));
    EXPECT_EQ(owner.owned, nullptr);
    EXPECT_EQ(owner.readds, 1);
    EXPECT_FALSE(KyGameSessionManagerBaseHostsTestDeliver(host, 3, 4));
    EXPECT_EQ(owner.readds, 2) << "removed and added again: still registered once";
}
}  // namespace

#include "tests/game/online/KySessionBaseTestSupport.h"

namespace
{
// The session manager over the game's seats with players of a session.
class SessionBaseHostsTest : public KySessionBaseFixture
{
};

// Packs the sender and the size into one number: peer 10 with 5 bytes gives 10 + 5 * 1000 = 5010.
// A missing sender gives 0, which is also the start value and so fails the test.
bool KySessionBaseHostsRecordPeer(void* out, const uint8_t*, uint32_t size, const KyNetPeerId* sender)
{
    *static_cast<uint64_t*>(out) = sender != nullptr ? sender->value + size * 1000 : 0;
    return true;
}

TEST_F(SessionBaseHostsTest, PauseMessagesMutingAndPlayerEventsReachTheSessionsPlayers)
{
    m_net.m_inSession = 1;
    KyFakeNetPlayer* remote = SeatRemote(0, 1, false);
    m_net.m_players.push_back(remote);

    // A pause message from a remote player reaches its handler with the
    // sending machine.
    uint64_t heard = 0;
    m_session.AddMessageHandler(178, &heard, &KySessionBaseHostsRecordPeer);
    std::vector<uint8_t> pause = KySessionBaseMessage(178, 5);
    Receive(remote, pause);
    EXPECT_EQ(heard, 10u + 5000u);
    // The handler points at a local variable while the manager belongs to the fixture and outlives
    // it, so it is removed here.
    m_session.RemoveMessageHandler(178, &heard, &KySessionBaseHostsRecordPeer);

    // Muting finds the player by its online id and changes it once.
    remote->m_onlineId = 77;
    m_session.SetPlayerMuting(77, true);
    EXPECT_TRUE(remote->IsMuted());
    // The repeated call tells setting from toggling: a toggle would turn the sound back on.
    m_session.SetPlayerMuting(77, true);
    EXPECT_TRUE(remote->IsMuted());
    m_session.SetPlayerMuting(77, false);
    EXPECT_FALSE(remote->IsMuted());

    // The preferences hear the session's players join and leave.
    int joined = 0, left = 0;
    // A lambda without captures converts to a plain function pointer, so the counter has to travel
    // through the context pointer.
    auto count = [](void* counter, KyGameUserBase*) { ++*static_cast<int*>(counter); };
    m_session.GetPlayerJoinedEvents()->Add(count, &joined);
    m_session.GetPlayerLeftEvents()->Add(count, &left);
    m_players.push_back(std::make_unique<KyFakeNetPlayer>(&m_sent, 40, false));
    m_players.back()->m_sessionUserIndex = 3;
    m_session.NotifyPlayerJoined(m_players.back().get());
    m_session.NotifyPlayerLeaving(m_players.back().get());
    EXPECT_EQ(joined, 1);
    EXPECT_EQ(left, 1);

    // A user's ids come from its platform user and network player.
    SignIn(0);
    uint64_t id = 0;
    EXPECT_TRUE(m_session.GetPlatformUserId(Local(0), id));
    EXPECT_EQ(id, PlatformOnline::GetLocalUserId());
    // Starts as true, so the false expected for the remote player must have been written by the
    // call. The id it returns is the online id 77 that was set for the muting.
    bool isLocal = true;
    EXPECT_TRUE(m_session.GetNetworkPlayer(Remote(0), id, isLocal));
    EXPECT_EQ(id, 77u);
    EXPECT_FALSE(isLocal);
    EXPECT_FALSE(m_session.GetNetworkPlayer(Local(1), id, isLocal));
}
}  // namespace

namespace
{
// A session that records what it sends to one player.
class KyJoinAnswerSession : public KyGameSessionManagerBase
{
public:
    // The message comes without a length, so the size is read from its header. The bytes are
    // copied, since the buffer belongs to the caller and may be gone when the test looks at them.
    // The message is recorded even when the answer is set to false.
    bool SendMessageToPlayer(IKyNetPlayer*, IKyNetPlayer* receiver, const void* message, uint32_t flags) override
    {
        const auto* bytes = static_cast<const uint8_t*>(message);
        m_sent.emplace_back(bytes, bytes + KyGameSessionMessageDefs::ReadSize(bytes));
        m_receivers.push_back(receiver);
        m_flags.push_back(flags);
        return m_answer;
    }
    std::vector<std::vector<uint8_t>> m_sent;
    std::vector<IKyNetPlayer*> m_receivers;
    std::vector<uint32_t> m_flags;
    bool m_answer = true;
};

// A player who asks to join after the level gets the level's results for
// the post-level screens, from the host only, while the state is entered.
TEST(KyPostLevelJoinAnswerTest, AJoinRequestAfterTheLevelIsAnsweredWithTheLevelResultsByTheHostOnly)
{
    KyJoinAnswerSession session;
    KyGameSessionMessageDispatcher dispatcher;
    // With a dispatcher of its own, the test can count the handlers that the post-level state
    // registers.
    session.SetDispatcher(&dispatcher);
    KyCapturingLogListener log;
    KyGameUserManagerBase users;
    KyGameUserBase local;
    local.m_local = true;
    users.m_users[0] = &local;
    KyGameServices& services = KyGameServices::Get();
    services.m_userManager = &users;
    services.m_sessionManager = &session;
    std::vector<KyFakeSend> unused;
    KyFakeNetPlayer joiner(&unused, 2, false, false);
    uint8_t request[KyGameSessionMessageDefs::kHeaderSize] = {};
    KyGameSessionMessageDefs::WriteHeader(request, 32, sizeof(request));
    {
        KyPostLevelState state(nullptr, nullptr, &users, &session);
        KyLevelResultsData results;
        results.levelFailed = 1;
        // Four different bytes with the top bit set, so that a swapped byte order or a narrowed
        // field would show when the answer is read back.
        results.seed = 0xABCD1234u;
        results.playlistLevelIndex = 3;
        results.unlockedGun = "blaster";
        state.SetLevelResults(results);
        EXPECT_EQ(dispatcher.GetHandlerCount(32), 0u);
        state.OnEnter(nullptr);
        // Constructing the state and giving it results registers nothing: requests are heard from
        // entering until leaving.
        EXPECT_EQ(dispatcher.GetHandlerCount(32), 1u);
        dispatcher.Dispatch(request, sizeof(request), &joiner, nullptr);
        ASSERT_EQ(session.m_sent.size(), 1u);
        EXPECT_EQ(session.m_receivers[0], &joiner);
        EXPECT_EQ(session.m_flags[0], uint32_t(kSendFlagReliable));
        const std::vector<uint8_t>& answer = session.m_sent[0];
        EXPECT_EQ(KyGameSessionMessageDefs::ReadType(answer.data()), 36);
        // Checked with ASSERT, because the conversion below reads this many bytes after the
        // header.
        ASSERT_EQ(answer.size(), KyGameSessionMessageDefs::kHeaderSize + KyGameSessionUtils::kPostLevelBodySize);
        KyLevelResultsData read;
        ASSERT_TRUE(KyGameSessionUtils::ConvertFromNetwork(answer.data() + KyGameSessionMessageDefs::kHeaderSize,
                                                           KyGameSessionUtils::kPostLevelBodySize, read));
        EXPECT_EQ(read.levelFailed, 1);
        EXPECT_EQ(read.seed, 0xABCD1234u);
        EXPECT_EQ(read.playlistLevelIndex, 3);
        EXPECT_STREQ(read.unlockedGun.CStr(), "blaster");

        // A send that fails is logged, and a client never answers.
        session.m_answer = false;
        dispatcher.Dispatch(request, sizeof(request), &joiner, nullptr);
        EXPECT_EQ(log.Count("Failed to respond to remote user request to join session."), 1);
        users.m_host = false;
        dispatcher.Dispatch(request, sizeof(request), &joiner, nullptr);
        // The two are the first answer and the failed one, which the fake session recorded as
        // well. The request that came while this machine was a client added none.
        EXPECT_EQ(session.m_sent.size(), 2u);
        state.OnExit(nullptr);
        EXPECT_EQ(dispatcher.GetHandlerCount(32), 0u) << "no answers once the screens are left";
    }
    // The services are shared by the whole process and must not keep pointers to this test's local
    // objects.
    services.m_userManager = nullptr;
    services.m_sessionManager = nullptr;
    // The session is declared before the dispatcher and so destroyed after it; letting go here
    // keeps it from holding a dead pointer. The user slot below is emptied for the same reason, as
    // the local user is destroyed before the user manager.
    session.SetDispatcher(nullptr);
    users.m_users[0] = nullptr;
}
}  // namespace

