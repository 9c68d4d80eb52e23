/*
 * Runs a PlatformStorageManager against real files in a temporary folder and checks what lands on
 * disk, the status codes, the log text and the order of callbacks. The fixture builds a fresh
 * folder and manager for each test, and its helpers turn a request into one blocking call, or
 * queue it and wait for the callback. Callbacks arrive on the storage thread, so Completions
 * gathers them under a lock, and ServerGate stalls that thread while a test queues more work
 * behind it. The manager instance, the user id resolver, the lockstep switch and the online layer
 * are process-wide, so they are reset after use.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/KyEngineTestSupport.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "engine/resource/storage/KyStorageEncrypt.h"
#include "engine/resource/storage/KyStorageFileUtils.h"
#include "engine/resource/storage/KyUtilEncrypt.h"
#include "engine/resource/storage/PlatformStorageManager.h"
#include "platform/online/PlatformOnline.h"

namespace fs = std::filesystem;

namespace
{
// Zero counts as no player in EncipheringWithoutAPlayerFails, so a test id must not be zero. The
// round trip test adds one to it to get a second player whose key must not open the first one's
// files.
constexpr uint64_t kStoragePlayerId = 0x0110000100001234ull;

// Resolver that SetUp installs for the cipher. It reads the request's context as the address of a
// uint64_t, so an enciphered request must pass a pointer to a live one. A null context has to be
// turned down before it reaches this function, which would read through it.
uint64_t PlayerIdFromContext(const void* context) { return *static_cast<const uint64_t*>(context); }

std::string ReadFile(const fs::path& path)
{
    // Binary mode keeps line endings as they are on disk, which the CR LF test compares byte for
    // byte. A missing file reads as an empty string, so a comparison with expected text also fails
    // when the file is absent.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    // An ofstream does not create folders, so the parents come first. The unnamed stream is closed
    // at the end of its statement, so the bytes can be read by the time this returns.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Collects completions from the storage thread in the order they arrive.
struct Completions
{
    struct Entry
    {
        char kind;  // 'l'oad, 's'ave, 'd'elete, 'i' list
        void* context;
        int32_t status;
        std::string data;
        std::vector<std::string> names;
        int32_t state;  // the manager's state seen inside the callback
    };

    std::mutex lock;
    std::condition_variable changed;
    std::vector<Entry> entries;
    // Optional. Set it before the first request is queued, because Add reads it on the storage
    // thread without taking the lock. While it is null, the state of each entry stays 0.
    KyStorageManager* manager = nullptr;

    void Add(Entry entry)
    {
        // The state is sampled before the lock is taken, so the collector never holds its own lock
        // while calling into the manager.
        if (manager)
            entry.state = manager->GetState();
        // Notified under the lock: the waiting test may destroy the collector
        // as soon as it sees the entry, which it cannot before the lock is free.
        std::lock_guard<std::mutex> guard(lock);
        entries.push_back(std::move(entry));
        changed.notify_all();
    }

    // Waits (bounded, so that a broken build fails instead of hanging) for n completions.
    bool WaitFor(size_t n)
    {
        // The test is n or more, so a surplus completion does not fail here; tests that care
        // compare the size of entries afterwards. Reading entries without the lock after this
        // returns is sound only when no further completion is due.
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), [&] { return entries.size() >= n; });
    }

    static void OnLoad(void* self, KyStorageLoadResult* result)
    {
        // Everything needed is copied out first, because FreeLoadResult clears the data pointer
        // and the size. A failed load arrives with null data and leaves entry.data empty, so the
        // status is what tells it from a success.
        Entry entry{'l', result->m_context, result->m_status, {}, {}, 0};
        if (result->m_data)
            entry.data.assign(reinterpret_cast<char*>(result->m_data), size_t(result->m_size));
        // The callback owns the loaded bytes and must give them back. The manager is reached
        // through GetInstance because self is the collector, whose manager field may be null.
        KyStorageManager::GetInstance()->FreeLoadResult(result);
        static_cast<Completions*>(self)->Add(entry);
    }
    static void OnSave(void* self, KyStorageResult* result)
    {
        static_cast<Completions*>(self)->Add({'s', result->m_context, result->m_status, {}, {}, 0});
    }
    static void OnDelete(void* self, KyStorageResult* result)
    {
        static_cast<Completions*>(self)->Add({'d', result->m_context, result->m_status, {}, {}, 0});
    }
    static void OnList(void* self, KyStorageListResult* result)
    {
        Entry entry{'i', result->m_context, result->m_status, {}, {}, 0};
        // The names are copied into strings of the collector's own, so the test can read them
        // after the callback has returned.
        for (const KyStringFixed<0>& name : result->m_names)
            entry.names.emplace_back(name.CStr());
        static_cast<Completions*>(self)->Add(entry);
    }

    // Each of these four registers this collector's address with the storage thread. The collector
    // must therefore stay in place and outlive every request it was passed to, which is why tests
    // wait for the completions before it goes out of scope.
    KyStorageLoadCallbacks Load() { KyStorageLoadCallbacks c; c.Add(&OnLoad, this); return c; }
    KyStorageSaveCallbacks Save() { KyStorageSaveCallbacks c; c.Add(&OnSave, this); return c; }
    KyStorageDeleteCallbacks Delete() { KyStorageDeleteCallbacks c; c.Add(&OnDelete, this); return c; }
    KyStorageListCallbacks List() { KyStorageListCallbacks c; c.Add(&OnList, this); return c; }
};

// Makes a distinct context out of a number so that a completion can be matched to its request. The
// pointer is never to be read through, so tags suit only requests that do not encipher:
// PlayerIdFromContext would dereference one.
void* Tag(intptr_t n) { return reinterpret_cast<void*>(n); }

// A list callback that holds the storage thread until the test opens it, so
// that requests can be queued behind a request being served.
struct ServerGate
{
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    int calls = 0;

    // The gate must outlive the request, since the callback uses its lock and flags on the storage
    // thread. If Open ran before the callback was entered, the wait finds open already true and
    // passes straight through, so the order of the two does not matter.
    KyStorageListCallbacks Callbacks()
    {
        KyStorageListCallbacks callbacks;
        callbacks.Add(
            [](void* self, KyStorageListResult*) {
                ServerGate* gate = static_cast<ServerGate*>(self);
                std::unique_lock<std::mutex> guard(gate->lock);
                ++gate->calls;
                gate->entered = true;
                gate->changed.notify_all();
                // Waiting releases the lock, which lets WaitEntered and Open take it while the
                // storage thread stands here. The predicate guards against spurious wakeups.
                gate->changed.wait(guard, [gate] { return gate->open; });
            },
            this);
        return callbacks;
    }
    // After this returns true the gated request has left the queue and is being served, so
    // requests queued from then on wait behind it and a queue length counts just those.
    bool WaitEntered()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), [this] { return entered; });
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            open = true;
        }
        changed.notify_all();
    }
};

class PlatformStorageManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Turns on every log channel, since the tests count messages from the manager. The
        // listener is a member of the fixture and so exists before SetUp runs, which lets it see
        // messages from the manager's construction too.
        KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~0ull);
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/ky_storage_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_user = m_root / "user";
        // The cloud folder sits inside the user folder, so a file saved to the wrong location
        // would still be found by FilesOnDisk, under a different relative path.
        m_cloud = m_user / "cloud";
        fs::create_directories(m_cloud);
        KyUtilEncrypt::SetUserIdResolver(&PlayerIdFromContext);
        m_manager = new PlatformStorageManager(m_user.c_str(), m_cloud.c_str());
    }

    void TearDown() override
    {
        // The manager goes first: its destructor ends the storage thread's work, so nothing is
        // using the resolver or writing into the folder when those are taken away. Deleting null
        // is fine, which the destruction test relies on after handing its manager to another
        // thread.
        delete m_manager;
        KyUtilEncrypt::SetUserIdResolver(nullptr);
        // The overload with an error code does not throw, so trouble with cleaning up cannot turn
        // a passing test into a failure.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    // Returns the result with its buffer still owned by the caller, who must pass it to
    // FreeLoadResult if the load succeeded. The expectation covers only that the request was
    // served; whether the file was read is in m_status, which each test checks for itself.
    KyStorageLoadResult Load(const char* path, KyStorageLocation location, uint8_t text = 0, uint8_t encrypted = 0,
                             uint32_t maxBytes = 0, void* context = nullptr)
    {
        KyStorageLoadOptions options;
        options.m_text = text;
        options.m_encrypted = encrypted;
        options.m_maxBytes = maxBytes;
        KyStorageLoadResult result;
        EXPECT_TRUE(m_manager->LoadBlocking(context, path, location, &options, &result));
        return result;
    }

    std::string LoadText(const char* path, KyStorageLocation location, int32_t* status = nullptr)
    {
        // Loads as binary, so the size is that of the file and no closing zero byte ends up in the
        // string. An empty return can mean a failure; pass status where that has to be told apart.
        KyStorageLoadResult result = Load(path, location);
        if (status)
            *status = result.m_status;
        std::string bytes = result.m_data ? std::string(reinterpret_cast<char*>(result.m_data), size_t(result.m_size))
                                          : std::string();
        m_manager->FreeLoadResult(&result);
        return bytes;
    }

    // The bytes are read when the request is served, and the call blocks until then, so a
    // temporary string is fine as an argument. As in Load, the returned status and not the
    // expectation says whether the save worked.
    int32_t Save(const std::string& bytes, const char* path, KyStorageLocation location, uint8_t text = 0,
                 uint8_t encrypted = 0, void* context = nullptr)
    {
        KyStorageSaveOptions options;
        options.m_text = text;
        options.m_encrypted = encrypted;
        KyStorageResult result;
        EXPECT_TRUE(m_manager->SaveBlocking(context, bytes.data(), int32_t(bytes.size()), path, location, &options,
                                            &result));
        return result.m_status;
    }

    int32_t Delete(const char* path, KyStorageLocation location, bool directories = false)
    {
        KyStorageDeleteOptions options;
        options.m_enableDeleteDirectory = directories ? 1 : 0;
        KyStorageResult result;
        EXPECT_TRUE(m_manager->DeleteBlocking(nullptr, path, location, &options, &result));
        return result.m_status;
    }

    std::vector<std::string> List(const char* prefix, KyStorageLocation location, int32_t* status = nullptr)
    {
        // The collector lives on this stack frame while the storage thread holds its address, so
        // the wait below is needed before returning and not just for the result.
        Completions done;
        m_manager->RequestList(nullptr, prefix, location, done.List());
        EXPECT_TRUE(done.WaitFor(1));
        if (status)
            *status = done.entries[0].status;
        return done.entries[0].names;
    }

    // Every regular file under the test root, relative to it.
    std::vector<std::string> FilesOnDisk()
    {
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(m_root))
            if (entry.is_regular_file())
                files.push_back(fs::relative(entry.path(), m_root).string());
        // Directory iteration has no fixed order, so the list is sorted to be comparable with a
        // literal one. The expected lists in the tests must be in sorted order as well.
        std::sort(files.begin(), files.end());
        return files;
    }

    fs::path m_root, m_user, m_cloud;
    PlatformStorageManager* m_manager = nullptr;
    KyCapturingLogListener m_log;
};
}  // namespace

TEST_F(PlatformStorageManagerTest, LocalAndCloudSavesLandInTheirFoldersAndLoadBack)
{
    // Paths are given with backslashes here and with forward slashes in the loads below: both
    // spellings must reach the same file, in a subfolder and not in a file with a backslash in its
    // name.
    EXPECT_EQ(Save("local bytes", "vykb_save\\vykb_preferences.xml", kStorageLocationUserData), 0);
    EXPECT_EQ(Save("cloud bytes", "vykb_save\\achievements.dat", kStorageLocationCloud), 0);
    EXPECT_EQ(ReadFile(m_user / "vykb_save" / "vykb_preferences.xml"), "local bytes");
    EXPECT_EQ(ReadFile(m_cloud / "vykb_save" / "achievements.dat"), "cloud bytes");
    EXPECT_FALSE(fs::exists(m_user / "vykb_save" / "achievements.dat"));
    EXPECT_FALSE(fs::exists(m_cloud / "vykb_save" / "vykb_preferences.xml"));

    EXPECT_EQ(LoadText("vykb_save/vykb_preferences.xml", kStorageLocationUserData), "local bytes");
    EXPECT_EQ(LoadText("vykb_save/achievements.dat", kStorageLocationCloud), "cloud bytes");
    int32_t status = 0;
    // The two locations are separate name spaces. A cloud file is not found through the user
    // location even though the cloud folder lies within the user folder.
    EXPECT_EQ(LoadText("vykb_save/achievements.dat", kStorageLocationUserData, &status), "");
    EXPECT_EQ(status, kStorageStatusNotFound);

    // Saving again replaces the file whole and leaves no temporary file.
    EXPECT_EQ(Save("v2", "vykb_save\\achievements.dat", kStorageLocationCloud), 0);
    EXPECT_EQ(ReadFile(m_cloud / "vykb_save" / "achievements.dat"), "v2");
    // Comparing the complete set of files catches a temporary file or a stray copy under any name,
    // which checking the two known paths would miss.
    const std::vector<std::string> expected = {"user/cloud/vykb_save/achievements.dat",
                                               "user/vykb_save/vykb_preferences.xml"};
    EXPECT_EQ(FilesOnDisk(), expected);
}

TEST_F(PlatformStorageManagerTest, WithoutCloudStorageLocationZeroUsesTheUserFolder)
{
    // The old manager has to be gone before the next is made, because a manager registers itself
    // as the one process-wide instance and clears that on destruction.
    delete m_manager;
    m_manager = new PlatformStorageManager(m_user.c_str(), nullptr);
    EXPECT_EQ(Save("offline", "user1.dat", kStorageLocationCloud), 0);
    EXPECT_EQ(ReadFile(m_user / "user1.dat"), "offline");
    EXPECT_EQ(LoadText("user1.dat", kStorageLocationCloud), "offline");
    // Saving and loading fall back to the user folder, but GetFullPath does not: for the cloud
    // location it still answers with an empty path.
    EXPECT_EQ(m_manager->GetFullPath("user1.dat", kStorageLocationCloud).CStr(), std::string());

    // With no folder at all nothing is written anywhere (never beside the program).
    delete m_manager;
    m_manager = new PlatformStorageManager("", nullptr);
    EXPECT_EQ(Save("nowhere", "user1.dat", kStorageLocationCloud), kStorageStatusFailed);
    EXPECT_EQ(Save("nowhere", "user1.dat", kStorageLocationUserData), kStorageStatusFailed);
    // A relative path here means the working directory of the test program, which is where a bare
    // file name would go if an empty folder were joined carelessly.
    EXPECT_FALSE(fs::exists("user1.dat"));
}

TEST_F(PlatformStorageManagerTest, FoldersComeFromTheOnlineLayerByDefault)
{
    // The online layer is shared by the whole process. It is shut down first so that Init starts
    // afresh with this test's folder, whatever ran before.
    PlatformOnline::Shutdown();
    ASSERT_TRUE(PlatformOnline::Init((m_root / "online").c_str()));
    delete m_manager;
    m_manager = new PlatformStorageManager();
    EXPECT_EQ(Save("c", "profiles\\user7.dat", kStorageLocationCloud), 0);
    EXPECT_EQ(Save("u", "cache\\override_package", kStorageLocationUserData), 0);
    EXPECT_EQ(ReadFile(fs::path(PlatformOnline::GetCloudFolder()) / "profiles" / "user7.dat"), "c");
    EXPECT_EQ(ReadFile(fs::path(PlatformOnline::GetUserDataFolder()) / "cache" / "override_package"), "u");
    EXPECT_EQ(std::string(m_manager->GetFullPath("a\\b.xml", kStorageLocationUserData).CStr()),
              std::string(PlatformOnline::GetUserDataFolder()) + "/a/b.xml");

    // The default user layer keys the cipher with the online layer's user.
    KyUtilEncrypt::SetUserIdResolver(nullptr);
    // With no resolver installed the player comes from the online layer and not from the value
    // behind the context: this int is 0, which PlayerIdFromContext would have reported as no
    // player, yet the save succeeds.
    int anyUser = 0;
    EXPECT_EQ(Save("secret", "user1.dat", kStorageLocationCloud, 1, 1, &anyUser), 0);
    KyStorageLoadResult result = Load("user1.dat", kStorageLocationCloud, 1, 1, 0, &anyUser);
    EXPECT_EQ(result.m_status, 0);
    // Comparing as a C string is possible because a text load ends with a zero byte; a binary load
    // gives no such guarantee.
    EXPECT_STREQ(reinterpret_cast<char*>(result.m_data), "secret");
    m_manager->FreeLoadResult(&result);
    PlatformOnline::Shutdown();

    // Without the online layer there is no user, no key and no folder.
    EXPECT_EQ(Save("secret", "user1.dat", kStorageLocationUserData), kStorageStatusFailed);
}

TEST_F(PlatformStorageManagerTest, TextLoadsEndWithAZeroByte)
{
    WriteFile(m_user / "three.txt", "abc");
    KyStorageLoadResult whole = Load("three.txt", kStorageLocationUserData, 1);
    ASSERT_EQ(whole.m_status, 0);
    // The size of a text load includes the added zero: the 3 bytes of abc give 4. Comparing 4
    // bytes below checks that zero as well, since the literal has its own.
    ASSERT_EQ(whole.m_size, 4);
    EXPECT_EQ(std::memcmp(whole.m_data, "abc", 4), 0);
    m_manager->FreeLoadResult(&whole);
    EXPECT_EQ(whole.m_data, nullptr);
    EXPECT_EQ(whole.m_size, 0);

    // The byte limit applies to the file's content and the zero is added on top: with a limit of
    // 2, abc comes back as ab plus the zero, 3 bytes in all.
    KyStorageLoadResult cut = Load("three.txt", kStorageLocationUserData, 1, 0, 2);
    ASSERT_EQ(cut.m_size, 3);
    EXPECT_EQ(std::memcmp(cut.m_data, "ab", 3), 0);
    m_manager->FreeLoadResult(&cut);

    KyStorageLoadResult binary = Load("three.txt", kStorageLocationUserData);
    EXPECT_EQ(binary.m_size, 3);
    m_manager->FreeLoadResult(&binary);
    // Freeing a null result is allowed and does nothing that the test would notice. The frees
    // above also showed that a freed result is left with null data and size 0.
    m_manager->FreeLoadResult(nullptr);
}

TEST_F(PlatformStorageManagerTest, MissingAndEmptyFilesAreNotFound)
{
    WriteFile(m_user / "empty.dat", "");
    WriteFile(m_cloud / "empty.dat", "");
    const struct
    {
        const char* path;
        KyStorageLocation location;
    } cases[] = {{"missing.dat", 1}, {"empty.dat", 1}, {"missing.dat", 0}, {"empty.dat", 0}, {"folder", 1}};
    // A folder where a file is expected is reported like a missing file. It is made before the
    // loop so that the last case meets it.
    fs::create_directories(m_user / "folder");
    for (const auto& c : cases)
    {
        KyStorageLoadResult result = Load(c.path, c.location);
        EXPECT_EQ(result.m_status, kStorageStatusNotFound) << c.path << " at " << c.location;
        EXPECT_EQ(result.m_data, nullptr);
        EXPECT_EQ(result.m_size, 0);
    }
    // Five cases run, but this message belongs to one of them: the empty file in the cloud. The
    // empty file in the user folder is not found either, without this text.
    EXPECT_EQ(m_log.Count("File empty.dat exists according to Steam but its size is 0 so it's not present locally"), 1);
}

TEST_F(PlatformStorageManagerTest, TextSavesGetCrLfUnlessEnciphered)
{
    uint64_t player = kStoragePlayerId;
    EXPECT_EQ(Save("a\nb\r\n", "prefs.xml", kStorageLocationUserData, 1), 0);
    // Each line feed gets a carriage return in front of it, even where one is there already: the
    // pair after b grows to CR CR LF. The conversion is one way, so text that already has CR LF
    // endings does not come through a text save unchanged.
    EXPECT_EQ(ReadFile(m_user / "prefs.xml"), "a\r\nb\r\r\n");
    EXPECT_EQ(Save("a\nb\n", "binary.dat", kStorageLocationUserData, 0), 0);
    EXPECT_EQ(ReadFile(m_user / "binary.dat"), "a\nb\n");
    EXPECT_EQ(Save("a\nb\n", "cloud.xml", kStorageLocationCloud, 1), 0);
    // The text option adds no carriage returns in the cloud. Only a plain text save to the user
    // folder is converted in this test.
    EXPECT_EQ(ReadFile(m_cloud / "cloud.xml"), "a\nb\n");
    EXPECT_EQ(Save("a\nb\n", "sealed.dat", kStorageLocationUserData, 1, 1, &player), 0);
    // The 4 bytes of text take 16 on disk, because an enciphered file is written as a padded
    // container. The other tests show the same steps: 21 bytes take 32, and 25 bytes take 48.
    EXPECT_EQ(fs::file_size(m_user / "sealed.dat"), 16u);
}

TEST_F(PlatformStorageManagerTest, EncipheredFilesRoundTripLocallyAndInTheCloud)
{
    uint64_t player = kStoragePlayerId;
    uint64_t other = kStoragePlayerId + 1;
    const std::string profile = "<profile level=\"12\"/>";
    for (KyStorageLocation location : {kStorageLocationCloud, kStorageLocationUserData})
    {
        SCOPED_TRACE(location);
        ASSERT_EQ(Save(profile, "user3.dat", location, 1, 1, &player), 0);
        KyStorageLoadResult text = Load("user3.dat", location, 1, 1, 0, &player);
        ASSERT_EQ(text.m_status, 0);
        EXPECT_EQ(text.m_context, &player);
        // The profile is 21 characters, so the text load reports 22 with its zero and the binary
        // load below reports 21. The padding of the container must not show in either size.
        EXPECT_EQ(text.m_size, int32_t(profile.size()) + 1);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text.m_data)), profile);
        m_manager->FreeLoadResult(&text);

        KyStorageLoadResult binary = Load("user3.dat", location, 0, 1, 0, &player);
        EXPECT_EQ(binary.m_size, int32_t(profile.size()));
        m_manager->FreeLoadResult(&binary);

        // A wrong key is detected and reported as a failure instead of handing out garbage. No
        // data comes with it, so there is nothing to free.
        KyStorageLoadResult wrong = Load("user3.dat", location, 1, 1, 0, &other);
        EXPECT_EQ(wrong.m_status, kStorageStatusFailed);
        EXPECT_EQ(wrong.m_data, nullptr);
    }
    // The bytes on disk are the container, not the profile.
    const std::string onDisk = ReadFile(m_cloud / "user3.dat");
    // The 21 bytes are stored in 32, and the plain text must not be readable inside them. The
    // cloud copy is looked at here; the loop wrote one to each location.
    EXPECT_EQ(onDisk.size(), 32u);
    EXPECT_EQ(onDisk.find("profile"), std::string::npos);
}

TEST_F(PlatformStorageManagerTest, DamagedEncipheredFilesFailToLoad)
{
    uint64_t player = kStoragePlayerId;
    ASSERT_EQ(Save("twenty-five bytes of data", "user1.dat", kStorageLocationCloud, 1, 1, &player), 0);
    const std::string good = ReadFile(m_cloud / "user1.dat");
    // The fixed size matters for the cases below, which cut and extend at chosen offsets. The 25
    // bytes would fit in 32 if padding were all that was added; the container takes 48.
    ASSERT_EQ(good.size(), 48u);

    std::vector<std::string> damaged;
    std::string flipped = good;
    // Changes one bit and leaves the length right, so a check of the size alone cannot catch it.
    // The same goes for the last case, 48 zero bytes.
    flipped[20] ^= 0x04;
    damaged.push_back(flipped);
    damaged.push_back(good.substr(0, 40));           // truncated by a block
    damaged.push_back(good.substr(0, 45));           // truncated mid-block
    damaged.push_back(good.substr(0, 5));            // shorter than the info block
    damaged.push_back(good + std::string(16, 'x'));  // oversized
    damaged.push_back(std::string(48, '\0'));
    for (const std::string& bytes : damaged)
    {
        // Each round overwrites the file, so the zero bytes, pushed last, are what must still be
        // there after the loop. Adding a case at the end means changing that final comparison.
        WriteFile(m_cloud / "user1.dat", bytes);
        KyStorageLoadResult result = Load("user1.dat", kStorageLocationCloud, 1, 1, 0, &player);
        EXPECT_EQ(result.m_status, kStorageStatusFailed) << bytes.size();
        EXPECT_EQ(result.m_data, nullptr);
        EXPECT_EQ(result.m_size, 0);
    }
    // A damaged file is reported, never replaced or removed by the load.
    EXPECT_EQ(ReadFile(m_cloud / "user1.dat"), std::string(48, '\0'));
}

TEST_F(PlatformStorageManagerTest, EncipheringWithoutAPlayerFails)
{
    uint64_t noPlayer = 0;
    EXPECT_EQ(Save("x", "user1.dat", kStorageLocationCloud, 1, 1, &noPlayer), kStorageStatusFailed);
    EXPECT_EQ(Save("x", "user1.dat", kStorageLocationUserData, 1, 1, nullptr), kStorageStatusFailed);
    // There has to be a file with content here, or the load would stop at not found and never come
    // to ask for a key.
    WriteFile(m_cloud / "user1.dat", std::string(32, 'z'));
    EXPECT_EQ(Load("user1.dat", kStorageLocationCloud, 1, 1, 0, &noPlayer).m_status, kStorageStatusFailed);
    // Two saves and one load, so three messages. The zero id and the null context end the same
    // way.
    EXPECT_EQ(m_log.Count("failed to build encryption key for user"), 3);
    EXPECT_FALSE(fs::exists(m_user / "user1.dat"));
}

TEST_F(PlatformStorageManagerTest, PathsThatLeaveTheirFolderAreRefused)
{
    // Plant a file beside the storage root that an escaping path would hit.
    WriteFile(m_root / "outside.dat", "keep");
    // From the user folder, ../outside.dat is exactly the planted file, so a path let through
    // would change or remove it. The list also holds absolute paths, drive letters, backslash
    // spellings, dot and doubled separators, and a control character. All are refused for their
    // form, whether or not the target exists.
    const char* escapes[] = {
        "../outside.dat", "..\\outside.dat", "a/../../outside.dat", "a\\..\\..\\outside.dat", "/etc/passwd",
        "\\etc\\passwd",  "C:\\outside.dat", "C:outside.dat",       "./outside.dat",          "a//b.dat",
        "..",             ".",               "",                    "tab\there.dat",
    };
    // Queued all at once (one completion each) rather than one blocking call at a time.
    Completions done;
    size_t queued = 0;
    for (KyStorageLocation location : {kStorageLocationCloud, kStorageLocationUserData})
    {
        for (const char* path : escapes)
        {
            // Saved bytes are read when the request is served, perhaps after this loop has moved
            // on, so they must live that long. A string literal does.
            m_manager->RequestSave(nullptr, "evil", 4, path, location, nullptr, done.Save());
            m_manager->RequestLoad(nullptr, path, location, nullptr, done.Load());
            KyStorageDeleteOptions everything;
            everything.m_enableDeleteDirectory = 1;
            m_manager->RequestDelete(nullptr, path, location, &everything, done.Delete());
            // One count per request: 14 paths, 3 requests each, 2 locations, so 84 completions are
            // awaited.
            queued += 3;
            // The empty path names the user folder itself, which only a list may use.
            if (path[0] != '\0')
            {
                EXPECT_TRUE(m_manager->GetFullPath(path, location).IsEmpty()) << path;
            }
        }
    }
    ASSERT_TRUE(done.WaitFor(queued));
    for (const Completions::Entry& entry : done.entries)
        EXPECT_EQ(entry.status, kStorageStatusFailed);
    int32_t status = 0;
    List("../", kStorageLocationUserData, &status);
    EXPECT_EQ(status, kStorageStatusFailed);
    List("/", kStorageLocationCloud, &status);
    EXPECT_EQ(status, kStorageStatusFailed);

    // Unchanged-path locations take absolute and relative paths but never "..".
    for (KyStorageLocation location : {kStorageLocationPath, kStorageLocationPathAlt})
    {
        // This path resolves to the planted file, which these locations could otherwise reach, as
        // the load two lines down shows. It is the .. that gets it refused, not the place it leads
        // to.
        EXPECT_EQ(Save("evil", (m_user / "a" / ".." / ".." / "outside.dat").c_str(), location), kStorageStatusFailed);
        EXPECT_EQ(Save("evil", "", location), kStorageStatusFailed);
        EXPECT_EQ(LoadText((m_root / "outside.dat").c_str(), location), "keep");
    }
    // Locations without a rule are refused.
    for (KyStorageLocation location : {-1, 4, 100})
    {
        EXPECT_EQ(Save("evil", "x.dat", location), kStorageStatusFailed);
        EXPECT_TRUE(m_manager->GetFullPath("x.dat", location).IsEmpty());
    }
    EXPECT_EQ(ReadFile(m_root / "outside.dat"), "keep");
    // One file under the whole root shows that none of the refused saves left anything behind, not
    // even a temporary file.
    const std::vector<std::string> expected = {"outside.dat"};
    EXPECT_EQ(FilesOnDisk(), expected);
    EXPECT_GE(m_log.Count("Refusing path"), 1);
}

TEST_F(PlatformStorageManagerTest, FullPathsFollowTheLocationRule)
{
    // Location 1 joins the path to the user folder with forward slashes. Locations 2 and 3 return
    // the path as given, apart from backslashes turned round in the case for 3. Location 0, the
    // cloud, has no full path to give, and 4 has no rule at all, so both come back empty.
    EXPECT_EQ(std::string(m_manager->GetFullPath("vykb_save\\vykb_preferences.xml", 1).CStr()),
              m_user.string() + "/vykb_save/vykb_preferences.xml");
    EXPECT_EQ(std::string(m_manager->GetFullPath("data/textures/a.dds", 2).CStr()), "data/textures/a.dds");
    EXPECT_EQ(std::string(m_manager->GetFullPath("data\\textures\\a.dds", 3).CStr()), "data/textures/a.dds");
    EXPECT_TRUE(m_manager->GetFullPath("a.dds", 0).IsEmpty());
    EXPECT_TRUE(m_manager->GetFullPath("a.dds", 4).IsEmpty());
}

// A save writes a temporary file of a name no caller can use beside the real
// one: a caller's file named like the real one plus a suffix is left alone,
// and leftovers of interrupted saves are hidden from lists and removed by the
// next save in their folder.
TEST_F(PlatformStorageManagerTest, SavesLeaveCallersFilesAloneAndClearTheirOwnLeftovers)
{
    // The prefix from KyStorageFileUtils is what marks a file as the manager's own; the rest is
    // made up in the way of a random suffix.
    const std::string leftover = std::string(KyStorageFileUtils::kTempPrefix) + "Ab12Cd";
    for (KyStorageLocation location : {kStorageLocationUserData, kStorageLocationCloud})
    {
        const fs::path folder = (location == kStorageLocationCloud ? m_cloud : m_user) / "saves";
        WriteFile(folder / "notes.kytmp", "the caller's own file");
        WriteFile(folder / "notes.tmp", "another of the caller's files");
        EXPECT_EQ(Save("old contents", "saves/notes", location), 0);
        EXPECT_EQ(ReadFile(folder / "notes.kytmp"), "the caller's own file");
        EXPECT_EQ(ReadFile(folder / "notes.tmp"), "another of the caller's files");
        EXPECT_EQ(LoadText("saves/notes.kytmp", location), "the caller's own file");

        // A save that died after writing its temporary file.
        WriteFile(folder / leftover, "half a sa");
        EXPECT_EQ(LoadText("saves/notes", location), "old contents");
        const std::vector<std::string> listed = {"notes", "notes.kytmp", "notes.tmp"};
        // The leftover must be missing from this list while the caller's two similar names stay in
        // it. The result is sorted because this test is about which names appear, not their order.
        std::vector<std::string> names = List("saves", location);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, listed);
        // The save goes to another name in the same folder on purpose: clearing leftovers is done
        // per folder, not just for the file being written, and must not touch the finished files
        // there.
        EXPECT_EQ(Save("new contents", "saves/other", location), 0);
        EXPECT_FALSE(fs::exists(folder / leftover));
        EXPECT_EQ(ReadFile(folder / "notes"), "old contents");

        // Nothing of the program's own pattern is left after a save.
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_NE(entry.path().filename().string().rfind(KyStorageFileUtils::kTempPrefix, 0), 0u)
                << entry.path();
    }
    // Callers cannot name such a file, so a save can never take theirs.
    const std::string reserved = "saves/" + leftover;
    // The reserved name is refused for a path location too, where paths are otherwise taken as
    // given.
    for (KyStorageLocation location : {kStorageLocationUserData, kStorageLocationCloud, kStorageLocationPath})
    {
        EXPECT_EQ(Save("x", reserved.c_str(), location), kStorageStatusFailed);
        EXPECT_TRUE(m_manager->GetFullPath(reserved.c_str(), location).IsEmpty());
    }
}

TEST_F(PlatformStorageManagerTest, AWriteThatRunsOutOfRoomIsReportedAndKeepsTheOldFile)
{
    for (KyStorageLocation location : {kStorageLocationUserData, kStorageLocationCloud})
    {
        const fs::path folder = location == kStorageLocationCloud ? m_cloud : m_user;
        ASSERT_EQ(Save("old contents", "user1.dat", location), 0);
        const std::string big(4096, 'n');
        // The child may write at most 100 bytes per file: the write fails midway.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // Going over the file size limit raises SIGXFSZ, which ends the process by default.
            // With the signal ignored the write fails with an error instead, which is the path
            // being tested.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {100, 100};
            setrlimit(RLIMIT_FSIZE, &limit);
            // Only the calling thread survives a fork, so the manager inherited in m_manager has
            // no storage thread in the child. A blocking call on it would wait for nobody, hence a
            // new manager.
            PlatformStorageManager manager(m_user.c_str(), m_cloud.c_str());
            KyStorageResult result;
            const bool served = manager.SaveBlocking(nullptr, big.data(), int32_t(big.size()), "user1.dat",
                                                     location, nullptr, &result);
            // Expectations recorded in the child would not reach the parent, so the outcome
            // travels as the exit code, 0 for the failure that is wanted. Leaving by _exit skips
            // destructors and the rest of the test program, which would otherwise run twice.
            _exit(served && result.m_status == kStorageStatusFailed ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Tells a normal exit from death by a signal; the exit code has a meaning only in the
        // first case.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(ReadFile(folder / "user1.dat"), "old contents");
        // rfind with start position 0 returns 0 exactly when the name begins with the prefix, so
        // anything other than 0 means it is not a temporary file.
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_NE(entry.path().filename().string().rfind(KyStorageFileUtils::kTempPrefix, 0), 0u)
                << entry.path();
    }
}

TEST_F(PlatformStorageManagerTest, SavesCreateNestedFolders)
{
    EXPECT_EQ(Save("deep", "a/b/cc/d/e.dat", kStorageLocationUserData), 0);
    EXPECT_EQ(ReadFile(m_user / "a" / "b" / "cc" / "d" / "e.dat"), "deep");
    EXPECT_EQ(Save("deep", "x\\y\\z.dat", kStorageLocationCloud), 0);
    EXPECT_EQ(ReadFile(m_cloud / "x" / "y" / "z.dat"), "deep");
}

TEST_F(PlatformStorageManagerTest, CallbacksRunOncePerRequestInQueueOrder)
{
    Completions done;
    // Makes Add record the manager's state from inside each callback, which the loop below checks
    // against the kind of request.
    done.manager = m_manager;
    const std::string bytes = "payload";
    WriteFile(m_user / "present.dat", "here");
    const int kRounds = 10;
    for (int i = 0; i < kRounds; ++i)
    {
        const std::string name = "f" + std::to_string(i) + ".dat";
        // Each round queues save, load, list and delete of one file, alternating between locations
        // 0 and 1, with tags that run on from 1. The load finds the payload only if the save
        // before it is complete and the delete after it has not begun.
        m_manager->RequestSave(Tag(i * 4 + 1), bytes.data(), int32_t(bytes.size()), name.c_str(), i % 2, nullptr,
                               done.Save());
        m_manager->RequestLoad(Tag(i * 4 + 2), name.c_str(), i % 2, nullptr, done.Load());
        m_manager->RequestList(Tag(i * 4 + 3), "", 1, done.List());
        m_manager->RequestDelete(Tag(i * 4 + 4), name.c_str(), i % 2, nullptr, done.Delete());
    }
    ASSERT_TRUE(done.WaitFor(size_t(kRounds * 4)));
    ASSERT_EQ(done.entries.size(), size_t(kRounds * 4));
    for (size_t i = 0; i < done.entries.size(); ++i)
    {
        const Completions::Entry& entry = done.entries[i];
        // The entry at index k must carry tag k + 1. Round 3, for example, uses tags 13 to 16, so
        // its load has tag 14 and index 13, and 13 % 4 = 1 picks the l of slid.
        EXPECT_EQ(entry.context, Tag(intptr_t(i) + 1));
        EXPECT_EQ(entry.status, 0) << i;
        EXPECT_EQ(entry.kind, "slid"[i % 4]);
        // Loads and lists are served as reads, saves and deletes as writes.
        EXPECT_EQ(entry.state & 6, (entry.kind == 'l' || entry.kind == 'i') ? 2 : 4);
        if (entry.kind == 'l')
        {
            EXPECT_EQ(entry.data, bytes);
        }
    }
    // The last callback runs while its request still counts as being served, so the state can be
    // nonzero for a moment after WaitFor returns. The polling is bounded at 2000 steps of 5 ms,
    // about 10 seconds.
    for (int tries = 0; tries < 2000 && m_manager->GetState() != 0; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(m_manager->GetState(), 0);
}

TEST_F(PlatformStorageManagerTest, RequestsFromSeveralThreadsKeepEachThreadsOrder)
{
    Completions done;
    const int kThreads = 4;
    const int kEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                m_manager->RequestList(Tag(t * 1000 + i + 1), "", kStorageLocationUserData, done.List());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(done.WaitFor(size_t(kThreads * kEach)));
    // Requests of different threads may interleave in any way, so each thread has its own counter
    // and only the order within a thread is checked.
    std::vector<int> next(kThreads, 0);
    for (const Completions::Entry& entry : done.entries)
    {
        const intptr_t tag = reinterpret_cast<intptr_t>(entry.context) - 1;
        const int thread = int(tag / 1000);
        EXPECT_EQ(tag % 1000, next[size_t(thread)]) << "thread " << thread;
        ++next[size_t(thread)];
    }
    EXPECT_EQ(next, std::vector<int>(kThreads, kEach));
}

TEST_F(PlatformStorageManagerTest, DestroyingFinishesTheCurrentRequestAndDropsTheRest)
{
    ServerGate gate;
    Completions later;
    m_manager->RequestList(nullptr, "", 1, gate.Callbacks());
    // Without this wait the first list might still be queued, and the state and queue length
    // checked below would come out differently.
    ASSERT_TRUE(gate.WaitEntered());
    for (int i = 0; i < 3; ++i)
        m_manager->RequestList(nullptr, "", 1, later.List());
    // Bit 1 says that requests are waiting and bit 2 that a read is being served, here the gated
    // list.
    EXPECT_EQ(m_manager->GetState(), 1 | 2);

    PlatformStorageManager* manager = m_manager;
    // Hands over ownership: with the member null, TearDown does not delete the manager a second
    // time. The delete needs its own thread because it waits for the gated callback, which this
    // thread has yet to release.
    m_manager = nullptr;
    std::thread destroyer([manager] { delete manager; });
    // The finish request joins the queue once the destructor has begun.
    while (manager->GetQueueLength() < 4)
        std::this_thread::yield();
    // Opened only once the three lists and the finish request are all queued. Opened earlier, the
    // storage thread could go on to serve the lists before it is told to stop.
    gate.Open();
    destroyer.join();
    EXPECT_EQ(gate.calls, 1);
    // Dropped requests get no callback at all, so code that waits for one must not rely on it
    // across the manager's destruction. The log counts the three lists and leaves out the finish
    // request.
    EXPECT_TRUE(later.entries.empty());
    EXPECT_EQ(KyStorageManager::GetInstance(), nullptr);
    EXPECT_EQ(m_log.Count("dropped 3 queued storage requests"), 1);
}

TEST_F(PlatformStorageManagerTest, ListsNameFilesRelativeToThePrefix)
{
    WriteFile(m_user / "prefs" / "a.xml", "1");
    WriteFile(m_user / "prefs" / "sub" / "b.xml", "2");
    WriteFile(m_user / "other.xml", "3");
    const std::vector<std::string> local = {"a.xml", "sub/b.xml"};
    // Names are relative to the prefix and include files in subfolders. A backslash at the end of
    // the prefix makes no difference.
    EXPECT_EQ(List("prefs", kStorageLocationUserData), local);
    EXPECT_EQ(List("prefs\\", kStorageLocationUserData), local);
    // Starts at -1 so that the 0 checked below must have come from the request: listing a folder
    // that does not exist is an empty success, not an error.
    int32_t status = -1;
    EXPECT_TRUE(List("nothing_here", kStorageLocationUserData, &status).empty());
    EXPECT_EQ(status, 0);

    WriteFile(m_cloud / "profiles" / "user1.dat", "1");
    WriteFile(m_cloud / "profiles" / "user2.dat", "2");
    WriteFile(m_cloud / "profilesX.dat", "3");
    const std::vector<std::string> cloud = {"user1.dat", "user2.dat"};
    // The prefix stands for a folder, not for the start of a name, so profilesX.dat is left out
    // although it begins with the same letters.
    EXPECT_EQ(List("profiles", kStorageLocationCloud), cloud);
    EXPECT_EQ(List("profiles\\", kStorageLocationCloud), cloud);
    // The empty prefix stands for "/", which no cloud name begins with.
    EXPECT_TRUE(List("", kStorageLocationCloud).empty());
}

TEST_F(PlatformStorageManagerTest, DeletesOfFilesAndFolders)
{
    WriteFile(m_user / "one.dat", "1");
    EXPECT_EQ(Delete("one.dat", kStorageLocationUserData), 0);
    EXPECT_FALSE(fs::exists(m_user / "one.dat"));
    EXPECT_EQ(Delete("one.dat", kStorageLocationUserData), kStorageStatusNotFound);

    WriteFile(m_user / "surveys" / "s1.xml", "1");
    WriteFile(m_user / "surveys" / "deep" / "s2.xml", "2");
    // Deleting a folder has to be asked for through the options. Without that it fails, says so in
    // the log and leaves the content alone.
    EXPECT_EQ(Delete("surveys", kStorageLocationUserData), kStorageStatusFailed);
    EXPECT_TRUE(fs::exists(m_user / "surveys" / "s1.xml"));
    EXPECT_EQ(m_log.Count("Requesting to delete directory"), 1);
    EXPECT_EQ(Delete("surveys/", kStorageLocationUserData, true), 0);
    EXPECT_FALSE(fs::exists(m_user / "surveys"));
    EXPECT_TRUE(fs::exists(m_user));

    // Locations that take paths as given never delete folders, whatever the
    // options say: the path may name any folder of the machine.
    const fs::path outside = m_root / "outside";
    WriteFile(outside / "keep.dat", "keep");
    for (KyStorageLocation location : {kStorageLocationPath, kStorageLocationPathAlt})
    {
        EXPECT_EQ(Delete(outside.c_str(), location, true), kStorageStatusFailed);
        EXPECT_EQ(Delete((outside.string() + "/").c_str(), location, true), kStorageStatusFailed);
        EXPECT_EQ(ReadFile(outside / "keep.dat"), "keep");
    }
    // Two locations with two spellings each, with and without the final slash, make four refusals.
    EXPECT_EQ(m_log.Count("Refusing to delete directory"), 4);
    // Files there are deleted as before.
    EXPECT_EQ(Delete((outside / "keep.dat").c_str(), kStorageLocationPathAlt), 0);
    EXPECT_FALSE(fs::exists(outside / "keep.dat"));

    // Cloud: a missing name with the option deletes every file in the folder
    // of that name, and no neighbour whose name merely begins with it.
    WriteFile(m_cloud / "saves" / "a.dat", "1");
    WriteFile(m_cloud / "saves" / "b.dat", "2");
    WriteFile(m_cloud / "keep.dat", "3");
    WriteFile(m_cloud / "saves_old.dat", "4");
    Completions done;
    KyStorageDeleteOptions options;
    options.m_enableDeleteDirectory = 1;
    m_manager->RequestDelete(Tag(9), "saves", kStorageLocationCloud, &options, done.Delete());
    ASSERT_TRUE(done.WaitFor(1));
    // Serves as a barrier. Requests are served in order, so once this blocking delete returns, any
    // second callback for the folder's request would have arrived, and the size check below proves
    // there was just one.
    KyStorageResult flush;
    m_manager->DeleteBlocking(nullptr, "keep.dat", kStorageLocationCloud, nullptr, &flush);
    EXPECT_EQ(flush.m_status, 0);
    ASSERT_EQ(done.entries.size(), 1u);
    EXPECT_EQ(done.entries[0].status, 0);
    EXPECT_FALSE(fs::exists(m_cloud / "saves" / "a.dat"));
    EXPECT_FALSE(fs::exists(m_cloud / "saves" / "b.dat"));
    EXPECT_EQ(ReadFile(m_cloud / "saves_old.dat"), "4");
    // The files are gone, so the cloud no longer knows the name: with nothing left under it, the
    // delete finds nothing.
    EXPECT_EQ(Delete("saves", kStorageLocationCloud), kStorageStatusNotFound);
}

// A file whose saves keep failing (the game tries again every second) is told
// once; a save that succeeds says so, and a later failure is told again.
TEST_F(PlatformStorageManagerTest, AFileWhoseSavesKeepFailingIsToldOnceUntilOneSucceeds)
{
    m_manager->SetCloudQuota(64);
    // Uses 40 of the 64 bytes, leaving 24. The saves of 30 below cannot fit, since 40 + 30 = 70,
    // and one of 24 fits exactly.
    ASSERT_EQ(Save(std::string(40, 'a'), "a.dat", kStorageLocationCloud), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Save(std::string(30, 'b'), "b.dat", kStorageLocationCloud), kStorageStatusFailed);
    // Three failed saves, one message. The count is of messages containing this text, so the out
    // of space variant later in the test adds to it as well.
    EXPECT_EQ(m_log.Count("Failed to write in the cloud"), 1);
    EXPECT_EQ(Save(std::string(24, 'b'), "b.dat", kStorageLocationCloud), 0);
    EXPECT_EQ(m_log.Count("Wrote b.dat in the cloud again after failed writes"), 1);
    // The quota is used up now: out of space, told again.
    EXPECT_EQ(Save(std::string(30, 'b'), "b.dat", kStorageLocationCloud), kStorageStatusCloudFull);
    EXPECT_EQ(m_log.Count("Failed to write in the cloud"), 2);
    // Another file's failures are its own.
    EXPECT_EQ(Save(std::string(30, 'c'), "c.dat", kStorageLocationCloud), kStorageStatusCloudFull);
    EXPECT_EQ(m_log.Count("Failed to write in the cloud"), 3);
}

TEST_F(PlatformStorageManagerTest, AFullCloudReportsOutOfSpace)
{
    m_manager->SetCloudQuota(64);
    EXPECT_EQ(Save(std::string(40, 'a'), "a.dat", kStorageLocationCloud), 0);
    // The status depends on what is left. With 24 bytes free, a save of 30 is a plain failure;
    // once b.dat has taken the last 24, even the single byte below is reported as a full cloud.
    EXPECT_EQ(Save(std::string(30, 'b'), "b.dat", kStorageLocationCloud), kStorageStatusFailed);
    EXPECT_EQ(Save(std::string(24, 'b'), "b.dat", kStorageLocationCloud), 0);
    EXPECT_EQ(Save("c", "c.dat", kStorageLocationCloud), kStorageStatusCloudFull);
    EXPECT_EQ(m_log.Count("Failed to write in the cloud, out of space"), 1);
    // Replacing a file counts its new size, not both.
    EXPECT_EQ(Save(std::string(40, 'A'), "a.dat", kStorageLocationCloud), 0);
    EXPECT_FALSE(fs::exists(m_cloud / "c.dat"));
}

TEST_F(PlatformStorageManagerTest, InjectedFailuresFailEveryOperation)
{
    // The files exist beforehand, so a failure cannot be put down to a missing file. At 100
    // percent no operation gets through.
    WriteFile(m_user / "x.dat", "x");
    WriteFile(m_cloud / "x.dat", "x");
    m_manager->m_randomFailurePercent = 100.0f;
    for (KyStorageLocation location : {kStorageLocationCloud, kStorageLocationUserData})
    {
        EXPECT_EQ(Load("x.dat", location).m_status, kStorageStatusFailed);
        EXPECT_EQ(Save("y", "x.dat", location), kStorageStatusFailed);
        EXPECT_EQ(Delete("x.dat", location), kStorageStatusFailed);
        int32_t status = 0;
        List("", location, &status);
        EXPECT_EQ(status, kStorageStatusFailed);
    }
    // One message for each of the two locations.
    EXPECT_EQ(m_log.Count("Random failure loading"), 2);
    EXPECT_EQ(m_log.Count("Random failure saving"), 2);
    EXPECT_EQ(m_log.Count("Random failure deleting"), 2);
    EXPECT_EQ(m_log.Count("Random failure listing prefix"), 2);
    EXPECT_EQ(ReadFile(m_user / "x.dat"), "x");
}

TEST_F(PlatformStorageManagerTest, BlockingCallsOnTheStorageThreadAreRefused)
{
    struct Probe
    {
        PlatformStorageManager* manager;
        // Starts as true so that the false expected at the end can only have been written by the
        // callback.
        bool served = true;
    } probe{m_manager};
    KyStorageListCallbacks callbacks;
    callbacks.Add(
        [](void* self, KyStorageListResult*) {
            Probe* p = static_cast<Probe*>(self);
            KyStorageLoadResult result;
            // A blocking call waits for the storage thread, and here the storage thread is the
            // caller, so waiting could never end. The call returns false instead of serving the
            // request.
            p->served = p->manager->LoadBlocking(nullptr, "x.dat", 1, nullptr, &result);
        },
        &probe);
    m_manager->RequestList(nullptr, "", 1, callbacks);
    KyStorageResult flush;
    // Queued behind the list, so when it returns the callback has run and probe.served can be read
    // here. Its own status does not matter, as the file does not exist.
    ASSERT_TRUE(m_manager->DeleteBlocking(nullptr, "none.dat", 1, nullptr, &flush));
    EXPECT_FALSE(probe.served);
    EXPECT_EQ(KyStorageManager::GetInstance(), m_manager);
    EXPECT_FALSE(IsRunningUnderWow64());
}

TEST_F(PlatformStorageManagerTest, SaveBytesAreReadWhenTheRequestIsServed)
{
    // A request queued behind a blocked one sees the caller's bytes as they
    // are when its turn comes.
    ServerGate gate;
    // Keeps the storage thread from reaching the save until the bytes have been changed, which
    // makes the outcome certain instead of a race.
    m_manager->RequestList(nullptr, "", 1, gate.Callbacks());
    char bytes[] = "before";
    Completions done;
    m_manager->RequestSave(nullptr, bytes, 6, "late.dat", 1, nullptr, done.Save());
    // The save was queued with the earlier bytes, yet the later ones are written. A caller must
    // therefore keep the buffer alive and unchanged until its completion arrives. The 6 bytes
    // leave out the closing zero.
    std::memcpy(bytes, "after!", 6);
    gate.Open();
    ASSERT_TRUE(done.WaitFor(1));
    EXPECT_EQ(ReadFile(m_user / "late.dat"), "after!");
}

namespace
{
// Lockstep on for one test, off again however it ends.
struct LockstepOn
{
    // Tied to a scope because a failed ASSERT returns from the test early, and the switch is
    // static: left on, it would hold the queued requests of later tests.
    LockstepOn() { KyStorageManager::SetLockstep(true); }
    ~LockstepOn() { KyStorageManager::SetLockstep(false); }
};
}  // namespace

TEST_F(PlatformStorageManagerTest, InLockstepRequestsAreServedWholeAtTheNextUpdate)
{
    LockstepOn lockstep;
    WriteFile(m_user / "present.dat", "here");
    Completions done;
    // A list whose callback queues the next request of its chain.
    struct Chain
    {
        PlatformStorageManager* manager;
        Completions* done;
    } chain{m_manager, &done};
    KyStorageListCallbacks chained;
    chained.Add(
        [](void* self, KyStorageListResult* result) {
            Chain* c = static_cast<Chain*>(self);
            c->done->Add({'i', result->m_context, result->m_status, {}, {}, 0});
            // Runs on the storage thread during the update, so it shows what happens to a request
            // made while a batch is being served.
            c->manager->RequestLoad(Tag(4), "present.dat", 1, nullptr, c->done->Load());
        },
        &chain);
    const std::string bytes = "payload";
    m_manager->RequestSave(Tag(1), bytes.data(), int32_t(bytes.size()), "saved.dat", 1, nullptr, done.Save());
    m_manager->RequestLoad(Tag(2), "present.dat", 1, nullptr, done.Load());
    m_manager->RequestList(Tag(3), "", 1, chained);

    // Held until the frame's update, however long the frame takes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard<std::mutex> guard(done.lock);
        EXPECT_TRUE(done.entries.empty());
    }
    // The callbacks could be held back while the work was already done; the missing file shows
    // that the save itself has not started.
    EXPECT_FALSE(fs::exists(m_user / "saved.dat"));
    EXPECT_EQ(m_manager->GetState() & 1, 1);
    EXPECT_EQ(m_manager->GetQueueLength(), 3);

    // The update returns once all three have been served, their callbacks run.
    m_manager->Update(1.0f / 60.0f);
    {
        // The lock is needed even though the update has returned, since the storage thread is the
        // one that writes to entries.
        std::lock_guard<std::mutex> guard(done.lock);
        ASSERT_EQ(done.entries.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(done.entries[i].context, Tag(intptr_t(i) + 1));
            EXPECT_EQ(done.entries[i].status, 0) << i;
        }
        EXPECT_EQ(done.entries[1].data, "here");
    }
    EXPECT_EQ(ReadFile(m_user / "saved.dat"), bytes);
    // The load the list's callback asked for waits for the next frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard<std::mutex> guard(done.lock);
        EXPECT_EQ(done.entries.size(), 3u);
    }
    // Exactly 1: a request is waiting and nothing is being read or written.
    EXPECT_EQ(m_manager->GetState(), 1);
    m_manager->Update(1.0f / 60.0f);
    {
        std::lock_guard<std::mutex> guard(done.lock);
        ASSERT_EQ(done.entries.size(), 4u);
        EXPECT_EQ(done.entries[3].context, Tag(4));
        EXPECT_EQ(done.entries[3].data, "here");
    }
    EXPECT_EQ(m_manager->GetState(), 0);

    // A blocking call does not wait for a frame that cannot come meanwhile.
    EXPECT_EQ(LoadText("present.dat", 1), "here");
    EXPECT_EQ(m_manager->GetState(), 0);
}
