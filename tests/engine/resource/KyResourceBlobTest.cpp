#include "engine/resource/KyResourceBlob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/resource/KyBlobReader.h"
#include "engine/resource/PlatformFileUtils.h"
#include "engine/resource/PlatformResourceFile.h"
#include "engine/resource/KyResourceTestSupport.h"

namespace
{
TEST(KyResourceBlobTest, LoadsWholeFileAndRangesWithOptionalTerminator)
{
    KyTempFolder folder;
    const std::string path = folder.Write("ten.bin", "0123456789");

    KyResourceBlob blob;
    ASSERT_TRUE(blob.LoadBlob(path.c_str(), true));
    ASSERT_EQ(blob.GetSize(), 11u);
    EXPECT_EQ(std::memcmp(blob.GetData(), "0123456789", 10), 0);
    EXPECT_EQ(blob.GetData()[10], 0);

    ASSERT_TRUE(blob.LoadBlob(path.c_str(), 3, 4, false));
    ASSERT_EQ(blob.GetSize(), 4u);
    EXPECT_EQ(std::memcmp(blob.GetData(), "3456", 4), 0);

    // A range that ends exactly at the end of the file is whole.
    ASSERT_TRUE(blob.LoadBlob(path.c_str(), 6, 4, true));
    EXPECT_STREQ(reinterpret_cast<const char*>(blob.GetData()), "6789");
}

TEST(KyResourceBlobTest, FailuresLogAndLeaveTheBlobEmpty)
{
    KyTempFolder folder;
    const std::string ten = folder.Write("ten.bin", "0123456789");
    const std::string empty = folder.Write("empty.bin", "");
    const std::string missing = folder.Path("missing.bin");

    struct Case
    {
        const char* label;
        std::string path;
        bool whole;
        uint32_t offset;
        uint32_t size;
        std::string message;
    };
    const Case kCases[] = {
        {"empty file, whole", empty, true, 0, 0, "File <" + empty + "> 0 bytes"},
        {"empty file, range", empty, false, 0, 0, "File <" + empty + "> 0 bytes"},
        {"missing file", missing, true, 0, 0, "File <" + missing + "> 0 bytes"},
        {"missing file, range", missing, false, 0, 4, "File <" + missing + "> not found"},
        {"range past the end", ten, false, 8, 4, "Unexpected buffer size"},
        {"offset past the end", ten, false, 100, 1, "Unexpected buffer size"},
        {"terminator would overflow the size", ten, false, 0, UINT32_MAX, "Failed to alloc read buffer"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.label);
        KyResourceLogCapture log;
        KyResourceBlob blob;
        ASSERT_TRUE(blob.LoadBlob(ten.c_str(), false));
        const bool loaded = c.whole ? blob.LoadBlob(c.path.c_str(), true)
                                    : blob.LoadBlob(c.path.c_str(), c.offset, c.size, true);
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(blob.IsEmpty());
        EXPECT_EQ(blob.GetSize(), 0u);
        EXPECT_TRUE(log.Has(kLogError, c.message)) << c.message;
    }
}

// A loose file loaded with the size it had when it was found, after it
// changed or did not: the load always gives the file as it is now.
TEST(KyResourceBlobTest, AFileLoadedWithItsFoundSizeIsReadAsItIsNow)
{
    struct Case
    {
        const char* label;
        const char* now;     // the file's bytes at the load; null: a folder in its place
        bool loads;
        std::string message;  // logged when the load fails
    };
    const Case kCases[] = {
        {"unchanged", "0123456789", true, ""},
        {"grown", "0123456789abcd", true, ""},
        {"shrunk", "0123", true, ""},
        {"emptied", "", false, "0 bytes"},
        {"a folder in its place", nullptr, false, "0 bytes"},
    };
    for (const bool text : {true, false})
    {
        for (const Case& c : kCases)
        {
            SCOPED_TRACE(std::string(c.label) + (text ? ", text" : ", binary"));
            KyTempFolder folder;
            const std::string path = folder.Path("file.bin");
            if (c.now != nullptr)
                folder.Write("file.bin", c.now);
            else
                std::filesystem::create_directories(path);
            KyResourceLogCapture log;
            KyResourceBlob blob;
            ASSERT_TRUE(blob.LoadBlob(folder.Write("old.bin", "x").c_str(), false));
            EXPECT_EQ(blob.LoadBlob(path.c_str(), text, 10), c.loads);
            if (!c.loads)
            {
                EXPECT_TRUE(blob.IsEmpty());
                EXPECT_TRUE(log.Has(kLogError, "File <" + path + "> " + c.message));
                continue;
            }
            const size_t length = std::strlen(c.now);
            ASSERT_EQ(blob.GetSize(), length + (text ? 1u : 0u));
            EXPECT_EQ(std::memcmp(blob.GetData(), c.now, length), 0);
            if (text)
            {
                EXPECT_EQ(blob.GetData()[length], 0);
            }
        }
    }
    // A file that is gone fails as without the size.
    KyTempFolder folder;
    KyResourceLogCapture log;
    KyResourceBlob blob;
    EXPECT_FALSE(blob.LoadBlob(folder.Path("gone.bin").c_str(), true, 10));
    EXPECT_TRUE(log.Has(kLogError, "File <" + folder.Path("gone.bin") + "> 0 bytes"));
}

TEST(KyResourceBlobTest, TakesAndHandsBackBuffers)
{
    KyResourceBlob blob;
    uint8_t* buffer = new uint8_t[3]{1, 2, 3};
    blob.TakeBuffer(buffer, 3);
    EXPECT_EQ(blob.GetData(), buffer);
    EXPECT_EQ(blob.GetSize(), 3u);
    uint8_t* back = blob.ReleaseBuffer();
    EXPECT_EQ(back, buffer);
    EXPECT_TRUE(blob.IsEmpty());
    delete[] back;
}

TEST(KyResourceBlobTest, BackslashPathsReachTheDisk)
{
    KyTempFolder folder;
    folder.Write("sub/file.txt", "abc");
    std::string windowsPath = folder.Path("sub\\file.txt");
    KyResourceBlob blob;
    ASSERT_TRUE(blob.LoadBlob(windowsPath.c_str(), false));
    EXPECT_EQ(blob.GetSize(), 3u);
    EXPECT_EQ(PlatformFileUtils::GetFileSize(windowsPath.c_str()), 3u);
}

TEST(KyBlobReaderTest, ReadsWithinBoundsOnly)
{
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    KyBlobReader reader(bytes, sizeof(bytes));
    uint8_t out[8] = {};

    EXPECT_EQ(reader.Read(out, 4), 4u);
    EXPECT_EQ(reader.GetPosition(), 4u);
    EXPECT_EQ(out[3], 4);

    // More than remains: nothing copied, position unchanged.
    std::memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(reader.Read(out, 3), 0u);
    EXPECT_EQ(reader.GetPosition(), 4u);
    EXPECT_EQ(out[0], 0xEE);

    // A count that would wrap the position is refused too.
    EXPECT_EQ(reader.Read(out, UINT32_MAX), 0u);
    EXPECT_EQ(reader.GetPosition(), 4u);

    // Exactly what remains succeeds.
    EXPECT_EQ(reader.Read(out, 2), 2u);
    EXPECT_EQ(out[1], 6);
    EXPECT_EQ(reader.GetRemaining(), 0u);
    EXPECT_EQ(reader.Read(out, 1), 0u);
}

TEST(PlatformResourceFileTest, ReportsMisuse)
{
    KyTempFolder folder;
    const std::string path = folder.Write("f.bin", "xyz");
    KyResourceLogCapture log;
    PlatformResourceFile file;
    char buffer[4];

    EXPECT_EQ(file.Read(buffer, 1), 0u);
    EXPECT_TRUE(log.Has(kLogError, "file not open"));
    EXPECT_FALSE(file.Open(""));
    EXPECT_TRUE(log.Has(kLogError, "invalid filename"));
    EXPECT_FALSE(file.Open(folder.Path().c_str()));  // a folder is not a file
    EXPECT_TRUE(log.Has(kLogError, "failed to open '" + folder.Path() + "'"));

    ASSERT_TRUE(file.Open(path.c_str()));
    EXPECT_EQ(file.Read(nullptr, 1), 0u);
    EXPECT_TRUE(log.Has(kLogError, "invalid parameters"));
    file.Seek(1);
    file.Seek(1);  // relative to the current position
    EXPECT_EQ(file.Read(buffer, 4), 1u);
    EXPECT_EQ(buffer[0], 'z');
}

// A path opened under a folder held open: the part after the folder's name is
// opened from the folder, so the file is found there even after the folder
// was renamed; otherwise the whole path is opened.
TEST(PlatformResourceFileTest, OpensUnderAFolderHeldOpenOrByTheWholePath)
{
    KyTempFolder data;
    KyTempFolder other;
    const std::string file = data.Write("sub/a.txt", "under");
    const std::string otherFile = other.Write("b.txt", "whole");
    PlatformResourceFile folder;
    ASSERT_TRUE(folder.Open(data.Path().c_str(), true, false));
    const PlatformResourceFile closed;
    const uint32_t folderBytes = uint32_t(data.Path().size());

    // A folder held open that the path does not lie under: the part after
    // folderBytes is not there, the whole path is.
    const std::string otherPath = other.Path() + "b.txt";
    std::string backslashed = data.Path() + "sub\\a.txt";
    const struct
    {
        const char* label;
        const PlatformResourceFile* folder;
        std::string path;
        uint32_t folderBytes;
        const char* bytes;  // null: nothing opens
    } kCases[] = {
        {"under the folder", &folder, file, folderBytes, "under"},
        {"backslashes after the folder", &folder, backslashed, folderBytes, "under"},
        {"no folder", nullptr, file, folderBytes, "under"},
        {"folder not open", &closed, file, folderBytes, "under"},
        {"no folder bytes", &folder, file, 0, "under"},
        {"not under the folder", &folder, otherPath, uint32_t(other.Path().size()), "whole"},
        {"missing", &folder, data.Path() + "sub/none.txt", folderBytes, nullptr},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.label);
        PlatformResourceFile opened;
        ASSERT_TRUE(opened.Open(otherFile.c_str()));  // a file held before is let go
        char buffer[8] = {};
        if (c.bytes == nullptr)
        {
            EXPECT_FALSE(opened.OpenUnder(c.folder, c.path.c_str(), c.folderBytes));
            EXPECT_FALSE(opened.IsOpen());
            continue;
        }
        ASSERT_TRUE(opened.OpenUnder(c.folder, c.path.c_str(), c.folderBytes));
        EXPECT_EQ(opened.ReadOnceAt(0, buffer, sizeof(buffer)), std::strlen(c.bytes));
        EXPECT_STREQ(buffer, c.bytes);
    }

    // Renamed after it was opened: found through the folder only.
    const std::string moved = other.Path("moved");
    ASSERT_EQ(std::rename(data.Path().c_str(), moved.c_str()), 0);
    PlatformResourceFile opened;
    EXPECT_FALSE(opened.Open(file.c_str(), false, false));
    EXPECT_TRUE(opened.OpenUnder(&folder, file.c_str(), folderBytes));
    EXPECT_TRUE(opened.OpenUnder(&folder, backslashed.c_str(), folderBytes));
    EXPECT_FALSE(opened.OpenUnder(nullptr, file.c_str(), folderBytes));
    ASSERT_EQ(std::rename(moved.c_str(), data.Path().c_str()), 0);
}

// Reads at an offset leave the read position alone; a read past the end gives
// what there is.
TEST(PlatformResourceFileTest, ReadsAtOffsetsWithoutMovingThePosition)
{
    KyTempFolder folder;
    const std::string path = folder.Write("f.bin", "0123456789");
    PlatformResourceFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    EXPECT_EQ(file.GetSize(), 10u);
    char buffer[8] = {};
    const struct
    {
        uint64_t offset;
        uint32_t count;
        uint32_t read;
        const char* bytes;
    } kCases[] = {{0, 3, 3, "012"}, {7, 3, 3, "789"}, {8, 5, 2, "89"}, {10, 1, 0, ""}, {1000, 4, 0, ""}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.offset);
        ASSERT_EQ(file.ReadAt(c.offset, buffer, c.count), c.read);
        EXPECT_EQ(std::string(buffer, c.read), c.bytes);
    }
    file.Seek(4);
    ASSERT_EQ(file.ReadAt(1, buffer, 2), 2u);
    ASSERT_EQ(file.Read(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "456");

    // The blob's reads from an open file fail as its reads by path do.
    KyResourceLogCapture log;
    KyResourceBlob blob;
    ASSERT_TRUE(blob.LoadBlob(file, path.c_str(), 6, 4, true));
    EXPECT_STREQ(reinterpret_cast<const char*>(blob.GetData()), "6789");
    EXPECT_FALSE(blob.LoadBlob(file, path.c_str(), 8, 4, false));
    EXPECT_TRUE(blob.IsEmpty());
    EXPECT_TRUE(log.Has(kLogError, "Unexpected buffer size"));
    EXPECT_FALSE(blob.LoadBlob(file, path.c_str(), 0, 0, false));
    EXPECT_TRUE(log.Has(kLogError, "File <" + path + "> 0 bytes"));
    file.Close();
    EXPECT_EQ(file.ReadAt(0, buffer, 1), 0u);
    EXPECT_TRUE(log.Has(kLogError, "file not open"));
    EXPECT_FALSE(blob.LoadBlob(file, path.c_str(), 0, 1, false));
    EXPECT_TRUE(log.Has(kLogError, "File <" + path + "> not found"));
}

// The size is the open file's, and goes with it; a path too long for the
// system fails to open like a missing file.
TEST(PlatformResourceFileTest, TheSizeIsTheOpenFilesOwn)
{
    KyTempFolder folder;
    const std::string ten = folder.Write("ten.bin", "0123456789");
    const std::string three = folder.Write("sub/three.bin", "abc");
    PlatformResourceFile file;
    EXPECT_EQ(file.GetSize(), 0u);
    ASSERT_TRUE(file.Open(ten.c_str()));
    EXPECT_EQ(file.GetSize(), 10u);
    ASSERT_TRUE(file.Open(folder.Path("sub\\three.bin").c_str()));
    EXPECT_EQ(file.GetSize(), 3u);
    file.Close();
    EXPECT_EQ(file.GetSize(), 0u);
    ASSERT_TRUE(file.Open(ten.c_str()));
    EXPECT_FALSE(file.Open(folder.Path().c_str()));
    EXPECT_EQ(file.GetSize(), 0u);

    KyResourceLogCapture log;
    const std::string tooLong = folder.Path() + "/" + std::string(5000, 'x');
    EXPECT_FALSE(file.Open(tooLong.c_str()));
    EXPECT_TRUE(log.Has(kLogError, "failed to open '" + tooLong + "'"));
    EXPECT_EQ(file.GetSize(), 0u);
}

TEST(PlatformFileUtilsTest, ConvertsPathsIntoACallersBuffer)
{
    const struct
    {
        const char* path;
        size_t capacity;
        bool fits;
        const char* expected;
    } kCases[] = {
        {"a\\b\\c.xml", 16, true, "a/b/c.xml"},
        {"a\\b\\c.xml", 10, true, "a/b/c.xml"},  // exactly the path and its terminator
        {"a\\b\\c.xml", 9, false, nullptr},
        {"/already/unix", 20, true, "/already/unix"},
        {"", 1, true, ""},
        {"x", 0, false, nullptr},
        {nullptr, 4, true, ""},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
        SCOPED_TRACE(c.capacity);
        char out[32];
        std::memset(out, '#', sizeof(out));
        ASSERT_EQ(PlatformFileUtils::ToFileSystemPath(c.path, out, c.capacity), c.fits);
        if (c.fits)
        {
            EXPECT_STREQ(out, c.expected);
        }
        // Nothing is written past the capacity.
        EXPECT_EQ(out[c.capacity], '#');
    }
}

struct Walk
{
    std::vector<std::string> paths;
    static void Add(void* object, const char* path) { static_cast<Walk*>(object)->paths.emplace_back(path); }
};

TEST(PlatformFileUtilsTest, WalksNestedFoldersInNameOrder)
{
    KyTempFolder folder;
    folder.Write("b.txt", "1");
    folder.Write("A.pak", "1");
    folder.Write("sub/deeper/c.xml", "1");
    folder.Write("sub/inner.pak", "1");
    folder.Write("dir.pak/inside.pak", "1");

    Walk all;
    PlatformFileUtils::ForEachFile(folder.Path().c_str(), "*", &all, &Walk::Add);
    const std::vector<std::string> expectedAll = {
        folder.Path("A.pak"), folder.Path("b.txt"), folder.Path("dir.pak/inside.pak"),
        folder.Path("sub/deeper/c.xml"), folder.Path("sub/inner.pak"),
    };
    EXPECT_EQ(all.paths, expectedAll);

    // The pattern also filters folders: only top-level packages, and those in
    // folders whose own names match.
    Walk paks;
    std::string noSlash = folder.Path();
    noSlash.pop_back();
    PlatformFileUtils::ForEachFile(noSlash.c_str(), "*.PAK", &paks, &Walk::Add);
    const std::vector<std::string> expectedPaks = {folder.Path("A.pak"), folder.Path("dir.pak/inside.pak")};
    EXPECT_EQ(paks.paths, expectedPaks);

    Walk none;
    PlatformFileUtils::ForEachFile(folder.Path("absent").c_str(), "*", &none, &Walk::Add);
    EXPECT_TRUE(none.paths.empty());
}

TEST(PlatformFileUtilsTest, DoesNotFollowLinksToFolders)
{
    KyTempFolder folder;
    folder.Write("sub/file.txt", "1");
    std::filesystem::create_directory_symlink(folder.Path("sub"), folder.Path("sub/loop"));
    Walk all;
    PlatformFileUtils::ForEachFile(folder.Path().c_str(), "*", &all, &Walk::Add);
    EXPECT_EQ(all.paths, std::vector<std::string>{folder.Path("sub/file.txt")});
}

TEST(PlatformFileUtilsTest, MatchesWindowsWildcards)
{
    const struct
    {
        const char* name;
        const char* pattern;
        bool match;
    } kCases[] = {
        {"a.pak", "*.pak", true},     {"A.PAK", "*.pak", true},   {"a.pak.bak", "*.pak", false},
        {"x.pak.pak", "*.pak", true}, {".pak", "*.pak", true},    {"pak", "*.pak", false},
        {"abc", "a?c", true},         {"ac", "a?c", false},       {"anything", "*", true},
        {"", "*", true},              {"a.b.c", "*.*.c", true},   {"abc", "abc*", true},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(PlatformFileUtils::MatchesPattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}
}  // namespace
