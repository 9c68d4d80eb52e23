#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

// The two states between which one state stack's top went most often within
// kPairWindow seconds of its clock, over every stack of the process since the
// last reset (changes both ways count, while no other state comes between
// them). A machine that settles goes between two states a few times a second
// at most; one that flaps (a threshold crossed to and fro) goes many times
// more. Kept apart from KyStateStack.h so that the level and the tests that
// read it need not include the stack.
struct KyStateStackBusiestPair
{
    uint32_t m_changes = 0;
    KyStringFixed<64> m_from;
    KyStringFixed<64> m_to;
};

namespace KyStateStackPairs
{
inline constexpr double kPairWindow = 60.0;
KyStateStackBusiestPair GetBusiestPair();
void ResetBusiestPair();
}  // namespace KyStateStackPairs
