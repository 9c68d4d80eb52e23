#pragma once

// A level modifier library and id registry that know one modifier,
// "unlockweapon" (its gun as text, its amount as a number), for the tests and
// benchmarks of the mission records.
#include "engine/core/KyHash.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/data/KyLevelModifierDataManager.h"

struct KySessionRecordsTestData
{
    KySessionRecordsTestData()
    {
        KyLevelModifierMetadata gun;
        gun.statHash = KyHash::Compute("unlockweapon");
        gun.statName = "unlockweapon";
        gun.paramType = kLevelModifierParamString;
        gun.amountType = kLevelModifierParamInt;
        modifierData.AddLevelModifierMetadata(gun);
        registry.RegisterU8Id(10, 3, "unlockweapon");
        registry.RegisterU8Id(11, 9, "laser");
        context.registry = &registry;
        context.modifierData = &modifierData;
    }
    static KyLevelModifier Gun(int32_t amount)
    {
        KyLevelModifier modifier;
        modifier.statId = KyHash::Compute("unlockweapon");
        modifier.paramText = "laser";
        modifier.amountValue.i = amount;
        return modifier;
    }

    KyGameSessionIdRegistry registry;
    KyLevelModifierDataManager modifierData;
    KyGameSessionUtils::RecordContext context;
};
