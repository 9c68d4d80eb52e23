/*
 * Answers fixed questions about game modes and session properties from constants, without any
 * state. Mode 0 is the one known mode; any other is logged as an error and still gets a non-null
 * name or the default slot count.
 */
#include "game/online/KyGameSessionSettings.h"

#include "engine/core/KyLog.h"

namespace
{
constexpr uint32_t kKyGameSessionDefaultSlots = 4;
// The position is the property number that GetPropertyName takes, so reordering the names changes
// what callers get.
const char* const kKyGameSessionPropertyNames[] = {"gamemode", "versionid", "joincode", "private"};
}  // namespace

namespace KyGameSessionSettings
{
const char* GetHopperNameForGameMode(int32_t mode)
{
    if (mode == 0)
        return "Default";
    KyLog(kLogError, g_logChannelDefault, "KyGameSessionSettings::GetHopperNameForGameMode",
          "Unsupported game mode %d. Cannot determine the correct hopper to use", mode);
    return "Invalid";
}

uint32_t GetMaxPlayerSlotsForGameMode(int32_t mode, bool)
{
    if (mode != 0)
        KyLog(kLogError, g_logChannelDefault, "KyGameSessionSettings::GetMaxPlayerSlotsForGameMode",
              "Unknown Game Mode: %d. Can't figure out max players. Default is %u", mode, kKyGameSessionDefaultSlots);
    return kKyGameSessionDefaultSlots;
}

const char* GetPropertyName(int32_t kind)
{
    // The bound follows the array's size: with four names, 3 gives "private", while 4 and -1 give
    // null.
    if (kind < 0 || kind >= int32_t(sizeof(kKyGameSessionPropertyNames) / sizeof(kKyGameSessionPropertyNames[0])))
        return nullptr;
    return kKyGameSessionPropertyNames[kind];
}
}  // namespace KyGameSessionSettings
