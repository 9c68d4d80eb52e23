#include "game/menus/KyThanksForPlayingMenu.h"

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyGamePathUtils.h"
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
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyReadyTimerServices.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyInventoryItem.h"
#include "game/story/KyPlayerSetupTimerMenuItem.h"

namespace
{
constexpr float kThanksViewWidth = 480.0f;
constexpr float kThanksViewHeight = 320.0f;
constexpr float kThanksDisplayWidth = 1280.0f;
constexpr float kThanksDisplayHeight = 720.0f;
constexpr float kThanksPictureX = 640.0f;
constexpr float kThanksPictureY = 360.0f;
constexpr float kThanksPromptInset = 240.0f;
constexpr float kThanksPromptBottom = 32.0f;
constexpr uint8_t kThanksSendFlags = kSendFlagReliable | kSendFlagOncePerMachine;
constexpr uint32_t kThanksOutlineColour = 0x000000FFu;
constexpr float kThanksOutlineWidth = 0.2f;
constexpr float kThanksCodeScale = 0.5f;
constexpr int32_t kThanksCodeAlignment = 1;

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
    : KyMenuBase(users, link, kThanksViewWidth, kThanksViewHeight), m_menus(menus)
{
}

KyThanksForPlayingMenu::~KyThanksForPlayingMenu() { Teardown(); }

// --- Entering and leaving ------------------------------------------------------------------

void KyThanksForPlayingMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    m_code.Clear();
    m_entered = true;
    m_closing = false;
    m_timeShown = 0.0f;
    SetInputMode(kInputEveryUser);
    FindCode();
    if (KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance(); clips != nullptr && !m_animLoaded)
    {
        clips->LoadAnimFile(KyGamePathUtils::GetAnimPath("ui").CStr(), kAnimFile);
        m_animLoaded = true;
    }
    BuildItems();
    if (m_video.Get() != nullptr)
        m_video->RegisterCallback(1.0f, m_playFlags);
    IKyGameFlow* flow = IKyGameFlow::Peek();
    m_readyServices = std::make_unique<KyReadyTimerServices>(flow != nullptr ? flow->GetSessionManager() : nullptr,
                                                             &KyReadyCountdownItem::Create);
    m_readyTimer = std::make_unique<KyGameMenuReadyTimer>(m_readyServices.get(), GetUserManager(), kMenuName, 0,
                                                          kReadySeconds);
    m_readyTimer->Activate();
    // The countdown draws as one of the screen's items.
    if (KyPlayerSetupTimerMenuItem* countdown = KyReadyCountdownItem::ItemOf(m_readyTimer.get()))
        AddItem(countdown);
    SubscribeSessionMessages(true);
    // The screen comes into view from behind the loading screen.
    if (KyGameLoadingScreen* loading = GetLoadingScreen(); loading != nullptr && loading->IsShowing())
        loading->UpdateTransition();
}

void KyThanksForPlayingMenu::OnExit(const char* nextState)
{
    Teardown();
    KyMenuBase::OnExit(nextState);
}

void KyThanksForPlayingMenu::OnDestroy() { Teardown(); }

void KyThanksForPlayingMenu::Teardown()
{
    SubscribeSessionMessages(false);
    if (m_listeningToLoadingScreen)
    {
        if (KyGameLoadingScreen* loading = GetLoadingScreen())
            loading->GetCallbacks().Remove(&KyThanksForPlayingMenu::OnLoadingScreenCallback, this);
        m_listeningToLoadingScreen = false;
    }
    if (KyPlayerSetupTimerMenuItem* countdown = KyReadyCountdownItem::ItemOf(m_readyTimer.get()))
        countdown->Destroy();
    if (m_readyTimer != nullptr)
        m_readyTimer->Deactivate();
    m_readyTimer.reset();
    m_readyServices.reset();
    DestroyItems();
    if (m_animLoaded)
    {
        if (KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance())
            clips->DecAnimFileRefCount(kAnimFile);
        m_animLoaded = false;
    }
    m_entered = false;
    m_codeCopied = false;
    m_showCode = false;
}

void KyThanksForPlayingMenu::SubscribeSessionMessages(bool on)
{
    IKyGameFlow* flow = IKyGameFlow::Peek();
    KyGameSessionManagerBase* sessions = flow != nullptr ? flow->GetSessionManager() : nullptr;
    KyGameSessionMessageDispatcher* dispatcher = sessions != nullptr ? sessions->GetDispatcher() : nullptr;
    if (dispatcher == nullptr || on == m_subscribed)
        return;
    using M = KyThanksForPlayingMenu;
    if (on)
        dispatcher->AddHandler<M, &M::OnTransitionMessage>(kMsgTransition, this);
    else
        dispatcher->RemoveHandler<M, &M::OnTransitionMessage>(kMsgTransition, this);
    m_subscribed = on;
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
        if (user == nullptr || !user->m_local || user->m_profile == nullptr || !user->m_profile->IsValid())
            continue;
        const KyInventoryItem* hat = KyGameUserProfileUtils::FindEquippedHat(*user->m_profile);
        const KyHatItemData* data = hat != nullptr ? hat->AsHat() : nullptr;
        if (data == nullptr || data->hatId != kCodeHatId)
            continue;
        m_codeCopied = false;
        m_code = KyGameMenuUtils::GetCompletionCode(user);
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
    m_loadingScreenKind = 0;
    float width = 0.0f;
    float height = 0.0f;
    ThanksDisplaySize(width, height);
    m_video = new KyMenuItemVideo(width, height, m_videoName.CStr(), nullptr);
    m_video->SetPosition(0.0f, 0.0f);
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
    m_confirmPrompt->SetVisible(false);
    m_confirmPromptBounds = KyBounds2D();
    m_confirmPrompt->GetBounds(m_confirmPromptBounds);
    AddItem(m_confirmPrompt.Get());
}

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
    CheckExit();
    if (m_readyTimer != nullptr)
        m_readyTimer->Tick(dt);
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
    if (users == nullptr || !users->IsHost() || m_closing || LoadingScreenShowing() || m_readyTimer == nullptr ||
        !KyReadyCountdownItem::ReadyToLeave(users, *m_readyTimer, m_timeShown >= kConfirmDelay))
        return;
    Finish();
    if (!KyGameSessionUtils::CanSendMessage(false, kSendTargetAllIfHost, -1))
        return;
    uint8_t message[KyGameSessionMessageDefs::kHeaderSize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, kMsgTransition, KyGameSessionMessageDefs::kHeaderSize);
    if (!KyGameSessionUtils::SendMessage(message, kSendTargetAllIfHost, kThanksSendFlags, nullptr, nullptr))
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to inform remote users to transition.");
}

void KyThanksForPlayingMenu::Render(KyRenderer* renderer, KyRenderContext* context)
{
    // The ready timer's countdown is one of the items.
    KyMenuBase::Render(renderer, context);
    if (m_code.IsEmpty() || context == nullptr)
        return;
    KyTextEffect outline;
    outline.m_outlineColor = kThanksOutlineColour;
    outline.m_outlineWidth = kThanksOutlineWidth;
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
    if (m_timeShown < kConfirmDelay || m_readyTimer == nullptr || user < 0 ||
        user >= KyGameMenuReadyTimer::kSlotCount)
        return true;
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
    if (box.m_valid && point.x >= box.m_left && point.x <= box.m_right && point.y >= box.m_top &&
        point.y <= box.m_bottom)
        OnAcceptSelection(user);
    return true;
}

bool KyThanksForPlayingMenu::OnMenuMessage(int32_t user, const uint8_t* message, uint32_t size)
{
    if (message == nullptr || size < KyGameMenuReadyTimer::kMessageSize ||
        KyGameSessionMessageDefs::ReadType(message) != KyGameMenuReadyTimer::kReadyMessageType)
        return true;
    if (m_readyTimer != nullptr)
        m_readyTimer->OnReadyMessage(message + KyGameSessionMessageDefs::kHeaderSize,
                                     size - KyGameSessionMessageDefs::kHeaderSize, user);
    return true;
}

bool KyThanksForPlayingMenu::OnTransitionMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    const KyGameUserManagerBase* users = GetUserManager();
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
    m_closing = true;
    KyGameLoadingScreen* loading = GetLoadingScreen();
    if (loading == nullptr || m_loadingScreenKind == -1)
    {
        Close();
        return;
    }
    if (!m_listeningToLoadingScreen)
        loading->GetCallbacks().Add(&KyThanksForPlayingMenu::OnLoadingScreenCallback, this);
    m_listeningToLoadingScreen = true;
    if (!loading->Show(m_loadingScreenKind))
    {
        loading->GetCallbacks().Remove(&KyThanksForPlayingMenu::OnLoadingScreenCallback, this);
        m_listeningToLoadingScreen = false;
        Close();
    }
}

void KyThanksForPlayingMenu::OnLoadingScreenCallback(void* self, int32_t phase)
{
    auto* menu = static_cast<KyThanksForPlayingMenu*>(self);
    if (phase != 0 || !menu->m_listeningToLoadingScreen)
        return;
    if (KyGameLoadingScreen* loading = menu->GetLoadingScreen())
        loading->GetCallbacks().Remove(&KyThanksForPlayingMenu::OnLoadingScreenCallback, self);
    menu->m_listeningToLoadingScreen = false;
    menu->Close();
}

void KyThanksForPlayingMenu::Close()
{
    if (m_menus != nullptr)
        m_menus->RemoveMenu(kMenuName);
    m_confirmPromptBounds = KyBounds2D();
    m_closedListeners.Invoke();
}

KyGameLoadingScreen* KyThanksForPlayingMenu::GetLoadingScreen() const
{
    if (m_loadingScreen != nullptr)
        return m_loadingScreen;
    const IKyGameFlow* flow = IKyGameFlow::Peek();
    return flow != nullptr ? flow->GetLoadingScreen() : nullptr;
}

bool KyThanksForPlayingMenu::LoadingScreenShowing() const
{
    const KyGameLoadingScreen* loading = GetLoadingScreen();
    return loading != nullptr && loading->IsShowing();
}
