// The staging screen's tutorial offer: a group whose host has not begun the
// story is offered the tutorial before the node map. A new player whose every
// other save slot is empty starts it without being asked; otherwise the host
// answers the prompt: play it, skip it for good, or not now (the ready vote
// starts again). While the host's prompt shows, the ready countdown is hidden
// on every machine.
#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/menus/KyPlayerStagingMenu.h"
#include "game/menus/KyReadyCountdownItem.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyStagingExitInfo.h"
#include "game/story/KyPlayerSetupTimerMenuItem.h"

namespace
{
constexpr const char* kTutorialPromptClip = "tutorialbuttonwait";
constexpr const char* kTutorialPromptMenu = "PromptMenu";
constexpr uint8_t kTutorialSendFlags = 3;
constexpr int32_t kTutorialSoundSkip = 5;
constexpr int32_t kTutorialLoadingKind = 1;
constexpr float kCountdownShowDelaySeconds = 1.5f;
// The session layer's tutorial-declined notice: every machine marks its active profiles.
constexpr uint8_t kMsgTutorialDeclined = 49;
// The prompt's answers: Yes plays, the third button skips for good, Back is not now.
constexpr int32_t kTutorialAnswerPlay = 0;
constexpr int32_t kTutorialAnswerSkip = 2;
}  // namespace

bool KyPlayerStagingMenu::IsTutorialWanted()
{
    KyGameUserProfileUtils::tStagingExitInfo info;
    // A mission under way goes on on its node map.
    return KyGameUserProfileUtils::GetStagingExitInfo(info) && !info.hasNodeMapProgress && info.tutorialWanted;
}

bool KyPlayerStagingMenu::OfferTutorial()
{
    if (!IsTutorialWanted())
        return false;
    KyMenuManager* menus = GetMenuManager();
    const int32_t controlling = menus != nullptr ? menus->GetControllingUserIndex() : -1;
    if (KyGameMenuUtils::ShouldOfferTutorial(controlling < 0 ? 0 : controlling))
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyPlayerStagingMenu::OfferTutorial",
              "Starting the tutorial without asking");
        BeginTutorialLevel();
        return true;
    }
    // The countdown waits for the answer (restarted before the prompt shows,
    // which may be answered within its first tick).
    IKyGameFlow* flow = IKyGameFlow::Peek();
    if (KyGameSessionManagerBase* sessions = flow != nullptr ? flow->GetSessionManager() : nullptr)
        sessions->ClearHasInvite();
    if (m_readyTimer != nullptr)
        m_readyTimer->Restart(true);
    const KyGameUserManagerBase* users = GetUserManager();
    if (users != nullptr && users->IsHost() && menus != nullptr && !menus->IsMenuActive(kTutorialPromptMenu))
    {
        m_tutorialPromptShown = true;
        BroadcastInformHostTutorialPromptActive(true);
        if (!KyGameMenuUtils::ShowTutorialPrompt(menus, kTutorialPromptClip, true,
                                                 &KyPlayerStagingMenu::OnTutorialPromptResponse, this) &&
            m_tutorialPromptShown)
        {
            m_tutorialPromptShown = false;
            BroadcastInformHostTutorialPromptActive(false);
        }
    }
    return true;
}

void KyPlayerStagingMenu::OnTutorialPromptResponse(void* self, int32_t answer)
{
    auto* menu = static_cast<KyPlayerStagingMenu*>(self);
    if (!menu->m_tutorialPromptShown)
        return;
    menu->m_tutorialPromptShown = false;
    if (menu->m_readyTimer != nullptr)
        menu->m_readyTimer->ResumeCountdown();
    menu->BroadcastInformHostTutorialPromptActive(false);
    KyLog(kLogStatus, g_logChannelDefault, "KyPlayerStagingMenu::OnTutorialPromptResponse", "Tutorial prompt answer %d",
          int(answer));
    switch (answer)
    {
    case kTutorialAnswerPlay:
        menu->BeginTutorialLevel();
        break;
    case kTutorialAnswerSkip:
    {
        KyGameUserProfileUtils::SetTutorialDeclined();
        uint8_t declined[5] = {};
        KyGameSessionMessageDefs::WriteHeader(declined, kMsgTutorialDeclined, sizeof(declined));
        if (KyGameSessionUtils::IsNetworkSessionActive())
            KyGameSessionUtils::SendMessage(declined, kSendTargetAllIfHost, kTutorialSendFlags, nullptr, nullptr);
        menu->SendExitStagingMessage(kPendingMissionNodeMap);
        KyMenuUtils::PlayMenuSound(kTutorialSoundSkip);
        break;
    }
    default:
    {
        // Not now: everybody readies again.
        if (menu->m_readyTimer != nullptr)
            menu->m_readyTimer->ClearLocalReady();
        uint8_t cancel[5] = {};
        KyGameSessionMessageDefs::WriteHeader(cancel, kMsgCancelReadyVote, sizeof(cancel));
        if (KyGameSessionUtils::IsNetworkSessionActive() &&
            !KyGameSessionUtils::SendMessage(cancel, kSendTargetAllIfHost, kTutorialSendFlags, nullptr, nullptr))
            KyLog(kLogError, g_logChannelDefault, "KyPlayerStagingMenu::OnTutorialPromptResponse",
                  "Failed to request remote users to cancel vote");
        break;
    }
    }
}

void KyPlayerStagingMenu::BroadcastInformHostTutorialPromptActive(bool active)
{
    uint8_t message[5] = {};
    KyGameSessionMessageDefs::WriteHeader(message, kMsgHostTutorialPrompt, sizeof(message), true);
    message[4] = active ? 1 : 0;
    if (!KyGameSessionUtils::CanSendMessage(true, kSendTargetAll, -1))
    {
        // Nobody to tell: this machine is the whole group.
        OnHostTutorialPromptActiveMessage(message, nullptr, nullptr);
        return;
    }
    if (!KyGameSessionUtils::SendMessage(message, kSendTargetAll, kTutorialSendFlags, nullptr, nullptr))
        KyLog(kLogError, g_logChannelDefault, "KyPlayerStagingMenu::BroadcastInformHostTutorialPromptActive",
              "Failed to inform remote users of host tutorial prompt active");
}

bool KyPlayerStagingMenu::OnHostTutorialPromptActiveMessage(const uint8_t* message, IKyNetPlayer*, IKyNetPlayer*)
{
    if (message == nullptr || KyGameSessionMessageDefs::ReadSize(message) < 5)
        return true;
    const bool active = message[4] != 0;
    m_hostTutorialPromptActive = active;
    if (active)
        m_hostTutorialPromptClock = 0.0f;
    return true;
}

void KyPlayerStagingMenu::UpdateTutorialPromptCountdown(float dt)
{
    if (!m_hostTutorialPromptActive && m_hostTutorialPromptClock < kCountdownShowDelaySeconds)
        m_hostTutorialPromptClock += dt;
    KyPlayerSetupTimerMenuItem* countdown = KyReadyCountdownItem::ItemOf(m_readyTimer.get());
    if (countdown != nullptr)
        countdown->SetVisible(!IsReadyCountdownHidden());
}

bool KyPlayerStagingMenu::IsReadyCountdownHidden() const
{
    return m_hostTutorialPromptActive || m_hostTutorialPromptClock < kCountdownShowDelaySeconds;
}

void KyPlayerStagingMenu::BeginTutorialLevel()
{
    m_leaving = true;
    if (!CoverForJoin(&KyPlayerStagingMenu::OnTutorialLevelCovered, kTutorialLoadingKind))
        OnTutorialLevelCovered(this, 0);
}

void KyPlayerStagingMenu::OnTutorialLevelCovered(void* self, int32_t phase)
{
    auto* menu = static_cast<KyPlayerStagingMenu*>(self);
    if (phase != 0)
        return;
    menu->ForgetJoinCover();
    const KyGameUserManagerBase* users = menu->GetUserManager();
    if (users == nullptr || !users->IsHost())
        return;
    menu->SendExitStagingMessage(kPendingMissionTutorial);
    KyGameUserProfileUtils::BeginTutorialMission();
}
