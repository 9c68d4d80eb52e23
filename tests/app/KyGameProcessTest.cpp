// The program as a user runs it: a process of its own, stopped by signals,
// refused on a bad command line, headless or in a window on a virtual X
// display, and the README's commands run as written.
#include <gtest/gtest.h>

#include "tests/app/KyGameProcessSupport.h"
#include "tests/app/KyLookSupport.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The frame loop ends at the next frame after the signal, and the program is
// gone with its shutdown done, within two seconds. A build under the
// sanitizers runs the shutdown (freeing every object through the checked
// allocator) many times slower: there the exit may take ten times as long,
// while the frame loop keeps the same bound.
constexpr double kFrameLoopSeconds = 2.0;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kExitSeconds = 20.0;
#else
constexpr double kExitSeconds = 2.0;
#endif
// How long a start-up may take on a loaded machine under the sanitizers (a
// windowed one on the software renderer once took 86 s to reach the front
// end); the runner's limit for these tests is 300 s.
constexpr int kStartSeconds = 200;

using KyGameProcessSupport::ChildProcess;
using KyGameProcessSupport::ReadFile;
using KyGameProcessSupport::TempFolder;
using KyLookSupport::VirtualDisplay;

std::string SourceData() { return std::string(KY_SOURCE_DIR) + "/data"; }

// The environment of a game run: a headless one has no display at all; every
// run keeps its saves in its own folder. The sanitizer's leak scan at exit is
// left out: these tests time the program's own shutdown (the other process
// tests run the same shutdown with it).
std::vector<std::string> GameEnvironment(const std::string& display, const fs::path& home)
{
    // Tests of this program that run in-process choose SDL's offscreen video
    // driver for themselves; the game must not inherit that choice.
    std::vector<std::string> environment = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_DATA_HOME=" + home.string(),
                                            "HOME=" + home.string()};
    environment.push_back(display.empty() ? std::string("DISPLAY") : "DISPLAY=" + display);
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                          "detect_leaks=0");
    return environment;
}

// A virtual display whose screen file lies in the folder's "screen".
bool StartScreen(const fs::path& folder, VirtualDisplay& display, std::string& reason)
{
    fs::create_directories(folder / "screen");
    return display.Start(folder / "screen", reason);
}

const char* const kLevelRuns = "KyLevelHudComponent::CreateClips level HUD made";
// The first screen's line once it takes the players' presses (the console
// shows it with the start-up's lines).
const char* const kFirstScreenTakesPresses = "The first screen takes the players' presses";
}  // namespace

// SIGINT and SIGTERM, headless and in a window: the level runs, the signal
// comes, and the program is gone within the bound with status 0, its
// preferences written by the shutdown.
struct KySignalCase
{
    int signal;
    bool windowed;
};

class KyGameSignalTest : public ::testing::TestWithParam<KySignalCase>
{
};

TEST_P(KyGameSignalTest, TheProgramShutsDownCleanlyOnTheSignal)
{
    const KySignalCase c = GetParam();
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    VirtualDisplay display;
    std::string reason;
    if (c.windowed && !StartScreen(folder.m_path, display, reason))
        GTEST_SKIP() << reason;
    const fs::path user = folder.m_path / "user";
    // Runs that reach the first screen start as after a first start.
    KyGameProcessSupport::PresetAfterFirstStart(user);
    std::vector<std::string> argv = {KY_GAME_BINARY, "--play", "--data", SourceData(), "--user-dir", user.string()};
    if (!c.windowed)
        argv.push_back("--headless");
    ChildProcess game;
    ASSERT_TRUE(game.Start(argv, GameEnvironment(c.windowed ? display.Name() : "", folder.m_path),
                           folder.m_path / "output.txt"));
    ASSERT_TRUE(game.WaitForOutput(kLevelRuns, kStartSeconds)) << game.Output();

    // Whatever the start-up wrote goes: the file must come from the shutdown.
    const fs::path preferences = user / "vykb_save" / "vykb_preferences.xml";
    std::error_code ignored;
    fs::remove(preferences, ignored);
    const auto signalled = Clock::now();
    game.Signal(c.signal);
    ASSERT_TRUE(game.WaitForOutput("KyEngine::Run the frame loop ended after", 60)) << game.Output();
    const double loopSeconds = std::chrono::duration<double>(Clock::now() - signalled).count();
    ASSERT_TRUE(game.WaitForExit(60.0)) << "the program did not end on the signal: " << game.Output();
    const double seconds = std::chrono::duration<double>(game.ExitTime() - signalled).count();

    EXPECT_EQ(game.Status(), 0) << game.Output();
    EXPECT_LE(loopSeconds, kFrameLoopSeconds) << "the frame loop went on after the signal";
    EXPECT_LE(seconds, kExitSeconds) << "the shutdown took too long";
    const char* name = c.signal == SIGINT ? "SIGINT" : "SIGTERM";
    EXPECT_NE(game.Output().find(std::string(name) + " received: shutting down"), std::string::npos)
        << game.Output();
    EXPECT_NE(ReadFile(preferences).find("<preferences version=\"1\">"), std::string::npos)
        << "the shutdown did not write the preferences";
}

INSTANTIATE_TEST_SUITE_P(Signals, KyGameSignalTest,
                         ::testing::Values(KySignalCase{SIGINT, false}, KySignalCase{SIGTERM, false},
                                           KySignalCase{SIGINT, true}, KySignalCase{SIGTERM, true}),
                         [](const ::testing::TestParamInfo<KySignalCase>& info) {
                             return std::string(info.param.signal == SIGINT ? "Sigint" : "Sigterm") +
                                    (info.param.windowed ? "Windowed" : "Headless");
                         });

namespace
{
// Another X client destroying the game's window, as `xdotool windowclose`
// does: Xlib's calls, taken from the library SDL loads (the test links no X).
class WindowDestroyer
{
public:
    using Window = unsigned long;

    WindowDestroyer()
    {
        m_xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (m_xlib == nullptr)
            return;
        m_open = reinterpret_cast<void* (*)(const char*)>(dlsym(m_xlib, "XOpenDisplay"));
        m_root = reinterpret_cast<Window (*)(void*)>(dlsym(m_xlib, "XDefaultRootWindow"));
        m_tree = reinterpret_cast<int (*)(void*, Window, Window*, Window*, Window**, unsigned*)>(
            dlsym(m_xlib, "XQueryTree"));
        m_name = reinterpret_cast<int (*)(void*, Window, char**)>(dlsym(m_xlib, "XFetchName"));
        m_free = reinterpret_cast<int (*)(void*)>(dlsym(m_xlib, "XFree"));
        m_destroy = reinterpret_cast<int (*)(void*, Window)>(dlsym(m_xlib, "XDestroyWindow"));
        m_sync = reinterpret_cast<int (*)(void*, int)>(dlsym(m_xlib, "XSync"));
        m_close = reinterpret_cast<int (*)(void*)>(dlsym(m_xlib, "XCloseDisplay"));
    }
    bool Usable() const { return m_open && m_root && m_tree && m_name && m_free && m_destroy && m_sync && m_close; }

    // Destroys the first window named `title` on the display; false when none is.
    bool Destroy(const std::string& display, const std::string& title)
    {
        void* connection = m_open(display.c_str());
        if (connection == nullptr)
            return false;
        const Window window = Find(connection, m_root(connection), title);
        if (window != 0)
        {
            m_destroy(connection, window);
            m_sync(connection, 0);
        }
        m_close(connection);
        return window != 0;
    }

private:
    Window Find(void* connection, Window parent, const std::string& title)
    {
        char* name = nullptr;
        if (m_name(connection, parent, &name) != 0 && name != nullptr)
        {
            const bool found = title == name;
            m_free(name);
            if (found)
                return parent;
        }
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        if (m_tree(connection, parent, &root, &up, &children, &count) == 0)
            return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && found == 0; ++i)
            found = Find(connection, children[i], title);
        if (children != nullptr)
            m_free(children);
        return found;
    }

    void* m_xlib = nullptr;
    void* (*m_open)(const char*) = nullptr;
    Window (*m_root)(void*) = nullptr;
    int (*m_tree)(void*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
    int (*m_name)(void*, Window, char**) = nullptr;
    int (*m_free)(void*) = nullptr;
    int (*m_destroy)(void*, Window) = nullptr;
    int (*m_sync)(void*, int) = nullptr;
    int (*m_close)(void*) = nullptr;
};

struct KyWindowLossCase
{
    const char* name;
    bool inLevel;         // --play: lost in the first level, else at the front end
    bool sigtermAfter;    // a SIGTERM as soon as the loss is logged, during the shutdown
    bool serverKilled;    // the X server itself killed, else the window destroyed by another client
};

class KyGameWindowLossProcessTest : public ::testing::TestWithParam<KyWindowLossCase>
{
};
}  // namespace

// The window destroyed under the running game, or the X server killed: the
// X server's error (or the connection's loss) reaches the game's handler, not
// Xlib's exit(); the program ends through its ordinary shutdown within ten
// seconds, with a line that says why, a status of 1 and its preferences
// written. A SIGTERM during that shutdown ends it at once.
TEST_P(KyGameWindowLossProcessTest, TheProgramEndsThroughItsShutdownWhenItsWindowIsLost)
{
    const KyWindowLossCase c = GetParam();
    WindowDestroyer destroyer;
    if (!destroyer.Usable())
        GTEST_SKIP() << "libX11 is not loadable";
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    VirtualDisplay display;
    std::string reason;
    if (!StartScreen(folder.m_path, display, reason))
        GTEST_SKIP() << reason;
    const fs::path user = folder.m_path / "user";
    KyGameProcessSupport::PresetAfterFirstStart(user);
    std::vector<std::string> argv = {KY_GAME_BINARY, "--data", SourceData(), "--user-dir", user.string()};
    if (c.inLevel)
        argv.push_back("--play");
    ChildProcess game;
    ASSERT_TRUE(game.Start(argv, GameEnvironment(display.Name(), folder.m_path), folder.m_path / "output.txt"));
    ASSERT_TRUE(game.WaitForOutput(c.inLevel ? kLevelRuns : kFirstScreenTakesPresses, kStartSeconds))
        << game.Output();

    const fs::path preferences = user / "vykb_save" / "vykb_preferences.xml";
    std::error_code ignored;
    fs::remove(preferences, ignored);
    const auto destroyed = Clock::now();
    if (c.serverKilled)
        display.Stop(SIGKILL);
    else
        ASSERT_TRUE(destroyer.Destroy(display.Name(), "Vykb")) << "no window named Vykb";
    ASSERT_TRUE(game.WaitForOutput(c.serverKilled ? "the window was lost (the connection to the X server was lost)"
                                                  : "the window was lost (",
                                   10))
        << game.Output();
    if (c.sigtermAfter)
        game.Signal(SIGTERM);
    ASSERT_TRUE(game.WaitForExit(10.0)) << "the program did not end after its window's loss: " << game.Output();
    EXPECT_LE(std::chrono::duration<double>(game.ExitTime() - destroyed).count(), 10.0);
    EXPECT_EQ(game.Output().find("X Error of failed request"), std::string::npos)
        << "Xlib's own handler ran: " << game.Output();
    EXPECT_EQ(game.Output().find("the shutdown did not end within"), std::string::npos)
        << "the shutdown hung and was cut short: " << game.Output();
    if (c.sigtermAfter)
    {
        // Ended at once by the signal, or had ended by itself already.
        if (game.Status() == 128 + SIGTERM)
            EXPECT_NE(game.Output().find("asked to end during the shutdown; ending at once"), std::string::npos)
                << game.Output();
        else
            EXPECT_EQ(game.Status(), 1) << game.Output();
        return;
    }
    EXPECT_EQ(game.Status(), 1) << game.Output();
    EXPECT_NE(game.Output().find("KyEngine::Run the frame loop ended after"), std::string::npos) << game.Output();
    EXPECT_NE(ReadFile(preferences).find("<preferences version=\"1\">"), std::string::npos)
        << "the shutdown did not write the preferences";
}

INSTANTIATE_TEST_SUITE_P(Windows, KyGameWindowLossProcessTest,
                         ::testing::Values(KyWindowLossCase{"AtTheFrontEnd", false, false, false},
                                           KyWindowLossCase{"InALevel", true, false, false},
                                           KyWindowLossCase{"InALevelThenASigterm", true, true, false},
                                           KyWindowLossCase{"ServerKilledAtTheFrontEnd", false, false, true},
                                           KyWindowLossCase{"ServerKilledInALevel", true, false, true}),
                         [](const ::testing::TestParamInfo<KyWindowLossCase>& info) { return info.param.name; });

// SIGTERM during the start-up, before the menus are made: the program ends
// with status 0 and its shutdown logs no error (it takes down only the menus
// that exist).
TEST(KyGameProcessTest, ASigtermDuringTheStartUpEndsItWithoutAnError)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    ChildProcess game;
    KyGameProcessSupport::PresetAfterFirstStart(folder.m_path / "user");
    ASSERT_TRUE(game.Start({KY_GAME_BINARY, "--headless", "--play", "--data", SourceData(), "--user-dir",
                            (folder.m_path / "user").string()},
                           GameEnvironment("", folder.m_path), folder.m_path / "output.txt"));
    ASSERT_TRUE(game.WaitForOutput("initializing engine", kStartSeconds)) << game.Output();
    game.Signal(SIGTERM);
    ASSERT_TRUE(game.WaitForExit(60.0)) << game.Output();
    EXPECT_EQ(game.Status(), 0) << game.Output();
    EXPECT_EQ(game.Output().find("is not registered"), std::string::npos) << game.Output();
    EXPECT_EQ(game.Output().find("ERROR"), std::string::npos) << game.Output();
}

// A second SIGINT while the shutdown runs ends the program at once, with the
// status of an interrupted program.
TEST(KyGameProcessTest, ASecondSigintEndsTheShutdownAtOnce)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    ChildProcess game;
    KyGameProcessSupport::PresetAfterFirstStart(folder.m_path / "user");
    ASSERT_TRUE(game.Start({KY_GAME_BINARY, "--headless", "--play", "--data", SourceData(), "--user-dir",
                            (folder.m_path / "user").string()},
                           GameEnvironment("", folder.m_path), folder.m_path / "output.txt"));
    ASSERT_TRUE(game.WaitForOutput(kLevelRuns, kStartSeconds)) << game.Output();
    game.Signal(SIGINT);
    // The shutdown has begun once the window thread has taken the first one.
    ASSERT_TRUE(game.WaitForOutput("SIGINT received: shutting down", 30)) << game.Output();
    game.Signal(SIGINT);
    ASSERT_TRUE(game.WaitForExit(30.0)) << game.Output();
    EXPECT_EQ(game.Status(), 128 + SIGINT) << game.Output();
    EXPECT_NE(game.Output().find("asked again to end; ending at once"), std::string::npos) << game.Output();
}

// Command lines the program refuses: each ends at once with its status and one
// line that names the fault, before the start-up begins (the user folder,
// which the start-up makes first, is never made).
TEST(KyGameProcessTest, BadCommandLinesEndAtOnceNamingTheFault)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    fs::create_directories(folder.m_path / "empty");
    struct Case
    {
        std::vector<std::string> arguments;
        int status;
        std::string firstLine;
    };
    const std::string missing = (folder.m_path / "missing").string();
    const std::string empty = (folder.m_path / "empty").string();
    const std::string levels = "city_01.xml, city_02.xml, city_03.xml, city_04.xml, city_05.xml, city_06.xml, "
                               "level_checkpoint.xml, level_kid_hideout.xml, level_bonus.xml";
    const Case cases[] = {
        {{"--bogus"}, 2, "kygame: unknown option '--bogus'"},
        {{"--play-frames"}, 2, "kygame: --play-frames needs a value"},
        {{"--data", "--headless"}, 2, "kygame: --data needs a value"},
        {{"--data", missing}, 1,
         "kygame: --data '" + missing + "' is not a folder: 'anim/legal/legal.vxa' is missing"},
        {{"--data", empty}, 1,
         "kygame: --data '" + empty + "' holds no game content: 'anim/legal/legal.vxa' is missing"},
        {{"--play-frames", "0"}, 2, "kygame: --play-frames needs a whole number from 1 to 1000000, not '0'"},
        {{"--frames", "0"}, 2, "kygame: --frames needs a whole number from 1 to 18446744073709551615, not '0'"},
        {{"--frames", "99999999999999999999999"},
         2,
         "kygame: --frames needs a whole number from 1 to 18446744073709551615, not '99999999999999999999999'"},
        {{"--seed", "5"}, 2, "kygame: --seed seeds a scripted run: it needs --script PATH"},
        {{"--draw", "looks"}, 2, "kygame: --draw chooses the frames a scripted run draws: it needs --script PATH"},
        {{"--boss", "../wasp"}, 2, "kygame: --boss needs a boss's name (such as 'wasp'), not '../wasp'"},
        {{"--data", SourceData(), "--boss", "nobody"},
         2,
         "kygame: --boss nobody: the data folder has no 'design/level/level_nobody.xml'"},
        // A level is one of the default playlist's names, never a path.
        {{"--data", SourceData(), "--headless", "--level", "nonexistent.xml", "--play-frames", "300"},
         2,
         "kygame: --level needs a level of the default playlist (" + levels + "), not 'nonexistent.xml'"},
        {{"--data", SourceData(), "--headless", "--level", "../../etc/passwd", "--play-frames", "300"},
         2,
         "kygame: --level needs a level of the default playlist (" + levels + "), not '../../etc/passwd'"},
        // Whole numbers are digits alone.
        {{"--frames", "+5"}, 2, "kygame: --frames needs a whole number from 1 to 18446744073709551615, not '+5'"},
        {{"--play-frames", " 7"}, 2, "kygame: --play-frames needs a whole number from 1 to 1000000, not ' 7'"},
        {{"--job-workers", "8"}, 2, "kygame: --job-workers needs a whole number from 0 to 7, not '8'"},
        {{"--script", "run.txt", "--seed", "+9"},
         2,
         "kygame: --seed needs a whole number from 1 to 4294967295, not '+9'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.firstLine);
        const fs::path user = folder.m_path / "user";
        std::vector<std::string> argv = {KY_GAME_BINARY, "--user-dir", user.string()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ChildProcess game;
        ASSERT_TRUE(game.Start(argv, GameEnvironment("", folder.m_path), folder.m_path / "output.txt"));
        ASSERT_TRUE(game.WaitForExit(60.0));
        EXPECT_EQ(game.Status(), c.status);
        const std::string output = game.Output();
        EXPECT_EQ(output.substr(0, output.find('\n')), c.firstLine) << output;
        // The usage follows a fault of the command line itself.
        EXPECT_EQ(output.find("usage: kygame") != std::string::npos, c.status == 2) << output;
        EXPECT_FALSE(fs::exists(user)) << "the start-up began";
    }
}

// The game started as a player starts it, asked for 0, 1 or 3 job workers
// and for slices whenever the layers may (not only when they cost less): it
// starts that many, and in the level the world layers tick in slices
// (with no worker inside the game thread's wait) and the workers run the
// slices' jobs; with none, no job runs on a worker.
TEST(KyGameProcessTest, TheWorldLayersTickInSlicesOnTheJobWorkersAsked)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    struct Run
    {
        int workers;
        ChildProcess game;
    };
    Run runs[] = {{0, {}}, {1, {}}, {3, {}}};
    for (Run& run : runs)
    {
        const std::string name = "workers" + std::to_string(run.workers);
        const fs::path user = folder.m_path / name;
        KyGameProcessSupport::PresetAfterFirstStart(user);
        const std::vector<std::string> argv = {KyGameProcessSupport::PlayBinary(),
                                               "--headless", "--data", SourceData(), "--user-dir", user.string(),
                                               "--play-frames", "300", "--job-workers", std::to_string(run.workers),
                                               "--job-slices", "always"};
        ASSERT_TRUE(run.game.Start(argv, GameEnvironment("", folder.m_path), folder.m_path / (name + ".txt")));
    }
    for (Run& run : runs)
    {
        SCOPED_TRACE(std::to_string(run.workers) + " workers");
        ASSERT_TRUE(run.game.WaitForExit(kStartSeconds));
        const std::string output = run.game.Output();
        ASSERT_EQ(run.game.Status(), 0) << output;
        EXPECT_NE(output.find("KyEngine::Run job workers: " + std::to_string(run.workers) + "\n"), std::string::npos)
            << output;
        const size_t at = output.find("the world layers' ticks: ");
        ASSERT_NE(at, std::string::npos) << output;
        unsigned long long ticks = 0, sliced = 0, onWorkers = 0;
        ASSERT_EQ(std::sscanf(output.c_str() + at,
                              "the world layers' ticks: %llu, %llu of them in slices; jobs run on the workers: %llu",
                              &ticks, &sliced, &onWorkers),
                  3)
            << output;
        EXPECT_GE(ticks, sliced) << output;
        EXPECT_GT(sliced, 0u) << output;
        if (run.workers == 0)
            EXPECT_EQ(onWorkers, 0u);
        else
            EXPECT_GT(onWorkers, 0u) << output;
    }
}

// The README's word on a screen that waits for input, shown: a player who
// has played before (on insane) stands still in the city until its enemies have taken
// his lives (at some 1,700 frames), and the lost level's results (some 1,100
// frames after the death) wait for a press that a headless run never gets.
// "--play-frames" counts those frames too and ends the run on the results,
// at its frames, with status 0 and its quit report.
TEST(KyGameReadmeTest, PlayFramesEndARunOnTheResultsOfALostLevel)
{
    // The README's lines are wrapped as its paragraphs need: words are compared, not line breaks.
    std::string readme;
    for (const char c : ReadFile(std::string(KY_SOURCE_DIR) + "/README.md"))
        readme += c == '\n' ? ' ' : c;
    const std::string promise = "Headless, nobody presses: `--play-frames` ends the run on whatever screen waits";
    EXPECT_NE(readme.find(promise), std::string::npos) << "the README no longer says what a headless run does there";
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const fs::path user = folder.m_path / "user";
    KyGameProcessSupport::PresetAfterFirstStart(user);
    const auto play = [&](const std::vector<std::string>& how, const char* name, double seconds, std::string& output) {
        ChildProcess game;
        std::vector<std::string> argv = {KyGameProcessSupport::PlayBinary(), "--headless", "--data",
                                         std::string(KY_SOURCE_DIR) + "/data", "--user-dir", user.string()};
        argv.insert(argv.end(), how.begin(), how.end());
        if (!game.Start(argv, {}, folder.m_path / name) || !game.WaitForExit(seconds))
            return -1;
        output = game.Output();
        return game.Status();
    };
    // The first run makes the profile the second plays on, on insane, where
    // a player who stands still is soon out of lives: the shipped whole run's
    // choices, up to its city's opening pages answered.
    std::ifstream shipped(std::string(KY_SOURCE_DIR) + "/tests/app/whole_run_one_player.script.txt");
    std::ostringstream made;
    bool onTheMap = false;
    for (std::string line; std::getline(shipped, line);)
    {
        made << line << '\n';
        onTheMap = onTheMap || line.rfind("expect The node map takes the players' input", 0) == 0;
        if (onTheMap && line.rfind("wait EmptyLowMenu", 0) == 0)
            break;
    }
    ASSERT_TRUE(onTheMap) << "the shipped whole run no longer reaches its map";
    const fs::path script = folder.m_path / "insane_profile.script.txt";
    std::ofstream(script) << made.str();
    std::string output;
    ASSERT_EQ(play({"--script", script.string()}, "first.txt", 240.0, output), 0) << output;
    ASSERT_EQ(play({"--play", "--play-frames", "3600"}, "second.txt", 400.0, output), 0) << output;
    EXPECT_NE(output.find("the level city_01.xml ran 3600 frames (player characters: 0): quitting"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("the run ends on RunMissionGameState.PostLevelState, menu PostLevelV2Menu"),
              std::string::npos)
        << output;
}

namespace
{
// The example command lines of the README's "Commands" section: the indented
// lines that run ./run.sh, with their arguments.
std::vector<std::string> ReadmeRunCommands()
{
    const std::string readme = ReadFile(std::string(KY_SOURCE_DIR) + "/README.md");
    const size_t start = readme.find("## Commands");
    const size_t end = readme.find("\n## ", start + 1);
    std::istringstream lines(readme.substr(start, end - start));
    std::vector<std::string> commands;
    std::string line;
    const std::string prefix = "    ./run.sh";
    while (std::getline(lines, line))
    {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string command = line.substr(4, line.find('#') == std::string::npos ? std::string::npos
                                                                                 : line.find('#') - 4);
        while (!command.empty() && command.back() == ' ')
            command.pop_back();
        commands.push_back(command);
    }
    return commands;
}

std::vector<std::string> SplitWords(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// run.sh as the README runs it, on the game this build made (KY_RUN_GAME
// skips the package check and the release build), with no display.
bool StartRunScript(ChildProcess& game, const std::string& command, const TempFolder& folder)
{
    // "./run.sh" keeps its saves in $XDG_DATA_HOME's folder.
    KyGameProcessSupport::PresetAfterFirstStart(folder.m_path / "vykb");
    std::vector<std::string> argv = {"/bin/bash"};
    for (const std::string& word : SplitWords(command))
        argv.push_back(word);
    std::vector<std::string> environment = GameEnvironment("", folder.m_path);
    environment.push_back(std::string("KY_RUN_GAME=") + KY_GAME_BINARY);
    return game.Start(argv, environment, folder.m_path / "output.txt", KY_SOURCE_DIR);
}
}  // namespace

// What each example of the README that ends by itself promises to show.
struct KyReadmePromise
{
    const char* command;
    const char* shown;
};
const KyReadmePromise kReadmePromises[] = {
    {"./run.sh --headless --play-frames 600", "the level city_01.xml ran 600 frames (player characters: 1): quitting"},
    {"./run.sh --headless --exit-at-front-end", "start-up done after"},
};

// The README shows no example that these tests do not run.
TEST(KyGameReadmeTest, EveryExampleIsRunByTheseTests)
{
    const std::vector<std::string> commands = ReadmeRunCommands();
    ASSERT_GE(commands.size(), 3u) << "the README's commands were not found";
    for (const std::string& command : commands)
    {
        const bool known = command == "./run.sh" ||
                           std::any_of(std::begin(kReadmePromises), std::end(kReadmePromises),
                                       [&](const KyReadmePromise& p) { return command == p.command; });
        EXPECT_TRUE(known) << command << ": the README shows a command these tests do not run";
    }
}

// Each example, run as written, does what the README says: its exit status is
// 0 and the console shows what it promises.
class KyGameReadmeExampleTest : public ::testing::TestWithParam<KyReadmePromise>
{
};

TEST_P(KyGameReadmeExampleTest, DoesWhatTheReadmeSays)
{
    const KyReadmePromise promise = GetParam();
    const std::vector<std::string> commands = ReadmeRunCommands();
    ASSERT_NE(std::find(commands.begin(), commands.end(), promise.command), commands.end())
        << promise.command << " is no longer in the README";
    TempFolder folder;
    ChildProcess game;
    ASSERT_TRUE(StartRunScript(game, promise.command, folder));
    ASSERT_TRUE(game.WaitForExit(100.0)) << game.Output();
    EXPECT_EQ(game.Status(), 0) << game.Output();
    EXPECT_NE(game.Output().find(promise.shown), std::string::npos) << game.Output();
    EXPECT_EQ(game.Output().find("*ERROR*"), std::string::npos) << game.Output();
}

INSTANTIATE_TEST_SUITE_P(Readme, KyGameReadmeExampleTest, ::testing::ValuesIn(kReadmePromises),
                         [](const ::testing::TestParamInfo<KyReadmePromise>& info) {
                             return info.index == 0 ? std::string("PlayFrames") : std::string("ExitAtFrontEnd");
                         });

// "./run.sh --headless" starts the game at its first screen: the start-up
// ends there, the screen takes the players' presses and the game waits for
// one (it goes into no level by itself); Ctrl+C stops it cleanly, as the
// README says. The first screen comes within 1,800 frames of the game.
TEST(KyGameReadmeTest, RunShWaitsOnTheFirstScreenForAPressUntilCtrlC)
{
    const std::vector<std::string> commands = ReadmeRunCommands();
    ASSERT_NE(std::find(commands.begin(), commands.end(), "./run.sh"), commands.end());
    TempFolder folder;
    ChildProcess game;
    ASSERT_TRUE(StartRunScript(game, "./run.sh --headless", folder));
    ASSERT_TRUE(game.WaitForOutput(kFirstScreenTakesPresses, kStartSeconds)) << game.Output();
    // A moment on the first screen: nothing moves on without a press.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The terminal's Ctrl+C goes to the whole foreground group, the game among it.
    game.Signal(SIGINT);
    ASSERT_TRUE(game.WaitForExit(60.0)) << game.Output();
    EXPECT_EQ(game.Status(), 0) << game.Output();
    const std::string output = game.Output();
    EXPECT_EQ(output.find(kLevelRuns), std::string::npos) << "the game went into a level by itself: " << output;
    EXPECT_EQ(output.find("*ERROR*"), std::string::npos) << output;
    const std::string ended = "the frame loop ended after ";
    const size_t at = output.find(ended);
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_LE(std::stoul(output.substr(at + ended.size())), 1800u) << "frames until the first screen and the stop";
    // The run's own save holds the display settings (the preset file does not).
    EXPECT_NE(ReadFile(folder.m_path / "vykb" / "vykb_save" / "vykb_preferences.xml").find("windowwidth"),
              std::string::npos)
        << "the game's saves are not in $XDG_DATA_HOME/vykb";
}

namespace
{
// The share (per thousand) of the virtual display's pixels that are not black,
// read from the screen file Xvfb keeps (an XWD image); -1 when unreadable.
int NonBlackPerThousand(const fs::path& screenFile)
{
    const std::string image = ReadFile(screenFile);
    auto word = [&](size_t index) -> uint32_t {
        const size_t at = index * 4;
        if (at + 4 > image.size())
            return 0;
        return (uint32_t(uint8_t(image[at])) << 24) | (uint32_t(uint8_t(image[at + 1])) << 16) |
               (uint32_t(uint8_t(image[at + 2])) << 8) | uint32_t(uint8_t(image[at + 3]));
    };
    // The header's size, then (as its 20th word) the number of colour entries of 12 bytes.
    const size_t pixels = size_t(word(0)) + size_t(word(19)) * 12;
    if (image.size() < 100 || pixels >= image.size())
        return -1;
    size_t lit = 0, total = 0;
    for (size_t at = pixels; at + 3 <= image.size(); at += 4 * 31)
    {
        ++total;
        if (image[at] != 0 || image[at + 1] != 0 || image[at + 2] != 0)
            ++lit;
    }
    return total == 0 ? -1 : int(lit * 1000 / total);
}
// The game in a window on a virtual display of its own, its saves in the
// folder, with the options. False when the game did not start; without a
// virtual display, skipReason says why.
bool StartWindowedGame(const TempFolder& folder, VirtualDisplay& display, ChildProcess& game,
                       const std::vector<std::string>& options, std::string& skipReason,
                       const char* screen = "1280x720x24")
{
    fs::create_directories(folder.m_path / "screen");
    if (!display.Start(folder.m_path / "screen", skipReason, screen))
        return false;
    KyGameProcessSupport::PresetAfterFirstStart(folder.m_path / "user");
    std::vector<std::string> argv = {KY_GAME_BINARY, "--data", SourceData(), "--user-dir",
                                     (folder.m_path / "user").string()};
    argv.insert(argv.end(), options.begin(), options.end());
    return game.Start(argv, GameEnvironment(display.Name(), folder.m_path), folder.m_path / "output.txt");
}
}  // namespace

// In a window, once the first legal screen shows, the screen is never all
// black until the first level frame: the loading screen covers the waits
// between the screens (the level's load after the front end above all).
TEST(KyGameWindowTest, NoScreenIsAllBlackFromTheLogoToTheFirstLevelFrame)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    VirtualDisplay display;
    ChildProcess game;
    std::string skip;
    const bool started = StartWindowedGame(folder, display, game, {"--play"}, skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_TRUE(started);
    // A screenshot every half second from the first lit one to the level.
    std::vector<int> shots;
    bool lit = false, level = false;
    const auto end = Clock::now() + std::chrono::seconds(kStartSeconds);
    while (Clock::now() < end && !level)
    {
        level = game.Output().find(kLevelRuns) != std::string::npos;
        const int share = NonBlackPerThousand(display.ScreenFile());
        lit = lit || share > 0;
        if (lit)
            shots.push_back(share);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    game.Signal(SIGTERM);
    ASSERT_TRUE(game.WaitForExit(60.0)) << game.Output();
    ASSERT_TRUE(lit) << "nothing was ever shown";
    ASSERT_TRUE(level) << game.Output();
    for (size_t i = 0; i < shots.size(); ++i)
        EXPECT_GT(shots[i], 0) << "the screen was all black " << i * 0.5 << " s after the first screen";
}

namespace
{
// The processor time of each of the process's job workers, by thread id: the
// threads named "KyJobWorker<n>". In nanoseconds on the processor where the
// kernel keeps them (schedstat): a worker's short turns every frame add up
// there, while the clock-tick counts of stat, sampled at the timer's
// interrupts, can miss them all on a busy machine. Else in clock ticks
// (user and system).
std::map<std::string, long long> JobWorkerTicks(pid_t pid)
{
    std::map<std::string, long long> ticks;
    std::error_code error;
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    for (const fs::directory_entry& task : fs::directory_iterator(tasks, error))
    {
        const std::string name = ReadFile(task.path() / "comm");
        if (name.rfind("KyJobWorker", 0) != 0)
            continue;
        const std::string schedstat = ReadFile(task.path() / "schedstat");
        if (!schedstat.empty())
        {
            ticks[task.path().filename().string()] = std::atoll(schedstat.c_str());
            continue;
        }
        // After the name's closing parenthesis: the state, then fields 4 to
        // 13, then utime and stime.
        const std::string stat = ReadFile(task.path() / "stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        long long user = 0, system = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
        {
            if (i == 14)
                user = std::atoll(field.c_str());
            else if (i == 15)
                system = std::atoll(field.c_str());
        }
        ticks[task.path().filename().string()] = user + system;
    }
    return ticks;
}
}  // namespace

// In a window at the pace of play, the level's world is ticked on the job
// workers too when the game asks for slices whenever the layers may: the
// game asked for three has three named worker threads, and
// while the shipped won-city script's player fights in the city they take
// processor time of their own.
TEST(KyGameWindowTest, TheJobWorkersTakeProcessorTimeInALevel)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    fs::create_directories(folder.m_path / "screen");
    VirtualDisplay display;
    std::string skip;
    if (!display.Start(folder.m_path / "screen", skip))
        GTEST_SKIP() << skip;
    const fs::path script = fs::path(KY_SOURCE_DIR) / "tests" / "app" / "won_city_one_player.script.txt";
    const fs::path user = folder.m_path / "user";
    KyGameProcessSupport::PresetForScript(user, ReadFile(script), KyGameProcessSupport::Pacing::Paced);
    const std::vector<std::string> argv = {KyGameProcessSupport::PlayBinary(), "--data", SourceData(), "--user-dir",
                                           user.string(), "--script", script.string(), "--job-workers", "3",
                                           "--job-slices", "always"};
    ChildProcess game;
    ASSERT_TRUE(game.Start(argv, GameEnvironment(display.Name(), folder.m_path), folder.m_path / "output.txt"));
    // The fight's first status line: the player fights in the level.
    ASSERT_TRUE(game.WaitForOutput(" fight at ", kStartSeconds)) << game.Output();
    const std::map<std::string, long long> before = JobWorkerTicks(game.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const std::map<std::string, long long> after = JobWorkerTicks(game.Pid());
    game.Signal(SIGTERM);
    ASSERT_TRUE(game.WaitForExit(60.0)) << game.Output();
    ASSERT_EQ(after.size(), 3u) << game.Output();
    long long worked = 0;
    for (const auto& [thread, ticks] : after)
        worked += ticks - (before.count(thread) != 0 ? before.at(thread) : 0);
    EXPECT_GT(worked, 0) << "the workers took no processor time in the level\n" << game.Output();
}

namespace
{
// A screenshot read from the screen file Xvfb keeps (an XWD image of 32-bit
// pixels, blue in the first byte); empty when unreadable.
struct Screenshot
{
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    std::vector<uint8_t> m_rgb;  // three bytes a pixel, row after row

    bool Read(const fs::path& screenFile)
    {
        const std::string image = ReadFile(screenFile);
        auto word = [&](size_t index) -> uint32_t {
            const size_t at = index * 4;
            if (at + 4 > image.size())
                return 0;
            return (uint32_t(uint8_t(image[at])) << 24) | (uint32_t(uint8_t(image[at + 1])) << 16) |
                   (uint32_t(uint8_t(image[at + 2])) << 8) | uint32_t(uint8_t(image[at + 3]));
        };
        m_width = word(4);
        m_height = word(5);
        const size_t rowBytes = word(12);
        const size_t pixels = size_t(word(0)) + size_t(word(19)) * 12;
        if (image.size() < 100 || m_width == 0 || m_height == 0 || rowBytes < m_width * 4 ||
            pixels + rowBytes * m_height > image.size())
            return false;
        m_rgb.resize(size_t(m_width) * m_height * 3);
        for (uint32_t y = 0; y < m_height; ++y)
            for (uint32_t x = 0; x < m_width; ++x)
            {
                const size_t from = pixels + y * rowBytes + x * 4;
                uint8_t* to = &m_rgb[(size_t(y) * m_width + x) * 3];
                to[0] = uint8_t(image[from + 2]);
                to[1] = uint8_t(image[from + 1]);
                to[2] = uint8_t(image[from]);
            }
        return true;
    }
    // The share (per thousand) of pixels that are black, of the whole screen
    // or of its top `rows` rows.
    int BlackPerThousand(uint32_t rows = UINT32_MAX) const
    {
        const size_t end = std::min(m_rgb.size(), size_t(std::min(rows, m_height)) * m_width * 3);
        size_t black = 0;
        for (size_t i = 0; i + 2 < end; i += 3)
            black += (m_rgb[i] < 8 && m_rgb[i + 1] < 8 && m_rgb[i + 2] < 8) ? 1 : 0;
        return end < 3 ? 1000 : int(black * 1000 / (end / 3));
    }
    // How many pixels lie within the tolerance of one of the colours
    // (0xRRGGBB, each channel), and the mean x of those pixels.
    size_t Count(const std::vector<uint32_t>& colours, int tolerance, double* meanX = nullptr) const
    {
        size_t count = 0;
        double sumX = 0.0;
        for (size_t i = 0; i + 2 < m_rgb.size(); i += 3)
            for (uint32_t colour : colours)
            {
                const int r = int(colour >> 16 & 0xFF), g = int(colour >> 8 & 0xFF), b = int(colour & 0xFF);
                if (std::abs(m_rgb[i] - r) <= tolerance && std::abs(m_rgb[i + 1] - g) <= tolerance &&
                    std::abs(m_rgb[i + 2] - b) <= tolerance)
                {
                    ++count;
                    sumX += double((i / 3) % m_width);
                    break;
                }
            }
        if (meanX != nullptr)
            *meanX = count == 0 ? -1.0 : sumX / double(count);
        return count;
    }
    // How many pixels of the rectangle [x0, x1) x [y0, y1) pass the test
    // (red, green, blue).
    template <typename Test>
    size_t CountIn(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Test test) const
    {
        size_t count = 0;
        for (uint32_t y = y0; y < std::min(y1, m_height); ++y)
            for (uint32_t x = x0; x < std::min(x1, m_width); ++x)
            {
                const uint8_t* p = &m_rgb[(size_t(y) * m_width + x) * 3];
                count += test(int(p[0]), int(p[1]), int(p[2])) ? 1 : 0;
            }
        return count;
    }
    // How many pixels lie within the tolerance of the colour in the rows
    // where at least a quarter of the width does: a band across the screen
    // (a kerb), not the posts and box tops drawn in the same colour.
    size_t CountInBands(uint32_t colour, int tolerance) const
    {
        const int r = int(colour >> 16 & 0xFF), g = int(colour >> 8 & 0xFF), b = int(colour & 0xFF);
        size_t count = 0;
        for (uint32_t y = 0; y < m_height; ++y)
        {
            const size_t inRow = CountIn(0, y, m_width, y + 1, [&](int pr, int pg, int pb) {
                return std::abs(pr - r) <= tolerance && std::abs(pg - g) <= tolerance && std::abs(pb - b) <= tolerance;
            });
            if (inRow * 4 >= m_width)
                count += inRow;
        }
        return count;
    }
};

// The skin colours of the player palettes ("duvev" in design/global/palettes.xml,
// drawn at each start) and the faux aliens' body. The purple skin and the
// faux aliens' body lie 10 apart in blue: counted within kCharacterTolerance,
// neither passes for the other.
const std::vector<uint32_t> kPlayerSkins = {0x3CB44B, 0x4363D8, 0xF58231, 0x911EB4};
const std::vector<uint32_t> kFauxAlienBody = {0x8E24AA};
constexpr int kCharacterTolerance = 4;
// The lit top edge of the street's kerb stones (the "ground" clip of
// anim/props), and the same edge under the city's level tint (a quarter of
// the way to 1, 0.9, 0.8: design/level/city_01.xml), which the other levels
// do not have. Hazard posts and box tops share the untinted colour, which is
// why the kerb is counted only where it runs across the screen.
constexpr uint32_t kKerbEdge = 0x8A939C;
constexpr uint32_t kKerbEdgeInTheCity = 0xA7A8A8;

struct KyLookCase
{
    const char* name;
    const char* option;  // the level's command-line option; null for the first level
    bool fauxAliens;     // the level starts with faux aliens on the street
    uint32_t kerbEdge;   // the street's kerb edge as the level draws it
};

class KyGameLookTest : public ::testing::TestWithParam<KyLookCase>
{
};
}  // namespace

// Each shipped level in a window at 1280 x 720, once it has played 15 s:
// the sky and backdrop leave almost nothing black, and nothing black along
// the top of the view however high the camera frames the fight (the HUD
// drawn over the sky there), the player stands near the middle of the screen
// in its palette's colour, the street's kerb runs along it and, in the city,
// faux aliens walk it. The screen is read every second from then on until a
// screenshot shows all of it (the level drops the player in and the camera
// settles), within a generous bound.
TEST_P(KyGameLookTest, TheLevelShowsItsSkyThePlayerAPropAndItsEnemies)
{
    const KyLookCase c = GetParam();
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    VirtualDisplay display;
    ChildProcess game;
    // The level waits behind its opening pages: a pad answers them as a
    // player would, a second after each opens.
    const std::string pages = (folder.m_path / "opening_pages.txt").string();
    std::ofstream(pages) << "PromptMenu 1 A again\n";
    std::vector<std::string> options = {"--play", "--input-script", pages};
    if (c.option != nullptr)
        options.push_back(c.option);
    std::string skip;
    const bool started = StartWindowedGame(folder, display, game, options, skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_TRUE(started);
    ASSERT_TRUE(game.WaitForOutput(kLevelRuns, kStartSeconds)) << game.Output();

    // Screens are read until one shows everything (the players land and the
    // camera settles within seconds), so a slow machine only takes longer.
    Screenshot shot;
    int black = 1000, blackTop = 1000;
    size_t player = 0, kerb = 0, faux = 0;
    double playerX = -1.0;
    bool seen = false;
    const auto end = Clock::now() + std::chrono::seconds(75);
    while (!seen && Clock::now() < end)
    {
        if (shot.Read(display.ScreenFile()))
        {
            black = shot.BlackPerThousand();
            blackTop = shot.BlackPerThousand(shot.m_height / 8);
            player = shot.Count(kPlayerSkins, kCharacterTolerance, &playerX);
            kerb = shot.CountInBands(c.kerbEdge, 12);
            faux = shot.Count(kFauxAlienBody, kCharacterTolerance);
            const double width = double(shot.m_width);
            seen = black < 100 && blackTop < 100 && player >= 400 && playerX > width * 0.15 &&
                   playerX < width * 0.85 && kerb >= 1000 && (!c.fauxAliens || faux >= 400);
        }
        if (!seen)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    game.Signal(SIGTERM);
    ASSERT_TRUE(game.WaitForExit(60.0)) << game.Output();
    EXPECT_TRUE(seen) << c.name << ": black " << black / 10.0 << " %, along the top " << blackTop / 10.0
                      << " %, player pixels " << player << " at x "
                      << playerX << ", kerb pixels " << kerb << ", faux alien pixels " << faux;
}

INSTANTIATE_TEST_SUITE_P(Levels, KyGameLookTest,
                         ::testing::Values(KyLookCase{"City", nullptr, true, kKerbEdgeInTheCity},
                                           KyLookCase{"Tutorial", "--tutorial", false, kKerbEdge},
                                           KyLookCase{"Checkpoint", "--checkpoint", false, kKerbEdge},
                                           KyLookCase{"Bonus", "--bonus", false, kKerbEdge}),
                         [](const ::testing::TestParamInfo<KyLookCase>& info) { return std::string(info.param.name); });

// The window opens on something a player can read: a second after it is
// shown, while the game thread and the game's own set-up are still coming
// up, the first legal screen fills it (not a black window until the legal
// screens start, seconds later).
TEST(KyGameFirstFrameTest, TheWindowShowsTheFirstLegalScreenASecondAfterItOpens)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    VirtualDisplay display;
    ChildProcess game;
    std::string skip;
    const bool started = StartWindowedGame(folder, display, game, {}, skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_TRUE(started);
    ASSERT_TRUE(game.WaitForOutput("calling ShowWindow", kStartSeconds)) << game.Output();
    const auto opened = Clock::now();
    std::this_thread::sleep_until(opened + std::chrono::seconds(1));
    // Xvfb's screen file is now and then unreadable for a moment (seen once
    // in a full run); a few reads a tenth of a second apart take the first
    // whole one.
    Screenshot shot;
    bool read = shot.Read(display.ScreenFile());
    for (int attempt = 0; attempt < 5 && !read; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        read = shot.Read(display.ScreenFile());
    }
    game.Signal(SIGTERM);
    ASSERT_TRUE(game.WaitForExit(60.0)) << game.Output();
    ASSERT_TRUE(read) << "the screen could not be read";
    // The legal screen's night sky covers the whole view; a black window
    // would leave (nearly) every pixel black.
    EXPECT_LT(shot.BlackPerThousand(), 100) << "the window was black a second after it opened";
    // Its sky's deep blue, top left.
    const uint8_t* corner = &shot.m_rgb[(size_t(40) * shot.m_width + 40) * 3];
    EXPECT_GT(int(corner[2]), int(corner[0]) + 10) << "not the legal screen's sky: rgb " << int(corner[0]) << ", "
                                                   << int(corner[1]) << ", " << int(corner[2]);
}

namespace
{
// The script of the title and main menu look: the title held for a while,
// then the keyboard's select opens the main menu, held for a while.
const char* const kTitleAndMainMenuScript = "wait InitialInteractiveMenu 240\n"
                                            "expect The first screen takes the players' presses 120\n"
                                            "idle 120\n"
                                            "press keyboard select 6\n"
                                            "wait MainMenu 120\n"
                                            "expect menu: MainMenu 10\n"
                                            "idle 600\n";

bool Near(int r, int g, int b, uint32_t colour, int tolerance)
{
    return std::abs(r - int(colour >> 16 & 0xFF)) <= tolerance && std::abs(g - int(colour >> 8 & 0xFF)) <= tolerance &&
           std::abs(b - int(colour & 0xFF)) <= tolerance;
}
}  // namespace

// In a window, the first screen names the game and what to press: the word
// "Vykb" in its lavender at its full size above the press line, the Enter
// key's cap whole above the view's bottom edge, and the build label whole in
// the lower left corner. On the main menu, offline, each leaderboard panel
// shows its header and the lines that the scores need the online service.
TEST(KyGameWindowTest, TheTitleNamesTheGameAndTheMainMenusLeaderboardsSayWhatTheyNeed)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const fs::path script = folder.m_path / "title.script.txt";
    std::ofstream(script) << kTitleAndMainMenuScript;
    VirtualDisplay display;
    ChildProcess game;
    std::string skip;
    const bool started = StartWindowedGame(folder, display, game, {"--script", script.string()}, skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_TRUE(started);
    ASSERT_TRUE(game.WaitForOutput(kFirstScreenTakesPresses, kStartSeconds)) << game.Output();

    // The title: screens are read until one shows it grown in (or the main
    // menu comes). A word, not a block of its colour: its letters fill well
    // under two thirds of the box around them, which is over 450 wide.
    const auto title = [](const Screenshot& shot, double& fill, uint32_t& width) {
        uint32_t left = shot.m_width, right = 0, top = shot.m_height, bottom = 0;
        size_t lavender = 0;
        for (uint32_t y = 0; y < std::min(460u, shot.m_height); ++y)
            for (uint32_t x = 0; x < shot.m_width; ++x)
            {
                const uint8_t* p = &shot.m_rgb[(size_t(y) * shot.m_width + x) * 3];
                if (!Near(p[0], p[1], p[2], 0xDD83FF, 12))
                    continue;
                ++lavender;
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
        width = right > left ? right - left : 0;
        fill = lavender == 0 ? 1.0 : double(lavender) / (double(width) * double(bottom - top));
        return lavender;
    };
    const auto cap = [](const Screenshot& shot, uint32_t y0, uint32_t y1) {
        return shot.CountIn(560, y0, 720, y1, [](int r, int g, int b) { return Near(r, g, b, 0xDDDDDD, 6); });
    };
    // The label's grey over the dark backdrop, from its place 8 to the right.
    const auto label = [](const Screenshot& shot) {
        return shot.CountIn(8, 696, 140, 716, [](int r, int g, int b) {
            return r > 70 && std::abs(r - g) < 24 && std::abs(r - b) < 40;
        });
    };
    Screenshot shot;
    size_t word = 0, capAbove = 0, capAtEdge = 0, labelPixels = 0;
    double fill = 1.0;
    uint32_t wordWidth = 0;
    bool seen = false;
    // The script holds the title 120 frames (the word grows in within 40); a
    // slow machine only takes longer.
    const auto titleEnd = Clock::now() + std::chrono::seconds(60);
    while (!seen && Clock::now() < titleEnd && game.Output().find("menu: MainMenu") == std::string::npos)
    {
        if (shot.Read(display.ScreenFile()))
        {
            word = title(shot, fill, wordWidth);
            capAbove = cap(shot, 600, 700);
            capAtEdge = cap(shot, 700, 720);
            labelPixels = label(shot);
            seen = word > 15000 && fill < 0.65 && wordWidth > 450 && capAbove > 2000 && capAtEdge == 0 &&
                   labelPixels > 60;
        }
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(seen) << "title pixels " << word << " filling " << fill << " of a box " << wordWidth
                      << " wide, cap pixels " << capAbove << " above y 700 and " << capAtEdge
                      << " below, build label pixels " << labelPixels;

    // The main menu's two panels, offline.
    ASSERT_TRUE(game.WaitForOutput("menu: MainMenu", 120)) << game.Output();
    const auto white = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
    size_t header0 = 0, panel0 = 0, header1 = 0, panel1 = 0;
    seen = false;
    // The script holds the main menu 600 frames.
    const auto end = Clock::now() + std::chrono::seconds(15);
    while (!seen && Clock::now() < end && game.Output().find("script: done") == std::string::npos)
    {
        if (shot.Read(display.ScreenFile()))
        {
            header0 = shot.CountIn(880, 78, 1160, 106, white);
            panel0 = shot.CountIn(840, 110, 1200, 360, white);
            header1 = shot.CountIn(880, 378, 1160, 406, white);
            panel1 = shot.CountIn(840, 410, 1200, 660, white);
            seen = header0 > 150 && panel0 > 300 && header1 > 150 && panel1 > 300;
        }
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    game.Signal(SIGTERM);
    ASSERT_TRUE(game.WaitForExit(60.0)) << game.Output();
    EXPECT_TRUE(seen) << "white pixels: header 0 " << header0 << ", panel 0 " << panel0 << ", header 1 " << header1
                      << ", panel 1 " << panel1;
}

// A fresh folder's game is borderless over the whole screen, also where no
// window manager answers a full-screen request: on a screen larger than the
// game's view the window grows to the screen and the frames fill it, the
// strip past 1280 x 720 as lit as the rest.
TEST(KyGameWindowTest, AFreshFoldersBorderlessWindowCoversAScreenLargerThanTheView)
{
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    VirtualDisplay display;
    ChildProcess game;
    std::string skip;
    const bool started = StartWindowedGame(folder, display, game, {}, skip, "1600x900x24");
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_TRUE(started);
    ASSERT_TRUE(game.WaitForOutput(kFirstScreenTakesPresses, kStartSeconds)) << game.Output();
    const auto lit = [](int r, int g, int b) { return r > 8 || g > 8 || b > 8; };
    Screenshot shot;
    size_t inside = 0, right = 0, below = 0;
    bool covered = false;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!covered && Clock::now() < end)
    {
        if (shot.Read(display.ScreenFile()) && shot.m_width == 1600 && shot.m_height == 900)
        {
            inside = shot.CountIn(0, 0, 1280, 720, lit);
            right = shot.CountIn(1300, 0, 1600, 900, lit);
            below = shot.CountIn(0, 740, 1600, 900, lit);
            // The title's backdrop lights nearly every pixel.
            covered = inside > 1280 * 720 * 9 / 10 && right > 300 * 900 * 9 / 10 && below > 1600 * 160 * 9 / 10;
        }
        if (!covered)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    game.Signal(SIGTERM);
    EXPECT_TRUE(game.WaitForExit(60.0)) << game.Output();
    EXPECT_TRUE(covered) << "lit pixels: " << inside << " in the top-left 1280 x 720, " << right
                         << " right of x 1300, " << below << " below y 740";
}

namespace
{
// The save-failure banner as a screenshot shows it: the edges of its frame
// (rows across the top of the screen where 400 or more pixels have the
// frame's violet) and, between them, the pixels of the message's light
// violet letters and, right of the message, the white letters of the name.
struct BannerSight
{
    bool m_any = false;    // an edge of the frame is on the screen
    bool m_whole = false;  // both edges, a banner's height apart
    uint32_t m_left = 0, m_right = 0, m_top = 0, m_bottom = 0;  // the frame, when whole
    size_t m_textPixels = 0;
    uint32_t m_textLeft = UINT32_MAX, m_textRight = 0;
    size_t m_namePixels = 0;
    // Letters of the name past the frame's right edge, in the bar's rows.
    size_t m_pastFrame = 0;
};

BannerSight SeeBanner(const Screenshot& shot)
{
    const auto near = [](int r, int g, int b, uint32_t colour, int tolerance) {
        return std::abs(r - int(colour >> 16 & 0xFF)) <= tolerance &&
               std::abs(g - int(colour >> 8 & 0xFF)) <= tolerance && std::abs(b - int(colour & 0xFF)) <= tolerance;
    };
    constexpr uint32_t kFrame = 0xDD83FF;
    // The message's letters and their smoothed edges over the dark fill stay
    // violet (blue well above green); the name's are white or grey.
    const auto violet = [](int r, int g, int b) { return r >= 100 && b - g >= 35; };
    const auto white = [](int r, int g, int b) { return std::min({r, g, b}) >= 200; };
    BannerSight sight;
    std::vector<uint32_t> edges;
    for (uint32_t y = 0; y < std::min(shot.m_height, 200u); ++y)
        if (shot.CountIn(0, y, shot.m_width, y + 1, [&](int r, int g, int b) { return near(r, g, b, kFrame, 6); }) >= 400)
            edges.push_back(y);
    sight.m_any = !edges.empty();
    if (edges.size() < 2 || edges.back() - edges.front() < 50)
        return sight;
    sight.m_whole = true;
    sight.m_top = edges.front();
    sight.m_bottom = edges.back();
    const uint32_t middle = (sight.m_top + sight.m_bottom) / 2;
    sight.m_left = shot.m_width;
    for (uint32_t x = 0; x < shot.m_width; ++x)
    {
        const uint8_t* p = &shot.m_rgb[(size_t(middle) * shot.m_width + x) * 3];
        if (near(p[0], p[1], p[2], kFrame, 6))
        {
            sight.m_left = std::min(sight.m_left, x);
            sight.m_right = x;
        }
    }
    for (uint32_t y = sight.m_top + 4; y + 4 < sight.m_bottom; ++y)
        for (uint32_t x = sight.m_left + 4; x + 4 < sight.m_right; ++x)
        {
            const uint8_t* p = &shot.m_rgb[(size_t(y) * shot.m_width + x) * 3];
            if (!violet(p[0], p[1], p[2]))
                continue;
            ++sight.m_textPixels;
            sight.m_textLeft = std::min(sight.m_textLeft, x);
            sight.m_textRight = std::max(sight.m_textRight, x);
        }
    if (sight.m_textPixels != 0)
        sight.m_namePixels = shot.CountIn(sight.m_textRight + 1, sight.m_top + 4, sight.m_right - 4,
                                          sight.m_bottom - 4, white);
    sight.m_pastFrame = shot.CountIn(sight.m_right + 1, sight.m_top + 4, std::min(shot.m_width, sight.m_right + 60),
                                     sight.m_bottom - 4, white);
    return sight;
}

int Occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
}  // namespace

// A save that fails, in a window: a played profile on a small file system
// made read-only before the game starts. The level's first save cannot be
// written, and the game says so once: a banner slides in at the top of the
// screen, centred, with "Your profile could not be saved." on one line
// inside its frame and the player's name after it, and is not shown again
// while the saves are tried again. (Without the banner drawn, or its
// message, no screenshot shows them; a banner for each try shows more than
// once; a name drawn where its label stands by itself, at the screen's top
// left corner, is missing from the banner.) The player's name is of the
// longest a profile holds (24 characters) in the widest letters: it is
// fitted inside the frame, none of it past the frame's right edge.
TEST(KyGameWindowTest, ASaveThatFailsIsToldOnceByABannerOnTheScreen)
{
    // The profile takes the platform user's name.
    const std::string longName = "USER=" + std::string(24, 'W');
    TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    KyGameProcessSupport::SmallFileSystem small(folder.m_path.string());
    if (!small.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here (mounting needs root): a read-only folder is writable to root";
    const fs::path user = fs::path(small.Path()) / "user";
    KyGameProcessSupport::PresetAfterFirstStart(user);
    {
        ChildProcess played;
        std::vector<std::string> environment = GameEnvironment("", folder.m_path);
        environment.push_back(longName);
        ASSERT_TRUE(played.Start({KY_GAME_BINARY, "--headless", "--play", "--play-frames", "60", "--data", SourceData(),
                                  "--user-dir", user.string()},
                                 environment, folder.m_path / "played.txt"));
        ASSERT_TRUE(played.WaitForExit(kStartSeconds)) << played.Output();
        ASSERT_EQ(played.Status(), 0) << played.Output();
    }
    ASSERT_TRUE(small.MakeReadOnly());

    VirtualDisplay display;
    std::string reason;
    if (!StartScreen(folder.m_path, display, reason))
        GTEST_SKIP() << reason;
    const std::string pages = (folder.m_path / "opening_pages.txt").string();
    std::ofstream(pages) << "PromptMenu 1 A again\n";
    ChildProcess game;
    std::vector<std::string> environment = GameEnvironment(display.Name(), folder.m_path);
    environment.push_back(longName);
    ASSERT_TRUE(game.Start({KY_GAME_BINARY, "--play", "--input-script", pages, "--data", SourceData(), "--user-dir",
                            user.string()},
                           environment, folder.m_path / "output.txt"));

    // Screenshots from the start (the first save fails while the level
    // loads) until ten seconds after the banner's line: the sightings of a
    // banner, each run of screenshots that show one counted once.
    const std::string told = "The banner tells that game user 0's profile could not be saved";
    BannerSight whole;
    int sightings = 0;
    bool shown = false;
    auto until = Clock::now() + std::chrono::seconds(kStartSeconds);
    bool toldSeen = false;
    while (Clock::now() < until)
    {
        if (!toldSeen && game.Output().find(told) != std::string::npos)
        {
            toldSeen = true;
            until = Clock::now() + std::chrono::seconds(10);
        }
        Screenshot shot;
        if (shot.Read(display.ScreenFile()))
        {
            const BannerSight sight = SeeBanner(shot);
            if (sight.m_any && !shown)
                ++sightings;
            shown = sight.m_any;
            if (sight.m_whole && sight.m_textPixels > whole.m_textPixels)
                whole = sight;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The shutdown would wait its ten seconds for the saves that keep
    // failing: a second signal ends it at once.
    game.Signal(SIGTERM);
    EXPECT_TRUE(game.WaitForOutput("KyEngine::Run the frame loop ended after", 60)) << game.Output();
    game.Signal(SIGTERM);
    ASSERT_TRUE(game.WaitForExit(60.0)) << game.Output();
    ASSERT_TRUE(toldSeen) << game.Output();
    EXPECT_EQ(Occurrences(game.Output(), told), 1) << game.Output();
    EXPECT_EQ(Occurrences(game.Output(), "Failed to save profile for game user 0"), 1) << game.Output();

    ASSERT_TRUE(whole.m_whole) << "no screenshot showed the banner whole";
    EXPECT_EQ(sightings, 1) << "the banner was shown more than once";
    const double centre = (whole.m_left + whole.m_right) / 2.0;
    EXPECT_NEAR(centre, 640.0, 8.0) << "the banner is not centred";
    EXPECT_GE(whole.m_right - whole.m_left, 400u) << "the banner's frame";
    // The message: one line of letters inside the frame, as wide as its
    // English text is drawn (about 245 pixels), starting at its left part.
    EXPECT_GE(whole.m_textPixels, 300u) << "no message in the banner";
    EXPECT_GE(whole.m_textRight - whole.m_textLeft, 200u) << "the message is cut";
    EXPECT_LE(whole.m_textRight - whole.m_textLeft, 300u) << "letters beside the message";
    EXPECT_LT(whole.m_textLeft, whole.m_left + 80) << "the message does not start at the banner's left";
    EXPECT_GE(whole.m_namePixels, 40u) << "no name after the message inside the banner";
    EXPECT_EQ(whole.m_pastFrame, 0u) << "the name runs past the banner's right edge";
}
