#pragma once

#include "engine/entity/KyEntityHandle.h"

class KyEntityMessage;

// What a character asks of the tractor beams that may hold it. Beams subscribe
// and answer only for the entities they hold; each question carries a pointer
// to the asking character's handle. Game thread only.
namespace KyTractorBeamMessage
{
// The beam holding the entity, or the null handle.
KyEntityHandle InfluencedByTractorBeam(const KyEntityHandle& entity);
// False unless a beam answers true.
bool TargetedByTargetWindowBeam(const KyEntityHandle& entity);
// True unless a holding beam forbids it.
bool AllowHorizontalMovement(const KyEntityHandle& entity);
bool AllowJump(const KyEntityHandle& entity);
// Told to the holding beam only; nothing when no beam holds the entity.
void NotifyFalling(const KyEntityHandle& entity);
void NotifyJump(const KyEntityHandle& entity);

// A copy of the asking entity's handle; null without one.
KyEntityHandle GetEntity(const KyEntityMessage& message);
void SetInfluencingBeam(const KyEntityHandle& beam, KyEntityMessage& message);
void DenyRequest(KyEntityMessage& message);
}  // namespace KyTractorBeamMessage
