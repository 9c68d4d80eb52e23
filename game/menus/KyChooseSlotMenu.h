#pragma once

#include <cstdint>

#include "engine/ui/KyMenuBase.h"

class IKyGameFlow;
class IKyMenuSessionLink;
class KyGameSessionManagerBase;
class KyGameUserManagerBase;
class KyMenuManager;

// "ChooseSlotMenu": lets the first local user of a network session choose a
// save slot before the options. It has no widgets of its own: while it is up
// it hands the join monitor to that one user (one join at a time, no drop-in
// joins), starts the user's save-slot choice, draws the monitor, and closes
// when there is no session or the choice is over; with a profile chosen it
// opens "OptionsMenu" with that user in control.
//
// A screen that needs its seated person to hold a profile before it goes on
// (the main menu before its online popup) pushes the menu with a follow-up
// instead: the choice then runs without a session too, for the controlling
// user, who stays seated when backing out; when it is over the menu closes
// and tells the follow-up whether a profile was chosen.
class KyChooseSlotMenu : public KyMenuBase
{
public:
    KyChooseSlotMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, IKyGameFlow* flow, KyMenuManager* menus,
                     KyGameSessionManagerBase* sessions);

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void OnExit(const char* nextState) override;

    void SetJoinMonitorActive(bool active);
    void Close();

    // Heard once when the next showing ends: chosen is true when the user
    // now plays a profile. Given before the menu is pushed; each showing
    // forgets it.
    using FollowUp = void (*)(void* object, int32_t user, bool chosen);
    void SetFollowUp(void* object, FollowUp followUp);
    bool HasFollowUp() const { return m_followUp != nullptr; }

    int32_t GetProfileCount() const { return m_profileCount; }
    int32_t GetInitialUserSlot() const { return m_initialUserSlot; }

private:
    // The local slot whose choice the follow-up awaits: the controlling user
    // when it is seated, else the first seated local user; -1 when none.
    int32_t FindFollowUpUserSlot() const;
    // Ends a showing with a follow-up: the menu goes and the follow-up hears.
    void FinishFollowUp(bool chosen);

    IKyGameFlow* m_flow;
    KyMenuManager* m_menus;
    KyGameSessionManagerBase* m_sessions;
    int32_t m_profileCount = 0;
    int32_t m_initialUserSlot = -1;
    void* m_followUpObject = nullptr;
    FollowUp m_followUp = nullptr;
};
