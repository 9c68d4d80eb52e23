#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"

// A melee sweep along the entity's own path ("generalmelee"): every frame while
// enabled it asks its armory for a sweep from the previous position to the
// current one, and "DealDirectDamageToOtherEntity" strikes one entity at once.
class KyGeneralMeleeComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "generalmelee";

    explicit KyGeneralMeleeComponent(int32_t priority = 0);
    ~KyGeneralMeleeComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // The base attributes, then "meleeattackname", "allowdeflect",
    // "extradamage", "initiallyenabled" and "expirationtime".
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    bool IsEnabled() const { return m_enabled; }
    const Math::KyVector2& GetPreviousPosition() const { return m_previousPosition; }
    const KyStringFixed<64>& GetMeleeAttackName() const { return m_meleeAttackName; }

private:
    Math::KyVector2 CurrentPosition() const;
    void EndSweep();

    Math::KyVector2 m_previousPosition;
    KyStringFixed<64> m_meleeAttackName;
    bool m_enabled = true;
    bool m_allowDeflect = false;
    float m_extraDamage = 0.0f;
    float m_expirationTime = 0.0f;
    bool m_subscribed = false;
};
