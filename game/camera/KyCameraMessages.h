#pragma once

// Typed senders of single entity messages that other subsystems use, with
// the readers and answer functions of their handlers. Each sender builds its payload on its own stack, delivers the
// message at once and reads the answer; nothing is queued and nothing crosses
// the network. Game thread only.
#include <cstdint>
#include <vector>

#include "engine/entity/KyEntityHandle.h"

class KyEntityMessage;

namespace KyArenaWallMessage
{
// The checkpoint arena wall's spawn answer: both values start at the largest
// float; the first is the answer.
struct SpawnData
{
    float first = 3.4028235e38f;
    float second = 3.4028235e38f;
};

// "GetCheckpointWallLeftTargetX" / "GetCheckpointWallRightTargetX": true and
// x when a subscriber answered; false, x unchanged, otherwise.
bool GetCheckpointWallLeftTargetX(float& x);
bool GetCheckpointWallRightTargetX(float& x);
// "QueryArenaWallSpawnData": true when a subscriber wrote the first value.
bool QuerySpawnData(SpawnData& data);
// "ReInitializeForMovement" to that entity only; nothing for an invalid handle.
void ReInitializeForMovement(const SpawnData& data, const KyEntityHandle& target);
// Handler side: the answer of the two target-x queries.
void AnswerTargetX(KyEntityMessage& message, float x);
}  // namespace KyArenaWallMessage

namespace KyFindObjectiveEntitiesMessage
{
struct tEntityInfo
{
    KyEntityHandle entity;
    int32_t value = 0;  // supplied by the answering objective
};
// "FindObjectives": every answering objective appends itself.
void FindObjectives(std::vector<tEntityInfo>& out);
void AddEntity(KyEntityMessage& message, const KyEntityHandle& entity, int32_t value);
}  // namespace KyFindObjectiveEntitiesMessage

namespace KyPropMessage
{
// "FindPropsByPropId": the props of that id append their handles.
void FindPropsByPropId(const char* propId, std::vector<KyEntityHandle>& out);
void AddFoundProp(KyEntityMessage& message, const KyEntityHandle& prop);
// Handler side: the prop id asked for ("" when none).
const char* GetPropId(const KyEntityMessage& message);
}  // namespace KyPropMessage

namespace KyGameplayCameraMessage
{
// "ShakeCamera" (duration, magnitude) to its subscribers; nothing without an
// entity manager.
void ShakeCamera(float duration, float magnitude);
}  // namespace KyGameplayCameraMessage
