#pragma once

#include <cstdint>

#include "platform/online/PlatformSteamInterfaces.h"

// The one place through which the program reaches the online platform: start,
// the per-frame callback pump under the process-wide callback lock, the
// warning hook, the interface accessors (SteamUser() and the rest, declared
// with the interfaces: null while the layer is not running) and shutdown.
class PlatformSteamManager
{
public:
    // Starts the online layer for the user folder and routes its warnings into
    // the log; false when it cannot start. Also installs the game's side of
    // the web requests (log, job queue, pumps), with or without the layer.
    static bool Initialize(const char* userFolder);
    // The per-frame entry; the time step is not used.
    static void Update(float dt);
    // Delivers the layer's callbacks and call results, under the lock, on the
    // calling thread (the game thread during play). Safe without the layer.
    static void RunCallbacks();
    // The callback lock, for code that must bind a call result before any
    // pump can deliver it.
    static void Lock();
    static void Unlock();
    // True when a remote play stream is running (never on this platform).
    static bool IsRemotePlayActive();
    // True on the platform's handheld (never on this platform).
    static bool IsRunningOnSteamDeck();
    // Shuts the layer down and forgets the cached application ticket.
    static void Shutdown();
    static bool IsRunning();
    // Whether the layer opened its own UDP transport (packets and lobbies).
    static bool IsTransportOpen();
    // The user-data folder, or null when the layer is not running.
    static const char* GetUserDataFolder();
};

namespace PlatformSteamManagerDefs
{
// The layer's warning hook: one ERROR line "Steam: '<text>'" on "Default",
// whatever the severity.
void SteamAPIDebugTextHook(int32_t severity, const char* text);
}  // namespace PlatformSteamManagerDefs
