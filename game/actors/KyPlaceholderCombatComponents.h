#pragma once

#include <cstdint>

#include "engine/entity/KyPlaceholderComponent.h"

// Placeholders (see KyPlaceholderComponent.h) for the combat components, under their class and XML
// type names; game/KyGameComponentUtils.cpp registers them.

KY_PLACEHOLDER_COMPONENT(KyArmorComponent, KyPlaceholderComponent, "armor", 0);
KY_PLACEHOLDER_COMPONENT(KyBuffShareComponent, KyPlaceholderComponent, "buffshare", 0);
KY_PLACEHOLDER_COMPONENT(KyCharacterSoundsComponent, KyPlaceholderComponent, "charactersounds", 0);
KY_PLACEHOLDER_COMPONENT(KyDefendCharacterStateMachineComponent, KyPlaceholderComponent,
                         "defendcharacterstatemachine", 0);
KY_PLACEHOLDER_COMPONENT(KyEnergyShieldComponent, KyPlaceholderComponent, "energyshield", 0);
KY_PLACEHOLDER_COMPONENT(KyFbiShieldComponent, KyPlaceholderComponent, "fbishield", 0);
KY_PLACEHOLDER_COMPONENT(KyGenericCharacterStateMachineComponent, KyPlaceholderComponent,
                         "genericcharacterstatemachine", 0);
// The health component keeps its placeholder behaviour; only what character
// creation hands it is here so far (no damage, regeneration or death yet).
class KyHealthComponent : public KyPlaceholderComponent
{
public:
    static constexpr const char* kTypeName = "health";
    explicit KyHealthComponent(int32_t priority = 0) : KyPlaceholderComponent(priority) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // The values of a created enemy: the current health and the value kept
    // beside the maximum; sets the override flag.
    void SetHealthOverride(float health, float second)
    {
        m_health = health;
        m_overrideSecond = second;
        m_override = true;
    }
    bool HasHealthOverride() const { return m_override; }
    float GetOverrideSecond() const { return m_overrideSecond; }
    void SetPlayer(bool player) { m_player = player; }
    bool IsPlayer() const { return m_player; }
    void SetHealth(float health) { m_health = health; }
    float GetHealth() const { return m_health; }
    // Answers "HealthIsAlive" while health is left; the rest of the health
    // behaviour comes with the combat components.
    int32_t HandleMessage(KyEntityMessage& message) override;

private:
    float m_health = 100.0f;
    float m_overrideSecond = 0.0f;
    bool m_override = false;
    bool m_player = false;
};
KY_PLACEHOLDER_COMPONENT(KyProjectileComponent, KyPlaceholderComponent, "projectile", 0);
KY_PLACEHOLDER_COMPONENT(KyProjectileDeflectorComponent, KyPlaceholderComponent, "projectiledeflector", 0);
KY_PLACEHOLDER_COMPONENT(KyProjectileDetonateComponent, KyPlaceholderComponent, "projectiledetonate", 0);
KY_PLACEHOLDER_COMPONENT(KyProjectileFollowComponent, KyPlaceholderComponent, "projectilefollow", 0);
KY_PLACEHOLDER_COMPONENT(KyProjectileReflectorComponent, KyPlaceholderComponent, "projectilereflector", 0);
KY_PLACEHOLDER_COMPONENT(KyProximityMineComponent, KyPlaceholderComponent, "proximitymine", 0);
KY_PLACEHOLDER_COMPONENT(KyRelicContainerComponent, KyPlaceholderComponent, "reliccontainer", 0);
KY_PLACEHOLDER_COMPONENT(KyRelicSpawnAssistComponent, KyPlaceholderComponent, "relicspawnassist", 0);
KY_PLACEHOLDER_COMPONENT(KyShieldBatteryComponent, KyPlaceholderComponent, "shieldbattery", 0);
KY_PLACEHOLDER_COMPONENT(KyShieldBatteryTargetComponent, KyPlaceholderComponent, "shieldbatterytarget", 0);
KY_PLACEHOLDER_COMPONENT(KySlideOnHitComponent, KyPlaceholderComponent, "slideonhit", 0);
KY_PLACEHOLDER_COMPONENT(KyStatusEffectComponent, KyPlaceholderComponent, "statuseffect", 0);
KY_PLACEHOLDER_COMPONENT(KyStatusEffectContainerComponent, KyPlaceholderComponent, "statuseffectcontainer", 0);
KY_PLACEHOLDER_COMPONENT(KyStatusEffectLibraryComponent, KyPlaceholderComponent, "statuseffectlibrary", 0);
KY_PLACEHOLDER_COMPONENT(KyStickyItemContainerComponent, KyPlaceholderComponent, "stickyitemcontainer", 0);
KY_PLACEHOLDER_COMPONENT(KyVisibleDamageStateComponent, KyPlaceholderComponent, "visibledamagestate", 0);
