#include <gtest/gtest.h>

#include <vector>

#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "net/KyNetLog.h"
#include "tests/game/online/KyOnlineTestFakes.h"
#include "tests/game/online/KyOnlineTestLog.h"

namespace
{
TEST(KyGameSessionMessageDefsTest, DefaultSizesByTypeTable)
{
    const struct
    {
        uint8_t type;
        uint32_t size;
    } cases[] = {{0, 4},     {9, 4},     {31, 4},    {41, 4},    {185, 4},   {255, 4},   {32, 5},   {111, 5},
                 {157, 5},   {44, 6},    {53, 8},    {96, 208},  {184, 520}, {61, 524},  {113, 552}, {133, 660},
                 {33, 664},  {43, 980},  {142, 980}, {155, 980}, {174, 1032}, {36, 1080}};
    for (const auto& c : cases)
        EXPECT_EQ(KyGameSessionMessageDefs::GetMessageSize(c.type), c.size) << int(c.type);

    uint32_t largest = 0;
    for (uint32_t type = 0; type < 256; ++type)
        largest = std::max(largest, KyGameSessionMessageDefs::GetMessageSize(uint8_t(type)));
    EXPECT_EQ(largest, 1080u);
    EXPECT_EQ(KyGameSessionMessageDefs::kLargestDefaultSize, largest);
}

TEST(KyGameSessionMessageDefsTest, HeaderHoldsTypeLocalDeliveryAndSize)
{
    uint8_t message[8] = {};
    KyGameSessionMessageDefs::WriteHeader(message, 157, KyGameSessionMessageDefs::GetMessageSize(157), true);
    EXPECT_EQ(KyNetBytes::GetU32(message), (157u << 24) | 0x800000u | 5u);
    EXPECT_EQ(message[3], 157);
    EXPECT_TRUE(KyGameSessionMessageDefs::HasLocalDelivery(message));
    EXPECT_EQ(KyGameSessionMessageDefs::ReadSize(message), 5u);
    KyGameSessionMessageDefs::WriteHeader(message, 36, 0xFFFFFFFFu, false);  // the size keeps its 23 bits
    EXPECT_EQ(KyNetBytes::GetU32(message), (36u << 24) | 0x7FFFFFu);
    EXPECT_FALSE(KyGameSessionMessageDefs::HasLocalDelivery(message));
}

// One machine (id 1) with two local players, the first on local user 0 and
// the second on local user 1, and a remote machine (id 2) whose player sits
// on remote user 0. The network system's sends are recorded; a send to all
// also hands a copy to every local player, as the network layer does.
class GameSessionSendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        m_session.Initialize(&m_net);
        m_session.SetUserManager(&m_users);
        m_session.SetDispatcher(&m_dispatcher);
        KyGameServices::Get().m_userManager = &m_users;
        KyGameServices::Get().m_sessionManager = &m_session;
        m_dispatcher.AddHandler(157, this, &GameSessionSendTest::Count);
        for (KyFakeNetPlayer* player : {&m_local0, &m_local1, &m_remote})
            player->m_onSend = [this, player](IKyNetPlayer* receiver, const uint8_t* bytes, uint32_t size) {
                Loop(player, receiver, bytes, size);
            };
    }
    void TearDown() override
    {
        KyGameServices::Get().m_userManager = nullptr;
        KyGameServices::Get().m_sessionManager = nullptr;
    }

    // Seats the players, and makes the session run.
    void JoinSession(IKyNetPlayer* host)
    {
        m_net.m_inSession = 1;
        m_net.m_hostPlayer = host;
        Seat(m_users.GetLocalGameUserIncludingOnHold(0), &m_local0, 0);
        Seat(m_users.GetLocalGameUserIncludingOnHold(1), &m_local1, 1);
        Seat(m_users.GetRemoteGameUser(0), &m_remote, 2);
        m_users.Update(0.0f);
        m_session.Update(0.0f);
    }
    static void Seat(KyGameUser* user, IKyNetPlayer* player, int32_t index)
    {
        user->SetNetworkPlayer(player);
        user->SetSessionPlayerIndex(index);
    }
    // What the network layer hands this machine's players.
    void Loop(KyFakeNetPlayer* sender, IKyNetPlayer* receiver, const uint8_t* bytes, uint32_t size)
    {
        if (!sender->IsLocal())
            return;
        if (receiver == nullptr)
        {
            for (IKyNetPlayer* local : {&m_local0, &m_local1})
                m_session.NotifyDataReceived(sender, local, bytes, size);
        }
        else if (receiver->IsLocal())
        {
            m_session.NotifyDataReceived(sender, receiver, bytes, size);
        }
    }
    static bool Count(void* self, const uint8_t*, IKyNetPlayer*, IKyNetPlayer*)
    {
        ++static_cast<GameSessionSendTest*>(self)->m_handled;
        return true;
    }
    static std::vector<uint8_t> Message(bool localDelivery)
    {
        std::vector<uint8_t> message(5, 0);
        KyGameSessionMessageDefs::WriteHeader(message.data(), 157, 5, localDelivery);
        return message;
    }

    std::vector<KyFakeSend> m_sent;
    KyFakeNetPlayer m_local0{&m_sent, 1, true};
    KyFakeNetPlayer m_local1{&m_sent, 1, true};
    KyFakeNetPlayer m_remote{&m_sent, 2, false};
    KyFakeNet m_net;
    KyGameUserManager m_users;
    KyGameSessionMessageDispatcher m_dispatcher;
    KyGameSessionManagerBase m_session;
    KyOnlineLogCapture m_log;
    int m_handled = 0;
};

TEST_F(GameSessionSendTest, TargetNoneAndRemoteSendersSendNothing)
{
    JoinSession(&m_local0);
    for (bool local : {false, true})
    {
        const std::vector<uint8_t> message = Message(local);
        EXPECT_FALSE(KyGameSessionUtils::SendMessage(message.data(), kSendTargetNone, 3, nullptr, nullptr));
        EXPECT_FALSE(KyGameSessionUtils::SendMessage(message.data(), kSendTargetNone, 3, &m_remote, &m_local0));
        EXPECT_FALSE(KyGameSessionUtils::SendMessage(message.data(), 7, 3, nullptr, &m_local0));
        EXPECT_FALSE(KyGameSessionUtils::SendMessage(message.data(), kSendTargetAll, 3, nullptr, &m_remote));
    }
    EXPECT_TRUE(m_sent.empty());
    EXPECT_TRUE(KyGameSessionUtils::SendMessage(Message(false).data(), kSendTargetAll, 3, nullptr, &m_local1));
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].sender, &m_local1);
    EXPECT_EQ(m_sent[0].flags, 3u);
    EXPECT_EQ(m_sent[0].bytes, Message(false));
}

TEST_F(GameSessionSendTest, OutsideASessionOnlyLocalDeliveryGoesOutAndIsHandledHere)
{
    // A local game: the first local player exists, but no session runs.
    Seat(m_users.GetLocalGameUserIncludingOnHold(0), &m_local0, 0);
    m_session.Update(0.0f);
    EXPECT_FALSE(KyGameSessionUtils::SendMessage(Message(false).data(), kSendTargetAll, 3, nullptr, nullptr));
    EXPECT_TRUE(m_sent.empty());
    EXPECT_EQ(m_handled, 0);
    EXPECT_TRUE(KyGameSessionUtils::SendMessage(Message(true).data(), kSendTargetAll, 3, nullptr, nullptr));
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].sender, &m_local0) << "the cached first local player sends";
    EXPECT_EQ(m_handled, 2) << "each local player takes its copy";
}

TEST_F(GameSessionSendTest, ABroadcastWithoutLocalDeliveryIsNeverHandledOnTheSender)
{
    JoinSession(&m_local0);
    EXPECT_TRUE(KyGameSessionUtils::SendMessage(Message(false).data(), kSendTargetAll, 2, nullptr, nullptr));
    EXPECT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_handled, 0) << "not by the sender, nor by the machine's other local player";
    EXPECT_TRUE(KyGameSessionUtils::SendMessage(Message(true).data(), kSendTargetAll, 2, nullptr, nullptr));
    EXPECT_EQ(m_handled, 2);
    // A copy from the other machine is handled whatever its bit says.
    m_session.NotifyDataReceived(&m_remote, &m_local0, Message(false).data(), 5);
    EXPECT_EQ(m_handled, 3);
}

TEST_F(GameSessionSendTest, TheHostReachesItselfOnlyWithLocalDelivery)
{
    m_local0.m_host = true;
    JoinSession(&m_local0);
    ASSERT_TRUE(m_users.IsHost());
    EXPECT_FALSE(KyGameSessionUtils::SendMessage(Message(false).data(), kSendTargetHost, 3, nullptr, nullptr));
    EXPECT_TRUE(m_sent.empty());
    EXPECT_TRUE(KyGameSessionUtils::SendMessage(Message(true).data(), kSendTargetHost, 3, &m_remote, nullptr));
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].receiver, &m_local0) << "the host's player, whatever receiver was named";
    EXPECT_EQ(m_handled, 1);

    // A client sends to the host with or without the bit; only the host's
    // machine handles it.
    m_local0.m_host = false;
    m_remote.m_host = true;
    JoinSession(&m_remote);
    ASSERT_FALSE(m_users.IsHost());
    EXPECT_TRUE(KyGameSessionUtils::SendMessage(Message(false).data(), kSendTargetHost, 3, nullptr, nullptr));
    EXPECT_EQ(m_sent.back().receiver, &m_remote);
    EXPECT_FALSE(KyGameSessionUtils::SendMessage(Message(false).data(), kSendTargetAllIfHost, 3, nullptr, nullptr));
    EXPECT_EQ(m_handled, 1);
}

TEST_F(GameSessionSendTest, SessionSendsNameWhatIsMissing)
{
    // Before the first update there is no cached first local player.
    Seat(m_users.GetLocalGameUserIncludingOnHold(0), &m_local0, 0);
    const std::vector<uint8_t> message = Message(false);
    EXPECT_FALSE(m_session.BroadcastMessage(nullptr, message.data(), 3));
    EXPECT_TRUE(m_log.HasError("Network", "pPlayerFrom not valid"));
    m_session.Update(0.0f);
    EXPECT_EQ(m_session.GetCachedFirstLocalPlayer(), &m_local0);
    EXPECT_TRUE(m_session.BroadcastMessage(nullptr, message.data(), 3));

    // No host player in the network system.
    EXPECT_FALSE(m_session.SendMessageToHost(nullptr, message.data(), 3));
    EXPECT_TRUE(m_log.HasError("Network", "Invalid IQNetPlayer!"));

    m_local0.m_sendResult = 1;
    EXPECT_FALSE(m_session.SendMessageToPlayer(nullptr, &m_remote, message.data(), 3));
    EXPECT_TRUE(m_log.HasError("Network", "SendData failed!"));

    // The player leaves: it is no longer the default sender.
    m_session.NotifyPlayerLeaving(&m_local0);
    EXPECT_EQ(m_session.GetCachedFirstLocalPlayer(), nullptr);

    KyGameSessionManagerBase bare;
    EXPECT_FALSE(bare.BroadcastMessage(&m_local0, message.data(), 3));
    EXPECT_TRUE(m_log.HasError("Network", "m_pIQNet not created!"));
    bare.Initialize(&m_net);
    EXPECT_FALSE(bare.BroadcastMessage(&m_local0, message.data(), 3));
    EXPECT_TRUE(m_log.HasError("Network", "no user manager"));
}

TEST_F(GameSessionSendTest, CanSendNeedsOtherMachinesUnlessDeliveredLocally)
{
    EXPECT_FALSE(KyGameSessionUtils::CanSendMessage(false, kSendTargetAll, -1)) << "no session";
    EXPECT_TRUE(KyGameSessionUtils::CanSendMessage(true, kSendTargetAll, -1));
    // Alone in the session.
    m_local0.m_host = true;
    m_net.m_inSession = 1;
    Seat(m_users.GetLocalGameUserIncludingOnHold(0), &m_local0, 0);
    m_users.Update(0.0f);
    EXPECT_FALSE(KyGameSessionUtils::CanSendMessage(false, kSendTargetAll, -1));

    JoinSession(&m_local0);
    const struct
    {
        bool local;
        int32_t target;
        int32_t user;
        bool expected;
    } cases[] = {
        {false, kSendTargetAll, -1, true},     {false, kSendTargetAllIfHost, -1, true},
        {false, kSendTargetHost, -1, false},   {false, kSendTargetNone, -1, false},
        {false, kSendTargetAll, 0, true},      {false, kSendTargetAll, 2, false},  // session index 2 is remote
        {true, kSendTargetHost, -1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KyGameSessionUtils::CanSendMessage(c.local, c.target, c.user), c.expected)
            << c.local << " " << c.target << " " << c.user;
}

// A handler that sends from inside a dispatch: the dispatcher's and the send
// lock are re-entrant, so the nested send and its local copy go through.
struct KyNestedSender
{
    int outer = 0;
    int inner = 0;
    bool sent = false;
    bool OnOuter(const uint8_t*, IKyNetPlayer*, IKyNetPlayer*)
    {
        if (++outer == 1)
        {
            std::vector<uint8_t> reply(5, 0);
            KyGameSessionMessageDefs::WriteHeader(reply.data(), 158, 5, true);
            sent = KyGameSessionUtils::SendMessage(reply.data(), kSendTargetAll, 3, nullptr, nullptr);
        }
        return true;
    }
    bool OnInner(const uint8_t*, IKyNetPlayer*, IKyNetPlayer*)
    {
        ++inner;
        return true;
    }
};

TEST_F(GameSessionSendTest, AHandlerMaySendWithoutBlocking)
{
    JoinSession(&m_local0);
    KyNestedSender nested;
    ASSERT_TRUE((m_dispatcher.AddHandler<KyNestedSender, &KyNestedSender::OnOuter>(40, &nested)));
    ASSERT_TRUE((m_dispatcher.AddHandler<KyNestedSender, &KyNestedSender::OnInner>(158, &nested)));
    std::vector<uint8_t> message(5, 0);
    KyGameSessionMessageDefs::WriteHeader(message.data(), 40, 5, false);
    m_session.NotifyDataReceived(&m_remote, &m_local0, message.data(), 5);
    EXPECT_TRUE(nested.sent);
    EXPECT_EQ(nested.outer, 1);
    EXPECT_EQ(nested.inner, 2);  // the reply's copy for each local player
}
}  // namespace

TEST_F(GameSessionSendTest, TheMenusSendFromTheirUsersNetworkPlayer)
{
    JoinSession(&m_local0);
    IKyMenuSessionLink* link = &m_session;
    EXPECT_TRUE(link->IsNetworkSessionActive());
    const std::vector<uint8_t> message = Message(false);
    EXPECT_TRUE(link->BroadcastFromUser(m_users.GetLocalGameUserIncludingOnHold(1), message.data(), 5));
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].sender, &m_local1);
    EXPECT_EQ(m_sent[0].receiver, nullptr);
    EXPECT_EQ(m_sent[0].flags, 3u);
    EXPECT_EQ(m_sent[0].bytes, message);

    // A size that is not the header's, a user without a network player or no
    // user at all: nothing goes out.
    EXPECT_FALSE(link->BroadcastFromUser(m_users.GetLocalGameUserIncludingOnHold(1), message.data(), 4));
    EXPECT_FALSE(link->BroadcastFromUser(m_users.GetLocalGameUserIncludingOnHold(2), message.data(), 5));
    EXPECT_FALSE(link->BroadcastFromUser(nullptr, message.data(), 5));
    EXPECT_EQ(m_sent.size(), 1u);
}
