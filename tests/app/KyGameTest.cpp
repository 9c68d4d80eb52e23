#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <chrono>
#include <thread>

#include "app/KyGame.h"
#include "engine/core/PlatformKyEngine.h"
#include "platform/window/PlatformOffscreenVideo.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "engine/resource/KyGamePreferencesManager.h"
#include "engine/resource/storage/KyStorageManager.h"
#include "game/flow/KyGameManager.h"
#include "platform/gfx/PlatformGfxNullSystem.h"
#include "platform/online/PlatformOnline.h"
#include "tests/app/KyPlayedProfileFile.h"
#include "tests/app/KyGameProcessSupport.h"

namespace
{
// Removes the folders that MakeTempFolder made during a test when the test ends.
class TempFolderCleaner : public ::testing::EmptyTestEventListener
{
public:
    static std::vector<std::string>& Folders()
    {
        static std::vector<std::string> s_folders;
        return s_folders;
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        for (const std::string& folder : Folders())
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
        Folders().clear();
    }
};

[[maybe_unused]] const bool g_tempFolderCleanerInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TempFolderCleaner);
    return true;
}();

std::string MakeTempFolder()
{
    char pattern[] = "/tmp/kygame-test-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (!folder)
        return "";
    TempFolderCleaner::Folders().push_back(folder);
    // Runs start as after a first one (the first start's GPU timing done).
    KyGameProcessSupport::PresetAfterFirstStart(folder);
    return folder;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct RunResult
{
    int exitCode = -1;
    std::string output;
};

// Runs the game binary with the arguments, capturing its standard output.
RunResult RunGame(const std::string& arguments)
{
    RunResult result;
    const char* binary = KY_GAME_BINARY;
    const std::string command = std::string(binary) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe))
        result.output += buffer;
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
}  // namespace

TEST(KyGameEngineParams, PreferencesChooseTheWindowGeometry)
{
    struct Case
    {
        const char* name;
        uint8_t fullscreen, windowMode;
        int32_t width, height, fsWidth, fsHeight;
        uint32_t fsRefresh;
        int32_t expectWidth, expectHeight;
        uint32_t expectRefresh;
    };
    const Case cases[] = {
        {"windowed, unsaved size", 0, 1, -1, -1, -1, -1, 0, 1280, 720, 0},
        {"windowed, saved size", 0, 1, 1600, 900, -1, -1, 0, 1600, 900, 0},
        {"borderless full screen uses the window size", 1, 1, 1024, 768, 1920, 1080, 75, 1024, 768, 0},
        {"exclusive, saved mode", 1, 0, -1, -1, 1920, 1080, 144, 1920, 1080, 144},
        {"exclusive, no refresh rate", 1, 0, -1, -1, 1920, 1080, 0, 2560, 1440, 60},
        {"exclusive, unsaved size", 1, 0, -1, -1, -1, 1080, 60, 2560, 1440, 60},
    };
    for (const Case& c : cases)
    {
        KySystemPreferences prefs;
        prefs.m_windowIsFullscreen = c.fullscreen;
        prefs.m_windowIsWindowMode = c.windowMode;
        prefs.m_windowWidth = c.width;
        prefs.m_windowHeight = c.height;
        prefs.m_windowFullscreenWidth = c.fsWidth;
        prefs.m_windowFullscreenHeight = c.fsHeight;
        prefs.m_windowFullscreenRefreshRate = c.fsRefresh;
        KyEngineParams params;
        KyGame::BuildEngineParams(prefs, 2560, 1440, params);
        EXPECT_EQ(params.m_windowWidth, c.expectWidth) << c.name;
        EXPECT_EQ(params.m_windowHeight, c.expectHeight) << c.name;
        EXPECT_EQ(params.m_refreshRate, c.expectRefresh) << c.name;
        EXPECT_EQ((params.m_flags & kEngineParamFullscreen) != 0, c.fullscreen != 0) << c.name;
    }

    KySystemPreferences prefs;
    prefs.m_maxFrameRate = 144;
    KyEngineParams params;
    KyGame::BuildEngineParams(prefs, 1920, 1080, params);
    EXPECT_EQ(params.m_frameRateCap, 144u);
    EXPECT_EQ(params.m_timeStepMode, 1u);
    EXPECT_EQ(params.m_gameViewWidth, 1280u);
    EXPECT_EQ(params.m_gameViewHeight, 720u);
    EXPECT_FLOAT_EQ(params.m_pixelsPerWorldUnit, 96.0f);
    EXPECT_EQ(params.m_movieClipTableCapacity, 4096u);
    EXPECT_EQ(params.m_instancedMovieClipTableCapacity, 100000u);
    EXPECT_EQ(params.m_vxaMeshTableCapacity, 16384u);
    EXPECT_EQ(params.m_textureTableCapacity, 128u);
    EXPECT_NE(params.m_flags & kEngineParamMultithreadedDevice, 0);
    EXPECT_FLOAT_EQ(params.m_clearColor[3], 1.0f);
    EXPECT_FALSE(params.m_windowClassName.Length() == 0);
}

TEST(KyAppOptionsTest, ReadsTheCommandLine)
{
    const char* argv[] = {"kygame",  "--headless", "--frames", "120", "--user-dir", "/tmp/x", "+connect_lobby", "5",
                          "--exit-at-front-end"};
    const KyAppOptions options = KyAppOptions::Parse(9, argv);
    EXPECT_TRUE(options.m_headless);
    EXPECT_TRUE(options.m_exitAtFrontEnd);
    EXPECT_FALSE(KyAppOptions::Parse(2, argv).m_exitAtFrontEnd);
    EXPECT_EQ(options.m_frameLimit, 120u);
    EXPECT_EQ(options.m_userFolder, "/tmp/x");
    EXPECT_TRUE(options.m_error.empty());

    const char* bad[] = {"kygame", "--frames", "ten"};
    EXPECT_FALSE(KyAppOptions::Parse(3, bad).m_error.empty());
    const char* missing[] = {"kygame", "--user-dir"};
    EXPECT_FALSE(KyAppOptions::Parse(2, missing).m_error.empty());
    // An option where the value should be: the value was left out.
    const char* skipped[] = {"kygame", "--user-dir", "--headless"};
    EXPECT_EQ(KyAppOptions::Parse(3, skipped).m_error, "--user-dir needs a value");
    const char* unknown[] = {"kygame", "--headless", "--bogus"};
    EXPECT_EQ(KyAppOptions::Parse(3, unknown).m_error, "unknown option '--bogus'");
    // The switches the game and the online layer read pass.
    const char* switches[] = {"kygame", "-LED", "-in_game_invite", "+connect_lobby", "77"};
    EXPECT_TRUE(KyAppOptions::Parse(5, switches).m_error.empty());

    const char* play[] = {"kygame", "--play-frames", "30"};
    const KyAppOptions playing = KyAppOptions::Parse(3, play);
    EXPECT_TRUE(playing.m_play);
    EXPECT_EQ(playing.m_playFrames, 30u);
    EXPECT_FALSE(playing.m_tutorial);
    const char* tutorial[] = {"kygame", "--tutorial"};
    EXPECT_TRUE(KyAppOptions::Parse(2, tutorial).m_play) << "the tutorial is played like any level";
    EXPECT_TRUE(KyAppOptions::Parse(2, tutorial).m_tutorial);
    const char* level[] = {"kygame", "--level", "city_04.xml"};
    EXPECT_TRUE(KyAppOptions::Parse(3, level).m_play);
    EXPECT_EQ(KyAppOptions::Parse(3, level).m_levelFile, "city_04.xml");
    EXPECT_EQ(KyAppOptions::Parse(2, level).m_error, "--level needs a value");
    const char* buildMode[] = {"kygame", "--build-mode-menu"};
    EXPECT_TRUE(KyAppOptions::Parse(2, buildMode).m_buildModeMenu);
    EXPECT_FALSE(KyAppOptions::Parse(2, buildMode).m_play) << "the menus, not a level";
    for (const char* value : {"0", "-3", "x", "2000000"})
    {
        const char* badPlay[] = {"kygame", "--play-frames", value};
        EXPECT_FALSE(KyAppOptions::Parse(3, badPlay).m_error.empty()) << value;
    }
    // A scripted run's seed: a whole number that fits 32 bits, never 0.
    const char* seeded[] = {"kygame", "--script", "run.txt", "--seed", "4294967295"};
    EXPECT_EQ(KyAppOptions::Parse(5, seeded).m_seed, 4294967295u);
    EXPECT_TRUE(KyAppOptions::Parse(5, seeded).m_error.empty());
    EXPECT_EQ(KyAppOptions::Parse(1, seeded).m_seed, 0u) << "none named: the default";
    for (const char* value : {"0", "-1", "4294967296", "7x", ""})
    {
        const char* badSeed[] = {"kygame", "--script", "run.txt", "--seed", value};
        EXPECT_FALSE(KyAppOptions::Parse(5, badSeed).m_error.empty()) << value;
    }
    // Which frames a scripted run draws: every one unless it asks for its
    // looks' only, or for those and its layout's.
    const struct
    {
        std::vector<const char*> argv;
        bool looksOnly;
        bool layoutFrames;
        const char* error;
    } kDraws[] = {
        {{"kygame", "--script", "run.txt"}, false, false, ""},
        {{"kygame", "--script", "run.txt", "--draw", "looks"}, true, false, ""},
        {{"kygame", "--draw", "looks", "--script", "run.txt"}, true, false, ""},
        {{"kygame", "--script", "run.txt", "--draw", "every"}, false, false, ""},
        {{"kygame", "--script", "run.txt", "--layout", "l.txt", "--draw", "layout"}, true, true, ""},
        {{"kygame", "--script", "run.txt", "--draw", "layout"}, true, true,
         "--draw layout draws the frames --layout writes: it needs --layout FILE"},
        {{"kygame", "--draw", "looks"}, true, false, "--draw chooses the frames a scripted run draws: it needs --script PATH"},
        {{"kygame", "--draw", "every"}, false, false, "--draw chooses the frames a scripted run draws: it needs --script PATH"},
        {{"kygame", "--script", "run.txt", "--draw", "some"}, false, false,
         "--draw needs 'every', 'looks' or 'layout', not 'some'"},
        {{"kygame", "--script", "run.txt", "--draw"}, false, false, "--draw needs a value"},
        {{"kygame", "--script", "run.txt", "--clock", "slow"}, false, false, "--clock needs 'fixed' or 'wall', not 'slow'"},
    };
    for (const auto& draw : kDraws)
    {
        const KyAppOptions parsed = KyAppOptions::Parse(int(draw.argv.size()), draw.argv.data());
        EXPECT_EQ(parsed.m_error, draw.error) << draw.argv.size();
        if (parsed.m_error.empty())
        {
            EXPECT_EQ(parsed.m_drawLooksOnly, draw.looksOnly) << draw.argv.size();
            EXPECT_EQ(parsed.m_drawLayoutFrames, draw.layoutFrames) << draw.argv.size();
        }
    }
    // How the world layers choose their slices: by cost unless asked always.
    const struct
    {
        std::vector<const char*> argv;
        bool always;
        const char* error;
    } kSlices[] = {
        {{"kygame"}, false, ""},
        {{"kygame", "--job-slices", "by-cost"}, false, ""},
        {{"kygame", "--job-slices", "always"}, true, ""},
        {{"kygame", "--job-slices", "sometimes"}, false, "--job-slices needs 'by-cost' or 'always', not 'sometimes'"},
        {{"kygame", "--job-slices"}, false, "--job-slices needs a value"},
    };
    for (const auto& slices : kSlices)
    {
        const KyAppOptions parsed = KyAppOptions::Parse(int(slices.argv.size()), slices.argv.data());
        EXPECT_EQ(parsed.m_error, slices.error) << slices.argv.size();
        EXPECT_EQ(parsed.m_jobSlicesAlways, slices.always) << slices.argv.size();
    }
    // The frame limit: a whole number of at least one frame that fits 64 bits.
    for (const char* value : {"0", "-1", "18446744073709551616", "99999999999999999999999", "5x"})
    {
        const char* badFrames[] = {"kygame", "--frames", value};
        EXPECT_FALSE(KyAppOptions::Parse(3, badFrames).m_error.empty()) << value;
    }
    const char* mostFrames[] = {"kygame", "--frames", "18446744073709551615"};
    EXPECT_EQ(KyAppOptions::Parse(3, mostFrames).m_frameLimit, 18446744073709551615ull);
}

// Whole numbers on the command line are digits alone: no sign, no space, no
// base, however the C library would read them.
TEST(KyAppOptionsTest, WholeNumbersAreDigitsAlone)
{
    const char* const kOptions[] = {"--frames", "--play-frames", "--seed"};
    const char* const kRefused[] = {"+5", " 7", "7 ", "\t7", "0x10", "-0", "1e3", "5.0", "", "٣"};
    for (const char* option : kOptions)
    {
        for (const char* value : kRefused)
        {
            const char* argv[] = {"kygame", "--script", "run.txt", option, value};
            EXPECT_NE(KyAppOptions::Parse(5, argv).m_error.find("needs a whole number"), std::string::npos)
                << option << " '" << value << "'";
        }
        const char* argv[] = {"kygame", "--script", "run.txt", option, "0012"};
        const KyAppOptions leading = KyAppOptions::Parse(5, argv);
        EXPECT_TRUE(leading.m_error.empty()) << option << ": " << leading.m_error;
        EXPECT_EQ(leading.m_frameLimit + leading.m_playFrames + leading.m_seed, 12u) << option;
    }
}

// "--level" names a level file of the default playlist, compared as it
// stands: anything else (a path among them) is refused with the list.
TEST(KyAppOptionsTest, ALevelIsANameOfTheDefaultPlaylist)
{
    const std::string data = std::string(KY_SOURCE_DIR) + "/data";
    const std::vector<std::string> files = KyAppOptions::PlaylistLevelFiles(data);
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files.front(), "city_01.xml");
    for (const char* level : {"", "city_01.xml", "city_06.xml", "level_checkpoint.xml", "level_bonus.xml"})
        EXPECT_EQ(KyAppOptions::CheckPlaylistLevel(data, level), "") << level;
    for (const char* level : {"nonexistent.xml", "../../etc/passwd", "design/level/city_01.xml", "./city_01.xml",
                              "city_01", "CITY_01.XML", " city_01.xml"})
    {
        const std::string fault = KyAppOptions::CheckPlaylistLevel(data, level);
        EXPECT_EQ(fault.rfind("--level needs a level of the default playlist (city_01.xml, city_02.xml", 0), 0u)
            << level << ": " << fault;
        EXPECT_NE(fault.find(std::string("not '") + level + "'"), std::string::npos) << fault;
    }
    // A data folder without the playlist says which file it misses.
    EXPECT_EQ(KyAppOptions::CheckPlaylistLevel(std::string(KY_SOURCE_DIR) + "/docs", "city_01.xml"),
              "--level city_01.xml: the data folder's 'design/playlists/level/levels.xml' lists no level");
}

namespace
{
std::vector<std::string> g_steps;
void RecordStep(const char* step) { g_steps.push_back(step); }

KyAppOptions HeadlessOptions(const std::string& userFolder, uint64_t frames)
{
    KyAppOptions options;
    options.m_headless = true;
    options.m_frameLimit = frames;
    options.m_userFolder = userFolder;
    options.m_dataFolder = std::string(KY_SOURCE_DIR) + "/data";
    return options;
}

// Runs the program in this process; g_steps receives its shutdown steps.
void RunMain(const char* commandLine, const KyAppOptions& options, int status = 0)
{
    g_steps.clear();
    KyGame::SetShutdownObserver(&RecordStep);
    EXPECT_EQ(KyGame::Main(commandLine, options), status);
    KyGame::SetShutdownObserver(nullptr);
}
}  // namespace

TEST(KyGameMainTest, RunsFramesAndShutsDownInOrder)
{
    const std::string folder = MakeTempFolder();
    ASSERT_FALSE(folder.empty());
    RunMain("--headless --frames 10", HeadlessOptions(folder, 10));

    const std::vector<std::string> expected = {"game thread", "game manager", "storage manager", "engine", "online"};
    EXPECT_EQ(g_steps, expected);
    EXPECT_EQ(KyEngine::GetInstance(), nullptr);
    EXPECT_EQ(KyGameManager::PeekInstance(), nullptr);
    EXPECT_EQ(KyStorageManager::GetInstance(), nullptr);
    EXPECT_FALSE(PlatformOnline::IsInitialised());
    EXPECT_STREQ(KyEngine::GetCommandLine(), "--headless --frames 10");

    const std::string log = ReadFile(folder + "/startup.txt");
    const size_t steam = log.find("steam initialized");
    const size_t window = log.find("building d3d window");
    const size_t renderer = log.find("initializing renderer");
    const size_t engine = log.find("initializing engine");
    ASSERT_NE(steam, std::string::npos);
    ASSERT_NE(engine, std::string::npos);
    EXPECT_LT(steam, window);
    EXPECT_LT(window, renderer);
    EXPECT_LT(renderer, engine);
}

// The program on its own data, headless: the start-up loads the palette
// library that every palette key resolves against, and the game user manager
// makes the game users (with their pads) that input reaches.
TEST(KyGameMainTest, AHeadlessRunLoadsThePaletteLibraryAndCreatesTheGameUsers)
{
    const std::string folder = MakeTempFolder();
    ASSERT_FALSE(folder.empty());
    // Start-up progress, from the game thread and the loaders' worker.
    class StartupLines : public KyLogListener
    {
    public:
        void OnLogMessage(int32_t, const KyLogChannel&, const char*, const char*, const char* text) override
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_lines.emplace_back(text);
        }
        bool Has(const std::string& text)
        {
            std::lock_guard<std::mutex> guard(m_lock);
            return std::find(m_lines.begin(), m_lines.end(), text) != m_lines.end();
        }

    private:
        std::mutex m_lock;
        std::vector<std::string> m_lines;
    } lines;
    KySingleton<KyLogManager>::GetInstance()->AddListener(&lines, g_logChannelStartup.Bit());
    // The palette library is queued by the start-up state's fourth step; the
    // run goes on to the front end, so that a slow machine reaches it too.
    KyAppOptions options = HeadlessOptions(folder, 0);
    options.m_dataFolder = std::string(KY_SOURCE_DIR) + "/data";
    options.m_exitAtFrontEnd = true;
    RunMain("--headless --exit-at-front-end", options);
    if (KyLogManager* log = KyLogManager::PeekInstance())
        log->RemoveListener(&lines);

    EXPECT_TRUE(lines.Has("palette library 'design\\global\\palettes.xml' loaded (3 palette groups)"));
    EXPECT_TRUE(lines.Has("created 4 local and 4 remote game users"));
}

TEST(KyGameMainTest, AStartUpThatFailsTearsDownWhatItStarted)
{
    const std::string folder = MakeTempFolder();
    ASSERT_FALSE(folder.empty());
    // The online layer, the storage manager and the game manager are up when
    // the engine fails: its device has no stencil buffer.
    PlatformGfxNullSystem* system = new PlatformGfxNullSystem();
    PlatformGfxCaps caps;
    caps.m_stencilBits = 0;
    system->SetCaps(caps);
    PlatformKyEngine::SetNextGfxSystem(system);
    RunMain("--headless", HeadlessOptions(folder, 10), 1);

    const std::vector<std::string> expected = {"game manager", "storage manager", "engine", "online"};
    EXPECT_EQ(g_steps, expected);
    EXPECT_EQ(KyEngine::GetInstance(), nullptr);
    EXPECT_EQ(KyGameManager::PeekInstance(), nullptr);
    EXPECT_EQ(KyStorageManager::GetInstance(), nullptr);
    EXPECT_FALSE(PlatformOnline::IsInitialised());
    EXPECT_NE(ReadFile(folder + "/startup.txt").find("Failed to support 24-bit z-buffer/8-bit stencil buffer."),
              std::string::npos);

    // The next start-up goes through as if nothing had happened.
    RunMain("--headless", HeadlessOptions(folder, 3));
    EXPECT_EQ(g_steps.front(), "game thread");
    EXPECT_EQ(KyEngine::GetInstance(), nullptr);
    EXPECT_FALSE(PlatformOnline::IsInitialised());
}

TEST(KyGameMainTest, AWindowedRunEndsCleanlyWhenTheWindowIsClosed)
{
    std::string reason;
    if (!UseOffscreenVideo(reason))
        GTEST_SKIP() << reason;
    const std::string folder = MakeTempFolder();
    ASSERT_FALSE(folder.empty());
    KyAppOptions options;
    options.m_userFolder = folder;
    options.m_dataFolder = std::string(KY_SOURCE_DIR) + "/data";
    options.m_frameLimit = 0;

    // Closes the window once the game has started; a watchdog ends a run that
    // does not react within its time so that a fault fails instead of hanging.
    // The helper thread speaks only to SDL's event queue, never to the engine.
    std::atomic<bool> started{false};
    class StartWatcher : public KyLogListener
    {
    public:
        explicit StartWatcher(std::atomic<bool>& started) : m_started(started) {}
        void OnLogMessage(int32_t, const KyLogChannel&, const char*, const char*, const char* text) override
        {
            if (std::strstr(text, "game manager initialized") != nullptr)
                m_started = true;
        }

    private:
        std::atomic<bool>& m_started;
    } watcher(started);
    KySingleton<KyLogManager>::GetInstance()->AddListener(&watcher, g_logChannelStartup.Bit());

    std::atomic<bool> done{false};
    std::atomic<bool> closed{false};
    std::atomic<bool> watchdogFired{false};
    std::thread closer([&] {
        const auto start = std::chrono::steady_clock::now();
        while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        {
            if (started && !closed)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                SDL_Event event{};
                event.type = SDL_WINDOWEVENT;
                event.window.event = SDL_WINDOWEVENT_CLOSE;
                closed = SDL_PushEvent(&event) == 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!done)
        {
            watchdogFired = true;
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    });
    EXPECT_EQ(KyGame::Main("", options), 0);
    done = true;
    closer.join();
    if (KyLogManager* log = KyLogManager::PeekInstance())
        log->RemoveListener(&watcher);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(watchdogFired) << "closing the window did not end the run";
    EXPECT_EQ(KyEngine::GetInstance(), nullptr);
}

TEST(KyGameBinaryTest, HeadlessRunWritesTheStartupLogAndExitsCleanly)
{
    const std::string folder = MakeTempFolder();
    const RunResult run = RunGame("--headless --frames 120 --data " + std::string(KY_SOURCE_DIR) + "/data --user-dir " +
                                  folder);
    EXPECT_EQ(run.exitCode, 0) << run.output;

    const std::string log = ReadFile(folder + "/startup.txt");
    ASSERT_FALSE(log.empty());
    // Every line: date and time, channel, thread id, level, function, text.
    const std::regex line(
        R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \[Startup\] \[tid: \d+\] (STATUS|WARNING|\*ERROR\*|DEBUG): [A-Za-z0-9_]+::[A-Za-z0-9_]+ .+$)");
    std::istringstream lines(log);
    std::string text;
    int count = 0;
    while (std::getline(lines, text))
    {
        EXPECT_TRUE(std::regex_match(text, line)) << text;
        ++count;
    }
    EXPECT_GE(count, 4);
    EXPECT_NE(log.find("STATUS: KyGame::Initialize steam initialized\n"), std::string::npos);
}

// The program on its own data, headless, goes through the start-up state (the
// legal screens, the loads, the menus) into the front end, where it is told
// to end (without a frame limit: a start-up that never gets there runs into
// the test's time limit).
TEST(KyGameBinaryTest, AHeadlessRunOnTheShippedDataReachesTheFrontEnd)
{
    const std::string folder = MakeTempFolder();
    const RunResult run = RunGame("--headless --exit-at-front-end --data " + std::string(KY_SOURCE_DIR) +
                                  "/data --user-dir " + folder);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("KyStartupGameState::UpdateLoading start-up done after"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(": entering GSFrontEnd\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("*ERROR*"), std::string::npos) << run.output;
}

// "--play" goes from the front end into the first level of the playlist with
// the person at the machine seated; "--tutorial", "--checkpoint" and "--bonus"
// go into the shipped tutorial level (its arena and task manager), the
// checkpoint level (its first arena) and the playlist's bonus level (its
// yard). Each level is built and runs its frames with that player's character
// in it, without an error, then the program ends cleanly.
TEST(KyGameBinaryTest, AHeadlessRunPlaysEachShippedLevelKindAndEndsCleanly)
{
    struct Case
    {
        const char* option;
        const char* levelFile;
        std::vector<std::string> alsoLogged;
    };
    const Case cases[] = {
        {"", "city_01.xml",
         {": entering GSFrontEnd\n", "KyLevelHudComponent::CreateClips level HUD made 8 of 8 clips"}},
        {"--tutorial ", "level_tutorial.xml", {}},
        {"--checkpoint ", "level_checkpoint.xml", {}},
        {"--bonus ", "level_bonus.xml", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.levelFile);
        const std::string folder = MakeTempFolder();
        const RunResult run = RunGame("--headless " + std::string(c.option) + "--play-frames 90 --data " +
                                      std::string(KY_SOURCE_DIR) + "/data --user-dir " + folder);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const std::string ran = "KyRunMissionGameState::Tick the level " + std::string(c.levelFile) +
                                " ran 90 frames (player characters: 1): quitting";
        EXPECT_NE(run.output.find(ran), std::string::npos) << run.output;
        for (const std::string& text : c.alsoLogged)
            EXPECT_NE(run.output.find(text), std::string::npos) << text << ": " << run.output;
        EXPECT_EQ(run.output.find("*ERROR*"), std::string::npos) << run.output;
    }
}

// The shipped tutorial, city and checkpoint levels, played headless, are made
// of the level components their files place: each run lists the component
// types of the level's live entities when it quits, and between them the
// three levels use every utility, logic and look component that the level
// data names (the gore pieces and debris, which live only after a kill or a
// break, are shown by the game's flow tests).
TEST(KyGameBinaryTest, TheShippedLevelsAreMadeOfTheLevelComponents)
{
    struct Case
    {
        const char* option;
        const char* levelFile;
    };
    const Case cases[] = {{"", "city_01.xml"}, {"--tutorial ", "level_tutorial.xml"},
                          {"--checkpoint ", "level_checkpoint.xml"}};
    std::set<std::string> made;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.levelFile);
        const std::string folder = MakeTempFolder();
        const RunResult run = RunGame("--headless " + std::string(c.option) + "--play-frames 90 --data " +
                                      std::string(KY_SOURCE_DIR) + "/data --user-dir " + folder);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const std::string marker = "the level " + std::string(c.levelFile) + " has components: ";
        const size_t at = run.output.find(marker);
        ASSERT_NE(at, std::string::npos) << run.output;
        std::istringstream names(run.output.substr(at + marker.size(), run.output.find('\n', at) - at - marker.size()));
        std::set<std::string> level;
        for (std::string name; names >> name;)
            level.insert(name);
        // Every level has the utility entity's managers and the player's character.
        for (const char* name : {"damagenumbermanager", "weathermanager", "destructiblemanager", "goreutility",
                                 "playercontrol", "health", "silhouette"})
            EXPECT_EQ(level.count(name), 1u) << name;
        made.insert(level.begin(), level.end());
    }
    for (const char* name : {"prop", "triggerresponse", "timer", "messagerouter", "colortint", "levelcolortint",
                             "cameratarget", "graphicanimator", "parallax", "dissolve", "attachtocamera", "scissor"})
        EXPECT_EQ(made.count(name), 1u) << name << " is in no shipped level";
}

TEST(KyGameBinaryTest, OnlineStartFailureEndsCleanlyWithTheMessage)
{
    const std::string folder = MakeTempFolder();
    // A user folder below a plain file cannot be created.
    const std::string blocker = folder + "/file";
    std::ofstream(blocker) << "x";
    const RunResult run =
        RunGame("--headless --frames 5 --data " + std::string(KY_SOURCE_DIR) + "/data --user-dir " + blocker + "/user");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("*ERROR*: KyGame::Initialize the game cannot start: the user folder '" + blocker +
                              "/user' cannot be made (Not a directory): make the folder writable, free room on its "
                              "disk, or choose another with --user-dir"),
              std::string::npos)
        << run.output;
    struct stat st;
    EXPECT_NE(stat((blocker + "/user/startup.txt").c_str(), &st), 0);
}

namespace
{
using KyGameProcessSupport::SmallFileSystem;

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
}  // namespace

// A user folder that takes nothing: with no profile yet the run cannot keep
// anything and ends at once with status 1 and one line naming the folder and
// what to do; with a profile it plays on, tells the failed save once (and
// each of the storage's failing files once), and the last good save is kept
// byte for byte.
TEST(KyGameBinaryTest, AUserFolderThatTakesNothingEndsTheStartUpOrIsToldOnceAndKeepsTheLastSave)
{
    struct Case
    {
        const char* name;
        bool full;         // filled to its last byte, else mounted read-only
        bool withProfile;  // a played profile saved before
        const char* reason;
    };
    const Case cases[] = {
        {"read-only, new", false, false, "(Read-only file system)"},
        {"full, new", true, false, "(No space left on device)"},
        {"read-only, played", false, true, nullptr},
        {"full, played", true, true, nullptr},
    };
    // Each case in a folder of its own, all at once: a played case's shutdown
    // waits its ten seconds for the saves that keep failing, twice.
    std::vector<std::unique_ptr<SmallFileSystem>> smalls;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        smalls.push_back(std::make_unique<SmallFileSystem>(MakeTempFolder()));
        if (!smalls.back()->Mounted())
            GTEST_SKIP() << "no tmpfs can be mounted here (mounting needs root): a read-only folder is writable to root";
    }
    const auto arguments = [&](size_t i, int frames) {
        return "--headless --play --play-frames " + std::to_string(frames) + " --data " + std::string(KY_SOURCE_DIR) +
               "/data --user-dir " + smalls[i]->Path() + "/user";
    };
    std::vector<std::string> saved(std::size(cases));
    std::vector<std::future<RunResult>> runs;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // The frames as fast as the machine runs them.
        KyGameProcessSupport::PresetAfterFirstStart(smalls[i]->Path() + "/user",
                                                    KyGameProcessSupport::Pacing::Unpaced);
        runs.push_back(std::async(std::launch::async, [&, i] {
            return cases[i].withProfile ? RunGame(arguments(i, 60)) : RunResult{0, ""};
        }));
    }
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const RunResult first = runs[i].get();
        ASSERT_EQ(first.exitCode, 0) << cases[i].name << ": " << first.output;
        if (cases[i].withProfile)
        {
            saved[i] = ReadFile(smalls[i]->Path() + "/user/cloud/vykb_save/user1.dat");
            ASSERT_FALSE(saved[i].empty()) << cases[i].name;
        }
        ASSERT_TRUE(cases[i].full ? smalls[i]->Fill() : smalls[i]->MakeReadOnly()) << cases[i].name;
    }
    runs.clear();
    // Long enough for the level's first save and its tries again.
    for (size_t i = 0; i < std::size(cases); ++i)
        runs.push_back(std::async(std::launch::async, [&, i] { return RunGame(arguments(i, 120)); }));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const RunResult run = runs[i].get();
        const std::string user = smalls[i]->Path() + "/user";
        if (!c.withProfile)
        {
            EXPECT_EQ(run.exitCode, 1) << run.output;
            EXPECT_NE(run.output.find(std::string("KyGame::Initialize the game cannot start: the user folder '") + user +
                                      "' "),
                      std::string::npos)
                << run.output;
            EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
            EXPECT_NE(run.output.find("or choose another with --user-dir"), std::string::npos) << run.output;
            EXPECT_EQ(CountOf(run.output, "*ERROR*"), 1) << run.output;
            continue;
        }
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("ran 120 frames"), std::string::npos) << run.output;
        EXPECT_EQ(CountOf(run.output, "Failed to save profile for game user 0: the last saved profile is kept"), 1)
            << run.output;
        EXPECT_LE(CountOf(run.output, "Failed to write in the cloud"), 1) << run.output;
        EXPECT_EQ(CountOf(run.output, "Found an old entry"), 0) << run.output;
        EXPECT_EQ(ReadFile(user + "/cloud/vykb_save/user1.dat"), saved[i]) << "the last good save was not kept";
    }
}

TEST(KyGameBinaryTest, BadCommandLineIsRefused)
{
    const RunResult run = RunGame("--frames lots");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("--frames"), std::string::npos);
}


// A headless run straight into the first level for that many frames, on the user folder.
static std::string PlayArguments(const std::string& folder, int frames)
{
    return "--headless --play --play-frames " + std::to_string(frames) + " --data " + std::string(KY_SOURCE_DIR) +
           "/data --user-dir " + folder;
}

// "--play" seats the player with the profile of save slot 0 ("user1.dat"): the
// first run makes it new and saves it; the second loads it and plays on with
// its coins and its play time, and saves them again.
TEST(KyGameBinaryTest, APlayedProfileIsSavedAndTheNextRunPlaysOnWithIt)
{
    const std::string folder = MakeTempFolder();
    // Short runs (the test's time limit holds both): what a run changes is
    // saved on the way out however long it played.
    const auto arguments = [&](int frames) { return PlayArguments(folder, frames); };
    const RunResult first = RunGame(arguments(240));
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_NE(first.output.find("game user 0 plays a new profile: 0 coins"), std::string::npos) << first.output;
    const PlayedProfileFile file = FindPlayedProfile(folder);
    ASSERT_FALSE(file.path.empty()) << "no vykb_save/user1.dat after a played level";

    KyGameUserProfile::CreateStaticData();
    KyGameUserProfile played;
    ASSERT_TRUE(file.Read(played));
    EXPECT_GT(played.GetTotalPlayTime(), 0);
    // Coins of the first run, as a run that picked them up leaves them.
    played.m_currency = 1234;
    ASSERT_TRUE(file.Write(played));

    const RunResult second = RunGame(arguments(60));
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_NE(second.output.find("game user 0 plays a loaded profile: 1234 coins"), std::string::npos)
        << second.output;
    EXPECT_EQ(second.output.find("*ERROR*"), std::string::npos) << second.output;
    KyGameUserProfile again;
    ASSERT_TRUE(file.Read(again));
    EXPECT_TRUE(again.m_uuid.Equals(played.m_uuid)) << "the same profile, not a new one";
    EXPECT_GE(again.m_currency, 1234u);
    EXPECT_GT(again.GetTotalPlayTime(), played.GetTotalPlayTime());
    KyGameUserProfile::DestroyStaticData();
}

// A "user1.dat" that fails its checksum: the headless run has nobody to close
// the error prompt, so the prompt is logged and answered with its default; the
// player goes on with a new profile, the run plays to the end of its frames,
// the unreadable bytes are kept whole as "user1.dat.damaged" and the new
// profile is saved in their place.
TEST(KyGameBinaryTest, AProfileFailingItsChecksumIsKeptAndTheHeadlessRunPlaysOnWithANewOne)
{
    const std::string folder = MakeTempFolder();
    const auto arguments = [&](int frames) { return PlayArguments(folder, frames); };
    const RunResult first = RunGame(arguments(120));
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const PlayedProfileFile file = FindPlayedProfile(folder);
    ASSERT_FALSE(file.path.empty()) << "no vykb_save/user1.dat after a played level";
    std::string damaged = ReadFile(file.path);
    ASSERT_GT(damaged.size(), 16u);
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x5A);
    std::ofstream(file.path, std::ios::binary | std::ios::trunc) << damaged;

    const RunResult second = RunGame(arguments(90));
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_NE(second.output.find("the level city_01.xml ran 90 frames (player characters: 1): quitting"),
              std::string::npos)
        << second.output;
    const auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = second.output.find(text); at != std::string::npos; at = second.output.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Profile user1.dat could not be read - kept as user1.dat.damaged; game user 0 starts a new "
                    "profile"),
              1u)
        << second.output;
    EXPECT_EQ(count("ErrorPromptMenu says \"Your profile could not be loaded.\""), 1u) << second.output;
    EXPECT_EQ(count("*ERROR*"), 1u) << "the fault is logged once, as what it means for the player";
    EXPECT_NE(second.output.find("game user 0 plays a new profile"), std::string::npos) << second.output;
    EXPECT_TRUE(ReadFile(file.path + ".damaged") == damaged) << "the unreadable bytes are kept whole";
    KyGameUserProfile::CreateStaticData();
    KyGameUserProfile saved;
    EXPECT_TRUE(file.Read(saved)) << "the new profile is saved";
    KyGameUserProfile::DestroyStaticData();
}
