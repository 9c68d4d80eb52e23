#pragma once

#include <cstdint>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KySingleton.h"

class KyRenderContext;
class KyRenderer;
class KyScreenFont;
struct KyScreenFontBounds;

// The process-wide registry of screen fonts. Fonts are addressed by their
// index in the list, which never changes while the manager lives: start-up adds
// "gamefont" (0) and then "debugfont" (1) from the resource worker thread while
// the game thread may already draw with fonts listed before. The lock guards
// the list only; a font draws outside it. Fonts are complete before they are
// listed and stay until the manager is destroyed.
//
// Text alignment: 0 each line ends at x, 1 each line starts at x, 2 each line
// is centred on x; the block is centred vertically on y.
class KyScreenFontMgr : public KySingleton<KyScreenFontMgr>
{
public:
    // Texts up to this many bytes convert on the stack.
    static constexpr uint32_t kStackTextBytes = 1024;
    static constexpr int32_t kCutTextChars = 512;
    static constexpr int32_t kMeasureTextChars = 256;

    // Chooses the UTF-8 drawing that converts the whole text.
    struct WholeText
    {
    };

    KyScreenFontMgr();
    virtual ~KyScreenFontMgr();

    KyScreenFontMgr(const KyScreenFontMgr&) = delete;
    KyScreenFontMgr& operator=(const KyScreenFontMgr&) = delete;

    // Reads "fonts\<name>.fnt" and lists the font; its index, or -1 (nothing
    // listed) when the file cannot be read. finalizeNow runs FinalizeFont.
    int32_t AddFont(const char* name, bool finalizeNow);
    // Lists a font that is already read (tests, tools) and takes it; its index.
    int32_t AddLoadedFont(KyScreenFont* font);
    // The same from an owning pointer (a unique_ptr), which gives the font up.
    template <class Owner>
        requires requires(Owner& owner) { owner.release(); }
    int32_t AddLoadedFont(Owner font)
    {
        return AddLoadedFont(font.release());
    }
    // Lists the font already listed under that name once more, at a new index
    // (one font that serves several indices); its new index, or -1 when no
    // font has the name.
    int32_t AddFontAlias(const char* name);
    // Says that every font the program draws with is listed (start-up, once its
    // font loads are done): from then on a draw with an index that names no
    // font is a fault, and is logged. Before it a font may still be loading.
    void MarkFontsListed();
    // Finishes the page textures of the first font of that name on the game
    // thread; false when no font has the name.
    bool FinalizeFont(const char* name);
    // Whether the font has a glyph for the first character of the UTF-8 text.
    bool HasGlyph(int32_t fontIndex, const char* text) const;
    float GetFontLineHeight(int32_t fontIndex) const;
    int32_t GetFontCount() const;
    // The font at the index (null out of range); the pointer stays valid while
    // the manager lives.
    KyScreenFont* GetFont(int32_t fontIndex) const;

    // Measures under the lock; false for an index out of range or a font that
    // is not loaded. The UTF-8 form converts at most 255 characters.
    bool GetTextWidth(int32_t fontIndex, const char* text, float scaleX, float scaleY, bool firstLineOnly,
                      KyScreenFontBounds& bounds) const;
    // The whole UTF-8 text of textBytes bytes.
    bool GetTextWidth(int32_t fontIndex, const char* text, uint32_t textBytes, float scaleX, float scaleY,
                      bool firstLineOnly, KyScreenFontBounds& bounds) const;
    bool GetTextWidthUtf16(int32_t fontIndex, const char16_t* text, float scaleX, float scaleY, bool firstLineOnly,
                           KyScreenFontBounds& bounds) const;

    // Draws with the context's world matrix and text effect; non-zero when drawn.
    // An index that names no font draws nothing and, once the fonts are
    // listed, is logged with the text the first time it is asked for.
    int32_t DrawFontText(KyRenderer* renderer, KyRenderContext* context, float x, float y, float scaleX, float scaleY,
                         int32_t fontIndex, uint32_t colour, const char16_t* text, int32_t alignment);
    // The same with a font the caller looked up with GetFont (for several
    // draws with one lookup); a null font draws nothing and logs as above.
    static int32_t DrawFontText(KyRenderer* renderer, KyRenderContext* context, float x, float y, float scaleX,
                                float scaleY, KyScreenFont* font, uint32_t colour, const char16_t* text,
                                int32_t alignment);
    // Converts at most 511 characters (longer texts are cut).
    int32_t DrawFontTextUtf8(KyRenderer* renderer, KyRenderContext* context, float x, float y, float scaleX,
                             float scaleY, int32_t fontIndex, uint32_t colour, const char* text, int32_t alignment);
    // Converts the whole text (on the stack up to 1024 bytes, else on the heap).
    int32_t DrawFontTextUtf8(KyRenderer* renderer, KyRenderContext* context, float x, float y, float scaleX,
                             float scaleY, int32_t fontIndex, uint32_t colour, const char* text, int32_t alignment,
                             WholeText);

private:
    mutable KyCriticalSection m_lock;
    // Under the lock: the fonts (owned; an entry may be null), m_fontCount of
    // m_fontCapacity slots. A bare array so that this header, included by many
    // files, needs no standard containers.
    KyScreenFont** m_fonts = nullptr;
    uint32_t m_fontCount = 0;
    uint32_t m_fontCapacity = 0;
    // Under the lock: the unknown indices already logged (bit i for index i
    // below 63, bit 63 for every other index).
    uint64_t m_unknownLogged = 0;
    bool m_fontsListed = false;

    // Appends a font pointer (owned unless an earlier slot holds it); under the lock.
    int32_t ListFontLocked(KyScreenFont* font);
    void LogUnknownFont(int32_t fontIndex, const char16_t* text);
};
