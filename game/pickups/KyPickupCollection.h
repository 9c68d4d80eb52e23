#pragma once

#include <cstdint>

class KyEntityHandle;
class KyEntityMessage;

// The player's side of a collection: what a player character does with
// "InformPickupCoin", "InformPickupItem" and "InformSpecialItemAcquired".
// Every current user of this machine is credited (loot is shared in a
// party): coins go into the profiles' currency, loot pickups into their
// mission loot (items at the end of the mission), special items into their
// special loot. Each machine credits its own users when it learns of the
// collection, by touch or by report.
namespace KyPickupCollection
{
// kMsgResultHandled when the message was one of the three, else -1 (not ours).
int32_t HandlePlayerMessage(const KyEntityHandle& player, KyEntityMessage& message);
// Coins credited on this machine since the counter was last reset (tests, HUD).
uint64_t GetCreditedCoins();
void ResetCreditedCoins();
}  // namespace KyPickupCollection
