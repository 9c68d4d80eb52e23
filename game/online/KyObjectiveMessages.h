#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

class KyEntity;
class KyEntityMessage;

// "RequestSpawnEntityImmediate": the entity creator builds the named entity
// template at the position before the send returns and writes it into the answer.
namespace KyRequestSpawnEntityImmediateMessageDefs
{
struct MessageData
{
    KyStringFixed<64> templateName;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    int32_t layer = 1;  // the level layer the entity is made in
    KyEntity* created = nullptr;
};
// The created entity, or null when nobody made one.
KyEntity* Send(const char* templateName, float x, float y, float z);
}  // namespace KyRequestSpawnEntityImmediateMessageDefs

// "ResetCompass": which compass arrow (list 0 to 3, entry) to reset.
namespace KyResetCompassMessageDefs
{
struct MessageData
{
    int32_t listIndex = 0;
    int32_t entryIndex = 0;
};
void Send(int32_t listIndex, int32_t entryIndex);
int32_t GetListIndex(const KyEntityMessage& message);
int32_t GetEntryIndex(const KyEntityMessage& message);
}  // namespace KyResetCompassMessageDefs
