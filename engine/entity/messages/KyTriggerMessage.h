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

// Sends at once to the target; the entity manager's answer. Nothing is sent
// (kMsgResultNotHandled) when there is no manager or one of the three handles
// is the null handle.
int32_t Send(const KyEntityHandle& target, const KyEntityHandle& source, const KyEntityHandle& other, uint8_t flag);
// The same checks; the payload lives in the entity manager's per-frame scratch
// area and the message is delivered after the current tick. False when a
// check fails or the scratch area is full (logged).
bool SendPostTick(const KyEntityHandle& target, const KyEntityHandle& source, const KyEntityHandle& other, uint8_t flag);
// The payload's fields; the empty handle and flag 0 without a payload.
KyEntityHandle GetSourceHandle(const KyEntityMessage& message);
KyEntityHandle GetOtherHandle(const KyEntityMessage& message);
uint8_t GetFlag(const KyEntityMessage& message);
}  // namespace KyTriggerMessage
