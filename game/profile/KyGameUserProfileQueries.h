#pragma once

#include <cstdint>

class KyGameUserBase;
class KyGameUserProfile;
class KyGameUserManagerBase;
class KyGameUser;
class KyGameUserManager;
struct KyMissionStats;

// What the AI director and the node map read from the active users' loaded
// profiles, kept apart from the profile's own header.
namespace KyGameUserProfileUtils
{
// The largest aggression time stored in an active user's loaded profile; 0
// without users or profiles.
float GetLargestBaseAggressionTime(const KyGameUserManagerBase* users);
// The average difficulty (0 friendly, 1 normal, 2 insane) of the active users
// that have a platform user or a session player index, a network player and
// a loaded profile; false when there is no such user.
bool GetAverageDifficulty(const KyGameUserManagerBase* users, float& average);
// Whether the game is still in its boot state (the players' first run): false
// when a or b is set or there is no user manager. The profiles carry no boot
// flag yet, so no user's profile ends the boot state here.
bool IsBootState(const KyGameUserManagerBase* users, bool a, bool b);
// Whether the user holds a profile marked valid.
bool HasValidProfile(const KyGameUserBase* user);
// The label the player gave the user's valid profile, once it is checked;
// null without one (the seat's name stands).
const char* GetCheckedProfileLabel(const KyGameUserBase* user);
// The name a player's card shows: the profile's checked label, else the
// seat's name (empty, and false, when the user has neither).
bool GetCardName(const KyGameUserManager* seats, const KyGameUser* user, char* out, uint32_t capacity);
// The current mission's statistics of the user's valid profile; null without one.
const KyMissionStats* GetCurrentMissionStats(const KyGameUserBase* user);
// The level and difficulty category of the user's profile; false (outputs
// unchanged) without a profile.
bool GetLevelAndDifficulty(const KyGameUserBase* user, int32_t& level, int32_t& difficulty);
// The permadeath mode (0 keep, 1 permanent death) and difficulty category of
// the user's valid profile; false (outputs unchanged) without one.
bool GetPermadeathAndDifficulty(const KyGameUserBase* user, int32_t& mode, int32_t& category);
// Stores the two in the user's valid profile, trims its hearts to the new
// category's cap and, on a profile never played, fills them when the new
// category starts with more. False, with nothing changed, without a valid
// profile, for a value out of range or when both equal the profile's.
bool ChangePermadeathAndDifficulty(KyGameUserBase* user, int32_t mode, int32_t category);
// The category's base heart cap is below the other's (false without the settings).
bool HoldsFewerHearts(int32_t category, int32_t than);
// What a player card shows of a user's profile: the values of a user
// without a profile unless the user has one.
struct CardFigures
{
    int32_t difficulty = 1;
    int32_t permadeath = -1;  // -1: not chosen
    int32_t hearts = 0;
    int32_t heartCap = 0;
    uint64_t currency = 0;
    uint64_t mothershipCoins = 0;
    int32_t level = 0;
    // The equipped palette's group and palette name hashes (0: none).
    uint32_t paletteGroup = 0;
    uint32_t palette = 0;
    bool friendlyFire = false;
    // The relic id of the equipped relic (0: none).
    uint32_t relicId = 0;
};
// False (and the figures of no profile) for a user without a profile.
bool GetCardFigures(const KyGameUserBase* user, CardFigures& out);
// What a card's alien wears: the equipped hat (its hat id), gun (its name)
// and palette; false (nothing worn) without a profile.
struct CardEquipment
{
    bool hasHat = false;
    uint32_t hatId = 0;
    char gun[64] = {};
    uint32_t paletteGroup = 0;
    uint32_t palette = 0;
};
bool GetCardEquipment(const KyGameUserProfile* profile, CardEquipment& out);
// The profile's lifetime summary (FillMissionSummary): its counters and its
// figures; false (all 0) without a profile.
constexpr int32_t kLifetimeCounters = 19;
constexpr int32_t kLifetimeFigures = 15;
bool GetLifetimeSummary(const KyGameUserProfile* profile, uint32_t (&counters)[kLifetimeCounters],
                        float (&figures)[kLifetimeFigures]);
// The same of a profile (null: the figures of no profile, false).
bool GetCardFigures(const KyGameUserProfile* profile, CardFigures& out);
}  // namespace KyGameUserProfileUtils
