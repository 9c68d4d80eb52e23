#pragma once

#include "engine/entity/KyEntityHandle.h"

// "InformEnemyDeath" to the subscribers: an enemy died and who killed it.
namespace KyInformEnemyDeathMessage
{
struct tEnemyDeathData
{
    KyEntityHandle victim;
    KyEntityHandle killer;
};

// Sends a pointer to {victim, killer}; nothing without an entity manager.
void Send(const KyEntityHandle& victim, const KyEntityHandle& killer);
}  // namespace KyInformEnemyDeathMessage
