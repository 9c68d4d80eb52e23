#pragma once

#include <cstdint>

// Collision names as design files write them: comma-separated collision flag
// names for category bits, and shape type words.
namespace KyDesignCollisionFlags
{
// The 16 category bits of a comma-separated list of collision flag names
// (exact names; a name that is not known is logged and adds nothing), as the
// physics layer parses them; the design records keep only the category bits.
uint16_t ParseCategoryBits(const char* text);
// "box" 0, "circle" 1, "edge" 2, "edgebox" 3, "hexagon" 4, "octagon" 5 (exact);
// -1 for anything else.
int32_t ParseShapeType(const char* text);
}
