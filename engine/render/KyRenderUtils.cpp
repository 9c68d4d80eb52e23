#include "engine/render/KyRenderUtils.h"

#include <algorithm>

#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/render/KyTextCodes.h"

namespace
{
// The untextured shader of the game's shader table.
constexpr uint32_t kUntexturedShader = 1;
}  // namespace

namespace KyRenderUtils
{
uint32_t PackRGBA32(const float colour[4])
{
    uint32_t packed = 0;
    for (int i = 0; i < 4; ++i)
    {
        const float scaled = std::clamp(colour[i] * 255.0f, 0.0f, 255.0f);
        packed = (packed << 8) | uint32_t(scaled);
    }
    return packed;
}

bool PushColorRGBA32(KyRenderContext* context, uint32_t rgba, bool absolute)
{
    if (context == nullptr)
        return false;
    return context->PushColorTransform(KyColorTransform::FromRGBA32(rgba), absolute);
}

void DrawRect(KyRenderContext* context, float x, float y, float width, float height, uint32_t rgba)
{
    // Without its own shader the rectangle would be drawn with the caller's.
    if (context == nullptr || !context->PushShader(kUntexturedShader))
        return;
    const bool pushed = PushColorRGBA32(context, rgba, false);
    context->DrawQuad(Math::KyVector3(x, y, 0.0f), Math::KyVector3(x + width, y, 0.0f),
                      Math::KyVector3(x + width, y + height, 0.0f), Math::KyVector3(x, y + height, 0.0f),
                      Math::KyVector2(0.0f, 0.0f), Math::KyVector2(1.0f, 0.0f), Math::KyVector2(1.0f, 1.0f),
                      Math::KyVector2(0.0f, 1.0f));
    if (pushed)
        context->PopColorTransform();
    context->PopShader();
}

void DrawScreenText(KyRenderer* renderer, KyRenderContext* context, float x, float y, const char* text,
                    int32_t alignment, uint32_t colour, uint32_t shadowColour, float scale)
{
    if (context == nullptr || text == nullptr)
        return;
    KyScreenFontMgr* fonts = KyScreenFontMgr::GetInstance();
    context->PushCamera();
    if ((shadowColour & 0xFFu) != 0)
    {
        // The shadow keeps its own colour: inline colour codes would tint it.
        // The switch is put back as it was, so that a caller that has the
        // codes off keeps them off.
        const bool codesWereOn = KyTextCodes::AreColourCodesEnabled();
        KyTextCodes::SetColourCodesEnabled(false);
        fonts->DrawFontTextUtf8(renderer, context, x + 1.0f, y + 1.0f, scale, scale, 0, shadowColour, text, alignment);
        KyTextCodes::SetColourCodesEnabled(codesWereOn);
    }
    fonts->DrawFontTextUtf8(renderer, context, x, y, scale, scale, 0, colour, text, alignment);
    context->PopCamera();
}
}  // namespace KyRenderUtils
