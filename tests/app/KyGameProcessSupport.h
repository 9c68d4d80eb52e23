#pragma once

// What the tests that run the program as its own process share: a folder
// removed with its files when the test ends, and a child process whose
// output goes to a file the test reads.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace KyGameProcessSupport
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program that plays the scripted runs (whole runs from the first screen,
// games on loopback): KY_PLAY_BINARY when it names a program, else the game of
// this build. CI points it at the release build made with its contract checks
// kept, which plays a long script in a tenth of the sanitizer build's time;
// the in-process flow tests and the short runs of this build's own game keep
// the sanitizers on every screen.
#ifdef KY_GAME_BINARY
inline std::string PlayBinary()
{
    const char* play = std::getenv("KY_PLAY_BINARY");
    if (play != nullptr && *play != '\0' && access(play, X_OK) == 0)
        return play;
    return KY_GAME_BINARY;
}
#endif

// The options that make a headless scripted run draw none of its frames
// ("--draw looks" with no look to draw): the null device shows nothing, and
// drawing into it was half of such a run's processor time (the won city under
// seed 3: 6.1 s drawing every frame, 3.2 s drawing none, the same log). The
// long scripted runs take them; the short runs of this build's own game under
// the sanitizers draw every frame, so that the drawing stays under the checks.
// Options that choose the frames themselves ("--draw") are kept as they are.
inline std::vector<std::string> DrawingNoFrames(std::vector<std::string> options)
{
    if (std::find(options.begin(), options.end(), "--draw") == options.end())
        options.insert(options.end(), {"--draw", "looks"});
    return options;
}

// A folder of its own, removed with everything in it when the test ends
// (kept, to read the games' whole outputs, when KYGAME_PROCESS_KEEP is set).
struct TempFolder
{
    TempFolder()
    {
        char pattern[] = "/tmp/kygame-process-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_path = made != nullptr ? made : "";
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (std::getenv("KYGAME_PROCESS_KEEP") != nullptr)
            std::fprintf(stderr, "Kept %s\n", m_path.c_str());
        else if (!m_path.empty())
            fs::remove_all(m_path, ignored);
    }
    fs::path m_path;
};

// The global user preferences of the person at the machine (the cloud
// folder's "vykb_gup.xml"): whether they have finished the tutorial before
// (a new profile is then asked about it rather than sent into it). Every
// section is written, so that the record reads whole. With `replace` false a
// file that is there already is left alone.
inline void WritePersonPreferences(const fs::path& userFolder, bool finishedTutorial, bool replace = true)
{
    std::error_code ignored;
    const fs::path file = userFolder / "cloud" / "vykb_save" / "vykb_gup.xml";
    if (!replace && fs::exists(file, ignored))
        return;
    fs::create_directories(file.parent_path(), ignored);
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<preferences><game/><display/><audio/><controls/><chat/><misc>"
                           "<param type=\"enableskiptutorialprompt\" value=\""
                        << (finishedTutorial ? 1 : 0) << "\"/></misc></preferences>\n";
}

// How a run's frames follow the wall clock. A scripted run on the fixed step
// plays the same frames to the same end either way: Unpaced (vertical sync
// off, the frame cap lifted to 5000) takes them as fast as the machine goes,
// Paced keeps the defaults (a headless run caps its frames at 60 a second, a
// windowed one follows the display), as a run without a script needs: its
// game time is its frames' own. Doubled caps them at 120 a second (vertical
// sync off): games on loopback whose scripts wait on each other by counts of
// frames still hear each other within those counts, in half the wall time,
// and a network delay of wall-clock milliseconds is twice as many ticks.
enum class Pacing
{
    Paced,
    Unpaced,
    Doubled,
};

// The frame cap ("maxframerate") of a pacing: 0 keeps the default.
inline const char* FrameRateCapOf(Pacing pacing)
{
    return pacing == Pacing::Unpaced ? "5000" : pacing == Pacing::Doubled ? "120" : "0";
}

// The system preferences of a first start as the harness writes them.
inline std::string FirstStartPreferences(Pacing pacing)
{
    return std::string("<?xml version=\"1.0\"?>\n<preferences version=\"1\">") +
           (pacing != Pacing::Paced ? std::string("<display><param type=\"windowvsync\" value=\"0\"/>"
                                                  "<param type=\"maxframerate\" value=\"") +
                                          FrameRateCapOf(pacing) + "\"/></display>"
                                    : std::string()) +
           "<param type=\"gputestresult\" value=\"1\"/></preferences>\n";
}

// A user folder as the program leaves it after a first start: the system
// preferences hold the finished GPU timing ("gputestresult" 1; the machine's
// part, PresetMachineAfterFirstStart), so a run
// reaches its first screen at its usual frame, and the person at the machine
// has finished the tutorial once ("enableskiptutorialprompt" in the global
// user preferences), so that a new profile is asked about the tutorial
// instead of being sent into it. Every other setting keeps its default, but
// for the pacing asked for. A file that is there already is left alone: a
// test that wants a person who never played writes its own global user
// preferences first, and one whose scripted run must keep its pace presets
// the folder Paced before the harness presets it.
inline void PresetMachineAfterFirstStart(const fs::path& userFolder, Pacing pacing = Pacing::Paced)
{
    std::error_code ignored;
    const fs::path system = userFolder / "vykb_save" / "vykb_preferences.xml";
    if (!fs::exists(system, ignored))
    {
        fs::create_directories(system.parent_path(), ignored);
        std::ofstream(system) << FirstStartPreferences(pacing);
    }
}

inline void PresetAfterFirstStart(const fs::path& userFolder, Pacing pacing = Pacing::Paced)
{
    PresetMachineAfterFirstStart(userFolder, pacing);
    WritePersonPreferences(userFolder, true, false);
}

// Whether a script states what the person at the machine has done (a
// "person has-played" or "person new" line): its run takes the person's
// record from the script, so the harness presets only the machine.
inline bool StatesThePerson(const std::string& script)
{
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("person ", 0) == 0)
            return true;
    return false;
}

// A scripted run's folder as after a first start: the person's record too,
// unless the script states it.
inline void PresetForScript(const fs::path& userFolder, const std::string& script, Pacing pacing)
{
    if (StatesThePerson(script))
        PresetMachineAfterFirstStart(userFolder, pacing);
    else
        PresetAfterFirstStart(userFolder, pacing);
}

// Gives a user folder that holds a save of an earlier run the pacing asked
// for: its system preferences' vertical sync and frame cap are set, every
// other setting kept (a folder without them is preset as after a first start).
inline void SetSavedPacing(const fs::path& userFolder, Pacing pacing)
{
    const fs::path system = userFolder / "vykb_save" / "vykb_preferences.xml";
    std::string text = ReadFile(system);
    if (text.empty())
    {
        PresetAfterFirstStart(userFolder, pacing);
        return;
    }
    const bool paced = pacing == Pacing::Paced;
    const std::pair<std::string, std::string> params[] = {{"windowvsync", paced ? "1" : "0"},
                                                          {"maxframerate", FrameRateCapOf(pacing)}};
    for (const auto& [name, value] : params)
    {
        const std::string param = "<param type=\"" + name + "\" value=\"";
        const size_t at = text.find(param);
        if (at != std::string::npos)
        {
            const size_t from = at + param.size();
            text.replace(from, text.find('"', from) - from, value);
            continue;
        }
        const std::string line = param + value + "\"/>";
        const size_t display = text.find("<display>");
        if (display != std::string::npos)
            text.insert(display + std::string("<display>").size(), line);
        else if (const size_t open = text.find("<preferences version=\"1\">"); open != std::string::npos)
            text.insert(open + std::string("<preferences version=\"1\">").size(), "<display>" + line + "</display>");
    }
    std::ofstream(system, std::ios::binary | std::ios::trunc) << text;
}

// Script steps for a seated person without a profile once the save-slot
// list opens for them (on the staging screen, or before the main menu's
// online popup): the first slot, empty, takes a new profile under the label
// offered, Permakeep (one down from Permadeath) and Normal; `menuAfterLabel`
// is the menu on top again once the label is taken.
// `waitForTheList` false: the caller has seen the list open already.
inline std::string NewProfileSteps(const std::string& device = "keyboard",
                                   const std::string& menuAfterLabel = "PlayerStagingMenu", bool waitForTheList = true)
{
    return std::string("# the save-slot list: a new profile in the first slot\n") +
           (waitForTheList ? "expect The save-slot list opens for user 0 120\n" : "") +
           "idle 30\n"
           "press " + device + " select 6\n"
           "wait TextInputMenu 60\n"
           "idle 30\n"
           "press " + device + " select 6\n"
           "wait " + menuAfterLabel + " 60\n"
           "idle 60\n"
           "press " + device + " down 6\n"
           "idle 30\n"
           "press " + device + " select 6\n"
           "idle 60\n"
           "press " + device + " select 6\n";
}

// The same list on a folder whose first slot holds a saved profile: it is taken.
inline std::string SavedProfileSteps(const std::string& device = "keyboard")
{
    return "# the save-slot list: the first slot's saved profile\n"
           "expect Save slot 0 lists the profile 120\n"
           "idle 30\n"
           "press " + device + " select 6\n";
}

// On the staging screen, once the player holds the profile chosen there.
inline std::string StagedWithProfileSteps() { return "expect User 0 takes panel 0 with a profile 120\n"; }

// A small tmpfs of its own for a user folder that takes nothing: mounted
// read-only, or filled to its last byte. Mounting needs the right to (root
// in CI's container); without it the tests skip and say why.
class SmallFileSystem
{
public:
    explicit SmallFileSystem(const std::string& folder) : m_path(folder + "/small")
    {
        std::filesystem::create_directories(m_path);
        m_mounted = std::system(("mount -t tmpfs -o size=2m tmpfs '" + m_path + "' 2>/dev/null").c_str()) == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            (void)std::system(("umount '" + m_path + "' 2>/dev/null").c_str());
    }
    bool Mounted() const { return m_mounted; }
    const std::string& Path() const { return m_path; }
    bool MakeReadOnly() { return std::system(("mount -o remount,ro '" + m_path + "'").c_str()) == 0; }
    // Takes every byte left with one file.
    bool Fill()
    {
        std::ofstream filler(m_path + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush())
        {
        }
        std::ofstream(m_path + "/filler2", std::ios::binary) << std::string(64, 'f');
        struct statvfs room;
        return statvfs(m_path.c_str(), &room) == 0 && room.f_bavail == 0;
    }

private:
    std::string m_path;
    bool m_mounted = false;
};

// One child process: its standard output and error go to a file.
//
// The waits count the child's progress, not only the clock: a scripted run
// logs "script: frame F, line L" every ten seconds of game time and a line at
// each step, and a wait of N seconds ends only after N seconds without such a
// line (or 3 x N in all, the last guard), so a slow machine does not fail a
// run that is slow but moving. Each progress line is passed on to the test's
// output as "[ PROGRESS ] NAME: script: ...", which tools/run_tests.py counts
// as the test's own progress.
class ChildProcess
{
public:
    // Runs argv[0] with the arguments; `environment` entries "NAME=value" are
    // set and "NAME" alone is removed; `workingFolder` is its current folder.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const fs::path& output, const fs::path& workingFolder = fs::path())
    {
        m_output = output;
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        m_pid = fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0)
        {
            // The child: its own process group, so a signal reaches it alone;
            // it dies with the test, should the test runner end the test.
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (const std::string& entry : environment)
            {
                const size_t equals = entry.find('=');
                if (equals == std::string::npos)
                    unsetenv(entry.c_str());
                else
                    setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
            }
            const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
            {
                dup2(fd, STDOUT_FILENO);
                dup2(fd, STDERR_FILENO);
                close(fd);
            }
            if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0)
                _exit(126);
            execv(args[0], args.data());
            _exit(127);
        }
        return true;
    }
    ~ChildProcess()
    {
        if (m_pid > 0 && !m_exited)
        {
            kill(m_pid, SIGKILL);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    std::string Output() const { return ReadFile(m_output); }
    // Polls the output until it holds the text, the process ends or the time is up.
    bool WaitForOutput(const std::string& text, int seconds)
    {
        return WaitForOutputThat([&text](const std::string& output) { return output.find(text) != std::string::npos; },
                                 seconds);
    }
    // Polls the output until the test holds, the process ends or the time is
    // up (`seconds` without progress).
    template <typename Test>
    bool WaitForOutputThat(const Test& test, int seconds)
    {
        Deadline deadline(*this, seconds);
        while (!deadline.Passed())
        {
            if (test(Output()))
                return true;
            if (Poll())
                return test(Output());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void Signal(int signal) { kill(m_pid, signal); }
    pid_t Pid() const { return m_pid; }
    // Waits for the end; false when the time ran out (`seconds` without
    // progress; the process is then killed).
    bool WaitForExit(double seconds)
    {
        Deadline deadline(*this, seconds);
        while (!Poll())
        {
            if (deadline.Passed())
            {
                kill(m_pid, SIGKILL);
                int status = 0;
                waitpid(m_pid, &status, 0);
                m_exited = true;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // The exit status, or 128 + the signal that ended it.
    int Status() const { return m_status; }
    Clock::time_point ExitTime() const { return m_exitTime; }

    // Reads what the child wrote since the last look: true when it holds a
    // progress line of a scripted run (each frame line is passed on).
    bool Moved()
    {
        std::ifstream in(m_output, std::ios::binary);
        if (!in.seekg(std::streamoff(m_scanned)))
            return false;
        std::string fresh((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t lastLine = fresh.rfind('\n');
        if (lastLine == std::string::npos)
            return false;
        fresh.resize(lastLine + 1);
        m_scanned += fresh.size();
        bool moved = false;
        std::istringstream lines(fresh);
        for (std::string line; std::getline(lines, line);)
        {
            const size_t at = line.find("script: ");
            if (at == std::string::npos)
                continue;
            moved = true;
            if (line.compare(at, 14, "script: frame ") == 0)
            {
                std::printf("[ PROGRESS ] %s: %s\n", m_output.stem().c_str(), line.c_str() + at);
                std::fflush(stdout);
            }
        }
        return moved;
    }

private:
    // A wait's end: `seconds` after the child's last progress, and at most
    // three times that after the wait began.
    class Deadline
    {
    public:
        Deadline(ChildProcess& child, double seconds)
            : m_child(child), m_seconds(seconds), m_start(Clock::now()), m_moved(m_start)
        {
        }
        bool Passed()
        {
            const Clock::time_point now = Clock::now();
            if (now - m_checked >= std::chrono::milliseconds(250))
            {
                m_checked = now;
                if (m_child.Moved())
                    m_moved = now;
            }
            const std::chrono::duration<double> still = now - m_moved;
            const std::chrono::duration<double> all = now - m_start;
            return still.count() >= m_seconds || all.count() >= 3.0 * m_seconds;
        }

    private:
        ChildProcess& m_child;
        double m_seconds;
        Clock::time_point m_start;
        Clock::time_point m_moved;
        Clock::time_point m_checked;
    };

    bool Poll()
    {
        if (m_exited)
            return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid)
            return false;
        m_exitTime = Clock::now();
        m_exited = true;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    pid_t m_pid = -1;
    bool m_exited = false;
    int m_status = -1;
    Clock::time_point m_exitTime;
    fs::path m_output;
    // How much of the output Moved has read.
    size_t m_scanned = 0;
};
}  // namespace KyGameProcessSupport
