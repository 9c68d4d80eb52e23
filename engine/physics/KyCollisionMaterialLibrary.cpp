/*
 * Turns a materials XML resource into a table of heap-allocated materials keyed by the hash of
 * their names. A load empties the table, fetches and parses the text, then passes each "material"
 * element to the reader callback and registers what it fills. The callback must be set beforehand,
 * since without it each entry is logged and skipped. The library owns registered materials until
 * Clear.
 */
#include "engine/physics/KyCollisionMaterialLibrary.h"

#include <tinyxml2.h>

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/physics/KyCollisionMaterial.h"
#include "engine/resource/KyResourceBlob.h"
#include "engine/resource/KyResourceManager.h"

namespace
{
KyCollisionMaterialLibrary* g_library = nullptr;
}  // namespace

KyCollisionMaterialLibrary::~KyCollisionMaterialLibrary()
{
    Clear();
    // Another library may have been installed since; its pointer stays.
    if (g_library == this)
        g_library = nullptr;
}

KyCollisionMaterialLibrary* KyCollisionMaterialLibrary::GetInstance() { return g_library; }
void KyCollisionMaterialLibrary::SetInstance(KyCollisionMaterialLibrary* library) { g_library = library; }

bool KyCollisionMaterialLibrary::LoadMaterialsFile(const char* path)
{
    return LoadMaterialsFile(*KyResourceManager::GetInstance(), path);
}

bool KyCollisionMaterialLibrary::LoadMaterialsFile(KyResourceManager& resources, const char* path)
{
    // Runs before the path is checked, so a failed load leaves the library empty and pointers from
    // earlier GetMaterial calls dangling.
    Clear();
    KyResourceBlob blob;
    const KyHash hash = path != nullptr ? KyResourceManager::CalculateResourceNameHash(path) : KyHash();
    if (!hash.IsValid() || !resources.LoadResourceAsText(hash, blob) || blob.GetSize() == 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyCollisionMaterialLibrary::LoadMaterialsFile",
              "Unable to load materials XML.");
        return false;
    }
    tinyxml2::XMLDocument document;
    // The size counts the terminator that text loads append.
    if (document.Parse(reinterpret_cast<const char*>(blob.GetData()), blob.GetSize() - 1) != tinyxml2::XML_SUCCESS)
    {
        KyLog(kLogError, g_logChannelDefault, "KyCollisionMaterialLibrary::LoadMaterialsFile",
              "Invalid materials XML.");
        return false;
    }
    // Passes the root element, whatever its name; true means the text parsed, even if single
    // entries were rejected.
    return FromXML(document.FirstChildElement());
}

bool KyCollisionMaterialLibrary::FromXML(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return true;
    for (const tinyxml2::XMLElement* child = element->FirstChildElement("material"); child != nullptr;
         child = child->NextSiblingElement("material"))
    {
        auto* material = new (std::nothrow) KyCollisionMaterial();
        if (material == nullptr)
            return true;
        if (m_reader == nullptr || !m_reader(child, *material))
        {
            KyLog(kLogError, g_logChannelDefault, "KyCollisionMaterialLibrary::FromXML", "Invalid material XML");
            delete material;
            continue;
        }
        // Ownership passes here; the material may already be deleted on return, so it must not be
        // touched afterwards.
        RegisterMaterial(material);
    }
    return true;
}

// Takes ownership even on failure. The first material under a hash wins: a second "stone" is
// logged, deleted and answered with false.
bool KyCollisionMaterialLibrary::RegisterMaterial(KyCollisionMaterial* material)
{
    if (material == nullptr)
        return false;
    const uint32_t id = KyHash::Compute(material->m_name.CStr());
    if (m_materials.find(id) != m_materials.end())
    {
        KyLog(kLogError, g_logChannelDefault, "KyCollisionMaterialLibrary::RegisterMaterial",
              "Material %s already registered", material->m_name.CStr());
        delete material;
        return false;
    }
    m_materials[id] = material;
    return true;
}

// The id is KyHash::Compute of the material's name; an unknown id gives null.
const KyCollisionMaterial* KyCollisionMaterialLibrary::GetMaterial(uint32_t id) const
{
    const auto it = m_materials.find(id);
    return it != m_materials.end() ? it->second : nullptr;
}

void KyCollisionMaterialLibrary::Clear()
{
    for (auto& entry : m_materials)
        delete entry.second;
    m_materials.clear();
}
