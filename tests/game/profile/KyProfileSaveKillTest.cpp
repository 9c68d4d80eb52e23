// A program killed while it saves a profile loses at most the save it was
// writing: a child process saves one slot over and over through the profile
// manager and the real storage manager and is killed (SIGKILL) at a random
// moment; the slot then loads the last save the child saw complete or the one
// it was writing, never a mixture, and the next save removes any temporary
// file the killed save left.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "engine/resource/storage/KyStorageFileUtils.h"
#include "engine/resource/storage/PlatformStorageManager.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"

namespace fs = std::filesystem;

namespace
{
// Updates the manager until done; false after a generous time.
bool SaveKillUpdateUntil(KyGameUserProfileManager& manager, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline)
    {
        manager.Update(0.016f);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

bool SaveKillIdle(KyGameUserProfileManager& manager, PlatformStorageManager& storage)
{
    const int32_t state = manager.GetProfileState(0);
    return (state == 0 || state == -1) && !manager.IsBusy() && storage.GetState() == 0;
}

// The child: loads slot 0, then saves it with currency 1, 2, 3, ... after the
// loaded value, writing each value to the pipe once its save has completed.
[[noreturn]] void SaveKillChild(const std::string& folder, int pipeOut)
{
    int32_t code = 1;
    {
        KyProfileTestUsers seats;
        KyGamePreferencesManager preferences;
        PlatformStorageManager storage(folder.c_str(), nullptr);
        KyGameUserProfileManager manager(&seats.m_users, &preferences, &storage);
        if (manager.RequestLoadProfile(0) && SaveKillUpdateUntil(manager, [&] { return SaveKillIdle(manager, storage); }) &&
            manager.GetProfileState(0) == 0)
        {
            uint32_t value = uint32_t(seats.m_profiles[0]->m_currency);
            for (;;)
            {
                ++value;
                seats.m_profiles[0]->m_currency = value;
                if (!manager.RequestSaveProfile(0, true) ||
                    !SaveKillUpdateUntil(manager, [&] { return SaveKillIdle(manager, storage); }) ||
                    manager.GetSaveStatus(0) != 0)
                    break;
                if (write(pipeOut, &value, sizeof(value)) != sizeof(value))
                    break;
            }
        }
    }
    _exit(code);
}

class ProfileSaveKillTest : public testing::Test
{
protected:
    ProfileSaveKillTest()
    {
        m_folder = fs::path(testing::TempDir()) / ("ky_profile_kill_" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    ~ProfileSaveKillTest() override { fs::remove_all(m_folder); }

    std::vector<std::string> TempFiles() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_folder / "vykb_save", error))
            if (KyStorageFileUtils::IsTempFile(entry.path().c_str()))
                names.push_back(entry.path().filename().string());
        return names;
    }

    KyProfileTestOnline m_online;
    fs::path m_folder;
};
}  // namespace

TEST_F(ProfileSaveKillTest, AKilledSaveLeavesTheLastOrTheNewProfileAndItsTemporaryFileGoes)
{
    std::mt19937 random(20261216u);
    for (int32_t round = 0; round < 10; ++round)
    {
        SCOPED_TRACE(round);
        int pipes[2];
        ASSERT_EQ(pipe(pipes), 0);
        // Nothing of this process runs threads at the fork: the child makes its own.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            close(pipes[0]);
            SaveKillChild(m_folder.string(), pipes[1]);
        }
        close(pipes[1]);
        // A few completed saves, then the kill at a random moment of the next ones.
        const int32_t waitFor = 1 + int32_t(random() % 4);
        uint32_t last = 0;
        int32_t seen = 0;
        while (seen < waitFor && read(pipes[0], &last, sizeof(last)) == sizeof(last))
            ++seen;
        ASSERT_EQ(seen, waitFor) << "the child stopped saving";
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Saves the child finished before it died.
        uint32_t value = 0;
        while (read(pipes[0], &value, sizeof(value)) == sizeof(value))
            last = value;
        close(pipes[0]);

        // A temporary file of an unfinished save, as a kill may leave one.
        std::ofstream(m_folder / "vykb_save" / (std::string(KyStorageFileUtils::kTempPrefix) + "left")) << "half";

        KyProfileTestUsers seats;
        KyGamePreferencesManager preferences;
        PlatformStorageManager storage(m_folder.c_str(), nullptr);
        KyGameUserProfileManager manager(&seats.m_users, &preferences, &storage);
        ASSERT_TRUE(manager.RequestLoadProfile(0));
        ASSERT_TRUE(SaveKillUpdateUntil(manager, [&] { return SaveKillIdle(manager, storage); }));
        ASSERT_EQ(manager.GetProfileState(0), 0);
        ASSERT_EQ(manager.GetSaveStatus(0), 0) << "the file parsed";
        const uint64_t loaded = seats.m_profiles[0]->m_currency;
        EXPECT_TRUE(loaded == last || loaded == last + 1) << "loaded " << loaded << ", last completed " << last;
        ASSERT_FALSE(TempFiles().empty());
        ASSERT_TRUE(manager.RequestSaveProfile(0, true));
        ASSERT_TRUE(SaveKillUpdateUntil(manager, [&] { return SaveKillIdle(manager, storage); }));
        EXPECT_EQ(manager.GetSaveStatus(0), 0);
        EXPECT_TRUE(TempFiles().empty()) << TempFiles().front();
    }
}
