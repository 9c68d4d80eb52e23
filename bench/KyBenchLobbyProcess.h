#pragma once

// What the benchmarks of the lobby session over UDP on 127.0.0.1 share: the
// wall clock, free ports, one machine (packets, lobbies, network system), a
// host in a child process, and the reference they build on: one datagram's
// round trip between two processes with sendto and recvfrom.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "KyBenchRatio.h"
#include "net/IKyNetCallbacks.h"
#include "net/KyNetBase.h"
#include "net/PlatformKyNet.h"
#include "net/session/KyNetSessionBase.h"
#include "net/session/KyNetSessionTypes.h"
#include "net/session/PlatformKyNetSessionProps.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineLobbyUdp.h"
#include "platform/online/PlatformOnlineUdp.h"

inline constexpr const char* kLobbyBenchGroup = "239.255.76.90";

inline double LobbyBenchNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

inline uint16_t LobbyBenchFreePort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// One machine: its packets, its lobbies and its network system.
struct LobbyBenchMachine
{
    // callbacks (kept by the caller) hears the network system; none: it is ignored.
    LobbyBenchMachine(uint32_t account, uint16_t groupPort, IKyNetCallbacks* heard = nullptr)
        : id(PlatformOnline::MakeIndividualUserId(account)), udp(id), lobbies(id, &udp)
    {
        ok = udp.Open("127.0.0.1", 0) && lobbies.Open("127.0.0.1", 0, kLobbyBenchGroup, groupPort);
        PlatformOnline::SetNetworking(&udp);
        PlatformOnlineLobbies::Install(&lobbies.Lobbies());
        PlatformKyNet::Create(heard != nullptr ? heard : &callbacks, KyNetConfig(), net, &udp);
    }
    ~LobbyBenchMachine()
    {
        net->Destroy();
        PlatformOnlineLobbies::Install(nullptr);
        PlatformOnline::SetNetworking(nullptr);
    }
    // Runs frames with the real elapsed time until the state is reached.
    bool RunUntil(uint32_t state, double limitSeconds)
    {
        double last = LobbyBenchNow();
        const double end = last + limitSeconds;
        while (net->GetState() != state)
        {
            const double now = LobbyBenchNow();
            if (now > end)
                return false;
            net->Update(float(now - last));
            last = now;
            usleep(500);
        }
        return true;
    }
    bool Host()
    {
        PlatformKyNetSessionProps props;
        props.SetMaxSlots(4);
        props.SetIntPropCount(2);
        props.SetIntProp(0, "gamemode", 1);
        props.SetIntProp(1, "versionid", 7);
        return net->HostSession(0, 1, &props) == 0 && RunUntil(KYNET_STATE_SESSION_LOBBY, 10.0);
    }
    uint64_t RoomId() { return static_cast<KyNetBase*>(net)->GetSessionBase()->GetRoomId(); }

    uint64_t id;
    PlatformOnlineUdp udp;
    PlatformOnlineLobbyUdp lobbies;
    IKyNetCallbacks callbacks;
    IKyNet* net = nullptr;
    bool ok = false;
};

// A child process that hosts a room, writes its id into the pipe and serves
// until it is stopped. heard (copied into the child) hears its network system.
inline pid_t LobbyBenchStartHost(uint16_t groupPort, uint64_t& roomId, IKyNetCallbacks* heard = nullptr)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        LobbyBenchMachine host(1, groupPort, heard);
        uint64_t room = (host.ok && host.Host()) ? host.RoomId() : 0;
        if (write(fds[1], &room, sizeof(room)) != ssize_t(sizeof(room)))
            _exit(1);
        double last = LobbyBenchNow();
        for (;;)
        {
            const double now = LobbyBenchNow();
            host.net->Update(float(now - last));
            last = now;
            usleep(500);
        }
    }
    close(fds[1]);
    roomId = 0;
    const bool read = pid > 0 && ::read(fds[0], &roomId, sizeof(roomId)) == ssize_t(sizeof(roomId));
    close(fds[0]);
    return read ? pid : -1;
}

inline void LobbyBenchStop(pid_t pid)
{
    if (pid > 0)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

inline void BM_ReferenceUdpRoundTripBetweenProcesses(benchmark::State& state)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &self.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof(self));
    socklen_t length = sizeof(self);
    getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length);
    const pid_t pid = fork();
    if (pid == 0)
    {
        // Echoes every datagram back.
        uint8_t buffer[64];
        for (;;)
        {
            sockaddr_in from{};
            socklen_t fromLength = sizeof(from);
            const ssize_t got = recvfrom(fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got > 0)
                sendto(fd, buffer, size_t(got), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
    }
    const int client = socket(AF_INET, SOCK_DGRAM, 0);
    uint8_t ping[32] = {1};
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        sendto(client, ping, sizeof(ping), 0, reinterpret_cast<sockaddr*>(&self), sizeof(self));
        recvfrom(client, ping, sizeof(ping), 0, nullptr, nullptr);
    }
    KyBenchRatio::RecordReference("roundtrip", state, clock);
    close(client);
    close(fd);
    LobbyBenchStop(pid);
}

