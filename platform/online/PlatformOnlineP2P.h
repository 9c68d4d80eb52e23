#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <vector>

// Peer-to-peer packets of the online platform: unreliable datagrams of at
// most 1200 bytes, addressed by 64-bit user id, on channel 0. The layer adds no
// reliability of its own. A packet from a user whose session was not accepted
// raises the session-request callback; such packets are held (a few of them)
// until the session is accepted and dropped when it is closed. Closing a
// session stops delivery from that user.
//
// Two transports share this interface: UDP sockets (PlatformOnlineUdp) and an
// in-process hub (PlatformOnlineHub) with switchable loss, reordering,
// duplication and delay. Every call runs on the game thread.
class PlatformOnlineP2P
{
public:
    static constexpr uint32_t kMaxPacketSize = 1200;
    // Callback number of a session request, as the network layer expects it.
    static constexpr int32_t kSessionRequestCallbackId = 1202;

    using SessionRequestCallback = void (*)(void* userData, uint64_t remoteId);

    explicit PlatformOnlineP2P(uint64_t localId);
    virtual ~PlatformOnlineP2P();

    PlatformOnlineP2P(const PlatformOnlineP2P&) = delete;
    PlatformOnlineP2P& operator=(const PlatformOnlineP2P&) = delete;

    uint64_t GetLocalUserId() const { return m_localId; }

    // Sends one datagram (and so accepts the session with that user). False for a size of 0 or above 1200, a channel other
    // than 0, an unknown destination or a failed send.
    bool SendP2PPacket(uint64_t remoteId, const void* data, uint32_t size, int32_t channel = 0);
    // True when a packet is waiting; its size goes to outSize.
    bool IsP2PPacketAvailable(uint32_t* outSize, int32_t channel = 0);
    // Takes the next packet. A packet larger than capacity is dropped (its size
    // still goes to outSize) and the call answers false, so that one oversized
    // packet never blocks the ones behind it.
    bool ReadP2PPacket(void* dest, uint32_t capacity, uint32_t* outSize, uint64_t* outRemoteId,
                       int32_t channel = 0);
    bool AcceptP2PSessionWithUser(uint64_t remoteId);
    bool CloseP2PSessionWithUser(uint64_t remoteId);
    bool IsSessionAccepted(uint64_t remoteId) const { return m_accepted.count(remoteId) != 0; }

    void SetSessionRequestCallback(SessionRequestCallback callback, void* userData);

    // Drops this fraction (0-1) of the packets sent, chosen by a seeded generator.
    void SetSimulatedLoss(float fraction, uint32_t seed);

    // Moves what arrived into the receive queue and raises session requests.
    void Poll();

    uint32_t GetDroppedUnacceptedCount() const { return m_droppedUnaccepted; }

protected:
    // Hands one datagram to the medium. The size is already checked.
    virtual bool SendRaw(uint64_t remoteId, const uint8_t* data, uint32_t size) = 0;
    // Reads what the medium holds, calling Deliver for each datagram.
    virtual void PollRaw() = 0;
    // Called when a session with a user is closed.
    virtual void OnSessionClosed(uint64_t) {}

    // A datagram from remoteId (already checked to be addressed to us).
    void Deliver(uint64_t remoteId, const uint8_t* data, uint32_t size);

private:
    struct Datagram
    {
        uint64_t sender = 0;
        std::vector<uint8_t> bytes;
    };
    static constexpr size_t kMaxQueued = 1024;
    static constexpr size_t kMaxHeldPerUser = 64;
    static constexpr size_t kMaxPendingUsers = 16;

    uint64_t m_localId;
    std::deque<Datagram> m_queue;
    std::set<uint64_t> m_accepted;
    std::map<uint64_t, std::deque<Datagram>> m_pending;  // held until accepted
    std::vector<uint64_t> m_requests;                    // raised on the next Poll
    SessionRequestCallback m_callback = nullptr;
    void* m_callbackData = nullptr;
    float m_loss = 0.0f;
    std::mt19937 m_random;
    uint32_t m_droppedUnaccepted = 0;
};
