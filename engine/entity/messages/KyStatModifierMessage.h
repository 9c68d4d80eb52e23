#pragma once

#include <cstdint>

#include "engine/entity/messages/KyStatModifier.h"

class KyEntityHandle;

// Raises or lowers a character's stats. Every sender delivers at once to the
// target (creating the entity manager when there is none) without checking
// the handle first, and returns the delivery result (1 handled, 2 not
// handled, 3 the handle did not resolve). The argument is the modifier, the
// result a bool: true to apply, false to remove.
namespace KyStatModifierMessage
{
// "ApplyStatModifier"; the from-own-component flag sets message flag bit 0.
int32_t Apply(const KyEntityHandle& target, const KyStatModifier* modifier, bool apply, bool fromOwnComponent);
int32_t Add(const KyEntityHandle& target, const KyStatModifier* modifier);
int32_t Remove(const KyEntityHandle& target, const KyStatModifier* modifier);
// "ApplyStatModifierNotTracked": sums kept apart from the tracked ones.
int32_t AddNotTracked(const KyEntityHandle& target, const KyStatModifier* modifier);
int32_t RemoveNotTracked(const KyEntityHandle& target, const KyStatModifier* modifier);
// The routing forms: "deltadeflectchance" and "deltahealthregenrate" go as
// not tracked, every other stat as the pointer forms above.
int32_t Add(const KyEntityHandle& target, const KyStatModifier& modifier);
int32_t Remove(const KyEntityHandle& target, const KyStatModifier& modifier);
}  // namespace KyStatModifierMessage
