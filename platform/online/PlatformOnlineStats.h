#pragma once

#include <cstdint>

class PlatformCallResultHandler;

// The broadcast answers of the stats interface (ISteamUserStats), with the
// numbers and result codes its callers expect (1 OK, 2 failed).
constexpr int32_t kUserStatsReceivedCallbackId = 1101;
constexpr int32_t kUserStatsStoredCallbackId = 1102;
constexpr int32_t kUserAchievementStoredCallbackId = 1103;

struct UserStatsReceived_t
{
    uint64_t m_nGameID = 0;
    int32_t m_eResult = 2;
    uint64_t m_steamIDUser = 0;
};

struct UserStatsStored_t
{
    uint64_t m_nGameID = 0;
    int32_t m_eResult = 2;
};

struct UserAchievementStored_t
{
    uint64_t m_nGameID = 0;
    bool m_bGroupAchievement = false;
    char m_rgchAchievementName[128] = {};
    uint32_t m_nCurProgress = 0;
    uint32_t m_nMaxProgress = 0;
};

// Broadcast answers go to every handler registered for their number, at the
// layer's pump (PlatformOnline::RunCallbacks) on the pumping thread. A handler
// stays registered until it unregisters (at the latest in its destructor).
void SteamAPI_RegisterCallback(PlatformCallResultHandler* handler, int32_t callbackId);
void SteamAPI_UnregisterCallback(PlatformCallResultHandler* handler);

// The account's achievement states, kept as one file per account in the
// user's data folder ("stats/achievements_<id>.txt": one "<name> <0|1>" line
// each). Lines that are cut, repeated or malformed are skipped; at most
// kMaxAchievements names are kept.
namespace PlatformOnlineStats
{
constexpr uint32_t kMaxAchievements = 1024;
constexpr uint32_t kMaxNameLength = 127;
// Forgets the received states and the changes not stored (tests, shutdown).
void Reset();
// Makes the next stores fail as a full disk would (tests).
void SetStoreFailure(bool fail);
}  // namespace PlatformOnlineStats
