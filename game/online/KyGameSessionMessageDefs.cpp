/*
 * Gives the default and the largest size of a message type, and packs and unpacks the header word.
 * Default sizes come from a table searched row by row, with fixed answers for types it leaves out.
 * The header functions leave the layout to the network layer's helpers and handle only the local
 * delivery bit themselves.
 */
#include "game/online/KyGameSessionMessageDefs.h"

#include <initializer_list>

#include "net/KyLargeTextMessage.h"
#include "net/KyNetLog.h"
#include "net/KyNetSystemMsgs.h"

namespace
{
struct SizeRow
{
    uint32_t size;
    std::initializer_list<uint8_t> types;  // single types
    std::initializer_list<uint8_t> ranges;  // pairs of first and last type
};

// Game types (32-184) whose default size is not 5.
const SizeRow kSizeRows[] = {
    {4, {41}, {}},
    {6, {44, 130, 154}, {127, 128, 159, 160}},
    {7, {153, 179}, {}},
    {8, {53, 93, 143, 148}, {131, 132, 140, 141, 144, 146, 162, 163, 168, 169}},
    {9, {147}, {}},
    {12, {37, 46, 56, 66, 99, 104, 109, 119, 121, 123, 125, 129, 152, 164}, {62, 64, 80, 81, 115, 116, 138, 139}},
    {16, {87, 92, 94, 98, 101, 103, 110, 117, 122}, {54, 55, 82, 83, 105, 107, 136, 137}},
    {20, {50, 59, 69, 85, 172, 176}, {}},
    {24, {84, 88, 97, 102}, {76, 77, 90, 91}},
    {28, {73, 79, 86, 89, 95, 108}, {}},
    {36, {57}, {}},
    {40, {112, 114, 126}, {}},
    {44, {65, 78}, {}},
    {48, {70, 74}, {}},
    {52, {72, 151}, {}},
    {64, {75, 181}, {}},
    {72, {67}, {}},
    {80, {183}, {}},
    {92, {68}, {}},
    {132, {118}, {}},
    {136, {71}, {}},
    {144, {58, 100}, {}},
    {148, {173}, {}},
    {208, {96}, {}},
    {288, {60}, {}},
    {408, {171}, {}},
    {520, {184}, {}},
    {524, {61}, {}},
    {552, {113}, {}},
    {660, {133}, {}},
    {664, {33}, {}},
    {980, {43, 142, 155}, {}},
    {1032, {174}, {}},
    {1080, {36}, {}},
};
}  // namespace

namespace KyGameSessionMessageDefs
{
uint32_t GetMessageSize(uint8_t type)
{
    // Tested before the search, since an unlisted type such as 20 or 200 would otherwise fall
    // through to the game types' 5.
    if (type < 32 || type > 184)
        return kHeaderSize;
    for (const SizeRow& row : kSizeRows)
    {
        for (uint8_t listed : row.types)
            if (listed == type)
                return row.size;
        // Both ends count, so 62, 63 and 64 all match the pair 62, 64 and give 12. A list needs an
        // even count, because the step of two stops only at the exact end.
        for (auto it = row.ranges.begin(); it != row.ranges.end(); it += 2)
            if (type >= it[0] && type <= it[1])
                return row.size;
    }
    return 5;
}

uint32_t GetMaxMessageSize(uint8_t type)
{
    return type == kLargeTextType ? KyLargeTextMessage::kMessageCapacity : kLargestDefaultSize;
}

// The network layer's message header, which game messages share.
void WriteHeader(uint8_t* message, uint8_t type, uint32_t size, bool localDelivery)
{
    // The size stays below bit 23, so the flag can be joined with OR: type 44, size 6 and local
    // delivery give 0x2C800006.
    KyNetBytes::PutU32(message, KyNetSystemMsg::MakeHeader(type, size) | (localDelivery ? kLocalDeliveryBit : 0u));
}

// Reads four bytes unchecked; Dispatch tests the received length before it calls this.
uint32_t ReadSize(const uint8_t* message) { return KyNetSystemMsg::HeaderSize(KyNetBytes::GetU32(message)); }

uint8_t ReadType(const uint8_t* message) { return uint8_t(KyNetSystemMsg::HeaderType(KyNetBytes::GetU32(message))); }

bool HasLocalDelivery(const uint8_t* message) { return (KyNetBytes::GetU32(message) & kLocalDeliveryBit) != 0; }
}  // namespace KyGameSessionMessageDefs
