/*
 * Scans a format once and gives up at the first conversion it cannot accept.
 */
#include "engine/core/KyFormatCheck.h"

#include <cstring>

int32_t KyFormatCheck::CountConversions(const char* format, const char* allowed)
{
    if (format == nullptr || allowed == nullptr)
        return -1;
    int32_t conversions = 0;
    for (const char* p = format; *p != '\0'; ++p)
    {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr)
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.')
        {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        // The end is tested first because strchr also finds the terminating zero, so a format
        // ending in "%" or "%5" would otherwise count as valid.
        if (*p == '\0' || std::strchr(allowed, *p) == nullptr)
            return -1;
        ++conversions;
    }
    return conversions;
}
