/*
 * Tests the platform helpers for languages, friends and friend JSON, and the operation that
 * filters a text through the platform. Scoped helpers set environment variables and run the online
 * platform on a temporary folder, undoing both when they leave scope. For the operation, Create
 * runs the filter and OnCreated reports through a callback, either called directly by the test or
 * driven by the resource creator's queue. A recording filter and a completion record show what
 * went in and what came out.
 */
#include "game/online/PlatformUtils.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/resource/KyAsyncResourceCreator.h"
#include "game/online/PlatformStringValidatorOperation.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineFriends.h"
#include "platform/online/PlatformSteamInterfaces.h"

namespace
{
// Sets or clears an environment variable for the life of the scope.
class PlatformUtilsScopedEnv
{
public:
    // The old value is copied to a string before the variable changes, as the pointer from getenv
    // may not survive setenv.
    PlatformUtilsScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = getenv(name))
        {
            m_had = true;
            m_old = old;
        }
        // A null value means that the variable is to be absent, which differs from setting it to
        // an empty text.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~PlatformUtilsScopedEnv()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    // Tells a variable that was absent from one that was set but empty, so the destructor can
    // bring back either state.
    bool m_had = false;
};

// The online platform running on a folder of its own for the test.
class PlatformUtilsOnline
{
public:
    // ASSERT macros return from their function and cannot be used in a constructor, so the outcome
    // is kept in m_running for the test to assert.
    PlatformUtilsOnline()
    {
        char pattern[] = "/tmp/ky_platform_utils_XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            m_folder = pattern;
        m_running = !m_folder.empty() && PlatformOnline::Init(m_folder.c_str());
    }
    ~PlatformUtilsOnline()
    {
        // The chosen language is cleared first, so that it does not decide the result of a later
        // language test.
        PlatformOnline::SetCurrentGameLanguage(nullptr);
        PlatformOnline::Shutdown();
        std::error_code ignored;
        // The error_code form of remove_all reports failures without throwing, which matters in a
        // destructor.
        std::filesystem::remove_all(m_folder, ignored);
    }
    bool m_running = false;
    std::string m_folder;
};

// A filter that records what it was handed and upper-cases the text.
class PlatformUtilsRecordingFilter : public ISteamUtils
{
public:
    bool IsSteamRunningOnSteamDeck() override { return false; }
    int32_t FilterText(int32_t context, uint64_t source, const char* input, char* output, uint32_t capacity) override
    {
        m_context = context;
        m_source = source;
        m_capacity = capacity;
        // Looked at before the loop writes. The last byte is left out of the check because it
        // belongs to the terminator.
        m_blank = std::string(output, capacity - 1) == std::string(capacity - 1, ' ');
        // Stops one byte short of the capacity and writes no terminator, so the end of the text
        // comes from the buffer the operation prepared.
        for (uint32_t i = 0; i + 1 < capacity && input[i] != 0; ++i)
            output[i] = char(input[i] >= 'a' && input[i] <= 'z' ? input[i] - 32 : input[i]);
        return 0;
    }
    int32_t m_context = -1;
    uint64_t m_source = 0;
    uint32_t m_capacity = 0;
    bool m_blank = false;
};

// Record is static and gets its object through the void pointer, so a test passes &Record together
// with the address of its own instance. The text is copied, as the pointer need not outlive the
// callback.
struct PlatformUtilsCompletion
{
    int calls = 0;
    int32_t handle = 0;
    bool failed = false;
    std::string text;
    int64_t context = 0;
    static void Record(void* self, int32_t handle, bool failed, const char* text, int64_t context)
    {
        auto* out = static_cast<PlatformUtilsCompletion*>(self);
        ++out->calls;
        out->handle = handle;
        out->failed = failed;
        out->text = text;
        out->context = context;
    }
};
}  // namespace

TEST(PlatformUtils, FriendsToJsonListsTheIdsInOrder)
{
    const uint64_t ids[] = {5, 7};
    char text[128];
    const uint32_t length = PlatformUtils::FriendsToJson(ids, 2, text, sizeof(text));
    EXPECT_STREQ(text, "{\"friends\":[{\"platformId\":5},{\"platformId\":7}]}");
    // The returned length leaves out the terminator.
    EXPECT_EQ(length, std::string(text).size());
    PlatformUtils::FriendsToJson(nullptr, 0, text, sizeof(text));
    EXPECT_STREQ(text, "{\"friends\":[]}");
    // The largest 64-bit id must be printed as unsigned; a signed conversion would give -1.
    const uint64_t big[] = {18446744073709551615ull};
    PlatformUtils::FriendsToJson(big, 1, text, sizeof(text));
    EXPECT_STREQ(text, "{\"friends\":[{\"platformId\":18446744073709551615}]}");
    // A short buffer gets the start of the text, terminated; the length says how much is needed.
    char small[8];
    // Eight bytes hold seven characters and the terminator. The result is still 47, the length of
    // the full text, so a caller would need 48 bytes.
    EXPECT_EQ(PlatformUtils::FriendsToJson(ids, 2, small, sizeof(small)), length);
    EXPECT_STREQ(small, "{\"frien");
}

TEST(PlatformUtils, LanguageNamesAndLocaleIdsGiveTheGameLanguage)
{
    // Names are matched with regard to case: "Koreana" is not found and falls back to 0, the same
    // id as "english".
    const struct
    {
        const char* name;
        uint32_t id;
    } names[] = {{"koreana", 13}, {"english", 0}, {"german", 2}, {"schinese", 14}, {"tchinese", 15}, {"Koreana", 0}};
    for (const auto& c : names)
        EXPECT_EQ(PlatformUtils::GetGameLanguageIdFromName(c.name), c.id) << c.name;
    // The ids are those of the names above: 0x0407 gives 2 like "german", 0x0412 gives 13 like
    // "koreana" and 0x0409 gives 0 like "english".
    const struct
    {
        uint32_t locale;
        uint32_t id;
    } locales[] = {{0x0804, 15}, {0x0004, 14}, {0x0404, 15}, {0x0407, 2}, {0x040C, 1}, {0x0419, 16},
                   {0x0412, 13}, {0x0411, 3},  {0x0416, 7},  {0x0C0A, 6}, {0x0410, 5}, {0x0409, 0}};
    for (const auto& c : locales)
        EXPECT_EQ(PlatformUtils::GetLanguageIdFromLocaleId(c.locale), c.id) << std::hex << c.locale;
}

TEST(PlatformUtils, TheStartUpLanguageComesFromTheEnvironmentUnlessThePlayerChoseOne)
{
    // The platform has to be down, or a language chosen there could hide what the environment
    // says.
    ASSERT_FALSE(PlatformOnline::IsInitialised());
    {
        PlatformUtilsScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", "fr_FR.UTF-8");
        EXPECT_EQ(PlatformUtils::GetPlatformLanguage(), 1u);
        // The scopes stack up: LC_MESSAGES beats LANG, and LC_ALL beats both. They unwind in
        // reverse order, so several scopes on one variable still restore its first state.
        PlatformUtilsScopedEnv messagesSet("LC_MESSAGES", "ru_RU.UTF-8");
        EXPECT_EQ(PlatformUtils::GetPlatformLanguage(), 16u);
        PlatformUtilsScopedEnv allSet("LC_ALL", "ja_JP.UTF-8");
        EXPECT_EQ(PlatformUtils::GetPlatformLanguage(), 3u);
        PlatformUtilsScopedEnv allEmpty("LC_ALL", "");
        // An LC_ALL that is set but empty is passed over, so LC_MESSAGES decides again.
        EXPECT_EQ(PlatformUtils::GetPlatformLanguage(), 16u);
    }
    {
        PlatformUtilsScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", nullptr);
        // With none of the three variables set the result is 0.
        EXPECT_EQ(PlatformUtils::GetPlatformLanguage(), 0u);
    }

    // A language chosen on the online platform wins over the environment.
    PlatformUtilsOnline online;
    ASSERT_TRUE(online.m_running);
    PlatformUtilsScopedEnv all("LC_ALL", "de_DE.UTF-8");
    // A running platform does not change the result by itself: until a language is chosen there,
    // the environment still counts.
    EXPECT_EQ(PlatformUtils::GetPlatformLanguage(), 2u);
    PlatformOnline::SetCurrentGameLanguage("schinese");
    EXPECT_EQ(PlatformUtils::GetPlatformLanguage(), 14u);
    EXPECT_EQ(PlatformUtils::GetGameLanguageId(), 14u);
}

TEST(PlatformUtils, FriendNamesComeFromThePlatformAndIdsAreCompared)
{
    PlatformUtils::FriendRecord records[4];
    // Starts at 9 so that the 0 below shows the function wrote it.
    uint32_t written = 9;
    const uint64_t ids[] = {11, 12};
    EXPECT_TRUE(PlatformUtils::GetFriendNames(ids, 2, records, 4, written));
    EXPECT_EQ(written, 0u) << "no friends interface while the platform is down";

    PlatformUtilsOnline online;
    ASSERT_TRUE(online.m_running);
    PlatformOnlineFriends::Add(11, "Ada");
    EXPECT_TRUE(PlatformUtils::GetFriendNames(ids, 2, records, 4, written));
    // An id without a known friend still gets its record, with an empty name, so records keep the
    // order and number of the ids.
    ASSERT_EQ(written, 2u);
    EXPECT_STREQ(records[0].m_name, "Ada");
    EXPECT_EQ(records[1].m_id, 12u);
    EXPECT_STREQ(records[1].m_name, "");
    // Friends are added through a static call, so they are cleared here and do not reach later
    // tests.
    PlatformOnlineFriends::Clear();

    EXPECT_STREQ(PlatformUtils::GetServiceEnvironment(), "live");
    EXPECT_FALSE(PlatformUtils::IsUserOnlineId(nullptr, 5));
}

TEST(PlatformStringValidatorOperation, ATextIsFilteredWithRoomForItAndItsEnd)
{
    PlatformUtilsRecordingFilter filter;
    PlatformUtilsCompletion done;
    // The text has ten letters, so the filter is given eleven bytes: ten for the letters and one
    // for the terminator. Handle 3 and context 2 come back unchanged in the callback.
    PlatformStringValidatorOperation operation(3, 0, 77, "tenletters", &PlatformUtilsCompletion::Record, &done, 2,
                                               &filter);
    operation.Create("validate");
    EXPECT_EQ(filter.m_capacity, 11u);
    EXPECT_TRUE(filter.m_blank) << "the output starts blank";
    EXPECT_EQ(filter.m_context, 3) << "a name";
    EXPECT_EQ(filter.m_source, 77u);
    // Reports the result that Create stored; the callback receives the filter's output and not the
    // original text.
    operation.OnCreated("validate");
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.handle, 3);
    EXPECT_FALSE(done.failed);
    EXPECT_EQ(done.text, "TENLETTERS");
    EXPECT_EQ(done.context, 2);
    // Indexed by the kind of text: kinds 0 to 2 map to 3, 2 and 1, and kinds 3 and 4 both map to
    // 0.
    const int32_t contexts[] = {3, 2, 1, 0, 0};
    for (int32_t kind = 0; kind < 5; ++kind)
        EXPECT_EQ(PlatformStringValidatorOperation::GetFilterContext(kind), contexts[kind]) << kind;
}

TEST(PlatformStringValidatorOperation, ACancelledFilterNeverCallsBackAndAMissingFilterFails)
{
    PlatformUtilsRecordingFilter filter;
    PlatformUtilsCompletion done;
    PlatformStringValidatorOperation cancelled(1, 1, 0, "hello", &PlatformUtilsCompletion::Record, &done, 0,
                                               &filter);
    cancelled.Create("validate");
    // The filter has already run here, and cancelling still suppresses the callback, because
    // OnCreated comes later.
    EXPECT_TRUE(cancelled.RequestCancel());
    cancelled.OnCreated("validate");
    EXPECT_EQ(done.calls, 0);

    // Without the platform the text comes back unfiltered, as a failure.
    ASSERT_FALSE(PlatformOnline::IsInitialised());
    // No filter is passed, so the operation turns to the platform's own, which is not there while
    // the platform is down.
    PlatformStringValidatorOperation offline(2, 1, 0, "hello", &PlatformUtilsCompletion::Record, &done, 0);
    offline.Create("validate");
    offline.OnCreated("validate");
    EXPECT_EQ(done.calls, 1);
    EXPECT_TRUE(done.failed);
    EXPECT_EQ(done.text, "hello");

    // Through the creator's queue, a cancel before the completion is honoured.
    PlatformUtilsOnline online;
    ASSERT_TRUE(online.m_running);
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    auto* queued = new PlatformStringValidatorOperation(4, 0, 0, "name", &PlatformUtilsCompletion::Record, &done, 0);
    ASSERT_TRUE(creator->QueueTask(creator->GetDefaultQueue(), queued, "validate"));
    queued->RequestCancel();
    creator->WaitUntilIdle();
    // The one call is still that of the offline operation; the cancelled one added none.
    EXPECT_EQ(done.calls, 1);
    auto* passed = new PlatformStringValidatorOperation(5, 0, 0, "name", &PlatformUtilsCompletion::Record, &done, 0);
    ASSERT_TRUE(creator->QueueTask(creator->GetDefaultQueue(), passed, "validate"));
    creator->WaitUntilIdle();
    EXPECT_EQ(done.calls, 2);
    EXPECT_EQ(done.handle, 5);
    EXPECT_EQ(done.text, "name") << "the platform's filter passes the text unchanged";
    // The creator is destroyed before the local platform object leaves scope, so it does not
    // outlast the platform its operations use.
    KyAsyncResourceCreator::DestroyInstance();
}
