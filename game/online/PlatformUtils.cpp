/*
 * Wraps Steam's interfaces and the locale variables of the environment in free functions that keep
 * no state between calls. Each function that needs a Steam interface fetches it anew and tests it
 * for null, so without Steam the friend list comes back empty, the overlay and avatar calls do
 * nothing, and the start-up language falls through to the environment. The language functions turn
 * Steam names, Windows locale ids or environment locales into the game's own language ids.
 */
#include "game/online/PlatformUtils.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyPlatformRegion.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyStringUtils.h"
#include "game/online/PlatformUser.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformSteamInterfaces.h"

namespace PlatformUtils
{
uint32_t FriendsToJson(const uint64_t* ids, uint32_t count, char* out, uint32_t capacity)
{
    // Counts the full text even when it is cut, so a result of capacity or more means truncation.
    // A caller can measure with a null buffer first and then allocate the result plus one byte.
    uint32_t length = 0;
    // Appends as much as fits, always terminated; counts the whole text.
    auto append = [&](const char* text) {
        const uint32_t size = uint32_t(std::strlen(text));
        // Testing capacity before the subtraction keeps capacity - 1 from wrapping at 0. With a
        // capacity of 8, the first twelve-character piece is cut to seven and the terminator lands
        // in out[7]; later pieces just add to length.
        if (out != nullptr && capacity > 0 && length < capacity - 1)
        {
            const uint32_t room = capacity - 1 - length;
            std::memcpy(out + length, text, size < room ? size : room);
        }
        length += size;
        if (out != nullptr && capacity > 0)
            out[length < capacity - 1 ? length : capacity - 1] = 0;
    };
    append("{\"friends\":[");
    for (uint32_t i = 0; ids != nullptr && i < count; ++i)
    {
        // The longest item is a comma, 14 characters of key text, 20 digits and a brace: 36
        // characters plus the terminator.
        char item[48];
        std::snprintf(item, sizeof(item), "%s{\"platformId\":%" PRIu64 "}", i > 0 ? "," : "", ids[i]);
        append(item);
    }
    append("]}");
    return length;
}

bool GetFriendNames(const uint64_t* ids, uint32_t count, FriendRecord* out, uint32_t capacity, uint32_t& written)
{
    // Reset before the early return, so the caller reads 0 rather than an old count when there is
    // no interface or no output array.
    written = 0;
    ISteamFriends* friends = SteamFriends();
    if (friends == nullptr || out == nullptr)
        return true;
    for (uint32_t i = 0; ids != nullptr && i < count && written < capacity; ++i)
    {
        FriendRecord& record = out[written++];
        record.m_id = ids[i];
        KyStringUtils::CopyTruncate(record.m_name, sizeof(record.m_name), friends->GetFriendPersonaName(ids[i]));
    }
    return true;
}

void ShowUserProfile(uint64_t id)
{
    if (ISteamFriends* friends = SteamFriends())
        friends->ActivateGameOverlayToUser("steamid", id);
}

void DownloadGamerPic(KyGameUserBase* user, const PlatformUser* platformUser)
{
    static const char* const kFunction = "PlatformUtils::DownloadGamerPic";
    ISteamFriends* friends = SteamFriends();
    if (friends == nullptr)
        return;
    if (user == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "KyGameUserBase is null");
        return;
    }
    if (platformUser == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "PlatformUser is null");
        return;
    }
    // Steam returns 0 when there is no avatar; GetImageSize then fails and the function ends with
    // a log entry.
    const int32_t image = friends->GetMediumFriendAvatar(platformUser->GetSteamId());
    ISteamUtils* utils = SteamUtils();
    if (utils == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "pSteamUtils is null");
        return;
    }
    uint32_t width = 0, height = 0;
    if (!utils->GetImageSize(image, &width, &height))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "failed to get image size");
        return;
    }
    // RGBA takes four bytes per pixel. The product is formed in 64 bits because 65536 by 65536
    // would wrap to 0 in 32 bits and pass for an empty image; the upper limit exists because
    // GetImageRGBA takes a signed 32-bit size.
    const int64_t size = int64_t(width) * int64_t(height) * 4;
    if (size <= 0 || size > INT32_MAX)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "invalid image size (%d, %d)", int32_t(width),
              int32_t(height));
        return;
    }
    // The nothrow form turns a failed allocation into a null that can be logged instead of an
    // exception.
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[size_t(size)]);
    if (pixels == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "failed to allocate %d bytes", int32_t(size));
        return;
    }
    if (!utils->GetImageRGBA(image, pixels.get(), int32_t(size)))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Image data not successfully retrieved");
        return;
    }
    // Users carry no avatar texture yet: the platform has no avatar images,
    // so no image ever gets this far.
    KyLog(kLogError, g_logChannelDefault, kFunction, "Unable to create texture from raw data");
}

uint32_t GetGameLanguageIdFromName(const char* name) { return KyLocalizationUtils::GetLanguageIdFromPlatformName(name); }

uint32_t GetGameLanguageId()
{
    ISteamApps* apps = SteamApps();
    return apps != nullptr ? GetGameLanguageIdFromName(apps->GetCurrentGameLanguage()) : 0;
}

uint32_t GetLanguageIdFromLocaleId(uint32_t localeId)
{
    // The region part is ignored: 0x0407 and 0x0807 both have the low byte 7 and give 2.
    switch (localeId & 0xff)
    {
    case 7:
        return 2;
    case 10:
        return 6;
    case 12:
        return 1;
    case 16:
        return 5;
    case 17:
        return 3;
    case 18:
        return 13;
    case 22:
        return 7;
    case 25:
        return 16;
    case 4:
        // 0x0804 and 0x0404 both give 15; bits above the low sixteen do not affect the choice.
        return (localeId & 0xffff) == 4 ? 14 : 15;
    default:
        return 0;
    }
}

uint32_t GetPlatformLanguage()
{
    if (ISteamApps* apps = SteamApps())
    {
        const char* name = apps->GetCurrentGameLanguage();
        // Once a name other than "english" is found, its lookup is final: a name missing from the
        // table returns 0 without trying the locale.
        if (name != nullptr && name[0] != '\0' && std::strcmp(name, "english") != 0)
            return GetGameLanguageIdFromName(name);
    }
    // The platform has no locale ids: the locale names of the environment.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(variable);
        // The first non-empty variable decides. With LC_ALL set to "C" and LANG to "de_DE.UTF-8",
        // LANG is not looked at.
        if (value != nullptr && value[0] != '\0')
            return KyLocalizationUtils::GetLanguageIdFromLocale(value);
    }
    return 0;
}

void GetPlatformRegion(char (&out)[3])
{
    // The platform keeps no region of its own: the locale's territory.
    out[0] = '\0';
    for (const char* variable : {"LC_ALL", "LC_ADDRESS", "LANG"})
    {
        const char* value = std::getenv(variable);
        // Unlike the language search, this goes on to the next variable when a locale yields no
        // territory.
        if (value != nullptr && value[0] != '\0' && KyPlatformRegion::FromLocale(value, out))
            return;
    }
}

bool IsUserOnlineId(const PlatformUser* platformUser, uint64_t id)
{
    // Guests have Steam id 0, so without the first test an id of 0 would match any guest.
    return id != 0 && platformUser != nullptr && platformUser->GetSteamId() == id;
}

const char* GetServiceEnvironment() { return "live"; }
}  // namespace PlatformUtils
