#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyStringFixed.h"
#include "game/online/IKyUserLabelValidation.h"

class KyBindingBuilder;
class KyGamePreferencesManager;

class KyGameUserBase;
class KyInventory;
struct KyControlBindingTable;
struct KyGameUserProfile;
struct KyLifetimeStats;
struct KyGamePreferences;

// Lookups and helpers that the profile code and much of the game share, and
// applying a player's stored control preferences to the player's pads.
// KyGameUserProfileUtils::GetProfile is declared with the profile
// (KyGameUserProfile.h) and defined here.
namespace KyGameUserProfileUtils
{
using NameList = std::vector<KyStringFixed<64>>;

// A copy of the first candidate that no name of the list equals (same
// length and bytes, so letter case counts); the fallback when there are no
// candidates or every one is listed.
KyStringFixed<64> FindFirstNameNotInList(const NameList& candidates, const NameList& list,
                                         const KyStringFixed<64>& fallback);
// Shuffles the first count names in place with the generator (Fisher-Yates
// from the end, one counted draw per step); nothing for a null list or a
// count of 0 or less. A count beyond the list is cut to the list.
void ShuffleNames(NameList* names, int32_t count, KyRandNumGenerator<KyRandomSeed>& generator);

// The binding builder's hook over a control table (the object): adds the keys
// and mouse inputs of every row in use, in row order, whose targets include
// the action being built; slot 0 before slot 1. Mouse buttons added here are live.
void AddControlBindingsForAction(void* table, KyBindingBuilder& builder);

// Rebuilds the user's "menu" pad with the table's keys and gives its
// "DuvevGamePad" pad the table's pad layout with the same keys. Nothing
// without a user or a record; a pad that is missing or of another class is
// left alone.
void ApplyControlPreferences(KyGameUserBase* user, const KyGamePreferences* preferences);
// The same with the record the preferences manager stores for the platform
// user; false (nothing applied) when it stores none.
bool ApplyControlPreferences(KyGameUserBase* user, KyGamePreferencesManager* manager, uint64_t platformUserId);

// What the session layer reads and sets of a profile without the profile's
// own header: the user's profile when it is loaded (else null), its
// performance value (the best run's score) and its changed flag.
KyGameUserProfile* GetLoadedProfile(const KyGameUserBase* user);
// The profile's best level score (kept with its lifetime statistics).
uint64_t& GetHighScore(KyGameUserProfile& profile);
// The profile's lifetime statistics (its reminder records among them).
KyLifetimeStats& GetLifetimeStats(KyGameUserProfile& profile);
// The palette name of the palette item the profile has equipped; null when
// nothing (or no palette item of its inventory) is equipped.
const char* GetEquippedPaletteName(const KyGameUserProfile& profile);
double GetPerformanceValue(const KyGameUserProfile& profile);
void SetProfileChanged(KyGameUserProfile& profile, bool changed);
// The profile is no longer loaded (its user signed out of the session).
void UnloadProfile(KyGameUserProfile& profile);
// The profile's misc flags; 0 without a profile (setting then does nothing).
uint32_t GetMiscFlags(const KyGameUserProfile* profile);
void SetMiscFlags(KyGameUserProfile* profile, uint32_t flags);
// The four collected-item lists a death in a level can cost: 0 collected,
// 1 previously collected, 2 special, 3 previously special; null otherwise.
KyInventory* GetCollectedItemList(KyGameUserProfile* profile, int32_t list);
// Whether the profile has seen the level video of that kind (0 the lockbox
// level's, 1 the first level's), and recording that it has.
bool HasViewedLevelVideo(const KyGameUserProfile* profile, int32_t kind);
void SetViewedLevelVideo(KyGameUserProfile* profile, int32_t kind);
// The shared "gore" preference; false without a preferences manager.
bool IsGoreEnabled(KyGamePreferencesManager* manager);
}  // namespace KyGameUserProfileUtils

// The user manager's view of the profiles' labels: a user's label is the one
// in its game profile, and a validated label is stored there with the label
// it was validated from, so that the same label is not filtered again.
class KyGameUserLabelProfiles : public IKyUserLabelProfiles
{
public:
    const char* GetUserLabel(const KyGameUser* user) const override;
    void SetValidatedUserLabel(KyGameUser* user, const char* validated, uint32_t labelHash) override;
};
