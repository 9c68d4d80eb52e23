/*
 * Stores movie-clip instances in numbered slots under the table's lock and hands back handles that
 * name them. Slot 0 stands for no slot.
 */
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"

#include "engine/render/KyMovieClipObject.h"

KyInstanceMovieClipReferenceTable::KyInstanceMovieClipReferenceTable() = default;

KyInstanceMovieClipReferenceTable::~KyInstanceMovieClipReferenceTable() = default;

void KyInstanceMovieClipReferenceTable::SetCapacity(uint32_t count)
{
    KyReferenceTable::SetCapacity(count);
}

bool KyInstanceMovieClipReferenceTable::Add(KyMovieClipObject* clip, KyMovieClipHandle& handle)
{
    // Declared before the lock, so it is destroyed after the lock: a displaced clip is let go
    // outside the locked region.
    KySmartPointer<KyMovieClipObject> displaced;
    KyScopedLock lock(m_lock);
    const uint32_t slot = clip != nullptr ? FindFreeSlotLocked() : 0;
    if (slot == 0)
    {
        handle.SetId(0);
        handle.SetInstance(false);
        return false;
    }
    displaced = PutSlotLocked(slot, clip);
    handle.SetId(slot);
    handle.SetInstance(true);
    return true;
}
