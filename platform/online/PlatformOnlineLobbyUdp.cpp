/*
 * Moves lobby messages as UDP datagrams through two sockets: one sends everything and receives
 * what is addressed to this user, the other only listens on the multicast group. Open must succeed
 * before anything is sent; each update then drains both sockets, checks the envelope and the
 * source address, and passes the payload to the lobbies. The address table links the two
 * directions: receiving fills it, and a message to a user goes out only once it holds that user's
 * address.
 */
#include "platform/online/PlatformOnlineLobbyUdp.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/online/PlatformOnlineUdp.h"

namespace
{
// Writes the low bytes of value, lowest first, whatever the machine's byte order: 0x1234 in 2
// bytes becomes 0x34, 0x12.
void PlatformOnlineLobbyUdpPut(uint8_t* out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint64_t PlatformOnlineLobbyUdpGet(const uint8_t* in, int bytes)
{
    uint64_t value = 0;
    // Starts from the last byte, which is the highest, so 0x34, 0x12 gives 0x12 and then 0x1234.
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | in[i];
    return value;
}
}  // namespace

PlatformOnlineLobbyUdp::PlatformOnlineLobbyUdp(uint64_t localId, PlatformOnlineUdp* packets)
    : m_localId(localId), m_packets(packets), m_lobbies(localId, this)
{
}

PlatformOnlineLobbyUdp::~PlatformOnlineLobbyUdp() { Close(); }

bool PlatformOnlineLobbyUdp::Open(const char* bindAddress, uint16_t port, const char* groupAddress, uint16_t groupPort)
{
    // Reopening starts from closed sockets, and a failure below closes both again, so the object
    // is not left half open.
    Close();
    in_addr local{}, group{};
    if (bindAddress == nullptr || groupAddress == nullptr || inet_pton(AF_INET, bindAddress, &local) != 1 ||
        inet_pton(AF_INET, groupAddress, &group) != 1 || groupPort == 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr = local;
    address.sin_port = htons(port);
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    socklen_t length = sizeof(address);
    const int loop = 1;
    // With port 0 the system picks a port at bind, so getsockname reads the real one back for
    // m_port. Discovery leaves on the interface of the bind address, and loopback lets other games
    // on this machine hear it.
    if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        setsockopt(m_socket, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof(local)) != 0 ||
        setsockopt(m_socket, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof(loop)) != 0)
    {
        Close();
        return false;
    }
    m_port = ntohs(address.sin_port);
    // Every game on the machine listens on the group's port.
    m_group = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Both reuse options must be set before bind, or a second game on this machine could not bind
    // the same group port.
    const int reuse = 1;
    sockaddr_in groupBind{};
    groupBind.sin_family = AF_INET;
    groupBind.sin_addr.s_addr = htonl(INADDR_ANY);
    groupBind.sin_port = htons(groupPort);
    ip_mreq membership{};
    membership.imr_multiaddr = group;
    membership.imr_interface = local;
    if (m_group < 0 || setsockopt(m_group, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) != 0 ||
        setsockopt(m_group, SOL_SOCKET, SO_REUSEPORT, &reuse, sizeof(reuse)) != 0 ||
        bind(m_group, reinterpret_cast<sockaddr*>(&groupBind), sizeof(groupBind)) != 0 ||
        setsockopt(m_group, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership)) != 0)
    {
        Close();
        return false;
    }
    m_groupAddress.ip = group.s_addr;
    m_groupAddress.port = groupPort;
    return true;
}

void PlatformOnlineLobbyUdp::Close()
{
    if (m_socket >= 0)
        close(m_socket);
    if (m_group >= 0)
        close(m_group);
    // The -1 marks make a second Close harmless and make sends and drains do nothing until the
    // next Open.
    m_socket = m_group = -1;
    m_port = 0;
}

uint16_t PlatformOnlineLobbyUdp::GetPacketPort() const { return m_packets ? m_packets->GetPort() : 0; }

bool PlatformOnlineLobbyUdp::SendTo(const Address& to, uint64_t receiver, const uint8_t* data, uint32_t size)
{
    // The envelope must fit too: the largest payload is 65000 - 20 = 64980 bytes.
    if (m_socket < 0 || size == 0 || size > kMaxDatagram - kEnvelopeSize)
        return false;
    std::vector<uint8_t> datagram(kEnvelopeSize + size);
    // Bytes 0 to 3 hold the magic, 4 to 11 the sender and 12 to 19 the receiver; the payload
    // starts at 20.
    PlatformOnlineLobbyUdpPut(datagram.data(), kEnvelopeMagic, 4);
    PlatformOnlineLobbyUdpPut(datagram.data() + 4, m_localId, 8);
    PlatformOnlineLobbyUdpPut(datagram.data() + 12, receiver, 8);
    std::memcpy(datagram.data() + kEnvelopeSize, data, size);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = to.ip;
    address.sin_port = htons(to.port);
    return sendto(m_socket, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address),
                  sizeof(address)) == ssize_t(datagram.size());
}

bool PlatformOnlineLobbyUdp::SendLobbyMessage(uint64_t to, const uint8_t* data, uint32_t size)
{
    auto it = m_addresses.find(to);
    return it != m_addresses.end() && SendTo(it->second, to, data, size);
}

void PlatformOnlineLobbyUdp::SendDiscovery(const uint8_t* data, uint32_t size)
{
    // Goes out through the lobby socket, so receivers learn the port where this game can be
    // answered.
    if (m_group >= 0)
        SendTo(m_groupAddress, 0, data, size);
}

void PlatformOnlineLobbyUdp::LearnMemberAddress(uint64_t member, uint32_t ip, uint16_t lobbyPort, uint16_t packetPort)
{
    if (member == 0 || member == m_localId)
        return;
    auto known = m_addresses.find(member);
    // A known lobby address is not replaced here; the packet port below is still passed on.
    if (known == m_addresses.end() && ip != 0 && lobbyPort != 0 && m_addresses.size() < kMaxAddresses)
    {
        Address address;
        address.ip = ip;
        address.port = lobbyPort;
        known = m_addresses.emplace(member, address).first;
    }
    // The owner lists itself without the address it is heard from.
    if (ip == 0 && known != m_addresses.end())
        ip = known->second.ip;
    if (m_packets && ip != 0 && packetPort != 0)
    {
        char text[INET_ADDRSTRLEN] = {};
        in_addr address{};
        address.s_addr = ip;
        if (inet_ntop(AF_INET, &address, text, sizeof(text)))
            m_packets->SetUserAddress(member, text, packetPort);
    }
}

void PlatformOnlineLobbyUdp::SetSimulatedLoss(double fraction, uint32_t seed)
{
    m_simulatedLoss = fraction > 0.0 ? (fraction < 1.0 ? fraction : 1.0) : 0.0;
    m_random = seed != 0 ? seed : 0x9e3779b9u;
}

void PlatformOnlineLobbyUdp::Drain(int socket, PlatformOnlineLobbies& lobbies)
{
    thread_local static uint8_t buffer[65536];
    // Bounded per update so that a flood cannot hold the frame.
    for (int i = 0; i < 256 && socket >= 0; ++i)
    {
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        const ssize_t got = recvfrom(socket, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 0)
            return;
        // Drawn before the envelope is checked, so a dropped datagram counts as simulated loss and
        // not as rejected.
        if (PlatformOnlineUdp::DrawSimulatedLoss(m_random, m_simulatedLoss))
        {
            ++m_simulatedLost;
            continue;
        }
        // A datagram without payload gets sender 0, so leftovers of an earlier one in the buffer
        // are not read as an envelope.
        const uint64_t sender = size_t(got) > kEnvelopeSize ? PlatformOnlineLobbyUdpGet(buffer + 4, 8) : 0;
        const uint64_t receiver = size_t(got) > kEnvelopeSize ? PlatformOnlineLobbyUdpGet(buffer + 12, 8) : 1;
        // Receiver 0 is valid only on the group socket. This game's own discovery, heard again
        // through loopback, ends here by its sender id.
        if (size_t(got) <= kEnvelopeSize || PlatformOnlineLobbyUdpGet(buffer, 4) != kEnvelopeMagic || sender == 0 ||
            sender == m_localId || (receiver != m_localId && !(receiver == 0 && socket == m_group)))
        {
            ++m_rejected;
            continue;
        }
        Address source;
        source.ip = from.sin_addr.s_addr;
        source.port = ntohs(from.sin_port);
        auto known = m_addresses.find(sender);
        if (known != m_addresses.end() && (known->second.ip != source.ip || known->second.port != source.port))
        {
            ++m_rejected;  // another address claims a known user
            continue;
        }
        if (known == m_addresses.end())
        {
            if (m_addresses.size() >= kMaxAddresses)
            {
                ++m_rejected;
                continue;
            }
            m_addresses.emplace(sender, source);
        }
        // The payload points into the buffer, which the next recvfrom on this thread overwrites.
        lobbies.Receive(sender, buffer + kEnvelopeSize, uint32_t(got - kEnvelopeSize), source.ip, source.port);
    }
}

void PlatformOnlineLobbyUdp::ReceiveLobbyMessages(PlatformOnlineLobbies& lobbies)
{
    // Each socket has its own limit of 256 datagrams, so busy discovery cannot use up the share of
    // direct messages.
    Drain(m_socket, lobbies);
    Drain(m_group, lobbies);
}
