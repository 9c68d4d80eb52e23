/*
 * Shows the closing screen of a completed game and takes the host and its peers out of it
 * together. OnEnter builds the items and the ready timer, and Teardown undoes that for exit and
 * destruction alike. Accepting or tapping the prompt sets a ready flag in the timer, which
 * CheckExit consults each tick on the host alone. Finish is reached that way on the host and
 * through OnTransitionMessage on a peer; it raises the loading screen, and OnScreenCovered leads
 * on to Close. m_timeShown holds back confirming, and m_closing lets the ending start only once
 * per showing.
 */
#include "game/menus/KyThanksForPlayingMenu.h"

#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/core/PlatformKyEngine.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemVideo.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/menus/KyBetweenMissionScreens_local.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyReadyCountdownItem.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyInventoryItem.h"

namespace
{
constexpr float kThanksViewWidth = 480.0f;
constexpr float kThanksViewHeight = 320.0f;
// Stands in when the engine gives no view size; the picture's position, 640 and 360, is the middle
// of it.
constexpr float kThanksDisplayWidth = 1280.0f;
constexpr float kThanksDisplayHeight = 720.0f;
constexpr float kThanksPictureX = 640.0f;
constexpr float kThanksPictureY = 360.0f;
// Distances of the confirm prompt from the right and lower edges: a 1280 x 720 view puts it at
// 1040, 688.
constexpr float kThanksPromptInset = 240.0f;
constexpr float kThanksPromptBottom = 32.0f;
constexpr uint32_t kThanksOutlineColour = 0x000000FFu;
constexpr float kThanksOutlineWidth = 0.2f;
constexpr float kThanksCodeScale = 0.5f;
constexpr int32_t kThanksCodeAlignment = 1;

// Gives the engine's game view size, or 1280 x 720 when there is no engine or the view width is 0.
// Only the width is tested; the height is taken along with it.
void ThanksDisplaySize(float& width, float& height)
{
    width = kThanksDisplayWidth;
    height = kThanksDisplayHeight;
    if (const KyEngine* engine = KyEngine::GetInstance(); engine != nullptr && engine->GetGameViewWidth() > 0)
    {
        width = float(engine->GetGameViewWidth());
        height = float(engine->GetGameViewHeight());
    }
}
}  // namespace

KyThanksForPlayingMenu::KyThanksForPlayingMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                               KyMenuManager* menus)
    : KyPostLevelScreenBase(users, link, kThanksViewWidth, kThanksViewHeight), m_menus(menus)
{
    using M = KyThanksForPlayingMenu;
    AddSessionHandler<M, &M::OnTransitionMessage>(kMsgTransition, this);
}

KyThanksForPlayingMenu::~KyThanksForPlayingMenu() { Teardown(); }

// --- Entering and leaving ------------------------------------------------------------------

void KyThanksForPlayingMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    // Teardown keeps the last code and FindCode returns early when none is asked for, so without
    // this Render would draw the code of an earlier showing.
    m_code.Clear();
    m_entered = true;
    m_closing = false;
    m_timeShown = 0.0f;
    SetInputMode(kInputEveryUser);
    FindCode();
    // The picture's clip comes from this file, so it is loaded before BuildItems creates the
    // picture.
    LoadAnimFile(kAnimFile);
    BuildItems();
    // Has to follow BuildItems, which creates the video item and sets the play flags.
    if (m_video.Get() != nullptr)
        m_video->RegisterCallback(1.0f, m_playFlags);
    CreateReadyTimer(kMenuName, kReadySeconds);
    // The countdown draws as one of the screen's items.
    ActivateReadyTimer(true);
    SubscribeSessionMessages(true);
    // The screen comes into view from behind the loading screen.
    if (KyGameLoadingScreen* loading = GetFlowLoadingScreen(); loading != nullptr && loading->IsShowing())
        loading->UpdateTransition();
}

void KyThanksForPlayingMenu::OnExit(const char* nextState)
{
    Teardown();
    KyMenuBase::OnExit(nextState);
}

void KyThanksForPlayingMenu::OnDestroy() { Teardown(); }

// Runs from OnExit, OnDestroy and the destructor, so it must bear being repeated; DestroyItems
// skips what is already gone. The items go before the animation file that the picture's clip comes
// from. Clearing m_showCode means that the next showing has a code only if SetShowCode(true) is
// called again before OnEnter.
void KyThanksForPlayingMenu::Teardown()
{
    SubscribeSessionMessages(false);
    StopListeningToLoadingScreen();
    ReleaseReadyTimer();
    DestroyItems();
    ReleaseAnimFile();
    m_entered = false;
    m_codeCopied = false;
    m_showCode = false;
}

// The first local user (in user order) with a loaded profile who wears hat 49.
void KyThanksForPlayingMenu::FindCode()
{
    KyGameUserManagerBase* users = GetUserManager();
    if (!m_showCode || users == nullptr)
        return;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        // Each test guards the next one, and the profile is dereferenced below only after passing
        // them all.
        if (user == nullptr || !user->m_local || user->m_profile == nullptr || !user->m_profile->IsValid())
            continue;
        const KyInventoryItem* hat = KyGameUserProfileUtils::FindEquippedHat(*user->m_profile);
        const KyHatItemData* data = hat != nullptr ? hat->AsHat() : nullptr;
        if (data == nullptr || data->hatId != kCodeHatId)
            continue;
        // The first match ends the search, even if its code comes back empty. With user 0 remote
        // and users 1 and 2 both local and wearing the hat, user 1 is taken and user 2 is never
        // looked at.
        m_codeCopied = false;
        m_code = KyGameMenuUtils::GetCompletionCode(user);
        // Copying needs the platform engine. With another engine, or when the copy fails,
        // m_codeCopied stays false and Render leaves out the clipboard line.
        if (!m_code.IsEmpty())
            if (auto* platform = dynamic_cast<PlatformKyEngine*>(KyEngine::GetInstance()))
                m_codeCopied = platform->CopyTextToClipboard(m_code.CStr());
        return;
    }
}

void KyThanksForPlayingMenu::BuildItems()
{
    DestroyItems();
    m_videoName = kVideoName;
    m_playFlags = 1;
    // No longer -1, which makes Finish bring up the loading screen instead of closing at once.
    m_loadingScreenKind = 0;
    float width = 0.0f;
    float height = 0.0f;
    ThanksDisplaySize(width, height);
    m_video = new KyMenuItemVideo(width, height, m_videoName.CStr(), nullptr);
    m_video->SetPosition(0.0f, 0.0f);
    // Puts the full-screen video behind the picture and the prompt.
    m_video->SetDepth(-1);
    AddItem(m_video.Get());
    m_picture = new KyMenuItemImage(kPictureClip);
    m_picture->SetPosition(kThanksPictureX, kThanksPictureY);
    AddItem(m_picture.Get());
    m_confirmPrompt = new KyMenuItemButtonHelp(KyInputActionNames::kMenuSelect, 0, nullptr, nullptr);
    m_confirmPrompt->SetTextKey(kConfirmTextKey);
    m_confirmPrompt->SetPosition(width - kThanksPromptInset, height - kThanksPromptBottom);
    if (KyMenuItemLabel* label = m_confirmPrompt->GetLabel())
        label->SetRenderOverride(255, 0.1f);
    // Stays hidden until Tick sees kConfirmDelay reached. The bounds are measured once, after the
    // text and position are set, and serve the tap test from then on; code that moves or relabels
    // the prompt later must measure them again.
    m_confirmPrompt->SetVisible(false);
    m_confirmPromptBounds = KyBounds2D();
    m_confirmPrompt->GetBounds(m_confirmPromptBounds);
    AddItem(m_confirmPrompt.Get());
}

// Takes each item out of the menu before destroying it, then clears the pointer. The null checks
// allow calls with nothing built, as on the first BuildItems.
void KyThanksForPlayingMenu::DestroyItems()
{
    if (m_video.Get() != nullptr)
    {
        RemoveItem(m_video.Get());
        m_video->Stop();
        m_video->Destroy();
        m_video = nullptr;
    }
    if (m_picture.Get() != nullptr)
    {
        RemoveItem(m_picture.Get());
        m_picture->Destroy();
        m_picture = nullptr;
    }
    if (m_confirmPrompt.Get() != nullptr)
    {
        RemoveItem(m_confirmPrompt.Get());
        m_confirmPrompt->Destroy();
        m_confirmPrompt = nullptr;
    }
}

// --- Frame ---------------------------------------------------------------------------------

void KyThanksForPlayingMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    // Comes before the timer and the shown time move on, so a countdown that completes during this
    // tick is acted on in the next one.
    CheckExit();
    if (m_readyTimer != nullptr)
        m_readyTimer->Tick(dt);
    // Time counts only between OnEnter and Teardown; the prompt and both input handlers depend on
    // it.
    if (m_entered)
        m_timeShown += dt;
    if (m_confirmPrompt.Get() != nullptr)
        m_confirmPrompt->SetVisible(m_timeShown >= kConfirmDelay);
}

// The host leaves once its countdown is complete and tells the peers.
void KyThanksForPlayingMenu::CheckExit()
{
    static constexpr const char* kFunction = "KyThanksForPlayingMenu::CheckExit";
    const KyGameUserManagerBase* users = GetUserManager();
    // Finish sets m_closing, so this test also limits the transition message to one per showing.
    // While the loading screen is up the host does not leave, even if the countdown is over.
    if (users == nullptr || !users->IsHost() || m_closing || LoadingScreenShowing() || m_readyTimer == nullptr ||
        !KyReadyCountdownItem::ReadyToLeave(users, *m_readyTimer, m_timeShown >= kConfirmDelay))
        return;
    // The host's own ending does not depend on the message: it starts even when nothing can be
    // sent.
    Finish();
    if (KyGameSessionUtils::CanSendMessage(false, kSendTargetAllIfHost, -1))
        SendFromHost(kMsgTransition, KyGameSessionMessageDefs::kHeaderSize, nullptr, 0, kFunction,
                     "Failed to inform remote users to transition.");
}

void KyThanksForPlayingMenu::Render(KyRenderer* renderer, KyRenderContext* context)
{
    KyPostLevelScreenBase::Render(renderer, context);
    if (m_code.IsEmpty() || context == nullptr)
        return;
    KyTextEffect outline;
    outline.m_outlineColor = kThanksOutlineColour;
    outline.m_outlineWidth = kThanksOutlineWidth;
    // The pop below happens only if this push succeeded, which keeps the context's text effects
    // balanced.
    const bool pushed = context->PushTextEffect(outline);
    KyMenuUtils::DrawText(renderer, context, kCodeX, kCodeY, kThanksCodeScale, kThanksCodeScale, 0, kCodeColour,
                          m_code.CStr(), kThanksCodeAlignment);
    if (m_codeCopied)
        KyMenuUtils::DrawText(renderer, context, kCodeX, kCopiedY, kThanksCodeScale, kThanksCodeScale, 0,
                              kCodeColour, kCopiedText, kThanksCodeAlignment);
    if (pushed)
        context->PopTextEffect();
}

// --- Input and peers -----------------------------------------------------------------------

bool KyThanksForPlayingMenu::OnAcceptSelection(int32_t user)
{
    // A press that comes too early, or from a user outside 0 to kSlotCount - 1, still returns true
    // but changes nothing.
    if (m_timeShown < kConfirmDelay || m_readyTimer == nullptr || user < 0 ||
        user >= KyGameMenuReadyTimer::kSlotCount)
        return true;
    // From the first confirmation on, the timer may finish once all are ready. The user index
    // serves as the slot index.
    m_readyTimer->SetFinishWhenAllReady(true);
    m_readyTimer->SetReadyFlag(user, 1);
    return true;
}

bool KyThanksForPlayingMenu::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    if (m_timeShown < kConfirmDelay || LoadingScreenShowing())
        return true;
    const Math::KyVector2 point = KyMenuUtils::EventToMenuPoint(event);
    const KyBounds2D& box = m_confirmPromptBounds;
    // Points on the edges count as inside. An invalid box, as Close leaves it, matches no tap.
    if (box.m_valid && point.x >= box.m_left && point.x <= box.m_right && point.y >= box.m_top &&
        point.y <= box.m_bottom)
        OnAcceptSelection(user);
    return true;
}

bool KyThanksForPlayingMenu::OnTransitionMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    const KyGameUserManagerBase* users = GetUserManager();
    // The host follows its own countdown in CheckExit and ignores this message. A peer returns
    // true whoever sent it, but only the host's message makes it finish.
    if (users == nullptr || users->IsHost())
        return false;
    // Only the session's host decides when the screen is left.
    if (message != nullptr && KyIsSessionHostPlayer(from))
        Finish();
    return true;
}

// --- Ending --------------------------------------------------------------------------------

void KyThanksForPlayingMenu::Finish()
{
    if (m_closing)
        return;
    // Set before anything else so that a second call during the ending returns above; OnEnter
    // clears it for the next showing.
    m_closing = true;
    // Before the screen is built there is nothing to cover.
    if (m_loadingScreenKind == -1)
        Close();
    else
        CoverScreen();
}

void KyThanksForPlayingMenu::Close()
{
    if (m_menus != nullptr)
        m_menus->RemoveMenu(kMenuName);
    m_confirmPromptBounds = KyBounds2D();
    Confirm();
}

bool KyThanksForPlayingMenu::LoadingScreenShowing()
{
    // Without a loading screen this is false, so neither leaving nor tapping is held up.
    const KyGameLoadingScreen* loading = GetFlowLoadingScreen();
    return loading != nullptr && loading->IsShowing();
}
