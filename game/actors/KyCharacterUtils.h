#pragma once

#include <cstdint>

#include "engine/entity/KyEntityHandle.h"

// The only way to make, query and break ride links and to grant or clear
// invulnerability. Each function finds the entity's first character component;
// an entity that is gone, removed or without one makes it a no-op.
namespace KyCharacterUtils
{
KyEntityHandle GetMount(const KyEntityHandle& entity);
KyEntityHandle GetRider(const KyEntityHandle& entity);
// Both links at once (as GetRider and GetMount give them), for the callers
// that ask both of the same entity every tick.
void GetRideLinks(const KyEntityHandle& entity, KyEntityHandle& rider, KyEntityHandle& mount);
// The last entity of the mount chain (empty when it rides nothing); a walk that
// comes back to the start stops.
KyEntityHandle GetBottomMount(const KyEntityHandle& entity);
bool IsInMountChain(const KyEntityHandle& a, const KyEntityHandle& b);
bool Mount(const KyEntityHandle& rider, const KyEntityHandle& mount);
void Dismount(const KyEntityHandle& rider, const KyEntityHandle& mount);
void DetachRider(const KyEntityHandle& mount, const KyEntityHandle& rider);
void SetRideId(const KyEntityHandle& entity, uint32_t id);
void RefreshHitBox(const KyEntityHandle& entity);
void AddInvulnerability(const KyEntityHandle& entity, float seconds, bool refresh);
void ClearInvulnerability(const KyEntityHandle& entity);
void SetFlippingDuvev(const KyEntityHandle& entity, bool value);
void SetGettingFlipped(const KyEntityHandle& entity, bool value);
}  // namespace KyCharacterUtils
