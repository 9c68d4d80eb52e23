#pragma once

#include <cstdint>

class KyRenderContext;
class KyRenderer;

// Small drawing helpers shared by menus, the HUD and debug displays. Packed
// colours are 0xRRGGBBAA.
namespace KyRenderUtils
{
// Each channel x 255, clamped to [0, 255] and truncated.
uint32_t PackRGBA32(const float colour[4]);
// Raises the context's colour-transform stack with the colour's bytes / 255 as
// multipliers and no additive terms, combined with the entry in force unless
// absolute. False when the stack is full (nothing pushed); otherwise the
// caller pops it when done.
bool PushColorRGBA32(KyRenderContext* context, uint32_t rgba, bool absolute);
// An untextured rectangle in the colour (combined with the colour in force).
void DrawRect(KyRenderContext* context, float x, float y, float width, float height, uint32_t rgba);
// A line of UTF-8 text in screen font 0 under the screen camera; when the
// shadow colour's alpha is not 0, first a shadow one pixel right and down,
// drawn with the inline colour codes off. alignment: 0 the line ends at x,
// 1 it starts at x, 2 it is centred on x.
void DrawScreenText(KyRenderer* renderer, KyRenderContext* context, float x, float y, const char* text,
                    int32_t alignment, uint32_t colour, uint32_t shadowColour, float scale);
}  // namespace KyRenderUtils
