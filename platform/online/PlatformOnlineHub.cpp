#include "platform/online/PlatformOnlineHub.h"

PlatformOnlineHub::PlatformOnlineHub(uint32_t seed) : m_random(seed) {}

PlatformOnlineHub::~PlatformOnlineHub()
{
    for (auto& entry : m_endpoints)
        entry.second->m_attached = false;
}

bool PlatformOnlineHub::Attach(PlatformOnlineHubEndpoint* endpoint)
{
    const uint64_t id = endpoint->GetLocalUserId();
    if (id == 0 || m_endpoints.count(id) != 0)
        return false;
    m_endpoints[id] = endpoint;
    return true;
}

void PlatformOnlineHub::Detach(PlatformOnlineHubEndpoint* endpoint)
{
    auto it = m_endpoints.find(endpoint->GetLocalUserId());
    if (it != m_endpoints.end() && it->second == endpoint)
    {
        m_endpoints.erase(it);
        m_inFlight.erase(endpoint->GetLocalUserId());
    }
}

bool PlatformOnlineHub::Send(uint64_t sender, uint64_t receiver, const uint8_t* data, uint32_t size)
{
    if (m_endpoints.count(receiver) == 0)
        return false;
    ++m_sent;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    if (m_conditions.loss > 0.0f && unit(m_random) < m_conditions.loss)
    {
        ++m_lost;
        return true;
    }
    const int copies = (m_conditions.duplicate > 0.0f && unit(m_random) < m_conditions.duplicate) ? 2 : 1;
    for (int i = 0; i < copies; ++i)
    {
        InFlight flight;
        flight.sender = sender;
        flight.pollsLeft = m_conditions.delayPolls;
        if (m_conditions.reorderPolls > 0)
            flight.pollsLeft += std::uniform_int_distribution<uint32_t>(0, m_conditions.reorderPolls)(m_random);
        flight.bytes.assign(data, data + size);
        m_inFlight[receiver].push_back(std::move(flight));
    }
    return true;
}

void PlatformOnlineHub::Collect(PlatformOnlineHubEndpoint* endpoint)
{
    auto it = m_inFlight.find(endpoint->GetLocalUserId());
    if (it == m_inFlight.end())
        return;
    std::vector<InFlight> due;
    std::vector<InFlight>& list = it->second;
    for (size_t i = 0; i < list.size();)
    {
        if (list[i].pollsLeft == 0)
        {
            due.push_back(std::move(list[i]));
            list.erase(list.begin() + long(i));
        }
        else
        {
            --list[i].pollsLeft;
            ++i;
        }
    }
    for (InFlight& flight : due)
        endpoint->Deliver(flight.sender, flight.bytes.data(), uint32_t(flight.bytes.size()));
}

PlatformOnlineHubEndpoint::PlatformOnlineHubEndpoint(PlatformOnlineHub& hub, uint64_t localId)
    : PlatformOnlineP2P(localId), m_hub(hub)
{
    m_attached = m_hub.Attach(this);
}

PlatformOnlineHubEndpoint::~PlatformOnlineHubEndpoint()
{
    if (m_attached)
        m_hub.Detach(this);
}

bool PlatformOnlineHubEndpoint::SendRaw(uint64_t remoteId, const uint8_t* data, uint32_t size)
{
    return m_attached && m_hub.Send(GetLocalUserId(), remoteId, data, size);
}

void PlatformOnlineHubEndpoint::PollRaw()
{
    if (m_attached)
        m_hub.Collect(this);
}
