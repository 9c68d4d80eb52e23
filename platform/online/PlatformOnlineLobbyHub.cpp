/*
 * Carries lobby messages between layers in one process, without sockets. Sending copies the bytes
 * into the receiver's waiting list, and the receiver's own update hands them to its lobbies.
 * Whichever of the hub and a registered link goes first clears the pointer the other holds.
 */
#include "platform/online/PlatformOnlineLobbyHub.h"

PlatformOnlineLobbyHub::~PlatformOnlineLobbyHub()
{
    for (auto& entry : m_links)
        entry.second->m_hub = nullptr;
}

PlatformOnlineLobbyHubLink::PlatformOnlineLobbyHubLink(PlatformOnlineLobbyHub& hub, uint64_t localId)
    : m_hub(&hub), m_localId(localId), m_lobbies(localId, this)
{
    if (m_hub->m_links.count(localId) == 0)
        m_hub->m_links[localId] = this;
}

PlatformOnlineLobbyHubLink::~PlatformOnlineLobbyHubLink()
{
    if (m_hub == nullptr)
        return;
    auto it = m_hub->m_links.find(m_localId);
    // A second link with the same id was not entered in the table, so only the registered one
    // removes the entry and its waiting messages.
    if (it != m_hub->m_links.end() && it->second == this)
    {
        m_hub->m_links.erase(it);
        m_hub->m_waiting.erase(m_localId);
    }
}

bool PlatformOnlineLobbyHubLink::SendLobbyMessage(uint64_t to, const uint8_t* data, uint32_t size)
{
    if (m_hub == nullptr || m_hub->m_links.count(to) == 0)
        return false;
    ++m_hub->m_sent;
    PlatformOnlineLobbyHub::Waiting waiting;
    waiting.sender = m_localId;
    waiting.bytes.assign(data, data + size);
    m_hub->m_waiting[to].push_back(std::move(waiting));
    return true;
}

void PlatformOnlineLobbyHubLink::SendDiscovery(const uint8_t* data, uint32_t size)
{
    if (m_hub == nullptr)
        return;
    for (auto& entry : m_hub->m_links)
        if (entry.first != m_localId)
            SendLobbyMessage(entry.first, data, size);
}

void PlatformOnlineLobbyHubLink::ReceiveLobbyMessages(PlatformOnlineLobbies& lobbies)
{
    if (m_hub == nullptr)
        return;
    auto it = m_hub->m_waiting.find(m_localId);
    if (it == m_hub->m_waiting.end())
        return;
    std::vector<PlatformOnlineLobbyHub::Waiting> due;
    // Handling a message can send new ones; swapping the list out first keeps the loop valid and
    // leaves those for the next update.
    due.swap(it->second);
    for (const PlatformOnlineLobbyHub::Waiting& waiting : due)
        lobbies.Receive(waiting.sender, waiting.bytes.data(), uint32_t(waiting.bytes.size()));
}
