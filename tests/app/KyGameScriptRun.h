#pragma once

// A run of the program headless on the shipped data under "--script", on a
// user folder of its own, and what the tests read from its output: the lines
// that hold a text and the run's path ("state: ..." and "menu: ..." lines).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/KyGameProcessSupport.h"

namespace KyGameScriptRun
{
namespace fs = KyGameProcessSupport::fs;

// A script shipped beside the tests, by its path under tests/app.
inline std::string ShippedScript(const fs::path& underTestsApp)
{
    return KyGameProcessSupport::ReadFile(fs::path(KY_SOURCE_DIR) / "tests" / "app" / underTestsApp);
}

// A level's two opening pages, each answered by the keyboard's select once
// it has shown a while; then the level plays under the empty low menu.
inline constexpr const char* kAnswerTheLevelsOpeningPages = "# the level's two opening pages\n"
                                                            "wait PromptMenu 240\n"
                                                            "idle 120\n"
                                                            "press keyboard select 6\n"
                                                            "idle 120\n"
                                                            "press keyboard select 6\n"
                                                            "wait EmptyLowMenu 60\n";

struct ScriptRun
{
    int status = -1;  // -1: still running at the time limit, or killed
    std::string output;
};

// Runs the script for at most `seconds` on the user folder "<user>-user"
// (the run's own name unless given), so that two runs can share one. With
// `killAt`, the run is killed once its output holds that text (its status
// then stays -1). A new user folder starts as after a first start (the GPU
// timing done, and the tutorial finished once unless the script states the
// person itself) unless `firstStart`, and its fixed
// steps go as fast as the machine goes (KyGameProcessSupport::Pacing::Unpaced:
// the same frames as paced); a test whose run must keep the pace presets the
// folder Paced beforehand. `options` go on the command line after
// the script's; `asanExtra` is added to the sanitizer's options of this run
// only (so that two runs with different options can start at once).
// The run is played by `binary`: RunScript takes the scripted runs' program
// (KyGameProcessSupport::PlayBinary), drawing none of its frames unless its
// options say otherwise (KyGameProcessSupport::DrawingNoFrames),
// RunScriptUnderSanitizers this build's own game, drawing every frame, for
// the runs that must reach each screen under its checks.
inline ScriptRun RunScriptWith(const std::string& binary, const fs::path& folder, const std::string& name,
                               const std::string& script, double seconds, const std::string& user = "",
                               const std::string& killAt = "", bool firstStart = false,
                               const std::vector<std::string>& options = {}, const std::string& asanExtra = "")
{
    const fs::path path = folder / (name + ".txt");
    std::ofstream(path) << script;
    const fs::path userFolder = folder / ((user.empty() ? name : user) + "-user");
    if (!firstStart)
        KyGameProcessSupport::PresetForScript(userFolder, script, KyGameProcessSupport::Pacing::Unpaced);
    std::vector<std::string> argv = {binary,       "--headless",        "--data",   std::string(KY_SOURCE_DIR) + "/data",
                                     "--user-dir",   userFolder.string(), "--script", path.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::vector<std::string> environment = {
        "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "HOME=" + folder.string(), "XDG_DATA_HOME=" + folder.string(),
        std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0" +
            (asanExtra.empty() ? "" : ":" + asanExtra)};
    KyGameProcessSupport::ChildProcess game;
    ScriptRun run;
    if (!game.Start(argv, environment, folder / (name + "-output.txt")))
        return run;
    if (!killAt.empty())
    {
        if (game.WaitForOutput(killAt, int(seconds)))
            game.Signal(SIGKILL);
        game.WaitForExit(30.0);
    }
    else if (game.WaitForExit(seconds))
        run.status = game.Status();
    run.output = game.Output();
    return run;
}

inline ScriptRun RunScript(const fs::path& folder, const std::string& name, const std::string& script, double seconds,
                           const std::string& user = "", const std::string& killAt = "", bool firstStart = false,
                           const std::vector<std::string>& options = {}, const std::string& asanExtra = "")
{
    return RunScriptWith(KyGameProcessSupport::PlayBinary(), folder, name, script, seconds, user, killAt, firstStart,
                         KyGameProcessSupport::DrawingNoFrames(options), asanExtra);
}

inline ScriptRun RunScriptUnderSanitizers(const fs::path& folder, const std::string& name, const std::string& script,
                                          double seconds, const std::string& user = "")
{
    return RunScriptWith(KY_GAME_BINARY, folder, name, script, seconds, user);
}

// The lines of the output that hold the text, from the text on.
// The lines of a run that the game's own course decides, in order: from the
// level's start on, without the profile saves' lines (a save ends when the
// disk is done with it, at no fixed frame), the achievement service's answers
// to them and the times a log line carries.
inline std::vector<std::string> EventsOf(const std::string& output)
{
    std::vector<std::string> events;
    std::istringstream lines(output);
    std::string line;
    bool inLevel = false;
    while (std::getline(lines, line))
    {
        inLevel = inLevel || line.find("Creating level...") != std::string::npos;
        if (!inLevel || line.find("[Default]") == std::string::npos)
            continue;
        bool wallClock = false;
        for (const char* skip : {"ProfileMonitor", "ProfileManager", "PlatformAchievementService", "KyResourceManager",
                                 "PlatformStorageManager", "LoadVxa", "Metrics", "Platform"})
            wallClock = wallClock || line.find(skip) != std::string::npos;
        // The thread's id goes too: from the level ("STATUS: ...") on.
        const size_t tid = line.find("[tid: ");
        const size_t text = tid != std::string::npos ? line.find("] ", tid) : std::string::npos;
        if (!wallClock && text != std::string::npos)
            events.push_back(line.substr(text + 2));
    }
    return events;
}

inline std::vector<std::string> LinesWith(const std::string& output, const std::string& text)
{
    std::vector<std::string> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (const size_t at = line.find(text); at != std::string::npos)
            found.push_back(line.substr(at));
    return found;
}

// The run's path: its "state: " and "menu: " lines without their times.
inline std::vector<std::string> PathOf(const std::string& output)
{
    std::vector<std::string> path;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        for (const char* mark : {"KyFlowTrace state: ", "KyFlowTrace menu: "})
            if (const size_t at = line.find(mark); at != std::string::npos)
                path.push_back(line.substr(at + std::strlen("KyFlowTrace ")));
    return path;
}

// The steps of `wanted` that the path does not hold in that order (each
// after the one before it); empty when it holds them all.
inline std::vector<std::string> MissingInOrder(const std::vector<std::string>& path,
                                               const std::vector<std::string>& wanted)
{
    std::vector<std::string> missing;
    auto at = path.begin();
    for (const std::string& step : wanted)
    {
        auto found = std::find(at, path.end(), step);
        if (found == path.end())
            missing.push_back(step);
        else
            at = found + 1;
    }
    return missing;
}

// The user folder "<user>-user" in `folder` gets a profile on friendly, made
// on the staging screen (the city's script up to the map). Its runs take
// their fixed steps as fast as the machine goes (the same frames as paced
// runs): vertical sync off, the frame cap lifted.
inline ::testing::AssertionResult MakeFriendlyProfile(const fs::path& folder, const std::string& user)
{
    const fs::path system = folder / (user + "-user") / "vykb_save" / "vykb_preferences.xml";
    fs::create_directories(system.parent_path());
    std::ofstream(system) << KyGameProcessSupport::FirstStartPreferences(KyGameProcessSupport::Pacing::Unpaced);
    std::string staging = ShippedScript("city_director_rules.script.txt");
    const size_t map = staging.find("expect The node map takes the players' input");
    if (map == std::string::npos)
        return ::testing::AssertionFailure() << "the city's script no longer reaches the map";
    staging = staging.substr(0, staging.find('\n', map) + 1);
    const ScriptRun made = RunScript(folder, "staging", staging, 240.0, user);
    if (made.status != 0 || LinesWith(made.output, "difficulty category 0").size() != 1u)
        return ::testing::AssertionFailure() << "no friendly profile from the staging screen\n" << made.output;
    return ::testing::AssertionSuccess();
}
}  // namespace KyGameScriptRun
