#pragma once

#include <cstdint>

#include "engine/core/KyHash.h"

// The messages with which a minion controller steers its minions; the
// minion's own state machine answers them (it comes with the robot and
// creature enemies: until then nothing answers and the minions keep still).
namespace KyMinionMessage
{
constexpr uint32_t kMsgSetSlot = KyHash::Compute("Minion.SetSlot");
constexpr uint32_t kMsgSetState = KyHash::Compute("Minion.SetState");

// "Minion.SetSlot" (by const pointer): the slot's x, which the minion wraps
// into the level's range, and its height above the ground.
struct tMinionSlotInfo
{
    float x = 0.0f;
    float y = 0.0f;
};

// "Minion.SetState" (by const pointer): 0 move to slot, 1 wait, 2 attack,
// 3 returned, 4 released; the progress of the move or attack (0..1) and the
// length of one attack.
struct tMinionStateInfo
{
    int32_t state = 0;
    float progress = 0.0f;
    float attackTime = 0.0f;
};
}  // namespace KyMinionMessage
