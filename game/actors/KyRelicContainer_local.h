#pragma once

// The few functions of the widely included visual-message and entity-display
// headers that the relic container's and the player pickups' sources (and
// their tests) call, declared here so that those headers stay within their
// includer budget (each has its one definition with its header).
#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

class KyEntityMessage;
class KyParticleEffect;

namespace KyParticleMessageDefs
{
KyParticleEffect* AddEffect(const KyEntityHandle& sender, const KyEntityHandle& target,
                            const KyStringFixed<64>& effectName, const char* caller);
void RemoveEffect(const KyEntityHandle& sender, const KyEntityHandle& target, KyParticleEffect* effect);
KyParticleEffect* SpawnEffect(const KyEntityHandle& target, const KyStringFixed<64>& effectName,
                              const Math::KyVector2& offset, int32_t tag, const char* caller);
void SetEffectResult(KyParticleEffect* effect, KyEntityMessage& message);
const char* GetEffectName(const KyEntityMessage& message);
}  // namespace KyParticleMessageDefs

namespace KyGameEntityUtils
{
uint16_t GetEntityTotalFrames(const KyEntityHandle& handle);
}
