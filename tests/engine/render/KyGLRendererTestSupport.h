#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/anim/KyVxaMesh.h"
#include "engine/render/KyShaderTable.h"
#include "engine/render/KyShaderTestSupport.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformRenderContext.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/render/PlatformShader.h"
#include "platform/gfx/PlatformGfxGLSystem.h"
#include "platform/gfx/PlatformGfxTestSupport.h"

// The engine's renderer with the game's shaders on an OpenGL device in the
// hidden test window. A test's SetUp calls StartDevice (skips without an
// OpenGL 3.3 device), then StartRenderer; its TearDown releases what it made
// on the device and calls StopRenderer last.
class KyGLRendererTest : public PlatformGLWindowTest
{
protected:
    // The window, the program's data (shaders) and the device. False when the
    // test was skipped or failed on the way; the caller then returns.
    bool StartDevice()
    {
        PlatformGLWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return false;
        ScanProgramData();
        PlatformShader::SetConstantRegistrationCallback(&KyVxaMesh::DeclareShaderConstants);
        m_shaderCallbackSet = true;
        PlatformGfxGLSystem* system = new PlatformGfxGLSystem();
        PlatformDirectX::Create(system);
        m_directXCreated = true;
        PlatformDirectX::SetPresentParameters(kWidth, kHeight, true, 0, false, PlatformAntialiasingMode());
        if (!PlatformDirectX::CreateDevice(&m_window, 0, PlatformDirectX::GetPresentParameters()))
        {
            SkipWithoutDevice(system->GetLastError());
            return false;
        }
        m_device = PlatformDirectX::GetDevice();
        return true;
    }

    // The renderer on the device, with the given parameters.
    bool StartRenderer(const KyEngineParams& params)
    {
        m_renderer = std::make_unique<PlatformRenderer>();
        EXPECT_TRUE(m_renderer->InitShaders(params));
        if (HasFailure())
            return false;
        m_context = m_renderer->GetPlatformContext();
        return true;
    }

    // StartDevice and StartRenderer with a black screen that is the game view
    // pixel for pixel.
    bool StartPixelRenderer()
    {
        return StartDevice() && StartRenderer(PixelParams());
    }

    static KyEngineParams PixelParams()
    {
        const float black[4] = {0, 0, 0, 1};
        KyEngineParams params = GameShaderParams(kWidth, kHeight, black, black);
        params.m_gameViewWidth = kWidth;
        params.m_gameViewHeight = kHeight;
        params.m_targetAspectRatio = 0.0f;
        return params;
    }

    // Renderer, device, shader registration and window, in that order.
    void StopRenderer()
    {
        m_context = nullptr;
        m_renderer.reset();
        m_device = nullptr;
        if (m_directXCreated)
            PlatformDirectX::Destroy();
        m_directXCreated = false;
        if (m_shaderCallbackSet)
            PlatformShader::SetConstantRegistrationCallback(nullptr);
        m_shaderCallbackSet = false;
        PlatformGLWindowTest::TearDown();
    }

    std::unique_ptr<PlatformRenderer> m_renderer;
    PlatformRenderContext* m_context = nullptr;
    PlatformGfxDevice* m_device = nullptr;

private:
    static void SkipWithoutDevice(const char* error) { GTEST_SKIP() << "no OpenGL 3.3 device: " << error; }

    bool m_directXCreated = false;
    bool m_shaderCallbackSet = false;
};
