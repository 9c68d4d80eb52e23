#pragma once

#include <vector>

#include "game/data/KyQuirksDataManager.h"

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;

// Reads "design\global\quirks.xml" into the quirks data manager. The quirks
// only name results-screen titles, so the file is left out of the design data
// hash that peers compare.
namespace KyQuirksDataSerializer
{
void LoadQuirksData(const char* fileName, KyResourceManager* resources, KyQuirksDataManager* manager);
void ParseQuirksData(const tinyxml2::XMLElement* section, KyQuirksDataManager* manager);
}  // namespace KyQuirksDataSerializer

namespace KySerialize
{
// The quirks of the list's children of that name that have an id, in order.
bool FromXML(const tinyxml2::XMLElement* list, const char* itemName, std::vector<KyQuirkMetaData>& quirks);
}  // namespace KySerialize
