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

// A reward handed to the players: two kind words, a value and its identity.
struct KyProfileReward
{
    uint32_t words[2] = {0, 0};
    int32_t value = 0;
    KyUuid uuid;
};

// The profile utilities' handing of items and rewards to the players.
// Placeholder interface: the profiles issue implements it (heart cap,
// "InformCollectedItem", "EntityPickedUpHeartPastCap", the qualifying local
// players); until then nothing is given.
class KyProfileRewardHandler
{
public:
    virtual ~KyProfileRewardHandler() = default;
    virtual void GiveHeartItemToAllPlayers(const KyCollectedItem& item) = 0;
    virtual void GiveRewardToAllPlayers(const KyProfileReward& reward) = 0;
};
