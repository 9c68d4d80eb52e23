#pragma once

#include <cstdint>

#include "engine/entity/KyPlaceholderComponent.h"
#include "game/actors/KyPlayerControlComponent.h"

// Placeholders (see KyPlaceholderComponent.h) for the components of the player character, under their
// class and XML type names; game/KyGameComponentUtils.cpp registers them.

// The armory keeps its placeholder behaviour; only its small shared operations are here so far.
class KyArmoryComponent : public KyPlaceholderComponent
{
public:
    static constexpr const char* kTypeName = "armory";
    explicit KyArmoryComponent(int32_t priority = 0) : KyPlaceholderComponent(priority) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // Two values whose ratio the armory compares.
    struct tRatioPair
    {
        float first = 0.0f;
        float second = 0.0f;
    };
    // |second / first|; 0 when first is 0 (no ratio to speak of).
    static float GetAbsoluteRatio(const tRatioPair& pair);

    // The gun the armory carries ("gun"); character creation may replace it.
    const KyStringFixed<64>& GetGunName() const { return m_gunName; }
    void SetGunName(const KyStringFixed<64>& name) { m_gunName = name; }

private:
    KyStringFixed<64> m_gunName;
};
KY_PLACEHOLDER_COMPONENT(KyBeamWeaponComponent, KyPlaceholderComponent, "beamweapon", 0);
