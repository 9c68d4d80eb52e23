#pragma once

#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuBase.h"
#include "game/level/IKyVideoMenu.h"

class KyAudioManager;
class KyGameLoadingScreen;
class KyMenuItemVideo;
class KyMenuManager;

// "VideoMenu": plays one video full screen for the level's intro, outro and
// in-level videos and the story's video actions. A caller hands the request
// to the menu and pushes it; the menu closes itself when the video has
// played, could not start, or every local user held select to skip it.
class KyVideoMenu : public KyMenuBase, public IKyVideoMenu
{
public:
    KyVideoMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus);
    ~KyVideoMenu() override;

    void SetRequest(const KyVideoMenuRequest& request) override;
    const KyVideoMenuRequest& GetRequest() const { return m_request; }
    // The skip vote of every local user: ends the showing.
    void VoteSkip();
    // Stops the video and ends the showing.
    void Stop();
    void Finish();
    // Removes the menu and restores the default request.
    void Close();

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void OnExit(const char* nextState) override;
    void OnSuspend(const char* coveringState) override;
    void OnResume(const char* uncoveredFrom) override;
    bool OnHoldSelectComplete(int32_t user) override;
    bool OnHoldLeftMouseButtonComplete(int32_t user) override;

    KyMenuItemVideo* GetVideoItem() const { return m_video.Get(); }
    // The loading screen whose showing holds the end of the video back (the
    // game manager's when none is set).
    void SetLoadingScreen(KyGameLoadingScreen* loadingScreen) { m_loadingScreen = loadingScreen; }

private:
    void DestroyVideo();
    bool LoadingScreenShowing() const;
    static void OnVideoEvent(void* self);

    KyMenuManager* m_menus;
    KyGameLoadingScreen* m_loadingScreen = nullptr;
    KyVideoMenuRequest m_request;
    KySmartPointer<KyMenuItemVideo> m_video;
    bool m_closing = false;
    bool m_richPresenceSet = false;
};
