#pragma once

#include "engine/core/KyAABB.h"
#include "engine/core/KyVector3.h"
#include "engine/render/KyCameraBase.h"

// The 2-D orthographic camera: a centre position, a zoom clamped to a range and
// a view size, from which it builds the view-projection matrix (world y grows
// downwards on screen). The previous position and zoom let frames drawn
// between two game ticks interpolate.
class KyCameraOrthographic : public KyCameraBase
{
public:
    // A target rectangle for WorldToViewport.
    struct ViewportRect
    {
        float m_x;
        float m_y;
        float m_width;
        float m_height;
    };

    // The screen size used without an engine object.
    static constexpr float kDefaultScreenWidth = 1280.0f;
    static constexpr float kDefaultScreenHeight = 720.0f;

    KyCameraOrthographic() = default;
    KyCameraOrthographic(const KyCameraOrthographic&) = default;
    KyCameraOrthographic& operator=(const KyCameraOrthographic&) = default;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Update(float dt) override;
    void SavePreviousState() override;
    void UpdateMatrices() override;
    void GetBounds(float& left, float& right, float& top, float& bottom) const override;
    void GetBoundsWithMargin(float& left, float& right, float& top, float& bottom, float margin) const override;
    void SetSize(float width, float height) override;
    // The box centred on the position, (view size / zoom) large; the position
    // alone when the zoom is not above 0.
    virtual Math::KyAABB GetViewRect() const;
    // {0, 0, view width, view height}.
    virtual Math::KyAABB GetSizeRect() const;

    // Clamped to [minimum zoom, maximum zoom].
    void SetZoom(float zoom);
    void SetZoomRange(float minimum, float maximum)
    {
        m_minZoom = minimum;
        m_maxZoom = maximum;
    }
    void SetPosition(float x, float y)
    {
        m_positionX = x;
        m_positionY = y;
        m_flags |= kFlagMatrixDirty;
    }

    float GetPositionX() const { return m_positionX; }
    float GetPositionY() const { return m_positionY; }
    float GetPreviousPositionX() const { return m_previousPositionX; }
    float GetPreviousPositionY() const { return m_previousPositionY; }
    float GetZoom() const { return m_zoom; }
    float GetPreviousZoom() const { return m_previousZoom; }
    float GetMinZoom() const { return m_minZoom; }
    float GetMaxZoom() const { return m_maxZoom; }
    float GetViewWidth() const { return m_viewWidth; }
    float GetViewHeight() const { return m_viewHeight; }
    float GetHalfWidth() const { return m_halfWidth; }
    float GetHalfHeight() const { return m_halfHeight; }

    // World point to screen pixels (z 0) through the current matrix, for the
    // engine's screen size or the one given.
    Math::KyVector3 WorldToScreen(const Math::KyVector3& point) const;
    Math::KyVector3 WorldToScreen(const Math::KyVector3& point, float screenWidth, float screenHeight) const;
    Math::KyVector3 WorldToViewport(const Math::KyVector3& point, const ViewportRect& rect) const;
    // Screen pixels back to the world through the inverse of the matrix.
    Math::KyVector3 ScreenToWorld(const Math::KyVector3& screenPoint) const;
    Math::KyVector3 ScreenToWorld(const Math::KyVector3& screenPoint, float screenWidth, float screenHeight) const;

    // The engine's logical screen size (its game view), or the default without an engine.
    static void GetScreenSize(float& width, float& height);

protected:
    void UpdateHalfExtents();

    float m_previousPositionX = 0.0f;
    float m_previousPositionY = 0.0f;
    float m_positionX = 0.0f;
    float m_positionY = 0.0f;
    float m_previousZoom = 1.0f;
    float m_zoom = 1.0f;
    float m_minZoom = 1.0f;
    float m_maxZoom = 1000.0f;
    float m_viewWidth = 640.0f;
    float m_viewHeight = 480.0f;
    float m_halfWidth = 320.0f;
    float m_halfHeight = 240.0f;
};
