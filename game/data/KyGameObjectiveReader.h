#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "game/data/KyGameObjectiveDataTypes.h"

namespace tinyxml2
{
class XMLElement;
}
class KyGameObjectiveDataManager;
class KyGameObjectiveTemplate;
class KyResourceManager;
struct KyLevelModifier;

// Reads the objective definition file and the objective playlists into the
// objective data manager.
namespace KyGameObjectiveReader
{
constexpr const char* kVerificationKey = "objectives";

// Replaces every template; true also when the file holds no templates.
bool LoadObjectiveData(const char* fileName, KyResourceManager* resources, KyGameObjectiveDataManager* manager);
// Replaces every playlist; files that fail are logged and skipped.
bool LoadObjectivePlaylists(const std::vector<KyStringFixed<64>>& names, KyResourceManager* resources,
                            KyGameObjectiveDataManager* manager);

bool ParseLevelModifierList(const tinyxml2::XMLElement* list, const char* itemName,
                            std::vector<KyGameObjectiveDataTypes::KyLevelModifierListEntry>& entries);
// The 28 element names that every kind accepts silently.
bool IsCommonProperty(const char* name);
// A new template of the kind the type hash names, owned by the caller; null for an unknown kind.
KyGameObjectiveTemplate* CreateObjectiveTemplate(const KyGameObjectiveDataTypes::KyObjectiveTemplateParams& params,
                                                 const KyGameObjectiveDataTypes::KyObjectivePropertyList& properties);
// "random" 0, "sequential" 1, anything else -1.
int32_t ParsePlaylistType(const char* text);
bool ParseObjectiveList(const tinyxml2::XMLElement* objectives, std::vector<KyStringFixed<64>>& ids,
                        std::vector<std::vector<KyGameObjectiveDataTypes::KyObjectiveSetElement>>& sets,
                        std::vector<uint32_t>& entryKinds);
}

namespace KySerialize
{
// Stores the configuration in the manager; false (nothing stored) when a
// required element is missing or does not read.
bool FromXML(const tinyxml2::XMLElement* element, KyGameObjectiveDataManager* manager);
// True when the definition may become a template.
bool FromXML(const tinyxml2::XMLElement* element, KyGameObjectiveDataTypes::KyObjectiveDefinition& definition);
// One level modifier entry: its "modifier" names a stat of the level modifier
// metadata, whose types decide how "type" and "amount" read. False without the
// design data's level modifier metadata, without a stat name, or for a stat the
// metadata does not know (logged).
bool FromXML(const tinyxml2::XMLElement* element, KyLevelModifier& modifier);
}
