/*
 * Drives network peers over a simulated hub and checks packet ids, ordering, resends, splitting,
 * clock synchronisation and memory budgets. The fixture connects machines a and b in both
 * directions, so what aToB sends is received by bToA. Tests let real traffic cross, put hand-made
 * packets into a peer's incoming queue, or call its message handlers directly. A raw endpoint can
 * take the far end instead, where it shows what leaves a peer and never acknowledges it. Results
 * are read from the sinks, the log and the peer's counters, and teardown requires that no pool
 * allocation is left over.
 */
#include <gtest/gtest.h>

#include <random>

#include "KyNetPeerTestSupport.h"

namespace
{
struct PeerTest : ::testing::Test
{
    // Declared first, so it is constructed before the other members and destroyed after them.
    KyNetPoolScope pool;
    KyNetTestLog log;
    KyNetFakeClock clock;
    PlatformOnlineHub hub{3};
    std::unique_ptr<KyNetHubMachine> a, b;
    // Borrowed pointers into a and b. They must not be used once TearDown has reset the machines.
    KyNetPeer* aToB = nullptr;
    KyNetPeer* bToA = nullptr;

    void SetUp() override
    {
        a = std::make_unique<KyNetHubMachine>(hub, 1);
        b = std::make_unique<KyNetHubMachine>(hub, 2);
        // Both directions are connected by hand, since each machine keeps its own peer object for
        // the other one.
        aToB = a->Connect(*b);
        bToA = b->Connect(*a);
    }
    void TearDown() override
    {
        // The machines go first because the packets still held in their queues count as live
        // allocations. The check below is therefore also a leak test for each test of this
        // fixture.
        a.reset();
        b.reset();
        EXPECT_EQ(KyNetMemoryPool::GetLiveAllocationCount(), 0);
    }
    // A step of 0 processes what is queued without moving any timer. The clock advances before the
    // updates, and a updates before b, so what b sends during its update can reach a in the next
    // frame at the earliest.
    void Frame(float dt = 0.016f)
    {
        clock.Advance(dt);
        a->transport.Update(dt);
        b->transport.Update(dt);
    }
    // A hand-made packet with one game message holding one byte.
    KyNetPacket* MakePacket(uint32_t id, uint8_t value)
    {
        KyNetPacket* p = KyNetPacket::Create(1200);
        // Even ids are reliable and odd ones are not, so the id alone decides the message's
        // reliable flag and its fifth argument. Id 4 gives true and 1, id 5 gives false and 0.
        p->WriteMessage(1, KyNetPacket::IsReliableId(id), 1, 0, KyNetPacket::IsReliableId(id) ? 1 : 0, &value, 1);
        p->PrepareForSend(id, true);
        // Going through the raw bytes yields a packet as the receiving side would build it. The
        // caller owns the copy, and the tests pass it on to QueueIncomingPacket without destroying
        // it themselves.
        KyNetPacket* copy = KyNetPacket::CreatePacketFromNetwork(p->GetBytes(), p->GetSize());
        KyNetPacket::Destroy(p);
        return copy;
    }
    // Reduces deliveries to their first byte, in order of arrival. An empty delivery shows up as
    // 0, the same as a message that holds a zero byte.
    std::vector<uint8_t> Values(const KyNetRecordingSink& sink)
    {
        std::vector<uint8_t> values;
        for (const auto& d : sink.delivered)
            values.push_back(d.data.empty() ? 0 : d.data[0]);
        return values;
    }
};

// Records what leaves a peer: a raw endpoint that the peer's bytes reach.
struct RawListener
{
    explicit RawListener(PlatformOnlineHub& hub, uint64_t id, uint64_t from) : endpoint(hub, id)
    {
        // The session is accepted up front for the one sender whose packets the test wants to
        // read.
        endpoint.AcceptP2PSessionWithUser(from);
    }
    // Drains all waiting packets and hands them to the caller, who must destroy each one or the
    // teardown check fails.
    std::vector<KyNetPacket*> Read()
    {
        std::vector<KyNetPacket*> out;
        uint32_t size = 0;
        uint8_t buffer[1200];
        while (endpoint.IsP2PPacketAvailable(&size))
            if (endpoint.ReadP2PPacket(buffer, sizeof(buffer), &size, nullptr))
                out.push_back(KyNetPacket::CreatePacketFromNetwork(buffer, size));
        return out;
    }
    PlatformOnlineHubEndpoint endpoint;
};
}  // namespace

// Reliable packets take the next even id, while an unreliable one takes the last reliable id plus
// one and uses nothing up. Sending unreliable, reliable, reliable, unreliable therefore gives 1,
// 2, 4, 5.
TEST_F(PeerTest, PacketIdsFollowReliability)
{
    const uint64_t rawId = PlatformOnline::MakeIndividualUserId(9);
    RawListener raw(hub, rawId, a->id);
    KyNetPeer* peer = a->transport.AddPeerByPeerId(rawId);
    const uint8_t byte = 1;
    peer->AddOutgoingMsg(1, false, 1, 0, 0, &byte, 1);
    peer->SendOutgoingPacket(true);
    peer->AddOutgoingMsg(1, true, 1, 0, 1, &byte, 1);
    peer->SendOutgoingPacket(true);
    peer->AddOutgoingMsg(1, true, 1, 0, 1, &byte, 1);
    peer->SendOutgoingPacket(true);
    peer->AddOutgoingMsg(1, false, 1, 0, 0, &byte, 1);
    peer->SendOutgoingPacket(true);
    auto packets = raw.Read();
    ASSERT_EQ(packets.size(), 4u);
    const uint32_t expected[] = {1, 2, 4, 5};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(packets[i]->GetPacketId(), expected[i]);
        KyNetPacket::Destroy(packets[i]);
    }
    // Only the reliable packets 2 and 4 are kept for a resend. The unreliable 1 and 5 are
    // forgotten once sent.
    EXPECT_EQ(peer->GetSentQueueCount(), 2u);
}

TEST_F(PeerTest, OrderingGapsTimersAndDuplicates)
{
    // a sends reliable 2, 4 and 6 (and any resend) into the void; b gets
    // hand-made ones in their place.
    a->endpoint.SetSimulatedLoss(1.0f, 1);
    const uint8_t unused = 0;
    for (int i = 0; i < 3; ++i)
    {
        aToB->AddOutgoingMsg(1, true, 1, 0, 1, &unused, 1);
        aToB->SendOutgoingPacket(true);
    }

    bToA->QueueIncomingPacket(MakePacket(2, 20));
    Frame(0.0f);
    bToA->QueueIncomingPacket(MakePacket(6, 60));
    Frame(0.0f);
    EXPECT_EQ(Values(b->sink), std::vector<uint8_t>({20}));  // 6 held back
    EXPECT_EQ(bToA->GetAwaitedId(), 4u);
    // The gap starts a short timer for 4, so a packet that is merely out of order can still arrive
    // before it is asked for.
    EXPECT_FLOAT_EQ(bToA->GetMissedTimerCountdown(4), 0.0625f);
    log.Clear();
    // 0.07 exceeds the 0.0625 countdown, so the first request goes out and the timer restarts at
    // 0.75.
    Frame(0.07f);
    EXPECT_EQ(log.Count("Requesting packet id 4"), 1);
    EXPECT_FLOAT_EQ(bToA->GetMissedTimerCountdown(4), 0.75f);
    // 0.75 - 0.7 leaves 0.05, so no second request yet. The next step of 0.06 uses that up.
    Frame(0.7f);
    EXPECT_EQ(log.Count("Requesting packet id 4"), 1);
    Frame(0.06f);
    EXPECT_EQ(log.Count("Requesting packet id 4"), 2);

    // Unreliable 5 goes out even while 4 is missing.
    bToA->QueueIncomingPacket(MakePacket(5, 50));
    Frame(0.0f);
    EXPECT_EQ(Values(b->sink), std::vector<uint8_t>({20, 50}));

    bToA->QueueIncomingPacket(MakePacket(4, 40));
    Frame(0.0f);
    // Packet 4 closes the gap and releases the held 6 in the same frame. The expected id then
    // moves past both, to 8.
    EXPECT_EQ(Values(b->sink), std::vector<uint8_t>({20, 50, 40, 60}));
    EXPECT_EQ(bToA->GetMissedTimerCount(), 0u);
    EXPECT_EQ(bToA->GetExpectedReliableId(), 8u);

    // A late unreliable 3 and a duplicate 4 are dropped; the duplicate is
    // answered with an acknowledgement of 6.
    bToA->QueueIncomingPacket(MakePacket(3, 30));
    bToA->QueueIncomingPacket(MakePacket(4, 41));
    log.Clear();
    Frame(0.0f);
    // Ids behind the expected 8 are old. They must not be mistaken for ids far ahead of it.
    EXPECT_EQ(log.Count("far ahead"), 0);
    EXPECT_EQ(Values(b->sink), std::vector<uint8_t>({20, 50, 40, 60}));
    // The extra frame lets a read what b sent at the end of the previous one.
    Frame(0.0f);
    // b's acknowledgements reached a: the last one names 6.
    EXPECT_EQ(aToB->GetLastAcknowledgedId(), 6u);
}

// Sorting by id alone is not enough here: packets with equal ids must keep their order of arrival,
// or 30, 31 and 32 could change places.
TEST_F(PeerTest, UnreliablePacketsOfOneIdAreReadInTheOrderTheyCame)
{
    // Every unreliable packet sent between two reliable ones carries the
    // same id; several may wait for one frame (a slow machine), with a
    // reliable packet among them.
    bToA->QueueIncomingPacket(MakePacket(1, 10));
    bToA->QueueIncomingPacket(MakePacket(1, 11));
    bToA->QueueIncomingPacket(MakePacket(2, 20));
    bToA->QueueIncomingPacket(MakePacket(3, 30));
    bToA->QueueIncomingPacket(MakePacket(3, 31));
    bToA->QueueIncomingPacket(MakePacket(3, 32));
    Frame(0.0f);
    EXPECT_EQ(Values(b->sink), std::vector<uint8_t>({10, 11, 20, 30, 31, 32}));
}

TEST_F(PeerTest, PacketsFarAheadAreDropped)
{
    // Packet 2 is expected. Id 1028 lies 1026 ahead and is dropped, while 1026 lies exactly 1024
    // ahead and is still kept, so the limit itself is allowed.
    bToA->QueueIncomingPacket(MakePacket(2 + 1026, 1));
    bToA->QueueIncomingPacket(MakePacket(2 + 1024, 2));
    Frame(0.0f);
    EXPECT_EQ(bToA->GetProcessingQueueCount(), 1u);
    EXPECT_EQ(log.Count("Dropping packet 1028 far ahead of expected packet 2"), 1);
}

// Packet 4 arrives while 2 is missing. Its unreliable message is delivered at once and its
// reliable one waits, so when 2 closes the gap only the waiting half may go out.
TEST_F(PeerTest, UnreliableMessagesOfAnEarlyPacketGoOutOnce)
{
    KyNetPacket* p = KyNetPacket::Create(1200);
    const uint8_t rel = 1, unrel = 2;
    p->WriteMessage(1, true, 1, 0, 1, &rel, 1);
    p->WriteMessage(1, false, 1, 0, 0, &unrel, 1);
    p->PrepareForSend(4, true);
    bToA->QueueIncomingPacket(KyNetPacket::CreatePacketFromNetwork(p->GetBytes(), p->GetSize()));
    KyNetPacket::Destroy(p);
    Frame(0.0f);
    EXPECT_EQ(Values(b->sink), std::vector<uint8_t>({2}));
    bToA->QueueIncomingPacket(MakePacket(2, 9));
    Frame(0.0f);
    // 2 is the early unreliable message, 9 is packet 2, and 1 is the reliable message that waited.
    // A second 2 at the end would mean the unreliable message was delivered again.
    EXPECT_EQ(Values(b->sink), std::vector<uint8_t>({2, 9, 1}));
}

TEST_F(PeerTest, SplitMessagesTravelInPartsAndComeBackWhole)
{
    const uint64_t rawId = PlatformOnline::MakeIndividualUserId(9);
    RawListener raw(hub, rawId, a->id);
    KyNetPeer* peer = a->transport.AddPeerByPeerId(rawId);
    std::vector<uint8_t> big(2500);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    // A message that has to be split leaves at once, without a call to SendOutgoingPacket.
    ASSERT_EQ(peer->AddOutgoingMsg(1, false, 1, 0, 0, big.data(), 2500), 0);
    auto packets = raw.Read();
    ASSERT_EQ(packets.size(), 3u);
    const uint32_t sizes[] = {1000, 1000, 500};
    uint32_t splitId = 0;
    for (size_t i = 0; i < 3; ++i)
    {
        uint8_t *h, *s, *d;
        ASSERT_EQ(packets[i]->GetMessage(0, &h, &s, &d), 0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(KyNetPacket::MsgSize(h), sizes[i]);
        // The split header starts with the total size, followed by the id shared by all parts of
        // one message.
        EXPECT_EQ(KyNetBytes::GetU32(s), 2500u);
        if (i == 0)
            splitId = KyNetBytes::GetU32(s + 4);
        EXPECT_EQ(KyNetBytes::GetU32(s + 4), splitId);
        // The message was added as unreliable, yet its parts travel in reliable packets, as losing
        // one part would make the others useless.
        EXPECT_TRUE(packets[i]->IsReliable());
        EXPECT_EQ(packets[i]->GetCompressedSize(), 0u);
        KyNetPacket::Destroy(packets[i]);
    }
    // 1177 bytes do not fit an empty packet: two parts.
    std::vector<uint8_t> edge(1177, 3);
    peer->AddOutgoingMsg(1, false, 1, 0, 0, edge.data(), 1177);
    packets = raw.Read();
    EXPECT_EQ(packets.size(), 2u);
    for (KyNetPacket* p : packets)
        KyNetPacket::Destroy(p);

    // Between two machines the message arrives whole.
    aToB->AddOutgoingMsg(1, true, 1, 0, 1, big.data(), 2500);
    for (int i = 0; i < 5; ++i)
        Frame();
    ASSERT_EQ(b->sink.delivered.size(), 1u);
    EXPECT_EQ(b->sink.delivered[0].data, big);
}

TEST_F(PeerTest, SplitPartsThatLieAreDropped)
{
    uint8_t header[6] = {0, 0, 0, 0x21, 1, 0};
    uint8_t split[8];
    std::vector<uint8_t> data(1000, 1);
    KyNetPacket* whole = nullptr;
    // Bigger than allowed: refused before anything is allocated.
    KyNetBytes::PutU32(split, 200u << 20);
    KyNetBytes::PutU32(split + 4, 1);
    // The first three header bytes hold the size of this part, which the cases below change
    // between calls.
    KyNetBytes::PutU24(header, 1000);
    EXPECT_FALSE(bToA->AddSplitMsgPart(header, split, data.data(), &whole));
    // Parts that overrun the total.
    KyNetBytes::PutU32(split, 1500);
    // The first part brings 1000 of 1500 bytes and returns false because the message is
    // incomplete. The second would make 2000, so it is refused and logged.
    EXPECT_FALSE(bToA->AddSplitMsgPart(header, split, data.data(), &whole));
    EXPECT_FALSE(bToA->AddSplitMsgPart(header, split, data.data(), &whole));
    EXPECT_GE(log.Count("does not fit its message"), 1);
    // A fresh message with the same id starts over cleanly.
    KyNetBytes::PutU24(header, 500);
    // This also proves that the earlier 1000 bytes are gone: had they stayed, these 500 would have
    // completed the message and returned true.
    EXPECT_FALSE(bToA->AddSplitMsgPart(header, split, data.data(), &whole));
    KyNetBytes::PutU24(header, 1000);
    // 500 + 1000 reaches the declared 1500, so this part completes the message.
    EXPECT_TRUE(bToA->AddSplitMsgPart(header, split, data.data(), &whole));
    ASSERT_NE(whole, nullptr);
    uint8_t *h, *s, *d;
    ASSERT_EQ(whole->GetMessage(0, &h, &s, &d), 0);
    EXPECT_EQ(KyNetPacket::MsgSize(h), 1500u);
    // The finished packet belongs to the peer until this call, so whole has to be read before it.
    bToA->RemoveSplitMsg(1);
}

TEST_F(PeerTest, ResendsUntilTheTimeOutIsReportedOnce)
{
    const uint64_t rawId = PlatformOnline::MakeIndividualUserId(9);
    RawListener raw(hub, rawId, a->id);
    KyNetPeer* peer = a->transport.AddPeerByPeerId(rawId);
    const uint8_t byte = 7;
    peer->AddOutgoingMsg(1, true, 1, 0, 1, &byte, 1);
    Frame();
    auto first = raw.Read();
    ASSERT_EQ(first.size(), 1u);
    const std::vector<uint8_t> firstBytes(first[0]->GetBytes(), first[0]->GetBytes() + first[0]->GetSize());
    KyNetPacket::Destroy(first[0]);
    // Nothing acknowledges packet 2, so each two-second frame resends it exactly once. The frame
    // after these 19 resends reports the time-out and sets the count of tries back to 0.
    for (int i = 0; i < 19; ++i)
    {
        Frame(2.0f);
        auto again = raw.Read();
        ASSERT_EQ(again.size(), 1u) << i;
        EXPECT_EQ(again[0]->GetPacketId(), 2u);
        KyNetPacket::Destroy(again[0]);
    }
    EXPECT_EQ(a->sink.timeouts, 0);
    Frame(2.0f);
    EXPECT_EQ(a->sink.timeouts, 1);
    EXPECT_EQ(peer->GetResendTries(), 0);
    EXPECT_EQ(log.Count("We have reached max num of retries"), 1);
    // An acknowledgement stops the resends.
    peer->OnRcvPacketAckMsg(2);
    // Empties the listener, so anything read after the next frame must have been sent after the
    // acknowledgement.
    for (auto* p : raw.Read())
        KyNetPacket::Destroy(p);
    Frame(2.0f);
    EXPECT_TRUE(raw.Read().empty());
    EXPECT_EQ(peer->GetSentQueueCount(), 0u);
}

// A request for a packet also acknowledges what came before it, so asking for 4 frees 2 and keeps
// 4 queued.
TEST_F(PeerTest, RequestedPacketsAreResent)
{
    const uint8_t byte = 1;
    aToB->AddOutgoingMsg(1, true, 1, 0, 1, &byte, 1);
    aToB->SendOutgoingPacket(true);
    aToB->AddOutgoingMsg(1, true, 1, 0, 1, &byte, 1);
    aToB->SendOutgoingPacket(true);
    EXPECT_EQ(aToB->GetSentQueueCount(), 2u);
    log.Clear();
    aToB->OnRcvPacketReqMsg(4, 4);  // b has 2: freed; 4 goes out again
    EXPECT_EQ(aToB->GetSentQueueCount(), 1u);
    aToB->OnRcvPacketReqMsg(4, 8);
    // The log was cleared before both requests, so a count of one means only the second call, with
    // 8 as its second argument, failed to find packet 4.
    EXPECT_EQ(log.Count("Could not find packet id 4 to send to peer"), 1);
}

TEST_F(PeerTest, ClockOffsetFromPongs)
{
    // Asks for ten samples, and the ten pongs fed in below complete the round.
    bToA->SendPing(10, 1);
    const int32_t offsets[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 1000};
    for (int32_t o : offsets)
        bToA->ProcessPongMsg(KyNetTime::NowMs(), uint32_t(int64_t(KyNetTime::NowMs()) + o), 1);
    // The outlier 1000 must not count. A plain mean would be 1126 / 10, about 112, while the other
    // nine average 126 / 9 = 14.
    EXPECT_EQ(bToA->GetClockOffset(), 14);
    EXPECT_TRUE(bToA->HasFlag(KyNetPeer::kFlagMutualActivated));
    EXPECT_FALSE(bToA->IsPinging());

    // An even count takes the middle pair's average as the median.
    KyNetPeer* even = a->transport.AddPeerByPeerId(PlatformOnline::MakeIndividualUserId(78));
    even->SendPing(10, 1);
    for (int i = 0; i < 10; ++i)
        even->ProcessPongMsg(KyNetTime::NowMs(), KyNetTime::NowMs() + (i < 5 ? 0 : 100), 1);
    // Sorted, the middle pair is 0 and 100, which averages to 50. Taking either one alone would
    // give 0 or 100.
    EXPECT_EQ(even->GetClockOffset(), 50);

    // Round-trip smoothing: 0.6 old + 0.4 sample.
    KyNetPeer* fresh = a->transport.AddPeerByPeerId(PlatformOnline::MakeIndividualUserId(77));
    const uint32_t now = KyNetTime::NowMs();
    // The first sample is taken whole rather than blended with zero, which would give 40.
    fresh->ProcessPongMsg(now - 100, now, 0);
    EXPECT_EQ(fresh->GetRoundTripTime(), 100u);
    fresh->ProcessPongMsg(now - 200, now, 0);
    // 0.6 * 100 + 0.4 * 200 = 140. The maximum keeps the unsmoothed 200.
    EXPECT_EQ(fresh->GetRoundTripTime(), 140u);
    EXPECT_EQ(fresh->GetMaxRoundTripTime(), 200u);
    // No ping round was started for this peer, so its pongs update the round-trip time without
    // marking it as activated.
    EXPECT_FALSE(fresh->HasFlag(KyNetPeer::kFlagMutualActivated));
}

TEST_F(PeerTest, PingPongSynchronisesAcrossTheHub)
{
    bToA->StartTimeSync();
    // The bound of 40 frames, about 0.64 seconds, turns a synchronisation that never finishes into
    // a failed check instead of an endless loop.
    for (int i = 0; i < 40 && bToA->IsPinging(); ++i)
        Frame();
    EXPECT_FALSE(bToA->IsPinging());
    EXPECT_TRUE(bToA->HasFlag(KyNetPeer::kFlagMutualActivated));
    EXPECT_EQ(bToA->GetConnectState(), 2);
}

TEST_F(PeerTest, ReliableStreamSurvivesLossReorderAndDuplication)
{
    PlatformOnlineHub::Conditions conditions;
    conditions.loss = 0.1f;
    conditions.duplicate = 0.05f;
    conditions.reorderPolls = 3;
    hub.SetConditions(conditions);
    int sent = 0;
    // One message goes out per frame for 300 frames, then the loop runs on until resends have
    // filled the gaps. If a message never arrives, it ends after 2000 frames and the size check
    // fails.
    for (int frame = 0; frame < 2000 && (sent < 300 || b->sink.delivered.size() < 300); ++frame)
    {
        if (sent < 300)
        {
            // Two bytes, low one first, because one byte could not tell message 0 from message
            // 256.
            const uint8_t value[2] = {uint8_t(sent), uint8_t(sent >> 8)};
            aToB->AddOutgoingMsg(1, true, 1, 0, 1, value, 2);
            ++sent;
        }
        Frame(0.05f);
    }
    ASSERT_EQ(b->sink.delivered.size(), 300u);
    // Comparing each value with its index catches lost, repeated and swapped messages alike.
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(b->sink.delivered[i].data[0] | (b->sink.delivered[i].data[1] << 8), i);
    EXPECT_EQ(a->sink.timeouts, 0);
}

TEST_F(PeerTest, LoopbackPeerDeliversToItself)
{
    KyNetPeer* loop = a->transport.GetLoopbackPeer();
    ASSERT_TRUE(loop->IsLoopback());
    const uint8_t byte = 5;
    loop->AddOutgoingMsg(1, true, 1, 0, 1, &byte, 1);
    const uint64_t sentBefore = hub.GetSentCount();
    Frame();  // sent into its own queue
    Frame();  // taken
    EXPECT_EQ(Values(a->sink), std::vector<uint8_t>({5}));
    // The count has not moved, so the message never touched the hub.
    EXPECT_EQ(hub.GetSentCount(), sentBefore);
}

// Packets that wait for a missing one stop at the peer's receive budget; what
// was kept is handed on in order once the gap closes.
TEST_F(PeerTest, ReceivedPacketsStayWithinTheReceiveBudget)
{
    std::vector<uint8_t> payload(1100, 0x3c);
    auto bytesOf = [&](uint32_t id) {
        KyNetPacket* p = KyNetPacket::Create(1200);
        // The first byte numbers the packets: id 2 gives 1, id 4 gives 2, and so on, wrapping
        // after 255. The check at the end relies on this.
        payload[0] = uint8_t(id / 2);
        p->WriteMessage(1, true, 1, 0, 1, payload.data(), uint32_t(payload.size()));
        p->PrepareForSend(id, true);
        std::vector<uint8_t> bytes(p->GetBytes(), p->GetBytes() + p->GetSize());
        KyNetPacket::Destroy(p);
        return bytes;
    };
    const uint32_t usedBefore = KyNetMemoryPool::GetUsedBytes();
    // Packet 2 never comes: everything from 4 on waits.
    for (uint32_t id = 4; id <= 2 + KyNetPeer::kMaxReliableAhead; id += 2)
    {
        const std::vector<uint8_t> bytes = bytesOf(id);
        // Raw bytes go in through the transport's receive callback, the same entry for packets
        // that are kept and packets that are refused.
        b->transport.ReceiveDataCallback(bToA, bytes.data(), uint32_t(bytes.size()));
        // Ids are even, so a frame runs after every 32 packets and the peer works through its
        // queue while more arrive.
        if (id % 64 == 0)
            Frame(0.0f);
    }
    Frame(0.0f);
    EXPECT_LE(bToA->GetHeldBytes(), KyNetPeer::kReceiveBudget);
    EXPECT_LE(KyNetMemoryPool::GetUsedBytes() - usedBefore, KyNetPeer::kReceiveBudget + 32 * 1024);
    const uint32_t kept = bToA->GetProcessingQueueCount();
    EXPECT_GT(kept, 100u);
    // The loop offers kMaxReliableAhead / 2 packets, all within the permitted distance. Keeping
    // fewer shows that the byte budget set the limit, not the id range.
    EXPECT_LT(kept, KyNetPeer::kMaxReliableAhead / 2);
    EXPECT_GE(log.Count("holds its whole receive budget"), 1);

    const std::vector<uint8_t> two = bytesOf(2);
    b->transport.ReceiveDataCallback(bToA, two.data(), uint32_t(two.size()));
    Frame(0.0f);
    const std::vector<uint8_t> values = Values(b->sink);
    // Packet 2 plus everything kept behind it. The unbroken values below show that the refused
    // packets were the later ones, leaving no hole among those kept.
    ASSERT_EQ(values.size(), kept + 1);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i], uint8_t(i + 1));
    EXPECT_EQ(bToA->GetHeldBytes(), 0u);
}

// A split message takes memory as its parts arrive, never its declared total,
// and a peer's reassemblies stop at its budget.
TEST_F(PeerTest, SplitMessagesTakeMemoryAsTheirPartsArrive)
{
    uint8_t header[6] = {0, 0, 0, 0x21, 1, 0};
    uint8_t split[8];
    std::vector<uint8_t> data(1000);
    KyNetBytes::PutU24(header, 1000);
    KyNetPacket* whole = nullptr;
    const uint32_t usedBefore = KyNetMemoryPool::GetUsedBytes();
    // Four first parts that declare the largest message and never go on.
    for (uint32_t id = 1; id <= KyNetPeer::kMaxReassemblies; ++id)
    {
        KyNetBytes::PutU32(split, KyNetPeer::kMaxReassembledSize);
        KyNetBytes::PutU32(split + 4, id);
        EXPECT_FALSE(bToA->AddSplitMsgPart(header, split, data.data(), &whole));
    }
    // Four parts of 1000 bytes need about 4000 bytes plus bookkeeping. Reserving even one declared
    // total up front would break this limit.
    EXPECT_LT(KyNetMemoryPool::GetUsedBytes() - usedBefore, 8 * 1024u);
    EXPECT_LT(bToA->GetReassemblyBytes(), 8 * 1024u);
    for (uint32_t id = 1; id <= KyNetPeer::kMaxReassemblies; ++id)
        bToA->RemoveSplitMsg(id);
    EXPECT_EQ(bToA->GetReassemblyBytes(), 0u);

    // The largest message completes; a second one growing beside it stops at
    // the budget and is dropped (it starts over with its next part).
    KyNetBytes::PutU32(split, KyNetPeer::kMaxReassembledSize);
    uint32_t sent = 0;
    // Messages 11 and 10 grow in turn by 1000 bytes each. Message 11 adds its part first and may
    // be dropped and restarted, so its result is not checked, while 10 must survive untouched.
    for (int part = 0; sent < KyNetPeer::kMaxReassembledSize - 1000; ++part, sent += 1000)
    {
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(sent + i);
        KyNetBytes::PutU32(split + 4, 11);
        bToA->AddSplitMsgPart(header, split, data.data(), &whole);
        KyNetBytes::PutU32(split + 4, 10);
        ASSERT_FALSE(bToA->AddSplitMsgPart(header, split, data.data(), &whole));
        EXPECT_LE(bToA->GetReassemblyBytes(), KyNetPeer::kReassemblyBudget);
    }
    EXPECT_GE(log.Count("has no room to grow"), 1);
    // The loop stops with between 1 and 1000 bytes to go, so the last part needs its own size in
    // the header.
    const uint32_t last = KyNetPeer::kMaxReassembledSize - sent;
    KyNetBytes::PutU24(header, last);
    KyNetBytes::PutU32(split + 4, 10);
    for (size_t i = 0; i < last; ++i)
        data[i] = uint8_t(sent + i);
    ASSERT_TRUE(bToA->AddSplitMsgPart(header, split, data.data(), &whole));
    uint8_t *h, *s, *d;
    ASSERT_EQ(whole->GetMessage(0, &h, &s, &d), 0);
    ASSERT_EQ(KyNetPacket::MsgSize(h), KyNetPeer::kMaxReassembledSize);
    // A step of 997 instead of the part size moves the sampled position within each part, so the
    // samples do not all fall on part starts.
    for (uint32_t i = 0; i < KyNetPeer::kMaxReassembledSize; i += 997)
        ASSERT_EQ(d[i], uint8_t(i)) << i;
    bToA->RemoveSplitMsg(10);
    bToA->RemoveSplitMsg(11);
    EXPECT_EQ(bToA->GetReassemblyBytes(), 0u);
}

// Acknowledgements and requests for packets never sent change nothing: the
// real packets stay and are resent.
TEST_F(PeerTest, AcknowledgementsOfUnsentPacketsAreIgnored)
{
    const uint64_t rawId = PlatformOnline::MakeIndividualUserId(9);
    RawListener raw(hub, rawId, a->id);
    KyNetPeer* peer = a->transport.AddPeerByPeerId(rawId);
    const uint8_t byte = 7;
    for (int i = 0; i < 2; ++i)
    {
        peer->AddOutgoingMsg(1, true, 1, 0, 1, &byte, 1);
        peer->SendOutgoingPacket(true);
    }
    ASSERT_EQ(peer->GetSentQueueCount(), 2u);
    peer->OnRcvPacketAckMsg(1000);
    // Only 2 and 4 were sent. If 1000 were believed, both would be freed and could never be
    // resent.
    peer->OnRcvPacketReqMsg(1000, 1000);
    EXPECT_EQ(peer->GetSentQueueCount(), 2u);
    EXPECT_EQ(peer->GetLastAcknowledgedId(), 0u);
    for (auto* p : raw.Read())
        KyNetPacket::Destroy(p);
    Frame(2.0f);
    auto again = raw.Read();
    // Two packets are waiting, but only the oldest is resent.
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->GetPacketId(), 2u);
    KyNetPacket::Destroy(again[0]);
    // Acknowledging 4 covers 2 as well, so one call empties the queue.
    peer->OnRcvPacketAckMsg(4);
    EXPECT_EQ(peer->GetSentQueueCount(), 0u);
}

// A machine that leaves more than its budget unacknowledged is dropped once,
// like one that stopped answering.
TEST_F(PeerTest, APeerThatNeverAcknowledgesIsDroppedAtItsBudget)
{
    const uint64_t rawId = PlatformOnline::MakeIndividualUserId(9);
    RawListener raw(hub, rawId, a->id);
    KyNetPeer* peer = a->transport.AddPeerByPeerId(rawId);
    // Random content hardly compresses, so the queued bytes stay close to the 1100 added per
    // message. The fixed seed makes each run the same.
    std::mt19937 random(5);
    std::vector<uint8_t> message(1100);
    for (int i = 0; i < 600; ++i)
    {
        for (uint8_t& byte : message)
            byte = uint8_t(random());
        peer->AddOutgoingMsg(1, true, 1, 0, 1, message.data(), uint32_t(message.size()));
        peer->SendOutgoingPacket(true);
        for (auto* p : raw.Read())
            KyNetPacket::Destroy(p);
    }
    // No frame runs in this test, so the resend time-out cannot be the cause. Messages added after
    // the report must not raise a second one.
    EXPECT_EQ(a->sink.timeouts, 1);
    EXPECT_EQ(log.Count("bytes unacknowledged; dropping it"), 1);
    EXPECT_GT(peer->GetUnacknowledgedBytes(), KyNetPeer::kUnacknowledgedBudget);
}

// A machine with a player that has acknowledged us and then sends nothing
// for the silence time-out is reported once; a word from it starts the clock
// again. A machine without a player is left to the attach time-out.
TEST_F(PeerTest, APlayersMachineThatFallsSilentIsReportedOnceAfterTheSilenceTimeOut)
{
    const uint64_t rawId = PlatformOnline::MakeIndividualUserId(9);
    RawListener raw(hub, rawId, a->id);
    KyNetPeer* peer = a->transport.AddPeerByPeerId(rawId);
    peer->SetFlag(KyNetPeer::kFlagPlayerAttached, true);
    const float seconds = float(KyNetPeer::kSilenceTimeoutMs) / 1000.0f;
    // Silent from the start it stays unjudged: it has no reason to speak yet.
    Frame(seconds + 1.0f);
    EXPECT_EQ(a->sink.timeouts, 0);
    // It acknowledges our first packet, and from then on acknowledges on.
    const uint8_t byte = 7;
    peer->AddOutgoingMsg(1, true, 1, 0, 1, &byte, 1);
    Frame();
    peer->QueueIncomingPacket(MakePacket(1, 0));
    peer->OnRcvPacketAckMsg(2);
    Frame(seconds - 1.0f);
    EXPECT_EQ(a->sink.timeouts, 0);
    peer->QueueIncomingPacket(MakePacket(2, 1));  // heard
    // Without packet 2 the silence would now span both steps. Hearing it restarts the count, which
    // stands half a second short of the limit.
    Frame(seconds - 0.5f);
    EXPECT_EQ(a->sink.timeouts, 0);
    // seconds - 0.5 + 1.0 passes the limit by half a second.
    Frame(1.0f);
    EXPECT_EQ(a->sink.timeouts, 1);
    Frame(seconds * 2.0f);
    EXPECT_EQ(a->sink.timeouts, 1) << "reported once";
    EXPECT_EQ(log.Count("Heard nothing from peer"), 1);
    // Hearing the peer again also rearms the report, so a new silence raises the count to 2.
    peer->QueueIncomingPacket(MakePacket(4, 2));
    Frame(seconds + 0.5f);
    EXPECT_EQ(a->sink.timeouts, 2);
    for (auto* p : raw.Read())
        KyNetPacket::Destroy(p);

    KyNetPeer* joining = a->transport.AddPeerByPeerId(PlatformOnline::MakeIndividualUserId(10));
    ASSERT_NE(joining, nullptr);
    joining->OnRcvPacketAckMsg(2);
    Frame(seconds + 0.5f);
    // The new peer lacks the player flag, so the same silence adds no report for it.
    EXPECT_EQ(a->sink.timeouts, 2);
}
