/*
 * Keeps the list of screen fonts and forwards measuring and drawing to them by index. AddFont
 * reads a font outside the lock and then appends it under the lock; slots are not removed or
 * reordered before destruction, so an index or font pointer once handed out keeps its meaning. The
 * UTF-8 calls convert into a temporary UTF-16 buffer and then join the UTF-16 path. Measuring
 * holds the lock throughout, while drawing takes it just for the lookup.
 */
#include "engine/render/KyScreenFontMgr.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "engine/core/KyLog.h"
#include "engine/core/KyStringUtils.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyScreenFont.h"
#include "engine/render/KyTexture.h"

KyScreenFontMgr::KyScreenFontMgr() = default;

KyScreenFontMgr::~KyScreenFontMgr()
{
    KyScopedLock lock(m_lock);
    for (uint32_t i = 0; i < m_fontCount; ++i)
    {
        // An alias shares the font of an earlier slot, which deletes it.
        bool alias = false;
        // With slots A, B, A, slot 0 deletes A and slot 1 deletes B; slot 2 matches slot 0 and is
        // skipped, which prevents a double delete.
        for (uint32_t j = 0; j < i && !alias; ++j)
            alias = m_fonts[j] == m_fonts[i];
        if (!alias)
            delete m_fonts[i];
    }
    delete[] m_fonts;
    m_fonts = nullptr;
    m_fontCount = m_fontCapacity = 0;
}

int32_t KyScreenFontMgr::AddFont(const char* name, bool finalizeNow)
{
    // The file is read before the list lock is taken, so other threads can keep using the list
    // meanwhile. On failure the unique_ptr frees the font.
    std::unique_ptr<KyScreenFont> font(new (std::nothrow) KyScreenFont());
    if (!font || !font->Create(name))
        return -1;
    // Ownership passes to the list here. FinalizeFont finds the font by name in that list, so it
    // has to come after this call.
    const int32_t index = AddLoadedFont(font.release());
    if (finalizeNow)
        FinalizeFont(name);
    return index;
}

int32_t KyScreenFontMgr::AddLoadedFont(KyScreenFont* font)
{
    std::unique_ptr<KyScreenFont> owned(font);
    KyScopedLock lock(m_lock);
    return ListFontLocked(owned.release());
}

int32_t KyScreenFontMgr::AddFontAlias(const char* name)
{
    if (name == nullptr)
        return -1;
    KyScopedLock lock(m_lock);
    // Null slots are skipped and the first match wins. The new slot holds the same pointer, so
    // both indices share one font and its settings, such as line spacing.
    for (uint32_t index = 0; index < m_fontCount; ++index)
        if (m_fonts[index] != nullptr && std::strcmp(m_fonts[index]->GetName(), name) == 0)
            return ListFontLocked(m_fonts[index]);
    return -1;
}

// The caller holds m_lock, since the array may be replaced here. A null pointer is listed like any
// other and takes up an index.
int32_t KyScreenFontMgr::ListFontLocked(KyScreenFont* font)
{
    if (m_fontCount == m_fontCapacity)
    {
        // The array grows to 4, 8, 16 slots and so on. Just the pointers move, so fonts handed out
        // by GetFont keep their addresses.
        const uint32_t capacity = m_fontCapacity != 0 ? 2 * m_fontCapacity : 4;
        KyScreenFont** fonts = new KyScreenFont*[capacity];
        for (uint32_t i = 0; i < m_fontCount; ++i)
            fonts[i] = m_fonts[i];
        delete[] m_fonts;
        m_fonts = fonts;
        m_fontCapacity = capacity;
    }
    const int32_t index = int32_t(m_fontCount);
    m_fonts[m_fontCount++] = font;
    return index;
}

void KyScreenFontMgr::MarkFontsListed()
{
    KyScopedLock lock(m_lock);
    m_fontsListed = true;
}

bool KyScreenFontMgr::FinalizeFont(const char* name)
{
    if (name == nullptr)
        return false;
    KyScopedLock lock(m_lock);
    for (uint32_t index = 0; index < m_fontCount; ++index)
    {
        KyScreenFont* font = m_fonts[index];
        if (!font || std::strcmp(font->GetName(), name) != 0)
            continue;
        // Device textures are complete when created; finishing a page only
        // needs it to resolve.
        for (uint32_t i = 0; i < font->GetPageCount(); ++i)
            (void)font->GetPage(i).Get();
        return true;
    }
    return false;
}

KyScreenFont* KyScreenFontMgr::GetFont(int32_t fontIndex) const
{
    KyScopedLock lock(m_lock);
    // The cast turns a negative index into a huge one (-1 becomes 4294967295), so one comparison
    // rejects both ends of the range.
    return uint32_t(fontIndex) < m_fontCount ? m_fonts[uint32_t(fontIndex)] : nullptr;
}

int32_t KyScreenFontMgr::GetFontCount() const
{
    KyScopedLock lock(m_lock);
    return int32_t(m_fontCount);
}

bool KyScreenFontMgr::HasGlyph(int32_t fontIndex, const char* text) const
{
    char16_t units[3] = {};
    if (text == nullptr || KyStringUtils::Utf8ToUtf16(text, INT32_MAX, units, 3) == 0)
        return false;
    int32_t code = units[0];
    // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600. A lone surrogate is looked up as it stands.
    if (units[0] >= 0xD800 && units[0] < 0xDC00 && units[1] >= 0xDC00 && units[1] < 0xE000)
        code = 0x10000 + ((units[0] - 0xD800) << 10) + (units[1] - 0xDC00);
    KyScopedLock lock(m_lock);
    const KyScreenFont* font = uint32_t(fontIndex) < m_fontCount ? m_fonts[uint32_t(fontIndex)] : nullptr;
    return font != nullptr && font->FindChar(code) != nullptr;
}

float KyScreenFontMgr::GetFontLineHeight(int32_t fontIndex) const
{
    KyScopedLock lock(m_lock);
    const KyScreenFont* font = uint32_t(fontIndex) < m_fontCount ? m_fonts[uint32_t(fontIndex)] : nullptr;
    return font != nullptr ? float(font->GetLineHeight()) : 0.0f;
}

bool KyScreenFontMgr::GetTextWidthUtf16(int32_t fontIndex, const char16_t* text, float scaleX, float scaleY,
                                        bool firstLineOnly, KyScreenFontBounds& bounds) const
{
    KyScopedLock lock(m_lock);
    const KyScreenFont* font = uint32_t(fontIndex) < m_fontCount ? m_fonts[uint32_t(fontIndex)] : nullptr;
    return font != nullptr && font->MeasureText(text, scaleX, scaleY, firstLineOnly, bounds);
}

bool KyScreenFontMgr::GetTextWidth(int32_t fontIndex, const char* text, float scaleX, float scaleY,
                                   bool firstLineOnly, KyScreenFontBounds& bounds) const
{
    if (text == nullptr)
        return false;
    char16_t buffer[kMeasureTextChars];
    KyStringUtils::Utf8ToUtf16(text, INT32_MAX, buffer, kMeasureTextChars);
    return GetTextWidthUtf16(fontIndex, buffer, scaleX, scaleY, firstLineOnly, bounds);
}

bool KyScreenFontMgr::GetTextWidth(int32_t fontIndex, const char* text, uint32_t textBytes, float scaleX,
                                   float scaleY, bool firstLineOnly, KyScreenFontBounds& bounds) const
{
    // Keeps textBytes + 1 within int32_t, the type in which the buffer size is passed to the
    // conversion.
    if (text == nullptr || textBytes >= uint32_t(INT32_MAX))
        return false;
    // One UTF-16 unit per byte at most, and the terminator.
    std::unique_ptr<char16_t[]> buffer(new (std::nothrow) char16_t[size_t(textBytes) + 1]);
    if (!buffer)
        return false;
    KyStringUtils::Utf8ToUtf16(text, int32_t(textBytes), buffer.get(), int32_t(textBytes) + 1);
    return GetTextWidthUtf16(fontIndex, buffer.get(), scaleX, scaleY, firstLineOnly, bounds);
}

int32_t KyScreenFontMgr::DrawFontText(KyRenderer* renderer, KyRenderContext* context, float x, float y, float scaleX,
                                      float scaleY, int32_t fontIndex, uint32_t colour, const char16_t* text,
                                      int32_t alignment)
{
    KyScreenFont* font = nullptr;
    bool listed = false;
    {
        // The lock ends with this block, so a long draw does not hold up a thread that adds fonts.
        // The copied pointer stays usable because slots keep their fonts until the destructor.
        KyScopedLock lock(m_lock);
        listed = uint32_t(fontIndex) < m_fontCount;
        if (listed)
            font = m_fonts[uint32_t(fontIndex)];
    }
    // Tested apart from the pointer because a slot in range may hold null; that case goes on to
    // the overload below, which handles it.
    if (!listed)
    {
        LogUnknownFont(fontIndex, text);
        return 0;
    }
    return DrawFontText(renderer, context, x, y, scaleX, scaleY, font, colour, text, alignment);
}

int32_t KyScreenFontMgr::DrawFontText(KyRenderer* renderer, KyRenderContext* context, float x, float y, float scaleX,
                                      float scaleY, KyScreenFont* font, uint32_t colour, const char16_t* text,
                                      int32_t alignment)
{
    const char* function = "KyScreenFontMgr::DrawFontText";
    if (text == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "NULL string");
        return 0;
    }
    if (font == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "Invalid Font");
        return 0;
    }
    if (context == nullptr)
        return 0;
    const KyTextEffect& effect = context->GetTextEffect();
    return font->DrawText(renderer, context, x, y, colour, text, scaleX, scaleY, alignment, context->GetWorldMatrix(),
                          effect.m_outlineColor, effect.m_outlineWidth)
               ? 1
               : 0;
}

void KyScreenFontMgr::LogUnknownFont(int32_t fontIndex, const char16_t* text)
{
    // Index 5 uses bit 5, while 63, 70 and -1 share bit 63, so just the first of those is
    // reported. Clamping also keeps the shift below 64, where it would be undefined.
    const uint64_t bit = uint64_t(1) << (uint32_t(fontIndex) < 63 ? uint32_t(fontIndex) : 63u);
    {
        KyScopedLock lock(m_lock);
        // Returning before the fonts are marked as listed sets no bit, so the same index can still
        // be reported later.
        if (!m_fontsListed || (m_unknownLogged & bit) != 0)
            return;
        // Set in the same locked section as the test, so two threads drawing with one bad index
        // log it once.
        m_unknownLogged |= bit;
    }
    char utf8[128] = {};
    if (text != nullptr)
        KyStringUtils::Utf16ToUtf8(utf8, int32_t(sizeof(utf8)), text, -1);
    // Runs after the lock is released; GetFontCount takes it again, so the count may already
    // include a newer font.
    KyLog(kLogError, g_logChannelDefault, "KyScreenFontMgr::DrawFontText",
          "font index %d names no font (%d listed): '%s' is not drawn", fontIndex, GetFontCount(), utf8);
}

int32_t KyScreenFontMgr::DrawFontTextUtf8(KyRenderer* renderer, KyRenderContext* context, float x, float y,
                                          float scaleX, float scaleY, int32_t fontIndex, uint32_t colour,
                                          const char* text, int32_t alignment)
{
    if (text == nullptr)
        return 0;
    char16_t buffer[kCutTextChars];
    KyStringUtils::Utf8ToUtf16(text, INT32_MAX, buffer, kCutTextChars);
    return DrawFontText(renderer, context, x, y, scaleX, scaleY, fontIndex, colour, buffer, alignment);
}

int32_t KyScreenFontMgr::DrawFontTextUtf8(KyRenderer* renderer, KyRenderContext* context, float x, float y,
                                          float scaleX, float scaleY, int32_t fontIndex, uint32_t colour,
                                          const char* text, int32_t alignment, WholeText)
{
    if (text == nullptr)
        return 0;
    const size_t bytes = std::strlen(text);
    if (bytes >= size_t(INT32_MAX))
        return 0;
    char16_t stackBuffer[kStackTextBytes + 1];
    // Declared outside the branch so that the heap buffer outlives the draw at the end.
    std::unique_ptr<char16_t[]> heapBuffer;
    char16_t* buffer = stackBuffer;
    // 1024 bytes still fit the stack buffer with the terminator; 1025 go to the heap. A four-byte
    // UTF-8 sequence gives two UTF-16 units and shorter ones give one, so bytes + 1 units suffice.
    if (bytes > kStackTextBytes)
    {
        heapBuffer.reset(new (std::nothrow) char16_t[bytes + 1]);
        if (!heapBuffer)
            return 0;
        buffer = heapBuffer.get();
    }
    KyStringUtils::Utf8ToUtf16(text, int32_t(bytes), buffer, int32_t(bytes) + 1);
    return DrawFontText(renderer, context, x, y, scaleX, scaleY, fontIndex, colour, buffer, alignment);
}
