/*
 * Collects the texts and shapes drawn between Start and Stop as boxes in screen pixels. Each box
 * is converted by ToView first and cut to the scissor afterwards, because the scissor is given in
 * screen pixels. Every record takes its own copy of the scope stack as it stands at that moment,
 * so later pushes and pops do not alter it.
 */
#include "engine/render/KyTextLayoutRecorder.h"

#include <algorithm>
#include <utility>

#include "engine/core/KyStringUtils.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyRenderContext.h"

void KyTextLayoutRecorder::Start()
{
    s_texts.clear();
    s_shapes.clear();
    s_scopes.clear();
    s_on = true;
}

void KyTextLayoutRecorder::Stop()
{
    // The recorded texts and shapes stay readable until the next Start; only the open scopes are
    // dropped.
    s_on = false;
    s_scopes.clear();
}

void KyTextLayoutRecorder::ToView(const KyCameraOrthographic* camera, float& x, float& y)
{
    if (camera == nullptr)
        return;
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    camera->GetBounds(left, right, top, bottom);
    // Into the screen's pixels: the level's camera spans its view in world
    // units, the menus' in pixels.
    float width = 0.0f, height = 0.0f;
    KyCameraOrthographic::GetScreenSize(width, height);
    // With bounds from 0 to 20 and a screen 1280 wide, x = 5 lands on 320. A span of zero leaves
    // the coordinate as it is, which avoids dividing by zero.
    if (right != left)
        x = (x - left) / (right - left) * width;
    if (bottom != top)
        y = (y - top) / (bottom - top) * height;
}

void KyTextLayoutRecorder::Record(const char16_t* text, float left, float top, float right, float bottom,
                                  const KyCameraOrthographic* camera, const KyScissorState* scissor)
{
    if (!s_on || text == nullptr || left > right || top > bottom)
        return;
    ToView(camera, left, top);
    ToView(camera, right, bottom);
    if (scissor != nullptr && scissor->m_enable != 0)
    {
        left = std::max(left, float(scissor->m_x));
        top = std::max(top, float(scissor->m_y));
        right = std::min(right, float(scissor->m_x + scissor->m_width));
        bottom = std::min(bottom, float(scissor->m_y + scissor->m_height));
        // A box that only touches the scissor's edge counts as hidden too.
        if (left >= right || top >= bottom)
            return;
    }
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

void KyTextLayoutRecorder::RecordShape(float left, float top, float right, float bottom,
                                       const KyCameraOrthographic* camera, const KyScissorState* scissor)
{
    if (!s_on || left >= right || top >= bottom)
        return;
    ToView(camera, left, top);
    ToView(camera, right, bottom);
    Shape shape;
    shape.m_left = shape.m_cutLeft = left;
    shape.m_top = shape.m_cutTop = top;
    shape.m_right = shape.m_cutRight = right;
    shape.m_bottom = shape.m_cutBottom = bottom;
    if (scissor != nullptr && scissor->m_enable != 0)
    {
        // Unlike a text, a shape hidden by the scissor is still recorded: a box from 100 to 200
        // against a scissor starting at 300 gives a cut left of 300 and a cut right of 200.
        shape.m_cutLeft = std::max(left, float(scissor->m_x));
        shape.m_cutTop = std::max(top, float(scissor->m_y));
        shape.m_cutRight = std::min(right, float(scissor->m_x + scissor->m_width));
        shape.m_cutBottom = std::min(bottom, float(scissor->m_y + scissor->m_height));
    }
    shape.m_scopes = s_scopes;
    s_shapes.push_back(std::move(shape));
}
