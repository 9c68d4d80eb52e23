/*
 * Guards one video back end with a null check on each forwarded call: without it the answers are
 * false, -1 or 0, commands do nothing, and only adding metadata and focus changes log an error.
 * Initialize has to come first, because calls made earlier are dropped and not replayed; volume,
 * subtitle manager and renderer must be handed over after it. Focus handling is the one piece of
 * state kept here besides the pointer.
 */
#include "engine/media/KyVideoManager.h"

#include "engine/core/KyLog.h"
#include "engine/media/PlatformVideo.h"

KyVideoManager::KyVideoManager() = default;

KyVideoManager::~KyVideoManager() { delete m_video; }

bool KyVideoManager::Initialize(void* audioOutput)
{
    if (m_video != nullptr)
        return true;
    // Installed before its own Initialize runs, so after a failure later calls still reach the
    // back end and the destructor still frees it.
    m_video = new PlatformVideo();
    return m_video->Initialize(audioOutput);
}

void KyVideoManager::AttachToRenderer(KyRenderer* renderer)
{
    if (m_video != nullptr)
        m_video->AttachToRenderer(renderer);
}

bool KyVideoManager::AddVideoMetadata(const char* id, const char* fileName, bool hasSubtitles)
{
    if (m_video == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyVideoManager::AddVideoMetadata",
              "No Platform Video Class. Cannot add video metadata.");
        return false;
    }
    return m_video->AddVideoMetadata(id, fileName, hasSubtitles);
}

bool KyVideoManager::HasVideo(const char* id) const { return m_video != nullptr && m_video->HasVideo(id); }

int32_t KyVideoManager::PlayVideo(const char* id, const char* folder, float volume, int32_t endMode)
{
    return m_video != nullptr ? m_video->PlayVideo(id, folder, volume, endMode) : -1;
}

void KyVideoManager::PauseVideo(int32_t slot, bool pause)
{
    if (m_video != nullptr)
        m_video->PauseVideo(slot, pause);
}

void KyVideoManager::StopVideo(int32_t slot)
{
    if (m_video != nullptr)
        m_video->StopVideo(slot);
}

int32_t KyVideoManager::GetVideoState(int32_t slot) const { return m_video != nullptr ? m_video->GetVideoState(slot) : -1; }

uint32_t KyVideoManager::GetVideoTimeMs(int32_t slot) const
{
    return m_video != nullptr ? m_video->GetVideoTimeMs(slot) : 0;
}

void KyVideoManager::RenderVideo(KyRenderer* renderer, KyRenderContext* context, int32_t slot,
                                 const Math::KyVector2& position, const Math::KyVector2& size)
{
    if (m_video != nullptr)
        m_video->RenderVideo(renderer, context, slot, position, size);
}

void KyVideoManager::SetVolume(float factor)
{
    if (m_video != nullptr)
        m_video->SetVolume(factor);
}

void KyVideoManager::SetSubtitleManager(KySubtitleManager* manager)
{
    if (m_video != nullptr)
        m_video->SetSubtitleManager(manager);
}

void KyVideoManager::Update(float dt)
{
    if (m_video != nullptr)
        m_video->Update(dt);
}

void KyVideoManager::PauseWindowFocus(bool focusLost)
{
    if (m_video == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyVideoManager::PauseWindowFocus", "System not initialized");
        return;
    }
    // Silence needs both a lost focus and the option. With the option on, losing focus sends 0.0,
    // a repeated loss stops at the comparison below, and regaining focus sends 1.0. A changed
    // option takes effect at the next call.
    const float factor = focusLost && m_pauseOnFocusLoss ? 0.0f : 1.0f;
    if (factor == m_focusFactor)
        return;
    m_focusFactor = factor;
    m_video->SetFocusVolume(factor);
}
