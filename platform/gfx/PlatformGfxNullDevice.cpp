/*
 * Answers graphics device calls in memory, so a caller can run its frame loop and then ask what
 * was drawn, changed or cleared. Resources and bound state live in the base class; added here are
 * three pixel planes, the lost and reset handling, and the counters and records. Clear fills the
 * planes, while the pixel getters and ReadRenderTargetPixels read them. A scene runs from
 * BeginScene through EndScene to Present, and Present or a successful Reset ends the hold that the
 * scene took.
 */
#include "platform/gfx/PlatformGfxNullDevice.h"

#include <algorithm>
#include <cstring>

namespace
{
// Fills count values from first as wide stores of a 64-byte block of the value
// (byte values go to memset), so a clear costs no more than a std::fill of the
// run, whichever loops the compiler chooses to vectorise.
template <class T>
void FillRun(T* first, size_t count, T value)
{
    if constexpr (sizeof(T) == 1)
    {
        std::memset(first, static_cast<unsigned char>(value), count);
    }
    else
    {
        // Four-byte values give a block of 16, so a run of 35 takes two copies and leaves 3 values
        // for the last fill. A run shorter than a block goes there whole.
        constexpr size_t kBlockValues = 64 / sizeof(T);
        T block[kBlockValues];
        std::fill_n(block, kBlockValues, value);
        for (; count >= kBlockValues; count -= kBlockValues, first += kBlockValues)
            std::memcpy(first, block, sizeof(block));
        std::fill_n(first, count, value);
    }
}
}  // namespace

// Turns a noted clear into real values. m_isPending has to drop once the array is filled, since At
// would otherwise go on returning m_pending for each index and hide what a narrower clear writes
// next.
template <class T>
T* PlatformGfxNullDevice::Plane<T>::Values()
{
    if (m_isPending)
    {
        FillRun(m_values.data(), m_values.size(), m_pending);
        m_isPending = false;
    }
    return m_values.data();
}

PlatformGfxNullDevice::PlatformGfxNullDevice(const PlatformGfxPresentParams& params, const PlatformGfxCaps& caps)
    : PlatformGfxDeviceBase(params), m_caps(caps)
{
    AllocateBuffers();
}

// Takes the size from m_params, so Reset has to call it after SetParams. Assign also drops a
// pending clear, which keeps a value noted before a reset from showing up after it.
void PlatformGfxNullDevice::AllocateBuffers()
{
    // Widening the first factor makes the product a size_t instead of a 32-bit value that could
    // wrap.
    const size_t pixels = size_t(m_params.m_backBufferWidth) * m_params.m_backBufferHeight;
    m_colour.Assign(pixels, 0xFF000000u);
    m_depth.Assign(pixels, 1.0f);
    m_stencil.Assign(pixels, 0);
}

// A lost device has two answers: kGfxErrDeviceLost while resets are held, and
// kGfxErrDeviceNotReset once a Reset is worth trying.
PlatformGfxResult PlatformGfxNullDevice::TestCooperativeLevel()
{
    const Hold hold(*this);
    if (!m_lost)
        return kGfxOk;
    return m_resetHeld ? kGfxErrDeviceLost : kGfxErrDeviceNotReset;
}

PlatformGfxResult PlatformGfxNullDevice::Reset(const PlatformGfxPresentParams& params)
{
    const Hold hold(*this);
    // Counts attempts, including the ones refused below.
    ++m_resetCount;
    // This check and the next leave m_lost as it was and use up none of the failures set by
    // FailNextResets.
    if (!AreSurfacesReleased())
        return Fail(kGfxErrInvalidCall, "a surface of the device is still referenced");
    if (m_lost && m_resetHeld)
        return Fail(kGfxErrDeviceLost, "the device cannot be reset yet");
    // After FailNextResets(2), two resets that get this far fail and the third goes on. Each
    // failure leaves the device lost, even one that was working before the call.
    if (m_failResets > 0)
    {
        --m_failResets;
        m_lost = true;
        return Fail(m_failResetResult, "reset failed as told");
    }
    // The check sees the new parameters before they are stored, so a refusal leaves the old
    // parameters and buffers in place.
    if (m_resetCheck)
    {
        const PlatformGfxResult result = m_resetCheck(params);
        if (result != kGfxOk)
        {
            m_lost = true;
            return Fail(result, "reset refused the parameters");
        }
    }
    // Nothing from here on returns an error. The parameters go in first because the buffers are
    // sized from them.
    SetParams(params);
    m_lost = false;
    m_inScene = false;
    EndSceneHold();
    AllocateBuffers();
    ResetState();
    m_lastError.clear();
    return kGfxOk;
}

// A nested call is refused before BeginSceneHold, so it takes no second hold. EndScene clears
// m_inScene but leaves the hold to Present or Reset.
PlatformGfxResult PlatformGfxNullDevice::BeginScene()
{
    const Hold hold(*this);
    if (m_inScene)
        return Fail(kGfxErrInvalidCall, "BeginScene inside a scene");
    BeginSceneHold();  // until Present, as on the OpenGL device
    m_inScene = true;
    ++m_sceneCount;
    return kGfxOk;
}

PlatformGfxResult PlatformGfxNullDevice::EndScene()
{
    const Hold hold(*this);
    if (!m_inScene)
        return Fail(kGfxErrInvalidCall, "EndScene outside a scene");
    m_inScene = false;
    return kGfxOk;
}

PlatformGfxResult PlatformGfxNullDevice::Present()
{
    const Hold hold(*this);
    // Comes before the lost check, so a present that fails still ends the scene's hold. A failed
    // present is not counted.
    EndSceneHold();
    if (m_lost)
        return kGfxErrDeviceLost;
    ++m_presentCount;
    return kGfxOk;
}

PlatformGfxResult PlatformGfxNullDevice::Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil)
{
    const Hold hold(*this);
    // Counted before the rectangle is looked at, so a clear that covers nothing counts too.
    ++m_clearCount;
    const uint32_t width = m_params.m_backBufferWidth;
    const PlatformGfxRect rect = m_state.GetClearRect(width, m_params.m_backBufferHeight);
    if (rect.m_right <= rect.m_left || rect.m_bottom <= rect.m_top)
        return kGfxOk;
    // With no depth-stencil surface bound, the depth and stencil flags are ignored and the call
    // still succeeds.
    const bool depth = m_state.m_depthStencil != 0;
    const bool target = (flags & kGfxClearTarget) != 0;
    const bool zbuffer = depth && (flags & kGfxClearZBuffer) != 0;
    const bool stencilBuffer = depth && (flags & kGfxClearStencil) != 0;
    // A clear of the whole buffer notes its value; one of whole rows is one
    // run of the buffers; a narrower one fills row by row.
    if (rect.m_left == 0 && rect.m_top == 0 && uint32_t(rect.m_right) == width &&
        uint32_t(rect.m_bottom) == m_params.m_backBufferHeight)
    {
        if (target)
            m_colour.FillAll(color);
        if (zbuffer)
            m_depth.FillAll(z);
        // The stencil plane holds bytes, so only the low 8 bits stay: 0x1FF clears to 0xFF.
        if (stencilBuffer)
            m_stencil.FillAll(uint8_t(stencil));
        return kGfxOk;
    }
    // On a 1280 x 720 buffer, rows 100 to 200 at full width become one run of 128000 values from
    // index 128000. A rectangle from (10, 5) to (20, 8) becomes three runs of 10, at 6410, 7690
    // and 8970.
    const bool wholeRows = rect.m_left == 0 && uint32_t(rect.m_right) == width;
    const size_t runLength = size_t(rect.m_right - rect.m_left);
    const size_t rowCount = wholeRows ? 1 : size_t(rect.m_bottom - rect.m_top);
    const size_t length = wholeRows ? runLength * size_t(rect.m_bottom - rect.m_top) : runLength;
    for (size_t row = 0; row < rowCount; ++row)
    {
        const size_t first = (size_t(rect.m_top) + row) * width + size_t(rect.m_left);
        // Values() writes out an earlier whole-buffer clear first, so the pixels around this
        // rectangle keep that clear's value.
        if (target)
            FillRun(m_colour.Values() + first, length, color);
        if (zbuffer)
            FillRun(m_depth.Values() + first, length, z);
        if (stencilBuffer)
            FillRun(m_stencil.Values() + first, length, uint8_t(stencil));
    }
    return kGfxOk;
}

PlatformGfxResult PlatformGfxNullDevice::GetDeviceCaps(PlatformGfxCaps& caps)
{
    const Hold hold(*this);
    if (!m_capsAvailable)
        return Fail(kGfxErrInvalidCall, "capabilities unavailable");
    caps = m_caps;
    return kGfxOk;
}

void PlatformGfxNullDevice::OnStateChanged(StateChange change, uint32_t state, uint32_t value)
{
    switch (change)
    {
    case kChangedRenderState:
        // The count rises whether or not recording is on; the list grows only while it is.
        // Constant uploads are counted but not listed.
        ++m_stateChangeCount;
        if (m_recording)
            m_stateChanges.push_back(RenderStateChange{state, value});
        break;
    case kChangedVertexConstants:
        ++m_vertexConstantUploads;
        break;
    case kChangedPixelConstants:
        ++m_pixelConstantUploads;
        break;
    default:
        break;
    }
}

PlatformGfxResult PlatformGfxNullDevice::ReadRenderTargetPixels(PlatformGfxId surface, const PlatformGfxRect& rect,
                                                                uint32_t* pixels)
{
    const Hold hold(*this);
    // The loop below does no bounds checks of its own, so the rectangle has to pass here first.
    if (!IsReadBackValid(surface, rect, pixels))
        return Fail(kGfxErrInvalidCall, "bad read-back rectangle");
    // Pixels are packed row after row with no padding: a rectangle 4 wide and 2 high writes 8
    // values. At answers from a pending clear without filling the plane.
    for (int32_t y = rect.m_top; y < rect.m_bottom; ++y)
        for (int32_t x = rect.m_left; x < rect.m_right; ++x)
            *pixels++ = m_colour.At(size_t(y) * m_params.m_backBufferWidth + size_t(x));
    return kGfxOk;
}

// Copies the bytes and compiles nothing, so the content of the code cannot make it fail. The kind
// is stored because GetShaderCode tells shaders from other resources by it.
PlatformGfxResult PlatformGfxNullDevice::CreateShader(ResourceKind kind, const uint8_t* code, uint32_t size,
                                                      PlatformGfxId& shader)
{
    Resource resource;
    resource.m_kind = kind;
    resource.m_code.assign(code, code + size);
    shader = AddResource(std::move(resource));
    return kGfxOk;
}

PlatformGfxResult PlatformGfxNullDevice::DrawPrimitiveUP(uint32_t primitive, uint32_t primitiveCount,
                                                         const void* vertices, uint32_t stride)
{
    const Hold hold(*this);
    const uint32_t vertexCount = PlatformGfxVertexCount(primitive, primitiveCount);
    // Both checks come before the counter, so a refused draw is neither counted nor recorded.
    if (vertices == nullptr || vertexCount == 0 || stride == 0)
        return Fail(kGfxErrInvalidCall, "nothing to draw");
    if (m_state.m_vertexDeclaration == 0 || m_state.m_vertexShader == 0 || m_state.m_pixelShader == 0)
        return Fail(kGfxErrInvalidCall, "no shaders or declaration bound");
    ++m_drawCount;
    if (m_recording)
    {
        Draw draw;
        draw.m_primitive = primitive;
        draw.m_primitiveCount = primitiveCount;
        draw.m_stride = stride;
        draw.m_vertexCount = vertexCount;
        draw.m_vertexShader = m_state.m_vertexShader;
        draw.m_pixelShader = m_state.m_pixelShader;
        draw.m_vertexDeclaration = m_state.m_vertexDeclaration;
        const uint8_t* bytes = static_cast<const uint8_t*>(vertices);
        // The vertices are copied because the record outlives the call, while the caller may reuse
        // its memory. Six vertices with a stride of 20 keep 120 bytes.
        draw.m_vertices.assign(bytes, bytes + size_t(vertexCount) * stride);
        m_draws.push_back(std::move(draw));
    }
    return kGfxOk;
}

PlatformGfxResult PlatformGfxNullDevice::GetQueryData(PlatformGfxId query, void* data, uint32_t size, uint32_t flags)
{
    const Hold hold(*this);
    (void)flags;
    Resource* resource = FindResource(query, kQuery);
    if (resource == nullptr)
        return Fail(kGfxErrInvalidCall, "not a query");
    if (m_lost)
        return kGfxErrDeviceLost;
    // Without a GPU there is nothing to measure: queries stay unanswered unless
    // a test answers them.
    if (!m_queryAnswer || resource->m_issueCount == 0)
        return kGfxNotReady;
    return m_queryAnswer(resource->m_queryType, resource->m_issueCount, data, size);
}

// Gives null for an unknown id or another kind of resource. The pointer leads into the stored
// resource, so it must not be used once that resource is gone.
const std::vector<uint8_t>* PlatformGfxNullDevice::GetShaderCode(PlatformGfxId shader) const
{
    const Hold hold(*this);
    const Resource* resource = FindResource(shader);
    if (resource == nullptr || (resource->m_kind != kVertexShader && resource->m_kind != kPixelShader))
        return nullptr;
    return &resource->m_code;
}

const std::vector<PlatformGfxVertexElement>* PlatformGfxNullDevice::GetDeclaration(PlatformGfxId declaration) const
{
    const Hold hold(*this);
    const Resource* resource = FindResource(declaration);
    return (resource && resource->m_kind == kVertexDeclaration) ? &resource->m_elements : nullptr;
}

// An id that is not a query gives 0.
uint32_t PlatformGfxNullDevice::GetQueryType(PlatformGfxId query) const
{
    const Hold hold(*this);
    const Resource* resource = FindResource(query);
    return (resource && resource->m_kind == kQuery) ? resource->m_queryType : 0;
}

// Empties the lists but leaves the counters running, so GetDrawCount can exceed the size of
// GetDraws.
void PlatformGfxNullDevice::ClearRecords()
{
    m_draws.clear();
    m_stateChanges.clear();
}

// On a 1280-wide buffer, (5, 2) gives 2565. Without the check, (1280, 0) would land on the first
// pixel of the next row.
int64_t PlatformGfxNullDevice::PixelIndex(uint32_t x, uint32_t y) const
{
    if (x >= m_params.m_backBufferWidth || y >= m_params.m_backBufferHeight)
        return -1;
    return int64_t(y) * m_params.m_backBufferWidth + x;
}

uint32_t PlatformGfxNullDevice::GetBackBufferPixel(uint32_t x, uint32_t y) const
{
    const int64_t i = PixelIndex(x, y);
    return i < 0 ? 0 : m_colour.At(size_t(i));
}

// Outside the buffer this gives 0, which is also the starting stencil value, so the result alone
// does not show that a coordinate was out of range.
uint8_t PlatformGfxNullDevice::GetStencilValue(uint32_t x, uint32_t y) const
{
    const int64_t i = PixelIndex(x, y);
    return i < 0 ? 0 : m_stencil.At(size_t(i));
}

// Outside the buffer this gives 0.0, whereas a fresh depth plane holds 1.0.
float PlatformGfxNullDevice::GetDepthValue(uint32_t x, uint32_t y) const
{
    const int64_t i = PixelIndex(x, y);
    return i < 0 ? 0.0f : m_depth.At(size_t(i));
}
