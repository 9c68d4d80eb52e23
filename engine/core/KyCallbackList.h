#pragma once

#include <cstddef>
#include <cstdint>

// The part of KyCallbackList that does not depend on the callbacks' arguments:
// the ordered set of {callback, user data} entries and the bookkeeping of
// entries added and removed during invocations. The set lives in the source
// file, so that this header, included by every owner of a listener list,
// stays free of <set>.
class KyCallbackListCore
{
public:
    // A callback of any signature, compared and stored as such.
    using AnyCallback = void (*)();
    // Calls one entry's callback with the arguments of the invocation, which
    // context points at.
    using Caller = void (*)(void* context, AnyCallback callback, void* userData);

    KyCallbackListCore() = default;
    ~KyCallbackListCore();
    KyCallbackListCore(const KyCallbackListCore& other);
    KyCallbackListCore& operator=(const KyCallbackListCore& other);

    bool Add(AnyCallback callback, void* userData);
    bool Remove(AnyCallback callback, void* userData);
    void Clear();
    size_t Count() const;
    void Invoke(Caller caller, void* context) const;

private:
    // Made by the first Add, so that an empty list allocates nothing.
    struct Entries;
    Entries* m_entries = nullptr;
};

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
        return m_core.Add(reinterpret_cast<KyCallbackListCore::AnyCallback>(callback), userData);
    }

    bool Remove(Callback callback, void* userData)
    {
        return m_core.Remove(reinterpret_cast<KyCallbackListCore::AnyCallback>(callback), userData);
    }

    void Clear() { m_core.Clear(); }

    bool IsEmpty() const { return Count() == 0; }
    size_t Count() const { return m_core.Count(); }

    void Invoke(Args... args) const
    {
        auto call = [&](KyCallbackListCore::AnyCallback callback, void* userData) {
            reinterpret_cast<Callback>(callback)(userData, args...);
        };
        m_core.Invoke(
            [](void* context, KyCallbackListCore::AnyCallback callback, void* userData) {
                (*static_cast<decltype(call)*>(context))(callback, userData);
            },
            &call);
    }

private:
    KyCallbackListCore m_core;
};
