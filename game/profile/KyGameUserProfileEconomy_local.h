#pragma once

// What the profile economy's source files share: the profile itself (read
// here rather than through its widely included header), the design stores
// and the walk over the current users.
#include "game/data/KyGlobalSettings.h"
#include "game/profile/KyInventoryUtils.h"
#include "game/profile/KyLootManager_local.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/profile/KyLootUtils.h"
#include "engine/input/KyGameUserBase.h"
#include "game/profile/KyGameUserProfileUtils.h"

class KyGameDesignData;

namespace KyProfileEconomy
{
KyGameDesignData* Design();
const KyGlobalSettings* Settings();
// The game's user manager as published to the game services; null without one.
KyGameUserManagerBase* Users();
// The profile of the active user at the index when it is valid and a game profile.
KyGameUserProfile* ProfileOf(KyGameUserBase* user);
// The host's profile: the first current user with a local network player
// when this machine hosts, else the first with a remote one; null without.
KyGameUserProfile* HostProfile(KyGameUserManagerBase* users);
// The five inventories in the order "inventory", "collectediteminventory",
// "prevcollectediteminventory", "specialiteminventory", "prevspecialiteminventory".
void AllInventories(KyGameUserProfile& profile, KyInventory* (&out)[5]);
int32_t HeartItemsOfProfile(KyGameUserProfile& profile);
// A currency sum kept at its limit (the high word set counts as over it).
uint64_t ClampedSum(uint64_t value, uint64_t amount, uint64_t limit);
uint64_t SaturatingAdd(uint64_t value, uint64_t amount);
// The answer of the player entity to "GetDeltaHeartCap" (0 unanswered).
int32_t QueryDeltaHeartCap(const KyEntityHandle& entity);
// A percentage drawn from a {from, to} range: from when both are equal
// (no draw), else from + unit draw x (to - from).
float DrawPercent(KyRandNumGenerator<KyRandomSeed>& generator, float from, float to);
// trunc(amount x percent / 100) in single precision, within 0 .. amount.
uint64_t PercentOf(uint64_t amount, float percent);

// Visits the current users: index, game user, profile.
template <class Fn>
void ForEachCurrentUser(KyGameUserManagerBase* users, Fn fn)
{
    if (users == nullptr)
        return;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        if (KyGameUserProfile* profile = ProfileOf(user))
            fn(i, *user, *profile);
    }
}
template <class Fn>
void ForEachCurrentUser(Fn fn)
{
    ForEachCurrentUser(Users(), fn);
}
}  // namespace KyProfileEconomy
