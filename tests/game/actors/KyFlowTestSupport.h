#pragma once

// What the level-flow tests share: a replication manager that writes down the
// forwarded game messages and the entity network events sent through it. (The
// replication manager's header comes with the pickup test support.)
#include <vector>

#include "tests/game/pickups/KyPickupTestSupport.h"

namespace KyFlowTest
{
class ReplicationRecorder : public KyGameSessionReplicationManager
{
public:
    void SendForwarded(const KyReplicationForward& forward) override { m_forwards.push_back(forward); }
    void SendEntityNetworkEvent(const KyEntityNetworkEvent& event) override { m_events.push_back(event); }
    std::vector<KyReplicationForward> m_forwards;
    std::vector<KyEntityNetworkEvent> m_events;
};
}  // namespace KyFlowTest
