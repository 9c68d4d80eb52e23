#pragma once

#include <cstdint>

// The four-byte header that begins every game message (one little-endian
// word: size in bits 0-22, local delivery in bit 23, type in bits 24-31) and
// the default total size of each message type.
namespace KyGameSessionMessageDefs
{
constexpr uint32_t kHeaderSize = 4;
constexpr uint32_t kLocalDeliveryBit = 1u << 23;
// The message types the dispatcher hands out: the session manager's own
// (0-31) and the game's (32-184).
constexpr uint32_t kMaxMessageType = 184;

// The default total size of a type, header included: 4 for the session
// manager's own types (0-31), 41 and 185-255; the listed size of a game type;
// 5 for a game type that is not listed.
uint32_t GetMessageSize(uint8_t type);
// The largest default size of any type.
constexpr uint32_t kLargestDefaultSize = 1080;
// The profile (type 41) travels as a large text message, longer than any
// fixed-size type.
constexpr uint8_t kLargeTextType = 41;
// The largest total size a machine accepts of a type: the large text
// message's capacity for the profile, kLargestDefaultSize for all others.
uint32_t GetMaxMessageSize(uint8_t type);

// Writes the header into the first four bytes of a message (the size keeps
// its 23 bits).
void WriteHeader(uint8_t* message, uint8_t type, uint32_t size, bool localDelivery = false);
// The size and type of a message from its header.
uint32_t ReadSize(const uint8_t* message);
uint8_t ReadType(const uint8_t* message);
bool HasLocalDelivery(const uint8_t* message);
}  // namespace KyGameSessionMessageDefs
