/*
 * Checks how a finished survey becomes a document, a file name and an upload key, and how the
 * background writer delivers it. The text and name builders are called directly with fixed dates.
 * The writer tests queue a job, wait until the resource creator is idle and then look either in a
 * temporary cache directory or at the requests a local test store received. The upload flag passed
 * to QueueWriter chooses between the two, and an upload is sent only once an endpoint has been
 * configured.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/storage/PlatformStorageManager.h"
#include "game/menus/KySurveyMenu.h"
#include "platform/http/KyS3Settings.h"
#include "tests/platform/http/KyTestObjectStore.h"
#include "tests/platform/http/PlatformHttpTestHost.h"

namespace
{
constexpr const char* kSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
const std::string kZeros(32, '0');

// The position of a value in the list is its question index, so Answered({2, 0}) means answer 2 to
// question 0 and answer 0 to question 1.
KySurveyMenu::Results Answered(std::vector<int32_t> answers, uint32_t difficulty = 1)
{
    KySurveyMenu::Results results;
    results.sessionId = kZeros;
    results.surveySeconds = 12.5f;
    results.difficultyCategory = difficulty;
    results.answers = std::move(answers);
    return results;
}
}  // namespace

TEST(SurveyDocumentTest, TheDocumentIsWrittenLineByLine)
{
    KySurveyMenu::Results results = Answered({2, 0});
    // Mixed digits replace the uniform default id, so a session id written in the wrong order or
    // cut short would show.
    results.sessionId = "0123456789abcdef0123456789abcdef";
    // The whole text is compared, so indentation and line ends count too. The 12.5 seconds are
    // written with six decimals, and category 1 appears by its name.
    EXPECT_EQ(KySurveyMenu::BuildDocument(results, "2026-12-18 03:04:05"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<results>\n"
              "  <version>1</version>\n"
              "  <metricssession>0123456789abcdef0123456789abcdef</metricssession>\n"
              "  <localtime>2026-12-18 03:04:05</localtime>\n"
              "  <surveyseconds>12.500000</surveyseconds>\n"
              "  <difficultycategory>default</difficultycategory>\n"
              "  <answers>\n"
              "    <answer>\n"
              "      <questionindex>0</questionindex>\n"
              "      <answerindex>2</answerindex>\n"
              "    </answer>\n"
              "    <answer>\n"
              "      <questionindex>1</questionindex>\n"
              "      <answerindex>0</answerindex>\n"
              "    </answer>\n"
              "  </answers>\n"
              "</results>\n");
    // No questions: an empty answer list, still a whole document.
    const std::string empty = KySurveyMenu::BuildDocument(Answered({}), "");
    EXPECT_NE(empty.find("  <localtime></localtime>\n"), std::string::npos);
    EXPECT_NE(empty.find("  <answers>\n  </answers>\n</results>\n"), std::string::npos) << empty;
}

TEST(SurveyDocumentTest, DifficultyNamesAndAnswerBlocks)
{
    const struct
    {
        uint32_t category;
        // Categories 0 to 2 have names. 3 is the first value past them and 5 lies further out, and
        // both fall back to "unknown" instead of failing.
        const char* name;
    } cases[] = {{0, "easy"}, {1, "default"}, {2, "insane"}, {3, "unknown"}, {5, "unknown"}};
    for (const auto& c : cases)
    {
        const std::string document = KySurveyMenu::BuildDocument(Answered({1}, c.category), "t");
        EXPECT_NE(document.find(std::string("<difficultycategory>") + c.name + "</difficultycategory>"),
                  std::string::npos)
            << c.category;
    }
    const std::string eight = KySurveyMenu::BuildDocument(Answered({0, 1, 2, 3, 4, 0, 1, 2}), "t");
    size_t at = 0;
    for (int i = 0; i < 8; ++i)
    {
        // Each search starts at the previous match, so the loop proves not only that all eight
        // indices are there but that they come in rising order.
        at = eight.find("<questionindex>" + std::to_string(i) + "</questionindex>", at);
        ASSERT_NE(at, std::string::npos) << i;
    }
    EXPECT_EQ(eight.find("<questionindex>8<"), std::string::npos);
}

TEST(SurveyDocumentTest, FileNameAndKeyShareTheDateAndTheSession)
{
    // The blank in the date becomes a dash and the colons become underscores, so 03:04:05 turns
    // into 03_04_05. The file name uses backslashes and the upload key forward slashes, while the
    // part after the directories is the same.
    EXPECT_EQ(KySurveyMenu::MakeCacheFileName("2026-12-18 03:04:05", kZeros.c_str()),
              "cache\\survey\\survey-2026-12-18-03_04_05-" + kZeros + ".xml");
    EXPECT_EQ(KySurveyMenu::MakeUploadKey("2026-12-18 03:04:05", kZeros.c_str()),
              "opal3/survey/survey-2026-12-18-03_04_05-" + kZeros + ".xml");
    // A date of 300 characters would make the key longer than 300; it is cut to 255 characters
    // instead.
    EXPECT_EQ(KySurveyMenu::MakeUploadKey(std::string(300, 'd').c_str(), "ab").size(), 255u);
}

// Gives the writer a temporary storage root, the resource creator that runs its jobs and a test
// store to upload to. The store is not the endpoint until a test calls Endpoint().
class SurveyWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ky_survey_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        std::filesystem::create_directories(m_root / "cloud");
        m_storage = new PlatformStorageManager(m_root.c_str(), (m_root / "cloud").c_str());
        KyAsyncResourceCreator::GetInstance();
    }
    void TearDown() override
    {
        // The upload endpoint is shared by the whole process, so it is set back to empty settings
        // here. Otherwise the next test would start with this test's store configured.
        KyS3Settings::SetUploadEndpoint(KyS3Settings());
        // Jobs must have ended before the creator is destroyed, and the storage they write through
        // is deleted last.
        KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
        KyAsyncResourceCreator::DestroyInstance();
        delete m_storage;
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    void Endpoint(const char* secret) { m_store.UseAsUploadEndpoint(secret); }
    // Once this returns the job has finished, so the cache file or the request can be checked
    // without further waiting.
    void WriteAndWait(KySurveyMenu& menu, const KySurveyMenu::Results& results, bool upload)
    {
        ASSERT_TRUE(menu.QueueWriter(results, upload));
        KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
    }
    std::vector<PlatformHttpTestServer::Request> Puts() { return m_store.Puts(); }

    std::filesystem::path m_root;
    PlatformStorageManager* m_storage = nullptr;
    PlatformHttpTestHost m_host;
    KyObjectStoreTest::TestObjectStore m_store{kSecret};
};

TEST_F(SurveyWriterTest, TheCacheFileHoldsTheDocumentAndNothingIsSent)
{
    // The endpoint is configured although nothing should go out. An empty request list then proves
    // that the false flag kept the survey local, not a lack of somewhere to send it.
    Endpoint(kSecret);
    KySurveyMenu menu(nullptr, nullptr);
    WriteAndWait(menu, Answered({1, 2, 1}), false);
    EXPECT_TRUE(Puts().empty());
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(m_root / "cache" / "survey"))
        for (const auto& entry : std::filesystem::directory_iterator(m_root / "cache" / "survey"))
            files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_EQ(name.rfind("survey-", 0), 0u) << name;
    // The tail is 37 characters long: a dash, 32 for the session id and 4 for ".xml". The date
    // between prefix and tail comes from the clock and isn't checked.
    EXPECT_EQ(name.substr(name.size() - 37), "-" + kZeros + ".xml") << name;
    std::ifstream in(files[0], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("      <questionindex>2</questionindex>\n      <answerindex>1</answerindex>\n"),
              std::string::npos)
        << text.str();
    EXPECT_FALSE(menu.IsWriterRunning());
}

TEST_F(SurveyWriterTest, TheUploadGoesToTheConfiguredStoreAndACancelDoesNotStopTheNext)
{
    // Nothing configured: nothing is sent.
    KySurveyMenu menu(nullptr, nullptr);
    // Asking for an upload without an endpoint still queues and ends normally, so a caller need
    // not check the settings first.
    WriteAndWait(menu, Answered({0}), true);
    EXPECT_TRUE(Puts().empty());

    Endpoint(kSecret);
    menu.CancelWriter();  // nothing running: no effect on what follows
    WriteAndWait(menu, Answered({3, 1}), true);
    ASSERT_EQ(Puts().size(), 1u);
    const PlatformHttpTestServer::Request put = Puts()[0];
    EXPECT_EQ(put.Header("Content-Type"), "text/xml");
    // Searching backwards from position 0 can match only at the start, so this tests a prefix: the
    // store's bucket followed by the upload key.
    EXPECT_EQ(put.m_path.rfind("/bucket/opal3/survey/survey-", 0), 0u) << put.m_path;
    EXPECT_EQ(put.m_path.substr(put.m_path.size() - 37), "-" + kZeros + ".xml") << put.m_path;
    EXPECT_EQ(put.m_body.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<results>\n", 0), 0u);
    EXPECT_NE(put.m_body.find("<answerindex>3</answerindex>"), std::string::npos);
    // The store keeps the body under the path of the request, so the object read back must equal
    // what was sent.
    EXPECT_EQ(m_store.Object(put.m_path), put.m_body);

    // A cancel stops a write that waits on a stalled store (the job ends
    // while the store still holds the request), and leaves no flag behind:
    // the next survey still goes up.
    m_store.m_stall.store(true);
    // The stall is switched on before the job is queued, so the upload can't complete before the
    // cancel arrives.
    ASSERT_TRUE(menu.QueueWriter(Answered({4}), true));
    menu.CancelWriter();
    KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
    EXPECT_FALSE(menu.IsWriterRunning());
    // The stall is lifted only after the queue has gone idle. The job must therefore have ended
    // through the cancel and not through a late answer from the store.
    m_store.m_stall.store(false);
    WriteAndWait(menu, Answered({2}), true);
    // (The stalled request may still be stored after it, under the same key
    // when both fall in one second, so only the request is checked.)
    EXPECT_NE(Puts().back().m_body.find("<answerindex>2</answerindex>"), std::string::npos);
}
