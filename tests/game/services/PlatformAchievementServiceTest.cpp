// Achievement states of one user at a time: from the online platform's stats,
// or from the user's enciphered achievements file in local mode.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/KyHash.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/storage/PlatformStorageManager.h"
#include "game/online/KyGameUser.h"
#include "game/services/PlatformAchievementService.h"
#include "game/online/PlatformUser.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineStats.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/engine/resource/KyResourceTestSupport.h"

namespace
{
// Two local players signed in with the machine's one account, a guest, the
// storage and the job queues.
class AchievementServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The platform starts before the storage and the users, which are created on top of it.
        // The stats are static state, so they are reset both here and in TearDown.
        ASSERT_TRUE(PlatformOnline::Init(m_folder.Path().c_str()));
        PlatformOnlineStats::Reset();
        m_storage = std::make_unique<PlatformStorageManager>(m_folder.Path().c_str(), "");
        KyAsyncResourceCreator::GetInstance();
        // Only these two players get a platform user. m_guest is left without one, which is what
        // makes it a guest.
        for (int i = 0; i < 2; ++i)
        {
            m_platformUsers[i] = std::make_unique<PlatformUser>();
            m_users[i].SetPlatformUser(m_platformUsers[i].get());
        }
        m_service = std::make_unique<PlatformAchievementService>();
        m_service->SetAchievementNames({"ACH0", "ACH1", "ACH2"});
    }
    void TearDown() override
    {
        // Queued reads and writes may still need the service, the users and the storage, so the
        // queues run dry before any of these goes away.
        Idle();
        m_service.reset();
        for (auto& user : m_users)
            user.DetachPlatformUser();
        // The storage is destroyed only once its state is back to 0. The wait has no time limit,
        // so a storage that never gets there hangs the test here.
        while (m_storage->GetState() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_storage.reset();
        PlatformOnlineStats::Reset();
        PlatformOnline::Shutdown();
    }
    static void Idle() { KyAsyncResourceCreator::GetInstance()->WaitUntilIdle(); }
    // The state is 1 for unlocked, 0 for locked and -1 when it is not known: not loaded yet, no
    // platform user, or a name the service was not given.
    int32_t State(int user, const char* name) const { return m_service->GetAchievementState(&m_users[user], name); }

    // Writes the achievements file as the storage keeps it (enciphered).
    void WriteFile(const std::string& text)
    {
        // The text is saved under the same file name the service uses, so its next local read
        // finds this file.
        KyStorageSaveOptions options;
        options.m_encrypted = 1;
        KyStorageResult result;
        ASSERT_TRUE(m_storage->SaveBlocking(&m_users[0], text.data(), int32_t(text.size()),
                                            PlatformAchievementService::kFileName, kStorageLocationCloud, &options,
                                            &result));
        ASSERT_EQ(result.m_status, kStorageStatusDone);
    }
    // Reads the file back through the storage, so the options have to ask for deciphering as
    // WriteFile asked for enciphering. Failures are only expectations, because ASSERT cannot be
    // used in a function that returns a value; the caller then gets an empty map.
    PlatformAchievementStateMap ReadFile()
    {
        KyStorageLoadOptions options;
        options.m_text = 1;
        options.m_encrypted = 1;
        KyStorageLoadResult loaded;
        PlatformAchievementStateMap states;
        EXPECT_TRUE(m_storage->LoadBlocking(&m_users[0], PlatformAchievementService::kFileName, kStorageLocationCloud,
                                            &options, &loaded));
        EXPECT_EQ(loaded.m_status, kStorageStatusDone);
        if (loaded.m_data != nullptr)
        {
            EXPECT_TRUE(KySerialize::FromXML(reinterpret_cast<const char*>(loaded.m_data), size_t(loaded.m_size), states));
        }
        // Freed only after the parse, which reads straight from the loaded buffer.
        m_storage->FreeLoadResult(&loaded);
        return states;
    }

    // Nothing clears this log during a test, so each Count covers everything logged since the
    // fixture was made.
    KyCapturingLogListener m_log;
    KyTempFolder m_folder;
    std::unique_ptr<PlatformStorageManager> m_storage;
    std::unique_ptr<PlatformUser> m_platformUsers[2];
    KyGameUser m_users[2];
    KyGameUser m_guest;
    std::unique_ptr<PlatformAchievementService> m_service;
};
}  // namespace

TEST_F(AchievementServiceTest, PlatformStatesArriveThroughThePumpAndChangeOnlyWhenStored)
{
    m_service->BeginLoadRemoteAchievementsForUser(&m_users[0]);
    // The load only sends the request. Its answer is delivered by RunCallbacks, and until then the
    // state is -1 and not a guess of locked.
    EXPECT_EQ(State(0, "ACH0"), -1) << "not received yet";
    PlatformOnline::RunCallbacks();
    EXPECT_EQ(m_log.Count("Received stats from Steam: result=1"), 1);
    EXPECT_EQ(State(0, "ACH0"), 0);
    EXPECT_EQ(State(1, "ACH0"), 0) << "a second local player of the same account shares the states";
    EXPECT_EQ(m_service->GetAchievementState(&m_guest, "ACH0"), -1) << "no platform user";
    EXPECT_EQ(State(0, "ACH9"), -1) << "not an achievement of the game";

    EXPECT_TRUE(m_service->UnlockAchievement(&m_users[0], "ACH0"));
    // Both players share one account, so a change asked for by the first also blocks the second
    // while its store is pending.
    EXPECT_FALSE(m_service->UnlockAchievement(&m_users[1], "ACH0")) << "awaiting confirmation";
    EXPECT_EQ(State(0, "ACH0"), 0) << "unchanged until the store is confirmed";
    EXPECT_FALSE(m_service->SetAchievementState(&m_users[0], "ACH1", 2));
    EXPECT_EQ(m_log.Count("Invalid achievement state requested (can only be locked or unlocked)"), 1);
    PlatformOnline::RunCallbacks();
    EXPECT_EQ(m_log.Count("Received callback that achievement was stored (ACH0)"), 1);
    EXPECT_EQ(m_log.Count("Received callback that stats were stored: result=1"), 1);
    EXPECT_EQ(State(0, "ACH0"), 1);
    EXPECT_EQ(State(1, "ACH0"), 1);
    EXPECT_FALSE(m_service->UnlockAchievement(&m_users[0], "ACH0")) << "already unlocked";

    // The account keeps its states: a new service reads them again.
    m_service = std::make_unique<PlatformAchievementService>();
    // The new service knows no names until they are set again. It loads through the second player
    // and is then read through the first, as both have the same account.
    m_service->SetAchievementNames({"ACH0", "ACH1", "ACH2"});
    m_service->BeginLoadRemoteAchievementsForUser(&m_users[1]);
    PlatformOnline::RunCallbacks();
    EXPECT_EQ(State(0, "ACH0"), 1);
    EXPECT_EQ(State(0, "ACH1"), 0);
}

TEST_F(AchievementServiceTest, AFailedPlatformStoreLeavesTheStateAndAllowsARetry)
{
    m_service->BeginLoadRemoteAchievementsForUser(&m_users[0]);
    PlatformOnline::RunCallbacks();
    PlatformOnlineStats::SetStoreFailure(true);
    // True means only that the request was accepted. The failure arrives later through the
    // callbacks, as result=2, so the return value does not show that anything was stored.
    EXPECT_TRUE(m_service->UnlockAchievement(&m_users[0], "ACH2"));
    PlatformOnline::RunCallbacks();
    EXPECT_EQ(m_log.Count("Received callback that stats were stored: result=2"), 1);
    EXPECT_EQ(State(0, "ACH2"), 0);
    PlatformOnlineStats::SetStoreFailure(false);
    EXPECT_TRUE(m_service->UnlockAchievement(&m_users[0], "ACH2")) << "the failed change may be asked again";
    PlatformOnline::RunCallbacks();
    EXPECT_EQ(State(0, "ACH2"), 1);
}

TEST_F(AchievementServiceTest, TheFirstLocalReadCreatesTheFileWithEverythingLocked)
{
    // Local mode is chosen before the load, so the states come from the user's file and not from
    // the platform.
    m_service->SetLocalMode(true);
    m_service->BeginLoadRemoteAchievementsForUser(&m_users[0]);
    m_service->BeginLoadRemoteAchievementsForUser(&m_users[0]);
    EXPECT_EQ(m_log.Count("Only one pending achievement query is allowed for one user"), 1);
    EXPECT_EQ(State(0, "ACH1"), -1);
    // No RunCallbacks here: in local mode the answer comes through the job queues, so waiting for
    // them to be idle is enough.
    Idle();
    EXPECT_EQ(m_log.Count("Received achievement data"), 1);
    EXPECT_EQ(State(0, "ACH1"), 0);
    EXPECT_EQ(State(1, "ACH1"), 0);
    const PlatformAchievementStateMap file = ReadFile();
    // One entry for each of the three names given in SetUp, although no file existed before.
    EXPECT_EQ(file.size(), 3u);
    for (const auto& entry : file)
        EXPECT_EQ(entry.second, 0);
    // Kept enciphered: the XML never reaches the disk.
    std::ifstream stored(m_folder.Path() + PlatformAchievementService::kFileName, std::ios::binary);
    // The file is opened directly, past the storage, to see the bytes on disk. The check that it
    // is not empty matters, because a missing file would also contain no "achievement".
    const std::string bytes((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("achievement"), std::string::npos);

    EXPECT_TRUE(m_service->UnlockAchievement(&m_users[0], "ACH1"));
    EXPECT_EQ(State(0, "ACH1"), 1) << "local mode takes the change at once";
    // Refused because the achievement is already unlocked for the shared account, not because a
    // store is pending.
    EXPECT_FALSE(m_service->UnlockAchievement(&m_users[1], "ACH1"));
    Idle();
    // The write is queued, so the file is read only after Idle. Entries are keyed by the hash of
    // the name, and a missing one would come out of the map as 0 and fail the check.
    EXPECT_EQ(ReadFile()[KyHash::Compute("ACH1")], 1);
    EXPECT_EQ(State(0, "ACH1"), 1);
}

TEST_F(AchievementServiceTest, AnEntryWithoutIdFailsTheLocalRead)
{
    WriteFile("<?xml version=\"1.0\"?><achievements><achievement><locked>false</locked></achievement>"
              "</achievements>");
    m_service->SetLocalMode(true);
    m_service->BeginLoadRemoteAchievementsForUser(&m_users[0]);
    Idle();
    EXPECT_EQ(m_log.Count("Failed to find tag id"), 1);
    EXPECT_EQ(m_log.Count("Failed to get achievement data"), 1);
    // One entry without an id fails the whole read. The states stay unknown and do not fall back
    // to locked.
    EXPECT_EQ(State(0, "ACH0"), -1);
    // While a query is pending, a further load for the user is refused, so a failed read has to
    // clear that mark as well.
    EXPECT_FALSE(m_service->IsQueryPending()) << "a later join may try again";
}

TEST_F(AchievementServiceTest, TheFileTextLoadsWhatIsValid)
{
    // The file holds the hash of a name as a decimal number and not the name itself.
    const std::string a = std::to_string(KyHash::Compute("ACH0"));
    const std::string b = std::to_string(KyHash::Compute("ACH1"));
    const std::string entryA = "<achievement><id>" + a + "</id><locked>false</locked></achievement>";
    const std::string entryB = "<achievement><id>" + b + "</id></achievement>";
    struct Case
    {
        std::string text;
        bool ok;
        size_t entries;
        int32_t stateOfA;
    };
    // The file says "locked" while the state means unlocked, so the sense is reversed: false gives
    // 1, and a locked value of 1 gives 0. The cut case keeps the 17 characters of the two opening
    // tags and three more, so its second entry never closes. Ids that are negative, beyond 32 bits
    // (99999999999) or followed by letters fail the read and leave the map empty, while the
    // well-formed id 7 is kept although it belongs to no achievement.
    const Case cases[] = {
        {"<achievements>" + entryA + entryB + "</achievements>", true, 2, 1},
        // Cut inside the second entry: the first is kept.
        {"<achievements>" + entryA + entryB.substr(0, 20), true, 1, 1},
        // The first entry of an id wins.
        {"<achievements>" + entryA + "<achievement><id>" + a + "</id></achievement></achievements>", true, 1, 1},
        // An id of no achievement stays.
        {"<achievements><achievement><id>7</id></achievement></achievements>", true, 1, -1},
        {"<achievements><achievement><id>-3</id></achievement></achievements>", false, 0, -1},
        {"<achievements><achievement><id>99999999999</id></achievement></achievements>", false, 0, -1},
        {"<achievements><achievement><id>12x</id></achievement></achievements>", false, 0, -1},
        {"<other/>", false, 0, -1},
        {"\x01\x02garbage", false, 0, -1},
        {"", false, 0, -1},
        {"<achievements><achievement><id>" + a + "</id><locked>1</locked></achievement></achievements>", true, 1, 0},
    };
    for (const Case& c : cases)
    {
        PlatformAchievementStateMap states;
        EXPECT_EQ(KySerialize::FromXML(c.text.c_str(), c.text.size(), states), c.ok) << c.text;
        EXPECT_EQ(states.size(), c.entries) << c.text;
        auto found = states.find(KyHash::Compute("ACH0"));
        // A missing entry is turned into -1, so one comparison covers both a wrong state and an
        // absent one.
        EXPECT_EQ(found != states.end() ? found->second : -1, c.stateOfA) << c.text;
    }
    // No count is trusted: a huge file is read up to the bound.
    std::string big = "<achievements>";
    // Ten entries more than the limit, each with its own id, so duplicates cannot be what lowers
    // the count. Reaching the limit is no failure: the read succeeds and the rest is ignored.
    for (size_t i = 0; i < PlatformAchievementService::kMaxFileEntries + 10; ++i)
        big += "<achievement><id>" + std::to_string(i) + "</id></achievement>";
    big += "</achievements>";
    PlatformAchievementStateMap states;
    EXPECT_TRUE(KySerialize::FromXML(big.c_str(), big.size(), states));
    EXPECT_EQ(states.size(), PlatformAchievementService::kMaxFileEntries);
}
