#include "engine/render/KyGamePostProcessManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/KyEngineParams.h"
#include "engine/render/KyPostProcessManager.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyShaderTestSupport.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformRenderContext.h"
#include "engine/render/PlatformRenderer.h"
#include "platform/gfx/PlatformGfxNullSystem.h"

namespace
{
class KyGamePostProcessManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScanProgramData();
        const float black[4] = {0, 0, 0, 1};
        KyEngineParams params = GameShaderParams(320, 240, black, black);
        PlatformDirectX::Create(new PlatformGfxNullSystem());
        PlatformDirectX::SetPresentParameters(320, 240, true, 0, false, PlatformAntialiasingMode{0, 0});
        ASSERT_TRUE(PlatformDirectX::CreateDevice(nullptr, 0, PlatformDirectX::GetPresentParameters()));
        m_renderer = std::make_unique<PlatformRenderer>();
        ASSERT_TRUE(m_renderer->InitShaders(params));
        m_chain = m_renderer->GetPostProcessManager();
        m_game = std::make_unique<KyGamePostProcessManager>(m_renderer.get());
    }
    void TearDown() override
    {
        m_game.reset();
        m_renderer.reset();
        PlatformDirectX::Destroy();
    }

    std::unique_ptr<PlatformRenderer> m_renderer;
    KyPostProcessManager* m_chain = nullptr;
    std::unique_ptr<KyGamePostProcessManager> m_game;
};

TEST_F(KyGamePostProcessManagerTest, ParametersReachTheChainWithTheGameEffects)
{
    m_game->SetEffectValues(0.25f, 0.0f, 1.0f);
    m_game->SetSaturation(0.8f);
    EXPECT_FLOAT_EQ(m_chain->GetParams().m_saturation, 0.2f);
    m_game->SetBlurParams(0.3f, 2.0f);
    EXPECT_FLOAT_EQ(m_chain->GetParams().m_blurBlend, 0.3f);
    EXPECT_FLOAT_EQ(m_chain->GetParams().m_blurSize, 2.0f);
    // A blend floor above 0 raises blend and size to their floors.
    m_game->SetEffectValues(1.0f, 0.5f, 3.0f);
    m_game->ApplyParams();
    EXPECT_FLOAT_EQ(m_chain->GetParams().m_blurBlend, 0.5f);
    EXPECT_FLOAT_EQ(m_chain->GetParams().m_blurSize, 3.0f);
    m_game->SetPixelation(4.0f);
    EXPECT_FLOAT_EQ(m_chain->GetParams().m_pixelation, 4.0f);
    EXPECT_FLOAT_EQ(m_chain->GetParams().m_combineC, 1.0f);
    EXPECT_FLOAT_EQ(m_chain->GetParams().m_combineD, 0.5f);
    EXPECT_FLOAT_EQ(m_chain->GetParams().m_combineG, 1.0f);
}

void NoteBlurEnabled(void* user, bool enabled) { *static_cast<std::string*>(user) += enabled ? "on " : "off "; }

TEST_F(KyGamePostProcessManagerTest, TheBlurAmountCrossingZeroIsAnnounced)
{
    std::string log;
    m_game->SetBlurEnabledListener(&NoteBlurEnabled, &log);
    m_game->SetBlurAmount(5.0f);
    m_game->SetBlurAmount(7.0f);
    m_game->SetBlurAmount(0.0f);
    m_game->SetBlurAmount(-1.0f);
    EXPECT_EQ(log, "on off ");
}

TEST_F(KyGamePostProcessManagerTest, TheQuarterTargetFollowsTheDevice)
{
    KySmartPointer<KyRenderTarget> quarter = m_game->GetQuarterTarget();
    ASSERT_NE(quarter.Get(), nullptr);
    EXPECT_STREQ(quarter->GetName(), "postprocess.msaaquarter");
    EXPECT_EQ(quarter->GetWidth(), 160u);
    EXPECT_EQ(quarter->GetHeight(), 120u);
    quarter = nullptr;
    m_renderer->InvalidateDeviceObjects();
    EXPECT_EQ(m_game->GetQuarterTarget().Get(), nullptr);
    m_renderer->RestoreDeviceObjects();
    ASSERT_NE(m_game->GetQuarterTarget().Get(), nullptr);
    EXPECT_EQ(m_game->GetQuarterTarget()->GetWidth(), 160u);
}

TEST_F(KyGamePostProcessManagerTest, LayerZeroGoesThroughTheQuarterTargetOnlyWhileBlurred)
{
    PlatformRenderContext* context = m_renderer->GetPlatformContext();
    m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
    m_chain->BeginLayers(m_renderer.get());
    m_game->BeginBlurredLayer(m_renderer.get());
    EXPECT_FALSE(m_game->HasBegun());  // blur amount 0
    EXPECT_EQ(context->GetRenderTargetEntry().m_target, m_chain->GetMainTarget().Get());
    m_game->EndBlurredLayer(m_renderer.get());

    m_game->SetBlurAmount(4.0f);
    m_game->BeginBlurredLayer(m_renderer.get());
    EXPECT_TRUE(m_game->HasBegun());
    EXPECT_EQ(context->GetRenderTargetEntry().m_target, m_game->GetQuarterTarget().Get());
    EXPECT_EQ(context->GetViewport().m_width, 160u);
    m_game->EndBlurredLayer(m_renderer.get());
    EXPECT_FALSE(m_game->HasBegun());
    EXPECT_EQ(context->GetRenderTargetEntry().m_target, m_chain->GetMainTarget().Get());
    m_chain->EndLayers(m_renderer.get());
    EXPECT_EQ(context->GetRenderTargetEntry().m_target, nullptr);
    m_renderer->EndFrame(1.0f / 60.0f);
}
}  // namespace
