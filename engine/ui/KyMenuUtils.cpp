#include "engine/ui/KyMenuUtils.h"

#include <cstring>

#include "engine/render/KyScreenFont.h"
#include "engine/render/KyScreenFontMgr.h"

namespace KyMenuUtils
{
float FitFontSizeToWidth(int32_t fontIndex, const char* text, float scale, float maxWidth)
{
    if (text == nullptr)
        return scale;
    const KyScreenFontMgr* fonts = KyScreenFontMgr::GetInstance();
    KyScreenFontBounds bounds;
    // Short texts measure through the manager's stack buffer; longer ones are
    // measured whole rather than cut, so that they still fit.
    const size_t bytes = std::strlen(text);
    const bool measured =
        bytes < size_t(KyScreenFontMgr::kMeasureTextChars)
            ? fonts->GetTextWidth(fontIndex, text, scale, scale, false, bounds)
            : fonts->GetTextWidth(fontIndex, text, uint32_t(bytes), scale, scale, false, bounds);
    if (measured && bounds.m_width > 0.0f && maxWidth < bounds.m_width)
        return scale * maxWidth / bounds.m_width;
    return scale;
}
}  // namespace KyMenuUtils
