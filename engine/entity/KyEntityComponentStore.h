#pragma once

#include <vector>

#include "engine/entity/KyEntity.h"

// The list behind KyEntity::GetComponents, for the files that implement the
// entity: kept in ascending priority, owned by the entity.
struct KyEntity::ComponentStore
{
    std::vector<KyComponentBase*> m_list;
};
