#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "game/menus/KyPostLevelScreenBase.h"

class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyMenuItemVideo;
class KyMenuManager;

// "ThanksForPlayingMenu": the screen that ends a completed game. It plays
// "video_thanks_for_playing" full screen with the picture
// "ui.thanksforplaying" over it and, when asked to, shows the completion code
// of the first local user wearing hat 49 (copied to the clipboard). From 1 s
// on the players confirm with select; the host's ready timer
// ("ThanksForPlayingMenu", 5 s) decides when everybody leaves: the host
// brings up loading-screen kind 0 and tells the peers (message 134, header
// only), which do the same; once covered the menu closes and calls its
// done event. Game thread only.
class KyThanksForPlayingMenu : public KyPostLevelScreenBase
{
public:
    static constexpr const char* kMenuName = "ThanksForPlayingMenu";
    static constexpr const char* kVideoName = "video_thanks_for_playing";
    static constexpr const char* kPictureClip = "ui.thanksforplaying";
    // The picture's animation file, beside the menus' file.
    static constexpr const char* kAnimFile = "ui_thanks";
    static constexpr const char* kConfirmTextKey = "ksiContinue";
    static constexpr const char* kCopiedText = "This code was copied to your clipboard";
    static constexpr uint8_t kMsgTransition = 134;
    static constexpr uint32_t kCodeHatId = 49;
    static constexpr float kConfirmDelay = 1.0f;
    static constexpr float kReadySeconds = 5.0f;
    static constexpr float kCodeX = 16.0f;
    static constexpr float kCodeY = 672.0f;
    static constexpr float kCopiedY = 688.0f;
    static constexpr uint32_t kCodeColour = 0xC0C0C0FFu;

    KyThanksForPlayingMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus);
    ~KyThanksForPlayingMenu() override;

    // Set by the thanks-for-playing state before each push.
    void SetShowCode(bool show) { m_showCode = show; }

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void OnExit(const char* nextState) override;
    void OnDestroy() override;
    bool AllowsPause() override { return false; }
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool OnAcceptSelection(int32_t user) override;
    // Message 134 from the session: the host leaves the screen.
    bool OnTransitionMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);

    void Finish();
    void Close();

    const char* GetCode() const { return m_code.CStr(); }
    bool IsCodeCopied() const { return m_codeCopied; }
    float GetTimeShown() const { return m_timeShown; }
    KyMenuItemVideo* GetVideoItem() const { return m_video.Get(); }
    KyMenuItemImage* GetPicture() const { return m_picture.Get(); }
    KyMenuItemButtonHelp* GetConfirmPrompt() const { return m_confirmPrompt.Get(); }

private:
    void FindCode();
    void BuildItems();
    void DestroyItems();
    void CheckExit();
    void Teardown();
    static bool LoadingScreenShowing();
    // Once the loading screen covers it, the menu closes.
    void OnScreenCovered() override { Close(); }

    KyMenuManager* m_menus;
    bool m_showCode = false;
    KyStringFixed<64> m_videoName;
    int32_t m_playFlags = 1;
    int32_t m_loadingScreenKind = -1;
    KySmartPointer<KyMenuItemVideo> m_video;
    KySmartPointer<KyMenuItemImage> m_picture;
    KySmartPointer<KyMenuItemButtonHelp> m_confirmPrompt;
    KyBounds2D m_confirmPromptBounds;
    bool m_entered = false;
    bool m_codeCopied = false;
    float m_timeShown = 0.0f;
    KyStringFixed<64> m_code;
    bool m_closing = false;
};
