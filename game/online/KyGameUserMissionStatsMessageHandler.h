#pragma once

class KyGameUserManager;

// The per-user mission statistics handler: it hears the entity messages that
// count each user's mission statistics. The game user manager makes it with
// itself, starts it after construction, stops it before deleting it, and
// otherwise only owns it. Placeholder: it counts nothing yet.
class KyGameUserMissionStatsMessageHandler
{
public:
    explicit KyGameUserMissionStatsMessageHandler(KyGameUserManager* users) : m_users(users) {}
    KyGameUserMissionStatsMessageHandler(const KyGameUserMissionStatsMessageHandler&) = delete;
    KyGameUserMissionStatsMessageHandler& operator=(const KyGameUserMissionStatsMessageHandler&) = delete;

    void Start() { m_started = true; }
    void Stop() { m_started = false; }
    bool IsStarted() const { return m_started; }
    KyGameUserManager* GetUserManager() const { return m_users; }

private:
    KyGameUserManager* m_users = nullptr;
    bool m_started = false;
};
