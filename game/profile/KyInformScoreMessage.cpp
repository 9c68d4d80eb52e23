/*
 * Packs score news into entity messages, sends them to the subscribers and unpacks them again on
 * the receiving side. Senders and readers share the ids below, and each id fixes the type of the
 * argument, so a sender and its reader must be changed together. The readers check the id before
 * they touch the argument.
 */
#include "game/profile/KyInformScoreMessage.h"

#include <algorithm>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
constexpr uint32_t kInformScoreId = KyHash::Compute("InformScore");
constexpr uint32_t kInformMultiplierIncreaseId = KyHash::Compute("InformMultiplierIncrease");
constexpr uint32_t kInformPauseMultiplierDecayId = KyHash::Compute("InformPauseMultiplierDecay");

template <class T>
void SendToSubscribers(uint32_t id, const T& argument)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyEntityMessage message(id);
    message.SetArgument<T>(argument);
    entities->SendMsgToSubscribers(message);
}
}  // namespace

namespace KyInformScoreMessage
{
void InformScore(uint32_t totalLow, uint32_t totalHigh, int32_t added, int32_t multiplier, float decayFraction,
                 const KyEntityHandle& entity)
{
    if (KyEntityMgr::PeekInstance() == nullptr)
        return;
    tInformScoreInfo info;
    info.entity = entity;
    info.totalLow = totalLow;
    info.totalHigh = totalHigh;
    info.added = added;
    info.multiplier = multiplier;
    // A value that is no number counts as no decay.
    info.decayFraction = decayFraction > 0.0f ? std::min(decayFraction, 1.0f) : 0.0f;
    // The message carries the address of a local, which is gone once this function returns; a
    // listener that needs the values later must copy them.
    SendToSubscribers<const tInformScoreInfo*>(kInformScoreId, &info);
}

void InformMultiplierIncrease(int32_t multiplier) { SendToSubscribers<int32_t>(kInformMultiplierIncreaseId, multiplier); }

void InformPauseMultiplierDecay(ePauseMultiplierType type)
{
    // Sent as int32_t because GetPauseType reads it back as that.
    SendToSubscribers<int32_t>(kInformPauseMultiplierDecayId, static_cast<int32_t>(type));
}

const tInformScoreInfo* GetScoreInfo(const KyEntityMessage& message)
{
    return message.GetId() == kInformScoreId ? message.GetPointerArgument<tInformScoreInfo>() : nullptr;
}

int32_t GetMultiplier(const KyEntityMessage& message)
{
    return message.GetId() == kInformMultiplierIncreaseId ? message.GetArgument<int32_t>() : 0;
}

// A message of another kind gives 0, the same as pause type 0, so the caller has to check the id
// itself where the difference matters.
ePauseMultiplierType GetPauseType(const KyEntityMessage& message)
{
    return static_cast<ePauseMultiplierType>(
        message.GetId() == kInformPauseMultiplierDecayId ? message.GetArgument<int32_t>() : 0);
}
}  // namespace KyInformScoreMessage
