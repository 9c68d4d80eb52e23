#pragma once

// Two games (or three) as separate processes on 127.0.0.1 through the UDP
// transport: the parent test starts the test program as children ("host",
// "joiner" and, for three, "joiner2"), each child opens its transport and
// lobbies, the host writes its room's id to a file and the joiners are
// invited to it. Each child writes its findings to a result file that the
// parent reads.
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
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "engine/core/KyAssert.h"
#include "engine/core/KyConsoleLogger.h"
#include "engine/core/KyLog.h"
#include "game/online/KyGameServices.h"
#include "game/online/IKyReplicationLinks.h"
#include "game/online/KyGameSessionManager.h"
// The replication manager through its private header, which already reads it.
#include "game/online/KyGameSessionReplicationManager_local.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformSteamManager.h"
#include "game/online/PlatformUser.h"
#include "tests/game/online/KySessionBaseTestSupport.h"
#include "tests/platform/online/PlatformOnlineFreePort.h"
#include "net/IKyNet.h"
#include "net/KyNetBase.h"
#include "net/session/IKyNetSessionProps.h"
#include "net/session/KyNetSessionTypes.h"
#include "net/steam/PlatformKyNetSession.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineLobbyUdp.h"
#include "platform/online/PlatformOnlineUdp.h"

// While it lives, this thread is the game thread, as the engine makes its own
// in the shipped program: a shipped game started by a process test then
// builds its level's chunks here, never on the loading thread while the
// game ticks.
struct KySessionProcessGameThread
{
    KySessionProcessGameThread() { KyGameThread::SetCurrent(); }
    ~KySessionProcessGameThread() { KyGameThread::Clear(); }
    KySessionProcessGameThread(const KySessionProcessGameThread&) = delete;
    KySessionProcessGameThread& operator=(const KySessionProcessGameThread&) = delete;
};

// Whether this process runs as a child; its role is "host", "joiner" or
// "joiner2" (the third machine).
inline const char* KySessionProcessChildRole() { return std::getenv("KYSESSION_CHILD_ROLE"); }
// The child's machine number: 0 the host, 1 the joiner, 2 the third machine.
inline int KySessionProcessChildIndex()
{
    const char* role = KySessionProcessChildRole();
    if (role == nullptr || std::string(role) == "host")
        return 0;
    return std::string(role) == "joiner2" ? 2 : 1;
}

// One child's machine: the online platform, its UDP transport and lobbies.
class KySessionProcessMachine
{
public:
    KySessionProcessMachine(bool host, std::ofstream& result) : m_host(host), m_result(result) {}
    ~KySessionProcessMachine()
    {
        PlatformOnlineLobbies::Install(nullptr);
        PlatformOnline::SetNetworking(nullptr);
        if (m_platform)
            PlatformSteamManager::Shutdown();
    }

    // False (with the reason in the result) when the machine cannot start.
    bool Open()
    {
        const int self = KySessionProcessChildIndex();
        const uint64_t ids[3] = {PlatformOnline::MakeIndividualUserId(101), PlatformOnline::MakeIndividualUserId(202),
                                 PlatformOnline::MakeIndividualUserId(303)};
        // The game's start-up of the platform: web requests work too (the
        // running game's own transport stays off; this machine opens its own).
        if (!PlatformSteamManager::Initialize(std::getenv("KYSESSION_CHILD_FOLDER")))
        {
            m_result << "FAIL platform\n";
            return false;
        }
        m_platform = true;
        // The machine speaks as its signed-in account, as the running game
        // does: its players' ids and its transport's id are the same user.
        const uint64_t id = PlatformOnline::GetLocalUserId() != 0 ? PlatformOnline::GetLocalUserId() : ids[self];
        const uint16_t port =
            uint16_t(std::atoi(std::getenv(("KYSESSION_CHILD_PORT" + std::to_string(self)).c_str())));
        m_udp = std::make_unique<PlatformOnlineUdp>(id);
        if (!m_udp->Open("127.0.0.1", port))
        {
            m_result << "FAIL open\n";
            return false;
        }
        m_lobbies = std::make_unique<PlatformOnlineLobbyUdp>(id, m_udp.get());
        if (!m_lobbies->Open("127.0.0.1", 0, "239.255.76.90",
                             uint16_t(std::atoi(std::getenv("KYSESSION_CHILD_GROUP_PORT")))))
        {
            m_result << "FAIL open lobbies\n";
            return false;
        }
        PlatformOnlineLobbies::Install(&m_lobbies->Lobbies());
        PlatformOnline::SetNetworking(m_udp.get());
        m_roomPath = std::getenv("KYSESSION_CHILD_ROOM");
        return true;
    }

    // Once per frame: the host publishes its room, the joiner asks to join
    // it (again after a failed try) until it has left on purpose.
    void FollowRoom(KyGameSessionManagerBase& session, int frame, bool left)
    {
        IKyNet* net = session.GetNetworkSystem();
        const uint32_t state = net->GetState();
        if (m_host && !m_roomWritten && state == KYNET_STATE_SESSION_LOBBY)
        {
            std::ofstream(m_roomPath + ".tmp") << static_cast<KyNetBase*>(net)->GetSessionBase()->GetRoomId() << "\n";
            std::rename((m_roomPath + ".tmp").c_str(), m_roomPath.c_str());
            m_roomWritten = true;
        }
        uint64_t roomId = 0;
        if (!m_host && !m_joinAsked && state == KYNET_STATE_SESSION_IDLE && frame % 50 == 10 &&
            (std::ifstream(m_roomPath) >> roomId) && roomId != 0)
        {
            KyNetInviteInfo invite;
            invite.lobbyId = roomId;
            session.SetInviteInfo(invite);
            m_joinAsked = session.JoinInvitedSession(0) == 0;
        }
        if (!m_host && m_joinAsked && !left && state == KYNET_STATE_SESSION_IDLE && frame % 50 == 40 &&
            !session.IsNetworkSessionActive())
            m_joinAsked = false;  // the join failed: try again
    }

private:
    bool m_host;
    std::ofstream& m_result;
    bool m_platform = false;
    std::unique_ptr<PlatformOnlineUdp> m_udp;
    std::unique_ptr<PlatformOnlineLobbyUdp> m_lobbies;
    std::string m_roomPath;
    bool m_roomWritten = false;
    bool m_joinAsked = false;
};

inline std::string KySessionProcessReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}


// Starts this program as `count` machines (2 or 3), running only the test
// named by childFilter, waits for all (at most maxSeconds) and gives their
// exit codes and result files (index 0 the host's, 2 the third machine's).
inline void KySessionProcessRunMachines(const char* childFilter, int count, int codes[], std::string results[],
                                        int maxSeconds)
{
    ASSERT_TRUE(count == 2 || count == 3);
    char folder[] = "/tmp/kysession_process_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string ports[3] = {std::to_string(PlatformOnlineFreeUdpPort()),
                                  std::to_string(PlatformOnlineFreeUdpPort()),
                                  std::to_string(PlatformOnlineFreeUdpPort())};
    const std::string groupPort = std::to_string(PlatformOnlineFreeUdpPort());
    const std::string filter = std::string("--gtest_filter=") + childFilter;
    const char* roles[] = {"host", "joiner", "joiner2"};
    pid_t children[3] = {-1, -1, -1};
    for (int i = 0; i < count; ++i)
    {
        const std::string machine = std::string(folder) + "/machine" + std::to_string(i);
        std::filesystem::create_directories(machine);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            setenv("KYSESSION_CHILD_ROLE", roles[i], 1);
            for (int port = 0; port < count; ++port)
                setenv(("KYSESSION_CHILD_PORT" + std::to_string(port)).c_str(), ports[port].c_str(), 1);
            setenv("KYSESSION_CHILD_FOLDER", machine.c_str(), 1);
            setenv("KYSESSION_CHILD_RESULT", (machine + ".txt").c_str(), 1);
            setenv("KYSESSION_CHILD_ROOM", (std::string(folder) + "/room.txt").c_str(), 1);
            setenv("KYSESSION_CHILD_GROUP_PORT", groupPort.c_str(), 1);
            // The machine's log goes nowhere, or into the folder named by
            // KYSESSION_PROCESS_LOGS (one file per run and role) when looking
            // into a failure.
            const char* logs = std::getenv("KYSESSION_PROCESS_LOGS");
            const std::string run = std::filesystem::path(folder).filename().string();
            const std::string logPath =
                logs != nullptr ? std::string(logs) + "/" + run + "-" + roles[i] + ".log" : std::string("/dev/null");
            const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, STDOUT_FILENO);
            execl("/proc/self/exe", "tests_game_online", filter.c_str(), nullptr);
            _exit(127);
        }
        children[i] = pid;
        if (i == 0)
            usleep(200000);  // the host opens its room first
    }
    for (int i = 0; i < count; ++i)
        codes[i] = -1;
    for (int wait = 0; wait < maxSeconds * 20; ++wait)
    {
        bool running = false;
        for (int i = 0; i < count; ++i)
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
    for (int i = 0; i < count; ++i)
    {
        if (codes[i] == -1)
        {
            kill(children[i], SIGKILL);
            waitpid(children[i], nullptr, 0);
        }
        results[i] = KySessionProcessReadFile(std::string(folder) + "/machine" + std::to_string(i) + ".txt");
    }
    std::filesystem::remove_all(folder);
}

// The two machines: the host and the joiner.
inline void KySessionProcessRunPair(const char* childFilter, int codes[2], std::string results[2],
                                    int maxSeconds = 60)
{
    KySessionProcessRunMachines(childFilter, 2, codes, results, maxSeconds);
}

// Starts a child machine's session: initialized, and hosting for the host.
// 0, or 3 with the reason in the result.
inline int KySessionProcessStartSession(KyGameSessionManager& session, bool host, std::ofstream& result)
{
    if (!session.Initialize())
    {
        result << "FAIL initialize\n";
        return 3;
    }
    if (host && session.CreateOnlineSession(0, 0) != 0)
    {
        result << "FAIL host\n";
        return 3;
    }
    return 0;
}

// One 10 ms frame of a child machine: its users, its session, the room.
// True while both machines are in the lobby; otherwise it tells, through
// ended, whether the machine's part is over: the host's once the joiner it
// saw has gone, the joiner's once it is idle after leaving on purpose.
// beforeSession, when given, runs between the users' and the session's update.
inline bool KySessionProcessFrame(KyGameUserManagerBase& users, KyGameSessionManagerBase& session,
                                  KySessionProcessMachine& machine, int frame, bool host, bool sawJoiner, bool left,
                                  bool& ended, const std::function<void()>& beforeSession = nullptr)
{
    users.Update(0.016f);
    if (beforeSession)
        beforeSession();
    session.Update(0.016f);
    usleep(10000);
    machine.FollowRoom(session, frame, left);
    IKyNet* net = session.GetNetworkSystem();
    const uint32_t state = net->GetState();
    ended = false;
    if (state == KYNET_STATE_SESSION_LOBBY && net->GetPlayerCount() >= 2)
        return true;
    ended = host ? sawJoiner && net->GetPlayerCount() < 2 : left && state == KYNET_STATE_SESSION_IDLE;
    return false;
}

// The host's part of a join: every remote user with a network player counts
// as seen and, when ready(user) says so, has its profile; held users whose
// profile is there are released and the release is told to every machine.
template <class Ready>
inline bool KySessionProcessReleaseJoiners(KyGameUserManager& users, KyGameSessionManagerBase& session, Ready ready)
{
    bool saw = false;
    for (int32_t i = 0; i < users.GetCreatedUserCount(); ++i)
    {
        KyGameUser* remote = users.GetRemoteGameUser(i);
        if (remote->GetNetworkPlayer() == nullptr)
            continue;
        saw = true;
        if (ready(remote))
            remote->SetProfileReady(true);
    }
    if (users.IsHost() && users.GetOnHoldMask() != 0)
    {
        const uint32_t before = users.GetOnHoldMask();
        users.ResolveOnHoldUsers();
        if (users.GetOnHoldMask() != before)
            session.ForceBroadcastOnHold();
    }
    return saw;
}

// The body of a child test: runs run(host, result path) when this program
// runs as a child and leaves with its exit code; false when it is not one.
inline bool KySessionProcessRunAsChild(int (*run)(bool host, const std::string& resultPath))
{
    const char* role = KySessionProcessChildRole();
    if (role == nullptr)
        return false;
    if (std::getenv("KYSESSION_PROCESS_LOGS") != nullptr)
        KySingleton<KyLogManager>::GetInstance()->AddListener(&KyConsoleLogger::GetShared(), ~uint64_t(0));
    const int code = run(std::string(role) == "host", std::getenv("KYSESSION_CHILD_RESULT"));
    std::fflush(nullptr);
    _exit(code);
}

// A child machine's game around its session: the users (the first local one
// signed in), the session started (hosting for the host) and published in
// the game services, and the frame loop that runs until the machine's part is
// over. The run's exit code: 0 done, 2 or 3 the machine or session could not
// start, 4 out of frames.
//
// Joining users wait on hold for their profiles: by default the host takes
// every joiner's profile as ready and releases it (and the joiner calls its
// own ready); with SetEveryoneUnheld every seated user plays at once instead.
// Hooks: OnStarted once the session has started (before the first frame),
// BeforeSession on every frame between the users' and the session's update,
// EveryFrame on every frame after both (before the end is checked).
class KySessionProcessGame
{
public:
    KySessionProcessGame(bool host, std::ofstream& result) : m_host(host), m_result(result), m_machine(host, result) {}
    ~KySessionProcessGame()
    {
        if (m_replication != nullptr)
            m_replication->SetEntityManager(nullptr);
        // Whatever the run published in the game services goes with it.
        KyGameServices::Get() = KyGameServices();
        if (m_local != nullptr)
            m_local->DetachPlatformUser();
        if (m_users != nullptr)
            m_users->ReleaseUsers();
        m_session.reset();  // before the users it serves
    }

    bool IsHost() const { return m_host; }
    KyGameUserManager& Users() { return *m_users; }
    KyGameSessionManager& Session() { return *m_session; }
    // Null until the session has started (or when it could not).
    KyGameSessionManager* StartedSession() const { return m_started ? m_session.get() : nullptr; }
    KyGameUser* Local() const { return m_local; }

    void SetEveryoneUnheld(bool unheld) { m_everyoneUnheld = unheld; }
    // The started session's replication over the entities, the registry's
    // template ids and a level that plays its first section; the copies of
    // other machines' entities are made by create(context, ...). The
    // entities are let go when this game ends.
    KyGameSessionReplicationManager* UseReplication(KyEntityMgr* entities, const KyGameSessionIdRegistry* registry,
                                                    KyGameSessionReplicationManager::CreationCallback create,
                                                    void* context)
    {
        m_replication = m_session->GetReplicationManager();
        m_replication->SetEntityManager(entities);
        m_replication->SetLevelManager(&m_firstSection);
        m_replication->SetIdRegistry(registry);
        m_replication->SetCreationCallback(create, context);
        return m_replication;
    }
    // This machine leaves the session on purpose (the answer for a step).
    bool Leave()
    {
        m_result << "LEAVING\n";
        m_session->LeaveSession(0);
        return true;
    }
    void OnStarted(std::function<void()> hook) { m_onStarted = std::move(hook); }
    void BeforeSession(std::function<void()> hook) { m_beforeSession = std::move(hook); }
    void EveryFrame(std::function<void()> hook) { m_everyFrame = std::move(hook); }

    // step(frame, local user) runs on each frame while both machines are in
    // the lobby and this machine's local user has its network player; it
    // answers true once this machine has left on purpose.
    template <class Step>
    int Run(int maxFrames, Step step)
    {
        return RunEachFrame(maxFrames, [&](int frame, KyGameUser& local, bool together) {
            return together && step(frame, local);
        });
    }

    // The same, but step(frame, local user, together) runs on every frame the
    // local user has its network player, together telling whether both
    // machines are in the lobby.
    template <class Step>
    int RunEachFrame(int maxFrames, Step step)
    {
        // The users and the session come after the platform is open.
        if (!m_machine.Open())
            return 2;
        m_users = std::make_unique<KyGameUserManager>();
        m_users->CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        m_platformUser = std::make_unique<PlatformUser>();
        m_local = m_users->GetLocalGameUserIncludingOnHold(0);
        m_local->SetPlatformUser(m_platformUser.get());
        m_session = std::make_unique<KyGameSessionManager>(m_users.get(), nullptr);
        if (const int failed = KySessionProcessStartSession(*m_session, m_host, m_result))
            return failed;
        m_started = true;
        KyGameServices& services = KyGameServices::Get();
        services.m_userManager = m_users.get();
        services.m_sessionManager = m_session.get();
        if (m_onStarted)
            m_onStarted();
        bool left = false, sawJoiner = false, ended = false;
        for (int frame = 0; frame < maxFrames; ++frame)
        {
            const bool together = KySessionProcessFrame(*m_users, *m_session, m_machine, frame, m_host, sawJoiner,
                                                        left, ended, m_beforeSession);
            sawJoiner = ReleaseHeldUsers() || sawJoiner;
            if (m_everyFrame)
                m_everyFrame();
            if (!together && ended)
            {
                m_result << (m_host ? "JOINER LEFT\n" : "LEFT\n");
                return 0;
            }
            if (m_local->GetNetworkPlayer() == nullptr)
                continue;
            sawJoiner = sawJoiner || together;
            if (!left)
                left = step(frame, *m_local, together);
        }
        return 4;
    }

private:
    // On every frame, so that a joiner waits no longer than its join takes;
    // true when the host saw a joiner.
    bool ReleaseHeldUsers()
    {
        if (m_everyoneUnheld)
        {
            for (int32_t i = 0; i < m_users->GetCreatedUserCount(); ++i)
            {
                m_users->GetLocalGameUserIncludingOnHold(i)->SetOnHold(false);
                m_users->GetRemoteGameUser(i)->SetOnHold(false);
            }
            return false;
        }
        if (m_host)
            return KySessionProcessReleaseJoiners(*m_users, *m_session, [](KyGameUser*) { return true; });
        m_local->SetProfileReady(true);
        return false;
    }

    struct FirstSection : IKyReplicationLevel
    {
        int32_t GetActiveLevelSectionIndex() const override { return 0; }
    };

    bool m_host;
    std::ofstream& m_result;
    KySessionProcessMachine m_machine;
    FirstSection m_firstSection;
    KyGameSessionReplicationManager* m_replication = nullptr;
    std::unique_ptr<KyGameUserManager> m_users;
    std::unique_ptr<PlatformUser> m_platformUser;
    KyGameUser* m_local = nullptr;
    std::unique_ptr<KyGameSessionManager> m_session;
    bool m_started = false;
    bool m_everyoneUnheld = false;
    std::function<void()> m_onStarted;
    std::function<void()> m_beforeSession;
    std::function<void()> m_everyFrame;
};
