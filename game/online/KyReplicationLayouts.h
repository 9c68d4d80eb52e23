#pragma once

#include <cstdint>

// The byte layouts of the replication's game messages (types 53-118), one
// table that the senders write with and the receivers read with. A body is
// the list of a type's fields in table order; each field has an offset and a
// kind. Offsets count from the start of the message, header included, and
// every value is little-endian. Fractions travel as 16-bit fixed point: q8
// (x 256, truncated) and q12 (x 4096, to the nearest, halves away from zero),
// both clamped to -32768..32767.
namespace KyReplicationLayouts
{
enum eFieldKind : uint8_t
{
    kFieldU8,
    kFieldI16,
    kFieldU32,
    kFieldId,  // a network id (i32)
    kFieldF32,
    kFieldQ8,
    kFieldQ12,
    kFieldName,   // 32 bytes, zero-terminated
    kFieldBlock,  // 16 bytes copied as they are
};

// How a received message is taken: at once, queued for the playback frame,
// or checked on arrival first by its own handler.
enum eReceiveClass : uint8_t
{
    kReceiveImmediate,
    kReceiveQueued,
    kReceiveSpecial,
};

struct Field
{
    uint8_t offset;
    eFieldKind kind;
};

struct Layout
{
    uint8_t type = 0;
    uint16_t size = 0;         // the whole message; for a type with a tail, its head
    eReceiveClass receive = kReceiveImmediate;
    uint8_t frameOffset = 0;   // where the frame that orders playback sits (0: none)
    bool hostOnly = false;     // only the host sends it
    uint8_t fieldCount = 0;
    const Field* fields = nullptr;
    // A tail of bytes after the head: where it starts, where its length byte
    // sits (0: the length is the size minus the head and the slack), its
    // largest length, and the bytes the size counts beyond head and tail.
    uint8_t tailOffset = 0;
    uint8_t lengthOffset = 0;
    uint16_t maxTail = 0;
    uint8_t slack = 0;

    bool HasTail() const { return maxTail != 0; }
};

constexpr uint32_t kMaxFields = 64;
constexpr uint32_t kNameSize = 32;
constexpr uint32_t kBlockSize = 16;
constexpr uint32_t kMaxTail = 511;

// One message's values in table order. Integers and floats are held exactly
// (every 32-bit integer and every float fits a double); names and blocks
// have their own storage, in the order their fields come.
struct Body
{
    uint8_t type = 0;
    double values[kMaxFields] = {};
    char name[kNameSize] = {};
    uint8_t blocks[2][kBlockSize] = {};
    const uint8_t* tail = nullptr;  // points into the read message, or the sender's bytes
    uint32_t tailLength = 0;

    int32_t Id(uint32_t field) const { return int32_t(int64_t(values[field])); }
    uint32_t U32(uint32_t field) const { return uint32_t(int64_t(values[field])); }
    float F32(uint32_t field) const { return float(values[field]); }
    void Set(uint32_t field, double value) { values[field] = value; }
};

// The layout of a type, or null for a type the replication does not own.
const Layout* Find(uint8_t type);
// The whole size of a message of the layout with a tail of the given length.
uint32_t SizeOf(const Layout& layout, uint32_t tailLength);

// Writes the body of its type into out (the header included); answers the
// size written, 0 when the type is unknown, a tail too long or out too small.
// Non-finite floats are written as 0.
uint32_t Write(const Body& body, uint8_t* out, uint32_t capacity);
// Reads a received message of `size` bytes (the size its header names, which
// the session manager has checked against what arrived). False, with the
// body unusable, when the type is unknown, the message shorter than its
// layout, its tail longer than allowed or than what arrived, a name without
// its terminating zero, or a float not finite.
bool Read(const uint8_t* message, uint32_t size, Body& body);

int16_t ToQ8(float value);
float FromQ8(int16_t value);
int16_t ToQ12(float value);
float FromQ12(int16_t value);
// The float x scale to the nearest integer (halves away from zero), clamped
// to 16 bits; non-finite values give 0.
int16_t ToFixedRounded(float value, float scale);
}  // namespace KyReplicationLayouts
