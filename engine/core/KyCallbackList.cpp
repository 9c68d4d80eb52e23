#include "engine/core/KyCallbackList.h"

#include <new>
#include <set>
#include <utility>

#include "engine/core/KyRecycledBlocks.h"

struct KyCallbackListBase::Impl
{
    struct Entry
    {
        Entry(RawCallback callback, void* userData, uint64_t addedAt)
            : m_callback(callback), m_userData(userData), m_addedAt(addedAt)
        {
        }
        // By the target's address first (the listeners are called in that
        // order, whatever the order they subscribed in), then by the callback.
        bool operator<(const Entry& other) const
        {
            if (m_userData != other.m_userData)
                return reinterpret_cast<uintptr_t>(m_userData) < reinterpret_cast<uintptr_t>(other.m_userData);
            return reinterpret_cast<uintptr_t>(m_callback) < reinterpret_cast<uintptr_t>(other.m_callback);
        }

        RawCallback m_callback;
        void* m_userData;
        // Not part of the ordering, so they may change while the entry is in the set.
        mutable uint64_t m_addedAt;
        mutable bool m_removed = false;
    };

    void SweepRemoved()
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

    // Listeners come and go with the devices and entities they watch: the
    // set's nodes are kept for the next registration's.
    std::set<Entry, std::less<Entry>, KyRecycledAllocator<Entry>> m_entries;
    size_t m_removedCount = 0;
    uint64_t m_serial = 0;
    int m_invokeDepth = 0;
};

KyCallbackListBase::KyCallbackListBase()
{
    static_assert(sizeof(Impl) <= kStorageSize, "KyCallbackListBase::kStorageSize is too small for the set");
    static_assert(alignof(Impl) <= 8, "KyCallbackListBase storage is not aligned enough");
    new (m_storage) Impl();
}

KyCallbackListBase::~KyCallbackListBase() { GetImpl().~Impl(); }

KyCallbackListBase::KyCallbackListBase(const KyCallbackListBase& other) { new (m_storage) Impl(other.GetImpl()); }

KyCallbackListBase::KyCallbackListBase(KyCallbackListBase&& other) noexcept
{
    new (m_storage) Impl(std::move(other.GetImpl()));
}

KyCallbackListBase& KyCallbackListBase::operator=(const KyCallbackListBase& other)
{
    GetImpl() = other.GetImpl();
    return *this;
}

KyCallbackListBase& KyCallbackListBase::operator=(KyCallbackListBase&& other) noexcept
{
    GetImpl() = std::move(other.GetImpl());
    return *this;
}

KyCallbackListBase::Impl& KyCallbackListBase::GetImpl() const { return *std::launder(reinterpret_cast<Impl*>(m_storage)); }

bool KyCallbackListBase::AddRaw(RawCallback callback, void* userData)
{
    if (callback == nullptr)
        return false;
    Impl& impl = GetImpl();
    auto [it, inserted] = impl.m_entries.insert(Impl::Entry(callback, userData, impl.m_serial));
    if (inserted)
        return true;
    if (!it->m_removed)
        return false;
    // Removed during this invocation and added again: a new registration,
    // which the walks already under way do not call.
    it->m_removed = false;
    it->m_addedAt = impl.m_serial;
    --impl.m_removedCount;
    return true;
}

bool KyCallbackListBase::RemoveRaw(RawCallback callback, void* userData)
{
    Impl& impl = GetImpl();
    auto it = impl.m_entries.find(Impl::Entry(callback, userData, 0));
    if (it == impl.m_entries.end() || it->m_removed)
        return false;
    if (impl.m_invokeDepth == 0)
    {
        impl.m_entries.erase(it);
        return true;
    }
    it->m_removed = true;
    ++impl.m_removedCount;
    return true;
}

void KyCallbackListBase::Clear()
{
    Impl& impl = GetImpl();
    if (impl.m_invokeDepth == 0)
    {
        impl.m_entries.clear();
        impl.m_removedCount = 0;
        return;
    }
    for (const Impl::Entry& entry : impl.m_entries)
    {
        if (!entry.m_removed)
        {
            entry.m_removed = true;
            ++impl.m_removedCount;
        }
    }
}

size_t KyCallbackListBase::Count() const
{
    const Impl& impl = GetImpl();
    return impl.m_entries.size() - impl.m_removedCount;
}

// Invoke is const for its callers, but removals during it are deferred to its
// end, so the bookkeeping changes here.
void KyCallbackListBase::InvokeRaw(EntryCaller caller, void* context) const
{
    Impl& impl = GetImpl();
    // Entries added from here on carry a later serial and are skipped.
    const uint64_t serial = ++impl.m_serial;
    ++impl.m_invokeDepth;
    for (const Impl::Entry& entry : impl.m_entries)
    {
        if (!entry.m_removed && entry.m_addedAt < serial)
            caller(context, entry.m_callback, entry.m_userData);
    }
    if (--impl.m_invokeDepth == 0 && impl.m_removedCount > 0)
        impl.SweepRemoved();
}
