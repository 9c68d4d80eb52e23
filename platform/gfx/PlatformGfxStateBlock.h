#pragma once

#include <cstdint>

#include "platform/gfx/PlatformGfxTypes.h"

// The device state both device forms keep: render states, sampler states,
// viewport, scissor rectangle, shader constant registers and the bound
// shaders, declaration and surfaces. Reset returns everything to the values a
// new device starts with.
struct PlatformGfxStateBlock
{
    uint32_t m_renderStates[kGfxRenderStateCount];
    uint32_t m_samplerStates[kGfxSamplerStages][kGfxSamplerStateCount];
    PlatformGfxViewport m_viewport;
    PlatformGfxRect m_scissor;
    float m_vertexConstants[kGfxVertexConstantRegisters][4];
    float m_pixelConstants[kGfxPixelConstantRegisters][4];
    PlatformGfxId m_vertexShader = 0;
    PlatformGfxId m_pixelShader = 0;
    PlatformGfxId m_vertexDeclaration = 0;
    PlatformGfxId m_renderTarget = 0;
    PlatformGfxId m_depthStencil = 0;

    PlatformGfxStateBlock() { Reset(1, 1, true, 0, 0); }

    // Defaults for a back buffer of width x height; the depth test starts on
    // when the device has a depth buffer.
    void Reset(uint32_t width, uint32_t height, bool depthBuffer, PlatformGfxId backBuffer, PlatformGfxId depthStencil);

    // What a clear covers in a target of width x height: the viewport, cut by
    // the scissor rectangle while the scissor test is on.
    PlatformGfxRect GetClearRect(uint32_t width, uint32_t height) const;

    // The default value of a render state.
    static uint32_t DefaultRenderState(uint32_t state, bool depthBuffer);
    static uint32_t DefaultSamplerState(uint32_t type);

    // Copies count constant registers from start; false when they do not fit.
    static bool SetConstants(float (*registers)[4], uint32_t registerCount, uint32_t start, const float* data,
                             uint32_t count);
    static bool GetConstants(const float (*registers)[4], uint32_t registerCount, uint32_t start, float* data,
                             uint32_t count);
};
