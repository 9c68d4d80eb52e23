#include "game/menus/KyPostLevelMetricsMenu.h"

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/core/KyGamePathUtils.h"
#include "engine/core/KyLog.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyBetweenMissionScreens_local.h"
#include "game/menus/KyPostLevelMetricsMenuItem.h"
#include "game/menus/KyReadyCountdownItem.h"
#include "game/menus/KySynopsisUserMenuItem.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyBuildMode.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyReadyTimerServices.h"
#include "game/story/KyPlayerSetupTimerMenuItem.h"

namespace
{
constexpr uint8_t kMetricsSendFlags = 3;
constexpr int32_t kMetricsResultsDepth = -100;

KyGameLoadingScreen* MetricsLoadingScreen()
{
    IKyGameFlow* flow = IKyGameFlow::Peek();
    return flow != nullptr ? flow->GetLoadingScreen() : nullptr;
}
}  // namespace

KyPostLevelMetricsMenu::KyPostLevelMetricsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
    : KyMenuBase(users, link, 1280.0f, 720.0f)
{
}

KyPostLevelMetricsMenu::~KyPostLevelMetricsMenu()
{
    SubscribeSessionMessages(false);
    if (m_listeningToLoadingScreen)
        if (KyGameLoadingScreen* loading = MetricsLoadingScreen())
            loading->GetCallbacks().Remove(&KyPostLevelMetricsMenu::OnLoadingScreenCallback, this);
}

KyPostLevelMetricsMenuItem* KyPostLevelMetricsMenu::GetPanel(int32_t index) const
{
    return index >= 0 && index < kPanelCount ? m_panels[index].Get() : nullptr;
}

// --- Entering and leaving ------------------------------------------------------------------

void KyPostLevelMetricsMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    SetInputMode(kInputEveryUser);
    m_missionTime = 0;
    m_entered = true;
    for (bool& kind : m_missionKind)
        kind = false;
    m_elapsed = 0.0f;
    IKyGameFlow* flow = IKyGameFlow::Peek();
    m_readyServices = std::make_unique<KyReadyTimerServices>(flow != nullptr ? flow->GetSessionManager() : nullptr,
                                                             &KyReadyCountdownItem::Create);
    m_readyTimer =
        std::make_unique<KyGameMenuReadyTimer>(m_readyServices.get(), GetUserManager(), kMenuName, 0, kReadySeconds);
    m_state = kIdleState;
    ChangeState(kLoadState);
}

void KyPostLevelMetricsMenu::OnExit(const char* nextState)
{
    Teardown();
    KyMenuBase::OnExit(nextState);
}

void KyPostLevelMetricsMenu::OnDestroy() { Teardown(); }

void KyPostLevelMetricsMenu::Teardown()
{
    SubscribeSessionMessages(false);
    if (m_listeningToLoadingScreen)
    {
        if (KyGameLoadingScreen* loading = MetricsLoadingScreen())
            loading->GetCallbacks().Remove(&KyPostLevelMetricsMenu::OnLoadingScreenCallback, this);
        m_listeningToLoadingScreen = false;
    }
    DestroyWidgets();
    if (m_animLoaded)
    {
        if (KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance())
            clips->DecAnimFileRefCount(kAnimFile);
        m_animLoaded = false;
    }
    m_readyTimer.reset();
    m_readyServices.reset();
    m_state = kIdleState;
    m_changePending = false;
    m_entered = false;
    m_skipToExit = false;
}

void KyPostLevelMetricsMenu::SubscribeSessionMessages(bool on)
{
    IKyGameFlow* flow = IKyGameFlow::Peek();
    KyGameSessionManagerBase* sessions = flow != nullptr ? flow->GetSessionManager() : nullptr;
    KyGameSessionMessageDispatcher* dispatcher = sessions != nullptr ? sessions->GetDispatcher() : nullptr;
    if (dispatcher == nullptr || on == m_subscribed)
        return;
    using M = KyPostLevelMetricsMenu;
    if (on)
        dispatcher->AddHandler<M, &M::OnLeaveMessage>(kMsgLeave, this);
    else
        dispatcher->RemoveHandler<M, &M::OnLeaveMessage>(kMsgLeave, this);
    m_subscribed = on;
}

// --- States --------------------------------------------------------------------------------

void KyPostLevelMetricsMenu::ChangeState(State state)
{
    m_requested = state;
    m_changePending = true;
}

void KyPostLevelMetricsMenu::UpdateState(float dt)
{
    if (m_changePending)
    {
        m_changePending = false;
        m_state = m_requested;
        if (m_state == kRunState)
        {
            if (KyGameLoadingScreen* loading = MetricsLoadingScreen(); loading != nullptr && loading->IsShowing())
                loading->UpdateTransition();
            SubscribeSessionMessages(true);
            CreateWidgets();
            m_runElapsed = 0.0f;
            m_autoReadyDone = false;
            if (m_readyTimer != nullptr)
                m_readyTimer->SetFinishWhenAllReady(true);
        }
        return;
    }
    switch (m_state)
    {
    case kLoadState:
        ChangeState(m_skipToExit ? kExitToPlayerSetupState : kRunState);
        break;
    case kRunState:
        m_runElapsed += dt;
        if (KyBuildMode::Get() == 1 && m_runElapsed >= kAutoReadyDelay && !m_autoReadyDone && m_readyTimer != nullptr)
        {
            m_readyTimer->SetFinishWhenAllReady(false);
            KyGameUserManagerBase* users = GetUserManager();
            for (int32_t j = 0; users != nullptr && j < users->GetUserCount(); ++j)
                if (KyReadyCountdownItem::Plays(users->GetActiveGameUser(j)))
                    m_readyTimer->SetReadyFlag(j, 1);
            m_autoReadyDone = true;
        }
        break;
    case kExitToPlayerSetupState:
        ChangeState(kIdleState);
        KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelMetricsMenu::ExitToNextState::Tick",
              "Metrics screen left");
        m_done.Invoke();
        break;
    default:
        break;
    }
}

// --- Widgets -------------------------------------------------------------------------------

void KyPostLevelMetricsMenu::CreateWidgets()
{
    DestroyWidgets();
    if (KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance(); clips != nullptr && !m_animLoaded)
    {
        clips->LoadAnimFile(KyGamePathUtils::GetAnimPath("ui").CStr(), kAnimFile);
        m_animLoaded = true;
    }
    float centreX = 0.0f, centreY = 0.0f;
    KyReadyCountdownItem::ViewCentre(centreX, centreY);
    m_results = new KyMenuItemImage(kResultsClip);
    m_results->SetPosition(centreX, centreY);
    m_results->SetDepth(kMetricsResultsDepth);
    KySynopsisUserMenuItem::ShowTime(m_results->GetClip(), m_missionTime);
    AddItem(m_results.Get());
    KyGameMenuUtils::InitializePlayerSetupClipPositions();
    for (int32_t i = 0; i < kPanelCount; ++i)
    {
        auto* panel = new KyPostLevelMetricsMenuItem(GetUserManager());
        float position[3] = {};
        KyGameMenuUtils::GetPlayerSetupClipPosition(i, position);
        panel->SetPosition(position[0], position[1]);
        m_panels[i] = panel;
        AddItem(panel);
    }
    if (m_readyTimer != nullptr)
    {
        m_readyTimer->Activate();
        if (KyPlayerSetupTimerMenuItem* countdown = KyReadyCountdownItem::ItemOf(m_readyTimer.get()))
            AddItem(countdown);
    }
    LoadResults();
}

// The playing users take the panels in user order; each panel stands where
// its user's player setup panel stood.
void KyPostLevelMetricsMenu::LoadResults()
{
    KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr)
        return;
    auto results = std::make_unique<KyPostLevelMetricsResults>();
    if (m_fill != nullptr)
        m_fill(m_fillOwner, *results);
    for (int32_t k = 0; k < 3; ++k)
        m_missionKind[k] = results->missionKind[k];
    m_missionTime = results->missionTime;
    if (m_results != nullptr)
        KySynopsisUserMenuItem::ShowTime(m_results->GetClip(), m_missionTime);
    const int32_t records = results->recordCount < kPanelCount ? results->recordCount : kPanelCount;
    int32_t next = 0;
    for (int32_t user = 0; user < users->GetUserCount() && user < records && next < kPanelCount; ++user)
    {
        if (!KyReadyCountdownItem::Plays(users->GetActiveGameUser(user)))
            continue;
        KyPostLevelMetricsMenuItem* panel = m_panels[next++].Get();
        panel->SetUser(user);
        panel->m_hqMission = m_missionKind[0];
        panel->RefreshLabels();
        panel->m_bonusWave = m_missionKind[1];
        panel->RefreshLabels();
        panel->m_thirdKind = m_missionKind[2];
        panel->RefreshLabels();
        panel->SetDefenseStats(results->defense[user]);
        panel->SetComparison(results->comparison[user]);
        float position[3] = {};
        KyGameMenuUtils::GetPlayerSetupClipPosition(user, position);
        panel->SetPosition(position[0], position[1]);
    }
}

void KyPostLevelMetricsMenu::DestroyWidgets()
{
    if (m_results != nullptr)
    {
        RemoveItem(m_results.Get());
        m_results->Destroy();
    }
    m_results = nullptr;
    for (auto& panel : m_panels)
    {
        if (panel != nullptr)
        {
            RemoveItem(panel.Get());
            panel->Destroy();
        }
        panel = nullptr;
    }
    if (KyPlayerSetupTimerMenuItem* countdown = KyReadyCountdownItem::ItemOf(m_readyTimer.get()))
        countdown->Destroy();
    if (m_readyTimer != nullptr)
        m_readyTimer->Deactivate();
}

// --- Per frame -----------------------------------------------------------------------------

void KyPostLevelMetricsMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    UpdateState(dt);
    CheckExit();
    if (m_readyTimer != nullptr)
        m_readyTimer->Tick(dt);
    if (m_entered)
        m_elapsed += dt;
}

void KyPostLevelMetricsMenu::Render(KyRenderer* renderer, KyRenderContext* context)
{
    KyMenuBase::Render(renderer, context);
    if (m_readyTimer != nullptr)
        m_readyTimer->Render(renderer, context);
}

void KyPostLevelMetricsMenu::CheckExit()
{
    const KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || !users->IsHost() || KyIsLoadingScreenShowing() || m_readyTimer == nullptr ||
        !m_entered || m_state != kRunState || m_listeningToLoadingScreen ||
        !KyReadyCountdownItem::ReadyToLeave(users, *m_readyTimer, m_elapsed >= kAcceptDelay))
        return;
    BeginLeave();
    if (!KyGameSessionUtils::CanSendMessage(false, kSendTargetAllIfHost, -1))
        return;
    uint8_t message[kLeaveSize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, kMsgLeave, kLeaveSize);
    if (!KyGameSessionUtils::SendMessage(message, kSendTargetAllIfHost, kMetricsSendFlags, nullptr, nullptr))
        KyLog(kLogError, g_logChannelDefault, "KyPostLevelMetricsMenu::CheckExit",
              "Failed to inform remote users to transition to level.");
}

// Covers the screen; once covered the screen goes to its exit state.
// Without a loading screen it goes there at once.
void KyPostLevelMetricsMenu::BeginLeave()
{
    KyGameLoadingScreen* loading = MetricsLoadingScreen();
    if (loading != nullptr && loading->IsShowing())
        return;
    if (m_readyTimer != nullptr)
        m_readyTimer->Deactivate();
    if (loading == nullptr)
    {
        ChangeState(kExitToPlayerSetupState);
        return;
    }
    if (!m_listeningToLoadingScreen)
        loading->GetCallbacks().Add(&KyPostLevelMetricsMenu::OnLoadingScreenCallback, this);
    m_listeningToLoadingScreen = true;
    loading->Show(0);
}

void KyPostLevelMetricsMenu::OnLoadingScreenCallback(void* self, int32_t phase)
{
    auto* menu = static_cast<KyPostLevelMetricsMenu*>(self);
    if (phase != 0 || !menu->m_listeningToLoadingScreen)
        return;
    if (KyGameLoadingScreen* loading = MetricsLoadingScreen())
        loading->GetCallbacks().Remove(&KyPostLevelMetricsMenu::OnLoadingScreenCallback, self);
    menu->m_listeningToLoadingScreen = false;
    menu->ChangeState(kExitToPlayerSetupState);
}

bool KyPostLevelMetricsMenu::OnLeaveMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    const KyGameUserManagerBase* users = GetUserManager();
    if (users != nullptr && users->IsHost())
        return false;
    // Only the session's host decides when the screen is left.
    if (message == nullptr || !KyIsSessionHostPlayer(from) || m_state != kRunState || KyIsLoadingScreenShowing())
        return true;
    BeginLeave();
    return true;
}

// --- Input ---------------------------------------------------------------------------------

bool KyPostLevelMetricsMenu::OnAcceptSelection(int32_t user)
{
    if (m_elapsed < kAcceptDelay || KyIsLoadingScreenShowing() || m_state != kRunState || m_readyTimer == nullptr ||
        user < 0 || user >= KyGameMenuReadyTimer::kSlotCount)
        return false;
    m_readyTimer->SetReadyFlag(user, 1);
    m_readyTimer->SetFinishWhenAllReady(true);
    return true;
}

bool KyPostLevelMetricsMenu::OnMenuMessage(int32_t user, const uint8_t* message, uint32_t size)
{
    if (message == nullptr || size < KyGameMenuReadyTimer::kMessageSize ||
        KyGameSessionMessageDefs::ReadType(message) != KyGameMenuReadyTimer::kReadyMessageType)
        return true;
    if (m_readyTimer != nullptr)
        m_readyTimer->OnReadyMessage(message + 4, size - 4, user);
    return true;
}
