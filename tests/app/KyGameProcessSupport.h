#pragma once

// What the tests that run the program as its own process share: a folder
// removed with its files when the test ends, and a child process whose
// output goes to a file the test reads.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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

// The system preferences of a program that has started before in the user
// folder: the GPU timing of a first start is done ("gputestresult" 1), so a
// run reaches its first screen at its usual frame; every other setting keeps
// its default. A folder that has the file already is left alone.
inline void PresetFinishedGpuTest(const fs::path& userFolder)
{
    const fs::path file = userFolder / "vykb_save" / "vykb_preferences.xml";
    std::error_code ignored;
    if (fs::exists(file, ignored))
        return;
    fs::create_directories(file.parent_path(), ignored);
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<preferences version=\"1\">"
                           "<param type=\"gputestresult\" value=\"1\"/></preferences>\n";
}

// One child process: its standard output and error go to a file.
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
    // Polls the output until the test holds, the process ends or the time is up.
    template <typename Test>
    bool WaitForOutputThat(const Test& test, int seconds)
    {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end)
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
    // Waits for the end; false when the time ran out (the process is then killed).
    bool WaitForExit(double seconds)
    {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (!Poll())
        {
            if (Clock::now() >= end)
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

private:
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
};
}  // namespace KyGameProcessSupport
