#pragma once

#include <cstdint>

#include "engine/entity/KyEntityHandle.h"

class KyEntityMessage;

namespace KyTriggerMessageDefs
{
// Payload of "Trigger" (passed by const pointer): who triggers, who entered or
// left, and which of the two happened.
struct MessageData
{
    KyEntityHandle source;
    KyEntityHandle other;
    uint8_t flag = 0;
};
}  // namespace KyTriggerMessageDefs

// "Trigger": a trigger volume or component tells an entity that another one
// entered (flag 0) or left (flag 1).
namespace KyTriggerMessage
{
constexpr uint8_t kFlagEntered = 0;
constexpr uint8_t kFlagLeft = 1;

// Sends at once to the target; the entity manager's answer, or
// kMsgResultNotHandled when there is no manager.
int32_t Send(const KyEntityHandle& target, const KyEntityHandle& source, const KyEntityHandle& other, uint8_t flag);
// Posts the message for the end of the frame (its payload in the manager's
// scratch memory of this frame); false without a manager or scratch memory.
bool SendPostTick(const KyEntityHandle& target, const KyEntityHandle& source, const KyEntityHandle& other,
                  uint8_t flag);
// The payload's fields; the empty handle and flag 0 without a payload.
KyEntityHandle GetOtherHandle(const KyEntityMessage& message);
uint8_t GetFlag(const KyEntityMessage& message);
}  // namespace KyTriggerMessage
