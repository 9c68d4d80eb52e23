/*
 * Tests the header parser and the body buffer without a network, first on their own and then
 * joined as a reply would use them. A helper cuts a reply into lines for the parser and reports
 * where the headers end; in the fuzz test the bytes from there on go to the buffer in random
 * pieces. The buffer takes its memory through an allocator that counts calls and can refuse them,
 * which makes growth, preallocation and running out of memory visible to the checks.
 */
#include "platform/http/PlatformHttpBodyBuffer.h"
#include "platform/http/PlatformHttpReplyParser.h"

#include "tests/platform/PlatformFileMutator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{
// Feeds a header block line by line as the transport hands it over.
PlatformHttpReplyParser::Result PlatformHttpReplyFeed(PlatformHttpReplyParser& parser, const std::string& block,
                                                      size_t* consumed = nullptr)
{
    PlatformHttpReplyParser::Result result = PlatformHttpReplyParser::kMore;
    size_t start = 0;
    while (start < block.size() && result == PlatformHttpReplyParser::kMore)
    {
        size_t end = block.find('\n', start);
        // The newline belongs to the line; a last line without one is handed over as it is.
        // "a\r\nb" gives lines of 3 and 1 bytes.
        end = end == std::string::npos ? block.size() : end + 1;
        result = parser.AddLine(block.data() + start, end - start);
        start = end;
    }
    // After kComplete this is the offset of the first body byte; after kError it counts the
    // refused line too.
    if (consumed)
        *consumed = start;
    return result;
}

TEST(PlatformHttpReplyParserTest, ReadsTheFinalRepliesHeaders)
{
    PlatformHttpReplyParser parser(true);
    // The interim 100 reply must leave no trace: the status, length and raw text below come from
    // the 404 alone. The lower-case name and the padding around text/plain try case and trimming.
    const std::string block = "HTTP/1.1 100 Continue\r\n\r\n"
                              "HTTP/1.1 404 Not Found\r\ncontent-length: 12\r\nContent-Type:  text/plain \r\n"
                              "X-Other: a: b\r\n\r\n";
    EXPECT_EQ(PlatformHttpReplyFeed(parser, block), PlatformHttpReplyParser::kComplete);
    EXPECT_EQ(parser.GetStatusCode(), 404);
    EXPECT_EQ(parser.GetContentLength(), 12u);
    EXPECT_TRUE(parser.HasContentLength());
    EXPECT_EQ(parser.GetContentType(), "text/plain");
    EXPECT_EQ(parser.GetRawHeaders(),
              "HTTP/1.1 404 Not Found\r\ncontent-length: 12\r\nContent-Type:  text/plain \r\nX-Other: a: b\r\n\r\n");

    PlatformHttpReplyParser quiet;
    EXPECT_EQ(PlatformHttpReplyFeed(quiet, "HTTP/2 200\r\n\r\n"), PlatformHttpReplyParser::kComplete);
    EXPECT_EQ(quiet.GetStatusCode(), 200);
    EXPECT_FALSE(quiet.HasContentLength());
    EXPECT_TRUE(quiet.GetRawHeaders().empty());

    // Over-long values are not read.
    PlatformHttpReplyParser longType;
    EXPECT_EQ(PlatformHttpReplyFeed(longType, "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(32, 't') + "\r\n\r\n"),
              PlatformHttpReplyParser::kComplete);
    // A value that is too long reads as absent, and the reply still completes.
    EXPECT_TRUE(longType.GetContentType().empty());
}

TEST(PlatformHttpReplyParserTest, RefusesMalformedHeaderBlocksWithAReason)
{
    // The zero-byte block needs its explicit length of 29, which is 17 for the status line, 10 for
    // the header and 2 for the blank line, since a plain literal would end at the zero.
    // 99999999999999999999 is past the largest 64-bit value, 18446744073709551615.
    const struct
    {
        const char* m_name;
        std::string m_block;
        const char* m_error;
    } cases[] = {
        {"binary junk", std::string("\x16\x03\x01\x01\xff\xfe junk\r\n", 13),
         "reply does not start with an HTTP status line"},
        {"no status code", "HTTP/1.1\r\n\r\n", "reply does not start with an HTTP status line"},
        {"letters for a code", "HTTP/1.1 2x0 OK\r\n\r\n", "malformed HTTP status code"},
        {"four-digit code", "HTTP/1.1 2000 OK\r\n\r\n", "malformed HTTP status code"},
        {"code below 100", "HTTP/1.1 099 Odd\r\n\r\n", "malformed HTTP status code"},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", "unreadable Content-Length"},
        {"length past 64 bits", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n",
         "unreadable Content-Length"},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n",
         "conflicting Content-Length headers"},
        {"line without colon", "HTTP/1.1 200 OK\r\nNoColonHere\r\n\r\n", "reply header line without a colon"},
        {"zero byte", std::string("HTTP/1.1 200 OK\r\nX-A: b\0c\r\n\r\n", 29), "zero byte in the reply headers"},
        {"huge headers", "HTTP/1.1 200 OK\r\n" + std::string(70000, 'a') + ": b\r\n\r\n",
         "reply headers longer than 64 KiB"},
        {"many headers", "HTTP/1.1 200 OK\r\n" + [] {
             std::string lines;
             // The shortest line, "X-Header-0: value" with its line end, has 19 bytes, so 5000
             // lines come to at least 95000, past the 65536 allowed. The lines are short, so it is
             // the total that gets refused.
             for (int i = 0; i < 5000; ++i)
                 lines += "X-Header-" + std::to_string(i) + ": value\r\n";
             return lines;
         }() + "\r\n",
         "reply headers longer than 64 KiB"},
    };
    for (const auto& badCase : cases)
    {
        SCOPED_TRACE(badCase.m_name);
        PlatformHttpReplyParser parser(true);
        EXPECT_EQ(PlatformHttpReplyFeed(parser, badCase.m_block), PlatformHttpReplyParser::kError);
        ASSERT_NE(parser.GetError(), nullptr);
        EXPECT_STREQ(parser.GetError(), badCase.m_error);
        EXPECT_FALSE(parser.IsComplete());
        // The bound holds for refused blocks too, such as the one with a 70000-byte name.
        EXPECT_LE(parser.GetRawHeaders().size(), PlatformHttpReplyParser::kMaxHeaderBlock);
    }
}

// Passes requests on to malloc while it records them, and refuses on demand by call number or by
// size.
class PlatformHttpCountingAllocator : public PlatformHttpBodyBuffer::Allocator
{
public:
    void* Allocate(uint32_t size) override
    {
        // Counted before the refusal, so m_allocations and m_largest cover refused requests as
        // well.
        ++m_allocations;
        m_largest = std::max(m_largest, size);
        if ((m_failFrom != 0 && m_allocations >= m_failFrom) || size > m_refuseAbove)
            return nullptr;
        return std::malloc(size);
    }
    void Free(void* block) override
    {
        ++m_frees;
        std::free(block);
    }
    uint32_t m_allocations = 0;
    uint32_t m_frees = 0;
    uint32_t m_largest = 0;
    // Number of the first call to refuse, with later ones refused too; 0 turns this off. With 2,
    // the first call can still succeed.
    uint32_t m_failFrom = 0;
    uint32_t m_refuseAbove = UINT32_MAX;
};

TEST(PlatformHttpBodyBufferTest, SmallBodiesStayInsideAndLargeOnesMoveOnce)
{
    PlatformHttpCountingAllocator allocator;
    PlatformHttpBodyBuffer body(allocator);
    std::vector<uint8_t> bytes(1025, 0x5A);
    // 1000 + 24 fills the inner 1024 bytes exactly, so the single byte appended next forces the
    // move to the heap. The third argument is the announced length, 0 when it is unknown.
    ASSERT_TRUE(body.Append(bytes.data(), 1000, 0));
    ASSERT_TRUE(body.Append(bytes.data(), 24, 0));
    EXPECT_FALSE(body.IsOnHeap());
    EXPECT_EQ(body.GetSize(), 1024u);
    ASSERT_TRUE(body.Append(bytes.data(), 1, 0));
    EXPECT_TRUE(body.IsOnHeap());
    EXPECT_EQ(body.GetSize(), 1025u);
    EXPECT_EQ(allocator.m_allocations, 1u);

    // The announced length is taken at once.
    body.Reset();
    ASSERT_TRUE(body.Append(bytes.data(), 1025, 50000));
    EXPECT_EQ(body.GetCapacity(), 50000u);
    EXPECT_EQ(allocator.m_frees, 1u);
}

TEST(PlatformHttpBodyBufferTest, AnnouncedLengthsAreTrustedOnlyUpToTheCap)
{
    PlatformHttpCountingAllocator allocator;
    PlatformHttpBodyBuffer body(allocator);
    std::vector<uint8_t> bytes(2000, 1);
    // Announces 2^40 bytes for a body of 2000. The buffer takes the capped amount, 16 MiB, up
    // front.
    ASSERT_TRUE(body.Append(bytes.data(), 2000, uint64_t(1) << 40));
    EXPECT_EQ(body.GetCapacity(), PlatformHttpBodyBuffer::kMaxPreallocation);
    EXPECT_EQ(allocator.m_largest, 16u * 1024u * 1024u);
}

TEST(PlatformHttpBodyBufferTest, BodiesOfUnknownLengthGrowGeometrically)
{
    PlatformHttpCountingAllocator allocator;
    PlatformHttpBodyBuffer body(allocator);
    std::vector<uint8_t> piece(1500);
    const uint32_t pieces = 2000;  // about 3 MB
    for (uint32_t i = 0; i < pieces; ++i)
    {
        // The pattern shifts with i, so the last byte of the whole body is (1999 + 1499) mod 256 =
        // 170.
        for (size_t b = 0; b < piece.size(); ++b)
            piece[b] = uint8_t(i + b);
        ASSERT_TRUE(body.Append(piece.data(), uint32_t(piece.size()), 0));
    }
    const uint64_t total = uint64_t(pieces) * piece.size();
    ASSERT_EQ(body.GetSize(), total);
    EXPECT_EQ(body.GetData()[total - 1], uint8_t(pieces - 1 + piece.size() - 1));
    // Doubling: fewer than log2(total) blocks, and every byte moved at most
    // about once on average.
    EXPECT_LE(allocator.m_allocations, 22u);
    // Here 2000 pieces of 1500 bytes make 3000000, so at most 6000000 may be moved. Growing by one
    // piece at a time would move 2998500000.
    EXPECT_LE(body.GetBytesMoved(), 2 * total);
}

TEST(PlatformHttpBodyBufferTest, AFailedGrowthKeepsWhatArrived)
{
    PlatformHttpCountingAllocator allocator;
    // The 2000 bytes take the first block; 3000 more need a second, which is refused.
    allocator.m_failFrom = 2;
    PlatformHttpBodyBuffer body(allocator);
    std::vector<uint8_t> bytes(3000, 7);
    ASSERT_TRUE(body.Append(bytes.data(), 2000, 0));
    EXPECT_FALSE(body.Append(bytes.data(), 3000, 0));
    EXPECT_EQ(body.GetSize(), 2000u);
    EXPECT_EQ(body.GetData()[1999], 7);
}

// Mutated replies through the header parser and the body buffer: whatever
// arrives, the parser either completes with sane fields or names an error,
// and the body holds exactly what was handed over.
TEST(PlatformHttpReplyFuzzTest, MutatedRepliesNeverBreakTheParserOrTheBody)
{
    // 4294967296 is 2^32, one more than 32 bits can hold, so a length cut to 32 bits would read as
    // 0.
    const std::vector<std::string> seeds = {
        "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nContent-Type: application/json\r\n\r\n{\"a\":\"bc\"}",
        "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(3000, 'z'),
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope",
        "HTTP/1.0 500 Oops\r\nX-A: 1\r\nX-B: 2\r\nContent-Length: 4294967296\r\n\r\n" + std::string(2000, 'q'),
    };
    PlatformFileMutator mutator(0x7E57F00Du);
    std::mt19937 pieces(42);
    uint32_t completed = 0;
    uint32_t refused = 0;
    for (uint32_t iteration = 0; iteration < 20000; ++iteration)
    {
        const std::string& seed = seeds[iteration % seeds.size()];
        const std::vector<uint8_t> mutated =
            mutator.Mutate(std::vector<uint8_t>(seed.begin(), seed.end()), PlatformFileMutator::kNone);
        const std::string reply(mutated.begin(), mutated.end());
        // With four seeds, the first and third run without raw headers and the second and fourth
        // with them.
        PlatformHttpReplyParser parser((iteration & 1) != 0);
        size_t consumed = 0;
        const PlatformHttpReplyParser::Result result = PlatformHttpReplyFeed(parser, reply, &consumed);
        if (result == PlatformHttpReplyParser::kError)
        {
            ++refused;
            ASSERT_NE(parser.GetError(), nullptr);
            continue;
        }
        // kMore means the reply ended inside its headers; such rounds are in neither count.
        if (result != PlatformHttpReplyParser::kComplete)
            continue;
        ++completed;
        ASSERT_GE(parser.GetStatusCode(), 200);
        ASSERT_LE(parser.GetStatusCode(), 999);
        ASSERT_LE(parser.GetContentType().size(), PlatformHttpReplyParser::kMaxValueLength);
        ASSERT_LE(parser.GetRawHeaders().size(), PlatformHttpReplyParser::kMaxHeaderBlock + 2);

        // Large blocks are recorded but refused, which also tries the
        // out-of-memory path, and keeps the loop quick.
        PlatformHttpCountingAllocator allocator;
        allocator.m_refuseAbove = 64 * 1024;
        PlatformHttpBodyBuffer body(allocator);
        size_t at = consumed;
        while (at < reply.size())
        {
            // Pieces of 1 to 4096 bytes, cut to what is left.
            const size_t count = std::min<size_t>(reply.size() - at, 1 + pieces() % 4096);
            if (!body.Append(reinterpret_cast<const uint8_t*>(reply.data() + at), uint32_t(count),
                             parser.GetContentLength()))
                break;
            at += count;
        }
        // A refused piece does not advance the offset, so this also checks that a failed Append
        // adds nothing.
        ASSERT_EQ(body.GetSize(), at - consumed);
        ASSERT_EQ(0, std::memcmp(body.GetData(), reply.data() + consumed, body.GetSize()));
        ASSERT_LE(allocator.m_largest, std::max<uint64_t>(PlatformHttpBodyBuffer::kMaxPreallocation, 2 * body.GetSize()));
    }
    // The mutations reach both outcomes.
    EXPECT_GT(completed, 1000u);
    EXPECT_GT(refused, 1000u);
}
}  // namespace
