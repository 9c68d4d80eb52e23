#include "platform/online/PlatformOnlineUdp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace
{
void PutU32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}
void PutU64(uint8_t* out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(value >> (8 * i));
}
uint32_t GetU32(const uint8_t* in)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | in[i];
    return value;
}
uint64_t GetU64(const uint8_t* in)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | in[i];
    return value;
}
}  // namespace

PlatformOnlineUdp::PlatformOnlineUdp(uint64_t localId) : PlatformOnlineP2P(localId) {}

PlatformOnlineUdp::~PlatformOnlineUdp() { Close(); }

bool PlatformOnlineUdp::Open(const char* bindAddress, uint16_t port)
{
    Close();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (bindAddress == nullptr || inet_pton(AF_INET, bindAddress, &address.sin_addr) != 1)
        return false;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A split message goes out as one burst of up to a few hundred datagrams
    // and is read back once per frame. With the system's default buffer the
    // tail of a burst overflows it, and the reliable layer then brings the
    // lost tail back one packet per resend period (seconds each). The system
    // may cap the size asked for; a smaller buffer still works, only slower.
    const int buffer = kSocketBufferBytes;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof(buffer));
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(fd);
        return false;
    }
    socklen_t length = sizeof(address);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        close(fd);
        return false;
    }
    m_socket = fd;
    m_port = ntohs(address.sin_port);
    return true;
}

void PlatformOnlineUdp::Close()
{
    if (m_socket >= 0)
        close(m_socket);
    m_socket = -1;
    m_port = 0;
}

bool PlatformOnlineUdp::SetUserAddress(uint64_t userId, const char* text, uint16_t port)
{
    in_addr ip{};
    if (userId == 0 || text == nullptr || port == 0 || inet_pton(AF_INET, text, &ip) != 1)
        return false;
    auto it = m_addresses.find(userId);
    if (it == m_addresses.end())
        it = m_addresses.emplace(userId, Entry()).first;
    else if (!it->second.given)
        --m_learnt;  // a learnt address becomes a given one
    Entry& entry = it->second;
    entry.address.ip = ip.s_addr;
    entry.address.port = htons(port);
    entry.given = true;
    return true;
}

double PlatformOnlineUdp::NowSeconds() const
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void PlatformOnlineUdp::OnSessionClosed(uint64_t remoteId)
{
    auto it = m_addresses.find(remoteId);
    if (it != m_addresses.end() && !it->second.given)
    {
        m_addresses.erase(it);
        --m_learnt;
    }
}

void PlatformOnlineUdp::ForgetStale(double now)
{
    for (auto it = m_addresses.begin(); it != m_addresses.end();)
    {
        const Entry& entry = it->second;
        if (!entry.given && now - entry.lastHeard >= kLearntSeconds && !IsSessionAccepted(it->first))
        {
            it = m_addresses.erase(it);
            --m_learnt;
        }
        else
            ++it;
    }
}

bool PlatformOnlineUdp::SendRaw(uint64_t remoteId, const uint8_t* data, uint32_t size)
{
    auto it = m_addresses.find(remoteId);
    if (m_socket < 0 || it == m_addresses.end())
        return false;
    uint8_t datagram[kEnvelopeSize + kMaxPacketSize];
    PutU32(datagram, kEnvelopeMagic);
    PutU32(datagram + 4, 0);
    PutU64(datagram + 8, GetLocalUserId());
    PutU64(datagram + 16, remoteId);
    std::memcpy(datagram + kEnvelopeSize, data, size);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = it->second.address.ip;
    to.sin_port = it->second.address.port;
    const ssize_t sent = sendto(m_socket, datagram, kEnvelopeSize + size, 0, reinterpret_cast<sockaddr*>(&to),
                                sizeof(to));
    if (sent != ssize_t(kEnvelopeSize + size))
        return false;
    m_traffic.sentBytes += uint64_t(sent);
    ++m_traffic.sentDatagrams;
    return true;
}

void PlatformOnlineUdp::PollRaw()
{
    if (m_socket < 0)
        return;
    // Bounded per poll so that a flood cannot hold the frame.
    thread_local static uint8_t buffer[65536];
    const double now = NowSeconds();
    if (now >= m_nextSweep)
    {
        ForgetStale(now);
        m_nextSweep = now + 1.0;
    }
    for (int i = 0; i < 1024; ++i)
    {
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        const ssize_t got = recvfrom(m_socket, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 0)
            break;  // EAGAIN: nothing more
        m_traffic.receivedBytes += uint64_t(got);
        ++m_traffic.receivedDatagrams;
        if (size_t(got) <= kEnvelopeSize || GetU32(buffer) != kEnvelopeMagic || GetU64(buffer + 16) != GetLocalUserId())
        {
            ++m_rejected;
            continue;
        }
        const uint64_t sender = GetU64(buffer + 8);
        Address source;
        source.ip = from.sin_addr.s_addr;
        source.port = from.sin_port;
        if (sender == 0)
        {
            ++m_rejected;
            continue;
        }
        auto known = m_addresses.find(sender);
        if (known != m_addresses.end() && !(known->second.address == source))
        {
            ++m_rejected;  // another address claims a known user
            continue;
        }
        if (known == m_addresses.end())
        {
            if (m_learnt >= kMaxLearnt)
                ForgetStale(now);
            if (m_learnt >= kMaxLearnt)
            {
                ++m_unknownDropped;
                continue;
            }
            // Replies go back where it came from.
            known = m_addresses.emplace(sender, Entry()).first;
            known->second.address = source;
            ++m_learnt;
        }
        if (!known->second.given)
            known->second.lastHeard = now;
        Arrived(sender, buffer + kEnvelopeSize, uint32_t(got - kEnvelopeSize), now);
    }
    DeliverHeld(now);
}

void PlatformOnlineUdp::SetSimulatedNetwork(double delaySeconds, double lossFraction, uint32_t seed)
{
    m_simulatedDelay = delaySeconds > 0.0 ? delaySeconds : 0.0;
    m_simulatedLoss = lossFraction > 0.0 ? (lossFraction < 1.0 ? lossFraction : 1.0) : 0.0;
    m_random = seed != 0 ? seed : 0x9e3779b9u;
}

bool PlatformOnlineUdp::DrawSimulatedLoss(uint32_t& state, double lossFraction)
{
    if (!(lossFraction > 0.0))
        return false;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return double(state) / 4294967296.0 < lossFraction;
}

void PlatformOnlineUdp::Arrived(uint64_t sender, const uint8_t* data, uint32_t size, double now)
{
    if (DrawSimulatedLoss(m_random, m_simulatedLoss))
    {
        ++m_simulatedLost;
        return;
    }
    if (m_simulatedDelay <= 0.0)
    {
        Deliver(sender, data, size);
        return;
    }
    Held held;
    held.due = now + m_simulatedDelay;
    held.sender = sender;
    held.bytes.assign(data, data + size);
    m_held.push_back(std::move(held));
}

void PlatformOnlineUdp::DeliverHeld(double now)
{
    // One delay for all: the queue is in the order the datagrams fall due.
    while (!m_held.empty() && m_held.front().due <= now)
    {
        const Held held = std::move(m_held.front());
        m_held.pop_front();
        Deliver(held.sender, held.bytes.data(), uint32_t(held.bytes.size()));
    }
}
