#pragma once

// The value forms of story file elements, shared by the factory's sources.

#include <cstdint>

#include "engine/core/KyVector2.h"

class KyStoryAction;

namespace tinyxml2
{
class XMLElement;
}

namespace KyStoryFactoryRead
{
bool Present(const char* text);
// Exactly "true".
bool TrueFlag(const char* text);
// "1" or "true" in any letter case.
bool ParsedFlag(const char* text);
// The leading decimal number, 0 without one (null gives 0).
float Number(const char* text);
uint32_t Unsigned(const char* text);
// The attribute "value" of the first child of that name; null without child or value.
const char* ChildValue(const tinyxml2::XMLElement* element, const char* child);
// The text of the first child of that name; null without child or text.
const char* ChildText(const tinyxml2::XMLElement* element, const char* child);
bool HasChild(const tinyxml2::XMLElement* element, const char* child);
// "text number", "text unsigned", "text integer", "text flag": out keeps its
// value unless the child's text reads as the form.
void TextNumber(const tinyxml2::XMLElement* element, const char* child, float& out);
void TextUnsigned(const tinyxml2::XMLElement* element, const char* child, uint32_t& out);
void TextInteger(const tinyxml2::XMLElement* element, const char* child, int32_t& out);
void TextFlag(const tinyxml2::XMLElement* element, const char* child, bool& out);
// Child "x" and child "y" texts of the named child; 0 for what is missing.
Math::KyVector2 Vector(const tinyxml2::XMLElement* element, const char* child);
}  // namespace KyStoryFactoryRead

namespace KyStoryActionFactoryDefs
{
// The element readers of the families outside the flow family; null when the
// name is none of theirs (found is then false).
KyStoryAction* CreatePlayerFamily(const tinyxml2::XMLElement* element, const char* name, bool& found);
KyStoryAction* CreateCameraFamily(const tinyxml2::XMLElement* element, const char* name, bool& found);
KyStoryAction* CreateOtherFamilies(const tinyxml2::XMLElement* element, const char* name, bool& found);
}  // namespace KyStoryActionFactoryDefs
