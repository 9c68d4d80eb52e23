/*
 * Turns fixed lists of names into 32-bit hashes while the program starts and serves them as
 * read-only groups, one per source. Data flows one way: the shared runs and the per-source lists
 * make up kSources, the tRegistry constructor hashes its names, and the lookup functions hand out
 * references into the result. The groups hold pointers into kSources and into the registry's own
 * hash vectors, so both must stay unchanged for as long as a group is in use. The definitions
 * depend on their order here, because C++ initialises the dynamic globals of one unit from top to
 * bottom.
 */
#include "game/profile/KyLootRegisteredNames.h"

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyHashUtils.h"

// The registration tables. Each name gets its own hash slot, filled by a
// static initializer when the program starts; the two stencil state names
// are render-state names and take the renderer's lookup hash.

namespace
{
// Picks the hash function by exact, case-sensitive name, so another name that needs HashString has
// to be added to this test as well as to a list. The name must not be null, since strcmp reads it.
uint32_t RegisteredNameHash(const char* name)
{
    if (std::strcmp(name, "kMaskeeStencilState") == 0 || std::strcmp(name, "kMaskerStencilState") == 0)
        return KyHashUtils::HashString(name);
    return KyHash::Compute(name);
}

using NameList = std::vector<const char*>;

// Concatenates in argument order and keeps duplicates, so slot positions follow the order written
// in the table. The KyHeartPickupComponent row, for example, joins 3 + 5 + 5 names into 13. Only
// pointers to string literals are copied, and those live for the whole program.
NameList Join(std::initializer_list<NameList> parts)
{
    NameList joined;
    for (const NameList& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// Runs of names that several sources register alike: the currency and boost
// modifier ids, the two stencil states and the profile modifier ids.
const NameList kCurrencyBoostIds = {"addcurrency", "boostslot", "boostslot"};
// These spellings and the test in RegisteredNameHash have to change together: a name altered only
// here would be hashed with KyHash::Compute instead.
const NameList kStencilStates = {"kMaskeeStencilState", "kMaskerStencilState"};
// The repeated entry takes a slot of its own, so dropping it would lower the count of the groups
// that join this run.
const NameList kModifierIds = {"nodemapmodifier", "plusdamageminushealth", "plushealth", "unlockweapon",
                               "unlockweapon"};

// One row of the table. The finished groups point at the storage of names in these rows, so the
// rows must not move or change after start-up.
struct tSource
{
    const char* source;
    // Null where the row gives no parent; it is passed on to the group as it is.
    const char* parent;
    // May be empty; the row still yields a group, with a count of 0.
    NameList names;
};

// The sources in registration order, each with its names in order.
const tSource kSources[] = {
    {"KyGameUserProfileUtils", nullptr,
     Join({NameList{"applyalienbuff", "boostslot", "boostslot", "deltalockboxcount", "deltamaxallowed"},
           kStencilStates,
           NameList{"EntityPickedUpHeart", "EntityPickedUpHeartPastCap", "GetDeltaHeartCap", "GetDeltaLootTier",
                    "InformCollectedItem", "InformCommitLockbox", "PlayerIsReviving", "QueryInDeathState",
                    "RequestUpdateCollectedItems", "nodemapmodifier", "overrideinstances", "plusdamageminushealth",
                    "plushealth", "unlockweapon", "unlockweapon"},
           kCurrencyBoostIds,
           NameList{"MenuBack", "MenuDelete", "MenuDismissDialog", "MenuDown", "MenuHoldBack", "MenuHoldLeftBumper",
                    "MenuHoldLeftMouseButton", "MenuHoldRPadLeft", "MenuHoldRPadUp", "MenuHoldRightBumper",
                    "MenuHoldSelect"}})},
    {"KyMothershipCoinPickupItemComponent", "KyComponentBase",
     {"InformPickupMothershipCoin", "PostTick", "RemotePickupItem", "RequestVacuumOnPlayerEnterExtract"}},
    {"KyPowerupContainerComponent", "KyComponentBase",
     {"InformDeath", "PostTick", "ToggleAttachedVisuals"}},
    {"KyPowerupDispenserComponent", "KyComponentBase",
     {"PostTick", "QueryEntityInside", "QueryPowerupIdHash", "SetEnableDispense"}},
    {"KyPowerupItemComponent", nullptr,
     {"PostTick", "RemotePickupItem"}},
    {"KyRewardDispenserComponent", nullptr,
     {"AwardReward", "CoinGenerationDepleted", "DropBonusPickupObject",
      "RewardDispenser.EnableRewardDispenserCompass", "HandleAllowGeneration", "BonusObjectAccepted",
      "HasBonusPickupObject", "PostTick", "SetRewardsList", "TriggerRoundCountdown"}},
    {"KyIntelPickupComponent", nullptr,
     {"AllIntelPapersGathered", "GameModeChanged", "InformIntelAcquired", "InformIntelPickupTaken", "PostTick",
      "QueryDeltaIntelPerPickup", "RemotePickupItem"}},
    {"KyFaxMachineComponent", "KyComponentBase",
     {"AllIntelSubmittedToFaxMachine", "AllIntelSubmittedToMothership", "Ai.EngageLull", "GetFaxMachinePosition",
      "GetMaxIntelBackpackPaperFrames", "IntelPaperLeftPlayerBody", "IntelPaperReceivedByFaxMachine",
      "PlayerLaunchPodModeActive", "PostTick", "SetBackpackIntelFrameNumber", "SubmitAllIntelToMothership"}},
    {"KyHeartPickupComponent", "KyComponentBase",
     Join({kCurrencyBoostIds,
           NameList{"InformHeartPickupCollided", "PostTick", "RemotePickupItem", "RequestHeartPickupAnimActive",
                    "RequestVacuumOnPlayerEnterExtract"},
           kModifierIds})},
    {"KyItemCarrierComponent", nullptr,
     {"AllIntelPapersGathered", "EnableDropItem", "GameModeChanged"}},
    {"KyJuiceGeneratorComponent", "KyComponentBase",
     {"NumPerSpawn", "SpawnInterval", "StartActive", "ActivateSpawner", "GetProperty", "SetProperty"}},
    {"KyJuicePickupItemComponent", "KyComponentBase",
     {"AcquireMutationJuice", "CanPickupJuice", "ChangeGravityPercent", "InformUserData", "PostTick",
      "RemotePickupItem"}},
    {"KyJuiceOrbComponent", "KyComponentBase",
     {"AcquireMutationJuice", "ChangeGravityPercent", "PostTick", "RemotePickupItem"}},
    {"KySpecialItemPickupComponent", nullptr,
     {"InformSpecialItemAcquired", "PostTick", "RemotePickupItem"}},
    {"KyPickupItemComponent", "KyComponentBase",
     {"InformPickupItem", "PostTick", "RemotePickupItem", "RequestVacuumOnPlayerEnterExtract"}},
    {"KyMissionBoostPickupItemComponent", "KyPickupItemComponent", {}},
    {"KyCoinPickupItemComponent", "KyComponentBase",
     {"InformPickupCoin", "InformUserData", "PostTick", "RemotePickupItem"}},
    {"KyCoinGeneratorComponent", nullptr,
     {"CoinGenerationDepleted", "HandleAllowGeneration", "QueryOkayToAutoExtract",
      "RequestActiveCoinGeneratorsAwardRemainingCoins", "RequestAwardCoinsAtLevelEnd"}},
    {"KyVacuumTargetComponent", nullptr,
     {"InformPlayerEnteredExtractBeam", "QueryOverrideVacuumRange", "RequestVacuumOnPlayerEnterExtract"}},
    {"KyDroppedEquipmentComponent", "KyComponentBase", {}},
    {"KyLostItemComponent", "KyComponentBase",
     {"InformPickupItem", "InformSpecialItemAcquired", "PostTick", "RecoverLostItem", "RemotePickupItem",
      "RequestVacuumOnPlayerEnterExtract", "SetLostItemData"}},
    {"KyEntityCreatorComponent", nullptr,
     Join({NameList{"CopyPalettes", "InformEndCurrentObjective"},
           kStencilStates,
           NameList{"AllIntelPapersGathered", "DebugSpawnCoinPickup", "DebugSpawnHeart", "DebugSpawnIntel",
                    "DebugSpawnJuicePickup", "DebugSpawnLevelShop", "DebugSpawnMothershipCoinPickup",
                    "DebugSpawnPickup", "DebugSpawnPowerup", "DebugSpawnSpecialLoot", "GameModeChanged",
                    "GetBonusFortPosition", "GetCurrentGameMode", "GetInitialLootToSpawn", "HasLevelModifierInstance",
                    "InformDestructibleDeath", "IsBoss", "IsFinalBoss", "LevelStart", "PostTick",
                    "QueryCorpseWithUserIndex", "QueryCurrentLevelCurrency", "QueryModifierCoinChanceMultiplier",
                    "RequestRemoveEntity", "SetLostItemData", "SetPalette", "SetRewardsList", "SpawnFailCurrency",
                    "SpawnFailItems", "SpawnLevelStartLoot", "SpawnLostCurrency", "SubtractCurrentLevelCurrency"},
           kModifierIds})},
    {"KyLevelShopUtilityComponent", "KyComponentBase",
     Join({kCurrencyBoostIds,
           kStencilStates,
           NameList{"CharacterChangeWeapon", "InformCurrency", "InformNewEquipmentGunId", "PostTick",
                    "QueryCanAddLevelShop", "QueryCanPurchaseShopItem", "QueryCurrentLevelCurrency",
                    "QueryCurrentWeaponInventoryUniqueId", "QueryEntityInside", "QueryPowerupIdHash",
                    "SubtractCurrentLevelCurrency"},
           kModifierIds})},
    {"SpawnPickupItem", nullptr,
     Join({NameList{"SpawnPickupItem.RequestExtractItems", "SpawnPickupItem.RequestSpawnLostItem"},
           kCurrencyBoostIds,
           kStencilStates})},
    {"KyLevelShopControlTracker", nullptr,
     Join({NameList{"Interact", "Jump", "MoveDown", "MoveDownLeft", "MoveDownRight", "MoveLeft", "MoveRight",
                    "MoveUp", "MoveUpLeft", "MoveUpRight", "Pause", "ReloadGun", "Reset", "Shoot"},
           kStencilStates})},
    {"Others", nullptr,
     {"Character.InformRewardCreated", "Character.RequestHostAwardReward", "deltadamage", "deltastatuschance",
      "nolives", "deltaobjectiveheartpickupchancescale", "dropspecialitem", "dropxcoin",
      "RequestSpawnEntityImmediate", "Trigger", "CTriggerDropEvent", "CharacterAttachPowerup",
      "InformOverrideVacuumRange", "PickupItemData.QueryData", "PickupItemData.SetData",
      "LevelShop.QueryControllingUser", "LevelShop.QueryCurrentItemVisualData", "LevelShop.RequestControl",
      "LevelShop.RequestPurchase", "LevelShop.ResetItem", "RequestSpawnEntityDeferred",
      "MutationJuice.QueryJuiceActive", "MutationJuice.RequestJuiceAnimActive"}},
};

// The groups over the sources, each name's hash in a slot of its own, filled
// when the program starts.
struct tRegistry
{
    // hashes[i] belongs to groups[i] and to row i of kSources. Each non-empty inner vector is the
    // storage behind one group's hashes pointer, so it must not grow once that pointer has been
    // taken.
    std::vector<std::vector<uint32_t>> hashes;
    // FindGroup returns pointers into this vector; they stay valid because it does not grow after
    // construction.
    std::vector<KyLootRegisteredNames::tGroup> groups;

    // Runs during static initialisation and reads kSources, which is ready by then because it is
    // defined higher up in the same unit. With the registry placed above the table, this would
    // read rows that are not constructed yet.
    tRegistry()
    {
        // Room for all rows up front, so emplace_back does not reallocate the outer vector and
        // move the inner ones.
        hashes.reserve(std::size(kSources));
        for (const tSource& source : kSources)
        {
            // This reference points into hashes, so nothing else may be added to hashes before the
            // group below is built.
            std::vector<uint32_t>& own = hashes.emplace_back();
            // Pushing in name order is what pairs the two arrays of a group: hashes[k] is the hash
            // of names[k].
            for (const char* name : source.names)
                own.push_back(RegisteredNameHash(name));
            // data() on an empty vector may or may not be null, so the choice is made here and
            // empty groups have one fixed form. KyMissionBoostPickupItemComponent, for example,
            // gets null names, null hashes and a count of 0.
            const bool empty = source.names.empty();
            // own.data() is read after the last push_back because a growing vector can move its
            // buffer, which would leave an earlier pointer dangling.
            groups.push_back({source.source, source.parent, empty ? nullptr : source.names.data(),
                              empty ? nullptr : own.data(), int32_t(source.names.size())});
        }
    }
};
// Static initialisers in other units have no fixed order relative to this one, so the lookup
// functions are meant for code that runs after start-up.
const tRegistry g_lootRegistry;
}  // namespace

namespace KyLootRegisteredNames
{
// Empty groups count too; valid indices run from 0 to this value minus 1.
int32_t GetGroupCount() { return int32_t(g_lootRegistry.groups.size()); }

// An index out of range gives the first group, so GetGroup(-1) returns the same as GetGroup(0). A
// caller that has to tell the two apart must compare with GetGroupCount first.
const tGroup& GetGroup(int32_t index)
{
    // The range is tested while the index is still signed, since a negative value cast to size_t
    // would become a huge one. Index 0 exists because the table has rows.
    return g_lootRegistry.groups[size_t(index >= 0 && index < GetGroupCount() ? index : 0)];
}

// Compares text, not pointers, so the argument need not be the table's own literal. Upper and
// lower case differ, and the parent names are not searched.
const tGroup* FindGroup(const char* source)
{
    // A null source matches no group and ends in the null return; the test keeps it away from
    // strcmp.
    for (const tGroup& group : g_lootRegistry.groups)
        if (source != nullptr && std::strcmp(group.source, source) == 0)
            return &group;
    return nullptr;
}
}  // namespace KyLootRegisteredNames
