#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/KyGame.h"
#include "engine/core/KyCrashHandler.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "platform/window/PlatformWindow.h"

#if defined(__SANITIZE_ADDRESS__)
// Libraries that the window system loads keep a few blocks until the process
// ends; they are not the program's leaks.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
#endif

namespace
{
std::string JoinCommandLine(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i)
    {
        if (!line.empty())
            line += ' ';
        const std::string arg = argv[i];
        if (arg.find(' ') != std::string::npos)
            line += '"' + arg + '"';
        else
            line += arg;
    }
    if (line.size() > 1023)
        line.resize(1023);
    return line;
}

int RunGame(int argc, char** argv)
{
    const KyAppOptions options = KyAppOptions::Parse(argc, argv);
    if (!options.m_error.empty())
    {
        std::fprintf(stderr, "kygame: %s\n%s", options.m_error.c_str(), KyAppOptions::Usage());
        return 2;
    }
    if (options.m_help)
    {
        std::fputs(KyAppOptions::Usage(), stdout);
        return 0;
    }
    // Without its content the game could only show a black screen: say so
    // before anything starts.
    const std::string dataFault = KyAppOptions::CheckDataFolder(options.m_dataFolder);
    if (!dataFault.empty())
    {
        std::fprintf(stderr, "kygame: %s\n", dataFault.c_str());
        return 1;
    }
    const std::string bossFault = KyAppOptions::CheckBossLevel(options.m_dataFolder, options.m_boss);
    if (!bossFault.empty())
    {
        std::fprintf(stderr, "kygame: %s\n%s", bossFault.c_str(), KyAppOptions::Usage());
        return 2;
    }

    const std::string levelFault = KyAppOptions::CheckPlaylistLevel(options.m_dataFolder, options.m_levelFile);
    if (!levelFault.empty())
    {
        std::fprintf(stderr, "kygame: %s\n%s", levelFault.c_str(), KyAppOptions::Usage());
        return 2;
    }

    std::string scriptFault;
    if (!options.m_inputScript.empty() && !KyGame::LoadInputScript(options.m_inputScript, scriptFault))
    {
        std::fprintf(stderr, "kygame: %s\n", scriptFault.c_str());
        return 1;
    }

    if (!options.m_script.empty() && !KyGame::LoadScript(options.m_script, scriptFault))
    {
        std::fprintf(stderr, "kygame: %s\n", scriptFault.c_str());
        return 1;
    }

    KyCrashHandler::Install((options.m_userFolder + "/" + KyCrashHandler::kCrashFolderName).c_str());

    // Start-up progress goes to the standard output as well (not with
    // --quiet); errors of every channel go there in any case.
    const uint64_t shown = options.m_quiet ? 0
                                           : g_logChannelStartup.Bit() | g_logChannelDefault.Bit() |
                                                 (options.m_inputScript.empty() && options.m_script.empty()
                                                      ? 0
                                                      : g_logChannelNetwork.Bit());
    KyLogUtils::SetConsoleLoggerRegistered(true, shown);
    const int result = KyGame::Main(JoinCommandLine(argc, argv).c_str(), options);
    if (KyLogManager::PeekInstance())
        KyLogUtils::SetConsoleLoggerRegistered(false);
    if (PlatformWindow::IsDisplayGone())
    {
        // The shutdown has written what it writes; the OpenGL libraries'
        // unload handlers would wait for ever on the lost display's lock.
        std::fflush(nullptr);
        _exit(result);
    }
    return result;
}
}  // namespace

int main(int argc, char** argv)
{
    if (KyCrashHandler::IsDebuggerPresent())
        return RunGame(argc, argv);
    try
    {
        return RunGame(argc, argv);
    }
    catch (...)
    {
        KyLog(kLogError, g_logChannelDefault, "wWinMain", "An exception occurred in the main thread");
        KyCrashHandler::ShowCrashMessageAndExit();
    }
    return 0;
}
