#include "game/actors/KyFauxDuvevUtil.h"

#include <cmath>

#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/entity/messages/KyStatModifierMessage.h"

namespace KyFauxDuvevShared
{
namespace
{
constexpr float kFauxSharedTimerScale = 256.0f;
}

int16_t EncodeTimer(float seconds)
{
    const float scaled = std::trunc(seconds * kFauxSharedTimerScale);
    if (!(scaled > -32768.0f))
        return -32768;
    return scaled >= 32767.0f ? int16_t(32767) : int16_t(scaled);
}

float DecodeTimer(uint16_t bits) { return float(int16_t(bits)) / kFauxSharedTimerScale; }

void ModifyStat(const KyEntityHandle& owner, uint32_t stat, float value, bool add)
{
    KyStatModifier modifier;
    modifier.stat = stat;
    modifier.SetFloat(value);
    if (add)
        KyStatModifierMessage::Add(owner, &modifier);
    else
        KyStatModifierMessage::Remove(owner, &modifier);
}
}  // namespace KyFauxDuvevShared
