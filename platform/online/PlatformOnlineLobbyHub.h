#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/online/PlatformOnlineLobbies.h"

class PlatformOnlineLobbyHubLink;

// The lobbies of several online layers inside one process: lobby messages
// go to the layer attached under the receiver's id, discovery messages to
// every other attached layer. Messages wait until the receiver's next update.
class PlatformOnlineLobbyHub
{
public:
    PlatformOnlineLobbyHub() = default;
    ~PlatformOnlineLobbyHub();
    // Messages handed to the hub so far.
    uint64_t GetSentCount() const { return m_sent; }

private:
    friend class PlatformOnlineLobbyHubLink;
    struct Waiting
    {
        uint64_t sender = 0;
        std::vector<uint8_t> bytes;
    };
    std::map<uint64_t, PlatformOnlineLobbyHubLink*> m_links;
    std::map<uint64_t, std::vector<Waiting>> m_waiting;  // by receiver
    uint64_t m_sent = 0;
};

// One layer's lobbies on a hub: the link and the lobbies it serves.
class PlatformOnlineLobbyHubLink : public PlatformOnlineLobbyLink
{
public:
    PlatformOnlineLobbyHubLink(PlatformOnlineLobbyHub& hub, uint64_t localId);
    ~PlatformOnlineLobbyHubLink() override;

    PlatformOnlineLobbies& Lobbies() { return m_lobbies; }
    bool SendLobbyMessage(uint64_t to, const uint8_t* data, uint32_t size) override;
    void SendDiscovery(const uint8_t* data, uint32_t size) override;
    void ReceiveLobbyMessages(PlatformOnlineLobbies& lobbies) override;

private:
    friend class PlatformOnlineLobbyHub;
    PlatformOnlineLobbyHub* m_hub;
    uint64_t m_localId;
    PlatformOnlineLobbies m_lobbies;
};
