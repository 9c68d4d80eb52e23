// The metrics cache, its upload to a local object store and the remote data
// read at start-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

#include "engine/core/KyUtilCompress.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/storage/PlatformStorageManager.h"
#include "game/online/KyMetricsManagerDefs.h"
#include "platform/http/KyS3Settings.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/resource/KyResourceTestSupport.h"
#include "tests/game/online/KyMetricsTestSupport.h"
#include "tests/platform/http/KyTestObjectStore.h"
#include "tests/platform/http/PlatformHttpTestHost.h"

namespace
{
// The test store and the endpoint settings have to share this key; the test of a refused upload
// changes it on the settings' side only.
constexpr const char* kSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";

// Reads in binary because the cache is enciphered and may hold any byte. A file that is missing
// gives an empty string, so callers check that it exists first.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the metrics manager against a temporary storage folder and a local object store over plain
// HTTP. The work is done in the background, so tests call Idle() between starting something and
// checking it.
class MetricsCacheTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_storage = std::make_unique<PlatformStorageManager>(m_user.Path().c_str(), "");
        KyS3Settings settings;
        settings.m_host = m_store.Host();
        settings.m_bucket = "bucket";
        settings.m_accessKeyId = "AKIDEXAMPLEAKIDEXAMP";
        settings.m_secretAccessKey = kSecret;
        settings.m_region = "eu-west-2";
        settings.m_secure = false;
        // Reading and uploading use the same store, so one request list shows both. These settings
        // are static and outlive the test, which is why TearDown puts default ones back.
        KyS3Settings::SetReadEndpoint(settings);
        KyS3Settings::SetUploadEndpoint(settings);
        // Created last, when the storage and both endpoints are already in place for the metrics
        // manager.
        m_world = std::make_unique<KyMetricsWorld>();
    }
    void TearDown() override
    {
        // A request held back by the stall has to be released before the wait below, or the wait
        // could last as long as the stall.
        m_store.m_stall.store(false);
        KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
        // The world goes only after the background work is done, since that work may still report
        // to its metrics manager.
        m_world.reset();
        // The storage has its own state apart from the resource creator's queue, so it is polled
        // until it reads 0 before it is destroyed.
        while (m_storage->GetState() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_storage.reset();
        KyS3Settings::SetReadEndpoint(KyS3Settings());
        KyS3Settings::SetUploadEndpoint(KyS3Settings());
        EntityFixture::TearDown();
    }
    KyMetricsManager& M() { return m_world->metrics; }
    void Idle() { KyAsyncResourceCreator::GetInstance()->WaitUntilIdle(); }
    std::string CachePath() const { return m_user.Path(KyMetricsManager::kCachePath); }
    bool CacheExists() const { return std::filesystem::exists(CachePath()); }

    // A recorded level: the cache is written at its end.
    void RecordLevel()
    {
        // The session is begun but not ended, so the cache left behind looks like that of a game
        // that stopped in the middle of a session. The upload tests rely on this.
        m_world->Seat(0);
        M().BeginSession();
        M().BeginLevel(false, false, 0, {});
        M().EndLevel(true, true, 12);
        Idle();
    }

    // The store also receives the downloads of the switch and the averages, so the uploads are
    // picked out by method.
    std::vector<PlatformHttpTestServer::Request> Puts()
    {
        std::vector<PlatformHttpTestServer::Request> puts;
        for (const auto& request : m_store.Requests())
            if (request.m_method == "PUT")
                puts.push_back(request);
        return puts;
    }

    KyTempFolder m_user;
    std::unique_ptr<PlatformStorageManager> m_storage;
    PlatformHttpTestHost m_host;
    KyObjectStoreTest::TestObjectStore m_store{kSecret};
    std::unique_ptr<KyMetricsWorld> m_world;
};
}  // namespace

TEST(KyMetricsCacheFormatTest, TextIsPaddedToWholeBlocksAndDeciphersBack)
{
    char text[32] = "0123456789abc";
    // 13 characters are filled up with three spaces to 16, the next multiple of the 8-byte block.
    // 16 characters are already whole blocks, so the second call must not add another one.
    EXPECT_EQ(KyMetricsManagerDefs::PadToBlocks(text, 13, sizeof(text)), 16);
    EXPECT_EQ(std::string(text, 16), "0123456789abc   ");
    EXPECT_EQ(KyMetricsManagerDefs::PadToBlocks(text, 16, sizeof(text)), 16);
    std::string copy(text, 16);
    // The cipher works in place and keeps the length; the last argument is true to encipher and
    // false to decipher.
    KyMetricsManagerDefs::CipherCache(reinterpret_cast<uint8_t*>(copy.data()), 16, true);
    EXPECT_NE(copy, std::string(text, 16));
    KyMetricsManagerDefs::CipherCache(reinterpret_cast<uint8_t*>(copy.data()), 16, false);
    EXPECT_EQ(copy, std::string(text, 16));
    EXPECT_EQ(KyMetricsManagerDefs::MakeUploadKey("2026-12-15-06_30_00", "ab", "zip"),
              "opal3/metrics/sessions-2026-12-15-06_30_00-ab.zip");
    // An overlong name is cut so that the whole key has 255 characters.
    EXPECT_EQ(KyMetricsManagerDefs::MakeUploadKey(std::string(300, 'd').c_str(), "ab", "zip").size(), 255u);
}

TEST_F(MetricsCacheTest, ARecordedLevelIsCachedEncipheredInWholeBlocks)
{
    RecordLevel();
    ASSERT_TRUE(CacheExists());
    std::string cached = ReadFile(CachePath());
    ASSERT_EQ(cached.size() % 8, 0u);
    // The version line must not be readable in the file, which shows that the text did not go to
    // disk as it is.
    EXPECT_EQ(cached.find("=== v26"), std::string::npos);
    KyMetricsManagerDefs::CipherCache(reinterpret_cast<uint8_t*>(cached.data()), int32_t(cached.size()), false);
    // rfind with position 0 tests for a prefix: the deciphered text has to start with the version
    // line, then the sessions table and its first row.
    EXPECT_EQ(cached.rfind("=== v26\n*** table sessions\n0,", 0), 0u);
    // The open session was included for the cache but is still open.
    EXPECT_TRUE(M().m_sessions.empty());
    EXPECT_TRUE(M().HasOpenSession());
}

TEST_F(MetricsCacheTest, WithoutTheSwitchNothingIsUploadedAndTheCacheStays)
{
    RecordLevel();
    // The store holds neither the switch nor the averages here, so both downloads fail and each
    // leaves its own message.
    M().BeginLoadRemoteData();
    Idle();
    EXPECT_EQ(m_log.Count("Disabling game metrics"), 1);
    EXPECT_EQ(m_log.Count("Game metrics are disabled remotely"), 1);
    EXPECT_EQ(m_log.Count("Did not acquire player average game metrics"), 1);
    EXPECT_FALSE(M().IsRemoteMetricsEnabled());
    EXPECT_TRUE(Puts().empty());
    EXPECT_TRUE(CacheExists());
}

TEST_F(MetricsCacheTest, WithTheSwitchTheInterruptedSessionIsUploadedZippedAndTheCacheCleared)
{
    RecordLevel();
    // Read and deciphered now because a successful upload deletes the cache; the copy is compared
    // with the uploaded text further down.
    std::string cached = ReadFile(CachePath());
    KyMetricsManagerDefs::CipherCache(reinterpret_cast<uint8_t*>(cached.data()), int32_t(cached.size()), false);
    // Having this object in the store is what turns metrics on; the test above leaves it out and
    // gets them disabled.
    m_store.Put("/bucket/enable_metrics.txt", "");
    M().BeginLoadRemoteEnableMetrics();
    Idle();
    EXPECT_EQ(m_log.Count("Enabling game metrics"), 1);
    EXPECT_EQ(m_log.Count("Wrote interrupted session to network"), 1);
    EXPECT_FALSE(CacheExists());
    const auto puts = Puts();
    ASSERT_EQ(puts.size(), 1u);
    // The time stamp and the 32 hex digits differ from run to run, so the path is matched by its
    // shape.
    EXPECT_TRUE(std::regex_match(
        puts[0].m_path, std::regex("/bucket/opal3/metrics/sessions-\\d{4}-\\d\\d-\\d\\d-\\d\\d_\\d\\d_\\d\\d-[0-9a-f]{32}\\.zip")))
        << puts[0].m_path;
    EXPECT_EQ(puts[0].Header("Content-Type"), "text/plain");
    KyStringFixed<64> name;
    uint8_t* text = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(KyUtilCompress::DecompressZipFormat(puts[0].m_body.data(), uint32_t(puts[0].m_body.size()), name, text,
                                                    size));
    // The zip holds the deciphered text, including the spaces that padded it to whole blocks.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), size), cached);
    EXPECT_EQ(std::string(name.CStr()).rfind("sessions-", 0), 0u);
    // DecompressZipFormat allocates the text and the caller has to free it with delete[].
    delete[] text;
}

TEST_F(MetricsCacheTest, ACacheThatIsNoMetricsTextIsNotUploaded)
{
    // 24 characters are exactly three blocks, so the cache deciphers without trouble and is turned
    // down for its content, not for its size.
    std::string junk = "not metrics at all!!!!!!";
    KyMetricsManagerDefs::CipherCache(reinterpret_cast<uint8_t*>(junk.data()), int32_t(junk.size()), true);
    m_user.Write(KyMetricsManager::kCachePath, junk);
    m_store.Put("/bucket/enable_metrics.txt", "");
    M().BeginLoadRemoteEnableMetrics();
    Idle();
    EXPECT_TRUE(M().IsRemoteMetricsEnabled());
    EXPECT_TRUE(Puts().empty());
    // The unusable cache is removed although nothing was uploaded, so it is not tried again at the
    // next start.
    EXPECT_FALSE(CacheExists());
}

TEST_F(MetricsCacheTest, AStalledSwitchDownloadIsCancelledAndCountsAsOff)
{
    m_store.Put("/bucket/enable_metrics.txt", "");
    // The switch does exist in the store, so metrics can end up off here only because the download
    // was given up after the 0.3 s timeout.
    m_store.m_stall.store(true);
    M().SetLoaderTimeout(0.3f);
    M().BeginLoadRemoteEnableMetrics();
    Idle();
    EXPECT_EQ(m_log.Count("Disabling game metrics"), 1);
    EXPECT_FALSE(M().IsRemoteMetricsEnabled());
}

TEST_F(MetricsCacheTest, TheHostUploadsAtTheSessionsEndAndClearsEverything)
{
    m_store.Put("/bucket/enable_metrics.txt", "");
    // The switch is read before a level is recorded, so there is no interrupted session to upload
    // yet. The single upload counted below therefore comes from EndSession.
    M().BeginLoadRemoteEnableMetrics();
    Idle();
    RecordLevel();
    ASSERT_TRUE(CacheExists());
    M().EndSession(true);
    Idle();
    EXPECT_TRUE(M().m_sessions.empty());
    EXPECT_TRUE(M().m_levels.empty());
    ASSERT_EQ(Puts().size(), 1u);
    EXPECT_FALSE(CacheExists());

    // A store that refuses the upload leaves the cache for the next start.
    RecordLevel();
    KyS3Settings wrong;
    // Starts from the working endpoint and changes just the key, so the upload still reaches the
    // store and fails there, not for want of a host or bucket.
    KyS3Settings::InitUploadEndpoint(wrong);
    wrong.m_secretAccessKey = "wrong";
    KyS3Settings::SetUploadEndpoint(wrong);
    M().EndSession(true);
    Idle();
    EXPECT_EQ(m_log.Count("Failed to upload session file"), 1);
    EXPECT_TRUE(CacheExists());
}

TEST_F(MetricsCacheTest, TheAveragesAreDownloadedAndTakenInOnTheGameThread)
{
    m_store.Put("/bucket/end_of_level_stats/players_v2.json",
                R"({"AvgPerfPoints": 12.5, "AvgLevelTimeHQ 2": 300, "GlobalKills": 7})");
    M().BeginLoadRemoteData();
    Idle();
    EXPECT_EQ(m_log.Count("Acquired player average game metrics"), 1);
    // A number after the name selects the record of that player count. A name without one, such as
    // AvgPerfPoints, goes to the records of all counts, which is why record 4 has 12.5.
    EXPECT_FLOAT_EQ(M().GetUserStats(2)->AvgLevelTimeHQ, 300.0f);
    EXPECT_FLOAT_EQ(M().GetUserStats(4)->AvgPerfPoints, 12.5f);
    EXPECT_FLOAT_EQ(M().GetGlobalMetrics().GlobalKills, 7.0f);
}

// --- The average player metrics reader ----------------------------------------

TEST_F(MetricsCacheTest, AverageMetricsMembersSetTheirPlayerCountsRecords)
{
    const char* json = R"({
        "AvgLevelTimeHQ 3": 41.5,
        "AvgLevelTimeHQ 5": 1,
        "avgleveltimehq 3": 2,
        "decilekills 3": [1, 2, "x", 3],
        "DecileDmg 1": 4,
        "NormalDataTrusted 2": 1,
        "HQDataTrusted 2": true,
        "AvgPerfPoints": 9,
        "GlobalMetricsTimestamp": 1765700000.9,
        "GlobalDeaths": "many",
        "Ignored": 1,
        "AvgLevelTimeBonus ": 5
    })";
    ASSERT_TRUE(M().SetAveragePlayerMetricsData(json, std::strlen(json)));
    // Scalar names are matched by case: the later "avgleveltimehq 3" is reported as unhandled and
    // does not replace 41.5 with 2.
    EXPECT_FLOAT_EQ(M().GetUserStats(3)->AvgLevelTimeHQ, 41.5f);
    EXPECT_EQ(m_log.Count("player count per data not read correctly"), 1);
    EXPECT_EQ(m_log.Count("unhandled metrics field: avgleveltimehq"), 1);
    // List names are matched without regard to case, and an element that is not a number is left
    // out while those after it are still taken.
    EXPECT_EQ(M().GetUserStats(3)->DecileKills, (std::vector<float>{1, 2, 3}));
    // A plain number where a list is expected leaves the list empty.
    EXPECT_TRUE(M().GetUserStats(1)->DecileDmg.empty());
    // The trusted flags are read from numbers: 1 sets the flag, while the JSON value true does
    // not.
    EXPECT_TRUE(M().GetUserStats(2)->NormalDataTrusted);
    EXPECT_FALSE(M().GetUserStats(2)->HQDataTrusted);
    for (int32_t count = 1; count <= 4; ++count)
        EXPECT_FLOAT_EQ(M().GetUserStats(count)->AvgPerfPoints, 9.0f);
    // The fraction is cut off, not rounded: .9 at the end does not raise the time stamp by one.
    EXPECT_EQ(M().GetGlobalMetrics().GlobalMetricsTimestamp, 1765700000);
    EXPECT_EQ(M().GetGlobalMetrics().GlobalDeaths, 0.0f);
}

TEST_F(MetricsCacheTest, BrokenAverageMetricsChangeNothing)
{
    const char* good = R"({"AvgPerfPoints": 3, "GlobalKills": 1e300, "GlobalMetricsTimestamp": -1e300})";
    ASSERT_TRUE(M().SetAveragePlayerMetricsData(good, std::strlen(good)));
    // 1e300 is far beyond the range of a float and would become infinity if it were simply
    // converted. The time stamp's -1e300 likewise fits no integer type, yet has to keep its sign.
    EXPECT_TRUE(std::isfinite(M().GetGlobalMetrics().GlobalKills));
    EXPECT_LT(M().GetGlobalMetrics().GlobalMetricsTimestamp, 0);
    // In turn: no text, an object that is not closed, two values that are no object, a missing
    // colon and a cut-off literal. The second already contains a complete 7, so the check for 3
    // below shows that a failed read stores nothing.
    const std::string cases[] = {"", "{\"AvgPerfPoints\": 7", "[1, 2]", "7", "{\"AvgPerfPoints\" 7}", "nul"};
    for (const std::string& text : cases)
    {
        EXPECT_FALSE(M().SetAveragePlayerMetricsData(text.data(), text.size())) << text;
        EXPECT_FLOAT_EQ(M().GetUserStats(1)->AvgPerfPoints, 3.0f) << text;
    }
    EXPECT_FALSE(M().SetAveragePlayerMetricsData(nullptr, 4));
    // Cut text: the length counts, not a closing zero.
    const std::string full = R"({"AvgPerfPoints": 8})";
    EXPECT_FALSE(M().SetAveragePlayerMetricsData(full.data(), full.size() - 1));
    EXPECT_FLOAT_EQ(M().GetUserStats(1)->AvgPerfPoints, 3.0f);
}

TEST(KyMetricsAveragesFuzzTest, MutatedRepliesNeverCrashTheReader)
{
    const std::string seeds[] = {
        R"({"AvgPerfPoints": 12.5, "AvgLevelTimeHQ 2": 300, "DecileKills 3": [1,2,3], "GlobalKills": 7})",
        R"({"NormalDataTrusted 1": 1, "DecileDmgTakenInHq 4": [0.5, 1e39, -1e39], "GlobalMetricsTimestamp": 9e99})",
    };
    // The fixed seed repeats the same sequence of texts in each run of the test; how far it gets
    // within the two seconds depends on the machine.
    std::mt19937 random(87);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int runs = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        std::string text = seeds[random() % 2];
        const int edits = 1 + int(random() % 8);
        // An erase or a cut can empty the text, and the modulo below would then divide by zero, so
        // the edits stop there.
        for (int i = 0; i < edits && !text.empty(); ++i)
        {
            const size_t at = random() % text.size();
            switch (random() % 4)
            {
            case 0: text[at] = char(random()); break;
            case 1: text.erase(at, 1 + random() % 4); break;
            // The string has 22 characters that matter to JSON, so the edits often change the
            // structure and the numbers instead of just breaking the text.
            case 2: text.insert(at, 1, "{}[]\",: 0123456789eE-."[random() % 22]); break;
            default: text.resize(at); break;
            }
        }
        // Fresh records for each text, so a value seen below was set by this text and not by an
        // earlier one.
        KyAveragePlayerMetrics averages[4];
        KyGlobalAverageMetrics global;
        // Most of the check is that the reader returns at all. When it accepts a text, the values
        // must also be finite despite seeds such as 1e39, and a list may have at most 1024
        // elements.
        if (KyMetricsManagerDefs::ParseAveragePlayerMetrics(text.data(), text.size(), averages, global))
            for (const KyAveragePlayerMetrics& record : averages)
            {
                EXPECT_TRUE(std::isfinite(record.AvgPerfPoints));
                EXPECT_LE(record.DecileKills.size(), 1024u);
            }
        ++runs;
    }
    // Fails the test if so few texts were tried that a clean result would mean little.
    EXPECT_GT(runs, 100);
}
