// Profile files that cannot be used, read and written through the real
// storage manager: a file that is read but does not parse, or does not
// verify, is copied whole to "user<n>.dat.damaged" before its slot is saved
// again with the new profile played in its place, and the other local slot
// loads untouched.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "engine/resource/storage/KyStorageEncrypt.h"
#include "engine/resource/storage/PlatformStorageManager.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"

namespace fs = std::filesystem;

namespace
{
std::string DamagedTestRead(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void DamagedTestWrite(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The container the storage layer writes for this machine's player.
std::string DamagedTestSeal(const std::string& text)
{
    KyStorageEncryptInput input;
    input.m_data = reinterpret_cast<const uint8_t*>(text.data());
    input.m_size = int32_t(text.size());
    KyStorageEncryptOutput output;
    EXPECT_TRUE(KyStorageEncrypt::Encrypt(PlatformOnline::GetLocalUserId(), &input, &output));
    std::string sealed(reinterpret_cast<const char*>(output.m_data), size_t(output.m_size));
    KyStorageEncrypt::FreeOutput(&output);
    return sealed;
}

std::string DamagedTestProfileText(uint64_t currency, const char* label)
{
    KyGameUserProfile profile;
    profile.SetValid(true);
    profile.m_currency = currency;
    profile.SetUserLabel(label);
    KyStringFixed<0> text;
    EXPECT_TRUE(KyGameUserProfile::SaveToString(text, &profile, 0, 0));
    return text.CStr();
}

void DamagedTestCount(void* counter, KyGameUser*) { ++*static_cast<int32_t*>(counter); }

std::string DamagedTestLines(const KyProfileTestLog& log)
{
    std::string out;
    for (const KyProfileTestLog::Line& line : log.lines)
        out += line.text + "\n";
    return out;
}

class ProfileDamagedFileTest : public testing::Test
{
protected:
    ProfileDamagedFileTest()
    {
        m_folder = fs::path(testing::TempDir()) / ("ky_profile_damaged_" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_storage = std::make_unique<PlatformStorageManager>(m_folder.c_str(), nullptr);
        m_manager = std::make_unique<KyGameUserProfileManager>(&m_seats.m_users, &m_preferences, m_storage.get());
        m_seats.m_users.GetProfileReceivedListeners().Add(&DamagedTestCount, &m_received);
    }
    ~ProfileDamagedFileTest() override
    {
        m_seats.m_users.GetProfileReceivedListeners().Remove(&DamagedTestCount, &m_received);
        m_manager.reset();
        m_storage.reset();
        fs::remove_all(m_folder);
    }

    fs::path File(const char* name) const { return m_folder / "vykb_save" / name; }

    // Updates the manager (the storage thread serves on its own) until the
    // condition holds; false after a generous time.
    bool UpdateUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline)
        {
            m_manager->Update(0.016f);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    bool Settled(int32_t slot) const
    {
        const int32_t state = m_manager->GetProfileState(slot);
        return (state == 0 || state == -1) && !m_manager->IsBusy() && m_storage->GetState() == 0;
    }

    KyProfileTestOnline m_online;
    KyProfileTestUsers m_seats{2};
    KyGamePreferencesManager m_preferences;
    fs::path m_folder;
    std::unique_ptr<PlatformStorageManager> m_storage;
    std::unique_ptr<KyGameUserProfileManager> m_manager;
    int32_t m_received = 0;
    KyProfileTestLog m_log;
};
}  // namespace

TEST_F(ProfileDamagedFileTest, AnUnusableFileIsNeverLostAndTheOtherSlotLoads)
{
    const std::string good = DamagedTestSeal(DamagedTestProfileText(777, "first"));
    std::string flipped = good;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x10);
    std::string deep;
    for (int32_t i = 0; i < 100000; ++i)
        deep += "<a>";
    for (int32_t i = 0; i < 100000; ++i)
        deep += "</a>";
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* fault;  // what the log says of the file
    };
    const Case cases[] = {
        {"enciphered text that is not XML", DamagedTestSeal("this is not a profile at all"), "failed to load"},
        {"nested 100,000 levels deep", DamagedTestSeal(deep), "failed to load"},
        {"no user element", DamagedTestSeal("<?xml version=\"1.0\"?><profile version=\"3\"/>"), "failed to load"},
        {"a flipped byte", flipped, "could not be read"},
        {"cut short", good.substr(0, good.size() - 20), "could not be read"},
    };
    const std::string other = DamagedTestSeal(DamagedTestProfileText(4321, "second"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_folder / "vykb_save");
        DamagedTestWrite(File("user1.dat"), c.bytes);
        DamagedTestWrite(File("user2.dat"), other);
        m_received = 0;
        m_log.lines.clear();
        m_manager->ResetProfileState(0);
        m_manager->ResetProfileState(1);

        ASSERT_TRUE(m_manager->RequestLoadProfile(0));
        ASSERT_TRUE(m_manager->RequestLoadProfile(1));
        ASSERT_TRUE(UpdateUntil([&] { return m_manager->GetProfileState(0) != 1 && Settled(1); }));
        // The status is read before anything clears it.
        EXPECT_EQ(m_manager->GetSaveStatus(0), KyGameUserProfileManager::kSaveStatusProfileDamaged);
        EXPECT_TRUE(KyGameUserProfileManager::IsSaveStatusError(m_manager->GetSaveStatus(0)));
        EXPECT_EQ(m_manager->GetProfileState(0), 0);
        ASSERT_TRUE(UpdateUntil([&] { return Settled(0); }));

        // The other local slot loads with all its values.
        EXPECT_EQ(m_manager->GetSaveStatus(1), 0);
        EXPECT_EQ(m_seats.m_profiles[1]->m_currency, 4321u);
        EXPECT_STREQ(m_seats.m_profiles[1]->GetUserLabel(), "second");

        // A later save request: the unusable file is kept whole first, then
        // the new profile is saved in its slot.
        EXPECT_NE(DamagedTestLines(m_log).find(std::string("Profile user1.dat ") + c.fault +
                                               " - kept as user1.dat.damaged; game user 0 starts a new profile"),
                  std::string::npos)
            << DamagedTestLines(m_log);
        EXPECT_EQ(m_received, 2) << "the new profile is there to play";
        EXPECT_EQ(m_seats.m_profiles[0]->m_currency, 0u);
        m_seats.m_profiles[0]->m_currency = 55;
        ASSERT_TRUE(m_manager->RequestSaveProfile(0, true));
        ASSERT_TRUE(UpdateUntil([&] { return Settled(0); }));
        EXPECT_EQ(m_manager->GetSaveStatus(0), 0);
        EXPECT_TRUE(DamagedTestRead(File("user1.dat.damaged")) == c.bytes) << "copied whole";
        EXPECT_TRUE(DamagedTestRead(File("user1.dat")) != c.bytes) << "the new profile is saved";
        EXPECT_TRUE(DamagedTestRead(File("user2.dat")) == other);
    }
}

// A copy left by an earlier damaged file is replaced by the next one; the
// slot is saved only once the new copy is on storage.
TEST_F(ProfileDamagedFileTest, AnEarlierCopyIsReplacedAndTheSaveWaitsForTheCopy)
{
    DamagedTestWrite(File("user1.dat.damaged"), "an older copy");
    const std::string broken = DamagedTestSeal("<user");
    DamagedTestWrite(File("user1.dat"), broken);
    ASSERT_TRUE(m_manager->RequestLoadProfile(0));
    ASSERT_TRUE(UpdateUntil([&] { return m_manager->GetProfileState(0) == 0; }));
    // The copy is still on its way: the manager is busy and refuses the save.
    EXPECT_TRUE(m_manager->IsBusy());
    EXPECT_TRUE(m_manager->IsSaveSlotWriteBlocked(0));
    EXPECT_FALSE(m_manager->RequestSaveProfile(0, true));
    ASSERT_TRUE(UpdateUntil([&] { return Settled(0); }));
    EXPECT_TRUE(DamagedTestRead(File("user1.dat.damaged")) == broken);
    EXPECT_TRUE(DamagedTestRead(File("user1.dat")) == broken);
    ASSERT_TRUE(m_manager->RequestSaveProfile(0, true));
    ASSERT_TRUE(UpdateUntil([&] { return Settled(0); }));
    EXPECT_TRUE(DamagedTestRead(File("user1.dat")) != broken);
    EXPECT_TRUE(DamagedTestRead(File("user1.dat.damaged")) == broken);
}

// A file that parses still loads with status 0 and one profile-received
// event; a missing file still gives a new profile with status 0; neither
// makes a copy.
TEST_F(ProfileDamagedFileTest, ParsedAndMissingFilesMakeNoCopy)
{
    DamagedTestWrite(File("user1.dat"), DamagedTestSeal(DamagedTestProfileText(321, "mine")));
    ASSERT_TRUE(m_manager->RequestLoadProfile(0));
    ASSERT_TRUE(m_manager->RequestLoadProfile(1));
    ASSERT_TRUE(UpdateUntil([&] { return Settled(0) && Settled(1) && m_manager->GetProfileState(1) == 0; }));
    EXPECT_EQ(m_manager->GetSaveStatus(0), 0);
    EXPECT_EQ(m_manager->GetSaveStatus(1), 0);
    EXPECT_EQ(m_seats.m_profiles[0]->m_currency, 321u);
    EXPECT_EQ(m_received, 2);
    EXPECT_FALSE(fs::exists(File("user1.dat.damaged")));
    EXPECT_FALSE(fs::exists(File("user2.dat.damaged")));
}
