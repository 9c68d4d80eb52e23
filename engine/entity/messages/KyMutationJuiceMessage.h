#pragma once

#include <cstdint>

class KyEntityMessage;

// Broadcasts about the mutation juice that feeds the players' relics: how much
// juice is still lying in the level, how the players' juice stands, and the
// juice animation of every source. Each goes at once to every subscriber; the
// answers come back in records the subscribers fill in. Game thread only.
namespace KyMutationJuiceMessage
{
// The players' juice counts, filled in by the relic containers.
struct tModifySpawnPercent
{
    int32_t players = 0;  // living players with juice slots
    int32_t empty = 0;    // of those, the ones with no juice
    int32_t full = 0;     // of those, the ones whose juice is at its maximum
};

// Whether any juice pickup or orb is still active; false without an entity
// manager.
bool QueryJuiceActive();
// Zeroes the record, then lets the relic containers count into it.
void QueryModifierSpawnPercent(tModifySpawnPercent& counts);
// Switches the juice animation of every juice source.
void RequestJuiceAnimActive(bool active);

// Adds one to the asker's counter of active juice.
void CountJuiceActive(KyEntityMessage& message);
// The asker's record; null when the message carries none.
tModifySpawnPercent* GetModifySpawnPercent(const KyEntityMessage& message);
}  // namespace KyMutationJuiceMessage
