// The shipped program itself, run whole: headless, on the shipped data and
// a user folder of its own, each run in a process of its own (this program
// started again with "--run-game"), so that every run starts the game from
// its launch.
//
// The frames run unpaced (the frame-rate cap raised out of reach, so the
// loop never sleeps) at one fixed step a frame; each frame's time is the
// wall time from the start of its updates to the start of the next frame's
// (KyGame's frame observer), filed under the game state (the mission's
// sub-state while a mission runs) and the menu on top when the frame began.
// Both runs write the game's and the session layer's log lines out, as a
// scripted run does.
//
// Rows (manual time = the row's median frame):
//   LevelOnly/<state | menu>   the "--play-frames" run: the front end straight
//                              into the first level for kLevelFrames frames of
//                              play; its level frames are the reference.
//   WholeRun/<state | menu>    the shipped one-player script from the first
//                              screen (tests/app/whole_run_one_player.script.txt):
//                              title, main menu, staging, node map, the city
//                              lost, both results phases, metrics, the failed
//                              mission's synopsis, the mothership deck and the
//                              next map. vs_level_only = the level-only run's
//                              median level frame / the row's median.
//   Windowed/<state | menu>    the "--play-frames" run again for kWindowFrames
//                              frames, in a 1280 x 720 window on a virtual X
//                              display of its own (Xvfb) drawn by the software
//                              OpenGL renderer; fps = 1 / the row's median
//                              frame, beside the level-only rows' own fps and
//                              vs_level_only as above. Skipped with a message
//                              when there is no display to draw on.
//   Launch/ToFirstFrame        from the process's start to the first frame of
//                              the game thread's loop (the reference).
//   Launch/ToFirstInteractiveScreen
//                              from the process's start to the first screen
//                              taking the players' presses ("The first screen
//                              takes the players' presses"); vs_reference as above.
// Counters: frames, median_us, p99_us (a row's frames sorted, the one at 99 %),
// max_us, fps, and cpu_median_us: the median of the processor time the whole
// process (the game's threads and the software renderer's) spent in a frame,
// which a busy machine sways far less than the wall time; launches take the
// median of kLaunches starts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/KyGame.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "game/flow/KyFlowTrace.h"
#include "tests/app/KyGameProcessSupport.h"
// The look tests' virtual display; this program runs itself, not the game's
// binary, so the harness's default binary is not used here.
#ifndef KY_GAME_BINARY
#define KY_GAME_BINARY ""
#endif
#include "tests/app/KyLookSupport.h"

namespace
{
namespace fs = KyGameProcessSupport::fs;
using Clock = std::chrono::steady_clock;

constexpr const char* kRunGame = "--run-game";
constexpr uint32_t kLevelFrames = 3600;
// The windowed run's frames: a minute and a half of a software renderer's
// few frames a second.
constexpr uint32_t kWindowFrames = 900;
constexpr int kLaunches = 5;
// Out of reach of any frame: the loop never sleeps to a cap.
constexpr uint32_t kUnpacedCap = 1000000;
constexpr double kRunSeconds = 900.0;
constexpr const char* kFirstScreenLine = "The first screen takes the players' presses";

// ---- The game's side: one run in this process --------------------------

struct GameRun
{
    std::vector<std::string> labels;
    std::map<std::string, uint32_t> index;
    struct Frame
    {
        uint32_t label;
        float seconds;
        float cpuSeconds;
    };
    std::vector<Frame> frames;
    int64_t cpuNs = 0;
    uint32_t current = UINT32_MAX;
    std::atomic<int64_t> firstFrameNs{0};
    std::atomic<int64_t> interactiveNs{0};
};
GameRun g_run;

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// The processor time of every thread of this process so far.
int64_t ProcessCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::string WhereNow()
{
    const char* state = KyFlowTrace::GetLastState();
    const char* sub = KyFlowTrace::GetLastSubState();
    std::string where = std::strcmp(state, "GSRunMission") == 0 && *sub != '\0' ? sub : state;
    if (where.empty())
        where = "(start)";
    const char* menu = KyFlowTrace::GetLastMenu();
    return where + " | " + (*menu != '\0' ? menu : "(none)");
}

void OnFrame(double secondsSinceLastFrame)
{
    if (KyEngine* engine = KyEngine::GetInstance())
    {
        engine->SetFrameRateCap(kUnpacedCap);
        engine->SetFixedFrameStep(true);
    }
    const int64_t cpuNs = ProcessCpuNs();
    if (g_run.current == UINT32_MAX)
        g_run.firstFrameNs = NowNs();
    else
        g_run.frames.push_back({g_run.current, float(secondsSinceLastFrame), float(double(cpuNs - g_run.cpuNs) * 1e-9)});
    g_run.cpuNs = cpuNs;
    const std::string where = WhereNow();
    auto [it, added] = g_run.index.try_emplace(where, uint32_t(g_run.labels.size()));
    if (added)
        g_run.labels.push_back(where);
    g_run.current = it->second;
}

// Notes when the first screen starts to take presses (any thread).
class FirstScreenWatch : public KyLogListener
{
public:
    void OnLogMessage(int32_t, const KyLogChannel&, const char*, const char*, const char* text) override
    {
        if (g_run.interactiveNs == 0 && std::strstr(text, kFirstScreenLine) != nullptr)
            g_run.interactiveNs = NowNs();
    }
};

// argv: --run-game script PATH USERDIR OUT, --run-game level FRAMES USERDIR OUT
// or --run-game window FRAMES USERDIR OUT (the level run in a window).
int RunGame(int argc, char** argv)
{
    if (argc != 6)
        return 2;
    const std::string kind = argv[2];
    KyAppOptions options;
    options.m_headless = kind != "window";
    options.m_quiet = true;
    options.m_userFolder = argv[4];
    options.m_dataFolder = std::string(KY_SOURCE_DIR) + "/data";
    if (kind == "script")
    {
        std::string error;
        if (!KyGame::LoadScript(argv[3], error))
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
        options.m_script = argv[3];
    }
    else
    {
        options.m_play = true;
        options.m_playFrames = uint32_t(std::strtoul(argv[3], nullptr, 10));
        // The channels a scripted run writes out, so that both runs log alike.
        KySingleton<KyLogManager>::GetInstance()->EnableChannel(g_logChannelDefault);
        KySingleton<KyLogManager>::GetInstance()->EnableChannel(g_logChannelNetwork);
    }
    g_run.frames.reserve(1 << 18);
    FirstScreenWatch watch;
    KySingleton<KyLogManager>::GetInstance()->AddListener(&watch, ~uint64_t(0));
    KyGame::SetFrameObserver(&OnFrame);
    const int status = KyGame::Main(options.m_headless ? "--headless" : "", options);
    KyGame::SetFrameObserver(nullptr);
    KySingleton<KyLogManager>::GetInstance()->RemoveListener(&watch);

    std::ofstream out(argv[5]);
    out << "status " << status << "\nfirstframe " << g_run.firstFrameNs.load() << "\ninteractive "
        << g_run.interactiveNs.load() << "\n";
    for (const GameRun::Frame& frame : g_run.frames)
        out << "frame " << frame.seconds << " " << frame.cpuSeconds << " " << g_run.labels[frame.label] << "\n";
    return status;
}

// ---- The benchmark's side: runs the game and files its frames ----------

struct RunResult
{
    bool ok = false;
    std::string error;
    int64_t startNs = 0;
    int64_t firstFrameNs = 0;
    int64_t interactiveNs = 0;
    std::vector<std::string> order;  // labels in the order they first came
    std::map<std::string, std::vector<double>> frames;
    std::map<std::string, std::vector<double>> cpuFrames;  // the processor time of each
};

// `display`: the X display of a windowed run (empty: headless, no display).
RunResult StartGame(const std::string& kind, const std::string& what, const std::string& display = "")
{
    RunResult result;
    KyGameProcessSupport::TempFolder folder;
    const fs::path user = folder.m_path / "user";
    KyGameProcessSupport::PresetAfterFirstStart(user);
    const fs::path out = folder.m_path / "frames.txt";
    std::vector<std::string> argv = {fs::read_symlink("/proc/self/exe").string(), kRunGame, kind, what,
                                     user.string(), out.string()};
    std::vector<std::string> environment = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                            "HOME=" + folder.m_path.string(),
                                            "XDG_DATA_HOME=" + folder.m_path.string()};
    if (!display.empty())
    {
        // Drawn by Mesa's software renderer, as on a machine without a GPU.
        environment[0] = "DISPLAY=" + display;
        environment.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    }
    KyGameProcessSupport::ChildProcess game;
    result.startNs = NowNs();
    if (!game.Start(argv, environment, folder.m_path / "output.txt"))
    {
        result.error = "the game's process did not start";
        return result;
    }
    if (!game.WaitForExit(kRunSeconds) || game.Status() != 0)
    {
        const std::string output = game.Output();
        result.error = "the run ended with status " + std::to_string(game.Status()) + ": " +
                       output.substr(output.size() > 400 ? output.size() - 400 : 0);
        return result;
    }
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "firstframe")
            fields >> result.firstFrameNs;
        else if (key == "interactive")
            fields >> result.interactiveNs;
        else if (key == "frame")
        {
            double seconds = 0.0, cpuSeconds = 0.0;
            fields >> seconds >> cpuSeconds;
            std::string label;
            std::getline(fields >> std::ws, label);
            auto [it, added] = result.frames.try_emplace(label);
            if (added)
                result.order.push_back(label);
            it->second.push_back(seconds);
            result.cpuFrames[label].push_back(cpuSeconds);
        }
    }
    result.ok = result.firstFrameNs != 0;
    if (!result.ok)
        result.error = "the run wrote no frames";
    return result;
}

struct Figures
{
    double median = 0.0;
    double p99 = 0.0;
    double max = 0.0;
};

Figures FiguresOf(std::vector<double> seconds)
{
    Figures figures;
    if (seconds.empty())
        return figures;
    std::sort(seconds.begin(), seconds.end());
    figures.median = seconds[seconds.size() / 2];
    figures.p99 = seconds[std::min(seconds.size() - 1, size_t(double(seconds.size()) * 0.99))];
    figures.max = seconds.back();
    return figures;
}

void Report(benchmark::State& state, const std::vector<double>& seconds, double reference,
            const std::vector<double>* cpuSeconds = nullptr)
{
    const Figures figures = FiguresOf(seconds);
    for (auto _ : state)
        state.SetIterationTime(figures.median);
    state.counters["frames"] = double(seconds.size());
    state.counters["median_us"] = figures.median * 1e6;
    state.counters["p99_us"] = figures.p99 * 1e6;
    state.counters["max_us"] = figures.max * 1e6;
    if (cpuSeconds != nullptr)
        state.counters["cpu_median_us"] = FiguresOf(*cpuSeconds).median * 1e6;
    if (figures.median > 0.0)
        state.counters["fps"] = 1.0 / figures.median;
    if (reference > 0.0 && figures.median > 0.0)
        state.counters["vs_level_only"] = reference / figures.median;
}

void ReportError(benchmark::State& state, const std::string& error)
{
    state.SkipWithError(error.c_str());
    for (auto _ : state)
    {
    }
}

void RegisterRuns()
{
    // The reference first: the level of the "--play-frames" run.
    static const RunResult level = StartGame("level", std::to_string(kLevelFrames));
    std::vector<double> levelFrames;
    for (const auto& [label, seconds] : level.frames)
        if (label.find("RunLevelState") != std::string::npos)
            levelFrames.insert(levelFrames.end(), seconds.begin(), seconds.end());
    const double reference = FiguresOf(levelFrames).median;
    if (!level.ok)
        benchmark::RegisterBenchmark("LevelOnly", [](benchmark::State& state) { ReportError(state, level.error); });
    for (const std::string& label : level.order)
        benchmark::RegisterBenchmark(("LevelOnly/" + label).c_str(), [label](benchmark::State& state) {
            Report(state, level.frames.at(label), 0.0, &level.cpuFrames.at(label));
        })->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

    // The same level in a window on a virtual display of its own.
    static std::string windowSkip;
    static RunResult window;
    {
        static KyGameProcessSupport::TempFolder screen;
        KyLookSupport::VirtualDisplay display;
        if (display.Start(screen.m_path, windowSkip))
            window = StartGame("window", std::to_string(kWindowFrames), display.Name());
        else
            windowSkip = "no display to draw on: " + windowSkip;
    }
    if (!windowSkip.empty())
        benchmark::RegisterBenchmark("Windowed", [](benchmark::State& state) {
            // Skipped, and said why (this library's skips are all errors).
            state.SetLabel("skipped: " + windowSkip);
            for (auto _ : state)
                state.SetIterationTime(0.0);
        })->UseManualTime()->Iterations(1);
    else if (!window.ok)
        benchmark::RegisterBenchmark("Windowed", [](benchmark::State& state) { ReportError(state, window.error); });
    for (const std::string& label : window.order)
        benchmark::RegisterBenchmark(("Windowed/" + label).c_str(), [label, reference](benchmark::State& state) {
            Report(state, window.frames.at(label), reference, &window.cpuFrames.at(label));
        })->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

    static const RunResult whole =
        StartGame("script", (fs::path(KY_SOURCE_DIR) / "tests" / "app" / "whole_run_one_player.script.txt").string());
    if (!whole.ok)
        benchmark::RegisterBenchmark("WholeRun", [](benchmark::State& state) { ReportError(state, whole.error); });
    std::vector<double> all;
    for (const std::string& label : whole.order)
    {
        const std::vector<double>& seconds = whole.frames.at(label);
        all.insert(all.end(), seconds.begin(), seconds.end());
        benchmark::RegisterBenchmark(("WholeRun/" + label).c_str(), [label, reference](benchmark::State& state) {
            Report(state, whole.frames.at(label), reference, &whole.cpuFrames.at(label));
        })->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
    }
    if (whole.ok)
        benchmark::RegisterBenchmark("WholeRun/every frame", [all, reference](benchmark::State& state) {
            Report(state, all, reference);
        })->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

    // Launches: a script that only waits for the first screen to take presses.
    static KyGameProcessSupport::TempFolder scripts;
    const fs::path firstScreen = scripts.m_path / "first_screen.script.txt";
    std::ofstream(firstScreen) << "wait InitialInteractiveMenu 240\nexpect " << kFirstScreenLine << " 120\n";
    static std::vector<double> toFirstFrame, toInteractive;
    static std::string launchError;
    for (int i = 0; i < kLaunches && launchError.empty(); ++i)
    {
        const RunResult run = StartGame("script", firstScreen.string());
        if (!run.ok || run.interactiveNs == 0)
        {
            launchError = run.ok ? "the first screen never took presses" : run.error;
            break;
        }
        toFirstFrame.push_back(double(run.firstFrameNs - run.startNs) * 1e-9);
        toInteractive.push_back(double(run.interactiveNs - run.startNs) * 1e-9);
    }
    auto launch = [](benchmark::State& state, const std::vector<double>& seconds, const std::vector<double>* reference) {
        if (!launchError.empty())
            return ReportError(state, launchError);
        const double median = FiguresOf(seconds).median;
        for (auto _ : state)
            state.SetIterationTime(median);
        state.counters["launches"] = double(seconds.size());
        state.counters["median_ms"] = median * 1e3;
        state.counters["max_ms"] = FiguresOf(seconds).max * 1e3;
        if (reference != nullptr && median > 0.0)
            state.counters["vs_reference"] = FiguresOf(*reference).median / median;
    };
    benchmark::RegisterBenchmark("Launch/ToFirstFrame", [launch](benchmark::State& state) {
        launch(state, toFirstFrame, nullptr);
    })->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Launch/ToFirstInteractiveScreen", [launch](benchmark::State& state) {
        launch(state, toInteractive, &toFirstFrame);
    })->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], kRunGame) == 0)
        return RunGame(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RegisterRuns();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
