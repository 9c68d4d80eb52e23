#include "engine/resource/KyMovieClipReferenceTable.h"

#include "engine/render/KyMovieClipObject.h"

KyMovieClipReferenceTable::KyMovieClipReferenceTable() = default;

KyMovieClipReferenceTable::~KyMovieClipReferenceTable() = default;

void KyMovieClipReferenceTable::SetCapacity(uint32_t count)
{
    KyReferenceTableHash::SetCapacity(count);
}

bool KyMovieClipReferenceTable::Add(const char* name, KyMovieClipObject* clip, KyMovieClipHandle& handle)
{
    handle.SetInstance(false);
    return KyReferenceTableHash::Add(name, clip, handle);
}

void KyMovieClipReferenceTable::FindByName(KyMovieClipHandle& handle, const char* name) const
{
    handle.SetInstance(false);
    handle.SetId(FindLiveSlot(name));
}
