/*
 * Drives the session manager's own operations against a fake network system that records the calls
 * it gets. Adding, removing, hosting and joining return 0 on success and 1 on refusal, and some
 * refusals also leave a pending network error to be read. Received bytes are first checked for
 * their sizes, then the manager acts on its own types, and the remaining ones end up among the
 * recorded game messages. Several tests send the same bytes twice and change just the sender, a
 * flag or a bit in between, so that the different outcome can have no other cause. Seats, network
 * players and the fake's session flags are set separately, and a test has to keep them in step
 * itself.
 */
#include "game/online/KyGameSessionManagerBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdlib.h>
#include <memory>

#include "game/online/KyGameSessionManagerBaseDefs.h"
#include "net/KyNetLog.h"
#include "platform/online/PlatformOnline.h"
#include "tests/game/online/KyOnlineTestLog.h"
#include "tests/game/online/KySessionBaseTestSupport.h"

namespace
{
class SessionBaseTest : public KySessionBaseFixture
{
};

TEST_F(SessionBaseTest, AddingASlotAlreadyInTheSessionLeavesPendingError12AndNothingElse)
{
    SignIn(0);
    m_net.m_inSession = 1;
    AddLocalPlayer(0);
    // The slot counts as taken because the network system already has a player for it, although
    // the manager's own slot mask is still empty.
    EXPECT_EQ(m_session.AddLocalPlayerToSession(0), 1);
    EXPECT_EQ(m_session.GetPendingNetworkError(), 12);
    EXPECT_TRUE(m_net.m_calls.empty());
    EXPECT_EQ(m_session.GetLocalSlotMask(), 0u);

    // A slot not yet in: the network system adds it.
    SignIn(1);
    // The error from the refused call would still be pending and spoil the check for 0 at the end.
    m_session.SetPendingNetworkError(0);
    EXPECT_EQ(m_session.AddLocalPlayerToSession(1), 0);
    EXPECT_EQ(m_net.m_calls, std::vector<std::string>({"add 1"}));
    // The mask has one bit for each slot, so slot 1 gives 0b10.
    EXPECT_EQ(m_session.GetLocalSlotMask(), 0b10u);
    EXPECT_EQ(m_session.GetPendingNetworkError(), 0);
}

TEST_F(SessionBaseTest, HostingWithoutAConnectionLeavesPendingError10AndTheProperties)
{
    SignIn(0);
    m_session.NotifyConnectionLevelChange(2);
    EXPECT_EQ(m_session.GetPendingNetworkError(), 0) << "outside a session the level is only stored";
    EXPECT_EQ(m_session.CreateOnlineSession(0, 0), 1);
    EXPECT_EQ(m_session.GetPendingNetworkError(), 10);
    // The connection is checked before anything is written, so a refusal leaves no half-made
    // session behind.
    EXPECT_TRUE(m_session.m_slots.empty()) << "the session properties were not written";
    EXPECT_TRUE(m_net.m_calls.empty());
    EXPECT_EQ(m_session.GetOwnerSlot(), -1);

    m_session.NotifyConnectionLevelChange(KyGameSessionManagerBase::kConnected);
    // The pending error 10 has not been cleared at this point, and it does not stop a new attempt
    // once the connection is there.
    EXPECT_EQ(m_session.CreateOnlineSession(0, 0), 0);
    EXPECT_EQ(m_session.m_slots, std::vector<std::string>({"write 1"}));
    EXPECT_EQ(m_net.m_calls, std::vector<std::string>({"host 0 1"}));
    EXPECT_EQ(m_session.GetOwnerSlot(), 0);
}

TEST_F(SessionBaseTest, JoiningTheResultAtTheCountAnswers1AndLogsOnlyItsFirstLine)
{
    KySessionBaseFakeSearch search;
    search.m_count = 2;
    m_session.NotifyGameSearchComplete(&search, 0);
    ASSERT_EQ(m_session.GetSearchResultCount(), 2);
    // The search may log lines of its own, and the test counts only those of the join.
    m_log.m_lines.clear();
    // With 2 results the valid indexes are 0 and 1, so 2 is the first one past the end. The log
    // line is written before the index is refused.
    EXPECT_EQ(m_session.JoinOnlineSession(0, 2), 1);
    ASSERT_EQ(m_log.m_lines.size(), 1u);
    EXPECT_EQ(m_log.m_lines[0].text, "Trying to join online session. Game number index:2");
    EXPECT_EQ(m_session.GetOwnerSlot(), -1);
}

TEST_F(SessionBaseTest, RemovingTheOwnerSlotPassesItToTheSmallestRemainingSlot)
{
    for (int32_t slot : {0, 1, 2})
        SignIn(slot);
    EXPECT_EQ(m_session.CreateOnlineSession(2, 0), 0);
    // Set by hand, since the fake only records the hosting call. Slots 1 to 3 get network players,
    // while slot 0 is signed in but has none and must not become the owner, although it is the
    // smallest.
    m_net.m_inSession = 1;
    AddLocalPlayer(1);
    AddLocalPlayer(2);
    KyFakeNetPlayer* three = AddLocalPlayer(3);
    (void)three;
    EXPECT_EQ(m_session.RemoveLocalPlayerFromSession(2, 2), 0);
    // The fake's list is updated by hand too. The second player created here belongs to slot 2,
    // the one that was removed.
    m_net.m_players.erase(std::remove(m_net.m_players.begin(), m_net.m_players.end(), m_players[1].get()),
                          m_net.m_players.end());
    EXPECT_EQ(m_session.GetOwnerSlot(), 1);
    EXPECT_EQ(m_net.m_calls.back(), "remove 2");

    // Outside the session the mask decides; with nothing left, -1.
    m_net.m_inSession = 0;
    m_net.m_players.clear();
    // The call is refused, yet the owner slot still goes from 1 to -1.
    EXPECT_EQ(m_session.RemoveLocalPlayerFromSession(1, 0), 1) << "not in the session";
    EXPECT_EQ(m_session.GetOwnerSlot(), -1);
    EXPECT_TRUE(m_log.HasError("Network", "Port 1 is not in session!"));
}

TEST(SessionBaseJoinRecord, ASixthJoiningPlayerIsRefused)
{
    KyNetJoinRequestRecord record;
    record.Clear();
    KyNetJoinPlayerEntry entry;
    for (int32_t i = 0; i < 5; ++i)
    {
        // The same entry is reused for each player, so appending has to copy it: the last stored
        // index is still 4 after this one has moved on to 5.
        entry.localUserIndex = i;
        EXPECT_TRUE(KyGameSessionManagerBase::AppendJoinPlayer(record, entry)) << i;
    }
    entry.localUserIndex = 5;
    EXPECT_FALSE(KyGameSessionManagerBase::AppendJoinPlayer(record, entry));
    EXPECT_EQ(record.count, 5u);
    EXPECT_EQ(record.entries[4].localUserIndex, 4);
}

TEST(SessionBaseDefs, TheOwnTypesHaveTheirFixedSizes)
{
    // The sizes include the 4-byte header and are indexed by type: type 3 is the header and one
    // byte, types 7 and 8 are the header and a 64-byte name. A size of 0 marks a type without a
    // fixed size.
    const uint32_t sizes[] = {8, 8, 12, 5, 80, 144, 196, 68, 68, 132, 8};
    for (uint32_t type = 0; type < 11; ++type)
        EXPECT_EQ(KyGameSessionManagerBaseDefs::GetMessageSize(type), sizes[type]) << type;
    EXPECT_EQ(KyGameSessionManagerBaseDefs::GetMessageSize(11), 0u);
    EXPECT_EQ(KyGameSessionManagerBaseDefs::GetMessageSize(255), 0u);
}

TEST_F(SessionBaseTest, AnOnHoldMaskIsTakenOnlyFromTheHost)
{
    m_net.m_isHost = false;
    KyFakeNetPlayer* host = SeatRemote(0, 0, true);
    KyFakeNetPlayer* other = SeatRemote(1, 1, false);
    SeatRemote(2, 2, false);
    std::vector<uint8_t> mask = KySessionBaseMessage(0, 8);
    // The mask goes by session index: bit 2 stands for the player with index 2, who sits in remote
    // seat 2.
    mask[4] = 0b100;
    Receive(other, mask);
    EXPECT_FALSE(Remote(2)->IsOnHold());
    Receive(host, mask, host);
    EXPECT_FALSE(Remote(2)->IsOnHold()) << "the receiving player is the host itself";
    Receive(host, mask);
    EXPECT_TRUE(Remote(2)->IsOnHold());
    EXPECT_TRUE(m_session.m_gameMessages.empty());
}

TEST_F(SessionBaseTest, KicksAndStatusRequestsComeOnlyFromTheHostAndAnswersReachOnlyTheHost)
{
    // This machine is a client with an on-hold local user.
    m_net.m_isHost = false;
    m_net.m_inSession = 1;
    KyFakeNetPlayer* host = SeatRemote(0, 0, true);
    m_net.m_hostPlayer = host;
    KyFakeNetPlayer* peer = SeatRemote(1, 2, false);
    KyFakeNetPlayer* mine = AddLocalPlayer(0);
    mine->SetHost(false);
    SignIn(0);
    Local(0)->SetNetworkPlayer(mine);
    Local(0)->SetSessionPlayerIndex(1);
    Local(0)->SetOnHold(true);
    Local(0)->SetProfileReady(true);

    std::vector<uint8_t> request = KySessionBaseMessage(1, 8);
    // The serial of the request is in bytes 4 to 7. In the answer, byte 8 holds the on-hold mask
    // by session index.
    KyNetBytes::PutU32(request.data() + 4, 7);
    Receive(peer, request);
    EXPECT_TRUE(m_sent.empty()) << "a request from another client is dropped";
    Receive(host, request);
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].receiver, host);
    EXPECT_EQ(m_sent[0].bytes[8], 0b10) << "the on-hold user with index 1 is confirmed";

    // Starts at -1, because slot 0 is the slot expected later and could not be told from an
    // untouched 0.
    int32_t kickedSlot = -1;
    m_session.GetLocalUserSlotList().Add([](void* out, int32_t slot) { *static_cast<int32_t*>(out) = slot; },
                                         &kickedSlot);
    std::vector<uint8_t> kick = KySessionBaseMessage(3, 5);
    // The kick names a session index, not a slot: index 1 belongs to the user in local slot 0, so
    // the listener hears 0 and the fake records leaving with 0.
    kick[4] = 1;
    Receive(peer, kick);
    EXPECT_EQ(kickedSlot, -1) << "a kick from another client is dropped";
    EXPECT_TRUE(m_net.m_calls.empty());
    Receive(host, kick);
    EXPECT_EQ(kickedSlot, 0);
    EXPECT_EQ(m_net.m_calls, std::vector<std::string>({"leave 0"})) << "the last local player leaves";

    // An answer reaches only the host's table.
    m_users.UpdateOnHoldTracking(0.0f);
    std::vector<uint8_t> answer = KySessionBaseMessage(2, 12);
    Receive(peer, answer);
    EXPECT_EQ(m_users.GetOnHoldStatusCount(), 0u);
}

TEST_F(SessionBaseTest, AnOnHoldAnswerIsRecordedOnlyWhenTheNetworkSystemHosts)
{
    // The seats still say this machine hosts (a host change under way).
    m_net.m_inSession = 1;
    KyFakeNetPlayer* mine = AddLocalPlayer(0);
    Local(0)->SetNetworkPlayer(mine);
    Local(0)->SetSessionPlayerIndex(0);
    KyFakeNetPlayer* peer = SeatRemote(0, 1, false);
    Remote(0)->SetOnHold(true);
    m_users.UpdateOnHoldTracking(0.0f);
    // Without tracking under way the count below would be 0 for the wrong reason.
    ASSERT_TRUE(m_users.IsOnHoldTracking());
    std::vector<uint8_t> answer = KySessionBaseMessage(2, 12);
    // The serial is the current one and bit 1 matches the peer's index, so only the host flag can
    // decide whether the answer counts.
    KyNetBytes::PutU32(answer.data() + 4, m_users.GetOnHoldRequestSerial());
    answer[8] = 0b10;
    m_net.m_isHost = false;
    Receive(peer, answer);
    EXPECT_EQ(m_users.GetOnHoldStatusCount(), 0u);
    m_net.m_isHost = true;
    Receive(peer, answer);
    EXPECT_EQ(m_users.GetOnHoldStatusCount(), 1u);
}

TEST_F(SessionBaseTest, MenuMessagesReachTheMenuInTheLastLayerThatHoldsIt)
{
    KySessionBaseMenus menus;
    KyFakeNetPlayer* sender = SeatRemote(0, 2, false);
    // Differs on purpose from the seat's index 2: the menus are expected to get the 2 of the seat,
    // not this 3.
    sender->m_sessionUserIndex = 3;
    const struct
    {
        uint8_t type;
        const char* expected;
    } cases[] = {{4, "accept 2"}, {7, "enable 2"}, {8, "disable 2"}};
    for (const auto& c : cases)
    {
        std::vector<uint8_t> message = KySessionBaseMessage(c.type, KyGameSessionManagerBaseDefs::GetMessageSize(c.type));
        // Eight bytes are the seven letters and the terminating zero.
        std::memcpy(message.data() + 4, "Staging", 8);
        Receive(sender, message);
        ASSERT_FALSE(menus.upper->m_calls.empty()) << int(c.type);
        EXPECT_EQ(menus.upper->m_calls.back(), c.expected);
    }
    EXPECT_TRUE(menus.lower->m_calls.empty());
    EXPECT_TRUE(m_session.m_gameMessages.empty()) << "the menus' messages are the session manager's own";

    // No layer holds it, or the name fills its field without an end: nothing
    // changes, nothing else hears of it.
    std::vector<uint8_t> unknown = KySessionBaseMessage(7, 68);
    std::memcpy(unknown.data() + 4, "Options", 8);
    Receive(sender, unknown);
    std::vector<uint8_t> full = KySessionBaseMessage(7, 68);
    // The name takes up bytes 4 to 67, the whole rest of the message, so reading on to a
    // terminating zero would leave the buffer.
    std::memset(full.data() + 4, 'x', 64);
    Receive(sender, full);
    EXPECT_EQ(menus.upper->m_calls.size(), 3u);
    EXPECT_TRUE(m_session.m_gameMessages.empty());
}

TEST_F(SessionBaseTest, Type9AndTheGameTypesGoToTheGeneralHandling)
{
    KySessionBaseMenus menus;
    KyFakeNetPlayer* sender = SeatRemote(0, 1, false);
    // Type 9 has a fixed size and here carries a known menu name as well, and it still goes on as
    // a whole, header included. Type 41 needs no more than its 4-byte header.
    std::vector<uint8_t> item = KySessionBaseMessage(9, 132);
    std::memcpy(item.data() + 4, "Staging", 8);
    Receive(sender, item);
    std::vector<uint8_t> game = KySessionBaseMessage(41, 4);
    Receive(sender, game);
    ASSERT_EQ(m_session.m_gameMessages.size(), 2u);
    EXPECT_EQ(m_session.m_gameMessages[0], item);
    EXPECT_TRUE(menus.upper->m_calls.empty());
}

TEST_F(SessionBaseTest, AMessageShorterThanItsSizesOrClaimingTooMuchIsDroppedWithALog)
{
    KyFakeNetPlayer* host = SeatRemote(0, 0, true);
    SeatRemote(1, 1, false);
    std::vector<uint8_t> mask = KySessionBaseMessage(0, 8);
    mask[4] = 0b10;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // Kept apart from the buffer, so that a case can report fewer bytes than it really holds.
        uint32_t received;
    };
    std::vector<uint8_t> shortHeader = mask;
    KyGameSessionMessageDefs::WriteHeader(shortHeader.data(), 0, 5);  // names 5 bytes: below the type's 8
    std::vector<uint8_t> huge(1200, 0);
    // Claims 1100 of the 1200 received bytes, so the claim fits what arrived and only the upper
    // limit can refuse it.
    KyGameSessionMessageDefs::WriteHeader(huge.data(), 40, 1100);
    const Case cases[] = {
        {"shorter than a header", mask, 3},
        {"shorter than its header names", mask, 7},
        {"header below the type's size", shortHeader, 8},
        {"more than any message", huge, 1200},
    };
    for (const Case& c : cases)
    {
        m_net.m_isHost = false;
        // Taken anew for each case: a dropped message must log exactly one error.
        const size_t errors = size_t(m_log.Errors());
        m_session.NotifyDataReceived(host, nullptr, c.bytes.data(), c.received);
        EXPECT_FALSE(Remote(1)->IsOnHold()) << c.what;
        EXPECT_EQ(size_t(m_log.Errors()), errors + 1) << c.what;
    }
    EXPECT_TRUE(m_session.m_gameMessages.empty());
    // The same mask in full length takes effect, which shows that the cases above failed on their
    // sizes and not on the sender.
    Receive(host, mask);
    EXPECT_TRUE(Remote(1)->IsOnHold()) << "the whole message is taken";
}

TEST_F(SessionBaseTest, ALoopedBackKickIsHandledOnlyWithItsLocalDeliveryBit)
{
    KyFakeNetPlayer* mine = AddLocalPlayer(0);
    SignIn(0);
    Local(0)->SetNetworkPlayer(mine);
    Local(0)->SetSessionPlayerIndex(0);
    int32_t kicked = -1;
    m_session.GetLocalUserSlotList().Add([](void* out, int32_t slot) { *static_cast<int32_t*>(out) = slot; },
                                         &kicked);
    // The body is zero and so names session index 0, the local user, who is also the sender. The
    // third argument below sets the local delivery bit and is the only difference between the two
    // messages.
    std::vector<uint8_t> kick = KySessionBaseMessage(3, 5);
    Receive(mine, kick);
    EXPECT_EQ(kicked, -1);
    kick = KySessionBaseMessage(3, 5, true);
    Receive(mine, kick);
    EXPECT_EQ(kicked, 0);
}
}  // namespace
