#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/core/KyLocalizationUtils.h"
#include "engine/input/PlatformUtils.h"
#include "platform/online/PlatformOnline.h"

namespace
{
// Sets or clears an environment variable for the life of the scope.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = getenv(name))
        {
            m_had = true;
            m_old = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};
}  // namespace

TEST(KyLanguageSelectionTest, LocaleNamesGiveTheirLanguage)
{
    struct Case
    {
        const char* locale;
        uint32_t id;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", 2}, {"fr_CA", 1},        {"ja_JP.eucJP", 3},   {"it", 5},          {"es_MX.UTF-8", 6},
        {"pt_BR.UTF-8", 7}, {"pt_PT", 7},        {"ko_KR.UTF-8", 13},  {"ru_RU.KOI8-R", 16}, {"zh", 14},
        {"zh_CN.UTF-8", 14}, {"zh_SG", 14},      {"zh_TW.UTF-8", 15},  {"zh_HK", 15},      {"zh_MO.Big5", 15},
        {"zh_TW@Hans", 14}, {"en_US.UTF-8", 0},  {"C", 0},             {"POSIX", 0},       {"C.UTF-8", 0},
        {"", 0},            {"german", 0},       {"DE_de", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KyLocalizationUtils::GetLanguageIdFromLocale(c.locale), c.id) << c.locale;
    EXPECT_EQ(KyLocalizationUtils::GetLanguageIdFromLocale(nullptr), 0u);

    EXPECT_EQ(KyLocalizationUtils::GetLanguageIdFromPlatformName("koreana"), 13u);
    EXPECT_EQ(KyLocalizationUtils::GetLanguageIdFromPlatformName("tchinese"), 15u);
    EXPECT_EQ(KyLocalizationUtils::GetLanguageIdFromPlatformName("korean"), 0u);
    EXPECT_EQ(KyLocalizationUtils::GetLanguageIdFromPlatformName(nullptr), 0u);
}

TEST(KyLanguageSelectionTest, AsianLanguagesAreJapaneseKoreanAndChinese)
{
    for (uint32_t id = 0; id < 40; ++id)
        EXPECT_EQ(KyLocalizationUtils::IsAsianLanguage(id), id == 3 || id == 13 || id == 14 || id == 15) << id;
    EXPECT_FALSE(KyLocalizationUtils::IsAsianLanguage(0xFFFFFFFFu));
}

TEST(KyLanguageSelectionTest, TheSystemLanguageComesFromTheEnvironmentUnlessThePlayerChoseOne)
{
    ASSERT_FALSE(PlatformOnline::IsInitialised());
    {
        ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", "fr_FR.UTF-8");
        EXPECT_EQ(PlatformUtils::GetSystemLanguage(), 1u);
        ScopedEnv messagesSet("LC_MESSAGES", "ru_RU.UTF-8");
        EXPECT_EQ(PlatformUtils::GetSystemLanguage(), 16u);
        ScopedEnv allSet("LC_ALL", "ja_JP.UTF-8");
        EXPECT_EQ(PlatformUtils::GetSystemLanguage(), 3u);
        ScopedEnv allEmpty("LC_ALL", "");
        EXPECT_EQ(PlatformUtils::GetSystemLanguage(), 16u);
    }
    {
        ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", nullptr);
        EXPECT_EQ(PlatformUtils::GetSystemLanguage(), 0u);
    }

    // A language chosen on the online platform wins over the environment.
    char pattern[] = "/tmp/ky_lang_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    ASSERT_TRUE(PlatformOnline::Init(pattern));
    ScopedEnv all("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(PlatformUtils::GetSystemLanguage(), 2u);
    PlatformOnline::SetCurrentGameLanguage("schinese");
    EXPECT_EQ(PlatformUtils::GetSystemLanguage(), 14u);
    PlatformOnline::SetCurrentGameLanguage(nullptr);
    PlatformOnline::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
}
