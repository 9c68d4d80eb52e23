// The staging screen's drop-out: a seated user asks to leave, answers the
// prompt on his panel, goes offline through the online popup first when he
// is the only one here in an online session, and leaves the session, his
// platform user and his profile.
#include "game/menus/KyPlayerStagingMenu.h"

#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyChooseSlotPromptMenuItem.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyOnlinePopupMenu.h"
#include "game/menus/KyPlayerInfoMenuItem.h"
#include "game/online/IKyJoinMonitorHost.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "game/profile/KyGameUserProfileQueries.h"
#include "game/menus/KyPlayerStagingMenu_local.h"

using namespace KyPlayerStagingLocal;

namespace
{
// A yes on the prompt leads straight to DropOutUser, or first to the online popup, whose closing
// calls DropOutUser with the seat stored in m_dropOutAfterPopup. DropOutUser runs OnPreResetUser
// while the user still has his session place, platform user and profile, because that step reads
// them and decides whether the platform user is kept. The prompts sit in an array indexed by user,
// and a non-null entry means that one is open. Seat indices and local slots are separate numbers
// here: prompts and panels go by seat, while session, profile and join calls go by local slot.
constexpr const char* kDropOutLines[] = {"ksiConfirmDropOutSmall1", "ksiConfirmDropOutSmall2",
                                         "ksiConfirmDropOutSmall3", "ksiConfirmDropOutSmall4"};
// Holds as many lines as kDropOutLines, because ShowDropOutPrompt passes the same 4 to Show
// whichever array it picks.
constexpr const char* kDropOutLastOnlineLines[] = {"ksiConfirmDropOutLastOnlineSmall1",
                                                   "ksiConfirmDropOutLastOnlineSmall2",
                                                   "ksiConfirmDropOutLastOnlineSmall3",
                                                   "ksiConfirmDropOutLastOnlineSmall4"};
KyGameSessionManagerBase* DropOutSessions()
{
    IKyGameFlow* flow = StagingFlow();
    return flow != nullptr ? flow->GetSessionManager() : nullptr;
}

// The local users that play through a network player.
int32_t CountLocalNetworkUsers(const KyGameUserManagerBase* users)
{
    // A null manager ends the loop at once and gives 0. An empty seat gives a null cast and adds
    // nothing. With two local users who have network players and a third without one, the result
    // is 2.
    int32_t count = 0;
    for (int32_t i = 0; users != nullptr && i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        auto* user = dynamic_cast<const KyGameUser*>(users->GetActiveGameUser(i));
        count += user != nullptr && user->IsNetPlayerLocal() && user->GetNetworkPlayer() != nullptr ? 1 : 0;
    }
    return count;
}

// The count must be exactly 1 and this user must have a network player himself; otherwise a user
// without one would pass as the last online player while the count came from somebody else. A
// missing session manager or an inactive network session gives false.
bool OnlyOnlineLocalUser(const KyGameUserManagerBase* users, int32_t user)
{
    KyGameSessionManagerBase* sessions = DropOutSessions();
    auto* game = users != nullptr ? dynamic_cast<const KyGameUser*>(users->GetActiveGameUser(user)) : nullptr;
    return sessions != nullptr && sessions->IsNetworkSessionActive() && game != nullptr &&
           game->GetNetworkPlayer() != nullptr && CountLocalNetworkUsers(users) == 1;
}
}  // namespace

KyChooseSlotPromptMenuItem* KyPlayerStagingMenu::GetDropOutPrompt(int32_t user) const
{
    return user >= 0 && user < kPanelCount ? m_dropOutPrompts[user] : nullptr;
}

void KyPlayerStagingMenu::ShowDropOutPrompt(int32_t user)
{
    const KyGameUserManagerBase* users = GetUserManager();
    // An open prompt blocks a second one for the same seat, which would overwrite the pointer
    // RemoveDropOutPrompt needs to destroy the first.
    if (user < 0 || user >= kPanelCount || m_panels[user] == nullptr || m_dropOutPrompts[user] != nullptr ||
        users == nullptr || users->GetActiveGameUser(user) == nullptr)
        return;
    auto* prompt = new KyChooseSlotPromptMenuItem(GetUserManager());
    KyChooseSlotPromptSettings settings;
    settings.acceptLabelId = 4;
    settings.backLabelId = 6;
    prompt->SetSettings(settings);
    // The wording is chosen when the prompt opens. OnDropOutPromptResponse tests the same
    // condition again, since local users can come or go before the answer.
    prompt->Show(user, 4, OnlyOnlineLocalUser(users, user) ? kDropOutLastOnlineLines : kDropOutLines, true, this,
                 &KyPlayerStagingMenu::OnDropOutPromptResponse, false);
    float position[3] = {};
    KyGameMenuUtils::GetPlayerSetupClipPosition(user, position);
    prompt->SetPosition(position[0], position[1]);
    AddItem(prompt);
    m_dropOutPrompts[user] = prompt;
    // The prompt takes the place of the panel, so the panel is hidden until RemoveDropOutPrompt
    // brings it back.
    m_panels[user]->SetVisible(false);
}

void KyPlayerStagingMenu::RemoveDropOutPrompt(int32_t user)
{
    if (user < 0 || user >= kPanelCount || m_dropOutPrompts[user] == nullptr)
        return;
    // Destroy comes before the pointer is cleared, and the cleared pointer is what lets
    // ShowDropOutPrompt open a new prompt for this seat.
    m_dropOutPrompts[user]->Destroy();
    m_dropOutPrompts[user] = nullptr;
    // A panel in another state is left as it is, so closing the prompt does not reveal an
    // information card for a seat that is not showing one.
    if (m_panels[user] != nullptr && m_panelStates[user] == kPanelInformation)
        m_panels[user]->SetVisible(true);
}

// The prompt answers once and hides itself: 0 yes, 1 backed out.
void KyPlayerStagingMenu::OnDropOutPromptResponse(void* self, int32_t localUser, int32_t answer)
{
    auto* menu = static_cast<KyPlayerStagingMenu*>(self);
    const int32_t user = localUser;
    // An answer that arrives after the screen went inactive, or for a seat with no recorded
    // prompt, is dropped.
    if (!menu->m_active || user < 0 || user >= kPanelCount || menu->m_dropOutPrompts[user] == nullptr)
        return;
    menu->RemoveDropOutPrompt(user);
    if (answer != 0)
        return;
    // The only online player goes offline through the popup first.
    KyMenuManager* menus = menu->GetMenuManager();
    KyOnlinePopupMenu* popup = menu->FindOnlinePopup();
    if (OnlyOnlineLocalUser(menu->GetUserManager(), user) && popup != nullptr && menus != nullptr)
    {
        // With the popup already open, neither the stored seat nor the listener is touched, and
        // the answer ends here.
        if (!menus->IsMenuActive(kStagingOnlinePopupName))
        {
            menu->ForgetOnlinePopup();
            // The seat and the listener are set before PushMenu, so the close callback finds both
            // however soon the popup ends.
            menu->m_dropOutAfterPopup = user;
            popup->SetRequestedAction(KyOnlinePopupMenu::kActionGoOffline);
            popup->m_onClosed.Add(&KyPlayerStagingMenu::OnOnlinePopupClosedAfterDropOut, menu);
            menus->PushMenu(kStagingOnlinePopupName);
        }
        return;
    }
    menu->DropOutUser(user);
}

void KyPlayerStagingMenu::OnOnlinePopupClosedAfterDropOut(void* self, int32_t, int32_t)
{
    auto* menu = static_cast<KyPlayerStagingMenu*>(self);
    if (KyOnlinePopupMenu* popup = menu->FindOnlinePopup())
        popup->m_onClosed.Remove(&KyPlayerStagingMenu::OnOnlinePopupClosedAfterDropOut, menu);
    // The seat is copied and reset to -1 before DropOutUser runs, so a later close finds nobody
    // waiting. The screen must still be active for the drop-out to go ahead.
    const int32_t user = menu->m_dropOutAfterPopup;
    menu->m_dropOutAfterPopup = -1;
    if (menu->m_active && user != -1)
        menu->DropOutUser(user);
}

// The user leaves the session, its platform user (unless marked to keep
// it) and its profile, and its panel empties. The last user to leave is
// remembered (its pre-reset step) and chooses a save slot again; leaving
// that choice takes the screen back to the front end.
void KyPlayerStagingMenu::DropOutUser(int32_t user)
{
    KyGameUserManagerBase* users = GetUserManager();
    auto* game = users != nullptr ? dynamic_cast<KyGameUser*>(users->GetActiveGameUser(user)) : nullptr;
    if (game == nullptr)
        return;
    auto* seats = dynamic_cast<KyGameUserManager*>(users);
    // A slot of -1 skips the pre-reset step, the session removal and the profile clearing; the
    // platform user, pad, ready flag and panels are still handled.
    const int32_t localSlot = seats != nullptr ? seats->GetLocalSlotOfUser(game) : -1;
    if (localSlot >= 0)
        OnPreResetUser(localSlot);
    if (KyGameSessionManagerBase* sessions = DropOutSessions(); sessions != nullptr && localSlot >= 0)
        sessions->RemoveLocalPlayerFromSession(localSlot, 1);
    // OnPreResetUser has just set this flag when the slot was valid: true for the last user to
    // leave, false when another user remains or is joining.
    if (!game->GetKeepPlatformUserOnReset())
        game->SetPlatformUser(nullptr);
    IKyGameFlow* flow = IKyGameFlow::Peek();
    KyGameUserJoinMonitor* joins = flow != nullptr ? flow->GetJoinMonitor() : nullptr;
    if (IKyJoinProfiles* profiles = joins != nullptr ? joins->GetProfiles() : nullptr; profiles != nullptr && localSlot >= 0)
        profiles->ClearUserProfile(localSlot);
    // The screen reads every user's own menu pad: what the user still holds
    // (a hold under way, repeats) goes with it; the accept that answered,
    // still down, gives no fresh press to the list that comes next.
    if (KyMenuGamePad* pad = KyDynamicCast<KyMenuGamePad>(game->FindGamePad("menu")))
    {
        pad->Reset();
        pad->SuppressSelectPress();
    }
    // The seat's ready flag is lowered so that it does not outlast the user who raised it. The
    // bound keeps the index within the timer's slots.
    if (m_readyTimer != nullptr && user < KyGameMenuReadyTimer::kSlotCount)
        m_readyTimer->SetReadyFlag(user, 0);
    KyLog(kLogStatus, g_logChannelDefault, "KyPlayerStagingMenu::DropOutUser", "User %d dropped out", int(user));
    // Comes last, so the panels are matched to the users after all the changes above.
    SyncPanels();
}

void KyPlayerStagingMenu::OnPreResetUserListener(void* self, int32_t localSlot)
{
    static_cast<KyPlayerStagingMenu*>(self)->OnPreResetUser(localSlot);
}

// Decides whether this user is the last one here. Another local slot in the session with a
// platform user settles it as no; failing that, a joining user does. With slot 0 leaving and slot
// 2 in the session with a platform user, the method returns in the first loop and m_lastDropOut
// keeps its former value.
void KyPlayerStagingMenu::OnPreResetUser(int32_t localSlot)
{
    IKyGameFlow* flow = StagingFlow();
    auto* seats = flow != nullptr ? dynamic_cast<KyGameUserManager*>(flow->GetGameUserManager()) : nullptr;
    KyGameSessionManagerBase* sessions = flow != nullptr ? flow->GetSessionManager() : nullptr;
    KyGameUserJoinMonitor* joins = flow != nullptr ? flow->GetJoinMonitor() : nullptr;
    KyGameUser* user = seats != nullptr ? seats->GetLocalGameUser(localSlot) : nullptr;
    if (sessions == nullptr || joins == nullptr || user == nullptr)
        return;
    bool otherInSession = false;
    for (int32_t slot = 0; slot < KyGameUserManagerBase::kMaxUsers; ++slot)
    {
        if (slot == localSlot || !sessions->IsLocalSlotInSession(slot))
            continue;
        const KyGameUser* other = seats->GetLocalGameUser(slot);
        if (other != nullptr && other->GetPlatformUser() != nullptr)
        {
            user->SetKeepPlatformUserOnReset(false);
            return;
        }
        // This slot is in the session but has no platform user. It does not end the search, but it
        // stops the loop below from adding a joining user to the session.
        otherInSession = true;
    }
    for (int32_t i = 0; i < KyGameUserJoinMonitor::kSlotCount; ++i)
    {
        const KyGameUserJoinMonitor::UserData& data = joins->GetSlot(i);
        // A free entry is read as -1, so its stored index is not used. The leaving user's own
        // entry is passed over too.
        const int32_t joining = data.IsFree() ? -1 : data.m_gameUserIndex;
        if (joining < 0 || joining == localSlot)
            continue;
        // With no other local slot in the session, the joining user is added before the leaving
        // one is removed by DropOutUser, so a local player stays in it.
        if (!otherInSession)
            sessions->AddLocalPlayerToSession(joining);
        user->SetKeepPlatformUserOnReset(false);
        return;
    }
    // Reached when no other user remains or is joining. The platform user and the profile's
    // validity are recorded now because DropOutUser clears the profile afterwards.
    m_lastDropOut.user = user;
    m_lastDropOut.platformUser = user->GetPlatformUser();
    m_lastDropOut.hadProfile = KyGameUserProfileUtils::HasValidProfile(user);
    user->SetKeepPlatformUserOnReset(true);
    KyLog(kLogStatus, g_logChannelDefault, "KyPlayerStagingMenu::OnPreResetUser", "Set last drop out user to %p, profile valid=%u",
          static_cast<void*>(user), m_lastDropOut.hadProfile ? 1u : 0u);
}
