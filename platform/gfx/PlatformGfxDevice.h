#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/PlatformGfxTypes.h"

// The graphics device: what the renderer, the render context, the shaders and
// the GPU timers call. It keeps the device state of the interface the engine
// was written for (render states, sampler states, viewport, scissor rectangle,
// shader constant registers, bound shaders and declaration), creates and
// releases resources named by ids, draws from memory, presents, and signals a
// lost device through its results. Two forms: OpenGL through an SDL window
// (PlatformGfxGLDevice) and a null device for headless runs and tests
// (PlatformGfxNullDevice).
//
// Threads: calls may come from any thread. The device serialises them: a
// call waits while another thread's call runs or while another thread has a
// scene open (BeginScene to Present); releases never wait (see
// PlatformGfxDeviceBase).
class PlatformGfxDevice
{
public:
    virtual ~PlatformGfxDevice() = default;

    // --- Device state and presentation --------------------------------------
    // kGfxOk while the device can draw; kGfxErrDeviceLost while it is lost and
    // cannot be reset yet; kGfxErrDeviceNotReset once a reset would succeed.
    virtual PlatformGfxResult TestCooperativeLevel() = 0;
    // Rebuilds the back buffer for the parameters. Every render state, sampler
    // state, viewport and constant returns to its default; the surfaces handed
    // out by GetRenderTarget and GetDepthStencilSurface must have been released
    // (kGfxErrInvalidCall otherwise).
    virtual PlatformGfxResult Reset(const PlatformGfxPresentParams& params) = 0;
    virtual const PlatformGfxPresentParams& GetPresentParams() const = 0;
    virtual PlatformGfxResult BeginScene() = 0;
    virtual PlatformGfxResult EndScene() = 0;
    // Shows the whole back buffer in the window (stretched to its client area).
    // kGfxErrDeviceLost when the device was lost.
    virtual PlatformGfxResult Present() = 0;
    // Clears the viewport (and the scissor rectangle while the scissor test is
    // on) of the render target, the depth buffer and/or the stencil buffer;
    // colour is 0xAARRGGBB. Colour-write and depth-write states do not apply.
    virtual PlatformGfxResult Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) = 0;
    virtual PlatformGfxResult GetDeviceCaps(PlatformGfxCaps& caps) = 0;
    virtual uint32_t GetAvailableTextureMem() = 0;

    // --- States -----------------------------------------------------------------
    virtual PlatformGfxResult SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual uint32_t GetRenderState(uint32_t state) const = 0;
    virtual PlatformGfxResult SetSamplerState(uint32_t stage, uint32_t type, uint32_t value) = 0;
    virtual uint32_t GetSamplerState(uint32_t stage, uint32_t type) const = 0;
    // The viewport lies in the render target, origin at its top-left corner.
    virtual PlatformGfxResult SetViewport(const PlatformGfxViewport& viewport) = 0;
    virtual PlatformGfxViewport GetViewport() const = 0;
    virtual PlatformGfxResult SetScissorRect(const PlatformGfxRect& rect) = 0;
    virtual PlatformGfxRect GetScissorRect() const = 0;

    // --- Surfaces -----------------------------------------------------------------
    // The surface bound as render target 0 or as depth-stencil surface, with a
    // reference the caller gives back with ReleaseResource.
    virtual PlatformGfxResult GetRenderTarget(uint32_t index, PlatformGfxId& surface) = 0;
    virtual PlatformGfxResult SetRenderTarget(uint32_t index, PlatformGfxId surface) = 0;
    virtual PlatformGfxResult GetDepthStencilSurface(PlatformGfxId& surface) = 0;
    virtual PlatformGfxResult SetDepthStencilSurface(PlatformGfxId surface) = 0;
    // Copies a rectangle of a render-target surface (0: the back buffer) into
    // pixels, 0xAARRGGBB, top row first. For tests and screenshots.
    virtual PlatformGfxResult ReadRenderTargetPixels(PlatformGfxId surface, const PlatformGfxRect& rect,
                                                     uint32_t* pixels) = 0;

    // --- Shaders and declarations ---------------------------------------------------
    // From a shader file's bytes (source for the GL device; the null device
    // keeps them as they are). On failure GetLastErrorText says why.
    virtual PlatformGfxResult CreateVertexShader(const uint8_t* code, uint32_t size, PlatformGfxId& shader) = 0;
    virtual PlatformGfxResult CreatePixelShader(const uint8_t* code, uint32_t size, PlatformGfxId& shader) = 0;
    virtual PlatformGfxResult CreateVertexDeclaration(const PlatformGfxVertexElement* elements, uint32_t count,
                                                      PlatformGfxId& declaration) = 0;
    virtual PlatformGfxResult SetVertexShader(PlatformGfxId shader) = 0;
    virtual PlatformGfxResult SetPixelShader(PlatformGfxId shader) = 0;
    virtual PlatformGfxResult SetVertexDeclaration(PlatformGfxId declaration) = 0;
    // count registers of four floats from register start.
    virtual PlatformGfxResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual PlatformGfxResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual PlatformGfxResult GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) const = 0;
    virtual PlatformGfxResult GetPixelShaderConstantF(uint32_t start, float* data, uint32_t count) const = 0;

    // --- Drawing -------------------------------------------------------------------
    // Draws primitiveCount primitives from vertices in memory (stream 0, stride
    // bytes apart) with the bound shaders and declaration.
    virtual PlatformGfxResult DrawPrimitiveUP(uint32_t primitive, uint32_t primitiveCount, const void* vertices,
                                              uint32_t stride) = 0;

    // Draws primitiveCount primitives from the bound vertex buffer (stream 0)
    // through the bound index buffer: indices from startIndex, each added to
    // baseVertex, naming vertices minIndex to minIndex + vertexCount - 1.
    virtual PlatformGfxResult DrawIndexedPrimitive(uint32_t primitive, int32_t baseVertex, uint32_t minIndex,
                                                   uint32_t vertexCount, uint32_t startIndex,
                                                   uint32_t primitiveCount) = 0;

    // --- Textures -------------------------------------------------------------------
    // A texture of one level (levels 0 and 1 both mean one here) of a format
    // of PlatformGfxRowPitch; usage kGfxUsageRenderTarget makes its level 0 a
    // render-target surface. Its pixels start as zero.
    virtual PlatformGfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                            uint32_t format, uint32_t pool, PlatformGfxId& texture) = 0;
    virtual PlatformGfxResult GetLevelDesc(PlatformGfxId texture, uint32_t level, PlatformGfxSurfaceDesc& desc) = 0;
    // Level 0's memory, rows top first, pitch bytes apart (block rows for the
    // block formats), until UnlockTexture hands it to the device.
    virtual PlatformGfxResult LockTexture(PlatformGfxId texture, uint32_t level, uint8_t*& bits, uint32_t& pitch) = 0;
    virtual PlatformGfxResult UnlockTexture(PlatformGfxId texture, uint32_t level) = 0;
    // The level's pixels as 0xAARRGGBB, top row first (32-bit formats only).
    virtual PlatformGfxResult ReadTexturePixels(PlatformGfxId texture, uint32_t* pixels) = 0;
    // The surface of a texture level, with a reference the caller releases.
    virtual PlatformGfxResult GetSurfaceLevel(PlatformGfxId texture, uint32_t level, PlatformGfxId& surface) = 0;
    // A render-target surface with samples (0: none) that no texture holds.
    virtual PlatformGfxResult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                                                 uint32_t multisampleType, PlatformGfxId& surface) = 0;
    virtual PlatformGfxResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                                        uint32_t multisampleType, PlatformGfxId& surface) = 0;
    virtual PlatformGfxResult GetSurfaceDesc(PlatformGfxId surface, PlatformGfxSurfaceDesc& desc) = 0;
    // Copies (and resolves samples of) a render-target surface onto another,
    // stretched; filter is kGfxFilterPoint or kGfxFilterLinear.
    virtual PlatformGfxResult StretchRect(PlatformGfxId source, PlatformGfxId dest, uint32_t filter) = 0;
    // Binds a texture (0: none) to a sampler stage.
    virtual PlatformGfxResult SetTexture(uint32_t stage, PlatformGfxId texture) = 0;
    virtual PlatformGfxId GetTexture(uint32_t stage) const = 0;

    // --- Vertex and index buffers ---------------------------------------------------------
    // size bytes of vertices, or of 16-bit indices; a size of 0 fails.
    virtual PlatformGfxResult CreateVertexBuffer(uint32_t size, uint32_t pool, PlatformGfxId& buffer) = 0;
    virtual PlatformGfxResult CreateIndexBuffer(uint32_t size, uint32_t pool, PlatformGfxId& buffer) = 0;
    // Copies bytes into a buffer (what locking, copying and unlocking did).
    virtual PlatformGfxResult UpdateBuffer(PlatformGfxId buffer, uint32_t offset, const void* data, uint32_t size) = 0;
    virtual PlatformGfxResult SetStreamSource(uint32_t stream, PlatformGfxId buffer, uint32_t stride) = 0;
    virtual PlatformGfxResult SetIndices(PlatformGfxId buffer) = 0;

    // --- Queries ------------------------------------------------------------------------
    virtual PlatformGfxResult CreateQuery(uint32_t type, PlatformGfxId& query) = 0;
    virtual PlatformGfxResult IssueQuery(PlatformGfxId query, uint32_t flags) = 0;
    // kGfxOk with the data, kGfxNotReady while the GPU has not answered (data
    // untouched); size is the caller's buffer (8 bytes for timestamps and the
    // frequency, 4 for the disjoint flag).
    virtual PlatformGfxResult GetQueryData(PlatformGfxId query, void* data, uint32_t size, uint32_t flags) = 0;

    // --- Resources ------------------------------------------------------------------------
    // Drops one reference of any resource; it is destroyed with the last.
    virtual void ReleaseResource(PlatformGfxId id) = 0;

    // Why the last failing call failed (a shader's compiler log, ...), or empty.
    virtual const std::string& GetLastErrorText() const = 0;
    // The device's name for logs ("OpenGL 4.5 ... llvmpipe", "null").
    virtual std::string GetDescription() const = 0;
};
