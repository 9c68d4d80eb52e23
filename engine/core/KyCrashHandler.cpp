#include "engine/core/KyCrashHandler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void KyCrashHandler::ShowCrashMessageAndExit()
{
    std::fputs("A crash has been detected, and a  mini dump has been saved.\n", stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

bool KyCrashHandler::IsDebuggerPresent()
{
    FILE* file = std::fopen("/proc/self/status", "r");
    if (file == nullptr)
        return false;

    bool traced = false;
    char line[256];
    while (std::fgets(line, sizeof(line), file) != nullptr)
    {
        static const char kTracerPid[] = "TracerPid:";
        if (std::strncmp(line, kTracerPid, sizeof(kTracerPid) - 1) == 0)
        {
            traced = std::strtol(line + sizeof(kTracerPid) - 1, nullptr, 10) != 0;
            break;
        }
    }
    std::fclose(file);
    return traced;
}
