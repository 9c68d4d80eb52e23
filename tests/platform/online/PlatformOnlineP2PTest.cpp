#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineHub.h"
#include "platform/online/PlatformOnlineUdp.h"

namespace
{
const uint64_t kIdA = PlatformOnline::MakeIndividualUserId(11);
const uint64_t kIdB = PlatformOnline::MakeIndividualUserId(22);
const uint64_t kIdC = PlatformOnline::MakeIndividualUserId(33);

struct RequestLog
{
    std::vector<uint64_t> ids;
    bool accept = true;
    PlatformOnlineP2P* layer = nullptr;
    static void Callback(void* self, uint64_t id)
    {
        RequestLog* log = static_cast<RequestLog*>(self);
        log->ids.push_back(id);
        if (log->accept)
            log->layer->AcceptP2PSessionWithUser(id);
    }
};

// Reads every waiting packet of a layer as (sender, bytes).
std::vector<std::pair<uint64_t, std::vector<uint8_t>>> Drain(PlatformOnlineP2P& layer)
{
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> out;
    uint32_t size = 0;
    for (int guard = 0; guard < 10000 && layer.IsP2PPacketAvailable(&size); ++guard)
    {
        std::vector<uint8_t> bytes(PlatformOnlineP2P::kMaxPacketSize);
        uint64_t from = 0;
        if (layer.ReadP2PPacket(bytes.data(), uint32_t(bytes.size()), &size, &from))
        {
            bytes.resize(size);
            out.emplace_back(from, bytes);
        }
    }
    return out;
}
}  // namespace

TEST(PlatformOnlineHub, SessionRequestGatesDeliveryAndCloseStopsIt)
{
    PlatformOnlineHub hub;
    PlatformOnlineHubEndpoint a(hub, kIdA), b(hub, kIdB);
    ASSERT_TRUE(a.IsAttached());
    ASSERT_TRUE(b.IsAttached());
    PlatformOnlineHubEndpoint duplicate(hub, kIdA);
    EXPECT_FALSE(duplicate.IsAttached());

    RequestLog log;
    log.layer = &b;
    log.accept = false;
    b.SetSessionRequestCallback(&RequestLog::Callback, &log);

    const uint8_t hello[3] = {1, 2, 3};
    ASSERT_TRUE(a.SendP2PPacket(kIdB, hello, 3));
    ASSERT_TRUE(a.SendP2PPacket(kIdB, hello, 2));
    EXPECT_TRUE(Drain(b).empty());  // not accepted: held, not delivered
    ASSERT_EQ(log.ids.size(), 1u);   // one request per user
    EXPECT_EQ(log.ids[0], kIdA);

    ASSERT_TRUE(b.AcceptP2PSessionWithUser(kIdA));
    auto got = Drain(b);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, kIdA);
    EXPECT_EQ(got[0].second, std::vector<uint8_t>({1, 2, 3}));
    EXPECT_EQ(got[1].second.size(), 2u);

    b.CloseP2PSessionWithUser(kIdA);
    ASSERT_TRUE(a.SendP2PPacket(kIdB, hello, 3));
    EXPECT_TRUE(Drain(b).empty());
    EXPECT_EQ(log.ids.size(), 2u);  // a new request after the close
}

TEST(PlatformOnlineHub, SizeAndChannelLimits)
{
    PlatformOnlineHub hub;
    PlatformOnlineHubEndpoint a(hub, kIdA), b(hub, kIdB);
    b.AcceptP2PSessionWithUser(kIdA);
    std::vector<uint8_t> big(1201, 7);
    EXPECT_FALSE(a.SendP2PPacket(kIdB, big.data(), 1201));
    EXPECT_TRUE(a.SendP2PPacket(kIdB, big.data(), 1200));
    EXPECT_FALSE(a.SendP2PPacket(kIdB, big.data(), 0));
    EXPECT_FALSE(a.SendP2PPacket(kIdB, big.data(), 10, 1));
    EXPECT_FALSE(a.SendP2PPacket(kIdC, big.data(), 10));  // nobody there
    auto got = Drain(b);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].second.size(), 1200u);
}

TEST(PlatformOnlineHub, SmallReadBufferDropsOnlyThatPacket)
{
    PlatformOnlineHub hub;
    PlatformOnlineHubEndpoint a(hub, kIdA), b(hub, kIdB);
    b.AcceptP2PSessionWithUser(kIdA);
    std::vector<uint8_t> data(100, 1);
    a.SendP2PPacket(kIdB, data.data(), 100);
    a.SendP2PPacket(kIdB, data.data(), 10);
    uint8_t small[50];
    uint32_t size = 0;
    ASSERT_TRUE(b.IsP2PPacketAvailable(&size));
    EXPECT_EQ(size, 100u);
    EXPECT_FALSE(b.ReadP2PPacket(small, sizeof(small), &size, nullptr));
    ASSERT_TRUE(b.IsP2PPacketAvailable(&size));
    EXPECT_EQ(size, 10u);
    EXPECT_TRUE(b.ReadP2PPacket(small, sizeof(small), &size, nullptr));
}

TEST(PlatformOnlineHub, LossDuplicationAndDelay)
{
    PlatformOnlineHub hub(7);
    PlatformOnlineHubEndpoint a(hub, kIdA), b(hub, kIdB);
    b.AcceptP2PSessionWithUser(kIdA);
    PlatformOnlineHub::Conditions conditions;
    conditions.loss = 0.5f;
    hub.SetConditions(conditions);
    const uint8_t byte = 9;
    for (int i = 0; i < 400; ++i)
        a.SendP2PPacket(kIdB, &byte, 1);
    const size_t arrived = Drain(b).size();
    EXPECT_GT(arrived, 100u);
    EXPECT_LT(arrived, 300u);
    EXPECT_EQ(hub.GetLostCount() + arrived, 400u);

    conditions = {};
    conditions.duplicate = 1.0f;
    conditions.delayPolls = 2;
    hub.SetConditions(conditions);
    a.SendP2PPacket(kIdB, &byte, 1);
    uint32_t size = 0;
    EXPECT_FALSE(b.IsP2PPacketAvailable(&size));
    EXPECT_FALSE(b.IsP2PPacketAvailable(&size));
    EXPECT_EQ(Drain(b).size(), 2u);
}

TEST(PlatformOnlineP2P, SimulatedLossInTheLayer)
{
    PlatformOnlineHub hub;
    PlatformOnlineHubEndpoint a(hub, kIdA), b(hub, kIdB);
    b.AcceptP2PSessionWithUser(kIdA);
    a.SetSimulatedLoss(0.1f, 3);
    const uint8_t byte = 1;
    for (int i = 0; i < 1000; ++i)
        EXPECT_TRUE(a.SendP2PPacket(kIdB, &byte, 1));
    const size_t arrived = Drain(b).size();
    EXPECT_GT(arrived, 850u);
    EXPECT_LT(arrived, 950u);
}

TEST(PlatformOnlineUdp, LoopbackRoundTripAndChecks)
{
    PlatformOnlineUdp a(kIdA), b(kIdB);
    ASSERT_TRUE(a.Open("127.0.0.1", 0));
    ASSERT_TRUE(b.Open("127.0.0.1", 0));
    EXPECT_FALSE(a.SendP2PPacket(kIdB, "x", 1));  // no address yet
    ASSERT_TRUE(a.SetUserAddress(kIdB, "127.0.0.1", b.GetPort()));
    EXPECT_FALSE(a.SetUserAddress(kIdB, "not an address", 1));

    RequestLog log;
    log.layer = &b;
    b.SetSessionRequestCallback(&RequestLog::Callback, &log);

    const char text[] = "hello";
    ASSERT_TRUE(a.SendP2PPacket(kIdB, text, sizeof(text)));
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> got;
    for (int i = 0; i < 200 && got.empty(); ++i)
    {
        got = Drain(b);
        if (got.empty())
            usleep(5000);
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, kIdA);
    EXPECT_STREQ(reinterpret_cast<const char*>(got[0].second.data()), "hello");
    // The traffic counts the datagram that went over the socket, envelope
    // included, on both sides; the send refused for want of an address, none.
    const uint64_t onTheWire = PlatformOnlineUdp::kEnvelopeSize + sizeof(text);
    EXPECT_EQ(a.GetTraffic().sentDatagrams, 1u);
    EXPECT_EQ(a.GetTraffic().sentBytes, onTheWire);
    EXPECT_EQ(b.GetTraffic().receivedDatagrams, 1u);
    EXPECT_EQ(b.GetTraffic().receivedBytes, onTheWire);
    EXPECT_EQ(b.GetTraffic().sentBytes, 0u);
    ASSERT_EQ(log.ids.size(), 1u);
    // b learnt a's address from the datagram and can answer.
    EXPECT_TRUE(b.HasUserAddress(kIdA));
    EXPECT_TRUE(b.SendP2PPacket(kIdA, text, 2));

    // A datagram claiming to be a from another socket, one for another user and
    // garbage are all refused; an oversized one is read whole and then dropped by
    // the reader without blocking the packet behind it.
    const int raw = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(raw, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(b.GetPort());
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    auto sendRaw = [&](uint64_t sender, uint64_t receiver, size_t payload) {
        std::vector<uint8_t> d(PlatformOnlineUdp::kEnvelopeSize + payload, 0xab);
        const uint32_t magic = PlatformOnlineUdp::kEnvelopeMagic;
        std::memcpy(d.data(), &magic, 4);
        std::memcpy(d.data() + 8, &sender, 8);
        std::memcpy(d.data() + 16, &receiver, 8);
        sendto(raw, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    };
    sendRaw(kIdA, kIdB, 10);  // spoofed source
    sendRaw(kIdC, kIdA, 10);  // not for b
    sendto(raw, "junk", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    sendRaw(kIdC, kIdB, 1300);  // accepted sender, oversized packet
    ASSERT_TRUE(a.SendP2PPacket(kIdB, text, sizeof(text)));
    got.clear();
    for (int i = 0; i < 200 && got.empty(); ++i)
    {
        got = Drain(b);
        if (got.empty())
            usleep(5000);
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, kIdA);
    EXPECT_EQ(b.GetRejectedCount(), 3u);
    close(raw);
}

// A split message leaves as one burst that is read only at the next frame:
// the whole burst must wait in the socket rather than lose its tail.
TEST(PlatformOnlineUdp, ABurstWaitsWholeUntilTheNextPoll)
{
    FILE* limit = std::fopen("/proc/sys/net/core/rmem_max", "r");
    long cap = 0;
    if (limit != nullptr)
    {
        if (std::fscanf(limit, "%ld", &cap) != 1)
            cap = 0;
        std::fclose(limit);
    }
    if (cap < PlatformOnlineUdp::kSocketBufferBytes)
        GTEST_SKIP() << "the system caps socket buffers at " << cap << " bytes";
    PlatformOnlineUdp a(kIdA), b(kIdB);
    ASSERT_TRUE(a.Open("127.0.0.1", 0));
    ASSERT_TRUE(b.Open("127.0.0.1", 0));
    ASSERT_TRUE(a.SetUserAddress(kIdB, "127.0.0.1", b.GetPort()));
    ASSERT_TRUE(b.SetUserAddress(kIdA, "127.0.0.1", a.GetPort()));
    ASSERT_TRUE(b.AcceptP2PSessionWithUser(kIdA));
    // 400 full packets: a 480 KB message, more than twice the usual default buffer.
    std::vector<uint8_t> packet(PlatformOnlineP2P::kMaxPacketSize);
    constexpr uint32_t kBurst = 400;
    for (uint32_t i = 0; i < kBurst; ++i)
    {
        std::memcpy(packet.data(), &i, sizeof(i));
        ASSERT_TRUE(a.SendP2PPacket(kIdB, packet.data(), uint32_t(packet.size())));
    }
    usleep(20000);
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> got;
    for (int i = 0; i < 50 && got.size() < kBurst; ++i)
    {
        for (auto& one : Drain(b))
            got.push_back(std::move(one));
        usleep(2000);
    }
    EXPECT_EQ(got.size(), kBurst);
}

namespace
{
// The UDP layer on a clock the test moves.
class ClockedUdp : public PlatformOnlineUdp
{
public:
    using PlatformOnlineUdp::PlatformOnlineUdp;
    double now = 100.0;

protected:
    double NowSeconds() const override { return now; }
};
}  // namespace

// Made-up sender ids never grow the address table past its bound: addresses
// of machines whose session is not accepted are forgotten when it closes or
// after a while, and while the bound is reached new ones are counted and
// dropped. Given addresses and those of accepted sessions stay.
TEST(PlatformOnlineUdp, LearntAddressesAreBounded)
{
    ClockedUdp host(kIdA);
    ASSERT_TRUE(host.Open("127.0.0.1", 0));
    ASSERT_TRUE(host.SetUserAddress(kIdC, "127.0.0.1", 9));
    const int raw = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(raw, 0);
    int buffer = 4 * 1024 * 1024;
    setsockopt(raw, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof(buffer));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(host.GetPort());
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    auto sendFrom = [&](uint64_t sender) {
        uint8_t d[PlatformOnlineUdp::kEnvelopeSize + 8] = {};
        const uint32_t magic = PlatformOnlineUdp::kEnvelopeMagic;
        std::memcpy(d, &magic, 4);
        std::memcpy(d + 8, &sender, 8);
        std::memcpy(d + 16, &kIdA, 8);
        sendto(raw, d, sizeof(d), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    };
    // Reads until nothing more arrives for a while.
    auto drain = [&]() {
        uint32_t size = 0;
        for (int idle = 0; idle < 20;)
        {
            if (host.IsP2PPacketAvailable(&size))
            {
                uint8_t bytes[1200];
                host.ReadP2PPacket(bytes, sizeof(bytes), &size, nullptr);
                idle = 0;
            }
            else
            {
                ++idle;
                usleep(1000);
            }
        }
    };

    // A real machine whose session is accepted keeps its address throughout.
    const uint64_t member = PlatformOnline::MakeIndividualUserId(44);
    sendFrom(member);
    drain();
    ASSERT_TRUE(host.HasUserAddress(member));
    host.AcceptP2PSessionWithUser(member);

    const size_t given = 2;  // kIdC and the member
    uint32_t account = 100000;
    for (int batch = 0; batch < 40; ++batch)
    {
        for (int i = 0; i < 100; ++i)
            sendFrom(PlatformOnline::MakeIndividualUserId(account++));
        drain();
        EXPECT_LE(host.GetAddressCount(), PlatformOnlineUdp::kMaxLearnt + 1);
    }
    EXPECT_GT(host.GetUnknownDroppedCount(), 3000u);

    // A while later the made-up ones are forgotten, and new senders are heard.
    host.now += PlatformOnlineUdp::kLearntSeconds + 1.0;
    sendFrom(PlatformOnline::MakeIndividualUserId(account++));
    drain();
    EXPECT_EQ(host.GetAddressCount(), given + 1);
    EXPECT_TRUE(host.HasUserAddress(member));
    EXPECT_TRUE(host.HasUserAddress(kIdC));
    // Closing a session forgets a learnt address, never a given one.
    host.CloseP2PSessionWithUser(member);
    host.CloseP2PSessionWithUser(kIdC);
    EXPECT_FALSE(host.HasUserAddress(member));
    EXPECT_TRUE(host.HasUserAddress(kIdC));
    close(raw);
}

// The simulated network of the tests' slow machines: a datagram waits its
// one-way delay on the receiving side and comes in the order sent; a share of
// them is lost on arrival; off, every datagram is delivered at the first poll.
TEST(PlatformOnlineUdp, SimulatedDelayHoldsEachDatagramAndLossDropsAShare)
{
    struct Case
    {
        const char* name;
        double delay;
        double loss;
        size_t minArrived;  // of 400 sent
        size_t maxArrived;
    };
    const Case cases[] = {
        {"off", 0.0, 0.0, 400, 400},
        {"delay only", 0.1, 0.0, 400, 400},
        {"delay and 5 % loss", 0.1, 0.05, 360, 395},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlatformOnlineUdp a(kIdA);
        ClockedUdp b(kIdB);
        ASSERT_TRUE(a.Open("127.0.0.1", 0));
        ASSERT_TRUE(b.Open("127.0.0.1", 0));
        ASSERT_TRUE(a.SetUserAddress(kIdB, "127.0.0.1", b.GetPort()));
        b.AcceptP2PSessionWithUser(kIdA);
        b.SetSimulatedNetwork(c.delay, c.loss, 7);
        constexpr int kSent = 400;
        for (int i = 0; i < kSent; ++i)
        {
            const uint8_t bytes[2] = {uint8_t(i), uint8_t(i >> 8)};
            ASSERT_TRUE(a.SendP2PPacket(kIdB, bytes, 2));
        }
        usleep(20000);
        // All are in b's socket; a poll before the delay has passed delivers none.
        const std::vector<std::pair<uint64_t, std::vector<uint8_t>>> early = Drain(b);
        if (c.delay > 0.0)
        {
            EXPECT_TRUE(early.empty());
            b.now += c.delay * 0.5;
            EXPECT_TRUE(Drain(b).empty());
            b.now += c.delay * 0.5;
        }
        std::vector<std::pair<uint64_t, std::vector<uint8_t>>> got = c.delay > 0.0 ? Drain(b) : early;
        EXPECT_GE(got.size(), c.minArrived);
        EXPECT_LE(got.size(), c.maxArrived);
        EXPECT_EQ(got.size() + b.GetSimulatedLossCount(), size_t(kSent));
        EXPECT_EQ(b.GetHeldCount(), 0u);
        int last = -1;
        for (const auto& [from, bytes] : got)
        {
            ASSERT_EQ(bytes.size(), 2u);
            const int index = bytes[0] | (bytes[1] << 8);
            EXPECT_GT(index, last) << "in the order sent";
            last = index;
        }
    }
}
