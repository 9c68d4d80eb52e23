#include "game/level/KyLevelChunkSerializer.h"

#include <cstring>

#include <tinyxml2.h>

const KyLevelEntityOverride* KyLevelChunkData::FindOverride(const char* id) const
{
    if (id == nullptr || id[0] == '\0')
        return nullptr;
    for (const KyLevelEntityOverride& entry : overrides)
        if (std::strcmp(entry.id.CStr(), id) == 0)
            return &entry;
    return nullptr;
}

namespace KyLevelChunkSerializer
{
bool Load(KyResourceManager*, const char*, std::vector<KyLevelChunkData>&) { return false; }
bool ReadRoot(const tinyxml2::XMLElement*, std::vector<KyLevelChunkData>&) { return false; }
}  // namespace KyLevelChunkSerializer
