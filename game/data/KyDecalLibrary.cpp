/*
 * Reads decal templates from XML and keeps them in a flat list that is walked by index. The loader
 * parses the whole file into a temporary list and then offers each template to the library, which
 * refuses an id hash it already holds, so the first of two equal ids stays. A material that fails
 * is dropped alone; its template goes with it only when no other material reads.
 */
#include "game/data/KyDecalLibrary.h"

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadEntries.h"
#include "game/data/KySerialize.h"

using KySerialize::FindChild;
using KySerialize::ReadChild;
using tinyxml2::XMLElement;

void KyDecalLibrary::AddTemplate(const KyDecalTemplate& decal)
{
    const uint32_t id = KyHash::Compute(decal.id.CStr());
    for (const Entry& entry : m_entries)
    {
        if (entry.id == id)
        {
            KyLog(kLogError, g_logChannelDefault, "KyDecalLibrary::AddTemplate",
                  "Decal template id '%s' is already in use.", decal.id.CStr());
            return;
        }
    }
    m_entries.push_back(Entry{id, decal});
}

const KyDecalTemplate* KyDecalLibrary::GetTemplate(uint32_t index) const
{
    // The pointer leads into the vector, so a later AddTemplate can invalidate it; fetch it again
    // after adding.
    return index < m_entries.size() ? &m_entries[index].decal : nullptr;
}

uint32_t KyDecalLibrary::GetTemplateId(uint32_t index) const
{
    return index < m_entries.size() ? m_entries[index].id : 0xFFFFFFFFu;
}

namespace KyDecalLibrarySerializer
{
void Load(const char* path, KyResourceManager* resources, KyDecalLibrary* library)
{
    if (resources == nullptr || library == nullptr)
        return;
    tinyxml2::XMLDocument document;
    if (!KyDesignFile::LoadLogged(*resources, path, document, "KyDecalLibrarySerializer::Load",
                                  "Failed to load decal library file %s.", "Failed to parse XML document for %s."))
        return;
    const XMLElement* templates = FindChild(document.FirstChildElement("decals"), "templates");
    const std::vector<KyDecalTemplate> decals = KyDesignReadUtils::ReadEntries<KyDecalTemplate>(
        templates, "template",
        [](const XMLElement* item, KyDecalTemplate& decal) { return KySerialize::FromXML(item, decal); });
    for (const KyDecalTemplate& decal : decals)
        library->AddTemplate(decal);
}
}  // namespace KyDecalLibrarySerializer

namespace KySerialize
{
bool FromXML(const XMLElement* element, KyDecalTemplate& decal)
{
    if (element == nullptr || !FromXML(element, "id", decal.id) ||
        !FromXML(element, "receivertype", decal.receiverType))
        return false;
    ReadChild(element, "cooldown", decal.coolDown);
    const XMLElement* list = FindChild(element, "materials");
    if (list == nullptr)
        return true;
    decal.materials = KyDesignReadUtils::ReadEntries<KyDecalMaterial>(
        list, "material", [](const XMLElement* item, KyDecalMaterial& material) { return FromXML(item, material); });
    // Three listed materials of which none reads make the template fail; one good one is enough to
    // keep it. A list without "material" children is accepted as empty.
    return !decal.materials.empty() || KyDesignReadUtils::CountChildren(list, "material") == 0;
}

bool FromXML(const XMLElement* element, KyDecalMaterial& material)
{
    KyStringFixed<64> name;
    ReadChild(element, "name", name);
    if (element == nullptr || !FromXML(element, "clip", material.clip))
        return false;
    // The starting values match the type's default flags: with no tags the result is 0x01 | 0x04 =
    // 0x05, and "movieclipdecal" set to true makes it 0x07. A missing "name" does not fail the
    // material.
    bool mask = true;
    bool movieClip = false;
    bool tint = true;
    ReadChild(element, "mask", mask);
    ReadChild(element, "movieclipdecal", movieClip);
    ReadChild(element, "applytint", tint);
    ReadChild(element, "zoffset", material.depthOffset);
    material.material = KyHash::Compute(name.CStr());
    material.flags = static_cast<uint8_t>((mask ? KyDecalMaterial::kFlagMask : 0) |
                                          (movieClip ? KyDecalMaterial::kFlagMovieClipDecal : 0) |
                                          (tint ? KyDecalMaterial::kFlagApplyTint : 0));
    return true;
}
}  // namespace KySerialize
