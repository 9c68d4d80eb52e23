#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

class KyResourceManager;
struct KyCollisionMaterial;

namespace tinyxml2
{
class XMLElement;
}

// The collision materials by the hash of their names (letter case does not
// count). The game creates one library at initialisation, fills it once from
// "design\global\materials.xml" and deletes it at shutdown; the collision
// component reads it through GetInstance. Game thread only.
class KyCollisionMaterialLibrary
{
public:
    static constexpr const char* kMaterialsFile = "design\\global\\materials.xml";

    // Reads one "material" element into a record; false when the entry is
    // not to be kept. The game's design data owns the entry format and hands
    // its reader in.
    using EntryReader = bool (*)(const tinyxml2::XMLElement* element, KyCollisionMaterial& material);

    explicit KyCollisionMaterialLibrary(EntryReader reader) : m_reader(reader) {}
    ~KyCollisionMaterialLibrary();

    KyCollisionMaterialLibrary(const KyCollisionMaterialLibrary&) = delete;
    KyCollisionMaterialLibrary& operator=(const KyCollisionMaterialLibrary&) = delete;

    // The library the collision component uses; null when none is set.
    static KyCollisionMaterialLibrary* GetInstance();
    static void SetInstance(KyCollisionMaterialLibrary* library);

    // Clears, then reads the file through the resource manager (the engine's
    // when none is given). False when it cannot be loaded or parsed.
    bool LoadMaterialsFile(const char* path);
    bool LoadMaterialsFile(KyResourceManager& resources, const char* path);
    // Registers each "material" child the entry reader reads; logs and skips
    // the others. True also for a null element.
    bool FromXML(const tinyxml2::XMLElement* element);
    // Takes ownership. False (and the record deleted) for a name already
    // registered; false for null.
    bool RegisterMaterial(KyCollisionMaterial* material);
    const KyCollisionMaterial* GetMaterial(uint32_t id) const;
    void Clear();

    size_t GetMaterialCount() const { return m_materials.size(); }

private:
    EntryReader m_reader;
    std::map<uint32_t, KyCollisionMaterial*> m_materials;
};
