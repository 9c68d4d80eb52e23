/*
 * Loads the quirk section of a design file into the quirk manager. LoadQuirksData opens the
 * section, ParseQuirksData collects its "metadata" entries into a temporary list, and the manager
 * then takes them one by one. An entry without a readable id never reaches the manager.
 */
#include "game/data/KyQuirksDataSerializer.h"

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadEntries.h"
#include "game/data/KySerialize.h"

using KySerialize::ReadChild;
using tinyxml2::XMLElement;

namespace KyQuirksDataSerializer
{
void LoadQuirksData(const char* fileName, KyResourceManager* resources, KyQuirksDataManager* manager)
{
    // The section points into this document, so parsing has to finish before it goes out of scope.
    tinyxml2::XMLDocument document;
    const XMLElement* section = KyDesignFile::LoadSection(resources, manager, fileName, document,
                                                          "KyQuirksDataSerializer::LoadQuirksData", "quirks");
    if (section != nullptr)
        ParseQuirksData(section, manager);
}

void ParseQuirksData(const XMLElement* section, KyQuirksDataManager* manager)
{
    if (manager == nullptr)
        return;
    std::vector<KyQuirkMetaData> quirks;
    KySerialize::FromXML(KySerialize::FindChild(section, "metadata"), "quirk", quirks);
    // Adds to what the manager already holds; an id hash that is already present is refused there,
    // and the loop goes on.
    for (const KyQuirkMetaData& quirk : quirks)
        manager->AddQuirkMetaData(quirk);
}
}  // namespace KyQuirksDataSerializer

namespace KySerialize
{
bool FromXML(const XMLElement* list, const char* itemName, std::vector<KyQuirkMetaData>& quirks)
{
    quirks = KyDesignReadUtils::ReadEntries<KyQuirkMetaData>(list, itemName,
                                                             [](const XMLElement* item, KyQuirkMetaData& quirk) {
                                                                 if (!FromXML(item, "id", quirk.id))
                                                                     return false;
                                                                 // The manager sorts and searches by this hash, so it
                                                                 // has to be set before the quirk is added.
                                                                 quirk.idHash = KyHash::Compute(quirk.id.CStr());
                                                                 ReadChild(item, "threshold", quirk.threshold);
                                                                 ReadChild(item, "label", quirk.label);
                                                                 ReadChild(item, "line1", quirk.line1);
                                                                 ReadChild(item, "line2", quirk.line2);
                                                                 ReadChild(item, "line3", quirk.line3);
                                                                 return true;
                                                             });
    // False only when there were items and none could be kept: three quirks without an id give
    // false, while one good quirk among three, or an empty list, gives true.
    return !quirks.empty() || KyDesignReadUtils::CountChildren(list, itemName) == 0;
}
}  // namespace KySerialize
