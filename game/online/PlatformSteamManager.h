#pragma once

#include <cstdint>

// The online platform's start, per-frame callback pump and shutdown, as the
// game uses them. Leaderboards, achievements and the rest come with the online
// services.
class PlatformSteamManager
{
public:
    // Starts the online layer for the user folder; false when it cannot start.
    static bool Initialize(const char* userFolder);
    static void RunCallbacks();
    // Shuts the layer down and forgets the cached application ticket.
    static void Shutdown();
    static bool IsRunning();
    // The user-data folder, or null when the layer is not running.
    static const char* GetUserDataFolder();
};

namespace PlatformUtils
{
// The game's language id from the online platform's language name.
uint32_t GetGameLanguageId();
uint32_t GetGameLanguageIdFromName(const char* name);
}  // namespace PlatformUtils
