/*
 * Sets up a small game economy for profile tests: stats, two relics, a difficulty and local users
 * with profiles, on top of the loot world. The constructor fills the design data first, then links
 * each user to its profile and publishes the user manager through the global game services; the
 * destructor undoes those links. Because that service pointer is shared, two of these worlds must
 * not be alive at once. The static helpers build modifiers and items, and work without an
 * instance.
 */
#pragma once

#include <memory>

#include "engine/core/KyHash.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyGameServices.h"
#include "game/data/KyMothershipCoinSettings.h"
#include "game/data/KyRelicLibrary.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyGameUserProfileLoot.h"
#include "game/profile/KyLootTestWorld.h"
#include "game/profile/KyPickupItemData.h"

// The loot world with the economy's stats (float "deltadamage", integer
// "deltaheartcap" and "nolives"), a "nolives" relic and a "specialist" relic,
// difficulty "default" at heart cap 3 and 3 initial hearts, and up to four
// local users with valid profiles published as the game's user manager.
class KyEconomyTestWorld
{
public:
    explicit KyEconomyTestWorld(int32_t users = 1)
    {
        KyStatModifierDataManager* stats = m_world.Design().GetStatModifierDataManager();
        AddStat(stats, "deltadamage", kStatParamFloat);
        AddStat(stats, "deltaheartcap", kStatParamInt);
        AddStat(stats, "nolives", kStatParamInt);
        KyRelicData noLives;
        noLives.m_name = "doomed";
        noLives.m_id = KyHash::Compute("doomed");
        KyLevelModifier modifier;
        modifier.statId = KyHash::Compute("nolives");
        // The stat is registered as an integer below the same name, so the amount goes into the
        // integer member and not the float one.
        modifier.amountValue.i = 1;
        noLives.m_passiveLevelModifiers.push_back(modifier);
        KyRelicData specialist;
        specialist.m_name = "specialist";
        specialist.m_id = KyHash::Compute("specialist");
        m_world.Design().GetRelicLibrary()->SetRelics({noLives, specialist});
        Settings().m_difficulty[1].m_heartCap = 3;
        Settings().m_difficulty[1].m_initialHearts = 3;
        // users must not exceed 4, the size of m_user and m_profile. Profile(i) may be called just
        // for an i below the count given here, since later entries hold no profile.
        for (int32_t i = 0; i < users; ++i)
        {
            // The manager and the users hold plain pointers into this object; the profiles are
            // owned by m_profile.
            m_users.m_users[i] = &m_user[i];
            m_profile[i] = std::make_unique<KyGameUserProfile>();
            m_profile[i]->SetValid(true);
            m_profile[i]->m_uuid.Create();
            m_user[i].m_profile = m_profile[i].get();
        }
        KyGameServices::Get().m_userManager = &m_users;
    }
    ~KyEconomyTestWorld()
    {
        // The global pointer goes first, so nothing reaches the manager through the services while
        // its users are being unlinked.
        KyGameServices::Get().m_userManager = nullptr;
        // m_profile is declared last and so is destroyed first. Clearing the users' pointers here
        // means none still points to a freed profile when the users are destroyed in turn.
        for (KyGameUserBase& user : m_user)
            user.m_profile = nullptr;
        for (KyGameUserBase*& user : m_users.m_users)
            user = nullptr;
    }

    KyGameUserProfile& Profile(int32_t i = 0) { return *m_profile[i]; }
    KyGlobalSettings& Settings() { return *m_world.Design().GetGlobalSettings(); }
    KyLootTestWorld& Loot() { return m_world; }
    KyGameUserManagerBase& Users() { return m_users; }

    // For stats registered as floats, such as "deltadamage"; an integer stat takes IntPair, so
    // that the value is stored in the form its type calls for.
    static KyStatModifier Pair(const char* stat, float value)
    {
        KyStatModifier pair;
        pair.stat = KyHash::Compute(stat);
        pair.SetFloat(value);
        return pair;
    }
    static KyStatModifier IntPair(const char* stat, int32_t value)
    {
        KyStatModifier pair;
        pair.stat = KyHash::Compute(stat);
        pair.SetInt(value);
        return pair;
    }
    // Adds the item to the inventory with a fresh id; the stored copy's id.
    static int32_t Add(KyInventory& inventory, KyInventoryItem item)
    {
        // item is a copy, so the caller's object keeps its old id. Use the returned id to find the
        // stored one.
        item.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
        KyInventoryUtils::AddItemToInventory(item, inventory);
        return item.GetUniqueId();
    }
    static KyInventoryItem Pickup(int32_t event = 0)
    {
        // A new uuid on each call, so two pickups with the same event number still differ.
        KyLootPickupItemData data;
        data.dropEvent = event;
        data.uuid.Create();
        KyInventoryItem item;
        item.InitPickupItem(data, 0);
        return item;
    }
    static KyInventoryItem Heart()
    {
        KyInventoryItem item;
        // The data is left at its defaults, without a uuid; the second argument, 1 here and 0 in
        // Pickup(), is what makes it a heart.
        item.InitPickupItem(KyLootPickupItemData(), 1);
        return item;
    }
    static void AddHearts(KyInventory& inventory, int32_t count)
    {
        // A separate add for each heart, so each gets its own id. A count of zero or less adds
        // nothing.
        for (int32_t i = 0; i < count; ++i)
            Add(inventory, Heart());
    }

private:
    static void AddStat(KyStatModifierDataManager* stats, const char* name, int32_t type)
    {
        KyStatModifierMetadata metadata;
        metadata.statHash = KyHash::Compute(name);
        metadata.statName = name;
        metadata.paramType = type;
        stats->AddStatModifierMetadata(metadata);
    }

    // Declared first and so destroyed last: the design data outlives the users and profiles that
    // were set up with it.
    KyLootTestWorld m_world;
    KyGameUserManagerBase m_users;
    KyGameUserBase m_user[4];
    std::unique_ptr<KyGameUserProfile> m_profile[4];
};
