#include "engine/core/KyCallbackList.h"

#include <set>

namespace
{
struct KyCallbackListEntry
{
    KyCallbackListEntry(KyCallbackListCore::AnyCallback callback, void* userData, uint64_t addedAt)
        : m_callback(callback), m_userData(userData), m_addedAt(addedAt)
    {
    }
    bool operator<(const KyCallbackListEntry& other) const
    {
        if (m_callback != other.m_callback)
            return reinterpret_cast<uintptr_t>(m_callback) < reinterpret_cast<uintptr_t>(other.m_callback);
        return reinterpret_cast<uintptr_t>(m_userData) < reinterpret_cast<uintptr_t>(other.m_userData);
    }

    KyCallbackListCore::AnyCallback m_callback;
    void* m_userData;
    // Not part of the ordering, so they may change while the entry is in the set.
    mutable uint64_t m_addedAt;
    mutable bool m_removed = false;
};
}  // namespace

// Invoke is const for its callers, but removals during it are deferred to its
// end; the record behind the pointer holds that bookkeeping.
struct KyCallbackListCore::Entries
{
    void SweepRemoved()
    {
        for (auto it = m_set.begin(); it != m_set.end();)
        {
            if (it->m_removed)
                it = m_set.erase(it);
            else
                ++it;
        }
        m_removedCount = 0;
    }

    std::set<KyCallbackListEntry> m_set;
    size_t m_removedCount = 0;
    uint64_t m_serial = 0;
    int m_invokeDepth = 0;
};

KyCallbackListCore::~KyCallbackListCore() { delete m_entries; }

KyCallbackListCore::KyCallbackListCore(const KyCallbackListCore& other)
    : m_entries(other.m_entries != nullptr ? new Entries(*other.m_entries) : nullptr)
{
}

KyCallbackListCore& KyCallbackListCore::operator=(const KyCallbackListCore& other)
{
    if (this == &other)
        return *this;
    if (other.m_entries == nullptr)
    {
        if (m_entries != nullptr)
            *m_entries = Entries();
    }
    else if (m_entries == nullptr)
        m_entries = new Entries(*other.m_entries);
    else
        *m_entries = *other.m_entries;
    return *this;
}

bool KyCallbackListCore::Add(AnyCallback callback, void* userData)
{
    if (m_entries == nullptr)
        m_entries = new Entries();
    auto [it, inserted] = m_entries->m_set.insert(KyCallbackListEntry(callback, userData, m_entries->m_serial));
    if (inserted)
        return true;
    if (!it->m_removed)
        return false;
    // Removed during this invocation and added again: a new registration,
    // which the walks already under way do not call.
    it->m_removed = false;
    it->m_addedAt = m_entries->m_serial;
    --m_entries->m_removedCount;
    return true;
}

bool KyCallbackListCore::Remove(AnyCallback callback, void* userData)
{
    if (m_entries == nullptr)
        return false;
    auto it = m_entries->m_set.find(KyCallbackListEntry(callback, userData, 0));
    if (it == m_entries->m_set.end() || it->m_removed)
        return false;
    if (m_entries->m_invokeDepth == 0)
    {
        m_entries->m_set.erase(it);
        return true;
    }
    it->m_removed = true;
    ++m_entries->m_removedCount;
    return true;
}

void KyCallbackListCore::Clear()
{
    if (m_entries == nullptr)
        return;
    if (m_entries->m_invokeDepth == 0)
    {
        m_entries->m_set.clear();
        m_entries->m_removedCount = 0;
        return;
    }
    for (const KyCallbackListEntry& entry : m_entries->m_set)
    {
        if (!entry.m_removed)
        {
            entry.m_removed = true;
            ++m_entries->m_removedCount;
        }
    }
}

size_t KyCallbackListCore::Count() const
{
    return m_entries != nullptr ? m_entries->m_set.size() - m_entries->m_removedCount : 0;
}

void KyCallbackListCore::Invoke(Caller caller, void* context) const
{
    if (m_entries == nullptr)
        return;
    Entries& entries = *m_entries;
    // Entries added from here on carry a later serial and are skipped.
    const uint64_t serial = ++entries.m_serial;
    ++entries.m_invokeDepth;
    for (const KyCallbackListEntry& entry : entries.m_set)
    {
        if (!entry.m_removed && entry.m_addedAt < serial)
            caller(context, entry.m_callback, entry.m_userData);
    }
    if (--entries.m_invokeDepth == 0 && entries.m_removedCount > 0)
        entries.SweepRemoved();
}
