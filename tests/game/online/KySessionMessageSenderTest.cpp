/*
 * Checks whether a session message sender sends, to whom, and with which bytes, all without a real
 * network. The fixture publishes a user manager and a recording session through the global
 * KyGameServices, where the sender under test finds them. The session copies each message it is
 * handed, so the tests can compare player, flags and bytes afterwards. Filters, default message
 * sizes and the four-byte header are checked too.
 */
#include "game/online/KySessionMessageSender.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUserManagerBase.h"

namespace
{
// Made-up addresses that serve only as identities: they are stored and compared, and must not be
// dereferenced.
IKyNetPlayer* const kHostPlayer = reinterpret_cast<IKyNetPlayer*>(uintptr_t(0x100));
IKyNetPlayer* const kOtherPlayer = reinterpret_cast<IKyNetPlayer*>(uintptr_t(0x200));

// A session that writes down what it was asked to send.
class RecordingSession : public KyGameSessionManagerBase
{
public:
    bool IsNetworkSessionActive() const override { return m_networkSessionActive; }
    bool m_networkSessionActive = false;
    struct Sent
    {
        std::vector<uint8_t> bytes;
        IKyNetPlayer* player = nullptr;  // null: broadcast
        uint32_t flags = 0;
    };

    bool SendMessageToPlayer(IKyNetPlayer*, IKyNetPlayer* player, const void* message, uint32_t flags) override
    {
        m_sent.push_back({Bytes(message), player, flags});
        return m_answer;
    }
    bool BroadcastMessage(IKyNetPlayer*, const void* message, uint32_t flags) override
    {
        m_sent.push_back({Bytes(message), nullptr, flags});
        return m_answer;
    }
    IKyNetPlayer* GetHostPlayer() const override { return m_hostPlayer; }
    static std::vector<uint8_t> Bytes(const void* message)
    {
        const auto* bytes = static_cast<const uint8_t*>(message);
        // The length comes from the message's own header, so a header that states more than its
        // buffer holds would make this read past the end. The copy keeps the bytes readable after
        // the sender's buffer is gone.
        return std::vector<uint8_t>(bytes, bytes + KyGameSessionMessageDefs::ReadSize(bytes));
    }
    IKyNetPlayer* m_hostPlayer = nullptr;

    std::vector<Sent> m_sent;
    // What both send calls return. Even with false the message is recorded first, so a failed send
    // can be told from one that never reached the session.
    bool m_answer = true;
};

// A session with one local user (index 0) and one remote user (index 1), on
// the host.
class SessionMessageSenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This m_local is the user's own flag, not the fixture's user of the same name.
        m_remote.m_local = false;
        m_users.m_users[0] = &m_local;
        m_users.m_users[1] = &m_remote;
        m_session.m_networkSessionActive = true;
        m_session.m_hostPlayer = kHostPlayer;
        KyGameServices::Get().m_userManager = &m_users;
        KyGameServices::Get().m_sessionManager = &m_session;
    }
    void TearDown() override
    {
        // The services outlive the fixture, so the pointers are cleared before the members they
        // point to are destroyed.
        KyGameServices::Get().m_userManager = nullptr;
        KyGameServices::Get().m_sessionManager = nullptr;
    }

    // A chat line of 9 bytes: the header and five letters.
    std::vector<uint8_t> Message() const
    {
        std::vector<uint8_t> bytes(9, 0);
        // The size has to be the full 9 bytes, because RecordingSession::Bytes copies as many as
        // the header states.
        KyGameSessionMessageDefs::WriteHeader(bytes.data(), 184, 9);
        for (int i = 0; i < 5; ++i)
            bytes[4 + i] = uint8_t('a' + i);
        return bytes;
    }

    KyGameUserBase m_local;
    KyGameUserBase m_remote;
    KyGameUserManagerBase m_users;
    RecordingSession m_session;
};
}  // namespace

// The expected interval shows how far Send got: a missing user manager or target 3 is refused
// before the interval is stored, the other refusals come after it. Moving a check inside Send can
// therefore fail a row whose sent result is unchanged.
TEST_F(SessionMessageSenderTest, RefusesOutsideARunningSessionWithRemotePlayersOrFromTheWrongMachine)
{
    struct Case
    {
        const char* what;
        uint8_t target;
        bool host;
        bool users;
        bool session;
        bool active;
        bool remoteLocal;     // the remote user's network player is local after all
        // Only an index that finds a remote user blocks the send: 0 finds the local user and
        // passes, 1 is refused, 2 finds nobody and passes, as does -1.
        int32_t userIndex;
        bool sent;
        bool intervalTaken;  // the last interval was set before the refusal
    };
    const Case cases[] = {
        {"to all", 0, true, true, true, true, false, -1, true, true},
        {"no user manager", 0, true, false, true, true, false, -1, false, false},
        {"target nobody", 3, true, true, true, true, false, -1, false, false},
        {"no session manager", 0, true, true, false, true, false, -1, false, true},
        {"no network session", 0, true, true, true, false, false, -1, false, true},
        {"no remote player", 0, true, true, true, true, true, -1, false, true},
        {"as the local user", 0, true, true, true, true, false, 0, true, true},
        {"as a remote user", 0, true, true, true, true, false, 1, false, true},
        {"as a user who is not there", 0, true, true, true, true, false, 2, true, true},
        {"host only, on the host", 1, true, true, true, true, false, -1, true, true},
        {"host only, on a client", 1, false, true, true, true, false, -1, false, true},
        {"to the host, on a client", 2, false, true, true, true, false, -1, true, true},
        {"to the host, on the host", 2, true, true, true, true, false, -1, false, true},
    };
    const std::vector<uint8_t> message = Message();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The fixture's session serves every row, so the record is emptied and each switch set
        // again before the next send.
        m_session.m_sent.clear();
        m_users.m_host = c.host;
        m_session.m_networkSessionActive = c.active;
        m_remote.m_local = c.remoteLocal;
        KyGameServices::Get().m_userManager = c.users ? &m_users : nullptr;
        KyGameServices::Get().m_sessionManager = c.session ? &m_session : nullptr;

        // A new sender per row starts with a last interval of 0, so 0.0f below means that Send did
        // not store one.
        KySessionMessageSender sender(184, c.target, 3);
        sender.m_localUserIndex = c.userIndex;
        sender.m_interval = 0.25f;
        EXPECT_EQ(sender.Send(message.data(), nullptr), c.sent);
        EXPECT_EQ(m_session.m_sent.size(), c.sent ? 1u : 0u);
        EXPECT_EQ(sender.m_lastInterval, c.intervalTaken ? 0.25f : 0.0f);
    }
}

TEST_F(SessionMessageSenderTest, RoutesToThePlayerTheHostOrEveryoneAndAnswersWhatTheSessionSays)
{
    const std::vector<uint8_t> message = Message();
    KySessionMessageSender toAll(184, KySessionMessageSender::kTargetAll, 3);
    EXPECT_TRUE(toAll.Send(message.data(), nullptr));
    // Naming a player narrows a message for everyone to that player; null broadcasts it, which the
    // session records as a null player.
    EXPECT_TRUE(toAll.Send(message.data(), kOtherPlayer));
    // A message to the host is refused on the host itself, so this machine has to become a client
    // first.
    m_users.m_host = false;
    KySessionMessageSender toHost(184, KySessionMessageSender::kTargetHost, 1);
    EXPECT_TRUE(toHost.Send(message.data(), kOtherPlayer));  // the host, whoever is named

    ASSERT_EQ(m_session.m_sent.size(), 3u);
    EXPECT_EQ(m_session.m_sent[0].player, nullptr);
    EXPECT_EQ(m_session.m_sent[0].bytes, message);
    EXPECT_EQ(m_session.m_sent[0].flags, 3u);
    EXPECT_EQ(m_session.m_sent[1].player, kOtherPlayer);
    EXPECT_EQ(m_session.m_sent[2].player, kHostPlayer);
    EXPECT_EQ(m_session.m_sent[2].flags, 1u);

    m_session.m_answer = false;
    // The session's false becomes Send's answer, yet the count rises to 4 because the message had
    // already been handed over.
    EXPECT_FALSE(toHost.Send(message.data(), nullptr));
    EXPECT_EQ(m_session.m_sent.size(), 4u);
}

TEST_F(SessionMessageSenderTest, WithoutAMessageSendsItsTypeWithAZeroBodyOfTheDefaultSize)
{
    struct Case
    {
        uint8_t type;
        uint32_t size;
    };
    // With a null message the sender builds one from the type alone. Type 93 gives 8 bytes, the
    // header and four zeros; type 20 gives just the 4-byte header, so its body check compares two
    // empty vectors.
    for (const Case& c : {Case{93, 8}, Case{184, 520}, Case{20, 4}, Case{142, 980}, Case{36, 1080}})
    {
        m_session.m_sent.clear();
        KySessionMessageSender sender(c.type, KySessionMessageSender::kTargetAll, 2);
        ASSERT_TRUE(sender.Send(nullptr, nullptr));
        ASSERT_EQ(m_session.m_sent.size(), 1u);
        const std::vector<uint8_t>& bytes = m_session.m_sent[0].bytes;
        ASSERT_EQ(bytes.size(), c.size) << int(c.type);
        EXPECT_EQ(KyGameSessionMessageDefs::ReadType(bytes.data()), c.type);
        EXPECT_EQ(KyGameSessionMessageDefs::ReadSize(bytes.data()), c.size);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.end()), std::vector<uint8_t>(c.size - 4, 0));
    }
}

TEST_F(SessionMessageSenderTest, AnyFilterKeepsTheMessageBack)
{
    struct Filter
    {
        // Leaves allow untouched; the message still goes out, so a filter has to clear allow to
        // stop it.
        static void Pass(void* self, const uint8_t* message, uint32_t size, bool&)
        {
            static_cast<Filter*>(self)->seen.assign(message, message + size);
        }
        static void Veto(void* self, const uint8_t*, uint32_t, bool& allow)
        {
            ++static_cast<Filter*>(self)->vetoes;
            allow = false;
        }
        std::vector<uint8_t> seen;
        int vetoes = 0;
    };
    Filter passing;
    Filter vetoing;
    const std::vector<uint8_t> message = Message();
    KySessionMessageSender sender(184, KySessionMessageSender::kTargetAll, 3);
    sender.GetFilters().Add(&Filter::Pass, &passing);
    EXPECT_TRUE(sender.Send(message.data(), nullptr));
    EXPECT_EQ(passing.seen, message);

    sender.GetFilters().Add(&Filter::Veto, &vetoing);
    EXPECT_FALSE(sender.Send(message.data(), nullptr));
    EXPECT_EQ(vetoing.vetoes, 1);
    EXPECT_EQ(m_session.m_sent.size(), 1u);

    // Removal takes the same function and context pair that was added; the passing filter stays in
    // place.
    sender.GetFilters().Remove(&Filter::Veto, &vetoing);
    EXPECT_TRUE(sender.Send(message.data(), nullptr));
    EXPECT_EQ(m_session.m_sent.size(), 2u);
}

TEST(GameSessionMessageDefsTest, DefaultSizesAndHeader)
{
    struct Case
    {
        uint8_t type;
        uint32_t size;
    };
    // Pins sampled types to exact sizes, so changing one of these message layouts means changing
    // its row too. Types without a body, such as 0 and 255, come to the bare 4-byte header.
    const Case cases[] = {{0, 4},   {31, 4},  {32, 5},   {41, 4},   {44, 6},   {128, 6},  {143, 8},  {146, 8},
                          {142, 980}, {135, 5}, {161, 5}, {147, 9}, {62, 12},  {64, 12},  {65, 44},  {67, 72},  {68, 92},  {71, 136},
                          {96, 208}, {100, 144}, {107, 16}, {108, 28}, {118, 132}, {184, 520}, {185, 4}, {255, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(KyGameSessionMessageDefs::GetMessageSize(c.type), c.size) << int(c.type);
    // The sender builds a body-less message in a buffer of the largest default size.
    for (uint32_t type = 0; type < 256; ++type)
        EXPECT_LE(KyGameSessionMessageDefs::GetMessageSize(uint8_t(type)), KyGameSessionMessageDefs::kLargestDefaultSize);

    uint8_t header[4];
    // Bit 23 of 0x812345 is dropped, leaving 0x012345. It is stored low byte first as 45 23 01,
    // and the type fills the fourth byte.
    KyGameSessionMessageDefs::WriteHeader(header, 0xB8, 0x812345);  // the size keeps its 23 bits
    EXPECT_EQ(header[0], 0x45);
    EXPECT_EQ(header[1], 0x23);
    EXPECT_EQ(header[2], 0x01);
    EXPECT_EQ(header[3], 0xB8);
    EXPECT_EQ(KyGameSessionMessageDefs::ReadSize(header), 0x012345u);
    EXPECT_EQ(KyGameSessionMessageDefs::ReadType(header), 0xB8);
}
