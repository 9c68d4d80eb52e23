#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/render/KyColorTransform.h"

class KyEntityMessage;
class KyParticleEffect;

// Visual feedback by message: particle effects on an entity, decals, the
// numbers that float up from hits and colour tints. Target senders do nothing
// (null, nothing) for an empty target handle or without an entity manager.
namespace KyParticleMessageDefs
{
struct AddEffectData
{
    const KyStringFixed<64>* effectName = nullptr;
    const char* caller = nullptr;  // the sending function, for the emitter's logs
};

struct SpawnEffectData
{
    const KyStringFixed<64>* effectName = nullptr;
    const char* caller = nullptr;
    Math::KyVector2 offset;
    int32_t tag = 0;
};

// The effect the emitter added, or null; not sent for an empty name.
KyParticleEffect* AddEffect(const KyEntityHandle& sender, const KyEntityHandle& target,
                            const KyStringFixed<64>& effectName, const char* caller);
// Not sent for a null effect.
void RemoveEffect(const KyEntityHandle& sender, const KyEntityHandle& target, KyParticleEffect* effect);
KyParticleEffect* SpawnEffect(const KyEntityHandle& target, const KyStringFixed<64>& effectName,
                              const Math::KyVector2& offset, int32_t tag, const char* caller);
KyParticleEffect* SpawnEffect(const KyEntityHandle& target, const KyStringFixed<64>& effectName, const char* caller);
KyParticleEffect* SpawnDamageEffect(const KyEntityHandle& target);
// The emitter's answer to the add and spawn messages.
void SetEffectResult(KyParticleEffect* effect, KyEntityMessage& message);

const char* GetEffectName(const KyEntityMessage& message);
const char* GetCaller(const KyEntityMessage& message);
Math::KyVector2 GetOffset(const KyEntityMessage& message);
int32_t GetTag(const KyEntityMessage& message);
}  // namespace KyParticleMessageDefs

namespace KyDamageNumberMessageDefs
{
// The largest number shown.
constexpr int32_t kMaxShownValue = 9999;

struct SpawnMessageData
{
    float amount = 0.0f;
    int32_t depth = 0;
    bool critical = false;
    float position[3] = {0.0f, 0.0f, 0.0f};
    KyEntityHandle owner;
    KyColorTransform colour;
    uint16_t* idOut = nullptr;  // the manager writes the new number's id (0: no free slot)
};

struct UpdateMessageData
{
    uint16_t id = 0;
    float amount = 0.0f;
    bool critical = false;
};

// The new number's id; 0 without an entity manager or when nobody answers.
uint16_t Spawn(float amount, const float (&position)[3], int32_t depth, bool critical, KyEntityHandle owner,
               const KyColorTransform& colour);
void UpdateDamageNumber(uint16_t id, float amount, bool critical);
// The value a number shows for an amount: the smallest whole number not
// below it, at most 9999 (and 0 for an amount that is not a number).
int32_t GetShownValue(float amount);

// The manager's readers. Amount and critical read either record; the others
// read their own record and give the defaults for any other message.
float GetAmount(const KyEntityMessage& message);
bool GetCritical(const KyEntityMessage& message);
int32_t GetDepth(const KyEntityMessage& message);
Math::KyVector3 GetPosition(const KyEntityMessage& message);
KyEntityHandle GetOwner(const KyEntityMessage& message);
KyColorTransform GetColor(const KyEntityMessage& message);
// Writes the new number's id to the sender (nothing when it gave no place).
void SetSpawnedId(uint16_t id, const KyEntityMessage& message);
uint16_t GetId(const KyEntityMessage& message);
}  // namespace KyDamageNumberMessageDefs

namespace KyDecalMessageDefs
{
struct MessageData
{
    KyBounds2D area;
    const char* decalName = nullptr;
    bool flag = false;
};

// Creates the entity manager when it is missing.
void CreateDecal(const KyBounds2D& area, const char* decalName, bool flag);

// The decal utility's readers: the whole record (null for another message),
// the decal name ("" when none) and the flag.
const MessageData* GetMessageData(const KyEntityMessage& message);
const char* GetDecalName(const KyEntityMessage& message);
bool GetFlag(const KyEntityMessage& message);
}  // namespace KyDecalMessageDefs

namespace KyGraphicMessage
{
enum eAdjustMode : uint32_t
{
    kAdjustAdd = 0,
    kAdjustRemove = 1,
    kAdjustClearAll = 2,
};

void AdjustColor(uint32_t mode, const KyEntityHandle& sender, const KyEntityHandle& target,
                 const KyColorTransform& colour);
void AddColorAdjustment(const KyEntityHandle& sender, const KyEntityHandle& target, const KyColorTransform& colour);
void RemoveColorAdjustment(const KyEntityHandle& sender, const KyEntityHandle& target,
                           const KyColorTransform& colour);
// ApplyColorAdjustment, the tint list's rule, is declared in KyVisualMessage_lists.h.
}  // namespace KyGraphicMessage
