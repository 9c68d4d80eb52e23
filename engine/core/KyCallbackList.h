#pragma once

#include <cstddef>
#include <cstdint>

// The storage and bookkeeping shared by every KyCallbackList, whatever its
// arguments: callbacks are kept as untyped function pointers and called back
// through the typed list. The containers live in KyCallbackList.cpp so that
// this header, included by many files, stays free of the standard containers.
class KyCallbackListBase
{
public:
    void Clear();
    bool IsEmpty() const { return Count() == 0; }
    size_t Count() const;

protected:
    // The common form of every callback type; only ever converted back to the
    // list's own callback type before a call.
    using RawCallback = void (*)();
    // Calls one entry: context is the typed list's invocation state.
    using EntryCaller = void (*)(void* context, RawCallback callback, void* userData);

    KyCallbackListBase();
    ~KyCallbackListBase();
    KyCallbackListBase(const KyCallbackListBase& other);
    KyCallbackListBase(KyCallbackListBase&& other) noexcept;
    KyCallbackListBase& operator=(const KyCallbackListBase& other);
    KyCallbackListBase& operator=(KyCallbackListBase&& other) noexcept;

    bool AddRaw(RawCallback callback, void* userData);
    bool RemoveRaw(RawCallback callback, void* userData);
    void InvokeRaw(EntryCaller caller, void* context) const;

private:
    struct Impl;
    Impl& GetImpl() const;

    // Holds the Impl (its size is checked where it is defined).
    static constexpr size_t kStorageSize = 96;
    alignas(8) mutable unsigned char m_storage[kStorageSize];
};

// A set of distinct {callback, user data} pairs; adding a pair that is present
// does nothing. Invoke calls every entry with the given arguments, in the
// order the pairs were added (never by the listeners' addresses, so that two
// runs of the same play call them alike wherever their memory lands).
//
// Listeners may add and remove entries (their own or others') while an
// invocation runs: an entry removed during the walk is not called from then
// on, even by the walk already under way, and it is erased when the
// outermost invocation ends; an entry added during the walk is first called by
// the next invocation. The walk goes over the list itself, so it allocates
// nothing whatever the list's length. The list itself must outlive its
// invocations.
template <class... Args>
class KyCallbackList : public KyCallbackListBase
{
public:
    using Callback = void (*)(void* userData, Args... args);

    bool Add(Callback callback, void* userData) { return AddRaw(reinterpret_cast<RawCallback>(callback), userData); }
    bool Remove(Callback callback, void* userData)
    {
        return RemoveRaw(reinterpret_cast<RawCallback>(callback), userData);
    }

    void Invoke(Args... args) const
    {
        auto call = [&](RawCallback callback, void* userData) {
            reinterpret_cast<Callback>(callback)(userData, args...);
        };
        InvokeRaw(&CallEntry<decltype(call)>, &call);
    }

private:
    template <class Call>
    static void CallEntry(void* context, RawCallback callback, void* userData)
    {
        (*static_cast<Call*>(context))(callback, userData);
    }
};
