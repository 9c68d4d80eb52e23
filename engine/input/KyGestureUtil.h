#pragma once

namespace KyGestureUtil
{
// Registers the game's gesture recognisers. None exist yet.
inline void RegisterRecognizers() {}
}  // namespace KyGestureUtil
