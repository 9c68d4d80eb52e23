#pragma once

#include <cstdint>
#include <map>

#include "platform/online/PlatformOnlineLobbies.h"

class PlatformOnlineUdp;

// The lobbies of one running game over UDP: lobby messages go from one
// socket to the user's address, discovery messages to a multicast group
// (from the settings) that reaches the other games on this machine through
// loopback and on the LAN. Each datagram carries an envelope (magic, sender
// id, receiver id; receiver 0 for discovery). A user's address is learnt
// from the user's first datagram or from the lobby's owner; afterwards a
// datagram claiming that user from another address is dropped. The members'
// packet addresses go to the peer-to-peer layer.
class PlatformOnlineLobbyUdp : public PlatformOnlineLobbyLink
{
public:
    static constexpr uint32_t kEnvelopeMagic = 0x554c594bu;
    static constexpr uint32_t kEnvelopeSize = 20;
    static constexpr uint32_t kMaxDatagram = 65000;
    static constexpr size_t kMaxAddresses = 1024;

    // packets: the peer-to-peer layer whose members' addresses the lobbies
    // give (may be null).
    PlatformOnlineLobbyUdp(uint64_t localId, PlatformOnlineUdp* packets);
    ~PlatformOnlineLobbyUdp() override;

    // Opens the lobby socket on bindAddress:port (0 = any free port) and joins
    // the discovery group groupAddress:groupPort on the bindAddress interface.
    bool Open(const char* bindAddress, uint16_t port, const char* groupAddress, uint16_t groupPort);
    void Close();
    uint16_t GetPort() const { return m_port; }
    PlatformOnlineLobbies& Lobbies() { return m_lobbies; }
    uint32_t GetRejectedCount() const { return m_rejected; }
    // For tests of play over a lossy network on one machine, as the packets'
    // (PlatformOnlineUdp::SetSimulatedNetwork): `fraction` of the datagrams
    // received are dropped, drawn from a generator seeded with `seed`.
    void SetSimulatedLoss(double fraction, uint32_t seed);
    uint32_t GetSimulatedLossCount() const { return m_simulatedLost; }

    bool SendLobbyMessage(uint64_t to, const uint8_t* data, uint32_t size) override;
    void SendDiscovery(const uint8_t* data, uint32_t size) override;
    void ReceiveLobbyMessages(PlatformOnlineLobbies& lobbies) override;
    uint16_t GetPacketPort() const override;
    void LearnMemberAddress(uint64_t member, uint32_t ip, uint16_t lobbyPort, uint16_t packetPort) override;

private:
    struct Address
    {
        uint32_t ip = 0;    // network order
        uint16_t port = 0;  // host order
    };
    bool SendTo(const Address& to, uint64_t receiver, const uint8_t* data, uint32_t size);
    void Drain(int socket, PlatformOnlineLobbies& lobbies);

    uint64_t m_localId;
    PlatformOnlineUdp* m_packets;
    int m_socket = -1;
    int m_group = -1;
    uint16_t m_port = 0;
    Address m_groupAddress;
    std::map<uint64_t, Address> m_addresses;
    uint32_t m_rejected = 0;
    double m_simulatedLoss = 0.0;
    uint32_t m_random = 0x9e3779b9u;
    uint32_t m_simulatedLost = 0;
    PlatformOnlineLobbies m_lobbies;
};
