#pragma once

#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/online/KyDamageMessage.h"
#include "game/online/KyReplicationRecords.h"

class KyEntityMessage;

// The messages between the parties of status effects: the victim's container
// (build-up and attached effects), the level's status effect library (creates
// effect entities) and each effect's own component. Every sender does nothing
// (false, zero, the no-name hash) without an entity manager or when its guard
// fails.
namespace KyStatusEffectMessage
{
// Who applies a list of status effects (the result of "StatusEffectApplyStatus").
struct tApplyInfo
{
    KyEntityHandle source;
    KyHash attackName;
    float lifesteal = 0.0f;
    float replenishLife = 0.0f;
};

// One status effect to create or refresh: the record the other machines get too.
using tSpawnInfo = KyRemoteStatusEffect;

// A slow of a character's move or speed: apply adds the amount, clear takes
// it away again.
struct tSlowInfo
{
    int32_t amount = 0;
    float blendTime = 0.0f;
    bool apply = false;
};

// The shortest blend of a slow, seconds.
constexpr float kMinSlowBlendTime = 0.0078125f;
// The smallest damage multiplier a container answers.
constexpr float kMinDamageMultiplier = 0.01f;

void ApplyStatus(const KyEntityHandle& target, const KyEntityHandle& source, KyHash attackName,
                 const KyApplyStatusEffectList* list, float lifesteal, float replenishLife);
bool AttachStatusEffect(const KyEntityHandle& host, const KyEntityHandle& effect);
KyEntityMessage MakeQueryDeathTrigger(KyStringFixed<64>* answer);
// Copies the text into the string the first value points to; nothing for a
// null pointer or the string itself.
void AnswerQueryDeathTrigger(KyEntityMessage& message, const KyStringFixed<64>& text);
bool QueryAllowRefresh(const KyStringFixed<64>& effectName);
void PruneStatusListForDeflectHit(const KyApplyStatusEffectList* list, KyApplyStatusEffectList* pruned);
bool QueryDeathRequiresDeactivateColor(const KyEntityHandle& target);
// The damage multiplier, or 0 (no adjustment) when the host does not answer.
float QueryAdjustDamagePercent(const KyEntityHandle& host);
float QueryAdjustDuration(const KyEntityHandle& host);
KyHash QueryClassification(const KyEntityHandle& host);
bool RequestRefresh(const KyEntityHandle& effect, const tSpawnInfo& info);
void ResetTracker(const KyEntityHandle& host, const KyStringFixed<64>& effectName);
void SlowCharacterMove(const KyEntityHandle& target, int32_t amount, float blendTime, bool apply);
void SlowCharacterSpeed(const KyEntityHandle& target, int32_t amount, float blendTime, bool apply);
void SpawnOrUpdateStatusEffect(const KyEntityHandle& host, const KyEntityHandle& source, KyHash attackName,
                               const KyStringFixed<64>& effectName, float lifesteal, float replenishLife);
void SpawnStatusEffect(const KyEntityHandle& host, const KyEntityHandle& source, KyHash attackName,
                       const KyStringFixed<64>& effectName, float lifesteal, float replenishLife);

// The container's answers, with their floors.
// "QueryStatusAdjustDuration": answered (true) only for a nonzero percent
// added to durations, as the multiplier max(1 + percent / 100, 0.01).
bool AnswerAdjustDuration(KyEntityMessage& message, int32_t percent);
// "QueryStatusAdjustDamagePercent": the percent added to the effects' damage,
// answered only beyond 0.000001 from 0.
bool AnswerAdjustDamagePercent(KyEntityMessage& message, float percent);
// The rate per second at which a slow's running total moves from the value at
// the last change to the new total; the blend time is at least
// kMinSlowBlendTime.
float SlowBlendRate(float newTotal, float valueAtLastChange, float blendTime);
}  // namespace KyStatusEffectMessage
