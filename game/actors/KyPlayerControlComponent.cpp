#include "game/actors/KyPlayerControlComponent.h"

KY_DEFINE_TYPE_RECORD(KyPlayerControlComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyPlayerControlComponent::Create()
{
    return new (std::nothrow) KyPlayerControlComponent();
}

KyComponentBase* KyPlayerControlComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyPlaceholderComponent::CloneAs<KyPlayerControlComponent>(source);
    if (copy != nullptr)
        static_cast<KyPlayerControlComponent*>(copy)->m_playerIndex =
            static_cast<const KyPlayerControlComponent*>(source)->m_playerIndex;
    return copy;
}
