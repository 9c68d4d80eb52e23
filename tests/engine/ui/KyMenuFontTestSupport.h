#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/KyDictionary.h"
#include "engine/render/KyScreenFontMgr.h"
#include "tests/engine/render/KyScreenFontTestSupport.h"

// Screen fonts for the menu widgets' tests: the small test font ('A' 22 wide,
// 'B' 20, '?' 18, the space 10, line height 32) as font 0, or no fonts at all.
namespace KyMenuTestFonts
{
// The test font; without the space it also lacks the '?' that stands in for
// missing characters, so that a space measures nothing.
inline KyScreenFontWriter Writer(bool withSpace = true)
{
    KyScreenFontWriter writer = KyTestFontWriter(withSpace);
    if (!withSpace)
        writer.m_glyphs.erase(std::remove_if(writer.m_glyphs.begin(), writer.m_glyphs.end(),
                                             [](const KyScreenFontWriter::Glyph& g) { return g.m_id == ' '; }),
                              writer.m_glyphs.end());
    return writer;
}

// A fresh font manager holding the writer's font as font 0.
inline bool Install(const KyScreenFontWriter& writer)
{
    KyScreenFont::SetPageLoader(&KyTestPageLoader);
    KyTextureReferenceTable::DestroyInstance();
    KyTextureReferenceTable::GetInstance()->SetCapacity(64);
    KyScreenFontMgr::DestroyInstance();
    const std::vector<uint8_t> bytes = writer.Build();
    std::unique_ptr<KyScreenFont> font(new KyScreenFont());
    if (!font->CreateFromMemory("test", bytes.data(), uint32_t(bytes.size())))
        return false;
    return KyScreenFontMgr::GetInstance()->AddLoadedFont(std::move(font)) == 0;
}

// A fresh font manager holding the shipped game font (data/fonts/gamefont.fnt)
// as font 0, to measure the shipped texts as the game draws them.
inline bool InstallShipped()
{
    KyScreenFont::SetPageLoader(&KyTestPageLoader);
    KyTextureReferenceTable::DestroyInstance();
    KyTextureReferenceTable::GetInstance()->SetCapacity(64);
    KyScreenFontMgr::DestroyInstance();
    std::ifstream file(std::string(KY_SOURCE_DIR) + "/data/fonts/gamefont.fnt", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::unique_ptr<KyScreenFont> font(new KyScreenFont());
    if (bytes.empty() || !font->CreateFromMemory("gamefont", bytes.data(), uint32_t(bytes.size())))
        return false;
    return KyScreenFontMgr::GetInstance()->AddLoadedFont(std::move(font)) == 0;
}

// Every shipped language's dictionary (data/loc/*.dct), by its file's name in
// name order, to measure each language's texts.
inline std::vector<std::pair<std::string, std::unique_ptr<KyDictionary>>> ShippedDictionaries()
{
    std::vector<std::pair<std::string, std::unique_ptr<KyDictionary>>> dictionaries;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(KY_SOURCE_DIR) + "/data/loc"))
    {
        if (entry.path().extension() != ".dct")
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::string name = entry.path().filename().string();
        auto dictionary = std::make_unique<KyDictionary>();
        dictionary->LoadFromMemory(name.c_str(), bytes.data(), uint32_t(bytes.size()));
        dictionaries.emplace_back(name, std::move(dictionary));
    }
    std::sort(dictionaries.begin(), dictionaries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return dictionaries;
}

// No font manager (the widgets make an empty one on first use).
inline void Release()
{
    KyScreenFontMgr::DestroyInstance();
    KyScreenFont::SetPageLoader(nullptr);
    KyTextureReferenceTable::DestroyInstance();
}

inline KyScreenFontBounds Measure(const std::string& text, float scale)
{
    KyScreenFontBounds bounds;
    KyScreenFontMgr::GetInstance()->GetTextWidth(0, text.c_str(), uint32_t(text.size()), scale, scale, false, bounds);
    return bounds;
}
}  // namespace KyMenuTestFonts
