#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/PlatformGfxDeviceBase.h"

// The device without a GPU, for headless runs and tests. It keeps every
// resource it hands out (with its bytes and its references), keeps the device
// state, counts draws, state changes and presents (and records them while
// recording is on), and clears a back buffer in memory so that clears can be
// read back; draws are not rasterised. Tests can lose the device, fail resets
// and answer queries.
class PlatformGfxNullDevice : public PlatformGfxDeviceBase
{
public:
    // One recorded draw.
    struct Draw
    {
        uint32_t m_primitive = 0;
        uint32_t m_primitiveCount = 0;
        uint32_t m_stride = 0;
        uint32_t m_vertexCount = 0;
        PlatformGfxId m_vertexShader = 0;
        PlatformGfxId m_pixelShader = 0;
        PlatformGfxId m_vertexDeclaration = 0;
        std::vector<uint8_t> m_vertices;
    };

    // One recorded render-state change.
    struct RenderStateChange
    {
        uint32_t m_state = 0;
        uint32_t m_value = 0;
    };

    // Answers a query: writes its data and returns kGfxOk, or returns
    // kGfxNotReady. issueCount counts the query's End issues so far.
    using QueryAnswer =
        std::function<PlatformGfxResult(uint32_t type, uint32_t issueCount, void* data, uint32_t size)>;
    // Decides whether a reset with the parameters succeeds (kGfxOk) or how it fails.
    using ResetCheck = std::function<PlatformGfxResult(const PlatformGfxPresentParams& params)>;

    explicit PlatformGfxNullDevice(const PlatformGfxPresentParams& params, const PlatformGfxCaps& caps = {});

    // --- PlatformGfxDevice ------------------------------------------------------
    PlatformGfxResult TestCooperativeLevel() override;
    PlatformGfxResult Reset(const PlatformGfxPresentParams& params) override;
    PlatformGfxResult BeginScene() override;
    PlatformGfxResult EndScene() override;
    PlatformGfxResult Present() override;
    PlatformGfxResult Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) override;
    PlatformGfxResult GetDeviceCaps(PlatformGfxCaps& caps) override;
    uint32_t GetAvailableTextureMem() override { return 256u << 20; }
    PlatformGfxResult ReadRenderTargetPixels(PlatformGfxId surface, const PlatformGfxRect& rect,
                                             uint32_t* pixels) override;
    PlatformGfxResult DrawPrimitiveUP(uint32_t primitive, uint32_t primitiveCount, const void* vertices,
                                      uint32_t stride) override;
    PlatformGfxResult GetQueryData(PlatformGfxId query, void* data, uint32_t size, uint32_t flags) override;
    std::string GetDescription() const override { return "null device"; }

    // --- Switches for tests --------------------------------------------------------
    // A lost device fails presents with kGfxErrDeviceLost until a reset succeeds.
    void SetDeviceLost(bool lost) { m_lost = lost; }
    bool IsDeviceLost() const { return m_lost; }
    // While held, a lost device cannot be reset yet (as while minimised).
    void SetResetHeld(bool held) { m_resetHeld = held; }
    // The next count resets fail with the result.
    void FailNextResets(uint32_t count, PlatformGfxResult result = kGfxErrInvalidCall)
    {
        m_failResets = count;
        m_failResetResult = result;
    }
    void SetResetCheck(ResetCheck check) { m_resetCheck = std::move(check); }
    void SetQueryAnswer(QueryAnswer answer) { m_queryAnswer = std::move(answer); }
    void SetCaps(const PlatformGfxCaps& caps) { m_caps = caps; }
    void SetCapsAvailable(bool available) { m_capsAvailable = available; }
    // While recording, every draw (with a copy of its vertices) and every
    // render-state change is kept in order.
    void SetRecording(bool recording) { m_recording = recording; }

    // --- What happened ---------------------------------------------------------------
    // The bytes a shader was created from.
    const std::vector<uint8_t>* GetShaderCode(PlatformGfxId shader) const;
    const std::vector<PlatformGfxVertexElement>* GetDeclaration(PlatformGfxId declaration) const;
    uint32_t GetQueryType(PlatformGfxId query) const;
    const std::vector<Draw>& GetDraws() const { return m_draws; }
    const std::vector<RenderStateChange>& GetStateChanges() const { return m_stateChanges; }
    void ClearRecords();
    uint32_t GetDrawCount() const { return m_drawCount; }
    uint32_t GetStateChangeCount() const { return m_stateChangeCount; }
    uint32_t GetPresentCount() const { return m_presentCount; }
    uint32_t GetClearCount() const { return m_clearCount; }
    uint32_t GetResetCount() const { return m_resetCount; }
    uint32_t GetSceneCount() const { return m_sceneCount; }
    bool IsInScene() const { return m_inScene; }
    // Times a set of vertex or pixel constants reached the device.
    uint32_t GetVertexConstantUploads() const { return m_vertexConstantUploads; }
    uint32_t GetPixelConstantUploads() const { return m_pixelConstantUploads; }
    uint32_t GetBackBufferPixel(uint32_t x, uint32_t y) const;
    uint8_t GetStencilValue(uint32_t x, uint32_t y) const;
    float GetDepthValue(uint32_t x, uint32_t y) const;

protected:
    void OnStateChanged(StateChange change, uint32_t state, uint32_t value) override;
    PlatformGfxResult CreateShader(ResourceKind kind, const uint8_t* code, uint32_t size,
                                   PlatformGfxId& shader) override;

private:
    void AllocateBuffers();
    // Index of a back-buffer pixel, or -1 outside it.
    int64_t PixelIndex(uint32_t x, uint32_t y) const;

    PlatformGfxCaps m_caps;
    bool m_capsAvailable = true;
    // One buffer of the back buffer's size. A clear of the whole buffer only
    // notes its value (a headless game clears every frame and nothing reads
    // the pixels); a narrower clear, or the first read, fills it then.
    template <class T>
    struct Plane
    {
        std::vector<T> m_values;
        T m_pending{};
        bool m_isPending = false;

        void Assign(size_t count, T value)
        {
            m_values.assign(count, value);
            m_isPending = false;
        }
        void FillAll(T value)
        {
            m_pending = value;
            m_isPending = true;
        }
        // The values, written out: before a narrower clear writes into them.
        T* Values();
        T At(size_t i) const { return m_isPending ? m_pending : m_values[i]; }
    };
    Plane<uint32_t> m_colour;
    Plane<float> m_depth;
    Plane<uint8_t> m_stencil;

    bool m_lost = false;
    bool m_resetHeld = false;
    bool m_inScene = false;
    bool m_recording = false;
    uint32_t m_failResets = 0;
    PlatformGfxResult m_failResetResult = kGfxErrInvalidCall;
    ResetCheck m_resetCheck;
    QueryAnswer m_queryAnswer;

    std::vector<Draw> m_draws;
    std::vector<RenderStateChange> m_stateChanges;
    uint32_t m_drawCount = 0;
    uint32_t m_stateChangeCount = 0;
    uint32_t m_presentCount = 0;
    uint32_t m_clearCount = 0;
    uint32_t m_resetCount = 0;
    uint32_t m_sceneCount = 0;
    uint32_t m_vertexConstantUploads = 0;
    uint32_t m_pixelConstantUploads = 0;
};
