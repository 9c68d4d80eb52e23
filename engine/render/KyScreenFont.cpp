/*
 * Loads bitmap fonts in the BMFont binary format, then measures and draws UTF-16 text with them.
 * Loading walks the file's blocks in order: the common block sets the metrics and empties the page
 * list, the pages block fills it, and kerning pairs attach to characters already read, so the
 * order of the blocks matters. Drawing asks the measuring pass for a line's width when the
 * alignment needs it, then walks the text, lets the text codes change the style and emits one quad
 * per visible glyph. The page loader and the inline glyph callback are static state shared between
 * fonts.
 */
#include "engine/render/KyScreenFont.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyMatrix44.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyShader.h"
#include "engine/render/KyTextCodes.h"
#include "engine/render/KyTextLayoutRecorder.h"
#include "engine/render/KyTexture.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/render/PlatformTextureLoader.h"
#include "engine/resource/KyByteBuffer.h"
#include "engine/resource/KyResourceManager.h"

namespace
{
constexpr uint32_t kScreenFontShader = 2;
constexpr uint32_t kHashScreenFontVals = KyHash::Compute("gScreenFontVals");
constexpr uint32_t kHashScreenFontOutline = KyHash::Compute("gScreenFontOutlineColor");
// Step between the records of a character block; AddChar reads bytes 0 to 19 of each.
constexpr uint32_t kCharRecordSize = 20;
// Two 4-byte character codes and a 2-byte amount.
constexpr uint32_t kKerningRecordSize = 10;

// The default page loader. It returns false when there is no engine or its renderer is not a
// PlatformRenderer, and LoadPage then logs the page as failed.
bool LoadPageWithEngineRenderer(const char* fileName, const char* folder, KyTextureHandle& handle)
{
    KyEngine* engine = KyEngine::GetInstance();
    PlatformRenderer* renderer = engine ? dynamic_cast<PlatformRenderer*>(engine->GetRenderer()) : nullptr;
    if (renderer == nullptr)
        return false;
    PlatformTextureLoader loader(renderer);
    return loader.LoadTextureFromFile(fileName, folder, handle);
}

KyScreenFont::PageLoader s_pageLoader = &LoadPageWithEngineRenderer;
// While its function is null, an inline glyph code draws nothing and takes no width.
KyInlineGlyphCallback s_inlineGlyph;

// Little-endian, put together byte by byte so that a record may start at an odd address: the bytes
// 0x34 0x12 give 0x1234.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The casts come before the shifts so that a top byte of 0x80 or more is not shifted into the sign
// of an int.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Space, no-break space and ideographic space: they move the pen in DrawText but emit no quad.
bool IsBlankGlyph(char16_t c) { return c == 32 || c == 160 || c == 0x3000; }

void SetShaderVector(KyShader* shader, uint32_t hash, float x, float y, float z, float w)
{
    const float values[4] = {x, y, z, w};
    shader->SetVector(hash, values);
}
}  // namespace

// Null brings back the default loader. Pages already loaded are untouched; the new loader serves
// later loads.
void KyScreenFont::SetPageLoader(PageLoader loader) { s_pageLoader = loader ? loader : &LoadPageWithEngineRenderer; }
const KyInlineGlyphCallback& KyScreenFont::GetInlineGlyphCallback() { return s_inlineGlyph; }
void KyScreenFont::SetInlineGlyphCallback(const KyInlineGlyphCallback& callback) { s_inlineGlyph = callback; }

KyScreenFont::KyScreenFont() = default;

KyScreenFont::~KyScreenFont() { ReleasePages(); }

// ---------------------------------------------------------------------------
// Reading the file

bool KyScreenFont::Create(const char* name)
{
    m_name = name != nullptr ? name : "";
    KyByteBuffer bytes;
    const KyHash hash = KyResourceManager::CalculateResourceNameHash("fonts", m_name.CStr(), "fnt");
    if (!KyResourceManager::GetInstance()->LoadResourceAsBinary(hash, bytes) || bytes.GetData() == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyScreenFont::Create", "File '%s' not found", m_name.CStr());
        return false;
    }
    return CreateFromMemory(m_name.CStr(), bytes.GetData(), bytes.GetSize());
}

// The bytes are needed only during the call, since the metrics, glyphs and page names are copied
// out of them. On failure m_loaded stays false, which makes MeasureText and DrawText return false,
// while whatever the earlier blocks stored remains in the font.
bool KyScreenFont::CreateFromMemory(const char* name, const uint8_t* bytes, uint32_t size)
{
    const char* function = "KyScreenFont::Create";
    m_name = name != nullptr ? name : "";
    m_loaded = false;
    if (bytes == nullptr || size < 4 || std::memcmp(bytes, "BMF", 3) != 0)
    {
        KyLog(kLogError, g_logChannelDefault, function, "File '%s' is not BMF binary", m_name.CStr());
        return false;
    }
    // The blocks begin after the three letters and a fourth byte.
    uint32_t offset = 4;
    while (offset < size)
    {
        // A block header or content that the file does not hold whole ends the
        // font: nothing is read past the end.
        if (size - offset < 5)
        {
            KyLog(kLogError, g_logChannelDefault, function, "truncated block header at %u in file '%s'", offset,
                  m_name.CStr());
            return false;
        }
        const uint8_t type = bytes[offset];
        const uint32_t blockSize = U32(bytes + offset + 1);
        // Compared by subtraction, so that a huge size cannot wrap. With size 100 and offset 40
        // there is room for 55 bytes and a block size of 0xFFFFFFFF is refused, whereas 40 + 5 +
        // 0xFFFFFFFF would wrap to 44 and pass. The header check above keeps the subtraction from
        // going below zero.
        if (blockSize > size - offset - 5)
        {
            KyLog(kLogError, g_logChannelDefault, function, "block type %d of %u bytes runs past the end of file '%s'",
                  int32_t(type), blockSize, m_name.CStr());
            return false;
        }
        const uint8_t* block = bytes + offset + 5;
        switch (type)
        {
            // Nothing in this block is needed here; it is only stepped over.
            case 1: break;
            case 2: ReadCommon(block, blockSize); break;
            case 3: ReadPages(block, blockSize); break;
            // A partial record at the end is ignored: a block of 50 bytes gives the records at 0
            // and 20, and its last 10 bytes are not read.
            case 4:
                for (uint32_t at = 0; at + kCharRecordSize <= blockSize; at += kCharRecordSize)
                    AddChar(block + at);
                break;
            // AddKerningPair looks up the first character of a pair, so this block has to follow
            // the characters it refers to.
            case 5:
                for (uint32_t at = 0; at + kKerningRecordSize <= blockSize; at += kKerningRecordSize)
                    AddKerningPair(block + at);
                break;
            default:
                KyLog(kLogError, g_logChannelDefault, function, "unrecognized block type %d in file '%s'", int32_t(type),
                      m_name.CStr());
                return false;
        }
        // The size check above keeps offset at or below size, so the loop's size - offset cannot
        // wrap.
        offset += 5 + blockSize;
    }
    m_loaded = true;
    return true;
}

// Takes the metrics and then empties the page list, so this block has to come before the pages
// block, or the pages just loaded are released again.
void KyScreenFont::ReadCommon(const uint8_t* block, uint32_t size)
{
    // Fields the block is too short to hold keep their values.
    if (size >= 2)
        m_lineHeight = int16_t(U16(block));
    if (size >= 4)
        m_base = int16_t(U16(block + 2));
    if (size >= 6)
        m_scaleW = int16_t(U16(block + 4));
    if (size >= 8)
        m_scaleH = int16_t(U16(block + 6));
    // Only a hint for the reserve below; the number of pages follows from the names in the pages
    // block.
    const uint16_t pages = size >= 10 ? U16(block + 8) : 0;
    // The softness fills bytes 15 to 18, so 19 bytes are needed. A shorter block, or a value that
    // is zero, negative or not a number, leaves m_softness as it was.
    if (size >= 19)
    {
        float softness = 0.0f;
        std::memcpy(&softness, block + 15, 4);
        if (softness > 0.0f)
            m_softness = softness;
    }
    ReleasePages();
    m_pages.reserve(pages);
}

// The names lie back to back, each ended by a zero byte: "a.dds", 0, "b.dds", 0 is 12 bytes with
// names at 0 and 6.
void KyScreenFont::ReadPages(const uint8_t* block, uint32_t size)
{
    uint32_t at = 0;
    while (at < size)
    {
        uint32_t end = at;
        while (end < size && block[end] != 0)
            ++end;
        if (end > at)
        {
            // A name cut by the block's end is taken up to the end.
            const std::string name(reinterpret_cast<const char*>(block + at), end - at);
            LoadPage(name.c_str());
        }
        // Steps over the zero byte. After a name cut by the block's end this is size + 1, which
        // also ends the loop.
        at = end + 1;
    }
}

// The position in m_pages is what DrawText looks up with a glyph's m_page.
void KyScreenFont::LoadPage(const char* fileName)
{
    KyTextureHandle handle;
    if (s_pageLoader == nullptr || !s_pageLoader(fileName, "fonts", handle))
    {
        KyLog(kLogError, g_logChannelDefault, "KyScreenFont::LoadPage", "CreateTextureFromFile on '%s' failed",
              fileName);
        return;
    }
    m_pages.push_back(handle);
}

// Serves both the destructor and ReadCommon, which starts a new page list with it.
void KyScreenFont::ReleasePages()
{
    for (KyTextureHandle& handle : m_pages)
        handle.Release();
    m_pages.clear();
}

void KyScreenFont::AddChar(const uint8_t* record)
{
    const int32_t id = int32_t(U32(record));
    KyScreenFontChar glyph;
    glyph.m_x = U16(record + 4);
    glyph.m_y = U16(record + 6);
    glyph.m_width = U16(record + 8);
    glyph.m_height = U16(record + 10);
    // The offsets and the advance are signed, unlike the position and size above: 0xFFFE is -2
    // here.
    glyph.m_xoffset = int16_t(U16(record + 12));
    glyph.m_yoffset = int16_t(U16(record + 14));
    glyph.m_xadvance = int16_t(U16(record + 16));
    glyph.m_page = record[18];
    // Only a single channel bit gives a mask; a combination such as 15 gives 0.
    switch (record[19])
    {
        case 1: glyph.m_channelMask = 0x00010000u; break;
        case 2: glyph.m_channelMask = 0x00000100u; break;
        case 4: glyph.m_channelMask = 0x00000001u; break;
        case 8: glyph.m_channelMask = 0x01000000u; break;
        default: glyph.m_channelMask = 0; break;
    }
    if (id == -1)
    {
        m_invalidGlyph = glyph;
        return;
    }
    // Other negative codes are dropped, and of two records with the same code the first is kept.
    if (id < 0 || m_chars.count(id) != 0)
        return;
    // The non-throwing form turns a failed allocation into null, which costs the font this one
    // character and not the whole load.
    std::unique_ptr<KyScreenFontChar> stored(new (std::nothrow) KyScreenFontChar(glyph));
    if (!stored)
    {
        KyLog(kLogError, g_logChannelDefault, "KyScreenFont::AddChar", "Failed to alloc memory for %d char of '%s'", id,
              m_name.CStr());
        return;
    }
    m_chars.emplace(id, std::move(stored));
}

// A pair is kept in the list of its first character, where FindKerning is asked for the character
// that follows. The second character need not be in the font.
void KyScreenFont::AddKerningPair(const uint8_t* record)
{
    const char* function = "KyScreenFont::AddKerningPair";
    const int32_t first = int32_t(U32(record));
    const int32_t second = int32_t(U32(record + 4));
    // Sign-extended, so 0xFFFF moves the next glyph one unit closer.
    const int32_t amount = int16_t(U16(record + 8));
    if (first < 0)
    {
        KyLog(kLogError, g_logChannelDefault, function, "invalid first index %d for '%s'", first, m_name.CStr());
        return;
    }
    const auto found = m_chars.find(first);
    if (found == m_chars.end())
    {
        KyLog(kLogError, g_logChannelDefault, function, "index %d not found in map for '%s'", first, m_name.CStr());
        return;
    }
    found->second->m_kerning.push_back({second, amount});
}

// The glyph stays owned by m_chars; null means the font has no such character.
const KyScreenFontChar* KyScreenFont::FindChar(int32_t code) const
{
    const auto found = m_chars.find(code);
    return found != m_chars.end() ? found->second.get() : nullptr;
}

// Falls back to the question mark. The result is still null when the font lacks that too, and both
// text loops then skip the character without moving the pen.
const KyScreenFontChar* KyScreenFont::GlyphFor(int32_t code) const
{
    if (const KyScreenFontChar* glyph = FindChar(code))
        return glyph;
    return FindChar('?');
}

// ---------------------------------------------------------------------------
// Measuring

bool KyScreenFont::MeasureText(const char16_t* text, float scaleX, float scaleY, bool firstLineOnly,
                               KyScreenFontBounds& bounds) const
{
    if (!m_loaded || text == nullptr)
        return false;
    // Uses the spacing that DrawText last took from its context, because measuring has no context
    // of its own.
    const float advance = scaleY * float(m_lineHeight) + m_lineSpacing;
    bounds.m_width = 0.0f;
    bounds.m_lastLineY = 0.0f;
    // Above any real top, so that the first glyph replaces it.
    bounds.m_top = FLT_MAX;
    bounds.m_bottom = FLT_MIN;
    float y = advance;
    int32_t lines = 1;
    float lineWidth = 0.0f;
    // A style of its own, so measuring does not disturb the one DrawText carries along. Parsing is
    // still needed here, to step over the codes and to find inline glyphs.
    KyTextStyle style;
    const char16_t* p = text;
    while (*p != 0)
    {
        if (*p == 10)
        {
            if (lineWidth > bounds.m_width)
                bounds.m_width = lineWidth;
            bounds.m_lastLineY = y;
            // DrawText passes a pointer to the start of a line and wants the width of that line
            // alone.
            if (firstLineOnly)
                break;
            y += advance;
            ++lines;
            lineWidth = 0.0f;
            ++p;
            continue;
        }
        const char16_t* next = nullptr;
        // When Parse refuses the sequence, the caret is measured like any other character.
        if (*p == '^' && KyTextCodes::Parse(p, &next, style))
        {
            if (!style.m_glyphName.IsEmpty())
            {
                if (s_inlineGlyph.m_function != nullptr)
                {
                    float penX = lineWidth;
                    float penY = y + 0.5f * advance;
                    // A null renderer and context mark a call that only measures, so the callback
                    // must accept them. It reports the glyph's width by moving penX; its change to
                    // penY is dropped.
                    s_inlineGlyph.m_function(s_inlineGlyph.m_object, nullptr, nullptr, style.m_glyphName.CStr(),
                                             style.m_glyphArgument.CStr(), penX, penY, scaleX);
                    lineWidth = penX;
                }
                // Cleared so that the next code does not place the same glyph again.
                style.m_glyphName.Clear();
            }
            p = next;
            continue;
        }
        const KyScreenFontChar* glyph = GlyphFor(int32_t(*p));
        if (glyph != nullptr)
        {
            const float top = scaleY * float(glyph->m_yoffset) + y;
            const float bottom = scaleY * float(glyph->m_yoffset + glyph->m_height) + y;
            if (top < bounds.m_top)
                bounds.m_top = top;
            if (bottom > bounds.m_bottom)
                bounds.m_bottom = bottom;
            lineWidth += scaleX * float(glyph->m_xadvance);
            // Looks at the raw next unit, even when it is a line feed or the caret of a code.
            // DrawText does the same, which keeps the two passes in step.
            if (p[1] != 0)
                lineWidth += scaleX * float(glyph->FindKerning(int32_t(p[1])));
        }
        ++p;
    }
    if (lineWidth > bounds.m_width)
        bounds.m_width = lineWidth;
    bounds.m_lastLineY = y;
    // Centres the block vertically on 0 and takes back the advance y started with. Two lines with
    // an advance of 20 give -40, so glyph rows measured from 20 and 40 end up at -20 and 0.
    // m_lastLineY is not shifted and stays 40.
    const float shift = std::floor(-0.5f * float(lines) * advance) - advance;
    bounds.m_top += shift;
    bounds.m_bottom += shift;
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

bool KyScreenFont::DrawText(KyRenderer* renderer, KyRenderContext* context, float x, float y, uint32_t colour,
                            const char16_t* text, float scaleX, float scaleY, int32_t alignment,
                            const Math::KyMatrix44& matrix, uint32_t outlineColour, float outlineWidth)
{
    if (text == nullptr || !m_loaded || context == nullptr)
        return false;
    // Has to be set before the loop, since MeasureText reads it for the lines it aligns.
    m_lineSpacing = context->GetTextLineSpacing();
    // The glyphs are drawn with the font's own shader or not at all.
    if (!context->PushShader(kScreenFontShader))
        return false;
    // From here on each way out has to pop the shader again.
    KyShader* shader = context->GetCurrentShader();
    if (shader == nullptr)
    {
        context->PopShader();
        return false;
    }
    // Divided by the scale, so text at twice the size gets half the value; a scale of zero gives 0
    // instead of a division by zero.
    const float softness = scaleY != 0.0f ? context->GetTextSoftness() * m_softness / scaleY : 0.0f;
    SetShaderVector(shader, kHashScreenFontVals, softness, 0.0f, 0.0f, 0.0f);
    // Limits the width to 0 to 1, so the shader receives 0 to 0.5 as the fourth component. A width
    // that is not a number becomes 0.
    float width = outlineWidth > 0.0f ? outlineWidth : 0.0f;
    if (width > 1.0f)
        width = 1.0f;
    // Red is in the top byte and the lowest byte is not used: 0xFF8000FF gives 1, about 0.502, and
    // 0.
    const float outlineR = float(outlineColour >> 24) / 255.0f;
    const float outlineG = float((outlineColour >> 16) & 0xFFu) / 255.0f;
    const float outlineB = float((outlineColour >> 8) & 0xFFu) / 255.0f;
    SetShaderVector(shader, kHashScreenFontOutline, outlineR, outlineG, outlineB, width * 0.5f);

    // Counted ahead of the drawing because the height of the first line depends on how many
    // follow.
    int32_t lines = 1;
    for (const char16_t* p = text; *p != 0; ++p)
        if (*p == 10)
            ++lines;
    // Three lines of height 20 with spacing 2 at scale 1 start at floor(-33) + 1 = -32 relative to
    // y.
    float penY = std::floor(-0.5f * float(lines) * (m_lineSpacing + scaleY * float(m_lineHeight))) + 0.5f * m_lineSpacing;
    float penX = 0.0f;
    const float lineAdvance = scaleY * float(m_lineHeight) + m_lineSpacing - 1.0f;
    // Lives for the whole text, so a style set by a code carries on across line feeds.
    KyTextStyle style;
    style.m_defaultColor = colour;
    style.m_currentColor = colour;
    // Matches no glyph's page, so the first visible glyph binds its texture.
    int32_t boundPage = -1;
    uint32_t glyphCounter = 0;
    bool lineStart = true;
    const float invW = m_scaleW != 0 ? 1.0f / float(m_scaleW) : 0.0f;
    const float invH = m_scaleH != 0 ? 1.0f / float(m_scaleH) : 0.0f;

    // A layout test's record of the box the glyphs cover.
    const bool recording = KyTextLayoutRecorder::IsOn();
    // The maxima start at -FLT_MAX because the corners may well be negative.
    float inkLeft = FLT_MAX, inkTop = FLT_MAX, inkRight = -FLT_MAX, inkBottom = -FLT_MAX;

    const char16_t* p = text;
    while (*p != 0)
    {
        if (lineStart)
        {
            // Alignment 0 ends the line at x and 2 centres it there; other values start it at x. A
            // width of 101 gives -101 and floor(-50.5) = -51.
            if (alignment == 0 || alignment == 2)
            {
                KyScreenFontBounds line;
                if (MeasureText(p, scaleX, scaleY, true, line))
                    penX = alignment == 0 ? std::floor(-line.m_width) : std::floor(-0.5f * line.m_width);
            }
            lineStart = false;
        }
        const char16_t c = *p;
        if (c == 10)
        {
            // The next line's alignment is worked out when the loop reaches its first character.
            penX = 0.0f;
            penY += lineAdvance;
            lineStart = true;
            ++p;
            continue;
        }
        // Read before Parse, which writes the new flags into the same style.
        const bool wasItalic = (style.m_flags & KyTextStyle::kFlagItalic) != 0;
        const char16_t* next = nullptr;
        if (c == '^' && KyTextCodes::Parse(p, &next, style))
        {
            if (!style.m_glyphName.IsEmpty())
            {
                const float half = 0.5f * lineAdvance;
                // The callback works with positions that include x and y, at half a line below the
                // pen. Both offsets are taken off again afterwards, so a callback that leaves
                // glyphY alone keeps the text on its line.
                float glyphX = x + penX;
                float glyphY = half + y + penY;
                if (s_inlineGlyph.m_function != nullptr)
                {
                    s_inlineGlyph.m_function(s_inlineGlyph.m_object, renderer, context, style.m_glyphName.CStr(),
                                             style.m_glyphArgument.CStr(), glyphX, glyphY, scaleX);
                    penX = glyphX - x;
                    penY = glyphY - y - half;
                }
                style.m_glyphName.Clear();
                // The callback may have changed the constants and the texture.
                SetShaderVector(shader, kHashScreenFontVals, softness, 0.0f, 0.0f, 0.0f);
                // boundPage still names this page, so the loop would not bind it again by itself.
                if (boundPage >= 0 && uint32_t(boundPage) < m_pages.size())
                    if (KyTexture* page = m_pages[uint32_t(boundPage)].Get())
                        context->SetTexture(0, page);
            }
            // Zero means that no outline colour is set by a code, and the caller's outline applies
            // again. The constants are written after every code, whether or not it changed the
            // outline.
            if (style.m_outlineColor != 0)
                SetShaderVector(shader, kHashScreenFontOutline, float(style.m_outlineColor >> 24) / 255.0f,
                                float((style.m_outlineColor >> 16) & 0xFFu) / 255.0f,
                                float((style.m_outlineColor >> 8) & 0xFFu) / 255.0f, 0.1f);
            else
                SetShaderVector(shader, kHashScreenFontOutline, outlineR, outlineG, outlineB, width * 0.5f);
            SetShaderVector(shader, kHashScreenFontVals, softness, 0.0f, 0.0f, 0.0f);
            // Only the change from italic to upright adds this gap; a code that leaves italics on
            // adds nothing.
            if (wasItalic && (style.m_flags & KyTextStyle::kFlagItalic) == 0)
                penX += 2.0f * scaleX;
            p = next;
            continue;
        }
        const KyScreenFontChar* glyph = GlyphFor(int32_t(c));
        if (glyph == nullptr)
        {
            ++p;
            continue;
        }
        const float shear = (style.m_flags & KyTextStyle::kFlagItalic) ? -0.5f : 0.0f;
        const float left = penX + scaleX * float(glyph->m_xoffset);
        const float right = left + scaleX * float(glyph->m_width);
        const float top = scaleY * float(glyph->m_yoffset) + penY;
        const float bottom = top + scaleY * float(glyph->m_height);
        const float slant = top * shear;
        // The pen moves before the blank test below, so that spaces still take up their width.
        penX += scaleX * float(glyph->m_xadvance);
        if (p[1] != 0)
            penX += scaleX * float(glyph->FindKerning(int32_t(p[1])));
        ++p;
        if (IsBlankGlyph(c))
            continue;

        if (int32_t(glyph->m_page) != boundPage)
        {
            boundPage = int32_t(glyph->m_page);
            if (uint32_t(boundPage) < m_pages.size())
                if (KyTexture* page = m_pages[uint32_t(boundPage)].Get())
                    context->SetTexture(0, page);
        }
        // Clockwise from the upper left, the order in which DrawQuad gets the texture coordinates.
        // Only the upper two corners take the slant. The x and y offsets are added before the
        // matrix, so it transforms them too.
        Math::KyVector3 corners[4] = {
            matrix.TransformPoint(Math::KyVector3(x + left + slant, y + top, kGlyphDepth)),
            matrix.TransformPoint(Math::KyVector3(x + right + slant, y + top, kGlyphDepth)),
            matrix.TransformPoint(Math::KyVector3(x + right, y + bottom, kGlyphDepth)),
            matrix.TransformPoint(Math::KyVector3(x + left, y + bottom, kGlyphDepth)),
        };
        // One random offset for all four corners moves the glyph without deforming it. It comes
        // after the matrix, so its size does not follow the matrix's scale.
        if (style.m_flags & KyTextStyle::kFlagShake)
        {
            KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
            const float dy = random->RandRange(-1.0f, 1.0f);
            const float dx = random->RandRange(-1.0f, 1.0f);
            for (Math::KyVector3& corner : corners)
            {
                corner.x += dx;
                corner.y += dy;
            }
        }
        if (style.m_flags & KyTextStyle::kFlagWave)
        {
            // The angle follows the number of quads drawn so far: glyphs sit on a circle of radius
            // 3, and one turn takes about 38 of them (6 x 2 pi). Blanks do not count.
            const float theta = float(glyphCounter) / 6.0f;
            const float dx = 3.0f * std::cos(theta);
            const float dy = 3.0f * std::sin(theta);
            for (Math::KyVector3& corner : corners)
            {
                corner.x += dx;
                corner.y += dy;
            }
        }
        // Taken after shake and wave, so the box covers the glyphs where they are really drawn.
        if (recording)
            for (const Math::KyVector3& corner : corners)
            {
                inkLeft = std::min(inkLeft, corner.x);
                inkRight = std::max(inkRight, corner.x);
                inkTop = std::min(inkTop, corner.y);
                inkBottom = std::max(inkBottom, corner.y);
            }
        // Pixels to texture coordinates: on a sheet 256 wide, a glyph at 64 with width 16 runs
        // from 0.25 to 0.3125.
        const float u0 = float(glyph->m_x) * invW;
        const float v0 = float(glyph->m_y) * invH;
        const float u1 = u0 + float(glyph->m_width) * invW;
        const float v1 = v0 + float(glyph->m_height) * invH;
        // Pushed for each glyph since a code may change the colour in between, and popped only if
        // the push succeeded, which keeps the stack balanced.
        const bool pushed = context->PushColorTransform(KyColorTransform::FromRGBA32(style.m_currentColor), true);
        context->DrawQuad(corners[0], corners[1], corners[2], corners[3], Math::KyVector2(u0, v0),
                          Math::KyVector2(u1, v0), Math::KyVector2(u1, v1), Math::KyVector2(u0, v1));
        if (pushed)
            context->PopColorTransform();
        ++glyphCounter;
    }
    // The loop has no return in it, so the shader pushed at the start is popped here for empty
    // text as well.
    context->PopShader();
    // When no glyph was visible, the box still has its starting values, with left greater than
    // right.
    if (recording)
        KyTextLayoutRecorder::Record(text, inkLeft, inkTop, inkRight, inkBottom, context->GetCurrentOrthographicCamera());
    return true;
}
