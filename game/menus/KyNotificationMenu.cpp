#include "game/menus/KyNotificationMenu.h"

void KyNotificationMenu::ShowNotification(const char* textId, const char* playerName)
{
    m_queued.push_back({textId != nullptr ? textId : "", playerName != nullptr ? playerName : ""});
}
