/*
 * Drives the loading of preferences and profiles for joining users against a fake storage that
 * logs requests and answers when served. A request made through KyGameJoinProfiles goes to the
 * profile manager, whose updates alternate with the storage's answers until the result comes back
 * by callback or as a status. The tests cover missing, broken and refused reads, a requester that
 * goes away, and a user who has no profile object yet.
 */
#include "game/profile/KyGameJoinProfiles.h"

#include <gtest/gtest.h>

#include "game/profile/KyGameUserProfileManager.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"

namespace
{
// What a slot-preferences read reported. calls tells a read that never answered from one that
// answered with a failure, since both leave found false.
struct JoinProfilesSlotRead
{
    int32_t calls = 0;
    bool found = false;
    int32_t error = 0;
    int32_t detail = 0;
};

// context must point to a JoinProfilesSlotRead that outlives the read. The second flag is not
// recorded.
void JoinProfilesRecordSlotRead(void* context, bool found, bool, int32_t error, int32_t detail)
{
    auto* read = static_cast<JoinProfilesSlotRead*>(context);
    ++read->calls;
    read->found = found;
    read->error = error;
    read->detail = detail;
}

struct JoinProfilesFixture : public testing::Test
{
    // Members are built in the order of their declaration, so seats, storage and preferences must
    // stay above manager, and manager above profiles, because each is handed the addresses of
    // earlier ones.
    JoinProfilesFixture() : manager(&seats.m_users, &preferences, &storage), profiles(&manager, &seats.m_users) {}

    void Run(int32_t updates = 4)
    {
        // An update comes before each serving, so a request issued in one round can be answered in
        // it and its result picked up in the next.
        for (int32_t i = 0; i < updates; ++i)
        {
            manager.Update(0.016f);
            storage.Serve();
        }
    }

    KyProfileTestOnline online;
    KyProfileTestUsers seats{2};
    KyProfileFakeStorage storage;
    KyGamePreferencesManager preferences;
    KyGameUserProfileManager manager;
    KyGameJoinProfiles profiles;
};
}  // namespace

TEST_F(JoinProfilesFixture, ASaveSlotsPreferencesAreReadForAJoiningUser)
{
    // Slots count from zero and file names from one: slot 2 is read from preferences3.xml.
    storage.m_files["vykb_save/preferences3.xml"] = "<?xml version=\"1.0\"?><preferences/>";
    JoinProfilesSlotRead present;
    ASSERT_TRUE(profiles.RequestLoadSaveSlotPreferences(0, 2, &JoinProfilesRecordSlotRead, &present));
    // Slot 3 is asked for while user 0's read of slot 2 is still waiting, so the refusal is about
    // the user, not the slot.
    EXPECT_FALSE(profiles.RequestLoadSaveSlotPreferences(0, 3, &JoinProfilesRecordSlotRead, &present))
        << "one read per user at a time";
    Run();
    EXPECT_EQ(storage.m_log.back(), "load vykb_save/preferences3.xml");
    EXPECT_EQ(present.calls, 1);
    EXPECT_TRUE(present.found);
    EXPECT_EQ(present.error, 0);

    JoinProfilesSlotRead missing;
    // A missing file does not refuse the request. The read is accepted, and the callback comes
    // once, with found false and an error set.
    ASSERT_TRUE(profiles.RequestLoadSaveSlotPreferences(0, 5, &JoinProfilesRecordSlotRead, &missing));
    Run();
    EXPECT_EQ(missing.calls, 1);
    EXPECT_FALSE(missing.found);
    EXPECT_NE(missing.error, 0);

    storage.m_files["vykb_save/preferences2.xml"] = "<not closed";
    JoinProfilesSlotRead broken;
    ASSERT_TRUE(profiles.RequestLoadSaveSlotPreferences(1, 1, &JoinProfilesRecordSlotRead, &broken));
    Run();
    EXPECT_FALSE(broken.found);
    // The file was there but could not be parsed, and the detail value reports it. To the
    // requester it counts as not found.
    EXPECT_EQ(broken.detail, 1);

    JoinProfilesSlotRead refused;
    // Slot 8 and user 4 are turned down at once. No read is waiting by now, so these refusals come
    // from the numbers themselves.
    EXPECT_FALSE(profiles.RequestLoadSaveSlotPreferences(0, 8, &JoinProfilesRecordSlotRead, &refused));
    EXPECT_FALSE(profiles.RequestLoadSaveSlotPreferences(4, 0, &JoinProfilesRecordSlotRead, &refused));
}

TEST_F(JoinProfilesFixture, AReadWhoseRequesterWentCallsNobody)
{
    JoinProfilesSlotRead read;
    {
        // The requester is destroyed with its read still waiting. The manager finishes the read
        // during Run(), but must not call back for an object that has gone.
        KyGameJoinProfiles going(&manager, &seats.m_users);
        ASSERT_TRUE(going.RequestLoadSaveSlotPreferences(0, 0, &JoinProfilesRecordSlotRead, &read));
    }
    Run();
    EXPECT_EQ(read.calls, 0);
    ASSERT_TRUE(profiles.RequestLoadSaveSlotPreferences(0, 0, &JoinProfilesRecordSlotRead, &read))
        << "the finished read frees the user's entry";
}

TEST_F(JoinProfilesFixture, TheJoinedSlotIsTheFileTheManagerLoads)
{
    // An invalid profile leaves user 1 without a slot, so the name is empty, while user 0's valid
    // profile plays slot 0, "user1.dat".
    seats.m_profiles[1]->SetValid(false);
    EXPECT_STREQ(profiles.GetUserProfileFileName(1), "") << "no slot before the join gives one";
    EXPECT_STREQ(profiles.GetUserProfileFileName(0), "user1.dat") << "a loaded profile plays its slot";
    profiles.SetUserFileNames(1, KyGameUserProfileManager::GetProfileFileName(6).CStr(),
                              KyGameUserProfileManager::GetSaveSlotPreferencesFileName(6).CStr());
    EXPECT_STREQ(profiles.GetUserProfileFileName(1), "user7.dat");
    // The manager works the slot out from the name just given: "user7.dat" is slot 6.
    EXPECT_EQ(manager.GetLocalUserSaveSlot(1), 6);

    storage.m_forcedStatus["vykb_save/user7.dat"] = kStorageStatusFailed;
    ASSERT_TRUE(profiles.RequestLoadProfile(1));
    // A lone update starts the load, and the storage has not served it yet, so the status reads 1,
    // still loading.
    manager.Update(0.016f);
    EXPECT_EQ(profiles.GetLoadStatus(1), 1);
    Run(2);
    EXPECT_EQ(storage.m_log.front(), "load vykb_save/user7.dat");
    // Unreadable: the joined player goes on with a new profile, told so.
    EXPECT_EQ(profiles.GetLoadStatus(1), 0);
    // The load has ended, but the damage report stays until ClearLoadError() takes it away.
    EXPECT_EQ(profiles.GetSaveStatus(1), KyGameUserProfileManager::kSaveStatusProfileDamaged);
    profiles.ClearLoadError(1);
    EXPECT_EQ(profiles.GetSaveStatus(1), 0);

    profiles.ClearUserProfile(1);
    EXPECT_STREQ(profiles.GetUserProfileFileName(1), "");
}

// A joining user holds no profile object yet: the game gives it one before
// the load, which fills that object.
TEST_F(JoinProfilesFixture, AJoiningUserWithoutAProfileGetsOneBeforeItsLoad)
{
    KyGameUser* user = seats.User(1);
    ASSERT_NE(user, nullptr);
    // Only the user's link is cut; seats still holds the profile object, which the assigner below
    // gives back.
    user->m_profile = nullptr;
    struct Given
    {
        KyGameUserProfile* profile;
        int calls = 0;
    } given{seats.m_profiles[1]};
    // The assigner is a lambda without captures, so its state travels through the context pointer.
    seats.m_users.SetProfileAssigner(
        [](void* context, KyGameUserBase* to, int32_t) {
            auto* state = static_cast<Given*>(context);
            ++state->calls;
            to->m_profile = state->profile;
        },
        &given);
    profiles.SetUserFileNames(1, KyGameUserProfileManager::GetProfileFileName(2).CStr(),
                              KyGameUserProfileManager::GetSaveSlotPreferencesFileName(2).CStr());
    EXPECT_TRUE(profiles.RequestLoadProfile(1));
    // Called within the request itself, before any update, so the profile is in place when the
    // load begins.
    EXPECT_EQ(given.calls, 1);
    EXPECT_EQ(user->m_profile, seats.m_profiles[1]);
    Run(2);
    EXPECT_EQ(storage.m_log.front(), "load vykb_save/user3.dat");
    // A user who holds one keeps it.
    EXPECT_TRUE(profiles.RequestLoadProfile(0));
    EXPECT_EQ(given.calls, 1);
    // given is a local, while seats lives on in the fixture, so the assigner must be removed
    // before given goes out of scope.
    seats.m_users.SetProfileAssigner(nullptr, nullptr);
}
