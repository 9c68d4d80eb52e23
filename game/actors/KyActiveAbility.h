#pragma once

#include <cstdint>

namespace KyActiveAbility
{
// The lowered gravity a relic ability gives its player, the payload of
// "Relic.ActivateLowerGravity" (passed by const pointer): the gravity factor,
// how long it holds after the ability, how long it takes to fade back, and
// whether touching ground ends it.
struct KyLowerGravitySettings
{
    float value = 0.0f;
    float timeAfter = 0.0f;
    float decayTime = 0.0f;
    uint8_t exitOnGround = 1;
};
}  // namespace KyActiveAbility
