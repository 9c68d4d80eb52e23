#pragma once

#include <cstdint>

#include "engine/core/KySingleton.h"
#include "engine/core/KyVector2.h"

class KyRenderContext;
class KyRenderer;
class KySubtitleManager;
class PlatformVideo;

// The program's single entry to video: owns the video back end and forwards
// every operation to it; without a back end each operation answers its
// "none" value. The video list file hands its entries here at start-up.
class KyVideoManager : public KySingleton<KyVideoManager>
{
public:
    KyVideoManager();
    ~KyVideoManager();
    KyVideoManager(const KyVideoManager&) = delete;
    KyVideoManager& operator=(const KyVideoManager&) = delete;

    // audioOutput: the audio system's output handle (the mixer). A back end
    // whose initialisation failed stays installed; a second call answers true.
    bool Initialize(void* audioOutput);
    // The engine's name for Initialize.
    void OpenPlatformVideo(void* audioOutput) { Initialize(audioOutput); }
    bool IsOpened() const { return m_video != nullptr; }
    PlatformVideo* GetPlatformVideo() const { return m_video; }
    // Subscribes the back end to the renderer's device notifications.
    void AttachToRenderer(KyRenderer* renderer);

    bool AddVideoMetadata(const char* id, const char* fileName, bool hasSubtitles);
    bool HasVideo(const char* id) const;
    int32_t PlayVideo(const char* id, const char* folder, float volume, int32_t endMode);
    void PauseVideo(int32_t slot, bool pause);
    void StopVideo(int32_t slot);
    int32_t GetVideoState(int32_t slot) const;
    uint32_t GetVideoTimeMs(int32_t slot) const;
    void RenderVideo(KyRenderer* renderer, KyRenderContext* context, int32_t slot, const Math::KyVector2& position,
                     const Math::KyVector2& size);
    void SetVolume(float factor);
    void SetSubtitleManager(KySubtitleManager* manager);
    void Update(float dt);
    void SetPauseOnFocusLoss(bool on) { m_pauseOnFocusLoss = on; }
    void PauseWindowFocus(bool focusLost);
    float GetFocusFactor() const { return m_focusFactor; }

private:
    PlatformVideo* m_video = nullptr;
    float m_focusFactor = 1.0f;
    bool m_pauseOnFocusLoss = false;
};
