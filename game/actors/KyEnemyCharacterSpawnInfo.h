#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"

// One stat modifier of a spawned enemy: the modifier's name hash and value.
struct KyEnemyStatModifier
{
    uint32_t id = 0xFFFFFFFFu;
    float value = 0.0f;
};

// The description of an enemy to spawn: filled by the AI director (or from a
// received creation record) and consumed by the character manager. The values
// the spawn states read (spawn values, seed, scalar, count and flags) are only
// carried here.
struct KyEnemyCharacterSpawnInfo
{
    KyStringFixed<64> enemyDefinitionName;
    KyStringFixed<64> characterName;
    KyStringFixed<64> aiBrainName;
    KyStringFixed<64> gunId;
    KyEntityHandle vehicle;  // the vehicle the enemy drives, or null
    float positionX = 0.0f;
    float positionY = 0.0f;
    uint32_t spawnKind = 0;  // not replicated
    uint32_t spawnValue1 = 0;
    uint32_t spawnSeed = 0;
    uint32_t spawnValue2 = 0;
    uint32_t headFrame = 0;
    uint32_t shoulderFrame = 0;
    uint32_t backpackFrame = 0;
    float despawnDistance = 0.0f;
    float itemCarrierValue = 0.0f;
    float definitionValue1 = -1.0f;
    float definitionValue2 = 0.0f;
    float spawnScalar = -1.0f;
    float definitionValue3 = 1.0f;
    float health[2] = {-1.0f, -1.0f};  // not replicated
    uint32_t spawnCount = 1;
    bool retreatReceiver = false;
    uint8_t definitionFlag = 0;
    bool objectiveTarget = false;
    bool latePalette = false;
    uint8_t spawnFlag1 = 0;
    uint8_t spawnFlag2 = 0;
    uint8_t spawnFlag3 = 1;
    bool itemCarrierFull = false;
    KyStringFixed<64> paletteName;
    // How the enemy came ("Standard", "Story", a spawn rule's method ...),
    // whether it belongs to an objective and whether it is an ambusher; the
    // enemy's common component keeps them (definitionValue1 is its slot
    // weight, negative for the category's, and definitionValue3 its kill-wave
    // slots).
    KyStringFixed<64> spawnMethod;
    bool objectiveRelated = false;
    bool ambusher = false;
    std::vector<KyStringFixed<64>> buffNames;
    std::vector<KyEnemyStatModifier> statModifiers;
    // The director's placement and scaling: a point the camera is predicted
    // for (sky placement), the boss flag, the zoning distance and a value
    // that replaces the "deltahealth" modifier when not 0. Not replicated.
    bool cameraFocusGiven = false;
    float cameraFocusX = 0.0f;
    float cameraFocusY = 0.0f;
    bool boss = false;
    float zoningDistance[2] = {-1.0f, 0.0f};
    float healthOverride = 0.0f;
};

// One of the game's enemy definitions: the values a received enemy takes over
// from the definition its creator named.
struct KyEnemyDefinition
{
    uint32_t nameHash = 0;  // KyHash of the definition name
    float value1 = -1.0f;
    float value2 = 0.0f;
    float value3 = 1.0f;
    bool retreatReceiver = false;
    uint8_t flag = 0;
};
