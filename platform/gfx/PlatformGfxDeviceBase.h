#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/PlatformGfxDevice.h"
#include "platform/gfx/PlatformGfxStateBlock.h"

// What both device forms keep alike: the device state (render and sampler
// states, viewport, scissor rectangle, constant registers, bound shaders,
// declaration and surfaces) and the table of resources with their references.
// The forms hear of every state change and build the shaders themselves.
//
// Threads: the device is one thread's at a time, as a device made for
// several threads is. Every call holds it while it runs, and a scene holds it
// from BeginScene to Present, so that a call from another thread (a texture
// loaded on a worker) waits for the frame to be presented instead of failing.
// The holding thread may call again. Releases are the exception: one made
// while another thread holds the device is done by that thread when it lets
// go, so that dropping an object never waits (it may happen under locks the
// drawing thread needs). A thread holding a scene must therefore never wait
// for a thread that may call the device.
class PlatformGfxDeviceBase : public PlatformGfxDevice
{
public:
    ~PlatformGfxDeviceBase() override;

    enum ResourceKind : uint32_t
    {
        kSurface,
        kVertexShader,
        kPixelShader,
        kVertexDeclaration,
        kQuery,
        kTexture,
        kVertexBuffer,
        kIndexBuffer,
        kResourceKindCount,
    };

    const PlatformGfxPresentParams& GetPresentParams() const override { return m_params; }
    PlatformGfxResult SetRenderState(uint32_t state, uint32_t value) override;
    uint32_t GetRenderState(uint32_t state) const override;
    PlatformGfxResult SetSamplerState(uint32_t stage, uint32_t type, uint32_t value) override;
    uint32_t GetSamplerState(uint32_t stage, uint32_t type) const override;
    PlatformGfxResult SetViewport(const PlatformGfxViewport& viewport) override;
    PlatformGfxViewport GetViewport() const override;
    PlatformGfxResult SetScissorRect(const PlatformGfxRect& rect) override;
    PlatformGfxRect GetScissorRect() const override;
    PlatformGfxResult GetRenderTarget(uint32_t index, PlatformGfxId& surface) override;
    PlatformGfxResult SetRenderTarget(uint32_t index, PlatformGfxId surface) override;
    PlatformGfxResult GetDepthStencilSurface(PlatformGfxId& surface) override;
    PlatformGfxResult SetDepthStencilSurface(PlatformGfxId surface) override;
    PlatformGfxResult CreateVertexShader(const uint8_t* code, uint32_t size, PlatformGfxId& shader) override;
    PlatformGfxResult CreatePixelShader(const uint8_t* code, uint32_t size, PlatformGfxId& shader) override;
    PlatformGfxResult CreateVertexDeclaration(const PlatformGfxVertexElement* elements, uint32_t count,
                                              PlatformGfxId& declaration) override;
    PlatformGfxResult SetVertexShader(PlatformGfxId shader) override;
    PlatformGfxResult SetPixelShader(PlatformGfxId shader) override;
    PlatformGfxResult SetVertexDeclaration(PlatformGfxId declaration) override;
    PlatformGfxResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    PlatformGfxResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    PlatformGfxResult GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) const override;
    PlatformGfxResult GetPixelShaderConstantF(uint32_t start, float* data, uint32_t count) const override;
    PlatformGfxResult CreateQuery(uint32_t type, PlatformGfxId& query) override;
    PlatformGfxResult IssueQuery(PlatformGfxId query, uint32_t flags) override;
    PlatformGfxResult DrawIndexedPrimitive(uint32_t primitive, int32_t baseVertex, uint32_t minIndex,
                                           uint32_t vertexCount, uint32_t startIndex,
                                           uint32_t primitiveCount) override;
    PlatformGfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                    uint32_t pool, PlatformGfxId& texture) override;
    PlatformGfxResult GetLevelDesc(PlatformGfxId texture, uint32_t level, PlatformGfxSurfaceDesc& desc) override;
    PlatformGfxResult LockTexture(PlatformGfxId texture, uint32_t level, uint8_t*& bits, uint32_t& pitch) override;
    PlatformGfxResult UnlockTexture(PlatformGfxId texture, uint32_t level) override;
    PlatformGfxResult ReadTexturePixels(PlatformGfxId texture, uint32_t* pixels) override;
    PlatformGfxResult GetSurfaceLevel(PlatformGfxId texture, uint32_t level, PlatformGfxId& surface) override;
    PlatformGfxResult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multisampleType,
                                         PlatformGfxId& surface) override;
    PlatformGfxResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                                uint32_t multisampleType, PlatformGfxId& surface) override;
    PlatformGfxResult GetSurfaceDesc(PlatformGfxId surface, PlatformGfxSurfaceDesc& desc) override;
    PlatformGfxResult StretchRect(PlatformGfxId source, PlatformGfxId dest, uint32_t filter) override;
    PlatformGfxResult SetTexture(uint32_t stage, PlatformGfxId texture) override;
    PlatformGfxId GetTexture(uint32_t stage) const override;
    PlatformGfxResult CreateVertexBuffer(uint32_t size, uint32_t pool, PlatformGfxId& buffer) override;
    PlatformGfxResult CreateIndexBuffer(uint32_t size, uint32_t pool, PlatformGfxId& buffer) override;
    PlatformGfxResult UpdateBuffer(PlatformGfxId buffer, uint32_t offset, const void* data, uint32_t size) override;
    PlatformGfxResult SetStreamSource(uint32_t stream, PlatformGfxId buffer, uint32_t stride) override;
    PlatformGfxResult SetIndices(PlatformGfxId buffer) override;

    // --- Switches for tests, on either form -------------------------------------
    // The next count texture, render-target or depth-stencil creations fail
    // with the result.
    void FailNextTextureCreations(uint32_t count, PlatformGfxResult result)
    {
        m_failTextures = count;
        m_failTextureResult = result;
    }
    void FailNextBufferCreations(uint32_t count, PlatformGfxResult result)
    {
        m_failBuffers = count;
        m_failBufferResult = result;
    }
    // Surfaces with more samples than this are refused.
    void SetMaxMultisampleType(uint32_t samples) { m_maxMultisampleType = samples; }

    // --- Bookkeeping ---------------------------------------------------------------
    uint32_t GetIndexedDrawCount() const { return m_indexedDrawCount; }
    uint32_t GetStretchCount() const { return m_stretchCount; }
    PlatformGfxId GetStreamSource() const { return m_streamSource; }
    PlatformGfxId GetIndices() const { return m_indices; }
    // The bytes a buffer or a texture's level 0 holds (as last written).
    const std::vector<uint8_t>* GetResourceData(PlatformGfxId id) const;
    void ReleaseResource(PlatformGfxId id) override;
    const std::string& GetLastErrorText() const override { return m_lastError; }

    uint32_t GetResourceCount(ResourceKind kind) const;
    // References held on a resource (0 when it does not exist).
    uint32_t GetResourceReferences(PlatformGfxId id) const;
    bool HasResource(PlatformGfxId id) const { return m_resources.count(id) != 0; }
    PlatformGfxId GetBackBufferSurface() const { return m_backBufferSurface; }
    PlatformGfxId GetDepthStencilSurfaceId() const { return m_depthStencilSurface; }
    PlatformGfxId GetBoundVertexShader() const { return m_state.m_vertexShader; }
    PlatformGfxId GetBoundPixelShader() const { return m_state.m_pixelShader; }
    PlatformGfxId GetBoundVertexDeclaration() const { return m_state.m_vertexDeclaration; }
    PlatformGfxId GetBoundRenderTarget() const { return m_state.m_renderTarget; }
    PlatformGfxId GetBoundDepthStencil() const { return m_state.m_depthStencil; }
    // Threads waiting for the device, and releases waiting for its holder.
    uint32_t GetWaitingThreadCount() const;
    uint32_t GetDeferredReleaseCount() const;

protected:
    // Holds the device for the calling thread while it lives.
    class Hold
    {
    public:
        explicit Hold(const PlatformGfxDeviceBase& device) : m_device(device)
        {
            if (!device.HoldAgain())
                device.Acquire();
        }
        ~Hold()
        {
            if (!m_device.LetGoAgain())
                m_device.LetGo();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        const PlatformGfxDeviceBase& m_device;
    };

    struct Resource
    {
        ResourceKind m_kind = kSurface;
        uint32_t m_references = 1;
        uint32_t m_name = 0;  // the device's own object, if any
        uint32_t m_queryType = 0;
        uint32_t m_issueCount = 0;  // End issues of a query
        bool m_begun = false;
        std::vector<uint8_t> m_code;
        std::vector<PlatformGfxVertexElement> m_elements;
        // Textures, surfaces and buffers.
        PlatformGfxSurfaceDesc m_desc;
        std::vector<uint8_t> m_data;  // level 0 or the buffer, as written
        PlatformGfxId m_owner = 0;    // a surface's texture
        PlatformGfxId m_surface = 0;  // a texture's level-0 surface, once asked for
        uint32_t m_name2 = 0;         // a second object of the device's own
        bool m_locked = false;
        bool m_depthStencil = false;
    };

    // Takes the parameters (a size of 0 becomes 1) and makes the back buffer's
    // two surfaces.
    explicit PlatformGfxDeviceBase(const PlatformGfxPresentParams& params);

    PlatformGfxResult Fail(PlatformGfxResult result, const std::string& text);
    PlatformGfxId AddResource(Resource resource);
    Resource* FindResource(PlatformGfxId id, ResourceKind kind);
    const Resource* FindResource(PlatformGfxId id) const;
    // A reset needs every surface the device handed out back.
    bool AreSurfacesReleased() const;
    // Stores parameters for a reset (sizes of 0 become 1).
    void SetParams(const PlatformGfxPresentParams& params);
    // Every state back to a new device's.
    void ResetState();
    // The rectangle lies in the back buffer (0 names it too) and has pixels.
    bool IsReadBackValid(PlatformGfxId surface, const PlatformGfxRect& rect, const uint32_t* pixels) const;
    // What changed in the device state.
    enum StateChange : uint32_t
    {
        kChangedRenderState,
        kChangedSamplerState,
        kChangedViewport,
        kChangedScissor,
        kChangedVertexConstants,
        kChangedPixelConstants,
    };

    // A state setter stored a change (state and value name render states).
    virtual void OnStateChanged(StateChange change, uint32_t state, uint32_t value)
    {
        (void)change;
        (void)state;
        (void)value;
    }
    // Makes a shader of the kind (kVertexShader or kPixelShader) from the
    // bytes of its file, which are not empty.
    virtual PlatformGfxResult CreateShader(ResourceKind kind, const uint8_t* code, uint32_t size,
                                           PlatformGfxId& shader) = 0;
    // A query of a supported type is being made; a form that needs an object
    // of its own makes it here (kGfxOk, or the failure).
    virtual PlatformGfxResult OnQueryCreated(Resource& query)
    {
        (void)query;
        return kGfxOk;
    }
    // A query was issued (its counts already updated).
    virtual PlatformGfxResult OnQueryIssued(Resource& query, uint32_t flags)
    {
        (void)query;
        (void)flags;
        return kGfxOk;
    }
    // A texture, a surface or a buffer is being made (its description and
    // zeroed data set); a form that needs an object of its own makes it here.
    virtual PlatformGfxResult OnResourceCreated(Resource& resource)
    {
        (void)resource;
        return kGfxOk;
    }
    // A texture's level 0 or a buffer's bytes changed (offset and size in bytes).
    virtual void OnResourceUpdated(Resource& resource, uint32_t offset, uint32_t size)
    {
        (void)resource;
        (void)offset;
        (void)size;
    }
    // The render target or the depth-stencil surface changed.
    virtual void OnTargetsChanged() {}
    // The form copies between two checked render-target surfaces.
    virtual PlatformGfxResult OnStretchRect(Resource& source, Resource& dest, uint32_t filter)
    {
        (void)source;
        (void)dest;
        (void)filter;
        return kGfxOk;
    }
    // The form draws a checked indexed draw.
    virtual PlatformGfxResult OnDrawIndexed(uint32_t primitive, int32_t baseVertex, uint32_t vertexCount,
                                            uint32_t startIndex, uint32_t indexCount)
    {
        (void)primitive;
        (void)baseVertex;
        (void)vertexCount;
        (void)startIndex;
        (void)indexCount;
        return kGfxOk;
    }
    // The form reads a render-target texture's pixels from its own memory.
    virtual PlatformGfxResult OnReadTexture(Resource& texture, uint32_t* pixels)
    {
        (void)texture;
        (void)pixels;
        return kGfxErrNotAvailable;
    }
    // The size of the render target in force (the back buffer's, or a surface's).
    void GetTargetSize(uint32_t& width, uint32_t& height) const;
    // The largest texture side the device takes.
    virtual uint32_t GetMaxTextureDimension() const { return 8192; }

    // The last reference of a resource is gone; the form frees what it holds.
    virtual void OnResourceDestroyed(PlatformGfxId id, Resource& resource)
    {
        (void)id;
        (void)resource;
    }
    // The calling thread stops holding the device: a form that made something
    // of its own current on the thread lets go of it here.
    virtual void OnHoldEnding() const {}

    // BeginScene's hold, kept until EndSceneHold; false (nothing more held)
    // when the calling thread has a scene open already.
    bool BeginSceneHold();
    // Ends the calling thread's scene, if it has one (Present, Reset).
    void EndSceneHold();

    PlatformGfxPresentParams m_params;
    PlatformGfxStateBlock m_state;
    std::map<PlatformGfxId, Resource> m_resources;
    PlatformGfxId m_nextId = 1;
    PlatformGfxId m_backBufferSurface = 0;
    PlatformGfxId m_depthStencilSurface = 0;
    std::string m_lastError;

    PlatformGfxId m_textures[kGfxSamplerStages] = {};
    PlatformGfxId m_streamSource = 0;
    uint32_t m_streamStride = 0;
    PlatformGfxId m_indices = 0;
    uint32_t m_indexedDrawCount = 0;
    uint32_t m_stretchCount = 0;
    uint32_t m_failTextures = 0;
    PlatformGfxResult m_failTextureResult = kGfxErrOutOfVideoMemory;
    uint32_t m_failBuffers = 0;
    PlatformGfxResult m_failBufferResult = kGfxErrOutOfVideoMemory;
    uint32_t m_maxMultisampleType = 16;

private:
    struct Holder;

    // The holding thread's further holds, taken and given back without the
    // lock (never the first or the last one): only the holder writes the
    // count while it holds, and only it can read itself as the owner, so a
    // draw inside a scene takes no lock. False when the slow way is needed.
    bool HoldAgain() const
    {
        if (m_holdOwner.load(std::memory_order_relaxed) != std::this_thread::get_id())
            return false;
        m_holdDepth.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    bool LetGoAgain() const
    {
        if (m_holdDepth.load(std::memory_order_relaxed) <= 1)
            return false;
        m_holdDepth.fetch_sub(1, std::memory_order_relaxed);
        return true;
    }

    // Waits until no other thread holds the device, then holds it (once more
    // when the calling thread holds it already).
    void Acquire() const;
    // One hold fewer; the last one does the releases other threads left and
    // lets the next thread in.
    void LetGo() const;
    // Drops one reference; the caller holds the device.
    void ReleaseHeld(PlatformGfxId id);

    std::unique_ptr<Holder> m_holder;
    // Who holds the device and how often; they change under the holder's
    // mutex, but for HoldAgain and LetGoAgain.
    mutable std::atomic<std::thread::id> m_holdOwner{std::thread::id()};
    mutable std::atomic<uint32_t> m_holdDepth{0};

    PlatformGfxResult CreateSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t multisampleType,
                                    bool depthStencil, PlatformGfxId& surface);
    PlatformGfxResult CreateBuffer(ResourceKind kind, uint32_t size, PlatformGfxId& buffer);
    bool TakeTextureFailure(PlatformGfxResult& result);
};
