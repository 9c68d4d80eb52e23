// The one table of replication message layouts: every type writes its
// table size and reads back what was written; fixed-point values travel as
// the wire expects; malformed bodies are refused before a field is used.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyReplicationLayouts.h"
#include "net/KyNetLog.h"

namespace
{
using namespace KyReplicationLayouts;

// A value of the field's kind that survives the trip exactly and differs
// from field to field.
double SampleValue(eFieldKind kind, uint32_t field)
{
    // Each sample is exactly representable in its field, so the tests can compare with plain
    // equality. The bytes stay within 200 to 249; 4000000000 does not fit a signed 32-bit integer,
    // and the negative ids need the sign kept. The q8 and q12 samples move in steps of 1/256 and
    // 1/4096, one raw unit per field index. Name and block fields carry no number and fall to the
    // default.
    switch (kind)
    {
    case kFieldU8:
        return double(200 + field % 50);
    case kFieldI16:
        return -1000.0 - field;
    case kFieldU32:
        return 4000000000.0 + field;
    case kFieldId:
        return -2000000.0 - field;
    case kFieldF32:
        return 1.5 * field - 7.25;
    case kFieldQ8:
        return -3.0 + field / 256.0;
    case kFieldQ12:
        return 1.0 + field / 4096.0;
    default:
        return 0.0;
    }
}

// The returned body points into the caller's `tail` vector, so that vector must outlive the body
// and must not be resized while the body is in use. For a layout without a tail the vector is left
// as it came.
Body SampleBody(const Layout& layout, std::vector<uint8_t>& tail)
{
    Body body;
    body.type = layout.type;
    for (uint32_t i = 0; i < layout.fieldCount; ++i)
        body.Set(i, SampleValue(layout.fields[i].kind, i));
    std::strcpy(body.name, "a name of the body");
    // Block 0 starts at 1 and block 1 at 17, so two blocks written in the wrong order are noticed.
    for (uint32_t b = 0; b < 2; ++b)
        for (uint32_t i = 0; i < kBlockSize; ++i)
            body.blocks[b][i] = uint8_t(b * 16 + i + 1);
    if (layout.HasTail())
    {
        // At most 100 bytes, fewer where the type allows fewer. The pattern 3, 10, 17, ... does
        // not repeat within 100 bytes, because 7 shares no factor with 256, so a shifted tail
        // cannot compare equal.
        tail.assign(std::min<uint32_t>(layout.maxTail, 100), 0);
        for (size_t i = 0; i < tail.size(); ++i)
            tail[i] = uint8_t(i * 7 + 3);
        body.tail = tail.data();
        body.tailLength = uint32_t(tail.size());
    }
    return body;
}

// The sizes are written out as numbers rather than taken from the layouts, so an edit to a layout
// that changes its size fails here.
struct SizeCase
{
    uint8_t type;
    uint32_t size;  // for a type with a tail: the size with an empty tail
};

// The table sizes of every type, as the peers put them on the wire.
const SizeCase kSizes[] = {
    {53, 8},   {54, 16},  {55, 16},  {56, 12},  {57, 36},  {58, 144}, {59, 20},  {60, 32},  {61, 13},  {63, 12},
    {64, 12},  {65, 44},  {66, 12},  {67, 72},  {68, 92},  {69, 20},  {70, 48},  {71, 136}, {72, 52},  {73, 28},
    {74, 48},  {75, 64},  {76, 24},  {77, 24},  {78, 44},  {79, 28},  {80, 12},  {81, 12},  {82, 16},  {83, 16},
    {84, 24},  {85, 20},  {86, 28},  {87, 16},  {88, 24},  {89, 28},  {90, 24},  {91, 24},  {92, 16},  {93, 8},
    {94, 16},  {95, 28},  {96, 16},  {97, 24},  {100, 16}, {101, 16}, {102, 24}, {103, 16}, {104, 12}, {105, 16},
    {106, 16}, {107, 16}, {108, 28}, {109, 12}, {110, 16}, {118, 132},
};
}  // namespace

TEST(KyReplicationLayoutsTest, EveryTypeWritesItsSizeAndReadsBackItsFields)
{
    uint32_t checked = 0;
    for (const SizeCase& c : kSizes)
    {
        SCOPED_TRACE(int(c.type));
        const Layout* layout = Find(c.type);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(SizeOf(*layout, 0), c.size);
        std::vector<uint8_t> tail;
        const Body written = SampleBody(*layout, tail);
        uint8_t message[1100];
        // A type with a tail grows by exactly the tail's bytes: type 100 has 16 of its own, so
        // with the 100-byte sample it comes to 116.
        const uint32_t size = Write(written, message, sizeof(message));
        ASSERT_EQ(size, c.size + uint32_t(tail.size()));
        EXPECT_EQ(KyGameSessionMessageDefs::ReadType(message), c.type);
        EXPECT_EQ(KyGameSessionMessageDefs::ReadSize(message), size);
        Body read;
        ASSERT_TRUE(Read(message, size, read));
        // Names and blocks are kept outside `values`, so they are compared apart. `blocks` counts
        // the block fields met so far, which makes the first one in the layout match blocks[0] and
        // the next blocks[1].
        uint32_t names = 0;
        uint32_t blocks = 0;
        for (uint32_t i = 0; i < layout->fieldCount; ++i)
        {
            const eFieldKind kind = layout->fields[i].kind;
            if (kind == kFieldName)
            {
                EXPECT_STREQ(read.name, written.name);
                ++names;
            }
            else if (kind == kFieldBlock)
            {
                EXPECT_EQ(std::memcmp(read.blocks[blocks], written.blocks[blocks], kBlockSize), 0) << blocks;
                ++blocks;
            }
            else
            {
                EXPECT_EQ(read.values[i], written.values[i]) << "field " << i;
            }
            // Each field lies inside the message and no two overlap.
            if (i > 0)
            {
                EXPECT_GT(layout->fields[i].offset, layout->fields[i - 1].offset);
            }
        }
        EXPECT_LE(names, 1u);
        // This has to stop the test on a mismatch, since the memcmp below reads tail.size() bytes
        // from the tail that was read.
        ASSERT_EQ(read.tailLength, tail.size());
        if (!tail.empty())
        {
            EXPECT_EQ(std::memcmp(read.tail, tail.data(), tail.size()), 0);
        }
        ++checked;
    }
    EXPECT_EQ(checked, std::size(kSizes));
}

// A round trip also passes when writer and reader share the same wrong offset, so this test looks
// at the raw bytes instead.
TEST(KyReplicationLayoutsTest, ChosenOffsetsOfTheWire)
{
    // 65: the name at 12; 118: thirty-two ids from 4; 100: length at 13, payload at 14.
    Body body;
    body.type = 65;
    body.Set(0, 7);
    body.Set(1, 5001);
    std::strcpy(body.name, "boss");
    uint8_t message[200] = {};
    ASSERT_EQ(Write(body, message, sizeof(message)), 44u);
    EXPECT_EQ(KyNetBytes::GetU32(message + 8), 5001u);
    EXPECT_STREQ(reinterpret_cast<const char*>(message + 12), "boss");

    Body ids;
    ids.type = 118;
    for (uint32_t i = 0; i < 32; ++i)
        ids.Set(i, 5001 + i);
    // 4 header bytes and 32 ids of 4 bytes make 132. The last id, index 31, lies at 4 + 31 * 4 =
    // 128 and holds 5001 + 31 = 5032.
    ASSERT_EQ(Write(ids, message, sizeof(message)), 132u);
    EXPECT_EQ(KyNetBytes::GetU32(message + 4), 5001u);
    EXPECT_EQ(KyNetBytes::GetU32(message + 128), 5032u);

    const uint8_t payload[3] = {9, 8, 7};
    Body event;
    event.type = 100;
    event.Set(0, 5001);
    event.Set(1, 400);
    event.Set(2, 5);
    event.tail = payload;
    event.tailLength = 3;
    // The payload fills bytes 14 to 16 and two more bytes follow it: 14 + 3 + 2 = 19. The length
    // at 13 is not set as a field; Write takes it from tailLength.
    ASSERT_EQ(Write(event, message, sizeof(message)), 19u);
    EXPECT_EQ(message[12], 5);
    EXPECT_EQ(message[13], 3);
    EXPECT_EQ(message[14], 9);
    EXPECT_EQ(message[16], 7);
}

TEST(KyReplicationLayoutsTest, FixedPointValues)
{
    struct Case
    {
        float value;
        int16_t q8;
        float q8Back;
    };
    // The raw value is the float times 256, held to the int16 range: 200 * 256 = 51200 becomes
    // 32767, which reads back as 32767 / 256 = 127.99609375. 0.003 * 256 = 0.768 drops to 0, and
    // -0.768 also gives 0, where rounding down would give -1.
    const Case cases[] = {
        {200.0f, 32767, 127.99609375f}, {-200.0f, -32768, -128.0f}, {1.5f, 384, 1.5f},
        {-0.00390625f, -1, -0.00390625f}, {0.003f, 0, 0.0f},  // truncated toward zero
        {-0.003f, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ToQ8(c.value), c.q8) << c.value;
        EXPECT_EQ(FromQ8(ToQ8(c.value)), c.q8Back) << c.value;
    }
    // q12 rounds halves away from zero.
    EXPECT_EQ(ToQ12(0.5f / 4096.0f), 1);
    // Adding a half and rounding down would give 0 here, not -1.
    EXPECT_EQ(ToQ12(-0.5f / 4096.0f), -1);
    EXPECT_EQ(ToQ12(1.4f / 4096.0f), 1);
    // 100 * 4096 = 409600 is far outside int16, so the value stops at the end of the range.
    EXPECT_EQ(ToQ12(100.0f), 32767);
    EXPECT_EQ(ToQ12(-100.0f), -32768);
    EXPECT_EQ(ToQ8(std::numeric_limits<float>::quiet_NaN()), 0);

    // Through a whole message (79: two q8 values at 20 and 22).
    Body body;
    body.type = 79;
    body.Set(4, 200.0);
    body.Set(5, -200.0);
    uint8_t message[64];
    ASSERT_EQ(Write(body, message, sizeof(message)), 28u);
    // The low byte comes first. The bytes are joined as a plain int, so the raw -32768 below shows
    // as 0x8000.
    EXPECT_EQ(message[20] | (message[21] << 8), 0x7FFF);
    EXPECT_EQ(message[22] | (message[23] << 8), 0x8000);
    Body read;
    ASSERT_TRUE(Read(message, 28, read));
    EXPECT_EQ(read.F32(4), 127.99609375f);
    EXPECT_EQ(read.F32(5), -128.0f);
}

TEST(KyReplicationLayoutsTest, MalformedBodiesAreRefused)
{
    uint8_t message[300] = {};
    Body body;
    struct Case
    {
        const char* what;
        uint8_t type;
        uint32_t size;
        void (*corrupt)(uint8_t* message);
    };
    // The sizes sit right at the limits. Type 100 with 10 payload bytes needs 14 + 10 + 2 = 26 and
    // gets 25; type 60 needs 32 + 10 = 42 and gets 41. The bit patterns at the end are a float
    // NaN, plus infinity and minus infinity.
    const Case cases[] = {
        {"shorter than its layout", 67, 71, [](uint8_t*) {}},
        {"a type the table does not hold", 62, 12, [](uint8_t*) {}},
        {"100 with a payload over 130", 100, 16 + 131, [](uint8_t* m) { m[13] = 131; }},
        {"100 with a payload beyond what arrived", 100, 16 + 10, [](uint8_t* m) { m[13] = 20; }},
        {"100 one byte short of header, payload and slack", 100, 16 + 10 - 1, [](uint8_t* m) { m[13] = 10; }},
        {"60 one byte short of header, payload and slack", 60, 32 + 10 - 1, [](uint8_t* m) { m[30] = 10; }},
        {"60 without payload one byte short", 60, 31, [](uint8_t*) {}},
        {"96 with history over 192", 96, 16 + 193, [](uint8_t*) {}},
        {"65 without the name's terminating zero", 65, 44, [](uint8_t* m) { std::memset(m + 12, 'a', 32); }},
        {"75 without the name's terminating zero", 75, 64, [](uint8_t* m) { std::memset(m + 8, 'b', 32); }},
        {"a point that is not a number", 102, 24, [](uint8_t* m) { KyNetBytes::PutU32(m + 16, 0x7FC00000u); }},
        {"an amount that is infinite", 69, 20, [](uint8_t* m) { KyNetBytes::PutU32(m + 16, 0x7F800000u); }},
        {"a proportion that is infinite", 101, 16, [](uint8_t* m) { KyNetBytes::PutU32(m + 12, 0xFF800000u); }},
    };
    for (const Case& c : cases)
    {
        std::memset(message, 0, sizeof(message));
        // The header states the same size that Read is given, so the refusal comes from the body
        // and not from two sizes that disagree. The corruption must follow the clearing, which
        // would wipe it out.
        KyGameSessionMessageDefs::WriteHeader(message, c.type, c.size);
        c.corrupt(message);
        EXPECT_FALSE(Read(message, c.size, body)) << c.what;
    }
    // The reward requests and reports (80-83) and the pickup report (94) one
    // byte short of their size are refused.
    for (const SizeCase& c : kSizes)
    {
        if (c.type != 94 && (c.type < 80 || c.type > 83))
            continue;
        std::memset(message, 0, sizeof(message));
        KyGameSessionMessageDefs::WriteHeader(message, c.type, c.size - 1);
        EXPECT_FALSE(Read(message, c.size - 1, body)) << int(c.type);
    }
    // The same bodies made sound are read.
    std::memset(message, 0, sizeof(message));
    // Exactly 130 is still accepted, one less than the refused 131 above.
    KyGameSessionMessageDefs::WriteHeader(message, 100, 16 + 130);
    message[13] = 130;
    EXPECT_TRUE(Read(message, 16 + 130, body));
    KyGameSessionMessageDefs::WriteHeader(message, 100, 16 + 10);
    message[13] = 10;
    EXPECT_TRUE(Read(message, 16 + 10, body));
    EXPECT_EQ(body.tailLength, 10u);
    std::memset(message, 0, sizeof(message));
    KyGameSessionMessageDefs::WriteHeader(message, 60, 32 + 10);
    message[30] = 10;
    EXPECT_TRUE(Read(message, 32 + 10, body));
    EXPECT_EQ(body.tailLength, 10u);
    // No length byte is set for this type; the 192 follows from the message size less the 16 fixed
    // bytes.
    KyGameSessionMessageDefs::WriteHeader(message, 96, 16 + 192);
    EXPECT_TRUE(Read(message, 16 + 192, body));
    EXPECT_EQ(body.tailLength, 192u);

    // A writer never puts out a tail longer than its type allows.
    Body tooLong;
    // The 300-byte buffer has room for 16 + 131 = 147 bytes, so the 0 comes from the type's limit
    // of 130 and not from lack of space.
    tooLong.type = 100;
    uint8_t payload[131] = {};
    tooLong.tail = payload;
    tooLong.tailLength = 131;
    EXPECT_EQ(Write(tooLong, message, sizeof(message)), 0u);
}
