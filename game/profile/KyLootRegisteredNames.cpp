#include "game/profile/KyLootRegisteredNames.h"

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
uint32_t g_lootNameHashes0[] = {
    RegisteredNameHash(kLootNames0[0]),
    RegisteredNameHash(kLootNames0[1]),
    RegisteredNameHash(kLootNames0[2]),
    RegisteredNameHash(kLootNames0[3]),
    RegisteredNameHash(kLootNames0[4]),
    RegisteredNameHash(kLootNames0[5]),
    RegisteredNameHash(kLootNames0[6]),
    RegisteredNameHash(kLootNames0[7]),
    RegisteredNameHash(kLootNames0[8]),
    RegisteredNameHash(kLootNames0[9]),
    RegisteredNameHash(kLootNames0[10]),
    RegisteredNameHash(kLootNames0[11]),
    RegisteredNameHash(kLootNames0[12]),
    RegisteredNameHash(kLootNames0[13]),
    RegisteredNameHash(kLootNames0[14]),
    RegisteredNameHash(kLootNames0[15]),
    RegisteredNameHash(kLootNames0[16]),
    RegisteredNameHash(kLootNames0[17]),
    RegisteredNameHash(kLootNames0[18]),
    RegisteredNameHash(kLootNames0[19]),
    RegisteredNameHash(kLootNames0[20]),
    RegisteredNameHash(kLootNames0[21]),
    RegisteredNameHash(kLootNames0[22]),
    RegisteredNameHash(kLootNames0[23]),
    RegisteredNameHash(kLootNames0[24]),
    RegisteredNameHash(kLootNames0[25]),
    RegisteredNameHash(kLootNames0[26]),
    RegisteredNameHash(kLootNames0[27]),
    RegisteredNameHash(kLootNames0[28]),
    RegisteredNameHash(kLootNames0[29]),
    RegisteredNameHash(kLootNames0[30]),
    RegisteredNameHash(kLootNames0[31]),
    RegisteredNameHash(kLootNames0[32]),
    RegisteredNameHash(kLootNames0[33]),
    RegisteredNameHash(kLootNames0[34]),
    RegisteredNameHash(kLootNames0[35]),
};
const char* const kLootNames1[] = {
    "InformPickupMothershipCoin",
    "PostTick",
    "RemotePickupItem",
    "RequestVacuumOnPlayerEnterExtract",
};
uint32_t g_lootNameHashes1[] = {
    RegisteredNameHash(kLootNames1[0]),
    RegisteredNameHash(kLootNames1[1]),
    RegisteredNameHash(kLootNames1[2]),
    RegisteredNameHash(kLootNames1[3]),
};
const char* const kLootNames2[] = {
    "InformDeath",
    "PostTick",
    "ToggleAttachedVisuals",
};
uint32_t g_lootNameHashes2[] = {
    RegisteredNameHash(kLootNames2[0]),
    RegisteredNameHash(kLootNames2[1]),
    RegisteredNameHash(kLootNames2[2]),
};
const char* const kLootNames3[] = {
    "PostTick",
    "QueryEntityInside",
    "QueryPowerupIdHash",
    "SetEnableDispense",
};
uint32_t g_lootNameHashes3[] = {
    RegisteredNameHash(kLootNames3[0]),
    RegisteredNameHash(kLootNames3[1]),
    RegisteredNameHash(kLootNames3[2]),
    RegisteredNameHash(kLootNames3[3]),
};
const char* const kLootNames4[] = {
    "PostTick",
    "RemotePickupItem",
};
uint32_t g_lootNameHashes4[] = {
    RegisteredNameHash(kLootNames4[0]),
    RegisteredNameHash(kLootNames4[1]),
};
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
uint32_t g_lootNameHashes5[] = {
    RegisteredNameHash(kLootNames5[0]),
    RegisteredNameHash(kLootNames5[1]),
    RegisteredNameHash(kLootNames5[2]),
    RegisteredNameHash(kLootNames5[3]),
    RegisteredNameHash(kLootNames5[4]),
    RegisteredNameHash(kLootNames5[5]),
    RegisteredNameHash(kLootNames5[6]),
    RegisteredNameHash(kLootNames5[7]),
    RegisteredNameHash(kLootNames5[8]),
    RegisteredNameHash(kLootNames5[9]),
};
const char* const kLootNames6[] = {
    "AllIntelPapersGathered",
    "GameModeChanged",
    "InformIntelAcquired",
    "InformIntelPickupTaken",
    "PostTick",
    "QueryDeltaIntelPerPickup",
    "RemotePickupItem",
};
uint32_t g_lootNameHashes6[] = {
    RegisteredNameHash(kLootNames6[0]),
    RegisteredNameHash(kLootNames6[1]),
    RegisteredNameHash(kLootNames6[2]),
    RegisteredNameHash(kLootNames6[3]),
    RegisteredNameHash(kLootNames6[4]),
    RegisteredNameHash(kLootNames6[5]),
    RegisteredNameHash(kLootNames6[6]),
};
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
uint32_t g_lootNameHashes7[] = {
    RegisteredNameHash(kLootNames7[0]),
    RegisteredNameHash(kLootNames7[1]),
    RegisteredNameHash(kLootNames7[2]),
    RegisteredNameHash(kLootNames7[3]),
    RegisteredNameHash(kLootNames7[4]),
    RegisteredNameHash(kLootNames7[5]),
    RegisteredNameHash(kLootNames7[6]),
    RegisteredNameHash(kLootNames7[7]),
    RegisteredNameHash(kLootNames7[8]),
    RegisteredNameHash(kLootNames7[9]),
    RegisteredNameHash(kLootNames7[10]),
};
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
uint32_t g_lootNameHashes8[] = {
    RegisteredNameHash(kLootNames8[0]),
    RegisteredNameHash(kLootNames8[1]),
    RegisteredNameHash(kLootNames8[2]),
    RegisteredNameHash(kLootNames8[3]),
    RegisteredNameHash(kLootNames8[4]),
    RegisteredNameHash(kLootNames8[5]),
    RegisteredNameHash(kLootNames8[6]),
    RegisteredNameHash(kLootNames8[7]),
    RegisteredNameHash(kLootNames8[8]),
    RegisteredNameHash(kLootNames8[9]),
    RegisteredNameHash(kLootNames8[10]),
    RegisteredNameHash(kLootNames8[11]),
    RegisteredNameHash(kLootNames8[12]),
};
const char* const kLootNames9[] = {
    "AllIntelPapersGathered",
    "EnableDropItem",
    "GameModeChanged",
};
uint32_t g_lootNameHashes9[] = {
    RegisteredNameHash(kLootNames9[0]),
    RegisteredNameHash(kLootNames9[1]),
    RegisteredNameHash(kLootNames9[2]),
};
const char* const kLootNames10[] = {
    "NumPerSpawn",
    "SpawnInterval",
    "StartActive",
    "ActivateSpawner",
    "GetProperty",
    "SetProperty",
};
uint32_t g_lootNameHashes10[] = {
    RegisteredNameHash(kLootNames10[0]),
    RegisteredNameHash(kLootNames10[1]),
    RegisteredNameHash(kLootNames10[2]),
    RegisteredNameHash(kLootNames10[3]),
    RegisteredNameHash(kLootNames10[4]),
    RegisteredNameHash(kLootNames10[5]),
};
const char* const kLootNames11[] = {
    "AcquireMutationJuice",
    "CanPickupJuice",
    "ChangeGravityPercent",
    "InformUserData",
    "PostTick",
    "RemotePickupItem",
};
uint32_t g_lootNameHashes11[] = {
    RegisteredNameHash(kLootNames11[0]),
    RegisteredNameHash(kLootNames11[1]),
    RegisteredNameHash(kLootNames11[2]),
    RegisteredNameHash(kLootNames11[3]),
    RegisteredNameHash(kLootNames11[4]),
    RegisteredNameHash(kLootNames11[5]),
};
const char* const kLootNames12[] = {
    "AcquireMutationJuice",
    "ChangeGravityPercent",
    "PostTick",
    "RemotePickupItem",
};
uint32_t g_lootNameHashes12[] = {
    RegisteredNameHash(kLootNames12[0]),
    RegisteredNameHash(kLootNames12[1]),
    RegisteredNameHash(kLootNames12[2]),
    RegisteredNameHash(kLootNames12[3]),
};
const char* const kLootNames13[] = {
    "InformSpecialItemAcquired",
    "PostTick",
    "RemotePickupItem",
};
uint32_t g_lootNameHashes13[] = {
    RegisteredNameHash(kLootNames13[0]),
    RegisteredNameHash(kLootNames13[1]),
    RegisteredNameHash(kLootNames13[2]),
};
const char* const kLootNames14[] = {
    "InformPickupItem",
    "PostTick",
    "RemotePickupItem",
    "RequestVacuumOnPlayerEnterExtract",
};
uint32_t g_lootNameHashes14[] = {
    RegisteredNameHash(kLootNames14[0]),
    RegisteredNameHash(kLootNames14[1]),
    RegisteredNameHash(kLootNames14[2]),
    RegisteredNameHash(kLootNames14[3]),
};
const char* const kLootNames16[] = {
    "InformPickupCoin",
    "InformUserData",
    "PostTick",
    "RemotePickupItem",
};
uint32_t g_lootNameHashes16[] = {
    RegisteredNameHash(kLootNames16[0]),
    RegisteredNameHash(kLootNames16[1]),
    RegisteredNameHash(kLootNames16[2]),
    RegisteredNameHash(kLootNames16[3]),
};
const char* const kLootNames17[] = {
    "CoinGenerationDepleted",
    "HandleAllowGeneration",
    "QueryOkayToAutoExtract",
    "RequestActiveCoinGeneratorsAwardRemainingCoins",
    "RequestAwardCoinsAtLevelEnd",
};
uint32_t g_lootNameHashes17[] = {
    RegisteredNameHash(kLootNames17[0]),
    RegisteredNameHash(kLootNames17[1]),
    RegisteredNameHash(kLootNames17[2]),
    RegisteredNameHash(kLootNames17[3]),
    RegisteredNameHash(kLootNames17[4]),
};
const char* const kLootNames18[] = {
    "InformPlayerEnteredExtractBeam",
    "QueryOverrideVacuumRange",
    "RequestVacuumOnPlayerEnterExtract",
};
uint32_t g_lootNameHashes18[] = {
    RegisteredNameHash(kLootNames18[0]),
    RegisteredNameHash(kLootNames18[1]),
    RegisteredNameHash(kLootNames18[2]),
};
const char* const kLootNames20[] = {
    "InformPickupItem",
    "InformSpecialItemAcquired",
    "PostTick",
    "RecoverLostItem",
    "RemotePickupItem",
    "RequestVacuumOnPlayerEnterExtract",
    "SetLostItemData",
};
uint32_t g_lootNameHashes20[] = {
    RegisteredNameHash(kLootNames20[0]),
    RegisteredNameHash(kLootNames20[1]),
    RegisteredNameHash(kLootNames20[2]),
    RegisteredNameHash(kLootNames20[3]),
    RegisteredNameHash(kLootNames20[4]),
    RegisteredNameHash(kLootNames20[5]),
    RegisteredNameHash(kLootNames20[6]),
};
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
uint32_t g_lootNameHashes21[] = {
    RegisteredNameHash(kLootNames21[0]),
    RegisteredNameHash(kLootNames21[1]),
    RegisteredNameHash(kLootNames21[2]),
    RegisteredNameHash(kLootNames21[3]),
    RegisteredNameHash(kLootNames21[4]),
    RegisteredNameHash(kLootNames21[5]),
    RegisteredNameHash(kLootNames21[6]),
    RegisteredNameHash(kLootNames21[7]),
    RegisteredNameHash(kLootNames21[8]),
    RegisteredNameHash(kLootNames21[9]),
    RegisteredNameHash(kLootNames21[10]),
    RegisteredNameHash(kLootNames21[11]),
    RegisteredNameHash(kLootNames21[12]),
    RegisteredNameHash(kLootNames21[13]),
    RegisteredNameHash(kLootNames21[14]),
    RegisteredNameHash(kLootNames21[15]),
    RegisteredNameHash(kLootNames21[16]),
    RegisteredNameHash(kLootNames21[17]),
    RegisteredNameHash(kLootNames21[18]),
    RegisteredNameHash(kLootNames21[19]),
    RegisteredNameHash(kLootNames21[20]),
    RegisteredNameHash(kLootNames21[21]),
    RegisteredNameHash(kLootNames21[22]),
    RegisteredNameHash(kLootNames21[23]),
    RegisteredNameHash(kLootNames21[24]),
    RegisteredNameHash(kLootNames21[25]),
    RegisteredNameHash(kLootNames21[26]),
    RegisteredNameHash(kLootNames21[27]),
    RegisteredNameHash(kLootNames21[28]),
    RegisteredNameHash(kLootNames21[29]),
    RegisteredNameHash(kLootNames21[30]),
    RegisteredNameHash(kLootNames21[31]),
    RegisteredNameHash(kLootNames21[32]),
    RegisteredNameHash(kLootNames21[33]),
    RegisteredNameHash(kLootNames21[34]),
    RegisteredNameHash(kLootNames21[35]),
    RegisteredNameHash(kLootNames21[36]),
    RegisteredNameHash(kLootNames21[37]),
    RegisteredNameHash(kLootNames21[38]),
    RegisteredNameHash(kLootNames21[39]),
    RegisteredNameHash(kLootNames21[40]),
};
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
uint32_t g_lootNameHashes22[] = {
    RegisteredNameHash(kLootNames22[0]),
    RegisteredNameHash(kLootNames22[1]),
    RegisteredNameHash(kLootNames22[2]),
    RegisteredNameHash(kLootNames22[3]),
    RegisteredNameHash(kLootNames22[4]),
    RegisteredNameHash(kLootNames22[5]),
    RegisteredNameHash(kLootNames22[6]),
    RegisteredNameHash(kLootNames22[7]),
    RegisteredNameHash(kLootNames22[8]),
    RegisteredNameHash(kLootNames22[9]),
    RegisteredNameHash(kLootNames22[10]),
    RegisteredNameHash(kLootNames22[11]),
    RegisteredNameHash(kLootNames22[12]),
    RegisteredNameHash(kLootNames22[13]),
    RegisteredNameHash(kLootNames22[14]),
    RegisteredNameHash(kLootNames22[15]),
    RegisteredNameHash(kLootNames22[16]),
    RegisteredNameHash(kLootNames22[17]),
    RegisteredNameHash(kLootNames22[18]),
    RegisteredNameHash(kLootNames22[19]),
    RegisteredNameHash(kLootNames22[20]),
};
const char* const kLootNames23[] = {
    "SpawnPickupItem.RequestExtractItems",
    "SpawnPickupItem.RequestSpawnLostItem",
    "addcurrency",
    "boostslot",
    "boostslot",
    "kMaskeeStencilState",
    "kMaskerStencilState",
};
uint32_t g_lootNameHashes23[] = {
    RegisteredNameHash(kLootNames23[0]),
    RegisteredNameHash(kLootNames23[1]),
    RegisteredNameHash(kLootNames23[2]),
    RegisteredNameHash(kLootNames23[3]),
    RegisteredNameHash(kLootNames23[4]),
    RegisteredNameHash(kLootNames23[5]),
    RegisteredNameHash(kLootNames23[6]),
};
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
uint32_t g_lootNameHashes24[] = {
    RegisteredNameHash(kLootNames24[0]),
    RegisteredNameHash(kLootNames24[1]),
    RegisteredNameHash(kLootNames24[2]),
    RegisteredNameHash(kLootNames24[3]),
    RegisteredNameHash(kLootNames24[4]),
    RegisteredNameHash(kLootNames24[5]),
    RegisteredNameHash(kLootNames24[6]),
    RegisteredNameHash(kLootNames24[7]),
    RegisteredNameHash(kLootNames24[8]),
    RegisteredNameHash(kLootNames24[9]),
    RegisteredNameHash(kLootNames24[10]),
    RegisteredNameHash(kLootNames24[11]),
    RegisteredNameHash(kLootNames24[12]),
    RegisteredNameHash(kLootNames24[13]),
    RegisteredNameHash(kLootNames24[14]),
    RegisteredNameHash(kLootNames24[15]),
};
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
uint32_t g_lootNameHashes25[] = {
    RegisteredNameHash(kLootNames25[0]),
    RegisteredNameHash(kLootNames25[1]),
    RegisteredNameHash(kLootNames25[2]),
    RegisteredNameHash(kLootNames25[3]),
    RegisteredNameHash(kLootNames25[4]),
    RegisteredNameHash(kLootNames25[5]),
    RegisteredNameHash(kLootNames25[6]),
    RegisteredNameHash(kLootNames25[7]),
    RegisteredNameHash(kLootNames25[8]),
    RegisteredNameHash(kLootNames25[9]),
    RegisteredNameHash(kLootNames25[10]),
    RegisteredNameHash(kLootNames25[11]),
    RegisteredNameHash(kLootNames25[12]),
    RegisteredNameHash(kLootNames25[13]),
    RegisteredNameHash(kLootNames25[14]),
    RegisteredNameHash(kLootNames25[15]),
    RegisteredNameHash(kLootNames25[16]),
    RegisteredNameHash(kLootNames25[17]),
    RegisteredNameHash(kLootNames25[18]),
    RegisteredNameHash(kLootNames25[19]),
    RegisteredNameHash(kLootNames25[20]),
    RegisteredNameHash(kLootNames25[21]),
    RegisteredNameHash(kLootNames25[22]),
};

const KyLootRegisteredNames::tGroup kLootGroups[] = {
    {"KyGameUserProfileUtils", nullptr, kLootNames0, g_lootNameHashes0, 36},
    {"KyMothershipCoinPickupItemComponent", "KyComponentBase", kLootNames1, g_lootNameHashes1, 4},
    {"KyPowerupContainerComponent", "KyComponentBase", kLootNames2, g_lootNameHashes2, 3},
    {"KyPowerupDispenserComponent", "KyComponentBase", kLootNames3, g_lootNameHashes3, 4},
    {"KyPowerupItemComponent", nullptr, kLootNames4, g_lootNameHashes4, 2},
    {"KyRewardDispenserComponent", nullptr, kLootNames5, g_lootNameHashes5, 10},
    {"KyIntelPickupComponent", nullptr, kLootNames6, g_lootNameHashes6, 7},
    {"KyFaxMachineComponent", "KyComponentBase", kLootNames7, g_lootNameHashes7, 11},
    {"KyHeartPickupComponent", "KyComponentBase", kLootNames8, g_lootNameHashes8, 13},
    {"KyItemCarrierComponent", nullptr, kLootNames9, g_lootNameHashes9, 3},
    {"KyJuiceGeneratorComponent", "KyComponentBase", kLootNames10, g_lootNameHashes10, 6},
    {"KyJuicePickupItemComponent", "KyComponentBase", kLootNames11, g_lootNameHashes11, 6},
    {"KyJuiceOrbComponent", "KyComponentBase", kLootNames12, g_lootNameHashes12, 4},
    {"KySpecialItemPickupComponent", nullptr, kLootNames13, g_lootNameHashes13, 3},
    {"KyPickupItemComponent", "KyComponentBase", kLootNames14, g_lootNameHashes14, 4},
    {"KyMissionBoostPickupItemComponent", "KyPickupItemComponent", nullptr, nullptr, 0},
    {"KyCoinPickupItemComponent", "KyComponentBase", kLootNames16, g_lootNameHashes16, 4},
    {"KyCoinGeneratorComponent", nullptr, kLootNames17, g_lootNameHashes17, 5},
    {"KyVacuumTargetComponent", nullptr, kLootNames18, g_lootNameHashes18, 3},
    {"KyDroppedEquipmentComponent", "KyComponentBase", nullptr, nullptr, 0},
    {"KyLostItemComponent", "KyComponentBase", kLootNames20, g_lootNameHashes20, 7},
    {"KyEntityCreatorComponent", nullptr, kLootNames21, g_lootNameHashes21, 41},
    {"KyLevelShopUtilityComponent", "KyComponentBase", kLootNames22, g_lootNameHashes22, 21},
    {"SpawnPickupItem", nullptr, kLootNames23, g_lootNameHashes23, 7},
    {"KyLevelShopControlTracker", nullptr, kLootNames24, g_lootNameHashes24, 16},
    {"Others", nullptr, kLootNames25, g_lootNameHashes25, 23},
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
