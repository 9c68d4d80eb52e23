/*
 * Packs and unpacks memory blocks with zlib in three forms: a zlib stream behind a small header
 * holding the unpacked size, a bare zlib stream, and a zip archive with exactly one file. The work
 * runs through a stream wrapper that takes its own copy of the shared allocator pair under a lock
 * and ends its zlib state on destruction. Each operation hands zlib the whole input and output in
 * one call, so the output space must suffice from the start. Unpacking compares sizes and offsets
 * with the buffer before the bytes they describe are read, and reports what it refuses to the log.
 */
#include "engine/core/KyUtilCompress.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "engine/core/KyLog.h"
#include "engine/core/KyUtilTime.h"

// zlib is initialised through its usual macros, which pass the library's own
// version text. zlib only compares the first character of that text (the major
// version), so this is the same check as passing an older "1.x" text.

namespace
{
// Passed as it is, this selects a zlib stream with its own header and Adler-32 checksum; negated,
// it selects raw deflate data, the form a zip entry holds. Packing and unpacking of one format
// must use the same sign.
constexpr int kWindowBits = 15;
constexpr int kMemLevel = 8;

constexpr uint32_t kZipLocalSignature = 0x04034B50;
constexpr uint32_t kZipCentralSignature = 0x02014B50;
constexpr uint32_t kZipEndSignature = 0x06054B50;
// The three sizes cover the fixed part of each record; names, extra fields and comments come on
// top.
constexpr uint32_t kZipLocalHeaderSize = 30;
constexpr uint32_t kZipCentralHeaderSize = 46;
constexpr uint32_t kZipEndRecordSize = 22;
constexpr uint16_t kZipVersion = 20;
constexpr uint16_t kZipMethodStored = 0;
constexpr uint16_t kZipMethodDeflate = 8;
constexpr uint16_t kZipFlagEncrypted = 0x0001;
constexpr uint16_t kZipFlagDataDescriptor = 0x0008;
constexpr uint32_t kZipAttributeArchive = 0x20;

// The pair counts only when both pointers are set. With either one null a stream keeps zlib's own
// allocator, so memory is never taken from one allocator and returned to another.
struct AllocatorPair
{
    KyUtilCompress::AllocFunction alloc = nullptr;
    KyUtilCompress::FreeFunction free = nullptr;
};

std::mutex& AllocatorLock()
{
    // A static inside the function is built at first use, so the lock and the pair below work even
    // when called from another file's static initialisation.
    static std::mutex lock;
    return lock;
}

AllocatorPair& Allocator()
{
    static AllocatorPair pair;
    return pair;
}

// zlib calls this with the opaque pointer set in the stream's constructor. Both factors are
// widened before the multiplication so that the product is formed in size_t.
voidpf ZAlloc(voidpf opaque, uInt items, uInt size)
{
    const AllocatorPair* pair = static_cast<const AllocatorPair*>(opaque);
    return pair->alloc(static_cast<size_t>(items) * static_cast<size_t>(size));
}

void ZFree(voidpf opaque, voidpf pointer)
{
    const AllocatorPair* pair = static_cast<const AllocatorPair*>(opaque);
    pair->free(pointer);
}

// A z_stream that uses the allocator current at its construction and ends
// itself on destruction.
class ZStream
{
public:
    ZStream()
    {
        // Zeroed zalloc, zfree and opaque tell zlib to use its default allocator, and they must be
        // set before the init call reads them.
        std::memset(&m_stream, 0, sizeof(m_stream));
        {
            std::lock_guard<std::mutex> guard(AllocatorLock());
            // The copy keeps alloc and free matched for the stream's whole life: a SetAllocator
            // call in between changes later streams, while this one still frees with the function
            // that belongs to its memory.
            m_allocator = Allocator();
        }
        if (m_allocator.alloc != nullptr && m_allocator.free != nullptr)
        {
            m_stream.zalloc = ZAlloc;
            m_stream.zfree = ZFree;
            m_stream.opaque = &m_allocator;
        }
    }
    ~ZStream()
    {
        // The mode is set after a successful init, so a stream whose init failed, or that was
        // never initialised, is not passed to an end function.
        if (m_mode == kDeflating)
            deflateEnd(&m_stream);
        else if (m_mode == kInflating)
            inflateEnd(&m_stream);
    }
    // A copy would have an opaque pointer into the other object's m_allocator, and both
    // destructors would end the same zlib state.
    ZStream(const ZStream&) = delete;
    ZStream& operator=(const ZStream&) = delete;

    bool InitDeflate(int windowBits)
    {
        if (deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, kMemLevel,
                         Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        m_mode = kDeflating;
        return true;
    }
    bool InitInflate(int windowBits)
    {
        if (inflateInit2(&m_stream, windowBits) != Z_OK)
            return false;
        m_mode = kInflating;
        return true;
    }
    void SetInput(const void* data, uint32_t size)
    {
        // The cast serves zlib's declaration of next_in; zlib reads the input and does not write
        // to it. The data must stay in place until the deflate or inflate call is done.
        m_stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
        m_stream.avail_in = size;
    }
    void SetOutput(void* out, uint32_t capacity)
    {
        m_stream.next_out = static_cast<Bytef*>(out);
        m_stream.avail_out = capacity;
    }
    z_stream* Get() { return &m_stream; }

private:
    enum Mode
    {
        kIdle,
        kDeflating,
        kInflating
    };
    z_stream m_stream;
    AllocatorPair m_allocator;
    Mode m_mode = kIdle;
};

// How one inflate call over a whole stream ended.
enum class InflateResult
{
    kEnded,       // the stream ended; the written count says how much came out
    kOutputFull,  // the output space filled before the stream ended
    kTruncated,   // the input ran out before the stream ended
    kCorrupt,     // zlib found invalid data or a bad checksum
    kNoMemory,
};

// Inflates a whole stream in one call and sorts zlib's return codes into the results above. The
// written count is set on failure too, once zlib has run, so a caller can tell how much of the
// output was filled. A failed init of whatever kind is reported as kNoMemory.
InflateResult InflateStream(int windowBits, const void* data, uint32_t size, void* out, uint32_t capacity,
                            uint32_t& written)
{
    written = 0;
    ZStream stream;
    if (!stream.InitInflate(windowBits))
        return InflateResult::kNoMemory;
    stream.SetInput(data, size);
    stream.SetOutput(out, capacity);
    // With Z_FINISH zlib goes on until the stream ends or one side runs out. Running out gives
    // Z_BUF_ERROR or Z_OK for both sides alike, hence the look at the remaining counts further
    // down.
    const int rc = inflate(stream.Get(), Z_FINISH);
    written = static_cast<uint32_t>(stream.Get()->total_out);
    if (rc == Z_STREAM_END)
        return InflateResult::kEnded;
    if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR)
        return InflateResult::kCorrupt;
    if (rc == Z_MEM_ERROR)
        return InflateResult::kNoMemory;
    // Output space used up while input is left: the stream is longer than claimed.
    const bool outputFull = stream.Get()->avail_out == 0 && stream.Get()->avail_in != 0;
    // When input and output are both used up without an end, the answer is kTruncated, since more
    // input would have been needed to reach the end.
    return outputFull ? InflateResult::kOutputFull : InflateResult::kTruncated;
}

uint32_t Percent(uint32_t compressed, uint32_t input)
{
    // The product needs 64 bits: 50,000,000 * 100 already exceeds the 32-bit range. Data that grew
    // gives more than 100, and empty input gives 0 instead of a division by zero.
    return input == 0 ? 0 : static_cast<uint32_t>(uint64_t(compressed) * 100u / input);
}

// Reads byte by byte, low byte first, so neither the alignment of p nor the processor's byte order
// matters. ReadU32 works the same way: the bytes 50 4B 03 04 read as 0x04034B50, the local header
// signature.
uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Stores the low 16 bits and returns the address after them, so that calls can be chained through
// one moving pointer. The caller provides the room.
uint8_t* WriteU16(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    return p + 2;
}

uint8_t* WriteU32(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
    return p + 4;
}

uint8_t* WriteBytes(uint8_t* p, const void* data, size_t size)
{
    std::memcpy(p, data, size);
    return p + size;
}

// The fields that the local header and the central directory header share,
// from the method to the extra field length.
struct ZipEntry
{
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t size = 0;
    uint16_t nameLength = 0;
};

// Writes 22 bytes. In the local header they follow 8 bytes and complete its 30; in the central
// header they follow 10 bytes and leave 14 of its 46 for the caller.
uint8_t* WriteEntryFields(uint8_t* p, const ZipEntry& entry)
{
    p = WriteU16(p, kZipMethodDeflate);
    p = WriteU16(p, entry.dosTime);
    p = WriteU16(p, entry.dosDate);
    p = WriteU32(p, entry.crc);
    p = WriteU32(p, entry.compressedSize);
    p = WriteU32(p, entry.size);
    p = WriteU16(p, entry.nameLength);
    return WriteU16(p, 0);  // extra field length
}

// The header's size after checking length and version; false after logging.
bool ReadHeader(const void* buffer, uint32_t bufferSize, const char* function, uint32_t& outSize)
{
    // Zero is the answer for every failure below, which GetDecompressedSize relies on.
    outSize = 0;
    if (buffer == nullptr || bufferSize < KyUtilCompress::kHeaderSize)
    {
        KyLog(kLogError, g_logChannelDefault, function, "Compressed buffer too short (%u bytes, the header needs %u)",
              buffer == nullptr ? 0u : bufferSize, KyUtilCompress::kHeaderSize);
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    if (bytes[0] != KyUtilCompress::kHeaderVersion)
    {
        KyLog(kLogError, g_logChannelDefault, function, "Invalid version number in compressed header");
        return false;
    }
    // The version is in byte 0 and the unpacked size in bytes 4 to 7; the bytes between are not
    // looked at. The limit is applied here, before a caller sizes a buffer by the value.
    const uint32_t size = ReadU32(bytes + 4);
    if (size > KyUtilCompress::kMaxDecompressedSize)
    {
        KyLog(kLogError, g_logChannelDefault, function, "Compressed buffer claims %u bytes (max is %u)", size,
              KyUtilCompress::kMaxDecompressedSize);
        return false;
    }
    outSize = size;
    return true;
}

// Returns false in all cases so that a check can log and leave in one statement.
bool ZipFail(const char* reason)
{
    KyLog(kLogError, g_logChannelDefault, "KyUtilCompress::DecompressZipFormat", "Invalid zip archive: %s", reason);
    return false;
}

// The position of the end record: the last signature whose comment runs
// exactly to the end of the archive.
bool FindZipEndRecord(const uint8_t* bytes, uint32_t size, uint32_t& outPosition)
{
    // The caller must have made sure that size is at least kZipEndRecordSize, or this subtraction
    // wraps. The search goes back at most 0xFFFF bytes from here because the comment length is a
    // 16-bit field.
    const uint32_t last = size - kZipEndRecordSize;
    const uint32_t first = last > 0xFFFFu ? last - 0xFFFFu : 0;
    // The comparison comes before the decrement, so the loop visits last down to first inclusive
    // and also ends when first is 0. For 100 bytes last is 78 and the positions 78 to 0 are tried.
    for (uint32_t pos = last + 1; pos-- > first;)
    {
        // The comment must fill the rest exactly, which rejects a signature that merely occurs
        // inside a comment: with last at 78, a record at 70 has to state a comment of 8 bytes.
        if (ReadU32(bytes + pos) == kZipEndSignature && ReadU16(bytes + pos + 20) == last - pos)
        {
            outPosition = pos;
            return true;
        }
    }
    return false;
}
}

namespace KyUtilCompress
{

void SetAllocator(AllocFunction alloc, FreeFunction free)
{
    // Both pointers change under one lock, so a stream being constructed sees the old pair or the
    // new one, not a mixture. Streams that exist already keep their copy.
    std::lock_guard<std::mutex> guard(AllocatorLock());
    Allocator().alloc = alloc;
    Allocator().free = free;
}

bool Deflate(const void* data, uint32_t size, void* out, uint32_t& inOutCapacity)
{
    const uint32_t capacity = inOutCapacity;
    // Set to 0 first, so every failing return reports no output; on success it becomes the header
    // plus the compressed bytes.
    inOutCapacity = 0;
    if (out == nullptr || capacity < kHeaderSize || (data == nullptr && size != 0))
        return false;

    ZStream stream;
    if (!stream.InitDeflate(kWindowBits))
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(out);
    stream.SetInput(data, size);
    stream.SetOutput(bytes + kHeaderSize, capacity - kHeaderSize);
    // There is no second call with more room: anything but Z_STREAM_END, such as a full output
    // buffer, is a failure. The buffer may then hold part of a stream, but its header has not been
    // written.
    if (deflate(stream.Get(), Z_FINISH) != Z_STREAM_END)
        return false;
    const uint32_t compressed = static_cast<uint32_t>(stream.Get()->total_out);

    std::memset(bytes, 0, kHeaderSize);
    bytes[0] = kHeaderVersion;
    WriteU32(bytes + 4, size);
    inOutCapacity = kHeaderSize + compressed;
    KyLog(kLogDebug, g_logChannelDefault, "KyUtilCompress::Deflate", "Compressed: %db / %db (%d%%%%)",
          static_cast<int>(compressed), static_cast<int>(size), static_cast<int>(Percent(compressed, size)));
    return true;
}

uint32_t GetDecompressedSize(const void* buffer, uint32_t bufferSize)
{
    uint32_t size = 0;
    // The result can be ignored because the size stays 0 on failure. A caller therefore can't tell
    // a refused buffer from one whose header claims 0 bytes, and Inflate refuses both.
    ReadHeader(buffer, bufferSize, "KyUtilCompress::GetDecompressedSize", size);
    return size;
}

bool Inflate(const void* buffer, uint32_t bufferSize, void* out, uint32_t outCapacity)
{
    static const char* const kFunction = "KyUtilCompress::Inflate";
    uint32_t size = 0;
    if (!ReadHeader(buffer, bufferSize, kFunction, size))
        return false;
    if (size == 0)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Compressed buffer claims 0 bytes");
        return false;
    }
    if (out == nullptr || size > outCapacity)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Output buffer too small (%u bytes, the data needs %u)",
              out == nullptr ? 0u : outCapacity, size);
        return false;
    }

    uint32_t written = 0;
    const uint8_t* stream = static_cast<const uint8_t*>(buffer) + kHeaderSize;
    // The limit passed is the size from the header, not outCapacity. With a claim of 100 bytes and
    // room for 4096, zlib may write 100; a longer stream ends as kOutputFull, and one that ends
    // after 80 bytes fails the comparison below.
    switch (InflateStream(kWindowBits, stream, bufferSize - kHeaderSize, out, size, written))
    {
    case InflateResult::kEnded:
        if (written == size)
            return true;
        KyLog(kLogError, g_logChannelDefault, kFunction, "Compressed data inflates to %u bytes, the header claims %u",
              written, size);
        return false;
    case InflateResult::kOutputFull:
        KyLog(kLogError, g_logChannelDefault, kFunction,
              "Compressed data does not end within the %u bytes the header claims", size);
        return false;
    case InflateResult::kTruncated:
        KyLog(kLogError, g_logChannelDefault, kFunction, "Compressed data is truncated");
        return false;
    case InflateResult::kCorrupt:
        KyLog(kLogError, g_logChannelDefault, kFunction, "Compressed data is corrupt");
        return false;
    case InflateResult::kNoMemory:
        // The one case that leaves the switch; it goes on to the log line after it.
        break;
    }
    KyLog(kLogError, g_logChannelDefault, kFunction, "Out of memory while inflating");
    return false;
}

// Takes a zlib stream without this module's header, so the caller has to know the size and the
// stream may end anywhere within outCapacity. On false the output can be partly filled, with
// *outWritten telling how far.
bool InflateData(const void* data, uint32_t size, void* out, uint32_t outCapacity, uint32_t* outWritten)
{
    uint32_t written = 0;
    bool ended = false;
    if (data != nullptr && out != nullptr)
        ended = InflateStream(kWindowBits, data, size, out, outCapacity, written) == InflateResult::kEnded;
    if (outWritten != nullptr)
        *outWritten = written;
    return ended;
}

void MakeDosDateTime(time_t time, uint16_t& outDosTime, uint16_t& outDosDate)
{
    int32_t year = 1980, month = 0, day = 1, hour = 0, minute = 0, second = 0;
    KyUtilTime::SplitPosixTime(time, year, month, day, hour, minute, second);
    const int32_t dosYear = std::clamp(year - 1980, 0, 127);
    // Packs the hour into the top 5 bits, the minute into 6 and the second, halved, into 5.
    // 13:45:30 gives 13 * 2048 + 45 * 32 + 15 = 28079; an odd second loses its last unit.
    outDosTime = static_cast<uint16_t>(hour * 2048 + minute * 32 + second / 2);
    // The month counts from 0 here and from 1 in the result: 15 March 2024 gives 44 * 512 + 3 * 32
    // + 15 = 22639. The year has 7 bits, hence the clamp to 1980 to 2107.
    outDosDate = static_cast<uint16_t>(dosYear * 512 + (month + 1) * 32 + day);
}

bool CompressNewBufferZipFormat(const void* data, uint32_t size, const char* fileName, uint8_t*& outNewBuffer,
                                uint32_t& outArchiveSize)
{
    static const char* const kFunction = "KyUtilCompress::CompressNewBufferZipFormat";
    outNewBuffer = nullptr;
    outArchiveSize = 0;
    const size_t nameLength = fileName != nullptr ? std::strlen(fileName) : 0;
    // The name length is stored in a 16-bit field, which sets the upper limit.
    if (nameLength == 0 || nameLength > 0xFFFFu)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Invalid filename");
        return false;
    }
    if (data == nullptr && size != 0)
        return false;
    const uint32_t n = static_cast<uint32_t>(nameLength);

    ZStream stream;
    if (!stream.InitDeflate(-kWindowBits))
        return false;
    // Room for data that does not compress, as zlib bounds it.
    const uint64_t space = std::max<uint64_t>(uint64_t(size) + 13u, deflateBound(stream.Get(), size));
    // The name counts twice because the local and the central header each hold it: a name of 5
    // bytes needs space + 108. The sum is 64-bit, and the limit below keeps the later casts to 32
    // bits and the offsets in the archive exact.
    const uint64_t bufferSize = kZipLocalHeaderSize + n + space + kZipCentralHeaderSize + n + kZipEndRecordSize;
    if (bufferSize > 0xFFFFFFFFu)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Data too large to pack (%u bytes)", size);
        return false;
    }
    // On success this array goes to the caller, who releases it with delete[].
    uint8_t* buffer = new (std::nothrow) uint8_t[bufferSize];
    if (buffer == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Out of memory packing %u bytes", size);
        return false;
    }
    std::memset(buffer, 0xFF, bufferSize);

    stream.SetInput(data, size);
    // The data is compressed straight into its final place, leaving a gap for the local header and
    // the name. That header holds the CRC and the compressed size, so the gap is filled once
    // deflate is done.
    stream.SetOutput(buffer + kZipLocalHeaderSize + n, static_cast<uint32_t>(space));
    if (deflate(stream.Get(), Z_FINISH) != Z_STREAM_END)
    {
        delete[] buffer;
        return false;
    }
    const uint32_t c = static_cast<uint32_t>(stream.Get()->total_out);
    KyLog(kLogDebug, g_logChannelDefault, "KyUtilCompress::DeflateCustom", "Compressed: %db / %db (%d%%%%)",
          static_cast<int>(c), static_cast<int>(size), static_cast<int>(Percent(c, size)));

    ZipEntry entry;
    // The CRC covers the uncompressed bytes. For null data, allowed with size 0, zlib returns 0,
    // which is also the CRC of empty input.
    entry.crc = static_cast<uint32_t>(crc32(0, static_cast<const Bytef*>(data), size));
    entry.compressedSize = c;
    entry.size = size;
    entry.nameLength = static_cast<uint16_t>(n);
    MakeDosDateTime(std::time(nullptr), entry.dosTime, entry.dosDate);

    uint8_t* p = buffer;
    p = WriteU32(p, kZipLocalSignature);
    p = WriteU16(p, kZipVersion);
    p = WriteU16(p, 0);  // flags
    p = WriteEntryFields(p, entry);
    p = WriteBytes(p, fileName, n);
    p += c;  // the deflate data is already in place

    // With a name of 5 bytes and 100 compressed bytes the central directory starts at 135, its one
    // header takes 51 and the end record 22, so the archive has 208 bytes.
    const uint32_t centralOffset = kZipLocalHeaderSize + n + c;
    p = WriteU32(p, kZipCentralSignature);
    p = WriteU16(p, kZipVersion);  // made by
    p = WriteU16(p, kZipVersion);  // needed
    p = WriteU16(p, 0);            // flags
    p = WriteEntryFields(p, entry);
    p = WriteU16(p, 0);  // comment length
    p = WriteU16(p, 0);  // disk number start
    p = WriteU16(p, 0);  // internal attributes
    p = WriteU32(p, kZipAttributeArchive);
    p = WriteU32(p, 0);  // offset of the local header
    p = WriteBytes(p, fileName, n);

    p = WriteU32(p, kZipEndSignature);
    p = WriteU16(p, 0);  // this disk
    p = WriteU16(p, 0);  // disk with the central directory
    p = WriteU16(p, 1);  // entries on this disk
    p = WriteU16(p, 1);  // entries in total
    p = WriteU32(p, kZipCentralHeaderSize + n);
    p = WriteU32(p, centralOffset);
    p = WriteU16(p, 0);  // comment length

    outNewBuffer = buffer;
    // The end of the last record, not bufferSize, gives the archive's size; the spare room
    // reserved for data that does not compress lies behind it.
    outArchiveSize = static_cast<uint32_t>(p - buffer);
    return true;
}

// Works from the end record to the central header, then to the local header and the data. The
// outputs are emptied first and filled after the last check, so a failure leaves no buffer to
// release. On success the caller owns the new array and frees it with delete[].
bool DecompressZipFormat(const void* archive, uint32_t archiveSize, KyStringFixed<64>& outFileName,
                         uint8_t*& outNewBuffer, uint32_t& outSize)
{
    outFileName.Clear();
    outNewBuffer = nullptr;
    outSize = 0;
    // The fixed parts alone take 98 bytes, and FindZipEndRecord needs this minimum for its
    // subtraction.
    if (archive == nullptr || archiveSize < kZipLocalHeaderSize + kZipCentralHeaderSize + kZipEndRecordSize)
        return ZipFail("too short");
    const uint8_t* bytes = static_cast<const uint8_t*>(archive);

    uint32_t end = 0;
    if (!FindZipEndRecord(bytes, archiveSize, end))
        return ZipFail("no end of central directory record");
    if (ReadU16(bytes + end + 4) != 0 || ReadU16(bytes + end + 6) != 0)
        return ZipFail("archive spans several disks");
    if (ReadU16(bytes + end + 8) != 1 || ReadU16(bytes + end + 10) != 1)
        return ZipFail("archive does not hold exactly one file");
    const uint32_t centralSize = ReadU32(bytes + end + 12);
    const uint32_t centralOffset = ReadU32(bytes + end + 16);
    // The sum is 64-bit so that it cannot wrap: offset 0xFFFFFFF0 plus 46 would be 30 in 32 bits
    // and pass. The minimum size lets the fixed fields of the header be read below.
    if (centralSize < kZipCentralHeaderSize || uint64_t(centralOffset) + centralSize > end)
        return ZipFail("central directory out of bounds");

    const uint8_t* central = bytes + centralOffset;
    if (ReadU32(central) != kZipCentralSignature)
        return ZipFail("bad central directory signature");
    const uint16_t flags = ReadU16(central + 8);
    const uint16_t method = ReadU16(central + 10);
    const uint32_t crc = ReadU32(central + 16);
    const uint32_t compressedSize = ReadU32(central + 20);
    const uint32_t size = ReadU32(central + 24);
    const uint16_t nameLength = ReadU16(central + 28);
    const uint32_t headerLength = kZipCentralHeaderSize + nameLength + ReadU16(central + 30) + ReadU16(central + 32);
    const uint32_t localOffset = ReadU32(central + 42);
    const uint8_t* name = central + kZipCentralHeaderSize;
    // This has to come before the name is compared, because the name lies beyond the 46 bytes
    // checked so far.
    if (headerLength > centralSize)
        return ZipFail("central directory header out of bounds");
    if ((flags & kZipFlagEncrypted) != 0)
        return ZipFail("file is encrypted");
    if (method != kZipMethodDeflate && method != kZipMethodStored)
        return ZipFail("unsupported compression method");
    // A stored file is copied by its size while the bounds check uses compressedSize, so the two
    // must be equal.
    if (method == kZipMethodStored && compressedSize != size)
        return ZipFail("stored file sizes differ");
    if (size > kMaxDecompressedSize)
        return ZipFail("file too large");

    if (uint64_t(localOffset) + kZipLocalHeaderSize > centralOffset)
        return ZipFail("local header out of bounds");
    const uint8_t* local = bytes + localOffset;
    if (ReadU32(local) != kZipLocalSignature)
        return ZipFail("bad local header signature");
    const uint16_t localFlags = ReadU16(local + 6);
    const uint16_t localNameLength = ReadU16(local + 26);
    // The local header's own name and extra lengths locate the data, as its extra field may differ
    // in length from the central one.
    const uint64_t dataOffset = uint64_t(localOffset) + kZipLocalHeaderSize + localNameLength + ReadU16(local + 28);
    // This also shows that the local name ends before the central directory, so it must precede
    // the memcmp below.
    if (dataOffset + compressedSize > centralOffset)
        return ZipFail("file data out of bounds");
    if (ReadU16(local + 8) != method || localNameLength != nameLength ||
        std::memcmp(local + kZipLocalHeaderSize, name, nameLength) != 0)
        return ZipFail("local and central headers disagree");
    // Without a data descriptor the local header carries the same figures.
    if ((localFlags & kZipFlagDataDescriptor) == 0 &&
        (ReadU32(local + 14) != crc || ReadU32(local + 18) != compressedSize || ReadU32(local + 22) != size))
        return ZipFail("local and central headers disagree");

    // An empty file still yields a non-null buffer for the caller to release.
    uint8_t* buffer = new (std::nothrow) uint8_t[size != 0 ? size : 1];
    if (buffer == nullptr)
        return ZipFail("out of memory");
    const uint8_t* data = bytes + dataOffset;
    if (method == kZipMethodStored)
    {
        std::memcpy(buffer, data, size);
    }
    else
    {
        uint32_t written = 0;
        // The output limit is the stated size, so a longer stream cannot end, and the comparison
        // with written catches a shorter one.
        if (InflateStream(-kWindowBits, data, compressedSize, buffer, size, written) != InflateResult::kEnded ||
            written != size)
        {
            delete[] buffer;
            return ZipFail("compressed data is corrupt or does not match its size");
        }
    }
    // Raw deflate data and stored data carry no checksum of their own, so this comparison is what
    // detects altered contents of the right length.
    if (static_cast<uint32_t>(crc32(0, buffer, size)) != crc)
    {
        delete[] buffer;
        return ZipFail("CRC mismatch");
    }

    // The name in the archive has no terminator, so its length is passed along.
    outFileName.AssignChars(reinterpret_cast<const char*>(name), nameLength);
    outNewBuffer = buffer;
    outSize = size;
    return true;
}

}
