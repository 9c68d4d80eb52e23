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
    m_pending = false;
    Confirm();
}

KyPostLevelBackgroundMenu::KyPostLevelBackgroundMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
    : KyMenuBase(users, link, 1280.0f, 720.0f)
{
}

void KyPostLevelBackgroundMenu::AddEntry(uint32_t value)
{
    if (m_entryCount >= 32)
        return;
    m_entries[m_entryCount++] = value == 1 || value == 2 ? 0 : value;
}
