#pragma once

#include "engine/core/KyStringFixed.h"

// The name a level file gives one of its placed entities, for code that meets
// such an entity as a plain entity (a trigger's source, say) and must tell
// which one it is. The level's prefab entities answer it.
class IKyLevelNamedEntity
{
public:
    virtual const KyStringFixed<64>& GetLevelEntityName() const = 0;

protected:
    ~IKyLevelNamedEntity() = default;
};
