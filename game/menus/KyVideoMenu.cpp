#include "game/menus/KyVideoMenu.h"

#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/media/KyAudioControl.h"
#include "engine/media/KyVideoManager.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "engine/ui/KyMenuItemVideo.h"
#include "engine/ui/KyMenuManager.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameRichPresenceUtils.h"

namespace
{
constexpr float kVideoMenuWidth = 480.0f;
constexpr float kVideoMenuHeight = 320.0f;
constexpr int32_t kVideoStateNone = -1;
constexpr int32_t kVideoStateEnded = 2;
}  // namespace

KyVideoMenu::KyVideoMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus)
    : KyMenuBase(users, link, kVideoMenuWidth, kVideoMenuHeight), m_menus(menus)
{
}

KyVideoMenu::~KyVideoMenu() { DestroyVideo(); }

void KyVideoMenu::SetRequest(const KyVideoMenuRequest& request)
{
    m_request = request;
    m_closing = false;
    DestroyVideo();
    // The video fills the screen: the item is drawn under the screen camera
    // at the back buffer's size.
    float width = kVideoMenuWidth;
    float height = kVideoMenuHeight;
    if (KyEngine* engine = KyEngine::GetInstance())
        if (KyRenderer* renderer = engine->GetRenderer(); renderer != nullptr && renderer->GetBackBufferWidth() > 0)
        {
            width = float(renderer->GetBackBufferWidth());
            height = float(renderer->GetBackBufferHeight());
        }
    m_video = new KyMenuItemVideo(width, height, m_request.m_videoName.CStr(), nullptr);
    m_video->GetVideoEventListeners().Add(&KyVideoMenu::OnVideoEvent, this);
    AddItem(m_video.Get());
}

void KyVideoMenu::OnVideoEvent(void* self)
{
    const KyVideoMenuRequest& request = static_cast<KyVideoMenu*>(self)->m_request;
    if (request.m_onFinished != nullptr)
        request.m_onFinished(request.m_onFinishedContext);
}

void KyVideoMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    m_closing = false;
    if (m_request.m_stopAudio)
        KyAudioControl::StopAllSoundsAndMusic(0.5f);
    if (m_video.Get() != nullptr)
        m_video->RegisterCallback(1.0f, m_request.m_playFlags);
    m_richPresenceSet = m_request.m_richPresence;
    if (m_richPresenceSet)
        KyGameRichPresenceUtils::SetVideo(true);
}

void KyVideoMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    if (m_closing || LoadingScreenShowing())
        return;
    // A video that could not start (or no video at all) ends the showing at once.
    const int32_t state = m_video.Get() != nullptr ? m_video->GetPlaybackState() : kVideoStateNone;
    if (state == kVideoStateNone || state == kVideoStateEnded)
        Finish();
}

void KyVideoMenu::Render(KyRenderer* renderer, KyRenderContext* context)
{
    // The screen camera, whatever the menus' camera is.
    if (context != nullptr)
        context->PushCamera();
    KyMenuBase::Render(renderer, context);
    if (context != nullptr)
        context->PopCamera();
}

void KyVideoMenu::VoteSkip()
{
    if (!m_closing)
        Finish();
}

void KyVideoMenu::Stop()
{
    if (m_video.Get() != nullptr)
        m_video->Stop();
    Finish();
}

void KyVideoMenu::Finish()
{
    if (m_closing)
        return;
    m_closing = true;
    Close();
}

void KyVideoMenu::Close()
{
    m_request = KyVideoMenuRequest();
    if (m_menus != nullptr)
        m_menus->RemoveMenu(kName);
}

void KyVideoMenu::OnExit(const char* nextState)
{
    if (m_richPresenceSet)
        KyGameRichPresenceUtils::SetVideo(false);
    m_richPresenceSet = false;
    DestroyVideo();
    KyMenuBase::OnExit(nextState);
}

void KyVideoMenu::OnSuspend(const char* coveringState)
{
    KyMenuBase::OnSuspend(coveringState);
    KyVideoManager* videos = KyVideoManager::PeekInstance();
    if (videos != nullptr && m_video.Get() != nullptr && m_video->GetPlaybackId() != -1)
        videos->PauseVideo(m_video->GetPlaybackId(), true);
}

void KyVideoMenu::OnResume(const char* uncoveredFrom)
{
    KyMenuBase::OnResume(uncoveredFrom);
    KyVideoManager* videos = KyVideoManager::PeekInstance();
    if (videos != nullptr && m_video.Get() != nullptr && m_video->GetPlaybackId() != -1)
        videos->PauseVideo(m_video->GetPlaybackId(), false);
}

bool KyVideoMenu::OnHoldSelectComplete(int32_t)
{
    if (m_request.m_skippable && !LoadingScreenShowing())
        VoteSkip();
    return true;
}

bool KyVideoMenu::OnHoldLeftMouseButtonComplete(int32_t user) { return OnHoldSelectComplete(user); }

bool KyVideoMenu::LoadingScreenShowing() const
{
    const KyGameLoadingScreen* loading = m_loadingScreen;
    if (loading == nullptr)
        if (const IKyGameFlow* game = IKyGameFlow::Peek())
            loading = game->GetLoadingScreen();
    return loading != nullptr && loading->IsShowing();
}

void KyVideoMenu::DestroyVideo()
{
    if (m_video.Get() == nullptr)
        return;
    m_video->GetVideoEventListeners().Remove(&KyVideoMenu::OnVideoEvent, this);
    RemoveItem(m_video.Get());
    m_video->Destroy();
    m_video = nullptr;
}
