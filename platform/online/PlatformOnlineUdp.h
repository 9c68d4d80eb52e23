#pragma once

#include <cstdint>
#include <map>

#include "platform/online/PlatformOnlineP2P.h"

// The online layer's peer-to-peer packets over one non-blocking UDP socket.
// Each datagram carries a small envelope (magic, sender id, receiver id) in
// front of the packet. The layer knows each user's address from the lobby
// (SetUserAddress); a datagram from a user whose address is known must come
// from that address, and one addressed to another user is dropped.
class PlatformOnlineUdp : public PlatformOnlineP2P
{
public:
    static constexpr uint32_t kEnvelopeMagic = 0x4c4f594bu;
    static constexpr uint32_t kEnvelopeSize = 24;

    PlatformOnlineUdp(uint64_t localId);
    ~PlatformOnlineUdp() override;

    // Opens the socket on the IPv4 address (dotted text) and port (0 = any
    // free port). False when it cannot be opened or bound.
    bool Open(const char* bindAddress, uint16_t port);
    void Close();
    bool IsOpen() const { return m_socket >= 0; }
    uint16_t GetPort() const { return m_port; }

    // Where a user's packets go (IPv4 dotted text, port). False for bad text.
    bool SetUserAddress(uint64_t userId, const char* address, uint16_t port);
    bool HasUserAddress(uint64_t userId) const { return m_addresses.count(userId) != 0; }

    uint32_t GetRejectedCount() const { return m_rejected; }

protected:
    bool SendRaw(uint64_t remoteId, const uint8_t* data, uint32_t size) override;
    void PollRaw() override;

private:
    struct Address
    {
        uint32_t ip = 0;   // network order
        uint16_t port = 0; // network order
        bool operator==(const Address& other) const { return ip == other.ip && port == other.port; }
    };

    int m_socket = -1;
    uint16_t m_port = 0;
    std::map<uint64_t, Address> m_addresses;
    uint32_t m_rejected = 0;
};
