/*
 * Builds the menu session messages in caller-supplied byte arrays and takes headers and names back
 * out of received ones. Each Build function zeroes its whole array, writes the header, then places
 * names and single bytes at fixed offsets, so whatever it does not set goes out as zero. Integers
 * are split and joined by shifts, which keeps the layout independent of the machine's byte order
 * and alignment. Nothing is kept between calls.
 */
#include "engine/ui/KyMenuMessages.h"

#include <cstring>

#include "engine/core/KyStringUtils.h"

namespace
{
// Indexed by message type, so the order counts: entries 4 to 9 repeat the size constants of the
// header and must change together with them.
constexpr uint32_t kMenuSessionMessageSizes[10] = {8, 8, 12, 5, 80, 144, 196, 68, 68, 132};
constexpr uint32_t kMenuHeaderSizeMask = 0x007FFFFFu;
}  // namespace

uint32_t KyMenuMessages::GetSessionMessageSize(uint32_t type)
{
    return type < 10 ? kMenuSessionMessageSizes[type] : 0;
}

void KyMenuMessages::WriteU32(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 16);
    at[3] = uint8_t(value >> 24);
}

uint32_t KyMenuMessages::ReadU32(const uint8_t* at)
{
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

void KyMenuMessages::WriteHeader(uint8_t* message, uint8_t type, uint32_t totalSize)
{
    // Masking keeps an oversized length out of bit 23 and the type byte; type 4 with size 80 gives
    // 0x04000050, stored as the bytes 50 00 00 04.
    WriteU32(message, (uint32_t(type) << 24) | (totalSize & kMenuHeaderSizeMask));
}

bool KyMenuMessages::ReadHeader(const uint8_t* message, uint32_t size, uint8_t& type, uint32_t& totalSize)
{
    if (message == nullptr || size < kHeaderSize)
        return false;
    const uint32_t header = ReadU32(message);
    type = uint8_t(header >> 24);
    // This is the length the message claims, not yet compared with size.
    totalSize = header & kMenuHeaderSizeMask;
    return true;
}

void KyMenuMessages::WriteName(uint8_t* field, const char* name)
{
    std::memset(field, 0, kNameSize);
    KyStringUtils::CopyTruncate(reinterpret_cast<char*>(field), kNameSize, name != nullptr ? name : "");
}

void KyMenuMessages::ReadName(const uint8_t* field, char (&out)[kNameSize])
{
    std::memcpy(out, field, kNameSize);
    // A field filled to all 64 bytes loses its last character here.
    out[kNameSize - 1] = '\0';
}

void KyMenuMessages::BuildRelayedInput(uint8_t (&out)[kRelayedInputSize], const char* menu, uint8_t kind,
                                       uint8_t argument)
{
    std::memset(out, 0, sizeof(out));
    WriteHeader(out, kTypeRelayedInput, kRelayedInputSize);
    WriteName(out + kHeaderSize, menu);
    out[kHeaderSize + kRelayedKindOffset] = kind;
    out[kHeaderSize + kRelayedArgumentOffset] = argument;
}

void KyMenuMessages::BuildItemInteraction(uint8_t (&out)[kItemInteractionSize], const char* view, const char* item,
                                          const uint32_t* data, uint8_t kind, uint8_t argument)
{
    std::memset(out, 0, sizeof(out));
    WriteHeader(out, kTypeItemInteraction, kItemInteractionSize);
    uint8_t* body = out + kHeaderSize;
    WriteName(body, view);
    WriteName(body + kInteractionItemOffset, item);
    // Null data leaves both words at the zeros from the memset.
    if (data != nullptr)
    {
        WriteU32(body + kInteractionDataOffset, data[0]);
        WriteU32(body + kInteractionDataOffset + 4, data[1]);
    }
    body[kInteractionKindOffset] = kind;
    body[kInteractionArgumentOffset] = argument;
}

void KyMenuMessages::BuildInputEnabled(uint8_t (&out)[kInputEnabledSize], bool enabled, const char* menu)
{
    std::memset(out, 0, sizeof(out));
    WriteHeader(out, enabled ? kTypeInputEnabled : kTypeInputDisabled, kInputEnabledSize);
    WriteName(out + kHeaderSize, menu);
}

void KyMenuMessages::BuildItemFocus(uint8_t (&out)[kItemFocusSize], const char* menu, const char* item)
{
    std::memset(out, 0, sizeof(out));
    WriteHeader(out, kTypeItemFocus, kItemFocusSize);
    WriteName(out + kHeaderSize, menu);
    WriteName(out + kHeaderSize + kNameSize, item);
}
