/*
 * Checks both formats of KyUtilCompress: a zlib stream behind a 16-byte header, and a zip archive
 * holding one file. Inputs come from TextBytes and NoiseBytes, are packed through Compress or Zip,
 * and are read or patched with the little-endian helpers U16, U32, PutU16 and PutU32. The damage
 * tests copy a good buffer, change a few bytes and look for the logged reason in KyHeapTestLog.
 * Where stored bytes must be judged independently, zlib is called directly. SetAllocator changes
 * state for the whole process, so its test resets it.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyUtilCompress.h"
#include "tests/engine/core/KyHeapTestLog.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// Repeats one phrase, so larger sizes compress well. The modulus leaves out the literal's
// terminator, and no zero byte gets into the data.
Bytes TextBytes(size_t size)
{
    static const char kWords[] = "metrics frame=1234 fps=60.0 entities=812 layer=layerdefault ";
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(kWords[i % (sizeof(kWords) - 1)]);
    return bytes;
}

// Data that hardly compresses, for the cases where the output must not shrink. The seed is given
// by the caller, so a failing test sees the same bytes again.
Bytes NoiseBytes(size_t size, uint32_t seed)
{
    KyRandNumGenerator<KyRandomSeed> generator;
    generator.SetSeed(seed);
    Bytes bytes(size);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(generator.NextUInt32() >> 24);
    return bytes;
}

uint16_t U16(const Bytes& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t U32(const Bytes& b, size_t at)
{
    // The casts come before the shifts: a byte of 0x80 or more moved up by 24 as an int would
    // reach the sign bit.
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

void PutU32(Bytes& b, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutU16(Bytes& b, size_t at, uint16_t value)
{
    b[at] = static_cast<uint8_t>(value);
    b[at + 1] = static_cast<uint8_t>(value >> 8);
}

// A compressed buffer of the data, trimmed to its length.
Bytes Compress(const Bytes& data)
{
    // The spare 256 bytes hold the 16-byte header and what zlib adds to data that does not shrink,
    // so small inputs fit as well.
    Bytes buffer(data.size() + 256);
    // Goes in as the capacity and comes back as the length written.
    uint32_t size = static_cast<uint32_t>(buffer.size());
    EXPECT_TRUE(KyUtilCompress::Deflate(data.data(), static_cast<uint32_t>(data.size()), buffer.data(), size));
    buffer.resize(size);
    return buffer;
}

// Looks for a part of a line, so a test can name just the words that tell one error from another.
bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Archive of the data, trimmed to its length.
Bytes Zip(const Bytes& data, const char* name)
{
    // CompressNewBufferZipFormat allocates the archive and hands it over. The bytes are copied
    // into a vector and the array is released with delete[] here.
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    EXPECT_TRUE(KyUtilCompress::CompressNewBufferZipFormat(data.data(), static_cast<uint32_t>(data.size()), name,
                                                           buffer, size));
    Bytes archive(buffer, buffer + size);
    delete[] buffer;
    return archive;
}

// The name and data are filled in only when ok is true.
struct Unzipped
{
    bool ok = false;
    std::string name;
    Bytes data;
};

Unzipped Unzip(const Bytes& archive)
{
    Unzipped result;
    KyStringFixed<64> name;
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    result.ok = KyUtilCompress::DecompressZipFormat(archive.data(), static_cast<uint32_t>(archive.size()), name,
                                                    buffer, size);
    if (result.ok)
    {
        result.name = name.CStr();
        result.data.assign(buffer, buffer + size);
    }
    // A buffer comes back exactly when the call succeeds. This holds for an empty file too, so a
    // caller cannot take a null buffer for an empty result. After a failure delete[] gets null,
    // which does nothing.
    EXPECT_EQ(result.ok, buffer != nullptr);
    delete[] buffer;
    return result;
}
}

TEST(KyUtilCompressTest, DeflateWritesTheVersionedHeader)
{
    const Bytes text = {'h', 'e', 'l', 'l', 'o', 'w', 'o', 'r', 'l', 'd'};
    // The fill makes it visible whether Deflate writes behind the size it reports; the last check
    // reads the first byte after it.
    Bytes buffer(100, 0xCC);
    uint32_t size = 100;
    ASSERT_TRUE(KyUtilCompress::Deflate(text.data(), 10, buffer.data(), size));
    const Bytes header(buffer.begin(), buffer.begin() + 16);
    // The version 1 is at byte 0 and the original length 10 at byte 4, both little-endian. The
    // other eight bytes are zero.
    EXPECT_EQ(header, (Bytes{1, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // The rest is one zlib stream of exactly size - 16 bytes.
    Bytes out(10);
    uLongf outSize = 10;
    uLong streamSize = size - 16;
    // uncompress2 sets streamSize to the bytes it consumed, so the next check shows that nothing
    // follows the stream.
    ASSERT_EQ(uncompress2(out.data(), &outSize, buffer.data() + 16, &streamSize), Z_OK);
    EXPECT_EQ(streamSize, size - 16u);
    EXPECT_EQ(out, text);
    EXPECT_EQ(buffer[size], 0xCC);
}

TEST(KyUtilCompressTest, RoundTrip)
{
    for (const Bytes& data : {TextBytes(1), TextBytes(5000), NoiseBytes(3000, 1)})
    {
        const Bytes buffer = Compress(data);
        const uint32_t bufferSize = static_cast<uint32_t>(buffer.size());
        // The header tells the size before anything is inflated, which is how a caller knows how
        // large the output must be.
        ASSERT_EQ(KyUtilCompress::GetDecompressedSize(buffer.data(), bufferSize), data.size());
        Bytes out(data.size());
        ASSERT_TRUE(KyUtilCompress::Inflate(buffer.data(), bufferSize, out.data(), static_cast<uint32_t>(out.size())));
        EXPECT_EQ(out, data);
    }
}

TEST(KyUtilCompressTest, DeflateFailsWhenTheOutputDoesNotFit)
{
    const Bytes noise = NoiseBytes(2000, 2);
    struct Case
    {
        const char* name;
        uint32_t capacity;
    };
    const Case cases[] = {{"smaller than the data", 1500}, {"header only", 16}, {"below the header", 8}, {"none", 0}};
    for (const Case& c : cases)
    {
        // The extra byte keeps data() a real pointer when the capacity is 0, so that case is
        // refused for its size and not for a null output.
        Bytes buffer(c.capacity + 1);
        uint32_t size = c.capacity;
        EXPECT_FALSE(KyUtilCompress::Deflate(noise.data(), 2000, buffer.data(), size)) << c.name;
        // The size is reset on failure, so the old capacity cannot be taken for a written length.
        EXPECT_EQ(size, 0u) << c.name;
    }
    uint32_t size = 100;
    EXPECT_FALSE(KyUtilCompress::Deflate(noise.data(), 10, nullptr, size));
    EXPECT_EQ(size, 0u);
}

TEST(KyUtilCompressTest, HeaderChecks)
{
    Bytes buffer = Compress(TextBytes(300));
    const uint32_t size = static_cast<uint32_t>(buffer.size());
    struct Case
    {
        const char* name;
        void (*change)(Bytes&);
        uint32_t size;
        const char* message;
    };
    // The version is at byte 0 and the claimed length at byte 4. The third case leaves the bytes
    // intact and passes 15 as the size, one less than the header. The claims are one above the cap
    // and the largest 32-bit value; both must be refused before a caller allocates that much.
    const Case cases[] = {
        {"version 2", [](Bytes& b) { b[0] = 2; }, size, "Invalid version number in compressed header"},
        {"version 0", [](Bytes& b) { b[0] = 0; }, size, "Invalid version number in compressed header"},
        {"shorter than the header", [](Bytes&) {}, 15, "too short"},
        {"claims beyond the cap", [](Bytes& b) { PutU32(b, 4, KyUtilCompress::kMaxDecompressedSize + 1); }, size,
         "claims"},
        {"claims 4 GiB", [](Bytes& b) { PutU32(b, 4, 0xFFFFFFFFu); }, size, "claims"},
    };
    for (const Case& c : cases)
    {
        Bytes changed = buffer;
        c.change(changed);
        // Created anew for each case, so that a message from an earlier one cannot satisfy the
        // check.
        KyHeapTestLog log;
        EXPECT_EQ(KyUtilCompress::GetDecompressedSize(changed.data(), c.size), 0u) << c.name;
        EXPECT_TRUE(Contains(log.Messages(), c.message)) << c.name;
        Bytes out(300);
        // Inflate must make the same checks itself, as it can be called without asking for the
        // size first.
        EXPECT_FALSE(KyUtilCompress::Inflate(changed.data(), c.size, out.data(), 300)) << c.name;
    }
    KyHeapTestLog log;
    EXPECT_EQ(KyUtilCompress::GetDecompressedSize(nullptr, 100), 0u);
    EXPECT_EQ(KyUtilCompress::GetDecompressedSize(buffer.data(), size), 300u);
}

// Compressed buffers arrive from other machines: whatever they hold, Inflate
// refuses them with a logged error or gives back exactly the original data.
TEST(KyUtilCompressTest, InflateRefusesDamagedBuffers)
{
    const Bytes data = TextBytes(700);
    const Bytes buffer = Compress(data);
    const uint32_t size = static_cast<uint32_t>(buffer.size());
    struct Case
    {
        const char* name;
        void (*change)(Bytes&);
        uint32_t cut;  // bytes dropped from the end
        uint32_t outCapacity;
        const char* message;
    };
    // Each change is built to reach one particular check. A claim of 699 leaves the 700-byte
    // stream unfinished when the output is full. The claim of 701 comes with an output of 701, or
    // the capacity check would refuse it first. Cutting 5 bytes removes the four-byte checksum and
    // one byte of data. Flipping a bit in the last byte damages the checksum alone, and byte 16 is
    // the first of the zlib stream.
    const Case cases[] = {
        {"claims fewer bytes", [](Bytes& b) { PutU32(b, 4, 699); }, 0, 700, "does not end within"},
        {"claims more bytes", [](Bytes& b) { PutU32(b, 4, 701); }, 0, 701, "inflates to 700 bytes, the header claims 701"},
        {"claims 0 bytes", [](Bytes& b) { PutU32(b, 4, 0); }, 0, 700, "claims 0 bytes"},
        {"output too small", [](Bytes&) {}, 0, 699, "Output buffer too small"},
        {"stream cut short", [](Bytes&) {}, 5, 700, "truncated"},
        {"only the header", [](Bytes&) {}, size - 16, 700, "truncated"},
        {"checksum damaged", [](Bytes& b) { b[b.size() - 1] ^= 0x40; }, 0, 700, "corrupt"},
        {"zlib header damaged", [](Bytes& b) { b[16] = 0x00; }, 0, 700, "corrupt"},
    };
    for (const Case& c : cases)
    {
        Bytes changed = buffer;
        c.change(changed);
        // Eight guard bytes follow the capacity that Inflate is told about. They must still be
        // 0xAB afterwards, even though the call fails.
        Bytes out(c.outCapacity + 8, 0xAB);
        KyHeapTestLog log;
        EXPECT_FALSE(KyUtilCompress::Inflate(changed.data(), size - c.cut, out.data(), c.outCapacity)) << c.name;
        EXPECT_TRUE(Contains(log.Messages(), c.message)) << c.name;
        for (size_t i = c.outCapacity; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xAB) << c.name << ": wrote past the output";
    }
}

TEST(KyUtilCompressTest, InflateSurvivesEveryTruncationAndByteFlip)
{
    const Bytes data = TextBytes(400);
    const Bytes buffer = Compress(data);
    KyHeapTestLog log;
    // The last round cuts everything, so a size of 0 is covered as well.
    for (size_t cut = 1; cut <= buffer.size(); ++cut)
    {
        // A copy of exactly the remaining length, so that AddressSanitizer sees any over-read.
        std::unique_ptr<uint8_t[]> shortCopy(new uint8_t[buffer.size() - cut + 1]);
        std::memcpy(shortCopy.get(), buffer.data(), buffer.size() - cut);
        Bytes out(data.size());
        ASSERT_FALSE(KyUtilCompress::Inflate(shortCopy.get(), static_cast<uint32_t>(buffer.size() - cut), out.data(),
                                             static_cast<uint32_t>(out.size())))
            << "cut " << cut;
    }
    for (size_t at = 0; at < buffer.size(); ++at)
    {
        Bytes changed = buffer;
        // XOR with a value other than zero always changes the byte.
        changed[at] ^= 0x5A;
        // Much larger than the 400 bytes of data, so a flip that raises the claimed length a
        // little is not refused merely for lack of space.
        Bytes out(4096);
        if (KyUtilCompress::Inflate(changed.data(), static_cast<uint32_t>(changed.size()), out.data(), 4096))
        {
            out.resize(data.size());
            ASSERT_EQ(out, data) << "byte " << at << " changed, yet the data inflated differently";
        }
    }
}

TEST(KyUtilCompressTest, InflateDataReadsPlainStreams)
{
    const Bytes data = TextBytes(1000);
    // compressBound is the worst case for this length; compress2 then reports the real one, and
    // the stream is trimmed to it because InflateData gets the exact size.
    Bytes stream(compressBound(1000));
    uLongf streamSize = stream.size();
    ASSERT_EQ(compress2(stream.data(), &streamSize, data.data(), 1000, 9), Z_OK);
    stream.resize(streamSize);
    const uint32_t size = static_cast<uint32_t>(stream.size());

    Bytes out(1000);
    uint32_t written = 0;
    EXPECT_TRUE(KyUtilCompress::InflateData(stream.data(), size, out.data(), 1000, &written));
    EXPECT_EQ(written, 1000u);
    EXPECT_EQ(out, data);

    // A larger output space is fine; the written count tells the length.
    Bytes larger(2000);
    EXPECT_TRUE(KyUtilCompress::InflateData(stream.data(), size, larger.data(), 2000, &written));
    EXPECT_EQ(written, 1000u);

    // One byte too little output and, next, one byte too little input: a stream counts as read
    // only when it is complete. The written count is an optional argument and is left out here.
    EXPECT_FALSE(KyUtilCompress::InflateData(stream.data(), size, out.data(), 999));
    EXPECT_FALSE(KyUtilCompress::InflateData(stream.data(), size - 1, out.data(), 1000));
    EXPECT_FALSE(KyUtilCompress::InflateData(stream.data(), 0, out.data(), 1000));
    EXPECT_FALSE(KyUtilCompress::InflateData(nullptr, size, out.data(), 1000));
    EXPECT_FALSE(KyUtilCompress::InflateData(stream.data(), size, nullptr, 1000));
    Bytes corrupt = stream;
    // A flip in the middle either breaks the deflate codes or yields other bytes, which the
    // stream's checksum then exposes.
    corrupt[size / 2] ^= 0xFF;
    EXPECT_FALSE(KyUtilCompress::InflateData(corrupt.data(), size, out.data(), 1000));
}

namespace
{
// The registered functions take no context argument, so the counts have to live outside them.
std::atomic<int> s_allocations{0};
std::atomic<int> s_releases{0};

void* CountingAlloc(size_t bytes)
{
    ++s_allocations;
    return std::malloc(bytes);
}

void CountingFree(void* pointer)
{
    ++s_releases;
    std::free(pointer);
}
}

TEST(KyUtilCompressTest, WorkBuffersComeFromTheRegisteredAllocator)
{
    // The counters keep their values between runs in one process, for example when gtest repeats
    // the tests.
    s_allocations = 0;
    s_releases = 0;
    KyUtilCompress::SetAllocator(CountingAlloc, CountingFree);
    const Bytes data = TextBytes(2000);
    const Bytes buffer = Compress(data);
    Bytes out(2000);
    EXPECT_TRUE(KyUtilCompress::Inflate(buffer.data(), static_cast<uint32_t>(buffer.size()), out.data(), 2000));
    const Bytes archive = Zip(data, "a.txt");
    EXPECT_TRUE(Unzip(archive).ok);
    // Null for both goes back to the default allocation, as the unchanged count at the end shows.
    // The checks before this line are EXPECT, not ASSERT: an early return would leave the counting
    // functions registered for later tests.
    KyUtilCompress::SetAllocator(nullptr, nullptr);

    EXPECT_GT(s_allocations.load(), 0);
    // Nothing that was allocated may be left over. The finished archive and the unzipped file are
    // released with delete[] in the helpers, so they must not come from these functions.
    EXPECT_EQ(s_allocations.load(), s_releases.load());
    const int before = s_allocations.load();
    Compress(data);
    EXPECT_EQ(s_allocations.load(), before);
}

TEST(KyUtilCompressTest, ZipLayout)
{
    const Bytes data = TextBytes(3000);
    const char* name = "metrics_2016.txt";
    const uint32_t n = 16;
    const time_t before = std::time(nullptr);
    const Bytes archive = Zip(data, name);
    const time_t after = std::time(nullptr);
    // The fixed parts are 30 bytes of local header, 46 of central header and 22 of end record,
    // together 98, and the name is stored twice. The check comes first because the next line
    // subtracts unsigned numbers. What remains is the length of the compressed data.
    ASSERT_GT(archive.size(), 98u + 2 * n);
    const uint32_t c = static_cast<uint32_t>(archive.size()) - 98 - 2 * n;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, data.data(), 3000));

    // Local file header.
    EXPECT_EQ(U32(archive, 0), 0x04034B50u);
    // Version 20 stands for 2.0 of the zip format, which deflate needs. Flags of 0 mean no
    // encryption and no sizes moved behind the data, and method 8 is deflate.
    EXPECT_EQ(U16(archive, 4), 20);
    EXPECT_EQ(U16(archive, 6), 0);
    EXPECT_EQ(U16(archive, 8), 8);
    const uint16_t dosTime = U16(archive, 10);
    const uint16_t dosDate = U16(archive, 12);
    uint16_t timeBefore = 0, dateBefore = 0, timeAfter = 0, dateAfter = 0;
    KyUtilCompress::MakeDosDateTime(before, timeBefore, dateBefore);
    KyUtilCompress::MakeDosDateTime(after, timeAfter, dateAfter);
    // The clock may move on while the archive is built, so the stamp may match the time before or
    // after. Time and date are compared as a pair, since mixing them would accept a wrong stamp
    // around midnight.
    EXPECT_TRUE((dosTime == timeBefore && dosDate == dateBefore) || (dosTime == timeAfter && dosDate == dateAfter));
    EXPECT_EQ(U32(archive, 14), crc);
    EXPECT_EQ(U32(archive, 18), c);
    EXPECT_EQ(U32(archive, 22), 3000u);
    EXPECT_EQ(U16(archive, 26), n);
    EXPECT_EQ(U16(archive, 28), 0);
    EXPECT_EQ(std::string(archive.begin() + 30, archive.begin() + 30 + n), name);

    // Raw deflate data of exactly c bytes.
    z_stream stream = {};
    // Negative window bits select raw deflate without zlib's header and checksum, which is what
    // zip stores.
    ASSERT_EQ(inflateInit2(&stream, -15), Z_OK);
    Bytes out(3000);
    // next_in may be declared without const in zlib, although inflate does not write to it.
    stream.next_in = const_cast<Bytef*>(archive.data() + 30 + n);
    stream.avail_in = c;
    stream.next_out = out.data();
    stream.avail_out = 3000;
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    // With the stream ended and no input left, the data takes up exactly c bytes.
    EXPECT_EQ(stream.avail_in, 0u);
    inflateEnd(&stream);
    EXPECT_EQ(out, data);

    // Central directory header.
    const size_t cd = 30 + n + c;
    EXPECT_EQ(U32(archive, cd), 0x02014B50u);
    EXPECT_EQ(U16(archive, cd + 4), 20);
    EXPECT_EQ(U16(archive, cd + 6), 20);
    EXPECT_EQ(U16(archive, cd + 8), 0);
    EXPECT_EQ(U16(archive, cd + 10), 8);
    EXPECT_EQ(U16(archive, cd + 12), dosTime);
    EXPECT_EQ(U16(archive, cd + 14), dosDate);
    EXPECT_EQ(U32(archive, cd + 16), crc);
    EXPECT_EQ(U32(archive, cd + 20), c);
    EXPECT_EQ(U32(archive, cd + 24), 3000u);
    EXPECT_EQ(U16(archive, cd + 28), n);
    // The lengths of the extra field and the comment, the disk number and the internal attributes.
    for (size_t field : {30, 32, 34, 36})
        EXPECT_EQ(U16(archive, cd + field), 0) << field;
    // 0x20 is the MS-DOS archive attribute. The offset of the local header checked next is 0
    // because the only file starts the archive.
    EXPECT_EQ(U32(archive, cd + 38), 0x20u);
    EXPECT_EQ(U32(archive, cd + 42), 0u);
    EXPECT_EQ(std::string(archive.begin() + cd + 46, archive.begin() + cd + 46 + n), name);

    // End of central directory record.
    const size_t end = 76 + 2 * n + c;
    ASSERT_EQ(end + 22, archive.size());
    EXPECT_EQ(U32(archive, end), 0x06054B50u);
    EXPECT_EQ(U16(archive, end + 4), 0);
    EXPECT_EQ(U16(archive, end + 6), 0);
    // The entries on this disk and the entries in total; then follow the size of the directory and
    // its offset.
    EXPECT_EQ(U16(archive, end + 8), 1);
    EXPECT_EQ(U16(archive, end + 10), 1);
    EXPECT_EQ(U32(archive, end + 12), 46 + n);
    EXPECT_EQ(U32(archive, end + 16), 30 + n + c);
    EXPECT_EQ(U16(archive, end + 20), 0);

    const Unzipped unzipped = Unzip(archive);
    ASSERT_TRUE(unzipped.ok);
    EXPECT_EQ(unzipped.name, name);
    EXPECT_EQ(unzipped.data, data);
}

TEST(KyUtilCompressTest, ZipPacksEmptyAndIncompressibleData)
{
    // An empty file, a single byte, and noise that deflate cannot shrink, so the archive buffer
    // must allow for growth.
    for (const Bytes& data : {Bytes(), NoiseBytes(1, 3), NoiseBytes(200000, 4)})
    {
        const Bytes archive = Zip(data, "x.bin");
        const Unzipped unzipped = Unzip(archive);
        ASSERT_TRUE(unzipped.ok) << data.size();
        EXPECT_EQ(unzipped.data, data);
    }
}

TEST(KyUtilCompressTest, ZipRefusesAnEmptyFileName)
{
    const Bytes data = TextBytes(10);
    // The cast gives both list elements the same type, without which the list could not be
    // deduced.
    for (const char* name : {"", static_cast<const char*>(nullptr)})
    {
        KyHeapTestLog log;
        // The outputs start with leftovers, so the checks show that a refusal clears them. A
        // caller that releases the buffer with delete[] would otherwise hit an address that was
        // not allocated.
        uint8_t stale = 0;
        uint8_t* buffer = &stale;
        uint32_t size = 5;
        EXPECT_FALSE(KyUtilCompress::CompressNewBufferZipFormat(data.data(), 10, name, buffer, size));
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_TRUE(Contains(log.Messages(), "KyUtilCompress::CompressNewBufferZipFormat|Invalid filename"));
    }
}

TEST(KyUtilCompressTest, DosDateTime)
{
    // Builds a time from local calendar parts, so the expected values hold in whatever zone the
    // test runs. struct tm counts years from 1900 and months from 0, and -1 leaves it to mktime
    // whether daylight saving applies.
    auto localTime = [](int year, int month, int day, int hour, int minute, int second) {
        struct tm parts = {};
        parts.tm_year = year - 1900;
        parts.tm_mon = month - 1;
        parts.tm_mday = day;
        parts.tm_hour = hour;
        parts.tm_min = minute;
        parts.tm_sec = second;
        parts.tm_isdst = -1;
        return mktime(&parts);
    };
    struct Case
    {
        time_t time;
        uint16_t dosTime;
        uint16_t dosDate;
    };
    // The time is hour * 2048 + minute * 32 + second / 2, so 9 seconds are stored as 4 and 59 as
    // 29. The date is (year - 1980) * 512 + month * 32 + day: 2016 gives 36. The year has seven
    // bits, which ends the range at 2107 with 127.
    const Case cases[] = {
        {localTime(2016, 5, 3, 14, 7, 9), 14 * 2048 + 7 * 32 + 4, 36 * 512 + 5 * 32 + 3},
        {localTime(1980, 1, 1, 0, 0, 0), 0, 1 * 32 + 1},
        {localTime(2107, 12, 31, 23, 59, 59), 23 * 2048 + 59 * 32 + 29, 127 * 512 + 12 * 32 + 31},
        // Out of range years are held at the ends; month and day stay.
        {localTime(1975, 6, 15, 12, 0, 0), 12 * 2048, 0 * 512 + 6 * 32 + 15},
        {localTime(2150, 2, 10, 1, 2, 3), 1 * 2048 + 2 * 32 + 1, 127 * 512 + 2 * 32 + 10},
    };
    for (const Case& c : cases)
    {
        uint16_t dosTime = 0, dosDate = 0;
        KyUtilCompress::MakeDosDateTime(c.time, dosTime, dosDate);
        EXPECT_EQ(dosTime, c.dosTime) << c.time;
        EXPECT_EQ(dosDate, c.dosDate) << c.time;
    }
}

// Archives are read back from disk or the network: damaged ones are refused
// with a logged reason, never read past their end.
TEST(KyUtilCompressTest, UnzipRefusesDamagedArchives)
{
    const Bytes data = TextBytes(2000);
    const Bytes archive = Zip(data, "m.txt");
    const uint32_t n = 5;
    // Same sums as in the layout test, with n for the five letters of "m.txt": c is the compressed
    // length, cd the directory and end the end record.
    const size_t c = archive.size() - 98 - 2 * n;
    const size_t cd = 30 + n + c;
    const size_t end = cd + 46 + n;
    struct Case
    {
        const char* name;
        // std::function and not a plain pointer, because the lambdas capture the offsets above.
        std::function<void(Bytes&)> change;
        const char* reason;
    };
    // The cases go from the end record through the directory to the local header and the data. An
    // offset of 0xFFFFFFF0 plus the 51 directory bytes wraps to 35 in 32 bits, so a bounds check
    // on a wrapped sum would accept it. Where a value is stored twice, changing one copy must be
    // refused as a disagreement; the later size and CRC cases change both copies so that the
    // comparison with the inflated data is reached.
    const Case cases[] = {
        {"no end record", [&](Bytes& b) { b[end] = 0; }, "no end of central directory record"},
        {"two entries", [&](Bytes& b) { PutU16(b, end + 10, 2); }, "exactly one file"},
        {"no entries", [&](Bytes& b) { PutU16(b, end + 8, 0); }, "exactly one file"},
        {"second disk", [&](Bytes& b) { PutU16(b, end + 4, 1); }, "several disks"},
        {"directory past the end", [&](Bytes& b) { PutU32(b, end + 16, 0xFFFFFFF0u); }, "central directory out of bounds"},
        {"directory too small", [&](Bytes& b) { PutU32(b, end + 12, 10); }, "central directory out of bounds"},
        {"bad central signature", [&](Bytes& b) { b[cd] ^= 1; }, "bad central directory signature"},
        {"name runs past the directory", [&](Bytes& b) { PutU16(b, cd + 28, 0xFFFF); },
         "central directory header out of bounds"},
        {"encrypted", [&](Bytes& b) { PutU16(b, cd + 8, 1); }, "encrypted"},
        {"unknown method", [&](Bytes& b) { PutU16(b, cd + 10, 12); }, "unsupported compression method"},
        {"file too large", [&](Bytes& b) { PutU32(b, cd + 24, 0xFFFFFFFFu); }, "file too large"},
        {"local header past the directory", [&](Bytes& b) { PutU32(b, cd + 42, static_cast<uint32_t>(cd)); },
         "local header out of bounds"},
        {"bad local signature", [&](Bytes& b) { b[0] ^= 1; }, "bad local header signature"},
        {"data past the directory", [&](Bytes& b) { PutU32(b, cd + 20, static_cast<uint32_t>(c + 1)); },
         "file data out of bounds"},
        {"local extra field past the directory", [&](Bytes& b) { PutU16(b, 28, 0xFFFF); }, "file data out of bounds"},
        {"names differ", [&](Bytes& b) { b[30] = 'M'; }, "disagree"},
        {"sizes differ", [&](Bytes& b) { PutU32(b, cd + 24, 1999); }, "disagree"},
        {"size claims fewer bytes", [&](Bytes& b) { PutU32(b, cd + 24, 1999); PutU32(b, 22, 1999); },
         "does not match its size"},
        {"size claims more bytes", [&](Bytes& b) { PutU32(b, cd + 24, 2001); PutU32(b, 22, 2001); },
         "does not match its size"},
        {"crc differs", [&](Bytes& b) { b[cd + 16] ^= 1; b[14] ^= 1; }, "CRC mismatch"},
        {"data damaged", [&](Bytes& b) { b[30 + n + c / 2] ^= 0xFF; }, "Invalid zip archive"},
    };
    for (const Case& cs : cases)
    {
        Bytes changed = archive;
        cs.change(changed);
        KyHeapTestLog log;
        EXPECT_FALSE(Unzip(changed).ok) << cs.name;
        EXPECT_TRUE(Contains(log.Messages(), cs.reason)) << cs.name;
    }
    KyHeapTestLog log;
    EXPECT_FALSE(Unzip(Bytes()).ok);
    // One byte less than the 98 that the three fixed records need.
    EXPECT_FALSE(Unzip(Bytes(97, 0)).ok);
}

TEST(KyUtilCompressTest, UnzipSurvivesEveryTruncationAndByteFlip)
{
    const Bytes data = TextBytes(300);
    const Bytes archive = Zip(data, "t.txt");
    KyHeapTestLog log;
    for (size_t cut = 1; cut <= archive.size(); ++cut)
    {
        // The copy holds only the remaining bytes, down to none at all in the last round.
        const Bytes shortCopy(archive.begin(), archive.end() - cut);
        ASSERT_FALSE(Unzip(shortCopy).ok) << "cut " << cut;
    }
    for (size_t at = 0; at < archive.size(); ++at)
    {
        Bytes changed = archive;
        changed[at] ^= 0xA5;
        const Unzipped unzipped = Unzip(changed);
        // Only the times and the file attributes may change without harm.
        if (unzipped.ok)
        {
            ASSERT_EQ(unzipped.data, data) << "byte " << at;
        }
    }
}

TEST(KyUtilCompressTest, UnzipReadsStoredFilesAndComments)
{
    // A stored (method 0) file, as other packers write small files, followed by
    // an archive comment.
    const Bytes data = TextBytes(50);
    Bytes archive = Zip(data, "s.txt");
    const uint32_t n = 5;
    const size_t c = archive.size() - 98 - 2 * n;
    // Assembled from the local header with its name, the plain data and the old directory with the
    // end record. The CRC and the original length can stay, as both describe the data before
    // compression.
    Bytes stored(archive.begin(), archive.begin() + 30 + n);
    stored.insert(stored.end(), data.begin(), data.end());
    Bytes central(archive.begin() + 30 + n + c, archive.end());
    stored.insert(stored.end(), central.begin(), central.end());
    // The directory has moved: 30 + 5 + 50 = 85. The method and compressed length are patched in
    // both headers below, and the end record gets the new offset.
    const uint32_t cd = 30 + n + 50;
    PutU16(stored, 8, 0);
    PutU32(stored, 18, 50);
    PutU16(stored, cd + 10, 0);
    PutU32(stored, cd + 20, 50);
    PutU32(stored, cd + 46 + n + 16, cd);
    const char comment[] = "packed";
    // The comment length is the last field of the end record, so it must be set while that record
    // still ends the buffer. With the comment behind it, the record is no longer 22 bytes from the
    // end and the reader has to search for it.
    PutU16(stored, stored.size() - 2, 6);
    stored.insert(stored.end(), comment, comment + 6);

    const Unzipped unzipped = Unzip(stored);
    ASSERT_TRUE(unzipped.ok);
    EXPECT_EQ(unzipped.name, "s.txt");
    EXPECT_EQ(unzipped.data, data);
}
