/*
 * Runs one playback at a time through the shared video manager and passes that playback's events
 * to the item's listeners. RegisterCallback starts it and hooks the event listener, Render draws
 * it each frame, and Stop ends both. An m_playback of -1 means no playback, and each method checks
 * it or the manager before use, so calls in any state are harmless.
 */
#include "engine/ui/KyMenuItemVideo.h"

#include "engine/core/KyLog.h"
#include "engine/media/KyVideoManager.h"
#include "engine/media/PlatformVideo.h"

KY_DEFINE_TYPE_RECORD(KyMenuItemVideo, KyMenuItem::GetStaticType())

KyMenuItemVideo::KyMenuItemVideo(float width, float height, const char* videoName, const char* subtitleName)
    : m_videoWidth(width), m_videoHeight(height), m_videoName(videoName != nullptr ? videoName : ""),
      m_subtitleName(subtitleName != nullptr ? subtitleName : "")
{
    SetWidth(width);
    SetHeight(height);
}

// The back end holds a raw pointer to this item, so the hook must go before the memory does.
// Ending the playback itself is left to Stop or Destroy.
KyMenuItemVideo::~KyMenuItemVideo() { RemoveListener(); }

void KyMenuItemVideo::VideoEventThunk(void* self, int32_t playback)
{
    static_cast<KyMenuItemVideo*>(self)->OnVideoEvent(playback);
}

int32_t KyMenuItemVideo::RegisterCallback(float volume, int32_t endMode)
{
    KyVideoManager* videos = KyVideoManager::PeekInstance();
    if (m_playback != -1 || videos == nullptr)
        return 0;
    // The video list names each video's subtitles; the item keeps the name for its owner.
    m_playback = videos->PlayVideo(m_videoName.CStr(), nullptr, volume, endMode);
    // The id stays -1 after a failed play, so a later call may try again.
    if (m_playback == -1)
        return -1;
    if (PlatformVideo* video = videos->GetPlatformVideo())
    {
        video->AddFirstFrameListener(this, &VideoEventThunk);
        m_listening = true;
    }
    else
    {
        // The playback goes on without events, and its id is still returned.
        KyLog(kLogError, g_logChannelDefault, "KyMenuItemVideo::RegisterCallback", "Failed to register video callback");
    }
    return m_playback;
}

void KyMenuItemVideo::RemoveListener()
{
    if (!m_listening)
        return;
    m_listening = false;
    if (KyVideoManager* videos = KyVideoManager::PeekInstance())
        if (PlatformVideo* video = videos->GetPlatformVideo())
            video->RemoveFirstFrameListener(this, &VideoEventThunk);
}

void KyMenuItemVideo::Stop()
{
    KyVideoManager* videos = KyVideoManager::PeekInstance();
    if (videos != nullptr && m_playback != -1)
        videos->StopVideo(m_playback);
    // The id is forgotten even when the manager is already gone, so the item can start again
    // later.
    m_playback = -1;
    RemoveListener();
}

int32_t KyMenuItemVideo::GetPlaybackState() const
{
    KyVideoManager* videos = KyVideoManager::PeekInstance();
    return videos != nullptr && m_playback != -1 ? videos->GetVideoState(m_playback) : -1;
}

float KyMenuItemVideo::GetPosition() const
{
    KyVideoManager* videos = KyVideoManager::PeekInstance();
    if (videos == nullptr || m_playback == -1)
        return 0.0f;
    const uint32_t ms = videos->GetVideoTimeMs(m_playback);
    // kNoTime is a marker and would otherwise turn into a bogus number of seconds.
    return ms == PlatformVideoBase::kNoTime ? 0.0f : float(ms) / 1000.0f;
}

void KyMenuItemVideo::OnVideoEvent(int32_t playback)
{
    if (playback == m_playback && m_playback != -1)
        m_listeners.Invoke();
}

void KyMenuItemVideo::Render(KyRenderer* renderer, KyRenderContext* context)
{
    KyVideoManager* videos = KyVideoManager::PeekInstance();
    if (videos == nullptr || m_playback == -1)
        return;
    const Math::KyVector3& position = GetWorldPosition();
    videos->RenderVideo(renderer, context, m_playback, {position.x, position.y}, {m_videoWidth, m_videoHeight});
}

void KyMenuItemVideo::Destroy()
{
    Stop();
    KyMenuItem::Destroy();
}
