#pragma once

#include <cstdint>
#include <cstddef>
#include <set>
#include <utility>

// An ordered set of distinct {callback, user data} pairs. The order is that of
// the pairs' values, not of registration; adding a pair that is present does
// nothing. Invoke calls every entry with the given arguments.
template <class... Args>
class KyCallbackList
{
public:
    using Callback = void (*)(void* userData, Args... args);

    bool Add(Callback callback, void* userData)
    {
        if (callback == nullptr)
            return false;
        return m_entries.insert(Entry(callback, userData)).second;
    }

    bool Remove(Callback callback, void* userData) { return m_entries.erase(Entry(callback, userData)) > 0; }

    void Clear() { m_entries.clear(); }
    bool IsEmpty() const { return m_entries.empty(); }
    size_t Count() const { return m_entries.size(); }

    void Invoke(Args... args) const
    {
        // A listener may remove itself while running; walk a copy.
        const std::set<Entry> entries = m_entries;
        for (const Entry& entry : entries)
            entry.first(entry.second, args...);
    }

private:
    struct Entry : std::pair<Callback, void*>
    {
        Entry(Callback c, void* u) : std::pair<Callback, void*>(c, u) {}
        bool operator<(const Entry& other) const
        {
            if (this->first != other.first)
                return reinterpret_cast<uintptr_t>(this->first) < reinterpret_cast<uintptr_t>(other.first);
            return reinterpret_cast<uintptr_t>(this->second) < reinterpret_cast<uintptr_t>(other.second);
        }
    };
    std::set<Entry> m_entries;
};
