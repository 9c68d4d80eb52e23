#include <gtest/gtest.h>

#include "engine/core/KyLocalizationUtils.h"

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

