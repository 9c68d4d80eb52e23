/*
 * Checks how a locale string or a platform language name becomes a numeric language id, and how
 * the territory of a locale becomes a two-letter region that decides whether gore starts off. The
 * region is shared static state: Set stores it, Get and IsGoreOffByDefault read it, and a newly
 * built KyGamePreferences takes m_gore from it. For that reason the region test ends by setting
 * null, after which gore is on again.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyPlatformRegion.h"
#include "engine/resource/storage/KyGamePreferences.h"

TEST(KyLanguageSelectionTest, LocaleNamesGiveTheirLanguage)
{
    struct Case
    {
        const char* locale;
        uint32_t id;
    };
    // A script modifier outranks the territory: zh_TW gives 15, but zh_TW@Hans gives 14. Case is
    // ignored (DE_de is 2), and the language code must stand alone, so "german" does not match
    // "de" and falls back to 0.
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
    // The sweep runs past 16, the highest id in the locale table, so unassigned ids must answer
    // false too.
    for (uint32_t id = 0; id < 40; ++id)
        EXPECT_EQ(KyLocalizationUtils::IsAsianLanguage(id), id == 3 || id == 13 || id == 14 || id == 15) << id;
    EXPECT_FALSE(KyLocalizationUtils::IsAsianLanguage(0xFFFFFFFFu));
}


TEST(KyRegionSelectionTest, TheLocalesTerritoryIsTheRegionAndGoreStartsOffInAustraliaAndGermany)
{
    struct Case
    {
        const char* locale;
        const char* region;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", "DE"}, {"en_AU", "AU"},   {"de_at@euro", "AT"}, {"de", ""},         {"C.UTF-8", ""},
        {"es_419.UTF-8", ""},  {"en_AUS", ""},    {"_D", ""},           {"zh_Hant_TW", ""}, {"", ""},
    };
    for (const Case& c : cases)
    {
        // No terminator is preset, so FromLocale must write one even when it returns false, or the
        // string built below would run past the array.
        char region[3] = {'x', 'x', 'x'};
        EXPECT_EQ(KyPlatformRegion::FromLocale(c.locale, region), c.region[0] != '\0') << c.locale;
        EXPECT_EQ(std::string(region), c.region) << c.locale;
    }
    char none[3] = {'x', 'x', 'x'};
    EXPECT_FALSE(KyPlatformRegion::FromLocale(nullptr, none));
    EXPECT_EQ(none[0], '\0');

    // AT comes just before GER on purpose: a malformed code must clear the stored region, and one
    // that was merely ignored would leave AT behind.
    for (const Case& c : {Case{"DE", "DE"}, Case{"au", "AU"}, Case{"AT", "AT"}, Case{"GER", ""}, Case{"D1", ""}})
    {
        KyPlatformRegion::Set(c.locale);
        char region[3];
        KyPlatformRegion::Get(region);
        EXPECT_EQ(std::string(region), c.region) << c.locale;
        const bool off = std::string(region) == "DE" || std::string(region) == "AU";
        EXPECT_EQ(KyPlatformRegion::IsGoreOffByDefault(), off) << c.locale;
        EXPECT_EQ(KyGamePreferences().m_gore, off ? 0 : 1) << c.locale;
    }
    KyPlatformRegion::Set(nullptr);
    EXPECT_EQ(KyGamePreferences().m_gore, 1);
}
