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

void KyMissionSynopsisMenu::SetUserEntry(int32_t index, const KySynopsisEntry& entry,
                                         const KySynopsisRecordFlags& flags)
{
    if (index < 0 || index > 3)
        return;
    m_entries[index] = entry;
    m_flags[index] = flags;
    m_has[index] = true;
}

void KyMissionSynopsisMenu::ClearEntries()
{
    for (bool& has : m_has)
        has = false;
}
