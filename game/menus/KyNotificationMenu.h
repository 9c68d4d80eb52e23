#pragma once

#include <cstdint>
#include <string>
#include <vector>

class KyGameSessionManagerBase;
class KyGameUserManagerBase;

// The notices shown over the game (a player joined or left the session).
// Not built yet: it keeps the notices in order; drawing them and their
// timing come with the menu itself.
class KyNotificationMenu
{
public:
    struct Notification
    {
        std::string m_textId;
        std::string m_playerName;
    };

    KyNotificationMenu(KyGameUserManagerBase*, KyGameSessionManagerBase*) {}

    void ShowNotification(const char* textId, const char* playerName);
    void DestroyQueuedNotifications() { m_queued.clear(); }
    void Update(float) {}
    const std::vector<Notification>& GetQueuedNotifications() const { return m_queued; }

private:
    std::vector<Notification> m_queued;
};
