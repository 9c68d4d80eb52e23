#include "game/online/PlatformSteamManager.h"

#include <cstring>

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
    struct Entry
    {
        const char* name;
        uint32_t id;
    };
    static const Entry kLanguages[] = {
        {"french", 1},   {"german", 2},    {"japanese", 3},  {"italian", 5},  {"spanish", 6},
        {"brazilian", 7}, {"koreana", 13}, {"schinese", 14}, {"tchinese", 15}, {"russian", 16},
    };
    if (name == nullptr)
        return 0;
    for (const Entry& entry : kLanguages)
        if (std::strcmp(entry.name, name) == 0)
            return entry.id;
    return 0;
}

uint32_t GetGameLanguageId() { return GetGameLanguageIdFromName(PlatformOnline::GetCurrentGameLanguage()); }
}  // namespace PlatformUtils
