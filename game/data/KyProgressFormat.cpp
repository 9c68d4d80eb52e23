#include "game/data/KyProgressFormat.h"

bool KyProgressFormat::IsProgressFormat(const char* format)
{
    if (format == nullptr)
        return false;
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
        if (*c != 'u' && *c != 'd' && *c != 'i')
            return false;
        ++fields;
    }
    return fields == 2;
}
