// Two games as separate processes on 127.0.0.1 through the UDP transport,
// each with its session manager over a real network system: one hosts, the
// other joins as a late joiner, they exchange game messages, the joiner waits
// on hold until the host has its profile and every machine confirmed it, and
// then it leaves. The test program runs itself as each machine.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "net/IKyNet.h"
#include "net/KyNetBase.h"
#include "net/session/IKyNetPlayer.h"
#include "net/session/IKyNetSessionProps.h"
#include "net/session/KyNetSessionTypes.h"
#include "net/steam/PlatformKyNetSession.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineLobbyUdp.h"
#include "platform/online/PlatformOnlineUdp.h"

namespace
{
constexpr int kSessionProcessMaxFrames = 4000;  // about 40 s of 10 ms frames
constexpr uint8_t kSessionProcessGreeting = 40;
constexpr uint8_t kSessionProcessProfile = 41;

// The game's session manager as far as this test needs it: the session's
// properties, and the game messages it hears.
class SessionProcessManager : public KyGameSessionManagerBase
{
public:
    using KyGameSessionManagerBase::KyGameSessionManagerBase;
    int m_greetings = 0;
    int m_profiles = 0;
    IKyNetPlayer* m_profileSender = nullptr;

protected:
    void WriteGameSettings(IKyNetSessionProps* props, uint32_t, uint32_t, int32_t, bool, int32_t) override
    {
        props->SetMaxSlots(4);
        props->SetIntPropCount(2);
        props->SetIntProp(0, "gamemode", 0);
        props->SetIntProp(1, "versionid", 59);
    }
    void HandleGameMessage(const uint8_t* data, uint32_t, IKyNetPlayer* from, IKyNetPlayer*) override
    {
        const uint8_t type = KyGameSessionMessageDefs::ReadType(data);
        if (type == kSessionProcessGreeting)
            ++m_greetings;
        else if (type == kSessionProcessProfile)
        {
            ++m_profiles;
            m_profileSender = from;
        }
    }
};

int RunSessionProcessChild(bool host, uint16_t ports[2], const std::string& folder, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    const int self = host ? 0 : 1;
    const uint64_t ids[2] = {PlatformOnline::MakeIndividualUserId(101), PlatformOnline::MakeIndividualUserId(202)};
    if (!PlatformOnline::Init(folder.c_str()))
    {
        result << "FAIL platform\n";
        return 2;
    }
    PlatformOnlineUdp udp(ids[self]);
    if (!udp.Open("127.0.0.1", ports[self]))
    {
        result << "FAIL open\n";
        return 2;
    }
    // The machines learn each other's addresses from the game room; the
    // joiner is invited to it by the id the host writes to a file.
    PlatformOnlineLobbyUdp lobbies(ids[self], &udp);
    if (!lobbies.Open("127.0.0.1", 0, "239.255.76.90", uint16_t(std::atoi(std::getenv("KYSESSION_CHILD_GROUP_PORT")))))
    {
        result << "FAIL open lobbies\n";
        return 2;
    }
    PlatformOnlineLobbies::Install(&lobbies.Lobbies());
    const std::string roomPath = std::getenv("KYSESSION_CHILD_ROOM");
    bool roomWritten = false;
    PlatformOnline::SetNetworking(&udp);

    int exitCode = 4;
    {
        KyGameUserManager users;
        users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        PlatformUser platformUser;
        KyGameUser* local = users.GetLocalGameUserIncludingOnHold(0);
        local->SetPlatformUser(&platformUser);
        SessionProcessManager session(&users);
        if (!session.Initialize(KyNetConfig()))
        {
            result << "FAIL initialize\n";
            return 3;
        }
        if (host && session.CreateOnlineSession(0, 0) != 0)
        {
            result << "FAIL host\n";
            return 3;
        }
        bool joinAsked = false, sawOnHold = false, released = false, greeted = false, left = false;
        bool profileSent = false;
        int hostSawJoiner = 0;
        for (int frame = 0; frame < kSessionProcessMaxFrames; ++frame)
        {
            users.Update(0.016f);
            session.Update(0.016f);
            usleep(10000);
            IKyNet* net = session.GetNetworkSystem();
            const uint32_t state = net->GetState();
            if (host && !roomWritten && state == KYNET_STATE_SESSION_LOBBY)
            {
                std::ofstream(roomPath + ".tmp") << static_cast<KyNetBase*>(net)->GetSessionBase()->GetRoomId() << "\n";
                std::rename((roomPath + ".tmp").c_str(), roomPath.c_str());
                roomWritten = true;
            }
            uint64_t roomId = 0;
            if (!host && !joinAsked && state == KYNET_STATE_SESSION_IDLE && frame % 50 == 10 &&
                (std::ifstream(roomPath) >> roomId) && roomId != 0)
            {
                KyNetInviteInfo invite;
                invite.lobbyId = roomId;
                session.SetInviteInfo(invite);
                joinAsked = session.JoinInvitedSession(0) == 0;
            }
            if (!host && joinAsked && !left && state == KYNET_STATE_SESSION_IDLE && frame % 50 == 40 &&
                !session.IsNetworkSessionActive())
                joinAsked = false;  // the join failed: try again
            if (state != KYNET_STATE_SESSION_LOBBY || net->GetPlayerCount() < 2)
            {
                if (host && hostSawJoiner > 0 && net->GetPlayerCount() < 2)
                {
                    result << "JOINER LEFT\n";
                    exitCode = 0;
                    break;
                }
                if (!host && left && state == KYNET_STATE_SESSION_IDLE)
                {
                    result << "LEFT\n";
                    exitCode = 0;
                    break;
                }
                continue;
            }
            KyGameUser* mine = users.GetLocalGameUserIncludingOnHold(0);
            if (mine->GetNetworkPlayer() == nullptr)
                continue;
            if (!greeted)
            {
                uint8_t greeting[8] = {};
                KyGameSessionMessageDefs::WriteHeader(greeting, kSessionProcessGreeting, sizeof(greeting));
                greeted = session.BroadcastMessage(nullptr, greeting, kKyNetSendReliable);
            }
            if (host)
            {
                // The joiner waits on hold until its profile has arrived and
                // every remote machine confirmed it.
                for (int32_t i = 0; i < users.GetCreatedUserCount(); ++i)
                {
                    KyGameUser* remote = users.GetRemoteGameUser(i);
                    if (remote->GetNetworkPlayer() == nullptr)
                        continue;
                    hostSawJoiner = 1;
                    sawOnHold = sawOnHold || remote->IsOnHold();
                    if (session.m_profileSender == remote->GetNetworkPlayer())
                        remote->SetProfileReady(true);
                }
                if (users.IsHost() && users.GetOnHoldMask() != 0)
                {
                    const uint32_t before = users.GetOnHoldMask();
                    users.ResolveOnHoldUsers();
                    if (users.GetOnHoldMask() != before)
                        session.ForceBroadcastOnHold();
                }
            }
            else
            {
                sawOnHold = sawOnHold || mine->IsOnHold();
                // The profile code has loaded this player's profile and sends it.
                mine->SetProfileReady(true);
                if (!profileSent)
                {
                    uint8_t profile[5] = {};
                    KyGameSessionMessageDefs::WriteHeader(profile, kSessionProcessProfile, sizeof(profile));
                    profileSent = session.SendMessageToHost(nullptr, profile, kKyNetSendReliable);
                }
                if (sawOnHold && !mine->IsOnHold() && !released)
                {
                    released = true;
                    result << "RELEASED\n";
                }
                if (released && session.m_greetings > 0 && !left)
                {
                    result << "LEAVING\n";
                    session.LeaveSession(0);
                    left = true;
                }
            }
        }
        result << "greetings " << session.m_greetings << " profiles " << session.m_profiles << " onhold "
               << sawOnHold << "\n";
        local->DetachPlatformUser();
        users.ReleaseUsers();
    }
    result << "EXIT " << exitCode << "\n";
    result.close();
    PlatformOnlineLobbies::Install(nullptr);
    PlatformOnline::SetNetworking(nullptr);
    PlatformOnline::Shutdown();
    return exitCode;
}

uint16_t SessionProcessFreePort()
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

std::string SessionProcessReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

// Runs one machine when the parent test starts this program as a child.
TEST(KyGameSessionProcessChild, Run)
{
    const char* role = std::getenv("KYSESSION_CHILD_ROLE");
    if (role == nullptr)
        GTEST_SKIP() << "runs only as a child of KyGameSessionProcess.HostAndLateJoiner";
    uint16_t ports[2] = {uint16_t(std::atoi(std::getenv("KYSESSION_CHILD_PORT0"))),
                         uint16_t(std::atoi(std::getenv("KYSESSION_CHILD_PORT1")))};
    const int code = RunSessionProcessChild(std::string(role) == "host", ports, std::getenv("KYSESSION_CHILD_FOLDER"),
                                            std::getenv("KYSESSION_CHILD_RESULT"));
    std::fflush(nullptr);
    _exit(code);
}

TEST(KyGameSessionProcess, HostAndLateJoiner)
{
    char folder[] = "/tmp/kysession_process_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string ports[2] = {std::to_string(SessionProcessFreePort()), std::to_string(SessionProcessFreePort())};
    const std::string groupPort = std::to_string(SessionProcessFreePort());
    const char* roles[] = {"host", "joiner"};
    pid_t children[2] = {-1, -1};
    for (int i = 0; i < 2; ++i)
    {
        const std::string machine = std::string(folder) + "/machine" + std::to_string(i);
        std::filesystem::create_directories(machine);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            setenv("KYSESSION_CHILD_ROLE", roles[i], 1);
            setenv("KYSESSION_CHILD_PORT0", ports[0].c_str(), 1);
            setenv("KYSESSION_CHILD_PORT1", ports[1].c_str(), 1);
            setenv("KYSESSION_CHILD_FOLDER", machine.c_str(), 1);
            setenv("KYSESSION_CHILD_RESULT", (machine + ".txt").c_str(), 1);
            setenv("KYSESSION_CHILD_ROOM", (std::string(folder) + "/room.txt").c_str(), 1);
            setenv("KYSESSION_CHILD_GROUP_PORT", groupPort.c_str(), 1);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDOUT_FILENO);
            execl("/proc/self/exe", "tests_game_online", "--gtest_filter=KyGameSessionProcessChild.Run", nullptr);
            _exit(127);
        }
        children[i] = pid;
        if (i == 0)
            usleep(200000);  // the host opens its room first
    }
    int codes[2] = {-1, -1};
    for (int wait = 0; wait < 1200; ++wait)  // at most 60 s
    {
        bool running = false;
        for (int i = 0; i < 2; ++i)
        {
            if (codes[i] != -1)
                continue;
            int status = 0;
            if (waitpid(children[i], &status, WNOHANG) == children[i])
                codes[i] = WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
            else
                running = true;
        }
        if (!running)
            break;
        usleep(50000);
    }
    std::string results[2];
    for (int i = 0; i < 2; ++i)
    {
        if (codes[i] == -1)
        {
            kill(children[i], SIGKILL);
            waitpid(children[i], nullptr, 0);
        }
        results[i] = SessionProcessReadFile(std::string(folder) + "/machine" + std::to_string(i) + ".txt");
        EXPECT_EQ(codes[i], 0) << roles[i] << ":\n" << results[i];
    }
    EXPECT_NE(results[0].find("JOINER LEFT"), std::string::npos) << results[0];
    EXPECT_NE(results[0].find("greetings 1 profiles 1 onhold 1"), std::string::npos) << results[0];
    EXPECT_NE(results[1].find("RELEASED\nLEAVING\nLEFT"), std::string::npos) << results[1];
    EXPECT_NE(results[1].find("greetings 1 profiles 0 onhold 1"), std::string::npos) << results[1];
    std::filesystem::remove_all(folder);
}
