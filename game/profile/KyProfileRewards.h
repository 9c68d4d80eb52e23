#pragma once

#include <cstdint>

#include "engine/core/KyUuid.h"

// One item a player collected in a mission: the item id, two words, the
// loot item's identity (picked up once), a value and a flag.
struct KyCollectedItem
{
    uint32_t itemId = 0;
    uint32_t words[2] = {0, 0};
    KyUuid uuid;
    int32_t value = 0;
    uint8_t flag = 0;
};

// A reward handed to the players: two words (the tier delta range of the
// special loot it becomes), a value (the item kind) and its identity.
struct KyProfileReward
{
    uint32_t words[2] = {0, 0};
    int32_t value = 0;
    KyUuid uuid;
};
