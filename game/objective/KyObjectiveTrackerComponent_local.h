#pragma once

#include "engine/entity/KyBaseEmptyState.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/objective/KyObjectiveContribution.h"
#include "game/objective/KyObjectiveLevel_local.h"
#include "game/objective/KyObjectiveTrackerComponent.h"

class KyEntityMessage;
class KyInputStream;
class KyOutputStream;

// The one player report the tracker sends (defined with the other reports).
// Declared here so the tracker need not include the report header, which
// sits at its limit of direct includers.
namespace KyMetricsPlayerStatsMessage
{
void ObjectiveCompleted(const KyEntityHandle& player);
}

// The base of the objective flow's states: each holds its tracker and answers
// the tracker's flow events, which do nothing unless a state cares.
struct KyObjectiveTrackerComponent::StateBase : public KyBaseEmptyState
{
    explicit StateBase(KyObjectiveTrackerComponent* tracker) : m_tracker(tracker) {}
    virtual int32_t HandleQueryTimeUntilObjective(KyEntityMessage&) { return 2; }
    virtual void OnIntelBarFilled() {}
    virtual void OnAllIntelSubmitted() {}
    virtual void OnNewPlayerDuringLevel(const KyEntityHandle&) {}
    virtual void OnIncomingBossDone() {}
    // The state's own part of the tracker's snapshot (at most 65535 bytes).
    virtual void WriteSnapshot(KyOutputStream&) {}
    // Reads what WriteSnapshot wrote; size is the number of bytes it wrote.
    virtual void ReadSnapshot(KyInputStream& stream, uint32_t size);

    KyObjectiveTrackerComponent* m_tracker;
};

namespace KyObjectiveTrackerStates
{
// The fourteen states in the order of the state records' name table.
extern const char* const kStateNames[14];
// Makes the fourteen states in their order of registration and hands each to
// the callback, which owns it from then on.
using AddStateFunction = void (*)(void* context, const char* name, IBaseState* state);
void Build(KyObjectiveTrackerComponent* tracker, AddStateFunction add, void* context);
// The checkpoint arena's two states: the walk out of the old arena (leaving)
// and the walk into the new one.
IBaseState* MakeArenaState(KyObjectiveTrackerComponent* tracker, bool leaving);
// The state name whose hash this is; null for none.
const char* FindStateName(uint32_t hash);
}  // namespace KyObjectiveTrackerStates
