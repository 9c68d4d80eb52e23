
/*
 * Drives the profile manager against a fake storage whose operations wait in a queue until the
 * test serves them, so a test can stop between request, storage work and completion and check the
 * state at that point. A request is recorded first, handed to storage by a later Update, and
 * finished by another Update once storage has answered. Saves also pass through a write thread,
 * which is why those tests wait for the queue to fill instead of counting updates. The tests
 * follow the profile state and the save status separately, because a failed operation also ends in
 * state 0.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/game/profile/KyProfileManagerTestSupport.h"

namespace
{
// Matches the listener signature; the context pointer is the fixture's counter, and the user
// argument is ignored.
void ProfileManagerTestCount(void* counter, KyGameUser*) { ++*static_cast<int32_t*>(counter); }

struct ProfileManagerTestFixture : public testing::Test
{
    ProfileManagerTestFixture() : manager(&seats.m_users, &preferences, &storage)
    {
        seats.m_users.GetProfileReceivedListeners().Add(&ProfileManagerTestCount, &received);
    }
    ~ProfileManagerTestFixture() override
    {
        // Must name the same function and context as the Add. The listener holds the address of a
        // fixture member, so it is taken off while that member still exists.
        seats.m_users.GetProfileReceivedListeners().Remove(&ProfileManagerTestCount, &received);
    }

    // Updates until the storage has an operation queued (the write thread
    // answers on its own time), then the operation count.
    size_t UpdateUntilStorageWork()
    {
        // Does not serve storage, so the operation is still queued when this returns. After 20
        // seconds it gives up and returns 0, which fails the caller's assertion instead of hanging
        // the run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (storage.m_queue.empty() && std::chrono::steady_clock::now() < deadline)
        {
            manager.Update(0.016f);
            std::this_thread::yield();
        }
        return storage.m_queue.size();
    }
    // Loads slot 0 from whatever the storage holds, to state 0.
    void LoadSlot0()
    {
        ASSERT_TRUE(manager.RequestLoadProfile(0));
        // A missing file needs two updates. A stored profile needs four, as its slot preferences
        // are a second round trip, so six covers both cases.
        for (int32_t i = 0; i < 6; ++i)
        {
            manager.Update(0.016f);
            storage.Serve();
        }
        ASSERT_EQ(manager.GetProfileState(0), 0);
    }
    std::string SavedProfile(KyGameUserProfile& profile)
    {
        KyStringFixed<0> text;
        EXPECT_TRUE(KyGameUserProfile::SaveToString(text, &profile, 0, 0));
        return text.CStr();
    }

    KyProfileTestOnline online;
    KyProfileTestUsers seats{2};
    KyProfileFakeStorage storage;
    KyGamePreferencesManager preferences;
    // Declared after the users, preferences and storage because its constructor takes pointers to
    // them; destruction then runs the other way, manager first.
    KyGameUserProfileManager manager;
    int32_t received = 0;
};
}  // namespace

// Slots count from 0 and file numbers from 1, so slot 2 is user3.dat and reading the name back
// gives 2. The damaged copy's name must not read as a slot, or it could be taken for a live
// profile.
TEST(GameUserProfileManagerNamesTest, SlotFilesAndTheirNumbers)
{
    EXPECT_STREQ(KyGameUserProfileManager::GetProfileFileName(0).CStr(), "user1.dat");
    EXPECT_STREQ(KyGameUserProfileManager::GetProfileFileName(7).CStr(), "user8.dat");
    EXPECT_STREQ(KyGameUserProfileManager::GetSaveSlotPreferencesFileName(2).CStr(), "preferences3.xml");
    EXPECT_EQ(KyGameUserProfileManager::GetSlotFromFileName("user3.dat"), 2);
    EXPECT_EQ(KyGameUserProfileManager::GetSlotFromFileName("userx.dat"), -1);
    EXPECT_EQ(KyGameUserProfileManager::GetSlotFromFileName("user3.dax"), -1);
    EXPECT_EQ(KyGameUserProfileManager::GetSlotFromFileName(nullptr), -1);
    EXPECT_STREQ(KyGameUserProfileManager::GetDamagedProfileFileName(0).CStr(), "user1.dat.damaged");
    EXPECT_EQ(KyGameUserProfileManager::GetSlotFromFileName("user1.dat.damaged"), -1);
    // A negative status is not an error by itself: -9 and -1 are negative but do not count as one.
    EXPECT_TRUE(KyGameUserProfileManager::IsSaveStatusError(-7));
    EXPECT_TRUE(KyGameUserProfileManager::IsSaveStatusError(KyGameUserProfileManager::kSaveStatusProfileDamaged));
    EXPECT_FALSE(KyGameUserProfileManager::IsSaveStatusError(-9));
    EXPECT_FALSE(KyGameUserProfileManager::IsSaveStatusError(-1));
}

TEST_F(ProfileManagerTestFixture, OneRequestAndOneCompletionPerUpdateAndAMissingFileGivesADefaultProfile)
{
    EXPECT_EQ(manager.GetProfileState(0), -1);
    seats.m_profiles[0]->SetUserLabel("old");
    // Seat 1 is pointed at slot 4, so its load asks for user5.dat and the two requests can be told
    // apart in the log.
    ASSERT_TRUE(manager.SetLocalUserSaveSlot(1, 4));
    EXPECT_FALSE(manager.SetLocalUserSaveSlot(1, -1));
    ASSERT_TRUE(manager.RequestLoadProfile(0));
    ASSERT_TRUE(manager.RequestLoadProfile(1));
    // Refused because the first request for this seat is still waiting.
    EXPECT_FALSE(manager.RequestLoadProfile(0));
    manager.Update(0.016f);
    EXPECT_EQ(storage.m_log, (std::vector<std::string>{"load vykb_save/user1.dat"}));
    manager.Update(0.016f);
    EXPECT_EQ(storage.m_log.back(), "load vykb_save/user5.dat");
    // Both answers are ready at once, yet the next Update finishes seat 0 only. Seat 1 stays in
    // state 1 until the Update after it.
    EXPECT_EQ(storage.Serve(), 2);
    manager.Update(0.016f);
    EXPECT_EQ(manager.GetProfileState(0), 0);
    EXPECT_EQ(manager.GetProfileState(1), 1);
    manager.Update(0.016f);
    EXPECT_EQ(manager.GetProfileState(1), 0);
    EXPECT_EQ(manager.GetSaveStatus(0), 0);
    EXPECT_EQ(received, 2);
    // The old label is gone: a missing file replaces the live profile's contents with defaults and
    // leaves the status at 0, unlike a file that cannot be read.
    EXPECT_STREQ(seats.m_profiles[0]->GetUserLabel(), "");
    EXPECT_TRUE(seats.User(0)->IsProfileReady());
    EXPECT_NE(seats.m_profiles[0]->GetPlayTimeReference(), 0);
}

// A file that is there but cannot be read (the storage layer's failure, as
// a failed checksum gives): the player goes on with a new profile, told by
// the damaged-profile status, and the load completes once.
TEST_F(ProfileManagerTestFixture, AFailedReadStartsANewProfileAndSaysTheFileWasDamaged)
{
    seats.m_profiles[0]->SetUserLabel("kept");
    storage.m_forcedStatus["vykb_save/user1.dat"] = kStorageStatusFailed;
    ASSERT_TRUE(manager.RequestLoadProfile(0));
    manager.Update(0.016f);
    storage.Serve();
    manager.Update(0.016f);
    EXPECT_EQ(manager.GetProfileState(0), 0);
    EXPECT_EQ(manager.GetSaveStatus(0), KyGameUserProfileManager::kSaveStatusProfileDamaged);
    EXPECT_EQ(received, 1);
    EXPECT_STRNE(seats.m_profiles[0]->GetUserLabel(), "kept") << "the new profile's defaults";
    // The damaged status stays after the load has finished, until it is cleared here.
    manager.ClearSaveStatusError(0);
    EXPECT_EQ(manager.GetSaveStatus(0), 0);
}

TEST_F(ProfileManagerTestFixture, AParsedProfileLoadsItsSlotPreferencesUnlessTheGlobalOnesAreBusy)
{
    KyGameUserProfile stored;
    stored.SetUserLabel("Stored");
    storage.m_files["vykb_save/user1.dat"] = SavedProfile(stored);
    ASSERT_TRUE(manager.RequestLoadProfile(0));
    manager.Update(0.016f);
    storage.Serve();
    manager.Update(0.016f);
    // State 4: the profile is parsed and in place, but the listeners are not told until the slot
    // preferences have been dealt with.
    EXPECT_EQ(manager.GetProfileState(0), 4);
    EXPECT_EQ(received, 0);
    EXPECT_STREQ(seats.m_profiles[0]->GetUserLabel(), "Stored");
    EXPECT_STREQ(seats.m_profiles[0]->GetValidatedUserLabel(), "Stored");
    manager.Update(0.016f);
    EXPECT_EQ(storage.m_log.back(), "load vykb_save/preferences1.xml");
    storage.Serve();
    manager.Update(0.016f);
    EXPECT_EQ(manager.GetProfileState(0), 0);
    EXPECT_EQ(received, 1);

    // The global preferences in flight: the slot preferences cannot load.
    const uint64_t id = seats.m_platformUsers[0].GetSteamId();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(manager.RequestLoadProfile(0));
    ASSERT_TRUE(manager.RequestLoadGlobalUserPreferences(id));
    EXPECT_FALSE(manager.RequestLoadGlobalUserPreferences(id));
    // The first Update hands over the profile load and the second the global preferences, so both
    // are in flight when storage is served.
    manager.Update(0.016f);
    manager.Update(0.016f);
    EXPECT_EQ(storage.m_log.back(), "load vykb_save/vykb_gup.xml");
    storage.Serve();
    // This Update takes the profile's completion while that of the global preferences is still
    // waiting. The slot preferences are skipped, so the load goes straight to state 0 with status
    // -5 instead of stopping in state 4.
    manager.Update(0.016f);
    EXPECT_EQ(manager.GetProfileState(0), 0);
    EXPECT_EQ(manager.GetSaveStatus(0), -5);
    EXPECT_TRUE(manager.IsBusy());
    manager.Update(0.016f);
    EXPECT_FALSE(manager.IsBusy());
    EXPECT_NE(preferences.GetUserPreferences(id), nullptr);
}

TEST_F(ProfileManagerTestFixture, ASecondSaveWaitsForTheFirstAndAFinishedSaveCopiesItsTimes)
{
    LoadSlot0();
    KyGameUserProfile& live = *seats.m_profiles[0];
    live.SetUserLabel("Saver");
    // Cleared so that the check at the end shows the save filling in a creation time.
    live.SetCreationTime(0);
    ASSERT_TRUE(manager.RequestSaveProfile(0, true));
    EXPECT_EQ(manager.GetProfileState(0), 2);
    // Refused while the write thread has the first save, and again below while that save waits in
    // storage.
    EXPECT_FALSE(manager.RequestSaveProfile(0, true));
    ASSERT_EQ(UpdateUntilStorageWork(), 1u);
    EXPECT_EQ(storage.m_log.back(), "save vykb_save/user1.dat");
    // The live profile moves on while its copy is being stored.
    live.SetSaveTime(5);
    live.SetTotalPlayTime(999999);
    EXPECT_FALSE(manager.RequestSaveProfile(0, true));
    // The finished save writes the stored copy's times over the live ones, so the 5 and 999999 set
    // in the meantime do not survive.
    storage.Serve();
    manager.Update(0.016f);
    EXPECT_EQ(manager.GetProfileState(0), 0);
    EXPECT_EQ(manager.GetSaveStatus(0), 0);
    KyGameUserProfile written;
    const std::string& text = storage.m_files["vykb_save/user1.dat"];
    uint32_t result[2] = {};
    // The length includes the terminating zero that c_str() guarantees, hence the + 1.
    ASSERT_TRUE(KyGameUserProfile::LoadFromBuffer(text.c_str(), int32_t(text.size() + 1), &written, result));
    EXPECT_STREQ(written.GetUserLabel(), "Saver");
    EXPECT_EQ(live.GetSaveTime(), written.GetSaveTime());
    EXPECT_NE(live.GetCreationTime(), 0);
    EXPECT_EQ(live.GetCreationTime(), written.GetCreationTime());
    EXPECT_EQ(live.GetTotalPlayTime(), written.GetTotalPlayTime());
    EXPECT_TRUE(manager.RequestSaveProfile(0, true));
}

TEST_F(ProfileManagerTestFixture, AFailedStorageSaveIsReported)
{
    LoadSlot0();
    ASSERT_TRUE(manager.RequestSaveProfile(0, true));
    ASSERT_EQ(UpdateUntilStorageWork(), 1u);
    // Forced after the operation is queued, so the write thread's part has already gone through
    // and the failure belongs to the storage step alone.
    storage.m_forcedStatus["vykb_save/user1.dat"] = kStorageStatusFailed;
    storage.Serve();
    manager.Update(0.016f);
    // The profile returns to state 0 and stays usable; the failure shows in status -3 and in the
    // missing file.
    EXPECT_EQ(manager.GetProfileState(0), 0);
    EXPECT_EQ(manager.GetSaveStatus(0), -3);
    EXPECT_EQ(storage.m_files.count("vykb_save/user1.dat"), 0u);
}

// The last save requested before the game ends reaches storage: shutdown
// hands the queued requests over as well as the completions.
TEST_F(ProfileManagerTestFixture, ShutdownFinishesAQueuedSave)
{
    LoadSlot0();
    seats.m_profiles[0]->SetUserLabel("Last");
    // The test makes no Serve call after this point, so storage has to answer by itself while the
    // manager finishes.
    storage.m_serveOnUpdate = true;
    manager.EnableFinishAtShutdown();
    ASSERT_TRUE(manager.RequestSaveProfile(0, true));
    // No Update has run since the request, so this one call has to take the save through the write
    // thread, storage and completion.
    manager.FinishPendingOperations();
    ASSERT_EQ(storage.m_files.count("vykb_save/user1.dat"), 1u);
    EXPECT_NE(storage.m_files["vykb_save/user1.dat"].find("<userlabel>Last</userlabel>"), std::string::npos);
    EXPECT_EQ(manager.GetProfileState(0), 0);
    EXPECT_EQ(manager.GetSaveStatus(0), 0);
}
