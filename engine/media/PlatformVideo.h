#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <thread>

#include "engine/media/PlatformVideoBase.h"

class KyRenderer;

// The video back end with its texture side: one texture per open video on
// the graphics device, filled with the decoded picture when a texture update
// is finished; drawing a slot's current frame as a textured quad of the
// render context followed by its subtitles; and keeping videos alive across a
// lost device through a request and reply handshake between the thread that
// hears of the device and the thread that updates the videos.
class PlatformVideo : public PlatformVideoBase
{
public:
    // Requests to the update thread and its reply.
    static constexpr int32_t kRequestPause = 0;
    static constexpr int32_t kRequestResume = 1;
    static constexpr int32_t kReplyAcknowledged = 2;

    PlatformVideo();
    ~PlatformVideo() override;

    // Subscribes to the renderer's device-lost and device-restored lists (null: none).
    void AttachToRenderer(KyRenderer* renderer);

    void RenderVideo(KyRenderer* renderer, KyRenderContext* context, int32_t slot, const Math::KyVector2& position,
                     const Math::KyVector2& size) override;
    bool CreateShaders() override;
    void FreeShaders() override;
    bool BeginWritingToTextures(int32_t slot) override;
    bool EndWritingToTextures(int32_t slot) override;
    bool CreateTextures(int32_t slot, PlatformVideoDecoder* handle) override;
    void CloseTextures(int32_t slot) override;
    void Update(float dt) override;

    void OnDeviceLost();
    void OnDeviceReset();
    bool IsDeviceLost() const { return m_deviceLost; }
    int32_t GetOpenUpdateCount() const { return m_openUpdates; }
    // The slot's texture (a PlatformTexture), null when it has none.
    class PlatformTexture* GetSlotTexture(int32_t slot) const;
    // Pictures handed to the device since construction.
    uint64_t GetUploadCount() const { return m_uploads; }

private:
    static void DeviceLostCallback(void* self) { static_cast<PlatformVideo*>(self)->OnDeviceLost(); }
    static void DeviceResetCallback(void* self) { static_cast<PlatformVideo*>(self)->OnDeviceReset(); }
    void NoteUpdateThread();
    void FinishUpdate(PlatformVideoSlot& slot);
    void StartUpdate(PlatformVideoSlot& slot);
    bool Upload(PlatformVideoSlot& slot);

    std::thread::id m_creatingThread;
    std::thread::id m_updateThread;
    std::atomic<bool> m_deviceLost{false};
    std::atomic<int32_t> m_openUpdates{0};
    KyCriticalSection m_requestLock;
    std::deque<int32_t> m_requests;
    KyCriticalSection m_replyLock;
    std::deque<int32_t> m_replies;
    KyRenderer* m_renderer = nullptr;
    bool m_shaders = false;
    uint64_t m_uploads = 0;
};
