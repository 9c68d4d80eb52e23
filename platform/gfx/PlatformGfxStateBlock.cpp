/*
 * Holds the starting values of the device state and the range arithmetic around it. Reset fills
 * the whole block from the two default functions, the constant helpers copy register ranges after
 * a bounds check, and GetClearRect combines viewport, scissor and scissor switch into the area a
 * clear may touch.
 */
#include "platform/gfx/PlatformGfxStateBlock.h"

#include <cstring>

uint32_t PlatformGfxStateBlock::DefaultRenderState(uint32_t state, bool depthBuffer)
{
    switch (state)
    {
    case kGfxRsZEnable:
        return depthBuffer ? 1u : 0u;
    case kGfxRsFillMode:
        return kGfxFillSolid;
    case kGfxRsZWriteEnable:
        return 1;
    case kGfxRsSrcBlend:
        return kGfxBlendOne;
    case kGfxRsDestBlend:
        return kGfxBlendZero;
    case kGfxRsCullMode:
        return kGfxCullCCW;
    case kGfxRsZFunc:
        return kGfxCmpLessEqual;
    case kGfxRsAlphaFunc:
        return kGfxCmpAlways;
    case kGfxRsStencilFail:
    case kGfxRsStencilZFail:
    case kGfxRsStencilPass:
        return kGfxStencilKeep;
    case kGfxRsStencilFunc:
        return kGfxCmpAlways;
    case kGfxRsStencilMask:
    case kGfxRsStencilWriteMask:
        return 0xFFFFFFFFu;
    case kGfxRsColorWriteEnable:
        return 0xF;
    case kGfxRsBlendOp:
    case kGfxRsBlendOpAlpha:
        return kGfxBlendOpAdd;
    case kGfxRsSrcBlendAlpha:
        return kGfxBlendOne;
    case kGfxRsDestBlendAlpha:
        return kGfxBlendZero;
    // States not listed start at 0, the scissor test among them, so GetClearRect goes by the
    // viewport alone until it is switched on.
    default:
        return 0;
    }
}

uint32_t PlatformGfxStateBlock::DefaultSamplerState(uint32_t type)
{
    switch (type)
    {
    case kGfxSampAddressU:
    case kGfxSampAddressV:
    case kGfxSampAddressW:
        return kGfxAddressWrap;
    case kGfxSampMagFilter:
    case kGfxSampMinFilter:
        return kGfxFilterPoint;
    default:
        return 0;
    }
}

// Overwrites each field, so bindings and constants set earlier do not survive. The sizes and
// surface ids have to be those of the new buffers.
void PlatformGfxStateBlock::Reset(uint32_t width, uint32_t height, bool depthBuffer, PlatformGfxId backBuffer,
                                  PlatformGfxId depthStencil)
{
    for (uint32_t state = 0; state < kGfxRenderStateCount; ++state)
        m_renderStates[state] = DefaultRenderState(state, depthBuffer);
    for (uint32_t stage = 0; stage < kGfxSamplerStages; ++stage)
        for (uint32_t type = 0; type < kGfxSamplerStateCount; ++type)
            m_samplerStates[stage][type] = DefaultSamplerState(type);
    // Viewport and scissor both cover the whole target, so a clear right after a reset reaches
    // each pixel.
    m_viewport = PlatformGfxViewport{0, 0, width, height, 0.0f, 1.0f};
    m_scissor = PlatformGfxRect{0, 0, int32_t(width), int32_t(height)};
    std::memset(m_vertexConstants, 0, sizeof(m_vertexConstants));
    std::memset(m_pixelConstants, 0, sizeof(m_pixelConstants));
    m_vertexShader = 0;
    m_pixelShader = 0;
    m_vertexDeclaration = 0;
    m_renderTarget = backBuffer;
    m_depthStencil = depthStencil;
}

bool PlatformGfxStateBlock::SetConstants(float (*registers)[4], uint32_t registerCount, uint32_t start,
                                         const float* data, uint32_t count)
{
    // Subtracting after start is known to fit avoids a sum that could wrap. With 256 registers and
    // start 250, a count of 6 passes and 7 is refused; start 256 passes only with count 0. A
    // refusal copies nothing.
    if (data == nullptr || start > registerCount || count > registerCount - start)
        return false;
    // A register is four floats, so 6 registers copy 96 bytes.
    std::memcpy(registers[start], data, size_t(count) * 4 * sizeof(float));
    return true;
}

bool PlatformGfxStateBlock::GetConstants(const float (*registers)[4], uint32_t registerCount, uint32_t start,
                                         float* data, uint32_t count)
{
    if (data == nullptr || start > registerCount || count > registerCount - start)
        return false;
    std::memcpy(data, registers[start], size_t(count) * 4 * sizeof(float));
    return true;
}

PlatformGfxRect PlatformGfxStateBlock::GetClearRect(uint32_t width, uint32_t height) const
{
    // Works in 64 bits so that a large viewport position plus its size is cut to the target's edge
    // instead of wrapping round to a small number.
    auto clamp = [](int64_t v, int64_t high) { return int32_t(v < 0 ? 0 : (v > high ? high : v)); };
    PlatformGfxRect rect;
    rect.m_left = clamp(m_viewport.m_x, width);
    rect.m_top = clamp(m_viewport.m_y, height);
    rect.m_right = clamp(int64_t(m_viewport.m_x) + m_viewport.m_width, width);
    rect.m_bottom = clamp(int64_t(m_viewport.m_y) + m_viewport.m_height, height);
    if (m_renderStates[kGfxRsScissorTestEnable] != 0)
    {
        // Each edge takes the tighter of the two rectangles. On a target 1280 wide, a viewport
        // from 100 to 2100 and a scissor from 50 to 300 give 100 to 300. Scissor edges are clamped
        // too, as they may lie outside the target.
        rect.m_left = rect.m_left > m_scissor.m_left ? rect.m_left : clamp(m_scissor.m_left, width);
        rect.m_top = rect.m_top > m_scissor.m_top ? rect.m_top : clamp(m_scissor.m_top, height);
        rect.m_right = rect.m_right < m_scissor.m_right ? rect.m_right : clamp(m_scissor.m_right, width);
        rect.m_bottom = rect.m_bottom < m_scissor.m_bottom ? rect.m_bottom : clamp(m_scissor.m_bottom, height);
    }
    // Rectangles that do not meet would come out reversed: a viewport from 0 to 100 and a scissor
    // from 200 to 300 give left 200 and right 100. Pulling right up to 200 makes the width 0, so
    // callers can subtract the edges without a negative result.
    if (rect.m_right < rect.m_left)
        rect.m_right = rect.m_left;
    if (rect.m_bottom < rect.m_top)
        rect.m_bottom = rect.m_top;
    return rect;
}
