#pragma once

// Contract checks. KY_ASSERT is active in builds without NDEBUG (the dev
// preset) and in builds made with KY_CHECKED (CMake's KY_CHECKED option: the
// release build CI plays its scripted runs with), and compiles to nothing in
// other release builds; a failed check prints the
// condition and its place and aborts, so a broken contract stops at its cause.
// Callers that must also survive the broken contract in release builds follow
// the assert with a guard: KY_ASSERT(!IsLocked()); if (IsLocked()) return;

#include <cstdint>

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
//
// Handles, tables and sends check it many times a frame, so the check stays
// inline and reads no thread id: each naming takes a new turn number, the
// named thread keeps its turn in a thread-local word, and a thread is the game
// thread when the current turn is its own (turn 0: no thread named).
namespace KyGameThread
{
void SetCurrent();
void Clear();

namespace Detail
{
extern uint32_t g_turn;           // the named thread's turn; 0 while none is named
extern __thread uint32_t t_turn;  // the turn this thread was named in, 0 if never
}

inline bool IsCurrent()
{
    const uint32_t turn = __atomic_load_n(&Detail::g_turn, __ATOMIC_RELAXED);
    return turn == 0 || turn == Detail::t_turn;
}
}

#define KY_ASSERT_GAME_THREAD() KY_ASSERT(KyGameThread::IsCurrent())
