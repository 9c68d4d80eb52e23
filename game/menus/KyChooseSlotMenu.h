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

    int32_t GetProfileCount() const { return m_profileCount; }
    int32_t GetInitialUserSlot() const { return m_initialUserSlot; }

private:
    IKyGameFlow* m_flow;
    KyMenuManager* m_menus;
    KyGameSessionManagerBase* m_sessions;
    int32_t m_profileCount = 0;
    int32_t m_initialUserSlot = -1;
};
