// The network layer's receive path over UDP on 127.0.0.1, per datagram, beside
// a plain recvfrom loop over the same datagrams: a full packet from a known
// peer (read, checked, queued, ordered and its messages handed on) and a
// datagram from a machine without a peer as a host taking joins sees it
// (address learnt, session request, looked at, dropped and forgotten). Each
// iteration sends a batch from a raw socket and reads it; the sending is the
// same on every path.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

#include "KyBenchRatio.h"
#include "net/KyNetLog.h"
#include "net/KyNetMemoryPool.h"
#include "net/KyNetPacket.h"
#include "net/KyNetPeer.h"
#include "net/PlatformKyNetP2P.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineUdp.h"

namespace
{
// At most what a peer takes into processing per tick, and what the platform
// holds of machines without an accepted session.
constexpr int kBatch = 16;
const uint64_t kHostId = PlatformOnline::MakeIndividualUserId(1);
const uint64_t kPeerId = PlatformOnline::MakeIndividualUserId(2);

struct Pool
{
    Pool() { KyNetMemoryPool::Create(); }
    ~Pool() { KyNetMemoryPool::Destroy(); }
};

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    return address;
}

// A raw socket on 127.0.0.1 that sends the datagrams.
struct Sender
{
    Sender()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in self = Loopback(0);
        bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof(self));
        socklen_t length = sizeof(self);
        getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length);
        port = ntohs(self.sin_port);
    }
    ~Sender() { close(fd); }
    void Send(const std::vector<uint8_t>& datagram, uint16_t to)
    {
        const sockaddr_in target = Loopback(to);
        sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
    }
    int fd;
    uint16_t port;
};

// The envelope of the UDP layer around a packet's bytes.
std::vector<uint8_t> Envelope(uint64_t sender, const std::vector<uint8_t>& packet)
{
    std::vector<uint8_t> datagram(PlatformOnlineUdp::kEnvelopeSize + packet.size());
    KyNetBytes::PutU32(datagram.data(), PlatformOnlineUdp::kEnvelopeMagic);
    KyNetBytes::PutU64(datagram.data() + 8, sender);
    KyNetBytes::PutU64(datagram.data() + 16, kHostId);
    std::memcpy(datagram.data() + PlatformOnlineUdp::kEnvelopeSize, packet.data(), packet.size());
    return datagram;
}

// A full packet of game messages that do not compress: unreliable, so that
// every copy is handed on.
std::vector<uint8_t> FullPacket()
{
    Pool pool;
    std::mt19937 random(9);
    std::vector<uint8_t> message(110);
    KyNetPacket* packet = KyNetPacket::Create(KyNetPacket::kMaxPacketSize);
    for (;;)
    {
        for (uint8_t& b : message)
            b = uint8_t(random());
        if (packet->WriteMessage(kKyNetCategoryGame, false, 2, 0, 0, message.data(), uint32_t(message.size())) != 0)
            break;
    }
    packet->PrepareForSend(1, false);
    std::vector<uint8_t> bytes(packet->GetBytes(), packet->GetBytes() + packet->GetSize());
    KyNetPacket::Destroy(packet);
    return bytes;
}

// Hands game messages on by counting them; hears machines without a peer as
// a host taking joins does, admitting none.
struct CountingSink : IKyNetPacketSink
{
    int64_t packets = 0;
    int64_t messages = 0;
    void ProcessPacketMsgs(KyNetPeer*, KyNetPacket* packet, bool early) override
    {
        ++packets;
        for (uint32_t i = 0; i < packet->GetMessageCount(); ++i)
        {
            uint8_t *h, *s, *d;
            if (packet->GetMessage(i, &h, &s, &d) != 0)
                break;
            if (KyNetPacket::MsgCategory(h) == kKyNetCategoryGame && !early)
            {
                benchmark::DoNotOptimize(d[0]);
                ++messages;
            }
        }
    }
    void OnPeerTimedOut(KyNetPeer*) override {}
    bool HearsStrangers() override { return true; }
};

// The receiving machine: the UDP layer on 127.0.0.1 and the transport on it.
struct ReceivingHost
{
    ReceivingHost() : udp(kHostId), transport(kHostId, &sink, &udp)
    {
        udp.Open("127.0.0.1", 0);
        transport.StartP2P();
    }
    Pool pool;
    Sender sender;
    PlatformOnlineUdp udp;
    CountingSink sink;
    PlatformKyNetP2P transport;
};

void AcceptEverybody(void* layer, uint64_t remoteId)
{
    static_cast<PlatformOnlineP2P*>(layer)->AcceptP2PSessionWithUser(remoteId);
}

// recvfrom alone on the same datagrams.
void BM_RecvfromLoop(benchmark::State& state)
{
    Sender sender;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in self = Loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof(self));
    socklen_t length = sizeof(self);
    getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length);
    const uint16_t port = ntohs(self.sin_port);
    const std::vector<uint8_t> datagram = Envelope(kPeerId, FullPacket());
    std::vector<uint8_t> buffer(65536);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            sender.Send(datagram, port);
        for (int got = 0; got < kBatch;)
        {
            sockaddr_in from{};
            socklen_t fromLength = sizeof(from);
            if (recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength) > 0)
                ++got;
        }
    }
    KyBenchRatio::RecordReference("recvfrom", state, clock);
    state.SetItemsProcessed(state.iterations() * kBatch);
    close(fd);
}
BENCHMARK(BM_RecvfromLoop);

// A full packet from a known peer through the UDP layer, the transport and
// the peer's ordering to the sink.
void BM_ReceiveFromKnownPeer(benchmark::State& state)
{
    ReceivingHost host;
    host.udp.SetUserAddress(kPeerId, "127.0.0.1", host.sender.port);
    host.udp.AcceptP2PSessionWithUser(kPeerId);
    KyNetPeer* peer = host.transport.AddPeerByPeerId(kPeerId);
    peer->AddRemoteId(kPeerId);
    peer->SetFlag(KyNetPeer::kFlagPlayerAttached, true);
    const std::vector<uint8_t> datagram = Envelope(kPeerId, FullPacket());
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        const int64_t before = host.sink.packets;
        for (int i = 0; i < kBatch; ++i)
            host.sender.Send(datagram, host.udp.GetPort());
        while (host.sink.packets < before + kBatch)
            host.transport.Update(0.016f);
    }
    KyBenchRatio::ReportRatio("recvfrom", state, clock);
    state.SetItemsProcessed(state.iterations() * kBatch);
    const CountingSink& sink = host.sink;
    state.counters["messages_per_packet"] = sink.packets ? double(sink.messages) / double(sink.packets) : 0.0;
}
BENCHMARK(BM_ReceiveFromKnownPeer);

// A datagram from a machine without a peer on a host taking joins, each from
// another made-up machine; range(0) 1: a well-formed packet, 0: random bytes.
void BM_DropFromUnknownMachine(benchmark::State& state)
{
    ReceivingHost host;
    host.udp.SetSessionRequestCallback(&AcceptEverybody, &host.udp);
    std::vector<uint8_t> packet = FullPacket();
    if (state.range(0) == 0)
    {
        std::mt19937 random(3);
        for (uint8_t& b : packet)
            b = uint8_t(random());
    }
    std::vector<std::vector<uint8_t>> datagrams;
    for (uint32_t i = 0; i < 1024; ++i)
        datagrams.push_back(Envelope(PlatformOnline::MakeIndividualUserId(1000 + i), packet));
    size_t next = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        const uint32_t before = host.transport.GetStrangerDropCount();
        for (int i = 0; i < kBatch; ++i)
            host.sender.Send(datagrams[next++ % datagrams.size()], host.udp.GetPort());
        while (host.transport.GetStrangerDropCount() < before + kBatch)
            host.transport.Update(0.016f);
    }
    KyBenchRatio::ReportRatio("recvfrom", state, clock);
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["addresses"] = double(host.udp.GetAddressCount());
}
BENCHMARK(BM_DropFromUnknownMachine)->Arg(1)->Arg(0);
}  // namespace
