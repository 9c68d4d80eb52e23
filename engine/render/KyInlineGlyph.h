#pragma once

class KyRenderer;
class KyRenderContext;

// Draws the inline glyph of a button code (^B(name,argument)). With a null
// renderer and context it measures: it advances pen x by the glyph's width.
// Otherwise it draws the glyph at the pen and advances it.
using KyInlineGlyphFunction = void (*)(void* object, KyRenderer* renderer, KyRenderContext* context,
                                       const char* name, const char* argument, float& penX, float& penY,
                                       float scaleX);
struct KyInlineGlyphCallback
{
    void* m_object = nullptr;
    KyInlineGlyphFunction m_function = nullptr;
};
