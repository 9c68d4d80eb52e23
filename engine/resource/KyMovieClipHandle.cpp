#include "engine/resource/KyMovieClipHandle.h"

#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipReferenceTable.h"

KyMovieClipObject* KyMovieClipHandle::Get() const
{
    if (IsInstance())
    {
        const KyInstanceMovieClipReferenceTable* table = KyInstanceMovieClipReferenceTable::PeekInstance();
        return table != nullptr ? table->Resolve(m_id) : nullptr;
    }
    const KyMovieClipReferenceTable* table = KyMovieClipReferenceTable::PeekInstance();
    return table != nullptr ? table->Resolve(m_id) : nullptr;
}

void KyMovieClipHandle::Release()
{
    if (IsInstance())
    {
        if (KyInstanceMovieClipReferenceTable* table = KyInstanceMovieClipReferenceTable::PeekInstance())
            table->RemoveId(m_id);
    }
    else if (KyMovieClipReferenceTable* table = KyMovieClipReferenceTable::PeekInstance())
    {
        table->RemoveId(m_id);
    }
    m_id = 0;
}
