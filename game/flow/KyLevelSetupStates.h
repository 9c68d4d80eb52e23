/*
 * Two sub-states of a running mission each put one menu on screen and stand between it and the
 * mission code. Entering a state hooks its static relays to the menu's events and queues the menu
 * in the contiguous scene; leaving or destroying it unhooks them. A choice made in the menu
 * reaches a relay, which raises the matching event of the state. Listeners thus subscribe to the
 * state and need not know when its menu is registered or connected.
 */
#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KySmartPointer.h"
#include "game/flow/KyRunMissionSubStates.h"

class KyEntityLibrary;
struct KyNodeMapLevelChoice;

// Between two levels: brings the node map up in the contiguous scene and
// relays its choices to the mission.
class KyNodeMapState : public KyRunMissionSubState
{
public:
    KyNodeMapState(KyGameManager* game, KyMenuManager* menus) : m_game(game), m_menus(menus) {}
    // Needs the menu manager if still connected, so the manager must outlive the state.
    ~KyNodeMapState() override { DisconnectMenu(); }
    void OnEnter(const char*) override { ConnectMenu(); }
    void OnExit(const char*) override { DisconnectMenu(); }
    void OnDestroy() override { DisconnectMenu(); }

    void ConnectMenu();
    void DisconnectMenu();

    KyCallbackList<const KyNodeMapLevelChoice&>& GetHostAdvanceToLevelEvent() { return m_hostAdvance; }
    KyCallbackList<>& GetClientAdvanceToLevelEvent() { return m_clientAdvance; }
    KyCallbackList<int32_t>& GetMidMissionLockboxChosenEvent() { return m_lockbox; }
    KyCallbackList<bool>& GetPlayerSetupChosenEvent() { return m_playerSetup; }
    KyCallbackList<int32_t, bool>& GetExitChosenEvent() { return m_exit; }
    KyCallbackList<>& GetLeaveMissionChosenEvent() { return m_leaveMission; }

private:
    static void RelayHostAdvance(void* self, const KyNodeMapLevelChoice& choice);
    static void RelayClientAdvance(void* self);
    static void RelayLockbox(void* self, int32_t index);
    static void RelayPlayerSetup(void* self, bool automatic);
    static void RelayExit(void* self, int32_t user);
    static void RelayLeaveMission(void* self);

    // These lists belong to the state, not to the menu, so subscriptions made here last across
    // repeated entries and exits.
    KyCallbackList<const KyNodeMapLevelChoice&> m_hostAdvance;
    KyCallbackList<> m_clientAdvance;
    KyCallbackList<int32_t> m_lockbox;
    KyCallbackList<bool> m_playerSetup;
    KyCallbackList<int32_t, bool> m_exit;
    KyCallbackList<> m_leaveMission;
    KyGameManager* m_game;
    KyMenuManager* m_menus;
    // True only while the relays are on the menu's events; guards against adding them twice.
    bool m_connected = false;
};

// Between two levels: the players' loadout screen.
class KyPlayerSetupState : public KyRunMissionSubState
{
public:
    KyPlayerSetupState(KyGameManager* game, KyMenuManager* menus, KyGameUserManagerBase* users);
    ~KyPlayerSetupState() override;
    void OnEnter(const char*) override { ConnectMenu(); }
    void OnExit(const char*) override { DisconnectMenu(); }
    void OnDestroy() override { DisconnectMenu(); }

    void ConnectMenu();
    void DisconnectMenu();
    // Call before the state is entered, since connecting reads the flag; every disconnect clears
    // it, so it has to be set anew for each visit.
    void SetEnteredFromNodeMapEntry(bool entered) { m_enteredFromNodeMapEntry = entered; }
    bool GetEnteredFromNodeMapEntry() const { return m_enteredFromNodeMapEntry; }
    void SetEntityLibrary(KyEntityLibrary* library);

    KyCallbackList<>& GetDoneEvent() { return m_done; }
    // Listeners answer by writing through the pointer; with several, the last write stands.
    KyCallbackList<bool*>& GetSetupAllowedQuery() { return m_setupAllowed; }
    KyCallbackList<int32_t, bool>& GetExitChosenEvent() { return m_exit; }
    KyCallbackList<>& GetLeaveMissionChosenEvent() { return m_leaveMission; }

private:
    static void RelayDone(void* self);
    static void RelaySetupAllowed(void* self, bool* allowed);
    static void RelayExit(void* self, int32_t user);
    static void RelayLeaveMission(void* self);
    // Handles the menu's event itself, so there is no matching event to subscribe to.
    static void CommitLockbox(void* self, KyGameUserBase* user, int32_t a, int32_t b);

    KyCallbackList<> m_done;
    KyCallbackList<bool*> m_setupAllowed;
    KyCallbackList<int32_t, bool> m_exit;
    KyCallbackList<> m_leaveMission;
    KyGameManager* m_game;
    KyMenuManager* m_menus;
    KyGameUserManagerBase* m_users;
    KySmartPointer<KyEntityLibrary> m_entityLibrary;
    bool m_enteredFromNodeMapEntry = false;
    bool m_connected = false;
};
