#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/KySingleton.h"
#include "engine/core/KyStringFixed.h"

class KyRenderContext;
namespace tinyxml2
{
class XMLElement;
}

// A palette of vector-mesh colours: up to 64 colours of four floats, set as
// the "gPalette" shader constant when a solid fill draws.
class KyVxaPalette
{
public:
    static constexpr uint32_t kMaxColors = 64;

    // 0xRRGGBBAA split most significant byte first, each byte / 255; false when full.
    bool AddColor(uint32_t color);
    // Sets "gPalette" on the context's current shader; false without a shader.
    bool Apply(KyRenderContext& context) const;

    KyStringFixed<64> m_name;
    uint32_t m_nameHash = 0xFFFFFFFFu;
    uint32_t m_colorCount = 0;
    float m_colors[kMaxColors][4] = {};
};

// One "palettegroup" of the palette library XML.
class KyVxaPaletteGroup
{
public:
    struct PaletteData
    {
        KyStringFixed<64> m_name;
        std::vector<uint32_t> m_colors;
    };
    struct Tag
    {
        uint32_t m_id = 0;
        int32_t m_paletteIndex = -1;
    };

    static bool ReadXml(const tinyxml2::XMLElement* element, KyVxaPaletteGroup& group);
    static bool ReadPalettes(const tinyxml2::XMLElement* element, const char* childName,
                             std::vector<PaletteData>& palettes);

    KyStringFixed<64> m_name;
    std::vector<KyStringFixed<64>> m_clips;
    std::vector<PaletteData> m_palettes;
    std::vector<Tag> m_tags;
};

// The palette groups by the KyHash of their names, their palettes by the
// KyHash of the palette names. Registers itself as the render context's
// resolver of default palettes while it exists.
class KyVxaPaletteLibrary : public KySingleton<KyVxaPaletteLibrary>
{
public:
    struct Handle
    {
        uint32_t m_groupKey = 0;
        uint32_t m_paletteKey = 0;
    };

    KyVxaPaletteLibrary();
    ~KyVxaPaletteLibrary();

    void AddPaletteGroup(const KyVxaPaletteGroup& group);
    Handle GetDefaultPalette(uint32_t groupKey) const;
    const KyVxaPalette* ResolveHandle(const Handle& handle) const;

private:
    struct Group
    {
        uint32_t m_firstPaletteKey = 0;
        std::unordered_map<uint32_t, std::unique_ptr<KyVxaPalette>> m_palettes;
    };
    std::unordered_map<uint32_t, Group> m_groups;
};
