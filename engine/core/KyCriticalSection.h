#pragma once

#include <atomic>
#include <mutex>
#include <thread>

// A re-entrant lock: the same thread may enter it again while holding it,
// which happens when a message sent under a lock comes back to its owner.
class KyCriticalSection
{
public:
    KyCriticalSection() : m_initialised(true) {}
    ~KyCriticalSection() { m_initialised = false; }

    KyCriticalSection(const KyCriticalSection&) = delete;
    KyCriticalSection& operator=(const KyCriticalSection&) = delete;

    void Enter()
    {
        m_mutex.lock();
        NoteEntered();
    }
    bool TryEnter()
    {
        if (!m_mutex.try_lock())
            return false;
        NoteEntered();
        return true;
    }
    void Leave()
    {
        if (--m_depth == 0)
            m_owner.store(std::thread::id(), std::memory_order_relaxed);
        m_mutex.unlock();
    }
    bool IsInitialised() const { return m_initialised; }

    // True when the calling thread holds the section (for contract checks:
    // "call under the lock").
    bool IsHeldByCurrentThread() const
    {
        return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // For std::condition_variable_any and std::lock_guard.
    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

private:
    void NoteEntered()
    {
        if (m_depth++ == 0)
            m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }

    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0;  // guarded by m_mutex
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
