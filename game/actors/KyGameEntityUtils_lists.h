#pragma once

// The entity utilities whose arguments are lists; the rest are in
// KyGameEntityUtils.h.
#include <cstdint>
#include <vector>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

struct KyApplyStatusEffect;

// One player an FBI enemy may attack, with its weight in the choice.
struct KyFbiTargetCandidate
{
    KyEntityHandle handle;
    uint32_t weight = 0;
};
using KyFbiTargetCandidateList = std::vector<KyFbiTargetCandidate>;

// "FindFbiTargetEntities": every subscriber may append itself to the list
// (the player control component adds its entity with weight 100 while alive).
namespace KyFindFbiTargetEntitiesMessage
{
void Send(KyFbiTargetCandidateList& candidates);
}

namespace KyGameEntityUtils
{
// Message 70: a deflected hit's status effects, to the peers.
void SendRemoteDeflectHitStatuses(const KyEntityHandle& target, const KyEntityHandle& source,
                                  const Math::KyVector2& point, uint32_t value,
                                  const std::vector<KyApplyStatusEffect>& statusEffects);
}  // namespace KyGameEntityUtils
