/*
 * Turns a localisation id, a key or a raw string into one measured, drawn line of text. The
 * setters store the source and call UpdateSize, which resolves it through GetText and caches its
 * unscaled width and height, so Tick needs just a multiply to keep the node size in step with the
 * scale. Drawing resolves the text again and shares ComputeDrawScale with GetDrawnWidth, so both
 * agree on the squeeze.
 */
#include "engine/ui/KyMenuItemLabel.h"

#include <algorithm>

#include "engine/core/KyLocalizationManager.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyScreenFont.h"
#include "engine/render/KyScreenFontMgr.h"

KY_DEFINE_TYPE_RECORD(KyMenuItemLabel, KyMenuItem::GetStaticType())

KyMenuItemLabel::KyMenuItemLabel(uint32_t textId) : m_textId(textId) { UpdateSize(); }

void KyMenuItemLabel::SetText(const char* text)
{
    m_rawText = text != nullptr ? text : "";
    m_rawIsLiteral = true;
    UpdateSize();
}

void KyMenuItemLabel::SetTextKey(const char* key)
{
    m_rawText = key != nullptr ? key : "";
    m_rawIsLiteral = false;
    UpdateSize();
}

void KyMenuItemLabel::SetTextId(uint32_t keyHash)
{
    // A non-empty raw text still wins in GetText, so a new id shows once SetText or SetTextKey has
    // been given null or an empty string.
    m_textId = keyHash;
    UpdateSize();
}

const char* KyMenuItemLabel::GetText() const
{
    const KyLocalizationManager* strings = KyLocalizationManager::PeekInstance();
    if (m_rawText.Length() == 0)
        return m_textId != 0 && strings != nullptr ? strings->GetString(m_textId) : nullptr;
    if (m_rawIsLiteral)
        return m_rawText.CStr();
    return strings != nullptr ? strings->GetString(m_rawText.CStr()) : nullptr;
}

bool KyMenuItemLabel::IsEmpty() const
{
    const char* text = GetText();
    return text == nullptr || text[0] == '\0';
}

void KyMenuItemLabel::UpdateSize()
{
    // Zeroed first so that empty text, no font manager or a failed measure leaves a label of size
    // zero. SetFont does not measure again, so call Refresh after changing the font.
    m_textWidth = 0.0f;
    m_textHeight = 0.0f;
    const char* text = GetText();
    KyScreenFontBounds bounds;
    KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    if (text != nullptr && text[0] != '\0' && fonts != nullptr &&
        fonts->GetTextWidth(m_font, text, 1.0f, 1.0f, false, bounds))
    {
        m_textWidth = bounds.m_width;
        m_textHeight = bounds.m_bottom - bounds.m_top;
    }
    SetWidth(m_textWidth * GetScale().x);
    SetHeight(m_textHeight * GetScale().y);
}

void KyMenuItemLabel::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    SetWidth(m_textWidth * GetScale().x);
    SetHeight(m_textHeight * GetScale().y);
}

void KyMenuItemLabel::ComputeDrawScale(float textWidth, float maxWidth, float squeeze, float scaleX, float scaleY,
                                       float& outX, float& outY)
{
    outX = scaleX;
    outY = scaleY;
    if (maxWidth > 0.0f && maxWidth < textWidth)
        outX = maxWidth / textWidth * scaleX;
    // A text 200 wide with a maximum of 100, scale 1 and squeeze 0.5 gets outX 0.5 and outY 1 -
    // 0.5 * 0.5 = 0.75. When scaleX is 0, outX is 0 too, so this test also keeps the division from
    // running.
    if (squeeze > 0.0f && scaleX - outX > 0.0f)
        outY = scaleY * (1.0f - (1.0f - outX / scaleX) * squeeze);
}

void KyMenuItemLabel::Render(KyRenderer* renderer, KyRenderContext* context)
{
    KyMenuItem::Render(renderer, context);
    if (context == nullptr)
        return;
    const bool absolute = (GetLinkFlags() & kLinkAbsoluteColor) != 0;
    const bool pushed = context->PushColorTransform(GetColorTransform(), absolute);
    DrawText(renderer, context);
    if (pushed)
        context->PopColorTransform();
}

float KyMenuItemLabel::GetDrawnWidth()
{
    const Math::KyVector3 scale = GetWorldScale();
    float sx = scale.x;
    float sy = scale.y;
    ComputeDrawScale(m_textWidth, m_maxWidth, m_squeeze, scale.x, scale.y, sx, sy);
    return m_textWidth * sx;
}

void KyMenuItemLabel::DrawText(KyRenderer* renderer, KyRenderContext* context)
{
    const char* text = GetText();
    KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    if (text == nullptr || text[0] == '\0' || fonts == nullptr)
        return;
    const Math::KyVector3 position = GetWorldPosition();
    const Math::KyVector3 scale = GetWorldScale();
    float sx = scale.x;
    float sy = scale.y;
    ComputeDrawScale(m_textWidth, m_maxWidth, m_squeeze, scale.x, scale.y, sx, sy);
    const KyColorTransform& colour = context->GetColorTransform();
    uint32_t packed = 0;
    for (int32_t i = 0; i < 4; ++i)
    {
        // The clamp keeps each channel within its byte. Channel 0 ends up in the top byte, so 1,
        // 0.5, 0, 1 packs to 0xFF7F00FF.
        const float value = std::clamp((colour.m_multiply[i] + colour.m_add[i]) * 255.0f, 0.0f, 255.0f);
        packed = (packed << 8) | uint32_t(value);
    }
    // The label's two font values go on the screen-font stacks: A is the line
    // spacing, B the softness factor (menus draw crisper text with 0.7).
    const bool spacing = context->PushTextLineSpacing(m_fontValueA);
    const bool softness = context->PushTextSoftness(m_fontValueB);
    const bool effect = m_hasEffect && context->PushTextEffect(KyTextEffect{m_effectColour, m_effectSize});
    fonts->DrawFontTextUtf8(renderer, context, position.x, position.y, sx, sy, m_font, packed, text, m_alignment,
                            KyScreenFontMgr::WholeText{});
    // Popped in the reverse order of the pushes, and just for those that succeeded, so the
    // context's stacks are left as they were found.
    if (effect)
        context->PopTextEffect();
    if (softness)
        context->PopTextSoftness();
    if (spacing)
        context->PopTextLineSpacing();
}
