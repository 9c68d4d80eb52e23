/*
 * Reads a palette library from XML text into groups of colour palettes and finds them by name
 * hash. Load fetches the text and passes it to LoadFromText, which lets ReadXml build each group
 * and then files the good ones through AddPaletteGroup. The library keeps the groups in a vector
 * and maps each name hash to an index there. A lookup goes from group hash to group, then searches
 * that group's palettes in order.
 */
#include "engine/resource/KyVxaPaletteLibrary.h"

#include <tinyxml2.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/resource/KyResourceBlob.h"
#include "engine/resource/KyResourceManager.h"

namespace
{
// A missing or empty element gives an empty string, never null, which the number and colour
// parsers reject like other malformed text.
const char* TextOf(const tinyxml2::XMLElement* element)
{
    const char* text = element ? element->GetText() : nullptr;
    return text ? text : "";
}

// A whole unsigned decimal number that fits 32 bits; false for anything else
// (a sign, trailing text, an overflow).
bool ParseUnsigned(const char* text, uint32_t& value)
{
    // strtoull itself would skip leading spaces and accept a sign, turning "-1" into a huge value,
    // so the first character must be a digit.
    if (text == nullptr || *text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // "4294967295" passes; "4294967296" exceeds 32 bits and "12x" stops at the x, so both fail and
    // leave value unchanged.
    if (*end != '\0' || errno == ERANGE || v > 0xFFFFFFFFull)
        return false;
    value = uint32_t(v);
    return true;
}

// A whole signed decimal number that fits 32 bits.
bool ParseSigned(const char* text, int32_t& value)
{
    // strtoll skips leading white space, so it is refused here. The cast matters because isspace
    // is undefined for negative char values.
    if (text == nullptr || *text == '\0' || std::isspace(static_cast<unsigned char>(*text)))
        return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int32_t(v);
    return true;
}
}  // namespace

KyVxaPalette::KyVxaPalette(const char* name) : m_name(name ? name : ""), m_nameHash(KyHash::Compute(name)) {}

bool KyVxaPalette::AddColor(const float rgba[4])
{
    // A full palette stays as it is, and the false return tells the caller the colour was not
    // taken.
    if (m_colorCount >= kMaxColors)
        return false;
    std::memcpy(m_colors[m_colorCount++], rgba, sizeof(float) * 4);
    return true;
}

bool KyVxaPalette::AddPackedColor(uint32_t rgba)
{
    float components[4];
    // The first component comes from the top byte: 0xFF8000FF is shifted by 24, 16, 8 and 0 and
    // gives 1.0, about 0.502, 0.0 and 1.0.
    for (int32_t i = 0; i < 4; ++i)
        components[i] = float((rgba >> (24 - 8 * i)) & 0xFF) / 255.0f;
    return AddColor(components);
}

KyVxaPaletteGroup::KyVxaPaletteGroup(const char* name) : m_name(name ? name : ""), m_nameHash(KyHash::Compute(name)) {}

// The clips and palettes elements may be absent, but one that is present must yield at least one
// item or the read fails. On failure the group may already have its new name and clips, so the
// caller should discard it, as LoadFromText does.
bool KyVxaPaletteGroup::ReadXml(const tinyxml2::XMLElement* element, KyVxaPaletteGroup& group)
{
    if (element == nullptr)
        return false;
    const char* name = element->Attribute("name");
    group.m_name = name ? name : "";
    group.m_nameHash = KyHash::Compute(group.m_name.CStr());
    if (const tinyxml2::XMLElement* clips = element->FirstChildElement("clips"))
    {
        group.m_clips.clear();
        for (const tinyxml2::XMLElement* clip = clips->FirstChildElement("clip"); clip;
             clip = clip->NextSiblingElement("clip"))
        {
            const char* text = TextOf(clip);
            if (text[0] != '\0')
                group.m_clips.emplace_back(text);
        }
        if (group.m_clips.empty())
            return false;
    }
    if (const tinyxml2::XMLElement* palettes = element->FirstChildElement("palettes"))
    {
        // Read into a temporary list first, so a failure here leaves the group's existing palettes
        // in place.
        std::vector<PaletteData> read;
        if (!ReadPalettes(palettes, "palette", read))
            return false;
        group.m_palettes.clear();
        for (const PaletteData& data : read)
        {
            auto palette = std::make_unique<KyVxaPalette>(data.m_name.CStr());
            // Colours past the shader's 64 are dropped.
            for (uint32_t color : data.m_colors)
                palette->AddPackedColor(color);
            group.m_palettes.push_back(std::move(palette));
        }
    }
    // Cleared even without a tags element, whereas clips and palettes are replaced just when their
    // element is present.
    group.m_tags.clear();
    if (const tinyxml2::XMLElement* tags = element->FirstChildElement("tags"))
    {
        for (const tinyxml2::XMLElement* tag = tags->FirstChildElement("tag"); tag; tag = tag->NextSiblingElement("tag"))
        {
            KyVxaPaletteTag entry;
            if (!ParseUnsigned(TextOf(tag->FirstChildElement("id")), entry.m_id))
                entry.m_id = 0;
            // An unreadable index becomes -1, the same answer GetPaletteIndex gives for an unknown
            // tag.
            if (!ParseSigned(TextOf(tag->FirstChildElement("index")), entry.m_index))
                entry.m_index = -1;
            group.m_tags.push_back(entry);
        }
    }
    return true;
}

// Palettes without a colors element are skipped. One whose colors element holds no valid value is
// still kept, with no colours. False means the list ended up empty.
bool KyVxaPaletteGroup::ReadPalettes(const tinyxml2::XMLElement* element, const char* childName,
                                     std::vector<PaletteData>& palettes)
{
    palettes.clear();
    if (element == nullptr || childName == nullptr)
        return false;
    for (const tinyxml2::XMLElement* palette = element->FirstChildElement(childName); palette;
         palette = palette->NextSiblingElement(childName))
    {
        const tinyxml2::XMLElement* colors = palette->FirstChildElement("colors");
        if (colors == nullptr)
            continue;
        PaletteData data;
        const char* paletteName = palette->Attribute("name");
        data.m_name = paletteName ? paletteName : "";
        for (const tinyxml2::XMLElement* color = colors->FirstChildElement("color"); color;
             color = color->NextSiblingElement("color"))
        {
            uint32_t value = 0;
            // An invalid colour is left out without a placeholder, so the colours after it move
            // down one index.
            if (KyVxaPaletteUtils::ParseColorValue(TextOf(color), value))
                data.m_colors.push_back(value);
        }
        palettes.push_back(std::move(data));
    }
    return !palettes.empty();
}

void KyVxaPaletteGroup::AddPalette(std::unique_ptr<KyVxaPalette> palette)
{
    if (palette)
        m_palettes.push_back(std::move(palette));
}

// Linear search; when two palettes share a name hash, the one added first is found.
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
    // The first group under a name wins. A rejected duplicate is destroyed when the by-value
    // pointer goes out of scope.
    if (m_byHash.count(group->GetNameHash()) != 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyVxaPaletteLibrary::AddPaletteGroup", "Palette group %s already registered",
              group->GetName());
        return false;
    }
    // The size before the push is the index the new group will get: 0 for the first, 1 for the
    // second. The stored indices hold only while groups are appended and not removed or reordered.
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

// Answers quietly, unlike ResolveHandle, which logs a group or palette that is not found.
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
    // A group without palettes gives a key with palette hash 0, which ResolveHandle takes as no
    // palette and answers with null.
    return KyVxaPaletteKey(groupHash, first ? first->GetNameHash() : 0);
}

const KyVxaPalette* KyVxaPaletteLibrary::ResolveHandle(const KyVxaPaletteKey& key) const
{
    static const char kFunction[] = "KyVxaPaletteLibrary::ResolveHandle";
    // Palette hash 0 is a valid way to say no palette, so it is not logged as an error.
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
    // The test for size 0 also protects the subtraction below, where 0 - 1 would wrap to a huge
    // length.
    if (resources == nullptr || !resources->LoadResourceAsText(KyHash(fileName), blob) || blob.GetSize() == 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyVxaReferenceTable::LoadPaletteLibrary", "Unable to load palette library %s",
              fileName ? fileName : "");
        return false;
    }
    // The blob's size counts the terminating zero.
    return LoadFromText(reinterpret_cast<const char*>(blob.GetData()), blob.GetSize() - 1);
}

// Text that does not parse or lacks the config element fails, while a config without palettegroups
// is a valid empty library. Bad groups are dropped one by one: with three groups, one of them
// malformed, two are added and the result is true.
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
    // Every group is read before any is added, so that a file whose groups
    // all fail adds nothing.
    std::vector<std::unique_ptr<KyVxaPaletteGroup>> read;
    bool anyElement = false;
    for (const tinyxml2::XMLElement* element = groups->FirstChildElement("palettegroup"); element;
         element = element->NextSiblingElement("palettegroup"))
    {
        anyElement = true;
        auto group = std::make_unique<KyVxaPaletteGroup>();
        if (KyVxaPaletteGroup::ReadXml(element, *group))
            read.push_back(std::move(group));
    }
    if (anyElement && read.empty())
        return false;
    // A duplicate name is refused and logged by AddPaletteGroup, but does not change the result.
    for (auto& group : read)
        AddPaletteGroup(std::move(group));
    return true;
}

namespace KyVxaPaletteUtils
{
// Accepts a # followed by one to eight hex digits, with white space allowed around the whole.
// Digits fill the value from the low end without padding, so "#ff8000ff" gives 0xFF8000FF and
// "#ff" gives 0x000000FF. On failure result is untouched.
bool ParseColorValue(const char* text, uint32_t& result)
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
        // Each digit shifts the value up four bits: "#1f" goes from 0 to 1, then to 1 * 16 + 15 =
        // 31. Lower-casing first leaves a single letter range to handle.
        value = value << 4 | uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (digits == 0 || *text != '\0')
        return false;
    result = value;
    return true;
}

// Splits the bytes in the same order as AddPackedColor; rgba is not written when the text is
// invalid.
bool ParseColor(const char* text, float rgba[4])
{
    uint32_t value = 0;
    if (!ParseColorValue(text, value))
        return false;
    for (int32_t i = 0; i < 4; ++i)
        rgba[i] = float((value >> (24 - 8 * i)) & 0xFF) / 255.0f;
    return true;
}
}  // namespace KyVxaPaletteUtils
