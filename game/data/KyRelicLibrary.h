#pragma once

#include <cstdint>
#include <vector>

#include "game/data/KyRelicData.h"

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;

// Every relic in file order and the pools relics are offered from, each pool
// a list of relic ids in the order its names were listed. Set once by the
// loader; read-only afterwards.
class KyRelicLibrary
{
public:
    using Pool = std::vector<uint32_t>;

    void SetRelics(const std::vector<KyRelicData>& relics) { m_relics = relics; }
    void SetPools(const std::vector<Pool>& pools) { m_pools = pools; }
    // The first relic with the id (the hash of its name), or null.
    const KyRelicData* FindRelic(uint32_t id) const;
    size_t GetPoolCount() const { return m_pools.size(); }
    // Null when the index is not below the pool count.
    const Pool* GetPool(size_t index) const { return index < m_pools.size() ? &m_pools[index] : nullptr; }
    const std::vector<KyRelicData>& GetRelics() const { return m_relics; }

private:
    // Declared first so that the pools, which name relics, go first.
    std::vector<KyRelicData> m_relics;
    std::vector<Pool> m_pools;
};

// Reads "design\global\relics.xml" into the relic library.
namespace KyRelicLibraryReader
{
constexpr const char* kVerificationKey = "reliclibrary";

// True when the relics and the pools were read. Relics that all fail leave
// the library as it was; a pool of only empty names leaves the pools as they
// were (the relics are already set).
bool Load(const char* path, KyResourceManager* resources, KyRelicLibrary* library);
}  // namespace KyRelicLibraryReader

namespace KyRelicLibraryReaderDefs
{
bool ParseRelics(const tinyxml2::XMLElement* root, KyRelicLibrary& library);
// Pools keep the ids of the names that some relic of the library carries.
bool ParsePools(const tinyxml2::XMLElement* root, KyRelicLibrary& library);
// False when the child or its name is missing or the name is empty.
bool ParseMelee(const tinyxml2::XMLElement* element, const char* childName, KyRelicAbilityMelee& melee);
// Without a list child the groups are left as they are; otherwise every group
// takes a slot, an empty one too.
void ParseBuffGroups(const tinyxml2::XMLElement* element, const char* listName, const char* itemName,
                     std::vector<KyRelicBuffGroup>& groups);
// Refills the effects with the items that have a name and a distance.
void ParseGroundEffects(const tinyxml2::XMLElement* element, const char* itemName,
                        std::vector<KyRelicGroundEffect>& effects);
}  // namespace KyRelicLibraryReaderDefs

namespace KySerialize
{
// False only when "name" is missing or empty.
bool FromXML(const tinyxml2::XMLElement* element, KyRelicData& relic);
// Always true; missing elements leave their fields.
bool FromXML(const tinyxml2::XMLElement* element, KyRelicAbilitySettings& settings);
}  // namespace KySerialize
