#pragma once

#include <cstdint>

// The game's rich presence, reached through the game manager; without it
// every setter does nothing and answers false.
namespace KyRichPresenceUtils
{
// The current situation and its text; false without a rich presence manager.
bool GetPresence(int32_t& kind, const char*& text);
// Stores both and marks the presence changed when either differs.
bool SetPresence(int32_t kind, const char* text);
void SetLevelTypeFlag(bool bonusLevel);
void SetWatchingVideo(bool watching);
}  // namespace KyRichPresenceUtils
