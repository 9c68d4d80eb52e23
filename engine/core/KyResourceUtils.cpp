/*
 * Folds a resource name's slashes and ASCII case, so spellings such as "UI/Main" and "ui\main" end
 * up as the same string.
 */
#include "engine/core/KyResourceUtils.h"

#include <cstring>

#include "engine/core/KyLog.h"

namespace KyResourceUtils
{

bool StandardizeResourceName(const char* name, char* buffer, uint32_t bufferSize)
{
    if (name == nullptr || buffer == nullptr)
        return false;
    const size_t length = std::strlen(name);
    // Equality is refused too, because the terminator needs a byte: a bufferSize of 8 takes at
    // most 7 characters.
    if (length >= bufferSize)
    {
        KyLog(kLogError, g_logChannelDefault, "KyResourceUtils::StandardizeResourceName", "Name too long (max is %d)",
              static_cast<int>(bufferSize));
        return false;
    }
    for (size_t i = 0; i < length; ++i)
    {
        char c = name[i];
        if (c == '/')
            c = '\\';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        buffer[i] = c;
    }
    buffer[length] = '\0';
    return true;
}

}
