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
KY_PLACEHOLDER_COMPONENT(KyProjectileDeflectorComponent, KyPlaceholderComponent, "projectiledeflector", 0);
KY_PLACEHOLDER_COMPONENT(KyProjectileDetonateComponent, KyPlaceholderComponent, "projectiledetonate", 0);
KY_PLACEHOLDER_COMPONENT(KyProjectileFollowComponent, KyPlaceholderComponent, "projectilefollow", 0);
KY_PLACEHOLDER_COMPONENT(KyProjectileReflectorComponent, KyPlaceholderComponent, "projectilereflector", 0);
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
