/*
 * Drives the post-process chain on a null device and checks its decisions instead of its pixels:
 * which target is in force at each stage, which passes run and in what order, and what is rebuilt
 * after a device loss. Each test calls Build itself to choose the screen size and antialiasing,
 * then mostly follows the order of a real frame: BeginFrame, BeginLayers, EndLayers, EndFrame. The
 * render context's target entry shows what the chain has pushed, and null there means the back
 * buffer. Passes added by a test live on its stack, so they are taken out of the chain before the
 * test returns.
 */
#include "engine/render/KyPostProcessManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KyEngineParams.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyPostProcessGaussianBlurPass.h"
#include "engine/render/KyPostProcessPass.h"
#include "engine/render/KyPostProcessPixelationPass.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyPostProcessTestSupport.h"
#include "engine/render/KyShaderTestSupport.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformGpuTimer.h"
#include "engine/render/PlatformRenderContext.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/render/PlatformRenderTarget.h"
#include "engine/render/PlatformTexture.h"
#include "platform/gfx/PlatformGfxNullDevice.h"
#include "platform/gfx/PlatformGfxNullSystem.h"

namespace
{
// The chain of a renderer on a null device.
class KyPostProcessManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { ScanProgramData(); }
    void TearDown() override
    {
        // The renderer goes first, while the device its resources were made on still exists.
        m_renderer.reset();
        PlatformDirectX::Destroy();
    }
    // Makes the null device and a renderer on it. It is not part of SetUp because the tests differ
    // in size and antialiasing, and one of them builds anew for each of its cases. In the tests
    // below kind 1 with level 2 gives two-sample main targets, and kind 2 turns on FXAA.
    void Build(uint32_t width, uint32_t height, uint32_t antialiasingKind = 0, uint32_t antialiasingLevel = 0)
    {
        const float black[4] = {0, 0, 0, 1};
        KyEngineParams params = GameShaderParams(width, height, black, black);
        params.m_antialiasingMode = antialiasingKind;
        params.m_antialiasingLevel = antialiasingLevel;
        PlatformDirectX::Create(new PlatformGfxNullSystem());
        // The device gets the same antialiasing mode as the engine parameters above, so the two
        // agree.
        PlatformDirectX::SetPresentParameters(width, height, true, 0, false,
                                              PlatformAntialiasingMode{antialiasingKind, antialiasingLevel});
        ASSERT_TRUE(PlatformDirectX::CreateDevice(nullptr, 0, PlatformDirectX::GetPresentParameters()));
        m_renderer = std::make_unique<PlatformRenderer>();
        ASSERT_TRUE(m_renderer->InitShaders(params));
        m_chain = m_renderer->GetPostProcessManager();
        m_context = m_renderer->GetPlatformContext();
    }

    std::unique_ptr<PlatformRenderer> m_renderer;
    // Both pointers are taken from m_renderer at the end of Build, so they must not be used after
    // it is reset.
    KyPostProcessManager* m_chain = nullptr;
    PlatformRenderContext* m_context = nullptr;
};

TEST_F(KyPostProcessManagerTest, InitialisingMakesTargetsStatesCameraAndPasses)
{
    Build(1366, 768);
    ASSERT_TRUE(m_chain->IsInitialized());
    EXPECT_TRUE(m_chain->IsEnabled());
    // The main targets have the size of the screen and the offscreen ones half of it each way:
    // 1366 x 768 gives 683 x 384.
    const struct
    {
        KySmartPointer<KyRenderTarget> target;
        const char* name;
        uint32_t width;
        uint32_t height;
    } kTargets[] = {{m_chain->GetMainTarget(), "postprocess.main", 1366, 768},
                    {m_chain->GetMainTarget2(), "postprocess.main2", 1366, 768},
                    {m_chain->GetOffscreenTargetA(), "postprocess.offscreena", 683, 384},
                    {m_chain->GetOffscreenTargetB(), "postprocess.offscreenb", 683, 384}};
    for (const auto& t : kTargets)
    {
        ASSERT_NE(t.target.Get(), nullptr) << t.name;
        EXPECT_STREQ(t.target->GetName(), t.name);
        EXPECT_EQ(t.target->GetWidth(), t.width);
        EXPECT_EQ(t.target->GetHeight(), t.height);
        // Build was called without antialiasing, so no target is multisampled.
        EXPECT_EQ(t.target->GetMultisampleLevel(), 0u);
    }
    EXPECT_STREQ(m_renderer->GetSectionGpuTimer(0)->GetName().CStr(), "post-proc resolve");

    const KyDepthState* depth = m_renderer->GetDepthState(m_chain->GetDepthStateIndex());
    ASSERT_NE(depth, nullptr);
    // With the depth test off, depth left by the layers cannot hide a full-screen quad.
    EXPECT_EQ(depth->m_testEnable, 0);
    EXPECT_EQ(depth->m_compareFunction, uint32_t(kCompareAlways));
    // The state is registered under the hash of its name, and looking it up that way must lead to
    // the index the chain keeps.
    EXPECT_EQ(m_renderer->GetStencilStateIndexById(KyHash::Compute(KyPostProcessManager::kStencilStateDisabled)),
              m_chain->GetStencilStateIndex());
    const KyStencilState* stencil = m_renderer->GetStencilState(m_chain->GetStencilStateIndex(), 0);
    ASSERT_NE(stencil, nullptr);
    EXPECT_EQ(stencil->m_readMask, 0xFF);
    EXPECT_EQ(stencil->m_compareFunction, uint32_t(kCompareEqual));

    ASSERT_NE(m_chain->GetCamera(), nullptr);
    // The camera looks at the middle of the screen: 1366 / 2 = 683 and 768 / 2 = 384.
    EXPECT_FLOAT_EQ(m_chain->GetCamera()->GetPositionX(), 683.0f);
    EXPECT_FLOAT_EQ(m_chain->GetCamera()->GetPositionY(), 384.0f);
    ASSERT_NE(m_chain->GetDefaultTexture(), nullptr);
    EXPECT_EQ(m_chain->GetDefaultTexture()->GetWidth(), 32u);

    const std::vector<KyPostProcessManager::PassEntry>& passes = m_chain->GetPasses();
    // Pixelation has key 0 and blur key 20, so the blur works on the image that is already
    // pixelated. A pass added with a key from 1 to 19 runs between them.
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_NE(dynamic_cast<KyPostProcessPixelationPass*>(passes[0].m_pass), nullptr);
    EXPECT_EQ(passes[0].m_key, 0u);
    EXPECT_NE(dynamic_cast<KyPostProcessGaussianBlurPass*>(passes[1].m_pass), nullptr);
    EXPECT_EQ(passes[1].m_key, 20u);
}

TEST_F(KyPostProcessManagerTest, MultisamplingReachesTheMainTargetsOnly)
{
    Build(640, 480, 1, 2);
    EXPECT_EQ(m_chain->GetMainTarget()->GetMultisampleLevel(), 2u);
    EXPECT_EQ(m_chain->GetMainTarget2()->GetMultisampleLevel(), 2u);
    // One offscreen target stands for the half-size pair; it stays at level 0 although the main
    // targets take level 2.
    EXPECT_EQ(m_chain->GetOffscreenTargetA()->GetMultisampleLevel(), 0u);
}

// A pass that notes when it ran.
class RecordingPass : public KyPostProcessPass
{
public:
    // The log and the name are borrowed and must outlive the pass.
    RecordingPass(std::string* log, const char* name) : KyPostProcessPass(-1, -1), m_log(log), m_name(name) {}
    KyPostProcessPassResult Render(KyPostProcessManager*, KyRenderer*, KyRenderContext*,
                                   const KyPostProcessPassResult& input) override
    {
        *m_log += m_name;
        // The textures are handed on as they came and just the blend grows, so the passes after
        // this one still have an image to work on.
        KyPostProcessPassResult result = input;
        result.m_blend += 1.0f;
        return result;
    }

private:
    std::string* m_log;
    const char* m_name;
};

TEST_F(KyPostProcessManagerTest, PassesRunInKeyOrderAndEqualKeysInTheOrderAdded)
{
    Build(320, 240);
    std::string order;
    // Keys 5, 10, 10 and 30 give "0abc": the pass added last runs first, and a stays ahead of b
    // because it was added earlier. The built-in passes at 0 and 20 run too but write nothing to
    // the log.
    RecordingPass first(&order, "a"), second(&order, "b"), third(&order, "c"), early(&order, "0");
    m_chain->AddPass(&first, 10);
    m_chain->AddPass(&second, 10);
    m_chain->AddPass(&third, 30);
    m_chain->AddPass(&early, 5);
    m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
    m_chain->BeginLayers(m_renderer.get());
    // The recording passes do not announce that they leave the image alone, so the layers have to
    // go through the main target here.
    EXPECT_EQ(m_context->GetRenderTargetEntry().m_target, m_chain->GetMainTarget().Get());
    m_chain->EndLayers(m_renderer.get());
    EXPECT_EQ(order, "0abc");
    EXPECT_EQ(m_context->GetRenderTargetEntry().m_target, nullptr);
    EXPECT_FALSE(m_chain->HasBegun());
    EXPECT_TRUE(m_chain->RemovePass(&second));
    // A second removal finds nothing and says so.
    EXPECT_FALSE(m_chain->RemovePass(&second));
    // The chain keeps plain pointers to these local passes and lives until TearDown, so they have
    // to be removed before they go out of scope.
    m_chain->RemovePass(&first);
    m_chain->RemovePass(&third);
    m_chain->RemovePass(&early);
    m_renderer->EndFrame(1.0f / 60.0f);
}

// The layers go to the back buffer itself (under the main target's own
// depth-stencil surface) exactly when the chain would give their image back
// unchanged; otherwise into the main target, which the final combine reads.
TEST_F(KyPostProcessManagerTest, TheLayersSkipTheMainTargetOnlyWhenNothingWouldChangeTheirImage)
{
    // Declared outside the loop so that it outlives each renderer whose chain it joins.
    KyPassGivingBackUnsaid opaque;
    struct Case
    {
        const char* name;
        // Runs after the renderer's BeginFrame and before BeginLayers, which is where the chain
        // decides where the layers go.
        std::function<void(KyPostProcessManager&, PlatformRenderContext&)> set;
        bool straight;
    };
    // Settings that have no effect must count as rest. Pixelation of 1.5 is under the smallest
    // block, 2, and the contrast pivot does nothing while the contrast itself is unchanged. The
    // other rows each change one thing that rules out the direct path.
    const Case cases[] = {
        {"everything at rest", [](KyPostProcessManager&, PlatformRenderContext&) {}, true},
        {"pixelation below a block of 2", [](KyPostProcessManager& c, PlatformRenderContext&) { c.GetParams().m_pixelation = 1.5f; }, true},
        {"the contrast pivot alone", [](KyPostProcessManager& c, PlatformRenderContext&) { c.GetParams().m_combineD = 0.2f; }, true},
        {"saturation", [](KyPostProcessManager& c, PlatformRenderContext&) { c.GetParams().m_saturation = 0.5f; }, false},
        {"brightness", [](KyPostProcessManager& c, PlatformRenderContext&) { c.GetParams().m_combineB = 1.2f; }, false},
        {"contrast", [](KyPostProcessManager& c, PlatformRenderContext&) { c.GetParams().m_combineC = 0.8f; }, false},
        {"a colour factor", [](KyPostProcessManager& c, PlatformRenderContext&) { c.GetParams().m_combineF = 0.5f; }, false},
        {"pixelation", [](KyPostProcessManager& c, PlatformRenderContext&) { c.GetParams().m_pixelation = 4.0f; }, false},
        {"blur", [](KyPostProcessManager& c, PlatformRenderContext&) { c.GetParams().m_blurBlend = 0.5f; }, false},
        {"a pass that does not say", [&opaque](KyPostProcessManager& c, PlatformRenderContext&) { c.AddPass(&opaque, 30); }, false},
        {"another target in force",
         [](KyPostProcessManager& c, PlatformRenderContext& context) {
             // Stays pushed through the case and is popped at its end. The layers then belong to
             // this target, so the back buffer cannot stand in for the main one.
             context.PushRenderTarget(c.GetOffscreenTargetA().Get(), false);
         },
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new device and renderer per case, so that no parameter, pass or target carries over to
        // the next.
        Build(320, 240);
        auto* device = static_cast<PlatformGfxNullDevice*>(PlatformDirectX::GetDevice());
        auto* main = static_cast<PlatformRenderTarget*>(m_chain->GetMainTarget().Get());
        m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
        c.set(*m_chain, *m_context);
        // Null except in the last case. EndLayers has to bring back whatever was here.
        KyRenderTarget* below = m_context->GetRenderTargetEntry().m_target;
        m_chain->BeginLayers(m_renderer.get());
        EXPECT_EQ(m_chain->IsDrawnOnBackBuffer(), c.straight);
        m_context->DrawQuad({0, 0, 0}, {8, 0, 0}, {8, 8, 0}, {0, 8, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1});
        // The quad is sent to the device now, so that the surfaces asked for below are the ones it
        // was drawn to.
        m_context->FlushBatch();
        PlatformGfxId colour = 0, depthStencil = 0;
        device->GetRenderTarget(0, colour);
        device->GetDepthStencilSurface(depthStencil);
        // The colour surface depends on the case, the depth-stencil surface does not: in both
        // paths the layers use the main target's own, which keeps their stencil apart from the
        // screen's.
        EXPECT_EQ(colour, c.straight ? m_renderer->GetBackBufferSurface() : main->GetRenderSurface());
        EXPECT_EQ(depthStencil, main->GetDepthStencilSurface());
        // What the final combine reads: the main target's image or a pass's made from it.
        const auto imageOf = [](KyRenderTarget* target) {
            return static_cast<PlatformTexture*>(target->GetTexture())->GetD3DTexture();
        };
        // Both are noted before EndLayers, so the check does not depend on what the chain does to
        // its targets there. Offscreen target B counts as well, because pixelation and blur leave
        // their results in it.
        const PlatformGfxId image = imageOf(main), passed = imageOf(m_chain->GetOffscreenTargetB().Get());
        m_chain->EndLayers(m_renderer.get());
        m_context->FlushBatch();
        // Slot 0 still holds the texture that the last draw read.
        const PlatformGfxId read = device->GetTexture(0);
        // On the direct path neither texture may have been read; on the other path it must be one
        // of the two, whichever pass came last.
        EXPECT_EQ(read == image || read == passed, !c.straight) << "the final combine";
        EXPECT_FALSE(m_chain->IsDrawnOnBackBuffer());
        EXPECT_FALSE(main->DrawsIntoBackBuffer()) << "the target is its own again after the layers";
        EXPECT_EQ(m_context->GetRenderTargetEntry().m_target, below);
        // Undoes the push made by the last case; the others left nothing on the stack.
        if (below != nullptr)
            m_context->PopRenderTarget();
        // Called in all cases, though one alone added the pass; for the rest it finds nothing, and
        // the result is ignored.
        m_chain->RemovePass(&opaque);
        m_renderer->EndFrame(1.0f / 60.0f);
        // The same order as in TearDown, so that the next Build starts from nothing.
        m_renderer.reset();
        PlatformDirectX::Destroy();
    }
}

TEST_F(KyPostProcessManagerTest, ADisabledChainLeavesTheLayersOnTheirTarget)
{
    Build(320, 240);
    m_chain->SetEnabled(false);
    m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
    m_chain->BeginFrame(m_renderer.get());
    m_chain->BeginLayers(m_renderer.get());
    EXPECT_FALSE(m_chain->IsActive());
    EXPECT_FALSE(m_chain->HasBegun());
    EXPECT_EQ(m_context->GetRenderTargetEntry().m_target, nullptr);
    // Taken after BeginLayers has declined to start. EndLayers and EndFrame must then not pop a
    // shader that was never pushed, so the depth has to stay the same.
    const int32_t shaderDepth = m_context->GetShaderDepth();
    m_chain->EndLayers(m_renderer.get());
    m_chain->EndFrame(m_renderer.get());
    EXPECT_EQ(m_context->GetShaderDepth(), shaderDepth);
    m_renderer->EndFrame(1.0f / 60.0f);
}

TEST_F(KyPostProcessManagerTest, FxaaDrawsTheWholeFrameIntoTheSecondTarget)
{
    // Kind 2 is FXAA, which needs the finished frame as a texture; that is why the frame goes into
    // a target of its own and not straight to the screen.
    Build(320, 240, 2, 0);
    m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
    m_chain->BeginFrame(m_renderer.get());
    // The targets nest: BeginFrame puts the second target in force, BeginLayers the main one on
    // top of it, and the two End calls take them off in reverse.
    EXPECT_EQ(m_context->GetRenderTargetEntry().m_target, m_chain->GetMainTarget2().Get());
    m_chain->BeginLayers(m_renderer.get());
    // Nothing here would change the image, yet the layers do not take the direct path, because the
    // second target is already in force.
    EXPECT_EQ(m_context->GetRenderTargetEntry().m_target, m_chain->GetMainTarget().Get());
    m_chain->EndLayers(m_renderer.get());
    EXPECT_EQ(m_context->GetRenderTargetEntry().m_target, m_chain->GetMainTarget2().Get());
    m_chain->EndFrame(m_renderer.get());
    EXPECT_EQ(m_context->GetRenderTargetEntry().m_target, nullptr);
    m_renderer->EndFrame(1.0f / 60.0f);
}

TEST_F(KyPostProcessManagerTest, DeviceLossReleasesTargetsAndTheResetBuildsThemAgain)
{
    Build(320, 240);
    // The loss is flagged before the device objects are let go, and cleared again below before the
    // reset.
    m_renderer->SetDeviceLost(true);
    m_renderer->InvalidateDeviceObjects();
    EXPECT_EQ(m_chain->GetMainTarget().Get(), nullptr);
    EXPECT_EQ(m_chain->GetOffscreenTargetB().Get(), nullptr);
    EXPECT_EQ(m_chain->GetCamera(), nullptr);
    EXPECT_EQ(m_chain->GetDefaultTexture(), nullptr);
    // Without targets the layers draw straight through.
    m_chain->BeginLayers(m_renderer.get());
    // The chain must not report a start it cannot finish, or the EndLayers below would work on
    // targets that are gone.
    EXPECT_FALSE(m_chain->HasBegun());
    m_chain->EndLayers(m_renderer.get());

    m_renderer->SetDeviceLost(false);
    ASSERT_TRUE(m_renderer->ResetDevice());
    ASSERT_NE(m_chain->GetMainTarget().Get(), nullptr);
    // Half of 320, so the size was worked out again from the same screen.
    EXPECT_EQ(m_chain->GetOffscreenTargetA()->GetWidth(), 160u);
    EXPECT_NE(m_chain->GetCamera(), nullptr);
    EXPECT_NE(m_chain->GetDefaultTexture(), nullptr);
    // Still two: the reset neither drops the built-in passes nor adds them a second time.
    EXPECT_EQ(m_chain->GetPasses().size(), 2u);
}

TEST_F(KyPostProcessManagerTest, PassesGiveTheirInputBackWhenSwitchedOff)
{
    Build(320, 240);
    // A recognisable input, the main target's texture with a blend of 0.25, so that an untouched
    // result can be told from a new one.
    KyPostProcessPassResult input;
    input.m_primary = m_chain->GetMainTarget()->GetTexture();
    input.m_blend = 0.25f;
    // Passes of the test's own, called directly and never added to the chain, so each result can
    // be looked at alone.
    KyPostProcessPixelationPass pixelation(m_chain->GetDepthStateIndex(), m_chain->GetStencilStateIndex());
    KyPostProcessGaussianBlurPass blur(m_chain->GetDepthStateIndex(), m_chain->GetStencilStateIndex());
    m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
    // Both are off: 1.5 is below the smallest pixelation block of 2, and a blur blend of 0 adds
    // nothing.
    m_chain->GetParams().m_pixelation = 1.5f;
    m_chain->GetParams().m_blurBlend = 0.0f;
    for (KyPostProcessPass* pass : {static_cast<KyPostProcessPass*>(&pixelation), static_cast<KyPostProcessPass*>(&blur)})
    {
        const KyPostProcessPassResult out = pass->Render(m_chain, m_renderer.get(), m_context, input);
        EXPECT_EQ(out.m_primary.Get(), input.m_primary.Get());
        EXPECT_EQ(out.m_secondary.Get(), nullptr);
        EXPECT_FLOAT_EQ(out.m_blend, 0.25f);
        // Without a manager there are no parameters to read, and the pass must still hand the
        // input back.
        EXPECT_EQ(pass->Render(nullptr, m_renderer.get(), m_context, input).m_primary.Get(), input.m_primary.Get());
        EXPECT_TRUE(pass->LeavesImage(*m_chain)) << "and says so beforehand";
    }
    // Switched on: pixelation answers B's texture, blur keeps the primary and
    // adds B with the larger blend.
    m_chain->GetParams().m_pixelation = 2.0f;
    m_chain->GetParams().m_blurBlend = 0.75f;
    EXPECT_FALSE(pixelation.LeavesImage(*m_chain));
    EXPECT_FALSE(blur.LeavesImage(*m_chain));
    const KyPostProcessPassResult pixelated = pixelation.Render(m_chain, m_renderer.get(), m_context, input);
    EXPECT_EQ(pixelated.m_primary.Get(), m_chain->GetOffscreenTargetB()->GetTexture());
    // The blur is fed the pixelated result, whose primary is already B's texture. It keeps that
    // primary and names B as the secondary, so the same texture stands in both places.
    const KyPostProcessPassResult blurred = blur.Render(m_chain, m_renderer.get(), m_context, pixelated);
    EXPECT_EQ(blurred.m_primary.Get(), m_chain->GetOffscreenTargetB()->GetTexture());
    EXPECT_EQ(blurred.m_secondary.Get(), m_chain->GetOffscreenTargetB()->GetTexture());
    // The larger of the incoming 0.25 and the blur's own 0.75.
    EXPECT_FLOAT_EQ(blurred.m_blend, 0.75f);
    m_chain->GetParams().m_blurBlend = 0.1f;
    // The other way round: 0.1 is less than the incoming 0.25, so a weak blur does not lower a
    // blend set before it.
    EXPECT_FLOAT_EQ(blur.Render(m_chain, m_renderer.get(), m_context, input).m_blend, 0.25f);
    m_renderer->EndFrame(1.0f / 60.0f);
}
}  // namespace
