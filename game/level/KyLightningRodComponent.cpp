/*
 * Keeps the settings of an entity's lightning rod and its on/off state. Activate and the
 * activation message both test m_data before switching on, so the data has to be set first;
 * setting it later does not change m_on. Messages it does not know go to the base class.
 */
#include "game/level/KyLightningRodComponent.h"

#include <new>

#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"

KY_DEFINE_TYPE_RECORD(KyLightningRodComponent, KyComponentBase::GetStaticType())

namespace
{
constexpr uint32_t kRodMsgActivate = KyHash::Compute("ActivateLightningRod");
constexpr uint32_t kRodMsgChangeAttacker = KyHash::Compute("StatusEffectChangeWeaponAttacker");
}  // namespace

KyComponentBase* KyLightningRodComponent::Create() { return new (std::nothrow) KyLightningRodComponent(); }

KyComponentBase* KyLightningRodComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        // The three handles and the added-by-buff mark are not copied here, so whoever needs them
        // on the copy has to set them.
        const auto* from = static_cast<const KyLightningRodComponent*>(source);
        auto* to = static_cast<KyLightningRodComponent*>(copy);
        to->m_data = from->m_data;
        to->m_weaponId = from->m_weaponId;
        to->m_status = from->m_status;
        to->m_mode = from->m_mode;
    }
    return copy;
}

bool KyLightningRodComponent::Activate()
{
    m_on = m_data.IsValid();
    return m_on;
}

int32_t KyLightningRodComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kRodMsgActivate:
        m_on = message.GetArgument<bool>() && m_data.IsValid();
        return kMsgResultHandled;
    case kRodMsgChangeAttacker:
        // Attacker and weapon are taken independently: a null pointer for either leaves the value
        // held so far. The weapon id arrives in the message's result, not its argument.
        if (const KyEntityHandle* attacker = message.GetPointerArgument<KyEntityHandle>())
            m_attacker = *attacker;
        if (const KyHash* const* weapon = message.Result().Cast<const KyHash*>(); weapon != nullptr && *weapon != nullptr)
            m_weaponId = **weapon;
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}
