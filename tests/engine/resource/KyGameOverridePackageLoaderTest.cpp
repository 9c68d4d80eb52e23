/*
 * Runs the override package loader from start to end against a fake object store, a fake session
 * and a temporary user folder. A typical test fills the cache folder and the store's canned
 * replies, begins an update or a cached activation, and lets Run tick the loader until it is done.
 * It then compares the keys asked for, the cache files, the text of one probe resource, the
 * announcements and the log. The resource manager, downloader, endpoints and game thread mark are
 * process-wide, so SetUp installs them for each test and TearDown takes them out again.
 */
#include "engine/resource/KyGameOverridePackageLoader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/core/KyAssert.h"
#include "platform/http/KyDigestUtils.h"
#include "engine/resource/IKyGameSessionManager.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyPakFormat.h"
#include "engine/resource/KyResourceBlob.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyResourceTestSupport.h"
#include "engine/resource/storage/PlatformStorageManager.h"
#include "platform/http/KyNetworkDownloader.h"
#include "platform/http/KyS3Settings.h"
#include "tools/KyPakWriter.h"

namespace
{
// The single resource that Package writes. Tests vary its text, so reading it back shows whether
// an old, a new or no package is in force.
constexpr const char* kResourceName = "design/global/override_test.xml";
// The 59 is what FakeSession::GetNetworkVersion returns and has to change with it. The store
// matches keys by exact text, so any other key gets a 404, which the loader takes for an absent
// manifest.
constexpr const char* kManifestKey = "override_59/override_win32/override_package_manifest";
constexpr const char* kPackageKey = "override_59/override_win32/override_package";
// Entered compares these two with the function names of captured log lines, so renaming either
// state or its OnEnter means changing them here.
constexpr const char* kDone = "KyGameOverridePackageLoader::StateOverridePackageDone::OnEnter";
constexpr const char* kError = "KyGameOverridePackageLoader::StateOverridePackageError::OnEnter";

// What the fake store answers for one key.
struct Reply
{
    // False makes the store hand back no request object at all.
    bool m_makeRequest = true;
    // False lets the request finish but makes ReadResponse fail; status and body then play no
    // part.
    bool m_hasReply = true;
    int32_t m_status = 200;
    std::string m_body;
};

class FakeRequest : public PlatformHttpRequest
{
public:
    explicit FakeRequest(const Reply& reply) : m_reply(reply) {}
    // Finished only on the second poll, so owners must keep polling.
    bool IsIdle() override { return ++m_polls > 1; }
    bool ReadResponse(PlatformHttpResponse& out) override
    {
        // Clearing comes before the failure return, so a caller that reuses its response object
        // does not find the status or body of an earlier reply in it.
        out.Clear();
        if (!m_reply.m_hasReply)
            return false;
        out.m_statusCode = m_reply.m_status;
        // The body is lent, not copied: it points into this request's own Reply and is valid only
        // while the request lives.
        out.m_body = reinterpret_cast<const uint8_t*>(m_reply.m_body.data());
        out.m_bodySize = uint32_t(m_reply.m_body.size());
        return true;
    }

private:
    // A copy, so a test can replace the store's reply for the key without changing a request
    // already made.
    Reply m_reply;
    int m_polls = 0;
};

// A local object store: canned replies by key, 404 for any other key.
class FakeDownloader : public KyNetworkDownloader
{
public:
    std::unique_ptr<PlatformHttpRequest> CreateAndSendDownloadS3Request(KyS3Settings& endpoint,
                                                                        const char* key) override
    {
        // Recorded before the lookup, so keys answered with a 404 or with no request count as
        // asked for too. Tests compare the whole list, which also catches extra requests and a
        // wrong order.
        m_keys.push_back(key);
        m_endpoints.push_back(endpoint);
        Reply reply;
        reply.m_status = 404;
        auto it = m_replies.find(key);
        if (it != m_replies.end())
            reply = it->second;
        if (!reply.m_makeRequest)
            return nullptr;
        return std::make_unique<FakeRequest>(reply);
    }

    std::map<std::string, Reply> m_replies;
    std::vector<std::string> m_keys;
    std::vector<KyS3Settings> m_endpoints;
};

// Records announcements instead of applying them. The lock covers each access to the list, so an
// announcement may come from another thread than the one that checks it.
class FakeSession : public IKyGameSessionManager
{
public:
    void ApplyOverridePackage(int32_t context, int32_t packageId, int32_t step) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.emplace_back(context, packageId, step);
    }
    uint32_t GetNetworkVersion() const override { return 59; }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.clear();
    }

    // Returns a copy made under the lock; a reference would let the caller read the list after the
    // lock is released.
    std::vector<std::tuple<int32_t, int32_t, int32_t>> Calls()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls;
    }

private:
    std::mutex m_lock;
    std::vector<std::tuple<int32_t, int32_t, int32_t>> m_calls;
};

// The three announcement steps of one package id, repeated when a path
// announces it twice (a failed load applies 0, then the deletion does).
std::vector<std::tuple<int32_t, int32_t, int32_t>> Announced(int32_t context, int32_t packageId, int times = 1)
{
    // Announced(1, 0, 2) gives six entries: (1, 0, 1), (1, 0, 2), (1, 0, 3) and the same three
    // again. Comparing full lists makes a missing, extra or reordered step fail.
    std::vector<std::tuple<int32_t, int32_t, int32_t>> calls;
    for (int i = 0; i < times; ++i)
        for (int32_t step = 1; step <= 3; ++step)
            calls.emplace_back(context, packageId, step);
    return calls;
}

// Builds a real package in memory. Its id is stored in the package itself, apart from the id in a
// manifest, which lets a test make the two disagree.
std::string Package(uint32_t packageId, const std::string& text)
{
    KyPakWriter writer;
    writer.SetPackageId(packageId);
    writer.AddText(kResourceName, text, KyPakWriter::kCompress);
    std::vector<uint8_t> bytes;
    // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and does not
    // compile in a function that returns a string.
    EXPECT_TRUE(writer.Build(bytes));
    return std::string(bytes.begin(), bytes.end());
}

std::string Sha256Hex(const std::string& bytes)
{
    uint8_t digest[KyDigestUtils::kSha256Size];
    EXPECT_TRUE(KyDigestUtils::Sha256(bytes.data(), bytes.size(), digest));
    std::string hex;
    // Room for two hex digits and the terminating null. The "%02x" format keeps leading zeros, so
    // byte 0x0A becomes "0a" and a digest always has 64 digits.
    char pair[3];
    for (uint8_t byte : digest)
    {
        std::snprintf(pair, sizeof(pair), "%02x", byte);
        hex += pair;
    }
    return hex;
}

// Has to match FormatManifest character for character, since one test compares the two. Id and
// size are 64-bit so that tests can write values a 32-bit field cannot hold; nothing is checked
// here.
std::string Manifest(int64_t id, int64_t size, const std::string& sha256)
{
    std::ostringstream text;
    text << "<packages><package id=\"" << id << "\" size=\"" << size << "\" sha256=\"" << sha256
         << "\"/></packages>";
    return text.str();
}

// Size and digest are taken over the finished package bytes, not over the text inside. The id is
// the caller's and has to equal the one given to Package for the manifest to be true.
std::string ManifestFor(uint32_t id, const std::string& package)
{
    return Manifest(id, int64_t(package.size()), Sha256Hex(package));
}

// The counter is the address given to AddDownloadListener, so the int must still exist whenever
// the loader notifies.
void CountNotification(void* counter) { ++*static_cast<int*>(counter); }

class KyGameOverridePackageLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test thread is the game thread: the layer must change on it.
        KyGameThread::SetCurrent();
        // Saved before the swap, so that a manager set up elsewhere in the same process is back in
        // place after TearDown.
        m_previousResources = KyResourceManager::PeekInstance();
        KyResourceManager::SetInstance(new KyResourceManager());
        m_storage = std::make_unique<PlatformStorageManager>(m_user.Path().c_str(), "");
        // The downloader is a member of the fixture, so this pointer has to be withdrawn before
        // the fixture is destroyed; TearDown does that.
        KyNetworkDownloader::SetInstance(&m_downloader);
        const std::string settings = m_user.Write(
            "settings.xml", "<override_packages><endpoint host=\"store.example\" bucket=\"packages\" "
                            "region=\"eu-1\" access_key_id=\"KEYID\" secret_key=\"SECRET\"/></override_packages>");
        // Checked last: if it fails, GoogleTest skips the test body but still calls TearDown,
        // which then finds everything it takes down already in place.
        ASSERT_TRUE(KyGameOverridePackageLoader::LoadEndpointSettings(settings.c_str()));
    }

    void TearDown() override
    {
        // Resource jobs and storage work are waited out first, because either could otherwise
        // still be using the storage or the manager when these are destroyed.
        KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
        while (m_storage->GetState() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_storage.reset();
        // Destroys the manager made in SetUp and then restores the earlier one. In the other order
        // the earlier one would be destroyed.
        KyResourceManager::DestroyInstance();
        KyResourceManager::SetInstance(m_previousResources);
        KyNetworkDownloader::SetInstance(nullptr);
        // The endpoints are static and outlive the fixture. Empty settings replace both, so no
        // later test inherits a store from this one.
        KyS3Settings::SetReadEndpoint(KyS3Settings());
        KyS3Settings::SetUploadEndpoint(KyS3Settings());
        KyGameThread::Clear();
    }

    // Ticks the loader and the job pump until the loader is done.
    void Run(KyGameOverridePackageLoader& loader)
    {
        // Each turn sleeps at least 100 microseconds, so 100000 turns give a stuck loader ten
        // seconds or more before the assertion names its state. A loader that was never begun is
        // not done either, so a Begin call has to come first.
        for (int i = 0; i < 100000 && !loader.IsDone(); ++i)
        {
            loader.Update(0.0f);
            KyAsyncResourceCreator::GetInstance()->Update();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        // A failing ASSERT returns from Run alone; the calling test goes on to its own checks.
        ASSERT_TRUE(loader.IsDone()) << "stuck in " << loader.GetCurrentStateName();
    }

    // Searches the lines captured since the log was last cleared, so an entry from an earlier run
    // matches as well until a test clears them.
    bool Entered(const char* function) const
    {
        for (const auto& line : m_log.m_lines)
            if (line.function == function)
                return true;
        return false;
    }

    // A file of the user's folder, or "<missing>".
    std::string UserFile(const char* relative) const
    {
        // Binary mode keeps the bytes as stored; text mode on Windows would turn CR LF into LF. An
        // empty file gives an empty string, which stays distinct from "<missing>".
        std::ifstream in(m_user.Path(relative), std::ios::binary);
        if (!in)
            return "<missing>";
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    std::string Cached() const { return UserFile("cache/override_package"); }
    std::string CachedManifest() const { return UserFile("cache/override_package_manifest"); }

    // Writes no manifest. An update can still use such a package, because it checks it against the
    // store's manifest, but start-up activation refuses it.
    void WriteCache(const std::string& bytes) { m_user.Write("cache/override_package", bytes); }
    // The store offers the package with its manifest.
    void Publish(uint32_t id, const std::string& package)
    {
        // The values follow the member order of Reply: request made, reply present, status, body.
        m_downloader.m_replies[kManifestKey] = {true, true, 200, ManifestFor(id, package)};
        m_downloader.m_replies[kPackageKey] = {true, true, 200, package};
    }
    // A package as a download stores it: with its manifest beside it.
    void WriteCacheWithManifest(uint32_t id, const std::string& package)
    {
        WriteCache(package);
        m_user.Write("cache/override_package_manifest", ManifestFor(id, package));
    }

    // The resource as the game would load it now.
    std::string Served() const
    {
        // Asks the resource manager, so the result shows the layer in force and not what the cache
        // file holds.
        KyResourceBlob blob;
        if (!KyResourceManager::GetInstance()->LoadResourceAsBinary(
                KyResourceManager::CalculateResourceNameHash(kResourceName), blob))
            return "<missing>";
        return std::string(reinterpret_cast<const char*>(blob.GetData()), blob.GetSize());
    }

    // Activates the cached package the way start-up does, then forgets what it announced.
    void ActivateCached(uint32_t id, const std::string& package)
    {
        WriteCacheWithManifest(id, package);
        // This loader is gone when the helper returns, but the layer stays in force in the
        // resource manager. Tests that expect a failed update to keep the old package rely on
        // that.
        KyGameOverridePackageLoader loader(&m_session);
        ASSERT_TRUE(loader.BeginActivateCachedOverridePackage(1));
        Run(loader);
        // The package passed in has to hold the text "old". Checking it here reports a layer that
        // never came into force at its source and not as a puzzling failure later.
        ASSERT_EQ(Served(), "old");
        m_log.m_lines.clear();
        m_session.Clear();
    }

    KyTempFolder m_user;
    KyResourceLogCapture m_log;
    KyResourceManager* m_previousResources = nullptr;
    std::unique_ptr<PlatformStorageManager> m_storage;
    FakeDownloader m_downloader;
    FakeSession m_session;
};

TEST_F(KyGameOverridePackageLoaderTest, NewPackageIsVerifiedStoredAndLaidOverTheResources)
{
    // Id 6 in the cache against id 7 in the manifest forces the download path.
    WriteCache(Package(6, "stale"));
    const std::string package = Package(7, "new");
    Publish(7, package);

    KyGameOverridePackageLoader loader(&m_session);
    int notifications = 0;
    loader.AddDownloadListener(CountNotification, &notifications);
    ASSERT_TRUE(loader.BeginUpdateOverridePackage(2));
    Run(loader);

    EXPECT_EQ(m_downloader.m_keys, (std::vector<std::string>{kManifestKey, kPackageKey}));
    // Endpoint and credentials come from the settings file.
    ASSERT_EQ(m_downloader.m_endpoints.size(), 2u);
    EXPECT_EQ(m_downloader.m_endpoints[0].m_host, "store.example");
    EXPECT_EQ(m_downloader.m_endpoints[0].m_bucket, "packages");
    EXPECT_EQ(m_downloader.m_endpoints[0].m_region, "eu-1");
    EXPECT_EQ(m_downloader.m_endpoints[0].m_accessKeyId, "KEYID");
    EXPECT_EQ(m_downloader.m_endpoints[0].m_secretAccessKey, "SECRET");
    EXPECT_EQ(Cached(), package);
    EXPECT_EQ(Served(), "new");
    EXPECT_EQ(m_session.Calls(), Announced(2, 7));
    // One notification for the manifest and one for the package.
    EXPECT_EQ(notifications, 2);
    EXPECT_TRUE(m_log.Has(kLogStatus, "Did not find cached override package with unique id in manifest. Downloading a new one."));
    EXPECT_TRUE(m_log.Has(kLogStatus, "Successfully saved downloaded override package to storage"));
    EXPECT_TRUE(Entered(kDone));
    EXPECT_FALSE(Entered(kError));
    EXPECT_FALSE(loader.IsTimeSkewed());
    // The manifest is kept beside the package for the next start-up.
    EXPECT_EQ(CachedManifest(), ManifestFor(7, package));
    KyGameOverridePackageLoader::Manifest stored;
    const std::string text = CachedManifest();
    ASSERT_TRUE(KyGameOverridePackageLoader::ParseManifest(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                                           stored));
    EXPECT_EQ(stored.m_id, 7);
}

TEST_F(KyGameOverridePackageLoaderTest, APackageChangedInTheCacheIsNotServedAtTheNextStartUp)
{
    const std::string package = Package(7, "new");
    Publish(7, package);
    {
        KyGameOverridePackageLoader loader(&m_session);
        ASSERT_TRUE(loader.BeginUpdateOverridePackage(2));
        Run(loader);
    }
    ASSERT_EQ(Served(), "new");

    // Start-up activates the stored package when it is the one its manifest names.
    KyResourceManager::GetInstance()->ClearOverridePakFiles();
    {
        // A new loader on the same folder plays the restart: what it learns about the package
        // comes from the two files in the cache.
        KyGameOverridePackageLoader loader(&m_session);
        ASSERT_TRUE(loader.BeginActivateCachedOverridePackage(1));
        Run(loader);
        EXPECT_TRUE(Entered(kDone));
    }
    EXPECT_EQ(Served(), "new");

    // The same file edited in place (same size, same id) is not.
    std::string edited = package;
    // Flips the lowest bit of the last byte. Size and header stay as they were, so the digest is
    // what gives the edit away.
    edited[edited.size() - 1] ^= 0x01;
    WriteCache(edited);
    KyResourceManager::GetInstance()->ClearOverridePakFiles();
    // The two successful runs left six entries, three for context 2 and three for context 1. The
    // comparison below wants those of the refused run alone.
    m_session.Clear();
    m_log.m_lines.clear();
    {
        KyGameOverridePackageLoader loader(&m_session);
        ASSERT_TRUE(loader.BeginActivateCachedOverridePackage(1));
        Run(loader);
    }
    EXPECT_TRUE(m_log.Has(kLogError, "override package digest does not match the manifest"));
    EXPECT_TRUE(m_log.Has(kLogError, "Loaded an invalid override package"));
    EXPECT_TRUE(Entered(kError));
    EXPECT_EQ(Served(), "<missing>");
    EXPECT_EQ(Cached(), "<missing>");
    EXPECT_EQ(CachedManifest(), "<missing>");
    EXPECT_EQ(m_session.Calls(), Announced(1, 0, 2));
}

TEST_F(KyGameOverridePackageLoaderTest, CurrentCachedPackageIsActivatedWithoutDownloadingIt)
{
    const std::string package = Package(7, "cached");
    // No manifest is stored beside the package; the store's own supplies the id, size and digest.
    // The store has no reply for the package, so a needless download would show up as a second
    // key.
    WriteCache(package);
    m_downloader.m_replies[kManifestKey] = {true, true, 200, ManifestFor(7, package)};

    KyGameOverridePackageLoader loader(&m_session);
    ASSERT_TRUE(loader.BeginUpdateOverridePackage(3));
    Run(loader);

    EXPECT_EQ(m_downloader.m_keys, (std::vector<std::string>{kManifestKey}));
    EXPECT_TRUE(m_log.Has(kLogStatus, "Using cached override package because it matches unique id in manifest"));
    EXPECT_EQ(Served(), "cached");
    EXPECT_EQ(m_session.Calls(), Announced(3, 7));
    EXPECT_TRUE(Entered(kDone));
}

TEST_F(KyGameOverridePackageLoaderTest, CachedPackageWithTheRightIdButOtherBytesIsDropped)
{
    // Same id, other content: the manifest's digest tells them apart.
    WriteCache(Package(7, "corrupted"));
    // Both ids are 7, so the loader picks the cached file over a download. The mismatch comes out
    // when that file is loaded, and the run ends with the cache deleted.
    m_downloader.m_replies[kManifestKey] = {true, true, 200, ManifestFor(7, Package(7, "published"))};

    KyGameOverridePackageLoader loader(&m_session);
    ASSERT_TRUE(loader.BeginUpdateOverridePackage(2));
    Run(loader);

    EXPECT_TRUE(m_log.Has(kLogError, "Loaded an invalid override package"));
    EXPECT_EQ(Cached(), "<missing>");
    EXPECT_EQ(Served(), "<missing>");
    EXPECT_EQ(m_session.Calls(), Announced(2, 0, 2));
    EXPECT_TRUE(Entered(kError));
}

TEST_F(KyGameOverridePackageLoaderTest, MissingManifestDeletesTheCachedPackageAndAnnouncesNone)
{
    ActivateCached(5, Package(5, "old"));
    KyGameOverridePackageLoader loader(&m_session);
    // The store holds no replies here, so the manifest request gets a 404. That counts as a valid
    // answer, "no override exists", and so the run deletes the package and ends in Done, while an
    // unreachable store keeps it.
    ASSERT_TRUE(loader.BeginUpdateOverridePackage(2));
    Run(loader);

    EXPECT_TRUE(m_log.Has(kLogStatus, "An override package manifest is not present for network version 59"));
    EXPECT_EQ(Cached(), "<missing>");
    EXPECT_EQ(CachedManifest(), "<missing>");
    EXPECT_EQ(Served(), "<missing>");
    EXPECT_EQ(KyResourceManager::GetInstance()->GetOverrideResourceCount(), 0u);
    // Announced once, not twice: the deletion runs without a failed load before it.
    EXPECT_EQ(m_session.Calls(), Announced(2, 0));
    EXPECT_TRUE(Entered(kDone));
}

// The store is unreachable or refuses the manifest: the package activated
// earlier stays in force and nothing is announced.
TEST_F(KyGameOverridePackageLoaderTest, StoreFailuresKeepTheActivePackage)
{
    struct Case
    {
        const char* name;
        Reply reply;
        bool timeSkewed;
        int notifications;
        const char* line;
    };
    // Status 403 appears twice, and the code in the body tells the cases apart.
    // RequestTimeTooSkewed sets the flag and holds back the notification; AccessDenied is a plain
    // failure and notifies once, as status 500 does.
    const Case cases[] = {
        {"no request", {false, false, 0, ""}, false, 0,
         "Failed to make request to download override package manifest for network version 59"},
        {"no reply", {true, false, 0, ""}, false, 0,
         "An error occurred when downloading override package manifest for network version 59"},
        {"server error", {true, true, 500, "busy"}, false, 1,
         "Failed to download override package manifest for network version 59 (status 500)"},
        {"time skew", {true, true, 403, "<Error><Code>RequestTimeTooSkewed</Code></Error>"}, true, 0,
         "Failed to download override package manifest for network version 59 (status 403)"},
        {"forbidden", {true, true, 403, "<Error><Code>AccessDenied</Code></Error>"}, false, 1,
         "Failed to download override package manifest for network version 59 (status 403)"},
    };
    const std::string old = Package(5, "old");
    // Activated once for all cases. None of them may change the package, so each case finds it as
    // the one before left it.
    ActivateCached(5, old);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_log.m_lines.clear();
        m_downloader.m_replies[kManifestKey] = c.reply;
        KyGameOverridePackageLoader loader(&m_session);
        int notifications = 0;
        loader.AddDownloadListener(CountNotification, &notifications);
        ASSERT_TRUE(loader.BeginUpdateOverridePackage(2));
        Run(loader);

        EXPECT_EQ(loader.IsTimeSkewed(), c.timeSkewed);
        EXPECT_EQ(notifications, c.notifications);
        EXPECT_EQ(m_log.Count(c.line), 1);
        EXPECT_EQ(m_log.Count("The current override package (if any) will continue to be used"), 1);
        EXPECT_TRUE(Entered(kError));
        EXPECT_EQ(Cached(), old);
        EXPECT_EQ(Served(), "old");
        // The session is not cleared between cases, so the list has to stay empty over the whole
        // loop.
        EXPECT_TRUE(m_session.Calls().empty());
    }
}

TEST_F(KyGameOverridePackageLoaderTest, TimeSkewOnThePackageDownloadSetsTheFlagAndDropsThePackage)
{
    const std::string package = Package(7, "new");
    m_downloader.m_replies[kManifestKey] = {true, true, 200, ManifestFor(7, package)};
    // The manifest is good, so the skew hits the second request. Unlike a skewed manifest, this
    // ends in Done and announces package 0.
    m_downloader.m_replies[kPackageKey] = {true, true, 403, "<Code>RequestTimeTooSkewed</Code>"};
    KyGameOverridePackageLoader loader(&m_session);
    int notifications = 0;
    loader.AddDownloadListener(CountNotification, &notifications);
    ASSERT_TRUE(loader.BeginUpdateOverridePackage(2));
    Run(loader);

    EXPECT_TRUE(loader.IsTimeSkewed());
    EXPECT_EQ(notifications, 1);  // the manifest only
    EXPECT_TRUE(m_log.Has(kLogStatus, "Failed to download override package"));
    EXPECT_EQ(m_session.Calls(), Announced(2, 0));
    EXPECT_TRUE(Entered(kDone));

    // A new update clears the flag.
    m_downloader.m_replies[kPackageKey] = {true, true, 200, package};
    // Done is a state from which the same loader can begin again. The flag is read before the
    // first Update, so Begin itself has to clear it.
    ASSERT_TRUE(loader.BeginUpdateOverridePackage(2));
    EXPECT_FALSE(loader.IsTimeSkewed());
    Run(loader);
    EXPECT_EQ(Served(), "new");
}

// A downloaded package that is not the one the manifest names is neither
// stored nor activated; the package activated earlier stays.
TEST_F(KyGameOverridePackageLoaderTest, TamperedDownloadsAreRefusedBeforeTheyAreStored)
{
    const std::string package = Package(7, "new");
    std::string flipped = package;
    flipped[flipped.size() - 1] ^= 0x01;
    const std::string otherId = Package(8, "new");
    struct Case
    {
        const char* name;
        std::string manifest;
        std::string body;
        const char* line;
    };
    // Each case is caught by one check while the ones before it pass. "size differs" has the right
    // digest but claims one byte too many; "digest differs" has the right size. "other package"
    // names id 7 but carries the size and digest of package 8, so the id inside the package is
    // what exposes it.
    const Case cases[] = {
        {"size differs", Manifest(7, int64_t(package.size()) + 1, Sha256Hex(package)), package,
         "does not match the manifest's"},
        {"truncated", ManifestFor(7, package), package.substr(0, package.size() / 2), "does not match the manifest's"},
        {"oversized", ManifestFor(7, package), package + std::string(64, 'x'), "does not match the manifest's"},
        {"digest differs", ManifestFor(7, package), flipped, "digest does not match the manifest"},
        {"other package", Manifest(7, int64_t(otherId.size()), Sha256Hex(otherId)), otherId,
         "is not package 7 of the manifest"},
    };
    const std::string old = Package(5, "old");
    ActivateCached(5, old);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_log.m_lines.clear();
        m_downloader.m_replies[kManifestKey] = {true, true, 200, c.manifest};
        m_downloader.m_replies[kPackageKey] = {true, true, 200, c.body};
        KyGameOverridePackageLoader loader(&m_session);
        ASSERT_TRUE(loader.BeginUpdateOverridePackage(2));
        Run(loader);

        EXPECT_EQ(m_log.Count(c.line), 1);
        EXPECT_TRUE(Entered(kError));
        EXPECT_EQ(Cached(), old);
        EXPECT_EQ(Served(), "old");
        EXPECT_TRUE(m_session.Calls().empty());
    }
}

// A manifest that cannot be used leads to the deletion of the cached package
// and the error path; the package itself is never asked for.
TEST_F(KyGameOverridePackageLoaderTest, UnusableManifestsDeleteTheCachedPackage)
{
    // No package is fetched in this test, so the digest only needs the right form, not a matching
    // package.
    const std::string digest = Sha256Hex("x");
    const std::string good = Manifest(7, 100, digest);
    // A null line means the case must fail without a particular message being expected.
    struct Case
    {
        const char* name;
        std::string manifest;
        const char* line;
    };
    // 4294967338 is 2^32 + 42 and 4294967396 is 2^32 + 100. Cut to 32 bits they would pass as 42
    // and 100, so the range has to be checked before any narrowing. The short digest has 62
    // digits, while the "zz" one keeps all 64 and fails on its characters. The oversized manifest
    // is a valid one followed by blanks, so its length is the reason to refuse it.
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() / 2), nullptr},
        {"empty", "", nullptr},
        {"no packages", "<manifest/>", "failed to find section 'packages' in data"},
        {"no package", "<packages/>", "failed to find section 'package' in data"},
        {"no size", "<packages><package id=\"7\" sha256=\"" + digest + "\"/></packages>",
         "failed to find id and size for package"},
        {"id 0", Manifest(0, 100, digest), "failed to find id and size for package"},
        {"size not a number", "<packages><package id=\"7\" size=\"big\" sha256=\"" + digest + "\"/></packages>",
         "failed to find id and size for package"},
        {"negative size", Manifest(7, -5, digest), "failed to find id and size for package"},
        {"id past 32 bits", Manifest(4294967338ll, 100, digest), "failed to find id and size for package"},
        {"size past 32 bits", Manifest(7, 4294967396ll, digest), "failed to find id and size for package"},
        {"size with a sign", "<packages><package id=\"7\" size=\"+100\" sha256=\"" + digest + "\"/></packages>",
         "failed to find id and size for package"},
        {"id with text after it", "<packages><package id=\"7x\" size=\"100\" sha256=\"" + digest + "\"/></packages>",
         "failed to find id and size for package"},
        {"id with a blank", "<packages><package id=\" 7\" size=\"100\" sha256=\"" + digest + "\"/></packages>",
         "failed to find id and size for package"},
        {"oversized package", Manifest(7, int64_t(KyGameOverridePackageLoader::kMaxPackageSize) + 1, digest),
         "is out of range"},
        {"no digest", "<packages><package id=\"7\" size=\"100\"/></packages>", "failed to find sha256 digest"},
        {"short digest", Manifest(7, 100, digest.substr(2)), "failed to find sha256 digest"},
        {"digest not hex", Manifest(7, 100, "zz" + digest.substr(2)), "failed to find sha256 digest"},
        {"oversized manifest", good + std::string(KyGameOverridePackageLoader::kMaxManifestSize, ' '),
         "override package manifest is too large"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_log.m_lines.clear();
        m_downloader.m_keys.clear();
        // Written again for each case, because the case before it had the file deleted.
        WriteCache(Package(5, "old"));
        m_downloader.m_replies[kManifestKey] = {true, true, 200, c.manifest};
        // A session per case starts with an empty list, so the three calls expected below belong
        // to this case.
        FakeSession session;
        KyGameOverridePackageLoader loader(&session);
        ASSERT_TRUE(loader.BeginUpdateOverridePackage(2));
        Run(loader);

        if (c.line != nullptr)
        {
            EXPECT_EQ(m_log.Count(c.line), 1);
        }
        EXPECT_EQ(m_downloader.m_keys, (std::vector<std::string>{kManifestKey}));
        EXPECT_EQ(Cached(), "<missing>");
        EXPECT_EQ(session.Calls(), Announced(2, 0));
        EXPECT_TRUE(Entered(kError));
    }
}

TEST_F(KyGameOverridePackageLoaderTest, ParseManifestReadsTheFirstPackageOnly)
{
    const std::string digest = Sha256Hex("x");
    // The second package has no digest and would be refused if it were read, so success shows that
    // parsing stops at the first.
    const std::string text = "<packages><package id=\"12\" size=\"4096\" sha256=\"" + digest +
                             "\"/><package id=\"13\" size=\"1\"/></packages>";
    KyGameOverridePackageLoader::Manifest manifest;
    ASSERT_TRUE(KyGameOverridePackageLoader::ParseManifest(reinterpret_cast<const uint8_t*>(text.data()),
                                                           text.size(), manifest));
    EXPECT_EQ(manifest.m_id, 12);
    EXPECT_EQ(manifest.m_size, 4096);
    uint8_t expected[KyDigestUtils::kSha256Size];
    KyDigestUtils::Sha256("x", 1, expected);
    EXPECT_EQ(0, std::memcmp(manifest.m_sha256, expected, sizeof(expected)));

    // Every 32-bit id is a package id, and the stored form reads back the same.
    const std::string wide = Manifest(4294967295ll, 4096, digest);
    ASSERT_TRUE(KyGameOverridePackageLoader::ParseManifest(reinterpret_cast<const uint8_t*>(wide.data()), wide.size(),
                                                           manifest));
    // 4294967295 is 2^32 - 1, the largest 32-bit id, which a signed 32-bit field would show as -1.
    // The cast makes the comparison hold for either signedness.
    EXPECT_EQ(uint32_t(manifest.m_id), 4294967295u);
    EXPECT_EQ(KyGameOverridePackageLoader::FormatManifest(manifest), wide);
}

TEST_F(KyGameOverridePackageLoaderTest, StorageSaveFailureKeepsTheActivePackage)
{
    ActivateCached(5, Package(5, "old"));
    // Nothing can be written where the cache file should go.
    std::filesystem::remove_all(m_user.Path("cache"));
    // A plain file now stands where the folder should be, so no path below it can be created. The
    // "old" served at the end comes from the layer already in force, since its file was removed
    // just above.
    m_user.Write("cache", std::string("not a folder"));
    const std::string package = Package(7, "new");
    Publish(7, package);
    KyGameOverridePackageLoader loader(&m_session);
    ASSERT_TRUE(loader.BeginUpdateOverridePackage(2));
    Run(loader);

    EXPECT_TRUE(m_log.Has(kLogError, "Failed to save downloaded override package to storage"));
    EXPECT_TRUE(Entered(kError));
    EXPECT_EQ(Served(), "old");
    EXPECT_TRUE(m_session.Calls().empty());
}

TEST_F(KyGameOverridePackageLoaderTest, StandaloneActivationOfTheCachedPackage)
{
    const std::string valid = Package(9, "old");
    // A header that passes the loader's own look but whose directory runs
    // past the end of the file.
    std::string badDirectory = valid.substr(0, KyPakFormat::kHeaderSize);
    // Keeps the size and id of the valid package, so the stored manifest's digest has to catch it.
    std::string edited = valid;
    edited[edited.size() - 1] ^= 0x01;
    // The manifest stored beside the cache, written with the package that
    // was downloaded (the valid one), or none.
    struct Case
    {
        const char* name;
        bool write;
        std::string bytes;
        bool manifest;
        int32_t announced;
        const char* ending;
        const char* cachedAfter;  // null: unchanged
        const char* served;
    };
    // A missing file is a normal state and ends in Done, while a file that cannot be accepted ends
    // in Error. In both the cache is left empty, and a manifest without its package is deleted
    // too.
    const Case cases[] = {
        {"valid", true, valid, true, 9, kDone, nullptr, "old"},
        {"missing", false, "", true, 0, kDone, "<missing>", "<missing>"},
        {"31 bytes", true, valid.substr(0, 31), true, 0, kError, "<missing>", "<missing>"},
        {"directory out of bounds", true, badDirectory, true, 0, kError, "<missing>", "<missing>"},
        {"edited in place", true, edited, true, 0, kError, "<missing>", "<missing>"},
        {"no stored manifest", true, valid, false, 0, kError, "<missing>", "<missing>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_log.m_lines.clear();
        // Folder and layer are both reset, or a manifest or resource left by the previous case
        // could decide this one.
        std::filesystem::remove_all(m_user.Path("cache"));
        KyResourceManager::GetInstance()->ClearOverridePakFiles();
        if (c.write)
            WriteCache(c.bytes);
        if (c.manifest)
            m_user.Write("cache/override_package_manifest", ManifestFor(9, valid));
        FakeSession session;
        KyGameOverridePackageLoader loader(&session);
        ASSERT_TRUE(loader.BeginActivateCachedOverridePackage(1));
        Run(loader);

        // A valid package is announced once. Id 0 comes twice, from the failed load and then from
        // the deletion, which makes six calls.
        EXPECT_EQ(session.Calls(), Announced(1, c.announced, c.announced == 0 ? 2 : 1));
        EXPECT_TRUE(Entered(c.ending));
        EXPECT_EQ(Cached(), c.cachedAfter != nullptr ? std::string(c.cachedAfter) : c.bytes);
        EXPECT_EQ(Served(), c.served);
        // The key list is never cleared in this test, so it shows that no case of cached
        // activation asks the store for anything.
        EXPECT_TRUE(m_downloader.m_keys.empty());
        if (c.cachedAfter != nullptr)
        {
            EXPECT_EQ(CachedManifest(), "<missing>");
        }
    }
}

TEST_F(KyGameOverridePackageLoaderTest, BeginsOnlyWhenIdleOrEnded)
{
    KyGameOverridePackageLoader loader(&m_session);
    EXPECT_STREQ(loader.GetCurrentStateName(), "StateIdle");
    EXPECT_FALSE(loader.IsDone());
    // Begin leaves the idle state at once, before any Update, so the next Begin is refused. The
    // refused call must not disturb the run, which keeps its context 1.
    ASSERT_TRUE(loader.BeginActivateCachedOverridePackage(1));
    EXPECT_FALSE(loader.BeginUpdateOverridePackage(2));
    EXPECT_TRUE(m_log.Has(kLogError, "Failed to begin: state is StateLoadCachedOverridePackageStandalone"));
    Run(loader);
    EXPECT_TRUE(loader.BeginUpdateOverridePackage(2));
    Run(loader);
    // The second run announced with its own context.
    const auto calls = m_session.Calls();
    // No cached file: 0 from the load and from the deletion; then the
    // update's missing manifest announces 0 once more.
    ASSERT_EQ(calls.size(), 9u);
    // Nine calls are three announcements of three steps. Entries 0 to 5 belong to the first run
    // and 6 to 8 to the second, so these two sit on either side of the boundary.
    EXPECT_EQ(std::get<0>(calls[5]), 1);
    EXPECT_EQ(std::get<0>(calls[6]), 2);
}

TEST_F(KyGameOverridePackageLoaderTest, KeysFollowTheSourceAndTheNetworkVersion)
{
    {
        // Without a session the network version counts as 0, and the key then has no version
        // folder in front.
        KyGameOverridePackageLoader loader(nullptr);
        ASSERT_TRUE(loader.BeginUpdateOverridePackage(2));
        Run(loader);
        EXPECT_TRUE(m_log.Has(kLogStatus, "An override package manifest is not present for network version 0"));
    }
    {
        KyGameOverridePackageLoader loader(&m_session);
        // Staging changes the platform folder of the key and leaves the version folder as it is.
        loader.SetSource(KyGameOverridePackageLoader::kSourceStaging);
        ASSERT_TRUE(loader.BeginUpdateOverridePackage(2));
        Run(loader);
    }
    EXPECT_EQ(m_downloader.m_keys, (std::vector<std::string>{"override_win32/override_package_manifest",
                                                             "override_59/override_staging_win32/override_package_manifest"}));
}
}  // namespace

TEST_F(KyGameOverridePackageLoaderTest, TheSettingsFileGivesBothEndpointsAndTheShippedOneLeavesThemOff)
{
    const std::string both = m_user.Write(
        "both.xml", "<override_packages><endpoint host=\"read.example\" bucket=\"r\" region=\"eu-1\" "
                    "access_key_id=\"A\" secret_key=\"S\"/><upload_endpoint host=\"up.example\" bucket=\"u\" "
                    "region=\"us-2\" access_key_id=\"B\" secret_key=\"T\"/></override_packages>");
    // Replaces the endpoint that SetUp loaded, so none of the values checked below can come from
    // there.
    ASSERT_TRUE(KyGameOverridePackageLoader::LoadEndpointSettings(both.c_str()));
    KyS3Settings read;
    KyS3Settings::InitReadEndpoint(read);
    KyS3Settings upload;
    KyS3Settings::InitUploadEndpoint(upload);
    EXPECT_EQ(read.m_host, "read.example");
    EXPECT_EQ(upload.m_host, "up.example");
    EXPECT_EQ(upload.m_bucket, "u");
    EXPECT_EQ(upload.m_region, "us-2");
    EXPECT_EQ(upload.m_secretAccessKey, "T");

    ASSERT_TRUE(KyGameOverridePackageLoader::LoadEndpointSettings(KY_SOURCE_DIR "/data/online/override_packages.xml"));
    // The same two objects are filled again, so their earlier values have to be overwritten even
    // though the file names no store. Loading such a file still counts as a success.
    KyS3Settings::InitReadEndpoint(read);
    KyS3Settings::InitUploadEndpoint(upload);
    EXPECT_FALSE(read.IsConfigured());
    EXPECT_FALSE(upload.IsConfigured()) << "the shipped settings name no store";
}
