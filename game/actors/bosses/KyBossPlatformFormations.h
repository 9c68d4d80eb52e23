#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"

namespace tinyxml2
{
class XMLElement;
}

// The tables a boss that builds floating platforms and fires turret
// sequences reads from its component XML: platform formations (platforms at
// positions relative to the formation, each with a weighted choice of piece
// sizes) and one list of turret sequences per phase. Records sit in place in
// their lists, in document order; a missing element keeps the defaults below.

// One weighted piece choice: its weight and size class (0 small, 1 medium,
// 2 large).
struct KyPlatformPieceDef
{
    float weight = 0.0f;
    int32_t sizeClass = 0;
};

// One platform of a formation: its position relative to the formation and
// the pieces it is drawn from.
struct KyFloatPlatformDef
{
    Math::KyVector2 relativePosition{0.0f, 0.0f};
    std::vector<KyPlatformPieceDef> pieces;
};

// One formation, found by its id (a name hash, so ids differ in more than
// letter case); the first of two with one id is the one used.
struct KyPlatformFormationDef
{
    KyHash id;
    float initialY = 0.0f;
    float endY = -1.0f;
    std::vector<KyFloatPlatformDef> platforms;
};

// One step of a turret sequence: a single gun, or a group of guns that fire
// together (then the gun id is empty).
struct KyTurretSequenceEntry
{
    KyStringFixed<64> gunId;
    std::vector<KyStringFixed<64>> group;
};

struct KyTurretSequenceDef
{
    float fireRate = 0.0f;
    std::vector<KyTurretSequenceEntry> entries;
};

// The readers of these tables; none of them logs. Each list reader counts
// its items first and sizes the list once.
namespace KySerialize
{
// A piece: "size" ("small", "medium", "large", compared exactly; any other
// text keeps the class) and "weight". Always true.
bool FromXML(const tinyxml2::XMLElement* element, KyPlatformPieceDef& value);
// A sequence: "firerate" and its "gunid" and "gungroup" children in order
// (a group keeps its non-empty "gunid" texts). Always true.
bool FromXML(const tinyxml2::XMLElement* element, KyTurretSequenceDef& value);
// The parent's children called name as formations; false (the list kept)
// without a parent.
bool FromXML(const tinyxml2::XMLElement* parent, const char* name, std::vector<KyPlatformFormationDef>& list);
// The formation's children called name as platforms; false (the list kept)
// without an element.
bool FromXML(const tinyxml2::XMLElement* formation, const char* name, std::vector<KyFloatPlatformDef>& list);
// The items called itemName inside the parent's child listName as turret
// sequences. Without that child the list is kept and the answer is true; else
// the answer says whether any sequence was read.
bool FromXML(const tinyxml2::XMLElement* parent, const char* listName, const char* itemName,
             std::vector<KyTurretSequenceDef>& list);
}  // namespace KySerialize
