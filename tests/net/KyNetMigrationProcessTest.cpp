// Host migration across processes on 127.0.0.1: a host and two clients meet
// in the host's game room; the host's process is killed without a word, the
// room passes to its longest-standing member, and that client becomes the
// host for both clients, in the lobby and in play. A client whose process
// stops instead costs only its own player, and its place goes to the next
// machine that finds the session. The test program runs itself as each
// machine.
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
#include <vector>

#include "net/IKyNetCallbacks.h"
#include "net/KyNetBase.h"
#include "net/PlatformKyNet.h"
#include "net/session/IKyNetPlayer.h"
#include "net/session/IKyNetSessionSearch.h"
#include "net/session/KyNetPlayerRoleMgr.h"
#include "net/session/KyNetSessionBase.h"
#include "net/session/KyNetSessionTypes.h"
#include "net/session/PlatformKyNetSessionProps.h"
#include "net/steam/PlatformKyNetSession.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineLobbyUdp.h"
#include "platform/online/PlatformOnlineUdp.h"

namespace
{
constexpr int kMigrationMaxFrames = 4000;  // about 40 s of 10 ms frames

struct MigrationMachine
{
    uint32_t account;
    uint16_t port;
    uint64_t Id() const { return PlatformOnline::MakeIndividualUserId(account); }
};

class MigrationCallbacks : public IKyNetCallbacks
{
public:
    int newHosts = 0;
    void NotifyNewHost(IKyNetPlayer*) override { ++newHosts; }
};

std::string MigrationEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

void MigrationWrite(const std::string& path, const std::string& text)
{
    std::ofstream(path + ".tmp") << text;
    std::rename((path + ".tmp").c_str(), path.c_str());
}

// With `silent`, the machine before the last stops without a word (its
// process is stopped) once every client is in: the host drops it with its
// player, and the other clients stay in the session under the same host.
// The last machine is started only then: it searches for the session, finds
// it with the place the silent machine left free and joins.
int MigrationRunChild(const std::vector<MigrationMachine>& machines, int self, bool inPlay, bool party, bool silent)
{
    const std::string folder = MigrationEnv("KYNET_MIGRATE_FOLDER");
    std::ofstream result(folder + "/result" + std::to_string(self) + ".txt");
    const MigrationMachine& me = machines[size_t(self)];
    // A search asks the online service's friends as well as the lobbies: the
    // machine that searches starts the service (its data in the run's folder).
    const bool searches = silent && self + 1 == int(machines.size());
    if (searches)
        PlatformOnline::Init((folder + "/online").c_str());
    PlatformOnlineUdp udp(me.Id());
    if (!udp.Open("127.0.0.1", me.port))
        return 2;
    PlatformOnlineLobbyUdp lobbies(me.Id(), &udp);
    if (!lobbies.Open("127.0.0.1", 0, "239.255.76.89", uint16_t(std::atoi(MigrationEnv("KYNET_MIGRATE_GROUP").c_str()))))
        return 2;
    PlatformOnlineLobbies::Install(&lobbies.Lobbies());
    PlatformOnline::SetNetworking(&udp);

    MigrationCallbacks callbacks;
    IKyNet* net = nullptr;
    KyNetConfig config;
    config.flags[3] = 0;  // no web service here
    PlatformKyNet::Create(&callbacks, config, net, &udp);
    net->DefineRole(0, "default", 3);
    KyNetSessionBase* session = nullptr;
    const bool isHost = self == 0;
    const uint64_t oldHost = machines[0].Id();
    const uint32_t wanted = inPlay ? KYNET_STATE_SESSION_PLAYING : KYNET_STATE_SESSION_LOBBY;
    // The session keeps the requested properties for as long as it lives.
    PlatformKyNetSessionProps props;
    // The session's players; with `silent` the last machine comes later, in
    // the place the silent one leaves.
    const int32_t count = int32_t(machines.size()) - (silent ? 1 : 0);
    const bool late = silent && self == count;
    props.SetMaxSlots(uint32_t(count));
    props.SetIntPropCount(1);
    props.SetIntProp(0, "gamemode", 1);
    if (silent)
        props.SetVisibility(0);  // public, so that a search lists the session
    if (isHost && net->HostSession(0, 1, &props) != 0)
        return 3;
    // The late machine starts as the game does: its user plays in a local
    // session (a lobby without peers) until it joins another machine's.
    PlatformKyNetSessionProps localProps;
    if (late && (net->HostSession(0, 0, &localProps) != 0 || net->AddLocalPlayerByUserIndex(0, me.account) != 0 ||
                 net->StartSessionLobby() != 0))
        return 3;
    bool roomWritten = false, joinAsked = false, ready = false, started = false, partyMade = false;
    bool hostSawAll = false, dropped = false;
    // The search keeps its requested properties while it runs.
    PlatformKyNetSessionProps searchProps;
    searchProps.SetVisibility(0);
    IKyNetSessionSearch* search = nullptr;
    int exitCode = 4;
    int linger = -1;
    for (int frame = 0; frame < kMigrationMaxFrames && linger != 0; ++frame)
    {
        if (linger > 0)
            --linger;
        net->Update(0.01f);
        usleep(10000);
        session = static_cast<KyNetBase*>(net)->GetSessionBase();
        const uint32_t state = net->GetState();
        if (frame % 200 == 0)
            result << "frame " << frame << " state " << state << " players " << net->GetPlayerCount() << " host "
                   << (net->GetHostPlayer() ? net->GetHostPlayer()->GetOnlineId() : 0) << "\n";
        if (isHost && !roomWritten && state == KYNET_STATE_SESSION_LOBBY)
        {
            MigrationWrite(folder + "/room.txt", std::to_string(session->GetRoomId()) + "\n");
            roomWritten = true;
        }
        uint64_t roomId = 0;
        // The late machine finds the session by a public search that needs
        // one free place, and joins the room it knows to be the session's
        // with its local players, as the game's session manager does.
        if (late)
        {
            const bool local = net->IsInSession() == KYNET_SESSIONTYPE_LOCAL;
            if (joinAsked && local)
                joinAsked = false;  // the join failed, and the machine is back in a local session
            if (!joinAsked && search == nullptr && local &&
                (state == KYNET_STATE_SESSION_LOBBY || state == KYNET_STATE_SESSION_IDLE) && frame % 100 == 0)
            {
                KyNetPlayerRoleMgr* roles = static_cast<KyNetBase*>(net)->GetRoleMgr();
                roles->ResetRoleCounts();
                roles->IncrementRoleType(0, 1);
                if (net->CreateSessionSearch(0, 10, false, &searchProps, search) != 0)
                    search = nullptr;
            }
            if (search && search->GetSearchState() == IKyNetSessionSearch::kStateComplete)
            {
                std::ifstream(folder + "/room.txt") >> roomId;
                result << "search found " << search->GetResultCount() << " rooms\n";
                KyNetJoinRequestRecord record;
                for (int32_t i = 0; i < net->GetPlayerCount(); ++i)
                {
                    IKyNetPlayer* player = net->GetPlayer(i);
                    if (player == nullptr || !player->IsLocal() || record.count >= uint32_t(kKyNetMaxJoiningPlayers))
                        continue;
                    KyNetJoinPlayerEntry& entry = record.entries[record.count++];
                    entry.onlineId = me.Id();
                    entry.memberId = player->GetOnlineId();
                    entry.localUserIndex = player->GetLocalUserIndex();
                }
                if (roomId != 0 && record.count != 0 && search->SelectResult(roomId))
                {
                    net->SetSessionType(PlatformKyNet::KYNET_SESSIONTYPE_ONLINE);
                    joinAsked = net->JoinSessionFromSearchResults(record, search) == 0;
                    result << "FOUND the session\n";
                }
                search = nullptr;  // the session keeps its searches; try again later if not found
            }
            // A joiner enters the lobby state, whatever the host's.
            IKyNetPlayer* host = net->GetHostPlayer();
            if (joinAsked && exitCode != 0 && state == KYNET_STATE_SESSION_LOBBY && !local &&
                net->GetPlayerCount() == count && host && host->GetOnlineId() == oldHost)
            {
                result << "JOINED at frame " << frame << "\n";
                exitCode = 0;
                linger = 300;
            }
            continue;
        }
        if (!isHost && !joinAsked && state == KYNET_STATE_SESSION_IDLE && frame % 50 == (self * 20) % 50 &&
            (std::ifstream(folder + "/room.txt") >> roomId) && roomId != 0)
        {
            KyNetInviteInfo invite;
            invite.lobbyId = roomId;
            net->JoinGameFromInviteInfo(0, invite);
            joinAsked = net->GetState() != KYNET_STATE_SESSION_IDLE;
        }
        if (!isHost && joinAsked && state == KYNET_STATE_SESSION_IDLE && !ready)
            joinAsked = false;  // the join failed: try again
        // With a party, every machine is made a party member and follows the
        // leader into the party room.
        if (isHost && party && !partyMade && state == KYNET_STATE_SESSION_LOBBY && net->GetPlayerCount() == count)
        {
            net->CreatePartyFromSession();
            partyMade = true;
        }
        // The clients make the same party of their copy of the session, so
        // that they hear the leader; the leader repeats where its party room
        // is, for machines that were not listening yet.
        if (!isHost && party && !partyMade && net->GetPlayerCount() == count)
        {
            net->CreatePartyFromSession();
            partyMade = true;
        }
        PlatformKyNetSession* lobbySession = PlatformKyNetSession::GetCurrent();
        if (isHost && partyMade && lobbySession && frame % 50 == 0 &&
            PlatformOnlineLobbies::IsLobbyId(lobbySession->GetPartyRoomId()))
            lobbySession->BroadcastPlatformJoinSessionMessage(lobbySession->GetPartyRoomId(), false);
        const bool inParty = !party || (lobbySession && PlatformOnlineLobbies::IsLobbyId(lobbySession->GetPartyRoomId()) &&
                                        lobbies.Lobbies().IsInLobby(lobbySession->GetPartyRoomId()));
        if (isHost && inPlay && !started && state == KYNET_STATE_SESSION_LOBBY && net->GetPlayerCount() == count &&
            (!party || (partyMade && inParty)))
        {
            session->StartGame();
            started = true;
        }
        if (!isHost && !ready && state == wanted && net->GetPlayerCount() == count && inParty)
        {
            ready = true;
            MigrationWrite(folder + "/ready" + std::to_string(self) + ".txt", "ready\n");
        }
        if (silent && isHost && state == wanted && net->GetPlayerCount() == count)
            hostSawAll = true;
        // The silent machine's player is gone and the host is still the host.
        if (silent && !dropped && (isHost ? hostSawAll : ready) && net->GetPlayerCount() == count - 1 &&
            state == wanted)
        {
            IKyNetPlayer* host = net->GetHostPlayer();
            if (host && host->GetOnlineId() == oldHost)
            {
                result << "DROPPED at frame " << frame << "\n";
                dropped = true;
                if (isHost)
                    MigrationWrite(folder + "/dropped.txt", "dropped\n");
            }
        }
        // Then the late machine takes the free place, under the same host.
        if (silent && dropped && exitCode != 0 && net->GetPlayerCount() == count && state == wanted)
        {
            IKyNetPlayer* host = net->GetHostPlayer();
            if (host && host->GetOnlineId() == oldHost)
            {
                result << "REFILLED at frame " << frame << "\n";
                exitCode = 0;
                linger = 300;  // and the session holds on for three seconds more
            }
        }
        if (silent && (dropped || exitCode == 0) && (net->GetPlayerCount() < count - 1 || state != wanted))
        {
            result << "LEFT at frame " << frame << " state " << state << " players " << net->GetPlayerCount() << "\n";
            exitCode = 5;
            linger = linger < 0 ? 1 : linger;
        }
        if (!silent && !isHost && ready && exitCode != 0 && net->GetPlayerCount() == count - 1 && state == wanted)
        {
            IKyNetPlayer* host = net->GetHostPlayer();
            if (host && host->GetOnlineId() != oldHost && (!host->IsLocal() || net->IsHost()))
            {
                result << "NEWHOST " << host->GetOnlineId() << "\n";
                exitCode = 0;
                linger = 200;
            }
        }
    }
    result << "EXIT " << exitCode << " state " << net->GetState() << " players " << net->GetPlayerCount()
           << " newhosts " << callbacks.newHosts << "\n";
    result.close();
    net->Destroy();
    PlatformOnlineLobbies::Install(nullptr);
    PlatformOnline::SetNetworking(nullptr);
    if (searches)
        PlatformOnline::Shutdown();
    return exitCode;
}

uint16_t MigrationFreePort()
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

std::string MigrationReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool MigrationExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Runs the three machines; the host is killed once both clients reached the
// wanted state. Answers the clients' results.
// False, with nothing checked, when the clients never both reached the
// session before the host was to be killed and this is not the last attempt.
bool MigrationRunOnce(bool inPlay, bool party, std::vector<std::string>& results, bool lastAttempt,
                      bool silent = false)
{
    std::vector<MigrationMachine> machines = {{111, MigrationFreePort()}, {222, MigrationFreePort()},
                                              {333, MigrationFreePort()}};
    if (party || silent)
        machines.push_back({444, MigrationFreePort()});
    if (silent)
        machines.push_back({555, MigrationFreePort()});  // started once the silent machine is dropped
    const int count = int(machines.size());
    const int first = silent ? count - 1 : count;  // the machines started at once
    results.assign(size_t(count - 1), std::string());
    std::string list;
    for (const MigrationMachine& m : machines)
        list += std::to_string(m.account) + " " + std::to_string(m.port) + " ";
    char folder[] = "/tmp/kynet_migrate_XXXXXX";
    if (mkdtemp(folder) == nullptr)
    {
        ADD_FAILURE() << "no temporary folder";
        return true;
    }
    const std::string group = std::to_string(MigrationFreePort());
    std::vector<pid_t> children;
    auto start = [&](int i) {
        const pid_t pid = fork();
        if (pid < 0)
        {
            ADD_FAILURE() << "fork failed";
            return false;
        }
        if (pid == 0)
        {
            setenv("KYNET_MIGRATE_MACHINES", list.c_str(), 1);
            setenv("KYNET_MIGRATE_SELF", std::to_string(i).c_str(), 1);
            setenv("KYNET_MIGRATE_FOLDER", folder, 1);
            setenv("KYNET_MIGRATE_GROUP", group.c_str(), 1);
            setenv("KYNET_MIGRATE_PLAY", inPlay ? "1" : "0", 1);
            setenv("KYNET_MIGRATE_PARTY", party ? "1" : "0", 1);
            setenv("KYNET_MIGRATE_SILENT", silent ? "1" : "0", 1);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            execl("/proc/self/exe", "tests_net", "--gtest_filter=KyNetMigrationChild.Run", nullptr);
            _exit(127);
        }
        children.push_back(pid);
        return true;
    };
    for (int i = 0; i < first; ++i)
    {
        if (!start(i))
            return true;
        // The host first; the clients a second apart, so that their joins do
        // not all reach the host's lobby in the same moment on a loaded
        // machine (three joins at once can leave the host with fewer players
        // than the clients see, which the lobby session does not recover yet).
        usleep(i == 0 ? 200000 : 1000000);
    }
    const std::string base(folder);
    bool killed = false;
    std::vector<int> codes(size_t(count), -1);
    const size_t silentIndex = size_t(first - 1);
    for (int wait = 0; wait < 1600; ++wait)  // at most 80 s
    {
        bool allReady = true;
        for (int i = 1; i < first; ++i)
            allReady = allReady && MigrationExists(base + "/ready" + std::to_string(i) + ".txt");
        if (!killed && allReady)
        {
            if (silent)
                kill(children[silentIndex], SIGSTOP);  // the machine stops answering
            else
                kill(children[0], SIGKILL);  // the host's process ends without a word
            killed = true;
        }
        if (silent && children.size() < size_t(count) && MigrationExists(base + "/dropped.txt") && !start(count - 1))
            break;
        bool running = children.size() < size_t(count);
        for (size_t i = 0; i < children.size(); ++i)
        {
            if (codes[i] != -1 || (silent && killed && i == silentIndex))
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
    for (size_t i = 0; i < children.size(); ++i)
        if (codes[i] == -1)
        {
            kill(children[i], SIGKILL);
            waitpid(children[i], nullptr, 0);
        }
    if (!killed && !lastAttempt)
    {
        // The simultaneous-join race of the lobby session (still open) can
        // keep the party from forming; the migration under test never began.
        std::printf("the clients never both reached the session; trying once more\n");
        for (int i = 0; i < count; ++i)
        {
            std::remove((base + "/result" + std::to_string(i) + ".txt").c_str());
            std::remove((base + "/ready" + std::to_string(i) + ".txt").c_str());
        }
        std::remove((base + "/room.txt").c_str());
        rmdir(folder);
        return false;
    }
    EXPECT_TRUE(killed) << "the clients never both reached the session:\n"
                        << MigrationReadFile(base + "/result0.txt");
    // The silent machine is stopped, not ended: the others' verdicts count.
    for (int i = 1; i < count; ++i)
    {
        if (silent && size_t(i) == silentIndex)
            continue;
        results[size_t(i - 1)] = MigrationReadFile(base + "/result" + std::to_string(i) + ".txt");
        EXPECT_EQ(codes[size_t(i)], 0) << "client " << i << ":\n" << results[size_t(i - 1)];
    }
    if (silent)
    {
        EXPECT_EQ(codes[0], 0) << "host:\n" << MigrationReadFile(base + "/result0.txt");
    }
    // Every client names the same new host, one of them.
    std::vector<std::string> named;
    for (const std::string& result : silent ? std::vector<std::string>() : results)
    {
        const size_t at = result.find("NEWHOST ");
        if (at != std::string::npos)
            named.push_back(result.substr(at, result.find('\n', at) - at));
    }
    for (const std::string& host : named)
    {
        EXPECT_EQ(host, named.front());
        bool isClient = false;
        for (int i = 1; i < count; ++i)
            isClient = isClient || host == "NEWHOST " + std::to_string(machines[size_t(i)].Id());
        EXPECT_TRUE(isClient) << host;
    }
    std::remove((base + "/room.txt").c_str());
    std::remove((base + "/dropped.txt").c_str());
    for (int i = 0; i < count; ++i)
    {
        std::remove((base + "/result" + std::to_string(i) + ".txt").c_str());
        std::remove((base + "/ready" + std::to_string(i) + ".txt").c_str());
    }
    std::filesystem::remove_all(base + "/online");  // the searching machine's service data
    rmdir(folder);
    return true;
}

// Runs the machines; a second attempt only when the first never got as far
// as killing the host.
void MigrationRun(bool inPlay, bool party, std::vector<std::string>& results)
{
    if (!MigrationRunOnce(inPlay, party, results, false))
        MigrationRunOnce(inPlay, party, results, true);
}
}  // namespace

TEST(KyNetMigrationChild, Run)
{
    if (std::getenv("KYNET_MIGRATE_SELF") == nullptr)
        GTEST_SKIP() << "runs only as a child of the KyNetMigrationProcess tests";
    std::vector<MigrationMachine> machines;
    std::istringstream list(MigrationEnv("KYNET_MIGRATE_MACHINES"));
    MigrationMachine m;
    while (list >> m.account >> m.port)
        machines.push_back(m);
    const int code = MigrationRunChild(machines, std::atoi(MigrationEnv("KYNET_MIGRATE_SELF").c_str()),
                                       MigrationEnv("KYNET_MIGRATE_PLAY") == "1",
                                       MigrationEnv("KYNET_MIGRATE_PARTY") == "1",
                                       MigrationEnv("KYNET_MIGRATE_SILENT") == "1");
    std::fflush(nullptr);
    _exit(code);
}

TEST(KyNetMigrationProcess, AClientTakesOverTheLobbyWhenTheHostsProcessEnds)
{
    std::vector<std::string> results;
    MigrationRun(false, false, results);
}

TEST(KyNetMigrationProcess, AClientTakesOverThePlayWhenTheHostsProcessEnds)
{
    std::vector<std::string> results;
    MigrationRun(true, false, results);
}

// A host, two clients and a third machine, all made one party: each follows
// the leader into the party room; the leader's process ends in play and the
// session passes on to a client.
TEST(KyNetMigrationProcess, APartyFollowsItsLeaderAndOutlivesIt)
{
    std::vector<std::string> results;
    MigrationRun(true, true, results);
}

// A host and three clients in play; the last client's process stops without
// a word. The host drops it with its player; the two other clients lose
// contact with it as well, but stay in the session under the same host and
// play on. A fifth machine then finds the session by a search that needs a
// free place, and joins the play in the place the silent one left: every
// copy of the session counts it.
TEST(KyNetMigrationProcess, AMachineThatFallsSilentCostsOnlyItsOwnPlayer)
{
    std::vector<std::string> results;
    if (!MigrationRunOnce(true, false, results, false, true))
        MigrationRunOnce(true, false, results, true, true);
}

// The same in the lobby state, the one the game keeps its online session in
// while a level runs (a machine joins a running level through the lobby).
TEST(KyNetMigrationProcess, AMachineThatFallsSilentInTheLobbyLeavesItsPlaceToTheNext)
{
    std::vector<std::string> results;
    if (!MigrationRunOnce(false, false, results, false, true))
        MigrationRunOnce(false, false, results, true, true);
}
