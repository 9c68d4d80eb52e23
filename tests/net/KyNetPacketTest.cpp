/*
 * Tests the packet format from both ends: building messages into a packet, preparing it for
 * sending, and reading the bytes back as a receiver would. A packet is made, filled with messages
 * and then finished by PrepareForSend, which writes the header and may compress the body; only
 * then are its bytes compared or imported again. Other tests feed damaged bytes to the import,
 * which either refuses them with null or yields a packet whose bad messages fail when read. The
 * fixture owns the packets made through its helpers and checks at the end that the pool has no
 * live allocations left.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>
#include <zlib.h>

#include "KyNetTestSupport.h"
#include "net/KyNetPacket.h"

namespace
{
// Reads a little-endian value byte by byte, so it needs no alignment: 0x88, 0x13, 0, 0 gives 5000.
// The casts come before the shifts so that the top byte is not shifted into the sign of an int.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

struct PacketTest : ::testing::Test
{
    KyNetPoolScope pool;
    KyNetTestLog log;
    std::vector<KyNetPacket*> packets;
    KyNetPacket* Make(uint32_t capacity = 1200)
    {
        packets.push_back(KyNetPacket::Create(capacity));
        return packets.back();
    }
    // Returns null for refused input, which is then not kept for the destructor. Callers pass
    // temporary vectors and read messages afterwards, so the packet must not point into the bytes
    // it was given.
    KyNetPacket* Import(const std::vector<uint8_t>& bytes)
    {
        KyNetPacket* p = KyNetPacket::CreatePacketFromNetwork(bytes.data(), uint32_t(bytes.size()));
        if (p)
            packets.push_back(p);
        return p;
    }
    // Runs after the test body, so packets are freed even when an ASSERT ended the test early. The
    // pool scope is a member and is still alive here.
    ~PacketTest() override
    {
        for (KyNetPacket* p : packets)
            KyNetPacket::Destroy(p);
        EXPECT_EQ(KyNetMemoryPool::GetLiveAllocationCount(), 0);
    }
};
}  // namespace

TEST_F(PacketTest, EmptyPacketHeader)
{
    KyNetPacket* p = Make();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->PrepareForSend(0, false), 0);
    ASSERT_EQ(p->GetSize(), 17u);
    // Four bytes each for the magic, the uncompressed size, the compressed size and the packet id,
    // then the message count. The size is 1 because the count byte belongs to the body, and a
    // compressed size of 0 marks a plain body.
    const uint8_t expected[17] = {0x41, 0x35, 0x8a, 0x29, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(p->GetBytes(), expected, 17), 0);
}

TEST_F(PacketTest, MessagesAreByteExact)
{
    KyNetPacket* p = Make();
    const uint8_t a[3] = {0xaa, 0xbb, 0xcc};
    // The flags add up to 0x25, of which 0x5 remains. Shifted by two and joined with the 1 from
    // the first argument, the header byte becomes 0x15.
    ASSERT_EQ(p->WriteMessage(1, true, 3, 0, 0x1 | 0x4 | 0x20, a, 3), 0);  // only the three send flags are kept
    ASSERT_EQ(p->WriteSplitMessage(0, true, 250, 4, 0xF, 5000, 7, a, 2), 0);
    // Compression is allowed here, but the body of 26 bytes is below the 64 byte threshold, so the
    // bytes stay plain and can be compared directly.
    ASSERT_EQ(p->PrepareForSend(6, false), 0);
    const std::vector<uint8_t> expected = {
        0x41, 0x35, 0x8a, 0x29, 1 + 9 + 16, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0,  // header
        2,                                                                  // count
        3, 0, 0, 0x01 | (0x5 << 2), 3, 0, 0xaa, 0xbb, 0xcc,                 // game message, reliable + via host
        2, 0, 0, 0x00 | (0x7 << 2) | 0x20, 250, 4,                          // split part (flags & 7)
        0x88, 0x13, 0, 0, 7, 0, 0, 0,                                       // total 5000, split id 7
        0xaa, 0xbb};
    ASSERT_EQ(p->GetSize(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(p->GetBytes(), p->GetBytes() + p->GetSize()), expected);
    // Follows from the packet id: 6 is even and not zero.
    EXPECT_TRUE(p->IsReliable());
}

// A send flag beyond the three the header carries must not land on the split
// bit: the message would read back as a split part and the one behind it be lost.
TEST_F(PacketTest, FlagsBeyondTheThreeNeverMarkASplitPart)
{
    // 0x8 shifted by two is 0x20, exactly the split bit. All four values carry that bit, alone or
    // together with lower ones.
    for (uint32_t flags : {0x8u, 0x9u, 0xFu, 0xFFu})
    {
        KyNetPacket* p = Make();
        const uint8_t first[4] = {1, 2, 3, 4}, second[2] = {5, 6};
        ASSERT_EQ(p->WriteMessage(1, true, 3, 0, flags, first, 4), 0);
        ASSERT_EQ(p->WriteMessage(1, true, 3, 0, 1, second, 2), 0);
        ASSERT_EQ(p->PrepareForSend(2, true), 0);
        KyNetPacket* in = Import(std::vector<uint8_t>(p->GetBytes(), p->GetBytes() + p->GetSize()));
        ASSERT_NE(in, nullptr);
        uint8_t *h, *s, *d;
        ASSERT_EQ(in->GetMessage(0, &h, &s, &d), 0) << flags;
        EXPECT_EQ(s, nullptr) << flags;
        // The split bit would add 8 to this value, so the comparison checks both that the flags
        // are kept and that the bit is clear.
        EXPECT_EQ(h[3] >> 2, flags & 7) << flags;
        EXPECT_EQ(std::vector<uint8_t>(d, d + 4), std::vector<uint8_t>(first, first + 4)) << flags;
        // The second message is found by stepping over the first. Had that one been taken for a
        // split part, 8 more bytes would count as its header and this read would start in the
        // wrong place.
        ASSERT_EQ(in->GetMessage(1, &h, &s, &d), 0) << flags;
        EXPECT_EQ(std::vector<uint8_t>(d, d + 2), std::vector<uint8_t>(second, second + 2)) << flags;
    }
}

TEST_F(PacketTest, CompressionOnlyFrom64BytesAndOnlyWhenSmaller)
{
    struct Case
    {
        uint32_t payloadBytes;  // count byte + message header + data
        bool compressible;
        bool expectCompressed;
    };
    // 63 bytes are too few to try, 64 equal ones shrink, and 64 with random data do not get
    // smaller, so they go out plain.
    const Case cases[] = {{63, true, false}, {64, true, true}, {64, false, false}, {900, true, true}};
    std::mt19937 random(5);
    for (const Case& c : cases)
    {
        KyNetPacket* p = Make();
        // The count byte and the 6 byte message header make up the 7, so a body of 64 holds 57
        // data bytes.
        std::vector<uint8_t> data(c.payloadBytes - 7);
        for (uint8_t& b : data)
            b = c.compressible ? 'x' : uint8_t(random());
        ASSERT_EQ(p->WriteMessage(1, false, 1, 0, 0, data.data(), uint32_t(data.size())), 0);
        ASSERT_EQ(p->GetUncompressedSize(), c.payloadBytes);
        ASSERT_EQ(p->PrepareForSend(1, false), 0);
        const uint32_t compressed = U32(p->GetBytes() + 8);
        EXPECT_EQ(compressed != 0, c.expectCompressed) << c.payloadBytes;
        if (compressed)
        {
            EXPECT_LT(compressed, c.payloadBytes);
            // The 16 header bytes stay uncompressed. The count byte is inside the compressed
            // stream, which is why the stream starts at 16 and not at 17.
            EXPECT_EQ(p->GetSize(), 16 + compressed);
            // The stream is plain zlib of the payload.
            std::vector<uint8_t> out(c.payloadBytes);
            uLongf outLength = c.payloadBytes;
            ASSERT_EQ(uncompress(out.data(), &outLength, p->GetBytes() + 16, compressed), Z_OK);
            EXPECT_EQ(outLength, c.payloadBytes);
            // The first byte of the unpacked body is the message count.
            EXPECT_EQ(out[0], 1);
        }
        else
            EXPECT_EQ(p->GetSize(), 16 + c.payloadBytes);
        // Read back through the receive path.
        KyNetPacket* back = Import(std::vector<uint8_t>(p->GetBytes(), p->GetBytes() + p->GetSize()));
        ASSERT_NE(back, nullptr);
        uint8_t *h, *s, *d;
        ASSERT_EQ(back->GetMessage(0, &h, &s, &d), 0);
        EXPECT_EQ(KyNetPacket::MsgSize(h), data.size());
        EXPECT_EQ(std::memcmp(d, data.data(), data.size()), 0);
    }
}

TEST_F(PacketTest, RoomAndCountLimits)
{
    std::vector<uint8_t> data(1200, 1);
    KyNetPacket* p = Make();
    // 17 + 6 + 1177 is exactly the capacity of 1200 and is refused; one byte less fits. A refused
    // write leaves the packet usable, as the next call shows.
    EXPECT_EQ(p->WriteMessage(1, false, 1, 0, 0, data.data(), 1177), 1);
    EXPECT_EQ(p->WriteMessage(1, false, 1, 0, 0, data.data(), 1176), 0);
    KyNetPacket* q = Make();
    EXPECT_EQ(q->WriteSplitMessage(1, true, 1, 0, 0, 5000, 1, data.data(), 1000), 0);  // 17 + 1014 < 1200
    KyNetPacket* r = Make(17 + 1014);
    EXPECT_EQ(r->WriteSplitMessage(1, true, 1, 0, 0, 5000, 1, data.data(), 1000), 1);  // room is strict
    // 255 messages of 7 bytes need 1802 with the header, so the limit reached here is the one byte
    // count and not the room.
    KyNetPacket* many = Make(4000);
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(many->WriteMessage(1, false, 1, 0, 0, data.data(), 1), 0);
    EXPECT_EQ(many->WriteMessage(1, false, 1, 0, 0, data.data(), 1), 1);
    EXPECT_EQ(log.Count("Max msg count of 255 reached"), 1);
    EXPECT_EQ(many->GetMessageCount(), 255u);
}

TEST_F(PacketTest, ReadingContinuesOrRestarts)
{
    KyNetPacket* p = Make();
    for (uint8_t i = 0; i < 4; ++i)
        p->WriteMessage(1, false, i, 0, 0, &i, 1);
    p->PrepareForSend(1, true);
    KyNetPacket* back = Import(std::vector<uint8_t>(p->GetBytes(), p->GetBytes() + p->GetSize()));
    ASSERT_NE(back, nullptr);
    uint8_t *h, *s, *d;
    // Messages are found by walking from one to the next. Going 0, 1, 3 can continue forward,
    // while 3 to 2 and 2 to 0 have to start again from the front; the last step skips ahead after
    // such a restart.
    const uint32_t order[] = {0, 1, 3, 2, 0, 2};
    for (uint32_t index : order)
    {
        ASSERT_EQ(back->GetMessage(index, &h, &s, &d), 0);
        // Each message carries its own index both as data and as sender, so a walk that stops at
        // the wrong message is noticed.
        EXPECT_EQ(*d, index);
        EXPECT_EQ(KyNetPacket::MsgSender(h), index);
        EXPECT_EQ(s, nullptr);
    }
    // Four messages have the indexes 0 to 3, so 4 is the first one out of range.
    EXPECT_EQ(back->GetMessage(4, &h, &s, &d), 1);
    EXPECT_EQ(log.Count("You accessed a message out of range: 4"), 1);
}

// Even ids above 0 are reliable and odd ones are not; 0 is not reliable either. The next reliable
// id is the next even number, so 2 and 3 both lead to 4. The unreliable id for 4 is the odd one
// below it, while 0 has none below and gives 1.
TEST_F(PacketTest, PacketIds)
{
    EXPECT_FALSE(KyNetPacket::IsReliableId(0));
    EXPECT_TRUE(KyNetPacket::IsReliableId(2));
    EXPECT_FALSE(KyNetPacket::IsReliableId(3));
    EXPECT_EQ(KyNetPacket::NextReliableId(0), 2u);
    EXPECT_EQ(KyNetPacket::NextReliableId(2), 4u);
    EXPECT_EQ(KyNetPacket::NextReliableId(3), 4u);
    EXPECT_EQ(KyNetPacket::UnreliableIdFor(0), 1u);
    EXPECT_EQ(KyNetPacket::UnreliableIdFor(4), 3u);
}

TEST_F(PacketTest, ShortLyingAndCorruptedInputIsRefused)
{
    KyNetPacket* p = Make();
    std::vector<uint8_t> data(300, 'z');
    p->WriteMessage(1, true, 1, 0, 0, data.data(), 300);
    p->PrepareForSend(2, false);
    const std::vector<uint8_t> good(p->GetBytes(), p->GetBytes() + p->GetSize());
    // The cases below falsify the compressed size and the stream, so the packet they start from
    // must really be compressed.
    ASSERT_NE(U32(good.data() + 8), 0u);

    // 16 bytes or less: a packet without messages.
    KyNetPacket* shortPacket = Import(std::vector<uint8_t>(good.begin(), good.begin() + 16));
    ASSERT_NE(shortPacket, nullptr);
    EXPECT_EQ(shortPacket->GetMessageCount(), 0u);
    // The bytes do hold id 2 at offset 12, but input this short is not read as a header.
    EXPECT_EQ(shortPacket->GetPacketId(), 0u);
    // 17 bytes, count 0: an empty packet.
    std::vector<uint8_t> empty = {0x41, 0x35, 0x8a, 0x29, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0};
    KyNetPacket* e = Import(empty);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetMessageCount(), 0u);
    EXPECT_TRUE(e->IsReliable());

    // Truncated compressed data, a lying compressed size, a lying and a huge
    // uncompressed size, and a flipped byte in the stream.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 5);
    EXPECT_EQ(Import(truncated), nullptr);
    std::vector<uint8_t> lie = good;
    // Claims one compressed byte more than the packet has.
    lie[8] += 1;
    EXPECT_EQ(Import(lie), nullptr);
    lie = good;
    // The true size is 1 + 6 + 300 = 307. With 308 claimed, the stream unpacks to one byte less
    // than the header says.
    lie[4] += 1;
    EXPECT_EQ(Import(lie), nullptr);
    lie = good;
    // Turns 307 into 0x7f0133, over 8 million bytes, far more than the stream unpacks to.
    lie[6] = 0x7f;  // uncompressed size of megabytes
    EXPECT_EQ(Import(lie), nullptr);
    lie = good;
    // Offset 20 lies four bytes into the stream, so the header remains consistent and the
    // unpacking itself has to fail.
    lie[20] ^= 0xff;
    EXPECT_EQ(Import(lie), nullptr);
    EXPECT_GE(log.Count("Failed to import packet from network"), 5);

    // An uncompressed packet whose message claims more bytes than it holds.
    KyNetPacket* plain = Make();
    plain->WriteMessage(1, false, 1, 0, 0, data.data(), 10);
    plain->WriteMessage(1, false, 1, 0, 0, data.data(), 10);
    plain->PrepareForSend(1, true);
    std::vector<uint8_t> bytes(plain->GetBytes(), plain->GetBytes() + plain->GetSize());
    // The first message takes 6 + 10 bytes after the 17 in front, so the second begins at 33. Its
    // size now says 200 where 10 bytes follow.
    bytes[17 + 16 + 0] = 200;  // second message's size
    KyNetPacket* bad = Import(bytes);
    // The import does not check the sizes of messages in a plain packet. The error appears when
    // the message is read, and the one before it stays readable.
    ASSERT_NE(bad, nullptr);
    uint8_t *h, *s, *d;
    EXPECT_EQ(bad->GetMessage(0, &h, &s, &d), 0);
    EXPECT_EQ(bad->GetMessage(1, &h, &s, &d), 1);
    // A count above the messages present.
    bytes = std::vector<uint8_t>(plain->GetBytes(), plain->GetBytes() + plain->GetSize());
    // The count byte now promises 9 messages where 2 exist, so index 2 passes the count but finds
    // no bytes.
    bytes[16] = 9;
    bad = Import(bytes);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->GetMessage(1, &h, &s, &d), 0);
    EXPECT_EQ(bad->GetMessage(2, &h, &s, &d), 1);
}

// Random mutations of valid packets through the whole receive path: nothing
// may read outside the bytes (the sanitizers watch) and the heap stays whole.
TEST_F(PacketTest, FuzzReceivePath)
{
    // The fixed seed makes a failing run repeatable.
    std::mt19937 random(12345);
    std::vector<std::vector<uint8_t>> seeds;
    // The data grows from 5 to 455 bytes. Kind 1 holds random bytes, the others a repeating
    // pattern, and kind 3 is sent without compression, so plain and compressed bodies are both
    // mutated.
    for (int kind = 0; kind < 4; ++kind)
    {
        KyNetPacket* p = Make();
        std::vector<uint8_t> data(kind * 150 + 5);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(kind == 1 ? random() : i % 7);
        p->WriteMessage(1, true, 1, 0, 0, data.data(), uint32_t(data.size()));
        p->WriteSplitMessage(0, true, 2, 0, 1, 4000, 9, data.data(), uint32_t(data.size() / 2));
        p->PrepareForSend(uint32_t(kind + 1), kind == 3);
        seeds.emplace_back(p->GetBytes(), p->GetBytes() + p->GetSize());
    }
    for (int iteration = 0; iteration < 250000; ++iteration)
    {
        std::vector<uint8_t> bytes = seeds[random() % seeds.size()];
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e)
        {
            switch (random() % 4)
            {
            case 0: bytes[random() % bytes.size()] = uint8_t(random()); break;
            case 1: bytes.resize(random() % (bytes.size() + 1)); break;
            case 2: bytes.push_back(uint8_t(random())); break;
            default:
                // Changes only offsets 4 to 15, the two sizes and the packet id. The magic is left
                // as it is, so the packet gets past that first check; the length test keeps the
                // index inside the bytes.
                if (bytes.size() > 16)
                    bytes[4 + random() % 12] = uint8_t(random());
                break;
            }
            // Truncation can leave nothing, and the next edit would then take a remainder by zero.
            if (bytes.empty())
                bytes.push_back(0);
        }
        // Goes around Import, which would keep every accepted packet alive until the end of the
        // test and fill the heap.
        KyNetPacket* p = KyNetPacket::CreatePacketFromNetwork(bytes.data(), uint32_t(bytes.size()));
        if (p)
        {
            uint8_t *h, *s, *d;
            for (uint32_t i = 0; i < p->GetMessageCount(); ++i)
                if (p->GetMessage(i, &h, &s, &d) != 0)
                    break;
            KyNetPacket::Destroy(p);
        }
    }
}

// What is taken for machines outside the session stops short of the reserve
// kept for the session's machines, which can still use the whole heap.
TEST_F(PacketTest, HeapKeepsAReserveForTheSession)
{
    std::vector<KyNetPacket*> outside;
    // Large packets take the bulk first, then tiny ones fill what is left, so the usage ends close
    // to the reserve instead of up to 64 KiB away from it.
    for (uint32_t size : {64u * 1024u, 16u})
        while (KyNetPacket* p = KyNetPacket::Create(size, false))
            outside.push_back(p);
    EXPECT_GT(outside.size(), 10u);
    EXPECT_LE(KyNetMemoryPool::GetUsedBytes(), uint32_t(KyNetMemoryPool::kSize - KyNetMemoryPool::kSessionReserve));
    EXPECT_GE(KyNetMemoryPool::GetReserveRefusalCount(), 1u);
    // A well-formed plain packet: 16 header bytes and the 16 body bytes it announces. The null
    // below therefore comes from the heap and not from the content.
    const uint8_t bytes[32] = {0x41, 0x35, 0x8a, 0x29, 16};
    EXPECT_EQ(KyNetPacket::CreatePacketFromNetwork(bytes, sizeof(bytes), false), nullptr);
    EXPECT_EQ(log.Count("OUT OF MEMORY"), 0);

    std::vector<KyNetPacket*> inside;
    // The outside packets are still held, so these 4 MiB have to come from the room that was
    // refused to them.
    for (int i = 0; i < 64; ++i)
    {
        KyNetPacket* p = KyNetPacket::Create(64 * 1024);
        ASSERT_NE(p, nullptr) << i;
        inside.push_back(p);
    }
    for (KyNetPacket* p : outside)
        KyNetPacket::Destroy(p);
    for (KyNetPacket* p : inside)
        KyNetPacket::Destroy(p);
}
