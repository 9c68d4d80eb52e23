/*
 * Keeps a device texture for each open video slot, fills it with decoded pictures, draws it as a
 * quad and carries it through a loss and reset of the graphics device. CreateTextures makes the
 * texture, a begin/end pair brackets each new picture with the upload at its end, and
 * CloseTextures frees it. Device loss is a handshake between two threads: OnDeviceLost queues a
 * pause request and waits, while Update pauses the decoders, closes open updates and replies. Only
 * then are the device images dropped. OnDeviceReset makes them again, uploads the current pictures
 * and queues a resume.
 */
#include "engine/media/PlatformVideo.h"

#include <chrono>
#include <cstring>
#include <mutex>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySmartPointer.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformTexture.h"
#include "platform/gfx/PlatformGfxDevice.h"
#include "platform/video/PlatformVideoDecoder.h"

// The device picture of one open video.
struct PlatformVideoTextureSet
{
    KySmartPointer<PlatformTexture> m_texture;
    // Borrowed, never deleted here. The decoder must outlive this set, since Upload reads the
    // picture through it.
    const PlatformVideoDecoder* m_source = nullptr;

    // A device image of the video's size (after creation and after a reset).
    bool CreateImage()
    {
        PlatformGfxDevice* device = PlatformDirectX::GetDevice();
        PlatformGfxId image = 0;
        if (device == nullptr || device->CreateTexture(m_texture->GetWidth(), m_texture->GetHeight(), 1, 0,
                                                       kGfxFormatA8R8G8B8, kGfxPoolManaged, image) != kGfxOk)
            return false;
        m_texture->SetD3DTexture(image);
        return true;
    }
    // What a device reset destroys.
    void BeforeReset() { m_texture->SetD3DTexture(0); }
    // If no image can be made, the id stays 0 from BeforeReset and Upload declines to copy.
    void AfterReset() { CreateImage(); }
};

// The creating thread is remembered so that OnDeviceLost can tell whether updates run on another
// thread.
PlatformVideo::PlatformVideo() : m_creatingThread(std::this_thread::get_id()) {}

PlatformVideo::~PlatformVideo()
{
    // Detached first, so that the renderer does not keep callbacks to a destroyed object.
    AttachToRenderer(nullptr);
    Shutdown();
}

// Removing the old listeners first means that attaching the same renderer twice still leaves one
// registration. Null only detaches.
void PlatformVideo::AttachToRenderer(KyRenderer* renderer)
{
    if (m_renderer != nullptr)
    {
        m_renderer->GetDeviceLostListeners().Remove(&DeviceLostCallback, this);
        m_renderer->GetDeviceRestoredListeners().Remove(&DeviceResetCallback, this);
    }
    m_renderer = renderer;
    if (m_renderer != nullptr)
    {
        m_renderer->GetDeviceLostListeners().Add(&DeviceLostCallback, this);
        m_renderer->GetDeviceRestoredListeners().Add(&DeviceResetCallback, this);
    }
}

void PlatformVideo::NoteUpdateThread()
{
    std::lock_guard<KyCriticalSection> lock(m_requestLock);
    // The first thread to get here is kept as the update thread; a default id means none has come
    // yet.
    if (m_updateThread == std::thread::id())
        m_updateThread = std::this_thread::get_id();
}

bool PlatformVideo::CreateShaders()
{
    // The render context's textured quads draw the pictures: there is nothing
    // to make here. The device is looked for when a video opens, since the
    // engine may make it after the video back end.
    m_shaders = true;
    return m_shaders;
}

void PlatformVideo::FreeShaders() { m_shaders = false; }

// The index must be a valid slot. Fails without changing the slot if shaders are not created,
// there is no device or the image cannot be made.
bool PlatformVideo::CreateTextures(int32_t index, PlatformVideoDecoder* handle)
{
    NoteUpdateThread();
    if (!m_shaders || handle == nullptr || PlatformDirectX::GetDevice() == nullptr)
        return false;
    PlatformVideoSlot& slot = m_slots[index];
    std::lock_guard<KyCriticalSection> lock(slot.m_lock);
    // Held by a unique_ptr until the image exists, so a failure frees the set. After release() the
    // slot owns it and CloseTextures deletes it.
    auto set = std::make_unique<PlatformVideoTextureSet>();
    set->m_texture = new PlatformTexture(handle->GetWidth(), handle->GetHeight());
    set->m_texture->SetFormat(KyTexture::kFormatRGBA8);
    set->m_source = handle;
    if (!set->CreateImage())
        return false;
    slot.m_textures = set.release();
    return true;
}

// Call with the slot's lock held. m_openUpdates goes up here and comes down wherever an open
// update is closed.
void PlatformVideo::StartUpdate(PlatformVideoSlot& slot)
{
    ++m_openUpdates;
    slot.m_updateOpen = true;
}

// Needs the slot's lock, and a picture of tightly packed 4-byte pixels in the size the texture was
// created with. Returns false, leaving the texture as it was, if anything needed is absent.
bool PlatformVideo::Upload(PlatformVideoSlot& slot)
{
    PlatformVideoTextureSet* set = slot.m_textures;
    PlatformGfxDevice* device = PlatformDirectX::GetDevice();
    if (set == nullptr || device == nullptr || set->m_texture->GetD3DTexture() == 0 || set->m_source == nullptr ||
        set->m_source->GetPicture() == nullptr)
        return false;
    uint8_t* bits = nullptr;
    uint32_t pitch = 0;
    const PlatformGfxId image = set->m_texture->GetD3DTexture();
    if (device->LockTexture(image, 0, bits, pitch) != kGfxOk)
        return false;
    const uint32_t width = set->m_texture->GetWidth();
    const uint32_t height = set->m_texture->GetHeight();
    const uint8_t* picture = set->m_source->GetPicture();
    // Copied row by row because the device's pitch may exceed the picture's row. At width 100 a
    // row is 400 bytes; with a pitch of 512, row 2 is read at 800 and written at 1024.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(bits + size_t(y) * pitch, picture + size_t(y) * width * 4, size_t(width) * 4);
    device->UnlockTexture(image, 0);
    ++m_uploads;
    return true;
}

void PlatformVideo::FinishUpdate(PlatformVideoSlot& slot)
{
    // Finishing the update makes the decoded picture the drawable frame.
    Upload(slot);
    slot.m_updateOpen = false;
    --m_openUpdates;
}

bool PlatformVideo::BeginWritingToTextures(int32_t index)
{
    NoteUpdateThread();
    PlatformVideoSlot& slot = m_slots[index];
    std::lock_guard<KyCriticalSection> lock(slot.m_lock);
    StartUpdate(slot);
    return true;
}

bool PlatformVideo::EndWritingToTextures(int32_t index)
{
    PlatformVideoSlot& slot = m_slots[index];
    std::lock_guard<KyCriticalSection> lock(slot.m_lock);
    // The update may already have been closed by Update for a device loss, or by CloseTextures;
    // then nothing is uploaded.
    if (!slot.m_updateOpen)
        return false;
    FinishUpdate(slot);
    return true;
}

// Drops an open update without uploading it. A slot that has no textures is fine, as deleting null
// does nothing.
void PlatformVideo::CloseTextures(int32_t index)
{
    PlatformVideoSlot& slot = m_slots[index];
    std::lock_guard<KyCriticalSection> lock(slot.m_lock);
    if (slot.m_updateOpen)
    {
        slot.m_updateOpen = false;
        --m_openUpdates;
    }
    delete slot.m_textures;
    slot.m_textures = nullptr;
}

// The slot keeps ownership of the texture. Null means a bad index or a slot without textures.
PlatformTexture* PlatformVideo::GetSlotTexture(int32_t index) const
{
    if (index < 0 || index >= kSlotCount || m_slots[index].m_textures == nullptr)
        return nullptr;
    return m_slots[index].m_textures->m_texture.Get();
}

void PlatformVideo::RenderVideo(KyRenderer* renderer, KyRenderContext* context, int32_t index,
                                const Math::KyVector2& position, const Math::KyVector2& size)
{
    static const char* const kFunction = "PlatformVideo::RenderVideo";
    if (index < 0 || index >= kSlotCount)
        return;
    PlatformVideoSlot& slot = m_slots[index];
    // Held through the drawing, so the texture cannot be closed or lose its image halfway.
    std::lock_guard<KyCriticalSection> lock(slot.m_lock);
    if (!slot.Has(PlatformVideoSlot::kInUse) || slot.m_handle == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Failed to render video inuse=%d handle=%p",
              slot.Has(PlatformVideoSlot::kInUse) ? 1 : 0, static_cast<void*>(slot.m_handle.get()));
        return;
    }
    if (!slot.Has(PlatformVideoSlot::kFrameValid))
    {
        // Having no valid frame is normal while a video starts, so the warning waits until the
        // frame number passes 1.
        if (slot.m_handle->GetFrameNum() > 1)
            KyLog(kLogWarning, g_logChannelDefault, kFunction, "Failed to render video: frameisvalid=%d", 0);
        return;
    }
    if (context == nullptr || slot.m_textures == nullptr || slot.m_deviceLost)
        return;
    // The picture as a quad in world units: the context's camera maps it to the screen.
    const float x0 = position.x, y0 = position.y;
    // Position (10, 20) with size (320, 180) gives corners (10, 20) and (330, 200).
    const float x1 = position.x + size.x, y1 = position.y + size.y;
    // Flushed before the texture changes, so that quads batched earlier are not drawn with this
    // picture, and again after the quad, before the state is reset.
    context->FlushBatch();
    context->SetTexture(0, slot.m_textures->m_texture.Get());
    context->DrawQuad({x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1});
    context->FlushBatch();
    context->ResetState();
    if (m_subtitleManager != nullptr)
        m_subtitleManager->RenderSubtitles(renderer, context, position, size, slot.m_subtitles);
}

void PlatformVideo::OnDeviceLost()
{
    // A repeated notice is ignored until OnDeviceReset clears the flag; otherwise it would queue
    // and wait again.
    if (m_deviceLost)
        return;
    m_deviceLost = true;
    std::thread::id updateThread;
    {
        std::lock_guard<KyCriticalSection> lock(m_requestLock);
        updateThread = m_updateThread;
        // No request and no wait if updates run on the creating thread: a thread waiting here
        // could not also run the Update that answers.
        if (updateThread != std::thread::id() && updateThread != m_creatingThread)
            m_requests.push_back(kRequestPause);
    }
    if (updateThread != std::thread::id() && updateThread != m_creatingThread)
    {
        // Wait until the update thread has paused every video and closed its texture updates.
        while (true)
        {
            int32_t reply = -1;
            {
                std::lock_guard<KyCriticalSection> lock(m_replyLock);
                if (!m_replies.empty())
                {
                    reply = m_replies.front();
                    m_replies.pop_front();
                }
            }
            if (reply == kReplyAcknowledged)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    for (PlatformVideoSlot& slot : m_slots)
    {
        std::lock_guard<KyCriticalSection> lock(slot.m_lock);
        if (slot.Has(PlatformVideoSlot::kInUse) && slot.m_handle != nullptr && slot.m_textures != nullptr)
        {
            // Makes RenderVideo skip this slot until OnDeviceReset has restored its image.
            slot.m_deviceLost = true;
            slot.m_textures->BeforeReset();
        }
    }
}

void PlatformVideo::OnDeviceReset()
{
    if (!m_deviceLost)
        return;
    // All images are recreated in this pass before the next one uploads into them.
    for (PlatformVideoSlot& slot : m_slots)
    {
        std::lock_guard<KyCriticalSection> lock(slot.m_lock);
        if (slot.Has(PlatformVideoSlot::kInUse) && slot.m_handle != nullptr && slot.m_textures != nullptr)
            slot.m_textures->AfterReset();
    }
    for (PlatformVideoSlot& slot : m_slots)
    {
        std::lock_guard<KyCriticalSection> lock(slot.m_lock);
        if (slot.Has(PlatformVideoSlot::kInUse) && slot.m_handle != nullptr)
        {
            // The frame on screen is uploaded again into the recreated texture.
            Upload(slot);
            // Lets RenderVideo draw the slot again, now that the upload has been tried.
            slot.m_deviceLost = false;
        }
    }
    m_deviceLost = false;
    std::lock_guard<KyCriticalSection> lock(m_requestLock);
    if (m_updateThread != std::thread::id())
        m_requests.push_back(kRequestResume);
}

// Handles at most one request per call, oldest first, so a pause is acknowledged before a later
// resume is taken up.
void PlatformVideo::Update(float dt)
{
    NoteUpdateThread();
    int32_t request = -1;
    {
        // Slot locks are taken below while this one is held, so no code may take them in the
        // reverse order. That is why CreateTextures and BeginWritingToTextures call
        // NoteUpdateThread before locking their slot.
        std::lock_guard<KyCriticalSection> lock(m_requestLock);
        if (!m_requests.empty())
        {
            request = m_requests.front();
            m_requests.pop_front();
        }
        if (request == kRequestPause)
        {
            for (PlatformVideoSlot& slot : m_slots)
            {
                std::lock_guard<KyCriticalSection> slotLock(slot.m_lock);
                // Videos already flagged kPaused are left alone. The flag is not changed here, so
                // the resume branch can use the same test and does not start a video that was
                // paused before the loss.
                if (slot.Has(PlatformVideoSlot::kInUse) && slot.m_handle != nullptr &&
                    !slot.Has(PlatformVideoSlot::kPaused))
                    slot.m_handle->Pause(true);
            }
        }
        else if (request == kRequestResume)
        {
            for (PlatformVideoSlot& slot : m_slots)
            {
                std::lock_guard<KyCriticalSection> slotLock(slot.m_lock);
                if (slot.Has(PlatformVideoSlot::kInUse) && slot.m_handle != nullptr &&
                    !slot.Has(PlatformVideoSlot::kPaused))
                {
                    slot.m_handle->Pause(false);
                    // Opens an update again in place of the one closed for the pause, so that the
                    // next EndWritingToTextures has one to finish.
                    StartUpdate(slot);
                }
            }
        }
    }
    // Runs before the updates are closed below, so its work on the slots is over before the reply
    // goes out.
    PlatformVideoBase::Update(dt);
    if (request != kRequestPause)
        return;
    for (PlatformVideoSlot& slot : m_slots)
    {
        std::lock_guard<KyCriticalSection> slotLock(slot.m_lock);
        if (slot.Has(PlatformVideoSlot::kInUse) && slot.m_handle != nullptr && !slot.Has(PlatformVideoSlot::kPaused) &&
            slot.m_updateOpen)
        {
            // Closed without an upload: the device is going away.
            slot.m_updateOpen = false;
            --m_openUpdates;
        }
    }
    std::lock_guard<KyCriticalSection> lock(m_replyLock);
    // Must come last: once OnDeviceLost sees this reply it starts dropping the device images.
    m_replies.push_back(kReplyAcknowledged);
}
