#pragma once

#include <cstdint>

// An ordered list of {function, context} listeners of the menus, called in the
// order they were added (the engine's KyCallbackList orders by value, which
// the menus' listeners must not depend on). A pair is added once; a full list
// refuses more. Invoke works on a copy, so listeners may add and remove
// entries while they are called. Header-only and without containers: the
// menu headers that many files include hold these lists by value.
template <class... Args>
class KyMenuListenerList
{
public:
    using Callback = void (*)(void* context, Args... args);
    static constexpr int32_t kCapacity = 16;

    bool Add(Callback callback, void* context)
    {
        if (callback == nullptr || m_count >= kCapacity || Contains(callback, context))
            return false;
        m_entries[m_count++] = {callback, context};
        return true;
    }
    bool Remove(Callback callback, void* context)
    {
        for (int32_t i = 0; i < m_count; ++i)
        {
            if (m_entries[i].m_callback == callback && m_entries[i].m_context == context)
            {
                for (int32_t j = i + 1; j < m_count; ++j)
                    m_entries[j - 1] = m_entries[j];
                --m_count;
                return true;
            }
        }
        return false;
    }
    bool Contains(Callback callback, void* context) const
    {
        for (int32_t i = 0; i < m_count; ++i)
            if (m_entries[i].m_callback == callback && m_entries[i].m_context == context)
                return true;
        return false;
    }
    void Invoke(Args... args) const
    {
        const int32_t count = m_count;
        Entry copy[kCapacity];
        for (int32_t i = 0; i < count; ++i)
            copy[i] = m_entries[i];
        for (int32_t i = 0; i < count; ++i)
            copy[i].m_callback(copy[i].m_context, args...);
    }
    int32_t Count() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    void Clear() { m_count = 0; }

private:
    struct Entry
    {
        Callback m_callback = nullptr;
        void* m_context = nullptr;
    };
    Entry m_entries[kCapacity];
    int32_t m_count = 0;
};
