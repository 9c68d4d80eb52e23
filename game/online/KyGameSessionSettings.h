#pragma once

#include <cstdint>

// The game modes of the session layer (one: mode 0) and the names of the
// session properties.
namespace KyGameSessionSettings
{
// The matchmaking hopper of a mode: "Default" for mode 0; "Invalid" after an
// error log for any other.
const char* GetHopperNameForGameMode(int32_t mode);
// The player slots of a mode: 4 (an unknown mode logs and answers 4 as well).
uint32_t GetMaxPlayerSlotsForGameMode(int32_t mode, bool inSession);
// 0 "gamemode", 1 "versionid", 2 "joincode", 3 "private"; null for others.
const char* GetPropertyName(int32_t kind);
}  // namespace KyGameSessionSettings
