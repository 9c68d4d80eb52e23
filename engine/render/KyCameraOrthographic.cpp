/*
 * Builds the view matrix of a 2-D camera and converts points between world and screen. Setters
 * change the current state and mark the matrix dirty; UpdateMatrices then rebuilds it, blending
 * from the saved state when that is valid. The bounds and view rectangle use the current state,
 * while the point conversions use the matrix, so the two can differ between ticks.
 */
#include "engine/render/KyCameraOrthographic.h"

#include <algorithm>

#include "engine/core/KyEngine.h"
#include "engine/core/KyTypeRecord.h"

KY_DEFINE_TYPE_RECORD(KyCameraOrthographic, KyCameraBase::GetStaticType())

namespace
{
// Half the view per unit of view size at the given zoom.
float HalfScale(float zoom) { return zoom > 0.0f ? 0.5f / zoom : 0.5f; }

constexpr float kNear = 0.0f;
constexpr float kFar = 100.0f;
}  // namespace

void KyCameraOrthographic::Update(float) {}

void KyCameraOrthographic::SavePreviousState()
{
    m_previousPositionX = m_positionX;
    m_previousPositionY = m_positionY;
    m_previousZoom = m_zoom;
    // Dirty even if the camera stays still, because the state to blend from has changed.
    m_flags |= kFlagMatrixDirty | kFlagPreviousValid;
}

void KyCameraOrthographic::UpdateMatrices()
{
    // The interpolation factor is read only during a rebuild, and setting it does not raise this
    // flag.
    if (!(m_flags & kFlagMatrixDirty))
        return;
    float x = m_positionX;
    float y = m_positionY;
    float zoom = m_zoom;
    if (m_flags & kFlagPreviousValid)
    {
        // With a previous x of 100, a current x of 110 and a factor of 0.25, the frame is centred
        // on 102.5; a factor of 1 gives 110.
        x = m_previousPositionX + (x - m_previousPositionX) * m_interpolationFactor;
        y = m_previousPositionY + (y - m_previousPositionY) * m_interpolationFactor;
        zoom = m_previousZoom + (zoom - m_previousZoom) * m_interpolationFactor;
    }
    // Uses the blended zoom, so the cached half extents, which belong to the current zoom, cannot
    // serve here. At zoom 2 a 640 wide view gives 0.25 * 640 = 160.
    const float scale = HalfScale(zoom);
    const float halfWidth = scale * m_viewWidth;
    const float halfHeight = scale * m_viewHeight;
    // Bottom below top in world units: world y grows downwards on screen.
    m_matrix.MakeOrthoOffCenter(x - halfWidth, x + halfWidth, y + halfHeight, y - halfHeight, kNear, kFar);
    m_flags &= static_cast<uint8_t>(~kFlagMatrixDirty);
}

void KyCameraOrthographic::GetBounds(float& left, float& right, float& top, float& bottom) const
{
    // Relies on UpdateHalfExtents having run after the last zoom or size change. A 640 x 480 view
    // at zoom 1 centred on (100, 50) spans x -220 to 420 and y -190 to 290.
    left = m_positionX - m_halfWidth;
    right = m_positionX + m_halfWidth;
    top = m_positionY - m_halfHeight;
    bottom = m_positionY + m_halfHeight;
}

void KyCameraOrthographic::GetBoundsWithMargin(float& left, float& right, float& top, float& bottom,
                                               float margin) const
{
    GetBounds(left, right, top, bottom);
    // The margin is in world units whatever the zoom; a negative one shrinks the box.
    left -= margin;
    top -= margin;
    right += margin;
    bottom += margin;
}

void KyCameraOrthographic::SetSize(float width, float height)
{
    m_viewWidth = width;
    m_viewHeight = height;
    m_flags |= kFlagMatrixDirty;
    UpdateHalfExtents();
}

Math::KyAABB KyCameraOrthographic::GetViewRect() const
{
    // Avoids dividing by zero. The half extents differ here: HalfScale treats such a zoom as 1.
    if (!(m_zoom > 0.0f))
        return Math::KyAABB(m_positionX, m_positionY, m_positionX, m_positionY);
    const float halfWidth = m_viewWidth / m_zoom * 0.5f;
    const float halfHeight = m_viewHeight / m_zoom * 0.5f;
    return Math::KyAABB(m_positionX - halfWidth, m_positionY - halfHeight, m_positionX + halfWidth,
                        m_positionY + halfHeight);
}

Math::KyAABB KyCameraOrthographic::GetSizeRect() const { return Math::KyAABB(0.0f, 0.0f, m_viewWidth, m_viewHeight); }

// The range is applied only here, so a new range leaves the zoom alone until the next call. With
// the default range 0.5 becomes 1 and 5000 becomes 1000.
void KyCameraOrthographic::SetZoom(float zoom)
{
    // A zoom that is not a number falls to the minimum like one below it.
    m_zoom = !(zoom >= m_minZoom) ? m_minZoom : std::min(zoom, m_maxZoom);
    m_flags |= kFlagMatrixDirty;
    UpdateHalfExtents();
}

void KyCameraOrthographic::UpdateHalfExtents()
{
    const float scale = HalfScale(m_zoom);
    m_halfWidth = scale * m_viewWidth;
    m_halfHeight = scale * m_viewHeight;
}

Math::KyVector3 KyCameraOrthographic::WorldToScreen(const Math::KyVector3& point) const
{
    float width = 0.0f;
    float height = 0.0f;
    GetScreenSize(width, height);
    return WorldToScreen(point, width, height);
}

Math::KyVector3 KyCameraOrthographic::WorldToScreen(const Math::KyVector3& point, float screenWidth,
                                                    float screenHeight) const
{
    return WorldToViewport(point, ViewportRect{0.0f, 0.0f, screenWidth, screenHeight});
}

Math::KyVector3 KyCameraOrthographic::WorldToViewport(const Math::KyVector3& point, const ViewportRect& rect) const
{
    // Uses the matrix as last built; a pending change shows only after UpdateMatrices.
    const Math::KyVector4 p = m_matrix.TransformVector4(Math::KyVector4{point.x, point.y, point.z, 1.0f});
    // Maps -1..1 to the rectangle and flips y, as clip y points up and screen y down. On a 1280 x
    // 720 rectangle at the origin, clip (0, 0) lands on (640, 360) and (1, 1) on (1280, 0).
    return Math::KyVector3((p.x / p.w * 0.5f + 0.5f) * rect.m_width + rect.m_x,
                           (0.5f - p.y / p.w * 0.5f) * rect.m_height + rect.m_y, 0.0f);
}

Math::KyVector3 KyCameraOrthographic::ScreenToWorld(const Math::KyVector3& screenPoint) const
{
    float width = 0.0f;
    float height = 0.0f;
    GetScreenSize(width, height);
    return ScreenToWorld(screenPoint, width, height);
}

Math::KyVector3 KyCameraOrthographic::ScreenToWorld(const Math::KyVector3& screenPoint, float screenWidth,
                                                    float screenHeight) const
{
    // The reverse mapping: pixel (1280, 0) of a 1280 x 720 screen becomes (1, 1). Neither screen
    // dimension may be 0.
    const Math::KyVector4 normalized{(screenPoint.x / screenWidth - 0.5f) * 2.0f,
                                     -(screenPoint.y / screenHeight - 0.5f) * 2.0f, 0.0f, 1.0f};
    // Inverts a copy, leaving the camera's own matrix intact. The result needs no divide by w,
    // which stays 1 for an orthographic matrix.
    Math::KyMatrix44 inverse = m_matrix;
    inverse.Inverse();
    const Math::KyVector4 world = inverse.TransformVector4(normalized);
    return Math::KyVector3(world.x, world.y, world.z);
}

void KyCameraOrthographic::GetScreenSize(float& width, float& height)
{
    width = kDefaultScreenWidth;
    height = kDefaultScreenHeight;
    if (const KyEngine* engine = KyEngine::GetInstance())
    {
        width = static_cast<float>(engine->GetGameViewWidth());
        height = static_cast<float>(engine->GetGameViewHeight());
    }
}
