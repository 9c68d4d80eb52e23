#pragma once

namespace tinyxml2
{
class XMLElement;
}
struct KyCollisionMaterial;

namespace KySerialize
{
// One "material" entry of the materials file: "name" (required; missing is
// logged as "Failed to find tag name"), the four particle names and the
// "trigger" flag where present. False without a name or with an empty one.
// The collision material library reads its file with it.
bool FromXML(const tinyxml2::XMLElement* element, KyCollisionMaterial& material);
}  // namespace KySerialize
