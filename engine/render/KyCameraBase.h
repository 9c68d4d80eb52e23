#pragma once

#include <cstdint>

#include "engine/core/KyMatrix44.h"

class KyTypeRecord;

// Base of the cameras: the view-projection matrix the render context uploads
// while the camera is current, the tick interpolation factor the context gives
// it, and the dirty / previous-state flags. Cameras are no core objects but
// answer type records all the same.
class KyCameraBase
{
public:
    static constexpr uint8_t kFlagMatrixDirty = 0x01;
    static constexpr uint8_t kFlagPreviousValid = 0x02;  // interpolate from the previous state

    KyCameraBase() = default;
    KyCameraBase(const KyCameraBase&) = default;
    KyCameraBase& operator=(const KyCameraBase&) = default;

    virtual const KyTypeRecord* GetType() const;
    virtual ~KyCameraBase();

    static const KyTypeRecord* GetStaticType();

    virtual void Update(float dt) = 0;
    // Keeps the current state as the one the next frames interpolate from;
    // called once per game tick before the owner moves the camera.
    virtual void SavePreviousState() = 0;
    // Rebuilds the matrix when it is dirty.
    virtual void UpdateMatrices() = 0;
    // left, right, top, bottom of the current (not interpolated) view.
    virtual void GetBounds(float& left, float& right, float& top, float& bottom) const = 0;
    virtual void GetBoundsWithMargin(float& left, float& right, float& top, float& bottom, float margin) const = 0;
    virtual void SetSize(float width, float height) = 0;

    const Math::KyMatrix44& GetMatrix() const { return m_matrix; }
    float GetInterpolationFactor() const { return m_interpolationFactor; }
    void SetInterpolationFactor(float factor) { m_interpolationFactor = factor; }
    uint8_t GetFlags() const { return m_flags; }
    bool IsDirty() const { return (m_flags & kFlagMatrixDirty) != 0; }
    // For owners that change the state fields directly.
    void SetDirty() { m_flags |= kFlagMatrixDirty; }
    // The next frames show the current state without blending from the
    // previous one (a cut).
    void ClearInterpolation() { m_flags &= static_cast<uint8_t>(~kFlagPreviousValid); }

protected:
    Math::KyMatrix44 m_matrix;
    float m_interpolationFactor = 1.0f;
    uint8_t m_flags = kFlagMatrixDirty;
};
