#include "game/menus/KyChooseSlotMenu.h"

#include "engine/core/KyLog.h"
#include "engine/ui/KyMenuManager.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "game/profile/KyGameUserProfileQueries.h"

namespace
{
constexpr const char* kChooseSlotMenuName = "ChooseSlotMenu";
constexpr const char* kChooseSlotNextMenu = "OptionsMenu";
}  // namespace

KyChooseSlotMenu::KyChooseSlotMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, IKyGameFlow* flow,
                                   KyMenuManager* menus, KyGameSessionManagerBase* sessions)
    : KyMenuBase(users, link, 1280.0f, 720.0f), m_flow(flow), m_menus(menus), m_sessions(sessions)
{
    SetInputMode(kInputEveryUser);
}

void KyChooseSlotMenu::SetJoinMonitorActive(bool active)
{
    KyGameUserJoinMonitor* monitor = m_flow != nullptr ? m_flow->GetJoinMonitor() : nullptr;
    if (monitor == nullptr)
        return;
    if (!active)
    {
        monitor->Deactivate(false);
        monitor->SetAllowMultipleJoins(true);
        monitor->SetJoinButtonEnabled(true);
        return;
    }
    monitor->SetAllowMultipleJoins(false);
    monitor->SetJoinButtonEnabled(false);
    monitor->Activate(KyGameUserJoinMonitor::kModeProfileFlow, 1);
    // Without a network session the menu closes on its first tick: a join
    // started now would run on under the deactivated monitor.
    if (m_sessions == nullptr || !m_sessions->IsNetworkSessionActive())
        return;
    auto* users = dynamic_cast<KyGameUserManager*>(m_users);
    for (int32_t i = 0; users != nullptr && i < users->GetUserCount(); ++i)
    {
        KyGameUser* user = users->FindActiveGameUser(i);
        const int32_t slot = user != nullptr ? users->GetLocalSlotOfUser(user) : -1;
        if (user == nullptr || !user->IsNetPlayerLocal() || slot < 0)
            continue;
        m_initialUserSlot = slot;
        KyLog(kLogStatus, g_logChannelDefault, "KyChooseSlotMenu::SetJoinMonitorActive",
              "Special case: request choose save slot for initial user");
        // A user who plays a valid profile already is refused by the monitor:
        // the menu then goes on to the options on its first tick.
        monitor->RequestChooseSaveSlotForUser(slot);
        monitor->ResetSlotChoice(slot, false);
        break;
    }
}

void KyChooseSlotMenu::Close()
{
    SetJoinMonitorActive(false);
    if (m_menus != nullptr)
        m_menus->RemoveMenu(kChooseSlotMenuName);
}

void KyChooseSlotMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    m_profileCount = 0;
    SetJoinMonitorActive(true);
}

void KyChooseSlotMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    auto* users = dynamic_cast<KyGameUserManager*>(m_users);
    m_profileCount = 0;
    for (int32_t i = 0; users != nullptr && i < users->GetUserCount(); ++i)
    {
        if (KyGameUserProfileUtils::HasValidProfile(users->FindActiveGameUser(i)))
            ++m_profileCount;
    }
    if (m_menus != nullptr && m_menus->IsMenuOnTop(kChooseSlotMenuName) &&
        (m_sessions == nullptr || !m_sessions->IsNetworkSessionActive()))
    {
        Close();
        return;
    }
    KyGameUserJoinMonitor* monitor = m_flow != nullptr ? m_flow->GetJoinMonitor() : nullptr;
    if (users == nullptr || monitor == nullptr || !monitor->AreAllSlotsIdle())
        return;
    if (m_profileCount == 0)
    {
        Close();
        return;
    }
    SetJoinMonitorActive(false);
    if (m_menus == nullptr)
        return;
    m_menus->RemoveMenu(kChooseSlotMenuName);
    m_menus->PushMenu(kChooseSlotNextMenu);
    m_menus->SetControllingUserIndex(m_initialUserSlot);
}

void KyChooseSlotMenu::Render(KyRenderer* renderer, KyRenderContext* context)
{
    KyMenuBase::Render(renderer, context);
    if (KyGameUserJoinMonitor* monitor = m_flow != nullptr ? m_flow->GetJoinMonitor() : nullptr)
        monitor->Render(renderer, context);
}

void KyChooseSlotMenu::OnExit(const char* nextState)
{
    m_profileCount = 0;
    SetJoinMonitorActive(false);
    KyMenuBase::OnExit(nextState);
}
