/*
 * Checks the resource manager by writing real files and packages into temporary folders, scanning
 * them and comparing what loads by name hash, byte for byte, along with the log lines. Most tests
 * share a fixture that owns one folder and one manager. They write files first, then scan, then
 * load, because a file becomes loadable through a scan or through registration as an override
 * package. Scans add to what the manager already holds, so tests that need a fresh start clear it
 * or build a manager of their own. The damage tests take a well-formed package, change one field
 * or byte in a copy and expect either a refusal at the scan or a failure at the load.
 */
#include "engine/resource/KyResourceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "engine/resource/KyByteBuffer.h"
#include "engine/resource/KyPakFormat.h"
#include "engine/resource/KyResourceBlob.h"
#include "engine/resource/KyResourceTestSupport.h"
#include "tools/KyPakWriter.h"

namespace
{
KyHash NameHash(const char* name) { return KyResourceManager::CalculateResourceNameHash(name); }

// Takes the length from the blob and not from a terminating zero, so zero bytes inside the data
// are kept. A blob loaded as text would carry its added zero along as one extra character.
std::string Text(const KyResourceBlob& blob)
{
    return std::string(reinterpret_cast<const char*>(blob.GetData()), blob.GetSize());
}

// A failed build is recorded with EXPECT and the bytes are still returned: gtest's fatal ASSERT
// macros can be used only in functions that return void.
std::vector<uint8_t> Build(const KyPakWriter& writer)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.Build(bytes));
    return bytes;
}

// gtest builds a new fixture object for each TEST_F, so no test sees files or registrations left
// by another.
class KyResourceManagerTest : public ::testing::Test
{
protected:
    // Scans the data folder the way the engine does: root equal to the folder.
    void Scan() { m_manager.ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0); }

    // The resource as text, or "<missing>" when it does not load.
    std::string Load(const char* name)
    {
        // The blob is local to each call, so no earlier content can pass for a successful load,
        // and the threaded test can call this from several threads without sharing a blob.
        KyResourceBlob blob;
        if (!m_manager.LoadResourceAsBinary(NameHash(name), blob))
            return "<missing>";
        return Text(blob);
    }

    // Declared before the manager and therefore destroyed after it: the manager and whatever it
    // holds open go first, then the folder.
    KyTempFolder m_data;
    KyResourceManager m_manager;
};

TEST_F(KyResourceManagerTest, NamesDifferingInCaseOrSlashKindAreOneResource)
{
    EXPECT_EQ(NameHash("Design/Global/Settings.XML"), NameHash("design\\global\\settings.xml"));
    // Hashing the literal directly shows the standard form of a name: lower case with backslashes.
    // A hash made without CalculateResourceNameHash matches only when its text is already in that
    // form.
    EXPECT_EQ(NameHash("design/global/settings.xml"), KyHash("design\\global\\settings.xml"));
    EXPECT_EQ(KyResourceManager::CalculateResourceNameHash("design\\global", "settings", "xml"),
              NameHash("design/global/settings.xml"));
    // The extension replaces the file name's own, not a dot in a folder name.
    EXPECT_EQ(KyResourceManager::CalculateResourceNameHash("anim.v2", "hero.old", "vxa"), NameHash("anim.v2/hero.vxa"));
    // A null folder is allowed and the name may carry folders itself. The only dot in "a.b/c" lies
    // before the last slash, so nothing is replaced and ".xml" is appended, giving "a.b/c.xml".
    EXPECT_EQ(KyResourceManager::CalculateResourceNameHash(nullptr, "a.b/c", "xml"), NameHash("a.b/c.xml"));
    // With a null extension the name is used as it stands and no dot is added.
    EXPECT_EQ(KyResourceManager::CalculateResourceNameHash(nullptr, "loc/en", nullptr), NameHash("loc\\en"));

    // The file keeps its mixed-case name on disk while both lookups spell it differently. On a
    // case-sensitive file system the load therefore has to open the path as it was found, not the
    // standardised name.
    m_data.Write("Design/Global/Settings.XML", "<settings/>");
    Scan();
    EXPECT_EQ(Load("design\\global\\settings.xml"), "<settings/>");
    EXPECT_EQ(Load("DESIGN/GLOBAL/SETTINGS.xml"), "<settings/>");
}

TEST_F(KyResourceManagerTest, InvalidNamesGiveTheInvalidHash)
{
    KyResourceLogCapture log;
    // 255 characters pass and 256 fail, so the 256 quoted in the log message is itself not an
    // allowed length.
    const std::string longest(255, 'a');
    const std::string tooLong(256, 'a');
    EXPECT_TRUE(NameHash(longest.c_str()).IsValid());
    EXPECT_FALSE(NameHash(tooLong.c_str()).IsValid());
    EXPECT_TRUE(log.Has(kLogError, "Name too long (max is 256)"));
    EXPECT_TRUE(log.Has(kLogError, "Failed to standardize name " + tooLong));

    EXPECT_FALSE(NameHash(nullptr).IsValid());
    EXPECT_TRUE(log.Has(kLogError, "Invalid resource name"));
    // Folder and extension may be null, but the file name may not.
    EXPECT_FALSE(KyResourceManager::CalculateResourceNameHash("folder", nullptr, "xml").IsValid());
    EXPECT_TRUE(log.Has(kLogError, "Invalid filename"));
    // Joined with its folder the name reaches the limit.
    EXPECT_FALSE(KyResourceManager::CalculateResourceNameHash("ab", std::string(250, 'c').c_str(), "xml").IsValid());

    // A loose file whose relative name is too long is skipped with its own message.
    const std::string longName = "dir/" + std::string(248, 'n') + ".txt";
    // The relative name has 4 + 248 + 4 = 256 characters, one more than allowed. The last part
    // alone has 252, which stays within the 255-byte limit that common Linux file systems put on a
    // single name, so the file can be created.
    m_data.Write(longName, "x");
    m_data.Write("ok.txt", "fine");
    Scan();
    EXPECT_TRUE(log.Has(kLogError, "Failed to standardize resource name " + longName));
    // One name that cannot be standardised costs only that file; the scan carries on and registers
    // ok.txt.
    EXPECT_EQ(m_manager.GetResourceCount(), 1u);
    EXPECT_EQ(Load("ok.txt"), "fine");
}

TEST_F(KyResourceManagerTest, ScanRegistersLooseFilesAndPackagesAndReportsIt)
{
    KyResourceLogCapture log;
    m_data.Write("a.txt", "A");
    m_data.Write("sub/b.txt", "BB");
    KyPakWriter writer;
    writer.AddText("packed/c.txt", "CCC");
    writer.AddText("packed/d.txt", "DDDD", KyPakWriter::kCompress);
    writer.WriteFile(m_data.Path("content.pak").c_str());
    // A package in a sub-folder is neither a package nor a loose file.
    writer.WriteFile(m_data.Path("sub/nested.pak").c_str());

    Scan();
    // Two loose files and two package entries make 4. The package files themselves are not
    // counted.
    EXPECT_EQ(m_manager.GetResourceCount(), 4u);
    EXPECT_TRUE(log.Has(kLogStatus, "Scanning for resource files..."));
    // The text checked stops at "in ", so whatever follows it may differ from run to run.
    EXPECT_EQ(log.Count("Found 4 resources under " + m_data.Path() + " in "), 1);
    EXPECT_FALSE(m_manager.ResourceExists(NameHash("sub/nested.pak")));
    EXPECT_FALSE(m_manager.ResourceExists(NameHash("content.pak")));

    EXPECT_EQ(Load("a.txt"), "A");
    EXPECT_EQ(Load("sub\\b.txt"), "BB");
    EXPECT_EQ(Load("packed/c.txt"), "CCC");
    EXPECT_EQ(Load("packed/d.txt"), "DDDD");
    EXPECT_EQ(Load("packed/e.txt"), "<missing>");

    KyResourceEntry entry;
    ASSERT_TRUE(m_manager.GetResourceEntry(NameHash("sub/b.txt"), entry));
    // A loose file's entry holds its relative name with backslashes, while a package entry below
    // keeps the slashes it was stored with. Code that compares m_name must not expect one kind of
    // separator; the hash is what identifies a resource.
    EXPECT_STREQ(entry.m_name.CStr(), "sub\\b.txt");
    ASSERT_TRUE(m_manager.GetResourceEntry(NameHash("packed/d.txt"), entry));
    EXPECT_STREQ(entry.m_name.CStr(), "packed/d.txt");
    EXPECT_TRUE(entry.m_compressed);

    // A second scan adds only what is new; the count reports the gain.
    m_manager.ClearResources();
    EXPECT_EQ(m_manager.GetResourceCount(), 0u);
    EXPECT_EQ(Load("a.txt"), "<missing>");
    // After the clear everything counts as new, so the rescan brings back all 4.
    Scan();
    EXPECT_EQ(m_manager.GetResourceCount(), 4u);
}

TEST_F(KyResourceManagerTest, RootIsStrippedAndSlashKindIgnored)
{
    KyResourceLogCapture log;
    m_data.Write("design/x.xml", "X");
    std::string windowsRoot = m_data.Path();
    // The scanned folder and the root to strip are both given with backslashes, although the files
    // on disk are found under forward slashes. Stripping must treat the two as equal, or
    // "design/x.xml" would be registered under no usable name.
    for (char& c : windowsRoot)
        c = c == '/' ? '\\' : c;
    windowsRoot.pop_back();  // the scan adds the separator
    m_manager.ScanForResources(windowsRoot.c_str(), windowsRoot.c_str(), 0);
    EXPECT_EQ(Load("design/x.xml"), "X");

    // A root that the files are not under registers nothing and says so.
    m_manager.ClearResources();
    // The first argument says where to look and the second what to cut off the front of each path
    // found. Here the folder exists, but its files do not begin with "elsewhere/", so they have no
    // relative name to be hashed.
    m_manager.ScanForResources(m_data.Path().c_str(), "elsewhere/", 0);
    EXPECT_EQ(m_manager.GetResourceCount(), 0u);
    EXPECT_TRUE(log.Has(kLogError, "Invalid file path found: " + m_data.Path("design/x.xml") +
                                       " is not under elsewhere/"));
}

// The descriptors the process holds open.
size_t OpenDescriptors()
{
    // The total includes the descriptor that the directory iterator itself has open while it
    // counts. It is there in each call, so compare two results and do not rely on a single one.
    // Reading /proc/self/fd ties this to Linux.
    size_t count = 0;
    for (const auto& item : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        (void)item;
        ++count;
    }
    return count;
}

// A scan holds its folder open and loose files load from there, so a load
// finds its file even after the data folder was renamed. Clearing the
// resources lets the folder go.
TEST_F(KyResourceManagerTest, LooseFilesLoadFromTheFolderTheirScanHeldOpen)
{
    m_data.Write("design/x.xml", "X");
    m_data.Write("y.txt", "Y");
    // Taken after the files are written and right before the scan, so the difference is what the
    // scan itself keeps open.
    const size_t before = OpenDescriptors();
    Scan();
    EXPECT_EQ(OpenDescriptors(), before + 1);  // one folder for the whole scan

    // The rename moves the folder without copying anything, which requires both temporary folders
    // to be on one file system.
    KyTempFolder elsewhere;
    const std::string moved = elsewhere.Path("moved");
    ASSERT_EQ(std::rename(m_data.Path().c_str(), moved.c_str()), 0);
    EXPECT_EQ(Load("design/x.xml"), "X");
    EXPECT_EQ(Load("y.txt"), "Y");
    // Put back under its old name because the scan at the end of the test looks there, as does
    // whatever uses m_data afterwards.
    ASSERT_EQ(std::rename(moved.c_str(), m_data.Path().c_str()), 0);

    // A second scan of another root: each file loads from its own folder.
    KyTempFolder second;
    second.Write("z.txt", "Z");
    m_manager.ScanForResources(second.Path().c_str(), second.Path().c_str(), 0);
    EXPECT_EQ(Load("y.txt"), "Y");
    EXPECT_EQ(Load("z.txt"), "Z");
    // One descriptor per scanned root: the first scan's folder is still held when the second is
    // added, which is why y.txt and z.txt both load.
    EXPECT_EQ(OpenDescriptors(), before + 2);

    m_manager.ClearResources();
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(Load("y.txt"), "<missing>");
    Scan();
    EXPECT_EQ(Load("y.txt"), "Y");
}

TEST_F(KyResourceManagerTest, LayeringRules)
{
    // shared.txt exists as a loose file, in the first package and later in the override, so a
    // single name shows which layer wins at each stage.
    m_data.Write("shared.txt", "loose");
    KyPakWriter first;
    first.AddText("shared.txt", "first package");
    first.AddText("dup.txt", "first entry");
    first.AddText("dup.txt", "second entry");
    first.AddText("both.txt", "first package");
    first.WriteFile(m_data.Path("a_first.pak").c_str());
    KyPakWriter second;
    second.AddText("both.txt", "second package");
    second.AddText("only2.txt", "second only");
    // The capital B matters. In plain byte order 'B' (66) sorts before 'a' (97), and both.txt
    // would then come from the second package; expecting "first package" asks for a_first.pak to
    // be listed ahead of B_second.pak regardless of case.
    second.WriteFile(m_data.Path("B_second.pak").c_str());
    Scan();

    EXPECT_EQ(Load("shared.txt"), "loose");          // loose file over package entry
    EXPECT_EQ(Load("both.txt"), "first package");    // first-listed package first
    EXPECT_EQ(Load("dup.txt"), "first entry");       // first directory entry first
    EXPECT_EQ(Load("only2.txt"), "second only");

    // Override entries beat loose files and base packages until cleared.
    KyPakWriter override;
    override.AddText("shared.txt", "override", KyPakWriter::kCompress | KyPakWriter::kEncipher);
    override.AddText("both.txt", "override both");
    override.AddText("new.txt", "override new");
    const std::vector<uint8_t> package = Build(override);
    KyTempFolder downloads;
    const std::string path = downloads.Write("override.pak", package);
    // The bytes passed in supply the directory, while the entries' data is read from the file at
    // the path. Both must hold the same package, or the offsets from one would point into the
    // other.
    ASSERT_TRUE(m_manager.AddOverridePakFile(path.c_str(), package.data(), uint32_t(package.size())));
    // Override entries are counted apart from the base resources, even where they hide a base
    // entry of the same name.
    EXPECT_EQ(m_manager.GetOverrideResourceCount(), 3u);
    EXPECT_EQ(Load("shared.txt"), "override");
    EXPECT_EQ(Load("both.txt"), "override both");
    EXPECT_EQ(Load("new.txt"), "override new");
    // A name the override does not contain falls through to the layers below it.
    EXPECT_EQ(Load("only2.txt"), "second only");

    // Clearing the override uncovers what it hid without another scan, so the base registrations
    // must stay untouched while the override is in place.
    m_manager.ClearOverridePakFiles();
    EXPECT_EQ(Load("shared.txt"), "loose");
    EXPECT_EQ(Load("both.txt"), "first package");
    EXPECT_EQ(Load("new.txt"), "<missing>");
}

// A package is opened once, when it is registered: its entries load from that
// open file even after the file was renamed or removed, while loose files are
// read from the disk at each load. A package that could not be opened when it
// was registered is opened per load.
TEST_F(KyResourceManagerTest, PackagesStayOpenFromTheirRegistration)
{
    const std::string loose = m_data.Write("loose.txt", "loose");
    KyPakWriter base;
    base.AddText("plain.txt", "plain entry");
    base.AddText("zlib.txt", "compressed entry", KyPakWriter::kCompress);
    base.AddText("cipher.txt", "enciphered entry", KyPakWriter::kEncipher);
    const std::string basePath = m_data.Path("base.pak");
    base.WriteFile(basePath.c_str());
    Scan();

    KyPakWriter override;
    override.AddText("override.txt", "override entry");
    const std::vector<uint8_t> package = Build(override);
    KyTempFolder downloads;
    const std::string overridePath = downloads.Write("override.pak", package);
    ASSERT_TRUE(m_manager.AddOverridePakFile(overridePath.c_str(), package.data(), uint32_t(package.size())));

    // On POSIX systems a file that is already open stays readable after its name is changed or
    // removed. Loads that opened the package by path at this point would fail.
    ASSERT_EQ(std::rename(basePath.c_str(), m_data.Path("moved.bin").c_str()), 0);
    ASSERT_EQ(std::remove(overridePath.c_str()), 0);
    ASSERT_EQ(std::remove(loose.c_str()), 0);
    EXPECT_EQ(Load("plain.txt"), "plain entry");
    EXPECT_EQ(Load("zlib.txt"), "compressed entry");
    EXPECT_EQ(Load("cipher.txt"), "enciphered entry");
    EXPECT_EQ(Load("override.txt"), "override entry");
    // For a loose file the scan holds the folder open, not the file, so removing it makes the load
    // fail.
    EXPECT_EQ(Load("loose.txt"), "<missing>");

    // Registered before its file exists: read from the disk when it loads.
    m_manager.ClearOverridePakFiles();
    const std::string laterPath = downloads.Path("later.pak");
    // Registration succeeds without a file because the directory comes from the bytes in memory.
    ASSERT_TRUE(m_manager.AddOverridePakFile(laterPath.c_str(), package.data(), uint32_t(package.size())));
    EXPECT_EQ(Load("override.txt"), "<missing>");
    downloads.Write("later.pak", package);
    // The failed load before this one left the entry registered, so the same hash loads as soon as
    // the file is there, with no new registration.
    EXPECT_EQ(Load("override.txt"), "override entry");
}

// Loads on several threads while the game thread replaces the override layer
// again and again: the package a load resolved stays open until it has read
// from it, so every load gets whole data from one layer or the other.
TEST_F(KyResourceManagerTest, OverrideLayerReplacedWhileLoadsRun)
{
    KyPakWriter base;
    base.AddText("shared.txt", "base text");
    base.WriteFile(m_data.Path("base.pak").c_str());
    Scan();
    KyPakWriter override;
    // Compressed here and plain in the base package, so pairing one layer's entry with the other
    // layer's file would not yield either of the two expected texts.
    override.AddText("shared.txt", "override text", KyPakWriter::kCompress);
    const std::vector<uint8_t> package = Build(override);
    KyTempFolder downloads;
    const std::string path = downloads.Write("override.pak", package);

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<int> loads{0};
    std::vector<std::thread> loaders;
    // The lambdas take the flag and the counters by reference and run until stop is set.
    for (int t = 0; t < 3; ++t)
    {
        loaders.emplace_back([&] {
            while (!stop.load())
            {
                const std::string text = Load("shared.txt");
                // A failed load counts as bad too, since "<missing>" is neither text. While the
                // override is being swapped, the base entry must remain reachable.
                if (text != "base text" && text != "override text")
                    bad.fetch_add(1);
                loads.fetch_add(1);
            }
        });
    }
    // Runs on while either condition holds: at least 3000 replacements, and as many more as it
    // takes for the loaders to finish 3000 loads. Threads that start slowly therefore still
    // overlap with replacements.
    for (int round = 0; round < 3000 || loads.load() < 3000; ++round)
    {
        ASSERT_TRUE(m_manager.AddOverridePakFile(path.c_str(), package.data(), uint32_t(package.size())));
        m_manager.ClearOverridePakFiles();
    }
    // Set before the joins, as the loaders have no other way out of their loop. The bad count is
    // read after the joins, when no load is still running.
    stop.store(true);
    for (std::thread& loader : loaders)
        loader.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST_F(KyResourceManagerTest, EveryEntryEncodingLoads)
{
    std::string big;
    for (int i = 0; i < 2000; ++i)
        big += "line " + std::to_string(i) + "\n";
    KyPakWriter writer;
    writer.AddText("plain.txt", big);
    writer.AddText("zlib.txt", big, KyPakWriter::kCompress);
    writer.AddText("cipher.txt", big, KyPakWriter::kEncipher);
    writer.AddText("both.txt", big, KyPakWriter::kCompress | KyPakWriter::kEncipher);
    // Empty content is a valid resource in each encoding: the load must succeed, and must not be
    // mistaken for a failure because there are no bytes.
    writer.AddText("empty.txt", "");
    writer.AddText("empty_zlib.txt", "", KyPakWriter::kCompress);
    writer.AddText("empty_cipher.txt", "", KyPakWriter::kEncipher);
    writer.WriteFile(m_data.Path("all.pak").c_str());
    Scan();

    for (const char* name : {"plain.txt", "zlib.txt", "cipher.txt", "both.txt"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(Load(name), big);
        KyResourceBlob text;
        ASSERT_TRUE(m_manager.LoadResourceAsText(NameHash(name), text));
        // Loading as text appends one zero byte and counts it in the size; loading as binary adds
        // nothing. Callers that need the length of the text have to subtract one.
        ASSERT_EQ(text.GetSize(), big.size() + 1);
        EXPECT_EQ(text.GetData()[big.size()], 0);
        KyByteBuffer buffer;
        ASSERT_TRUE(m_manager.LoadResourceAsBinary(NameHash(name), buffer));
        ASSERT_EQ(buffer.GetSize(), big.size());
        EXPECT_EQ(std::memcmp(buffer.GetData(), big.data(), big.size()), 0);
    }
    for (const char* name : {"empty.txt", "empty_zlib.txt", "empty_cipher.txt"})
    {
        SCOPED_TRACE(name);
        KyResourceBlob blob;
        ASSERT_TRUE(m_manager.LoadResourceAsText(NameHash(name), blob));
        // An empty text still gets its terminator, so size 1 means empty.
        ASSERT_EQ(blob.GetSize(), 1u);
        EXPECT_EQ(blob.GetData()[0], 0);
    }

    // FindResourceFile reports where the stored bytes lie.
    KyStringFixed<64> path;
    uint32_t offset = 0;
    uint32_t size = 0;
    ASSERT_TRUE(m_manager.FindResourceFile(NameHash("plain.txt"), path, offset, size));
    EXPECT_EQ(std::string(path.CStr()), m_data.Path("all.pak"));
    // The offset counts from the start of the package file, not from the base of its data area. It
    // cannot be 0, because the header lies there, and the LoadBlob call below uses it directly
    // with the path.
    EXPECT_GT(offset, 0u);
    EXPECT_EQ(size, big.size());
    KyResourceBlob range;
    ASSERT_TRUE(range.LoadBlob(path.CStr(), offset, size, false));
    EXPECT_EQ(Text(range), big);
    EXPECT_FALSE(m_manager.FindResourceFile(NameHash("nothing.txt"), path, offset, size));
    // A default-constructed hash stands for no resource and is never found.
    EXPECT_FALSE(m_manager.ResourceExists(KyHash()));
}

TEST_F(KyResourceManagerTest, LoadAndLoadedMessagesNameTheFile)
{
    const std::string loose = m_data.Write("note.txt", "n");
    Scan();
    // Created after the scan, so the scan's own lines stay out of what is checked.
    KyResourceLogCapture log;
    EXPECT_EQ(Load("note.txt"), "n");
    EXPECT_TRUE(log.Has(kLogStatus, "Loading " + loose));
    EXPECT_EQ(log.Count("Loaded " + loose + " in "), 1);
    // A package entry is named by its package, in both lines.
    KyPakWriter writer;
    for (const auto& [name, flags] : {std::pair<const char*, uint8_t>{"p/plain.txt", KyPakWriter::kStorePlain},
                                      {"p/zlib.txt", KyPakWriter::kCompress},
                                      {"p/cipher.txt", KyPakWriter::kEncipher}})
        writer.AddText(name, "packed", flags);
    writer.WriteFile(m_data.Path("named.pak").c_str());
    // Scans again without a clear, so the package entries join note.txt, which is already
    // registered.
    Scan();
    for (const char* name : {"p/plain.txt", "p/zlib.txt", "p/cipher.txt"})
    {
        SCOPED_TRACE(name);
        // Emptied for each entry so that the count of 1 belongs to this load alone.
        log.m_lines.clear();
        EXPECT_EQ(Load(name), "packed");
        EXPECT_TRUE(log.Has(kLogStatus, "Loading " + m_data.Path("named.pak")));
        EXPECT_EQ(log.Count("Loaded " + m_data.Path("named.pak") + " in "), 1);
    }
    // An unknown hash fails without a word.
    log.m_lines.clear();
    // A miss is reported through the return value only. Callers that want a message for an unknown
    // name must write it themselves.
    EXPECT_EQ(Load("unknown.txt"), "<missing>");
    EXPECT_TRUE(log.m_lines.empty());
}

TEST_F(KyResourceManagerTest, PackageWithoutNamesStillLoads)
{
    KyPakWriter writer;
    // Lookup goes by the hash stored in each entry, so the names are extra information and a
    // package can do without them.
    writer.SetWriteNames(false);
    writer.AddText("one.txt", "1");
    writer.AddText("two.txt", "2", KyPakWriter::kCompress);
    const std::vector<uint8_t> bytes = Build(writer);
    // Unmasking changes the bytes in place, so it is done on a copy and the package written below
    // stays masked.
    uint8_t header[32];
    std::memcpy(header, bytes.data(), 32);
    KyResourceManager::UnmaskPakHeader(header);
    // A names offset of 0 marks a package that has no names block.
    EXPECT_EQ(KyPakFormat::ReadU32(header + KyPakFormat::kHeaderNamesOffset), 0u);
    m_data.Write("nameless.pak", bytes);
    Scan();

    KyResourceEntry entry;
    ASSERT_TRUE(m_manager.GetResourceEntry(NameHash("one.txt"), entry));
    EXPECT_TRUE(entry.m_name.IsEmpty());
    EXPECT_EQ(Load("one.txt"), "1");
    EXPECT_EQ(Load("two.txt"), "2");
}

TEST_F(KyResourceManagerTest, VersionTwoPackageIsRefused)
{
    KyResourceLogCapture log;
    KyPakWriter writer;
    writer.AddText("v2.txt", "old");
    std::vector<uint8_t> bytes = Build(writer);
    // Written straight into the built package without unmasking: the version is stored in plain
    // form, as the message shows by reporting the same 2. Masked fields need the unmask, edit,
    // mask sequence used in the tests below.
    KyPakFormat::WriteU32(bytes.data() + KyPakFormat::kHeaderVersion, 2);
    const std::string path = m_data.Write("old.pak", bytes);
    m_data.Write("kept.txt", "kept");
    Scan();
    EXPECT_TRUE(log.Has(kLogError, "Unexpected pak file version for " + path + " (found 2, expected 3)"));
    EXPECT_EQ(Load("v2.txt"), "<missing>");
    EXPECT_EQ(Load("kept.txt"), "kept");
}

// A package whose header or directory is damaged contributes nothing; the
// scan goes on and every other resource stays available.
TEST_F(KyResourceManagerTest, DamagedPackagesAreRefusedWithAMessage)
{
    // The order fixes the entry numbers used in the cases and their messages: 0 is plain, 1
    // compressed, 2 enciphered.
    KyPakWriter writer;
    writer.AddText("p/plain.txt", "plain data");
    writer.AddText("p/zlib.txt", std::string(300, 'z'), KyPakWriter::kCompress);
    writer.AddText("p/cipher.txt", "secret", KyPakWriter::kEncipher);
    const std::vector<uint8_t> good = Build(writer);
    const uint32_t entryBase = KyPakFormat::kHeaderSize;

    // Edits the unmasked header or the unmasked entry i, then masks again.
    auto editHeader = [&](std::function<void(uint8_t*)> edit) {
        // Works on a copy, so each case has exactly one defect. The second unmask call masks the
        // header again, since applying the mask twice restores the bytes.
        std::vector<uint8_t> bytes = good;
        KyResourceManager::UnmaskPakHeader(bytes.data());
        edit(bytes.data());
        KyResourceManager::UnmaskPakHeader(bytes.data());
        return bytes;
    };
    auto editEntry = [&](uint32_t i, std::function<void(uint8_t*)> edit) {
        std::vector<uint8_t> bytes = good;
        // The directory follows the header directly, so entry i starts i entry sizes after it.
        uint8_t* entry = bytes.data() + entryBase + i * KyPakFormat::kEntrySize;
        KyResourceManager::UnmaskPakEntry(entry);
        edit(entry);
        KyResourceManager::UnmaskPakEntry(entry);
        return bytes;
    };
    // Keeps the first bytes of the package. 20 ends inside the 32-byte header. Header plus 40
    // holds entry 0 and 8 bytes of entry 1, out of three 32-byte entries. One byte less than the
    // whole cuts the data of entry 2, which comes last in the file.
    auto truncated = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
    // Returns an edit that overwrites one 32-bit field. Offset and value are captured by copy
    // because the edit runs after this call has returned.
    auto set = [](uint32_t offset, uint32_t value) {
        return [offset, value](uint8_t* p) { KyPakFormat::WriteU32(p + offset, value); };
    };

    struct Case
    {
        const char* label;
        std::vector<uint8_t> bytes;
        std::string message;  // "%s" stands for the package's path
    };
    // The large values probe the arithmetic as well as the range checks. An entry count of
    // 1,000,000 asks for 32,000,000 bytes, which fits in 32 bits but not in the file, so the read
    // fails. With 0xFFFFFFFF the directory size itself exceeds 32 bits and the allocation is
    // refused. A stored size of 0xFFFFFFF0 added to an offset could wrap round to a small sum and
    // look valid, so the bounds check has to hold without wrapping.
    std::vector<Case> cases = {
        {"bad identifier", [&] { auto b = good; b[0] = 'X'; return b; }(),
         "File %s is not a pak file (invalid identifier)"},
        {"header cut short", truncated(20), "Failed to read pak file header for %s"},
        {"directory cut short", truncated(KyPakFormat::kHeaderSize + 40), "Failed to read directory for pak file %s"},
        {"entry count beyond the file", editHeader(set(KyPakFormat::kHeaderEntryCount, 1000000)),
         "Failed to read directory for pak file %s"},
        {"entry count beyond 32 bits", editHeader(set(KyPakFormat::kHeaderEntryCount, 0xFFFFFFFFu)),
         "Failed to allocate buffer for pak directory for %s"},
        {"data base beyond the file", editHeader(set(KyPakFormat::kHeaderDataBase, 0xFFFFFF00u)),
         "Invalid entry 0 in pak file %s (data outside the file)"},
        {"data cut short", truncated(good.size() - 1), "Invalid entry 2 in pak file %s (data outside the file)"},
        {"data offset beyond the file", editEntry(1, set(KyPakFormat::kEntryDataOffset, 0x7FFFFFFFu)),
         "Invalid entry 1 in pak file %s (data outside the file)"},
        {"plain full size beyond the file", editEntry(0, set(KyPakFormat::kEntryFullSize, 100000)),
         "Invalid entry 0 in pak file %s (data outside the file)"},
        {"stored size beyond the file", editEntry(1, set(KyPakFormat::kEntryStoredSize, 0xFFFFFFF0u)),
         "Invalid entry 1 in pak file %s (data outside the file)"},
        {"enciphered size not whole blocks", editEntry(2, set(KyPakFormat::kEntryStoredSize, 12)),
         "Invalid entry 2 in pak file %s (enciphered size is not whole blocks)"},
        {"enciphered full size too large", editEntry(2, set(KyPakFormat::kEntryFullSize, 9)),
         "Invalid entry 2 in pak file %s (enciphered size does not match the full size)"},
        {"inflated size beyond reach", editEntry(1, set(KyPakFormat::kEntryFullSize, 0xF0000000u)),
         "Invalid entry 1 in pak file %s (full size beyond what the stored bytes inflate to)"},
        {"name offset outside the block", editEntry(0, set(KyPakFormat::kEntryNameOffset, 5000)),
         "Invalid entry 0 in pak file %s (name outside the names block)"},
    };
    // A name that runs to the end of the block without its zero byte.
    {
        std::vector<uint8_t> bytes = good;
        uint8_t header[32];
        std::memcpy(header, bytes.data(), 32);
        KyResourceManager::UnmaskPakHeader(header);
        const uint32_t namesOffset = KyPakFormat::ReadU32(header + KyPakFormat::kHeaderNamesOffset);
        const uint32_t namesSize = KyPakFormat::ReadU32(header + KyPakFormat::kHeaderNamesSize);
        // The last byte of the block is the zero that ends the name of entry 2. Any other value
        // leaves that name running to the end of the block, which must be refused before someone
        // reads past it. The names lie outside the masked header, so the byte is written directly.
        bytes[namesOffset + namesSize - 1] = 'x';
        cases.push_back({"unterminated name", bytes, "Invalid entry 2 in pak file %s (name outside the names block)"});
    }

    for (Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Each case gets its own folder and manager; a shared manager would still know the
        // resources of the case before.
        KyTempFolder data;
        data.Write("loose.txt", "still here");
        KyPakWriter other;
        other.AddText("other.txt", "other package");
        // Named to sort after damaged.pak, so finding its entry shows that the scan went on past
        // the refused package.
        other.WriteFile(data.Path("z_other.pak").c_str());
        const std::string path = data.Write("damaged.pak", c.bytes);

        KyResourceLogCapture log;
        KyResourceManager manager;
        manager.ScanForResources(data.Path().c_str(), data.Path().c_str(), 0);
        std::string message = c.message;
        message.replace(message.find("%s"), 2, path);
        EXPECT_TRUE(log.Has(kLogError, message)) << message;
        // A package is accepted whole or not at all: even when only entry 2 is bad, entries 0 and
        // 1 must not be registered.
        for (const char* name : {"p/plain.txt", "p/zlib.txt", "p/cipher.txt"})
            EXPECT_FALSE(manager.ResourceExists(NameHash(name))) << name;
        KyResourceBlob blob;
        EXPECT_TRUE(manager.LoadResourceAsBinary(NameHash("loose.txt"), blob));
        EXPECT_TRUE(manager.LoadResourceAsBinary(NameHash("other.txt"), blob));

        // The same bytes offered as the override package are refused the same way.
        KyResourceLogCapture overrideLog;
        // Here the check runs on the bytes in memory. The separate log capture keeps the scan's
        // messages from satisfying the last expectation, which asks for some message without
        // fixing its wording.
        EXPECT_FALSE(manager.AddOverridePakFile(path.c_str(), c.bytes.data(), uint32_t(c.bytes.size())));
        EXPECT_EQ(manager.GetOverrideResourceCount(), 0u);
        EXPECT_FALSE(overrideLog.m_lines.empty());
    }
}

TEST_F(KyResourceManagerTest, NamesBlockThatCannotBeReadLeavesEntriesNameless)
{
    KyResourceLogCapture log;
    KyPakWriter writer;
    writer.AddText("n.txt", "named");
    std::vector<uint8_t> bytes = Build(writer);
    KyResourceManager::UnmaskPakHeader(bytes.data());
    // Claims 65,536 bytes of names, far more than this small file holds, so reading the block
    // fails. That is milder than a name offset outside a block that was read: the first costs the
    // entries their names, the second gets the package refused.
    KyPakFormat::WriteU32(bytes.data() + KyPakFormat::kHeaderNamesSize, 0x10000);
    KyResourceManager::UnmaskPakHeader(bytes.data());
    const std::string path = m_data.Write("names.pak", bytes);
    Scan();
    EXPECT_TRUE(log.Has(kLogError, "Failed to read resource names from " + path));
    KyResourceEntry entry;
    ASSERT_TRUE(m_manager.GetResourceEntry(NameHash("n.txt"), entry));
    EXPECT_TRUE(entry.m_name.IsEmpty());
    EXPECT_EQ(Load("n.txt"), "named");
}

// Damage inside an entry's data shows only when that entry loads: the load
// fails without a "Loaded" line and the blob stays empty.
TEST_F(KyResourceManagerTest, DamagedEntryDataFailsItsLoadOnly)
{
    const std::string text(500, 'q');
    KyPakWriter writer;
    writer.AddText("zlib.txt", text, KyPakWriter::kCompress);
    writer.AddText("cipher.txt", "enciphered text", KyPakWriter::kEncipher);
    writer.AddText("fine.txt", "fine");
    const std::vector<uint8_t> good = Build(writer);

    // Reads one field of entry i from a copy, leaving the package masked. The literal 32s are the
    // header size and the entry size.
    auto entryField = [&](const std::vector<uint8_t>& bytes, uint32_t i, uint32_t field) {
        uint8_t entry[32];
        std::memcpy(entry, bytes.data() + 32 + i * 32, 32);
        KyResourceManager::UnmaskPakEntry(entry);
        return KyPakFormat::ReadU32(entry + field);
    };
    uint8_t header[32];
    std::memcpy(header, good.data(), 32);
    KyResourceManager::UnmaskPakHeader(header);
    const uint32_t dataBase = KyPakFormat::ReadU32(header + KyPakFormat::kHeaderDataBase);
    // An entry's data offset counts from the data base in the header, so the two are added to get
    // the position in the file.
    const uint32_t zlibAt = dataBase + entryField(good, 0, KyPakFormat::kEntryDataOffset);
    const uint32_t cipherAt = dataBase + entryField(good, 1, KyPakFormat::kEntryDataOffset);

    // Changes nothing but the declared size, by so little that the scan still accepts the entry.
    // For the enciphered text the true size is 15; declaring 14 passes registration, and the
    // difference comes to light once 15 bytes have been deciphered.
    auto withFullSize = [&](uint32_t i, uint32_t size) {
        std::vector<uint8_t> bytes = good;
        uint8_t* entry = bytes.data() + 32 + i * 32;
        KyResourceManager::UnmaskPakEntry(entry);
        KyPakFormat::WriteU32(entry + KyPakFormat::kEntryFullSize, size);
        KyResourceManager::UnmaskPakEntry(entry);
        return bytes;
    };
    auto flipped = [&](uint32_t at) {
        std::vector<uint8_t> bytes = good;
        // XOR with a nonzero value is certain to change the byte, whatever it was. The positions
        // used lie in the entries' data, which the scan does not look into.
        bytes[at] ^= 0x5A;
        return bytes;
    };
    const struct
    {
        const char* label;
        std::vector<uint8_t> bytes;
        const char* name;
        // Text expected in exactly one log line. Null means that the case checks the failure but
        // not how it is worded.
        const char* message;
        bool namesPackage = false;  // the message ends with the package's path and the full size
    } kCases[] = {
        {"inflates to more than the full size", withFullSize(0, uint32_t(text.size() - 1)), "zlib.txt", nullptr},
        {"inflates to less than the full size", withFullSize(0, uint32_t(text.size() + 1)), "zlib.txt", nullptr},
        {"damaged zlib stream", flipped(zlibAt + 4), "zlib.txt", nullptr},
        {"damaged enciphered data", flipped(cipherAt + 3), "cipher.txt", "Failed to decrypt resource"},
        {"enciphered data of another size", withFullSize(1, 14), "cipher.txt", "Deciphered 15 bytes of ", true},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.label);
        KyTempFolder data;
        data.Write("damaged.pak", c.bytes);
        KyResourceManager manager;
        manager.ScanForResources(data.Path().c_str(), data.Path().c_str(), 0);

        KyResourceLogCapture log;
        KyResourceBlob blob;
        // Fills the blob with the package's raw bytes, so that finding it empty afterwards proves
        // the failed load discarded them.
        ASSERT_TRUE(blob.LoadBlob(data.Path("damaged.pak").c_str(), false));  // stale content to discard
        EXPECT_FALSE(manager.LoadResourceAsText(NameHash(c.name), blob));
        EXPECT_TRUE(blob.IsEmpty());
        // The start of the load is logged before the data is examined, and the closing line is
        // written only on success. A "Loading" line without its "Loaded" line is thus the trace of
        // a failed load.
        EXPECT_EQ(log.Count("Loading "), 1);
        EXPECT_EQ(log.Count("Loaded "), 0);
        if (c.message != nullptr)
        {
            EXPECT_EQ(log.Count(c.message), 1) << c.message;
        }
        if (c.namesPackage)
        {
            EXPECT_EQ(log.Count(std::string(c.message) + data.Path("damaged.pak") + ", expected 14"), 1);
        }
        // The same blob is used again right after the failure, and the undamaged entry of the same
        // package still loads into it.
        EXPECT_TRUE(manager.LoadResourceAsText(NameHash("fine.txt"), blob));
    }
}

// One blob loads file after file, as a loop over templates does: every load
// gives exactly its own bytes, size and terminator, whatever the blob held,
// and reads, inflates or deciphers into the blob's buffer while that is large
// enough.
TEST_F(KyResourceManagerTest, OneBlobReloadedGivesEachResourceWhole)
{
    const std::string big(300, 'b');
    const std::string small = "small";
    m_data.Write("design/big.xml", big);
    m_data.Write("design/small.xml", small);
    KyPakWriter writer;
    writer.AddText("packed/plain.txt", "plain entry");
    writer.AddText("packed/zlib.txt", std::string(200, 'z'), KyPakWriter::kCompress);
    writer.AddText("packed/cipher.txt", "enciphered", KyPakWriter::kEncipher);
    writer.WriteFile(m_data.Path("content.pak").c_str());
    Scan();

    KyResourceBlob blob;
    // The largest text comes first: 300 bytes plus the terminator. Until the blob loses this
    // buffer, each later step fits into it.
    ASSERT_TRUE(m_manager.LoadResourceAsText(NameHash("design/big.xml"), blob));
    const uint8_t* buffer = blob.GetData();
    // The steps depend on their order. The first six fit the 301-byte buffer and keep it. The
    // unknown name empties the blob and drops the buffer, so the next load needs a new one, sized
    // for a short text. The 200 bytes of zlib.txt outgrow that; cipher.txt and small.xml then fit
    // in the larger one; the 300 bytes of big.xml outgrow it again. Moving or inserting a step can
    // change the expected sameBuffer of those after it.
    const struct
    {
        const char* name;
        std::string bytes;  // empty: the name is unknown and the load fails
        bool text;
        bool sameBuffer;  // read into the buffer the blob held
    } kSteps[] = {
        {"design/small.xml", small, true, true},
        {"packed/plain.txt", "plain entry", false, true},
        {"design/big.xml", big, true, true},
        {"packed/zlib.txt", std::string(200, 'z'), true, true},
        {"packed/cipher.txt", "enciphered", true, true},
        {"packed/cipher.txt", "enciphered", false, true},
        {"design/unknown.xml", "", true, false},
        {"packed/cipher.txt", "enciphered", true, false},
        {"packed/zlib.txt", std::string(200, 'z'), false, false},
        {"packed/cipher.txt", "enciphered", false, true},
        {"design/small.xml", small, true, true},
        {"design/small.xml", small, false, true},
        {"design/big.xml", big, false, false},
    };
    for (const auto& step : kSteps)
    {
        SCOPED_TRACE(std::string(step.name) + (step.text ? ", text" : ", binary"));
        const bool loaded = step.text ? m_manager.LoadResourceAsText(NameHash(step.name), blob)
                                      : m_manager.LoadResourceAsBinary(NameHash(step.name), blob);
        if (step.bytes.empty())
        {
            EXPECT_FALSE(loaded);
            EXPECT_TRUE(blob.IsEmpty());
            EXPECT_EQ(blob.GetSize(), 0u);
            // A failed load leaves no buffer to compare with, so the following step has to expect
            // a different one.
            buffer = nullptr;
            continue;
        }
        ASSERT_TRUE(loaded);
        ASSERT_EQ(blob.GetSize(), step.bytes.size() + (step.text ? 1u : 0u));
        EXPECT_EQ(std::memcmp(blob.GetData(), step.bytes.data(), step.bytes.size()), 0);
        if (step.text)
        {
            EXPECT_EQ(blob.GetData()[step.bytes.size()], 0);
        }
        // Compared before the pointer is updated, so each step is measured against the step just
        // before it.
        EXPECT_EQ(blob.GetData() == buffer, step.sameBuffer);
        buffer = blob.GetData();
    }
    // A buffer handed over leaves nothing behind for the next load to reuse.
    delete[] blob.ReleaseBuffer();
    // ReleaseBuffer made the caller the owner of the array, which has just been deleted. If the
    // blob still remembered it, this load would write into freed memory.
    ASSERT_TRUE(m_manager.LoadResourceAsText(NameHash("design/small.xml"), blob));
    EXPECT_STREQ(reinterpret_cast<const char*>(blob.GetData()), "small");
}

TEST_F(KyResourceManagerTest, ScrambledNamesRoundTrip)
{
    const std::string name = "design/levels/Level_01 (final)~copy!.xml";
    KyPakWriter writer;
    ASSERT_TRUE(writer.AddText(name.c_str(), "x"));
    // A byte that would scramble to zero cannot be stored.
    const char unscramblable[] = {static_cast<char>(0x100 - KyPakFormat::kNameTable[0]), 0};
    // The byte is 0x100 minus the first table value, so adding that value gives 0x100, which is 0
    // in eight bits. With a table value of 0x10, say, the byte would be 0xF0. A zero ends a name
    // in the names block, so storing it would cut the name short; the writer refuses the entry
    // instead, and the package built next holds just the valid one.
    EXPECT_FALSE(writer.AddEntryWithHash(1, unscramblable, "x", 1));
    m_data.Write("names.pak", Build(writer));
    Scan();
    KyResourceEntry entry;
    ASSERT_TRUE(m_manager.GetResourceEntry(NameHash(name.c_str()), entry));
    EXPECT_EQ(std::string(entry.m_name.CStr()), name);
}

TEST_F(KyResourceManagerTest, LoadPakFileDirectoryGivesHeaderAndMaskedEntries)
{
    KyPakWriter writer;
    writer.SetPackageId(4242);
    writer.AddText("a.txt", "a");
    writer.AddText("b.txt", "bb");
    const std::vector<uint8_t> bytes = Build(writer);
    const std::string path = m_data.Write("dir.pak", bytes);

    const KyByteBuffer directory = m_manager.LoadPakFileDirectory(path.c_str());
    ASSERT_FALSE(directory.IsEmpty());
    // One 32-byte header followed by two 32-byte entries.
    EXPECT_EQ(directory.GetSize(), 3u * 32u);
    // The header fields can be read directly because the header comes back unmasked. The entries
    // are still masked, as the comparison with the file's own 64 bytes shows, so callers must
    // unmask each one before reading it.
    EXPECT_EQ(KyPakFormat::ReadU32(directory.GetData() + KyPakFormat::kHeaderEntryCount), 2u);
    EXPECT_EQ(KyPakFormat::ReadU32(directory.GetData() + KyPakFormat::kHeaderPackageId), 4242u);
    EXPECT_EQ(std::memcmp(directory.GetData() + 32, bytes.data() + 32, 64), 0);
    uint8_t entry[32];
    // The second entry starts at 32 + 32 = 64. It is copied out because unmasking works in place
    // and the directory is const.
    std::memcpy(entry, directory.GetData() + 64, 32);
    KyResourceManager::UnmaskPakEntry(entry);
    // The entry stores the hash of the standardised name, the same value that a lookup computes.
    EXPECT_EQ(KyPakFormat::ReadU32(entry + KyPakFormat::kEntryNameHash), NameHash("b.txt").GetValue());
    EXPECT_EQ(KyPakFormat::ReadU32(entry + KyPakFormat::kEntryFullSize), 2u);

    // A missing file or one shorter than 8 bytes gives nothing, silently.
    KyResourceLogCapture log;
    EXPECT_TRUE(m_manager.LoadPakFileDirectory(m_data.Path("none.pak").c_str()).IsEmpty());
    EXPECT_TRUE(m_manager.LoadPakFileDirectory(m_data.Write("tiny.pak", "PKZQ").c_str()).IsEmpty());
    EXPECT_TRUE(log.m_lines.empty());
}
}  // namespace
