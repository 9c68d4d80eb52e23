#pragma once

#include <pthread.h>
#include <sys/single_threaded.h>

#include "engine/core/KyRecycledBlocks.h"

// A re-entrant lock: the same thread may enter it again while holding it,
// which happens when a message sent under a lock comes back to its owner.
//
// Physics queries, message sends and the resource tables take their lock many
// times a frame, nearly always uncontended, so the common paths stay inline:
// re-entry by the holder is a compare and an increment, and a first entry is
// one compare-exchange on the state word, or a plain store while the process
// has a single thread (as the C library's own mutex does). A thread that finds
// the section held by another sleeps on the state word (a futex) at once: a
// spin first measured slower under contention here. A holder that leaves wakes
// one sleeper only when one may be waiting. Entry is not fair: a thread
// arriving as the section is left may enter before a sleeper. The header stays
// free of the standard thread headers, as it is included almost everywhere.
class KyCriticalSection
{
public:
    KyCriticalSection() : m_initialised(true) {}
    ~KyCriticalSection() { m_initialised = false; }

    KyCriticalSection(const KyCriticalSection&) = delete;
    KyCriticalSection& operator=(const KyCriticalSection&) = delete;
    // Components that lock their state own one each and come and go with
    // their agents.
    KY_RECYCLED_BLOCKS(KyCriticalSection, 2048)

    void Enter()
    {
        const pthread_t self = pthread_self();
        if (IsOwner(self))
        {
            ++m_depth;
            return;
        }
        if (__libc_single_threaded && __atomic_load_n(&m_state, __ATOMIC_RELAXED) == kFree)
            __atomic_store_n(&m_state, kHeld, __ATOMIC_RELAXED);  // no other thread to race with
        else if (int expected = kFree; !__atomic_compare_exchange_n(&m_state, &expected, kHeld, false,
                                                                    __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
            EnterContended();
        NoteFirstEntry(self);
    }
    bool TryEnter()
    {
        const pthread_t self = pthread_self();
        if (IsOwner(self))
        {
            ++m_depth;
            return true;
        }
        int expected = kFree;
        if (!__atomic_compare_exchange_n(&m_state, &expected, kHeld, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
            return false;
        NoteFirstEntry(self);
        return true;
    }
    void Leave()
    {
        if (--m_depth != 0)
            return;
        __atomic_store_n(&m_owner, pthread_t(), __ATOMIC_RELAXED);
        // With a single thread in the process nobody sleeps on the section: a
        // sleeper is a live thread. The flag never turns back while others live.
        if (__libc_single_threaded)
            __atomic_store_n(&m_state, kFree, __ATOMIC_RELAXED);
        else if (__atomic_exchange_n(&m_state, kFree, __ATOMIC_RELEASE) == kHeldWithSleepers)
            WakeOne();
    }
    bool IsInitialised() const { return m_initialised; }

    // True when the calling thread holds the section (for contract checks:
    // "call under the lock").
    bool IsHeldByCurrentThread() const { return IsOwner(pthread_self()); }

    // For std::condition_variable_any and std::lock_guard.
    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

private:
    enum : int
    {
        kFree = 0,
        kHeld = 1,
        kHeldWithSleepers = 2,  // held, and some thread may sleep on m_state
    };

    // Only the holder writes its own id into m_owner and clears it before it
    // leaves, so a thread reading its own id there holds the section; any other
    // value (another holder's id, or none) means it does not.
    bool IsOwner(pthread_t self) const
    {
        const pthread_t owner = __atomic_load_n(&m_owner, __ATOMIC_RELAXED);
        return owner != pthread_t() && pthread_equal(owner, self) != 0;
    }
    void NoteFirstEntry(pthread_t self)
    {
        __atomic_store_n(&m_owner, self, __ATOMIC_RELAXED);
        m_depth = 1;
    }
    void EnterContended();
    void WakeOne();

    int m_state = kFree;              // the futex word
    pthread_t m_owner = pthread_t();  // read by any thread, written by the holder
    int m_depth = 0;                  // entries of the holder; only the holder touches it
    bool m_initialised;
};

// Enters a critical section for the life of the scope. A null section is allowed
// and does nothing.
class KyScopedLock
{
public:
    explicit KyScopedLock(KyCriticalSection* section) : m_section(section)
    {
        if (m_section)
            m_section->Enter();
    }
    explicit KyScopedLock(KyCriticalSection& section) : KyScopedLock(&section) {}
    ~KyScopedLock()
    {
        if (m_section)
            m_section->Leave();
    }

    KyScopedLock(const KyScopedLock&) = delete;
    KyScopedLock& operator=(const KyScopedLock&) = delete;

private:
    KyCriticalSection* m_section;
};
