#pragma once

#include <cstdint>

// What a fixture's Box2D user data holds for the collision volumes: the
// owning volume's index in the low 32 bits (0: none) and its shape type + 1
// in the high 32 bits (0: none). A fixture its volume let go of keeps the
// index and loses the shape type until Box2D destroys it (which waits while
// a step or a query runs): it belongs to no volume, and queries pass over it.
namespace KyFixtureRecord
{
constexpr uint64_t Make(uint32_t index, int32_t shapeType)
{
    const uint64_t type = index != 0 ? uint64_t(uint32_t(shapeType + 1)) : 0u;
    return (type << 32) | index;
}
constexpr uint32_t IndexOf(uint64_t record) { return uint32_t(record); }
// -1 for none.
constexpr int32_t ShapeTypeOf(uint64_t record)
{
    return uint32_t(record) != 0 ? int32_t(uint32_t(record >> 32)) - 1 : -1;
}
constexpr bool IsReleased(uint64_t record) { return uint32_t(record) != 0 && (record >> 32) == 0; }
}  // namespace KyFixtureRecord
