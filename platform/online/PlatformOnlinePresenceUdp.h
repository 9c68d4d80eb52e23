#pragma once

#include <cstdint>
#include <set>

#include "platform/online/PlatformOnlinePresence.h"

// Rich presence over UDP: asks go to a multicast group that every game on the
// machine and the LAN listens to; the game of the user asked for answers
// straight to the asker, when the asker is a friend (from the settings) or a
// member of one of its lobbies. An answer is kept only from a user that was
// asked for. Every datagram is size-checked before it is read.
class PlatformOnlinePresenceUdp : public PlatformOnlinePresence::Transport
{
public:
    static constexpr uint32_t kMagic = 0x5052594bu;
    static constexpr uint32_t kMaxDatagram = 16384;
    static constexpr uint8_t kTypeAsk = 1;
    static constexpr uint8_t kTypeAnswer = 2;

    explicit PlatformOnlinePresenceUdp(uint64_t localId);
    ~PlatformOnlinePresenceUdp() override;

    // Opens the answer socket on bindAddress:port (0 = any) and joins the
    // group groupAddress:groupPort on that interface.
    bool Open(const char* bindAddress, uint16_t port, const char* groupAddress, uint16_t groupPort);
    void Close();
    bool IsOpen() const { return m_socket >= 0; }

    bool RequestUserPresence(uint64_t userId) override;
    void Poll() override;

    uint32_t GetRejectedCount() const { return m_rejected; }
    // Reads one datagram as if it had arrived from the address (tests and fuzzing).
    void Receive(const uint8_t* data, uint32_t size, uint32_t ip, uint16_t port);

private:
    bool MayAsk(uint64_t asker) const;
    void Answer(uint32_t ip, uint16_t port);
    void Drain(int socket);

    uint64_t m_localId;
    int m_socket = -1;
    int m_group = -1;
    uint32_t m_groupIp = 0;  // network order
    uint16_t m_groupPort = 0;
    std::set<uint64_t> m_asked;
    uint32_t m_rejected = 0;
};
