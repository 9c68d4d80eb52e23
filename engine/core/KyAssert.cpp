/*
 * Reports failed contract checks and marks the game thread by turn number.
 */
#include "engine/core/KyAssert.h"

#include <cstdio>
#include <cstdlib>

void KyAssertFailed(const char* condition, const char* file, int line, const char* function)
{
    fprintf(stderr, "%s:%d: %s: assertion failed: %s\n", file, line, function, condition);
    // abort need not flush open streams, so the message is pushed out first.
    fflush(stderr);
    abort();
}

namespace KyGameThread
{
namespace Detail
{
uint32_t g_turn = 0;
__thread uint32_t t_turn = 0;
}

namespace
{
uint32_t s_lastTurn = 0;  // the last turn handed out
}

void SetCurrent()
{
    // Turn 0 means "none named": a wrap skips it.
    uint32_t turn = __atomic_add_fetch(&s_lastTurn, 1, __ATOMIC_RELAXED);
    if (turn == 0)
        turn = __atomic_add_fetch(&s_lastTurn, 1, __ATOMIC_RELAXED);
    // Naming a new thread needs no work on the old one: holding turn 1 while g_turn is 2, it no
    // longer matches.
    Detail::t_turn = turn;
    __atomic_store_n(&Detail::g_turn, turn, __ATOMIC_RELEASE);
}

void Clear() { __atomic_store_n(&Detail::g_turn, 0u, __ATOMIC_RELEASE); }
}
