/*
 * Keeps the part of a graphics device that does not depend on the drawing API: the hold that
 * serialises threads, a table of reference-counted resources found by id, and the current states
 * and bindings. A typical call takes a Hold, checks its arguments, changes m_state or m_resources,
 * then passes the change to the derived form through an On... hook. A scene keeps one hold open
 * between BeginSceneHold and EndSceneHold, so other threads wait meanwhile; their releases are
 * queued and run when the holder lets go. Bindings are plain ids without references, so
 * ReleaseHeld has to clear them when a resource dies.
 */
#include "platform/gfx/PlatformGfxDeviceBase.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

// The lock of who holds the device, whether a scene of the holder is open,
// and the releases other threads made meanwhile.
struct PlatformGfxDeviceBase::Holder
{
    // Guards the fields below and the changes of m_holdDepth and m_holdOwner that other threads
    // must see in order. It is held for bookkeeping, not while hooks or resource releases run.
    std::mutex m_mutex;
    std::condition_variable m_free;
    // True while the holding thread has a scene, which owns one level of m_holdDepth. Another
    // thread cannot get past Acquire while it is set.
    bool m_sceneOpen = false;
    // Threads inside the wait in Acquire. LetGo reads it to skip the notification when nobody
    // waits.
    uint32_t m_waiting = 0;
    // Ids queued by ReleaseResource from threads that did not hold the device. One id may appear
    // several times, once for each reference to drop.
    std::vector<PlatformGfxId> m_deferredReleases;
};

// The order matters: SetParams fixes the size and AddResource makes the two surface ids, and
// ResetState reads both. The two surfaces are empty table entries; their size and format come from
// m_params when asked for.
PlatformGfxDeviceBase::PlatformGfxDeviceBase(const PlatformGfxPresentParams& params) : m_holder(new Holder())
{
    SetParams(params);
    Resource surface;
    surface.m_kind = kSurface;
    m_backBufferSurface = AddResource(surface);
    m_depthStencilSurface = AddResource(surface);
    ResetState();
}

// Defaulted at a point where Holder is a complete type, which a smart pointer needs in order to
// delete it.
PlatformGfxDeviceBase::~PlatformGfxDeviceBase() = default;

// ---------------------------------------------------------------------------
// Threads

void PlatformGfxDeviceBase::Acquire() const
{
    Holder& holder = *m_holder;
    // A thread that already holds the device must not reach the wait below: it would wait for its
    // own hold to end.
    if (HoldAgain())
        return;
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(holder.m_mutex);
    // Counted under the mutex before the wait begins, so a thread letting go sees this one and
    // notifies it.
    ++holder.m_waiting;
    // The predicate is checked under the mutex, so when several threads wake together one takes
    // the device and the others go back to waiting. Relaxed atomics are enough here because the
    // mutex gives the ordering.
    holder.m_free.wait(lock, [this] { return m_holdDepth.load(std::memory_order_relaxed) == 0; });
    --holder.m_waiting;
    m_holdOwner.store(self, std::memory_order_relaxed);
    m_holdDepth.store(1, std::memory_order_relaxed);
}

// Gives back one hold. Inner holds end in LetGoAgain; the last one runs the queued releases and
// OnHoldEnding before the device becomes free.
void PlatformGfxDeviceBase::LetGo() const
{
    Holder& holder = *m_holder;
    if (LetGoAgain())
        return;
    std::unique_lock<std::mutex> lock(holder.m_mutex);
    // The last hold: first what other threads released meanwhile, then what
    // the form bound to this thread. Releases may come in while that runs.
    for (;;)
    {
        std::vector<PlatformGfxId> releases;
        // Swapping empties the queue while the mutex is held, so the releases can run without it.
        // m_holdDepth is still nonzero, so other threads keep queueing into the fresh list instead
        // of touching the resource table.
        releases.swap(holder.m_deferredReleases);
        lock.unlock();
        // Holding the device lets its releases change it, const call or not.
        PlatformGfxDeviceBase* self = const_cast<PlatformGfxDeviceBase*>(this);
        for (PlatformGfxId id : releases)
            self->ReleaseHeld(id);
        // Runs once per pass, after that pass's releases and while this thread still holds the
        // device, so a form can still use what is bound to the thread.
        OnHoldEnding();
        lock.lock();
        // This check and the clearing of m_holdDepth happen under one lock. A release from another
        // thread therefore either lands in the queue before the check and gets another pass, or
        // finds the device free and runs by itself; none is left behind in the queue.
        if (holder.m_deferredReleases.empty())
            break;
    }
    m_holdDepth.store(0, std::memory_order_relaxed);
    // A default thread id matches no running thread, so a free device has no owner.
    m_holdOwner.store(std::thread::id(), std::memory_order_relaxed);
    // Read before unlocking, because the count belongs to the mutex. The notification follows the
    // unlock so that woken threads do not run straight into a locked mutex.
    const bool waited = holder.m_waiting != 0;
    lock.unlock();
    if (waited)
        holder.m_free.notify_all();
}

// Opens a scene by taking a hold and keeping it after the return. A second call inside an open
// scene returns false and leaves the depth as it was: 1 goes to 2 in Acquire and back to 1.
bool PlatformGfxDeviceBase::BeginSceneHold()
{
    Acquire();
    std::lock_guard<std::mutex> lock(m_holder->m_mutex);
    if (m_holder->m_sceneOpen)
    {
        // This thread's scene holds the device already (the scene keeps one
        // hold, so the one just taken is not the last).
        m_holdDepth.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    m_holder->m_sceneOpen = true;
    return true;
}

// Does nothing when no scene is open or when another thread owns it, so a stray call cannot end
// someone else's scene. The lock has its own block because LetGo locks the same mutex, which is
// not recursive.
void PlatformGfxDeviceBase::EndSceneHold()
{
    {
        std::lock_guard<std::mutex> lock(m_holder->m_mutex);
        if (!m_holder->m_sceneOpen || m_holdOwner.load(std::memory_order_relaxed) != std::this_thread::get_id())
            return;
        m_holder->m_sceneOpen = false;
    }
    LetGo();
}

// Takes the mutex but no hold, so it answers at once even while another thread has a scene open.
uint32_t PlatformGfxDeviceBase::GetWaitingThreadCount() const
{
    std::lock_guard<std::mutex> lock(m_holder->m_mutex);
    return m_holder->m_waiting;
}

// Also needs no hold. Ids that LetGo has already swapped out are no longer counted, though their
// release may still be running.
uint32_t PlatformGfxDeviceBase::GetDeferredReleaseCount() const
{
    std::lock_guard<std::mutex> lock(m_holder->m_mutex);
    return uint32_t(m_holder->m_deferredReleases.size());
}

// ---------------------------------------------------------------------------

PlatformGfxResult PlatformGfxDeviceBase::Fail(PlatformGfxResult result, const std::string& text)
{
    // The text stays until the next failure; a successful call does not clear it.
    m_lastError = text;
    return result;
}

// Raises a zero width or height to 1, so the viewport, the target size and the read-back checks
// work with a back buffer of at least one pixel each way.
void PlatformGfxDeviceBase::SetParams(const PlatformGfxPresentParams& params)
{
    m_params = params;
    if (m_params.m_backBufferWidth == 0)
        m_params.m_backBufferWidth = 1;
    if (m_params.m_backBufferHeight == 0)
        m_params.m_backBufferHeight = 1;
}

// Puts m_state back to its defaults, with the back buffer as target and the device's depth surface
// bound only if automatic depth-stencil is on. No hook is called, and the textures, stream source
// and indices, kept outside m_state, stay bound.
void PlatformGfxDeviceBase::ResetState()
{
    m_state.Reset(m_params.m_backBufferWidth, m_params.m_backBufferHeight, m_params.m_enableAutoDepthStencil,
                  m_backBufferSurface, m_params.m_enableAutoDepthStencil ? m_depthStencilSurface : 0);
}

// Binding adds no reference, so a bound back buffer still counts 1. After GetRenderTarget hands it
// out the count is 2 and this returns false until ReleaseResource brings it back to 1.
bool PlatformGfxDeviceBase::AreSurfacesReleased() const
{
    // The device keeps one reference of its own surfaces; any more are out.
    return GetResourceReferences(m_backBufferSurface) <= 1 && GetResourceReferences(m_depthStencilSurface) <= 1;
}

// Accepts the back buffer, named by its id or by 0, and a non-empty rectangle inside it. Right and
// bottom are exclusive: with a 640 by 480 buffer, left 0 and right 640 pass, right 641 fails. The
// sizes become signed so that negative edges compare correctly.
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
    // Ids count upwards and are not handed out again after a release, so a stale id finds nothing
    // rather than a newer resource, as long as the counter does not wrap.
    const PlatformGfxId id = m_nextId++;
    m_resources.emplace(id, std::move(resource));
    return id;
}

// A wrong kind gives the same null as an unknown id, so a caller passing a shader where a texture
// belongs gets an ordinary failure.
PlatformGfxDeviceBase::Resource* PlatformGfxDeviceBase::FindResource(PlatformGfxId id, ResourceKind kind)
{
    auto it = m_resources.find(id);
    if (it == m_resources.end() || it->second.m_kind != kind)
        return nullptr;
    return &it->second;
}

// Finds any kind; callers that care must check m_kind themselves. The pointer is good until the
// resource is erased.
const PlatformGfxDeviceBase::Resource* PlatformGfxDeviceBase::FindResource(PlatformGfxId id) const
{
    auto it = m_resources.find(id);
    return it == m_resources.end() ? nullptr : &it->second;
}

// Walks the whole table. For kSurface the result includes the device's own two surfaces, so it
// does not drop below 2.
uint32_t PlatformGfxDeviceBase::GetResourceCount(ResourceKind kind) const
{
    const Hold hold(*this);
    uint32_t count = 0;
    for (const auto& entry : m_resources)
        if (entry.second.m_kind == kind)
            ++count;
    return count;
}

// Returns 0 for an id that is unknown or already destroyed.
uint32_t PlatformGfxDeviceBase::GetResourceReferences(PlatformGfxId id) const
{
    const Hold hold(*this);
    const Resource* resource = FindResource(id);
    return resource ? resource->m_references : 0;
}

// Drops a reference without ever waiting for the device to be free. If another thread holds it,
// the id is queued and the count falls later, when that thread lets go.
void PlatformGfxDeviceBase::ReleaseResource(PlatformGfxId id)
{
    {
        Holder& holder = *m_holder;
        const std::thread::id self = std::this_thread::get_id();
        std::lock_guard<std::mutex> lock(holder.m_mutex);
        // Testing and taking the device under one mutex keeps two threads from both finding it
        // free.
        if (m_holdDepth.load(std::memory_order_relaxed) != 0 &&
            m_holdOwner.load(std::memory_order_relaxed) != self)
        {
            // Another thread holds the device (a frame being drawn): it
            // releases the object when it lets go.
            holder.m_deferredReleases.push_back(id);
            return;
        }
        m_holdOwner.store(self, std::memory_order_relaxed);
        // From a free device the depth goes 0 to 1; inside the thread's own call or scene it goes,
        // for example, 1 to 2. The LetGo below undoes exactly this step.
        m_holdDepth.fetch_add(1, std::memory_order_relaxed);
    }
    ReleaseHeld(id);
    LetGo();
}

// Needs the device held by the calling thread. Drops one reference and, when none is left, tells
// the form, clears the bindings and erases the entry. Unknown ids are ignored.
void PlatformGfxDeviceBase::ReleaseHeld(PlatformGfxId id)
{
    auto it = m_resources.find(id);
    if (it == m_resources.end())
        return;
    // The device keeps one reference of its own surfaces for as long as it lives.
    const bool own = id == m_backBufferSurface || id == m_depthStencilSurface;
    // For the device's own surfaces the floor is 1, so surplus releases change nothing and these
    // entries are not destroyed here.
    if (it->second.m_references > (own ? 1u : 0u))
        --it->second.m_references;
    if (it->second.m_references != 0)
        return;
    // Called while the entry is still in the table and its id may still be bound, so the form can
    // look at both.
    OnResourceDestroyed(id, it->second);
    // Setters do not count references, so a destroyed resource can still be bound. Clearing each
    // binding keeps later draws and getters from using an id that is no longer in the table.
    if (m_state.m_vertexShader == id)
        m_state.m_vertexShader = 0;
    if (m_state.m_pixelShader == id)
        m_state.m_pixelShader = 0;
    if (m_state.m_vertexDeclaration == id)
        m_state.m_vertexDeclaration = 0;
    for (PlatformGfxId& texture : m_textures)
        if (texture == id)
            texture = 0;
    if (m_streamSource == id)
        m_streamSource = 0;
    if (m_indices == id)
        m_indices = 0;
    // A target that goes away while bound leaves the back buffer in its place.
    if (m_state.m_renderTarget == id)
    {
        m_state.m_renderTarget = m_backBufferSurface;
        OnTargetsChanged();
    }
    if (m_state.m_depthStencil == id)
    {
        // Unlike the colour target there is no fallback: drawing goes on without a depth-stencil
        // surface until one is set.
        m_state.m_depthStencil = 0;
        OnTargetsChanged();
    }
    // Copied before the erase, which invalidates the iterator.
    const PlatformGfxId owner = it->second.m_kind == kSurface ? it->second.m_owner : 0;
    m_resources.erase(it);
    if (owner != 0)
    {
        auto texture = m_resources.find(owner);
        // The texture may outlive its surface. Clearing m_surface makes the next GetSurfaceLevel
        // build a new one instead of returning the dead id.
        if (texture != m_resources.end())
            texture->second.m_surface = 0;
        // Gives back the reference GetSurfaceLevel took. If the caller released the texture first,
        // it went from 2 to 1 then and reaches 0 here, so texture and surface go together. The
        // recursion stops after one step because a texture has no owner of this kind.
        ReleaseHeld(owner);
    }
}

PlatformGfxResult PlatformGfxDeviceBase::SetRenderState(uint32_t state, uint32_t value)
{
    const Hold hold(*this);
    if (state >= kGfxRenderStateCount)
        return Fail(kGfxErrInvalidCall, "unknown render state");
    // Stored before the hook runs, so the hook can read the new value in m_state. The value itself
    // is not checked, only the state number.
    m_state.m_renderStates[state] = value;
    OnStateChanged(kChangedRenderState, state, value);
    return kGfxOk;
}

uint32_t PlatformGfxDeviceBase::GetRenderState(uint32_t state) const
{
    const Hold hold(*this);
    // An unknown state reads as 0, the same as a known state that holds 0.
    return state < kGfxRenderStateCount ? m_state.m_renderStates[state] : 0;
}

PlatformGfxResult PlatformGfxDeviceBase::SetSamplerState(uint32_t stage, uint32_t type, uint32_t value)
{
    const Hold hold(*this);
    if (stage >= kGfxSamplerStages || type >= kGfxSamplerStateCount)
        return Fail(kGfxErrInvalidCall, "unknown sampler state");
    m_state.m_samplerStates[stage][type] = value;
    // The hook is told the type and the value but not the stage; a form that needs the stage has
    // to go through m_state.
    OnStateChanged(kChangedSamplerState, type, value);
    return kGfxOk;
}

uint32_t PlatformGfxDeviceBase::GetSamplerState(uint32_t stage, uint32_t type) const
{
    const Hold hold(*this);
    return (stage < kGfxSamplerStages && type < kGfxSamplerStateCount) ? m_state.m_samplerStates[stage][type] : 0;
}

PlatformGfxResult PlatformGfxDeviceBase::SetViewport(const PlatformGfxViewport& viewport)
{
    const Hold hold(*this);
    // Taken as given, without a check against the target's size. The hook gets zeros as arguments
    // and finds the rectangle in m_state.
    m_state.m_viewport = viewport;
    OnStateChanged(kChangedViewport, 0, 0);
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::SetScissorRect(const PlatformGfxRect& rect)
{
    const Hold hold(*this);
    m_state.m_scissor = rect;
    OnStateChanged(kChangedScissor, 0, 0);
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::GetRenderTarget(uint32_t index, PlatformGfxId& surface)
{
    const Hold hold(*this);
    // Cleared first so the caller does not keep an old id after a failure. The other calls that
    // hand out an id do the same.
    surface = 0;
    if (index != 0 || m_state.m_renderTarget == 0)
        return Fail(kGfxErrInvalidCall, "no render target");
    surface = m_state.m_renderTarget;
    // Indexing the table cannot create an empty entry here: ReleaseHeld replaces the binding
    // before a bound surface is erased.
    ++m_resources[surface].m_references;
    return kGfxOk;
}

// Binds a colour target without taking a reference. If the caller releases the last one while it
// is bound, ReleaseHeld puts the back buffer back.
PlatformGfxResult PlatformGfxDeviceBase::SetRenderTarget(uint32_t index, PlatformGfxId surface)
{
    const Hold hold(*this);
    const Resource* resource = FindResource(surface);
    // The back buffer is recognised by its id because its table entry is not filled in with a
    // usage. Surface 0 does not unbind the target; it fails.
    const bool target = surface == m_backBufferSurface ||
                        (resource != nullptr && resource->m_kind == kSurface && !resource->m_depthStencil &&
                         (resource->m_desc.m_usage & kGfxUsageRenderTarget) != 0);
    if (index != 0 || !target)
        return Fail(kGfxErrInvalidCall, "not a render-target surface");
    // Setting the target that is already bound leaves a viewport chosen by the caller alone and
    // calls no hook.
    if (m_state.m_renderTarget != surface)
    {
        m_state.m_renderTarget = surface;
        // A new target brings its own viewport, as the interface promises.
        uint32_t width = 0, height = 0;
        // Reads the size through m_state.m_renderTarget, so the new target must already be stored
        // there.
        GetTargetSize(width, height);
        m_state.m_viewport = {0, 0, width, height, 0.0f, 1.0f};
        OnStateChanged(kChangedViewport, 0, 0);
        OnTargetsChanged();
    }
    return kGfxOk;
}

void PlatformGfxDeviceBase::GetTargetSize(uint32_t& width, uint32_t& height) const
{
    const Resource* resource = FindResource(m_state.m_renderTarget);
    // The back buffer's size lives in m_params, which SetParams can change, and not in its table
    // entry.
    if (m_state.m_renderTarget == m_backBufferSurface || resource == nullptr)
    {
        width = m_params.m_backBufferWidth;
        height = m_params.m_backBufferHeight;
        return;
    }
    width = resource->m_desc.m_width;
    height = resource->m_desc.m_height;
}

PlatformGfxResult PlatformGfxDeviceBase::GetDepthStencilSurface(PlatformGfxId& surface)
{
    const Hold hold(*this);
    surface = m_state.m_depthStencil;
    // Having no depth-stencil surface is a legal state, so this reports not available rather than
    // an invalid call.
    if (surface == 0)
        return Fail(kGfxErrNotAvailable, "no depth-stencil surface");
    ++m_resources[surface].m_references;
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::SetDepthStencilSurface(PlatformGfxId surface)
{
    const Hold hold(*this);
    const Resource* resource = FindResource(surface);
    // The device's own surface is accepted by id, and only while automatic depth-stencil is on.
    // Surfaces from CreateDepthStencilSurface are known by their m_depthStencil flag, and 0
    // unbinds.
    const bool own = surface == m_depthStencilSurface && m_params.m_enableAutoDepthStencil;
    const bool made = resource != nullptr && resource->m_kind == kSurface && resource->m_depthStencil;
    if (surface != 0 && !own && !made)
        return Fail(kGfxErrInvalidCall, "not a depth-stencil surface");
    if (m_state.m_depthStencil != surface)
    {
        m_state.m_depthStencil = surface;
        OnTargetsChanged();
    }
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::CreateVertexShader(const uint8_t* code, uint32_t size, PlatformGfxId& shader)
{
    const Hold hold(*this);
    shader = 0;
    if (code == nullptr || size == 0)
        return Fail(kGfxErrInvalidCall, "empty shader");
    // The form compiles or keeps the code and fills in the id; its result and any error text go
    // straight back to the caller.
    return CreateShader(kVertexShader, code, size, shader);
}

PlatformGfxResult PlatformGfxDeviceBase::CreatePixelShader(const uint8_t* code, uint32_t size, PlatformGfxId& shader)
{
    const Hold hold(*this);
    shader = 0;
    if (code == nullptr || size == 0)
        return Fail(kGfxErrInvalidCall, "empty shader");
    return CreateShader(kPixelShader, code, size, shader);
}

PlatformGfxResult PlatformGfxDeviceBase::CreateVertexDeclaration(const PlatformGfxVertexElement* elements,
                                                                 uint32_t count, PlatformGfxId& declaration)
{
    const Hold hold(*this);
    declaration = 0;
    if (elements == nullptr || count == 0)
        return Fail(kGfxErrInvalidCall, "empty declaration");
    // All elements are checked before anything is created. Drawing here reads one stream, so an
    // element of another stream is refused along with types above kGfxDeclColor.
    for (uint32_t i = 0; i < count; ++i)
        if (elements[i].m_stream != 0 || elements[i].m_type > kGfxDeclColor)
            return Fail(kGfxErrInvalidCall, "unsupported vertex element");
    Resource resource;
    resource.m_kind = kVertexDeclaration;
    // Copies the elements, so the caller's array need not outlive the call.
    resource.m_elements.assign(elements, elements + count);
    declaration = AddResource(std::move(resource));
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::SetVertexShader(PlatformGfxId shader)
{
    const Hold hold(*this);
    if (shader != 0 && FindResource(shader, kVertexShader) == nullptr)
        return Fail(kGfxErrInvalidCall, "not a vertex shader");
    // No hook is called for shaders or declarations; a form learns of the new id by reading
    // m_state. 0 unbinds.
    m_state.m_vertexShader = shader;
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::SetPixelShader(PlatformGfxId shader)
{
    const Hold hold(*this);
    if (shader != 0 && FindResource(shader, kPixelShader) == nullptr)
        return Fail(kGfxErrInvalidCall, "not a pixel shader");
    m_state.m_pixelShader = shader;
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::SetVertexDeclaration(PlatformGfxId declaration)
{
    const Hold hold(*this);
    if (declaration != 0 && FindResource(declaration, kVertexDeclaration) == nullptr)
        return Fail(kGfxErrInvalidCall, "not a vertex declaration");
    m_state.m_vertexDeclaration = declaration;
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    const Hold hold(*this);
    // start and count are in registers of four floats, so start 4 with count 2 covers floats 16 to
    // 23. A refused range ends the call before the hook.
    if (!PlatformGfxStateBlock::SetConstants(m_state.m_vertexConstants, kGfxVertexConstantRegisters, start, data,
                                             count))
        return Fail(kGfxErrInvalidCall, "vertex constants out of range");
    OnStateChanged(kChangedVertexConstants, start, count);
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    const Hold hold(*this);
    if (!PlatformGfxStateBlock::SetConstants(m_state.m_pixelConstants, kGfxPixelConstantRegisters, start, data,
                                             count))
        return Fail(kGfxErrInvalidCall, "pixel constants out of range");
    OnStateChanged(kChangedPixelConstants, start, count);
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) const
{
    const Hold hold(*this);
    // Fail changes the device and cannot be called from a const method, so a failure here leaves
    // GetLastErrorText as it was.
    return PlatformGfxStateBlock::GetConstants(m_state.m_vertexConstants, kGfxVertexConstantRegisters, start, data,
                                               count)
               ? kGfxOk
               : kGfxErrInvalidCall;
}

PlatformGfxResult PlatformGfxDeviceBase::GetPixelShaderConstantF(uint32_t start, float* data, uint32_t count) const
{
    const Hold hold(*this);
    return PlatformGfxStateBlock::GetConstants(m_state.m_pixelConstants, kGfxPixelConstantRegisters, start, data,
                                               count)
               ? kGfxOk
               : kGfxErrInvalidCall;
}

PlatformGfxResult PlatformGfxDeviceBase::CreateQuery(uint32_t type, PlatformGfxId& query)
{
    const Hold hold(*this);
    query = 0;
    if (type != kGfxQueryTimestamp && type != kGfxQueryTimestampDisjoint && type != kGfxQueryTimestampFreq)
        return Fail(kGfxErrNotAvailable, "query type not supported");
    Resource resource;
    resource.m_kind = kQuery;
    resource.m_queryType = type;
    // The form prepares the query before it enters the table, so a refusal leaves no half-made
    // entry and query stays 0.
    const PlatformGfxResult result = OnQueryCreated(resource);
    if (result != kGfxOk)
        return result;
    query = AddResource(std::move(resource));
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::IssueQuery(PlatformGfxId query, uint32_t flags)
{
    const Hold hold(*this);
    Resource* resource = FindResource(query, kQuery);
    if (resource == nullptr)
        return Fail(kGfxErrInvalidCall, "not a query");
    // Begin and end may come in one call; both are recorded before the hook sees the resource.
    if (flags & kGfxIssueBegin)
        resource->m_begun = true;
    if (flags & kGfxIssueEnd)
        ++resource->m_issueCount;
    return OnQueryIssued(*resource, flags);
}

// ---------------------------------------------------------------------------
// Textures, surfaces and buffers

bool PlatformGfxDeviceBase::TakeTextureFailure(PlatformGfxResult& result)
{
    // Makes a set number of creations fail on purpose. With m_failTextures at 2 the next two fail
    // with m_failTextureResult and the third goes through. Textures and surfaces share the
    // counter.
    if (m_failTextures == 0)
        return false;
    --m_failTextures;
    result = Fail(m_failTextureResult, "texture creation failed as told");
    return true;
}

PlatformGfxResult PlatformGfxDeviceBase::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                                       uint32_t usage, uint32_t format, uint32_t pool,
                                                       PlatformGfxId& texture)
{
    const Hold hold(*this);
    (void)pool;
    texture = 0;
    // A pitch of 0 marks a format the device does not know.
    const uint32_t pitch = PlatformGfxRowPitch(format, width);
    if (width == 0 || height == 0 || levels > 1 || pitch == 0)
        return Fail(kGfxErrInvalidCall, "unsupported texture size, level count or format");
    if (width > GetMaxTextureDimension() || height > GetMaxTextureDimension())
        return Fail(kGfxErrInvalidCall, "texture larger than the device takes");
    if ((usage & kGfxUsageRenderTarget) && PlatformGfxIsBlockFormat(format))
        return Fail(kGfxErrInvalidCall, "block formats cannot be render targets");
    PlatformGfxResult failure = kGfxOk;
    // Comes after the argument checks, so a call that is invalid anyway does not use up one of the
    // planned failures.
    if (TakeTextureFailure(failure))
        return failure;
    Resource resource;
    resource.m_kind = kTexture;
    resource.m_desc = {format, usage, width, height, 0};
    // Zeroed memory for the whole level. A 4 by 2 texture of 32-bit pixels has a pitch of 16 and 2
    // rows, so 32 bytes. The cast makes the product size_t, so it does not stop at 32 bits on a
    // 64-bit build.
    resource.m_data.assign(size_t(pitch) * PlatformGfxRowCount(format, height), 0);
    // The resource has no id yet at this point. On failure it is dropped here, without
    // OnResourceDestroyed being called.
    const PlatformGfxResult result = OnResourceCreated(resource);
    if (result != kGfxOk)
        return result;
    texture = AddResource(std::move(resource));
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::GetLevelDesc(PlatformGfxId texture, uint32_t level,
                                                      PlatformGfxSurfaceDesc& desc)
{
    const Hold hold(*this);
    const Resource* resource = FindResource(texture, kTexture);
    if (resource == nullptr || level != 0)
        return Fail(kGfxErrInvalidCall, "no such texture level");
    desc = resource->m_desc;
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::LockTexture(PlatformGfxId texture, uint32_t level, uint8_t*& bits,
                                                     uint32_t& pitch)
{
    const Hold hold(*this);
    // A failed lock leaves a null pointer and a pitch of 0. The flag m_locked makes a second lock
    // fail until UnlockTexture is called.
    bits = nullptr;
    pitch = 0;
    Resource* resource = FindResource(texture, kTexture);
    if (resource == nullptr || level != 0 || resource->m_locked)
        return Fail(kGfxErrInvalidCall, "texture level cannot be locked");
    if (resource->m_desc.m_usage & kGfxUsageRenderTarget)
        return Fail(kGfxErrInvalidCall, "render-target textures cannot be locked");
    resource->m_locked = true;
    // Points into the resource's own memory and stays usable after the hold ends with this call.
    // Releasing the last reference to the texture frees it, locked or not.
    bits = resource->m_data.data();
    pitch = PlatformGfxRowPitch(resource->m_desc.m_format, resource->m_desc.m_width);
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::UnlockTexture(PlatformGfxId texture, uint32_t level)
{
    const Hold hold(*this);
    Resource* resource = FindResource(texture, kTexture);
    if (resource == nullptr || level != 0 || !resource->m_locked)
        return Fail(kGfxErrInvalidCall, "texture level is not locked");
    resource->m_locked = false;
    // The device does not know which bytes the caller wrote, so the whole level is reported as
    // changed.
    OnResourceUpdated(*resource, 0, uint32_t(resource->m_data.size()));
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::ReadTexturePixels(PlatformGfxId texture, uint32_t* pixels)
{
    const Hold hold(*this);
    Resource* resource = FindResource(texture, kTexture);
    if (resource == nullptr || pixels == nullptr)
        return Fail(kGfxErrInvalidCall, "not a texture");
    const uint32_t format = resource->m_desc.m_format;
    if (format != kGfxFormatA8R8G8B8 && format != kGfxFormatX8R8G8B8)
        return Fail(kGfxErrWrongTextureFormat, "only 32-bit textures can be read");
    if (resource->m_desc.m_usage & kGfxUsageRenderTarget)
    {
        // A drawn picture may exist only on the form's side, so the form is asked first.
        // kGfxErrNotAvailable means it has no answer and the memory copy is used; success or
        // another error is final.
        const PlatformGfxResult result = OnReadTexture(*resource, pixels);
        if (result != kGfxErrNotAvailable)
            return result;
    }
    const size_t count = size_t(resource->m_desc.m_width) * resource->m_desc.m_height;
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* p = &resource->m_data[i * 4];
        // Pixels are stored blue first, and building them byte by byte works on any host byte
        // order. Bytes 10 20 30 40 in hex give 0x40302010, or 0xFF302010 for X8R8G8B8, whose
        // fourth byte carries no alpha.
        pixels[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                    (format == kGfxFormatX8R8G8B8 ? 0xFF000000u : uint32_t(p[3]) << 24);
    }
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::GetSurfaceLevel(PlatformGfxId texture, uint32_t level,
                                                         PlatformGfxId& surface)
{
    const Hold hold(*this);
    surface = 0;
    Resource* resource = FindResource(texture, kTexture);
    if (resource == nullptr || level != 0)
        return Fail(kGfxErrInvalidCall, "no such texture level");
    // A texture has one surface at a time. Asking again returns the same id with one more
    // reference, so each call needs its own ReleaseResource.
    if (resource->m_surface != 0)
    {
        surface = resource->m_surface;
        ++m_resources[surface].m_references;
        return kGfxOk;
    }
    Resource level0;
    level0.m_kind = kSurface;
    level0.m_desc = resource->m_desc;
    level0.m_owner = texture;
    // The surface shares the texture's m_name and OnResourceCreated is not called for it.
    // OnResourceDestroyed will therefore see that name twice; a nonzero m_owner tells the surface
    // from the texture.
    level0.m_name = resource->m_name;
    ++resource->m_references;  // the surface keeps its texture
    surface = AddResource(std::move(level0));
    // Looked up again by id, since the table has grown since resource was found.
    m_resources[texture].m_surface = surface;
    return kGfxOk;
}

// The common part of both surface calls, which already hold the device. No memory is kept in
// m_data, unlike for textures.
PlatformGfxResult PlatformGfxDeviceBase::CreateSurface(uint32_t width, uint32_t height, uint32_t format,
                                                       uint32_t multisampleType, bool depthStencil,
                                                       PlatformGfxId& surface)
{
    surface = 0;
    if (width == 0 || height == 0 || width > GetMaxTextureDimension() || height > GetMaxTextureDimension())
        return Fail(kGfxErrInvalidCall, "unsupported surface size");
    // Depth surfaces take D24S8 alone. For colour, the pitch of a row one pixel wide serves as a
    // test of whether the format is known.
    if (depthStencil ? format != kGfxFormatD24S8 : PlatformGfxRowPitch(format, 1) == 0 || PlatformGfxIsBlockFormat(format))
        return Fail(kGfxErrInvalidCall, "unsupported surface format");
    // 0 means no samples and 1 is refused. With m_maxMultisampleType at 4, the values 0, 2, 3 and
    // 4 pass.
    if (multisampleType == 1 || multisampleType > m_maxMultisampleType)
        return Fail(kGfxErrNotAvailable, "multisample type not supported");
    PlatformGfxResult failure = kGfxOk;
    if (TakeTextureFailure(failure))
        return failure;
    Resource resource;
    resource.m_kind = kSurface;
    // Depth surfaces get no render-target usage, so SetRenderTarget and StretchRect turn them
    // down.
    resource.m_desc = {format, depthStencil ? 0u : uint32_t(kGfxUsageRenderTarget), width, height, multisampleType};
    resource.m_depthStencil = depthStencil;
    const PlatformGfxResult result = OnResourceCreated(resource);
    if (result != kGfxOk)
        return result;
    surface = AddResource(std::move(resource));
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                                                            uint32_t multisampleType, PlatformGfxId& surface)
{
    const Hold hold(*this);
    return CreateSurface(width, height, format, multisampleType, false, surface);
}

PlatformGfxResult PlatformGfxDeviceBase::CreateDepthStencilSurface(uint32_t width, uint32_t height,
                                                                   uint32_t format, uint32_t multisampleType,
                                                                   PlatformGfxId& surface)
{
    const Hold hold(*this);
    return CreateSurface(width, height, format, multisampleType, true, surface);
}

PlatformGfxResult PlatformGfxDeviceBase::GetSurfaceDesc(PlatformGfxId surface, PlatformGfxSurfaceDesc& desc)
{
    const Hold hold(*this);
    // Built from m_params on each call, so it follows a change of the present parameters.
    if (surface == m_backBufferSurface)
    {
        desc = {m_params.m_backBufferFormat, kGfxUsageRenderTarget, m_params.m_backBufferWidth,
                m_params.m_backBufferHeight, m_params.m_multisampleType};
        return kGfxOk;
    }
    const Resource* resource = FindResource(surface);
    if (resource == nullptr || resource->m_kind != kSurface)
        return Fail(kGfxErrInvalidCall, "not a surface");
    desc = resource->m_desc;
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::StretchRect(PlatformGfxId source, PlatformGfxId dest, uint32_t filter)
{
    const Hold hold(*this);
    Resource* from = FindResource(source, kSurface);
    Resource* to = FindResource(dest, kSurface);
    // The destination must have no samples, while the source may have them, so a copy can resolve
    // but not write into a multisampled surface. Copying a surface onto itself is refused.
    if (from == nullptr || to == nullptr || source == dest || from->m_depthStencil || to->m_depthStencil ||
        !(from->m_desc.m_usage & kGfxUsageRenderTarget) || !(to->m_desc.m_usage & kGfxUsageRenderTarget) ||
        to->m_desc.m_multisampleType != 0)
        return Fail(kGfxErrInvalidCall, "surfaces cannot be copied");
    // Counts accepted calls, including ones the form then fails.
    ++m_stretchCount;
    return OnStretchRect(*from, *to, filter);
}

PlatformGfxResult PlatformGfxDeviceBase::SetTexture(uint32_t stage, PlatformGfxId texture)
{
    const Hold hold(*this);
    if (stage >= kGfxSamplerStages || (texture != 0 && FindResource(texture, kTexture) == nullptr))
        return Fail(kGfxErrInvalidCall, "not a texture or stage");
    // Takes no reference: the caller must keep the texture alive, or ReleaseHeld empties the
    // stage.
    m_textures[stage] = texture;
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::CreateBuffer(ResourceKind kind, uint32_t size, PlatformGfxId& buffer)
{
    buffer = 0;
    if (size == 0)
        return Fail(kGfxErrInvalidCall, "empty buffer");
    // Works like TakeTextureFailure, with a counter and result of its own for buffers.
    if (m_failBuffers > 0)
    {
        --m_failBuffers;
        return Fail(m_failBufferResult, "buffer creation failed as told");
    }
    Resource resource;
    resource.m_kind = kind;
    resource.m_data.assign(size, 0);
    const PlatformGfxResult result = OnResourceCreated(resource);
    if (result != kGfxOk)
        return result;
    buffer = AddResource(std::move(resource));
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::CreateVertexBuffer(uint32_t size, uint32_t pool, PlatformGfxId& buffer)
{
    const Hold hold(*this);
    (void)pool;
    return CreateBuffer(kVertexBuffer, size, buffer);
}

PlatformGfxResult PlatformGfxDeviceBase::CreateIndexBuffer(uint32_t size, uint32_t pool, PlatformGfxId& buffer)
{
    const Hold hold(*this);
    (void)pool;
    return CreateBuffer(kIndexBuffer, size, buffer);
}

PlatformGfxResult PlatformGfxDeviceBase::UpdateBuffer(PlatformGfxId buffer, uint32_t offset, const void* data,
                                                      uint32_t size)
{
    const Hold hold(*this);
    // Both buffer kinds are welcome, so the table is searched directly instead of through
    // FindResource, which takes one kind.
    auto it = m_resources.find(buffer);
    if (it == m_resources.end() || (it->second.m_kind != kVertexBuffer && it->second.m_kind != kIndexBuffer))
        return Fail(kGfxErrInvalidCall, "not a buffer");
    Resource& resource = it->second;
    // The sum is made in 64 bits. Offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits
    // and pass the test.
    if (data == nullptr || uint64_t(offset) + size > resource.m_data.size())
        return Fail(kGfxErrInvalidCall, "bytes outside the buffer");
    std::memcpy(resource.m_data.data() + offset, data, size);
    // Reports just the bytes written, so a form need not send the whole buffer again.
    OnResourceUpdated(resource, offset, size);
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::SetStreamSource(uint32_t stream, PlatformGfxId buffer, uint32_t stride)
{
    const Hold hold(*this);
    if (stream != 0 || (buffer != 0 && FindResource(buffer, kVertexBuffer) == nullptr))
        return Fail(kGfxErrInvalidCall, "not a vertex buffer");
    m_streamSource = buffer;
    // A stride of 0 is stored without complaint; DrawIndexedPrimitive refuses it later.
    m_streamStride = stride;
    return kGfxOk;
}

PlatformGfxResult PlatformGfxDeviceBase::SetIndices(PlatformGfxId buffer)
{
    const Hold hold(*this);
    if (buffer != 0 && FindResource(buffer, kIndexBuffer) == nullptr)
        return Fail(kGfxErrInvalidCall, "not an index buffer");
    m_indices = buffer;
    return kGfxOk;
}

// Checks the buffers, the index range and each index before the form is asked to draw. The cost
// grows with the number of indices. minIndex is not used, and vertexCount is passed on as the
// caller gave it.
PlatformGfxResult PlatformGfxDeviceBase::DrawIndexedPrimitive(uint32_t primitive, int32_t baseVertex,
                                                              uint32_t minIndex, uint32_t vertexCount,
                                                              uint32_t startIndex, uint32_t primitiveCount)
{
    const Hold hold(*this);
    (void)minIndex;
    const Resource* vertices = FindResource(m_streamSource, kVertexBuffer);
    const Resource* indices = FindResource(m_indices, kIndexBuffer);
    const uint32_t indexCount = PlatformGfxVertexCount(primitive, primitiveCount);
    if (vertices == nullptr || indices == nullptr || m_streamStride == 0 || indexCount == 0)
        return Fail(kGfxErrInvalidCall, "no buffers bound or nothing to draw");
    // Indices take 2 bytes each. A start of 6 and two triangles of a list, 6 indices, need (6 + 6)
    // * 2 = 24 bytes in the buffer.
    if ((uint64_t(startIndex) + indexCount) * 2 > indices->m_data.size())
        return Fail(kGfxErrInvalidCall, "indices outside the index buffer");
    // Every index must name a vertex of the buffer.
    const uint64_t available = vertices->m_data.size() / m_streamStride;
    // A partial vertex at the end does not count: 100 bytes at a stride of 32 hold 3 vertices, so
    // the highest valid vertex is 2.
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        uint16_t index;
        // Copied out rather than read through a cast pointer, because the memory is a vector of
        // bytes.
        std::memcpy(&index, &indices->m_data[(size_t(startIndex) + i) * 2], sizeof(index));
        // Signed 64-bit, since baseVertex may be negative: index 2 with base -3 gives -1 and is
        // refused instead of wrapping to a huge number.
        const int64_t vertex = int64_t(index) + baseVertex;
        if (vertex < 0 || uint64_t(vertex) >= available)
            return Fail(kGfxErrInvalidCall, "an index names no vertex of the buffer");
    }
    ++m_indexedDrawCount;
    return OnDrawIndexed(primitive, baseVertex, vertexCount, startIndex, indexCount);
}

// Gives a pointer to the resource's live memory, not a copy, or null for an unknown id. The hold
// ends on return, so the caller must make sure the resource is not released while it reads.
const std::vector<uint8_t>* PlatformGfxDeviceBase::GetResourceData(PlatformGfxId id) const
{
    const Hold hold(*this);
    const Resource* resource = FindResource(id);
    return resource != nullptr ? &resource->m_data : nullptr;
}

PlatformGfxViewport PlatformGfxDeviceBase::GetViewport() const
{
    const Hold hold(*this);
    return m_state.m_viewport;
}

PlatformGfxRect PlatformGfxDeviceBase::GetScissorRect() const
{
    const Hold hold(*this);
    return m_state.m_scissor;
}

PlatformGfxId PlatformGfxDeviceBase::GetTexture(uint32_t stage) const
{
    const Hold hold(*this);
    // An unknown stage reads as 0, the same as a stage with nothing bound.
    return stage < kGfxSamplerStages ? m_textures[stage] : 0;
}
