/*
 * Packs a long text into a single game message and reads it back. Create writes the lengths and
 * the deflated or plain payload behind a 12-byte header; UncompressData checks the lengths before
 * it touches the payload, and GetText wraps it for callers that want a terminated string. Create
 * and GetText both write to one lazily made scratch buffer, which is why both assert the game
 * thread; UncompressData writes only to the caller's buffer and makes no such check.
 */
#include "net/KyLargeTextMessage.h"

#include <cstring>
#include <new>

#include "engine/core/KyAssert.h"
#include "engine/core/KyUtilCompress.h"
#include "net/KyNetLog.h"
#include "net/KyNetSystemMsgs.h"

namespace
{
// Room for a full-size text and its terminator. Compressed output that would
// not fit here falls back to the plain text.
constexpr uint32_t kLargeTextScratchSize = KyLargeTextMessage::kMaxTextSize + 1;
uint8_t* g_largeTextScratch = nullptr;

// A failed allocation leaves the pointer null, so the next call tries again. Meanwhile Create
// sends plain text and GetText answers null.
uint8_t* LargeTextScratch()
{
    if (g_largeTextScratch == nullptr)
        g_largeTextScratch = new (std::nothrow) uint8_t[kLargeTextScratchSize];
    return g_largeTextScratch;
}
}  // namespace

uint8_t* KyLargeTextMessage::Create(uint8_t type, const void* text, uint32_t length)
{
    KY_ASSERT_GAME_THREAD();
    if (length > kMaxTextSize)
    {
        KYNET_LOG(kLogError, "Data too big to send ( %d > %d )", int(length), int(kMaxTextSize));
        return nullptr;
    }
    if (text == nullptr && length != 0)
        return nullptr;
    uint8_t* message = new (std::nothrow) uint8_t[kMessageCapacity];
    if (message == nullptr)
        return nullptr;
    KyNetBytes::PutU32(message + 4, length);

    // Compressing: the compressed form is kept whenever deflating works, even
    // when it is not smaller.
    uint32_t compressed = 0;
    uint8_t* scratch = LargeTextScratch();
    if (scratch != nullptr)
    {
        // Deflate takes the room in capacity and leaves the output size there. The limit is the
        // message's payload room, one byte less than the scratch, so the copy below cannot run
        // past the message.
        uint32_t capacity = kMaxTextSize;
        if (KyUtilCompress::Deflate(text, length, scratch, capacity) && capacity > 0)
        {
            compressed = capacity;
            std::memcpy(message + kHeaderSize, scratch, compressed);
        }
    }
    if (compressed == 0)
    {
        KyLog(kLogError, g_logChannelDefault, __func__, "Failed to compress data, sending uncompressed.");
        if (length > 0)
            std::memcpy(message + kHeaderSize, text, length);
    }
    KyNetBytes::PutU32(message + 8, compressed);
    const uint32_t payload = compressed != 0 ? compressed : length;
    // Written last because its size depends on which payload was kept: 1000 bytes deflated to 300
    // give 312, the same text sent plain gives 1012.
    KyNetBytes::PutU32(message, KyNetSystemMsg::MakeHeader(type, kHeaderSize + payload));
    return message;
}

void KyLargeTextMessage::Destroy(uint8_t* message) { delete[] message; }

bool KyLargeTextMessage::UncompressData(const uint8_t* message, uint32_t messageSize, uint8_t* out,
                                        uint32_t& inOutLength)
{
    const uint32_t room = inOutLength;
    if (room != 0 && out != nullptr)
        out[0] = 0;
    inOutLength = 0;
    if (message == nullptr || out == nullptr || messageSize < kHeaderSize)
        return false;
    const uint32_t textLength = KyNetBytes::GetU32(message + 4);
    const uint32_t compressed = KyNetBytes::GetU32(message + 8);
    // Strictly below room, so a terminator still fits: with the scratch's kMaxTextSize + 1 bytes,
    // a text of exactly kMaxTextSize passes.
    if (textLength >= room || textLength > kMaxTextSize)
        return false;
    // The payload must lie inside what arrived.
    const uint32_t payload = compressed != 0 ? compressed : textLength;
    // messageSize is at least kHeaderSize by now, so the subtraction cannot wrap to a huge value.
    if (payload > messageSize - kHeaderSize)
        return false;
    if (compressed == 0 || textLength == 0)
    {
        // An empty text has nothing to inflate.
        if (compressed == 0)
            std::memcpy(out, message + kHeaderSize, textLength);
        inOutLength = textLength;
        return true;
    }
    // The stored length and the compressed data must agree before anything is inflated, because
    // textLength is what the caller is told.
    if (KyUtilCompress::GetDecompressedSize(message + kHeaderSize, compressed) != textLength)
    {
        KyLog(kLogError, g_logChannelDefault, __func__, "There seems to a be an uncompress size mismatch");
        return false;
    }
    if (!KyUtilCompress::Inflate(message + kHeaderSize, compressed, out, room))
    {
        KyLog(kLogError, g_logChannelDefault, __func__, "Error uncompressing data");
        return false;
    }
    inOutLength = textLength;
    return true;
}

const char* KyLargeTextMessage::GetText(const uint8_t* message, uint32_t messageSize, uint32_t& outLength)
{
    KY_ASSERT_GAME_THREAD();
    outLength = 0;
    uint8_t* scratch = LargeTextScratch();
    if (scratch == nullptr)
        return nullptr;
    uint32_t length = kLargeTextScratchSize;
    if (!UncompressData(message, messageSize, scratch, length))
        return nullptr;
    scratch[length] = 0;
    outLength = length;
    return reinterpret_cast<const char*>(scratch);
}

void KyLargeTextMessage::ReleaseScratch()
{
    delete[] g_largeTextScratch;
    g_largeTextScratch = nullptr;
}
