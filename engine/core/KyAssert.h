#pragma once

// Contract checks. KY_ASSERT is active in builds without NDEBUG (the dev
// preset) and in builds made with KY_CHECKED (CMake's KY_CHECKED option: the
// release build CI plays its scripted runs with), and compiles to nothing in
// other release builds; a failed check prints the
// condition and its place and aborts, so a broken contract stops at its cause.
// Callers that must also survive the broken contract in release builds follow
// the assert with a guard: KY_ASSERT(!IsLocked()); if (IsLocked()) return;

[[noreturn]] void KyAssertFailed(const char* condition, const char* file, int line, const char* function);

#if defined(NDEBUG) && !defined(KY_CHECKED)
#define KY_ASSERT(condition) ((void)0)
#else
#define KY_ASSERT(condition) \
    ((condition) ? (void)0 : KyAssertFailed(#condition, __FILE__, __LINE__, __func__))
#endif

// The thread that runs the frame loop. The engine names it when the loop
// starts and clears it when the loop ends. While no thread is named (tools and
// tests that drive subsystems from their own thread) every thread counts as
// the game thread.
namespace KyGameThread
{
void SetCurrent();
void Clear();
bool IsCurrent();
}

#define KY_ASSERT_GAME_THREAD() KY_ASSERT(KyGameThread::IsCurrent())
