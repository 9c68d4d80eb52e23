// A host and two clients as separate processes on 127.0.0.1 through the UDP
// transport with 10% of the packets lost: they join, learn every player,
// exchange reliable and unreliable game data, and the host's leaving hands
// the host role to a client. The test program runs itself as each machine.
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
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/KyLogManager.h"
#include "net/IKyNetCallbacks.h"
#include "net/KyNetBase.h"
#include "net/KyNetLog.h"
#include "net/PlatformKyNet.h"
#include "net/session/IKyNetPlayer.h"
#include "net/session/KyNetSessionTypes.h"
#include "net/session/PlatformKyNetSessionProps.h"
#include "net/steam/PlatformKyNetSession.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineLobbyUdp.h"
#include "platform/online/PlatformOnlineUdp.h"

namespace
{
// Each machine sends this many of both kinds. The reliable count must arrive in full before a
// machine reports itself done; unreliable messages may be lost, so their count is just written to
// the result file.
constexpr int kReliableCount = 30;
constexpr int kUnreliableCount = 30;
// The parent waits up to 1800 polls of 50 ms, which is longer than this, so a stuck child normally
// gives up by itself and still writes its result file.
constexpr int kMaxFrames = 6000;  // about a minute of 10 ms frames

// The position in the machine list matters: index 0 is the host, 1 and 2 are the clients. That
// index travels to the child as self and goes into byte 1 of its messages.
struct Machine
{
    uint32_t account;
    uint16_t port;
    uint64_t Id() const { return PlatformOnline::MakeIndividualUserId(account); }
};

// Tallies what the other machines send, keyed by the sender's member id. Byte 0 of a message is
// its kind (1 reliable, 0 unreliable, 2 done), byte 1 the sending machine's index, bytes 2 and 3
// the sequence number, low byte first. RunChild polls these maps to decide when to move on.
class ChildCallbacks : public IKyNetCallbacks
{
public:
    uint64_t selfId = 0;
    // The next sequence number expected from a machine. Numbers start at 0, so after message 29
    // this holds 30, which is what RunChild compares with kReliableCount.
    std::map<uint64_t, int> nextReliable;  // per sending machine
    std::map<uint64_t, int> unreliable;
    std::map<uint64_t, bool> done;
    int outOfOrder = 0;
    std::ostringstream firstOutOfOrder;
    int newHosts = 0;

    void NotifyDataReceived(IKyNetPlayer* from, IKyNetPlayer*, const uint8_t* data, uint32_t size) override
    {
        if (from == nullptr || size < 4 || from->GetMemberId() == selfId)
            return;
        const uint64_t machine = from->GetMemberId();
        // For example, number 300 is sent as bytes 44 and 1 and comes back as 44 | 256.
        const int seq = data[2] | (data[3] << 8);
        if (data[0] == 1)
        {
            // The first lookup of a machine creates a 0 entry, so its first reliable message must
            // carry number 0.
            if (seq != nextReliable[machine])
            {
                ++outOfOrder;
                firstOutOfOrder << "machine " << machine << " seq " << seq << " expected " << nextReliable[machine];
            }
            // Continues from the number just seen, so one gap is counted once: 0, 1, 3, 4 gives a
            // single mismatch at 3. A repeated message counts as a mismatch too.
            nextReliable[machine] = seq + 1;
        }
        else if (data[0] == 0)
            ++unreliable[machine];
        else if (data[0] == 2)
            done[machine] = true;
    }
    void NotifyNewHost(IKyNetPlayer*) override { ++newHosts; }
    // Remote players whose machines know this machine's players: data sent
    // to them now is read by a machine that knows its sender.
    void NotifyPeerConnectedPlayer(IKyNetPlayer* player) override
    {
        if (player && !player->IsLocal())
            connected[player->GetOnlineId()] = true;
    }
    // Entries are added and never removed, so once both other machines are in here the size stays
    // at 2 even after one of them leaves. The drop in player count is what shows a departure.
    std::map<uint64_t, bool> connected;
};

// Writes the network layer's lines to the machine's result file when asked.
class ChildLog : public KyLogListener
{
public:
    // Opens every channel and level in the manager, then registers for the network channel's bit.
    explicit ChildLog(std::ofstream& out) : m_out(out)
    {
        KyLogManager* manager = KySingleton<KyLogManager>::GetInstance();
        manager->SetChannelMask(~uint64_t(0));
        for (int32_t level = 0; level < KyLogManager::kNumLevels; ++level)
        {
            manager->SetLevelMask(level, ~uint64_t(0));
            manager->SetLevelEnabled(level, true);
        }
        manager->AddListener(this, g_logChannelNetwork.Bit());
    }
    ~ChildLog() override { KySingleton<KyLogManager>::GetInstance()->RemoveListener(this); }
    void OnLogMessage(int32_t level, const KyLogChannel&, const char*, const char* function, const char* text) override
    {
        // std::endl flushes each line, so what was logged survives if the parent has to kill this
        // process.
        m_out << level << " " << (function ? function : "") << ": " << text << std::endl;
    }

private:
    std::ofstream& m_out;
};

// Plays one machine from start to finish. Returns 0 on success, 2 if a socket can't be opened, 3
// if hosting fails, 4 if the frames run out before the goal, and 5 if any reliable message was out
// of order, whatever else happened. The transport and lobbies are set up before the network object
// that uses them.
int RunChild(const std::string& role, const std::vector<Machine>& machines, int self, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    // Declared after result so that it is destroyed first: the listener holds a reference to that
    // stream.
    std::unique_ptr<ChildLog> log;
    if (std::getenv("KYNET_CHILD_VERBOSE"))
        log = std::make_unique<ChildLog>(result);
    const Machine& me = machines[size_t(self)];
    PlatformOnlineUdp udp(me.Id());
    if (!udp.Open("127.0.0.1", me.port))
    {
        result << "FAIL open\n";
        return 2;
    }
    // The machines learn each other's addresses from the game room.
    PlatformOnlineLobbyUdp lobbies(me.Id(), &udp);
    // The parent gives all three machines the same group port. This variable and the room path
    // must be set; the loss and verbose settings are optional.
    if (!lobbies.Open("127.0.0.1", 0, "239.255.76.89", uint16_t(std::atoi(std::getenv("KYNET_CHILD_GROUP_PORT")))))
    {
        result << "FAIL open lobbies\n";
        return 2;
    }
    PlatformOnlineLobbies::Install(&lobbies.Lobbies());
    const std::string roomPath = std::getenv("KYNET_CHILD_ROOM");
    bool roomWritten = false;
    const char* loss = std::getenv("KYNET_CHILD_LOSS");
    udp.SetSimulatedLoss(loss ? float(std::atof(loss)) : 0.1f, 1000u + uint32_t(self));
    PlatformOnline::SetNetworking(&udp);

    ChildCallbacks callbacks;
    callbacks.selfId = me.Id();
    IKyNet* net = nullptr;
    PlatformKyNet::Create(&callbacks, KyNetConfig(), net, &udp);
    net->DefineRole(0, "default", 3);
    const uint64_t hostId = machines[0].Id();
    PlatformKyNetSessionProps props;
    props.SetMaxSlots(3);
    props.SetIntPropCount(4);
    props.SetIntProp(0, "gamemode", 1);
    props.SetIntProp(1, "versionid", 7);
    props.SetIntProp(2, "joincode", 0);
    props.SetIntProp(3, "private", 0);

    const bool isHost = role == "host";
    if (isHost && net->HostSession(0, 1, &props) != 0)
    {
        result << "FAIL host\n";
        return 3;
    }
    int sentReliable = 0, sentUnreliable = 0;
    bool sentDone = false, left = false, joinAsked = false;
    int exitCode = 4;
    // -1 means no countdown is running. Once set to 300 it falls by one per frame, and the loop
    // ends when it reaches 0.
    int lingerFrames = -1;
    for (int frame = 0; frame < kMaxFrames && lingerFrames != 0; ++frame)
    {
        if (lingerFrames > 0)
            --lingerFrames;
        net->Update(0.016f);
        usleep(10000);
        // Read once after the update and used for the rest of the frame, so a change caused
        // further down is seen on the next frame unless GetState is called again.
        const uint32_t state = net->GetState();
        if (isHost && !roomWritten && state == KYNET_STATE_SESSION_LOBBY)
        {
            // The clients are invited to the room by its id.
            std::ofstream(roomPath + ".tmp") << static_cast<KyNetBase*>(net)->GetSessionBase()->GetRoomId() << "\n";
            // The id is written to a temporary file and renamed into place, so a client polling
            // the path finds either no file or the complete id.
            std::rename((roomPath + ".tmp").c_str(), roomPath.c_str());
            roomWritten = true;
        }
        uint64_t roomId = 0;
        // Spreads the clients' attempts: machine 1 tries on frames 20, 70, 120 and machine 2 on
        // 40, 90, 140. The file is opened just on those frames, and a missing or empty one fails
        // the read, which means another try 50 frames later.
        if (!isHost && !joinAsked && state == KYNET_STATE_SESSION_IDLE && frame % 50 == (self * 20) % 50 &&
            (std::ifstream(roomPath) >> roomId) && roomId != 0)
        {
            KyNetInviteInfo invite;
            invite.lobbyId = roomId;
            net->JoinGameFromInviteInfo(0, invite);
            // The fresh GetState decides here: if the call left the session idle, the join counts
            // as not asked and is tried again.
            joinAsked = state != KYNET_STATE_SESSION_IDLE || net->GetState() != KYNET_STATE_SESSION_IDLE;
        }
        if (!isHost && joinAsked && state == KYNET_STATE_SESSION_IDLE && !left)
            joinAsked = false;  // the join failed: try again
        // Game data flows while all three players are present and both remote machines know this
        // one. Outside that, the frame looks for the two ways to finish: the host back at idle
        // after leaving, or a client seeing a new host.
        if (state != KYNET_STATE_SESSION_LOBBY || net->GetPlayerCount() < 3 || callbacks.connected.size() < 2)
        {
            if (left && state == KYNET_STATE_SESSION_IDLE)
            {
                exitCode = 0;
                break;
            }
            if (!isHost && sentDone && state == KYNET_STATE_SESSION_LOBBY && net->GetPlayerCount() == 2)
            {
                IKyNetPlayer* host = net->GetHostPlayer();
                // The old host must be gone from the role, and if the new host is this machine,
                // the network object must agree that it is host. The exit code test makes this
                // happen once.
                if (host && host->GetOnlineId() != hostId && (!host->IsLocal() || net->IsHost()) && exitCode != 0)
                {
                    result << "NEWHOST " << host->GetOnlineId() << "\n";
                    exitCode = 0;
                    lingerFrames = 300;  // a few seconds more to answer resends
                }
            }
            continue;
        }
        IKyNetPlayer* local = net->GetLocalPlayerByUserIndex(0);
        if (local == nullptr)
            continue;
        // Two reliable messages a frame take 15 frames for all 30, while the unreliable ones go
        // out one a frame.
        for (int i = 0; i < 2 && sentReliable < kReliableCount; ++i, ++sentReliable)
        {
            const uint8_t msg[8] = {1, uint8_t(self), uint8_t(sentReliable), uint8_t(sentReliable >> 8)};
            local->SendData(nullptr, msg, sizeof(msg), kKyNetSendReliable);
        }
        if (sentUnreliable < kUnreliableCount)
        {
            const uint8_t msg[8] = {0, uint8_t(self), uint8_t(sentUnreliable), 0};
            local->SendData(nullptr, msg, sizeof(msg), 0);
            ++sentUnreliable;
        }
        bool complete = true;
        // A machine not heard from yet reads as 0 and keeps this false.
        for (const Machine& other : machines)
            if (other.account != me.account)
                complete = complete && callbacks.nextReliable[other.Id()] == kReliableCount;
        if (complete && !sentDone)
        {
            const uint8_t msg[8] = {2, uint8_t(self), 0, 0};
            local->SendData(nullptr, msg, sizeof(msg), kKyNetSendReliable);
            sentDone = true;
        }
        // A client's done message means it has all reliable data from both others. Waiting for
        // both means the host's departure can't cut off that data, and that each client has
        // already set sentDone, which its new host check needs.
        if (isHost && sentDone && !left && callbacks.done[machines[1].Id()] && callbacks.done[machines[2].Id()])
        {
            result << "HOSTLEAVES\n";
            net->LeaveGame(0);
            // The loop keeps updating after this until the session is idle, which gives the exit
            // code 0.
            left = true;
        }
    }
    result << "outOfOrder " << callbacks.outOfOrder << " " << callbacks.firstOutOfOrder.str() << "\n";
    for (const Machine& other : machines)
        if (other.account != me.account)
            result << "from " << other.account << " reliable " << callbacks.nextReliable[other.Id()] << " unreliable "
                   << callbacks.unreliable[other.Id()] << "\n";
    result << "EXIT " << exitCode << "\n";
    // Closed before teardown so that the results are on disk even if teardown crashes.
    result.close();
    net->Destroy();
    PlatformOnlineLobbies::Install(nullptr);
    PlatformOnline::SetNetworking(nullptr);
    return (callbacks.outOfOrder == 0) ? exitCode : 5;
}

// Binds to port 0, which makes the kernel pick an unused UDP port, reads the choice back and
// closes the socket so a child can bind that port.
uint16_t FreePort()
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

// A file that can't be opened gives an empty string, which then fails the searches in the parent
// test.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

// Runs one machine when the parent test starts this program as a child.
TEST(KyNetProcessChild, Run)
{
    const char* role = std::getenv("KYNET_CHILD_ROLE");
    if (role == nullptr)
        GTEST_SKIP() << "runs only as a child of KyNetProcess.HostAndTwoClients";
    std::vector<Machine> machines;
    std::istringstream list(std::getenv("KYNET_CHILD_MACHINES"));
    Machine m;
    while (list >> m.account >> m.port)
        machines.push_back(m);
    const int self = std::atoi(std::getenv("KYNET_CHILD_SELF"));
    const int code = RunChild(role, machines, self, std::getenv("KYNET_CHILD_RESULT"));
    std::fflush(nullptr);
    // Ends the process at once with the code the parent reads, without returning to the test
    // runner. _exit doesn't flush stdio, hence the fflush before it.
    _exit(code);
}

// Starts the three machines as child processes, collects their exit codes and judges the run from
// those and the result files. Settings reach the children through environment variables.
TEST(KyNetProcess, HostAndTwoClients)
{
    std::vector<Machine> machines = {{101, FreePort()}, {202, FreePort()}, {303, FreePort()}};
    std::string machineList;
    for (const Machine& m : machines)
        machineList += std::to_string(m.account) + " " + std::to_string(m.port) + " ";
    const uint16_t groupPort = FreePort();
    // mkdtemp fills in the X characters in place, so this has to be a writable array.
    char folder[] = "/tmp/kynet_process_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const char* roles[] = {"host", "client", "client"};
    std::vector<pid_t> children;
    for (int i = 0; i < 3; ++i)
    {
        const std::string result = std::string(folder) + "/machine" + std::to_string(i) + ".txt";
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            setenv("KYNET_CHILD_ROLE", roles[i], 1);
            setenv("KYNET_CHILD_MACHINES", machineList.c_str(), 1);
            setenv("KYNET_CHILD_SELF", std::to_string(i).c_str(), 1);
            setenv("KYNET_CHILD_RESULT", result.c_str(), 1);
            setenv("KYNET_CHILD_ROOM", (std::string(folder) + "/room.txt").c_str(), 1);
            setenv("KYNET_CHILD_GROUP_PORT", std::to_string(groupPort).c_str(), 1);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDOUT_FILENO);
            // Starts this same program afresh, limited to the child test. Reaching the next line
            // means the exec failed, and 127 then shows up as the child's code.
            execl("/proc/self/exe", "tests_net", "--gtest_filter=KyNetProcessChild.Run", nullptr);
            _exit(127);
        }
        children.push_back(pid);
        if (i == 0)
            usleep(200000);  // the host opens its room first
    }
    // -1 marks a child that hasn't been collected yet.
    std::vector<int> codes(3, -1);
    for (int wait = 0; wait < 1800; ++wait)  // at most 90 s
    {
        bool running = false;
        for (size_t i = 0; i < children.size(); ++i)
        {
            if (codes[i] != -1)
                continue;
            int status = 0;
            // A child ended by a signal gets 100 plus the signal number, for example 111 for
            // signal 11, which keeps it apart from RunChild's own codes.
            if (waitpid(children[i], &status, WNOHANG) == children[i])
                codes[i] = WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
            else
                running = true;
        }
        if (!running)
            break;
        usleep(50000);
    }
    for (size_t i = 0; i < children.size(); ++i)
        if (codes[i] == -1)
        {
            // The code stays -1 for a killed child, so the check below fails for it. The waitpid
            // reaps the process.
            kill(children[i], SIGKILL);
            waitpid(children[i], nullptr, 0);
        }
    std::string results[3];
    for (int i = 0; i < 3; ++i)
    {
        results[i] = ReadFile(std::string(folder) + "/machine" + std::to_string(i) + ".txt");
        EXPECT_EQ(codes[size_t(i)], 0) << roles[i] << " " << i << ":\n" << results[i];
    }
    EXPECT_NE(results[0].find("HOSTLEAVES"), std::string::npos);
    // Both clients name the same new host, one of them.
    const size_t a = results[1].find("NEWHOST "), b = results[2].find("NEWHOST ");
    ASSERT_NE(a, std::string::npos) << results[1];
    ASSERT_NE(b, std::string::npos) << results[2];
    // Cuts from the marker up to the line end: with the marker at 10 and the newline at 19, the 9
    // characters "NEWHOST 5".
    const std::string hostA = results[1].substr(a, results[1].find('\n', a) - a);
    const std::string hostB = results[2].substr(b, results[2].find('\n', b) - b);
    EXPECT_EQ(hostA, hostB);
    EXPECT_TRUE(hostA == "NEWHOST " + std::to_string(machines[1].Id()) ||
                hostA == "NEWHOST " + std::to_string(machines[2].Id()));
    for (int i = 0; i < 3; ++i)
        std::remove((std::string(folder) + "/machine" + std::to_string(i) + ".txt").c_str());
    rmdir(folder);
}
