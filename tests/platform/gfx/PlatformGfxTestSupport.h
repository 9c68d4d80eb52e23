#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/PlatformGfxDevice.h"
#include "platform/gfx/PlatformGfxGLSystem.h"
#include "platform/window/PlatformOffscreenVideo.h"
#include "platform/window/PlatformWindow.h"

// A hidden window that can hold an OpenGL context, on SDL's offscreen video
// driver (no display server needed). Tests that need real OpenGL skip, with
// the reason, where the driver or OpenGL is missing.
class PlatformGLWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string reason;
        if (!UseOffscreenVideo(reason))
            GTEST_SKIP() << reason;
        const char* error = "";
        ASSERT_TRUE(PlatformWindow::InitVideo(&error)) << error;
        m_videoUp = true;
        ASSERT_TRUE(m_window.Create("gl test", 0, 0, kWidth, kHeight, PlatformWindow::kWindowed));
        if (!m_window.HasOpenGL())
            GTEST_SKIP() << "the offscreen video driver offers no OpenGL here";
    }
    void TearDown() override
    {
        m_window.Destroy();
        if (m_videoUp)
            PlatformWindow::QuitVideo();
    }

    static constexpr int32_t kWidth = 64;
    static constexpr int32_t kHeight = 48;
    PlatformWindow m_window;
    bool m_videoUp = false;
};

// Shaders for drawing flat-coloured geometry in back-buffer pixels: position
// (float3) and colour (packed 0xAARRGGBB).
inline const char* ColourVertexShaderSource()
{
    return "#version 330 core\n"
           "uniform vec4 kyVertexConstants[4];\n"
           "layout(location = 0) in vec3 inPosition;\n"
           "layout(location = 1) in vec4 inColor;\n"
           "out vec4 vColor;\n"
           "void main()\n"
           "{\n"
           "    vec4 p = vec4(inPosition, 1.0);\n"
           "    gl_Position = kyToClip(p.x * kyVertexConstants[0] + p.y * kyVertexConstants[1] +\n"
           "                           p.z * kyVertexConstants[2] + p.w * kyVertexConstants[3]);\n"
           "    vColor = inColor;\n"
           "}\n";
}

inline const char* ColourPixelShaderSource()
{
    return "#version 330 core\n"
           "in vec4 vColor;\n"
           "void main() { kyWriteColor(vColor); }\n";
}

// The rows of the matrix that takes back-buffer pixels (y down) to clip space.
inline std::vector<float> PixelToClipRows(uint32_t width, uint32_t height)
{
    return {2.0f / float(width), 0, 0, 0, 0, -2.0f / float(height), 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
}

// A vertex of the colour shaders (16 bytes).
struct PlatformTestVertex
{
    float m_x, m_y, m_z;
    uint32_t m_color;
};

// The four corners of a rectangle as a triangle strip.
inline std::vector<PlatformTestVertex> RectangleStrip(float left, float top, float right, float bottom,
                                                      uint32_t color)
{
    return {{left, top, 0.5f, color}, {right, top, 0.5f, color}, {left, bottom, 0.5f, color},
            {right, bottom, 0.5f, color}};
}

// Binds the colour shaders and declaration on the device and loads the pixel
// matrix into vertex registers 0-3.
struct PlatformColourProgram
{
    PlatformGfxId m_vertexShader = 0;
    PlatformGfxId m_pixelShader = 0;
    PlatformGfxId m_declaration = 0;

    bool Create(PlatformGfxDevice& device)
    {
        const char* vs = ColourVertexShaderSource();
        const char* ps = ColourPixelShaderSource();
        const PlatformGfxVertexElement elements[] = {{0, 0, kGfxDeclFloat3, 0, kGfxUsagePosition, 0},
                                                     {0, 12, kGfxDeclColor, 0, kGfxUsageColor, 0}};
        return device.CreateVertexShader(reinterpret_cast<const uint8_t*>(vs), uint32_t(std::strlen(vs)),
                                         m_vertexShader) == kGfxOk &&
               device.CreatePixelShader(reinterpret_cast<const uint8_t*>(ps), uint32_t(std::strlen(ps)),
                                        m_pixelShader) == kGfxOk &&
               device.CreateVertexDeclaration(elements, 2, m_declaration) == kGfxOk;
    }
    void Bind(PlatformGfxDevice& device, uint32_t width, uint32_t height) const
    {
        device.SetVertexShader(m_vertexShader);
        device.SetPixelShader(m_pixelShader);
        device.SetVertexDeclaration(m_declaration);
        const std::vector<float> rows = PixelToClipRows(width, height);
        device.SetVertexShaderConstantF(0, rows.data(), 4);
    }
    void DrawRectangle(PlatformGfxDevice& device, float left, float top, float right, float bottom,
                       uint32_t color) const
    {
        const std::vector<PlatformTestVertex> strip = RectangleStrip(left, top, right, bottom, color);
        device.DrawPrimitiveUP(kGfxPrimTriangleStrip, 2, strip.data(), sizeof(PlatformTestVertex));
    }
};

// Reads one pixel of the back buffer (0xAARRGGBB); 0 when the read fails.
inline uint32_t ReadPixel(PlatformGfxDevice& device, int32_t x, int32_t y)
{
    uint32_t pixel = 0;
    if (device.ReadRenderTargetPixels(0, PlatformGfxRect{x, y, x + 1, y + 1}, &pixel) != kGfxOk)
        return 0;
    return pixel;
}

// An OpenGL device on the hidden window with the colour shaders created on it;
// skips where the driver offers no OpenGL 3.3.
class PlatformGLDeviceTest : public PlatformGLWindowTest
{
protected:
    void SetUp() override
    {
        PlatformGLWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (CreateDevice(PlatformGfxPresentParams()) != kGfxOk)
            GTEST_SKIP() << "no OpenGL 3.3 device: " << m_system.GetLastError();
        ASSERT_TRUE(m_program.Create(*m_device)) << m_device->GetLastErrorText();
    }
    void TearDown() override
    {
        m_device.reset();
        PlatformGLWindowTest::TearDown();
    }
    // Replaces the device with one of the parameters (at the test window's size).
    PlatformGfxResult CreateDevice(PlatformGfxPresentParams params)
    {
        m_device.reset();
        params.m_backBufferWidth = kWidth;
        params.m_backBufferHeight = kHeight;
        PlatformGfxDevice* device = nullptr;
        const PlatformGfxResult result = m_system.CreateDevice(&m_window, 0, params, &device);
        m_device.reset(device);
        return result;
    }

    PlatformGfxGLSystem m_system;
    std::unique_ptr<PlatformGfxDevice> m_device;
    PlatformColourProgram m_program;
};
