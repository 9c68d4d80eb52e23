/*
 * Exercises starting, pumping and stopping the Steam layer, observed through the log, the ticket
 * cache, the settings file and the UDP transport. The fixture makes a temporary folder, which
 * Initialize takes as the user data folder and where it finds online_settings.txt. Calls begun
 * through PlatformOnline are answered into a recording handler once RunCallbacks or Update runs.
 * The layer's state is reached through static calls and outlives a single test, so what a test
 * sets has to be undone, and TearDown stops the layer before deleting its folder.
 */
#include "game/online/PlatformSteamManager.h"

#include "engine/core/KyLogManager.h"
#include "platform/http/PlatformUtilNetworkDefs.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineLobbies.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Log lines, taken from any thread.
class PlatformSteamManagerLogListener : public KyLogListener
{
public:
    struct Line
    {
        int32_t m_level;
        std::string m_channel;
        std::string m_function;
        std::string m_text;
    };

    // The manager is handed this object's own address, so the listener must stay where it is until
    // its destructor takes it off again.
    PlatformSteamManagerLogListener() { KySingleton<KyLogManager>::GetInstance()->AddListener(this, ~uint64_t(0)); }
    ~PlatformSteamManagerLogListener() override
    {
        // PeekInstance can give null when the log manager is already gone, in which case there is
        // nothing to be removed from.
        if (KyLogManager* log = KyLogManager::PeekInstance())
            log->RemoveListener(this);
    }
    void OnLogMessage(int32_t level, const KyLogChannel& channel, const char*, const char* function,
                      const char* text) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A std::string cannot be built from a null pointer, so a missing function name is stored
        // as an empty one.
        m_lines.push_back({level, channel.m_name.CStr(), function ? function : "", text});
    }
    // Returns copies made under the lock, so the result stays usable while other threads go on
    // logging.
    std::vector<Line> Matching(const std::string& fragment)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<Line> found;
        for (const Line& line : m_lines)
            if (line.m_text.find(fragment) != std::string::npos)
                found.push_back(line);
        return found;
    }

private:
    std::mutex m_lock;
    std::vector<Line> m_lines;
};

// Records where and when answers arrive.
class PlatformSteamManagerRecordingResult : public PlatformCallResultHandler
{
public:
    void OnCallResult(int32_t callbackId, const void* data, uint32_t size) override
    {
        m_callbackId = callbackId;
        m_size = size;
        // The payload is read as a number just when its size is exactly four bytes; with another
        // size the value is 0 and the data is left unread.
        m_value = size == sizeof(int32_t) ? *static_cast<const int32_t*>(data) : 0;
        // Kept so that a test can compare the delivering thread with its own.
        m_thread = std::this_thread::get_id();
        ++m_calls;
    }
    int32_t m_callbackId = 0;
    uint32_t m_size = 0;
    int32_t m_value = 0;
    std::thread::id m_thread;
    int m_calls = 0;
};

class PlatformSteamManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/ky_steam_manager_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override
    {
        // Several tests have already shut the layer down by now, so Shutdown has to accept being
        // called again.
        PlatformSteamManager::Shutdown();
        // The ticket key is set through a static call and is not held by the fixture, so it is
        // replaced here before the next test.
        PlatformOnline::SetTicketKey("");
        std::filesystem::remove_all(m_folder);
    }

    std::string m_folder;
};

TEST_F(PlatformSteamManagerTest, WithoutTheLayerEveryAccessorIsNullAndThePumpStillRuns)
{
    // Nothing has been started in this test yet: Shutdown must also work on a layer that is not
    // running.
    PlatformSteamManager::Shutdown();
    EXPECT_EQ(SteamApps(), nullptr);
    EXPECT_EQ(SteamFriends(), nullptr);
    EXPECT_EQ(SteamInput(), nullptr);
    EXPECT_EQ(SteamNetworking(), nullptr);
    EXPECT_EQ(SteamRemoteStorage(), nullptr);
    EXPECT_EQ(SteamUser(), nullptr);
    EXPECT_EQ(SteamUserStats(), nullptr);
    EXPECT_EQ(SteamUtils(), nullptr);
    EXPECT_EQ(SteamRemotePlay(), nullptr);
    EXPECT_FALSE(PlatformSteamManager::IsRemotePlayActive());
    EXPECT_FALSE(PlatformSteamManager::IsRunningOnSteamDeck());
    EXPECT_EQ(PlatformSteamManager::GetUserDataFolder(), nullptr);

    // Answers still waiting are delivered by the pump even so.
    PlatformSteamManagerRecordingResult result;
    // The four bytes are the number 1 in little-endian order, the payload size that the recording
    // handler reads as a value.
    const uint64_t call = PlatformOnline::StartCall(7, "\x01\0\0\0", 4);
    PlatformOnline::BindCallResult(call, &result);
    PlatformSteamManager::Update(0.016f);
    EXPECT_EQ(result.m_calls, 1);

    ASSERT_TRUE(PlatformSteamManager::Initialize(m_folder.c_str()));
    EXPECT_NE(SteamUser(), nullptr);
    EXPECT_NE(SteamUtils(), nullptr);
    EXPECT_NE(SteamRemotePlay(), nullptr);
    EXPECT_NE(SteamApps(), nullptr);
    EXPECT_FALSE(PlatformSteamManager::IsRemotePlayActive());
    EXPECT_FALSE(PlatformSteamManager::IsRunningOnSteamDeck());
    // The folder is compared as text, so Initialize must keep the path as it was given, without
    // normalising it.
    EXPECT_STREQ(PlatformSteamManager::GetUserDataFolder(), m_folder.c_str());
    PlatformSteamManager::Shutdown();
    EXPECT_EQ(SteamUser(), nullptr);
    EXPECT_EQ(SteamUtils(), nullptr);
}

TEST_F(PlatformSteamManagerTest, ADebugTextGivesExactlyOneErrorLine)
{
    PlatformSteamManagerLogListener log;
    // Three different severities go in and the same error level is expected for each, so the
    // hook's level does not depend on its severity argument.
    for (int32_t severity : {0, 1, 5})
        PlatformSteamManagerDefs::SteamAPIDebugTextHook(severity, ("text " + std::to_string(severity)).c_str());
    for (int32_t severity : {0, 1, 5})
    {
        // The numbers make the three texts distinct, so a fragment such as "text 1" matches its
        // own line and neither of the others.
        const auto lines = log.Matching("text " + std::to_string(severity));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].m_level, kLogError);
        EXPECT_EQ(lines[0].m_channel, "Default");
        EXPECT_EQ(lines[0].m_function, "PlatformSteamManagerDefs::SteamAPIDebugTextHook");
        EXPECT_EQ(lines[0].m_text, "Steam: 'text " + std::to_string(severity) + "'");
    }
    // The layer's own warnings reach the hook once started.
    ASSERT_TRUE(PlatformSteamManager::Initialize(m_folder.c_str()));
    // No hook is passed by the test: Initialize has connected it, and the line gets the same
    // prefix and quotes as a direct call.
    PlatformOnline::Warn(0, "from the layer");
    const auto lines = log.Matching("from the layer");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].m_text, "Steam: 'from the layer'");
}

TEST_F(PlatformSteamManagerTest, CallbacksRunOnlyInsideThePumpOnTheGameThread)
{
    ASSERT_TRUE(PlatformSteamManager::Initialize(m_folder.c_str()));
    PlatformSteamManagerRecordingResult result;
    // A worker starts the call and binds its result under the lock.
    std::thread worker(
        [&]
        {
            // Holding the lock over both calls keeps a pump from running between them, when the
            // call exists but has no handler bound yet.
            PlatformSteamManager::Lock();
            const uint64_t call = PlatformOnline::StartCall(kEncryptedAppTicketResponseCallbackId, "\x01\0\0\0", 4);
            PlatformOnline::BindCallResult(call, &result);
            PlatformSteamManager::Unlock();
        });
    worker.join();
    // The worker has finished, yet nothing has arrived: starting and binding a call do not deliver
    // it.
    EXPECT_EQ(result.m_calls, 0);
    // A pump on another thread waits while the lock is held.
    PlatformSteamManager::Lock();
    std::thread pump([] { PlatformSteamManager::RunCallbacks(); });
    // Gives the pump thread time to reach the lock. If it is slower than 20 ms the next check
    // still holds, so the test cannot fail from a slow machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(result.m_calls, 0);
    PlatformSteamManager::Unlock();
    // Joining first guarantees that the delivery is complete and its writes are visible before the
    // fields are read here.
    pump.join();
    EXPECT_EQ(result.m_calls, 1);
    EXPECT_EQ(result.m_callbackId, kEncryptedAppTicketResponseCallbackId);
    EXPECT_EQ(result.m_value, 1);

    PlatformSteamManagerRecordingResult onGameThread;
    PlatformOnline::BindCallResult(PlatformOnline::StartCall(3, "\x02\0\0\0", 4), &onGameThread);
    EXPECT_EQ(onGameThread.m_calls, 0);
    // A time step of zero still pumps, and the answer is delivered on the thread that called
    // Update.
    PlatformSteamManager::Update(0.0f);
    EXPECT_EQ(onGameThread.m_calls, 1);
    EXPECT_EQ(onGameThread.m_thread, std::this_thread::get_id());
    // An answer is handed over once; the second pump finds nothing left for this call.
    PlatformSteamManager::Update(0.0f);
    EXPECT_EQ(onGameThread.m_calls, 1);
}

TEST_F(PlatformSteamManagerTest, ShutdownEmptiesTheTicketCache)
{
    ASSERT_TRUE(PlatformSteamManager::Initialize(m_folder.c_str()));
    PlatformOnline::SetTicketKey("manager-key");
    ASSERT_TRUE(PlatformUtilNetworkDefs::RequestEncryptedAppTicket());
    uint8_t* bytes = nullptr;
    uint32_t count = 0;
    // False means that no answer is there yet: the request was accepted, but its answer waits for
    // the pump.
    EXPECT_FALSE(PlatformUtilNetworkDefs::GetEncryptedAppTicket(bytes, count));
    PlatformSteamManager::RunCallbacks();
    ASSERT_TRUE(PlatformUtilNetworkDefs::GetEncryptedAppTicket(bytes, count));
    EXPECT_GT(count, 0u);
    // The caller owns the returned array and must free it with delete[].
    delete[] bytes;

    PlatformSteamManager::Shutdown();
    EXPECT_FALSE(PlatformUtilNetworkDefs::GetEncryptedAppTicket(bytes, count));
    // After the delete above, bytes still held the old address and count was above zero, so these
    // checks prove that a failed call resets both outputs.
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(count, 0u);

    // A refusal is forgotten too: the next run asks again.
    ASSERT_TRUE(PlatformSteamManager::Initialize(m_folder.c_str()));
    PlatformOnline::SetTicketKey("");
    ASSERT_TRUE(PlatformUtilNetworkDefs::RequestEncryptedAppTicket());
    PlatformSteamManager::RunCallbacks();
    // True with a count of 0 means that an answer arrived without a ticket. False would mean that
    // no answer is cached, as after the Shutdown below.
    EXPECT_TRUE(PlatformUtilNetworkDefs::GetEncryptedAppTicket(bytes, count));
    EXPECT_EQ(count, 0u);
    PlatformSteamManager::Shutdown();
    EXPECT_FALSE(PlatformUtilNetworkDefs::GetEncryptedAppTicket(bytes, count));
}

TEST_F(PlatformSteamManagerTest, TheTicketKeyComesFromTheSettingsFile)
{
    {
        // The file has to be written and closed before Initialize, which reads it while starting;
        // closing also flushes the buffered text.
        FILE* file = std::fopen((m_folder + "/online_settings.txt").c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("ticket_key=from-the-file\nrefuse_ticket=0\n", file);
        std::fclose(file);
    }
    ASSERT_TRUE(PlatformSteamManager::Initialize(m_folder.c_str()));
    std::vector<uint8_t> ticket(PlatformOnline::kTicketSize);
    ASSERT_TRUE(PlatformOnline::MakeEncryptedAppTicket(ticket.data()));
    uint64_t userId = 0;
    // Verifying with the key text from the file shows that the ticket was made with that key. The
    // last output is not wanted and is passed as null.
    EXPECT_TRUE(PlatformOnline::VerifyEncryptedAppTicket(ticket.data(), ticket.size(), "from-the-file", &userId,
                                                         nullptr));
    EXPECT_EQ(userId, PlatformOnline::GetLocalUserId());
    PlatformSteamManager::Shutdown();

    {
        FILE* file = std::fopen((m_folder + "/online_settings.txt").c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("ticket_key=from-the-file\nrefuse_ticket=1\n", file);
        std::fclose(file);
    }
    ASSERT_TRUE(PlatformSteamManager::Initialize(m_folder.c_str()));
    EXPECT_FALSE(PlatformOnline::MakeEncryptedAppTicket(ticket.data()));
    // TearDown does not touch the refusal flag, so it is cleared here to keep later tests from
    // being refused.
    PlatformOnline::SetTicketRefused(false);
}
}  // namespace

TEST_F(PlatformSteamManagerTest, TheLayerOpensItsUdpTransportOnlyWhenAskedAndNoneIsInstalled)
{
    // ASSERT_NE returns from the lambda alone, which therefore has to return void; the calling
    // test would carry on after such a failure.
    auto writeSettings = [this](const char* text) {
        FILE* file = std::fopen((m_folder + "/online_settings.txt").c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(text, file);
        std::fclose(file);
    };
    // With no networking or lobbies installed and transport=1, Initialize opens the transport and
    // installs both; Shutdown takes both out again.
    writeSettings("transport=1\nbind_address=127.0.0.1\nudp_port=0\nlobby_group=239.255.76.91:27761\n");
    ASSERT_TRUE(PlatformSteamManager::Initialize(m_folder.c_str()));
    EXPECT_TRUE(PlatformSteamManager::IsTransportOpen());
    EXPECT_NE(PlatformOnline::GetNetworking(), nullptr);
    EXPECT_NE(PlatformOnlineLobbies::GetInstalled(), nullptr);
    PlatformSteamManager::Shutdown();
    EXPECT_FALSE(PlatformSteamManager::IsTransportOpen());
    EXPECT_EQ(PlatformOnline::GetNetworking(), nullptr);
    EXPECT_EQ(PlatformOnlineLobbies::GetInstalled(), nullptr);

    // Rewriting the file drops the transport line, and without it the transport stays closed even
    // though a bind address is given.
    writeSettings("bind_address=127.0.0.1\n");
    ASSERT_TRUE(PlatformSteamManager::Initialize(m_folder.c_str()));
    EXPECT_FALSE(PlatformSteamManager::IsTransportOpen());
    EXPECT_EQ(PlatformOnline::GetNetworking(), nullptr);
    PlatformSteamManager::Shutdown();

    // A transport installed before (the tests' own) stays in place.
    writeSettings("transport=1\nbind_address=127.0.0.1\n");
    PlatformOnlineLobbies own(1, nullptr);
    PlatformOnlineLobbies::Install(&own);
    ASSERT_TRUE(PlatformSteamManager::Initialize(m_folder.c_str()));
    EXPECT_FALSE(PlatformSteamManager::IsTransportOpen());
    EXPECT_EQ(PlatformOnlineLobbies::GetInstalled(), &own);
    PlatformSteamManager::Shutdown();
    // Shutdown removes just what the layer installed itself, so the test's object is still in
    // place.
    EXPECT_EQ(PlatformOnlineLobbies::GetInstalled(), &own);
    // The installed pointer refers to a local, so it must be withdrawn before the function
    // returns; TearDown calls Shutdown after that object is gone.
    PlatformOnlineLobbies::Install(nullptr);
}
