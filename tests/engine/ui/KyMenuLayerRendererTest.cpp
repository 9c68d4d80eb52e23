/*
 * Checks that a renderer can take over one layer of a layer manager and hang it into a menu as a
 * node, and that it hands the layer back on Detach.
 */
#include "engine/ui/KyMenuLayerRenderer.h"

#include <gtest/gtest.h>

#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyLayer.h"
#include "engine/render/KyLayerManager.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
using KyMenuLayerRendererTest = KyMenuTest::MenuFixture;
}  // namespace

TEST_F(KyMenuLayerRendererTest, AttachHidesTheLayerAndDetachShowsItAgain)
{
    KyLayerManager layers;
    layers.CreateLayers(3);
    KyCameraOrthographic camera;
    camera.SetZoom(4.0f);
    camera.SetPosition(100.0f, 50.0f);
    layers.GetLayer(1)->SetCamera(&camera);
    KyMenuItem* parent = new KyMenuItem();

    KyMenuLayerRenderer renderer;
    EXPECT_FALSE(renderer.Attach(nullptr, 1, parent, -100));
    // Index 7 is outside the three layers; a refused Attach leaves the renderer free for the valid
    // one that follows.
    EXPECT_FALSE(renderer.Attach(&layers, 7, parent, -100));
    EXPECT_FALSE(renderer.Attach(&layers, 1, nullptr, -100));
    ASSERT_TRUE(renderer.Attach(&layers, 1, parent, -100));
    EXPECT_FALSE(renderer.Attach(&layers, 1, parent, -100)) << "attached already";
    EXPECT_FALSE(layers.GetLayer(1)->IsVisible());
    // Attaching resets the layer's own camera, from a zoom of 4 to 1.
    EXPECT_FLOAT_EQ(camera.GetZoom(), 1.0f);
    EXPECT_EQ(renderer.GetNode()->GetParent(), parent);
    EXPECT_EQ(renderer.GetNode()->GetDepth(), -100);

    // Drawing shows the layer for its own pass only.
    renderer.GetNode()->Render(nullptr, nullptr);
    EXPECT_FALSE(layers.GetLayer(1)->IsVisible());

    EXPECT_TRUE(renderer.Detach());
    EXPECT_TRUE(layers.GetLayer(1)->IsVisible());
    EXPECT_EQ(parent->GetFirstChild(), nullptr);
    EXPECT_FALSE(renderer.Detach());
    // The camera is declared after the layers and so is destroyed before them; the layer has to
    // let go of its pointer first.
    layers.GetLayer(1)->SetCamera(nullptr);
    parent->Destroy();
}
