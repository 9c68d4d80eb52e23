#pragma once

#include <cstdint>

// The network system's configuration, copied into every session: an integer
// kept for the game, four flag bytes (keep local players, -, party room, -),
// the ping interval in seconds and a value kept for the game.
struct KyNetConfig
{
    int32_t value = 12;
    uint8_t flags[4] = {1, 0, 0, 1};
    float pingInterval = 1.0f;
    uint32_t lastValue = 0;
};

// What an invitation names: the room (lobby) id, the local user id, two
// values kept for the game and whether it came from outside the game.
struct KyNetInviteInfo
{
    uint64_t lobbyId = 0;
    uint64_t userId = 0;
    int32_t value0 = -1;
    int32_t value1 = 1;
    uint8_t notInGame = 1;
};
