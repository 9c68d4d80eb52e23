#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/gfx/PlatformGfxDevice.h"
#include "platform/gfx/PlatformGfxStateBlock.h"

// What both device forms keep alike: the device state (render and sampler
// states, viewport, scissor rectangle, constant registers, bound shaders,
// declaration and surfaces) and the table of resources with their references.
// The forms hear of every state change and build the shaders themselves.
class PlatformGfxDeviceBase : public PlatformGfxDevice
{
public:
    enum ResourceKind : uint32_t
    {
        kSurface,
        kVertexShader,
        kPixelShader,
        kVertexDeclaration,
        kQuery,
        kResourceKindCount,
    };

    const PlatformGfxPresentParams& GetPresentParams() const override { return m_params; }
    PlatformGfxResult SetRenderState(uint32_t state, uint32_t value) override;
    uint32_t GetRenderState(uint32_t state) const override;
    PlatformGfxResult SetSamplerState(uint32_t stage, uint32_t type, uint32_t value) override;
    uint32_t GetSamplerState(uint32_t stage, uint32_t type) const override;
    PlatformGfxResult SetViewport(const PlatformGfxViewport& viewport) override;
    PlatformGfxViewport GetViewport() const override { return m_state.m_viewport; }
    PlatformGfxResult SetScissorRect(const PlatformGfxRect& rect) override;
    PlatformGfxRect GetScissorRect() const override { return m_state.m_scissor; }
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

protected:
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
    // The last reference of a resource is gone; the form frees what it holds.
    virtual void OnResourceDestroyed(PlatformGfxId id, Resource& resource)
    {
        (void)id;
        (void)resource;
    }

    PlatformGfxPresentParams m_params;
    PlatformGfxStateBlock m_state;
    std::map<PlatformGfxId, Resource> m_resources;
    PlatformGfxId m_nextId = 1;
    PlatformGfxId m_backBufferSurface = 0;
    PlatformGfxId m_depthStencilSurface = 0;
    std::string m_lastError;
};
