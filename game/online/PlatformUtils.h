#pragma once

#include <cstdint>

class KyGameUserBase;
class PlatformUser;

// The small platform services the game's own code calls: the friends list as
// JSON text and as (id, name) records, a user's avatar and profile page, the
// game language at start-up, whether an id is a platform user's, and the web
// service environment. Game thread only.
namespace PlatformUtils
{
// One friend with the name the platform knows.
struct FriendRecord
{
    uint64_t m_id = 0;
    char m_name[64] = {};
};

// {"friends":[{"platformId":<id>},...]} for the ids, in their order; the
// text is cut (and still terminated) at the capacity. Its full length.
uint32_t FriendsToJson(const uint64_t* ids, uint32_t count, char* out, uint32_t capacity);
// One record per id with the platform's name; none without the friends
// interface. The records written; true.
bool GetFriendNames(const uint64_t* ids, uint32_t count, FriendRecord* out, uint32_t capacity, uint32_t& written);
// Opens the user's profile in the platform's overlay, when it has one.
void ShowUserProfile(uint64_t id);
// Fetches the user's avatar; each failure is logged and leaves the previous one.
void DownloadGamerPic(KyGameUserBase* user, const PlatformUser* platformUser);

// The game language at start-up: the online platform's game language when
// the player chose one there (a name other than its default "english"),
// else the user's locale (the first set of LC_ALL, LC_MESSAGES and LANG).
uint32_t GetPlatformLanguage();
// The game's language id from the online platform's language name (exact,
// case-sensitive); 0 for a name not in the table.
uint32_t GetGameLanguageIdFromName(const char* name);
uint32_t GetGameLanguageId();
// The language id of a Windows locale id: its primary language (low byte)
// decides; Chinese (4) is 14 when the whole language id is 4, else 15.
uint32_t GetLanguageIdFromLocaleId(uint32_t localeId);

// The player's region at start-up, two upper-case letters ("DE"): the
// territory of the user's locale (the first set of LC_ALL, LC_ADDRESS and
// LANG that names one); empty when none does.
void GetPlatformRegion(char (&out)[3]);

// True when the id is not 0 and is the platform user's.
bool IsUserOnlineId(const PlatformUser* platformUser, uint64_t id);
// The web service environment, the path prefix of its requests: "live".
const char* GetServiceEnvironment();
}  // namespace PlatformUtils
