#pragma once

#include <cstdint>

class KyEntityHandle;

// What the two faux alien drivers (the control and the AI) share.
namespace KyFauxDuvevShared
{
// A timer as it travels in a snapshot: 1/256 s, truncated and clamped to a
// signed 16-bit value (200 s goes as 32767 and comes back as 127.996 s).
int16_t EncodeTimer(float seconds);
float DecodeTimer(uint16_t bits);
// Adds or removes a stat modifier of the owner ("ApplyStatModifier").
void ModifyStat(const KyEntityHandle& owner, uint32_t stat, float value, bool add);
}  // namespace KyFauxDuvevShared
