#include "engine/core/PlatformQuitSignals.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

namespace
{
// Written by the handler: lock-free atomics are safe in a signal handler.
std::atomic<int> g_firstSignal{0};
std::atomic<int> g_signalCount{0};
std::atomic<bool> g_shuttingDown{false};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

bool g_installed = false;
struct sigaction g_previousInt;
struct sigaction g_previousTerm;

void WriteLine(const char* text)
{
    size_t length = 0;
    while (text[length] != '\0')
        ++length;
    // Nothing can be done about a standard error that does not take it.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, length);
}

void OnQuitSignal(int signal)
{
    const bool first = g_signalCount.fetch_add(1) == 0;
    if (first && !g_shuttingDown.load())
    {
        g_firstSignal.store(signal);
        return;
    }
    // Asked again, or asked while a shutdown for another reason runs (the
    // window lost, the frames done): the user wants out now.
    WriteLine(first ? "kygame: asked to end during the shutdown; ending at once\n"
                    : "kygame: asked again to end; ending at once\n");
    _exit(128 + signal);
}
}  // namespace

void PlatformQuitSignals::Install()
{
    g_firstSignal.store(0);
    g_signalCount.store(0);
    g_shuttingDown.store(false);
    // SDL turns these signals into a quit event of its own, read only while
    // a window exists; this handler serves the program with or without one.
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
    if (g_installed)
        return;
    struct sigaction action = {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume: the handler only marks the request.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &g_previousInt);
    sigaction(SIGTERM, &action, &g_previousTerm);
    g_installed = true;
}

void PlatformQuitSignals::Uninstall()
{
    if (!g_installed)
        return;
    sigaction(SIGINT, &g_previousInt, nullptr);
    sigaction(SIGTERM, &g_previousTerm, nullptr);
    g_installed = false;
}

void PlatformQuitSignals::SetShuttingDown() { g_shuttingDown.store(true); }

bool PlatformQuitSignals::IsQuitRequested() { return g_signalCount.load() != 0; }

int PlatformQuitSignals::GetSignal() { return g_firstSignal.load(); }
