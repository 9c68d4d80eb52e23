#include "engine/core/KyCallbackList.h"

#include <list>
#include <map>
#include <new>
#include <utility>

#include "engine/core/KyRecycledBlocks.h"

struct KyCallbackListBase::Impl
{
    struct Entry
    {
        RawCallback m_callback;
        void* m_userData;
        // The invocation count when it was added: walks that began earlier skip it.
        uint64_t m_addedAt;
        bool m_removed = false;
    };
    struct Key
    {
        RawCallback m_callback;
        void* m_userData;
        bool operator<(const Key& other) const
        {
            if (m_userData != other.m_userData)
                return reinterpret_cast<uintptr_t>(m_userData) < reinterpret_cast<uintptr_t>(other.m_userData);
            return reinterpret_cast<uintptr_t>(m_callback) < reinterpret_cast<uintptr_t>(other.m_callback);
        }
    };
    // Listeners come and go with the devices and entities they watch: the
    // nodes are kept for the next registration's.
    using Order = std::list<Entry, KyRecycledAllocator<Entry>>;
    using Index = std::map<Key, Order::iterator, std::less<Key>, KyRecycledAllocator<std::pair<const Key, Order::iterator>>>;

    Impl() = default;
    Impl(const Impl& other) : m_serial(other.m_serial) { CopyLive(other); }
    // The order's nodes move with it, so the index's iterators stay good.
    Impl(Impl&& other) noexcept = default;
    Impl& operator=(const Impl& other)
    {
        if (this != &other)
        {
            m_order.clear();
            m_index.clear();
            m_removedCount = 0;
            m_serial = other.m_serial;
            CopyLive(other);
        }
        return *this;
    }
    Impl& operator=(Impl&& other) noexcept = default;

    void CopyLive(const Impl& other)
    {
        for (const Entry& entry : other.m_order)
            if (!entry.m_removed)
                m_index.emplace(Key{entry.m_callback, entry.m_userData}, m_order.insert(m_order.end(), entry));
    }

    void SweepRemoved()
    {
        for (auto it = m_order.begin(); it != m_order.end();)
        {
            if (it->m_removed)
                it = m_order.erase(it);
            else
                ++it;
        }
        m_removedCount = 0;
    }

    // Every pair in the order it was added (removed ones stay, marked, until
    // the outermost invocation ends), so that the calls' order does not
    // depend on where the listeners' memory happens to be.
    Order m_order;
    // The live pairs, for finding one.
    Index m_index;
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
    auto [it, inserted] = impl.m_index.try_emplace(Impl::Key{callback, userData});
    if (!inserted)
        return false;
    // A pair removed during this invocation and added again is a new
    // registration: it goes to the end, and the walks under way skip it.
    it->second = impl.m_order.insert(impl.m_order.end(), Impl::Entry{callback, userData, impl.m_serial});
    return true;
}

bool KyCallbackListBase::RemoveRaw(RawCallback callback, void* userData)
{
    Impl& impl = GetImpl();
    auto it = impl.m_index.find(Impl::Key{callback, userData});
    if (it == impl.m_index.end())
        return false;
    const Impl::Order::iterator entry = it->second;
    impl.m_index.erase(it);
    if (impl.m_invokeDepth == 0)
    {
        impl.m_order.erase(entry);
        return true;
    }
    entry->m_removed = true;
    ++impl.m_removedCount;
    return true;
}

void KyCallbackListBase::Clear()
{
    Impl& impl = GetImpl();
    impl.m_index.clear();
    if (impl.m_invokeDepth == 0)
    {
        impl.m_order.clear();
        impl.m_removedCount = 0;
        return;
    }
    for (Impl::Entry& entry : impl.m_order)
    {
        if (!entry.m_removed)
        {
            entry.m_removed = true;
            ++impl.m_removedCount;
        }
    }
}

size_t KyCallbackListBase::Count() const { return GetImpl().m_index.size(); }

// Invoke is const for its callers, but removals during it are deferred to its
// end, so the bookkeeping changes here.
void KyCallbackListBase::InvokeRaw(EntryCaller caller, void* context) const
{
    Impl& impl = GetImpl();
    // Entries added from here on carry a later serial and are skipped.
    const uint64_t serial = ++impl.m_serial;
    ++impl.m_invokeDepth;
    // Nothing is erased from the order while a walk is under way, and
    // entries added meanwhile go to its end.
    for (const Impl::Entry& entry : impl.m_order)
    {
        if (!entry.m_removed && entry.m_addedAt < serial)
            caller(context, entry.m_callback, entry.m_userData);
    }
    if (--impl.m_invokeDepth == 0 && impl.m_removedCount > 0)
        impl.SweepRemoved();
}
