#include <gtest/gtest.h>

#include <memory>

#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyGamePostProcessManager.h"
#include "engine/render/KyPostProcessManager.h"
#include "engine/render/PlatformRenderContext.h"
#include "engine/render/PlatformTexture.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/components/KyGameLayerManager.h"
#include "game/level/KyForegroundBlurComponent.h"
#include "engine/render/KyGLRendererTestSupport.h"

namespace
{
// A node that draws a one-colour rectangle over x left .. right, full height,
// in screen pixels.
class QuadNode : public KyDisplayNodeObject
{
public:
    QuadNode(KyTexture* texture, float left, float right, float height)
        : m_texture(texture), m_left(left), m_right(right), m_height(height)
    {
    }
    void Render(KyRenderer*, KyRenderContext* context) override
    {
        context->SetTexture(0, m_texture);
        context->DrawQuad({m_left, 0, 0}, {m_right, 0, 0}, {m_right, m_height, 0}, {m_left, m_height, 0}, {0, 0},
                          {1, 0}, {1, 1}, {0, 1});
    }

private:
    KyTexture* m_texture;
    float m_left;
    float m_right;
    float m_height;
};

// The game's frame on OpenGL: a blue first layer across the screen and, in
// the default layer in front of the marker, an entity drawing red over the
// left half, carrying the foreground-blur component. The screen is the back
// buffer, pixel for pixel.
class KyForegroundBlurGLTest : public KyGLRendererTest
{
protected:
    void SetUp() override
    {
        if (!StartPixelRenderer())
            return;
        m_red = MakeTexture(255, 0, 0);
        m_blue = MakeTexture(0, 0, 255);

        KyEntityMgr::DestroyInstance();
        KyEntityMgr::GetInstance()->InitializeEntityTable(64);
        KyGameComponentUtils::RegisterComponentTypes();
        m_layers = std::make_unique<KyGameLayerManager>(nullptr);
        m_layers->Initialize();
        m_game = std::make_unique<KyGamePostProcessManager>(m_renderer.get(), m_layers.get());
        KyForegroundBlurComponent::InstallOn(*m_game);
        m_layers->SetPostProcessManager(m_game.get());
        m_game->UpdateLayerNodes();

        KySmartPointer<QuadNode> background(new QuadNode(m_blue.Get(), 0.0f, float(kWidth), float(kHeight)));
        m_layers->AddToLayer(KyGameLayerManager::kLayerBelowDefault, background.Get(), 0);
        m_entity = new KyEntity();
        KySmartPointer<QuadNode> quad(new QuadNode(m_red.Get(), 0.0f, float(kWidth / 2), float(kHeight)));
        m_entity->AddChild(quad.Get(), 0);
        m_layers->AddToLayer(KyGameLayerManager::kLayerDefault, m_entity, 900);
        ASSERT_TRUE(m_game->AttachForegroundBlurComponent(m_entity));
    }
    void TearDown() override
    {
        m_layers.reset();
        m_game.reset();
        KyEntityMgr::DestroyInstance();
        KyGameComponentUtils::UnregisterComponentTypes();
        m_red.Reset();
        m_blue.Reset();
        StopRenderer();
    }
    KySmartPointer<PlatformTexture> MakeTexture(uint8_t r, uint8_t g, uint8_t b)
    {
        KySmartPointer<PlatformTexture> texture(new PlatformTexture(1, 1));
        const uint8_t pixel[4] = {r, g, b, 255};
        EXPECT_TRUE(texture->CreateTexture2d(pixel));
        return texture;
    }
    // One game tick (the list emptied, the component listing its entity) and
    // one rendered frame.
    void Frame()
    {
        m_game->ClearForegroundBlurEntities();
        m_entity->Tick(1.0f / 60.0f);
        m_game->UpdateLayerNodes();
        m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
        KyPostProcessManager* chain = m_renderer->GetPostProcessManager();
        chain->BeginFrame(m_renderer.get());
        m_layers->Render(m_renderer.get());
        chain->EndFrame(m_renderer.get());
        m_context->FlushBatch();
    }
    void EndFrame() { m_renderer->EndFrame(1.0f / 60.0f); }
    uint32_t Red(int32_t x) { return (ReadPixel(*m_device, x, kHeight / 2) >> 16) & 0xFFu; }
    uint32_t Blue(int32_t x) { return ReadPixel(*m_device, x, kHeight / 2) & 0xFFu; }

    KySmartPointer<PlatformTexture> m_red;
    KySmartPointer<PlatformTexture> m_blue;
    std::unique_ptr<KyGameLayerManager> m_layers;
    std::unique_ptr<KyGamePostProcessManager> m_game;
    KyEntity* m_entity = nullptr;
};

TEST_F(KyForegroundBlurGLTest, WithoutBlurTheForegroundEntityIsDrawnSharp)
{
    Frame();
    EXPECT_EQ(Red(31), 255u);
    EXPECT_EQ(Blue(31), 0u);
    EXPECT_EQ(Red(32), 0u);
    EXPECT_EQ(Blue(32), 255u);
    EndFrame();
}

TEST_F(KyForegroundBlurGLTest, WithBlurTheForegroundEntityIsSeenOnlyBlurred)
{
    m_game->SetBlurAmount(2.0f);
    Frame();
    // Soft on both sides of the edge: the sharp drawing of the normal pass is
    // hidden (alpha 0), otherwise the left side would stay full red.
    const uint32_t left = Red(31);
    const uint32_t right = Red(32);
    EXPECT_GT(left, 0x20u);
    EXPECT_LT(left, 0xF0u);
    EXPECT_GT(right, 0x10u);
    EXPECT_LT(right, 0xE0u);
    EXPECT_GT(Red(29), Red(34));
    // Away from the edge the entity covers the scene and the scene shows
    // through where the entity is not.
    EXPECT_GT(Red(8), 0xF0u);
    EXPECT_LT(Blue(8), 0x10u);
    EXPECT_LT(Red(52), 0x10u);
    EXPECT_GT(Blue(52), 0xE0u);
    EndFrame();

    // Back to no blur: the component is told and the entity is sharp again.
    m_game->SetBlurAmount(0.0f);
    Frame();
    EXPECT_EQ(Red(31), 255u);
    EXPECT_EQ(Red(32), 0u);
    EndFrame();
}
}  // namespace
