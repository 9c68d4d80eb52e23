#pragma once

#include <cstdint>

#include "engine/input/KyGameUserBase.h"

// Lists of the game users that take part, by game-user index, for screens
// that go over the session's users, split by whether each is in the session
// yet (no screen asks for the list so far).
namespace KyGameUserSlots
{
struct List
{
    int32_t count = 0;
    int32_t indices[KyGameUserManagerBase::kMaxUsers] = {};
};
// Empties the list, then, while any user has a network player, lists the
// active users with a platform user or a session place and a network player
// that is in the session (filter bit 0) or not yet (bit 1), in index order.
// Without network players only filter 1 lists anything: the local slots
// whose user has a platform user or a session place and is not leaving.
// Only the filter's two low bits count.
void CollectUserSlots(const KyGameUserManagerBase& users, List& out, uint32_t filter);
}  // namespace KyGameUserSlots
