/*
 * Queues peer-to-peer datagrams and decides by session whether the game sees them. Deliver puts
 * those of accepted users into one receive queue and holds the others per user, recording a
 * request for each new one. Poll reads the medium through PollRaw and then raises the requests.
 * IsP2PPacketAvailable polls but ReadP2PPacket does not, so a reader must ask before it reads.
 */
#include "platform/online/PlatformOnlineP2P.h"

#include <cstring>

PlatformOnlineP2P::PlatformOnlineP2P(uint64_t localId) : m_localId(localId), m_random(1u) {}

PlatformOnlineP2P::~PlatformOnlineP2P() = default;

bool PlatformOnlineP2P::SendP2PPacket(uint64_t remoteId, const void* data, uint32_t size, int32_t channel)
{
    if (data == nullptr || size == 0 || size > kMaxPacketSize || channel != 0 || remoteId == 0)
        return false;
    // Sending to a user accepts the session with that user.
    if (m_accepted.count(remoteId) == 0)
        AcceptP2PSessionWithUser(remoteId);
    // The session is accepted above even if this packet is then lost.
    if (m_loss > 0.0f && std::uniform_real_distribution<float>(0.0f, 1.0f)(m_random) < m_loss)
        return true;  // lost on the way: the sender cannot tell
    return SendRaw(remoteId, static_cast<const uint8_t*>(data), size);
}

bool PlatformOnlineP2P::IsP2PPacketAvailable(uint32_t* outSize, int32_t channel)
{
    if (channel != 0)
        return false;
    Poll();
    if (m_queue.empty())
        return false;
    if (outSize)
        *outSize = uint32_t(m_queue.front().bytes.size());
    return true;
}

bool PlatformOnlineP2P::ReadP2PPacket(void* dest, uint32_t capacity, uint32_t* outSize, uint64_t* outRemoteId,
                                      int32_t channel)
{
    if (channel != 0 || m_queue.empty())
        return false;
    // The datagram leaves the queue before the size check, so a null or too small buffer loses it;
    // outSize still gets its size.
    Datagram datagram = std::move(m_queue.front());
    m_queue.pop_front();
    const uint32_t size = uint32_t(datagram.bytes.size());
    if (outSize)
        *outSize = size;
    if (outRemoteId)
        *outRemoteId = datagram.sender;
    if (dest == nullptr || size > capacity)
        return false;
    std::memcpy(dest, datagram.bytes.data(), size);
    return true;
}

bool PlatformOnlineP2P::AcceptP2PSessionWithUser(uint64_t remoteId)
{
    if (remoteId == 0)
        return false;
    m_accepted.insert(remoteId);
    auto pending = m_pending.find(remoteId);
    if (pending != m_pending.end())
    {
        // Held datagrams join the queue in arrival order; once it holds kMaxQueued, the rest are
        // discarded.
        for (Datagram& datagram : pending->second)
            if (m_queue.size() < kMaxQueued)
                m_queue.push_back(std::move(datagram));
        m_pending.erase(pending);
    }
    return true;
}

bool PlatformOnlineP2P::CloseP2PSessionWithUser(uint64_t remoteId)
{
    const bool known = m_accepted.erase(remoteId) != 0 || m_pending.erase(remoteId) != 0;
    // Unread datagrams of this user go too. A later one is held again and raises a new request.
    for (auto it = m_queue.begin(); it != m_queue.end();)
        it = (it->sender == remoteId) ? m_queue.erase(it) : it + 1;
    OnSessionClosed(remoteId);
    return known;
}

void PlatformOnlineP2P::SetSessionRequestCallback(SessionRequestCallback callback, void* userData)
{
    m_callback = callback;
    m_callbackData = userData;
}

void PlatformOnlineP2P::SetSimulatedLoss(float fraction, uint32_t seed)
{
    m_loss = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
    m_random.seed(seed);
}

void PlatformOnlineP2P::Poll()
{
    PollRaw();
    // Callbacks may accept or close sessions: raise them after the medium was read.
    std::vector<uint64_t> requests;
    // Swapping the list out keeps the loop valid if a callback leads to new requests. An earlier
    // callback may also have accepted or closed a user in it; without a pending entry that user is
    // skipped.
    requests.swap(m_requests);
    for (uint64_t id : requests)
        if (m_callback && m_pending.count(id) != 0)
            m_callback(m_callbackData, id);
}

void PlatformOnlineP2P::Deliver(uint64_t remoteId, const uint8_t* data, uint32_t size)
{
    if (remoteId == 0 || remoteId == m_localId)
        return;
    Datagram datagram;
    datagram.sender = remoteId;
    datagram.bytes.assign(data, data + size);
    if (m_accepted.count(remoteId) != 0)
    {
        if (m_queue.size() < kMaxQueued)
            m_queue.push_back(std::move(datagram));
        return;
    }
    auto pending = m_pending.find(remoteId);
    if (pending == m_pending.end())
    {
        if (m_pending.size() >= kMaxPendingUsers)
        {
            ++m_droppedUnaccepted;
            return;
        }
        pending = m_pending.emplace(remoteId, std::deque<Datagram>()).first;
        // Recorded only with a new pending entry, so further datagrams of a waiting user do not
        // ask again.
        m_requests.push_back(remoteId);
    }
    // A full hold gives up its oldest datagram for the new one.
    if (pending->second.size() >= kMaxHeldPerUser)
    {
        pending->second.pop_front();
        ++m_droppedUnaccepted;
    }
    pending->second.push_back(std::move(datagram));
}
