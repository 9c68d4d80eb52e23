#include "engine/render/KyTextLayoutRecorder.h"

#include <utility>

#include "engine/core/KyStringUtils.h"
#include "engine/render/KyCameraOrthographic.h"

void KyTextLayoutRecorder::Start()
{
    s_texts.clear();
    s_scopes.clear();
    s_on = true;
}

void KyTextLayoutRecorder::Stop()
{
    s_on = false;
    s_scopes.clear();
}

void KyTextLayoutRecorder::ToView(const KyCameraOrthographic* camera, float& x, float& y)
{
    if (camera == nullptr)
        return;
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    camera->GetBounds(left, right, top, bottom);
    if (right != left)
        x = (x - left) / (right - left) * camera->GetViewWidth();
    if (bottom != top)
        y = (y - top) / (bottom - top) * camera->GetViewHeight();
}

void KyTextLayoutRecorder::Record(const char16_t* text, float left, float top, float right, float bottom,
                                  const KyCameraOrthographic* camera)
{
    if (!s_on || text == nullptr || left > right || top > bottom)
        return;
    ToView(camera, left, top);
    ToView(camera, right, bottom);
    Text record;
    char utf8[512] = {};
    KyStringUtils::Utf16ToUtf8(utf8, int32_t(sizeof(utf8)), text, -1);
    record.m_text = utf8;
    record.m_left = left;
    record.m_top = top;
    record.m_right = right;
    record.m_bottom = bottom;
    record.m_scopes = s_scopes;
    s_texts.push_back(std::move(record));
}
