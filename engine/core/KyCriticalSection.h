#pragma once

#include <pthread.h>

// A re-entrant lock: the same thread may enter it again while holding it,
// which happens when a message sent under a lock comes back to its owner.
// Built on a recursive POSIX mutex so that this header, included almost
// everywhere, stays free of the standard thread headers.
class KyCriticalSection
{
public:
    KyCriticalSection();
    ~KyCriticalSection();

    KyCriticalSection(const KyCriticalSection&) = delete;
    KyCriticalSection& operator=(const KyCriticalSection&) = delete;

    void Enter()
    {
        pthread_mutex_lock(&m_mutex);
        NoteEntered();
    }
    bool TryEnter()
    {
        if (pthread_mutex_trylock(&m_mutex) != 0)
            return false;
        NoteEntered();
        return true;
    }
    void Leave()
    {
        if (--m_depth == 0)
            __atomic_store_n(&m_owner, pthread_t(), __ATOMIC_RELAXED);
        pthread_mutex_unlock(&m_mutex);
    }
    bool IsInitialised() const { return m_initialised; }

    // True when the calling thread holds the section (for contract checks:
    // "call under the lock").
    bool IsHeldByCurrentThread() const
    {
        const pthread_t owner = __atomic_load_n(&m_owner, __ATOMIC_RELAXED);
        return owner != pthread_t() && pthread_equal(owner, pthread_self()) != 0;
    }

    // For std::condition_variable_any and std::lock_guard.
    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

private:
    void NoteEntered()
    {
        if (m_depth++ == 0)
            __atomic_store_n(&m_owner, pthread_self(), __ATOMIC_RELAXED);
    }

    pthread_mutex_t m_mutex;
    pthread_t m_owner = pthread_t();  // read by any thread, written by the holder
    int m_depth = 0;                  // guarded by m_mutex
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
