#include "game/online/KyGameSessionManagerBase.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/KyLog.h"
#include "engine/input/KyGameUserBase.h"
#include "game/actors/KyGameServices.h"
#include "game/flow/KyGameManager.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "tests/engine/resource/KyResourceTestSupport.h"

namespace
{
// A received message of the type, of size bytes (header included), handed to
// the host's dispatcher.
bool KyGameSessionManagerBaseHostsTestDeliver(KyGameSessionManagerBase& host, uint8_t type, uint32_t size)
{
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
    EXPECT_EQ(host.GetActiveGameUser(0), &remote);
    EXPECT_EQ(host.GetActiveGameUser(KyGameUserManagerBase::kMaxUsers), nullptr);
    first.m_leaving = true;
    EXPECT_EQ(host.GetActiveGameUser(1), nullptr) << "leaving users are skipped";
    EXPECT_EQ(host.GetPlayMode(), 0u) << "no game: play mode 0";

    KyGameManager game;
    KyGameManager::SetBuildMode(1);
    KyGameSessionManagerBase withGame;
    withGame.SetPlayModeSource(&KyGameManager::PlayModeOf, &game);
    EXPECT_EQ(withGame.GetPlayMode(), 1u) << "the play mode is the game's build mode";
    KyGameManager::SetBuildMode(-1);
    EXPECT_EQ(withGame.GetPlayMode(), 0u) << "no mode chosen";
    KyGameManager::ResetBuildMode();
    EXPECT_EQ(withGame.GetNumLocalUsers(), 0);
    EXPECT_EQ(withGame.GetLocalGameUser(0), nullptr);
}

int s_handled = 0;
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
    EXPECT_FALSE(KyGameSessionManagerBaseHostsTestDeliver(host, 178, 4));
    host.RemoveMessageHandler(178, &host, &CountPause);
    EXPECT_FALSE(KyGameSessionManagerBaseHostsTestDeliver(host, 178, 5));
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
bool FirstRemovesSecond(void* self, const uint8_t*, uint32_t size, const KyNetPeerId*)
{
    auto* state = static_cast<ReentrantHandlers*>(self);
    state->calls.push_back(1);
    state->host->RemoveMessageHandler(7, state, &Second);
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
    EXPECT_FALSE(KyGameSessionManagerBaseHostsTestDeliver(host, 7, 4));
    EXPECT_EQ(state.calls, (std::vector<int>{1, 9})) << "removed during the walk: not called; added: not yet";

    state.calls.clear();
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
struct Owner
{
    KyGameSessionManagerBase* host = nullptr;
    OwnedHandler* owned = nullptr;
    int readds = 0;
};
bool OwnedCall(void* self, const uint8_t*, uint32_t, const KyNetPeerId*)
{
    ++static_cast<OwnedHandler*>(self)->calls;
    return false;
}
bool ReaddSelf(void* self, const uint8_t*, uint32_t, const KyNetPeerId*);
bool FreeOwned(void* self, const uint8_t*, uint32_t, const KyNetPeerId*)
{
    auto* owner = static_cast<Owner*>(self);
    owner->host->RemoveMessageHandler(3, owner->owned, &OwnedCall);
    delete owner->owned;
    owner->owned = nullptr;
    return false;
}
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
    m_session.RemoveMessageHandler(178, &heard, &KySessionBaseHostsRecordPeer);

    // Muting finds the player by its online id and changes it once.
    remote->m_onlineId = 77;
    m_session.SetPlayerMuting(77, true);
    EXPECT_TRUE(remote->IsMuted());
    m_session.SetPlayerMuting(77, true);
    EXPECT_TRUE(remote->IsMuted());
    m_session.SetPlayerMuting(77, false);
    EXPECT_FALSE(remote->IsMuted());

    // The preferences hear the session's players join and leave.
    int joined = 0, left = 0;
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
    bool isLocal = true;
    EXPECT_TRUE(m_session.GetNetworkPlayer(Remote(0), id, isLocal));
    EXPECT_EQ(id, 77u);
    EXPECT_FALSE(isLocal);
    EXPECT_FALSE(m_session.GetNetworkPlayer(Local(1), id, isLocal));
}
}  // namespace
