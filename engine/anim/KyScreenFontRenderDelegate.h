#pragma once

#include <cstdint>

#include "engine/anim/KyFlashRenderDelegate.h"
#include "engine/anim/KyScreenFontTextCache.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyMatrix44.h"
#include "engine/core/KyStringFixed.h"
#include "engine/render/KyInlineGlyph.h"

class KyScreenFont;

// A render delegate that draws one text with a screen font: a literal string
// or the localised text of a key, in the delegate's colour seen through the
// clip's colour transform, under the clip's matrix. The text is aligned
// horizontally on the clip's origin and centred vertically on it; with a
// maximum width it shrinks horizontally (and by the fit vertical share also
// vertically) to fit. Setters only store: the text is drawn when the clip
// draws.
//
// Game thread only.
class KyScreenFontRenderDelegate : public KyFlashRenderDelegate
{
public:
    static constexpr uint32_t kDefaultColor = 0x000000FFu;
    static constexpr int32_t kAlignCentre = 2;

    KyScreenFontRenderDelegate();
    ~KyScreenFontRenderDelegate() override;

    void SetStyle(int32_t fontIndex, uint32_t color, float scale, int32_t alignment, uint32_t outlineColor,
                  float outlineWidth);
    // With isKey the string is a localisation key; otherwise it is copied as
    // the literal text. Either way the other form is cleared.
    void SetText(const char* text, bool isKey);
    void SetTextKey(KyHash key);
    void SetOutline(uint32_t color, float width);
    void SetAlignment(int32_t alignment) { m_alignment = alignment; }
    void SetMaxWidth(float maxWidth) { m_maxWidth = maxWidth; }
    float GetMaxWidth() const { return m_maxWidth; }
    void SetFitVerticalShare(float share) { m_fitVerticalShare = share; }
    void SetUniformScale(float scale);
    void SetScaleXY(float scaleX, float scaleY);
    void SetTransform(const Math::KyMatrix44& transform) { m_transform = transform; }
    const Math::KyMatrix44& GetTransform() const { return m_transform; }
    void SetSoftness(float softness) { m_softness = softness; }
    // Installed as the process-wide inline-glyph callback while this delegate
    // draws, when either half is set.
    void SetInlineGlyphCallback(const KyInlineGlyphCallback& callback) { m_glyphCallback = callback; }

    KyHash GetTextKey() const { return m_textKey; }
    const char* GetLiteralText() const { return m_literal.CStr(); }
    int32_t GetFontIndex() const { return m_fontIndex; }
    uint32_t GetColor() const { return m_color; }
    float GetScaleX() const { return m_scaleX; }
    float GetScaleY() const { return m_scaleY; }
    int32_t GetAlignment() const { return m_alignment; }

    // The localised text of the key when there is one (null when the
    // dictionary lacks it), otherwise the literal text.
    const char* ResolveText() const;
    // The delegate's colour through the context's colour transform, 0xRRGGBBAA.
    uint32_t GetTransformedColor(const KyRenderContext& context) const;
    // The delegate's transform followed by the context's animation matrix.
    Math::KyMatrix44 GetTextMatrix(const KyRenderContext& context) const;

    // Draws the text; the delegate's render callback.
    void OnRender(KyRenderer* renderer, KyRenderContext* context);

    // The horizontal scale at which the UTF-8 text fits the maximum width:
    // measured with the font at scale on both axes (all its lines), scale x
    // maxWidth / width when it is wider, otherwise scale (also when it cannot
    // be measured). The menu framework fits its texts the same way.
    static float FitScaleToWidth(int32_t fontIndex, const char* text, float scale, float maxWidth);

protected:
    // What BeginDraw pushed and installed, for EndDraw to undo.
    struct DrawState
    {
        bool m_matrixPushed = false;
        bool m_softnessPushed = false;
        bool m_outlinePushed = false;
        KyInlineGlyphCallback m_savedCallback;
    };
    static const char* ResolveText(KyHash key, const KyStringFixed<64>& literal);
    // The width of the widest line of the whole UTF-8 text; false when the
    // font cannot measure it.
    static bool MeasureWidth(int32_t fontIndex, const char* text, float scaleX, float scaleY, float& width);
    // The same through the text's UTF-16 form from its cache (the UTF-8 text
    // itself when the cache has none).
    static bool MeasureWidth(int32_t fontIndex, const char* text, const char16_t* converted, float scaleX,
                             float scaleY, float& width);
    // The same, answered from the width the cache keeps for its text when it
    // has one for the font and scales (measured and kept otherwise); converted
    // is what cache.Get gave for text. font is the manager's font at
    // fontIndex, looked up once for the whole draw (null: none listed there).
    static bool MeasureWidth(int32_t fontIndex, const KyScreenFont* font, const char* text,
                             KyScreenFontTextCache& cache, const char16_t* converted, float scaleX, float scaleY,
                             float& width);
    // Draws one text as the font manager's UTF-8 drawing does, through the
    // cached UTF-16 form when it is the one that drawing would make (every
    // text shorter than its cut); nothing for a null text. font as for
    // MeasureWidth: the lines of one draw share one lookup of the font.
    void DrawCachedText(KyRenderer* renderer, KyRenderContext* context, KyScreenFont* font, float y, float scaleX,
                        float scaleY, uint32_t color, const char* text, const KyScreenFontTextCache& cache,
                        const char16_t* converted) const;
    // The font the delegate draws with, looked up once per draw: the font
    // list only grows, but the delegate's font index may change between draws.
    KyScreenFont* FindFont() const;
    // Pushes the text matrix, the softness and the outline (when it has a
    // width), and installs the glyph callback (when set).
    void BeginDraw(KyRenderContext& context, DrawState& state) const;
    void EndDraw(KyRenderContext& context, const DrawState& state) const;

    KyInlineGlyphCallback m_glyphCallback;
    KyHash m_textKey;
    KyStringFixed<64> m_literal;
    KyScreenFontTextCache m_textCache;  // of the text drawn last
    int32_t m_fontIndex = 0;
    uint32_t m_color = kDefaultColor;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    Math::KyMatrix44 m_transform;
    int32_t m_alignment = kAlignCentre;
    float m_maxWidth = 0.0f;  // unscaled units; 0 = no limit
    float m_fitVerticalShare = 0.0f;
    uint32_t m_outlineColor = kDefaultColor;
    float m_outlineWidth = 0.0f;  // 0 = the outline in force around the clip
    float m_softness = 1.0f;
};
