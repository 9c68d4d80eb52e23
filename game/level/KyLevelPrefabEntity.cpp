#include "game/level/KyLevelPrefabEntity.h"

#include "engine/core/KyTypeRecord.h"

KY_DEFINE_TYPE_RECORD(KyLevelPrefabEntity, KyEntity::GetStaticType())
