// Two machines as separate processes on 127.0.0.1 through the UDP transport:
// one hosts, the other joins by invitation; voice begins with the session,
// each captures its own tone (440 Hz and 660 Hz) and each must hear the
// other's tone decoded into the channel of the other's player. The test
// program runs itself as each machine.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/PlatformKyNetVoice.h"
#include "net/IKyNetCallbacks.h"
#include "net/KyNetBase.h"
#include "net/PlatformKyNet.h"
#include "net/session/KyNetSessionTypes.h"
#include "net/session/PlatformKyNetSessionProps.h"
#include "net/session/KyNetSessionBase.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineLobbyUdp.h"
#include "platform/online/PlatformOnlineUdp.h"
#include "platform/online/PlatformOnlineVoice.h"
#include "tests/net/KyNetVoiceTone.h"

namespace KyNetVoiceProcess
{
constexpr int kMaxFrames = 3000;          // about 30 s of 10 ms frames
constexpr size_t kHeardEnough = 11000;    // one second of the other's voice
const double kFrequencies[2] = {440.0, 660.0};

// The machine's microphone: its tone.
using Tone = KyNetVoiceTone;

// Each machine is its own process, so this holds one machine's samples. The playback functions
// take no context pointer, which is why it is a global.
std::vector<int16_t> g_heard;
// Each channel gets the same handle and Heard ignores its first argument, so all decoded sound
// lands in g_heard. A machine's own tone would land there too, which is why RunMachine also
// measures that one.
uint32_t HeardChannel() { return 0x34000000u; }
void Heard(uint32_t, const uint8_t* bytes, uint32_t count)
{
    // Samples arrive as little-endian byte pairs: 0x34, 0x12 becomes 0x1234. An odd last byte is
    // dropped, so a count of 5 gives two samples.
    for (uint32_t i = 0; i + 1 < count; i += 2)
        g_heard.push_back(int16_t(uint16_t(bytes[i] | (bytes[i + 1] << 8))));
}
void NoDestroy(uint32_t) {}

// Power of one frequency in the samples (Goertzel).
double Power(const std::vector<int16_t>& samples, double frequency)
{
    // The 11000 must equal the rate at which KyNetVoiceTone generates its sine. At 440 Hz a period
    // is 25 samples and the coefficient is about 1.937.
    const double coefficient = 2.0 * std::cos(2.0 * 3.14159265358979 * frequency / 11000.0);
    double s1 = 0.0, s2 = 0.0;
    for (int16_t sample : samples)
    {
        const double s0 = sample + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Squared magnitude, independent of phase and not divided by the sample count. Results are
    // therefore comparable only over the same samples; an empty buffer gives 0.
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

class Callbacks : public IKyNetCallbacks
{
public:
    // Every player takes the game's one role, so that all hear each other.
    void GetUserRoleValues(int32_t, int32_t& outRole, int32_t& outFlag) override
    {
        // The same role number that RunMachine passes to DefineRole.
        outRole = 0;
        outFlag = 1;
    }
};

// Plays one machine from opening its sockets to judging what it heard. The return value becomes
// the child's exit code: 0 when the other's tone was heard, 2 when a socket did not open, 3 when
// hosting was refused, 4 when the tone was missing or too weak.
int RunMachine(bool isHost, uint32_t account, uint16_t port, uint16_t groupPort, const std::string& roomPath,
               const std::string& resultPath)
{
    // Opened before anything can fail, so that an early return also leaves a line for the parent
    // to print.
    std::ofstream result(resultPath);
    const uint64_t id = PlatformOnline::MakeIndividualUserId(account);
    PlatformOnlineUdp udp(id);
    PlatformOnlineLobbyUdp lobbies(id, &udp);
    if (!udp.Open("127.0.0.1", port) || !lobbies.Open("127.0.0.1", 0, "239.255.76.91", groupPort))
    {
        result << "FAIL open\n";
        return 2;
    }
    PlatformOnlineLobbies::Install(&lobbies.Lobbies());
    PlatformOnline::SetNetworking(&udp);
    Tone tone;
    tone.frequency = kFrequencies[isHost ? 0 : 1];
    PlatformOnlineVoice::SetCaptureSource(&Tone::Capture, &tone);

    Callbacks callbacks;
    IKyNet* net = nullptr;
    PlatformKyNet::Create(&callbacks, KyNetConfig(), net, &udp);
    PlatformKyNetVoice::Playback playback;
    playback.create = &HeardChannel;
    playback.add = &Heard;
    playback.destroy = &NoDestroy;
    PlatformKyNetVoice::SetPlayback(playback);
    net->DefineRole(0, "default", 2);
    PlatformKyNetSessionProps props;
    props.SetMaxSlots(2);
    props.SetIntPropCount(1);
    props.SetIntProp(0, "gamemode", 1);
    if (isHost && net->HostSession(0, 1, &props) != 0)
    {
        result << "FAIL host\n";
        return 3;
    }
    bool roomWritten = false, joinAsked = false;
    int heardFrame = -1;
    for (int frame = 0; frame < kMaxFrames; ++frame)
    {
        // 110 samples are 10 ms at 11000 Hz, matching the 0.01 s given to Update and the sleep
        // after it, so sound is produced at about the speed of real time.
        tone.ready += 110;  // 10 ms of sound a frame
        net->Update(0.01f);
        usleep(10000);
        const uint32_t state = net->GetState();
        if (isHost && !roomWritten && state == KYNET_STATE_SESSION_LOBBY)
        {
            // The temporary stream closes at the end of this statement, and only then does the
            // rename put the finished file in place. The client, which polls for that name, can't
            // read half a number.
            std::ofstream(roomPath + ".tmp") << static_cast<KyNetBase*>(net)->GetSessionBase()->GetRoomId() << "\n";
            std::rename((roomPath + ".tmp").c_str(), roomPath.c_str());
            roomWritten = true;
        }
        uint64_t roomId = 0;
        // The client looks for the room file every 50 frames, about twice a second, and only while
        // idle. A file that doesn't exist yet fails the extraction, and the next try comes 50
        // frames later.
        if (!isHost && !joinAsked && state == KYNET_STATE_SESSION_IDLE && frame % 50 == 0 &&
            (std::ifstream(roomPath) >> roomId) && roomId != 0)
        {
            KyNetInviteInfo invite;
            invite.lobbyId = roomId;
            net->JoinGameFromInviteInfo(0, invite);
            joinAsked = net->GetState() != KYNET_STATE_SESSION_IDLE;
        }
        if (!isHost && joinAsked && state == KYNET_STATE_SESSION_IDLE)
            joinAsked = false;
        // Keep talking for a while after hearing enough, so that the other
        // machine hears enough too.
        if (heardFrame < 0 && g_heard.size() >= kHeardEnough)
            heardFrame = frame;
        // When enough was heard at frame 500, the loop ends at frame 701, about two seconds later.
        if (heardFrame >= 0 && frame - heardFrame > 200)
            break;
    }
    const double other = Power(g_heard, kFrequencies[isHost ? 1 : 0]);
    const double own = Power(g_heard, kFrequencies[isHost ? 0 : 1]);
    result << "heard " << g_heard.size() << " other " << other << " own " << own << "\n";
    // The other's tone must carry over 100 times the power of the machine's own (20 dB). Adding
    // 1.0 keeps the bound above zero when no own tone is present, so silence can't pass.
    const bool ok = g_heard.size() >= kHeardEnough && other > 100.0 * (own + 1.0);
    result << (ok ? "HEARD" : "NOT HEARD") << "\n";
    // Closed before the teardown, so the verdict is already in the file when that begins.
    result.close();
    // The network system goes first, while the callbacks and transport it was given still exist.
    // The global pointers to this function's locals are cleared next, before those locals end.
    net->Destroy();
    PlatformOnlineLobbies::Install(nullptr);
    PlatformOnline::SetNetworking(nullptr);
    PlatformOnlineVoice::Reset();
    return ok ? 0 : 4;
}

// Binding with port 0 makes the kernel choose an unused port, and getsockname reads the choice
// back. The socket is closed so that a child can bind the number itself.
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
}  // namespace KyNetVoiceProcess

// In an ordinary run of the test program the role variable is unset and this test skips itself.
// The parent test sets all the variables read below before it starts a child.
TEST(KyNetVoiceProcessChild, Run)
{
    const char* role = std::getenv("KYVOICE_CHILD_ROLE");
    if (role == nullptr)
        GTEST_SKIP() << "runs only as a child of KyNetVoiceProcess.TwoMachinesHearEachOthersTone";
    const int code = KyNetVoiceProcess::RunMachine(
        std::string(role) == "host", uint32_t(std::atoi(std::getenv("KYVOICE_CHILD_ACCOUNT"))),
        uint16_t(std::atoi(std::getenv("KYVOICE_CHILD_PORT"))), uint16_t(std::atoi(std::getenv("KYVOICE_CHILD_GROUP"))),
        std::getenv("KYVOICE_CHILD_ROOM"), std::getenv("KYVOICE_CHILD_RESULT"));
    // _exit runs no exit handlers and flushes no stdio buffers, hence the explicit flush. It also
    // makes RunMachine's code, not the test framework's, the exit status.
    std::fflush(nullptr);
    _exit(code);
}

TEST(KyNetVoiceProcess, TwoMachinesHearEachOthersTone)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/kyvoice_process_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Chosen once and handed to both children, whereas each child gets a port of its own inside
    // the loop.
    const uint16_t group = KyNetVoiceProcess::FreePort();
    const char* roles[] = {"host", "client"};
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i)
    {
        const std::string result = std::string(folder) + "/voice" + std::to_string(i) + ".txt";
        const uint16_t port = KyNetVoiceProcess::FreePort();
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            setenv("KYVOICE_CHILD_ROLE", roles[i], 1);
            setenv("KYVOICE_CHILD_ACCOUNT", std::to_string(501 + i).c_str(), 1);
            setenv("KYVOICE_CHILD_PORT", std::to_string(port).c_str(), 1);
            setenv("KYVOICE_CHILD_GROUP", std::to_string(group).c_str(), 1);
            setenv("KYVOICE_CHILD_RESULT", result.c_str(), 1);
            setenv("KYVOICE_CHILD_ROOM", (std::string(folder) + "/room.txt").c_str(), 1);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDOUT_FILENO);
            // /proc/self/exe is the running test program itself. The new image starts without the
            // parent's memory but inherits the environment set above, and the filter limits it to
            // the child test.
            execl("/proc/self/exe", "tests_net", "--gtest_filter=KyNetVoiceProcessChild.Run", nullptr);
            // Reached only if execl fails; without it the forked copy would go on running the
            // parent's test.
            _exit(127);
        }
        children.push_back(pid);
        if (i == 0)
            usleep(200000);
    }
    std::vector<int> codes(2, -1);
    // Twice the roughly 30 s of a child's frame loop, so a child that hears nothing can still
    // report that itself.
    for (int wait = 0; wait < 1200; ++wait)  // at most 60 s
    {
        bool running = false;
        for (size_t i = 0; i < children.size(); ++i)
        {
            int status = 0;
            // -1 marks a child not yet reaped, so none is waited for twice. An exit with 4 is
            // stored as 4, a death by signal 9 as 109.
            if (codes[i] == -1 && waitpid(children[i], &status, WNOHANG) == children[i])
                codes[i] = WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
            running = running || codes[i] == -1;
        }
        if (!running)
            break;
        usleep(50000);
    }
    for (size_t i = 0; i < children.size(); ++i)
        if (codes[i] == -1)
        {
            // The code stays -1 for a killed child, so the check for 0 below fails. The second
            // wait reaps the process.
            kill(children[i], SIGKILL);
            waitpid(children[i], nullptr, 0);
        }
    for (int i = 0; i < 2; ++i)
    {
        const std::string path = std::string(folder) + "/voice" + std::to_string(i) + ".txt";
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(codes[size_t(i)], 0) << roles[i] << ":\n" << text.str();
        // The leading newline matters: "NOT HEARD" also ends in "HEARD", but with a space before
        // it.
        EXPECT_NE(text.str().find("\nHEARD\n"), std::string::npos) << text.str();
        std::remove(path.c_str());
    }
    // rmdir removes only an empty folder, so the room file has to go first, like the result files
    // above.
    std::remove((std::string(folder) + "/room.txt").c_str());
    rmdir(folder);
}
