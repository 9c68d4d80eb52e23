/*
 * Tests the peer-to-peer transport: which packets it sends and accepts, how it drops bad input,
 * and when peers are pinged, timed out and removed. Two machines, a and b, share an in-process
 * hub, and what b's transport accepts ends up in its sink, where the tests count it. A second
 * fixture puts another transport with b's identity on a UDP socket and plays machine a from a raw
 * socket. Refusals show as a return value of 1 or as lines counted in the captured log. Time
 * limits run on a fake clock that the tests advance by hand.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "KyNetPeerTestSupport.h"
#include "platform/online/PlatformOnlineUdp.h"

namespace
{
// The pool scope is declared first and the hub before the machines, so both outlive everything
// that uses them.
struct P2PTest : ::testing::Test
{
    KyNetPoolScope pool;
    KyNetTestLog log;
    KyNetFakeClock clock;
    PlatformOnlineHub hub{5};
    std::unique_ptr<KyNetHubMachine> a, b;
    void SetUp() override
    {
        a = std::make_unique<KyNetHubMachine>(hub, 1);
        b = std::make_unique<KyNetHubMachine>(hub, 2);
    }
    // The machines must go before the count is read, since whatever they still hold from the pool
    // would show up as a leak. A test has to destroy its own packets before it ends for the same
    // reason.
    void TearDown() override
    {
        a.reset();
        b.reset();
        EXPECT_EQ(KyNetMemoryPool::GetLiveAllocationCount(), 0);
    }
    // Builds a packet of exactly size bytes: 16 of header, 1 count byte, 6 of message header, the
    // rest data. For 1200 that is 1177 data bytes. The size must be at least 23 or the unsigned
    // subtraction wraps. Passing true to PrepareForSend leaves the data uncompressed; these equal
    // bytes would otherwise shrink. The caller destroys the packet.
    KyNetPacket* Filled(uint32_t size)
    {
        KyNetPacket* p = KyNetPacket::Create(size + 100);
        std::vector<uint8_t> data(size - 17 - 6, 0x5a);
        p->WriteMessage(1, false, 1, 0, 0, data.data(), uint32_t(data.size()));
        p->PrepareForSend(1, true);
        return p;
    }
};
}  // namespace

TEST_F(P2PTest, SendRefusesPacketsOver1200Bytes)
{
    KyNetPeer* peer = a->Connect(*b);
    b->Connect(*a);
    KyNetPacket* ok = Filled(1200);
    KyNetPacket* big = Filled(1201);
    ASSERT_EQ(ok->GetSize(), 1200u);
    ASSERT_EQ(big->GetSize(), 1201u);
    EXPECT_EQ(a->transport.SendP2P(peer, *ok), 0);
    EXPECT_EQ(a->transport.SendP2P(peer, *big), 1);
    EXPECT_EQ(log.Count("Size of buffer too big to send: 1201"), 1);
    a->transport.StopP2P();
    // The same packet was accepted two calls earlier, so this refusal can only come from the
    // stopped transport.
    EXPECT_EQ(a->transport.SendP2P(peer, *ok), 1);  // not started
    KyNetPacket::Destroy(ok);
    KyNetPacket::Destroy(big);
}

TEST_F(P2PTest, ReceivedBytesAreCheckedBeforeQueueing)
{
    a->Connect(*b);
    KyNetPeer* bToA = b->Connect(*a);
    // Wrong magic, whatever the sender.
    const uint8_t junk[20] = {1, 2, 3, 4};
    b->transport.ReceiveDataCallback(bToA, junk, sizeof(junk));
    // A null sender gives the same log line as a known one, which shows that the magic is looked
    // at before the peer.
    b->transport.ReceiveDataCallback(nullptr, junk, sizeof(junk));
    EXPECT_EQ(log.Count("magic number did not match"), 2);
    // A sender without a peer.
    const uint64_t strangerId = PlatformOnline::MakeIndividualUserId(66);
    PlatformOnlineHubEndpoint stranger(hub, strangerId);
    // Accepting the session does not create a peer. The packet is well formed and reaches the
    // transport, which refuses it for want of a peer.
    b->endpoint.AcceptP2PSessionWithUser(strangerId);
    KyNetPacket* p = Filled(100);
    stranger.SendP2PPacket(b->id, p->GetBytes(), p->GetSize());
    b->transport.Update(0.016f);
    EXPECT_EQ(log.Count("Have not established a peer connection"), 1);
    EXPECT_TRUE(b->sink.delivered.empty());

    // Garbage from a known peer is dropped; the packet behind it is read.
    std::vector<uint8_t> garbage(1100, 0);
    // 1100 bytes stay below the 1200 limit, so this is dropped for its content and not for its
    // size.
    a->endpoint.SendP2PPacket(b->id, garbage.data(), 1100);
    a->endpoint.SendP2PPacket(b->id, p->GetBytes(), p->GetSize());
    b->transport.Update(0.016f);
    b->transport.Update(0.016f);
    EXPECT_EQ(b->sink.delivered.size(), 1u);
    KyNetPacket::Destroy(p);
}

// Machine b's transport on a real UDP socket, and a raw socket that sends it
// datagrams as machine a.
struct UdpP2PTest : P2PTest
{
    std::unique_ptr<PlatformOnlineUdp> udp;
    std::unique_ptr<PlatformKyNetP2P> transport;
    int raw = -1;
    sockaddr_in to{};

    void SetUp() override
    {
        P2PTest::SetUp();
        udp = std::make_unique<PlatformOnlineUdp>(b->id);
        // Port 0 lets the system pick a free port; GetPort supplies it below for the address the
        // raw socket sends to.
        ASSERT_TRUE(udp->Open("127.0.0.1", 0));
        transport = std::make_unique<PlatformKyNetP2P>(b->id, &b->sink, udp.get());
        transport->StartP2P();
        raw = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(raw, 0);
        sockaddr_in self{};
        self.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &self.sin_addr);
        ASSERT_EQ(bind(raw, reinterpret_cast<sockaddr*>(&self), sizeof(self)), 0);
        socklen_t length = sizeof(self);
        // The raw socket was also bound to port 0, so its real port has to be read back before it
        // can be registered as machine a's address.
        getsockname(raw, reinterpret_cast<sockaddr*>(&self), &length);
        udp->SetUserAddress(a->id, "127.0.0.1", ntohs(self.sin_port));
        udp->AcceptP2PSessionWithUser(a->id);
        KyNetPeer* peer = transport->AddPeerByPeerId(a->id);
        peer->AddRemoteId(a->id);
        to.sin_family = AF_INET;
        to.sin_port = htons(udp->GetPort());
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    }
    void TearDown() override
    {
        // The transport holds plain pointers to the UDP object and to b's sink, so it goes before
        // both. The base TearDown comes last because it destroys the machines and checks the pool.
        transport.reset();
        udp.reset();
        // A failed ASSERT in SetUp returns early, and gtest still runs TearDown, so the socket may
        // not exist yet.
        if (raw >= 0)
            close(raw);
        P2PTest::TearDown();
    }
    // Wraps the payload in the envelope the UDP layer expects: magic at 0, sender id at 8,
    // receiver id at 16. Bytes not written here stay zero from the vector.
    void Send(const uint8_t* payload, size_t size)
    {
        std::vector<uint8_t> d(PlatformOnlineUdp::kEnvelopeSize + size);
        KyNetBytes::PutU32(d.data(), PlatformOnlineUdp::kEnvelopeMagic);
        KyNetBytes::PutU64(d.data() + 8, a->id);
        KyNetBytes::PutU64(d.data() + 16, b->id);
        std::memcpy(d.data() + PlatformOnlineUdp::kEnvelopeSize, payload, size);
        sendto(raw, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
};

TEST_F(UdpP2PTest, OversizedDatagramNeverBlocksTheNextOnes)
{
    std::vector<uint8_t> huge(1201, 0);
    Send(huge.data(), huge.size());
    KyNetPacket* p = Filled(100);
    Send(p->GetBytes(), p->GetSize());
    // Delivery through a real socket takes real time, so this polls for up to 200 rounds of 2 ms
    // and stops at the first delivered packet.
    for (int i = 0; i < 200 && b->sink.delivered.empty(); ++i)
    {
        transport->Update(0.016f);
        usleep(2000);
    }
    EXPECT_EQ(log.Count("Message buffer not big enough. This is bad. Needs 1 more bytes"), 1);
    EXPECT_EQ(b->sink.delivered.size(), 1u);
    KyNetPacket::Destroy(p);
}

// A machine that floods with oversized datagrams of every size for half a
// minute (of the network clock): its line comes once per interval with the
// count of those held back, a few lines in all, and every datagram is read.
TEST_F(UdpP2PTest, AFloodOfOversizedDatagramsIsToldOncePerIntervalWithItsCount)
{
    // 1800 frames of 1/60 s make 30 s of network time, and 4 datagrams in each make 7200.
    constexpr int kFrames = 30 * 60;
    constexpr int kPerFrame = 4;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        for (int i = 0; i < kPerFrame; ++i)
        {
            // Sizes run from 1201 to 1400 and start over every 50 frames, so each is over the
            // limit by a different amount and the log texts differ too.
            std::vector<uint8_t> huge(1201 + size_t((frame * kPerFrame + i) % 200), 0);
            Send(huge.data(), huge.size());
        }
        transport->Update(1.0f / 60.0f);
        clock.Advance(1.0 / 60.0);
    }
    for (int i = 0; i < 20; ++i)
    {
        usleep(1000);
        transport->Update(1.0f / 60.0f);
    }
    // One more interval followed by an update lets the count still held back since the last line
    // be told.
    clock.Advance(KyNetDatagramLog::kInterval);
    transport->Update(1.0f / 60.0f);
    const int lines = log.Count("Message buffer not big enough");
    EXPECT_GE(lines, 3);
    EXPECT_LE(lines, 5) << ::testing::PrintToString(log.Lines());
    EXPECT_GT(log.Count("more like it from machine " + std::to_string(a->id)), 1);
    // Those the socket kept were all read and counted.
    EXPECT_GT(KyNetDatagramLog::GetHeldBack(a->id), uint32_t(kFrames));
}

TEST_F(P2PTest, DestroyedPeerWaitsForItsReceiveCallback)
{
    int removed = 0;
    // Captures nothing, so it converts to a plain function pointer; the counter travels through
    // the void pointer. The same pair of function and pointer is needed again to remove the
    // listener.
    auto count = [](void* n, KyNetPeer*) { ++*static_cast<int*>(n); };
    a->transport.GetPeerRemovedListeners().Add(count, &removed);
    KyNetPeer* peer = a->Connect(*b);
    // An open receive keeps the peer alive: the update after SetDestroyed must leave it in the
    // list, and only the one after EndReceive removes it and tells the listener.
    ASSERT_TRUE(peer->BeginReceive());
    peer->SetDestroyed(true);
    a->transport.Update(0.016f);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(a->transport.GetPeers().size(), 1u);
    EXPECT_FALSE(peer->BeginReceive());  // destroyed peers take nothing more
    peer->EndReceive();
    a->transport.Update(0.016f);
    EXPECT_EQ(removed, 1);
    EXPECT_TRUE(a->transport.GetPeers().empty());
    // The transport outlives this test's counter.
    a->transport.GetPeerRemovedListeners().Remove(count, &removed);
}

TEST_F(P2PTest, BroadcastSkipsPeersWithoutPlayers)
{
    KyNetPeer* attached = a->Connect(*b);
    KyNetPeer* bare = a->transport.AddPeerByPeerId(PlatformOnline::MakeIndividualUserId(44));
    const uint8_t byte = 1;
    a->transport.SendMsgToAllPeers(1, true, 1, 0, 1, &byte, 1, nullptr);
    // Two peers were addressed but one line is logged, as only the peer without a player is
    // skipped.
    EXPECT_EQ(log.Count("Cannot send reliable message because peer does not have player attached yet"), 1);
    // A join over a slow network may take seconds: still under way at 5 s.
    clock.Advance(5.0);
    a->transport.SendMsgToAllPeers(1, true, 1, 0, 1, &byte, 1, nullptr);
    EXPECT_EQ(log.Count("Cannot send reliable message because peer does not have player attached yet"), 2);
    // Past the host's reservation for it the machine went no further.
    clock.Advance(13.0);
    a->transport.SendMsgToAllPeers(1, true, 1, 0, 1, &byte, 1, nullptr);
    // 5 s and 13 s add up to the 18000 ms in the text, which replaces the earlier wording.
    EXPECT_EQ(log.Count("Failed to send message because peer does not have player attached (peer created 18000ms"), 1);
    a->transport.SendMsgToAllPeers(1, false, 1, 0, 0, &byte, 1, attached);
    // The shorter text matches both wordings: two early lines and one late one make 3, so the
    // unreliable send added none.
    EXPECT_EQ(log.Count("player attached"), 3);  // unreliable: skipped silently
    (void)bare;
}

TEST_F(P2PTest, ActivationPingsAtMostThreeTimes)
{
    EXPECT_EQ(a->transport.DoSignalActivateByPeerId(b->id, b->id), 0);
    EXPECT_EQ(a->transport.DoSignalActivateByPeerId(b->id, b->id), 0);
    EXPECT_EQ(log.Count("Already processing peer"), 1);
    KyNetPeer* peer = a->transport.FindPeerByPeerId(b->id, false);
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(peer->IsPinging());
    // Setting the state back to 0 lets another ping start. The first activation was ping one and
    // this loop makes two and three, so the next attempt returns 1.
    for (int i = 0; i < 2; ++i)
    {
        peer->SetConnectState(0);
        EXPECT_EQ(a->transport.DoSignalActivateByPeerId(b->id, b->id), 0);
    }
    peer->SetConnectState(0);
    EXPECT_EQ(a->transport.DoSignalActivateByPeerId(b->id, b->id), 1);
    EXPECT_EQ(a->transport.DoSignalDeactivateByPeerId(b->id), 0);
    // The pointer is still valid because destroyed peers are taken out in Update, which has not
    // run since.
    EXPECT_TRUE(peer->IsDestroyed());
    EXPECT_EQ(a->transport.DoSignalDeactivateByPeerId(PlatformOnline::MakeIndividualUserId(99)), 1);
}

TEST_F(P2PTest, AttachTimeoutAfterThirtySeconds)
{
    KyNetPeer* peer = a->transport.AddPeerByPeerId(b->id);
    clock.Advance(29.9);
    a->transport.CheckPeerAttachTimeouts();
    EXPECT_EQ(a->sink.timeouts, 0);
    // Brings the peer's age to 30.1 s, just past the limit that 29.9 s did not reach.
    clock.Advance(0.2);
    a->transport.CheckPeerAttachTimeouts();
    EXPECT_EQ(a->sink.timeouts, 1);
    peer->SetFlag(KyNetPeer::kFlagPlayerAttached, true);
    a->transport.CheckPeerAttachTimeouts();
    EXPECT_EQ(a->sink.timeouts, 1);
}
