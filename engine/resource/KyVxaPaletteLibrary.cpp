#include "engine/resource/KyVxaPaletteLibrary.h"

#include <tinyxml2.h>

#include <array>
#include <cctype>
#include <cstring>
#include <string>

#include "engine/core/KyLog.h"
#include "engine/resource/KyResourceBlob.h"
#include "engine/resource/KyResourceManager.h"

namespace
{
struct PaletteDesc
{
    std::string m_name;
    std::vector<std::array<float, 4>> m_colors;
};

struct GroupDesc
{
    std::string m_name;
    std::vector<PaletteDesc> m_palettes;
    std::vector<KyVxaPaletteTag> m_tags;
};

const char* TextOf(const tinyxml2::XMLElement* element)
{
    const char* text = element ? element->GetText() : nullptr;
    return text ? text : "";
}

// A group element; false when its clips or its palettes are there but none
// of them is usable.
bool ReadPaletteGroup(const tinyxml2::XMLElement* element, GroupDesc& group)
{
    const char* name = element->Attribute("name");
    group.m_name = name ? name : "";
    if (const tinyxml2::XMLElement* clips = element->FirstChildElement("clips"))
    {
        bool anyClip = false;
        for (const tinyxml2::XMLElement* clip = clips->FirstChildElement("clip"); clip;
             clip = clip->NextSiblingElement("clip"))
            anyClip = anyClip || TextOf(clip)[0] != '\0';
        if (!anyClip)
            return false;
    }
    if (const tinyxml2::XMLElement* palettes = element->FirstChildElement("palettes"))
    {
        for (const tinyxml2::XMLElement* palette = palettes->FirstChildElement("palette"); palette;
             palette = palette->NextSiblingElement("palette"))
        {
            const tinyxml2::XMLElement* colors = palette->FirstChildElement("colors");
            if (colors == nullptr)
                continue;
            PaletteDesc desc;
            const char* paletteName = palette->Attribute("name");
            desc.m_name = paletteName ? paletteName : "";
            for (const tinyxml2::XMLElement* color = colors->FirstChildElement("color"); color;
                 color = color->NextSiblingElement("color"))
            {
                std::array<float, 4> rgba;
                if (KyVxaPaletteUtils::ParseColor(TextOf(color), rgba.data()))
                    desc.m_colors.push_back(rgba);
            }
            group.m_palettes.push_back(std::move(desc));
        }
        if (group.m_palettes.empty())
            return false;
    }
    if (const tinyxml2::XMLElement* tags = element->FirstChildElement("tags"))
    {
        for (const tinyxml2::XMLElement* tag = tags->FirstChildElement("tag"); tag; tag = tag->NextSiblingElement("tag"))
        {
            KyVxaPaletteTag entry;
            if (const tinyxml2::XMLElement* id = tag->FirstChildElement("id"))
                id->QueryUnsignedText(&entry.m_id);
            if (const tinyxml2::XMLElement* index = tag->FirstChildElement("index"))
                index->QueryIntText(&entry.m_index);
            group.m_tags.push_back(entry);
        }
    }
    return true;
}
}  // namespace

KyVxaPalette::KyVxaPalette(const char* name) : m_name(name ? name : ""), m_nameHash(KyHash::Compute(name)) {}

bool KyVxaPalette::AddColor(const float rgba[4])
{
    if (m_colorCount >= kMaxColors)
        return false;
    std::memcpy(m_colors[m_colorCount++], rgba, sizeof(float) * 4);
    return true;
}

KyVxaPaletteGroup::KyVxaPaletteGroup(const char* name) : m_name(name ? name : ""), m_nameHash(KyHash::Compute(name)) {}

void KyVxaPaletteGroup::AddPalette(std::unique_ptr<KyVxaPalette> palette)
{
    if (palette)
        m_palettes.push_back(std::move(palette));
}

const KyVxaPalette* KyVxaPaletteGroup::FindPalette(uint32_t paletteHash) const
{
    for (const auto& palette : m_palettes)
    {
        if (palette->GetNameHash() == paletteHash)
            return palette.get();
    }
    return nullptr;
}

int32_t KyVxaPaletteGroup::GetPaletteIndex(uint32_t tagId) const
{
    for (const KyVxaPaletteTag& tag : m_tags)
    {
        if (tag.m_id == tagId)
            return tag.m_index;
    }
    return -1;
}

bool KyVxaPaletteLibrary::AddPaletteGroup(std::unique_ptr<KyVxaPaletteGroup> group)
{
    if (!group)
        return false;
    if (m_byHash.count(group->GetNameHash()) != 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyVxaPaletteLibrary::AddPaletteGroup", "Palette group %s already registered",
              group->GetName());
        return false;
    }
    m_byHash[group->GetNameHash()] = m_groups.size();
    m_groups.push_back(std::move(group));
    return true;
}

const KyVxaPaletteGroup* KyVxaPaletteLibrary::FindPaletteGroup(uint32_t groupHash) const
{
    if (groupHash == KyHash::kInvalid)
        return nullptr;
    const auto it = m_byHash.find(groupHash);
    return it == m_byHash.end() ? nullptr : m_groups[it->second].get();
}

const KyVxaPaletteGroup* KyVxaPaletteLibrary::FindPaletteGroupByName(const char* name) const
{
    return FindPaletteGroup(KyHash::Compute(name));
}

bool KyVxaPaletteLibrary::HasPalette(const KyVxaPaletteKey& key) const
{
    if (key.m_paletteHash == 0)
        return false;
    const KyVxaPaletteGroup* group = FindPaletteGroup(key.m_groupHash);
    return group != nullptr && group->FindPalette(key.m_paletteHash) != nullptr;
}

KyVxaPaletteKey KyVxaPaletteLibrary::GetDefaultPaletteKey(uint32_t groupHash) const
{
    const KyVxaPaletteGroup* group = FindPaletteGroup(groupHash);
    if (group == nullptr)
        return KyVxaPaletteKey();
    const KyVxaPalette* first = group->GetPalette(0);
    return KyVxaPaletteKey(groupHash, first ? first->GetNameHash() : 0);
}

const KyVxaPalette* KyVxaPaletteLibrary::ResolveHandle(const KyVxaPaletteKey& key) const
{
    static const char kFunction[] = "KyVxaPaletteLibrary::ResolveHandle";
    if (key.m_paletteHash == 0)
        return nullptr;
    const KyVxaPaletteGroup* group = FindPaletteGroup(key.m_groupHash);
    if (group == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "palette group 0x%x not found", key.m_groupHash);
        return nullptr;
    }
    const KyVxaPalette* palette = group->FindPalette(key.m_paletteHash);
    if (palette == nullptr)
        KyLog(kLogError, g_logChannelDefault, kFunction, "palette 0x%x not found in palette group 0x%x",
              key.m_paletteHash, key.m_groupHash);
    return palette;
}

bool KyVxaPaletteLibrary::Load(KyResourceManager* resources, const char* fileName)
{
    KyResourceBlob blob;
    if (resources == nullptr || !resources->LoadResourceAsText(KyHash(fileName), blob) || blob.GetSize() == 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyVxaReferenceTable::LoadPaletteLibrary", "Unable to load palette library %s",
              fileName ? fileName : "");
        return false;
    }
    // The blob's size counts the terminating zero.
    return LoadFromText(reinterpret_cast<const char*>(blob.GetData()), blob.GetSize() - 1);
}

bool KyVxaPaletteLibrary::LoadFromText(const char* text, size_t length)
{
    tinyxml2::XMLDocument document;
    if (text == nullptr || document.Parse(text, length) != tinyxml2::XML_SUCCESS)
        return false;
    const tinyxml2::XMLElement* root = document.RootElement();
    const tinyxml2::XMLElement* config = root ? root->FirstChildElement("config") : nullptr;
    if (config == nullptr)
        return false;
    const tinyxml2::XMLElement* groups = config->FirstChildElement("palettegroups");
    if (groups == nullptr)
        return true;
    std::vector<GroupDesc> descs;
    bool anyElement = false;
    for (const tinyxml2::XMLElement* element = groups->FirstChildElement("palettegroup"); element;
         element = element->NextSiblingElement("palettegroup"))
    {
        anyElement = true;
        GroupDesc desc;
        if (ReadPaletteGroup(element, desc))
            descs.push_back(std::move(desc));
    }
    if (anyElement && descs.empty())
        return false;
    for (const GroupDesc& desc : descs)
    {
        auto group = std::make_unique<KyVxaPaletteGroup>(desc.m_name.c_str());
        for (const PaletteDesc& paletteDesc : desc.m_palettes)
        {
            auto palette = std::make_unique<KyVxaPalette>(paletteDesc.m_name.c_str());
            // Colours past the shader's 64 are dropped.
            for (const auto& color : paletteDesc.m_colors)
                palette->AddColor(color.data());
            group->AddPalette(std::move(palette));
        }
        group->SetTags(desc.m_tags);
        AddPaletteGroup(std::move(group));
    }
    return true;
}

namespace KyVxaPaletteUtils
{
bool ParseColor(const char* text, float rgba[4])
{
    if (text == nullptr)
        return false;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (*text != '#')
        return false;
    ++text;
    uint32_t value = 0;
    int32_t digits = 0;
    for (; std::isxdigit(static_cast<unsigned char>(*text)); ++text, ++digits)
    {
        if (digits == 8)
            return false;  // more than 32 bits
        const char c = char(std::tolower(static_cast<unsigned char>(*text)));
        value = value << 4 | uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (digits == 0 || *text != '\0')
        return false;
    for (int32_t i = 0; i < 4; ++i)
        rgba[i] = float((value >> (24 - 8 * i)) & 0xFF) / 255.0f;
    return true;
}
}  // namespace KyVxaPaletteUtils
