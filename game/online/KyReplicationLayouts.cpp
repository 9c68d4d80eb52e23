// The one table of the replication's message layouts and the reader and
// writer that both sides use. Received bodies are outside input: a message is
// read only when it holds its whole layout, its tail fits the bytes the
// header names, its names are terminated and its floats are finite.
#include "game/online/KyReplicationLayouts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/online/KyGameSessionMessageDefs.h"
#include "net/KyNetLog.h"

namespace KyReplicationLayouts
{
namespace
{
// 53 host frame count: frame base
constexpr Field kFields53[] = {{4, kFieldU32}};
// 54 request entity authority: frame, id, requester's session index
constexpr Field kFields54[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldId}};
// 55 change entity authority: frame, id, new owner's game user index
constexpr Field kFields55[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldId}};
// 56 pause value: frame, value
constexpr Field kFields56[] = {{4, kFieldU32}, {8, kFieldU8}};
// 57 create player character: authority user, id, frame (the rest: creation records)
constexpr Field kFields57[] = {{4, kFieldId}, {8, kFieldId}, {12, kFieldU32}, {16, kFieldId}, {20, kFieldF32}, {24, kFieldF32}, {28, kFieldId}, {32, kFieldU8}, {33, kFieldU8}};
// 58 create enemy character
constexpr Field kFields58[] = {{4, kFieldId}, {8, kFieldId}, {12, kFieldU32}, {16, kFieldF32}, {20, kFieldF32}, {24, kFieldU32}, {28, kFieldU8}, {29, kFieldU8}, {30, kFieldU8}, {31, kFieldU8}, {32, kFieldU8}, {33, kFieldU8}, {36, kFieldU32}, {40, kFieldId}, {44, kFieldF32}, {48, kFieldF32}, {52, kFieldF32}, {56, kFieldU8}, {57, kFieldU8}, {58, kFieldU8}, {59, kFieldU8}, {60, kFieldU8}, {61, kFieldU8}, {62, kFieldU8}, {63, kFieldU8}, {64, kFieldU8}, {65, kFieldU8}, {66, kFieldU8}, {67, kFieldU8}, {68, kFieldU8}, {69, kFieldU8}, {70, kFieldU8}, {71, kFieldU8}, {72, kFieldU8}, {73, kFieldU8}, {74, kFieldU8}, {75, kFieldU8}, {76, kFieldU8}, {77, kFieldU8}, {78, kFieldU8}, {80, kFieldF32}, {84, kFieldF32}, {88, kFieldF32}, {92, kFieldF32}, {96, kFieldF32}, {100, kFieldF32}, {104, kFieldF32}, {108, kFieldF32}, {112, kFieldF32}, {116, kFieldF32}, {120, kFieldF32}, {124, kFieldF32}, {128, kFieldF32}, {132, kFieldF32}, {136, kFieldF32}, {140, kFieldF32}};
// 59 create global entity
constexpr Field kFields59[] = {{4, kFieldId}, {8, kFieldId}, {12, kFieldU32}, {16, kFieldU32}};
// 60 create generic entity, payload length at 30
constexpr Field kFields60[] = {{4, kFieldId}, {8, kFieldId}, {12, kFieldU32}, {16, kFieldF32}, {20, kFieldF32}, {24, kFieldId}, {28, kFieldU8}, {29, kFieldU8}};
// 61 entity snapshot: id, frame, level section
constexpr Field kFields61[] = {{4, kFieldId}, {8, kFieldU32}, {12, kFieldU8}};
// 63 request entity removal: id, frame
constexpr Field kFields63[] = {{4, kFieldId}, {8, kFieldU32}};
// 64 remove entity: id, frame
constexpr Field kFields64[] = {{4, kFieldId}, {8, kFieldU32}};
// 65 set entity name: frame, id, name
constexpr Field kFields65[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldName}};
// 66 projectile network id: spawn key, id
constexpr Field kFields66[] = {{4, kFieldU32}, {8, kFieldId}};
// 67 remote damage: frame, target, source, value, packed byte, two bytes, two floats, four q8, two pairs, 16 bytes of the description
constexpr Field kFields67[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldId}, {16, kFieldU32}, {20, kFieldU8}, {21, kFieldU8}, {22, kFieldU8}, {24, kFieldF32}, {28, kFieldF32}, {32, kFieldQ8}, {34, kFieldQ8}, {36, kFieldQ8}, {38, kFieldQ8}, {40, kFieldF32}, {44, kFieldF32}, {48, kFieldF32}, {52, kFieldF32}, {56, kFieldBlock}};
// 68 remote damage with status effects: as 67, four status-effect ids and their values
constexpr Field kFields68[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldId}, {16, kFieldU32}, {20, kFieldU8}, {21, kFieldU8}, {22, kFieldU8}, {24, kFieldF32}, {28, kFieldF32}, {32, kFieldQ8}, {34, kFieldQ8}, {36, kFieldQ8}, {38, kFieldQ8}, {40, kFieldF32}, {44, kFieldF32}, {48, kFieldF32}, {52, kFieldF32}, {56, kFieldBlock}, {72, kFieldU8}, {73, kFieldU8}, {74, kFieldU8}, {75, kFieldU8}, {76, kFieldU32}, {80, kFieldU32}, {84, kFieldU32}, {88, kFieldU32}};
// 69 remote damage value: frame, id, damage type, amount
constexpr Field kFields69[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldU32}, {16, kFieldF32}};
// 70 deflect-hit statuses: frame, target, source, value, point, four status-effect ids, their values
constexpr Field kFields70[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldId}, {16, kFieldU32}, {20, kFieldF32}, {24, kFieldF32}, {28, kFieldU8}, {29, kFieldU8}, {30, kFieldU8}, {31, kFieldU8}, {32, kFieldU32}, {36, kFieldU32}, {40, kFieldU32}, {44, kFieldU32}};
// 71 remote projectile: frame, eight floats of the shot, three values, a 16-bit value, two bytes, flags, seven bytes, a 16-bit value, two blocks, five floats, two q8, two floats, spawn key
constexpr Field kFields71[] = {{4, kFieldU32}, {8, kFieldF32}, {12, kFieldF32}, {16, kFieldF32}, {20, kFieldF32}, {24, kFieldF32}, {28, kFieldF32}, {32, kFieldF32}, {36, kFieldF32}, {40, kFieldU32}, {44, kFieldU32}, {48, kFieldU32}, {52, kFieldI16}, {54, kFieldU8}, {55, kFieldU8}, {56, kFieldU8}, {57, kFieldU8}, {58, kFieldU8}, {59, kFieldU8}, {60, kFieldU8}, {61, kFieldU8}, {62, kFieldU8}, {63, kFieldU8}, {64, kFieldI16}, {68, kFieldBlock}, {84, kFieldBlock}, {100, kFieldF32}, {104, kFieldF32}, {108, kFieldF32}, {112, kFieldF32}, {116, kFieldF32}, {120, kFieldQ8}, {122, kFieldQ8}, {124, kFieldF32}, {128, kFieldF32}, {132, kFieldU32}};
// 72 armory shoot state: frame, id, three values, state, three bytes, a float, ten q8
constexpr Field kFields72[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldU32}, {16, kFieldU32}, {20, kFieldU32}, {24, kFieldU8}, {25, kFieldU8}, {26, kFieldU8}, {27, kFieldU8}, {28, kFieldF32}, {32, kFieldQ8}, {34, kFieldQ8}, {36, kFieldQ8}, {38, kFieldQ8}, {40, kFieldQ8}, {42, kFieldQ8}, {44, kFieldQ8}, {46, kFieldQ8}, {48, kFieldQ8}, {50, kFieldQ8}};
// 73 explode push at offset: frame, id, offset, weapon hash, weapon kind, flag
constexpr Field kFields73[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldF32}, {16, kFieldF32}, {20, kFieldU32}, {24, kFieldU8}, {25, kFieldU8}};
// 74 explode push with data: frame, id, offset, four push values, two push values, flag
constexpr Field kFields74[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldF32}, {16, kFieldF32}, {20, kFieldF32}, {24, kFieldF32}, {28, kFieldF32}, {32, kFieldF32}, {36, kFieldU32}, {40, kFieldU32}, {44, kFieldU8}};
// 75 spawn projectile item: frame, name, source, position, value, float, two q8
constexpr Field kFields75[] = {{4, kFieldU32}, {8, kFieldName}, {40, kFieldId}, {44, kFieldF32}, {48, kFieldF32}, {52, kFieldU32}, {56, kFieldF32}, {60, kFieldQ8}, {62, kFieldQ8}};
// 76 spinner push: frame, id, offset, strength
constexpr Field kFields76[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldF32}, {16, kFieldF32}, {20, kFieldF32}};
// 77 projectile target: frame, projectile, target, point
constexpr Field kFields77[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldId}, {16, kFieldF32}, {20, kFieldF32}};
// 78 remote death: frame, id, killer, four involved, two values, a byte
constexpr Field kFields78[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldId}, {16, kFieldId}, {20, kFieldId}, {24, kFieldId}, {28, kFieldId}, {32, kFieldU32}, {36, kFieldU32}, {40, kFieldU8}};
// 79 status effect: frame, id, source, value, two q8, status-effect id
constexpr Field kFields79[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldId}, {16, kFieldU32}, {20, kFieldQ8}, {22, kFieldQ8}, {24, kFieldU8}};
// 80 request power-up: id, value
constexpr Field kFields80[] = {{4, kFieldId}, {8, kFieldU32}};
// 81 power-up attached: id, value
constexpr Field kFields81[] = {{4, kFieldId}, {8, kFieldU32}};
// 82 request reward: id, second id, value
constexpr Field kFields82[] = {{4, kFieldId}, {8, kFieldId}, {12, kFieldU32}};
// 83 reward awarded: id, second id, value
constexpr Field kFields83[] = {{4, kFieldId}, {8, kFieldId}, {12, kFieldU32}};
// 84 lightning rod state: frame, id, second id, value, byte
constexpr Field kFields84[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldId}, {16, kFieldU32}, {20, kFieldU8}};
// 85 trigger launch pod: frame, id, point
constexpr Field kFields85[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldF32}, {16, kFieldF32}};
// 86 entity is riding: frame, rider, ridden, value, point
constexpr Field kFields86[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldId}, {16, kFieldU32}, {20, kFieldF32}, {24, kFieldF32}};
// 87 ride severed: frame, id, second id
constexpr Field kFields87[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldId}};
// 88 drag connect: frame, dragger, dragged, contact point
constexpr Field kFields88[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldId}, {16, kFieldF32}, {20, kFieldF32}};
// 89 flip alien: frame, id, second id, point, byte
constexpr Field kFields89[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldId}, {16, kFieldF32}, {20, kFieldF32}, {24, kFieldU8}};
// 90 ride deny stationary: frame, id, second id, value, flag
constexpr Field kFields90[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldId}, {16, kFieldU32}, {20, kFieldU8}};
// 91 change carrier: frame, id, carrier, point
constexpr Field kFields91[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldId}, {16, kFieldF32}, {20, kFieldF32}};
// 92 carrier notice: frame, id, second id
constexpr Field kFields92[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldId}};
// 93 despawned by distance: id
constexpr Field kFields93[] = {{4, kFieldId}};
// 94 remote pickup: frame, id, collector
constexpr Field kFields94[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldId}};
// 95 damage taken statistic: frame, id, second id, value, float, byte
constexpr Field kFields95[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldId}, {16, kFieldU32}, {20, kFieldF32}, {24, kFieldU8}};
// 96 player control history: id, history frame, level section, history bytes
constexpr Field kFields96[] = {{4, kFieldId}, {8, kFieldU32}, {12, kFieldU8}};
// 97 turbine move: frame, id, five motion values, flag
constexpr Field kFields97[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldQ12}, {14, kFieldI16}, {16, kFieldI16}, {18, kFieldQ12}, {20, kFieldQ12}, {22, kFieldU8}};
// 100 entity network event: id, frame, component serial, payload length, payload
constexpr Field kFields100[] = {{4, kFieldId}, {8, kFieldU32}, {12, kFieldU8}};
// 101 level entity health proportion: id, frame, proportion
constexpr Field kFields101[] = {{4, kFieldId}, {8, kFieldU32}, {12, kFieldF32}};
// 102 hurt level entity: id, frame, amount, point
constexpr Field kFields102[] = {{4, kFieldId}, {8, kFieldU32}, {12, kFieldF32}, {16, kFieldF32}, {20, kFieldF32}};
// 103 remote spawned entity: frame, spawner, spawned
constexpr Field kFields103[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldId}};
// 104 open arena wall: frame, id
constexpr Field kFields104[] = {{4, kFieldU32}, {8, kFieldId}};
// 105 query sync index: frame, id, index
constexpr Field kFields105[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldI16}};
// 106 sync index answer: frame, id, index
constexpr Field kFields106[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldI16}};
// 107 force armour break: frame, id, second id
constexpr Field kFields107[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldId}};
// 108 clear zone: frame, four values, flag, mode, zone byte
constexpr Field kFields108[] = {{4, kFieldU32}, {8, kFieldF32}, {12, kFieldF32}, {16, kFieldF32}, {20, kFieldF32}, {24, kFieldU8}, {25, kFieldU8}, {26, kFieldU8}};
// 109 activate spawn rule: frame, rule name hash
constexpr Field kFields109[] = {{4, kFieldU32}, {8, kFieldU32}};
// 110 tutorial task state: frame, id, two state bytes
constexpr Field kFields110[] = {{4, kFieldU32}, {8, kFieldId}, {12, kFieldU8}, {13, kFieldU8}};
// 118 created entity ids: thirty-two ids
constexpr Field kFields118[] = {{4, kFieldId}, {8, kFieldId}, {12, kFieldId}, {16, kFieldId}, {20, kFieldId}, {24, kFieldId}, {28, kFieldId}, {32, kFieldId}, {36, kFieldId}, {40, kFieldId}, {44, kFieldId}, {48, kFieldId}, {52, kFieldId}, {56, kFieldId}, {60, kFieldId}, {64, kFieldId}, {68, kFieldId}, {72, kFieldId}, {76, kFieldId}, {80, kFieldId}, {84, kFieldId}, {88, kFieldId}, {92, kFieldId}, {96, kFieldId}, {100, kFieldId}, {104, kFieldId}, {108, kFieldId}, {112, kFieldId}, {116, kFieldId}, {120, kFieldId}, {124, kFieldId}, {128, kFieldId}};

constexpr Layout kLayouts[] = {
    {53, 8, kReceiveImmediate, 0, true, 1, kFields53, 0, 0, 0, 0},
    {54, 16, kReceiveImmediate, 4, false, 3, kFields54, 0, 0, 0, 0},
    {55, 16, kReceiveImmediate, 4, true, 3, kFields55, 0, 0, 0, 0},
    {56, 12, kReceiveQueued, 4, true, 2, kFields56, 0, 0, 0, 0},
    {57, 36, kReceiveImmediate, 12, true, 9, kFields57, 0, 0, 0, 0},
    {58, 144, kReceiveImmediate, 12, true, 56, kFields58, 0, 0, 0, 0},
    {59, 20, kReceiveImmediate, 12, true, 4, kFields59, 0, 0, 0, 0},
    {60, 31, kReceiveImmediate, 12, true, 8, kFields60, 31, 30, 255, 1},
    {61, 13, kReceiveQueued, 8, false, 3, kFields61, 13, 0, 511, 0},
    {63, 12, kReceiveImmediate, 8, false, 2, kFields63, 0, 0, 0, 0},
    {64, 12, kReceiveImmediate, 8, true, 2, kFields64, 0, 0, 0, 0},
    {65, 44, kReceiveQueued, 4, false, 3, kFields65, 0, 0, 0, 0},
    {66, 12, kReceiveImmediate, 0, true, 2, kFields66, 0, 0, 0, 0},
    {67, 72, kReceiveSpecial, 4, false, 18, kFields67, 0, 0, 0, 0},
    {68, 92, kReceiveSpecial, 4, false, 26, kFields68, 0, 0, 0, 0},
    {69, 20, kReceiveQueued, 4, false, 4, kFields69, 0, 0, 0, 0},
    {70, 48, kReceiveQueued, 4, false, 14, kFields70, 0, 0, 0, 0},
    {71, 136, kReceiveSpecial, 4, false, 36, kFields71, 0, 0, 0, 0},
    {72, 52, kReceiveQueued, 4, false, 20, kFields72, 0, 0, 0, 0},
    {73, 28, kReceiveQueued, 4, false, 7, kFields73, 0, 0, 0, 0},
    {74, 48, kReceiveQueued, 4, false, 11, kFields74, 0, 0, 0, 0},
    {75, 64, kReceiveQueued, 4, false, 9, kFields75, 0, 0, 0, 0},
    {76, 24, kReceiveQueued, 4, false, 5, kFields76, 0, 0, 0, 0},
    {77, 24, kReceiveQueued, 4, false, 5, kFields77, 0, 0, 0, 0},
    {78, 44, kReceiveQueued, 4, false, 10, kFields78, 0, 0, 0, 0},
    {79, 28, kReceiveQueued, 4, false, 7, kFields79, 0, 0, 0, 0},
    {80, 12, kReceiveImmediate, 0, false, 2, kFields80, 0, 0, 0, 0},
    {81, 12, kReceiveImmediate, 0, false, 2, kFields81, 0, 0, 0, 0},
    {82, 16, kReceiveImmediate, 0, false, 3, kFields82, 0, 0, 0, 0},
    {83, 16, kReceiveImmediate, 0, false, 3, kFields83, 0, 0, 0, 0},
    {84, 24, kReceiveQueued, 4, false, 5, kFields84, 0, 0, 0, 0},
    {85, 20, kReceiveQueued, 4, false, 4, kFields85, 0, 0, 0, 0},
    {86, 28, kReceiveSpecial, 4, false, 6, kFields86, 0, 0, 0, 0},
    {87, 16, kReceiveQueued, 4, false, 3, kFields87, 0, 0, 0, 0},
    {88, 24, kReceiveQueued, 4, false, 5, kFields88, 0, 0, 0, 0},
    {89, 28, kReceiveQueued, 4, false, 6, kFields89, 0, 0, 0, 0},
    {90, 24, kReceiveSpecial, 4, false, 5, kFields90, 0, 0, 0, 0},
    {91, 24, kReceiveQueued, 4, false, 5, kFields91, 0, 0, 0, 0},
    {92, 16, kReceiveQueued, 4, false, 3, kFields92, 0, 0, 0, 0},
    {93, 8, kReceiveImmediate, 0, false, 1, kFields93, 0, 0, 0, 0},
    {94, 16, kReceiveQueued, 4, false, 3, kFields94, 0, 0, 0, 0},
    {95, 28, kReceiveQueued, 4, false, 6, kFields95, 0, 0, 0, 0},
    {96, 13, kReceiveImmediate, 0, false, 3, kFields96, 13, 0, 192, 3},
    {97, 24, kReceiveQueued, 4, false, 8, kFields97, 0, 0, 0, 0},
    {100, 14, kReceiveImmediate, 8, false, 3, kFields100, 14, 13, 130, 2},
    {101, 16, kReceiveQueued, 8, false, 3, kFields101, 0, 0, 0, 0},
    {102, 24, kReceiveQueued, 8, false, 5, kFields102, 0, 0, 0, 0},
    {103, 16, kReceiveQueued, 4, true, 3, kFields103, 0, 0, 0, 0},
    {104, 12, kReceiveQueued, 4, false, 2, kFields104, 0, 0, 0, 0},
    {105, 16, kReceiveQueued, 4, false, 3, kFields105, 0, 0, 0, 0},
    {106, 16, kReceiveQueued, 4, false, 3, kFields106, 0, 0, 0, 0},
    {107, 16, kReceiveQueued, 4, false, 3, kFields107, 0, 0, 0, 0},
    {108, 28, kReceiveQueued, 4, true, 8, kFields108, 0, 0, 0, 0},
    {109, 12, kReceiveQueued, 4, false, 2, kFields109, 0, 0, 0, 0},
    {110, 16, kReceiveQueued, 4, false, 4, kFields110, 0, 0, 0, 0},
    {118, 132, kReceiveImmediate, 0, true, 32, kFields118, 0, 0, 0, 0},
};

// Layouts by type, filled once from the table.
struct LayoutIndex
{
    const Layout* byType[256] = {};
    LayoutIndex()
    {
        for (const Layout& layout : kLayouts)
            byType[layout.type] = &layout;
    }
};

const LayoutIndex& Index()
{
    static const LayoutIndex index;
    return index;
}

uint32_t FieldWidth(eFieldKind kind)
{
    switch (kind)
    {
    case kFieldU8:
        return 1;
    case kFieldI16:
    case kFieldQ8:
    case kFieldQ12:
        return 2;
    case kFieldName:
        return kNameSize;
    case kFieldBlock:
        return kBlockSize;
    default:
        return 4;
    }
}

uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

int16_t ClampTo16(double value)
{
    return int16_t(std::clamp(value, -32768.0, 32767.0));
}

void PutU16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

uint16_t GetU16(const uint8_t* at) { return uint16_t(at[0] | (at[1] << 8)); }
}  // namespace

int16_t ToQ8(float value)
{
    return std::isfinite(value) ? ClampTo16(std::trunc(double(value) * 256.0)) : int16_t(0);
}

float FromQ8(int16_t value) { return float(value) / 256.0f; }

int16_t ToFixedRounded(float value, float scale)
{
    return std::isfinite(value) ? ClampTo16(std::round(double(value) * double(scale))) : int16_t(0);
}

int16_t ToQ12(float value) { return ToFixedRounded(value, 4096.0f); }

float FromQ12(int16_t value) { return float(value) / 4096.0f; }

const Layout* Find(uint8_t type) { return Index().byType[type]; }

uint32_t SizeOf(const Layout& layout, uint32_t tailLength)
{
    return layout.HasTail() ? uint32_t(layout.tailOffset) + tailLength + layout.slack : layout.size;
}

uint32_t Write(const Body& body, uint8_t* out, uint32_t capacity)
{
    const Layout* layout = Find(body.type);
    if (layout == nullptr || out == nullptr)
        return 0;
    const uint32_t tailLength = layout->HasTail() ? body.tailLength : 0;
    if (tailLength > layout->maxTail || (tailLength > 0 && body.tail == nullptr))
        return 0;
    const uint32_t size = SizeOf(*layout, tailLength);
    if (size > capacity)
        return 0;
    std::memset(out, 0, size);
    KyGameSessionMessageDefs::WriteHeader(out, body.type, size);
    uint32_t blocks = 0;
    for (uint32_t i = 0; i < layout->fieldCount; ++i)
    {
        const Field& field = layout->fields[i];
        uint8_t* at = out + field.offset;
        const double value = body.values[i];
        switch (field.kind)
        {
        case kFieldU8:
            at[0] = uint8_t(int64_t(value));
            break;
        case kFieldI16:
            PutU16(at, uint16_t(ClampTo16(value)));
            break;
        case kFieldU32:
        case kFieldId:
            KyNetBytes::PutU32(at, uint32_t(int64_t(value)));
            break;
        case kFieldF32:
            KyNetBytes::PutU32(at, FloatBits(std::isfinite(value) ? float(value) : 0.0f));
            break;
        case kFieldQ8:
            PutU16(at, uint16_t(ToQ8(float(value))));
            break;
        case kFieldQ12:
            PutU16(at, uint16_t(ToQ12(float(value))));
            break;
        case kFieldName:
        {
            const size_t length = strnlen(body.name, kNameSize - 1);
            std::memcpy(at, body.name, length);
            break;
        }
        case kFieldBlock:
            std::memcpy(at, body.blocks[std::min<uint32_t>(blocks++, 1)], kBlockSize);
            break;
        }
    }
    if (layout->HasTail())
    {
        if (layout->lengthOffset != 0)
            out[layout->lengthOffset] = uint8_t(tailLength);
        if (tailLength > 0)
            std::memcpy(out + layout->tailOffset, body.tail, tailLength);
    }
    return size;
}

bool Read(const uint8_t* message, uint32_t size, Body& body)
{
    if (message == nullptr || size < 4)
        return false;
    const uint8_t type = KyGameSessionMessageDefs::ReadType(message);
    const Layout* layout = Find(type);
    if (layout == nullptr || size < layout->size)
        return false;
    body.type = type;
    body.tail = nullptr;
    body.tailLength = 0;
    if (layout->HasTail())
    {
        // The length byte where the layout has one, else what the size leaves.
        uint32_t length = 0;
        if (layout->lengthOffset != 0)
            length = message[layout->lengthOffset];
        else if (size >= uint32_t(layout->tailOffset) + layout->slack)
            length = size - layout->tailOffset - layout->slack;
        else
            return false;
        // The size counts the slack bytes after the tail as well: a message
        // shorter than head, tail and slack is cut.
        if (length > layout->maxTail || uint32_t(layout->tailOffset) + length + layout->slack > size)
            return false;
        body.tail = message + layout->tailOffset;
        body.tailLength = length;
    }
    uint32_t blocks = 0;
    for (uint32_t i = 0; i < layout->fieldCount; ++i)
    {
        const Field& field = layout->fields[i];
        if (uint32_t(field.offset) + FieldWidth(field.kind) > size)
            return false;
        const uint8_t* at = message + field.offset;
        switch (field.kind)
        {
        case kFieldU8:
            body.values[i] = at[0];
            break;
        case kFieldI16:
            body.values[i] = int16_t(GetU16(at));
            break;
        case kFieldU32:
            body.values[i] = KyNetBytes::GetU32(at);
            break;
        case kFieldId:
            body.values[i] = int32_t(KyNetBytes::GetU32(at));
            break;
        case kFieldF32:
        {
            const float value = BitsFloat(KyNetBytes::GetU32(at));
            if (!std::isfinite(value))
                return false;
            body.values[i] = value;
            break;
        }
        case kFieldQ8:
            body.values[i] = FromQ8(int16_t(GetU16(at)));
            break;
        case kFieldQ12:
            body.values[i] = FromQ12(int16_t(GetU16(at)));
            break;
        case kFieldName:
            if (std::memchr(at, 0, kNameSize) == nullptr)
                return false;
            std::memcpy(body.name, at, kNameSize);
            break;
        case kFieldBlock:
            std::memcpy(body.blocks[std::min<uint32_t>(blocks++, 1)], at, kBlockSize);
            break;
        }
    }
    return true;
}
}  // namespace KyReplicationLayouts
