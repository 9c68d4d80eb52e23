/*
 * Packs requests and questions about status effects into a KyEntityMessage and delivers them. What
 * concerns one character or one effect goes to that entity through SendMsg; what concerns the
 * level's library goes to the message's subscribers. A message has two value slots, argument and
 * result: plain requests use them as input, while several queries read back a slot that the
 * handler has overwritten. The Answer functions are the handler's half of that exchange and fill
 * the slot that the matching query reads. No state is kept between calls.
 */
#include "game/actors/KyStatusEffectMessage.h"

#include <algorithm>
#include <cmath>

#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
// The spelling of each name, including the dot that some of them carry, is part of the protocol: a
// handler that hashes another spelling does not match the message.
constexpr uint32_t kMsgApplyStatus = KyHash::Compute("StatusEffectApplyStatus");
constexpr uint32_t kMsgAttach = KyHash::Compute("StatusEffectAttachStatusEffect");
constexpr uint32_t kMsgQueryDeathTrigger = KyHash::Compute("StatusEffect.QueryDeathTrigger");
constexpr uint32_t kMsgQueryAllowRefresh = KyHash::Compute("QueryStatusAllowRefresh");
constexpr uint32_t kMsgPrune = KyHash::Compute("PruneStatusListForDeflectHit");
constexpr uint32_t kMsgDeactivateColor = KyHash::Compute("StatusEffect.QueryDeathRequiresDeactivateColor");
constexpr uint32_t kMsgAdjustDamagePercent = KyHash::Compute("QueryStatusAdjustDamagePercent");
constexpr uint32_t kMsgAdjustDuration = KyHash::Compute("QueryStatusAdjustDuration");
constexpr uint32_t kMsgClassification = KyHash::Compute("QueryStatusClassification");
constexpr uint32_t kMsgRefresh = KyHash::Compute("RequestStatusEffectRefresh");
constexpr uint32_t kMsgResetTracker = KyHash::Compute("ResetStatusTracker");
constexpr uint32_t kMsgSlowMove = KyHash::Compute("StatusEffectSlowCharacterMove");
constexpr uint32_t kMsgSlowSpeed = KyHash::Compute("StatusEffectSlowCharacterSpeed");
constexpr uint32_t kMsgSpawnOrUpdate = KyHash::Compute("StatusEffectSpawnOrUpdateStatusEffect");
constexpr uint32_t kMsgSpawn = KyHash::Compute("StatusEffectSpawnStatusEffect");

KyEntityMgr* Manager() { return KyEntityMgr::PeekInstance(); }

// The manager when the target is not empty.
KyEntityMgr* NonEmpty(const KyEntityHandle& target)
{
    KyEntityMgr* manager = Manager();
    return (manager != nullptr && !target.IsNull()) ? manager : nullptr;
}

// Tests IsValid where NonEmpty tests IsNull. ApplyStatus and SpawnOrUpdateStatusEffect ask for
// this test; the other senders with a target are content with a handle that is not empty.
KyEntityMgr* Valid(const KyEntityHandle& target)
{
    KyEntityMgr* manager = Manager();
    return (manager != nullptr && target.IsValid()) ? manager : nullptr;
}

// Shared body of the two slow senders, which differ only in the message id. An amount of 0 or less
// is dropped for apply and clear alike, so the sign never gives the direction: a slow of 20 is
// added with 20 and true, and taken back with 20 and false.
void Slow(uint32_t id, const KyEntityHandle& target, int32_t amount, float blendTime, bool apply)
{
    KyEntityMgr* manager = NonEmpty(target);
    if (manager == nullptr || amount <= 0)
        return;
    KyStatusEffectMessage::tSlowInfo info{amount, blendTime, apply};
    KyEntityMessage message(id);
    // Only the address of a local travels, so a handler has to copy whatever it wants to keep
    // after the call.
    message.SetArgument(static_cast<const KyStatusEffectMessage::tSlowInfo*>(&info));
    manager->SendMsg(target, message);
}

KyStatusEffectMessage::tSpawnInfo MakeSpawn(const KyEntityHandle& host, const KyEntityHandle& source,
                                            KyHash attackName, const KyStringFixed<64>& effectName,
                                            float lifesteal, float replenishLife)
{
    KyStatusEffectMessage::tSpawnInfo info;
    info.host = host;
    info.source = source;
    info.attackName = attackName;
    info.effectName = effectName;
    info.lifesteal = lifesteal;
    info.replenishLife = replenishLife;
    return info;
}

// Sends a query whose answer overwrites the first value; true when answered.
template <class T>
bool Query(uint32_t id, const KyEntityHandle& target, T& answer)
{
    // The argument starts as an empty T and counts as the answer only when the handler returns
    // kMsgResultHandled; otherwise the caller's variable keeps its value. T must be the type that
    // the handler writes, for example float for AnswerAdjustDuration.
    KyEntityMgr* manager = NonEmpty(target);
    if (manager == nullptr)
        return false;
    KyEntityMessage message(id);
    message.SetArgument(T{});
    if (manager->SendMsg(target, message) != kMsgResultHandled)
        return false;
    answer = message.GetArgument<T>();
    return true;
}
}  // namespace

namespace KyStatusEffectMessage
{
// Both slots are input here: the list in the argument, the one who applies it in the result.
// Nothing is read back.
void ApplyStatus(const KyEntityHandle& target, const KyEntityHandle& source, KyHash attackName,
                 const KyApplyStatusEffectList* list, float lifesteal, float replenishLife)
{
    KyEntityMgr* manager = Valid(target);
    if (manager == nullptr || list == nullptr)
        return;
    // The values follow the field order of tApplyInfo. The last two are both floats, so swapping
    // them would still compile.
    tApplyInfo info{source, attackName, lifesteal, replenishLife};
    KyEntityMessage message(kMsgApplyStatus);
    message.SetArgument(list);
    message.SetResult(static_cast<const tApplyInfo*>(&info));
    manager->SendMsg(target, message);
}

// True means that a handler on the host took the effect. A missing manager, an empty handle and an
// unanswered message all give the same false.
bool AttachStatusEffect(const KyEntityHandle& host, const KyEntityHandle& effect)
{
    KyEntityMgr* manager = NonEmpty(host);
    if (manager == nullptr || effect.IsNull())
        return false;
    KyEntityMessage message(kMsgAttach);
    message.SetArgument(effect);
    return manager->SendMsg(host, message) == kMsgResultHandled;
}

// Only builds the message; sending it is up to the caller. The text comes back through the
// pointer, so the string must stay alive until the message has been handled.
KyEntityMessage MakeQueryDeathTrigger(KyStringFixed<64>* answer)
{
    KyEntityMessage message(kMsgQueryDeathTrigger);
    message.SetArgument(answer);
    return message;
}

void AnswerQueryDeathTrigger(KyEntityMessage& message, const KyStringFixed<64>& text)
{
    KyStringFixed<64>* answer = message.GetArgument<KyStringFixed<64>*>();
    if (answer == nullptr || answer == &text)
        return;
    *answer = text;
}

// The result is preset to false, so without a subscriber to answer, the refresh is refused.
bool QueryAllowRefresh(const KyStringFixed<64>& effectName)
{
    KyEntityMgr* manager = Manager();
    if (manager == nullptr || effectName.IsEmpty())
        return false;
    KyEntityMessage message(kMsgQueryAllowRefresh);
    message.SetArgument(&effectName);
    message.SetResult(false);
    manager->SendMsgToSubscribers(message);
    return message.GetResult<bool>();
}

// A subscriber writes straight into the pruned list. When none does, that list stays as the caller
// left it, and there is no return value to tell the difference.
void PruneStatusListForDeflectHit(const KyApplyStatusEffectList* list, KyApplyStatusEffectList* pruned)
{
    KyEntityMgr* manager = Manager();
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgPrune);
    message.SetArgument(list);
    message.SetResult(pruned);
    manager->SendMsgToSubscribers(message);
}

// The handled status is itself the answer; no value travels with the message.
bool QueryDeathRequiresDeactivateColor(const KyEntityHandle& target)
{
    KyEntityMgr* manager = NonEmpty(target);
    if (manager == nullptr)
        return false;
    KyEntityMessage message(kMsgDeactivateColor);
    return manager->SendMsg(target, message) == kMsgResultHandled;
}

float QueryAdjustDamagePercent(const KyEntityHandle& host)
{
    float answer = 0.0f;
    return Query(kMsgAdjustDamagePercent, host, answer) ? answer : 0.0f;
}

// A 0 cannot be mistaken for an answer made by AnswerAdjustDuration, whose lowest multiplier is
// 0.01.
float QueryAdjustDuration(const KyEntityHandle& host)
{
    float answer = 0.0f;
    return Query(kMsgAdjustDuration, host, answer) ? answer : 0.0f;
}

// The hash travels as a plain unsigned int, so a handler must write that type and not a KyHash.
KyHash QueryClassification(const KyEntityHandle& host)
{
    unsigned int answer = 0;
    return Query(kMsgClassification, host, answer) ? KyHash::FromValue(answer) : KyHash();
}

// Addressed to the effect's own entity, not to its host.
bool RequestRefresh(const KyEntityHandle& effect, const tSpawnInfo& info)
{
    KyEntityMgr* manager = NonEmpty(effect);
    if (manager == nullptr || info.effectName.IsEmpty())
        return false;
    KyEntityMessage message(kMsgRefresh);
    message.SetArgument(&info);
    return manager->SendMsg(effect, message) == kMsgResultHandled;
}

void ResetTracker(const KyEntityHandle& host, const KyStringFixed<64>& effectName)
{
    KyEntityMgr* manager = NonEmpty(host);
    if (manager == nullptr || effectName.IsEmpty())
        return;
    KyEntityMessage message(kMsgResetTracker);
    message.SetArgument(&effectName);
    manager->SendMsg(host, message);
}

void SlowCharacterMove(const KyEntityHandle& target, int32_t amount, float blendTime, bool apply)
{
    Slow(kMsgSlowMove, target, amount, blendTime, apply);
}

void SlowCharacterSpeed(const KyEntityHandle& target, int32_t amount, float blendTime, bool apply)
{
    Slow(kMsgSlowSpeed, target, amount, blendTime, apply);
}

void SpawnOrUpdateStatusEffect(const KyEntityHandle& host, const KyEntityHandle& source, KyHash attackName,
                               const KyStringFixed<64>& effectName, float lifesteal, float replenishLife)
{
    KyEntityMgr* manager = Valid(host);
    if (manager == nullptr || effectName.IsEmpty())
        return;
    const tSpawnInfo info = MakeSpawn(host, source, attackName, effectName, lifesteal, replenishLife);
    KyEntityMessage message(kMsgSpawnOrUpdate);
    message.SetArgument(&info);
    manager->SendMsg(host, message);
}

// Carries the same record as SpawnOrUpdateStatusEffect but is broadcast instead of sent to the
// host, so a receiver learns the host only from the record.
void SpawnStatusEffect(const KyEntityHandle& host, const KyEntityHandle& source, KyHash attackName,
                       const KyStringFixed<64>& effectName, float lifesteal, float replenishLife)
{
    KyEntityMgr* manager = Manager();
    if (manager == nullptr || host.IsNull() || effectName.IsEmpty())
        return;
    const tSpawnInfo info = MakeSpawn(host, source, attackName, effectName, lifesteal, replenishLife);
    KyEntityMessage message(kMsgSpawn);
    message.SetArgument(&info);
    manager->SendMsgToSubscribers(message);
}

// A percent of 50 gives 1.5, -30 gives 0.7, and -100 or lower gives 0.01, so the multiplier stays
// above zero. On false the message is untouched.
bool AnswerAdjustDuration(KyEntityMessage& message, int32_t percent)
{
    if (percent == 0)
        return false;
    message.SetArgument(std::max(1.0f + static_cast<float>(percent) / 100.0f, kMinDamageMultiplier));
    return true;
}

// Unlike the duration, the percent is written as it is, without conversion or floor. The narrow
// band around 0 lets float sums that almost cancel count as no adjustment.
bool AnswerAdjustDamagePercent(KyEntityMessage& message, float percent)
{
    if (std::fabs(percent) <= 0.000001f)
        return false;
    message.SetArgument(percent);
    return true;
}

// Going from 10 to 30 in 0.5 seconds gives 40 per second. A blend time of 0 is raised to
// 0.0078125, which gives 2560 and avoids a division by zero. A falling total gives a negative
// rate.
float SlowBlendRate(float newTotal, float valueAtLastChange, float blendTime)
{
    return (newTotal - valueAtLastChange) / std::max(blendTime, kMinSlowBlendTime);
}
}  // namespace KyStatusEffectMessage
