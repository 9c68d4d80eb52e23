/*
 * Helpers around a user's game profile: finding it, reading and setting single values, pushing
 * stored control preferences into the pads, and keeping objective records. A profile counts as
 * loaded only while IsValid holds, and the loops over users apply that test before they touch one.
 * Setters other than UpdateBestBonusWave leave the changed flag to the caller. Killed bosses and
 * completed objectives are not stored in the profile but in one process-wide map keyed by the
 * profile's address, so ForgetObjectiveRecords has to run before that address can come to mean
 * another profile.
 */
#include "game/profile/KyGameUserProfileUtils.h"
#include "game/profile/KyGameUserProfileQueries.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "engine/core/KyTypeRecord.h"
#include "engine/input/KyBindingBuilder.h"
#include "engine/input/KyDuvevGamePad.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/resource/KyGamePreferencesManager.h"
#include "engine/resource/storage/KyGamePreferences.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/profile/KyGameUserProfileObjectives.h"

namespace KyGameUserProfileUtils
{
// Goes from index to user to profile, and a missing step ends in null. GetLoadedProfile makes the
// same validity test for a caller that already has the user, but without the KyDynamicCast at the
// end.
KyGameUserProfile* GetProfile(KyGameUserManagerBase* userManager, int32_t playerIndex)
{
    KyGameUserBase* user = userManager != nullptr ? userManager->GetActiveGameUser(playerIndex) : nullptr;
    KyGameUserProfile* profile = user != nullptr ? user->m_profile : nullptr;
    // A profile object that is not set valid yet is still being made.
    if (profile == nullptr || !profile->IsValid())
        return nullptr;
    return KyDynamicCast<KyGameUserProfile>(static_cast<KyCoreObject*>(profile));
}

KyStringFixed<64> FindFirstNameNotInList(const NameList& candidates, const NameList& list,
                                         const KyStringFixed<64>& fallback)
{
    for (const KyStringFixed<64>& candidate : candidates)
    {
        // Once listed is true the || stops comparing, although the loop still walks the rest of
        // the list. With candidates A, B, C and a list of A and C, A is found listed and B is
        // returned without looking at C.
        bool listed = false;
        for (const KyStringFixed<64>& name : list)
            listed = listed || (name.Length() == candidate.Length() && name == candidate);
        if (!listed)
            return candidate;
    }
    return fallback;
}

void ShuffleNames(NameList* names, int32_t count, KyRandNumGenerator<KyRandomSeed>& generator)
{
    if (names == nullptr || count <= 0)
        return;
    // The cut keeps k inside the vector: a count of 10 on 4 names becomes 4, and the loop draws
    // for k = 3, 2 and 1. With 0 or 1 names nothing is drawn, so the generator does not advance.
    count = count < int32_t(names->size()) ? count : int32_t(names->size());
    for (int32_t k = count - 1; k >= 1; --k)
    {
        // The draw is reduced to 0..k, with k included so that a name may stay where it is: a draw
        // of 11 at k = 3 gives 11 % 4 = 3, and the swap changes nothing.
        const uint32_t j = generator.Draw() % uint32_t(k + 1);
        // This has to be a copy, because the next line overwrites slot k before slot j is filled
        // from it.
        const KyStringFixed<64> swap = (*names)[size_t(k)];
        (*names)[size_t(k)] = (*names)[j];
        (*names)[j] = swap;
    }
}

// The table arrives as a void pointer because the hook carries it that way. It must be the
// KyControlBindingTable that ApplyControlPreferences put into the hook, since the static_cast
// checks nothing.
void AddControlBindingsForAction(void* table, KyBindingBuilder& builder)
{
    const KyControlBindingTable* controls = static_cast<const KyControlBindingTable*>(table);
    if (controls == nullptr)
        return;
    const uint32_t action = builder.GetCurrentActionHash();
    // The stored row count is limited to kMaxRows before it bounds the loop, so a larger number in
    // the record cannot lead past the last row.
    const uint32_t rows = controls->m_rowCount < KyControlBindingTable::kMaxRows ? controls->m_rowCount
                                                                                 : KyControlBindingTable::kMaxRows;
    for (uint32_t r = 0; r < rows; ++r)
    {
        const KyControlBindingRow& row = controls->m_rows[r];
        if (!row.HasTarget(action))
            continue;
        for (const KyControlBindingSlot& slot : row.m_slots)
        {
            switch (slot.m_kind)
            {
            case KyControlBindingSlot::kKindKey: builder.AddKey(uint32_t(slot.m_code)); break;
            case KyControlBindingSlot::kKindMouseButton: builder.AddMouseButton(slot.m_code, true); break;
            case KyControlBindingSlot::kKindMouseWheel: builder.AddMouseWheel(slot.m_code); break;
            // A slot of any other kind adds nothing, and the loop goes on with the next slot of
            // the row.
            default: break;
            }
        }
    }
}

void ApplyControlPreferences(KyGameUserBase* user, const KyGamePreferences* preferences)
{
    if (user == nullptr || preferences == nullptr)
        return;
    // The hook only reads the table, and only while the pads rebuild here.
    const KyBindingBuilderHook hook{const_cast<KyControlBindingTable*>(&preferences->m_controls),
                                    &AddControlBindingsForAction};
    // The two pads are handled independently: a user without the menu pad still gets the layout on
    // the other one.
    if (KyMenuGamePad* menu = KyDynamicCast<KyMenuGamePad>(user->FindGamePad("menu")))
        menu->BindDefaults(&hook);
    if (KyDuvevGamePad* pad = KyDynamicCast<KyDuvevGamePad>(user->FindGamePad("DuvevGamePad")))
        pad->SetLayout(preferences->m_controls.m_padLayout, &hook);
}

bool ApplyControlPreferences(KyGameUserBase* user, KyGamePreferencesManager* manager, uint64_t platformUserId)
{
    if (manager == nullptr)
        return false;
    const KyGamePreferences* preferences = manager->GetUserPreferences(platformUserId);
    if (preferences == nullptr || user == nullptr)
        return false;
    // True means that a user and a record were found and handed over. It does not tell whether the
    // user had either pad.
    ApplyControlPreferences(user, preferences);
    return true;
}
KyGameUserProfile* GetLoadedProfile(const KyGameUserBase* user)
{
    KyGameUserProfile* profile = user != nullptr ? user->m_profile : nullptr;
    return profile != nullptr && profile->IsValid() ? profile : nullptr;
}

// This and GetHighScore hand out references into the profile. Writing through them does not set
// the changed flag, so a caller that does so has to call SetProfileChanged itself.
KyLifetimeStats& GetLifetimeStats(KyGameUserProfile& profile) { return profile.m_lifetimeStats; }

uint64_t& GetHighScore(KyGameUserProfile& profile) { return profile.m_lifetimeStats.teamHighScore; }

// Goes from the equipped palette id to the inventory item and on to its palette data, and either
// step may come up empty. The text points into that data, so it should not be kept across a change
// of the inventory.
const char* GetEquippedPaletteName(const KyGameUserProfile& profile)
{
    const KyInventoryItem* item = profile.GetInventory().FindPalette(profile.GetEquippedItems().GetPaletteId());
    const KyPaletteItemData* palette = item != nullptr ? item->AsPalette() : nullptr;
    return palette != nullptr ? palette->name.CStr() : nullptr;
}

double GetPerformanceValue(const KyGameUserProfile& profile) { return profile.m_bestRunScore; }

void SetProfileChanged(KyGameUserProfile& profile, bool changed) { profile.SetDirty(changed); }

void UnloadProfile(KyGameUserProfile& profile) { profile.SetValid(false); }

uint32_t GetMiscFlags(const KyGameUserProfile* profile) { return profile != nullptr ? profile->m_miscFlags : 0u; }

// Replaces the whole flag word, so a caller that wants to change one bit has to read the others
// with GetMiscFlags first.
void SetMiscFlags(KyGameUserProfile* profile, uint32_t flags)
{
    if (profile != nullptr)
        profile->m_miscFlags = flags;
}

KyInventory* GetCollectedItemList(KyGameUserProfile* profile, int32_t list)
{
    if (profile == nullptr)
        return nullptr;
    switch (list)
    {
    case 0:
        return &profile->GetCollectedItemInventory();
    case 1:
        return &profile->GetPrevCollectedItemInventory();
    case 2:
        return &profile->GetSpecialItemInventory();
    case 3:
        return &profile->GetPrevSpecialItemInventory();
    default:
        return nullptr;
    }
}

bool HasViewedLevelVideo(const KyGameUserProfile* profile, int32_t kind)
{
    if (profile == nullptr)
        return false;
    // Kind 0 picks the lockbox flag and every other value the first-level flag, not just 1.
    // SetViewedLevelVideo chooses the same way, so the two have to change together.
    return (kind == 0 ? profile->m_viewedLockboxLevelVideo : profile->m_viewedFirstLevelVideo) != 0;
}

void SetViewedLevelVideo(KyGameUserProfile* profile, int32_t kind)
{
    if (profile == nullptr)
        return;
    (kind == 0 ? profile->m_viewedLockboxLevelVideo : profile->m_viewedFirstLevelVideo) = 1;
}

bool IsGoreEnabled(KyGamePreferencesManager* manager)
{
    return manager != nullptr && manager->GetSharedPreferences().m_gore != 0;
}
}  // namespace KyGameUserProfileUtils

const char* KyGameUserLabelProfiles::GetUserLabel(const KyGameUser* user) const
{
    const KyGameUserProfile* profile = user != nullptr ? user->m_profile : nullptr;
    return profile != nullptr ? profile->GetUserLabel() : nullptr;
}

// Stores the text twice: as the validated label and in the cache under labelHash. The XML handler
// saves the cached pair only if its text is not empty, so a null result, stored here as "", is not
// carried over to the next load.
void KyGameUserLabelProfiles::SetValidatedUserLabel(KyGameUser* user, const char* validated, uint32_t labelHash)
{
    KyGameUserProfile* profile = user != nullptr ? user->m_profile : nullptr;
    if (profile == nullptr)
        return;
    const char* text = validated != nullptr ? validated : "";
    profile->SetValidatedUserLabel(text);
    profile->SetCachedValidatedUserLabel(labelHash, text);
}

// --- What the mission objectives record beside the profiles ---------------
namespace
{
// The records of one profile. RecordKilledBoss keeps each boss id once, while objective ids are
// appended as they come, repeats included.
struct ProfileObjectiveRecords
{
    std::vector<uint32_t> killedBosses;
    std::vector<KyStringFixed<64>> objectiveIds;
};

// The static is built on first use, so start-up order does not matter. Map entries do not move
// when others are added, so a reference from the getters lasts until its own profile is forgotten.
std::map<const KyGameUserProfile*, ProfileObjectiveRecords>& ProfileObjectiveRecordsMap()
{
    static std::map<const KyGameUserProfile*, ProfileObjectiveRecords> records;
    return records;
}

// Runs visit on the loaded profile of each active user in index order; localOnly leaves out users
// that are not local. Visit gets a reference and never has to test for a missing profile.
template <class Visit>
void ProfileObjectivesForEachLoaded(KyGameUserManagerBase* users, bool localOnly, Visit visit)
{
    if (users == nullptr)
        return;
    for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        if (user == nullptr || (localOnly && !user->m_local))
            continue;
        if (KyGameUserProfile* profile = KyGameUserProfileUtils::GetLoadedProfile(user))
            visit(*profile);
    }
}
}  // namespace

namespace KyGameUserProfileUtils
{
void RecordKilledBoss(KyGameUserManagerBase* users, uint32_t bossAchievementId)
{
    ProfileObjectivesForEachLoaded(users, true, [&](KyGameUserProfile& profile) {
        std::vector<uint32_t>& bosses = ProfileObjectiveRecordsMap()[&profile].killedBosses;
        if (std::find(bosses.begin(), bosses.end(), bossAchievementId) == bosses.end())
            bosses.push_back(bossAchievementId);
    });
}

// The [] lookup adds an empty record when the profile has none, so there is always a vector to
// refer to. Asking about a profile after ForgetObjectiveRecords therefore creates its entry again;
// GetCompletedObjectiveIds behaves the same way.
const std::vector<uint32_t>& GetKilledBosses(const KyGameUserProfile* profile)
{
    return ProfileObjectiveRecordsMap()[profile].killedBosses;
}

void UpdateBestBonusWave(KyGameUserManagerBase* users, uint32_t waves)
{
    // The profile keeps this in one byte, so the count is capped before the cast: 300 becomes 255,
    // where the cast alone would give 44. The stored value only rises, and an equal or lower count
    // leaves the changed flag alone.
    const uint8_t capped = uint8_t(std::min<uint32_t>(waves, 255u));
    ProfileObjectivesForEachLoaded(users, false, [&](KyGameUserProfile& profile) {
        if (profile.m_maxCompletedBonusWaves < capped)
        {
            profile.m_maxCompletedBonusWaves = capped;
            SetProfileChanged(profile, true);
        }
    });
}

void AddCompletedObjectiveId(KyGameUserProfile* profile, const char* objectiveId)
{
    if (profile != nullptr && objectiveId != nullptr)
        ProfileObjectiveRecordsMap()[profile].objectiveIds.emplace_back(objectiveId);
}

const std::vector<KyStringFixed<64>>& GetCompletedObjectiveIds(const KyGameUserProfile* profile)
{
    return ProfileObjectiveRecordsMap()[profile].objectiveIds;
}

void ForgetObjectiveRecords(const KyGameUserProfile* profile) { ProfileObjectiveRecordsMap().erase(profile); }

namespace
{
const KyGameUserProfile* LoadedProfileOf(const KyGameUserBase* user)
{
    const KyGameUserProfile* profile = user != nullptr ? user->m_profile : nullptr;
    return profile != nullptr && profile->IsValid() ? profile : nullptr;
}
}  // namespace

float GetLargestBaseAggressionTime(const KyGameUserManagerBase* users)
{
    // Starting from 0 makes that the answer when there are no users or no loaded profiles.
    float largest = 0.0f;
    if (users != nullptr)
        for (int32_t slot = 0; slot < users->GetUserCount(); ++slot)
            if (const KyGameUserProfile* profile = LoadedProfileOf(users->GetActiveGameUser(slot)))
                largest = std::max(largest, profile->m_baseAggressionTime);
    return largest;
}

bool IsBootState(const KyGameUserManagerBase* users, bool a, bool b) { return !a && !b && users != nullptr; }

bool GetAverageDifficulty(const KyGameUserManagerBase* users, float& average)
{
    if (users == nullptr)
        return false;
    int32_t count = 0;
    float sum = 0.0f;
    for (int32_t slot = 0; slot < users->GetUserCount(); ++slot)
    {
        const KyGameUserBase* user = users->GetActiveGameUser(slot);
        // A user counts only with a peer id and with either a platform user or a session index of
        // 0 or more.
        if (user == nullptr || (!user->HasPlatformUser() && user->GetSessionPlayerIndex() < 0) ||
            user->GetPeerId() == nullptr)
            continue;
        if (const KyGameUserProfile* profile = LoadedProfileOf(user))
        {
            ++count;
            sum += static_cast<float>(profile->GetDifficultyCategory());
        }
    }
    if (count == 0)
        return false;
    // The categories are 0 easy, 1 default and 2 insane, so one easy and two insane players give
    // (0 + 2 + 2) / 3, about 1.33. When the function returns false, average keeps the caller's
    // value.
    average = sum / static_cast<float>(count);
    return true;
}
}  // namespace KyGameUserProfileUtils

bool KyGameUserProfileUtils::HasValidProfile(const KyGameUserBase* user)
{
    return user != nullptr && user->m_profile != nullptr && user->m_profile->IsValid();
}

const char* KyGameUserProfileUtils::GetCheckedProfileLabel(const KyGameUserBase* user)
{
    if (!HasValidProfile(user))
        return nullptr;
    const char* label = user->m_profile->GetValidatedUserLabel();
    return label[0] != '\0' ? label : nullptr;
}

// The manager's name is written first and the profile's validated label then replaces it, so the
// label wins where both exist. A label longer than the buffer is cut by snprintf, which still
// terminates it.
bool KyGameUserProfileUtils::GetCardName(const KyGameUserManager* seats, const KyGameUser* user, char* out,
                                         uint32_t capacity)
{
    if (out == nullptr || capacity == 0)
        return false;
    out[0] = '\0';
    // A lookup that failed may have left text behind, so the buffer is emptied again and cannot
    // pass for a name in the final test.
    if (seats == nullptr || user == nullptr || !seats->GetUserName(user, out, capacity))
        out[0] = '\0';
    if (const char* label = GetCheckedProfileLabel(user))
        std::snprintf(out, capacity, "%s", label);
    return out[0] != '\0';
}

const KyMissionStats* KyGameUserProfileUtils::GetCurrentMissionStats(const KyGameUserBase* user)
{
    return HasValidProfile(user) ? &user->m_profile->m_currentMissionStats : nullptr;
}

// Asks only for a profile object and not for a valid one, unlike GetCurrentMissionStats. On false
// both outputs keep their values.
bool KyGameUserProfileUtils::GetLevelAndDifficulty(const KyGameUserBase* user, int32_t& level, int32_t& difficulty)
{
    if (user == nullptr || user->m_profile == nullptr)
        return false;
    level = user->m_profile->m_lifetimeScoreLevel;
    difficulty = int32_t(user->m_profile->GetDifficultyCategory());
    return true;
}
