#include "platform/online/PlatformOnlinePresenceUdp.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/online/PlatformOnlineFriends.h"
#include "platform/online/PlatformOnlineLobbies.h"

namespace
{
// Datagram: magic (4), type (1), sender id (8), subject id (8), then for an
// answer the pairs of PlatformOnlinePresence::WriteLocal.
constexpr uint32_t kPresenceHeaderSize = 4 + 1 + 8 + 8;

void PlatformPresencePut(uint8_t* out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint64_t PlatformPresenceRead(const uint8_t* in, int bytes)
{
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | in[i];
    return value;
}

bool PlatformPresenceSendTo(int socket, uint32_t ip, uint16_t port, const uint8_t* data, size_t size)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ip;
    address.sin_port = htons(port);
    return sendto(socket, data, size, 0, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == ssize_t(size);
}
}  // namespace

PlatformOnlinePresenceUdp::PlatformOnlinePresenceUdp(uint64_t localId) : m_localId(localId) {}

PlatformOnlinePresenceUdp::~PlatformOnlinePresenceUdp() { Close(); }

bool PlatformOnlinePresenceUdp::Open(const char* bindAddress, uint16_t port, const char* groupAddress,
                                     uint16_t groupPort)
{
    Close();
    in_addr local{}, group{};
    if (bindAddress == nullptr || groupAddress == nullptr || inet_pton(AF_INET, bindAddress, &local) != 1 ||
        inet_pton(AF_INET, groupAddress, &group) != 1 || groupPort == 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr = local;
    address.sin_port = htons(port);
    const int loop = 1;
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        setsockopt(m_socket, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof(local)) != 0 ||
        setsockopt(m_socket, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof(loop)) != 0)
    {
        Close();
        return false;
    }
    // Every game on the machine listens on the group's port.
    const int reuse = 1;
    sockaddr_in groupBind{};
    groupBind.sin_family = AF_INET;
    groupBind.sin_addr.s_addr = htonl(INADDR_ANY);
    groupBind.sin_port = htons(groupPort);
    ip_mreq membership{};
    membership.imr_multiaddr = group;
    membership.imr_interface = local;
    m_group = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_group < 0 || setsockopt(m_group, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) != 0 ||
        setsockopt(m_group, SOL_SOCKET, SO_REUSEPORT, &reuse, sizeof(reuse)) != 0 ||
        bind(m_group, reinterpret_cast<sockaddr*>(&groupBind), sizeof(groupBind)) != 0 ||
        setsockopt(m_group, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership)) != 0)
    {
        Close();
        return false;
    }
    m_groupIp = group.s_addr;
    m_groupPort = groupPort;
    return true;
}

void PlatformOnlinePresenceUdp::Close()
{
    if (m_socket >= 0)
        close(m_socket);
    if (m_group >= 0)
        close(m_group);
    m_socket = m_group = -1;
}

bool PlatformOnlinePresenceUdp::RequestUserPresence(uint64_t userId)
{
    if (m_socket < 0 || userId == 0 || userId == m_localId)
        return false;
    uint8_t ask[kPresenceHeaderSize];
    PlatformPresencePut(ask, kMagic, 4);
    ask[4] = kTypeAsk;
    PlatformPresencePut(ask + 5, m_localId, 8);
    PlatformPresencePut(ask + 13, userId, 8);
    m_asked.insert(userId);
    return PlatformPresenceSendTo(m_socket, m_groupIp, m_groupPort, ask, sizeof(ask));
}

bool PlatformOnlinePresenceUdp::MayAsk(uint64_t asker) const
{
    for (int32_t i = 0, count = PlatformOnlineFriends::GetCount(); i < count; ++i)
        if (PlatformOnlineFriends::GetId(i) == asker)
            return true;
    if (const PlatformOnlineLobbies* lobbies = PlatformOnlineLobbies::GetInstalled())
        for (int32_t i = 0; i < lobbies->GetLobbyCount(); ++i)
            if (lobbies->IsLobbyMember(lobbies->GetLobbyByIndex(i), asker))
                return true;
    return false;
}

void PlatformOnlinePresenceUdp::Answer(uint32_t ip, uint16_t port)
{
    std::vector<uint8_t> answer(kMaxDatagram);
    PlatformPresencePut(answer.data(), kMagic, 4);
    answer[4] = kTypeAnswer;
    PlatformPresencePut(answer.data() + 5, m_localId, 8);
    PlatformPresencePut(answer.data() + 13, m_localId, 8);
    const uint32_t pairs =
        PlatformOnlinePresence::WriteLocal(answer.data() + kPresenceHeaderSize, kMaxDatagram - kPresenceHeaderSize);
    if (pairs != 0)
        PlatformPresenceSendTo(m_socket, ip, port, answer.data(), kPresenceHeaderSize + pairs);
}

void PlatformOnlinePresenceUdp::Receive(const uint8_t* data, uint32_t size, uint32_t ip, uint16_t port)
{
    if (data == nullptr || size < kPresenceHeaderSize || size > kMaxDatagram ||
        PlatformPresenceRead(data, 4) != kMagic)
    {
        ++m_rejected;
        return;
    }
    const uint8_t type = data[4];
    const uint64_t sender = PlatformPresenceRead(data + 5, 8);
    const uint64_t subject = PlatformPresenceRead(data + 13, 8);
    if (type == kTypeAsk && size == kPresenceHeaderSize)
    {
        // Asks for other users are not ours to answer; that is no fault.
        if (subject != m_localId || sender == m_localId)
            return;
        if (MayAsk(sender))
            Answer(ip, port);
        else
            ++m_rejected;
        return;
    }
    // An answer names its own user, who must be someone this game asked for.
    if (type != kTypeAnswer || sender != subject || m_asked.count(sender) == 0 ||
        !PlatformOnlinePresence::StoreRemote(sender, data + kPresenceHeaderSize, size - kPresenceHeaderSize))
        ++m_rejected;
}

void PlatformOnlinePresenceUdp::Drain(int socket)
{
    std::vector<uint8_t> buffer(kMaxDatagram + 1);
    for (;;)
    {
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        const ssize_t got = recvfrom(socket, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                                     &length);
        if (got < 0)
            return;
        Receive(buffer.data(), uint32_t(got), from.sin_addr.s_addr, ntohs(from.sin_port));
    }
}

void PlatformOnlinePresenceUdp::Poll()
{
    if (m_group >= 0)
        Drain(m_group);
    if (m_socket >= 0)
        Drain(m_socket);
}
