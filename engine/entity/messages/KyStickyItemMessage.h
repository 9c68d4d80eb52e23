#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"

class KyEntityHandle;
class KyEntityMessage;

// Messages that change what is drawn on a character: its graphic dissolved in
// or out, the destroy-prop backpack, and clips stuck onto it in named groups.
// Each is sent at once to its target; none answers the sender. Game thread only.

// "RequestDissolve": fade the target's graphic toward a level (1 whole, 0
// gone) over a duration (0 or less: at once). The manager is created when
// missing; a null target reaches nobody.
namespace KyRequestDissolveMessageDefs
{
struct MessageData
{
    float level = 1.0f;
    float duration = 0.0f;
};

void Send(const KyEntityHandle& sender, const KyEntityHandle& target, float level, float duration);
float GetLevel(const KyEntityMessage& message);
float GetDuration(const KyEntityMessage& message);
}  // namespace KyRequestDissolveMessageDefs

// "DestroyPropBackpackMessage": set, update or clear the backpack a player
// carries during a destroy-prop objective.
namespace KyDestroyPropBackpackMessageDefs
{
enum eKind : int32_t
{
    kKindSet = 0,
    kKindProgress = 1,
    kKindClear = 2,
};

struct Data
{
    int32_t kind = kKindClear;
    union
    {
        const char* frameLabel;  // kind 0
        float progress;          // kind 1
    } labelOrProgress{nullptr};
    const char* progressClip = nullptr;  // kind 0; null: no progress clip
};

void Send(const KyEntityHandle& target, const char* frameLabel, const char* progressClip);
void Send(const KyEntityHandle& target, float progress);
void Send(const KyEntityHandle& target);

// -1 without a record.
int32_t GetKind(const KyEntityMessage& message);
// The label and clip of a kind 0 record, else null.
const char* GetFrameLabel(const KyEntityMessage& message);
const char* GetProgressClip(const KyEntityMessage& message);
// The progress of a kind 1 record, else 0.
float GetProgress(const KyEntityMessage& message);
}  // namespace KyDestroyPropBackpackMessageDefs

// "StickyItemMessage.*": clips stuck onto a character's clip in groups named
// by a hash value (the argument). Nothing is sent to a target of index 0 or
// without an entity manager.
namespace KyStickyItemMessage
{
struct tAddInfo
{
    KyStringFixed<64> clipName;  // the exported clip to stick on
    Math::KyVector2 point;       // world position the clip is turned toward
    int32_t slotCount = 0;       // slots of the group when it is created
};

struct tRemoveInfo
{
    KyStringFixed<64> effectName;  // played where each removed clip was; empty: none
    int32_t count = 0;
};

// Nothing for an empty clip name.
void Add(const KyEntityHandle& target, uint32_t group, const char* clipName, const Math::KyVector2& point,
         int32_t slotCount);
void Remove(const KyEntityHandle& target, uint32_t group, const char* effectName, int32_t count);
void RemoveAll(const KyEntityHandle& target, uint32_t group);

const tAddInfo* GetAddInfo(const KyEntityMessage& message);
const tRemoveInfo* GetRemoveInfo(const KyEntityMessage& message);
}  // namespace KyStickyItemMessage
