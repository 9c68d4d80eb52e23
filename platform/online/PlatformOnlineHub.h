#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "platform/online/PlatformOnlineP2P.h"

class PlatformOnlineHubEndpoint;

// Several online layers inside one process. Endpoints attach under their user
// id; a datagram sent to an id goes to that endpoint. The hub can lose,
// duplicate, delay and reorder datagrams (delays count in polls of the
// receiving endpoint), driven by a seeded generator so runs repeat.
class PlatformOnlineHub
{
public:
    struct Conditions
    {
        float loss = 0.0f;         // fraction of datagrams dropped
        float duplicate = 0.0f;    // fraction delivered twice
        uint32_t delayPolls = 0;   // every datagram waits this many polls
        uint32_t reorderPolls = 0; // plus a random 0..reorderPolls more
    };

    explicit PlatformOnlineHub(uint32_t seed = 1);
    ~PlatformOnlineHub();

    void SetConditions(const Conditions& conditions) { m_conditions = conditions; }
    const Conditions& GetConditions() const { return m_conditions; }

    // Datagrams handed to the hub and datagrams it dropped on purpose.
    uint64_t GetSentCount() const { return m_sent; }
    uint64_t GetLostCount() const { return m_lost; }

private:
    friend class PlatformOnlineHubEndpoint;
    struct InFlight
    {
        uint64_t sender = 0;
        uint32_t pollsLeft = 0;
        std::vector<uint8_t> bytes;
    };

    bool Attach(PlatformOnlineHubEndpoint* endpoint);
    void Detach(PlatformOnlineHubEndpoint* endpoint);
    bool Send(uint64_t sender, uint64_t receiver, const uint8_t* data, uint32_t size);
    // Hands the receiver its due datagrams.
    void Collect(PlatformOnlineHubEndpoint* endpoint);

    std::map<uint64_t, PlatformOnlineHubEndpoint*> m_endpoints;
    std::map<uint64_t, std::vector<InFlight>> m_inFlight;  // by receiver
    Conditions m_conditions;
    std::mt19937 m_random;
    uint64_t m_sent = 0;
    uint64_t m_lost = 0;
};

// One online layer attached to a hub.
class PlatformOnlineHubEndpoint : public PlatformOnlineP2P
{
public:
    // Attaches under localId; IsAttached is false when the id is taken or 0.
    PlatformOnlineHubEndpoint(PlatformOnlineHub& hub, uint64_t localId);
    ~PlatformOnlineHubEndpoint() override;

    bool IsAttached() const { return m_attached; }

protected:
    bool SendRaw(uint64_t remoteId, const uint8_t* data, uint32_t size) override;
    void PollRaw() override;

private:
    friend class PlatformOnlineHub;
    PlatformOnlineHub& m_hub;
    bool m_attached = false;
};
