#include "engine/entity/KyEntityMgr.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityComponentStore.h"
#include "engine/entity/KyEntityNetworkReferenceMap.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyAssert.h"
#include "engine/core/KyCriticalSection.h"
#include "engine/entity/KyNameLess.h"

namespace
{
// Tracks a walk over subscriber lists, so that a purge started from inside a
// handler cannot take a list away under it.
class KySubscriberWalk
{
public:
    explicit KySubscriberWalk(int32_t& depth) : m_depth(depth) { ++m_depth; }
    ~KySubscriberWalk() { --m_depth; }
    KySubscriberWalk(const KySubscriberWalk&) = delete;
    KySubscriberWalk& operator=(const KySubscriberWalk&) = delete;

private:
    int32_t& m_depth;
};
}  // namespace

struct KyEntityMgr::Impl
{
    struct PostedEntry
    {
        KyEntityHandle m_target;
        KyEntityMessage m_message;
    };

    // The subscribers of one message in subscription order, and a bit per
    // entity slot that has an entry among them (slot 0, the null handle's,
    // is never marked), so that subscribing and unsubscribing need not walk
    // the list: entities come and go by the hundred, and each walk is as long
    // as the list. An entity that unsubscribes only loses its bit; its entry
    // stays, passed over by the walks, until the next purge takes it out (a
    // second bit marks the slots with such an entry, in case the slot
    // subscribes again before then). A list that the purge empties stays in
    // the map with its room: the last shot of a volley going and the first of
    // the next coming must not free and allocate it again.
    // One subscription: the subscriber's slot index (what a handle of it
    // resolves by) with the answer its entity last gave the walk (see
    // KyEntity::FindSubscriberReceivers): the entity it was found for (only
    // compared and fetched ahead, never followed unless the slot's stamp
    // proves it is still there), the entity's dispatch stamp then, and the
    // components to call, or none kept (stamp 0). The walk finds the answer
    // again whenever the slot's stamp is another (another entity, or the
    // entity's components or routes changed).
    // 48 bytes: the walk reads every entry of a list, in order, four to
    // three lines.
    struct Subscription
    {
        int32_t index = 0;
        // False: the messages go through the entity's HandleMessage.
        bool direct = false;
        // The first component is the one receiver.
        bool alone = false;
        const KyEntity* entity = nullptr;
        uint64_t stamp = 0;
        uint64_t receivers = 0;
        // The first component of the receivers. When it is the one alone (the
        // usual "PostTick" subscriber) it is called without the entity's
        // list; otherwise it is only fetched ahead.
        KyComponentBase* first = nullptr;
        // What the entity's dispatch to several receivers reads first (its
        // component store), fetched a few subscriptions ahead; null for the
        // other kinds of answer.
        const void* dispatchFetch = nullptr;

        // What a handle of the subscriber resolves to (it may be gone).
        KyEntity* Resolve() const { return KyEntityHandle(index, KyEntityHandle::kNoNetworkId).Get(); }
    };
    static_assert(sizeof(Subscription) == 48, "the walk reads three lines for every four subscriptions");
    // Subscriptions fetched ahead of the one being delivered: the entities
    // and components of a list lie apart on the heap.
    static constexpr size_t kFetchAhead = 4;
    // Where an entity's handle and dispatch stamp (what the walk reads of
    // the entity) lie from its start: the same for every entity, learnt at
    // the first answer kept. The walk fetches them by the kept entity's
    // address, which it never follows. Atomic only because managers on
    // other threads (tests) store the same value.
    static inline std::atomic<uintptr_t> s_hotOffset{0};
    // Finds and keeps the entity's answer for the subscription.
    static void KeepAnswer(Subscription& entry, KyEntity& entity, uint32_t id);

    struct SubscriberList
    {
        static constexpr size_t kFirstSlotWords = 16;
        // The entries' first room: the subscribers of one message come and
        // go by the dozen (a volley's impacts, a wave's agents), so a list
        // does not regrow at each new peak of a few.
        static constexpr size_t kFirstEntries = 64;
        std::vector<Subscription> entries;
        std::vector<uint64_t> slots;
        std::vector<uint64_t> left;
        // The bits set in left: a purge clears them entry by entry, not by
        // sweeping words that span the whole entity table.
        size_t leftCount = 0;

        static bool Test(const std::vector<uint64_t>& bits, int32_t index)
        {
            const size_t word = size_t(index) / 64;
            return word < bits.size() && (bits[word] & (uint64_t(1) << (index % 64))) != 0;
        }
        [[gnu::always_inline]] static void Set(std::vector<uint64_t>& bits, int32_t index, bool on)
        {
            const size_t word = size_t(index) / 64;
            if (word >= bits.size())
            {
                if (!on)
                    return;
                Grow(bits, word);
            }
            if (on)
                bits[word] |= uint64_t(1) << (index % 64);
            else
                bits[word] &= ~(uint64_t(1) << (index % 64));
        }
        // Room for every slot of the entity table at once: free slots are
        // handed out round the whole table, so in a long level every list
        // comes to span it. Grown by doubling past that. Kept out of line, so
        // that setting a bit (every subscription) stays a few instructions.
        [[gnu::noinline]] static void Grow(std::vector<uint64_t>& bits, size_t word)
        {
            bits.resize(std::max({word + 1, 2 * bits.size(), kFirstSlotWords, TableWords()}), 0);
        }
        static size_t TableWords()
        {
            const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
            return table != nullptr ? (size_t(table->GetSlotCount()) + 63) / 64 : 0;
        }
        bool Has(int32_t index) const { return Test(slots, index); }
        // The unsubscribed bits get the same room, so that the first of the
        // slot's subscribers to leave does not grow them.
        void Mark(int32_t index)
        {
            Set(slots, index, true);
            if (left.size() < slots.size())
                left.resize(slots.size(), 0);
        }
        void Unmark(int32_t index) { Set(slots, index, false); }
        // The slot's subscriber left; its entry stays until the next purge.
        void Leave(int32_t index)
        {
            if (!Test(left, index))
            {
                Set(left, index, true);
                ++leftCount;
            }
        }
        // The slot's entry that left is gone (purged, or replaced by a new
        // subscription of the slot).
        void Forget(int32_t index)
        {
            if (Test(left, index))
            {
                Set(left, index, false);
                --leftCount;
            }
        }
        // Whether the entry is a current subscriber (not one that unsubscribed).
        bool IsCurrent(int32_t index) const
        {
            return index <= 0 || Has(index);
        }
        // Whether an entry holds this slot index; slot 0 (and the entries
        // unsubscribed, which hold the null handle) by walking the list.
        bool Holds(int32_t index) const
        {
            if (index > 0)
                return Has(index);
            for (const Subscription& entry : entries)
                if (entry.index == index)
                    return true;
            return false;
        }
    };

    // Removes the invalid entries of one list; true when it lost at least one.
    // An entry's entity is alive exactly when its slot's stamp is not 0: the
    // stamps alone are read, neither the slots nor the entities. Without
    // stamps that speak for the handles (a table that is not the instance),
    // by the slots: with every destroyed entity's slot released
    // (`released`), an entry's entity is alive exactly when its slot holds
    // one; otherwise each entity is asked.
    static bool PurgeList(SubscriberList& list, bool released);

    std::map<KyStringFixed<64>, KyEntityNetworkIdRange, KyNameLess> m_networkIdRanges;
    std::map<uint32_t, SubscriberList> m_subscriptions;
    // The lists of the ids looked up last, by the low bits of the id: a shot
    // subscribes and unsubscribes the same few ids as the shot before it.
    // Lists stay in the map (and where they are) until the manager goes, so
    // an entry never dangles.
    // The end of the frame sends the messages posted to subscribers, of
    // dozens of ids among the level's hundred and more, some of which nobody
    // has subscribed to: an entry may say
    // that the id has no list (until ListFor makes one, which takes the
    // entry).
    static constexpr size_t kListCacheSize = 256;
    struct CachedList
    {
        uint32_t id = 0;
        bool known = false;
        SubscriberList* list = nullptr;
    };
    CachedList m_listCache[kListCacheSize];
    static size_t CacheIndex(uint32_t id) { return size_t((id * 0x9E3779B1u) >> 24); }

    // The id's list, made when it has none.
    SubscriberList& ListFor(uint32_t id)
    {
        CachedList& cached = m_listCache[CacheIndex(id)];
        if (cached.list == nullptr || cached.id != id)
            cached = CachedList{id, true, &m_subscriptions[id]};
        return *cached.list;
    }
    // The id's list, or null when it has none.
    SubscriberList* FindList(uint32_t id)
    {
        CachedList& cached = m_listCache[CacheIndex(id)];
        if (cached.known && cached.id == id)
            return cached.list;
        const auto it = m_subscriptions.find(id);
        cached = CachedList{id, true, it != m_subscriptions.end() ? &it->second : nullptr};
        return cached.list;
    }
    std::map<uint32_t, KyEntityHandle> m_searchMap;
    // The handles to release at the end of the frame, from m_releaseNext on
    // (a list that keeps its room from frame to frame).
    std::vector<KyEntityHandle> m_releaseQueue;
    size_t m_releaseNext = 0;

    KyCriticalSection m_lock;
    std::vector<PostedEntry> m_postedQueues[2];
    int32_t m_currentQueue = 0;

    // Two scratch areas, one per posted queue: messages posted while a queue is
    // being delivered (their payload allocated after the swap) live in the
    // other area, which is not recycled until their own delivery. Every end of
    // frame starts a new generation; its parity names the area it fills (and
    // the queue, m_currentQueue). Changed under m_lock.
    std::unique_ptr<uint8_t[]> m_msgScratch{new uint8_t[2 * size_t(kMsgScratchSize)]};
    std::atomic<uint32_t> m_msgScratchGeneration{2};
    std::atomic<int64_t> m_msgScratchUsed[2] = {0, 0};

    uint32_t m_pendingUnsubscribedIds[kMaxPendingUnsubscribedIds];
    std::atomic<int32_t> m_pendingUnsubscribeCount{0};
    int32_t m_purgeCounter = 0;
    // > 0 while subscriber lists are being walked; purges wait.
    int32_t m_subscriberWalkDepth = 0;
};

KyEntityMgr::KyEntityMgr() : m_impl(new Impl()), m_inWorldTick(false)
{
    m_impl->m_postedQueues[0].reserve(10);
    m_impl->m_postedQueues[1].reserve(10);
    std::fill(std::begin(m_impl->m_pendingUnsubscribedIds), std::end(m_impl->m_pendingUnsubscribedIds),
              KyHash::kInvalid);
}

KyEntityMgr::~KyEntityMgr()
{
    // Entities that die with the table may still reach the manager from their
    // components' destructors (unsubscribing, say): let them find this one
    // rather than create a new manager while this one goes.
    const bool adopt = PeekInstance() == nullptr;
    if (adopt)
        SetInstance(this);
    KySingleton<KyEntityReferenceTable>::DestroyInstance();
    KySingleton<KyEntityNetworkReferenceMap>::DestroyInstance();
    if (adopt && PeekInstance() == this)
        SetInstance(nullptr);
    delete m_impl;
    m_impl = nullptr;
}

// --- Delivery -------------------------------------------------------------

int32_t KyEntityMgr::SendMsg(const KyEntityHandle& target, KyEntityMessage& message)
{
    KY_ASSERT_GAME_THREAD();
    KyEntity* entity = target.Get();
    if (entity == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyEntityMgr::SendMsg", "failed to resolve entity for message 0x%x",
              message.GetId());
        return kMsgResultUnresolved;
    }
    return SendMsg(*entity, message);
}

int32_t KyEntityMgr::SendMsg(KyEntity& target, KyEntityMessage& message)
{
    KY_ASSERT_GAME_THREAD();
    if (m_inWorldTick)
        message.SetFlag(KyEntityMessage::kFlagInWorldTick);
    return target.HandleMessage(message);
}

void KyEntityMgr::SendMsgToSubscribers(KyEntityMessage& message)
{
    WalkSubscribers(message, true);
}

void KyEntityMgr::SendMsgToSubscribersThroughEntities(KyEntityMessage& message)
{
    WalkSubscribers(message, false);
}

void KyEntityMgr::WalkSubscribers(KyEntityMessage& message, bool keptAnswers)
{
    KY_ASSERT_GAME_THREAD();
    const uint32_t id = message.GetId();
    Impl::SubscriberList* subscribers = m_impl->FindList(id);
    if (subscribers == nullptr)
        return;
    KySubscriberWalk walk(m_impl->m_subscriberWalkDepth);
    // The entities' own dispatch asks the manager of the game for the world
    // tick: the kept answers stand for it only when that is this one.
    const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
    // The kept answers are checked by the slots' stamps, which speak for
    // what the handles resolve to only when handles resolve through the
    // instance's slots.
    keptAnswers = keptAnswers && PeekInstance() == this && table != nullptr && table->ResolvesHandles();
    // By index, as handlers may subscribe (growing this very list) while it
    // is walked; the map node, and so the list, stays where it is.
    std::vector<Impl::Subscription>& list = subscribers->entries;
    // Addresses only: fetching memory that has gone is harmless. A lone
    // receiver is called without reading its entity: only the entities of
    // the other answers are fetched.
    const uintptr_t hotOffset = Impl::s_hotOffset.load(std::memory_order_relaxed);
    auto FetchAhead = [&](const Impl::Subscription& ahead) {
        if (ahead.entity != nullptr && !ahead.alone)
            __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(ahead.entity) + hotOffset));
        __builtin_prefetch(ahead.first);
        if (ahead.dispatchFetch != nullptr)
        {
            __builtin_prefetch(ahead.dispatchFetch);
            __builtin_prefetch(static_cast<const char*>(ahead.dispatchFetch) + 64);
        }
        const int32_t index = ahead.index;
        table->PrefetchStamp(index);
        if (index > 0 && size_t(index) / 64 < subscribers->slots.size())
            __builtin_prefetch(&subscribers->slots[size_t(index) / 64]);
    };
    // Most lists a frame walks are short: their first subscriptions are
    // fetched together before the first is delivered, the rest as the walk
    // goes.
    if (keptAnswers)
    {
        const size_t firsts = std::min(list.size(), Impl::kFetchAhead);
        for (size_t i = 0; i < firsts; ++i)
            FetchAhead(list[i]);
    }
    for (size_t i = 0; i < list.size(); ++i)
    {
        const bool wasLast = i + 1 >= list.size();
        if (!keptAnswers)
        {
            const Impl::Subscription& entry = list[i];
            KyEntity* entity = subscribers->IsCurrent(entry.index) ? entry.Resolve() : nullptr;
            if (entity != nullptr && entity->IsAlive())
                SendMsg(*entity, message);
            if (wasLast)
                break;
            continue;
        }
        if (i + Impl::kFetchAhead < list.size())
            FetchAhead(list[i + Impl::kFetchAhead]);
        Impl::Subscription& entry = list[i];
        // The slot's stamp is 0 unless it holds an entity that is alive, and
        // it is the kept one only while the slot holds the entity the answer
        // was found for, with the same components and routes: the entity is
        // read only to find the answer again.
        const uint64_t stamp = subscribers->IsCurrent(entry.index) ? table->StampAt(entry.index) : 0;
        if (stamp != 0)
        {
            if (entry.stamp != stamp)
                Impl::KeepAnswer(entry, *entry.Resolve(), id);
            // Copied: a handler may move the list.
            KyEntity* const entity = const_cast<KyEntity*>(entry.entity);
            const bool direct = entry.direct;
            const uint64_t receivers = entry.receivers;
            KyComponentBase* const single = entry.alone ? entry.first : nullptr;
            if (m_inWorldTick)
                message.SetFlag(KyEntityMessage::kFlagInWorldTick);
            const bool clearHandled = m_inWorldTick && !message.HasFlag(KyEntityMessage::kFlagFromOwnEntity);
            if (!direct)
            {
                entity->HandleMessage(message);
            }
            else if (single != nullptr)
            {
                // As the entity offers it to a component.
                if (single->IsActive())
                {
                    if (clearHandled)
                        message.SetFlag(KyEntityMessage::kFlagHandled, false);
                    single->HandleMessage(message);
                }
            }
            else if (receivers != 0)
            {
                entity->DispatchToReceivers(message, receivers, clearHandled);
            }
        }
        if (wasLast)
            break;
    }
}

void KyEntityMgr::Impl::KeepAnswer(Subscription& entry, KyEntity& entity, uint32_t id)
{
    entry.entity = &entity;
    entry.stamp = entity.GetDispatchStamp();
    s_hotOffset.store(reinterpret_cast<uintptr_t>(&entity.GetHandle()) - reinterpret_cast<uintptr_t>(&entity),
                      std::memory_order_relaxed);
    entry.direct = entity.FindSubscriberReceivers(id, entry.receivers);
    entry.first = nullptr;
    entry.dispatchFetch = nullptr;
    entry.alone = false;
    if (!entry.direct || entry.receivers == 0)
        return;
    entry.first = entity.GetComponents()[size_t(__builtin_ctzll(entry.receivers))];
    entry.alone = (entry.receivers & (entry.receivers - 1)) == 0;
    if (!entry.alone)
        entry.dispatchFetch = entity.GetDispatchFetch();
}

int32_t KyEntityMgr::SendMsgToComponentOfType(const KyTypeRecord* type, const KyEntityHandle& target,
                                              KyEntityMessage& message)
{
    KY_ASSERT_GAME_THREAD();
    KyEntity* entity = target.Get();
    if (entity == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyEntityMgr::SendMsgToComponent",
              "failed to resolve entity for message 0x%x", message.GetId());
        return kMsgResultUnresolved;
    }
    for (KyComponentBase* component : entity->GetComponents())
    {
        if (component != nullptr && component->GetType()->IsKindOf(type))
            return component->HandleMessage(message);
    }
    KyLog(kLogError, g_logChannelDefault, "KyEntityMgr::SendMsgToComponent",
          "failed to find component for message 0x%x", message.GetId());
    return kMsgResultNotHandled;
}

bool KyEntityMgr::IsScratch(const KyAnyValue& value) const
{
    const uint8_t* pointer = static_cast<const uint8_t*>(value.GetHeldPointer());
    const uint8_t* begin = m_impl->m_msgScratch.get();
    if (pointer == nullptr || begin == nullptr)
        return false;
    // Compared as integers: the pointer may point anywhere.
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    const uintptr_t start = reinterpret_cast<uintptr_t>(begin);
    return address >= start && address - start < 2 * uintptr_t(kMsgScratchSize);
}

uint32_t KyEntityMgr::NextScratchGeneration(uint32_t generation)
{
    const uint32_t next = generation + 1;
    return next == 0 ? 2 : next;
}

void KyEntityMgr::PostMsg(const KyEntityHandle& target, const KyEntityMessage& message)
{
    Impl::PostedEntry entry{target, message};
    KyScopedLock lock(m_impl->m_lock);
    // A block handed out in an earlier frame has been recycled by that frame's
    // delivery (or will be by the next one) and handed to other senders: the
    // payload may no longer be the sender's. The generation, not the address,
    // tells: after two ends of frame a block's area is the filling one again.
    const bool scratch = IsScratch(message.Argument()) || IsScratch(message.Result());
    if (scratch && message.GetScratchGeneration() != m_impl->m_msgScratchGeneration.load(std::memory_order_relaxed))
    {
        KyLog(kLogError, g_logChannelDefault, "KyEntityMgr::PostMsg",
              "message 0x%x refused: its scratch payload was allocated before the end of the last frame",
              message.GetId());
        return;
    }
    m_impl->m_postedQueues[m_impl->m_currentQueue].push_back(std::move(entry));
}

void KyEntityMgr::ProcessPostedMsgs()
{
    KY_ASSERT_GAME_THREAD();
    KyScopedLock lock(m_impl->m_lock);
    const int32_t delivered = m_impl->m_currentQueue;
    const uint32_t generation = NextScratchGeneration(m_impl->m_msgScratchGeneration.load(std::memory_order_relaxed));
    m_impl->m_currentQueue = int32_t(generation & 1);
    KY_ASSERT(m_impl->m_currentQueue != delivered);
    m_impl->m_msgScratchGeneration.store(generation, std::memory_order_release);

    // By index: the handlers post into the other queue, never into this one.
    std::vector<Impl::PostedEntry>& queue = m_impl->m_postedQueues[delivered];
    for (size_t i = 0; i < queue.size(); ++i)
    {
        Impl::PostedEntry& entry = queue[i];
        if (entry.m_target.IsNull())
        {
            SendMsgToSubscribers(entry.m_message);
            continue;
        }
        KyEntity* entity = entry.m_target.Get();
        if (entity != nullptr && entity->IsAlive())
            entity->HandleMessage(entry.m_message);
    }
    queue.clear();
    // The payloads of the delivered messages are done with; those of messages
    // posted meanwhile live in the other area.
    m_impl->m_msgScratchUsed[delivered].exchange(0, std::memory_order_acq_rel);
}

void* KyEntityMgr::AllocMsgScratch(uint32_t size, KyEntityMessage& message)
{
    if (size == 0 || size > kMsgScratchSize || !m_impl->m_msgScratch)
        return nullptr;
    // The generation read here is the block's. Should the frame end before the
    // reservation below, the block lies in an area that is (or is about to be)
    // recycled, but its generation is then stale and the post refuses it.
    const uint32_t generation = m_impl->m_msgScratchGeneration.load(std::memory_order_acquire);
    const int32_t area = int32_t(generation & 1);
    const int64_t reserved = (int64_t(size) + kMsgScratchAlignment - 1) & ~int64_t(kMsgScratchAlignment - 1);
    // The counter stays advanced when the block does not fit, so every later
    // request of the frame fails too; 64 bits cannot wrap round to a fit.
    const int64_t offset = m_impl->m_msgScratchUsed[area].fetch_add(reserved, std::memory_order_acq_rel);
    if (offset < 0 || offset + int64_t(size) > int64_t(kMsgScratchSize))
        return nullptr;
    // A message that still holds a block of an earlier frame keeps that
    // generation, so that the stale block still refuses the post; a message
    // without one (new, or reused for a new payload) takes this block's.
    if (message.GetScratchGeneration() == 0 || (!IsScratch(message.Argument()) && !IsScratch(message.Result())))
        message.SetScratchGeneration(generation);
    return m_impl->m_msgScratch.get() + size_t(area) * kMsgScratchSize + size_t(offset);
}

// --- Subscriptions --------------------------------------------------------

void KyEntityMgr::ReserveSubscribers(uint32_t id)
{
    KY_ASSERT_GAME_THREAD();
    Impl::SubscriberList& list = m_impl->ListFor(id);
    if (list.entries.capacity() < Impl::SubscriberList::kFirstEntries)
        list.entries.reserve(Impl::SubscriberList::kFirstEntries);
    if (list.slots.size() < Impl::SubscriberList::TableWords())
        Impl::SubscriberList::Grow(list.slots, 0);
    if (list.left.size() < list.slots.size())
        list.left.resize(list.slots.size(), 0);
}

void KyEntityMgr::SubscribeToMsg(const KyEntityHandle& handle, uint32_t id)
{
    KY_ASSERT_GAME_THREAD();
    Impl::SubscriberList& list = m_impl->ListFor(id);
    const int32_t index = handle.GetIndex();
    if (list.Holds(index))
        return;
    if (index > 0 && Impl::SubscriberList::Test(list.left, index))
    {
        // The slot's entry that unsubscribed goes now, so that the slot keeps
        // one entry and comes last, as a new subscriber does.
        for (Impl::Subscription& entry : list.entries)
            if (entry.index == index)
                entry = Impl::Subscription{};
        list.Forget(index);
    }
    if (list.entries.size() == list.entries.capacity())
        list.entries.reserve(std::max(2 * list.entries.capacity(), Impl::SubscriberList::kFirstEntries));
    list.entries.push_back(Impl::Subscription{index});
    if (index > 0)
        list.Mark(index);
}

void KyEntityMgr::UnSubscribeToMsg(const KyEntityHandle& handle, uint32_t id)
{
    KY_ASSERT_GAME_THREAD();
    if (handle.IsNull())
    {
        KyLog(kLogError, g_logChannelDefault, "KyEntityMgr::UnSubscribeToMsg",
              "Invalid entity handle to unsubscribe for msg type %d", static_cast<int32_t>(id));
        return;
    }
    Impl::SubscriberList* found = m_impl->FindList(id);
    if (found == nullptr)
        return;
    Impl::SubscriberList& list = *found;
    const int32_t index = handle.GetIndex();
    if (!list.Holds(index))
        return;
    if (index > 0)
    {
        list.Unmark(index);
        list.Leave(index);
    }
    else
    {
        // Slot 0 is not marked: its entry is found by walking.
        for (size_t i = list.entries.size(); i-- > 0;)
            if (list.entries[i].index == index)
            {
                list.entries[i] = Impl::Subscription{};
                break;
            }
    }
    // Game thread only (as the purge that reads it), so no locked add: a
    // burst of shots ending unsubscribes them one after another.
    const int32_t pending = m_impl->m_pendingUnsubscribeCount.load(std::memory_order_relaxed);
    m_impl->m_pendingUnsubscribeCount.store(pending + 1, std::memory_order_relaxed);
    if (pending >= 0 && pending < kMaxPendingUnsubscribedIds)
        m_impl->m_pendingUnsubscribedIds[pending] = id;
}

bool KyEntityMgr::IsSubscribed(const KyEntityHandle& handle, uint32_t id)
{
    const auto it = m_impl->m_subscriptions.find(id);
    return it != m_impl->m_subscriptions.end() && it->second.Holds(handle.GetIndex());
}

bool KyEntityMgr::Impl::PurgeList(SubscriberList& list, bool released)
{
    const size_t before = list.entries.size();
    const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
    const KyEntityReferenceTable* stamps = table != nullptr && table->ResolvesHandles() ? table : nullptr;
    list.entries.erase(std::remove_if(list.entries.begin(), list.entries.end(),
                                      [&list, released, stamps](const Impl::Subscription& entry) {
                                          const int32_t index = entry.index;
                                          if (!list.IsCurrent(index))
                                          {
                                              if (index > 0)
                                                  list.Forget(index);
                                              return true;  // unsubscribed
                                          }
                                          // The slot's stamp says whether it holds
                                          // an entity that is alive, without
                                          // reading the entity or the slot.
                                          bool alive = false;
                                          if (stamps != nullptr)
                                          {
                                              alive = stamps->StampAt(index) != 0;
                                          }
                                          else
                                          {
                                              // Destroy queues the slot's release and
                                              // empties the handle at once: no slot
                                              // holds a destroyed entity once the
                                              // releases are done (checked in debug
                                              // builds only: the check reads the entity).
                                              const KyEntity* entity = entry.Resolve();
#ifndef NDEBUG
                                              KY_ASSERT(!released || entity == nullptr || entity->IsAlive());
#endif
                                              alive = entity != nullptr && (released || entity->IsAlive());
                                          }
                                          if (alive)
                                              return false;
                                          // An entry whose entity went without unsubscribing.
                                          if (index > 0)
                                              list.Unmark(index);
                                          return true;
                                      }),
                       list.entries.end());
    // Every bit left marks an entry just removed; should one outlive its entry,
    // the sweep clears it still.
    if (list.leftCount != 0)
    {
        std::fill(list.left.begin(), list.left.end(), uint64_t(0));
        list.leftCount = 0;
    }
    return list.entries.size() != before;
}

bool KyEntityMgr::PurgeSubscriptions()
{
    KY_ASSERT_GAME_THREAD();
    ++m_impl->m_purgeCounter;
    if (m_impl->m_subscriberWalkDepth > 0)
        return false;
    const int32_t pending = m_impl->m_pendingUnsubscribeCount.load(std::memory_order_acquire);
    if (pending == 0 && m_impl->m_purgeCounter < kFullPurgeInterval)
        return false;

    // The end of the frame releases the destroyed entities' slots just before
    // (entities queue their releases with the manager of the game).
    const bool released = PeekInstance() == this && m_impl->m_releaseQueue.empty();
    bool removed = false;
    if (pending > 0 && pending < kMaxPendingUnsubscribedIds && m_impl->m_purgeCounter < kFullPurgeInterval)
    {
        // Each list once: a burst of shots ending notes the same id for every shot,
        // and a second purge of a list walks it for nothing.
        uint32_t* ids = m_impl->m_pendingUnsubscribedIds;
        std::sort(ids, ids + pending);
        const int32_t distinct = int32_t(std::unique(ids, ids + pending) - ids);
        for (int32_t i = 0; i < distinct; ++i)
        {
            auto it = m_impl->m_subscriptions.find(ids[i]);
            if (it != m_impl->m_subscriptions.end() && Impl::PurgeList(it->second, released))
                removed = true;
        }
        m_impl->m_pendingUnsubscribeCount.store(0, std::memory_order_release);
        return removed;
    }

    for (auto& [id, list] : m_impl->m_subscriptions)
        if (Impl::PurgeList(list, released))
            removed = true;
    m_impl->m_purgeCounter = 0;
    m_impl->m_pendingUnsubscribeCount.store(0, std::memory_order_release);
    return removed;
}

// --- Search by name -------------------------------------------------------

bool KyEntityMgr::AddEntityToSearchMap(const KyEntityHandle& handle)
{
    KY_ASSERT_GAME_THREAD();
    const KyEntity* entity = handle.Get();
    if (entity == nullptr || entity->GetName().IsEmpty())
        return false;
    const uint32_t key = KyHash::Compute(entity->GetName().CStr());
    if (!m_impl->m_searchMap.emplace(key, handle).second)
    {
        KyLog(kLogDebug, g_logChannelDefault, "KyEntityMgr::AddEntityToSearchMap",
              "Trying to overwrite entity in search map. Key = %s", entity->GetName().CStr());
        return false;
    }
    return true;
}

bool KyEntityMgr::RemoveEntityFromSearchMap(const char* name, const KyEntityHandle& handle)
{
    KY_ASSERT_GAME_THREAD();
    if (name == nullptr || name[0] == '\0' || handle.IsNull())
        return false;
    auto it = m_impl->m_searchMap.find(KyHash::Compute(name));
    if (it == m_impl->m_searchMap.end() || it->second.GetIndex() != handle.GetIndex())
        return false;
    m_impl->m_searchMap.erase(it);
    return true;
}

KyEntityHandle KyEntityMgr::GetEntityByName(const char* name, bool quiet) const
{
    KY_ASSERT_GAME_THREAD();
    if (name == nullptr || name[0] == '\0')
        return KyEntityHandle();
    auto it = m_impl->m_searchMap.find(KyHash::Compute(name));
    if (it != m_impl->m_searchMap.end())
        return it->second;
    if (!quiet)
        KyLog(kLogError, g_logChannelDefault, "KyEntityMgr::GetEntityByName", "Failed to find entity '%s'", name);
    return KyEntityHandle();
}

// --- Release of destroyed entities ----------------------------------------

void KyEntityMgr::QueueEntityRelease(const KyEntityHandle& handle)
{
    KY_ASSERT_GAME_THREAD();
    m_impl->m_releaseQueue.push_back(handle);
}

void KyEntityMgr::ReleasePendingEntities()
{
    KY_ASSERT_GAME_THREAD();
    std::vector<KyEntityHandle>& queue = m_impl->m_releaseQueue;
    if (queue.empty())
        return;
    // Front to back until the end: an entity deleted here may destroy others,
    // whose handles join the queue and are released in the same call (also
    // by a call made from a deletion, which goes on from the same place).
    size_t& next = m_impl->m_releaseNext;
    while (next < queue.size())
    {
        KyEntityHandle handle = queue[next++];
        if (!handle.IsNull())
            handle.Release();
    }
    queue.clear();
    next = 0;
}

// --- Entity table and network ids -----------------------------------------

void KyEntityMgr::InitializeEntityTable(uint32_t slotCount)
{
    KY_ASSERT_GAME_THREAD();
    const uint32_t count = std::min<uint32_t>(slotCount, 0x7FFFFFFFu);
    KyEntityReferenceTable::GetInstance()->SetSlotCount(static_cast<int32_t>(count));
    KyEntityNetworkReferenceMap::GetInstance();
}

void KyEntityMgr::AddNetworkIdRange(const char* name, int32_t first, int32_t last)
{
    m_impl->m_networkIdRanges.try_emplace(KyStringFixed<64>(name), first, last);
}

KyEntityNetworkIdRange* KyEntityMgr::GetNetworkIdRange(const char* name)
{
    if (name == nullptr)
        return nullptr;
    auto it = m_impl->m_networkIdRanges.find(KyStringFixed<64>(name));
    return it != m_impl->m_networkIdRanges.end() ? &it->second : nullptr;
}

bool KyEntityMgr::DetermineEntityNetworkIdForEntity(const char* rangeName, KyEntity* entity)
{
    if (entity == nullptr || entity->GetHandle().HasNetworkId())
        return false;
    KyEntityNetworkIdRange* range = GetNetworkIdRange(rangeName);
    if (range == nullptr)
        return false;
    const bool assigned = range->AssignNextFreeId(entity);
    if (!assigned)
        KyLog(kLogStatus, g_logChannelDefault, "KyEntityMgr::DetermineEntityNetworkIdForEntity",
              "Failed to DetermineNetworkId in range(%s)", rangeName);
    return assigned;
}

bool KyEntityMgr::SetEntityNetworkIdInRange(const char* rangeName, KyEntity* entity, int32_t id)
{
    if (entity == nullptr || entity->GetHandle().HasNetworkId())
        return false;
    KyEntityNetworkIdRange* range = GetNetworkIdRange(rangeName);
    return range != nullptr && range->AssignId(entity, id);
}
