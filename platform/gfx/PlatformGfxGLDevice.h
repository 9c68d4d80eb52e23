#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/gfx/PlatformGLFunctions.h"
#include "platform/gfx/PlatformGfxDeviceBase.h"

class PlatformWindow;

// The device on OpenGL 3.3 core, drawing through the window's context.
//
// The back buffer is a framebuffer object of the presentation parameters'
// size and sample count; Present resolves it and stretches it over the
// window's drawable, then swaps. Every surface is stored top row first, as the
// engine addresses it: vertex shaders flip clip-space y (and map depth 0-1 to
// OpenGL's -1-1), so viewports and scissor rectangles keep their top-left
// origin and Present flips the image once.
//
// Shaders are GLSL sources. A vertex shader and a pixel shader are linked into
// one program the first time they draw together. Each source gets a prelude
// after its "#version" line: vertex shaders pass their clip position through
// kyToClip, which also moves vertices by half a pixel ("kyHalfPixel") so that
// pixel centres lie on whole coordinates as the engine's geometry expects;
// pixel shaders write through kyWriteColor, which applies the alpha test
// ("kyAlphaTest": compare function, reference) that OpenGL core has no fixed
// stage for. Constant registers reach the programs as the uniform arrays
// "kyVertexConstants" and "kyPixelConstants" (each declared as large as the
// shader needs); samplers named gTextureImage0 and gTextureImage1 read texture
// stages 0 and 1. Vertex attributes are bound by location: 0 position,
// 1 colour 0, 2 texture coordinate 0, 3 texture coordinate 1, 4 colour 1.
//
// The context is current on the thread that holds the device (see
// PlatformGfxDeviceBase): from BeginScene to Present on the drawing thread,
// and for the length of one call on any other, made current when the call
// first needs it and released when the hold ends. A worker's texture upload
// thus waits for the frame's Present, and the window thread can reset the
// device between the game thread's frames.
class PlatformGfxGLDevice : public PlatformGfxDeviceBase
{
public:
    PlatformGfxGLDevice(PlatformWindow* window, const PlatformGfxPresentParams& params);
    ~PlatformGfxGLDevice() override;

    // Creates the context and the back buffer; false with the reason in
    // GetLastErrorText.
    bool Initialise();
    uint32_t GetMaxSamples() const { return m_maxSamples; }
    // The sample counts the driver makes as asked (a set of
    // PlatformGfxSampleCountBit), and the samples the driver gave the back
    // buffer (0: none).
    uint32_t GetSampleCounts() const { return m_sampleCounts; }
    uint32_t GetBackBufferSamples() const { return m_backBufferSamples; }
    uint32_t GetMaxTextureSize() const { return m_maxTextureSize; }

    // --- PlatformGfxDevice ------------------------------------------------------
    // Lost for good once the X server is gone: nothing more is drawn.
    PlatformGfxResult TestCooperativeLevel() override;
    PlatformGfxResult Reset(const PlatformGfxPresentParams& params) override;
    PlatformGfxResult BeginScene() override;
    PlatformGfxResult EndScene() override;
    PlatformGfxResult Present() override;
    PlatformGfxResult Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) override;
    PlatformGfxResult GetDeviceCaps(PlatformGfxCaps& caps) override;
    uint32_t GetAvailableTextureMem() override { return 512u << 20; }
    PlatformGfxResult ReadRenderTargetPixels(PlatformGfxId surface, const PlatformGfxRect& rect,
                                             uint32_t* pixels) override;
    PlatformGfxResult DrawPrimitiveUP(uint32_t primitive, uint32_t primitiveCount, const void* vertices,
                                      uint32_t stride) override;
    PlatformGfxResult GetQueryData(PlatformGfxId query, void* data, uint32_t size, uint32_t flags) override;
    std::string GetDescription() const override { return m_description; }

protected:
    void OnStateChanged(StateChange change, uint32_t state, uint32_t value) override;
    PlatformGfxResult CreateShader(ResourceKind kind, const uint8_t* code, uint32_t size,
                                   PlatformGfxId& shader) override;
    PlatformGfxResult OnQueryCreated(Resource& query) override;
    PlatformGfxResult OnQueryIssued(Resource& query, uint32_t flags) override;
    void OnResourceDestroyed(PlatformGfxId id, Resource& resource) override;
    PlatformGfxResult OnResourceCreated(Resource& resource) override;
    void OnResourceUpdated(Resource& resource, uint32_t offset, uint32_t size) override;
    void OnTargetsChanged() override { m_targetsDirty = true; }
    void OnHoldEnding() const override;
    PlatformGfxResult OnStretchRect(Resource& source, Resource& dest, uint32_t filter) override;
    PlatformGfxResult OnDrawIndexed(uint32_t primitive, int32_t baseVertex, uint32_t vertexCount,
                                    uint32_t startIndex, uint32_t indexCount) override;
    PlatformGfxResult OnReadTexture(Resource& texture, uint32_t* pixels) override;
    uint32_t GetMaxTextureDimension() const override { return m_maxTextureSize; }

private:
    // A linked pair of shaders and what it last received.
    struct Program
    {
        uint32_t m_name = 0;
        int32_t m_vertexConstants = -1;
        int32_t m_pixelConstants = -1;
        uint32_t m_vertexConstantCount = 0;
        uint32_t m_pixelConstantCount = 0;
        int32_t m_alphaTest = -1;
        uint64_t m_vertexGeneration = 0;
        uint64_t m_pixelGeneration = 0;
        uint32_t m_alphaFunction = 0;
        uint32_t m_alphaReference = UINT32_MAX;
        int32_t m_halfPixel = -1;
        float m_halfPixelX = -1.0f;
        float m_halfPixelY = -1.0f;
    };

    // Makes the context current on the thread that holds the device, for the
    // rest of its hold; false when something outside the device keeps it.
    bool UseContext() const;

    // Sets the swap interval the parameters ask for; when the driver refuses
    // it, the parameters take the interval the driver kept. Context current.
    void ApplyPresentationInterval();
    bool CreateBackBuffer(std::string& reason);
    void DestroyBackBuffer();
    // Reads the bits the driver gave the back buffer's colour and depth-stencil
    // buffers (bound renderbuffers change).
    void MeasureBackBuffer();
    // Copies the multisampled back buffer into the single-sampled one; returns
    // the framebuffer to read the back buffer's pixels from.
    uint32_t ResolveBackBuffer();
    // The device state as new, and OpenGL's to be written again.
    void ResetDeviceState();
    Program* GetProgram(PlatformGfxId vertexShader, PlatformGfxId pixelShader);
    void ForgetPrograms(PlatformGfxId shader);

    // Brings OpenGL's state in line with the device state before a draw or a clear.
    void ApplyRenderStates();
    void ApplyViewport();
    void ApplyScissor();
    void ApplySamplers();
    void UploadConstants(Program& program);
    // Shaders, states, targets and textures for a draw; null (error set) when
    // the bound shaders and declaration cannot draw.
    Program* PrepareDraw();
    // Binds the framebuffer of the render target and depth-stencil surface in force.
    void ApplyTargets();
    void ApplyTextures();
    // The framebuffer that draws into a render-target surface (with a
    // depth-stencil surface, or 0), made on first use.
    uint32_t GetSurfaceFramebuffer(PlatformGfxId colour, PlatformGfxId depthStencil);
    void ForgetFramebuffers(PlatformGfxId surface);
    void UploadTexture(const Resource& texture);
    bool BindVertexLayout(const Resource& declaration, uint32_t stride);

    PlatformWindow* m_window;
    PlatformGLFunctions m_gl;
    bool m_contextReady = false;
    // The context is current on the holding thread (read and written by it only).
    mutable bool m_contextCurrent = false;
    std::string m_description;
    uint32_t m_maxSamples = 0;
    uint32_t m_sampleCounts = 0;
    uint32_t m_backBufferSamples = 0;
    uint32_t m_maxTextureSize = 4096;
    uint32_t m_colourChannelBits = 0;
    uint32_t m_depthBits = 0;
    uint32_t m_stencilBits = 0;

    // Back buffer: the framebuffer drawn into and, when multisampled, the one
    // it resolves into.
    uint32_t m_framebuffer = 0;
    uint32_t m_colourBuffer = 0;
    uint32_t m_depthBuffer = 0;
    uint32_t m_resolveFramebuffer = 0;
    uint32_t m_resolveBuffer = 0;
    uint32_t m_samples = 0;

    uint32_t m_vertexArray = 0;
    uint32_t m_streamBuffer = 0;
    uint32_t m_samplers[kGfxSamplerStages] = {};
    uint32_t m_enabledAttributes = 0;

    std::map<uint64_t, Program> m_programs;
    // Framebuffers of render-target surfaces by (colour surface, depth-stencil surface).
    std::map<uint64_t, uint32_t> m_framebuffers;
    bool m_targetsDirty = true;
    uint32_t m_boundTextures[kGfxSamplerStages] = {};
    uint32_t m_currentProgram = 0;

    // Constant registers change generations; programs upload what they missed.
    uint64_t m_vertexGeneration = 1;
    uint64_t m_pixelGeneration = 1;

    // What OpenGL holds; states are applied lazily at the next draw or clear.
    bool m_statesDirty = true;
    bool m_viewportDirty = true;
    bool m_scissorDirty = true;
    bool m_samplersDirty = true;
    uint32_t m_applied[kGfxRenderStateCount];
    float m_halfPixelX = 0.0f;
    float m_halfPixelY = 0.0f;
};
