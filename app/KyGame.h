#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/KyEngineParams.h"

class KyFileLogger;
struct KySystemPreferences;

// What the command line chooses beyond the text the engine keeps.
struct KyAppOptions
{
    bool m_headless = false;
    uint64_t m_frameLimit = 0;    // 0: run until quit
    std::string m_userFolder;     // saves, logs and crash reports
    std::string m_dataFolder = "data";
    bool m_quiet = false;         // no start-up progress on the standard output
    bool m_exitAtFrontEnd = false; // quit once the start-up has reached the front end
    bool m_play = false;           // go from the front end straight into the first level
    bool m_tutorial = false;       // with --tutorial: that level is the tutorial level
    bool m_checkpoint = false;     // with --checkpoint: that level is the checkpoint level
    bool m_bonus = false;          // with --bonus: that level is the playlist's bonus level
    std::string m_boss;            // with --boss NAME: that level is the boss level "level_NAME.xml"
    std::string m_levelFile;       // with --level FILE: that level of the default playlist
    bool m_buildModeMenu = false;  // with --build-mode-menu: the front end first asks for the build mode
    uint32_t m_playFrames = 0;     // with --play-frames N: quit after N frames of the level (0: never)
    std::string m_inputScript;     // with --input-script PATH: a scripted pad for tests (app/KyScriptedPad.h)
    std::string m_script;          // with --script PATH: a whole run driven by a script (app/KyGameScript.h)
    uint32_t m_seed = 0;           // with --seed N: the scripted run's fixed seed (0: the default one)
    int32_t m_jobWorkers = -1;     // with --job-workers N: the job threads beside the game thread (-1: one per processor)
    bool m_jobSlicesAlways = false;  // with --job-slices always: the world layers slice whenever they may, not by cost
    bool m_wallClock = false;      // with --clock wall: the scripted run's game time follows the wall clock
    bool m_drawLooksOnly = false;  // with --draw looks: the scripted run draws only the frames its looks keep
    bool m_drawLayoutFrames = false;  // with --draw layout: ... and the frames its --layout file reads
    std::string m_layoutFile;      // with --layout FILE: the scripted run writes each settled menu's layout there
    bool m_help = false;
    std::string m_error;          // set when the command line could not be read

    // Reads "--headless", "--frames N", "--user-dir PATH", "--data PATH",
    // "--quiet", "--exit-at-front-end", "--play", "--tutorial", "--checkpoint",
    // "--bonus", "--boss NAME", "--level FILE", "--build-mode-menu", "--play-frames N", "--input-script PATH", "--script PATH", "--seed N", "--job-workers N", "--job-slices by-cost|always", "--clock fixed|wall", "--draw every|looks", "--layout FILE" and "--help", and lets through the switches
    // the game and the online layer read from the command line ("-led",
    // "-in_game_invite", "+connect_lobby ID"). Anything else, or an option
    // without its value, sets m_error.
    static KyAppOptions Parse(int argc, const char* const* argv);
    // What "--help" prints.
    static const char* Usage();
    // The first file the start-up loads, relative to the data folder: a
    // folder without it holds no game content.
    static constexpr const char* kRequiredDataFile = "anim/legal/legal.vxa";
    // Empty when the folder holds the game's content; else one line that
    // names the folder and the missing file.
    static std::string CheckDataFolder(const std::string& folder);
    // Empty when the data folder holds the boss level of "--boss NAME" and
    // its objective playlist; else one line that names the missing file.
    static std::string CheckBossLevel(const std::string& folder, const std::string& boss);
    // The default level playlist, relative to the data folder.
    static constexpr const char* kLevelPlaylistFile = "design/playlists/level/levels.xml";
    // The level files the default playlist lists, in its order (none when it
    // does not read).
    static std::vector<std::string> PlaylistLevelFiles(const std::string& folder);
    // Empty when "--level FILE" names none or a level of the default
    // playlist; else one line that lists the playlist's levels.
    static std::string CheckPlaylistLevel(const std::string& folder, const std::string& levelFile);
    // The default folder for saves, logs and crash reports:
    // $XDG_DATA_HOME/vykb, else ~/.local/share/vykb.
    static std::string DefaultUserFolder();
};

// The start-up log "startup.txt": the Startup channel while start-up runs.
class KyStartupLog
{
public:
    static void Open();
    static void Close();
    static const char* GetPath();

private:
    static inline KyFileLogger* s_logger = nullptr;
};

// Program entry, start-up and shutdown: the window thread's side of the program.
class KyGame
{
public:
    // Start-up, window loop and shutdown, with SIGINT and SIGTERM ending the
    // run. Returns the exit status: 0 unless the game set another
    // (KyEngine::SetExitStatus); 1 when the start-up cannot go on (its ERROR
    // line says why).
    static int Main(const char* commandLine, const KyAppOptions& options);
    // Reads the script of "--input-script" into the test pad that the start-up
    // installs; false with a one-line reason when it does not read.
    static bool LoadInputScript(const std::string& path, std::string& error);
    // Reads the script of "--script" (every line checked before the game
    // starts); false with "line N: reason" when it does not read.
    static bool LoadScript(const std::string& path, std::string& error);
    // The start-up sequence; true when the game thread was started.
    static bool Initialize(const char* commandLine, const KyAppOptions& options);

    // The engine parameters from the built-in values and the system preferences.
    static void BuildEngineParams(const KySystemPreferences& prefs, int32_t desktopWidth, int32_t desktopHeight,
                                  KyEngineParams& params);

    // Called with the name of each shutdown step as it completes ("game thread",
    // "game manager", "storage manager", "engine", "online"); for diagnostics.
    using ShutdownObserver = void (*)(const char* step);
    static void SetShutdownObserver(ShutdownObserver observer) { s_shutdownObserver = observer; }
    // Called on the game thread once a frame as its updates begin, before the
    // devices are read, with the wall time since the last frame began (0 at
    // the first frame); for benchmarks that time the running program. Set it
    // before Main.
    using FrameObserver = void (*)(double secondsSinceLastFrame);
    static void SetFrameObserver(FrameObserver observer);

    static constexpr const char* kApplicationTitle = "Vykb";
    static constexpr const char* kWindowClassName = "vykbwnd";

private:
    static void Run(const char* commandLine, const KyAppOptions& options);
    static void GameThread(void* argument);
    static void ForwardMouseButton(uint32_t message, uint32_t buttons, float x, float y);
    static void OnDisplayChanged() {}
    static void TearDown();
    // Undoes a start-up that failed part way.
    static void AbandonStartup();
    static void ReportStep(const char* step)
    {
        if (s_shutdownObserver)
            s_shutdownObserver(step);
    }

    static inline ShutdownObserver s_shutdownObserver = nullptr;
};
