#pragma once

#include <cstdint>

#include "engine/core/KySingleton.h"
#include "engine/core/KySmartPointer.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/resource/KyReferenceTableHash.h"

class KyMovieClipObject;

// Movie-clip templates (the clips that animation files export) by name. Their
// handles have flag bit 0 clear.
class KyMovieClipReferenceTable : public KySingleton<KyMovieClipReferenceTable>,
                                  public KyReferenceTableHash<KyMovieClipHandle, KySmartPointer<KyMovieClipObject>>
{
public:
    KyMovieClipReferenceTable();
    ~KyMovieClipReferenceTable();

    // Defined beside the held type, so that callers need only its declaration.
    void SetCapacity(uint32_t count);

    // Files the clip under the name; the handle names this table.
    bool Add(const char* name, KyMovieClipObject* clip, KyMovieClipHandle& handle);

    // Makes the handle name the live clip filed under the name (flag bit 0
    // clear); id 0 when there is none.
    void FindByName(KyMovieClipHandle& handle, const char* name) const;
};
