#include "game/profile/KyLootRegisteredNames.h"

#include <array>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyHashUtils.h"

// The registration tables. Each name gets its own global, hashed by a
// static initializer when the program starts; the two stencil state names
// are render-state names and take the renderer's lookup hash.

namespace
{
uint32_t RegisteredNameHash(const char* name)
{
    if (std::strcmp(name, "kMaskeeStencilState") == 0 || std::strcmp(name, "kMaskerStencilState") == 0)
        return KyHashUtils::HashString(name);
    return KyHash::Compute(name);
}

// One global per name of a table, filled by its static initializer.
template <size_t N>
std::array<uint32_t, N> RegisteredNameHashes(const char* const (&names)[N])
{
    std::array<uint32_t, N> hashes{};
    for (size_t i = 0; i < N; ++i)
        hashes[i] = RegisteredNameHash(names[i]);
    return hashes;
}

const char* const kLootNames0[] = {
    "applyalienbuff",
    "boostslot",
    "boostslot",
    "deltalockboxcount",
    "deltamaxallowed",
    "kMaskeeStencilState",
    "kMaskerStencilState",
    "EntityPickedUpHeart",
    "EntityPickedUpHeartPastCap",
    "GetDeltaHeartCap",
    "GetDeltaLootTier",
    "InformCollectedItem",
    "InformCommitLockbox",
    "PlayerIsReviving",
    "QueryInDeathState",
    "RequestUpdateCollectedItems",
    "nodemapmodifier",
    "overrideinstances",
    "plusdamageminushealth",
    "plushealth",
    "unlockweapon",
    "unlockweapon",
    "addcurrency",
    "boostslot",
    "boostslot",
    "MenuBack",
    "MenuDelete",
    "MenuDismissDialog",
    "MenuDown",
    "MenuHoldBack",
    "MenuHoldLeftBumper",
    "MenuHoldLeftMouseButton",
    "MenuHoldRPadLeft",
    "MenuHoldRPadUp",
    "MenuHoldRightBumper",
    "MenuHoldSelect",
};
const auto g_lootNameHashes0 = RegisteredNameHashes(kLootNames0);
const char* const kLootNames1[] = {
    "InformPickupMothershipCoin",
    "PostTick",
    "RemotePickupItem",
    "RequestVacuumOnPlayerEnterExtract",
};
const auto g_lootNameHashes1 = RegisteredNameHashes(kLootNames1);
const char* const kLootNames2[] = {
    "InformDeath",
    "PostTick",
    "ToggleAttachedVisuals",
};
const auto g_lootNameHashes2 = RegisteredNameHashes(kLootNames2);
const char* const kLootNames3[] = {
    "PostTick",
    "QueryEntityInside",
    "QueryPowerupIdHash",
    "SetEnableDispense",
};
const auto g_lootNameHashes3 = RegisteredNameHashes(kLootNames3);
const char* const kLootNames4[] = {
    "PostTick",
    "RemotePickupItem",
};
const auto g_lootNameHashes4 = RegisteredNameHashes(kLootNames4);
const char* const kLootNames5[] = {
    "AwardReward",
    "CoinGenerationDepleted",
    "DropBonusPickupObject",
    "RewardDispenser.EnableRewardDispenserCompass",
    "HandleAllowGeneration",
    "BonusObjectAccepted",
    "HasBonusPickupObject",
    "PostTick",
    "SetRewardsList",
    "TriggerRoundCountdown",
};
const auto g_lootNameHashes5 = RegisteredNameHashes(kLootNames5);
const char* const kLootNames6[] = {
    "AllIntelPapersGathered",
    "GameModeChanged",
    "InformIntelAcquired",
    "InformIntelPickupTaken",
    "PostTick",
    "QueryDeltaIntelPerPickup",
    "RemotePickupItem",
};
const auto g_lootNameHashes6 = RegisteredNameHashes(kLootNames6);
const char* const kLootNames7[] = {
    "AllIntelSubmittedToFaxMachine",
    "AllIntelSubmittedToMothership",
    "Ai.EngageLull",
    "GetFaxMachinePosition",
    "GetMaxIntelBackpackPaperFrames",
    "IntelPaperLeftPlayerBody",
    "IntelPaperReceivedByFaxMachine",
    "PlayerLaunchPodModeActive",
    "PostTick",
    "SetBackpackIntelFrameNumber",
    "SubmitAllIntelToMothership",
};
const auto g_lootNameHashes7 = RegisteredNameHashes(kLootNames7);
const char* const kLootNames8[] = {
    "addcurrency",
    "boostslot",
    "boostslot",
    "InformHeartPickupCollided",
    "PostTick",
    "RemotePickupItem",
    "RequestHeartPickupAnimActive",
    "RequestVacuumOnPlayerEnterExtract",
    "nodemapmodifier",
    "plusdamageminushealth",
    "plushealth",
    "unlockweapon",
    "unlockweapon",
};
const auto g_lootNameHashes8 = RegisteredNameHashes(kLootNames8);
const char* const kLootNames9[] = {
    "AllIntelPapersGathered",
    "EnableDropItem",
    "GameModeChanged",
};
const auto g_lootNameHashes9 = RegisteredNameHashes(kLootNames9);
const char* const kLootNames10[] = {
    "NumPerSpawn",
    "SpawnInterval",
    "StartActive",
    "ActivateSpawner",
    "GetProperty",
    "SetProperty",
};
const auto g_lootNameHashes10 = RegisteredNameHashes(kLootNames10);
const char* const kLootNames11[] = {
    "AcquireMutationJuice",
    "CanPickupJuice",
    "ChangeGravityPercent",
    "InformUserData",
    "PostTick",
    "RemotePickupItem",
};
const auto g_lootNameHashes11 = RegisteredNameHashes(kLootNames11);
const char* const kLootNames12[] = {
    "AcquireMutationJuice",
    "ChangeGravityPercent",
    "PostTick",
    "RemotePickupItem",
};
const auto g_lootNameHashes12 = RegisteredNameHashes(kLootNames12);
const char* const kLootNames13[] = {
    "InformSpecialItemAcquired",
    "PostTick",
    "RemotePickupItem",
};
const auto g_lootNameHashes13 = RegisteredNameHashes(kLootNames13);
const char* const kLootNames14[] = {
    "InformPickupItem",
    "PostTick",
    "RemotePickupItem",
    "RequestVacuumOnPlayerEnterExtract",
};
const auto g_lootNameHashes14 = RegisteredNameHashes(kLootNames14);
const char* const kLootNames16[] = {
    "InformPickupCoin",
    "InformUserData",
    "PostTick",
    "RemotePickupItem",
};
const auto g_lootNameHashes16 = RegisteredNameHashes(kLootNames16);
const char* const kLootNames17[] = {
    "CoinGenerationDepleted",
    "HandleAllowGeneration",
    "QueryOkayToAutoExtract",
    "RequestActiveCoinGeneratorsAwardRemainingCoins",
    "RequestAwardCoinsAtLevelEnd",
};
const auto g_lootNameHashes17 = RegisteredNameHashes(kLootNames17);
const char* const kLootNames18[] = {
    "InformPlayerEnteredExtractBeam",
    "QueryOverrideVacuumRange",
    "RequestVacuumOnPlayerEnterExtract",
};
const auto g_lootNameHashes18 = RegisteredNameHashes(kLootNames18);
const char* const kLootNames20[] = {
    "InformPickupItem",
    "InformSpecialItemAcquired",
    "PostTick",
    "RecoverLostItem",
    "RemotePickupItem",
    "RequestVacuumOnPlayerEnterExtract",
    "SetLostItemData",
};
const auto g_lootNameHashes20 = RegisteredNameHashes(kLootNames20);
const char* const kLootNames21[] = {
    "CopyPalettes",
    "InformEndCurrentObjective",
    "kMaskeeStencilState",
    "kMaskerStencilState",
    "AllIntelPapersGathered",
    "DebugSpawnCoinPickup",
    "DebugSpawnHeart",
    "DebugSpawnIntel",
    "DebugSpawnJuicePickup",
    "DebugSpawnLevelShop",
    "DebugSpawnMothershipCoinPickup",
    "DebugSpawnPickup",
    "DebugSpawnPowerup",
    "DebugSpawnSpecialLoot",
    "GameModeChanged",
    "GetBonusFortPosition",
    "GetCurrentGameMode",
    "GetInitialLootToSpawn",
    "HasLevelModifierInstance",
    "InformDestructibleDeath",
    "IsBoss",
    "IsFinalBoss",
    "LevelStart",
    "PostTick",
    "QueryCorpseWithUserIndex",
    "QueryCurrentLevelCurrency",
    "QueryModifierCoinChanceMultiplier",
    "RequestRemoveEntity",
    "SetLostItemData",
    "SetPalette",
    "SetRewardsList",
    "SpawnFailCurrency",
    "SpawnFailItems",
    "SpawnLevelStartLoot",
    "SpawnLostCurrency",
    "SubtractCurrentLevelCurrency",
    "nodemapmodifier",
    "plusdamageminushealth",
    "plushealth",
    "unlockweapon",
    "unlockweapon",
};
const auto g_lootNameHashes21 = RegisteredNameHashes(kLootNames21);
const char* const kLootNames22[] = {
    "addcurrency",
    "boostslot",
    "boostslot",
    "kMaskeeStencilState",
    "kMaskerStencilState",
    "CharacterChangeWeapon",
    "InformCurrency",
    "InformNewEquipmentGunId",
    "PostTick",
    "QueryCanAddLevelShop",
    "QueryCanPurchaseShopItem",
    "QueryCurrentLevelCurrency",
    "QueryCurrentWeaponInventoryUniqueId",
    "QueryEntityInside",
    "QueryPowerupIdHash",
    "SubtractCurrentLevelCurrency",
    "nodemapmodifier",
    "plusdamageminushealth",
    "plushealth",
    "unlockweapon",
    "unlockweapon",
};
const auto g_lootNameHashes22 = RegisteredNameHashes(kLootNames22);
const char* const kLootNames23[] = {
    "SpawnPickupItem.RequestExtractItems",
    "SpawnPickupItem.RequestSpawnLostItem",
    "addcurrency",
    "boostslot",
    "boostslot",
    "kMaskeeStencilState",
    "kMaskerStencilState",
};
const auto g_lootNameHashes23 = RegisteredNameHashes(kLootNames23);
const char* const kLootNames24[] = {
    "Interact",
    "Jump",
    "MoveDown",
    "MoveDownLeft",
    "MoveDownRight",
    "MoveLeft",
    "MoveRight",
    "MoveUp",
    "MoveUpLeft",
    "MoveUpRight",
    "Pause",
    "ReloadGun",
    "Reset",
    "Shoot",
    "kMaskeeStencilState",
    "kMaskerStencilState",
};
const auto g_lootNameHashes24 = RegisteredNameHashes(kLootNames24);
const char* const kLootNames25[] = {
    "Character.InformRewardCreated",
    "Character.RequestHostAwardReward",
    "deltadamage",
    "deltastatuschance",
    "nolives",
    "deltaobjectiveheartpickupchancescale",
    "dropspecialitem",
    "dropxcoin",
    "RequestSpawnEntityImmediate",
    "Trigger",
    "CTriggerDropEvent",
    "CharacterAttachPowerup",
    "InformOverrideVacuumRange",
    "PickupItemData.QueryData",
    "PickupItemData.SetData",
    "LevelShop.QueryControllingUser",
    "LevelShop.QueryCurrentItemVisualData",
    "LevelShop.RequestControl",
    "LevelShop.RequestPurchase",
    "LevelShop.ResetItem",
    "RequestSpawnEntityDeferred",
    "MutationJuice.QueryJuiceActive",
    "MutationJuice.RequestJuiceAnimActive",
};
const auto g_lootNameHashes25 = RegisteredNameHashes(kLootNames25);

const KyLootRegisteredNames::tGroup kLootGroups[] = {
    {"KyGameUserProfileUtils", nullptr, kLootNames0, g_lootNameHashes0.data(), 36},
    {"KyMothershipCoinPickupItemComponent", "KyComponentBase", kLootNames1, g_lootNameHashes1.data(), 4},
    {"KyPowerupContainerComponent", "KyComponentBase", kLootNames2, g_lootNameHashes2.data(), 3},
    {"KyPowerupDispenserComponent", "KyComponentBase", kLootNames3, g_lootNameHashes3.data(), 4},
    {"KyPowerupItemComponent", nullptr, kLootNames4, g_lootNameHashes4.data(), 2},
    {"KyRewardDispenserComponent", nullptr, kLootNames5, g_lootNameHashes5.data(), 10},
    {"KyIntelPickupComponent", nullptr, kLootNames6, g_lootNameHashes6.data(), 7},
    {"KyFaxMachineComponent", "KyComponentBase", kLootNames7, g_lootNameHashes7.data(), 11},
    {"KyHeartPickupComponent", "KyComponentBase", kLootNames8, g_lootNameHashes8.data(), 13},
    {"KyItemCarrierComponent", nullptr, kLootNames9, g_lootNameHashes9.data(), 3},
    {"KyJuiceGeneratorComponent", "KyComponentBase", kLootNames10, g_lootNameHashes10.data(), 6},
    {"KyJuicePickupItemComponent", "KyComponentBase", kLootNames11, g_lootNameHashes11.data(), 6},
    {"KyJuiceOrbComponent", "KyComponentBase", kLootNames12, g_lootNameHashes12.data(), 4},
    {"KySpecialItemPickupComponent", nullptr, kLootNames13, g_lootNameHashes13.data(), 3},
    {"KyPickupItemComponent", "KyComponentBase", kLootNames14, g_lootNameHashes14.data(), 4},
    {"KyMissionBoostPickupItemComponent", "KyPickupItemComponent", nullptr, nullptr, 0},
    {"KyCoinPickupItemComponent", "KyComponentBase", kLootNames16, g_lootNameHashes16.data(), 4},
    {"KyCoinGeneratorComponent", nullptr, kLootNames17, g_lootNameHashes17.data(), 5},
    {"KyVacuumTargetComponent", nullptr, kLootNames18, g_lootNameHashes18.data(), 3},
    {"KyDroppedEquipmentComponent", "KyComponentBase", nullptr, nullptr, 0},
    {"KyLostItemComponent", "KyComponentBase", kLootNames20, g_lootNameHashes20.data(), 7},
    {"KyEntityCreatorComponent", nullptr, kLootNames21, g_lootNameHashes21.data(), 41},
    {"KyLevelShopUtilityComponent", "KyComponentBase", kLootNames22, g_lootNameHashes22.data(), 21},
    {"SpawnPickupItem", nullptr, kLootNames23, g_lootNameHashes23.data(), 7},
    {"KyLevelShopControlTracker", nullptr, kLootNames24, g_lootNameHashes24.data(), 16},
    {"Others", nullptr, kLootNames25, g_lootNameHashes25.data(), 23},
};
}  // namespace

namespace KyLootRegisteredNames
{
int32_t GetGroupCount() { return int32_t(sizeof(kLootGroups) / sizeof(kLootGroups[0])); }

const tGroup& GetGroup(int32_t index) { return kLootGroups[index >= 0 && index < GetGroupCount() ? index : 0]; }

const tGroup* FindGroup(const char* source)
{
    for (const tGroup& group : kLootGroups)
        if (source != nullptr && std::strcmp(group.source, source) == 0)
            return &group;
    return nullptr;
}
}  // namespace KyLootRegisteredNames
