/*
 * Keeps one shared IPlatformSteamInput pointer, null at start, which Set replaces and Get returns.
 */
#include "platform/input/PlatformSteamInput.h"

namespace
{
IPlatformSteamInput* g_steamInput = nullptr;
}

namespace PlatformSteamInput
{
IPlatformSteamInput* Get() { return g_steamInput; }
void Set(IPlatformSteamInput* steamInput) { g_steamInput = steamInput; }
}  // namespace PlatformSteamInput
