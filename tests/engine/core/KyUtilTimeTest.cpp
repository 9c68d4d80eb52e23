/*
 * Checks the conversion of POSIX times to text and to calendar parts, both in local time and in
 * UTC. The fixture pins the process's zone, so one sample time has known local and UTC readings
 * two hours apart. A failed conversion is observed from two sides: the output string must come
 * back empty, and a listener on the log manager must catch the error message. The choice between
 * short date forms runs without the fixture, on plain lists of form strings.
 */
#include "engine/core/KyUtilTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"

namespace
{
constexpr time_t kSample = 1462284429;  // 2016-05-03 14:07:09 UTC

// Runs each test in a fixed zone two hours east of UTC and puts the process's
// zone back afterwards.
class KyUtilTimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The text is copied into a string before setenv runs, because the pointer from getenv may
        // not survive a change to the environment.
        const char* tz = getenv("TZ");
        m_hadTz = tz != nullptr;
        if (m_hadTz)
            m_savedTz = tz;
        // POSIX counts the offset in TZ westwards, so -2 means two hours ahead of UTC: 14:07:09
        // UTC reads 16:07:09 here.
        setenv("TZ", "KYT-2", 1);
        tzset();
    }

    void TearDown() override
    {
        // A missing TZ and an empty one mean different things, so a variable that was absent is
        // removed, not set to an empty text.
        if (m_hadTz)
            setenv("TZ", m_savedTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    bool m_hadTz = false;
    std::string m_savedTz;
};

TEST_F(KyUtilTimeTest, DateTimeTextsInLocalTimeAndUtc)
{
    KyStringFixed<64> out("stale");
    KyUtilTime::ConvertPosixTimeToUtcDateTimeString(out, kSample);
    EXPECT_STREQ(out.CStr(), "2016-05-03 14:07:09");
    KyUtilTime::ConvertPosixTimeToLocalDateTimeString(out, kSample);
    EXPECT_STREQ(out.CStr(), "2016-05-03 16:07:09");
    // Zero is a real time, the epoch itself, and must not be taken for "no time".
    KyUtilTime::ConvertPosixTimeToUtcDateTimeString(out, 0);
    EXPECT_STREQ(out.CStr(), "1970-01-01 00:00:00");
}

TEST_F(KyUtilTimeTest, CurrentTimeTexts)
{
    // The clock's value can't be predicted, so only the shape is checked; regex_match must cover
    // the whole text, so extra characters fail too.
    const std::regex pattern(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
    KyStringFixed<64> local;
    KyStringFixed<64> utc;
    KyUtilTime::GetCurrentLocalDateTimeString(local);
    KyUtilTime::GetCurrentUtcDateTimeString(utc);
    EXPECT_TRUE(std::regex_match(local.CStr(), pattern)) << local.CStr();
    EXPECT_TRUE(std::regex_match(utc.CStr(), pattern)) << utc.CStr();
}

class ErrorRecorder : public KyLogListener
{
public:
    void OnLogMessage(int32_t level, const KyLogChannel& channel, const char*, const char*, const char* text) override
    {
        if (level == kLogError && channel.m_id == g_logChannelDefault.m_id)
            m_texts.push_back(text);
    }
    std::vector<std::string> m_texts;
};

TEST_F(KyUtilTimeTest, UnconvertibleTimeGivesEmptyTextAndLogs)
{
    KyLogManager* manager = KySingleton<KyLogManager>::GetInstance();
    const uint64_t savedMask = manager->GetChannelMask();
    manager->SetChannelMask(g_logChannelDefault.Bit());
    ErrorRecorder recorder;
    manager->AddListener(&recorder, g_logChannelDefault.Bit());

    KyStringFixed<64> out("stale");
    // With a 64-bit time_t this lies roughly 292 billion years ahead, a year that doesn't fit the
    // int in struct tm.
    KyUtilTime::ConvertPosixTimeToLocalDateTimeString(out, std::numeric_limits<time_t>::max());
    EXPECT_TRUE(out.IsEmpty());
    // Filled again so that the second check can't pass on the empty text left by the first call.
    out = "stale";
    KyUtilTime::ConvertPosixTimeToUtcDateTimeString(out, std::numeric_limits<time_t>::max());
    EXPECT_TRUE(out.IsEmpty());

    // The recorder lives on the stack and a failing ASSERT leaves the test at once, so the
    // listener and the mask are dealt with before the results are judged.
    manager->RemoveListener(&recorder);
    manager->SetChannelMask(savedMask);
    ASSERT_EQ(recorder.m_texts.size(), 2u);
    EXPECT_EQ(recorder.m_texts[0], "failed to format time");
}

TEST_F(KyUtilTimeTest, SplitGivesLocalPartsWithZeroBasedMonth)
{
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    KyUtilTime::SplitPosixTime(kSample, year, month, day, hour, minute, second);
    // Only the month counts from zero: May is 4, while the day stays 3. The hour is the local 16,
    // not 14.
    EXPECT_EQ(year, 2016);
    EXPECT_EQ(month, 4);
    EXPECT_EQ(day, 3);
    EXPECT_EQ(hour, 16);
    EXPECT_EQ(minute, 7);
    EXPECT_EQ(second, 9);
}

TEST_F(KyUtilTimeTest, ShortDateIsTheDateInTheUsersForm)
{
    // Whatever the user's locale, the text holds the day, the month and the
    // year (in two or four digits), the same on every call.
    KyStringFixed<64> out;
    KyUtilTime::FormatLocalShortDate(kSample, out);
    const std::string text = out.CStr();
    // "16" is found in both "16" and "2016", and the single digits also match "05" and "03".
    EXPECT_NE(text.find("16"), std::string::npos) << text;
    EXPECT_NE(text.find('5'), std::string::npos) << text;
    EXPECT_NE(text.find('3'), std::string::npos) << text;

    KyStringFixed<64> again;
    KyUtilTime::FormatLocalShortDate(kSample, again);
    EXPECT_EQ(out, again);
}

TEST(KyUtilTimeShortDateFormTest, ATwoDigitYearFormIsPreferredElseTheDefaultStands)
{
    struct Case
    {
        std::vector<const char*> forms;
        const char* defaultForm;
        const char* chosen;
    };
    const Case cases[] = {
        {{"%d/%m/%y"}, "%d/%m/%y", "%d/%m/%y"},
        // A locale whose only form has a four-digit year keeps its own form,
        // day first and all, rather than a month-first form of another country.
        {{"%d.%m.%Y"}, "%d.%m.%Y", "%d.%m.%Y"},
        {{"%Y-%m-%d", "%d/%m/%y"}, "%Y-%m-%d", "%d/%m/%y"},
        {{"%y%m%d %Y"}, "%Y/%m/%d", "%Y/%m/%d"},  // both year forms: not a short year
        {{}, "%x", "%x"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        // For the empty list the count is 0 and data() may be null, so the default must be
        // returned without reading a form.
        EXPECT_STREQ(KyUtilTime::ChooseShortDateForm(c.forms.data(), int32_t(c.forms.size()), c.defaultForm),
                     c.chosen);
    }
}
}
