#include "app/KyGame.h"

#include "app/KyGameScript.h"
#include "app/KyScriptedPad.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>
#include <semaphore>
#include <vector>

#include <tinyxml2.h>

#include <sys/stat.h>

#include "engine/anim/KyVxaMesh.h"
#include "engine/core/KyCrashHandler.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyJobThreadManager.h"
#include "engine/media/PlatformAudio.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyPlatformRegion.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyFileLogger.h"
#include "engine/core/KyLogManager.h"
#include "engine/core/PlatformKyEngine.h"
#include "engine/core/PlatformQuitSignals.h"
#include "engine/core/PlatformSystemMemoryTracker.h"
#include "engine/core/PlatformThread.h"
#include "engine/input/KyGestureMgr.h"
#include "engine/input/KyGestureUtil.h"
#include "engine/input/KyMouseInputDevice.h"
#include "engine/render/KyLayer.h"
#include "engine/render/KyShaderTable.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/render/PlatformShader.h"
#include "engine/resource/KyGamePreferencesManager.h"
#include "engine/resource/KyGameOverridePackageLoader.h"
#include "engine/resource/storage/PlatformStorageManager.h"
#include "engine/ui/KyMenuLayoutDump.h"
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyStartupGameState.h"
#include "game/menus/KyPromptMenu.h"
#include "platform/http/KyNetworkUploader.h"
#include "game/online/PlatformSteamManager.h"
#include "game/online/PlatformUserManager.h"
#include "game/online/PlatformUtils.h"
#include "platform/online/PlatformOnline.h"
#include "platform/window/PlatformWindow.h"

namespace
{
// The services above the engine that it creates, updates and destroys.
class KyGameEngineServices : public IKyEngineServices
{
public:
    void CreateEngineServices() override
    {
        PlatformUserManager::GetInstance();
        KyNetworkUploader::GetInstance();
    }
    void UpdatePlatformUsers(float dt) override
    {
        if (m_frameObserver != nullptr)
        {
            const auto now = std::chrono::steady_clock::now();
            m_frameObserver(m_frameCount++ == 0 ? 0.0 : std::chrono::duration<double>(now - m_frameStart).count());
            m_frameStart = now;
        }
        if (m_script != nullptr)
            m_script->Update(m_scriptOnWallClock && KyEngine::GetInstance() != nullptr
                                 ? KyEngine::GetInstance()->TicksForFrame(dt)
                                 : 1u);
        if (m_scriptedPad != nullptr)
            m_scriptedPad->Update(dt);
        PlatformUserManager::GetInstance()->Update(dt);
    }
    void RunOnlineCallbacks() override { PlatformSteamManager::RunCallbacks(); }
    void DestroyEngineServices() override
    {
        PlatformUserManager::DestroyInstance();
        KyNetworkUploader::DestroyInstance();
    }
    bool IsRemotePlayActive() override { return PlatformOnline::GetRemotePlaySessionCount() != 0; }

    // The test pad of "--input-script" (null without it); it runs once a frame
    // on the game thread, before the platform users read their devices.
    KyScriptedPad* m_scriptedPad = nullptr;
    // The whole-run script of "--script" (null without it), once a frame
    // before the devices are read.
    KyGameScript* m_script = nullptr;
    // "--clock wall": the script counts the game's fixed ticks the frame
    // runs, not one a frame.
    bool m_scriptOnWallClock = false;
    // KyGame::SetFrameObserver's observer, and when the last frame began.
    KyGame::FrameObserver m_frameObserver = nullptr;
    std::chrono::steady_clock::time_point m_frameStart;
    uint64_t m_frameCount = 0;
};

KyScriptedPad g_scriptedPad;
KyGameScript g_script;
// The seed of a scripted run that names none (--seed).
constexpr uint32_t kScriptSeed = 1;
// The frames before a look that "--draw looks" draws (see the look-ahead hook).
constexpr uint32_t kLookLeadFrames = 30;

KyGameEngineServices g_engineServices;
std::binary_semaphore* g_runSemaphore = nullptr;
PlatformThread* g_gameThread = nullptr;
KyStorageManager* g_storageManager = nullptr;
std::string g_startupLogPath;
}  // namespace

bool KyGame::LoadInputScript(const std::string& path, std::string& error) { return g_scriptedPad.Load(path, error); }

bool KyGame::LoadScript(const std::string& path, std::string& error) { return g_script.Load(path, error); }

void KyGame::SetFrameObserver(FrameObserver observer)
{
    g_engineServices.m_frameObserver = observer;
    g_engineServices.m_frameCount = 0;
}

namespace
{
// A whole number written as digits alone (no sign, no space, no base) from
// least to most; strtoull would take "+5", " 7" and "-1" (as its wrap).
bool ReadWholeNumber(const char* text, uint64_t least, uint64_t most, uint64_t& value)
{
    if (text == nullptr || *text == '\0')
        return false;
    uint64_t number = 0;
    for (const char* c = text; *c != '\0'; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;
        const uint64_t digit = uint64_t(*c - '0');
        if (number > (UINT64_MAX - digit) / 10)
            return false;
        number = number * 10 + digit;
    }
    if (number < least || number > most)
        return false;
    value = number;
    return true;
}

// The record of the person at the machine (the global user preferences, the
// cloud folder's plain "vykb_gup.xml") made to say what a script states:
// whether the person has finished the tutorial once. The record's other
// settings are kept; a record that does not read is made anew. False with
// the reason when it cannot be written.
bool StatePerson(const std::string& userFolder, bool hasPlayed, std::string& fault)
{
    const std::string folder = userFolder + "/cloud/vykb_save";
    const std::string path = folder + "/" + KyGamePreferencesManager::kUserFileName;
    std::error_code failed;
    std::filesystem::create_directories(folder, failed);
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = nullptr;
    if (document.LoadFile(path.c_str()) == tinyxml2::XML_SUCCESS)
        root = document.FirstChildElement("preferences");
    if (root == nullptr)
    {
        document.Clear();
        document.InsertEndChild(document.NewDeclaration());
        root = document.NewElement("preferences");
        document.InsertEndChild(root);
    }
    // Every section, so that the record reads whole.
    for (const char* section : {"game", "display", "audio", "controls", "chat", "misc"})
        if (root->FirstChildElement(section) == nullptr)
            root->InsertEndChild(document.NewElement(section));
    tinyxml2::XMLElement* misc = root->FirstChildElement("misc");
    tinyxml2::XMLElement* param = misc->FirstChildElement("param");
    while (param != nullptr && (param->Attribute("type") == nullptr ||
                                std::strcmp(param->Attribute("type"), "enableskiptutorialprompt") != 0))
        param = param->NextSiblingElement("param");
    if (param == nullptr)
    {
        param = document.NewElement("param");
        param->SetAttribute("type", "enableskiptutorialprompt");
        misc->InsertEndChild(param);
    }
    param->SetAttribute("value", hasPlayed ? 1 : 0);
    const std::string temp = path + ".tmp";
    if (document.SaveFile(temp.c_str()) != tinyxml2::XML_SUCCESS ||
        std::rename(temp.c_str(), path.c_str()) != 0)
    {
        std::remove(temp.c_str());
        fault = "the person's record '" + path + "' cannot be written";
        return false;
    }
    return true;
}
}  // namespace

KyAppOptions KyAppOptions::Parse(int argc, const char* const* argv)
{
    KyAppOptions options;
    bool clockNamed = false;
    bool drawNamed = false;
    for (int i = 1; i < argc; ++i)
    {
        const char* arg = argv[i];
        auto needValue = [&](const char* name) -> const char* {
            // An option in the place of the value: the value was left out.
            if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0)
            {
                options.m_error = std::string(name) + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        if (std::strcmp(arg, "--headless") == 0)
            options.m_headless = true;
        else if (std::strcmp(arg, "--quiet") == 0)
            options.m_quiet = true;
        else if (std::strcmp(arg, "--exit-at-front-end") == 0)
            options.m_exitAtFrontEnd = true;
        else if (std::strcmp(arg, "--play") == 0)
            options.m_play = true;
        else if (std::strcmp(arg, "--build-mode-menu") == 0)
            options.m_buildModeMenu = true;
        else if (std::strcmp(arg, "--tutorial") == 0)
        {
            options.m_play = true;
            options.m_tutorial = true;
        }
        else if (std::strcmp(arg, "--checkpoint") == 0)
        {
            options.m_play = true;
            options.m_checkpoint = true;
        }
        else if (std::strcmp(arg, "--bonus") == 0)
        {
            options.m_play = true;
            options.m_bonus = true;
        }
        else if (std::strcmp(arg, "--boss") == 0)
        {
            const char* value = needValue(arg);
            if (!value)
                break;
            // A name, not a path: it is made into the level's and the
            // objective playlist's file names.
            const bool name = *value != '\0' && std::strlen(value) < size_t(KyGameManager::kBossNameLength) &&
                              std::all_of(value, value + std::strlen(value), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
            });
            if (!name)
            {
                options.m_error = std::string("--boss needs a boss's name (such as 'wasp'), not '") + value + "'";
                break;
            }
            options.m_play = true;
            options.m_boss = value;
        }
        else if (std::strcmp(arg, "--level") == 0)
        {
            const char* value = needValue(arg);
            if (!value)
                break;
            options.m_play = true;
            options.m_levelFile = value;
        }
        else if (std::strcmp(arg, "--play-frames") == 0)
        {
            const char* value = needValue(arg);
            if (!value)
                break;
            uint64_t frames = 0;
            if (!ReadWholeNumber(value, 1, 1000000, frames))
            {
                options.m_error = std::string("--play-frames needs a whole number from 1 to 1000000, not '") + value + "'";
                break;
            }
            options.m_play = true;
            options.m_playFrames = uint32_t(frames);
        }
        else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
            options.m_help = true;
        else if (std::strcmp(arg, "--frames") == 0)
        {
            const char* value = needValue(arg);
            if (!value)
                break;
            uint64_t frames = 0;
            if (!ReadWholeNumber(value, 1, UINT64_MAX, frames))
            {
                options.m_error =
                    std::string("--frames needs a whole number from 1 to 18446744073709551615, not '") + value + "'";
                break;
            }
            options.m_frameLimit = frames;
        }
        else if (std::strcmp(arg, "--input-script") == 0)
        {
            const char* value = needValue(arg);
            if (!value)
                break;
            options.m_inputScript = value;
        }
        else if (std::strcmp(arg, "--script") == 0)
        {
            const char* value = needValue(arg);
            if (!value)
                break;
            options.m_script = value;
        }
        else if (std::strcmp(arg, "--seed") == 0)
        {
            const char* value = needValue(arg);
            if (!value)
                break;
            uint64_t seed = 0;
            if (!ReadWholeNumber(value, 1, 0xFFFFFFFFull, seed))
            {
                options.m_error = std::string("--seed needs a whole number from 1 to 4294967295, not '") + value + "'";
                break;
            }
            options.m_seed = uint32_t(seed);
        }
        else if (std::strcmp(arg, "--job-workers") == 0)
        {
            const char* value = needValue(arg);
            if (!value)
                break;
            uint64_t workers = 0;
            if (!ReadWholeNumber(value, 0, KyJobThreadManager::kMaxContexts - 1, workers))
            {
                options.m_error = std::string("--job-workers needs a whole number from 0 to ") +
                                  std::to_string(KyJobThreadManager::kMaxContexts - 1) + ", not '" + value + "'";
                break;
            }
            options.m_jobWorkers = int32_t(workers);
        }
        else if (std::strcmp(arg, "--job-slices") == 0)
        {
            const char* value = needValue(arg);
            if (!value)
                break;
            if (std::strcmp(value, "by-cost") != 0 && std::strcmp(value, "always") != 0)
            {
                options.m_error = std::string(arg) + " needs 'by-cost' or 'always', not '" + value + "'";
                break;
            }
            options.m_jobSlicesAlways = std::strcmp(value, "always") == 0;
        }
        else if (std::strcmp(arg, "--clock") == 0)
        {
            const char* value = needValue(arg);
            if (!value)
                break;
            if (std::strcmp(value, "fixed") != 0 && std::strcmp(value, "wall") != 0)
            {
                options.m_error = std::string(arg) + " needs 'fixed' or 'wall', not '" + value + "'";
                break;
            }
            options.m_wallClock = std::strcmp(value, "wall") == 0;
            clockNamed = true;
        }
        else if (std::strcmp(arg, "--draw") == 0)
        {
            const char* value = needValue(arg);
            if (!value)
                break;
            const bool layout = std::strcmp(value, "layout") == 0;
            if (std::strcmp(value, "every") != 0 && std::strcmp(value, "looks") != 0 && !layout)
            {
                options.m_error = std::string(arg) + " needs 'every', 'looks' or 'layout', not '" + value + "'";
                break;
            }
            options.m_drawLooksOnly = std::strcmp(value, "every") != 0;
            options.m_drawLayoutFrames = layout;
            drawNamed = true;
        }
        else if (std::strcmp(arg, "--layout") == 0)
        {
            const char* value = needValue(arg);
            if (!value)
                break;
            options.m_layoutFile = value;
        }
        else if (std::strcmp(arg, "--user-dir") == 0)
        {
            const char* value = needValue(arg);
            if (!value)
                break;
            options.m_userFolder = value;
        }
        else if (std::strcmp(arg, "--data") == 0)
        {
            const char* value = needValue(arg);
            if (!value)
                break;
            options.m_dataFolder = value;
        }
        // The switches the online layer and the game read from the engine's
        // command line: an invitation's lobby and the LED link.
        else if (std::strcmp(arg, "+connect_lobby") == 0)
        {
            if (!needValue(arg))
                break;
        }
        else if (std::strcmp(arg, "-in_game_invite") == 0 || strcasecmp(arg, "-led") == 0)
        {
        }
        else
        {
            options.m_error = std::string("unknown option '") + arg + "'";
            break;
        }
    }
    // A seed steers only a scripted run: without one it would change nothing.
    if (options.m_error.empty() && options.m_seed != 0 && options.m_script.empty())
        options.m_error = "--seed seeds a scripted run: it needs --script PATH";
    // Every other run is on the wall clock already.
    if (options.m_error.empty() && clockNamed && options.m_script.empty())
        options.m_error = "--clock sets a scripted run's clock: it needs --script PATH";
    // Play draws every frame: only a script knows which frames are kept.
    if (options.m_error.empty() && drawNamed && options.m_script.empty())
        options.m_error = "--draw chooses the frames a scripted run draws: it needs --script PATH";
    // Only a script's run reaches its menus the same way each time.
    if (options.m_error.empty() && !options.m_layoutFile.empty() && options.m_script.empty())
        options.m_error = "--layout writes a scripted run's menus: it needs --script PATH";
    if (options.m_error.empty() && options.m_drawLayoutFrames && options.m_layoutFile.empty())
        options.m_error = "--draw layout draws the frames --layout writes: it needs --layout FILE";
    if (options.m_userFolder.empty())
        options.m_userFolder = DefaultUserFolder();
    return options;
}

const char* KyAppOptions::Usage()
{
    return "usage: kygame [--headless] [--frames N] [--user-dir PATH] [--data PATH] [--quiet]\n"
           "              [--exit-at-front-end] [--play] [--tutorial] [--checkpoint] [--bonus]\n"
           "              [--boss NAME] [--level FILE]\n"
           "              [--build-mode-menu] [--play-frames N] [--input-script PATH] [--script PATH]\n"
           "              [--seed N] [--job-workers N] [--job-slices by-cost|always]\n"
           "              [--clock fixed|wall] [--draw every|looks|layout] [--layout FILE] [--help]\n"
           "  --headless           no window, a null renderer, the same frame loop\n"
           "  --frames N           end after N frames (1 or more)\n"
           "  --user-dir PATH      saves, logs and crash reports (default $XDG_DATA_HOME/vykb)\n"
           "  --data PATH          the game's content (default data)\n"
           "  --quiet              no start-up progress on the standard output\n"
           "  --exit-at-front-end  end once the start-up has reached the front end\n"
           "  --play               from the front end straight into the first level\n"
           "  --tutorial, --checkpoint, --bonus\n"
           "                       from the front end into that level\n"
           "  --boss NAME          from the front end into the boss level of that name\n"
           "                       (design/level/level_NAME.xml with its objectives NAME.xml)\n"
           "  --level FILE         from the front end into that level of the default playlist\n"
           "                       (a level file it lists, e.g. city_02.xml)\n"
           "  --build-mode-menu    the front end first asks for the build mode (normal, trade show, beta)\n"
           "  --play-frames N      play and end after N frames of play (1 to 1000000)\n"
           "  --input-script PATH  for tests: a pad in slot 0 that presses the script's buttons\n"
           "                       (lines '<menu, game state or *> <seconds> <button>'); the run\n"
           "                       also prints the game's and the network's log lines\n"
           "  --script PATH        plays a whole run from a script of steps ('press DEVICE ACTION\n"
           "                       FRAMES', 'wait NAME TIMEOUT', 'expect TEXT TIMEOUT'), one fixed\n"
           "                       step a frame with fixed seeds; exit 0 at its end, 3 when a\n"
           "                       step times out or the game ends first\n"
           "  --seed N             the fixed seed of a --script run (default 1), so that two\n"
           "                       games that play together each draw their own numbers\n"
           "  --job-workers N      the job threads that tick the world beside the game thread\n"
           "                       (0 to 7; default one per processor past the first, up to 7);\n"
           "                       the game plays the same with any number\n"
           "  --job-slices by-cost|always  whether the world's layers tick in slices on the job\n"
           "                       threads when that has lately been the cheaper way (by-cost,\n"
           "                       the default) or whenever they hold enough children (always)\n"
           "  --clock fixed|wall   a --script run's game time: one fixed step a frame (fixed, the\n"
           "                       default) or the wall clock's, as in play (wall); the script's\n"
           "                       counts and time-outs are game time (60 steps a second) either way\n"
           "  --draw every|looks|layout\n"
           "                       which frames a --script run draws in its window: every one (the\n"
           "                       default), only those its 'look' steps keep and the 30 frames\n"
           "                       before each, which the look's image needs (looks), or those and\n"
           "                       the frames --layout writes, a menu's frames 20 to 45 on top and\n"
           "                       every 30th after (layout); the run plays the same frames anyway\n"
           "  --layout FILE        for tests: a --script run writes to FILE the texts drawn and\n"
           "                       the items of each menu once it has stood on top 45 drawn frames\n"
           "                       (45 frames, drawn or not, with --draw layout)\n"
           "Ctrl+C (SIGINT) or SIGTERM ends the program cleanly; a second one ends it at once.\n";
}

std::string KyAppOptions::CheckBossLevel(const std::string& folder, const std::string& boss)
{
    if (boss.empty())
        return std::string();
    std::string base = folder;
    if (!base.empty() && base.back() != '/')
        base += '/';
    for (const std::string& file :
         {"design/level/level_" + boss + ".xml", "design/playlists/objective/" + boss + ".xml"})
    {
        struct stat info;
        if (stat((base + file).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return "--boss " + boss + ": the data folder has no '" + file + "'";
    }
    return std::string();
}

std::vector<std::string> KyAppOptions::PlaylistLevelFiles(const std::string& folder)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += kLevelPlaylistFile;
    std::vector<std::string> files;
    tinyxml2::XMLDocument document;
    if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS)
        return files;
    const tinyxml2::XMLElement* root = document.FirstChildElement("levels");
    for (const tinyxml2::XMLElement* level = root != nullptr ? root->FirstChildElement("level") : nullptr;
         level != nullptr; level = level->NextSiblingElement("level"))
    {
        const tinyxml2::XMLElement* file = level->FirstChildElement("file");
        if (file != nullptr && file->GetText() != nullptr)
            files.emplace_back(file->GetText());
    }
    return files;
}

std::string KyAppOptions::CheckPlaylistLevel(const std::string& folder, const std::string& levelFile)
{
    if (levelFile.empty())
        return std::string();
    // A name of the playlist's files, compared as it stands: a path never
    // names one of them.
    const std::vector<std::string> files = PlaylistLevelFiles(folder);
    if (files.empty())
        return "--level " + levelFile + ": the data folder's '" + kLevelPlaylistFile + "' lists no level";
    if (std::find(files.begin(), files.end(), levelFile) != files.end())
        return std::string();
    std::string names;
    for (const std::string& file : files)
        names += (names.empty() ? "" : ", ") + file;
    return "--level needs a level of the default playlist (" + names + "), not '" + levelFile + "'";
}

std::string KyAppOptions::CheckDataFolder(const std::string& folder)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += kRequiredDataFile;
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return std::string();
    struct stat folderInfo;
    const bool exists = stat(folder.c_str(), &folderInfo) == 0 && S_ISDIR(folderInfo.st_mode);
    return std::string("--data '") + folder + "' " + (exists ? "holds no game content" : "is not a folder") +
           ": '" + kRequiredDataFile + "' is missing";
}

std::string KyAppOptions::DefaultUserFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/vykb";
    const char* home = std::getenv("HOME");
    if (home && home[0])
        return std::string(home) + "/.local/share/vykb";
    return "./vykb";
}

void KyStartupLog::Open()
{
    Close();
    const char* folder = PlatformSteamManager::GetUserDataFolder();
    if (folder && std::strlen(folder) + 13 < 260)
        g_startupLogPath = std::string(folder) + "/startup.txt";
    else
        g_startupLogPath = "startup.txt";
    KyFileLogger* logger = new KyFileLogger(g_startupLogPath.c_str());
    if (!logger->IsOpen())
    {
        delete logger;
        return;
    }
    s_logger = logger;
    KySingleton<KyLogManager>::GetInstance()->AddListener(s_logger, g_logChannelStartup.Bit());
}

void KyStartupLog::Close()
{
    if (s_logger == nullptr)
        return;
    KySingleton<KyLogManager>::GetInstance()->RemoveListener(s_logger);
    delete s_logger;
    s_logger = nullptr;
}

const char* KyStartupLog::GetPath() { return g_startupLogPath.c_str(); }

void KyGame::BuildEngineParams(const KySystemPreferences& prefs, int32_t desktopWidth, int32_t desktopHeight,
                               KyEngineParams& params)
{
    params = KyEngineParams();
    params.m_applicationTitle = kApplicationTitle;
    params.m_windowClassName = kWindowClassName;

    uint8_t flags = 0;
    if (prefs.m_windowIsFullscreen)
        flags |= kEngineParamFullscreen;
    if (prefs.m_windowIsWindowMode)
        flags |= kEngineParamWindowMode;
    if (prefs.m_windowVsync)
        flags |= kEngineParamVerticalSync;
    flags |= kEngineParamMultithreadedDevice;
    params.m_flags = flags;
    params.m_antialiasingMode = prefs.m_antialiasingMode;
    params.m_antialiasingLevel = prefs.m_antialiasingLevel;
    params.m_frameRateCap = prefs.m_maxFrameRate;
    params.m_audioOutputDevice = prefs.m_outputDevice;

    const bool exclusive = prefs.m_windowIsFullscreen && !prefs.m_windowIsWindowMode;
    if (!exclusive)
    {
        params.m_windowX = prefs.m_windowX;
        params.m_windowY = prefs.m_windowY;
        params.m_windowWidth = prefs.m_windowWidth;
        params.m_windowHeight = prefs.m_windowHeight;
        params.m_refreshRate = 0;
        if (params.m_windowWidth == -1 || params.m_windowHeight == -1)
        {
            params.m_windowWidth = 1280;
            params.m_windowHeight = 720;
            params.m_refreshRate = 0;
        }
    }
    else
    {
        params.m_windowX = 0;
        params.m_windowY = 0;
        params.m_windowWidth = prefs.m_windowFullscreenWidth;
        params.m_windowHeight = prefs.m_windowFullscreenHeight;
        params.m_refreshRate = prefs.m_windowFullscreenRefreshRate;
        if (params.m_windowWidth == -1 || params.m_windowHeight == -1 || params.m_refreshRate == 0)
        {
            params.m_windowWidth = desktopWidth;
            params.m_windowHeight = desktopHeight;
            params.m_refreshRate = 60;
        }
    }

    params.m_gameViewWidth = 1280;
    params.m_gameViewHeight = 720;
    params.m_pixelsPerWorldUnit = 96.0f;
    params.m_timeStepMode = 1;
    params.m_movieClipTableCapacity = 4096;
    params.m_instancedMovieClipTableCapacity = 100000;
    params.m_vxaMeshTableCapacity = 16384;
    for (int i = 0; i < 3; ++i)
    {
        params.m_clearColor[i] = 0.0f;
        params.m_borderColor[i] = 0.0f;
    }
    params.m_clearColor[3] = 1.0f;
    params.m_borderColor[3] = 1.0f;
    params.m_shaderDefinitionCount = 13;
    params.m_shaderDefinitions = KyShaderTable::GetGameDefinitions();
}

void KyGame::ForwardMouseButton(uint32_t message, uint32_t buttons, float x, float y)
{
    KyMouseInputDevice* mouse = KyMouseInputDevice::PeekInstance();
    if (mouse && mouse->GetCursorMode() == 2)
        return;
    if (KyGestureMgr* gestures = KyGestureMgr::PeekInstance())
        gestures->OnMouseButton(message, buttons, x, y);
}

void KyGame::GameThread(void*)
{
    g_runSemaphore->acquire();
    KyEngine* engine = KyEngine::GetInstance();
    if (KyCrashHandler::IsDebuggerPresent())
    {
        engine->Run();
    }
    else
    {
        KyCrashHandler::InstallForCurrentThread();
        try
        {
            engine->Run();
        }
        catch (...)
        {
            KyLog(kLogError, g_logChannelDefault, "KyGame::GameThread", "An exception occurred in the game thread");
            KyCrashHandler::ShowCrashMessageAndExit();
        }
    }
    g_runSemaphore->release();
}

void KyGame::TearDown()
{
    KyEngine::SetMouseButtonHook(nullptr);
    KyGameManager::DestroyInstance();
    ReportStep("game manager");
    delete g_storageManager;
    g_storageManager = nullptr;
    ReportStep("storage manager");
    PlatformKyEngine::Destroy();
    ReportStep("engine");
    PlatformSteamManager::Shutdown();
    ReportStep("online");
}

void KyGame::AbandonStartup()
{
    // A start-up that cannot go on is a failed run, whatever made it fail.
    KyEngine::SetExitStatus(1);
    // Whatever start-up had made goes, as in a normal shutdown, so that a
    // failed start leaves neither the online layer nor the managers behind.
    KyStartupLog::Close();
    TearDown();
    delete g_runSemaphore;
    g_runSemaphore = nullptr;
}

bool KyGame::Initialize(const char* commandLine, const KyAppOptions& options)
{
    KyEngine::CreateLocks();
    delete g_runSemaphore;
    g_runSemaphore = new std::binary_semaphore(1);
    KyEngine::SetCommandLine(commandLine);
    // Every channel's errors reach the console and the start-up log, whatever
    // channels the run shows, so a fault is never hidden by a quiet channel.
    KySingleton<KyLogManager>::GetInstance()->SetErrorsOfEveryChannel(true);

    if (!PlatformSteamManager::Initialize(options.m_userFolder.c_str()))
    {
        // The user folder cannot hold what the game writes: nothing could be
        // kept, so the run does not go on.
        const std::string fault = PlatformOnline::GetInitFault();
        KyLog(kLogError, g_logChannelDefault, "KyGame::Initialize", "the game cannot start: %s",
              fault.empty() ? "the online layer did not start" : fault.c_str());
        AbandonStartup();
        return false;
    }

    KyStartupLog::Open();
    KyLog(kLogStatus, g_logChannelStartup, "KyGame::Initialize", "steam initialized");

    // What a script says the person at the machine has done is their record
    // before the game reads it.
    if (!options.m_script.empty() && g_script.GetPerson() != KyGameScript::Person::kUnstated)
    {
        const bool hasPlayed = g_script.GetPerson() == KyGameScript::Person::kHasPlayed;
        std::string fault;
        if (!StatePerson(options.m_userFolder, hasPlayed, fault))
        {
            KyLog(kLogError, g_logChannelDefault, "KyGame::Initialize", "the game cannot start: %s", fault.c_str());
            AbandonStartup();
            return false;
        }
        KyLog(kLogStatus, g_logChannelStartup, "KyGame::Initialize", "script: the person at the machine %s",
              hasPlayed ? "has finished the tutorial once" : "has never played");
    }

    g_storageManager = new PlatformStorageManager();

    // Before the game manager makes its preferences records: their defaults
    // follow the language and the region.
    KyLocalizationUtils::SetLanguageId(PlatformUtils::GetPlatformLanguage());
    char region[3];
    PlatformUtils::GetPlatformRegion(region);
    KyPlatformRegion::Set(region);
    KyGameManager* game = KyGameManager::GetInstance();
    KyGamePreferencesManager* prefs = game->GetPreferencesManager();
    if (prefs == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGame::Initialize", "Failed to initialize preferences manager");
        AbandonStartup();
        return false;
    }
    prefs->LoadSystemPreferences();
    game->SetRequireStartupContent(true);
    game->SetQuitAtFrontEnd(options.m_exitAtFrontEnd);
    game->SetStartMissionAtFrontEnd(options.m_play);
    game->SetStartTutorialAtFrontEnd(options.m_tutorial);
    game->SetStartCheckpointAtFrontEnd(options.m_checkpoint);
    game->SetStartBonusAtFrontEnd(options.m_bonus);
    game->SetStartBossAtFrontEnd(options.m_boss.c_str());
    game->SetStartLevelAtFrontEnd(options.m_levelFile.c_str());
    game->SetOfferBuildModeAtFrontEnd(options.m_buildModeMenu);
    game->SetQuitAfterLevelFrames(options.m_playFrames);

    int32_t desktopWidth = 1280, desktopHeight = 720;
    PlatformWindow::GetDesktopSize(desktopWidth, desktopHeight);
    KyEngineParams params;
    BuildEngineParams(prefs->GetSystemPreferences(), desktopWidth, desktopHeight, params);
    std::string folder = options.m_dataFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    params.m_dataFolders.emplace_back(folder.c_str(), folder.c_str());
    // The deployment's object stores, before the game queues its first
    // transfers (without them, metrics and override downloads are off).
    KyGameOverridePackageLoader::LoadEndpointSettings((folder + "online/override_packages.xml").c_str());

    KyEngine::SetJobWorkerCount(options.m_jobWorkers);
    KyLayer::SetSlicesByCost(!options.m_jobSlicesAlways);
    KyEngine::SetInitCallback(&KyGameManager::OnInit);
    KyEngine::SetShutdownCallback(&KyGameManager::OnShutdown);
    KyEngine::SetTickCallback(&KyGameManager::OnTick);
    KyEngine::SetRenderCallback(&KyGameManager::OnRender);
    // The window opens on the first legal screen, not on seconds of black
    // while the game thread and the game's set-up come up.
    KyEngine::SetFirstFrameCallback(&KyStartupGameState::RenderFirstFrame);
    KyEngine::SetMouseButtonHook(&KyGame::ForwardMouseButton);
    KyEngine::SetDisplayChangedHook(&KyGame::OnDisplayChanged);
    if (!options.m_inputScript.empty())
    {
        // Read by main before the start-up (LoadInputScript), so a bad script
        // never starts the game.
        PlatformPadBackend::Set(&g_scriptedPad);
        g_engineServices.m_scriptedPad = &g_scriptedPad;
    }
    if (!options.m_script.empty())
    {
        // Read by main before the start-up too (LoadScript). A scripted run
        // repeats: fixed seeds here, one fixed step a frame below.
        KyGameManager::SetFixedSeed(options.m_seed != 0 ? options.m_seed : kScriptSeed);
        g_script.SetSeed(options.m_seed != 0 ? options.m_seed : kScriptSeed);
        // ... and the background jobs (the level's chunks, its animation
        // files) finish at the first frame after they were queued, not when
        // the machine happens to get them done.
        KyAsyncResourceCreator::SetLockstep(true);
        // ... and the player files load and save at the frame after they
        // were asked for, not when the storage thread gets them done.
        KyStorageManager::SetLockstep(true);
        // ... and a sound plays for its length in game time, mixed at each
        // frame, not for as long as the audio thread takes to play it.
        PlatformAudio::SetLockstep(true);
        PlatformPadBackend::Set(&g_scriptedPad);
        g_script.SetMouseHook([](int32_t button, bool down) {
            if (PlatformKyEngine* engine = PlatformKyEngine::GetPlatformInstance())
                engine->ApplyScriptedMouseButton(button == 1 ? kMouseButtonLeft : kMouseButtonRight, down);
        });
        // A look keeps the frame as it is presented, in the user folder.
        static std::string s_looksFolder;
        s_looksFolder = options.m_userFolder + "/looks/";
        g_script.SetLookHook([](const std::string& name) {
            // The layout file reads the menu as the look shows it.
            KyMenuLayoutDump::RequestLook(name);
            std::error_code ignored;
            std::filesystem::create_directories(s_looksFolder, ignored);
            KyEngine* engine = KyEngine::GetInstance();
            if (engine != nullptr)
                engine->KeepFrames(1);
            if (auto* renderer = engine != nullptr ? dynamic_cast<PlatformRenderer*>(engine->GetRenderer()) : nullptr)
                renderer->RequestFrameCapture((s_looksFolder + name + ".ppm").c_str());
        });
        // Under "--draw looks" the frames that lead up to a look are drawn as
        // well: a drawing places some clips (the loading screen's) and updates
        // the places the game reads back from the clips drawn (the player
        // panels ease toward one, 0.375 of the way a tick), so the look's
        // image is the same as in a run that draws every frame only after
        // some drawn frames; 30 bring the panels to the same pixel.
        g_script.SetLookAheadHook(kLookLeadFrames, [] {
            if (KyEngine* engine = KyEngine::GetInstance())
                engine->KeepFrames(1);
        });
        if (!options.m_layoutFile.empty())
            KyMenuLayoutDump::SetFile(options.m_layoutFile);
        g_script.Start(&g_scriptedPad);
        g_engineServices.m_script = &g_script;
        g_engineServices.m_scriptOnWallClock = options.m_wallClock;
    }
    KyEngine::SetServices(&g_engineServices);
    PlatformShader::SetConstantRegistrationCallback(&KyVxaMesh::DeclareShaderConstants);

    PlatformKyEngine::SetHeadless(options.m_headless);
    // A headless run plays no sound: the silent driver keeps the mixer running
    // without probing sound cards (unless the environment names a driver).
    if (options.m_headless)
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    PlatformKyEngine* engine = PlatformKyEngine::Create(params);
    if (engine == nullptr)
    {
        AbandonStartup();
        return false;
    }
    engine->SetFrameLimit(options.m_frameLimit);
    // A scripted run repeats on one fixed step a frame; on the wall clock
    // ("--clock wall") it takes its frames' time as play does.
    engine->SetFixedFrameStep(!options.m_script.empty() && !options.m_wallClock);
    engine->SetDrawKeptFramesOnly(options.m_drawLooksOnly);
    // The layout's menus counted on every frame, drawn or not: the file reads
    // the frames a run drawing them all would read.
    if (options.m_drawLayoutFrames)
        engine->SetFrameDrawQuery([] { return KyMenuLayoutDump::WantsFrame(KyMenuManager::PeekInstance()); });
    // Without a window (asked for, or no display) nobody can close an error
    // prompt: each is logged and answered with its default.
    KyPromptMenu::SetUnattendedErrorPrompts(PlatformKyEngine::IsHeadless());
    if (!options.m_inputScript.empty() || !options.m_script.empty())
    {
        // A run driven by a test is read by its log: the game's and the
        // session layer's lines go out too, not only the start-up's.
        KySingleton<KyLogManager>::GetInstance()->EnableChannel(g_logChannelDefault);
        KySingleton<KyLogManager>::GetInstance()->EnableChannel(g_logChannelNetwork);
    }

    KyGestureUtil::RegisterRecognizers();

    delete g_gameThread;
    g_gameThread = new PlatformThread();
    g_gameThread->SetName("GameThread");
    if (!g_gameThread->Create(0, &KyGame::GameThread, nullptr) || !g_gameThread->Start())
    {
        KyLog(kLogError, g_logChannelDefault, "KyGame::Initialize", "failed to create game thread");
        delete g_gameThread;
        g_gameThread = nullptr;
        AbandonStartup();
        return false;
    }

    KyStartupLog::Close();
    return true;
}

int KyGame::Main(const char* commandLine, const KyAppOptions& options)
{
    KyEngine::SetExitStatus(0);
    // From here on SIGINT and SIGTERM end the program through its ordinary shutdown.
    PlatformQuitSignals::Install();
    Run(commandLine, options);
    PlatformQuitSignals::Uninstall();
    return KyEngine::GetExitStatus();
}

void KyGame::Run(const char* commandLine, const KyAppOptions& options)
{
    PlatformSystemMemoryTracker::QueryVideoAdapters();
    if (!Initialize(commandLine, options))
        return;

    PlatformKyEngine::GetPlatformInstance()->RunWindowLoop();
    // Whatever ended the loop, a signal from here on ends the process at once.
    PlatformQuitSignals::SetShuttingDown();

    // The frame loop has ended and the game's shutdown callback has run once the
    // game thread is gone; joining it also covers a quit that came before the
    // game thread took the run semaphore.
    g_gameThread->Join();
    delete g_gameThread;
    g_gameThread = nullptr;
    g_runSemaphore->acquire();
    delete g_runSemaphore;
    g_runSemaphore = nullptr;
    ReportStep("game thread");
    if (!options.m_script.empty())
        g_script.OnGameEnded();

    TearDown();
}
