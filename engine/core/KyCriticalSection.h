#pragma once

#include <mutex>

// A re-entrant lock: the same thread may enter it again while holding it,
// which happens when a message sent under a lock comes back to its owner.
class KyCriticalSection
{
public:
    KyCriticalSection() : m_initialised(true) {}
    ~KyCriticalSection() { m_initialised = false; }

    KyCriticalSection(const KyCriticalSection&) = delete;
    KyCriticalSection& operator=(const KyCriticalSection&) = delete;

    void Enter() { m_mutex.lock(); }
    bool TryEnter() { return m_mutex.try_lock(); }
    void Leave() { m_mutex.unlock(); }
    bool IsInitialised() const { return m_initialised; }

    // For std::condition_variable_any and std::lock_guard.
    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex m_mutex;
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
