/*
 * Checks an orthographic camera against hand-worked numbers, for a 640 x 480 view centred on the
 * origin or a 1280 x 720 one laid over a screen of that size. The tests set zoom, size or
 * position, rebuild the matrices where a point is mapped, and compare points, rectangles and
 * flags. The matrices follow a dirty bit and an interpolation factor while the bounds use the
 * current position, so the order of setter, rebuild and read matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/render/KyCameraOrthographic.h"

namespace
{
using Math::KyVector3;

void ExpectNear(const KyVector3& actual, float x, float y)
{
    EXPECT_NEAR(actual.x, x, 1e-3f);
    EXPECT_NEAR(actual.y, y, 1e-3f);
}

TEST(KyCameraOrthographicTest, ZoomIsClampedToTheRange)
{
    struct Case
    {
        float requested;
        float expected;
    };
    // The range in force is 1 to 1000: 0.5 is raised to 1, 5000 is lowered to 1000, and the two
    // limits themselves pass unchanged.
    const Case cases[] = {{0.5f, 1.0f}, {5000.0f, 1000.0f}, {2.0f, 2.0f}, {1.0f, 1.0f}, {1000.0f, 1000.0f}};
    for (const Case& c : cases)
    {
        KyCameraOrthographic camera;
        camera.SetZoom(c.requested);
        EXPECT_EQ(camera.GetZoom(), c.expected) << c.requested;
        EXPECT_TRUE(camera.IsDirty());
        // Half of the 640 view width divided by the clamped zoom, so zoom 2 gives 160.
        EXPECT_FLOAT_EQ(camera.GetHalfWidth(), 0.5f / c.expected * 640.0f);
    }
    KyCameraOrthographic camera;
    // Comparisons with NaN are false, so a plain pair of limit checks could let it through; it has
    // to end as the lower limit.
    camera.SetZoom(std::nanf(""));
    EXPECT_EQ(camera.GetZoom(), 1.0f);

    // Without a positive zoom the half extents are half the view.
    camera.SetZoomRange(0.0f, 10.0f);
    camera.SetZoom(0.0f);
    EXPECT_EQ(camera.GetHalfWidth(), 320.0f);
    EXPECT_EQ(camera.GetHalfHeight(), 240.0f);
    // At zoom 0 the view rectangle does not follow the half extents: it shrinks to a point, which
    // still counts as valid.
    const Math::KyAABB point = camera.GetViewRect();
    EXPECT_TRUE(point.m_valid);
    EXPECT_EQ(point.m_minX, point.m_maxX);
}

TEST(KyCameraOrthographicTest, ScreenCameraMapsTheWorldOntoScreenPixels)
{
    KyCameraOrthographic camera;
    camera.SetSize(1280.0f, 720.0f);
    // With the centre at half the size, the world's origin lands on screen pixel (0, 0).
    camera.SetPosition(640.0f, 360.0f);
    camera.UpdateMatrices();
    EXPECT_FALSE(camera.IsDirty());

    ExpectNear(camera.WorldToScreen(KyVector3(0, 0, 0), 1280.0f, 720.0f), 0.0f, 0.0f);
    ExpectNear(camera.WorldToScreen(KyVector3(1280, 720, 0), 1280.0f, 720.0f), 1280.0f, 720.0f);
    ExpectNear(camera.WorldToScreen(KyVector3(320, 540, 0), 1280.0f, 720.0f), 320.0f, 540.0f);
    // Into a half-size viewport placed at (100, 50).
    ExpectNear(camera.WorldToViewport(KyVector3(1280, 720, 0), {100.0f, 50.0f, 640.0f, 360.0f}), 740.0f, 410.0f);
    // And back.
    ExpectNear(camera.ScreenToWorld(KyVector3(320, 540, 0), 1280.0f, 720.0f), 320.0f, 540.0f);
    const Math::KyMatrix44 before = camera.GetMatrix();
    camera.ScreenToWorld(KyVector3(1, 2, 0), 1280.0f, 720.0f);
    EXPECT_EQ(0, std::memcmp(before.m, camera.GetMatrix().m, sizeof(before.m)));
}

TEST(KyCameraOrthographicTest, ZoomedCameraShowsLessOfTheWorld)
{
    KyCameraOrthographic camera;
    camera.SetZoom(2.0f);
    const Math::KyAABB view = camera.GetViewRect();
    EXPECT_EQ(view.m_minX, -160.0f);
    EXPECT_EQ(view.m_minY, -120.0f);
    EXPECT_EQ(view.m_maxX, 160.0f);
    EXPECT_EQ(view.m_maxY, 120.0f);
    EXPECT_TRUE(view.m_valid);

    float l, r, t, b;
    camera.GetBoundsWithMargin(l, r, t, b, 10.0f);
    EXPECT_EQ(l, -170.0f);
    EXPECT_EQ(r, 170.0f);
    EXPECT_EQ(t, -130.0f);
    EXPECT_EQ(b, 130.0f);

    // Zoom does not enter here: the rectangle runs from 0 to the unzoomed 640 x 480.
    const Math::KyAABB size = camera.GetSizeRect();
    EXPECT_EQ(size.m_maxX, 640.0f);
    EXPECT_EQ(size.m_maxY, 480.0f);
    EXPECT_EQ(size.m_minX, 0.0f);
}

TEST(KyCameraOrthographicTest, MatrixInterpolatesWhileBoundsStayCurrent)
{
    KyCameraOrthographic camera;
    // The old position has to be saved before the move, so that factor 0.5 lies between 0 and 10.
    camera.SavePreviousState();
    camera.SetPosition(10.0f, 0.0f);
    camera.SetInterpolationFactor(0.5f);
    camera.UpdateMatrices();

    // The matrix maps x = 5 (the interpolated centre) to the middle of the screen.
    ExpectNear(camera.WorldToScreen(KyVector3(5, 0, 0), 640.0f, 480.0f), 320.0f, 240.0f);
    float l, r, t, b;
    camera.GetBounds(l, r, t, b);
    EXPECT_EQ(l, 10.0f - 320.0f);
    EXPECT_EQ(r, 10.0f + 320.0f);

    // Clean matrices are not rebuilt until something sets the dirty bit.
    camera.SetInterpolationFactor(1.0f);
    camera.UpdateMatrices();
    ExpectNear(camera.WorldToScreen(KyVector3(5, 0, 0), 640.0f, 480.0f), 320.0f, 240.0f);
    camera.SetDirty();
    camera.UpdateMatrices();
    ExpectNear(camera.WorldToScreen(KyVector3(10, 0, 0), 640.0f, 480.0f), 320.0f, 240.0f);

    // Copies carry the whole state.
    KyCameraOrthographic copy;
    copy = camera;
    EXPECT_EQ(copy.GetPositionX(), 10.0f);
    EXPECT_EQ(copy.GetFlags(), camera.GetFlags());
    EXPECT_EQ(copy.GetInterpolationFactor(), 1.0f);
    EXPECT_EQ(0, std::memcmp(copy.GetMatrix().m, camera.GetMatrix().m, sizeof(camera.GetMatrix().m)));
}
}  // namespace
