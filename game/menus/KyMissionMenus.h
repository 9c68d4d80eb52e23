#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/ui/KyMenuBase.h"
#include "game/profile/KyProfileStatistics.h"

class IKyMenuSessionLink;
class KyGameUserManagerBase;

// A results page that has one answer, its done event. The pages themselves
// (their layouts and input) come with the post-level menus; until then each
// page answers on its first tick after it was pushed, so the mission goes on.
class KyConfirmMenu : public KyMenuBase
{
public:
    KyConfirmMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link);
    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    KyCallbackList<>& GetDoneEvent() { return m_done; }
    // Raises the done event (the page's confirmation).
    void Confirm() { m_done.Invoke(); }
    // Off: the page waits for Confirm (tests, pages built later).
    void SetConfirmOnFirstTick(bool on) { m_confirmOnFirstTick = on; }

private:
    KyCallbackList<> m_done;
    bool m_pending = false;
    bool m_confirmOnFirstTick = true;
};

// "SurveyMenu": the beta build's survey; its done event ends the survey.
class KySurveyMenu : public KyConfirmMenu
{
public:
    using KyConfirmMenu::KyConfirmMenu;
};
