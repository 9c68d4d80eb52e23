#pragma once

#include <cstdint>

#include "engine/core/KySingleton.h"

// Movie-clip templates by handle and name. Placeholder: keeps only its capacity; entries come with the resource tables.
class KyMovieClipReferenceTable : public KySingleton<KyMovieClipReferenceTable>
{
public:
    void SetCapacity(uint32_t handles) { m_capacity = handles; }
    uint32_t GetCapacity() const { return m_capacity; }

private:
    uint32_t m_capacity = 0;
};
