#include "game/online/PlatformSteamManager.h"

#include "engine/core/KyLocalizationUtils.h"
#include "platform/online/PlatformOnline.h"

bool PlatformSteamManager::Initialize(const char* userFolder) { return PlatformOnline::Init(userFolder); }

void PlatformSteamManager::RunCallbacks()
{
    if (PlatformOnline::IsInitialised())
        PlatformOnline::RunCallbacks();
}

void PlatformSteamManager::Shutdown() { PlatformOnline::Shutdown(); }

bool PlatformSteamManager::IsRunning() { return PlatformOnline::IsInitialised(); }

const char* PlatformSteamManager::GetUserDataFolder()
{
    if (!PlatformOnline::IsInitialised())
        return nullptr;
    const char* folder = PlatformOnline::GetUserDataFolder();
    return (folder && folder[0]) ? folder : nullptr;
}

namespace PlatformUtils
{
uint32_t GetGameLanguageIdFromName(const char* name)
{
    return KyLocalizationUtils::GetLanguageIdFromPlatformName(name);
}

uint32_t GetGameLanguageId() { return GetGameLanguageIdFromName(PlatformOnline::GetCurrentGameLanguage()); }
}  // namespace PlatformUtils
