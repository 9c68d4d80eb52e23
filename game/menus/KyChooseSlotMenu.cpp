/*
 * Runs a save-slot choice through the join monitor and decides where control goes when the monitor
 * falls idle. OnEnter configures the monitor and requests the choice; Tick then polls until all
 * its slots are idle. With a follow-up set, the outcome goes to that callback; otherwise the menu
 * closes or moves on to the options, depending on whether an active user has a valid profile. The
 * monitor's settings are put back on each way out, and a follow-up must be set before the menu is
 * entered.
 */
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
// Used to find and remove this menu in the manager, so it must match the name the menu is
// registered under.
constexpr const char* kChooseSlotMenuName = "ChooseSlotMenu";
constexpr const char* kChooseSlotNextMenu = "OptionsMenu";
}  // namespace

// The pointers are borrowed and not deleted here. Flow, menus and sessions may be null: each use
// checks first, and a null session manager counts as no session.
KyChooseSlotMenu::KyChooseSlotMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, IKyGameFlow* flow,
                                   KyMenuManager* menus, KyGameSessionManagerBase* sessions)
    : KyMenuBase(users, link, 1280.0f, 720.0f), m_flow(flow), m_menus(menus), m_sessions(sessions)
{
    SetInputMode(kInputEveryUser);
}

// A null callback drops the object as well. The object is not owned and must stay alive until the
// callback has run.
void KyChooseSlotMenu::SetFollowUp(void* object, FollowUp followUp)
{
    m_followUpObject = followUp != nullptr ? object : nullptr;
    m_followUp = followUp;
}

int32_t KyChooseSlotMenu::FindFollowUpUserSlot() const
{
    // The slot queries need the concrete manager; a null or different one gives -1, meaning nobody
    // to ask.
    const auto* users = dynamic_cast<const KyGameUserManager*>(m_users);
    if (users == nullptr)
        return -1;
    const auto seated = [users](int32_t slot) {
        const KyGameUser* user = users->GetLocalGameUser(slot);
        return user != nullptr && user->HasPlatformUser();
    };
    // The controlling index is range-checked before it is used as a slot. If control sits on an
    // empty slot 0 and slot 1 is seated, the loop below returns 1.
    const int32_t controlling = m_menus != nullptr ? m_menus->GetControllingUserIndex() : -1;
    if (controlling >= 0 && controlling < KyGameUserManagerBase::kMaxUsers && seated(controlling))
        return controlling;
    for (int32_t slot = 0; slot < KyGameUserManagerBase::kMaxUsers; ++slot)
        if (seated(slot))
            return slot;
    return -1;
}

void KyChooseSlotMenu::SetJoinMonitorActive(bool active)
{
    KyGameUserJoinMonitor* monitor = m_flow != nullptr ? m_flow->GetJoinMonitor() : nullptr;
    if (monitor == nullptr)
        return;
    // One closing can pass here twice, from Close and again from OnExit, so this branch must bear
    // repeating.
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
    if (m_followUp != nullptr)
    {
        // The screen's seated person, in a session or not; backing out of the
        // list leaves them seated on that screen.
        m_initialUserSlot = FindFollowUpUserSlot();
        // With nobody seated no choice is started. The slot stays -1, and Tick reports the
        // follow-up as not chosen once the monitor is idle.
        if (m_initialUserSlot < 0)
            return;
        KyLog(kLogStatus, g_logChannelDefault, "KyChooseSlotMenu::SetJoinMonitorActive",
              "Request choose save slot for user %d before going on", m_initialUserSlot);
        if (monitor->RequestChooseSaveSlotForUser(m_initialUserSlot))
            monitor->SetKeepUserOnCancel(m_initialUserSlot, false);
        monitor->ResetSlotChoice(m_initialUserSlot, false);
        return;
    }
    // Without a network session the menu closes on its first tick: a join
    // started now would run on under the deactivated monitor.
    if (m_sessions == nullptr || !m_sessions->IsNetworkSessionActive())
        return;
    auto* users = dynamic_cast<KyGameUserManager*>(m_users);
    for (int32_t i = 0; users != nullptr && i < users->GetUserCount(); ++i)
    {
        KyGameUser* user = users->FindActiveGameUser(i);
        const int32_t slot = user != nullptr ? users->GetLocalSlotOfUser(user) : -1;
        // Skips remote players and users without a local slot, since the monitor's requests are
        // made by local slot.
        if (user == nullptr || !user->IsNetPlayerLocal() || slot < 0)
            continue;
        m_initialUserSlot = slot;
        KyLog(kLogStatus, g_logChannelDefault, "KyChooseSlotMenu::SetJoinMonitorActive",
              "Special case: request choose save slot for initial user");
        // A user who plays a valid profile already is refused by the monitor:
        // the menu then goes on to the options on its first tick.
        monitor->RequestChooseSaveSlotForUser(slot);
        monitor->ResetSlotChoice(slot, false);
        // Only the first local user found is asked; the others get no request from this menu.
        break;
    }
}

void KyChooseSlotMenu::Close()
{
    SetJoinMonitorActive(false);
    if (m_menus != nullptr)
        m_menus->RemoveMenu(kChooseSlotMenuName);
}

// Takes copies and clears the members before closing. If removing the menu runs OnExit, it then
// finds no follow-up and cannot report a second, negative outcome. The callback comes last, so it
// may set a new follow-up or push this menu again without its work being wiped here.
void KyChooseSlotMenu::FinishFollowUp(bool chosen)
{
    const FollowUp followUp = m_followUp;
    void* object = m_followUpObject;
    const int32_t user = m_initialUserSlot;
    m_followUp = nullptr;
    m_followUpObject = nullptr;
    Close();
    // Control moves only after a successful choice; backing out leaves it where it was.
    if (chosen && m_menus != nullptr && user >= 0)
        m_menus->SetControllingUserIndex(user);
    if (followUp != nullptr)
        followUp(object, user, chosen);
}

void KyChooseSlotMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    m_profileCount = 0;
    // Must precede the activation, which stores the chosen user's slot here; the other order would
    // lose it.
    m_initialUserSlot = -1;
    SetJoinMonitorActive(true);
}

void KyChooseSlotMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    auto* users = dynamic_cast<KyGameUserManager*>(m_users);
    // Counted afresh each tick, so a profile gained or dropped during the choice shows up at once.
    m_profileCount = 0;
    for (int32_t i = 0; users != nullptr && i < users->GetUserCount(); ++i)
    {
        if (KyGameUserProfileUtils::HasValidProfile(users->FindActiveGameUser(i)))
            ++m_profileCount;
    }
    KyGameUserJoinMonitor* monitor = m_flow != nullptr ? m_flow->GetJoinMonitor() : nullptr;
    if (m_followUp != nullptr)
    {
        // The choice is over once its join slot is idle again: chosen when
        // the user now plays a profile.
        if (monitor == nullptr || monitor->AreAllSlotsIdle())
            FinishFollowUp(users != nullptr && m_initialUserSlot >= 0 &&
                           KyGameUserProfileUtils::HasValidProfile(users->GetLocalGameUser(m_initialUserSlot)));
        // The session checks below do not apply to a follow-up, whose choice may run offline.
        return;
    }
    // While another menu lies on top, a lost session does not close this one by this path.
    if (m_menus != nullptr && m_menus->IsMenuOnTop(kChooseSlotMenuName) &&
        (m_sessions == nullptr || !m_sessions->IsNetworkSessionActive()))
    {
        Close();
        return;
    }
    if (users == nullptr || monitor == nullptr || !monitor->AreAllSlotsIdle())
        return;
    // The monitor is idle but no active user holds a valid profile, so there is nobody to open the
    // options for.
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
    // Still valid after the removal, because OnExit clears the profile count but not the initial
    // slot.
    m_menus->SetControllingUserIndex(m_initialUserSlot);
}

// The monitor draws after the base menu, so its panels land on top.
void KyChooseSlotMenu::Render(KyRenderer* renderer, KyRenderContext* context)
{
    KyMenuBase::Render(renderer, context);
    if (KyGameUserJoinMonitor* monitor = m_flow != nullptr ? m_flow->GetJoinMonitor() : nullptr)
        monitor->Render(renderer, context);
}

// Does its own cleanup for menus removed without Close. The follow-up is cleared before it is
// called, so a callback that comes back to this menu finds it already gone; the slot it receives
// is -1 when no user was found.
void KyChooseSlotMenu::OnExit(const char* nextState)
{
    m_profileCount = 0;
    SetJoinMonitorActive(false);
    // Taken off the stack by someone else: the follow-up hears that nothing
    // was chosen, once.
    if (m_followUp != nullptr)
    {
        const FollowUp followUp = m_followUp;
        void* object = m_followUpObject;
        m_followUp = nullptr;
        m_followUpObject = nullptr;
        followUp(object, m_initialUserSlot, false);
    }
    KyMenuBase::OnExit(nextState);
}
