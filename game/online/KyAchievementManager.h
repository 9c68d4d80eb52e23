#pragma once

#include <cstdint>
#include <vector>

// Queues achievement updates by kind for the online services. Placeholder:
// it keeps the queued kinds and sends nothing to the platform yet.
class KyAchievementManager
{
public:
    void QueueUpdate(uint32_t kind) { m_queued.push_back(kind); }
    const std::vector<uint32_t>& GetQueuedUpdates() const { return m_queued; }
    void ClearQueuedUpdates() { m_queued.clear(); }

private:
    std::vector<uint32_t> m_queued;
};
