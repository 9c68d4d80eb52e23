// The node-map and player-setup sub-states.
#include "game/flow/KyLevelSetupStates.h"

#include "engine/ui/KyMenuManager.h"
#include "game/data/KyEntityLibrary.h"
#include "game/flow/KyMissionProfileSteps.h"
#include "game/menus/KyContiguousMenu.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/menus/KyNodeMapMenu.h"

namespace
{
// Looks the menu up by its registered name on every use, so the states keep no menu pointer that
// could go stale. The result is null without a manager, for an unregistered name or for a menu of
// another type, so callers must check it.
template <class Menu>
Menu* LevelSetupMenu(KyMenuManager* menus, const char* name)
{
    return menus != nullptr ? dynamic_cast<Menu*>(menus->FindRegisteredMenu(name)) : nullptr;
}

// Only queues the transition; when no contiguous scene is found, the request is dropped.
void OpenInContiguousScene(KyMenuManager* menus, const char* name)
{
    if (KyContiguousMenu* scene = KyContiguousMenu::Find(menus))
        scene->QueueTransition(name);
}
}  // namespace

// --- Node map -----------------------------------------------------------------------

void KyNodeMapState::ConnectMenu()
{
    if (m_menus == nullptr)
        return;
    // The flag keeps a second call from adding the relays twice, which would pass each choice on
    // twice. With the menu not yet registered it stays false, so a later call can still connect.
    if (auto* menu = LevelSetupMenu<KyNodeMapMenu>(m_menus, "NodeMapMenu"); menu != nullptr && !m_connected)
    {
        menu->GetHostAdvanceEvent().Add(&KyNodeMapState::RelayHostAdvance, this);
        menu->GetClientAdvanceEvent().Add(&KyNodeMapState::RelayClientAdvance, this);
        menu->GetLockboxEvent().Add(&KyNodeMapState::RelayLockbox, this);
        menu->GetPlayerSetupEvent().Add(&KyNodeMapState::RelayPlayerSetup, this);
        menu->GetExitEvent().Add(&KyNodeMapState::RelayExit, this);
        menu->GetLeaveMissionEvent().Add(&KyNodeMapState::RelayLeaveMission, this);
        m_connected = true;
    }
    // Only a pause menu on top is removed; one lying under another menu stays.
    if (m_menus->IsMenuOnTop("PauseMenu"))
        m_menus->RemoveMenu("PauseMenu");
    // Runs even when the relays were already connected or the menu was not found.
    OpenInContiguousScene(m_menus, "NodeMapMenu");
}

void KyNodeMapState::DisconnectMenu()
{
    // Exit, destroy and the destructor all lead here, so repeated calls must do nothing.
    if (!m_connected)
        return;
    // Cleared before the lookup, so the state counts as disconnected even if the menu is gone, and
    // the next entry subscribes afresh.
    m_connected = false;
    auto* menu = LevelSetupMenu<KyNodeMapMenu>(m_menus, "NodeMapMenu");
    if (menu == nullptr)
        return;
    // Each removal must name the same function and object as its Add in ConnectMenu; a relay added
    // there needs its counterpart here.
    menu->GetHostAdvanceEvent().Remove(&KyNodeMapState::RelayHostAdvance, this);
    menu->GetClientAdvanceEvent().Remove(&KyNodeMapState::RelayClientAdvance, this);
    menu->GetLockboxEvent().Remove(&KyNodeMapState::RelayLockbox, this);
    menu->GetPlayerSetupEvent().Remove(&KyNodeMapState::RelayPlayerSetup, this);
    menu->GetExitEvent().Remove(&KyNodeMapState::RelayExit, this);
    menu->GetLeaveMissionEvent().Remove(&KyNodeMapState::RelayLeaveMission, this);
}

// The list hands back the pointer given to Add, which is why this cast to the state holds.
void KyNodeMapState::RelayHostAdvance(void* self, const KyNodeMapLevelChoice& choice)
{
    static_cast<KyNodeMapState*>(self)->m_hostAdvance.Invoke(choice);
}

void KyNodeMapState::RelayClientAdvance(void* self) { static_cast<KyNodeMapState*>(self)->m_clientAdvance.Invoke(); }

void KyNodeMapState::RelayLockbox(void* self, int32_t index) { static_cast<KyNodeMapState*>(self)->m_lockbox.Invoke(index); }

void KyNodeMapState::RelayPlayerSetup(void* self, bool automatic)
{
    static_cast<KyNodeMapState*>(self)->m_playerSetup.Invoke(automatic);
}

// The menu reports only the user; the relay adds the second argument, always true here.
void KyNodeMapState::RelayExit(void* self, int32_t user) { static_cast<KyNodeMapState*>(self)->m_exit.Invoke(user, true); }

void KyNodeMapState::RelayLeaveMission(void* self) { static_cast<KyNodeMapState*>(self)->m_leaveMission.Invoke(); }

// --- Player setup ----------------------------------------------------------------------

KyPlayerSetupState::KyPlayerSetupState(KyGameManager* game, KyMenuManager* menus, KyGameUserManagerBase* users)
    : m_game(game), m_menus(menus), m_users(users)
{
}

// Takes the relays off the menu, which would otherwise keep a pointer to a destroyed state.
KyPlayerSetupState::~KyPlayerSetupState() { DisconnectMenu(); }

void KyPlayerSetupState::SetEntityLibrary(KyEntityLibrary* library)
{
    if (m_entityLibrary.Get() != library)
        m_entityLibrary = library;
}

void KyPlayerSetupState::ConnectMenu()
{
    if (m_menus == nullptr)
        return;
    if (auto* menu = LevelSetupMenu<KyPlayerSetupMenu>(m_menus, "PlayerSetupMenu"); menu != nullptr && !m_connected)
    {
        // The items are counted only after an entry from the node map. With that flag set, 3 items
        // give mode 1 and 0 items give mode 0; without it the mode is 0 whatever the users carry.
        // The flag must therefore be set before the state is entered, as a menu already connected
        // keeps its mode.
        const bool exchange =
            m_enteredFromNodeMapEntry && KyMissionProfileSteps::Get()->CountMissionItemsOfCurrentUsers(m_users) != 0;
        menu->SetEntryMode(exchange ? 1 : 0);
        menu->GetDoneEvent().Add(&KyPlayerSetupState::RelayDone, this);
        menu->GetSetupAllowedEvent().Add(&KyPlayerSetupState::RelaySetupAllowed, this);
        menu->GetExitEvent().Add(&KyPlayerSetupState::RelayExit, this);
        menu->GetLeaveMissionEvent().Add(&KyPlayerSetupState::RelayLeaveMission, this);
        menu->GetCommitLockboxEvent().Add(&KyPlayerSetupState::CommitLockbox, this);
        m_connected = true;
    }
    OpenInContiguousScene(m_menus, "PlayerSetupMenu");
}

void KyPlayerSetupState::DisconnectMenu()
{
    // Reset ahead of the early return, so the flag lasts for one visit at most, even if no menu
    // was ever connected.
    m_enteredFromNodeMapEntry = false;
    if (!m_connected)
        return;
    m_connected = false;
    auto* menu = LevelSetupMenu<KyPlayerSetupMenu>(m_menus, "PlayerSetupMenu");
    if (menu == nullptr)
        return;
    menu->GetDoneEvent().Remove(&KyPlayerSetupState::RelayDone, this);
    menu->GetSetupAllowedEvent().Remove(&KyPlayerSetupState::RelaySetupAllowed, this);
    menu->GetExitEvent().Remove(&KyPlayerSetupState::RelayExit, this);
    menu->GetLeaveMissionEvent().Remove(&KyPlayerSetupState::RelayLeaveMission, this);
    menu->GetCommitLockboxEvent().Remove(&KyPlayerSetupState::CommitLockbox, this);
}

void KyPlayerSetupState::RelayDone(void* self) { static_cast<KyPlayerSetupState*>(self)->m_done.Invoke(); }

// The answer travels back through the pointer: listeners write to the menu's own bool, and the
// relay itself leaves it untouched.
void KyPlayerSetupState::RelaySetupAllowed(void* self, bool* allowed)
{
    static_cast<KyPlayerSetupState*>(self)->m_setupAllowed.Invoke(allowed);
}

void KyPlayerSetupState::RelayExit(void* self, int32_t user)
{
    static_cast<KyPlayerSetupState*>(self)->m_exit.Invoke(user, true);
}

void KyPlayerSetupState::RelayLeaveMission(void* self) { static_cast<KyPlayerSetupState*>(self)->m_leaveMission.Invoke(); }

// Unlike the relays this raises no event of the state but goes straight to the profile steps. The
// object pointer is unused, yet still needed to match Add with Remove.
void KyPlayerSetupState::CommitLockbox(void*, KyGameUserBase* user, int32_t a, int32_t b)
{
    KyMissionProfileSteps::Get()->CommitLockbox(user, false, a, b);
}
