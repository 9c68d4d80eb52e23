#pragma once

namespace tinyxml2
{
class XMLElement;
}
struct KyCollisionMaterial;

namespace KySerialize
{
// One "material" entry of the materials file, read with the material's own
// reader; a missing "name" is logged ("Failed to find tag name"). False
// without a name or with an empty one.
bool FromXML(const tinyxml2::XMLElement* element, KyCollisionMaterial& material);
}  // namespace KySerialize
