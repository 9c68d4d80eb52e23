/*
 * Counts the whole-number fields of a printf-style text and accepts it only at an exact count, so
 * that the fields match the arguments it is filled with.
 */
#include "game/data/KyProgressFormat.h"

#include <cstdint>

namespace
{
// The whole-number fields of a format; -1 for null or any other field.
int32_t WholeNumberFields(const char* format)
{
    if (format == nullptr)
        return -1;
    int32_t fields = 0;
    for (const char* c = format; *c != '\0'; ++c)
    {
        if (*c != '%')
            continue;
        ++c;
        if (*c == '%')
            continue;
        while (*c == '-' || *c == '+' || *c == ' ' || *c == '0' || *c == '#')
            ++c;
        while (*c >= '0' && *c <= '9')
            ++c;
        // A precision, a length modifier or a final lone "%" also ends here: "%.1f", "%lu" and
        // "50%" give -1, while "%05d" counts as one.
        if (*c != 'u' && *c != 'd' && *c != 'i')
            return -1;
        ++fields;
    }
    return fields;
}
}  // namespace

bool KyProgressFormat::IsProgressFormat(const char* format) { return WholeNumberFields(format) == 2; }

bool KyProgressFormat::IsCountFormat(const char* format) { return WholeNumberFields(format) == 1; }
