#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/game/profile/KyProfileManagerTestSupport.h"

namespace
{
struct SlotsTestCalls
{
    int32_t infoCalls = 0;
    bool infoPresent = false;
    KyGameUserProfileInfo info;
    int32_t error = -9;
    int32_t doneCalls = 0;
    bool done = false;

    static void OnInfo(void* self, const KyGameUserProfileInfo* info, int32_t error, int32_t)
    {
        SlotsTestCalls& calls = *static_cast<SlotsTestCalls*>(self);
        ++calls.infoCalls;
        calls.infoPresent = info != nullptr;
        if (info != nullptr)
            calls.info = *info;
        calls.error = error;
    }
    static void OnDone(void* self, bool done)
    {
        SlotsTestCalls& calls = *static_cast<SlotsTestCalls*>(self);
        ++calls.doneCalls;
        calls.done = done;
    }
    KyGameUserProfileManager::tLoadInfoCallback Info() { return {this, &SlotsTestCalls::OnInfo}; }
    KyGameUserProfileManager::tDoneCallback Done() { return {this, &SlotsTestCalls::OnDone}; }
};

struct ProfileSlotsTestFixture : public testing::Test
{
    ProfileSlotsTestFixture() : manager(&seats.m_users, &preferences, &storage)
    {
        KyGameUserProfile stored;
        stored.m_uuid.Create();
        stored.SetUserLabel("Slot three");
        KyInventoryItem palette;
        palette.InitGun(KyInventoryItem::kPalette, "teal");
        palette.SetUniqueId(int32_t(stored.GetInventory().NextItemId()));
        stored.GetInventory().AddPalette(palette);
        stored.GetEquippedItems().SetPaletteId(palette.GetUniqueId());
        KyStringFixed<0> text;
        KyGameUserProfile::SaveToString(text, &stored, 0, 0);
        storage.m_files["vykb_save/user3.dat"] = text.CStr();
        storage.m_files["vykb_save/preferences3.xml"] = "<preferences/>";
    }

    // Updates and serves storage until the write thread and the storage
    // have nothing left for the manager (bounded). A quiet spell alone can end
    // early on a loaded machine while the write thread is still busy, so a
    // test that waits for a callback names it as the condition too.
    void Settle() { SettleUntil([] { return true; }); }

    template <typename Done>
    void SettleUntil(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int32_t quiet = 0;
        while ((quiet < 20 || !done()) && std::chrono::steady_clock::now() < deadline)
        {
            manager.Update(0.016f);
            quiet = storage.Serve() == 0 ? quiet + 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    KyProfileTestOnline online;
    KyProfileTestUsers seats{1};
    KyProfileFakeStorage storage;
    KyGamePreferencesManager preferences;
    KyGameUserProfileManager manager;
    SlotsTestCalls calls;
};
}  // namespace

TEST_F(ProfileSlotsTestFixture, ASecondSummaryComesFromTheCache)
{
    ASSERT_TRUE(manager.RequestLoadProfileInfoBySlot(2, 0, calls.Info()));
    EXPECT_FALSE(manager.RequestLoadProfileInfoBySlot(2, 0, calls.Info()));
    SettleUntil([this] { return calls.infoCalls >= 1; });
    ASSERT_EQ(calls.infoCalls, 1);
    ASSERT_TRUE(calls.infoPresent);
    EXPECT_FALSE(calls.info.empty);
    EXPECT_STREQ(calls.info.label.CStr(), "Slot three");
    EXPECT_STREQ(calls.info.equippedPalette.CStr(), "teal");
    const size_t operations = storage.m_log.size();
    EXPECT_EQ(operations, 2u);  // the profile, then its preferences

    ASSERT_TRUE(manager.RequestLoadProfileInfoBySlot(2, 0, calls.Info()));
    manager.Update(0.016f);
    EXPECT_EQ(calls.infoCalls, 2);
    EXPECT_STREQ(calls.info.label.CStr(), "Slot three");
    EXPECT_EQ(storage.m_log.size(), operations);

    // A slot without a file gives an empty summary, not cached.
    ASSERT_TRUE(manager.RequestLoadProfileInfoBySlot(5, 0, calls.Info()));
    SettleUntil([this] { return calls.infoCalls >= 3; });
    EXPECT_EQ(calls.infoCalls, 3);
    EXPECT_TRUE(calls.infoPresent && calls.info.empty);
    KyGameUserProfileInfo cached;
    EXPECT_FALSE(manager.GetCachedProfileInfo(manager.GetOnlineIdOfUser(0), 5, cached));
}

TEST_F(ProfileSlotsTestFixture, NegativeAndLargeSlotsAreRefusedOrNotCached)
{
    EXPECT_FALSE(manager.RequestLoadProfileInfoBySlot(-1, 0, calls.Info()));
    EXPECT_FALSE(manager.RequestDeleteProfileBySlot(-1, 0, calls.Done()));
    EXPECT_FALSE(manager.RequestSaveEditableProfileInfo(-1, 0, "x", calls.Done()));
    KyGameUserProfileInfo info;
    info.empty = false;
    manager.SetCachedProfileInfo(7, 8, info);
    EXPECT_FALSE(manager.GetCachedProfileInfo(7, 8, info));
    manager.SetCachedProfileInfo(7, 7, info);
    EXPECT_TRUE(manager.GetCachedProfileInfo(7, 7, info));
}

TEST_F(ProfileSlotsTestFixture, ADeleteDropsTheCachedSummaryOnlyWhenTheFileWent)
{
    const uint64_t id = manager.GetOnlineIdOfUser(0);
    KyGameUserProfileInfo info;
    info.empty = false;
    manager.SetCachedProfileInfo(id, 2, info);
    storage.m_forcedStatus["vykb_save/user3.dat"] = kStorageStatusFailed;
    ASSERT_TRUE(manager.RequestDeleteProfileBySlot(2, 0, calls.Done()));
    SettleUntil([this] { return calls.doneCalls >= 1; });
    EXPECT_EQ(calls.doneCalls, 1);
    EXPECT_TRUE(calls.done);  // the preferences went
    EXPECT_TRUE(manager.GetCachedProfileInfo(id, 2, info));
    EXPECT_EQ(storage.m_files.count("vykb_save/user3.dat"), 1u);

    ASSERT_TRUE(manager.RequestDeleteProfileBySlot(2, 0, calls.Done()));
    SettleUntil([this] { return calls.doneCalls >= 2; });
    EXPECT_EQ(calls.doneCalls, 2);
    EXPECT_FALSE(calls.done);  // the preferences were already gone
    EXPECT_FALSE(manager.GetCachedProfileInfo(id, 2, info));
    EXPECT_EQ(storage.m_files.count("vykb_save/user3.dat"), 0u);
}

TEST_F(ProfileSlotsTestFixture, ALabelWriteReportsTheStorageResultAndUpdatesTheCache)
{
    ASSERT_TRUE(manager.RequestLoadProfileInfoBySlot(2, 0, calls.Info()));
    Settle();
    // A failed storage save is reported as not done.
    ASSERT_TRUE(manager.RequestSaveEditableProfileInfo(2, 0, "Renamed", calls.Done()));
    manager.Update(0.016f);
    ASSERT_EQ(storage.Serve(), 1);  // the slot's profile is read
    storage.m_forcedStatus["vykb_save/user3.dat"] = kStorageStatusFailed;
    SettleUntil([this] { return calls.doneCalls >= 1; });
    ASSERT_EQ(calls.doneCalls, 1);
    EXPECT_FALSE(calls.done);
    EXPECT_EQ(manager.GetSaveStatus(0), -3);
    EXPECT_EQ(manager.GetProfileState(0), -1);  // the state before the request

    ASSERT_TRUE(manager.RequestSaveEditableProfileInfo(2, 0, "Renamed", calls.Done()));
    SettleUntil([this] { return calls.doneCalls >= 2; });
    ASSERT_EQ(calls.doneCalls, 2);
    EXPECT_TRUE(calls.done);
    EXPECT_EQ(manager.GetSaveStatus(0), 0);
    EXPECT_NE(storage.m_files["vykb_save/user3.dat"].find("<userlabel>Renamed</userlabel>"), std::string::npos);
    KyGameUserProfileInfo cached;
    ASSERT_TRUE(manager.GetCachedProfileInfo(manager.GetOnlineIdOfUser(0), 2, cached));
    EXPECT_STREQ(cached.label.CStr(), "Renamed");
}

// A label write whose slot profile arrives while a profile save holds the
// pending text leaves that save alone.
TEST_F(ProfileSlotsTestFixture, ALabelWriteNeverTakesTheTextOfASaveInFlight)
{
    ASSERT_TRUE(manager.RequestLoadProfile(0));
    Settle();
    ASSERT_EQ(manager.GetProfileState(0), 0);
    seats.m_profiles[0]->SetUserLabel("Mine");
    ASSERT_TRUE(manager.RequestSaveProfile(0, true));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (storage.m_queue.empty() && std::chrono::steady_clock::now() < deadline)
        manager.Update(0.016f);
    ASSERT_EQ(storage.m_queue.size(), 1u);  // the profile's save, not yet served
    ASSERT_TRUE(manager.RequestSaveEditableProfileInfo(2, 0, "Other", calls.Done()));
    manager.Update(0.016f);
    ASSERT_EQ(storage.m_queue.size(), 2u);
    storage.ServeAt(1);  // the slot's profile arrives first
    manager.Update(0.016f);
    EXPECT_EQ(calls.doneCalls, 1);
    EXPECT_FALSE(calls.done);
    storage.Serve();
    manager.Update(0.016f);
    EXPECT_EQ(manager.GetSaveStatus(0), 0);
    EXPECT_NE(storage.m_files["vykb_save/user1.dat"].find("<userlabel>Mine</userlabel>"), std::string::npos);
    EXPECT_EQ(storage.m_files["vykb_save/user3.dat"].find("Other"), std::string::npos);
}

TEST_F(ProfileSlotsTestFixture, RememberedPalettesStopAt33Records)
{
    std::vector<KyUuid> ids(34);
    for (size_t i = 0; i < ids.size(); ++i)
    {
        ids[i].Create();
        manager.RememberUserPalettes(ids[i], {KyStringFixed<64>("shared"), KyStringFixed<64>(("p" + std::to_string(i)).c_str())},
                                     i == 0 ? "" : "shared");
    }
    EXPECT_EQ(manager.GetRememberedPaletteRecordCount(), 33);
    manager.RememberUserPalettes(ids[0], {KyStringFixed<64>("Shared")}, "Shared");
    std::vector<KyStringFixed<64>> names;
    manager.GetRememberedPaletteNames(names);
    ASSERT_EQ(names.size(), 34u);  // "Shared", "shared" once, p1..p32
    EXPECT_STREQ(names[0].CStr(), "Shared");
    EXPECT_STREQ(names[1].CStr(), "shared");
    manager.GetRememberedEquippedPaletteNames(names);
    EXPECT_EQ(names.size(), 33u);
    manager.ForgetUserPalettes(ids[5]);
    EXPECT_EQ(manager.GetRememberedPaletteRecordCount(), 32);
    manager.RememberUserPalettes(KyUuid(), {KyStringFixed<64>("x")}, "x");
    EXPECT_EQ(manager.GetRememberedPaletteRecordCount(), 32);
}

// A request whose user left before it was handled is answered with a failure
// and frees its entry, so that the menu can ask again.
TEST_F(ProfileSlotsTestFixture, AnEntryWhoseUserLeftIsFreedWithAFailure)
{
    ASSERT_TRUE(manager.RequestLoadProfileInfoBySlot(2, 0, calls.Info()));
    ASSERT_TRUE(manager.RequestDeleteProfileBySlot(2, 0, calls.Done()));
    seats.User(0)->SetOnHold(true);
    SettleUntil([this] { return calls.infoCalls >= 1; });
    EXPECT_EQ(calls.infoCalls, 1);
    EXPECT_FALSE(calls.infoPresent);
    EXPECT_EQ(calls.error, 4);
    EXPECT_EQ(calls.doneCalls, 1);
    EXPECT_FALSE(calls.done);
    EXPECT_TRUE(storage.m_log.empty());
    seats.User(0)->SetOnHold(false);
    EXPECT_TRUE(manager.RequestLoadProfileInfoBySlot(2, 0, calls.Info()));
    EXPECT_TRUE(manager.RequestDeleteProfileBySlot(2, 0, calls.Done()));
}

// A requester that goes (a save-slot list destroyed while its reads are
// queued) is called back no more: a queued read, one answered from the cache
// and one of another requester, which still hears its answer.
TEST_F(ProfileSlotsTestFixture, ARequesterThatGoesHearsNoMoreOfItsQueuedReads)
{
    // Slot 3's summary in the cache, for the cached case below.
    ASSERT_TRUE(manager.RequestLoadProfileInfoBySlot(3, 0, calls.Info()));
    SettleUntil([this] { return calls.infoCalls >= 1; });
    ASSERT_EQ(calls.infoCalls, 1);

    SlotsTestCalls gone;
    ASSERT_TRUE(manager.RequestLoadProfileInfoBySlot(3, 0, gone.Info()));  // completes through the queue
    manager.DropSlotCallbacks(&gone);
    Settle();
    EXPECT_EQ(gone.infoCalls, 0) << "the cached answer";

    ASSERT_TRUE(manager.RequestLoadProfileInfoBySlot(2, 0, gone.Info()));
    manager.DropSlotCallbacks(&gone);
    manager.DropSlotCallbacks(nullptr);
    Settle();
    EXPECT_EQ(gone.infoCalls, 0) << "the queued read";
    ASSERT_TRUE(manager.RequestLoadProfileInfoBySlot(3, 0, calls.Info())) << "the read went on and freed its entry";
    SettleUntil([this] { return calls.infoCalls >= 2; });
    EXPECT_EQ(calls.infoCalls, 2) << "another requester's answer still comes";
}
