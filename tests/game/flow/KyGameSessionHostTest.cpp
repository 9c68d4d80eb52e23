#include "game/flow/KyGameSessionHost.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/KyLog.h"
#include "engine/input/KyGameUserBase.h"
#include "game/flow/KyGameManager.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "tests/engine/resource/KyResourceTestSupport.h"

namespace
{
// A received message of the type, of size bytes (header included), handed to
// the host's dispatcher.
bool KyGameSessionHostTestDeliver(KyGameSessionHost& host, uint8_t type, uint32_t size)
{
    std::vector<uint8_t> message(size, 0);
    KyGameSessionMessageDefs::WriteHeader(message.data(), type, size);
    return host.GetDispatcher().Dispatch(message.data(), size, nullptr, nullptr);
}

// Local slots count only the local users, in user-slot order; remote users
// have none.
TEST(KyGameSessionHostTest, LocalSlotsNumberTheLocalUsersInSlotOrder)
{
    KyGameUserManagerBase users;
    KyGameUserBase remote;
    remote.m_local = false;
    KyGameUserBase first;
    KyGameUserBase second;
    users.m_users[0] = &remote;
    users.m_users[1] = &first;
    users.m_users[3] = &second;
    KyGameSessionHost host(nullptr, &users);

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
    game.SetPlayMode(1);
    KyGameSessionHost withGame(&game, nullptr);
    EXPECT_EQ(withGame.GetPlayMode(), 1u);
    EXPECT_EQ(withGame.GetNumLocalUsers(), 0);
    EXPECT_EQ(withGame.GetLocalGameUser(0), nullptr);
}

struct Announcement
{
    int32_t context;
    int32_t id;
    int32_t step;
};

void Record(void* object, int32_t context, int32_t id, int32_t step)
{
    static_cast<std::vector<Announcement>*>(object)->push_back({context, id, step});
}

// Steps 1 and 2 announce a package that differs from the active one; step 3
// makes it the active one; the active package and unknown steps change nothing.
TEST(KyGameSessionHostTest, OverridePackageStepsAreAnnouncedAndTheLastOneActivates)
{
    KyResourceLogCapture log;
    KyGameSessionHost host(nullptr, nullptr);
    std::vector<Announcement> heard;
    host.AddOverridePackageListener(&heard, &Record);
    host.AddOverridePackageListener(&heard, &Record);
    EXPECT_EQ(host.GetNetworkVersion(), 59u);

    host.ApplyOverridePackage(1, 0, 1);
    EXPECT_TRUE(heard.empty()) << "no package while none is active: nothing to announce";
    host.ApplyOverridePackage(1, 7, 1);
    host.ApplyOverridePackage(1, 7, 2);
    EXPECT_EQ(host.GetActiveOverridePackage(), 0);
    host.ApplyOverridePackage(1, 7, 4);
    host.ApplyOverridePackage(1, 7, 0);
    host.ApplyOverridePackage(1, 7, 3);
    EXPECT_EQ(host.GetActiveOverridePackage(), 7);
    host.ApplyOverridePackage(2, 7, 3);
    ASSERT_EQ(heard.size(), 3u) << "a listener is added once";
    EXPECT_EQ(heard[0].step, 1);
    EXPECT_EQ(heard[1].step, 2);
    EXPECT_EQ(heard[2].step, 3);
    EXPECT_EQ(heard[2].id, 7);
    EXPECT_EQ(heard[2].context, 1);
    EXPECT_TRUE(log.Has(kLogStatus, "Preparing to apply override package 7 (previously 0)"));
    EXPECT_TRUE(log.Has(kLogStatus, "Applying override package 7 (previously 0)"));
    EXPECT_TRUE(log.Has(kLogStatus, "Completing application of override package 7 (previously 0)"));

    host.RemoveOverridePackageListener(&heard, &Record);
    host.ApplyOverridePackage(1, 0, 3);
    EXPECT_EQ(host.GetActiveOverridePackage(), 0) << "back to no package";
    EXPECT_EQ(heard.size(), 3u);
}

int s_handled = 0;
bool CountPause(void*, const uint8_t* message, uint32_t size, const KyNetPeerId*)
{
    ++s_handled;
    return message != nullptr && size == 5;
}

// Received messages go to the handlers of their type until one handles them;
// the session-wide pause is kept only while a replication manager exists.
TEST(KyGameSessionHostTest, MessagesReachTheirHandlersAndThePauseNeedsAReplicationManager)
{
    KyGameSessionHost host(nullptr, nullptr);
    const uint8_t message[5] = {};
    s_handled = 0;
    host.AddMessageHandler(178, &host, &CountPause);
    host.AddMessageHandler(178, &host, &CountPause);
    EXPECT_TRUE(KyGameSessionHostTestDeliver(host, 178, 5));
    EXPECT_EQ(s_handled, 1) << "a handler is added once";
    EXPECT_FALSE(KyGameSessionHostTestDeliver(host, 56, 5));
    EXPECT_FALSE(KyGameSessionHostTestDeliver(host, 178, 4));
    host.RemoveMessageHandler(178, &host, &CountPause);
    EXPECT_FALSE(KyGameSessionHostTestDeliver(host, 178, 5));
    EXPECT_EQ(s_handled, 2);

    host.SetSessionPaused(true);
    EXPECT_FALSE(host.IsSessionPaused());
    EXPECT_FALSE(host.IsNetworkSessionActive()) << "no session manager: no session";
    host.SendMessage(message, 5, 0, 3);  // nowhere to send: nothing happens
}

// Handlers that change the list or dispatch again while a message is handed
// out: a handler removed meanwhile is not called any more, one added meanwhile
// waits for the next message.
struct ReentrantHandlers
{
    KyGameSessionHost* host = nullptr;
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
    EXPECT_TRUE(KyGameSessionHostTestDeliver(*state->host, 8, size));
    return false;
}

TEST(KyGameSessionHostTest, ADispatchSkipsHandlersRemovedDuringItAndLeavesAddedOnesForTheNext)
{
    KyGameSessionHost host(nullptr, nullptr);
    ReentrantHandlers state;
    state.host = &host;
    host.AddMessageHandler(7, &state, &FirstRemovesSecond);
    host.AddMessageHandler(7, &state, &Second);
    host.AddMessageHandler(8, &state, &Inner);
    EXPECT_FALSE(KyGameSessionHostTestDeliver(host, 7, 4));
    EXPECT_EQ(state.calls, (std::vector<int>{1, 9})) << "removed during the walk: not called; added: not yet";

    state.calls.clear();
    host.RemoveMessageHandler(7, &state, &FirstRemovesSecond);
    EXPECT_TRUE(KyGameSessionHostTestDeliver(host, 7, 4));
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
    KyGameSessionHost* host = nullptr;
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

TEST(KyGameSessionHostTest, AHandlerFreedByAnEarlierOneIsNotCalled)
{
    KyGameSessionHost host(nullptr, nullptr);
    Owner owner;
    owner.host = &host;
    owner.owned = new OwnedHandler;
    host.AddMessageHandler(3, &owner, &FreeOwned);
    host.AddMessageHandler(3, owner.owned, &OwnedCall);
    host.AddMessageHandler(3, &owner, &ReaddSelf);
    EXPECT_FALSE(KyGameSessionHostTestDeliver(host, 3, 4));
    EXPECT_EQ(owner.owned, nullptr);
    EXPECT_EQ(owner.readds, 1);
    EXPECT_FALSE(KyGameSessionHostTestDeliver(host, 3, 4));
    EXPECT_EQ(owner.readds, 2) << "removed and added again: still registered once";
}
}  // namespace
