// The online platform's text filter, images and game language. The filter
// returns the text unchanged; the platform has no avatar images.
#include <cstring>

#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformSteamInterfaces.h"

int32_t ISteamUtils::FilterText(int32_t, uint64_t, const char* input, char* output, uint32_t capacity)
{
    if (output == nullptr || capacity == 0)
        return 0;
    const size_t length = input != nullptr ? strnlen(input, capacity - 1) : 0;
    if (length > 0)
        std::memcpy(output, input, length);
    output[length] = 0;
    // The number of characters the filter replaced.
    return 0;
}

bool ISteamUtils::GetImageSize(int32_t, uint32_t* width, uint32_t* height)
{
    if (width != nullptr)
        *width = 0;
    if (height != nullptr)
        *height = 0;
    return false;
}

bool ISteamUtils::GetImageRGBA(int32_t, uint8_t*, int32_t) { return false; }

const char* ISteamApps::GetCurrentGameLanguage() { return PlatformOnline::GetCurrentGameLanguage(); }
