/*
 * Applies one change to the profiles of many users at once, and answers simple questions about
 * those profiles. The functions reach the profiles by two walkers: ForEachUserWhere filters the
 * users that ForEachCurrentUser visits, while ForEachListedUser first collects users into a list
 * chosen by a number. The three uint8_t helpers take a pointer to a member, so one body serves
 * several fields and each public setter only names its field. Changes go straight into the profile
 * objects, and many setters then call SetDirty(true). The questions read the same objects and fall
 * back to a neutral result such as 0, null or false when there is nobody to ask.
 */
#include <algorithm>

#include "engine/core/KyActiveUserList.h"
#include "engine/core/KyUuid.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"

// Flags and counters set for the profiles of all players at once, and the
// simple questions asked about the session's profiles.

namespace
{
using KyProfileEconomy::ProfileOf;
using KyProfileEconomy::Users;

bool SetterHasPlayer(const KyGameUserBase& user) { return user.GetPeerId() != nullptr; }
// The peer id is tested first, so IsNetPlayerLocal is not asked of a user that has none.
bool SetterIsLocal(const KyGameUserBase& user) { return user.GetPeerId() != nullptr && user.IsNetPlayerLocal(); }

// Visits the active users whose profile is valid; the filter picks among them.
template <class Filter, class Fn>
void ForEachUserWhere(Filter filter, Fn fn)
{
    KyProfileEconomy::ForEachCurrentUser([&](int32_t index, KyGameUserBase& user, KyGameUserProfile& profile) {
        if (filter(user))
            fn(index, user, profile);
    });
}

// The users of the user manager's lists (1 local, 3 local and remote).
template <class Fn>
void ForEachListedUser(uint32_t filter, Fn fn)
{
    KyGameUserManagerBase* users = Users();
    if (users == nullptr)
        return;
    // The list works on this stack array, so the collected pointers are used only within this
    // call. Entries for which ProfileOf gives null are skipped, and the callback can rely on a
    // real profile.
    KyGameUserBase* storage[KyGameUserManagerBase::kMaxUsers * 2] = {};
    KyActiveUserList<KyGameUserBase> list(storage, KyGameUserManagerBase::kMaxUsers * 2);
    users->CollectActiveUsers(list, filter);
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        if (KyGameUserProfile* profile = ProfileOf(list.Get(i)))
            fn(*profile);
}

// Marks each visited profile dirty even when the field already holds the value. StoreWhenDifferent
// is the variant that leaves unchanged profiles alone.
void StoreAlways(uint8_t KyGameUserProfile::*field, uint8_t value)
{
    ForEachUserWhere([](const KyGameUserBase&) { return true; },
                     [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
                         profile.*field = value;
                         profile.SetDirty(true);
                     });
}

// With localOnly set, users without a peer id are left out as well as remote ones, since
// SetterIsLocal asks for both. A profile that already holds the value is not marked dirty.
void StoreWhenDifferent(uint8_t KyGameUserProfile::*field, uint8_t value, bool localOnly)
{
    ForEachUserWhere([&](const KyGameUserBase& user) { return !localOnly || SetterIsLocal(user); },
                     [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
                         if (profile.*field == value)
                             return;
                         profile.*field = value;
                         profile.SetDirty(true);
                     });
}

void SetOrClearVideoFlag(uint8_t KyGameUserProfile::*field, uint8_t value)
{
    // Only 0 and 1 are accepted; a value such as 2 leaves every profile as it is.
    if (value != 0 && value != 1)
        return;
    ForEachUserWhere([](const KyGameUserBase&) { return true; },
                     [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
                         // Compares set against clear rather than the exact bytes. A stored 5 with
                         // value 1 counts as already set, so it stays 5 and the profile is not
                         // marked dirty; with value 0 it becomes 0.
                         if ((profile.*field != 0) == (value != 0))
                             return;
                         profile.*field = value;
                         profile.SetDirty(true);
                     });
}

// Fills the four slots with pointers into the profile itself, so they must not outlive it. Both
// item counts below use this list, which keeps them agreeing on which inventories belong to a
// mission; the main inventory is not among them.
void MissionInventories(KyGameUserProfile& profile, const KyInventory* (&out)[4])
{
    out[0] = &profile.GetPrevCollectedItemInventory();
    out[1] = &profile.GetCollectedItemInventory();
    out[2] = &profile.GetPrevSpecialItemInventory();
    out[3] = &profile.GetSpecialItemInventory();
}
}  // namespace

namespace KyGameUserProfileUtils
{
void SetTutorialCompletedForAllUsers(uint8_t value) { StoreAlways(&KyGameUserProfile::m_tutorialCompleted, value); }
void SetTutorialLevelCompletedForAllUsers(uint8_t value)
{
    StoreAlways(&KyGameUserProfile::m_tutorialLevelCompleted, value);
}
void SetViewNodeMapForAllUsers(uint8_t value) { StoreAlways(&KyGameUserProfile::m_viewNodeMap, value); }
void SetViewedBonusForUsers(uint8_t value, bool localOnly)
{
    StoreWhenDifferent(&KyGameUserProfile::m_viewedBonus, value, localOnly);
}
void SetViewObjectiveForUsers(uint8_t value, bool localOnly)
{
    StoreWhenDifferent(&KyGameUserProfile::m_viewObjective, value, localOnly);
}
void SetViewedFirstLevelVideoForAllUsers(uint8_t value)
{
    SetOrClearVideoFlag(&KyGameUserProfile::m_viewedFirstLevelVideo, value);
}
void SetViewedLockboxLevelVideoForAllUsers(uint8_t value)
{
    SetOrClearVideoFlag(&KyGameUserProfile::m_viewedLockboxLevelVideo, value);
}

void EnableMothershipCoinsForAllUsers()
{
    ForEachUserWhere([](const KyGameUserBase&) { return true; },
                     [](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
                         // Profiles that already have the coins enabled are skipped, so repeated
                         // calls do not mark them dirty again.
                         if (profile.IsMothershipCoinsEnabled())
                             return;
                         profile.SetMothershipCoinsEnabled(true);
                         profile.SetDirty(true);
                     });
}

void RaiseMaxCompletedBonusWaves(uint8_t waves)
{
    ForEachListedUser(3, [&](KyGameUserProfile& profile) {
        // The stored number can only rise. With 7 stored, a call with 5 changes nothing, while a
        // call with 9 stores 9 and marks the profile dirty.
        if (profile.m_maxCompletedBonusWaves >= waves)
            return;
        profile.m_maxCompletedBonusWaves = waves;
        profile.SetDirty(true);
    });
}

void SetReminderShownForAllUsers(uint8_t value)
{
    ForEachUserWhere([](const KyGameUserBase&) { return true; },
                     [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
                         profile.m_lifetimeStats.reminders.reminderShown = value;
                     });
}

void SetStoryProgressItemForAllUsers(const char* name, const char* value)
{
    ForEachUserWhere([](const KyGameUserBase&) { return true; },
                     [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
                         profile.SetStoryProgressItem(name, value);
                         profile.SetDirty(true);
                     });
}

void AddInsaneBossCompletionForUsers(uint32_t bossNameHash)
{
    // The invalid hash is turned away before any user is visited, so it cannot be recorded as a
    // boss. Of the listed users, only those whose difficulty category is 2 get the entry.
    if (bossNameHash == KyGameUserNodeMapInfo::kInvalidHash)
        return;
    ForEachListedUser(3, [&](KyGameUserProfile& profile) {
        if (profile.GetDifficultyCategory() == 2)
            profile.AddInsaneBossCompletion(bossNameHash);
    });
}

void AddLockboxCounts(bool lifetime, bool current, bool third)
{
    // With no flag set there is nothing to add, and leaving here keeps the profiles from being
    // marked dirty for nothing. Otherwise each set flag adds exactly one to its own counter, for
    // every visited user with a peer id.
    if (!lifetime && !current && !third)
        return;
    ForEachUserWhere(SetterHasPlayer, [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        profile.m_lifetimeStats.lockboxes += lifetime ? 1 : 0;
        profile.m_currentMissionStats.lockboxes += current ? 1 : 0;
        profile.m_runMissionStats.lockboxes += third ? 1 : 0;
        profile.SetDirty(true);
    });
}

void SetAllPlayerProfilesChanged()
{
    ForEachUserWhere(SetterHasPlayer,
                     [](int32_t, KyGameUserBase&, KyGameUserProfile& profile) { profile.SetDirty(true); });
}

// The table is a flat array with 28 integers per user, picked by user index, so it must hold at
// least count * 28 values. Local users whose index is at or past count keep their history as it
// was.
void PushCompetitiveStatsHistory(const int32_t* table, int32_t count)
{
    if (table == nullptr)
        return;
    ForEachUserWhere(SetterIsLocal, [&](int32_t index, KyGameUserBase&, KyGameUserProfile& profile) {
        if (index >= count)
            return;
        auto& history = profile.m_lifetimeStats.competitiveHistory;
        // The shift runs from the oldest entry to the newest. In the other order, entry 0 would be
        // copied over entry 1 before that had moved on, and entries 1 and 2 would end up the same.
        history[2] = history[1];
        history[1] = history[0];
        // For index 2 the row starts at element 56, so damage dealt, damage taken and kills come
        // from elements 57, 58 and 59.
        const int32_t* row = table + index * 28;
        history[0].damageDealt = row[1];
        history[0].damageTaken = row[2];
        history[0].kills = row[3];
        profile.SetDirty(true);
    });
}

void SpendCurrency(KyGameUserProfile& profile, uint64_t amount, bool countAsSpent)
{
    const uint64_t balance = profile.m_currency;
    // The comparison comes before the subtraction because the amounts are unsigned and would wrap
    // around. A balance of 100 less 130 gives 0, and less 30 gives 70.
    const uint64_t remainder = amount > balance ? 0 : balance - amount;
    profile.m_currency = std::min(remainder, KyGameUserProfile::kMaxCurrency);
    // Counts what really left the balance, not what was asked for: a balance of 100 charged 130
    // adds 100. The difference is taken from the remainder before the cap, so currency cut off by
    // kMaxCurrency is not counted as spent.
    if (countAsSpent && remainder < balance)
        profile.m_lifetimeStats.currencySpent =
            KyProfileEconomy::SaturatingAdd(profile.m_lifetimeStats.currencySpent, balance - remainder);
    profile.SetDirty(true);
}

KyGameUserProfile* GetHostGameUserProfile() { return KyProfileEconomy::HostProfile(Users()); }

bool IsHostMothershipCoinsEnabled()
{
    const KyGameUserProfile* host = GetHostGameUserProfile();
    return host != nullptr && host->IsMothershipCoinsEnabled();
}

const char* FindHostStoryProgressValue(const char* name)
{
    const KyGameUserProfile* host = GetHostGameUserProfile();
    // Null is also the answer when there is no host, so a caller has to test the result before
    // reading it as text.
    return host != nullptr ? host->FindStoryProgressValue(name) : nullptr;
}

KyGameUserProfile* GetFirstSessionLocalUserProfile()
{
    KyGameUserManagerBase* users = Users();
    return users != nullptr ? ProfileOf(users->GetFirstSessionLocalUser()) : nullptr;
}

uint32_t GetMaxNumLocalUserKills()
{
    uint32_t best = 0;
    ForEachUserWhere(SetterIsLocal, [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        best = std::max(best, profile.m_currentMissionStats.localUserKills);
    });
    return best;
}

float GetMaxAggressionTime()
{
    float best = 0.0f;
    ForEachUserWhere(SetterHasPlayer, [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        // The two times are added within one profile before profiles are compared. Users with 10 +
        // 5 and 12 + 1 give 15, not 12 + 5. Without any player the result stays 0.
        best = std::max(best, profile.m_baseAggressionTime + profile.m_currentMissionStats.baseAggressionTime);
    });
    return best;
}

// Covers one user and gives 0 when that user has no profile. GetTotalMissionItemCount sums the
// same four inventories over all players, but asks them for GetTotalItemCount instead of
// GetAllItemCount.
int32_t GetMissionItemCount(int32_t userIndex)
{
    KyGameUserProfile* profile = GetProfile(Users(), userIndex);
    if (profile == nullptr)
        return 0;
    const KyInventory* lists[4];
    int32_t count = 0;
    MissionInventories(*profile, lists);
    for (const KyInventory* inventory : lists)
        count += inventory->GetAllItemCount();
    return count;
}

int32_t GetTotalMissionItemCount()
{
    int32_t count = 0;
    ForEachUserWhere(SetterHasPlayer, [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        const KyInventory* lists[4];
        MissionInventories(profile, lists);
        for (const KyInventory* inventory : lists)
            count += inventory->GetTotalItemCount();
    });
    return count;
}

int32_t CountPickedUpItems(const KyGameUserProfile& profile, KyInventory& inventory)
{
    int32_t count = 0;
    for (int32_t i = 0; i < inventory.GetAllItemCount(); ++i)
    {
        const KyInventoryItem* item = inventory.GetItemAt(i);
        // Each item is checked on its own, so two items with the same loot UUID both count once
        // that UUID has been picked up.
        if (item != nullptr && profile.HasPickedUpItem(KyInventoryUtils::GetItemLootUuid(*item)))
            ++count;
    }
    return count;
}

int32_t GetPermutedUserSlot(int32_t slot)
{
    // Slots 0, 1 and 2 map to 1, 2 and 0, and slot 3 keeps its place. Any other slot, or a missing
    // user manager, gives -1.
    static constexpr int32_t kPermutedSlots[4] = {1, 2, 0, 3};
    if (slot < 0 || slot > 3 || Users() == nullptr)
        return -1;
    return kPermutedSlots[slot];
}

// The result replaces what the vector held. The pointers are borrowed from the users, so the list
// is for use at once and not for keeping.
void ListLocalUserProfiles(std::vector<KyGameUserProfile*>& out)
{
    out.clear();
    ForEachListedUser(1, [&](KyGameUserProfile& profile) { out.push_back(&profile); });
}

void ListAllUserProfiles(std::vector<KyGameUserProfile*>& out)
{
    out.clear();
    ForEachListedUser(3, [&](KyGameUserProfile& profile) { out.push_back(&profile); });
}

KyInventory* GetInventoryOfUser(int32_t userKey)
{
    KyGameUserProfile* profile = GetProfile(Users(), userKey);
    return profile != nullptr ? &profile->GetInventory() : nullptr;
}

bool IsMissionMetricsAllowed() { return true; }

// The sum is kept in 32 bits and wraps around if the counters together exceed that range.
uint32_t SumLevelStatCounters(const uint32_t (&counters)[8])
{
    uint32_t sum = 0;
    for (uint32_t value : counters)
        sum += value;
    return sum;
}

void TogglePickedUpItemOfUser(int32_t userKey, const char* uuidText, int32_t length)
{
    KyGameUserProfile* profile = GetProfile(Users(), userKey);
    if (profile == nullptr || uuidText == nullptr || length <= 0)
        return;
    // The zeroed array supplies the terminator, so the given text needs none of its own. At most
    // 63 characters are copied, which leaves the last byte zero; anything longer is cut off before
    // parsing.
    char text[64] = {};
    std::copy_n(uuidText, std::min(length, 63), text);
    const KyUuid uuid = KyUuid::FromString(text);
    if (!uuid.IsValid())
        return;
    // Writes the opposite of the present state, so a second call with the same text undoes the
    // first.
    profile->SetPickedUpItem(uuid, !profile->HasPickedUpItem(uuid));
}

void ClearAllHeartItems(KyGameUserProfile& profile)
{
    KyInventory* inventories[5];
    KyProfileEconomy::AllInventories(profile, inventories);
    for (KyInventory* inventory : inventories)
        inventory->ClearHeartPickups();
    // The heart reserve is cleared on the main inventory alone, while the pickups are cleared in
    // all five inventories.
    profile.GetInventory().ClearHeartReserve();
    profile.SetDirty(true);
}
}  // namespace KyGameUserProfileUtils
