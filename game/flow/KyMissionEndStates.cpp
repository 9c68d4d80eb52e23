// The fail-level, complete-mission and end-story sub-states.
#include "game/flow/KyMissionEndStates.h"
#include "game/flow/KyBetweenLevels_local.h"

#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyMenuManager.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyMissionProfileSteps.h"
#include "game/menus/KyMissionSynopsisMenu.h"
#include "game/menus/KyEndStoryMenu.h"
#include "game/profile/KyGameUserProfileUtils.h"
#include "game/profile/KyInventory.h"

namespace
{
// Gives null for a missing manager, an unregistered name or a menu of another type, so callers
// need only one test.
template <class Menu>
Menu* MissionEndMenu(KyMenuManager* menus, const char* name)
{
    return menus != nullptr ? dynamic_cast<Menu*>(menus->FindRegisteredMenu(name)) : nullptr;
}

// Adds up two neighbouring lists, first and first + 1: 0 covers lists 0 and 1, 2 covers lists 2
// and 3. A list the profile lacks counts as nothing.
int32_t MissionEndItems(KyGameUserProfile* profile, int32_t first)
{
    int32_t count = 0;
    for (int32_t list = first; list < first + 2; ++list)
        if (KyInventory* items = KyGameUserProfileUtils::GetCollectedItemList(profile, list))
            count += items->GetTotalItemCount();
    return count;
}
}  // namespace

// Must run before the callers reset the mission statistics and collected items, because the
// figures are read from the live profiles here.
void KyMissionEndSynopsis::FillEntries(KyMissionSynopsisMenu* menu, KyGameUserManagerBase* users, bool updateRecords)
{
    if (menu == nullptr || users == nullptr)
        return;
    // Entries of an earlier synopsis would otherwise stay for users who are skipped below.
    menu->ClearEntries();
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        KyGameUserProfile* profile = user != nullptr ? user->m_profile : nullptr;
        // A skipped user leaves a gap: the entry index is the user index, so with users 0 and 2
        // loaded, entries 0 and 2 are set and 1 stays cleared.
        if (profile == nullptr)
            continue;
        KySynopsisEntry entry;
        entry.stats = profile->m_currentMissionStats;
        // With 5 loot secured and 2 and 1 items in lists 0 and 1, the entry shows 8. The sum goes
        // into the entry only; the profile's own statistics keep the 5.
        entry.itemCount = entry.stats.lootSecured + uint32_t(MissionEndItems(profile, 0));
        entry.secondCount = entry.stats.specialLootSecured + uint32_t(MissionEndItems(profile, 2));
        KySynopsisRecordFlags flags;
        // The records are compared with the finished entry, item counts included, and the flags
        // are filled before the menu gets them. For a failed mission the flags stay at their
        // defaults.
        if (updateRecords)
            KyMissionProfileSteps::Get()->UpdateMissionRecords(*profile, entry, flags);
        menu->SetUserEntry(i, entry, flags);
    }
    // The other machines show our players' cards from their copies of our
    // profiles: those go out now, with the mission's figures as this
    // synopsis shows them (the copies hold none of what the level added on
    // the owner's machine; the synopsis refreshes a card as its profile comes).
    KyMissionProfileSteps::SendLocalProfilesToEveryMachine();
}

// --- Fail level ------------------------------------------------------------------------

void KyFailLevelState::ShowSynopsis()
{
    if (m_menus == nullptr)
        return;
    if (auto* menu = MissionEndMenu<KyMissionSynopsisMenu>(m_menus, "SynopsisMenu"))
    {
        menu->SetMode(1);
        menu->GetDoneEvent().Add(&KyFailLevelState::RaiseDone, this);
        KyMissionEndSynopsis::FillEntries(menu, m_users, false);
    }
    else
        GoOnWithoutMenu("KyFailLevelState::ShowSynopsis", "SynopsisMenu");
    IKyMissionProfileSteps* steps = KyMissionProfileSteps::Get();
    // Settling starts only after the entries are filled and the profiles sent, or the synopsis
    // would show figures already reset.
    steps->ResetMissionStatsForCurrentUsers(false, false);
    steps->ApplyNodeMapEntriesForCurrentUsers(m_users);
    steps->ResetNodeMapForCurrentUsers(m_users, false);
    steps->ResetMissionItems(m_users);
    m_menus->PushMenu("SynopsisMenu");
}

// Runs from both OnExit and OnDestroy, so it has to bear being called twice.
void KyFailLevelState::CloseSynopsis()
{
    // The result is dropped here, whereas Tick raises the done event on it: closing must not count
    // as finishing.
    TakeGoOnWithoutMenu();
    if (m_menus == nullptr)
        return;
    // Takes back the raw pointer to this state, so that the menu can't call into it after it has
    // been left.
    if (auto* menu = MissionEndMenu<KyMissionSynopsisMenu>(m_menus, "SynopsisMenu"))
        menu->GetDoneEvent().Remove(&KyFailLevelState::RaiseDone, this);
    m_menus->RemoveMenu("SynopsisMenu");
}

// --- Complete mission ----------------------------------------------------------------------

void KyCompleteMissionState::ShowSynopsis()
{
    if (m_menus == nullptr)
        return;
    if (auto* menu = MissionEndMenu<KyMissionSynopsisMenu>(m_menus, "SynopsisMenu"))
    {
        menu->SetMode(0);
        menu->GetDoneEvent().Add(&KyCompleteMissionState::OnSynopsisDone, this);
        // Passing true lets this mission raise the personal bests, which the failed-mission path
        // doesn't do.
        KyMissionEndSynopsis::FillEntries(menu, m_users, true);
    }
    else
        GoOnWithoutMenu("KyCompleteMissionState::ShowSynopsis", "SynopsisMenu");
    IKyMissionProfileSteps* steps = KyMissionProfileSteps::Get();
    steps->ResetMissionStatsForCurrentUsers(false, false);
    steps->ApplyNodeMapEntriesForCurrentUsers(m_users);
    steps->ResetNodeMapForCurrentUsers(m_users, true);
    // Only a completed mission takes this step. It has to follow FillEntries, which counts the
    // collected items.
    steps->ClearFirstCollectedItemListsForCurrentUsers(m_users);
    steps->ResetMissionItems(m_users);
    m_menus->PushMenu("SynopsisMenu");
}

void KyCompleteMissionState::CloseSynopsis()
{
    TakeGoOnWithoutMenu();
    if (m_menus != nullptr)
    {
        if (auto* menu = MissionEndMenu<KyMissionSynopsisMenu>(m_menus, "SynopsisMenu"))
            menu->GetDoneEvent().Remove(&KyCompleteMissionState::OnSynopsisDone, this);
        m_menus->RemoveMenu("SynopsisMenu");
    }
    // Cleared even without a menu manager, so that one mission's choice doesn't carry over to the
    // next. SetShowEndStory must therefore come after the previous close and before the done
    // event, which passes the flag on.
    m_showEndStory = false;
}

// --- End story -------------------------------------------------------------------------------

void KyEndStoryState::OnEnter(const char*)
{
    if (m_menus != nullptr)
    {
        if (auto* menu = MissionEndMenu<KyEndStoryMenu>(m_menus, "EndStoryMenu"))
            menu->GetDoneEvent().Add(&KyEndStoryState::OnMenuDone, this);
        else
            GoOnWithoutMenu("KyEndStoryState::OnEnter", "EndStoryMenu");
        m_menus->PushMenu("EndStoryMenu");
    }
    // The menu is pushed before the loading screen is told to go, so the screen doesn't give way
    // to a view without it.
    KyGameLoadingScreen* loading = m_game != nullptr ? m_game->GetLoadingScreen() : nullptr;
    if (loading != nullptr && loading->IsShowing())
        loading->UpdateTransition();
}

// Reached from the menu's event or, when the menu is missing, from Tick.
void KyEndStoryState::OnEndStoryMenuDone()
{
    // Unsubscribing before the invoke keeps a second event from the menu from raising done twice.
    // The later close removes the listener again.
    if (auto* menu = MissionEndMenu<KyEndStoryMenu>(m_menus, "EndStoryMenu"))
        menu->GetDoneEvent().Remove(&KyEndStoryState::OnMenuDone, this);
    m_done.Invoke();
}

void KyEndStoryState::CloseEndStoryMenu()
{
    TakeGoOnWithoutMenu();
    if (m_menus == nullptr)
        return;
    if (auto* menu = MissionEndMenu<KyEndStoryMenu>(m_menus, "EndStoryMenu"))
        menu->GetDoneEvent().Remove(&KyEndStoryState::OnMenuDone, this);
    m_menus->RemoveMenu("EndStoryMenu");
}
