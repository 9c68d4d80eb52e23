#pragma once

#include <cstdint>

#include "engine/entity/KyBaseEmptyState.h"

class KyGameManager;
class KyGameSessionManagerBase;
class KyGameUserManagerBase;
class KyMenuManager;

// The front end ("GSFrontEnd"): the menus before a mission. Its first tick
// after entering waits until the network session is idle, then forgets the
// users' profiles, binds an invited user to its game user and opens the first
// interactive menu (or the main menu when a bound user has no invitation).
class KyFrontEndGameState : public KyBaseEmptyState
{
public:
    KyFrontEndGameState(KyGameSessionManagerBase* sessions, KyGameManager* game, KyGameUserManagerBase* users,
                        KyMenuManager* menus);

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;

    bool IsWaitingToOpenMenus() const { return m_entered; }

private:
    // Opens the named menu inside the contiguous menu when it is one that can
    // hold pages; otherwise pushes the named menu itself.
    void OpenInContiguousMenu(const char* name);
    // Seats the user the way back handed over (the game manager's invite
    // pair) with its person again and forgets the pair; the user's local
    // slot, or -1 when nobody was handed over or either is gone.
    int32_t BindHandedOverUser();

    static constexpr int32_t kNotSeated = -2;

    bool m_entered = false;
    // The slot of the player seated to play at once while its profile loads.
    int32_t m_seatedSlot = kNotSeated;
    KyGameSessionManagerBase* m_sessions;
    KyGameManager* m_game;
    KyGameUserManagerBase* m_users;
    KyMenuManager* m_menus;
};

// One tick between a running game and the front end: the menus of layers 0
// and 1 and the options prompt go, then the front end is entered.
class KyTransitionToFrontEndGameState : public KyBaseEmptyState
{
public:
    explicit KyTransitionToFrontEndGameState(KyGameManager* game) : m_game(game) {}

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;

private:
    KyGameManager* m_game;
};

// Pushed over the running mission while the pause menu is open ("GSPause").
// It ticks the menus (the paused game does not), and once the pause menu has
// closed it removes itself: at once in a network session or a level other
// than the standard, bonus, checkpoint and tutorial levels, else after half a
// second during which the pause effect fades out.
class KyPauseGameState : public KyBaseEmptyState
{
public:
    static constexpr float kResumeDelay = 0.5f;

    KyPauseGameState(KyGameManager* game, KyMenuManager* menus) : m_game(game), m_menus(menus) {}

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;

    // 1 when the resume delay starts, falling to 0 at its end; 0 otherwise.
    float GetResumeFade() const;
    float GetResumeDelay() const { return m_resumeDelay; }
    int32_t GetPendingExitUser() const { return m_pendingExitUser; }

    // The pause menu's exit and leave choices: each covers the screen with the
    // loading screen first (ignored while it is busy); the mission is left
    // once it is covered.
    static void OnExitChosen(void* self, int32_t user);
    static void OnLeaveChosen(void* self);
    // The pause menu's extra choice (the one whoever paused offered, see the
    // pause request): its callback runs with the user who chose it; nothing
    // when none was offered.
    static void OnExtraChosen(void* self, int32_t user);
    // The extra choice's label (KyHash of its text id), 0 when none is offered.
    uint32_t GetExtraChoiceLabel() const { return m_extraLabel; }

private:
    static void OnExitCovered(void* self, int32_t phase);
    static void OnLeaveCovered(void* self, int32_t phase);
    bool IsLoadingScreenBusy() const;
    // "PauseMenu" is open and has an item a player can choose (logged once
    // per pause when it has none).
    bool IsPauseMenuOpen();
    // Shows the loading screen with the callback for its cover; false (nothing
    // done) while the loading screen is busy or missing.
    bool CoverScreen(void (*covered)(void*, int32_t));

    KyGameManager* m_game;
    KyMenuManager* m_menus;
    int32_t m_pendingExitUser = -1;
    float m_resumeDelay = 0.0f;
    // The extra choice of the pause request this pause was entered with.
    void* m_extraObject = nullptr;
    void (*m_extraCallback)(void* object, int32_t user) = nullptr;
    uint32_t m_extraLabel = 0;
    bool m_unreachableLogged = false;
};

// The terminal state the game changes to when it shuts down; entering it
// makes the previous state exit.
class KyExitGameState : public KyBaseEmptyState
{
};
