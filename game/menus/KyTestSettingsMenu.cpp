#include "game/menus/KyTestSettingsMenu.h"

#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameRemoteData.h"

KyTestSettingsMenu::KyTestSettingsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, IKyGameFlow* game,
                                       KyMenuManager* menus)
    : KyMenuBase(users, link, 1280.0f, 720.0f), m_game(game), m_menus(menus)
{
}

bool KyTestSettingsMenu::IsWaiting() const
{
    const KyGameRemoteData* remote = m_game != nullptr ? m_game->GetRemoteData() : nullptr;
    return remote != nullptr && !remote->IsLoaded();
}

void KyTestSettingsMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    if (IsActive() && !IsWaiting())
        PopSelf();
}
