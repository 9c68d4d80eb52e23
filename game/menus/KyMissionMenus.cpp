/*
 * A page armed on entry raises its done event once, on its next Tick, after the base menu has
 * ticked.
 */
#include "game/menus/KyMissionMenus.h"

KyConfirmMenu::KyConfirmMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
    : KyMenuBase(users, link, 1280.0f, 720.0f)
{
}

void KyConfirmMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    m_pending = m_confirmOnFirstTick;
}

void KyConfirmMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    if (!m_pending)
        return;
    // Disarmed before the event, so a listener that enters the page again leaves it armed.
    m_pending = false;
    Confirm();
}

