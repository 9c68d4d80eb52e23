#pragma once

#include <cstdint>

#include "engine/entity/KyEntityHandle.h"

class KyEntityMessage;

// The three broadcast messages with which the level's score tracker tells
// its listeners about the score: the score itself ("InformScore"), a raised
// multiplier ("InformMultiplierIncrease") and a pause of the multiplier's
// decay ("InformPauseMultiplierDecay"). Each goes at once to every
// subscriber; without an entity manager nothing is sent.
namespace KyInformScoreMessage
{
struct tInformScoreInfo
{
    KyEntityHandle entity;  // whose add-score message caused the update; empty when none
    uint32_t totalLow = 0;
    uint32_t totalHigh = 0;
    int32_t added = 0;
    int32_t multiplier = 0;
    float decayFraction = 0.0f;  // 0..1
};

// The score tracker's pause kinds (0 and 1 select a pause duration).
enum ePauseMultiplierType : int32_t
{
    kPauseMultiplierType0 = 0,
    kPauseMultiplierType1 = 1,
};

// The decay fraction is clamped to 0..1.
void InformScore(uint32_t totalLow, uint32_t totalHigh, int32_t added, int32_t multiplier, float decayFraction,
                 const KyEntityHandle& entity);
void InformMultiplierIncrease(int32_t multiplier);
void InformPauseMultiplierDecay(ePauseMultiplierType type);

// The arguments of received messages; null or 0 for a message of another kind.
const tInformScoreInfo* GetScoreInfo(const KyEntityMessage& message);
int32_t GetMultiplier(const KyEntityMessage& message);
ePauseMultiplierType GetPauseType(const KyEntityMessage& message);
}  // namespace KyInformScoreMessage
