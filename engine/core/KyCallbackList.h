#pragma once

#include <cstdint>
#include <cstddef>
#include <set>

// An ordered set of distinct {callback, user data} pairs. The order is that of
// the pairs' values, not of registration; adding a pair that is present does
// nothing. Invoke calls every entry with the given arguments.
//
// Listeners may add and remove entries (their own or others') while an
// invocation runs: an entry removed during the walk is not called from then
// on, even by the walk already under way, and its pair is erased when the
// outermost invocation ends; an entry added during the walk is first called by
// the next invocation. The walk goes over the set itself, so it allocates
// nothing whatever the list's length. The list itself must outlive its
// invocations.
template <class... Args>
class KyCallbackList
{
public:
    using Callback = void (*)(void* userData, Args... args);

    bool Add(Callback callback, void* userData)
    {
        if (callback == nullptr)
            return false;
        auto [it, inserted] = m_entries.insert(Entry(callback, userData, m_serial));
        if (inserted)
            return true;
        if (!it->m_removed)
            return false;
        // Removed during this invocation and added again: a new registration,
        // which the walks already under way do not call.
        it->m_removed = false;
        it->m_addedAt = m_serial;
        --m_removedCount;
        return true;
    }

    bool Remove(Callback callback, void* userData)
    {
        auto it = m_entries.find(Entry(callback, userData, 0));
        if (it == m_entries.end() || it->m_removed)
            return false;
        if (m_invokeDepth == 0)
        {
            m_entries.erase(it);
            return true;
        }
        it->m_removed = true;
        ++m_removedCount;
        return true;
    }

    void Clear()
    {
        if (m_invokeDepth == 0)
        {
            m_entries.clear();
            m_removedCount = 0;
            return;
        }
        for (const Entry& entry : m_entries)
        {
            if (!entry.m_removed)
            {
                entry.m_removed = true;
                ++m_removedCount;
            }
        }
    }

    bool IsEmpty() const { return Count() == 0; }
    size_t Count() const { return m_entries.size() - m_removedCount; }

    void Invoke(Args... args) const
    {
        // Entries added from here on carry a later serial and are skipped.
        const uint64_t serial = ++m_serial;
        ++m_invokeDepth;
        for (const Entry& entry : m_entries)
        {
            if (!entry.m_removed && entry.m_addedAt < serial)
                entry.m_callback(entry.m_userData, args...);
        }
        if (--m_invokeDepth == 0 && m_removedCount > 0)
            SweepRemoved();
    }

private:
    struct Entry
    {
        Entry(Callback callback, void* userData, uint64_t addedAt)
            : m_callback(callback), m_userData(userData), m_addedAt(addedAt)
        {
        }
        bool operator<(const Entry& other) const
        {
            if (m_callback != other.m_callback)
                return reinterpret_cast<uintptr_t>(m_callback) < reinterpret_cast<uintptr_t>(other.m_callback);
            return reinterpret_cast<uintptr_t>(m_userData) < reinterpret_cast<uintptr_t>(other.m_userData);
        }

        Callback m_callback;
        void* m_userData;
        // Not part of the ordering, so they may change while the entry is in the set.
        mutable uint64_t m_addedAt;
        mutable bool m_removed = false;
    };

    void SweepRemoved() const
    {
        for (auto it = m_entries.begin(); it != m_entries.end();)
        {
            if (it->m_removed)
                it = m_entries.erase(it);
            else
                ++it;
        }
        m_removedCount = 0;
    }

    // Invoke is const for its callers, but removals during it are deferred to
    // its end, so the bookkeeping is mutable.
    mutable std::set<Entry> m_entries;
    mutable size_t m_removedCount = 0;
    mutable uint64_t m_serial = 0;
    mutable int m_invokeDepth = 0;
};
