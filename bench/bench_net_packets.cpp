// Packet encode and decode per message beside the raw references (memcpy of
// the same bytes, zlib alone on the same payload), and messages per second
// through the reliability layer on the in-process hub.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "net/KyNetLog.h"
#include "net/KyNetMemoryPool.h"
#include "net/KyNetPacket.h"
#include "net/KyNetPeer.h"
#include "net/KyNetSystemMsgs.h"
#include "net/PlatformKyNetP2P.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineHub.h"

namespace
{
// Ties the packet memory to a scope. It is declared first in the benchmarks that use it, so it is
// destroyed after their other locals.
struct Pool
{
    Pool() { KyNetMemoryPool::Create(); }
    ~Pool() { KyNetMemoryPool::Destroy(); }
};

// Game-like messages: a header word and a few position floats.
std::vector<uint8_t> Message(uint32_t size, uint32_t seed)
{
    std::vector<uint8_t> data(size);
    // Alternates eight equal bytes with eight zeros, which gives zlib runs to find. Size 24 with
    // seed 3 yields eight 3s, eight 0s and eight 4s.
    for (uint32_t i = 0; i < size; ++i)
        data[i] = uint8_t((i % 16 < 8) ? (seed + i / 16) : 0);
    return data;
}

// Messages of range(0) bytes packed until the packet is full, then prepared;
// range(1) is 1 where the payload is compressed.
void BM_PacketBuild(benchmark::State& state)
{
    Pool pool;
    const uint32_t size = uint32_t(state.range(0));
    const std::vector<uint8_t> message = Message(size, 1);
    KyNetPacket* packet = KyNetPacket::Create(1200);
    int64_t messages = 0;
    for (auto _ : state)
    {
        // One packet is reused, so creating it is not part of the measured time.
        packet->Reset();
        // WriteMessage returns 0 while the message fits; the call that fails ends the loop and is
        // not counted.
        while (packet->WriteMessage(1, true, 1, 0, 1, message.data(), size) == 0)
            ++messages;
        // The last argument turns compression off, hence the comparison with 0: range(1) of 1
        // passes false and the payload is compressed.
        packet->PrepareForSend(2, state.range(1) == 0);
        benchmark::DoNotOptimize(packet->GetBytes());
    }
    state.SetItemsProcessed(messages);
    // Has to happen before the pool goes out of scope.
    KyNetPacket::Destroy(packet);
}
// Pairs of message size and compression switch; the reference below is registered with the same
// four, so the lines can be compared one to one.
BENCHMARK(BM_PacketBuild)->Args({16, 0})->Args({16, 1})->Args({200, 0})->Args({200, 1});

// The same bytes: memcpy alone, then zlib alone at the same level.
void BM_PacketBuildReference(benchmark::State& state)
{
    const uint32_t size = uint32_t(state.range(0));
    const std::vector<uint8_t> message = Message(size, 1);
    std::vector<uint8_t> out(1200), compressed(2048);
    int64_t messages = 0;
    for (auto _ : state)
    {
        // Messages start at 17: 16 bytes stay outside the compressed part, and one more byte leads
        // it.
        uint32_t at = 17;
        // Each message takes 6 bytes besides its data. Size 16 gives 53 messages and ends at 1183;
        // size 200 gives 5 and ends at 1047.
        while (at + 6 + size < 1200)
        {
            std::memcpy(out.data() + at + 6, message.data(), size);
            at += 6 + size;
            ++messages;
        }
        if (state.range(1) == 1)
        {
            // compress2 reads the buffer's capacity from this variable and overwrites it with the
            // result's length, so it is set again in each iteration.
            uLongf length = uLongf(compressed.size());
            compress2(compressed.data(), &length, out.data() + 16, at - 16, 9);
            benchmark::DoNotOptimize(length);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(messages);
}
BENCHMARK(BM_PacketBuildReference)->Args({16, 0})->Args({16, 1})->Args({200, 0})->Args({200, 1});

// Importing a received packet and reading every message back.
void BM_PacketDecode(benchmark::State& state)
{
    Pool pool;
    const uint32_t size = uint32_t(state.range(0));
    const std::vector<uint8_t> message = Message(size, 2);
    KyNetPacket* packet = KyNetPacket::Create(1200);
    // Fills the packet in the loop condition alone, until a message no longer fits.
    while (packet->WriteMessage(1, true, 1, 0, 1, message.data(), size) == 0)
    {
    }
    const uint32_t count = packet->GetMessageCount();
    packet->PrepareForSend(2, state.range(1) == 0);
    // Copied after PrepareForSend, so it holds the bytes as sent, and before Destroy, which ends
    // the packet that owns them.
    const std::vector<uint8_t> wire(packet->GetBytes(), packet->GetBytes() + packet->GetSize());
    KyNetPacket::Destroy(packet);
    for (auto _ : state)
    {
        // Creating and destroying the packet belong to the cost of receiving one, so both are
        // inside the loop.
        KyNetPacket* in = KyNetPacket::CreatePacketFromNetwork(wire.data(), uint32_t(wire.size()));
        uint8_t *h, *s, *d;
        for (uint32_t i = 0; i < count; ++i)
            in->GetMessage(i, &h, &s, &d);
        benchmark::DoNotOptimize(d);
        KyNetPacket::Destroy(in);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PacketDecode)->Args({16, 0})->Args({16, 1})->Args({200, 0})->Args({200, 1});

void BM_PacketDecodeReference(benchmark::State& state)
{
    const uint32_t size = uint32_t(state.range(0));
    std::vector<uint8_t> payload(1184);
    uint32_t count = 0, at = 1;
    const std::vector<uint8_t> message = Message(size, 2);
    // Here at counts from the start of the payload, not of the packet. The limit still gives 53
    // messages of 16 bytes (1167 payload bytes) or 5 of 200 (1031 bytes), as in the build
    // reference.
    while (17 + at + 6 + size < 1200)
    {
        std::memcpy(payload.data() + at + 6, message.data(), size);
        at += 6 + size;
        ++count;
    }
    std::vector<uint8_t> compressed(2048);
    uLongf clen = uLongf(compressed.size());
    // Compressed once before the loop; only the unpacking is timed.
    compress2(compressed.data(), &clen, payload.data(), at, 9);
    std::vector<uint8_t> out(1200);
    for (auto _ : state)
    {
        if (state.range(1) == 1)
        {
            // uncompress takes the room available from this variable and writes the length back.
            // The exact payload size is enough.
            uLongf length = at;
            uncompress(out.data(), &length, compressed.data(), clen);
        }
        else
            std::memcpy(out.data(), payload.data(), at);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PacketDecodeReference)->Args({16, 0})->Args({16, 1})->Args({200, 0})->Args({200, 1});

// Counts game messages and hands acknowledgements and requests to the peer,
// as the network system does.
struct CountingSink : IKyNetPacketSink
{
    int64_t messages = 0;
    void ProcessPacketMsgs(KyNetPeer* peer, KyNetPacket* packet, bool early) override
    {
        for (uint32_t i = 0; i < packet->GetMessageCount(); ++i)
        {
            uint8_t *h, *s, *d;
            // A message that cannot be read ends the walk through the packet.
            if (packet->GetMessage(i, &h, &s, &d) != 0)
                break;
            // Messages handed over early add nothing to the count. The category is tested before
            // d[3], so game data is never taken for a system message type. An acknowledgement
            // carries one 32-bit number at d + 4, a request a second one at d + 8.
            if (KyNetPacket::MsgCategory(h) == kKyNetCategoryGame)
                messages += early ? 0 : 1;
            else if (KyNetPacket::MsgCategory(h) == kKyNetCategorySystem && d[3] == kKyNetMsgPacketAck)
                peer->OnRcvPacketAckMsg(KyNetBytes::GetU32(d + 4));
            else if (KyNetPacket::MsgCategory(h) == kKyNetCategorySystem && d[3] == kKyNetMsgPacketReq)
                peer->OnRcvPacketReqMsg(KyNetBytes::GetU32(d + 4), KyNetBytes::GetU32(d + 8));
        }
    }
    void OnPeerTimedOut(KyNetPeer*) override {}
};

// Reliable messages per second from one machine to another on the hub.
void BM_ReliableMessagesThroughHub(benchmark::State& state)
{
    Pool pool;
    // Declared ahead of the endpoints, and those ahead of the transports that point to them, so
    // destruction in reverse order leaves no transport with a dead endpoint or sink.
    PlatformOnlineHub hub;
    const uint64_t idA = PlatformOnline::MakeIndividualUserId(1), idB = PlatformOnline::MakeIndividualUserId(2);
    PlatformOnlineHubEndpoint endA(hub, idA), endB(hub, idB);
    // Both sides accept the other before any traffic starts.
    endA.AcceptP2PSessionWithUser(idB);
    endB.AcceptP2PSessionWithUser(idA);
    CountingSink sinkA, sinkB;
    PlatformKyNetP2P a(idA, &sinkA, &endA), b(idB, &sinkB, &endB);
    a.StartP2P();
    b.StartP2P();
    // Each transport holds its own peer object for the other machine: toB belongs to a, toA to b.
    KyNetPeer* toB = a.AddPeerByPeerId(idB);
    KyNetPeer* toA = b.AddPeerByPeerId(idA);
    toB->AddRemoteId(idB);
    toA->AddRemoteId(idA);
    const std::vector<uint8_t> message = Message(24, 3);
    for (auto _ : state)
    {
        // Queues 40 messages of 24 bytes. As a is updated before b, b can receive in the same
        // round what a sends, while b's replies wait for a's next update.
        for (int i = 0; i < 40; ++i)
            toB->AddOutgoingMsg(1, true, 1, 0, 1, message.data(), uint32_t(message.size()));
        a.Update(0.016f);
        b.Update(0.016f);
    }
    // Counts what arrived at b, not what was queued, so messages still under way when the loop
    // ends are left out.
    state.SetItemsProcessed(sinkB.messages);
}
BENCHMARK(BM_ReliableMessagesThroughHub);
}  // namespace
