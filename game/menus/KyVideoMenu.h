#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuHoldProgress.h"
#include "game/level/IKyVideoMenu.h"

class IKyNetPlayer;
class KyCreditsMenuItem;
class KyGameLoadingScreen;
class KyMenuItemButtonHelp;
class KyMenuItemVideo;
class KyMenuManager;

// "VideoMenu": plays one video full screen for the level's intro, outro and
// in-level videos and the story's video actions, optionally with the credits
// scrolling over it from a given time. A caller hands the request to the menu
// and pushes it. Skipping is a vote: a press shows the "skip" prompt for 4 s,
// a completed hold (1 s) votes for every local user, and the video ends once
// every player of the session has voted (ready message 119 under the menu's
// name). The host tells the peers every 2 s that its video runs (message 135,
// header only); a client whose users voted leaves on its own after more than
// 4 s when no such message came. When the video ends (and the credits have
// scrolled out), the menu closes, behind a loading screen when the request
// names one. Game thread only.
class KyVideoMenu : public KyMenuBase, public IKyVideoMenu
{
public:
    static constexpr uint8_t kMsgHostPlaying = 135;
    static constexpr float kHeartbeatInterval = 2.0f;
    static constexpr float kSkipPromptSeconds = 4.0f;
    // A client that voted waits this long for the host's video before it leaves alone.
    static constexpr float kClientGiveUpSeconds = 4.0f;
    static constexpr float kCreditsScrollSpeed = 2.0f;
    static constexpr const char* kSkipTextKey = "ksiExitVideoPrompt";

    KyVideoMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus);
    ~KyVideoMenu() override;

    void SetRequest(const KyVideoMenuRequest& request) override;
    const KyVideoMenuRequest& GetRequest() const { return m_request; }
    // The skip vote of every local user.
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
    void OnDestroy() override;
    bool OnGestureLongPress(int32_t user, const KyInputEvent& event) override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnHoldSelectComplete(int32_t user) override;
    bool OnHoldLeftMouseButtonComplete(int32_t user) override;
    // Ready message 119 of a peer, header included.
    bool OnMenuMessage(int32_t user, const uint8_t* message, uint32_t size) override;
    // Message 135 from the session: the host's video runs.
    bool OnHostPlayingMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);

    KyMenuItemVideo* GetVideoItem() const { return m_video.Get(); }
    KyMenuItemButtonHelp* GetSkipPrompt() const { return m_skipPrompt.Get(); }
    KyCreditsMenuItem* GetCredits() const { return m_credits.Get(); }
    bool IsSkipPromptShown() const;
    float GetSkipPromptTime() const { return m_skipPromptTime; }
    bool HasHostPlaying() const { return m_hostPlaying; }
    const KyMenuHoldProgress& GetHoldMeter() const { return m_holdMeter; }
    // The skip vote of a game user slot this showing (0 none, 1 skip).
    int32_t GetVote(int32_t slot) const;
    // The loading screen whose showing holds the end of the video back (the
    // game manager's when none is set).
    void SetLoadingScreen(KyGameLoadingScreen* loadingScreen) { m_loadingScreen = loadingScreen; }

private:
    void DestroyVideo();
    void CreateSkipPrompt(float width, float height);
    void ShowSkipPrompt();
    void Teardown();
    void RegisterHostPlaying(bool on);
    void SendHeartbeat(float dt);
    bool IsHost() const;
    bool IsNetworkSessionActive() const;
    KyGameLoadingScreen* GetLoadingScreen() const;
    bool LoadingScreenShowing() const;
    static void OnVideoEvent(void* self);
    static void OnLoadingScreenCallback(void* self, int32_t phase);

    KyMenuManager* m_menus;
    KyGameLoadingScreen* m_loadingScreen = nullptr;
    KyVideoMenuRequest m_request;
    bool m_handlerRegistered = false;
    bool m_hostPlaying = false;
    KySmartPointer<KyMenuItemVideo> m_video;
    KySmartPointer<KyMenuItemButtonHelp> m_skipPrompt;
    KySmartPointer<KyCreditsMenuItem> m_credits;
    float m_skipPromptTime = 0.0f;
    float m_heartbeatTime = 0.0f;
    float m_timeShown = 0.0f;
    KyMenuHoldProgress m_holdMeter;
    // The ready state of the votes with the session services it sends through.
    struct Votes;
    std::unique_ptr<Votes> m_votes;
    bool m_closing = false;
    bool m_richPresenceSet = false;
    bool m_listeningToLoadingScreen = false;
};
