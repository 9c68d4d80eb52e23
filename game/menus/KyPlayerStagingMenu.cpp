#include "game/menus/KyPlayerStagingMenu.h"

#include <cstring>

#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySmartPointer.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/data/KyMissionData.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyReadyCountdownItem.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/KyReadyTimerServices.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "game/story/KyPlayerSetupTimerMenuItem.h"

namespace
{
constexpr const char* kStagingBackgroundClip = "ui.postrun.bg";
constexpr int32_t kStagingSoundSelect = 5;
constexpr int32_t kStagingSoundBack = 6;
constexpr uint8_t kStagingSendFlags = 3;
constexpr int32_t kStagingFrontEndReason = 8;

IKyGameFlow* StagingFlow() { return IKyGameFlow::Peek(); }

// The user takes part: active, with a platform user or a session place.
bool Plays(const KyGameUserBase* user)
{
    return user != nullptr && !user->m_leaving && (user->HasPlatformUser() || user->GetSessionPlayerIndex() != -1);
}
}  // namespace

bool KyPlayerStagingMenu::IsPlainLevelFileName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    return std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr && std::strchr(name, ':') == nullptr &&
           std::strstr(name, "..") == nullptr;
}

KyPlayerStagingMenu::KyPlayerStagingMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus)
    : KyContiguousMenuBase(users, link, menus)
{
}

KyPlayerStagingMenu::~KyPlayerStagingMenu() { SubscribeSessionMessages(false); }

KyPlayerSetupMenuItem* KyPlayerStagingMenu::GetPanel(int32_t index) const
{
    return index >= 0 && index < kPanelCount ? m_panels[index] : nullptr;
}

// --- Entering and leaving ------------------------------------------------------------------

void KyPlayerStagingMenu::BuildWidgets()
{
    const KyEngine* engine = KyEngine::GetInstance();
    const float width = engine != nullptr && engine->GetGameViewWidth() > 0 ? float(engine->GetGameViewWidth()) : 1280.0f;
    const float height =
        engine != nullptr && engine->GetGameViewHeight() > 0 ? float(engine->GetGameViewHeight()) : 720.0f;
    m_background = new KyMenuItemImage(kStagingBackgroundClip);
    m_background->SetPosition(width * 0.5f, height * 0.5f);
    m_background->SetDepth(-100);
    if (KyMovieClipObject* clip = m_background->GetClip())
        clip->GetChildByPath("totalresults").SetVisible(false);
    AddItem(m_background);
    KyGameMenuUtils::InitializePlayerSetupClipPositions();
    for (int32_t i = 0; i < kPanelCount; ++i)
    {
        float position[3] = {};
        KyGameMenuUtils::GetPlayerSetupClipPosition(i, position);
        m_panels[i] = new KyPlayerSetupMenuItem(KyPlayerSetupMenuItem::kStartSetup);
        m_panels[i]->SetPosition(position[0], position[1]);
        AddItem(m_panels[i]);
    }
    if (KyPlayerSetupTimerMenuItem* countdown = KyReadyCountdownItem::ItemOf(m_readyTimer.get()))
        AddItem(countdown);
}

void KyPlayerStagingMenu::Unload()
{
    // Destroyed, not only taken off the root: a removed item keeps its clips.
    if (m_background != nullptr)
        m_background->Destroy();
    m_background = nullptr;
    for (KyPlayerSetupMenuItem*& panel : m_panels)
    {
        if (panel != nullptr)
            panel->Destroy();
        panel = nullptr;
    }
    if (KyPlayerSetupTimerMenuItem* countdown = KyReadyCountdownItem::ItemOf(m_readyTimer.get()))
        countdown->Destroy();
    if (m_readyTimer != nullptr)
        m_readyTimer->Deactivate();
    SubscribeSessionMessages(false);
    m_active = false;
}

void KyPlayerStagingMenu::OnEnterActivate(const char*)
{
    Unload();
    // The main menu's choice of online play comes as the enter flag.
    m_online = GetEnterFlag() != 0;
    m_inputBlock = kInputBlockSeconds;
    m_nodeMapExitValid = false;
    m_active = true;
    m_leaving = false;
    IKyGameFlow* flow = StagingFlow();
    m_readyServices =
        std::make_unique<KyReadyTimerServices>(flow != nullptr ? flow->GetSessionManager() : nullptr,
                                               &KyReadyCountdownItem::Create);
    m_readyTimer = std::make_unique<KyGameMenuReadyTimer>(m_readyServices.get(), GetUserManager(), kMenuName, 0,
                                                          kReadySeconds);
    m_readyTimer->Activate();
    BuildWidgets();
    SyncPanels();
    SetInputMode(kInputEveryUser);
    SubscribeSessionMessages(true);
    KyLog(kLogStatus, g_logChannelDefault, "KyPlayerStagingMenu::OnEnterActivate", "Player staging entered (%s)",
          m_online ? "online" : "local");
    if (KyGameLoadingScreen* loading = flow != nullptr ? flow->GetLoadingScreen() : nullptr;
        loading != nullptr && loading->IsShowing())
        loading->UpdateTransition();
}

// The widgets go with the visit: a screen left stacked in the contiguous
// host keeps no clips until the program's end.
void KyPlayerStagingMenu::OnExitDeactivate()
{
    Unload();
    m_stagingMode = -1;
}

void KyPlayerStagingMenu::OnExit(const char* nextState)
{
    KyContiguousMenuBase::OnExit(nextState);
    if (m_active)
        OnExitDeactivate();
    Unload();
}

void KyPlayerStagingMenu::SubscribeSessionMessages(bool on)
{
    IKyGameFlow* flow = StagingFlow();
    KyGameSessionManagerBase* sessions = flow != nullptr ? flow->GetSessionManager() : nullptr;
    KyGameSessionMessageDispatcher* dispatcher = sessions != nullptr ? sessions->GetDispatcher() : nullptr;
    if (dispatcher == nullptr || on == m_subscribed)
        return;
    using M = KyPlayerStagingMenu;
    if (on)
    {
        dispatcher->AddHandler<M, &M::OnRemoteHostExitPlayerStaging>(kMsgExitStaging, this);
        dispatcher->AddHandler<M, &M::OnNodeMapExitMessage>(kMsgNodeMapExit, this);
        dispatcher->AddHandler<M, &M::OnCancelReadyVoteMessage>(kMsgCancelReadyVote, this);
    }
    else
    {
        dispatcher->RemoveHandler<M, &M::OnRemoteHostExitPlayerStaging>(kMsgExitStaging, this);
        dispatcher->RemoveHandler<M, &M::OnNodeMapExitMessage>(kMsgNodeMapExit, this);
        dispatcher->RemoveHandler<M, &M::OnCancelReadyVoteMessage>(kMsgCancelReadyVote, this);
    }
    m_subscribed = on;
}

// --- Per frame -----------------------------------------------------------------------------

// Each seated user has the card of its index.
void KyPlayerStagingMenu::SyncPanels()
{
    KyGameUserManagerBase* users = GetUserManager();
    for (int32_t i = 0; i < kPanelCount; ++i)
    {
        KyPlayerSetupMenuItem* panel = m_panels[i];
        if (panel == nullptr)
            continue;
        const KyGameUserBase* user = users != nullptr ? users->GetActiveGameUser(i) : nullptr;
        const int32_t shown = Plays(user) ? i : -1;
        if (panel->GetUserIndex() != shown)
            panel->SetUser(shown);
        if (shown >= 0)
            panel->SetReadyMark(m_readyTimer != nullptr && m_readyTimer->GetReadyFlag(shown) == 1);
    }
}

bool KyPlayerStagingMenu::InputBlocked() const { return m_inputBlock > 0.0f || KyIsLoadingScreenShowing(); }

void KyPlayerStagingMenu::Tick(float dt)
{
    KyContiguousMenuBase::Tick(dt);
    if (!m_active)
        return;
    if (!KyIsLoadingScreenShowing() && m_inputBlock > 0.0f)
        m_inputBlock = m_inputBlock > dt ? m_inputBlock - dt : 0.0f;
    // The host lets held users in (its own are held from the moment the
    // session is hosted): without this no one on the host takes part.
    if (auto* seats = dynamic_cast<KyGameUserManager*>(GetUserManager());
        seats != nullptr && seats->IsHost() && seats->GetOnHoldMask() != 0)
        seats->ResolveOnHoldUsers();
    SyncPanels();
    if (m_readyTimer != nullptr)
        m_readyTimer->Tick(dt);
    CheckForExit();
}

void KyPlayerStagingMenu::Render(KyRenderer* renderer, KyRenderContext* context)
{
    KyContiguousMenuBase::Render(renderer, context);
    IKyGameFlow* flow = StagingFlow();
    if (KyGameUserJoinMonitor* joins = flow != nullptr ? flow->GetJoinMonitor() : nullptr; joins != nullptr && m_active)
        joins->Render(renderer, context);
}

void KyPlayerStagingMenu::CheckForExit()
{
    if (m_leaving || InputBlocked() || m_readyTimer == nullptr)
        return;
    IKyGameFlow* flow = StagingFlow();
    if (KyGameUserJoinMonitor* joins = flow != nullptr ? flow->GetJoinMonitor() : nullptr;
        joins != nullptr && !joins->AreAllSlotsIdle())
        return;
    if (m_readyTimer->IsAllReady())
        HostAdvanceFromStaging();
}

// The host's decision once its ready timer finished: on to the node map.
void KyPlayerStagingMenu::HostAdvanceFromStaging()
{
    const KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || !users->IsHost())
        return;
    SendExitStagingMessage(kPendingMissionNodeMap);
}

void KyPlayerStagingMenu::SendExitStagingMessage(int32_t startType)
{
    static constexpr const char* kFunction = "KyPlayerStagingMenu::SendExitStagingMessage";
    m_leaving = true;
    KyPendingMission pending;
    pending.kind = startType;
    pending.startSection = 0;
    if (startType == kPendingMissionTutorial)
        KyGameMenuUtils::SetupTutorialLevel(pending.mission, int32_t(KyRandNumManager::GetInstance()->Draw() & 0x7FFFFFFFu));
    SetPendingMission(pending);
    ClearPendingResumeValue();
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Leaving player staging with start type %d", int(startType));
    uint8_t message[kExitStagingSize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, kMsgExitStaging, kExitStagingSize);
    uint8_t body[KyGameSessionUtils::kStagingExitBodySize] = {};
    if (startType == kPendingMissionTutorial || startType == kPendingMissionJoinLevel)
        KyGameSessionUtils::Convert(pending.mission, uint8_t(startType), 0, KyGameSessionUtils::GetRecordContext(),
                                    body);
    else
        body[0] = uint8_t(startType);
    std::memcpy(message + 4, body, sizeof(body));
    if (IKyPlayerStagingHost* host = IKyPlayerStagingHost::Peek())
        host->EnterRunMission(startType == kPendingMissionTutorial || startType == kPendingMissionJoinLevel);
    if (KyGameSessionUtils::IsNetworkSessionActive() &&
        !KyGameSessionUtils::SendMessage(message, kSendTargetAllIfHost, kStagingSendFlags, nullptr, nullptr))
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to inform remote users to transition from player staging.");
}

// --- Peers ---------------------------------------------------------------------------------

bool KyPlayerStagingMenu::OnRemoteHostExitPlayerStaging(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    static constexpr const char* kFunction = "KyPlayerStagingMenu::OnRemoteHostExitPlayerStaging";
    const KyGameUserManagerBase* users = GetUserManager();
    if (message == nullptr || !m_active || m_leaving || (users != nullptr && users->IsHost()))
        return true;
    // Only the session's host decides where the group goes.
    if (!KyIsSessionHostPlayer(from))
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Ignored a staging exit not from the host");
        return true;
    }
    if (KyGameSessionMessageDefs::ReadSize(message) < kExitStagingSize)
        return true;
    const uint8_t* body = message + 4;
    const int32_t startType = body[0];
    if (!IsValidStartType(startType))
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Ignored a staging exit with start type %d", startType);
        return true;
    }
    KyMissionData mission;
    if (startType == kPendingMissionTutorial || startType == kPendingMissionJoinLevel)
    {
        // The names must end inside their 64-byte fields and the level file
        // must be a plain file name of the level folder.
        const char* file = reinterpret_cast<const char*>(body + 16);
        const char* second = reinterpret_cast<const char*>(body + 80);
        uint8_t type = 0;
        uint8_t value = 0;
        if (std::memchr(file, 0, 64) == nullptr || std::memchr(second, 0, 64) == nullptr || !IsPlainLevelFileName(file) ||
            !KyGameSessionUtils::ConvertFromNetwork(body, KyGameSessionUtils::kStagingExitBodySize,
                                                    KyGameSessionUtils::GetRecordContext(), mission, type, value))
        {
            KyLog(kLogWarning, g_logChannelDefault, kFunction, "Ignored a staging exit whose mission does not read");
            return true;
        }
    }
    ClientAdvanceToRunMission(startType, startType == 0 || startType == 5 ? &mission : nullptr);
    return true;
}

void KyPlayerStagingMenu::ClientAdvanceToRunMission(int32_t startType, const KyMissionData* mission)
{
    m_leaving = true;
    KyPendingMission pending;
    pending.kind = startType;
    pending.startSection = 0;
    if (mission != nullptr)
        pending.mission = *mission;
    SetPendingMission(pending);
    // The node map resumes where the host's map left it, when the host said so.
    if (startType == kPendingMissionNodeMap && m_nodeMapExitValid)
        SetPendingResumeValue(m_nodeMapExitValue);
    else
        ClearPendingResumeValue();
    m_nodeMapExitValid = false;
    KyLog(kLogStatus, g_logChannelDefault, "KyPlayerStagingMenu::ClientAdvanceToRunMissionState",
          "Following the host with start type %d", int(startType));
    if (IKyPlayerStagingHost* host = IKyPlayerStagingHost::Peek())
        host->EnterRunMission(startType == kPendingMissionTutorial || startType == kPendingMissionJoinLevel);
}

bool KyPlayerStagingMenu::OnNodeMapExitMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    const KyGameUserManagerBase* users = GetUserManager();
    if (message == nullptr || !m_active || (users != nullptr && users->IsHost()) ||
        KyGameSessionMessageDefs::ReadSize(message) < 6)
        return true;
    if (!KyIsSessionHostPlayer(from))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyPlayerStagingMenu::OnNodeMapExitMessage",
              "Ignored a node-map exit not from the host");
        return true;
    }
    m_nodeMapExitValue = uint16_t(message[4] | (message[5] << 8));
    m_nodeMapExitValid = true;
    return true;
}

bool KyPlayerStagingMenu::OnCancelReadyVoteMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    const KyGameUserManagerBase* users = GetUserManager();
    if (message == nullptr || !m_active || m_readyTimer == nullptr || (users != nullptr && users->IsHost()))
        return true;
    if (!KyIsSessionHostPlayer(from))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyPlayerStagingMenu::OnCancelReadyVoteMessage",
              "Ignored a cancelled ready vote not from the host");
        return true;
    }
    m_readyTimer->ClearLocalReady();
    return true;
}

// --- Input ---------------------------------------------------------------------------------

bool KyPlayerStagingMenu::OnAcceptSelection(int32_t user)
{
    if (!m_active || InputBlocked())
        return true;
    const KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || user < 0 || user >= kPanelCount || !Plays(users->GetActiveGameUser(user)) ||
        m_readyTimer == nullptr)
        return false;
    if (m_readyTimer->GetReadyFlag(user) != 1)
    {
        m_readyTimer->SetReadyFlag(user, 1);
        KyMenuUtils::PlayMenuSound(kStagingSoundSelect);
    }
    return true;
}

bool KyPlayerStagingMenu::OnBack(int32_t user)
{
    if (!m_active || InputBlocked())
        return true;
    if (m_readyTimer != nullptr && user >= 0 && user < KyGameMenuReadyTimer::kSlotCount &&
        m_readyTimer->GetReadyFlag(user) == 1)
    {
        m_readyTimer->SetReadyFlag(user, 0);
        KyMenuUtils::PlayMenuSound(kStagingSoundBack);
        return true;
    }
    KyMenuUtils::PlayMenuSound(kStagingSoundBack);
    m_leaving = true;
    if (IKyPlayerStagingHost* host = IKyPlayerStagingHost::Peek())
        host->ReturnToFrontEnd(kStagingFrontEndReason);
    return true;
}

bool KyPlayerStagingMenu::OnMenuMessage(int32_t user, const uint8_t* message, uint32_t size)
{
    if (message == nullptr || size < KyGameMenuReadyTimer::kMessageSize ||
        KyGameSessionMessageDefs::ReadType(message) != KyGameMenuReadyTimer::kReadyMessageType)
        return KyContiguousMenuBase::OnMenuMessage(user, message, size);
    if (m_readyTimer != nullptr)
        m_readyTimer->OnReadyMessage(message + 4, size - 4, user);
    return true;
}
