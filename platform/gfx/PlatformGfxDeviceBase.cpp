#include "platform/gfx/PlatformGfxDeviceBase.h"

PlatformGfxDeviceBase::PlatformGfxDeviceBase(const PlatformGfxPresentParams& params)
{
    SetParams(params);
    Resource surface;
    surface.m_kind = kSurface;
    m_backBufferSurface = AddResource(surface);
    m_depthStencilSurface = AddResource(surface);
    ResetState();
}

PlatformGfxResult PlatformGfxDeviceBase::Fail(PlatformGfxResult result, const std::string& text)
{
    m_lastError = text;
    return result;
}

void PlatformGfxDeviceBase::SetParams(const PlatformGfxPresentParams& params)
{
    m_params = params;
    if (m_params.m_backBufferWidth == 0)
        m_params.m_backBufferWidth = 1;
    if (m_params.m_backBufferHeight == 0)
        m_params.m_backBufferHeight = 1;
}

void PlatformGfxDeviceBase::ResetState()
{
    m_state.Reset(m_params.m_backBufferWidth, m_params.m_backBufferHeight, m_params.m_enableAutoDepthStencil,
                  m_backBufferSurface, m_params.m_enableAutoDepthStencil ? m_depthStencilSurface : 0);
}

bool PlatformGfxDeviceBase::AreSurfacesReleased() const
{
    // The device keeps one reference of its own surfaces; any more are out.
    return GetResourceReferences(m_backBufferSurface) <= 1 && GetResourceReferences(m_depthStencilSurface) <= 1;
}

bool PlatformGfxDeviceBase::IsReadBackValid(PlatformGfxId surface, const PlatformGfxRect& rect,
                                            const uint32_t* pixels) const
{
    const int32_t width = int32_t(m_params.m_backBufferWidth);
    const int32_t height = int32_t(m_params.m_backBufferHeight);
    return (surface == 0 || surface == m_backBufferSurface) && pixels != nullptr && rect.m_left >= 0 &&
           rect.m_top >= 0 && rect.m_right <= width && rect.m_bottom <= height && rect.m_right > rect.m_left &&
           rect.m_bottom > rect.m_top;
}

PlatformGfxId PlatformGfxDeviceBase::AddResource(Resource resource)
{
    const PlatformGfxId id = m_nextId++;
    m_resources.emplace(id, std::move(resource));
    return id;
}

PlatformGfxDeviceBase::Resource* PlatformGfxDeviceBase::FindResource(PlatformGfxId id, ResourceKind kind)
{
    auto it = m_resources.find(id);
    if (it == m_resources.end() || it->second.m_kind != kind)
        return nullptr;
    return &it->second;
}

const PlatformGfxDeviceBase::Resource* PlatformGfxDeviceBase::FindResource(PlatformGfxId id) const
{
    auto it = m_resources.find(id);
    return it == m_resources.end() ? nullptr : &it->second;
}

uint32_t PlatformGfxDeviceBase::GetResourceCount(ResourceKind kind) const
{
    uint32_t count = 0;
    for (const auto& entry : m_resources)
        if (entry.second.m_kind == kind)
            ++count;
    return count;
}

uint32_t PlatformGfxDeviceBase::GetResourceReferences(PlatformGfxId id) const
{
    const Resource* resource = FindResource(id);
    return resource ? resource->m_references : 0;
}

void PlatformGfxDeviceBase::ReleaseResource(PlatformGfxId id)
{
    auto it = m_resources.find(id);
    if (it == m_resources.end())
        return;
    // The device keeps one reference of its own surfaces for as long as it lives.
    const bool own = id == m_backBufferSurface || id == m_depthStencilSurface;
    if (it->second.m_references > (own ? 1u : 0u))
        --it->second.m_references;
    if (it->second.m_references != 0)
        return;
    OnResourceDestroyed(id, it->second);
    if (m_state.m_vertexShader == id)
        m_state.m_vertexShader = 0;
    if (m_state.m_pixelShader == id)
        m_state.m_pixelShader = 0;
    if (m_state.m_vertexDeclaration == id)
        m_state.m_vertexDeclaration = 0;
    m_resources.erase(it);
}

PlatformGfxResult PlatformGfxDeviceBase::SetRenderState(uint32_t state, uint32_t value)
{
    if (state >= kGfxRenderStateCount)
        return Fail(kGfxErrInvalidCall, "unknown render state");
    m_state.m_renderStates[state] = value;
    OnStateChanged(kChangedRenderState, state, value);
    return kGfxOk;
}

uint32_t PlatformGfxDeviceBase::GetRenderState(uint32_t state) const
{
    return state < kGfxRenderStateCount ? m_state.m_renderStates[state] : 0;
}

PlatformGfxResult PlatformGfxDeviceBase::SetSamplerState(uint32_t stage, uint32_t type, uint32_t value)
{
    if (stage >= kGfxSamplerStages || type >= kGfxSamplerStateCount)
        return Fail(kGfxErrInvalidCall, "unknown sampler state");
    m_state.m_samplerStates[stage][type] = value;
    OnStateChanged(kChangedSamplerState, type, value);
    return kGfxOk;
}

uint32_t PlatformGfxDeviceBase::GetSamplerState(uint32_t stage, uint32_t type) const
{
    return (stage < kGfxSamplerStages && type < kGfxSamplerStateCount) ? m_state.m_samplerStates[stage][type] : 0;
}

PlatformGfxResult PlatformGfxDeviceBase::SetViewport(const PlatformGfxViewport& viewport)
{
    m_state.m_viewport = viewport;
    OnStateChanged(kChangedViewport, 0, 0);
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::SetScissorRect(const PlatformGfxRect& rect)
{
    m_state.m_scissor = rect;
    OnStateChanged(kChangedScissor, 0, 0);
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::GetRenderTarget(uint32_t index, PlatformGfxId& surface)
{
    surface = 0;
    if (index != 0 || m_state.m_renderTarget == 0)
        return Fail(kGfxErrInvalidCall, "no render target");
    surface = m_state.m_renderTarget;
    ++m_resources[surface].m_references;
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::SetRenderTarget(uint32_t index, PlatformGfxId surface)
{
    // Only the back buffer is a render-target surface so far; render-target
    // textures come with the texture layer.
    if (index != 0 || surface != m_backBufferSurface)
        return Fail(kGfxErrInvalidCall, "not a render-target surface");
    m_state.m_renderTarget = surface;
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::GetDepthStencilSurface(PlatformGfxId& surface)
{
    surface = m_state.m_depthStencil;
    if (surface == 0)
        return Fail(kGfxErrNotAvailable, "no depth-stencil surface");
    ++m_resources[surface].m_references;
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::SetDepthStencilSurface(PlatformGfxId surface)
{
    if (surface != 0 && (surface != m_depthStencilSurface || !m_params.m_enableAutoDepthStencil))
        return Fail(kGfxErrInvalidCall, "not a depth-stencil surface");
    m_state.m_depthStencil = surface;
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::CreateVertexShader(const uint8_t* code, uint32_t size, PlatformGfxId& shader)
{
    shader = 0;
    if (code == nullptr || size == 0)
        return Fail(kGfxErrInvalidCall, "empty shader");
    return CreateShader(kVertexShader, code, size, shader);
}

PlatformGfxResult PlatformGfxDeviceBase::CreatePixelShader(const uint8_t* code, uint32_t size, PlatformGfxId& shader)
{
    shader = 0;
    if (code == nullptr || size == 0)
        return Fail(kGfxErrInvalidCall, "empty shader");
    return CreateShader(kPixelShader, code, size, shader);
}

PlatformGfxResult PlatformGfxDeviceBase::CreateVertexDeclaration(const PlatformGfxVertexElement* elements,
                                                                 uint32_t count, PlatformGfxId& declaration)
{
    declaration = 0;
    if (elements == nullptr || count == 0)
        return Fail(kGfxErrInvalidCall, "empty declaration");
    for (uint32_t i = 0; i < count; ++i)
        if (elements[i].m_stream != 0 || elements[i].m_type > kGfxDeclColor)
            return Fail(kGfxErrInvalidCall, "unsupported vertex element");
    Resource resource;
    resource.m_kind = kVertexDeclaration;
    resource.m_elements.assign(elements, elements + count);
    declaration = AddResource(std::move(resource));
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::SetVertexShader(PlatformGfxId shader)
{
    if (shader != 0 && FindResource(shader, kVertexShader) == nullptr)
        return Fail(kGfxErrInvalidCall, "not a vertex shader");
    m_state.m_vertexShader = shader;
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::SetPixelShader(PlatformGfxId shader)
{
    if (shader != 0 && FindResource(shader, kPixelShader) == nullptr)
        return Fail(kGfxErrInvalidCall, "not a pixel shader");
    m_state.m_pixelShader = shader;
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::SetVertexDeclaration(PlatformGfxId declaration)
{
    if (declaration != 0 && FindResource(declaration, kVertexDeclaration) == nullptr)
        return Fail(kGfxErrInvalidCall, "not a vertex declaration");
    m_state.m_vertexDeclaration = declaration;
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    if (!PlatformGfxStateBlock::SetConstants(m_state.m_vertexConstants, kGfxVertexConstantRegisters, start, data,
                                             count))
        return Fail(kGfxErrInvalidCall, "vertex constants out of range");
    OnStateChanged(kChangedVertexConstants, start, count);
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    if (!PlatformGfxStateBlock::SetConstants(m_state.m_pixelConstants, kGfxPixelConstantRegisters, start, data,
                                             count))
        return Fail(kGfxErrInvalidCall, "pixel constants out of range");
    OnStateChanged(kChangedPixelConstants, start, count);
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) const
{
    return PlatformGfxStateBlock::GetConstants(m_state.m_vertexConstants, kGfxVertexConstantRegisters, start, data,
                                               count)
               ? kGfxOk
               : kGfxErrInvalidCall;
}

PlatformGfxResult PlatformGfxDeviceBase::GetPixelShaderConstantF(uint32_t start, float* data, uint32_t count) const
{
    return PlatformGfxStateBlock::GetConstants(m_state.m_pixelConstants, kGfxPixelConstantRegisters, start, data,
                                               count)
               ? kGfxOk
               : kGfxErrInvalidCall;
}

PlatformGfxResult PlatformGfxDeviceBase::CreateQuery(uint32_t type, PlatformGfxId& query)
{
    query = 0;
    if (type != kGfxQueryTimestamp && type != kGfxQueryTimestampDisjoint && type != kGfxQueryTimestampFreq)
        return Fail(kGfxErrNotAvailable, "query type not supported");
    Resource resource;
    resource.m_kind = kQuery;
    resource.m_queryType = type;
    const PlatformGfxResult result = OnQueryCreated(resource);
    if (result != kGfxOk)
        return result;
    query = AddResource(std::move(resource));
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::IssueQuery(PlatformGfxId query, uint32_t flags)
{
    Resource* resource = FindResource(query, kQuery);
    if (resource == nullptr)
        return Fail(kGfxErrInvalidCall, "not a query");
    if (flags & kGfxIssueBegin)
        resource->m_begun = true;
    if (flags & kGfxIssueEnd)
        ++resource->m_issueCount;
    return OnQueryIssued(*resource, flags);
}
