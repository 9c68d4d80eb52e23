// The network frame, the playback delay, and snapshots sent under their
// budget and played back per peer.
#include <algorithm>
#include <cstdio>
#include <map>

#include "tests/game/online/KyReplicationTestSupport.h"

namespace
{
class KyReplicationSnapshotTest : public KyReplicationFixture
{
protected:
    std::vector<uint8_t> HostFrame(uint32_t frame)
    {
        std::vector<uint8_t> bytes = KyReplicationMessage(53, 8);
        KyReplicationPut(bytes, 4, frame);
        return bytes;
    }
    // An owned entity with a snapshot component.
    KyReplicationSnapshotComponent* Owned(int32_t networkId, uint32_t size = 1)
    {
        KyEntity* entity = Replicated(networkId, LocalPeer());
        auto* component = new KyReplicationSnapshotComponent(uint8_t(networkId), size);
        entity->AddComponent(component);
        return component;
    }
    // A remote entity with a snapshot component that records what it reads.
    KyReplicationSnapshotComponent* Remote(int32_t networkId)
    {
        KyEntity* entity = Replicated(networkId, RemotePeer());
        entity->SetAutoSyncPosition(false);
        auto* component = new KyReplicationSnapshotComponent(0);
        entity->AddComponent(component);
        return component;
    }
    // A snapshot of the entity stamped with the frame: no position, then the
    // component's record.
    std::vector<uint8_t> Snapshot(int32_t networkId, uint32_t frame, uint8_t value, uint8_t section = 0)
    {
        std::vector<uint8_t> bytes = KyReplicationMessage(61, 16);
        KyReplicationPut(bytes, 4, uint32_t(networkId));
        KyReplicationPut(bytes, 8, frame);
        bytes[12] = section;
        bytes[13] = 0;
        bytes[14] = 3;
        bytes[15] = value;
        return bytes;
    }
    std::vector<int32_t> SnapshotIds() const
    {
        std::vector<int32_t> ids;
        for (const auto& bytes : SentOfType(61))
            ids.push_back(int32_t(KyReplicationGet(bytes, 4)));
        return ids;
    }
};
}  // namespace

TEST_F(KyReplicationSnapshotTest, ThePlaybackFrameTrailsTheNetworkFrameByTheDelay)
{
    struct Case
    {
        uint32_t frame;
        int32_t delay;
        uint32_t playback;
    };
    for (const Case& c : {Case{10, 4, 6}, Case{4, 4, 0}, Case{3, 4, 0}, Case{10, -3, 10}, Case{10, 0, 10}})
    {
        m_replication->SetNetworkFrameBase(c.frame);
        m_replication->SetPlaybackDelay(c.delay);
        EXPECT_EQ(m_replication->GetPlaybackDelay(), std::max(c.delay, 0));
        EXPECT_EQ(m_replication->GetPlaybackFrame(), c.playback) << c.frame << " " << c.delay;
    }
}

TEST_F(KyReplicationSnapshotTest, TheHostBroadcastsItsFrameEveryFewTenthsOfASecond)
{
    Seat(true);
    std::vector<int32_t> steps;
    for (int32_t step = 1; step <= 60 * 3; ++step)
    {
        const size_t before = m_sent.size();
        Step();
        if (m_sent.size() != before)
            steps.push_back(step);
    }
    const auto frames = SentOfType(53);
    ASSERT_EQ(frames.size(), steps.size());
    ASSERT_EQ(frames.size(), 4u);
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_NEAR(float(steps[i] - steps[i - 1]) / 60.0f, 0.6125f, 1.0f / 60.0f);
    EXPECT_EQ(frames[0].size(), 8u);
    EXPECT_EQ(KyReplicationGet(frames[0], 4), uint32_t(steps[0]));
    EXPECT_EQ(m_sent[0].flags, uint32_t(kKyNetSendOncePerMachine));
}

// This machine hosted its own session and joins another's: the network names
// the other machine's player the host before this machine's users hear of it.
// From then on this machine sends no frame count of its own.
TEST_F(KyReplicationSnapshotTest, AMachineWhoseNetworkNamesAnotherHostSendsNoFrameCount)
{
    Seat(true, 2);
    Step(60);
    ASSERT_FALSE(SentOfType(53).empty()) << "the host's count goes out";
    m_sent.clear();
    m_local->SetHost(false);
    m_remotes[0]->SetHost(true);
    m_net.m_hostPlayer = m_remotes[0];
    ASSERT_TRUE(m_users.IsHost()) << "the users have not heard of it yet";
    Step(60 * 3);
    EXPECT_TRUE(SentOfType(53).empty());
}

TEST_F(KyReplicationSnapshotTest, AClientConvergesOnTheHostsFrame)
{
    Seat(false);
    m_replication->SetNetworkFrameBase(1000);
    // The host's frame puts this machine 10 ahead: half speed for 20 ticks.
    Receive(Host(), HostFrame(1000 - 10 - 2));
    EXPECT_EQ(m_replication->GetFrameOffset(), 10);
    const uint32_t before = m_replication->GetNetworkFrame();
    int32_t ticks = 0;
    while (m_replication->GetFrameOffset() != 0 && ticks < 100)
    {
        Step();
        ++ticks;
    }
    EXPECT_EQ(ticks, 20);
    EXPECT_EQ(m_replication->GetNetworkFrame(), before + 10);

    // 10 behind: three frames a tick for 5 ticks.
    Receive(Host(), HostFrame(m_replication->GetFrameBase() + 10 - 2));
    EXPECT_EQ(m_replication->GetFrameOffset(), -10);
    ticks = 0;
    while (m_replication->GetFrameOffset() != 0 && ticks < 100)
    {
        Step();
        ++ticks;
    }
    EXPECT_EQ(ticks, 5);

    // An older frame count is reported and changes nothing.
    const uint32_t base = m_replication->GetFrameBase();
    Receive(Host(), HostFrame(50));
    EXPECT_EQ(m_log.Count("Host frame out of sequence ( 50 < "), 1);
    EXPECT_EQ(m_replication->GetFrameBase(), base);
    EXPECT_EQ(m_replication->GetFrameOffset(), 0);

    // A jump is taken up at most 120 frames at a time.
    Receive(Host(), HostFrame(100000));
    EXPECT_EQ(m_replication->GetFrameOffset(), -120);
}

// The host's frame count is compared with the last one of the same host only:
// after the host changed, or in the next session, the new host's first count
// is taken, however low, without a report.
TEST_F(KyReplicationSnapshotTest, ANewHostsFrameCountStartsAFreshSequence)
{
    for (bool migrated : {true, false})
    {
        SCOPED_TRACE(migrated ? "the host changed" : "the next session");
        m_log.m_lines.clear();
        Seat(false, 2);
        Receive(Host(), HostFrame(50000));
        if (migrated)
        {
            m_remotes[0]->SetHost(false);
            m_remotes[1]->SetHost(true);
            m_net.m_hostPlayer = m_remotes[1];
            m_users.RecomputeHostFlag();
            m_replication->NotifyNewHost(m_users.GetRemoteGameUser(1));
        }
        else
            m_replication->Reset();
        m_replication->SetNetworkFrameBase(100);
        Receive(Host(), HostFrame(120 - 2));
        EXPECT_EQ(m_log.Count("Host frame out of sequence"), 0);
        EXPECT_EQ(m_replication->GetFrameOffset(), -20) << "the new host's count is followed";
        m_remotes.clear();
    }
}

// The hosting passes from the first remote machine to the second, whose
// counts come before this machine hears of it; the old host's last count comes
// after. Both are refused and warned of as races; a third machine's count is
// refused too and, once it has not been named the host for a while, an error.
TEST_F(KyReplicationSnapshotTest, FrameCountsAroundAChangeOfHostAreRacesAndAnyOtherSendersAnError)
{
    Seat(false, 3);
    Receive(Host(), HostFrame(50000));
    const auto refused = [&](KyReplicationFakePlayer* from, uint32_t frame) {
        const uint32_t base = m_replication->GetFrameBase();
        Receive(from, HostFrame(frame));
        return m_replication->GetFrameBase() == base;
    };
    EXPECT_TRUE(refused(m_remotes[1], 50010)) << "the new host, not yet known as such";
    EXPECT_TRUE(refused(m_remotes[1], 50020));
    EXPECT_TRUE(refused(m_remotes[2], 60000)) << "never the host";
    EXPECT_EQ(m_log.Errors(), 0) << "not yet known whose";

    m_remotes[0]->SetHost(false);
    m_remotes[1]->SetHost(true);
    m_net.m_hostPlayer = m_remotes[1];
    m_users.RecomputeHostFlag();
    m_replication->NotifyNewHost(m_users.GetRemoteGameUser(1));
    EXPECT_EQ(m_log.Count("Ignored 2 messages of the new host that came before its hosting was known"), 1);
    EXPECT_TRUE(refused(m_remotes[0], 50030)) << "the old host";
    EXPECT_EQ(m_log.Count("Ignored a message of the machine that hosted before the hosting changed"), 1);
    EXPECT_EQ(m_log.Errors(), 0);

    Step(int32_t(5.0f / kStep) + 2);
    EXPECT_EQ(m_log.Count("Ignored a message that only the host sends"), 1) << "the third machine's";
    EXPECT_EQ(m_log.Errors(), 1);
    EXPECT_FALSE(refused(m_remotes[1], 50500)) << "the new host's count is taken";
}

TEST_F(KyReplicationSnapshotTest, TheDelayFollowsTheWorstPingOnlyWithRemoteUsers)
{
    m_replication->SetPlaybackDelay(20);
    Step(200);
    EXPECT_EQ(m_replication->GetPlaybackDelay(), 20) << "no remote user: no change";

    Seat(false, 2);
    m_remotes[0]->m_ping = 100;
    m_remotes[1]->m_ping = 200;  // 7 frames
    std::vector<int32_t> changes;
    int32_t last = m_replication->GetPlaybackDelay();
    for (int32_t step = 0; step < 60 * 12; ++step)
    {
        Step();
        if (m_replication->GetPlaybackDelay() != last)
        {
            EXPECT_EQ(std::abs(m_replication->GetPlaybackDelay() - last), 1);
            EXPECT_EQ(m_replication->GetFrameBase() % 32, 1u) << "one step per 32 frames";
            last = m_replication->GetPlaybackDelay();
            changes.push_back(last);
        }
    }
    EXPECT_EQ(m_replication->GetTargetPlaybackDelay(), 7);
    EXPECT_EQ(m_replication->GetPlaybackDelay(), 7);
    EXPECT_EQ(changes.size(), 13u);

    // A fast connection still plays back at least 4 frames behind.
    m_remotes[1]->m_ping = 0;
    Step(60 * 3);
    EXPECT_EQ(m_replication->GetTargetPlaybackDelay(), 4);
}

TEST_F(KyReplicationSnapshotTest, FourOwnedEntitiesAreAllSentWhenDueInListOrder)
{
    Seat(true);
    m_replication->SetReplicationActive(true);
    std::vector<KyReplicationSnapshotComponent*> components;
    for (int32_t id : {5004, 5002, 5003, 5001})
        components.push_back(Owned(id));
    Step();
    EXPECT_EQ(SnapshotIds(), (std::vector<int32_t>{5004, 5002, 5003, 5001}));
    for (KyReplicationSnapshotComponent* component : components)
        EXPECT_EQ(component->m_modes, std::vector<int32_t>{0}) << "the first is full";
    const auto sent = SentOfType(61);
    EXPECT_EQ(sent[0].size(), 13u + 1 + 4 + 2 + 2) << "flags, position, the component's record";
    EXPECT_EQ(m_sent.back().flags, uint32_t(kKyNetSendOncePerMachine));
    m_sent.clear();
    Step();
    EXPECT_TRUE(SnapshotIds().empty()) << "not again before the send interval";
    Step();
    EXPECT_EQ(SnapshotIds(), (std::vector<int32_t>{5004, 5002, 5003, 5001}));
    EXPECT_EQ(components[0]->m_modes, (std::vector<int32_t>{0, 1}));
}

TEST_F(KyReplicationSnapshotTest, ManyEntitiesShareABudgetAndSkippedOnesNeverGo)
{
    Seat(true, 2);
    m_replication->SetReplicationActive(true);
    // Both remote machines have sent something: two peer queues.
    Remote(5900);
    Receive(m_remotes[0], Snapshot(5900, 0, 1));
    Receive(m_remotes[1], Snapshot(5900, 0, 1));
    std::map<int32_t, KyReplicationSnapshotComponent*> components;
    for (int32_t i = 0; i < 20; ++i)
        components[5001 + i] = Owned(5001 + i);
    KyEntity* skipped = Replicated(5100, LocalPeer());
    skipped->SetEntityFlag(KyEntity::kFlagSkipPeriodicSnapshot, true);

    std::map<int32_t, std::vector<int32_t>> sendSteps;
    std::map<int32_t, std::vector<int32_t>> fullSteps;
    for (int32_t step = 0; step < 60 * 12; ++step)
    {
        m_sent.clear();
        std::map<int32_t, size_t> modes;
        for (auto& [id, component] : components)
            modes[id] = component->m_modes.size();
        Step();
        const std::vector<int32_t> ids = SnapshotIds();
        EXPECT_LE(ids.size(), 6u) << step;
        for (int32_t id : ids)
        {
            EXPECT_NE(id, 5100);
            sendSteps[id].push_back(step);
            KyReplicationSnapshotComponent* component = components[id];
            ASSERT_EQ(component->m_modes.size(), modes[id] + 1);
            if (component->m_modes.back() == 0)
                fullSteps[id].push_back(step);
        }
    }
    for (auto& [id, steps] : sendSteps)
    {
        for (size_t i = 1; i < steps.size(); ++i)
            EXPECT_GE(float(steps[i] - steps[i - 1]) / 60.0f, 0.0647f) << id;
        ASSERT_EQ(fullSteps[id].size(), 2u) << id;
        EXPECT_NEAR(float(fullSteps[id][1] - fullSteps[id][0]) / 60.0f, 10.0f, 0.2f) << id;
    }
    EXPECT_EQ(sendSteps.size(), 20u) << "every entity had its turn";
}

TEST_F(KyReplicationSnapshotTest, ALongSnapshotIsCutAtTheStreamsEnd)
{
    Seat(true);
    m_replication->SetReplicationActive(true);
    Owned(5001, 600);
    Step();
    const auto sent = SentOfType(61);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 13u + 511u);
    EXPECT_EQ(KyGameSessionMessageDefs::ReadSize(sent[0].data()), 524u);
    EXPECT_EQ(m_log.Count("Snapshot of entity 5001 cut to 511 bytes"), 1);
}

TEST_F(KyReplicationSnapshotTest, SnapshotsPlayBackAtTheirFrameInTheirSection)
{
    Seat(false);
    m_replication->SetReplicationActive(true);
    KyReplicationSnapshotComponent* component = Remote(5001);
    Step(30);
    const uint32_t frame = m_replication->GetPlaybackFrame() + 3;
    Receive(Host(), Snapshot(5001, frame, 0x21));
    Receive(Host(), Snapshot(5001, frame, 0x22, 1));  // another section
    EXPECT_EQ(m_replication->GetQueuedMessageCount(), 2u);
    Step(3);
    EXPECT_TRUE(component->m_received.empty());
    Step();
    EXPECT_EQ(component->m_received, std::vector<uint8_t>{0x21}) << "the other section's is ignored";
    EXPECT_EQ(m_replication->GetQueuedMessageCount(), 0u);

    // Late: stamped below the playback frame already reached, and counted.
    EXPECT_EQ(m_replication->GetLateSnapshotCount(), 0u);
    Receive(Host(), Snapshot(5001, m_replication->GetPlaybackFrame() - 2, 0x23));
    EXPECT_EQ(m_replication->GetQueuedMessageCount(), 0u);
    EXPECT_EQ(m_replication->GetLateSnapshotCount(), 1u);
    // Far ahead: no playback reaches it soon, so it is not kept.
    Receive(Host(), Snapshot(5001, m_replication->GetPlaybackFrame() + 100000, 0x24));
    EXPECT_EQ(m_replication->GetQueuedMessageCount(), 0u);
    Step(5);
    EXPECT_EQ(component->m_received, std::vector<uint8_t>{0x21});
    EXPECT_EQ(m_replication->GetLateSnapshotCount(), 0u) << "the count is of one update";
}

TEST_F(KyReplicationSnapshotTest, TheFrameCountsTheTicksTheEngineSkipped)
{
    Seat(false);
    const uint32_t before = m_replication->GetNetworkFrame();
    Step();
    EXPECT_EQ(m_replication->GetNetworkFrame(), before + 1);
    m_replication->SetSkippedTicks(3);
    Step();
    EXPECT_EQ(m_replication->GetNetworkFrame(), before + 5);
    Step();
    EXPECT_EQ(m_replication->GetNetworkFrame(), before + 6) << "the skipped ticks count once";
}

TEST_F(KyReplicationSnapshotTest, AQueuedMessageKeepsOnlyTheBytesItsHeaderNames)
{
    Seat(false);
    m_replication->SetReplicationActive(true);
    KyReplicationSnapshotComponent* component = Remote(5001);
    // Bytes beyond the message's size hold another record; they are not the
    // message's and must not be played back.
    std::vector<uint8_t> bytes = Snapshot(5001, 0, 0x31);
    bytes.push_back(3);
    bytes.push_back(0xEE);
    Receive(Host(), bytes);
    Step(6);
    EXPECT_EQ(component->m_received, std::vector<uint8_t>{0x31});
}

TEST_F(KyReplicationSnapshotTest, SnapshotsFromUnknownPlayersOrWhileInactiveAreDropped)
{
    Seat(false);
    Remote(5001);
    Receive(Host(), Snapshot(5001, 0, 1));
    EXPECT_EQ(m_replication->GetPeerQueueCount(), 0u) << "replication is off";
    m_replication->SetReplicationActive(true);
    KyReplicationFakePlayer* stranger = Player(99, false, false);
    Receive(stranger, Snapshot(5001, 0, 1));
    // A warning, not an error: a joining machine meets such updates before
    // it knows the users of the others.
    EXPECT_EQ(m_log.Count("Received entity update message from unknown game user."), 1);
    EXPECT_FALSE(m_log.HasError("Network", "Received entity update message from unknown game user."));
    EXPECT_EQ(m_replication->GetPeerQueueCount(), 0u);
    Receive(Host(), Snapshot(5001, 0, 1));
    EXPECT_EQ(m_replication->GetPeerQueueCount(), 1u);
    // The queue goes with its machine's last user.
    m_users.GetRemoteGameUser(0)->ResetPlatformBinding();
    Step();
    EXPECT_EQ(m_replication->GetPeerQueueCount(), 0u);
}

// A level torn down applies what still waits, whatever its frame, in frame
// order; the peer's next snapshot is then no gap.
TEST_F(KyReplicationSnapshotTest, EverythingQueuedIsAppliedAtOnceInFrameOrder)
{
    Seat(false);
    m_replication->SetReplicationActive(true);
    KyReplicationSnapshotComponent* component = Remote(5001);
    Step(30);
    const uint32_t now = m_replication->GetPlaybackFrame();
    Receive(Host(), Snapshot(5001, now + 40, 0x42));
    Receive(Host(), Snapshot(5001, now + 20, 0x41));
    Step();
    EXPECT_TRUE(component->m_received.empty());
    m_replication->ApplyAllQueuedMessages();
    EXPECT_EQ(component->m_received, (std::vector<uint8_t>{0x41, 0x42}));
    EXPECT_EQ(m_replication->GetQueuedMessageCount(), 0u);
    Receive(Host(), Snapshot(5001, now + 100, 0x43));
    EXPECT_EQ(m_log.Count("Gap in snapshots"), 0);
}

// A host whose snapshots come half a second apart for 25 seconds: the first
// gap is logged as it comes, the others once per ten seconds with their
// count, and every gap is counted.
TEST_F(KyReplicationSnapshotTest, GapsInAPeersSnapshotsAreLoggedOncePerIntervalWithTheirCount)
{
    Seat(false);
    m_replication->SetReplicationActive(true);
    KyReplicationSnapshotComponent* component = Remote(5001);
    Step(10);
    int gaps = -1;  // the first snapshot follows none
    for (int32_t i = 0; i < 50; ++i)
    {
        Receive(Host(), Snapshot(5001, m_replication->GetNetworkFrame(), uint8_t(i)));
        ++gaps;
        Step(30);
    }
    EXPECT_EQ(component->m_received.size(), 50u);
    EXPECT_EQ(m_log.Count("Gap in snapshots( 0.500 ) frames("), 1);
    EXPECT_EQ(m_log.Count("Gap in snapshots from peer( 1 ): "), 2);
    int counted = 1;
    for (const auto& line : m_log.Snapshot())
    {
        unsigned more = 0;
        if (std::sscanf(line.text.c_str(), "Gap in snapshots from peer( 1 ): %u more", &more) == 1)
            counted += int(more);
    }
    // What the last interval still holds is told when it runs out.
    EXPECT_LE(counted, gaps);
    EXPECT_GE(counted, gaps - 20);
}
