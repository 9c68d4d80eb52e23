#pragma once

#include <cstdint>

#include "engine/core/KySingleton.h"
#include "engine/core/KySmartPointer.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/resource/KyReferenceTable.h"

class KyMovieClipObject;

// Movie-clip instances by handle. Their handles have flag bit 0 set. A full
// table refuses a new clip: the handle stays empty and the clip is not kept.
class KyInstanceMovieClipReferenceTable
    : public KySingleton<KyInstanceMovieClipReferenceTable>,
      public KyReferenceTable<KyMovieClipHandle, KySmartPointer<KyMovieClipObject>>
{
public:
    KyInstanceMovieClipReferenceTable();
    ~KyInstanceMovieClipReferenceTable();

    // Defined beside the held type, so that callers need only its declaration.
    void SetCapacity(uint32_t count);

    // Keeps the clip in the next free slot and makes the handle name it (flag
    // bit 0 set). False when the clip is null or no slot is free: the handle
    // gets id 0 with flag bit 0 clear.
    bool Add(KyMovieClipObject* clip, KyMovieClipHandle& handle);
};
