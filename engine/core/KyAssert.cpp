#include "engine/core/KyAssert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

void KyAssertFailed(const char* condition, const char* file, int line, const char* function)
{
    fprintf(stderr, "%s:%d: %s: assertion failed: %s\n", file, line, function, condition);
    fflush(stderr);
    abort();
}

namespace
{
std::atomic<std::thread::id> s_gameThread{};
}

namespace KyGameThread
{
void SetCurrent() { s_gameThread.store(std::this_thread::get_id()); }
void Clear() { s_gameThread.store(std::thread::id()); }

bool IsCurrent()
{
    const std::thread::id game = s_gameThread.load();
    return game == std::thread::id() || game == std::this_thread::get_id();
}
}
