#pragma once

#include <cstdint>

class KyGameSessionManagerBase;
class KyGameUserManagerBase;

// Exchanges the users' profiles with the peers of a session in one context
// (20 after a level). Not built yet: the exchange has no messages of its own,
// so a begun exchange ends on its first update.
class KyGameUserProfileExchangeHandler
{
public:
    KyGameUserProfileExchangeHandler(KyGameUserManagerBase* users, KyGameSessionManagerBase* sessions)
        : m_users(users), m_sessions(sessions)
    {
    }
    void Configure(uint8_t context)
    {
        m_context = context;
        m_configured = true;
    }
    void Begin() { m_running = m_configured; }
    // -1 not configured, 0 running, 1 ended, 2 ended after a host migration.
    int32_t Update(float) { return !m_configured ? -1 : 1; }
    void End() { m_running = false; }
    uint8_t GetContext() const { return m_context; }
    bool IsRunning() const { return m_running; }

private:
    KyGameUserManagerBase* m_users;
    KyGameSessionManagerBase* m_sessions;
    uint8_t m_context = 0;
    bool m_configured = false;
    bool m_running = false;
};
