/*
 * These tests pin how a path is split into folder and file and how nested folders are created from
 * a path with mixed separators. The splitting tests work on strings alone. The folder tests touch
 * the real file system, each below its own temporary root that is removed before and after the
 * test.
 */
#include "engine/core/KyFileUtils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

// The cut falls after the last slash, backslash or colon, and that separator stays with the
// folder: "C:file.txt" gives "C:" and "file.txt".
TEST(KyFileUtilsTest, SplitPathCases)
{
    const struct
    {
        const char* path;
        const char* folder;
        const char* file;
    } kCases[] = {
        {"saves/slot0/profile.sav", "saves/slot0/", "profile.sav"},
        {"D:\\data\\saves\\slot.sav", "D:\\data\\saves\\", "slot.sav"},
        {"a\\b/c.txt", "a\\b/", "c.txt"},
        {"/abs/file", "/abs/", "file"},
        {"file.txt", "", "file.txt"},
        {"C:file.txt", "C:", "file.txt"},
        {"folder/", "folder/", ""},
        {"", "", ""},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.path);
        // The buffers start with old content, so an empty part passes only if an empty string is
        // actually written.
        char folder[64] = "stale";
        char file[64] = "stale";
        EXPECT_TRUE(KyFileUtils::SplitPath(c.path, folder, sizeof(folder), file, sizeof(file)));
        EXPECT_STREQ(folder, c.folder);
        EXPECT_STREQ(file, c.file);
    }
}

TEST(KyFileUtilsTest, SplitPathCutsToBuffers)
{
    // Five bytes hold four characters and the terminator, so "abcdef/" is cut to "abcd", and four
    // bytes cut "ghijkl" to "ghi". Cutting still counts as success, so the return value does not
    // tell a caller that something was lost.
    char folder[5];
    char file[4];
    EXPECT_TRUE(KyFileUtils::SplitPath("abcdef/ghijkl", folder, sizeof(folder), file, sizeof(file)));
    EXPECT_STREQ(folder, "abcd");
    EXPECT_STREQ(file, "ghi");
    // A part without a buffer is skipped.
    EXPECT_TRUE(KyFileUtils::SplitPath("abc/def", nullptr, 0, file, sizeof(file)));
    EXPECT_STREQ(file, "def");
}

// Gives each test an empty folder of its own. Process id and test name are part of the folder
// name, so test processes running at the same time do not collide.
class KyFileUtilsDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = fs::temp_directory_path() /
                 ("kyfileutils-" + std::to_string(getpid()) + "-" + info->name());
        // Clears what an aborted run with the same process id may have left behind, since such
        // leftovers would falsify the checks for absent folders.
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path m_root;
};

TEST_F(KyFileUtilsDirTest, CreatesNestedFoldersWithEitherSeparator)
{
    // Mixes both separators on purpose. If a backslash were taken as part of a name, the nested
    // folders checked below would not exist.
    const std::string path = m_root.string() + "\\data/saves\\slot";
    EXPECT_TRUE(KyFileUtils::CreateDirectories(path.c_str()));
    EXPECT_TRUE(fs::is_directory(m_root / "data"));
    EXPECT_TRUE(fs::is_directory(m_root / "data" / "saves"));
    EXPECT_TRUE(fs::is_directory(m_root / "data" / "saves" / "slot"));
    // Existing folders are fine, and a trailing separator too.
    EXPECT_TRUE(KyFileUtils::CreateDirectories((path + "/").c_str()));
}

TEST_F(KyFileUtilsDirTest, DriveSegmentIsSkipped)
{
    // "D:" is a drive on the original platform: never created as a folder of its
    // own. Here, run under the test folder, it is simply not made, so the folder
    // below it cannot be created either.
    const std::string path = m_root.string() + "/D:/data";
    EXPECT_FALSE(KyFileUtils::CreateDirectories(path.c_str()));
    EXPECT_FALSE(fs::exists(m_root / "D:"));
}

TEST_F(KyFileUtilsDirTest, OneCharacterSegmentIsNotCreatedAtItsSeparator)
{
    // "x" is skipped when its separator is reached, so its parent is missing when "yy" is to be
    // made and the call fails.
    EXPECT_FALSE(KyFileUtils::CreateDirectories((m_root.string() + "/x/yy").c_str()));
    EXPECT_FALSE(fs::exists(m_root / "x"));
    // As the last segment it is created by the final step.
    EXPECT_TRUE(KyFileUtils::CreateDirectories((m_root.string() + "/yy/x").c_str()));
    EXPECT_TRUE(fs::is_directory(m_root / "yy" / "x"));
}

TEST_F(KyFileUtilsDirTest, FileInTheWayFails)
{
    // The temporary stream closes at the end of this statement, so the file exists on disk before
    // the calls below. It blocks a folder beneath it as well as one of the same name.
    std::ofstream(m_root / "blocker") << "x";
    EXPECT_FALSE(KyFileUtils::CreateDirectories((m_root.string() + "/blocker/below").c_str()));
    EXPECT_FALSE(KyFileUtils::CreateDirectories((m_root.string() + "/blocker").c_str()));
}

TEST_F(KyFileUtilsDirTest, EmptyAndOverlongPaths)
{
    // With an empty or null path there is nothing to create, which counts as success.
    EXPECT_TRUE(KyFileUtils::CreateDirectories(""));
    EXPECT_TRUE(KyFileUtils::CreateDirectories(nullptr));
    const std::string overlong = m_root.string() + "/" + std::string(5000, 'a');
    EXPECT_FALSE(KyFileUtils::CreateDirectories(overlong.c_str()));
}
}
