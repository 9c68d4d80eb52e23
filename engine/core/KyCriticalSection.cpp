#include "engine/core/KyCriticalSection.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
void FutexWait(int* word, int expected)
{
    // Returns at once when *word no longer holds expected; a spurious or
    // interrupted wake is fine, the caller checks the word again.
    syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void FutexWakeOne(int* word)
{
    syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
}  // namespace

void KyCriticalSection::EnterContended()
{
    // From here on the word says a sleeper may wait, so that the holder's
    // Leave wakes one. A thread entering this way keeps that mark: it cannot
    // know whether other sleepers remain, and an extra wake is only a wasted
    // system call, while a missed one would leave a sleeper for ever.
    while (__atomic_exchange_n(&m_state, kHeldWithSleepers, __ATOMIC_ACQUIRE) != kFree)
        FutexWait(&m_state, kHeldWithSleepers);
}

void KyCriticalSection::WakeOne()
{
    FutexWakeOne(&m_state);
}
