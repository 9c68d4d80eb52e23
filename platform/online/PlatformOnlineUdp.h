#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "platform/online/PlatformOnlineP2P.h"

// The online layer's peer-to-peer packets over one non-blocking UDP socket.
// Each datagram carries a small envelope (magic, sender id, receiver id) in
// front of the packet. The layer knows each user's address from the lobby
// (SetUserAddress); a datagram from a user whose address is known must come
// from that address, and one addressed to another user is dropped.
//
// The address of an unknown sender is learnt from its datagram so that it can
// be answered. Such addresses are bounded: one is forgotten when its user's
// session closes, or kLearntSeconds after the user's last datagram while its
// session is not accepted; while kMaxLearnt of them are held, datagrams of
// further unknown users are counted and dropped.
class PlatformOnlineUdp : public PlatformOnlineP2P
{
public:
    static constexpr uint32_t kEnvelopeMagic = 0x4c4f594bu;
    static constexpr uint32_t kEnvelopeSize = 24;
    static constexpr size_t kMaxLearnt = 256;
    static constexpr double kLearntSeconds = 10.0;
    // Asked-for size of the socket's receive and send buffers.
    static constexpr int kSocketBufferBytes = 2 * 1024 * 1024;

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
    // Addresses held (given and learnt), and datagrams of unknown users
    // dropped because the learnt addresses were at their bound.
    size_t GetAddressCount() const { return m_addresses.size(); }
    uint32_t GetUnknownDroppedCount() const { return m_unknownDropped; }

    // For tests of play over a slow network on one machine: every datagram
    // received is held `delaySeconds` before it is delivered (a one-way
    // delay), and `lossFraction` of them (0 to 1) are dropped on arrival,
    // drawn from a generator seeded with `seed`. Both 0: off (the default).
    void SetSimulatedNetwork(double delaySeconds, double lossFraction, uint32_t seed);
    // Whether the simulation drops the next datagram: a draw of the xorshift32
    // generator `state` (the same drops for the same seed and traffic).
    static bool DrawSimulatedLoss(uint32_t& state, double lossFraction);
    // Datagrams the simulation dropped, and those it holds now.
    uint32_t GetSimulatedLossCount() const { return m_simulatedLost; }
    size_t GetHeldCount() const { return m_held.size(); }

    // What went over the socket since it opened: datagrams and their bytes
    // (envelope included, the IP and UDP headers not), sent and read from
    // it (also those rejected or lost to the simulation after the read).
    struct Traffic
    {
        uint64_t sentBytes = 0;
        uint64_t sentDatagrams = 0;
        uint64_t receivedBytes = 0;
        uint64_t receivedDatagrams = 0;
    };
    const Traffic& GetTraffic() const { return m_traffic; }

protected:
    bool SendRaw(uint64_t remoteId, const uint8_t* data, uint32_t size) override;
    void PollRaw() override;
    void OnSessionClosed(uint64_t remoteId) override;
    // Seconds on a steady clock.
    virtual double NowSeconds() const;

private:
    struct Address
    {
        uint32_t ip = 0;   // network order
        uint16_t port = 0; // network order
        bool operator==(const Address& other) const { return ip == other.ip && port == other.port; }
    };
    struct Entry
    {
        Address address;
        bool given = false;      // from SetUserAddress: kept
        double lastHeard = 0.0;  // learnt: the time of its last datagram
    };
    // Forgets learnt addresses of users without an accepted session that were
    // not heard from for kLearntSeconds.
    void ForgetStale(double now);
    // A datagram that passed the checks: delivered now, or held or dropped
    // by the simulated network.
    void Arrived(uint64_t sender, const uint8_t* data, uint32_t size, double now);
    // Delivers the held datagrams whose time has come, in arrival order.
    void DeliverHeld(double now);

    struct Held
    {
        double due = 0.0;
        uint64_t sender = 0;
        std::vector<uint8_t> bytes;
    };
    double m_simulatedDelay = 0.0;
    double m_simulatedLoss = 0.0;
    uint32_t m_random = 0;
    uint32_t m_simulatedLost = 0;
    std::deque<Held> m_held;

    int m_socket = -1;
    uint16_t m_port = 0;
    std::map<uint64_t, Entry> m_addresses;
    size_t m_learnt = 0;
    double m_nextSweep = 0.0;
    uint32_t m_rejected = 0;
    uint32_t m_unknownDropped = 0;
    Traffic m_traffic;
};
