/*
 * Supplies the chunk marker component's type record and its creation; Create returns null when
 * memory runs out, and Clone goes through the factory's CloneBase.
 */
#include "game/level/KyLevelChunkComponent.h"

#include <new>

#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"

KY_DEFINE_TYPE_RECORD(KyLevelChunkComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyLevelChunkComponent::Create() { return new (std::nothrow) KyLevelChunkComponent(); }

KyComponentBase* KyLevelChunkComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}
