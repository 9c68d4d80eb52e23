/*
 * Turns palette group XML into colour palettes that are looked up by name hash. ReadXml and
 * ReadPalettes fill a plain KyVxaPaletteGroup record, and AddPaletteGroup converts its palettes
 * into KyVxaPalette objects owned by the library. From then on a group key leads through
 * GetDefaultPalette to a handle, ResolveHandle turns the handle into a palette, and Apply hands
 * its colours to the current shader. A palette key of zero stands for no palette along that path.
 */
#include "engine/anim/KyVxaPaletteGroup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyShader.h"

bool KyVxaPalette::AddColor(uint32_t color)
{
    if (m_colorCount >= kMaxColors)
        return false;
    // The shift runs 24, 16, 8, 0, so 0xFF800040 is stored as 1.0, 0.502, 0.0, 0.251.
    for (int i = 0; i < 4; ++i)
        m_colors[m_colorCount][i] = float((color >> (24 - 8 * i)) & 0xFF) / 255.0f;
    ++m_colorCount;
    return true;
}

bool KyVxaPalette::Apply(KyRenderContext& context) const
{
    KyShader* shader = context.GetCurrentShader();
    if (shader == nullptr)
        return false;
    return shader->SetVectorArray(KyHash::Compute("gPalette"), m_colorCount, &m_colors[0][0]);
}

namespace
{
const char* TextOf(const tinyxml2::XMLElement* e) { return e != nullptr && e->GetText() != nullptr ? e->GetText() : ""; }

// A whole unsigned decimal number; false for anything else.
bool ParseUnsigned(const char* text, uint32_t& value)
{
    // strtoull skips leading spaces and accepts a sign, turning "-1" into a huge value, so the
    // first character has to be a digit.
    if (text == nullptr || *text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // A number too long for 64 bits comes back as the largest one and fails the range test too.
    // The caller's value is written only on success.
    if (*end != 0 || v > 0xFFFFFFFFull)
        return false;
    value = uint32_t(v);
    return true;
}

bool ParseSigned(const char* text, int32_t& value)
{
    if (text == nullptr || *text == 0)
        return false;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // Text without digits leaves end at its start, so the first test refuses it. Unlike
    // ParseUnsigned, leading spaces and a sign are accepted.
    if (*end != 0 || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int32_t(v);
    return true;
}
}  // namespace

bool KyVxaPaletteGroup::ReadXml(const tinyxml2::XMLElement* element, KyVxaPaletteGroup& group)
{
    if (element == nullptr)
        return false;
    const char* name = element->Attribute("name");
    group.m_name = name != nullptr ? name : "";
    // A missing clips element is allowed and leaves the group's list as it was, but one that is
    // present must hold at least one clip with text.
    if (const tinyxml2::XMLElement* clips = element->FirstChildElement("clips"))
    {
        group.m_clips.clear();
        for (const tinyxml2::XMLElement* c = clips->FirstChildElement("clip"); c != nullptr;
             c = c->NextSiblingElement("clip"))
        {
            const char* text = TextOf(c);
            if (text[0] != 0)
                group.m_clips.emplace_back(text);
        }
        if (group.m_clips.empty())
            return false;
    }
    if (const tinyxml2::XMLElement* palettes = element->FirstChildElement("palettes"))
    {
        if (!ReadPalettes(palettes, "palette", group.m_palettes))
            return false;
    }
    group.m_tags.clear();
    if (const tinyxml2::XMLElement* tags = element->FirstChildElement("tags"))
    {
        for (const tinyxml2::XMLElement* t = tags->FirstChildElement("tag"); t != nullptr;
             t = t->NextSiblingElement("tag"))
        {
            Tag tag;
            const tinyxml2::XMLElement* id = t->FirstChildElement("id");
            // A missing or malformed id or index does not refuse the group: the tag is kept with 0
            // or -1 in that field.
            if (id == nullptr || !ParseUnsigned(TextOf(id), tag.m_id))
                tag.m_id = 0;
            const tinyxml2::XMLElement* index = t->FirstChildElement("index");
            if (index == nullptr || !ParseSigned(TextOf(index), tag.m_paletteIndex))
                tag.m_paletteIndex = -1;
            group.m_tags.push_back(tag);
        }
    }
    return true;
}

bool KyVxaPaletteGroup::ReadPalettes(const tinyxml2::XMLElement* element, const char* childName,
                                     std::vector<PaletteData>& palettes)
{
    palettes.clear();
    if (element == nullptr)
        return false;
    for (const tinyxml2::XMLElement* p = element->FirstChildElement(childName); p != nullptr;
         p = p->NextSiblingElement(childName))
    {
        const tinyxml2::XMLElement* colors = p->FirstChildElement("colors");
        if (colors == nullptr)
            continue;  // not counted
        PaletteData palette;
        const char* name = p->Attribute("name");
        palette.m_name = name != nullptr ? name : "";
        for (const tinyxml2::XMLElement* c = colors->FirstChildElement("color"); c != nullptr;
             c = c->NextSiblingElement("color"))
        {
            const char* text = TextOf(c);
            unsigned int value = 0;
            char extra = 0;
            // The %c catches trailing characters: "#FF8000FF" converts one item and is kept,
            // "#FF80zz" converts two and is skipped. Short values are not padded, so "#FF0000"
            // becomes 0x00FF0000, whose top byte, the red one, is 0.
            if (text[0] == '#' && std::sscanf(text + 1, "%x%c", &value, &extra) == 1)
                palette.m_colors.push_back(uint32_t(value));
        }
        // A palette with a colors element is kept even when none of its colours could be read.
        palettes.push_back(std::move(palette));
    }
    return !palettes.empty();
}

namespace
{
bool ResolveDefaultPalette(uint32_t groupKey, KyPalettePair& pair)
{
    const KyVxaPaletteLibrary* library = KyVxaPaletteLibrary::PeekInstance();
    if (library == nullptr)
        return false;
    const KyVxaPaletteLibrary::Handle handle = library->GetDefaultPalette(groupKey);
    // An unknown group gives a handle of two zeros; the pair is left untouched then.
    if (handle.m_groupKey == 0 && handle.m_paletteKey == 0)
        return false;
    pair.m_groupKey = handle.m_groupKey;
    pair.m_paletteKey = handle.m_paletteKey;
    return true;
}
}  // namespace

KyVxaPaletteLibrary::KyVxaPaletteLibrary() { KyRenderContext::SetDefaultPaletteResolver(&ResolveDefaultPalette); }

KyVxaPaletteLibrary::~KyVxaPaletteLibrary() { KyRenderContext::SetDefaultPaletteResolver(nullptr); }

void KyVxaPaletteLibrary::AddPaletteGroup(const KyVxaPaletteGroup& group)
{
    const uint32_t groupKey = KyHash::Compute(group.m_name.CStr());
    Group& entry = m_groups[groupKey];
    // Adding a group whose name hash is already present replaces its palettes and destroys the old
    // ones, so pointers ResolveHandle returned for them must no longer be used.
    entry.m_palettes.clear();
    entry.m_firstPaletteKey = 0;
    for (const KyVxaPaletteGroup::PaletteData& data : group.m_palettes)
    {
        auto palette = std::make_unique<KyVxaPalette>();
        palette->m_name = data.m_name;
        palette->m_nameHash = KyHash::Compute(data.m_name.CStr());
        // The result of AddColor is ignored, so colours after the 64th are dropped.
        for (uint32_t colour : data.m_colors)
            palette->AddColor(colour);
        // Zero means no first palette yet; the first one in file order becomes the group's
        // default.
        if (entry.m_firstPaletteKey == 0)
            entry.m_firstPaletteKey = palette->m_nameHash;
        // Of two palettes with the same name the later one is kept. std::move is only a cast here,
        // so the hash can still be read through palette for the key.
        entry.m_palettes[palette->m_nameHash] = std::move(palette);
    }
}

KyVxaPaletteLibrary::Handle KyVxaPaletteLibrary::GetDefaultPalette(uint32_t groupKey) const
{
    auto group = m_groups.find(groupKey);
    if (group == m_groups.end())
        return Handle{};
    // A group without palettes gives its key with palette key 0, which ResolveHandle answers with
    // null and no log entry.
    return Handle{groupKey, group->second.m_firstPaletteKey};
}

const KyVxaPalette* KyVxaPaletteLibrary::ResolveHandle(const Handle& handle) const
{
    auto group = m_groups.find(handle.m_groupKey);
    if (group == m_groups.end())
    {
        KyLog(kLogError, g_logChannelDefault, "KyVxaPaletteLibrary::ResolveHandle", "palette group 0x%x not found",
              handle.m_groupKey);
        return nullptr;
    }
    if (handle.m_paletteKey == 0)
        return nullptr;
    auto palette = group->second.m_palettes.find(handle.m_paletteKey);
    if (palette == group->second.m_palettes.end())
    {
        KyLog(kLogError, g_logChannelDefault, "KyVxaPaletteLibrary::ResolveHandle",
              "palette 0x%x not found in palette group 0x%x", handle.m_paletteKey, handle.m_groupKey);
        return nullptr;
    }
    // The library keeps ownership of the palette.
    return palette->second.get();
}
