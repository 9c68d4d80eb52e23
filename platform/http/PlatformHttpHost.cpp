/*
 * Keeps one process-wide host pointer and falls back to a static plain host while that pointer is
 * null, so Get never returns null. PlatformHttpLog formats into a stack buffer and passes the
 * finished text to whichever host Get returns at that moment.
 */
#include "platform/http/PlatformHttpHost.h"

#include "platform/online/PlatformOnline.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace
{
class PlatformHttpPlainHost : public PlatformHttpHost
{
public:
    void Log(int32_t level, const char* function, const char* text) override
    {
        static const char* const kLevels[] = {"STATUS", "WARNING", "ERROR"};
        const char* name = (level >= 0 && level <= 2) ? kLevels[level] : "DEBUG";
        std::fprintf(stderr, "%s: %s %s\n", name, function ? function : "", text);
    }
    bool QueueJob(PlatformHttpJob* job) override
    {
        // The job now belongs to this call, so it is deleted even when refused; neither Create nor
        // OnCreated runs.
        delete job;
        return false;
    }
    void RunPendingWork() override
    {
        PlatformOnline::LockCallbacks();
        PlatformOnline::RunCallbacks();
        PlatformOnline::UnlockCallbacks();
    }
};

PlatformHttpPlainHost s_plainHttpHost;
std::atomic<PlatformHttpHost*> s_installedHttpHost{nullptr};
}  // namespace

PlatformHttpHost* PlatformHttpHost::Get()
{
    PlatformHttpHost* host = s_installedHttpHost.load();
    return host != nullptr ? host : &s_plainHttpHost;
}

void PlatformHttpHost::Set(PlatformHttpHost* host) { s_installedHttpHost.store(host); }

void PlatformHttpLog(int32_t level, const char* function, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // A longer line is cut to 1023 characters and still ends in a zero.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    PlatformHttpHost::Get()->Log(level, function, text);
}
