#pragma once

#include <cstdint>

#include "engine/core/KyCriticalSection.h"

class KyEntity;

// A named block of network ids [first, last] that the game declares at
// start-up ("LevelEntities", "DynamicEntities" ...). Ids are handed out
// round-robin: a search starts where the last one ended, so an id freed by a
// released entity comes back only after the rest of the range was passed.
// Each range searches under a lock of its own; a copy gets a lock of its own.
class KyEntityNetworkIdRange
{
public:
    KyEntityNetworkIdRange(int32_t first, int32_t last);
    KyEntityNetworkIdRange(const KyEntityNetworkIdRange& other);
    KyEntityNetworkIdRange& operator=(const KyEntityNetworkIdRange&) = delete;

    // The next id that no entity holds, moving the cursor past it; the id is
    // not entered anywhere. False (id 0) when every id of the range is held.
    bool TakeNextFreeId(int32_t& id);
    // The next free id becomes the entity's network id and is entered in the
    // network reference map.
    bool AssignNextFreeId(KyEntity* entity);
    // Gives the entity a chosen id of the range. False for an id outside the
    // range, and for one another entity holds (the entity then keeps no id).
    bool AssignId(KyEntity* entity, int32_t id);
    // The next search starts at the first id again.
    void Reset();

    int32_t GetFirst() const { return m_first; }
    int32_t GetLast() const { return m_last; }
    int32_t GetNext() const { return m_next; }

private:
    // The first id from the cursor on (wrapping) with no entity; under the lock.
    bool FindFreeIdLocked(int32_t& id);

    int32_t m_first;
    int32_t m_last;
    int32_t m_next;
    KyCriticalSection m_lock;
};
