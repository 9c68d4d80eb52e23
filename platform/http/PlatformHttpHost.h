#pragma once

#include <cstdint>

// A background job of a web request (the wait for the encrypted application
// ticket): Create runs on a worker thread, then OnCreated on the game thread.
class PlatformHttpJob
{
public:
    virtual ~PlatformHttpJob() = default;
    virtual void Create() = 0;
    virtual void OnCreated() = 0;
};

// What the web requests need of the program above the platform layer: its log,
// its background job queue and its per-frame pumps. The game installs its own
// at start-up; until then a plain one logs to stderr, has no job queue and
// pumps only the online layer's callbacks.
class PlatformHttpHost
{
public:
    // Log levels, numbered as the engine's log numbers them.
    static constexpr int32_t kLevelStatus = 0;
    static constexpr int32_t kLevelWarning = 1;
    static constexpr int32_t kLevelError = 2;

    virtual ~PlatformHttpHost() = default;
    virtual void Log(int32_t level, const char* function, const char* text) = 0;
    // Takes the job over (also when refusing it) and runs it: Create on a
    // worker, OnCreated later on the game thread. False when there is no job
    // queue.
    virtual bool QueueJob(PlatformHttpJob* job) = 0;
    // The game-thread work that a request waiting in its destructor needs done:
    // completions of queued jobs and the online layer's callbacks.
    virtual void RunPendingWork() = 0;

    // The installed host (the plain one when none is).
    static PlatformHttpHost* Get();
    // Installs a host (not owned; null puts the plain one back).
    static void Set(PlatformHttpHost* host);
};

// Formats a line and hands it to the installed host's log.
void PlatformHttpLog(int32_t level, const char* function, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
