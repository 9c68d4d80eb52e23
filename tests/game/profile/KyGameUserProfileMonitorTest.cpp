#include "game/profile/KyGameUserProfileMonitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "game/online/KyGameplayQueries.h"
#include "game/profile/KyGameUserProfileManager.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"
#include "tests/game/profile/KyProfileTestSupport.h"

namespace
{
class MonitorTestQueries : public KyGameplayQueries
{
public:
    uint32_t GetPlayMode() const override { return m_playMode; }
    uint32_t m_playMode = 0;
};

struct ProfileMonitorTestFixture : public testing::Test
{
    ProfileMonitorTestFixture()
        : manager(&seats.m_users, &preferences, &storage, &clock),
          monitor(&seats.m_users, &manager, &preferences, &clock, &queries, &storage)
    {
        for (int32_t slot = 0; slot < 2; ++slot)
        {
            manager.RequestLoadProfile(slot);
            Pump();
        }
    }

    // Drives the manager and the storage until no slot is busy (bounded).
    void Pump()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do
        {
            manager.Update(0.016f);
            storage.Serve();
            std::this_thread::yield();
        } while ((manager.IsBusy() || !storage.m_queue.empty()) && std::chrono::steady_clock::now() < deadline);
        manager.Update(0.016f);
    }
    // One game tick: the clock moves, the monitor updates, saves complete.
    void Tick(uint64_t ticks = 1)
    {
        for (uint64_t i = 0; i < ticks; ++i)
        {
            ++clock.m_ticks;
            monitor.Update(0.016f);
            Pump();
            monitor.UpdateInProgressSaves();
        }
    }
    int32_t Saves(const char* file) const
    {
        int32_t count = 0;
        for (const std::string& line : storage.m_log)
            count += line == std::string("save vykb_save/") + file ? 1 : 0;
        return count;
    }
    KyGameUserProfile& Profile(int32_t i) { return *seats.m_profiles[i]; }

    KyProfileTestOnline online;
    KyProfileTestClock clock;
    KyProfileTestUsers seats{2, &clock};
    KyProfileFakeStorage storage;
    KyGamePreferencesManager preferences;
    MonitorTestQueries queries;
    KyGameUserProfileManager manager;
    KyGameUserProfileMonitor monitor;
};
}  // namespace

TEST_F(ProfileMonitorTestFixture, AChangedProfileIsSavedOnceItHasRestedAndChangesPostponeIt)
{
    monitor.SetAutoSaveEnabled(true);
    clock.m_ticks = 100;
    Profile(0).SetDirty(true);
    Tick(59);
    EXPECT_EQ(Saves("user1.dat"), 0);
    Profile(0).SetDirty(true);  // at tick 159
    Tick(59);
    EXPECT_EQ(Saves("user1.dat"), 0);
    Tick(2);
    EXPECT_EQ(Saves("user1.dat"), 1);
    Tick(100);
    EXPECT_EQ(Saves("user1.dat"), 1);
    EXPECT_FALSE(monitor.HasPendingSaves());
}

TEST_F(ProfileMonitorTestFixture, PlayMode1SavesNothingAndRefusesForcedSaves)
{
    queries.m_playMode = 1;
    monitor.SetAutoSaveEnabled(true);
    Profile(0).SetDirty(true);
    EXPECT_FALSE(monitor.ForceSave(0));
    Tick(100);
    EXPECT_EQ(Saves("user1.dat"), 0);
    EXPECT_FALSE(monitor.HasPendingSaves());
}

TEST_F(ProfileMonitorTestFixture, AForcedUserIsSavedUnchangedAndAtMostOneSaveStartsPerUpdate)
{
    ASSERT_TRUE(monitor.ForceSave(0));
    ASSERT_TRUE(monitor.ForceSave(1));
    EXPECT_FALSE(monitor.ForceSave(1));
    // Seat 3 is empty: its user has no profile, so it leaves the list again.
    EXPECT_TRUE(monitor.ForceSave(3));
    ++clock.m_ticks;
    monitor.Update(0.016f);
    EXPECT_EQ(manager.GetProfileState(0), 2);
    EXPECT_NE(manager.GetProfileState(1), 2);
    Pump();
    monitor.Update(0.016f);
    EXPECT_EQ(manager.GetProfileState(1), 2);
    Pump();
    monitor.UpdateInProgressSaves();
    EXPECT_EQ(Saves("user1.dat"), 1);
    EXPECT_EQ(Saves("user2.dat"), 1);
    EXPECT_FALSE(monitor.HasPendingSaves());
}

TEST_F(ProfileMonitorTestFixture, AFlushSavesWithoutRestAndReturnsToNormalMode)
{
    monitor.SetAutoSaveEnabled(true);
    Profile(1).SetDirty(true);
    monitor.RequestFlush();
    EXPECT_FALSE(monitor.IsNormalMode());
    Tick(1);
    EXPECT_EQ(Saves("user2.dat"), 1);
    Tick(1);
    EXPECT_TRUE(monitor.IsNormalMode());
}

TEST_F(ProfileMonitorTestFixture, TheGlobalPreferencesAreSavedFirstWhenTheTutorialOrSurveyFlagsChangeThem)
{
    const uint64_t id = seats.m_platformUsers[0].GetSteamId();
    KyGamePreferences record;
    record.m_enableSkipTutorialPrompt = 0;
    record.m_enableOnlineBeta8Survey = 1;
    ASSERT_TRUE(preferences.SetUserPreferences(id, &record));
    monitor.SetAutoSaveEnabled(true);
    Profile(0).m_tutorialLevelCompleted = 1;
    Profile(0).m_miscFlags |= 0x10000;  // set by the survey menu
    Profile(0).SetDirty(true);
    clock.m_ticks += 61;
    monitor.Update(0.016f);
    EXPECT_EQ(manager.GetProfileState(0), 0);
    manager.Update(0.016f);
    EXPECT_EQ(storage.m_log.back(), "save vykb_save/vykb_gup.xml");
    EXPECT_EQ(preferences.GetUserPreferences(id)->m_enableSkipTutorialPrompt, 1);
    EXPECT_EQ(preferences.GetUserPreferences(id)->m_enableOnlineBeta8Survey, 0);
    Pump();
    Tick(1);
    EXPECT_EQ(Saves("user1.dat"), 1);
    EXPECT_EQ(Saves("vykb_gup.xml"), 1);
}

// A save that failed on storage is reported, never counted as saved, and
// tried again after the rest time. A run of failures (storage that stays
// full or read-only) is told once, in the log and as one notice for the
// screen; a save that succeeds ends the run, and a failure after it is told
// again.
TEST_F(ProfileMonitorTestFixture, AFailedSaveIsTriedAgain)
{
    KyProfileTestLog log;
    const auto told = [&log] {
        int count = 0;
        for (const std::string& line : log.Texts())
            count += line.rfind("Failed to save profile for game user 0: the last saved profile is kept", 0) == 0;
        return count;
    };
    monitor.SetAutoSaveEnabled(true);
    Profile(0).SetDirty(true);
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        storage.m_forcedStatus["vykb_save/user1.dat"] = kStorageStatusFailed;
        Tick(61);
        EXPECT_EQ(Saves("user1.dat"), attempt);
        EXPECT_EQ(storage.m_files.count("vykb_save/user1.dat"), 0u);
        EXPECT_TRUE(monitor.HasPendingSaves());
        EXPECT_EQ(told(), 1) << attempt;
        EXPECT_EQ(monitor.TakeSaveFailureNotices(), attempt == 1 ? std::vector<int32_t>{0} : std::vector<int32_t>{})
            << attempt;
    }
    Tick(61);
    EXPECT_EQ(Saves("user1.dat"), 4);
    EXPECT_EQ(storage.m_files.count("vykb_save/user1.dat"), 1u);
    EXPECT_FALSE(monitor.HasPendingSaves());
    bool recovered = false;
    for (const std::string& line : log.Texts())
        recovered = recovered || line == "Successfully saved profile for game user 0 after failed saves";
    EXPECT_TRUE(recovered);

    Profile(0).SetDirty(true);
    storage.m_forcedStatus["vykb_save/user1.dat"] = kStorageStatusFailed;
    Tick(61);
    EXPECT_EQ(told(), 2) << "a new run of failures is told again";
    EXPECT_EQ(monitor.TakeSaveFailureNotices(), std::vector<int32_t>{0});
}

// A forced user who can no longer be saved does not hold a wait forever.
TEST_F(ProfileMonitorTestFixture, WaitingForSavesDropsForcedUsersThatCannotBeSaved)
{
    ASSERT_TRUE(monitor.ForceSave(1));
    Profile(1).SetValid(false);
    const auto start = std::chrono::steady_clock::now();
    monitor.WaitForSaves();
    EXPECT_FALSE(monitor.HasPendingSaves());
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::duration<double>(KyGameUserProfileMonitor::kWaitSeconds));
    EXPECT_EQ(Saves("user2.dat"), 0);

    // A forced user who can be saved is saved by the wait.
    Profile(1).SetValid(true);
    storage.m_serveOnUpdate = true;
    ASSERT_TRUE(monitor.ForceSave(1));
    monitor.WaitForSaves();
    EXPECT_FALSE(monitor.HasPendingSaves());
    EXPECT_EQ(Saves("user2.dat"), 1);
}

// A user taken out of the game keeps its profile but no longer has the
// platform user its save is made for: neither its forced save nor its
// changed profile holds a wait (which would run to its limit and give up).
TEST_F(ProfileMonitorTestFixture, AUserWithoutItsPlatformUserHoldsNoWait)
{
    KyProfileTestLog log;
    monitor.SetAutoSaveEnabled(true);
    storage.m_serveOnUpdate = true;
    ASSERT_TRUE(monitor.ForceSave(0));
    Profile(0).SetDirty(true);
    seats.User(0)->SetPlatformUser(nullptr);
    clock.m_ticks += 100;
    const auto start = std::chrono::steady_clock::now();
    monitor.WaitForSaves();
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::duration<double>(KyGameUserProfileMonitor::kWaitSeconds));
    EXPECT_FALSE(monitor.HasPendingSaves());
    EXPECT_EQ(Saves("user1.dat"), 0);
    for (const std::string& line : log.Texts())
        EXPECT_NE(line, "Gave up waiting for the profile saves");
}

// The game's ticks stand still while a wait drives the saves (a menu that
// saves before it goes on, the program's shut-down): a save that failed is
// still tried again after its rest, within the wait, instead of holding the
// wait to its limit and giving up.
TEST_F(ProfileMonitorTestFixture, AWaitTriesAFailedSaveAgainAfterItsRestThoughTheGameStandsStill)
{
    KyProfileTestLog log;
    storage.m_serveOnUpdate = true;
    storage.m_forcedStatus["vykb_save/user1.dat"] = kStorageStatusFailed;
    ASSERT_TRUE(monitor.ForceSave(0));
    Tick(1);
    ASSERT_EQ(Saves("user1.dat"), 1);
    ASSERT_TRUE(monitor.HasPendingSaves()) << "the failed save waits out its rest";
    storage.m_forcedStatus.clear();
    const uint64_t ticks = clock.m_ticks;
    const auto start = std::chrono::steady_clock::now();
    monitor.WaitForSaves();
    EXPECT_EQ(clock.m_ticks, ticks);
    EXPECT_FALSE(monitor.HasPendingSaves());
    EXPECT_EQ(Saves("user1.dat"), 2);
    EXPECT_EQ(storage.m_files.count("vykb_save/user1.dat"), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::duration<double>(KyGameUserProfileMonitor::kWaitSeconds));
    for (const std::string& line : log.Texts())
        EXPECT_NE(line, "Gave up waiting for the profile saves");
}

// A player whose profile the manager never loaded for a save slot (seated
// straight into a level) plays a profile with no file: the monitor neither
// tries to save it on every frame nor holds a wait for it, while the other
// player's changes are still saved.
TEST_F(ProfileMonitorTestFixture, AProfileWithoutASaveSlotIsNotSavedNorRetriedEveryFrame)
{
    KyProfileTestLog log;
    manager.ResetProfileState(0);
    monitor.SetAutoSaveEnabled(true);
    Profile(0).SetDirty(true);
    Profile(1).SetDirty(true);
    Tick(200);
    int32_t failures = 0;
    for (const std::string& line : log.Texts())
        failures += line == "Failed to start saving profile for game user 0" ? 1 : 0;
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Saves("user1.dat"), 0);
    EXPECT_EQ(Saves("user2.dat"), 1);
    EXPECT_FALSE(monitor.HasPendingSaves());
}

// A save that cannot start (here: the user has no platform user to save
// for) waits the rest time before it is tried again, instead of every frame.
TEST_F(ProfileMonitorTestFixture, ASaveThatCannotStartIsTriedAgainOnlyAfterTheRestTime)
{
    KyProfileTestLog log;
    const auto failures = [&log] {
        int32_t count = 0;
        for (const std::string& line : log.Texts())
            count += line == "Failed to start saving profile for game user 0" ? 1 : 0;
        return count;
    };
    monitor.SetAutoSaveEnabled(true);
    seats.User(0)->SetPlatformUser(nullptr);
    Profile(0).SetDirty(true);
    Tick(90);
    EXPECT_EQ(failures(), 1);
    Tick(60);
    EXPECT_EQ(failures(), 2);
    EXPECT_EQ(Saves("user1.dat"), 0);
}

// With saving on its own turned off (as after a mission's synopsis), a flush
// saves nothing; the profiles changed since their last save are forced (the
// program's quit writes them so), the saved and the unchanged ones are not.
TEST_F(ProfileMonitorTestFixture, TheProfilesChangedSinceTheirLastSaveAreForcedEvenWithoutAutoSave)
{
    EXPECT_TRUE(monitor.ForceSaveChangedProfiles().empty()) << "loaded and unchanged";
    clock.m_ticks = 100;
    Profile(1).SetDirty(true);
    ASSERT_TRUE(monitor.ForceSave(1));
    Tick(2);
    ASSERT_EQ(Saves("user2.dat"), 1);
    Profile(0).SetDirty(true);
    monitor.RequestFlush();
    Tick(100);
    EXPECT_EQ(Saves("user1.dat"), 0) << "a flush without auto-save saves nothing";

    EXPECT_EQ(monitor.ForceSaveChangedProfiles(), std::vector<int32_t>{0});
    EXPECT_TRUE(monitor.HasPendingSaves());
    Tick(2);
    EXPECT_EQ(Saves("user1.dat"), 1);
    EXPECT_EQ(Saves("user2.dat"), 1);
    EXPECT_TRUE(monitor.ForceSaveChangedProfiles().empty()) << "both saved since their change";

    queries.m_playMode = 1;
    Profile(0).SetDirty(true);
    EXPECT_TRUE(monitor.ForceSaveChangedProfiles().empty()) << "play mode 1 saves nothing";
}

// The program's quit waits for a save that has begun (its worker reads the
// profile and the design data the quit then tears down) without starting
// the saves that are only due: those the quit forces itself, and names.
TEST_F(ProfileMonitorTestFixture, WaitingForTheSavesInProgressEndsTheBegunSaveAndStartsNoOther)
{
    monitor.SetAutoSaveEnabled(true);
    EXPECT_FALSE(monitor.HasSavesInProgress());
    ASSERT_TRUE(monitor.ForceSave(1));
    ++clock.m_ticks;
    monitor.Update(0.016f);
    manager.Update(0.016f);
    ASSERT_TRUE(monitor.HasSavesInProgress()) << "the storage has not served the save yet";
    ASSERT_EQ(Saves("user2.dat"), 0);

    Profile(0).SetDirty(true);
    clock.m_ticks += 200;  // user 0's change has rested: a save of it is due
    ASSERT_TRUE(monitor.HasPendingSaves());
    storage.m_serveOnUpdate = true;
    monitor.WaitForSavesInProgress();
    EXPECT_FALSE(monitor.HasSavesInProgress());
    EXPECT_EQ(Saves("user2.dat"), 1);
    EXPECT_EQ(Saves("user1.dat"), 0) << "a due save is left to the quit's own forced saves";
    EXPECT_EQ(monitor.ForceSaveChangedProfiles(), std::vector<int32_t>{0});
}
