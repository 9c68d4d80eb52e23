/*
 * Drives a pause tracker by hand through a fake session that records what the tracker does and
 * plays the events of a real one. Constructing the tracker registers its message handler and
 * listeners; tests then invoke connect, leave or new-host events, deliver reports and call Tick.
 * Events and reports only update the peer entries and a dirty flag, and the pause decision reaches
 * the session in Tick, so checks on it come after a tick.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/online/IKySessionPauseHost.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/online/KyNetworkPauseSync.h"

namespace
{
class FakeSession : public IKySessionPauseHost
{
public:
    bool IsNetworkHost() const override { return m_host; }
    bool IsNetworkSessionActive() const override { return m_active; }
    bool IsSessionPaused() const override { return m_paused; }
    void SetSessionPaused(bool paused) override
    {
        // The state is kept as well as logged, so IsSessionPaused returns the last decision, while
        // the log also shows calls that repeat the same value.
        m_paused = paused;
        m_pauseCalls.push_back(paused);
    }
    void SendMessage(const uint8_t* message, uint32_t size, int32_t target, uint32_t flags) override
    {
        // The bytes are copied because the buffer belongs to the caller and need not outlive the
        // call.
        m_sent.emplace_back(message, message + size);
        m_targets.push_back(target);
        m_flags.push_back(flags);
    }
    void AddMessageHandler(uint8_t type, void* object, MessageHandler handler) override
    {
        m_type = type;
        m_object = object;
        m_handler = handler;
    }
    void RemoveMessageHandler(uint8_t type, void* object, MessageHandler handler) override
    {
        // All three values must match the registration; otherwise the handler stays set and the
        // destruction test fails.
        if (type == m_type && object == m_object && handler == m_handler)
            m_handler = nullptr;
    }
    UserListeners& GetPeerConnectedPlayerListeners() override { return m_connected; }
    UserListeners& GetPlayerLeavingListeners() override { return m_leaving; }
    UserListeners& GetNewHostListeners() override { return m_newHost; }

    // Delivers a received report as the session's dispatcher would.
    bool Deliver(const KyNetPeerId* sender, bool paused)
    {
        // Four header bytes plus one state byte. A tracker must be alive here, since the call goes
        // through the handler it registered.
        uint8_t message[5];
        KyNetworkPauseSync::WriteMessage(message, paused);
        return m_handler(m_object, message, 5, sender);
    }

    bool m_host = true;
    bool m_active = true;
    bool m_paused = false;
    std::vector<bool> m_pauseCalls;
    std::vector<std::vector<uint8_t>> m_sent;
    std::vector<int32_t> m_targets;
    std::vector<uint32_t> m_flags;
    uint8_t m_type = 0;
    void* m_object = nullptr;
    MessageHandler m_handler = nullptr;
    UserListeners m_connected, m_leaving, m_newHost;
};

// A user whose peer record is shared with the other users of its machine.
class PeerUser : public KyGameUserBase
{
public:
    PeerUser(const KyNetPeerId* peer, bool local) : m_peer(peer) { m_local = local; }
    const KyNetPeerId* GetPeerId() const override { return m_peer; }
    const KyNetPeerId* m_peer;
};

// Each test builds its tracker as a local, so it is destroyed before the session and user manager
// it was given. The peers are declared before the users that point at them.
class KyNetworkPauseSyncTest : public ::testing::Test
{
protected:
    KyNetPeerId m_peerA{1}, m_peerB{2}, m_peerC{3};
    PeerUser m_userA{&m_peerA, false}, m_userB{&m_peerB, false}, m_userC{&m_peerC, false};
    FakeSession m_session;
    KyGameUserManagerBase m_users;
};
}  // namespace

// The starting state counts as not paused, so the ticks false, true, true, false give two sends:
// one for true and one for the last false.
TEST_F(KyNetworkPauseSyncTest, ReportsAreSentOnChangeOnly)
{
    KyNetworkPauseSync tracker(&m_session, &m_users);
    EXPECT_EQ(m_session.m_type, 178);
    tracker.Tick(0.016f, false);
    EXPECT_TRUE(m_session.m_sent.empty());
    tracker.Tick(0.016f, true);
    tracker.Tick(0.016f, true);
    tracker.Tick(0.016f, false);
    // This must be an ASSERT, because the lines below index both elements.
    ASSERT_EQ(m_session.m_sent.size(), 2u);
    // Header: type 178 in the top byte, the local-delivery bit, size 5; then the byte.
    EXPECT_EQ(m_session.m_sent[0], std::vector<uint8_t>({0x05, 0x00, 0x80, 0xB2, 0x01}));
    // Read low byte first, the header is 0xB2800005: 0xB2 is 178, 0x80 sets bit 23, and 5 is the
    // size including the header.
    EXPECT_EQ(m_session.m_sent[1], std::vector<uint8_t>({0x05, 0x00, 0x80, 0xB2, 0x00}));
    EXPECT_EQ(m_session.m_targets[0], 0);
    EXPECT_EQ(m_session.m_flags[0], 3u);
}

TEST_F(KyNetworkPauseSyncTest, HostPausesOnlyWhenEveryListedPeerReportedPaused)
{
    KyNetworkPauseSync tracker(&m_session, &m_users);
    m_session.m_connected.Invoke(&m_userA);
    m_session.m_connected.Invoke(&m_userB);
    tracker.Tick(0.016f, true);
    EXPECT_EQ(m_session.m_pauseCalls, std::vector<bool>({false}));

    EXPECT_TRUE(m_session.Deliver(&m_peerA, true));
    tracker.Tick(0.016f, true);
    EXPECT_FALSE(m_session.m_paused);  // B never reported: the session runs

    m_session.Deliver(&m_peerB, true);
    tracker.Tick(0.016f, true);
    EXPECT_TRUE(m_session.m_paused);
    // One call per recomputing tick: false with no reports, false with only A paused, true with
    // both.
    EXPECT_EQ(m_session.m_pauseCalls.size(), 3u);
    tracker.Tick(0.016f, true);  // nothing new: no recomputation
    EXPECT_EQ(m_session.m_pauseCalls.size(), 3u);

    // While paused, a new silent peer is not waited for; its report of running resumes.
    m_session.m_connected.Invoke(&m_userC);
    tracker.Tick(0.016f, true);
    EXPECT_TRUE(m_session.m_paused);
    m_session.Deliver(&m_peerC, false);
    tracker.Tick(0.016f, true);
    EXPECT_TRUE(m_session.m_paused);  // unchanged report: not dirty
    m_session.Deliver(&m_peerC, true);
    // Two changes before one tick: the tick acts on the last value, false, and the true in between
    // never reaches the session.
    m_session.Deliver(&m_peerC, false);
    tracker.Tick(0.016f, true);
    EXPECT_FALSE(m_session.m_paused);
    // Index 2 is C, the third to connect. Its reports were false, true, false, so the unchanged
    // first one is counted too.
    EXPECT_EQ(tracker.GetPeers()[2].m_reports, 3u);
}

// Every other machine paused while the host plays: the session runs on, and
// pauses once the host pauses too.
TEST_F(KyNetworkPauseSyncTest, TheHostsOwnMachineIsOneOfThoseThatMustPause)
{
    KyNetworkPauseSync tracker(&m_session, &m_users);
    m_session.m_connected.Invoke(&m_userA);
    m_session.Deliver(&m_peerA, true);
    tracker.Tick(0.016f, false);
    EXPECT_FALSE(m_session.m_paused);
    // No report arrives between these ticks; the change in the host's own state alone triggers the
    // new decision.
    tracker.Tick(0.016f, true);
    EXPECT_TRUE(m_session.m_paused);
    tracker.Tick(0.016f, false);
    EXPECT_FALSE(m_session.m_paused);
}

TEST_F(KyNetworkPauseSyncTest, LeavingKeepsTheEntryOfAMachineWithAnotherUser)
{
    KyNetworkPauseSync tracker(&m_session, &m_users);
    PeerUser secondOnA(&m_peerA, false);
    m_users.m_users[0] = &m_userA;
    m_users.m_users[1] = &secondOnA;
    m_session.m_connected.Invoke(&m_userA);
    m_session.m_connected.Invoke(&secondOnA);  // same machine: one entry
    ASSERT_EQ(tracker.GetPeers().size(), 1u);

    m_session.m_leaving.Invoke(&secondOnA);
    EXPECT_EQ(tracker.GetPeers().size(), 1u);
    m_users.m_users[1] = nullptr;
    // A's user still sits in slot 0 here, yet the entry goes: the leaving user does not count as a
    // reason to keep it.
    m_session.m_leaving.Invoke(&m_userA);
    EXPECT_TRUE(tracker.GetPeers().empty());
    EXPECT_TRUE(tracker.IsDirty());
}

TEST_F(KyNetworkPauseSyncTest, ClientsRecordReportsButDecideNothing)
{
    m_session.m_host = false;
    KyNetworkPauseSync tracker(&m_session, &m_users);
    m_session.m_connected.Invoke(&m_userA);
    m_session.Deliver(&m_peerA, true);
    tracker.Tick(0.016f, false);
    EXPECT_TRUE(m_session.m_pauseCalls.empty());
    EXPECT_TRUE(tracker.GetPeers()[0].m_paused);
    // The tick clears the flag on a client too, without calling SetSessionPaused.
    EXPECT_FALSE(tracker.IsDirty());

    // Becoming the host makes it recompute on the next tick.
    PeerUser local(&m_peerB, true);
    m_session.m_host = true;
    m_session.m_newHost.Invoke(&m_userA);  // a remote new host changes nothing here
    tracker.Tick(0.016f, false);
    EXPECT_TRUE(m_session.m_pauseCalls.empty());
    m_session.m_newHost.Invoke(&local);
    tracker.Tick(0.016f, false);
    EXPECT_EQ(m_session.m_pauseCalls, std::vector<bool>({false}));  // the new host itself plays
    tracker.Tick(0.016f, true);
    // A's report from before the host change still counts, so the new host's own pause is enough
    // to complete the set.
    EXPECT_EQ(m_session.m_pauseCalls, std::vector<bool>({false, true}));
}

TEST_F(KyNetworkPauseSyncTest, ReportsFromUnknownPeersOrTooShortChangeNothing)
{
    KyNetworkPauseSync tracker(&m_session, &m_users);
    m_session.m_connected.Invoke(&m_userA);
    // This tick clears the flag set by the connection, so the later IsDirty check reflects only
    // the ignored reports.
    tracker.Tick(0.016f, false);
    EXPECT_TRUE(m_session.Deliver(&m_peerB, true));
    EXPECT_TRUE(m_session.Deliver(nullptr, true));
    const uint8_t shortMessage[4] = {0x05, 0x00, 0x80, 0xB2};
    // Called directly because Deliver always passes five bytes. Four hold the header but no state
    // byte; the message is still reported as handled.
    EXPECT_TRUE(tracker.OnPauseMessage(shortMessage, 4, &m_peerA));
    EXPECT_FALSE(tracker.IsDirty());
    EXPECT_EQ(tracker.GetPeers()[0].m_reports, 0u);
}

TEST_F(KyNetworkPauseSyncTest, DestructionWithdrawsEverything)
{
    {
        KyNetworkPauseSync tracker(&m_session, &m_users);
        // Shows the listener was there, so the empty lists after the inner scope come from the
        // destructor.
        EXPECT_EQ(m_session.m_connected.Count(), 1u);
    }
    EXPECT_EQ(m_session.m_handler, nullptr);
    EXPECT_TRUE(m_session.m_connected.IsEmpty());
    EXPECT_TRUE(m_session.m_leaving.IsEmpty());
    EXPECT_TRUE(m_session.m_newHost.IsEmpty());
}
