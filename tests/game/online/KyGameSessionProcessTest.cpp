// Two games as separate processes on 127.0.0.1 through the UDP transport,
// each with its session manager over a real network system: one hosts, the
// other joins as a late joiner, they exchange game messages, the joiner waits
// on hold until the host has its profile and every machine confirmed it, and
// then it leaves. The test program runs itself as each machine.
#include <string>

#include "game/online/KyGameSessionManager.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "tests/game/online/KySessionProcessSupport.h"

namespace
{
constexpr int kSessionProcessMaxFrames = 4000;  // about 40 s of 10 ms frames
constexpr uint8_t kSessionProcessGreeting = 40;
constexpr uint8_t kSessionProcessProfile = 41;

// The game's session manager, counting the game messages it hears.
class SessionProcessManager : public KyGameSessionManager
{
public:
    explicit SessionProcessManager(KyGameUserManagerBase* users) : KyGameSessionManager(users, nullptr) {}
    int m_greetings = 0;
    int m_profiles = 0;
    IKyNetPlayer* m_profileSender = nullptr;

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

int RunSessionProcessChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    KySessionProcessMachine machine(host, result);
    if (!machine.Open())
        return 2;

    int exitCode = 4;
    {
        KyGameUserManager users;
        users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        PlatformUser platformUser;
        KyGameUser* local = users.GetLocalGameUserIncludingOnHold(0);
        local->SetPlatformUser(&platformUser);
        SessionProcessManager session(&users);
        if (const int failed = KySessionProcessStartSession(session, host, result))
            return failed;
        bool sawOnHold = false, released = false, greeted = false, left = false;
        bool profileSent = false, settingsRead = false;
        int hostSawJoiner = 0;
        for (int frame = 0; frame < kSessionProcessMaxFrames; ++frame)
        {
            bool ended = false;
            if (!KySessionProcessFrame(users, session, machine, frame, host, hostSawJoiner > 0, left, ended))
            {
                if (!ended)
                    continue;
                result << (host ? "JOINER LEFT\n" : "LEFT\n");
                exitCode = 0;
                break;
            }
            IKyNet* net = session.GetNetworkSystem();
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
                const bool saw = KySessionProcessReleaseJoiners(users, session, [&](KyGameUser* remote) {
                    sawOnHold = sawOnHold || remote->IsOnHold();
                    return session.m_profileSender == remote->GetNetworkPlayer();
                });
                hostSawJoiner = saw ? 1 : hostSawJoiner;
            }
            else
            {
                if (!settingsRead)
                {
                    // The lobby's game settings as this machine reads them, and
                    // whether its data version is the host's (then with
                    // another override package, which must not be).
                    settingsRead = true;
                    session.ReadGameSettings();
                    const KyGameSessionSettingsRecord& settings = session.GetSettings();
                    const int32_t hostVersion = session.GetSessionVersionId(net->GetSessionProps());
                    result << "settings " << settings.m_gameMode << " " << settings.m_joinCode << " "
                           << settings.m_private << " version " << (hostVersion == session.GetLocalVersionId());
                    session.ApplyOverridePackage(0, 7, 3);
                    result << " other " << (hostVersion == session.GetLocalVersionId()) << "\n";
                    session.ApplyOverridePackage(0, 0, 3);
                }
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
    return exitCode;
}
}  // namespace

// Runs one machine when the parent test starts this program as a child.
TEST(KyGameSessionProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&RunSessionProcessChild))
        GTEST_SKIP() << "runs only as a child of KyGameSessionProcess.HostAndLateJoiner";
}

TEST(KyGameSessionProcess, HostAndLateJoiner)
{
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyGameSessionProcessChild.Run", codes, results);
    EXPECT_EQ(codes[0], 0) << "host:\n" << results[0];
    EXPECT_EQ(codes[1], 0) << "joiner:\n" << results[1];
    EXPECT_NE(results[0].find("JOINER LEFT"), std::string::npos) << results[0];
    EXPECT_NE(results[0].find("greetings 1 profiles 1 onhold 1"), std::string::npos) << results[0];
    EXPECT_NE(results[1].find("RELEASED\nLEAVING\nLEFT"), std::string::npos) << results[1];
    EXPECT_NE(results[1].find("greetings 1 profiles 0 onhold 1"), std::string::npos) << results[1];
    // Mode 0, no join code (no web service here), public; the same data
    // version as the host's, and another one with another override package.
    EXPECT_NE(results[1].find("settings 0 0 0 version 1 other 0"), std::string::npos) << results[1];
}
