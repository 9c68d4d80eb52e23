#pragma once

#include <cstdint>
#include <vector>

#include "engine/entity/KyEntityHandle.h"

class KyEntity;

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

// Gameplay helpers of the enemy, HUD and pickup code. Game thread only.
namespace KyGameEntityUtils
{
// Only the first candidates take part in the weighted choice.
constexpr int32_t kMaxFbiTargetCandidates = 8;

// The player the calling enemy should attack: null without candidates, the
// only one without drawing, else a weighted draw of the deterministic
// generator over the first eight, the same on every machine.
KyEntityHandle ChooseFbiTarget();
void ChooseFbiTarget(KyEntityHandle& out);

bool HasNoLivesModifier(const KyEntityHandle& handle);
// False unless the live entity answers true.
bool QueryEnableDamageNumber(const KyEntityHandle& handle);
// False unless a subscriber answers true.
bool QueryEnableInsertBeam();
// Whether the local machine holds authority; false without a user manager.
bool IsHost();
// 1 + the largest component serial (1 without components); 0 for null.
uint32_t GetNextComponentSerial(const KyEntity* entity);
// 1: face left (negative x scale); 2: face right; anything else does nothing.
void SetEntityFacingDirection(KyEntity* entity, uint8_t direction);
}  // namespace KyGameEntityUtils
