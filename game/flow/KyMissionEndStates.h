#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "game/flow/KyRunMissionSubStates.h"

class KyMissionSynopsisMenu;

// The end of a failed mission: the synopsis in its failed mode and the
// profiles settled for a failed mission.
class KyFailLevelState : public KyRunMissionSubState
{
public:
    KyFailLevelState(KyGameManager* game, KyMenuManager* menus, KyGameUserManagerBase* users)
        : m_game(game), m_menus(menus), m_users(users)
    {
    }
    void OnEnter(const char*) override { ShowSynopsis(); }
    void Tick(float) override
    {
        if (TakeGoOnWithoutMenu())
            m_done.Invoke();
    }
    void OnExit(const char*) override { CloseSynopsis(); }
    void OnDestroy() override { CloseSynopsis(); }

    void ShowSynopsis();
    void CloseSynopsis();
    KyCallbackList<>& GetDoneEvent() { return m_done; }

private:
    static void RaiseDone(void* self) { static_cast<KyFailLevelState*>(self)->m_done.Invoke(); }

    KyCallbackList<> m_done;
    KyGameManager* m_game;
    KyMenuManager* m_menus;
    KyGameUserManagerBase* m_users;
};

// The end of a completed mission: the synopsis with the new personal bests
// and the profiles settled for a completed mission; done with whether the
// end story follows.
class KyCompleteMissionState : public KyRunMissionSubState
{
public:
    KyCompleteMissionState(KyMenuManager* menus, KyGameUserManagerBase* users) : m_menus(menus), m_users(users) {}
    void OnEnter(const char*) override { ShowSynopsis(); }
    void Tick(float) override
    {
        if (TakeGoOnWithoutMenu())
            RaiseDone();
    }
    void OnExit(const char*) override { CloseSynopsis(); }
    void OnDestroy() override { CloseSynopsis(); }

    void SetShowEndStory(bool show) { m_showEndStory = show; }
    bool GetShowEndStory() const { return m_showEndStory; }
    void ShowSynopsis();
    void CloseSynopsis();
    void RaiseDone() { m_done.Invoke(m_showEndStory); }
    KyCallbackList<bool>& GetDoneEvent() { return m_done; }

private:
    static void OnSynopsisDone(void* self) { static_cast<KyCompleteMissionState*>(self)->RaiseDone(); }

    KyCallbackList<bool> m_done;
    KyMenuManager* m_menus;
    KyGameUserManagerBase* m_users;
    bool m_showEndStory = false;
};

// The end-of-story summary after the last mission.
class KyEndStoryState : public KyRunMissionSubState
{
public:
    KyEndStoryState(KyGameManager* game, KyMenuManager* menus) : m_game(game), m_menus(menus) {}
    void OnEnter(const char*) override;
    void Tick(float) override
    {
        if (TakeGoOnWithoutMenu())
            OnEndStoryMenuDone();
    }
    void OnExit(const char*) override { CloseEndStoryMenu(); }
    void OnDestroy() override { CloseEndStoryMenu(); }

    void OnEndStoryMenuDone();
    void CloseEndStoryMenu();
    KyCallbackList<>& GetDoneEvent() { return m_done; }

private:
    static void OnMenuDone(void* self) { static_cast<KyEndStoryState*>(self)->OnEndStoryMenuDone(); }

    KyCallbackList<> m_done;
    KyGameManager* m_game;
    KyMenuManager* m_menus;
};

namespace KyMissionEndSynopsis
{
// One line per user index whose active user has a loaded profile: its
// mission statistics with the collected-item counts added; completed
// missions also raise the personal bests.
void FillEntries(KyMissionSynopsisMenu* menu, KyGameUserManagerBase* users, bool updateRecords);
}  // namespace KyMissionEndSynopsis
