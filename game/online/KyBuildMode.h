#pragma once

#include <cstdint>

// The build mode of the program: -1 not chosen, 0 normal, 1 tradeshow,
// 2 beta. The program starts at 0, not chosen; the game manager chooses it
// and the code below the game flow reads it. Game thread only.
namespace KyBuildMode
{
int32_t Get();
// Choosing -1 leaves the mode not chosen.
void Set(int32_t mode);
// Back to normal (0) and chosen.
void Reset();
bool IsChosen();
inline bool IsNotTradeshow() { return Get() != 1; }
}  // namespace KyBuildMode
