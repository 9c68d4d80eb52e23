#include "game/menus/KyEmptyMenu.h"

KyEmptyMenu::KyEmptyMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
    : KyMenuBase(users, link, 1280.0f, 720.0f)
{
}
