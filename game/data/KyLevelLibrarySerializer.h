#pragma once

#include <vector>

namespace tinyxml2
{
class XMLElement;
}
class KyLevelLibrary;
class KyResourceManager;
struct KyLevelChunkMetadata;
struct KyLevelChunkSet;
struct KyLevelPrefabMetadata;
struct KyLevelTint;

// The level library configuration as read, before it replaces the library's lists.
struct KyLevelLibraryConfig;

// Reads the level library: the configuration "design\level\levellibrary.xml",
// then every chunk file and every prefab file it lists (under "design\level\").
// Names, indices and versions are attributes in these files. The files take
// no part in the verification hash.
namespace KyLevelLibrarySerializer
{
// False, library unchanged, when the file or its lists do not read.
bool LoadConfig(KyResourceManager* resources, const char* fileName, KyLevelLibrary* library);
// Replace the chunk and prefab metadata; files that fail are skipped silently. Always true.
bool LoadChunkMetadata(KyResourceManager* resources, KyLevelLibrary* library);
bool LoadPrefabMetadata(KyResourceManager* resources, KyLevelLibrary* library);
bool LoadChunkFile(KyResourceManager* resources, const char* fileName, std::vector<KyLevelChunkMetadata>& chunks);
bool LoadPrefabFile(KyResourceManager* resources, const char* fileName, std::vector<KyLevelPrefabMetadata>& prefabs);
}

namespace KyLevelLibrarySerializerDefs
{
bool ParseChunkSets(const tinyxml2::XMLElement* element, std::vector<KyLevelChunkSet>& sets);
bool ParseChunkNames(const tinyxml2::XMLElement* element, KyLevelChunkSet& set);
bool ParseTints(const tinyxml2::XMLElement* element, std::vector<KyLevelTint>& tints);
}

namespace KySerialize
{
bool FromXML(const tinyxml2::XMLElement* element, KyLevelChunkMetadata& chunk);
bool FromXML(const tinyxml2::XMLElement* element, KyLevelPrefabMetadata& prefab);
}
