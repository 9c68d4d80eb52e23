/*
 * Picks the start language from the online platform first and from the environment second,
 * returning at the first source that answers.
 */
#include "engine/input/PlatformUtils.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "engine/core/KyLocalizationUtils.h"
#include "platform/online/PlatformOnline.h"

namespace PlatformUtils
{
uint32_t GetSystemLanguage()
{
    if (PlatformOnline::IsInitialised())
    {
        const char* name = PlatformOnline::GetCurrentGameLanguage();
        // The default name is no proof of a choice, so "english" lets the environment decide.
        if (name != nullptr && name[0] != '\0' && std::strcmp(name, "english") != 0)
            return KyLocalizationUtils::GetLanguageIdFromPlatformName(name);
    }
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset; the first filled one decides, even if its language is
        // unknown.
        if (value != nullptr && value[0] != '\0')
            return KyLocalizationUtils::GetLanguageIdFromLocale(value);
    }
    return 0;
}
}  // namespace PlatformUtils
