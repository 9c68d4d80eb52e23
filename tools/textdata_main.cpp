// kytextdata: writes the game's text data under a data folder.
//
//   kytextdata <data folder> [font folder] [fallback font]
//
// loc/<language>.dct: the dictionaries of every language.
// fonts/gamefont.fnt, fonts/debugfont.fnt and their pages: screen fonts baked
// from DejaVu (Debian fonts-dejavu-core; font folder default
// /usr/share/fonts/truetype/dejavu). The game font also holds every other
// character of the shipped texts (the Japanese, Korean and Chinese ones),
// taken from the fallback font (Debian fonts-wqy-microhei; default
// /usr/share/fonts/truetype/wqy/wqy-microhei.ttc).

#define STB_TRUETYPE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/KyFontBaker.h"
#include "tools/KyGameTexts.h"

namespace
{
// The target folder must already exist, since fopen creates no directories. An existing file is
// emptied on opening, so a failed write leaves a partial file behind. An empty vector gives an
// empty file and still counts as success.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        std::fprintf(stderr, "kytextdata: cannot write %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result matters
    // too: buffered bytes may reach the disk only here, and a full disk can show up at this point.
    return std::fclose(file) == 0 && ok;
}

// Appends to bytes instead of replacing them, so callers pass an empty vector. The result is then
// false for an empty file as well as for one that can't be opened.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    uint8_t chunk[65536];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + count);
    std::fclose(file);
    return !bytes.empty();
}

// Latin, Latin-1, Latin Extended-A, Greek, Cyrillic and common punctuation.
std::vector<int32_t> Codepoints()
{
    // The upper bounds are exclusive, and 127 to 159 are left out because they are control codes.
    // The ranges and the list below don't overlap, so no code appears twice.
    std::vector<int32_t> codes;
    for (int32_t c = 32; c < 127; ++c)
        codes.push_back(c);
    for (int32_t c = 160; c < 384; ++c)
        codes.push_back(c);
    for (int32_t c = 0x391; c < 0x3CA; ++c)
        codes.push_back(c);
    for (int32_t c = 0x400; c < 0x460; ++c)
        codes.push_back(c);
    for (int32_t c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x2122})
        codes.push_back(c);
    return codes;
}

// The characters of the shipped texts (well-formed UTF-8, written here).
std::vector<int32_t> TextCodepoints()
{
    // Repeated characters stay in the result; BakeFont drops them when it merges the lists.
    std::vector<int32_t> codes;
    for (const std::string& text : KyGameTexts::TranslatedTexts())
        for (size_t i = 0; i < text.size();)
        {
            const uint8_t lead = uint8_t(text[i]);
            // The lead byte gives the sequence length, and the mask keeps its payload bits. For E3
            // 81 82 the length is 3 and the mask 0xFF >> 4 = 0x0F, leaving 3; the loop then makes
            // 3 * 64 + 1 = 193 and 193 * 64 + 2 = 12354, which is U+3042.
            const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            int32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
            for (size_t k = 1; k < length && i + k < text.size(); ++k)
                code = (code << 6) | (uint8_t(text[i + k]) & 0x3F);
            codes.push_back(code);
            i += length;
        }
    return codes;
}

bool ReadFont(const std::string& path, std::vector<uint8_t>& ttf)
{
    if (ReadFile(path, ttf))
        return true;
    std::fprintf(stderr, "kytextdata: cannot read %s\n", path.c_str());
    return false;
}

// An empty fallbackPath means no fallback font, and then the characters of the texts aren't added
// either.
bool BakeFont(const std::string& ttfPath, const std::string& name, int32_t pixelHeight, float lineBox,
              int32_t pageSize, const std::string& folder, const std::string& fallbackPath = std::string())
{
    std::vector<uint8_t> ttf;
    std::vector<uint8_t> fallback;
    if (!ReadFont(ttfPath, ttf) || (!fallbackPath.empty() && !ReadFont(fallbackPath, fallback)))
        return false;
    std::vector<int32_t> codepoints = Codepoints();
    if (!fallbackPath.empty())
    {
        // Searching the growing list removes duplicates within the texts as well as those already
        // in the fixed ranges. The test against 32 keeps control characters such as line breaks
        // out of the font.
        for (int32_t code : TextCodepoints())
            if (code >= 32 && std::find(codepoints.begin(), codepoints.end(), code) == codepoints.end())
                codepoints.push_back(code);
    }
    KyFontBaker baker;
    baker.m_pixelHeight = pixelHeight;
    baker.m_lineBox = lineBox;
    baker.m_pageSize = pageSize;
    KyScreenFontWriter font;
    std::vector<KyFontBaker::Page> pages;
    if (!baker.Bake(ttf, codepoints, name, font, pages, fallbackPath.empty() ? nullptr : &fallback))
    {
        std::fprintf(stderr, "kytextdata: %s or its fallback is no TrueType font\n", ttfPath.c_str());
        return false;
    }
    // Page i must be saved under the name in font.m_pages[i], because the two lists run in
    // parallel. The .fnt file follows only once every page is written.
    for (size_t i = 0; i < pages.size(); ++i)
    {
        const std::string path = folder + font.m_pages[i];
        if (!stbi_write_png(path.c_str(), pageSize, pageSize, 4, pages[i].m_rgba.data(), pageSize * 4))
        {
            std::fprintf(stderr, "kytextdata: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return WriteFile(folder + name + ".fnt", font.Build());
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4)
    {
        std::fprintf(stderr, "usage: kytextdata <data folder> [font folder] [fallback font]\n");
        return 2;
    }
    const std::string data = std::string(argv[1]) + "/";
    const std::string fonts = argc >= 3 ? std::string(argv[2]) + "/" : "/usr/share/fonts/truetype/dejavu/";
    const std::string fallback =
        argc == 4 ? std::string(argv[3]) : "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    // The first failure ends the run with 1, and files already written stay in place. Wrong usage
    // returns 2 instead.
    for (const KyGameTexts::Language& language : KyGameTexts::Languages())
        if (!WriteFile(data + "loc/" + language.m_file, KyGameTexts::BuildDictionary(language)))
            return 1;
    if (!BakeFont(fonts + "DejaVuSans-Bold.ttf", "gamefont", 32, 2.0f, 512, data + "fonts/", fallback))
        return 1;
    if (!BakeFont(fonts + "DejaVuSansMono.ttf", "debugfont", 16, 0.0f, 256, data + "fonts/"))
        return 1;
    return 0;
}
