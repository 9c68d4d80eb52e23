#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/entity/KyEntity.h"

// The component stores of deleted entities each thread keeps, emptied but
// with their lists' room, for its next entities (see KyEntity::ComponentStore).
namespace KyKeptComponentStores
{
// A level's live entities swing by hundreds within a second (a volley's
// shots ending together, a wave of enemies dying).
constexpr size_t kMostStores = 1024;
// A store whose list has room for more components than this is not kept.
constexpr size_t kMostCapacity = 32;  // an agent's twenty-odd components
// The stores the calling thread keeps (for tests).
size_t OnThisThread();
}  // namespace KyKeptComponentStores

// Which of an entity's components each message id reaches (KyEntity.cpp).
struct KyEntityDispatchTable;

// The list behind KyEntity::GetComponents, for the files that implement the
// entity: kept in ascending priority, owned by the entity.
// Aligned to a cache line: the list and the components that tick, which
// every tick of the entity reads, share the first.
struct alignas(64) KyEntity::ComponentStore
{
    // The components that "PostTick" skips (they do not receive it, see
    // KyComponentBase::ReceivesPostTick) among the first kRoutedComponents of
    // the list, one bit per list index; components past those always receive
    // it. Recomputed at the next delivery after the list changed.
    static constexpr size_t kRoutedComponents = 64;

    // Room for the components of every entity at the first one, so that an
    // entity built component by component never grows its list, whichever
    // entity's store it took (a shot's for an agent).
    static constexpr size_t kFirstCapacity = KyKeptComponentStores::kMostCapacity;
    void ReserveFirst()
    {
        if (m_list.capacity() == 0)
            m_list.reserve(kFirstCapacity);
    }

    // Stores of deleted entities are kept, empty but with their lists' room,
    // for the thread's next entities (a gun's projectiles come and go in
    // bursts), within the bounds of KyKeptComponentStores; the rest, and
    // every store a thread keeps when it ends, are deleted. Take returns an
    // empty store, Give takes an emptied one.
    static ComponentStore* Take();
    static void Give(ComponentStore* store);

    void ListChanged()
    {
        ++m_listGeneration;
        m_dispatchTable = nullptr;
        m_dispatchTableValid = false;
        m_postTickSkipValid = false;
        m_tickSkips = 0;
        m_tickersValid = false;
        for (TypeAnswer& answer : m_typeAnswers)
            answer = TypeAnswer{};
    }

    // The answers of KyEntity::FindComponentOfType for the current list, by
    // the type record's address: two answers a set, the newer first (an
    // answer of a third type of the set replaces the older); cleared when the
    // list changes. Four sets in two lines: an entity is asked for a few
    // classes a frame, and each line of answers it keeps is one more line
    // its askers read.
    struct TypeAnswer
    {
        const KyTypeRecord* type = nullptr;
        KyComponentBase* component = nullptr;
    };
    static constexpr size_t kTypeAnswers = 8;  // four sets: the set is the top two bits of a product
    // The first of the type's set. The records' addresses share their low
    // bits (the records of one class's file are laid out alike): the set
    // comes from all of them.
    static size_t TypeAnswerSet(const KyTypeRecord* type)
    {
        return size_t((uint64_t(reinterpret_cast<uintptr_t>(type)) * 0x9E3779B97F4A7C15ull) >> 62) * 2;
    }

    // The skip bits of the current list (computed now when the list changed).
    uint64_t PostTickSkips()
    {
        if (!m_postTickSkipValid)
        {
            m_postTickSkips = 0;
            const size_t count = m_list.size() < kRoutedComponents ? m_list.size() : kRoutedComponents;
            for (size_t i = 0; i < count; ++i)
            {
                if (m_list[i] != nullptr && !m_list[i]->ReceivesPostTick())
                    m_postTickSkips |= uint64_t(1) << i;
            }
            m_postTickSkipValid = true;
        }
        return m_postTickSkips;
    }

    // The dispatch table of the current list (found now when the list
    // changed); null when the list has more than kRoutedComponents components.
    const KyEntityDispatchTable* DispatchTable();

    // The component a routed message id goes to alone (see
    // KyEntity::RouteMessageToComponent); null when the id is not routed.
    KyComponentBase* RoutedComponent(uint32_t id) const
    {
        for (uint8_t i = 0; i < m_routeCount; ++i)
        {
            if (m_routes[i].id == id)
                return m_routes[i].component;
        }
        return nullptr;
    }
    // Drops the routes of the id (0: of every id) that go to the component
    // (null: to any component).
    void DropRoutes(uint32_t id, const KyComponentBase* component)
    {
        uint8_t kept = 0;
        for (uint8_t i = 0; i < m_routeCount; ++i)
        {
            const bool drop = (id == 0 || m_routes[i].id == id) &&
                              (component == nullptr || m_routes[i].component == component);
            if (!drop)
                m_routes[kept++] = m_routes[i];
        }
        m_routeCount = kept;
    }

    struct Route
    {
        uint32_t id;
        KyComponentBase* component;
    };
    static constexpr uint8_t kMostRoutes = 4;

    // The members are laid out by what reads them: the tick and the
    // delivery of a message read the first two lines alone (both fetch them
    // ahead), the skip bits of the walks, the routes and the answers of
    // FindComponentOfType lie past them.
    std::vector<KyComponentBase*> m_list;
    // The components that tick, in list order, with their list indices:
    // every one not known to leave its tick to the base (see m_tickSkips),
    // so that the entity's tick touches no other. Found at the tick after the
    // list or its skip bits changed, for a list of at most kRoutedComponents
    // with at most kMostTickers of them (an agent's eight); otherwise the
    // tick walks the list.
    static constexpr size_t kMostTickers = 8;
    uint8_t m_tickerIndex[kMostTickers] = {};
    uint8_t m_tickerCount = 0;
    // The tickers (or m_tickByWalk) hold for the list and skip bits as they stand.
    bool m_tickersValid = false;
    // Too many tick for the short list: the tick walks the list.
    bool m_tickByWalk = false;
    bool m_dispatchTableValid = false;
    // Counts the list's changes, so that a delivery sees a handler change it.
    uint32_t m_listGeneration = 0;
    KyComponentBase* m_tickers[kMostTickers] = {};
    // The dispatch table of the list's classes in their order, shared by the
    // entities with the same classes: found (or made) at the first delivery
    // after the list changed (m_dispatchTableValid); null for a list that has
    // none (more components than kRoutedComponents).
    const KyEntityDispatchTable* m_dispatchTable = nullptr;
    uint64_t m_postTickSkips = 0;
    bool m_postTickSkipValid = false;
    uint8_t m_routeCount = 0;
    // The components among the first kRoutedComponents of the list whose
    // class does not tick (learnt at their first tick, see
    // KyComponentBase::LeavesTickToBase), one bit per list index; cleared when
    // the list changes.
    uint64_t m_tickSkips = 0;
    Route m_routes[kMostRoutes] = {};

    // Finds the tickers from the list and its skip bits; false (none, and
    // the tick walks the list until either changes) when the list has too
    // many components or too many that tick.
    bool FindTickers()
    {
        m_tickerCount = 0;
        m_tickersValid = true;
        m_tickByWalk = true;
        if (m_list.size() > kRoutedComponents)
            return false;
        for (size_t i = 0; i < m_list.size(); ++i)
        {
            if (m_list[i] == nullptr || ((m_tickSkips >> i) & 1) != 0)
                continue;
            if (m_tickerCount == kMostTickers)
            {
                m_tickerCount = 0;
                return false;
            }
            m_tickers[m_tickerCount] = m_list[i];
            m_tickerIndex[m_tickerCount++] = uint8_t(i);
        }
        m_tickByWalk = false;
        return true;
    }
    TypeAnswer m_typeAnswers[kTypeAnswers] = {};
};
