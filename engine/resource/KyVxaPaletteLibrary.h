#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"

class KyResourceManager;
namespace tinyxml2
{
class XMLElement;
}

// Up to 64 RGBA colours that a mesh shader reads from "gPalette".
class KyVxaPalette
{
public:
    static constexpr uint32_t kMaxColors = 64;

    // The shader array the colours go to.
    static constexpr uint32_t kPaletteArrayName = KyHash::Compute("gPalette");

    explicit KyVxaPalette(const char* name = "");

    // Hands the colours to the render context's current shader (a template, so
    // that the resource code needs nothing of the renderer).
    template <class RenderContext>
    void Apply(RenderContext* context) const
    {
        auto* shader = context ? context->GetCurrentShader() : nullptr;
        if (shader != nullptr)
            shader->SetVectorArray(kPaletteArrayName, m_colorCount, &m_colors[0][0]);
    }
    // False (nothing added) once the palette holds kMaxColors colours.
    bool AddColor(const float rgba[4]);
    // The same for a colour written as 0xRRGGBBAA: each byte, most significant
    // first, over 255.
    bool AddPackedColor(uint32_t rgba);

    const char* GetName() const { return m_name.CStr(); }
    uint32_t GetNameHash() const { return m_nameHash; }
    uint32_t GetColorCount() const { return m_colorCount; }
    const float* GetColor(uint32_t index) const { return index < m_colorCount ? m_colors[index] : nullptr; }

private:
    KyStringFixed<0> m_name;
    uint32_t m_nameHash;
    uint32_t m_colorCount = 0;
    float m_colors[kMaxColors][4] = {};
};

// A colour slot name (its hash) and the colour index it uses.
struct KyVxaPaletteTag
{
    uint32_t m_id = 0;
    int32_t m_index = -1;
};

// Named palettes that belong together, with the tags that name colour slots
// and the animation clips that draw with them.
class KyVxaPaletteGroup
{
public:
    // One palette as the XML writes it: its name and its colours as written.
    struct PaletteData
    {
        KyStringFixed<64> m_name;
        std::vector<uint32_t> m_colors;
    };

    explicit KyVxaPaletteGroup(const char* name = "");

    // Reads one "palettegroup" element into the group (name, clips, palettes,
    // tags). False without an element, when "clips" holds no named clip or
    // when "palettes" holds no palette with "colors".
    static bool ReadXml(const tinyxml2::XMLElement* element, KyVxaPaletteGroup& group);
    // Reads the childName children of element that have "colors"; false when
    // none has.
    static bool ReadPalettes(const tinyxml2::XMLElement* element, const char* childName,
                             std::vector<PaletteData>& palettes);

    void AddPalette(std::unique_ptr<KyVxaPalette> palette);
    void SetTags(const std::vector<KyVxaPaletteTag>& tags) { m_tags = tags; }
    // The first palette with the name hash, or null.
    const KyVxaPalette* FindPalette(uint32_t paletteHash) const;
    // The colour index of the first tag with the id, or -1.
    int32_t GetPaletteIndex(uint32_t tagId) const;

    const char* GetName() const { return m_name.CStr(); }
    uint32_t GetNameHash() const { return m_nameHash; }
    uint32_t GetPaletteCount() const { return uint32_t(m_palettes.size()); }
    const KyVxaPalette* GetPalette(uint32_t index) const
    {
        return index < m_palettes.size() ? m_palettes[index].get() : nullptr;
    }
    const std::vector<KyStringFixed<64>>& GetClips() const { return m_clips; }
    const std::vector<KyVxaPaletteTag>& GetTags() const { return m_tags; }

private:
    KyStringFixed<0> m_name;
    uint32_t m_nameHash;
    std::vector<KyStringFixed<64>> m_clips;
    std::vector<std::unique_ptr<KyVxaPalette>> m_palettes;
    std::vector<KyVxaPaletteTag> m_tags;
};

// Names a palette: its group's and its own name hashes. A palette hash of 0
// names no palette.
struct KyVxaPaletteKey
{
    KyVxaPaletteKey() = default;
    KyVxaPaletteKey(uint32_t groupHash, uint32_t paletteHash) : m_groupHash(groupHash), m_paletteHash(paletteHash) {}
    KyVxaPaletteKey(const char* groupName, const char* paletteName)
        : m_groupHash(KyHash::Compute(groupName)), m_paletteHash(KyHash::Compute(paletteName))
    {
    }

    uint32_t m_groupHash = 0;
    uint32_t m_paletteHash = 0;
};

// Every palette of the game in named groups, read once at start-up from the
// palette library XML. Read-only afterwards; takes no lock.
class KyVxaPaletteLibrary
{
public:
    // False for a null group and (logged) for a group whose name is taken;
    // the refused group is destroyed.
    bool AddPaletteGroup(std::unique_ptr<KyVxaPaletteGroup> group);
    const KyVxaPaletteGroup* FindPaletteGroup(uint32_t groupHash) const;
    const KyVxaPaletteGroup* FindPaletteGroupByName(const char* name) const;
    uint32_t GetGroupCount() const { return uint32_t(m_groups.size()); }
    const KyVxaPaletteGroup* GetPaletteGroupByIndex(uint32_t index) const
    {
        return index < m_groups.size() ? m_groups[index].get() : nullptr;
    }
    bool HasPalette(const KyVxaPaletteKey& key) const;
    // {group, its first palette}; {0, 0} for a group that does not exist.
    KyVxaPaletteKey GetDefaultPaletteKey(uint32_t groupHash) const;
    KyVxaPaletteKey GetDefaultPalette(uint32_t groupHash) const { return GetDefaultPaletteKey(groupHash); }
    // The palette, or null (logged when the group or the palette is missing).
    const KyVxaPalette* ResolveHandle(const KyVxaPaletteKey& key) const;

    // Reads the library XML resource into this library; false (logged when
    // the file cannot be loaded) when nothing usable was read.
    bool Load(KyResourceManager* resources, const char* fileName);
    // The same from XML text.
    bool LoadFromText(const char* text, size_t length);

private:
    std::vector<std::unique_ptr<KyVxaPaletteGroup>> m_groups;  // in the order added
    std::unordered_map<uint32_t, size_t> m_byHash;
};

namespace KyVxaPaletteUtils
{
// "#" and one to eight hexadecimal digits, optionally surrounded by spaces:
// the number as written. False for any other text.
bool ParseColorValue(const char* text, uint32_t& value);
// The same number's bytes from the most significant down, over 255.
bool ParseColor(const char* text, float rgba[4]);
}  // namespace KyVxaPaletteUtils
