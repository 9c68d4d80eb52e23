/*
 * Turns platform names and locale strings into language ids, and string ids into text. The table
 * lookups are pure functions, while the current language id is a process-wide atomic that one
 * thread may set while others read it. A text lookup goes from string id to key hash to the
 * localisation manager's dictionary.
 */
#include "engine/core/KyLocalizationUtils.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <string>

#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLocalizationStringIds.h"

namespace
{
std::atomic<uint32_t> g_languageId{0};

std::string Lower(const char* begin, const char* end)
{
    // The cast matters: std::tolower is undefined for the negative values a plain char can hold.
    std::string text(begin, end);
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
}  // namespace

namespace KyLocalizationUtils
{
void SetLanguageId(uint32_t id) { g_languageId = id; }
uint32_t GetLanguageId() { return g_languageId; }

bool IsAsianLanguage(uint32_t id) { return id == 3 || id == 13 || id == 14 || id == 15; }

uint32_t GetLanguageIdFromPlatformName(const char* name)
{
    struct Entry
    {
        const char* name;
        uint32_t id;
    };
    static const Entry kLanguages[] = {
        {"french", 1},    {"german", 2},   {"japanese", 3},  {"italian", 5},   {"spanish", 6},
        {"brazilian", 7}, {"koreana", 13}, {"schinese", 14}, {"tchinese", 15}, {"russian", 16},
    };
    if (name == nullptr)
        return 0;
    // The match is exact and case-sensitive, so "French" gives 0.
    for (const Entry& entry : kLanguages)
        if (std::strcmp(entry.name, name) == 0)
            return entry.id;
    return 0;
}

uint32_t GetLanguageIdFromLocale(const char* locale)
{
    if (locale == nullptr)
        return 0;
    const char* end = locale + std::strlen(locale);
    const char* languageEnd = locale;
    // Takes the whole run of letters, so "french" does not match "fr" and an empty string gives 0.
    while (languageEnd < end && std::isalpha(static_cast<unsigned char>(*languageEnd)))
        ++languageEnd;
    const std::string language = Lower(locale, languageEnd);

    struct Entry
    {
        const char* code;
        uint32_t id;
    };
    static const Entry kLanguages[] = {
        {"fr", 1}, {"de", 2}, {"ja", 3}, {"it", 5}, {"es", 6}, {"pt", 7}, {"ko", 13}, {"ru", 16},
    };
    for (const Entry& entry : kLanguages)
        if (language == entry.code)
            return entry.id;
    if (language != "zh")
        return 0;

    // Territory after "_" up to "." or "@"; the script may come as a modifier.
    std::string territory;
    if (*languageEnd == '_')
    {
        const char* begin = languageEnd + 1;
        const char* stop = begin;
        while (stop < end && *stop != '.' && *stop != '@')
            ++stop;
        territory = Lower(begin, stop);
    }
    // The script is tested before the territory and wins over it: "zh_HK@hans" gives 14 although
    // "hk" alone would give 15.
    const char* at = std::strchr(languageEnd, '@');
    const std::string modifier = at ? Lower(at + 1, end) : std::string();
    if (modifier == "hans" || territory == "hans")
        return 14;
    if (modifier == "hant" || territory == "hant")
        return 15;
    if (territory.empty() || territory == "cn" || territory == "sg")
        return 14;
    return 15;
}

uint32_t GetStringKey(uint32_t stringId) { return KyLocalizationStringIds::GetKeyHash(stringId); }

const char* GetText(uint32_t stringId)
{
    // Without this test an id past the end would be looked up under the hash value 0.
    if (stringId > KyLocalizationStringIds::kLastId)
        return nullptr;
    return KyLocalizationManager::GetInstance()->GetString(KyLocalizationStringIds::GetKeyHash(stringId));
}
}  // namespace KyLocalizationUtils
