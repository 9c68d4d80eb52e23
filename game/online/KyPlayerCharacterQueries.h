#pragma once

#include <cstdint>

#include "engine/entity/KyEntityHandle.h"

class KyEntityMessage;

// What the session, the metrics and the profiles ask about the player
// characters: their handles by player slot and the player slot of an entity.
// The characters register with the actors' player character registry (see
// KyPlayerCharacterRegistry.h), which answers these. Game thread only.

// A fixed list of entity handles.
struct KyPlayerHandleArray
{
    static constexpr int32_t kCapacity = 4;
    int32_t count = 0;
    KyEntityHandle handles[kCapacity];
};

namespace KyGameEntityUtils
{
constexpr int32_t kMaxPlayerCharacters = 4;

// The handle of the character of the player slot; the null handle when none.
KyEntityHandle GetPlayerEntityHandle(int32_t slot);
void GetPlayerEntityHandle(KyEntityHandle& out, int32_t slot);
// The registered characters, in registration order.
void GetPlayerCharacters(KyPlayerHandleArray& out);
// A copy of the message to each registered character whose handle is valid;
// nothing without an entity manager.
void SendToPlayerCharacters(const KyEntityMessage& message);
// The player slot of a live player character; -1 otherwise.
int32_t GetPlayerIndex(const KyEntityHandle& handle);
// Whether the entity answers "HasNoLivesModifier" (its player plays without
// lives); false without an entity manager or for the null handle.
bool HasNoLivesModifier(const KyEntityHandle& handle);
}  // namespace KyGameEntityUtils
