// The staging screen's online options: the popup each option opens (host,
// search, join by code, go offline, open to the public or make private,
// invite), and the join of a host found by a search or a code, which waits
// for the loading screen to cover the screen before it follows the host.
#include "game/menus/KyPlayerStagingMenu.h"

#include <memory>

#include "engine/core/KyLog.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "engine/ui/KyMenuManager.h"
#include "game/data/KyMissionData.h"
#include "game/menus/KyOnlinePopupMenu.h"
#include "game/menus/setup/KyOnlineOptionsMenuItem.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyStagingExitInfo.h"
#include "game/menus/KyPlayerStagingMenu_local.h"

using namespace KyPlayerStagingLocal;

// Turns a choice in a user's options panel into the registered online popup, and the popup's join
// results into a covered move after the host. The option handlers pass an action and a listening
// level to OpenOnlinePopupFromOptions, which subscribes this screen before it pushes the popup.
// ForgetOnlinePopup undoes the subscriptions, and m_popupListening tells whether there are any. A
// join result starts CoverForJoin, whose phase 0 callback runs ClientAdvanceToRunMission. The
// results of a post-level join wait in m_joinResults between those two steps.
bool KyPlayerStagingMenu::TryOpenOnlineOptions(int32_t user)
{
    const KyGameUserManagerBase* users = GetUserManager();
    // The range test on user stands before the calls that take it as an index, so a bad index ends
    // the check early. One open options panel refuses every user, not just its own, and a refusal
    // leaves the panel state as it was.
    if (!m_online || users == nullptr || user < 0 || user >= kPanelCount || !Plays(users->GetActiveGameUser(user)) ||
        m_stagingMode == 1 || m_optionsPanelsOpen != 0 || ShownChooser(user) != nullptr || (m_readyTimer != nullptr && m_readyTimer->IsCountdownRunning()))
        return false;
    SetUserPanelState(user, kPanelOnlineOptions);
    return true;
}

// Looks the popup up by name on each call, so no pointer to it is kept that could outlive it. A
// menu of another type under that name gives null through the dynamic_cast, as does a missing
// manager.
KyOnlinePopupMenu* KyPlayerStagingMenu::FindOnlinePopup() const
{
    KyMenuManager* menus = GetMenuManager();
    return menus != nullptr ? dynamic_cast<KyOnlinePopupMenu*>(menus->FindRegisteredMenu(kStagingOnlinePopupName))
                            : nullptr;
}

// searchEndedLists is a cumulative level: 0 listens for the close alone, 1 adds a declined search
// and both join results, 2 also adds a cancelled join code.
void KyPlayerStagingMenu::OpenOnlinePopupFromOptions(KyOnlineOptionsMenuItem* item, int32_t action,
                                                     int32_t searchEndedLists)
{
    if (item == nullptr)
        return;
    // The panel goes back to its information first, so it does so even when the popup can't be
    // opened below.
    SetUserPanelState(item->GetPanelUser(), kPanelInformation);
    KyOnlinePopupMenu* popup = FindOnlinePopup();
    KyMenuManager* menus = GetMenuManager();
    if (popup == nullptr || menus == nullptr || menus->IsMenuActive(kStagingOnlinePopupName))
    {
        KyLog(kLogError, g_logChannelDefault, "KyPlayerStagingMenu::OpenOnlinePopupFromOptions",
              "Unable to open the online popup for action %d", int(action));
        return;
    }
    // Subscriptions left from an earlier opening go first, so that this one starts with none and
    // the flag matches what is added below.
    ForgetOnlinePopup();
    popup->SetRequestedAction(action);
    popup->m_onClosed.Add(&KyPlayerStagingMenu::OnOnlinePopupClosed, this);
    if (searchEndedLists >= 1)
    {
        popup->m_onSearchDeclined.Add(&KyPlayerStagingMenu::OnOnlinePopupSearchEnded, this);
        popup->m_onJoinNodeMap.Add(&KyPlayerStagingMenu::OnOnlinePopupJoinedNodeMap, this);
        popup->m_onJoinPostLevel.Add(&KyPlayerStagingMenu::OnOnlinePopupJoinedPostLevel, this);
    }
    if (searchEndedLists >= 2)
        popup->m_onJoinCodeCancelled.Add(&KyPlayerStagingMenu::OnOnlinePopupSearchEnded, this);
    // Set before the push, so that a callback raised while the menu is being pushed already finds
    // the state that ForgetOnlinePopup needs to unsubscribe.
    m_popupListening = true;
    m_popupSearchLists = searchEndedLists;
    menus->PushMenu(kStagingOnlinePopupName);
}

// Removes all five handlers whatever level was subscribed, and does nothing on a second call. The
// flag and level are cleared even if the popup is no longer registered.
void KyPlayerStagingMenu::ForgetOnlinePopup()
{
    if (!m_popupListening)
        return;
    if (KyOnlinePopupMenu* popup = FindOnlinePopup())
    {
        popup->m_onClosed.Remove(&KyPlayerStagingMenu::OnOnlinePopupClosed, this);
        popup->m_onSearchDeclined.Remove(&KyPlayerStagingMenu::OnOnlinePopupSearchEnded, this);
        popup->m_onJoinCodeCancelled.Remove(&KyPlayerStagingMenu::OnOnlinePopupSearchEnded, this);
        popup->m_onJoinNodeMap.Remove(&KyPlayerStagingMenu::OnOnlinePopupJoinedNodeMap, this);
        popup->m_onJoinPostLevel.Remove(&KyPlayerStagingMenu::OnOnlinePopupJoinedPostLevel, this);
    }
    m_popupListening = false;
    m_popupSearchLists = 0;
}

// The popup's callbacks are static functions; self is the screen pointer that was handed to Add.
void KyPlayerStagingMenu::OnOnlinePopupClosed(void* self, int32_t, int32_t)
{
    static_cast<KyPlayerStagingMenu*>(self)->ForgetOnlinePopup();
}

void KyPlayerStagingMenu::OnOnlinePopupJoinedNodeMap(void* self, int32_t)
{
    static_cast<KyPlayerStagingMenu*>(self)->BeginJoinNodeMap();
}

void KyPlayerStagingMenu::OnOnlinePopupJoinedPostLevel(void* self, int32_t, const KyLevelResultsData* results)
{
    static_cast<KyPlayerStagingMenu*>(self)->BeginJoinPostLevel(results);
}

void KyPlayerStagingMenu::BeginJoinNodeMap()
{
    const KyGameUserManagerBase* users = GetUserManager();
    // Only a client follows a host, and the screen must be open and not already on its way out.
    if (!m_active || m_leaving || users == nullptr || users->IsHost())
        return;
    CoverForJoin(&KyPlayerStagingMenu::OnJoinNodeMapCovered);
}

void KyPlayerStagingMenu::BeginJoinPostLevel(const KyLevelResultsData* results)
{
    const KyGameUserManagerBase* users = GetUserManager();
    if (!m_active || m_leaving || users == nullptr || users->IsHost())
        return;
    // The results are copied because the covered callback runs after this call, when the sender's
    // pointer may no longer hold. Null results leave a default-constructed object, so the later
    // step still gets a pointer.
    m_joinResults = std::make_unique<KyLevelResultsData>();
    if (results != nullptr)
        *m_joinResults = *results;
    CoverForJoin(&KyPlayerStagingMenu::OnJoinPostLevelCovered);
}

// The counterpart of the two Begin methods for a closed screen: it goes on only while m_active is
// false, and picks the covered callback by postLevel.
void KyPlayerStagingMenu::FollowHostFromMainMenu(bool postLevel, const KyLevelResultsData* results)
{
    const KyGameUserManagerBase* users = GetUserManager();
    if (m_active || users == nullptr || users->IsHost())
        return;
    // No node-map exit of the host reached this screen while it was closed.
    m_nodeMapExitValid = false;
    if (postLevel)
    {
        m_joinResults = std::make_unique<KyLevelResultsData>();
        if (results != nullptr)
            *m_joinResults = *results;
    }
    CoverForJoin(postLevel ? &KyPlayerStagingMenu::OnJoinPostLevelCovered : &KyPlayerStagingMenu::OnJoinNodeMapCovered);
}

void KyPlayerStagingMenu::OnJoinNodeMapCovered(void* self, int32_t phase)
{
    auto* menu = static_cast<KyPlayerStagingMenu*>(self);
    // Only phase 0 continues the join; the other phases leave the cover registered.
    if (phase != 0)
        return;
    menu->ForgetJoinCover();
    menu->ClientAdvanceToRunMission(kPendingMissionNodeMap, nullptr);
}

void KyPlayerStagingMenu::OnJoinPostLevelCovered(void* self, int32_t phase)
{
    auto* menu = static_cast<KyPlayerStagingMenu*>(self);
    if (phase != 0)
        return;
    menu->ForgetJoinCover();
    // The menu keeps ownership while the results are lent to this call, so the reset has to come
    // after it.
    menu->ClientAdvanceToRunMission(kPendingMissionJoinPostLevel, nullptr, menu->m_joinResults.get());
    menu->m_joinResults.reset();
}

void KyPlayerStagingMenu::OnOnlinePopupSearchEnded(void* self, int32_t)
{
    auto* menu = static_cast<KyPlayerStagingMenu*>(self);
    // Unsubscribes before the popup is removed, so that a close notice from the removal does not
    // come back to this screen.
    menu->ForgetOnlinePopup();
    if (KyMenuManager* menus = menu->GetMenuManager(); menus != nullptr && menus->IsMenuActive(kStagingOnlinePopupName))
        menus->RemoveMenu(kStagingOnlinePopupName);
}

void KyPlayerStagingMenu::OnOptionsBack(void* self, KyOnlineOptionsMenuItem* item)
{
    // The item names the panel's user, so without one there is no panel to switch back.
    if (item != nullptr)
        static_cast<KyPlayerStagingMenu*>(self)->SetUserPanelState(item->GetPanelUser(), kPanelInformation);
}

void KyPlayerStagingMenu::OnOptionsHostPrivate(void* self, KyOnlineOptionsMenuItem* item)
{
    static_cast<KyPlayerStagingMenu*>(self)->OpenOnlinePopupFromOptions(item, KyOnlinePopupMenu::kActionHostPrivate, 0);
}

void KyPlayerStagingMenu::OnOptionsHostPublic(void* self, KyOnlineOptionsMenuItem* item)
{
    static_cast<KyPlayerStagingMenu*>(self)->OpenOnlinePopupFromOptions(item, KyOnlinePopupMenu::kActionHostPublic, 0);
}

void KyPlayerStagingMenu::OnOptionsSearch(void* self, KyOnlineOptionsMenuItem* item)
{
    // Level 1: a declined search takes the popup down, and a found host leads to one of the two
    // joins.
    static_cast<KyPlayerStagingMenu*>(self)->OpenOnlinePopupFromOptions(item, KyOnlinePopupMenu::kActionSearch, 1);
}

void KyPlayerStagingMenu::OnOptionsSearchJoinCode(void* self, KyOnlineOptionsMenuItem* item)
{
    // Level 2: cancelling the code entry ends the popup in the same way as a declined search.
    static_cast<KyPlayerStagingMenu*>(self)->OpenOnlinePopupFromOptions(item, KyOnlinePopupMenu::kActionJoinCode, 2);
}

void KyPlayerStagingMenu::OnOptionsGoOffline(void* self, KyOnlineOptionsMenuItem* item)
{
    static_cast<KyPlayerStagingMenu*>(self)->OpenOnlinePopupFromOptions(item, KyOnlinePopupMenu::kActionGoOffline, 0);
}

void KyPlayerStagingMenu::OnOptionsOpenToPublic(void* self, KyOnlineOptionsMenuItem* item)
{
    static_cast<KyPlayerStagingMenu*>(self)->OpenOnlinePopupFromOptions(item, KyOnlinePopupMenu::kActionOpenToPublic,
                                                                        0);
}

void KyPlayerStagingMenu::OnOptionsMakePrivate(void* self, KyOnlineOptionsMenuItem* item)
{
    static_cast<KyPlayerStagingMenu*>(self)->OpenOnlinePopupFromOptions(item, KyOnlinePopupMenu::kActionMakePrivate, 0);
}

void KyPlayerStagingMenu::OnOptionsInvite(void* self, KyOnlineOptionsMenuItem* item)
{
    static_cast<KyPlayerStagingMenu*>(self)->OpenOnlinePopupFromOptions(item, KyOnlinePopupMenu::kActionInvite, 0);
}
