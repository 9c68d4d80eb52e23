#pragma once

#include <cstdint>
#include <cstddef>
#include <set>
#include <utility>
#include <vector>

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
        // A listener may remove itself while running; walk a copy. Lists are
        // short, so the copy lives on the stack unless the list is long.
        constexpr size_t kInlineEntries = 16;
        const size_t count = m_entries.size();
        if (count <= kInlineEntries)
        {
            std::pair<Callback, void*> entries[kInlineEntries];
            size_t n = 0;
            for (const Entry& entry : m_entries)
                entries[n++] = entry;
            for (size_t i = 0; i < n; ++i)
                entries[i].first(entries[i].second, args...);
            return;
        }
        const std::vector<Entry> entries(m_entries.begin(), m_entries.end());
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
