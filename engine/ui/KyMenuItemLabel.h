#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuItem.h"

// One line of text in a screen font: a localisation id, a localisation key
// given as a string, or a raw string shown unchanged (the raw text wins when
// it is not empty). A maximum width squeezes wider text horizontally, and by
// the squeeze factor vertically as well. The label measures itself whenever
// its text changes and sizes its node from the measure and its scale.
class KyMenuItemLabel : public KyMenuItem
{
public:
    explicit KyMenuItemLabel(uint32_t textId = 0);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;

    void SetText(const char* text);
    void SetTextKey(const char* key);
    void SetTextId(uint32_t keyHash);
    void Refresh() { UpdateSize(); }
    // The text to show; null when there is none.
    const char* GetText() const;
    bool IsEmpty() const;
    void SetMaxWidth(float width) { m_maxWidth = width; }
    float GetMaxWidth() const { return m_maxWidth; }
    // The width the text is drawn at, after the squeeze to the maximum width.
    float GetDrawnWidth();
    void SetSqueezeFactor(float factor) { m_squeeze = factor; }
    void SetFontValueA(float value) { m_fontValueA = value; }
    void SetFontValueB(float value) { m_fontValueB = value; }
    float GetFontValueB() const { return m_fontValueB; }
    void SetRenderOverride(uint32_t colour, float size)
    {
        m_effectColour = colour;
        m_effectSize = size;
        m_hasEffect = true;
    }
    void SetAlignment(int32_t alignment) { m_alignment = alignment; }
    int32_t GetAlignment() const { return m_alignment; }
    void SetFont(int32_t font) { m_font = font; }
    float GetTextWidth() const { return m_textWidth; }
    float GetTextHeight() const { return m_textHeight; }
    // Measures the text at scale 1 and sizes the node by its scale.
    void UpdateSize();

    // The scale a text of textWidth is drawn at: squeezed to the maximum width
    // (0: none) and, by the squeeze factor, vertically too.
    static void ComputeDrawScale(float textWidth, float maxWidth, float squeeze, float scaleX, float scaleY,
                                 float& outX, float& outY);

private:
    void DrawText(KyRenderer* renderer, KyRenderContext* context);

    uint32_t m_textId;
    KyStringFixed<64> m_rawText;
    int32_t m_alignment = 2;
    int32_t m_font = 0;
    bool m_rawIsLiteral = false;
    bool m_hasEffect = false;
    uint32_t m_effectColour = 0;
    float m_effectSize = 0.0f;
    float m_maxWidth = 0.0f;
    float m_squeeze = 0.0f;
    float m_fontValueA = 1.0f;
    float m_fontValueB = 1.0f;
    float m_textWidth = 0.0f;
    float m_textHeight = 0.0f;
};
