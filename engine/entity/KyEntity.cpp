#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityComponentStore.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <typeinfo>
#include <utility>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyDispatchStamps.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/core/KyAssert.h"

KY_DEFINE_TYPE_RECORD(KyEntity, KyDisplayNodeObject::GetStaticType())

namespace
{
constexpr uint32_t kMsgDestroy = KyHash::Compute("Destroy");
constexpr uint32_t kMsgGetComponentByName = KyHash::Compute("GetComponentByName");
constexpr uint32_t kMsgSetEntityHibernate = KyHash::Compute("SetEntityHibernate");
constexpr uint32_t kMsgCullingStatusChanged = KyHash::Compute("CullingStatusChanged");
constexpr uint32_t kMsgInformTeleport = KyHash::Compute("InformTeleport");
constexpr uint32_t kMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMsgAcquireHandleOfEveryComponent = KyHash::Compute("ComponentAcquireEntityHandle");

// Offers a message to one component of a walk: an empty slot or an inactive
// component is passed by; the handled flag is cleared first when asked, and
// an answer of kMsgResultHandled is noted in `handled`. False once the entity
// is gone (a handler destroyed it): the walk ends there.
inline bool OfferToComponent(const KyEntity& entity, KyComponentBase* component, KyEntityMessage& message,
                             bool clearHandled, bool& handled)
{
    if (component == nullptr || !component->IsActive())
        return true;
    if (clearHandled)
        message.SetFlag(KyEntityMessage::kFlagHandled, false);
    if (component->HandleMessage(message) == kMsgResultHandled)
        handled = true;
    return entity.IsAlive();
}

// Snapshot flags byte.
constexpr uint8_t kSnapshotHasPosition = 0x01;
// Snapshot y is stored in 1/256 units.
constexpr float kSnapshotYScale = 256.0f;

// y x 256 rounded half away from zero and clamped to a signed 16-bit value.
int16_t PackSnapshotY(float y)
{
    const float scaled = std::round(y * kSnapshotYScale);
    if (std::isnan(scaled))
        return 0;
    if (scaled <= -32768.0f)
        return -32768;
    if (scaled >= 32767.0f)
        return 32767;
    return static_cast<int16_t>(scaled);
}

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float FloatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The component stores a thread keeps (KyEntity::ComponentStore::Take), and
// how to delete one. An entity deleted on this thread after the stack itself
// is gone (at the thread's exit) deletes its store.
struct KeptStores
{
    void* stores[KyKeptComponentStores::kMostStores];
    size_t count = 0;
    void (*drop)(void*) = nullptr;
    ~KeptStores()
    {
        s_closed = true;
        while (count > 0)
            drop(stores[--count]);
    }
    static KeptStores* Local()
    {
        if (s_closed)
            return nullptr;
        thread_local KeptStores kept;
        return &kept;
    }
    static inline thread_local bool s_closed = false;
};
}  // namespace

// Which components of a list of classes each message id reaches, one bit per
// list index: the components whose class lists the id (or lists nothing) and,
// for an id no class of the list names, those whose class lists nothing.
// Made once for each list of classes met and kept to the end.
struct KyEntityDispatchTable
{
    // The longest list a table is made for (one bit a component).
    static constexpr size_t kMostComponents = 64;
    struct Slot
    {
        uint32_t id;
        uint64_t receivers;
    };
    uint64_t hash = 0;                        // of the list's classes
    const KyTypeRecord* const* types = nullptr;  // the list's classes in order (null for a null component)
    uint32_t typeCount = 0;
    uint64_t everyMessage = 0;  // components offered every message
    Slot* slots = nullptr;      // open addressing on the id; an empty slot has no receivers
    uint32_t slotMask = 0;

    static size_t Start(uint32_t id, uint32_t mask) { return size_t((id * 0x9E3779B1u) >> 7) & mask; }

    uint64_t Receivers(uint32_t id) const
    {
        for (size_t i = Start(id, slotMask);; i = (i + 1) & slotMask)
        {
            const Slot& slot = slots[i];
            if (slot.id == id && slot.receivers != 0)
                return slot.receivers;
            if (slot.receivers == 0)
                return everyMessage;
        }
    }

    void Add(uint32_t id, uint64_t bit)
    {
        for (size_t i = Start(id, slotMask);; i = (i + 1) & slotMask)
        {
            Slot& slot = slots[i];
            if (slot.receivers == 0)
                slot.id = id;
            if (slot.id == id)
            {
                slot.receivers |= bit;
                return;
            }
        }
    }

    bool Matches(uint64_t listHash, const KyTypeRecord* const* listTypes, size_t count) const
    {
        return hash == listHash && typeCount == count && std::equal(types, types + count, listTypes);
    }
};

namespace
{
// The tables made so far, by a hash of their lists of classes, in blocks of
// memory made at the first table (at start-up) and kept to the end: a list
// of classes met first in play (a kind of shot first fired) takes its table
// from them. Entities are built on loading threads too: finding a table
// takes the lock, once per change of an entity's list.
struct DispatchTables
{
    static constexpr size_t kBlockBytes = 512 * 1024;
    static constexpr size_t kIndexSize = 4096;  // tables findable by the index; later ones by a walk

    std::mutex lock;
    char* block = nullptr;
    size_t blockUsed = kBlockBytes;
    std::vector<void*> blocks;  // every block made (held to the end)
    KyEntityDispatchTable* index[kIndexSize] = {};
    std::vector<KyEntityDispatchTable*> overflow;
    size_t count = 0;

    static DispatchTables& Get()
    {
        static DispatchTables* tables = Made();  // outlives every entity deleted at exit
        return *tables;
    }
    static DispatchTables* Made()
    {
        auto* tables = new DispatchTables();
        tables->blocks.reserve(64);
        tables->overflow.reserve(256);
        return tables;
    }

    void* Take(size_t bytes)
    {
        bytes = (bytes + 15) & ~size_t(15);
        if (bytes > kBlockBytes)
        {
            blocks.push_back(::operator new(bytes));
            return blocks.back();
        }
        if (blockUsed + bytes > kBlockBytes)
        {
            block = static_cast<char*>(::operator new(kBlockBytes));
            blocks.push_back(block);
            blockUsed = 0;
        }
        void* memory = block + blockUsed;
        blockUsed += bytes;
        return memory;
    }

    KyEntityDispatchTable* Make(uint64_t hash, const KyTypeRecord* const* types,
                                const std::vector<KyComponentBase*>& list)
    {
        auto* table = new (Take(sizeof(KyEntityDispatchTable))) KyEntityDispatchTable();
        table->hash = hash;
        auto* ownTypes = static_cast<const KyTypeRecord**>(Take(sizeof(const KyTypeRecord*) * (list.size() + 1)));
        std::copy(types, types + list.size(), ownTypes);
        table->types = ownTypes;
        table->typeCount = uint32_t(list.size());

        uint64_t listing = 0;
        size_t idCount = 1;
        KyHandledMessageIds lists[KyEntityDispatchTable::kMostComponents];
        for (size_t i = 0; i < list.size(); ++i)
        {
            lists[i] = list[i] != nullptr ? list[i]->HandledMessages() : KyHandledMessageIds{};
            // A list made for another class (a base's, inherited) says nothing
            // of this one.
            if (lists[i].type == nullptr || lists[i].type != types[i] || lists[i].ids == nullptr)
            {
                table->everyMessage |= uint64_t(1) << i;
                continue;
            }
            listing |= uint64_t(1) << i;
            idCount += lists[i].count;
        }
        size_t size = 16;
        while (size < idCount * 2)
            size *= 2;
        table->slots = static_cast<KyEntityDispatchTable::Slot*>(Take(sizeof(KyEntityDispatchTable::Slot) * size));
        std::fill(table->slots, table->slots + size, KyEntityDispatchTable::Slot{0, 0});
        table->slotMask = uint32_t(size - 1);
        table->Add(kMsgAcquireHandleOfEveryComponent, listing);
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (((listing >> i) & 1) == 0)
                continue;
            for (uint32_t k = 0; k < lists[i].count; ++k)
                table->Add(lists[i].ids[k], uint64_t(1) << i);
        }
        for (size_t i = 0; i < size; ++i)
        {
            if (table->slots[i].receivers != 0)
                table->slots[i].receivers |= table->everyMessage;
        }
        return table;
    }

    const KyEntityDispatchTable* Find(const std::vector<KyComponentBase*>& list)
    {
        const KyTypeRecord* types[KyEntityDispatchTable::kMostComponents];
        uint64_t hash = 0xcbf29ce484222325ull;
        for (size_t i = 0; i < list.size(); ++i)
        {
            types[i] = list[i] != nullptr ? list[i]->GetType() : nullptr;
            hash = (hash ^ uint64_t(reinterpret_cast<uintptr_t>(types[i]))) * 0x100000001b3ull;
        }
        std::lock_guard<std::mutex> held(lock);
        // The index is kept at most half full; the rest wait in the overflow.
        size_t at = size_t(hash >> 20) & (kIndexSize - 1);
        for (; index[at] != nullptr; at = (at + 1) & (kIndexSize - 1))
        {
            if (index[at]->Matches(hash, types, list.size()))
                return index[at];
        }
        for (const KyEntityDispatchTable* table : overflow)
        {
            if (table->Matches(hash, types, list.size()))
                return table;
        }
        KyEntityDispatchTable* table = Make(hash, types, list);
        if (count < kIndexSize / 2)
        {
            index[at] = table;
            ++count;
        }
        else
        {
            overflow.push_back(table);
        }
        return table;
    }
};
}  // namespace

const KyEntityDispatchTable* KyEntity::ComponentStore::DispatchTable()
{
    if (!m_dispatchTableValid)
    {
        static_assert(KyEntityDispatchTable::kMostComponents == kRoutedComponents);
        // What the tick and the delivery read lies in the first two lines.
        static_assert(offsetof(ComponentStore, m_routeCount) < 128 && offsetof(ComponentStore, m_tickSkips) >= 128);
        m_dispatchTable =
            m_list.size() <= KyEntityDispatchTable::kMostComponents ? DispatchTables::Get().Find(m_list) : nullptr;
        m_dispatchTableValid = true;
    }
    return m_dispatchTable;
}

KyEntity::ComponentStore* KyEntity::ComponentStore::Take()
{
    KeptStores* kept = KeptStores::Local();
    if (kept != nullptr && kept->count > 0)
        return static_cast<ComponentStore*>(kept->stores[--kept->count]);
    return new ComponentStore();
}

void KyEntity::ComponentStore::Give(ComponentStore* store)
{
    KeptStores* kept = KeptStores::Local();
    // A store without room (an entity that never had a component) is not
    // kept: the next entity to take it would have to make its list.
    if (kept == nullptr || kept->count == KyKeptComponentStores::kMostStores || !store->m_list.empty() ||
        store->m_list.capacity() == 0 || store->m_list.capacity() > KyKeptComponentStores::kMostCapacity)
    {
        delete store;
        return;
    }
    store->m_postTickSkips = 0;
    store->m_postTickSkipValid = false;
    store->m_routeCount = 0;
    store->ListChanged();
    if (kept->drop == nullptr)
        kept->drop = [](void* kept) { delete static_cast<ComponentStore*>(kept); };
    kept->stores[kept->count++] = store;
}

size_t KyKeptComponentStores::OnThisThread()
{
    const KeptStores* kept = KeptStores::Local();
    return kept != nullptr ? kept->count : 0;
}

void KyEntity::ReserveComponentStores(size_t count)
{
    KeptStores* kept = KeptStores::Local();
    if (kept == nullptr)
        return;
    const size_t wanted = count < KyKeptComponentStores::kMostStores ? count : KyKeptComponentStores::kMostStores;
    while (kept->count < wanted)
    {
        auto* store = new ComponentStore();
        store->ReserveFirst();
        ComponentStore::Give(store);
    }
}

KyEntity::KyEntity()
    : m_handle(KyEntityHandle::Allocate()),
      m_dispatchStamp(0),
      m_componentStore(ComponentStore::Take()),
      m_flags(kFlagsNew),
      m_serial(0),
      m_authorityState(kEntityAuthorityLocal)
{
    // The table holds the entity from now until the end of the frame in which
    // it is destroyed. With the table full the entity gets no slot and behaves
    // as one already destroyed.
    Restamp();
    if (!m_handle.IsNull())
        KyEntityReferenceTable::GetInstance()->Store(m_handle.GetIndex(), this);
}

KyEntity::~KyEntity()
{
    // The components are deleted from a list of their own (a component's
    // destructor sees the entity without components); the list's room goes
    // back to the store, which is kept for the thread's next entity.
    std::vector<KyComponentBase*> components;
    components.swap(m_componentStore->m_list);
    m_componentStore->DropRoutes(0, nullptr);
    ComponentsChanged();
    for (KyComponentBase* component : components)
        delete component;
    if (m_componentStore->m_list.empty() && m_componentStore->m_list.capacity() == 0)
    {
        components.clear();
        m_componentStore->m_list.swap(components);
    }
    ComponentStore::Give(m_componentStore);
    m_componentStore = nullptr;
}

KyEntity::ComponentRange KyEntity::GetComponents() const
{
    return ComponentRange(m_componentStore->m_list.data(), m_componentStore->m_list.size());
}

KyComponentBase* KyEntity::FindComponentOfType(const KyTypeRecord* type) const
{
    if (type == nullptr)
        return nullptr;
    ComponentStore::TypeAnswer* set = &m_componentStore->m_typeAnswers[ComponentStore::TypeAnswerSet(type)];
    if (set[0].type == type)
        return set[0].component;
    if (set[1].type == type)
        return set[1].component;
    KyComponentBase* found = nullptr;
    for (KyComponentBase* component : m_componentStore->m_list)
    {
        if (component != nullptr && component->GetType()->IsKindOf(type))
        {
            found = component;
            break;
        }
    }
    set[1] = set[0];
    set[0] = ComponentStore::TypeAnswer{type, found};
    return found;
}

void KyEntity::Tick(float dt)
{
    m_componentsInRest = false;
    m_restFrom = 0;
    if (!IsSplittingTick() || m_ticksNothing)
    {
        TickFromTickers(dt, true);
        return;
    }
    if (!m_ticksOnAnyThread)
    {
        m_componentsInRest = true;
        KyDisplayNodeObject::Tick(dt);
        DeferRestOfTick();
        return;
    }
    // On any thread: the components reach their own entity through its
    // handle; one may leave its tick, and those after it, to the rest.
    const KyEntityHandle::OwnTick own(this);
    TickFromTickers(dt, true);
    if (m_componentsInRest)
        DeferRestOfTick();
}

void KyEntity::TickRest(float dt)
{
    if (!m_componentsInRest)
        return;
    m_componentsInRest = false;
    if (m_restFrom == 0)
        TickComponentsFromTickers(dt);
    else
        TickComponents(dt, m_restFrom);
}

void KyEntity::TickFetchingStoreOnly(float dt)
{
    TickFromTickers(dt, false);
}

void KyEntity::TickFromTickers(float dt, bool fetchFirst)
{
    if (fetchFirst && m_ticksNothing)
    {
        // No component ticks (the store's tickers say so, and they hold until
        // the list changes, which drops this): the store stays unread.
        KyDisplayNodeObject::Tick(dt);
        return;
    }
    // The component store's first two lines (the tickers and their count,
    // the flags read next) and the first component that ticks are fetched
    // while the node ticks: a level's entities are many, and the store and
    // the components of each lie apart from its node and from each other.
    __builtin_prefetch(m_componentStore);
    __builtin_prefetch(reinterpret_cast<const char*>(m_componentStore) + 64);
    if (fetchFirst && m_tickFetch != nullptr)
        __builtin_prefetch(m_tickFetch);
    KyDisplayNodeObject::Tick(dt);
    TickComponentsFromTickers(dt);
}

void KyEntity::TickComponentsFromTickers(float dt)
{
    ComponentStore& store = *m_componentStore;
    if (!store.m_tickersValid || store.m_tickByWalk)
    {
        // A skip bit learnt by the walk (or a change of the list) calls for
        // the tickers to be found again.
        const bool found = store.m_tickersValid;
        TickComponents(dt, 0);
        if (!found || !store.m_tickersValid)
            FindTickers();
        return;
    }
    // Only the components that tick, found from the list: the same ticks in
    // the same order as the walk over the list, which passes the others by.
    const uint32_t generation = store.m_listGeneration;
    const uint8_t count = store.m_tickerCount;
    for (uint8_t k = 0; k < count; ++k)
    {
        KyComponentBase* component = store.m_tickers[k];
        if (k + 1 < count)
            __builtin_prefetch(store.m_tickers[k + 1]);
        if (!component->IsTickEnabled())
            continue;
        component->Tick(dt);
        const size_t i = store.m_tickerIndex[k];
        if (m_tickLeftToGameThread)
        {
            LeaveRestFrom(i);
            return;
        }
        if (store.m_listGeneration != generation)
        {
            // The tick changed the list: the rest goes as the walk by index
            // goes on from here.
            NoteTickSkip(i, component);
            TickComponents(dt, i + 1);
            return;
        }
        if (component->LeavesTickToBase())
        {
            // Found again at the next tick, without it.
            store.m_tickSkips |= uint64_t(1) << i;
            store.m_tickersValid = false;
        }
    }
}

void KyEntity::FindTickers()
{
    ComponentStore& store = *m_componentStore;
    store.FindTickers();
    m_ticksNothing = !store.m_tickByWalk && store.m_tickerCount == 0;
    m_ticksOnAnyThread = !store.m_tickByWalk;
    for (uint8_t k = 0; k < store.m_tickerCount; ++k)
        m_ticksOnAnyThread = m_ticksOnAnyThread && store.m_tickers[k]->TicksOnAnyThread();
    m_tickFetch = nullptr;
    if (store.m_tickerCount != 0)
    {
        m_tickFetch = store.m_tickers[0];
        return;
    }
    // A walk over the list: its first component not known to leave its tick.
    for (size_t i = 0; store.m_tickByWalk && i < store.m_list.size(); ++i)
    {
        if (i >= ComponentStore::kRoutedComponents || ((store.m_tickSkips >> i) & 1) == 0)
        {
            m_tickFetch = store.m_list[i];
            break;
        }
    }
}

void KyEntity::NoteTickSkip(size_t index, const KyComponentBase* component)
{
    // A tick that changed the list cleared the bits, and the component may
    // have moved or gone: only a component still at its index is read.
    ComponentStore& store = *m_componentStore;
    if (index < ComponentStore::kRoutedComponents && index < store.m_list.size() && store.m_list[index] == component &&
        component->LeavesTickToBase())
    {
        store.m_tickSkips |= uint64_t(1) << index;
        store.m_tickersValid = false;
    }
}

void KyEntity::TickComponents(float dt, size_t first)
{
    ComponentStore& store = *m_componentStore;
    // Most of an entity's components do nothing on tick: after their first
    // tick they are passed by without touching them.
    for (size_t i = first; i < store.m_list.size(); ++i)
    {
        if (i < ComponentStore::kRoutedComponents && ((store.m_tickSkips >> i) & 1) != 0)
            continue;
        KyComponentBase* component = store.m_list[i];
        if (i + 1 < store.m_list.size())
            __builtin_prefetch(store.m_list[i + 1]);  // read by the next turn, after this one's tick
        if (component == nullptr || !component->IsTickEnabled())
            continue;
        component->Tick(dt);
        if (m_tickLeftToGameThread)
        {
            LeaveRestFrom(i);
            return;
        }
        NoteTickSkip(i, component);
    }
}

void KyEntity::LeaveRestFrom(size_t index)
{
    // The component changed nothing: it ticks first in the rest.
    m_tickLeftToGameThread = false;
    m_componentsInRest = true;
    m_restFrom = uint16_t(index);
}

void KyEntity::Render(KyRenderer* renderer, KyRenderContext* context)
{
    for (KyComponentBase* component : m_componentStore->m_list)
    {
        if (component != nullptr)
            component->PreRender(renderer, context);
    }
    KyDisplayNodeObject::Render(renderer, context);
    for (KyComponentBase* component : m_componentStore->m_list)
    {
        if (component != nullptr)
            component->PostRender(renderer, context);
    }
}

void KyEntity::RenderPass(KyRenderer* renderer, KyRenderContext* context, int32_t layer, int32_t pass)
{
    if ((pass == 0 && HasEntityFlag(kFlagRenderPass0Disabled)) ||
        (pass == 1 && HasEntityFlag(kFlagRenderPass1Disabled)))
        return;
    for (KyComponentBase* component : m_componentStore->m_list)
    {
        if (component != nullptr)
            component->PreRenderPass(renderer, context, layer, pass);
    }
    KyDisplayNodeObject::Render(renderer, context);
    for (KyComponentBase* component : m_componentStore->m_list)
    {
        if (component != nullptr)
            component->PostRenderPass(renderer, context, layer, pass);
    }
}

void KyEntity::NotifyCullingStatus(bool culled)
{
    KyEntityMessage message(kMsgCullingStatusChanged);
    message.SetArgument<bool>(culled);
    DispatchToComponents(message);
}

void KyEntity::Destroy()
{
    KY_ASSERT_GAME_THREAD();
    // Detaching from the parent may drop the last reference but the table's
    // (an entity that got no slot): keep this alive to the end.
    KySmartPointer<KyEntity> keepAlive(GetRefCount() > 0 ? this : nullptr);

    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance())
    {
        manager->RemoveEntityFromSearchMap(m_name.CStr(), m_handle);
        manager->NotifyEntityRemoved(this);
    }
    RemoveAllChildren(true);
    if (KyDisplayNodeObject* parent = GetParent())
        parent->RemoveChild(this);
    for (size_t i = 0; i < m_componentStore->m_list.size(); ++i)
    {
        if (m_componentStore->m_list[i] != nullptr)
            m_componentStore->m_list[i]->RemoveEntity();
    }
    KyEntityMgr::GetInstance()->QueueEntityRelease(m_handle);
    if (KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance())
        table->Destroyed(m_handle.GetIndex(), this);
    m_handle = KyEntityHandle();
}

int32_t KyEntity::HandleMessage(KyEntityMessage& message)
{
    KY_ASSERT_GAME_THREAD();
    if (!IsAlive())
    {
        KyLog(kLogError, g_logChannelDefault, "KyEntity::HandleMessage", "message(0x%x) called on Removed Entity",
              message.GetId());
        return kMsgResultNotHandled;
    }

    switch (message.GetId())
    {
    case kMsgDestroy:
        Destroy();
        return kMsgResultHandled;

    case kMsgGetComponentByName:
    {
        const KyStringFixed<64>* sought = message.Argument().Holds<KyStringFixed<64>*>()
                                              ? message.GetArgument<KyStringFixed<64>*>()
                                              : message.GetArgument<const KyStringFixed<64>*>();
        if (sought == nullptr)
            return kMsgResultNoMatch;
        for (KyComponentBase* component : m_componentStore->m_list)
        {
            if (component != nullptr && std::strcmp(component->GetName().CStr(), sought->CStr()) == 0)
            {
                message.Result() = component;
                return kMsgResultHandled;
            }
        }
        return kMsgResultNoMatch;
    }

    case kMsgSetEntityHibernate:
    {
        const bool hibernate = message.GetArgument<bool>();
        if (hibernate != IsHibernating())
        {
            SetEntityFlag(kFlagHibernate, hibernate);
            DispatchToComponents(message);
        }
        return kMsgResultHandled;
    }

    default:
        return DispatchToComponents(message) == kMsgResultHandled ? kMsgResultHandled : kMsgResultNotHandled;
    }
}

int32_t KyEntity::DispatchToComponents(KyEntityMessage& message)
{
    return Dispatch(message, true);
}

int32_t KyEntity::DispatchToEveryComponent(KyEntityMessage& message)
{
    return Dispatch(message, false);
}

inline int32_t KyEntity::OfferToReceivers(KyEntityMessage& message, uint64_t receivers, bool clearHandled)
{
    // Only the components the id reaches, in list order; the components lie
    // apart on the heap, so the next one is fetched while this one answers.
    ComponentStore& store = *m_componentStore;
    const bool postTick = message.GetId() == kMsgPostTick;
    const uint32_t generation = store.m_listGeneration;
    bool handled = false;
    while (receivers != 0)
    {
        const size_t i = size_t(__builtin_ctzll(receivers));
        receivers &= receivers - 1;
        KyComponentBase* component = store.m_list[i];
        if (receivers != 0)
            __builtin_prefetch(store.m_list[size_t(__builtin_ctzll(receivers))]);
        if (!OfferToComponent(*this, component, message, clearHandled, handled))
            break;
        // A handler that changed the list (not supported, but possible): the
        // rest goes as the walk by index goes on.
        if (store.m_listGeneration != generation)
            return WalkComponents(message, i + 1, handled, clearHandled, postTick);
    }
    return handled ? kMsgResultHandled : kMsgResultNoMatch;
}

int32_t KyEntity::Dispatch(KyEntityMessage& message, bool byTable)
{
    const KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    const bool clearHandled = manager != nullptr && manager->IsInWorldTick() &&
                              !message.HasFlag(KyEntityMessage::kFlagFromOwnEntity);
    ComponentStore& store = *m_componentStore;
    // "PostTick" passes by the components that do not receive it without
    // touching them (most of an entity's components, every frame).
    if (store.m_routeCount != 0)
    {
        if (KyComponentBase* routed = store.RoutedComponent(message.GetId()))
        {
            if (!routed->IsActive())
                return kMsgResultNoMatch;
            if (clearHandled)
                message.SetFlag(KyEntityMessage::kFlagHandled, false);
            return routed->HandleMessage(message) == kMsgResultHandled ? kMsgResultHandled : kMsgResultNoMatch;
        }
    }
    const bool postTick = message.GetId() == kMsgPostTick;
    const KyEntityDispatchTable* table = byTable ? store.DispatchTable() : nullptr;
    if (table == nullptr)
        return WalkComponents(message, 0, false, clearHandled, postTick);

    uint64_t receivers = table->Receivers(message.GetId());
    if (postTick)
        receivers &= ~store.PostTickSkips();
    return OfferToReceivers(message, receivers, clearHandled);
}

int32_t KyEntity::DispatchToReceivers(KyEntityMessage& message, uint64_t receivers, bool clearHandled)
{
    return OfferToReceivers(message, receivers, clearHandled);
}

bool KyEntity::FindSubscriberReceivers(uint32_t id, uint64_t& receivers)
{
    if (!IsAlive() || id == kMsgDestroy || id == kMsgGetComponentByName || id == kMsgSetEntityHibernate ||
        !AnswersAsEntity())
        return false;
    ComponentStore& store = *m_componentStore;
    if (store.m_routeCount != 0 && store.RoutedComponent(id) != nullptr)
        return false;
    const KyEntityDispatchTable* table = store.DispatchTable();
    if (table == nullptr)
        return false;
    receivers = table->Receivers(id);
    if (id == kMsgPostTick)
        receivers &= ~store.PostTickSkips();
    return true;
}

bool KyEntity::AnswersAsEntity() const
{
#if defined(__GNUC__) && !defined(__clang__)
    // The function this entity's HandleMessage calls, beside the entity's own:
    // a class that does not override it (a shot's entity) answers as one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
    using Handler = int32_t (*)(KyEntity*, KyEntityMessage&);
    KyEntity* self = const_cast<KyEntity*>(this);
    return reinterpret_cast<Handler>(self->*(&KyEntity::HandleMessage)) ==
           reinterpret_cast<Handler>(&KyEntity::HandleMessage);
#pragma GCC diagnostic pop
#else
    return typeid(*this) == typeid(KyEntity);
#endif
}

int32_t KyEntity::WalkComponents(KyEntityMessage& message, size_t first, bool handled, bool clearHandled,
                                 bool postTick)
{
    // By index, so that a handler that changes the list (not supported, but
    // possible) cannot make the walk read freed memory; the skip bits follow
    // such a change.
    for (size_t i = first; i < m_componentStore->m_list.size(); ++i)
    {
        if (postTick && i < ComponentStore::kRoutedComponents &&
            ((m_componentStore->PostTickSkips() >> i) & 1) != 0)
            continue;
        KyComponentBase* component = m_componentStore->m_list[i];
        // The next one offered the message (for "PostTick" the next one not
        // skipped) is fetched while this one answers.
        size_t next = i + 1;
        if (postTick && next < ComponentStore::kRoutedComponents)
        {
            const uint64_t receivers = ~m_componentStore->PostTickSkips() >> next;
            next = receivers != 0 ? next + size_t(__builtin_ctzll(receivers)) : ComponentStore::kRoutedComponents;
        }
        if (next < m_componentStore->m_list.size())
            __builtin_prefetch(m_componentStore->m_list[next]);
        if (!OfferToComponent(*this, component, message, clearHandled, handled))
            break;
    }
    return handled ? kMsgResultHandled : kMsgResultNoMatch;
}

void KyEntity::AddComponent(KyComponentBase* component)
{
    KY_ASSERT_GAME_THREAD();
    if (component == nullptr)
        return;
    component->m_owner = m_handle;
    m_componentStore->ReserveFirst();
    const int32_t priority = component->GetPriority();
    auto position = std::upper_bound(m_componentStore->m_list.begin(), m_componentStore->m_list.end(), priority,
                                     [](int32_t p, const KyComponentBase* c) { return p < c->GetPriority(); });
    m_componentStore->m_list.insert(position, component);
    ComponentsChanged();
}

void KyEntity::AppendComponent(KyComponentBase* component)
{
    KY_ASSERT_GAME_THREAD();
    if (component == nullptr)
        return;
    component->m_owner = m_handle;
    m_componentStore->ReserveFirst();
    m_componentStore->m_list.push_back(component);
    ComponentsChanged();
}

void KyEntity::SortComponents()
{
    // A stable insertion sort: the list is short and mostly in order already,
    // and, unlike std::stable_sort, it takes no buffer from the heap for every
    // entity that starts.
    std::vector<KyComponentBase*>& list = m_componentStore->m_list;
    for (size_t i = 1; i < list.size(); ++i)
    {
        KyComponentBase* const component = list[i];
        size_t at = i;
        for (; at > 0 && component->GetPriority() < list[at - 1]->GetPriority(); --at)
            list[at] = list[at - 1];
        list[at] = component;
    }
    ComponentsChanged();
}

void KyEntity::RemoveComponent(KyComponentBase* component)
{
    KY_ASSERT_GAME_THREAD();
    auto it = std::find(m_componentStore->m_list.begin(), m_componentStore->m_list.end(), component);
    if (component == nullptr || it == m_componentStore->m_list.end())
        return;
    component->RemoveEntity();
    m_componentStore->DropRoutes(0, component);
    m_componentStore->m_list.erase(it);
    ComponentsChanged();
    delete component;
}

bool KyEntity::RouteMessageToComponent(uint32_t id, KyComponentBase* component)
{
    KY_ASSERT_GAME_THREAD();
    const std::vector<KyComponentBase*>& list = m_componentStore->m_list;
    if (id == 0 || component == nullptr || std::find(list.begin(), list.end(), component) == list.end())
        return false;
    m_componentStore->DropRoutes(id, nullptr);
    Restamp();
    if (m_componentStore->m_routeCount == ComponentStore::kMostRoutes)
        return false;
    m_componentStore->m_routes[m_componentStore->m_routeCount++] = {id, component};
    return true;
}

void KyEntity::UnrouteMessage(uint32_t id)
{
    if (id != 0)
    {
        m_componentStore->DropRoutes(id, nullptr);
        Restamp();
    }
}

void KyEntity::ComponentsChanged()
{
    m_componentStore->ListChanged();
    m_tickFetch = nullptr;
    m_ticksNothing = false;
    m_ticksOnAnyThread = false;
    Restamp();
}

void KyEntity::Restamp()
{
    // Entities are built on loading threads too: each thread takes its
    // stamps from a block of its own.
    m_dispatchStamp = KyDispatchStamps::Next();
    // The slot's copy, which the subscriber walks read instead of the entity.
    if (!m_handle.IsNull())
    {
        if (KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance())
            table->Restamped(m_handle.GetIndex(), this);
    }
}

KyComponentBase* KyEntity::GetComponentBySerial(uint32_t serial) const
{
    for (KyComponentBase* component : m_componentStore->m_list)
    {
        if (component != nullptr && component->GetSerial() == serial)
            return component;
    }
    return nullptr;
}

void KyEntity::RefreshComponentHandles()
{
    for (KyComponentBase* component : m_componentStore->m_list)
    {
        if (component != nullptr)
            component->SetEntity(m_handle);
    }
}

void KyEntity::InitializeComponents()
{
    KY_ASSERT_GAME_THREAD();
    SortComponents();
    for (size_t i = 0; i < m_componentStore->m_list.size(); ++i)
    {
        if (m_componentStore->m_list[i] != nullptr)
            m_componentStore->m_list[i]->Initialize();
    }
    for (size_t i = 0; i < m_componentStore->m_list.size(); ++i)
    {
        if (m_componentStore->m_list[i] != nullptr && m_componentStore->m_list[i]->IsPostInitializeEnabled())
            m_componentStore->m_list[i]->PostInitialize();
    }
    Validate();
}

void KyEntity::Validate()
{
    // Each component whose nonzero serial an earlier one has is reported
    // (compared in place: no list of the serials seen is built).
    const std::vector<KyComponentBase*>& list = m_componentStore->m_list;
    auto SerialAt = [&list](size_t index) { return list[index] != nullptr ? list[index]->GetSerial() : 0u; };
    for (size_t i = 1; i < list.size(); ++i)
    {
        const uint32_t serial = SerialAt(i);
        if (serial == 0)
            continue;
        for (size_t earlier = 0; earlier < i; ++earlier)
        {
            if (SerialAt(earlier) == serial)
            {
                KyLog(kLogError, g_logChannelDefault, "KyEntity::Validate",
                      "Entity has more than one component with serial number %d", static_cast<int32_t>(serial));
                break;
            }
        }
    }
}

void KyEntity::Teleport(const Math::KyVector2& position, bool forgetPreviousTransform)
{
    const Math::KyVector2 oldPosition(m_localPosition.x, m_localPosition.y);
    SetPosition(position.x, position.y);
    if (forgetPreviousTransform)
        ClearPreviousTransform();

    const Math::KyVector2 newPosition = position;
    KyEntityMessage message(kMsgInformTeleport);
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    message.SetArgument<const Math::KyVector2*>(&newPosition);
    message.SetResult<const Math::KyVector2*>(&oldPosition);
    DispatchToComponents(message);
}

void KyEntity::SetRenderPassDisabled(int32_t pass, bool disabled)
{
    if (pass == 0)
        SetEntityFlag(kFlagRenderPass0Disabled, disabled);
    else if (pass == 1)
        SetEntityFlag(kFlagRenderPass1Disabled, disabled);
}

bool KyEntity::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    const bool withPosition = IsAutoSyncPosition();
    stream.WriteU8(withPosition ? kSnapshotHasPosition : 0);
    if (withPosition)
    {
        UpdateTransformIfDirty();
        stream.WriteU32(FloatBits(m_worldPosition.x));
        stream.WriteU16(static_cast<uint16_t>(PackSnapshotY(m_worldPosition.y)));
    }
    for (size_t i = 0; i < m_componentStore->m_list.size(); ++i)
    {
        if (m_componentStore->m_list[i] != nullptr)
            m_componentStore->m_list[i]->ToSnapshot(stream, mode);
    }
    return true;
}

bool KyEntity::ComponentsFromSnapshot(KyInputStream& stream)
{
    const uint8_t flags = stream.ReadU8();
    const bool hasPosition = (flags & kSnapshotHasPosition) != 0;
    Math::KyVector2 position;
    if (hasPosition)
    {
        // Six bytes of position must have arrived, and x must be a number: a
        // cut or corrupted snapshot moves nothing and changes no component.
        position.x = FloatFromBits(stream.ReadU32());
        const uint8_t low = stream.ReadU8();
        const bool complete = !stream.IsEndOfStream();  // the last of the six bytes is there
        const uint8_t high = stream.ReadU8();
        position.y = static_cast<float>(static_cast<int16_t>(uint16_t(low | (high << 8)))) / kSnapshotYScale;
        if (!complete || !std::isfinite(position.x))
        {
            KyLog(kLogError, g_logChannelDefault, "KyEntity::ComponentsFromSnapshot",
                  "Refused a snapshot whose position is cut or not a number (net id %d).", GetNetworkId());
            return false;
        }
    }
    ReadComponentRecords(stream);
    if (hasPosition)
    {
        if (const KyEntityMgr* manager = KyEntityMgr::PeekInstance())
            manager->NotifySnapshotPosition(this, &position);
    }
    return true;
}

bool KyEntity::ComponentsFromCreationData(KyInputStream& stream)
{
    ReadComponentRecords(stream);
    return true;
}

void KyEntity::ReadComponentRecords(KyInputStream& stream)
{
    while (!stream.IsEndOfStream())
    {
        const uint8_t serial = stream.ReadU8();
        // A serial with no data after it names nothing to read.
        if (stream.IsEndOfStream())
            break;
        if (serial == 0)
            continue;
        KyComponentBase* component = GetComponentBySerial(serial);
        if (component == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, "KyEntity::ComponentsFromSnapshot",
                  "Failed to serialize component from snapshot (net id %d).", GetNetworkId());
            break;
        }
        component->FromSnapshot(stream);
    }
}
