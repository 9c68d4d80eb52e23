#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuListenerList.h"
#include "engine/ui/KyMenuItem.h"

// Plays a named video inside a menu: the video manager plays it in one of its
// slots, the item draws the current frame at its place and size and tells its
// listeners about the video events of its own playback. Without a video
// manager every operation does nothing and answers its "none" value.
class KyMenuItemVideo : public KyMenuItem
{
public:
    KyMenuItemVideo(float width, float height, const char* videoName, const char* subtitleName);
    ~KyMenuItemVideo() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // Starts playback with the two parameters (volume and end mode) passed on
    // unchanged: 0 when already playing or without a manager, -1 when the
    // play failed, else the playback id.
    int32_t RegisterCallback(float volume, int32_t endMode);
    void Stop();
    void SetLooping(bool looping) { m_looping = looping; }
    bool IsLooping() const { return m_looping; }
    // The manager's state of the playback (0 playing); -1 without one.
    int32_t GetPlaybackState() const;
    // Seconds; 0 without a playback.
    float GetPosition() const;
    int32_t GetPlaybackId() const { return m_playback; }
    float GetVideoWidth() const { return m_videoWidth; }
    float GetVideoHeight() const { return m_videoHeight; }
    const char* GetVideoName() const { return m_videoName.CStr(); }
    const char* GetSubtitleName() const { return m_subtitleName.CStr(); }
    KyMenuListenerList<>& GetVideoEventListeners() { return m_listeners; }
    // The video back end's event for a playback: listeners hear their own.
    void OnVideoEvent(int32_t playback);

    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void Destroy() override;

private:
    static void VideoEventThunk(void* self, int32_t playback);
    void RemoveListener();

    KyMenuListenerList<> m_listeners;
    int32_t m_playback = -1;
    float m_videoWidth;
    float m_videoHeight;
    KyStringFixed<64> m_videoName;
    KyStringFixed<64> m_subtitleName;
    bool m_looping = false;
    bool m_listening = false;
};
