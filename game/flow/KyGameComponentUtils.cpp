/*
 * Connects the component names used in entity XML with the classes that implement them. One
 * constant table holds a name, a create function and a clone function for each type, and the
 * registration functions walk it to fill KyComponentFactory. Full registration also gives the
 * vehicle messages a way to find a character's mount, while the create functions can be registered
 * without the rest. The count and name queries read the same table directly, so they work whether
 * or not anything has been registered. A new component type needs its header above and one row in
 * the table; no other code here has to change.
 */
#include "game/flow/KyGameComponentUtils.h"

#include "engine/entity/KyComponentFactory.h"
#include "game/actors/bosses/KyBossCommonComponent.h"
#include "game/actors/bosses/KyInstallBallAiComponent.h"
#include "game/actors/bosses/KyMiniWaspStateMachineComponent.h"
#include "game/actors/bosses/KyMothershipMainAiComponent.h"
#include "game/actors/bosses/KyMothershipMainStateMachineComponent.h"
#include "game/actors/bosses/KyTractorBeamComponent.h"
#include "game/actors/bosses/KyTractorBeamStateMachineComponent.h"
#include "game/actors/bosses/KyWaspAiComponent.h"
#include "game/actors/bosses/KyWaspStateMachineComponent.h"
#include "game/actors/bosses/KyBustletronAiComponent.h"
#include "game/actors/bosses/KyBustletronStateMachineComponent.h"
#include "game/actors/bosses/KyBustletronWheelComponent.h"
#include "game/actors/bosses/KyBossMothershipGrabArmStateMachineComponent.h"
#include "game/actors/bosses/KyBossMothershipMBeamArmStateMachineComponent.h"
#include "game/actors/bosses/KyBossMothershipProbeLauncherStateMachineComponent.h"
#include "game/actors/bosses/KyMothershipProbeAiComponent.h"
#include "game/actors/bosses/KyMothershipProbeStateMachineComponent.h"
#include "game/actors/bosses/KyMultiPieceArmComponent.h"
#include "game/actors/bosses/KyRisingBoulderStateMachineComponent.h"
#include "game/actors/bosses/KyBossMothershipFists.h"
#include "game/actors/bosses/KyJuicemanAiComponent.h"
#include "game/actors/bosses/KyJuicemanStateMachineComponent.h"
#include "game/actors/bosses/KyMegabotStateMachineComponent.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/KyProjectileComponent.h"
#include "game/actors/KyRelicSpawnAssistComponent.h"
#include "game/actors/KyArmorComponent.h"
#include "game/actors/KyEnergyShieldComponent.h"
#include "game/actors/KyFbiShieldComponent.h"
#include "game/actors/KyShieldBatteryComponent.h"
#include "game/actors/KyStatusEffectComponent.h"
#include "game/actors/KyStatusEffectContainerComponent.h"
#include "game/actors/KyStatusEffectLibraryComponent.h"
#include "game/actors/KyStickyItemContainerComponent.h"
#include "game/actors/KyDespawnWhenOffScreenComponent.h"
#include "game/actors/KyBuffShareComponent.h"
#include "game/actors/KyCharacterSoundsComponent.h"
#include "game/actors/KyDefendCharacterStateMachineComponent.h"
#include "game/actors/KyEnemyCommonComponent.h"
#include "game/actors/KyGenericCharacterStateMachineComponent.h"
#include "game/actors/KyRelicContainerComponent.h"
#include "game/actors/KySlideOnHitComponent.h"
#include "game/actors/KyGeneralMeleeComponent.h"
#include "game/actors/KyGeneralMovementComponent.h"
#include "game/actors/KyKidAiComponent.h"
#include "game/actors/KyKidWhispersAiComponent.h"
#include "game/actors/KyMinionComponent.h"
#include "game/actors/fbi/KyFbiSurfMissileStateMachineComponent.h"
#include "game/actors/fbi/KyFbiJetpackAiComponent.h"
#include "game/actors/robots/KyDigestorAiComponent.h"
#include "game/actors/robots/KyDigestorStateMachineComponent.h"
#include "game/actors/fbi/KyFbiShieldGuyAiComponent.h"
#include "engine/entity/messages/KyVehicleMessage.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/fbi/KyFbiBulldogzerAiComponent.h"
#include "game/actors/fbi/KyFbiMiniMechStateMachineComponent.h"
#include "game/actors/fbi/KyFbiSkyVanAiComponent.h"
#include "game/actors/fbi/KyFbiSkyVanStateMachineComponent.h"
#include "game/actors/fbi/KyFbiSniperAiComponent.h"
#include "game/actors/robots/KyFlyBotAiComponent.h"
#include "game/actors/robots/KyFlyBotStateMachineComponent.h"
#include "game/actors/robots/KyKeyBotAiComponent.h"
#include "game/actors/robots/KyKeyBotStateMachineComponent.h"
#include "game/actors/machines/KyBombardStateMachineComponent.h"
#include "game/actors/machines/KyDroneAiComponent.h"
#include "game/actors/machines/KyHunterAiComponent.h"
#include "game/actors/machines/KyHunterStateMachineComponent.h"
#include "game/actors/machines/KyInchwormAiComponent.h"
#include "game/actors/machines/KyInchwormStateMachineComponent.h"
#include "game/actors/machines/KyTurretAiComponent.h"
#include "game/actors/machines/KyTurretStateMachineComponent.h"
#include "game/actors/robots/KyFrogBotAiComponent.h"
#include "game/actors/robots/KyFrogBotStateMachineComponent.h"
#include "game/actors/robots/KySpiderbotComponents.h"
#include "game/actors/fbi/KyFbiAiComponent.h"
#include "game/actors/fbi/KyFbiStateMachineComponent.h"
#include "game/actors/fbi/KyFbiVanComponents.h"
#include "game/actors/KyRetreatMessageReceiverComponent.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/KyArenaWallStateMachineComponent.h"
#include "game/actors/KyArmoryComponent.h"
#include "game/actors/KyBeamWeaponComponent.h"
#include "game/actors/KyProjectileDeflectorComponents.h"
#include "game/actors/KyProjectileDetonateComponent.h"
#include "game/actors/KyProjectileFollowComponent.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "game/actors/KyPlayerPushWallComponent.h"
#include "game/actors/KyEquipmentDisplayComponent.h"
#include "game/actors/KyFauxDuvevControlComponent.h"
#include "game/actors/KyEyeSightComponent.h"
#include "game/actors/KyDuvevAiComponent.h"
#include "game/actors/KyDuvevCorpseComponent.h"
#include "game/actors/KyPlayerInvokeBuffContainerComponent.h"
#include "game/actors/KyProximityMineComponent.h"
#include "game/level/KyCameraTargetComponent.h"
#include "game/components/KyColorTintComponent.h"
#include "game/level/KyLevelColorTintComponent.h"
#include "game/components/KyGraphicAdjustmentComponent.h"
#include "game/components/KyGraphicAnimatorComponent.h"
#include "game/actors/KyGorePieceComponent.h"
#include "game/level/KySilhouetteComponent.h"
#include "game/level/KyForegroundBlurComponent.h"
#include "game/actors/KyExplodePushComponent.h"
#include "game/level/KyInheritMotionComponent.h"
#include "game/level/KyNetworkPositionComponent.h"
#include "game/level/KyContinuePlatformComponent.h"
#include "game/level/KyMultiplayerTuningComponent.h"
#include "game/level/KyPushVectorComponent.h"
#include "game/level/KyTurbineComponents.h"
#include "game/level/KyVehicleComponent.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyLevelChunkComponent.h"
#include "game/level/KySeparateDamageReceiverComponent.h"
#include "game/level/KyBreakableShieldComponent.h"
#include "game/level/KyChildCollisionComponent.h"
#include "game/level/KyCinematicCatalystComponent.h"
#include "game/level/KyEnemyGuideExistComponent.h"
#include "game/level/KyCheckpointPickupReceiverComponent.h"
#include "game/level/KyKnitSpawnerComponent.h"
#include "game/level/KyShopKidComponent.h"
#include "game/level/KyTriggerToRemoveComponent.h"
#include "game/level/KyDuvevAntennaComponent.h"
#include "game/level/KyEnemySpawnComponent.h"
#include "game/level/KyHazardComponents.h"
#include "game/level/KyHazardShooterComponents.h"
#include "game/level/KyHealthEventComponents.h"
#include "game/level/KyInsertBeamComponent.h"
#include "game/level/KyMessageRouterComponent.h"
#include "game/level/KyDuvevWaterfallComponent.h"
#include "game/components/KyLifetimeComponent.h"
#include "game/level/KyAttachToCameraComponent.h"
#include "game/level/KyDecalReceiverComponent.h"
#include "game/level/KyCarryObjectComponent.h"
#include "game/components/KyDissolveComponent.h"
#include "game/components/KyEphemeralComponent.h"
#include "game/actors/KyLightningRodComponent.h"
#include "game/level/KyParallaxComponent.h"
#include "game/level/KyScissorComponent.h"
#include "game/level/KyWraparoundComponent.h"
#include "game/components/KyPaletteComponent.h"
#include "game/components/KyParticleEmitterComponent.h"
#include "game/level/KySiblingGraphicComponent.h"
#include "game/level/KySpawnerComponents.h"
#include "game/level/KyPropComponent.h"
#include "game/actors/KySoundEmitterComponent.h"
#include "game/level/KyTimerComponent.h"
#include "game/components/KyTriggerResponseComponent.h"
#include "game/components/KyTunableVariablesComponent.h"
#include "game/mission/KyTutorialTaskManagerComponent.h"
#include "game/mission/hud/KyBossHealthBarComponent.h"
#include "game/mission/hud/KyButtonGlyphComponent.h"
#include "game/mission/hud/KyDirectionIndicatorComponent.h"
#include "game/mission/hud/KyLevelHudComponent.h"
#include "game/mission/hud/KyPositionalMarkerManagerComponent.h"
#include "game/mission/hud/KyReloadWeaponHudComponent.h"
#include "game/mission/hud/KyReminderUtilityComponent.h"
#include "game/mission/hud/KyScoreComponent.h"
#include "game/mission/hud/KyTriggerButtonDisplayComponent.h"
#include "game/objective/KyExtractComponent.h"
#include "game/pickups/KyCoinGeneratorComponent.h"
#include "game/pickups/KyCoinPickupItemComponent.h"
#include "game/pickups/KyFaxMachineComponent.h"
#include "game/pickups/KyHeartPickupComponent.h"
#include "game/pickups/KyMothershipCoinPickupItemComponent.h"
#include "game/pickups/KyIntelPickupComponent.h"
#include "game/pickups/KyItemCarrierComponent.h"
#include "game/pickups/KyJuiceComponents.h"
#include "game/pickups/KyLostItemComponents.h"
#include "game/pickups/KyPickupItemComponent.h"
#include "game/pickups/KyPowerupContainerComponent.h"
#include "game/pickups/KyPowerupItemComponent.h"
#include "game/pickups/KyRewardDispenserComponent.h"
#include "game/pickups/KySpecialItemPickupComponent.h"
#include "game/pickups/KyVacuumTargetComponent.h"
#include "game/story/KyStoryStateMachineComponent.h"
#include "game/components/KyTriggerComponent.h"

namespace
{
// One row of the table below. The rows are filled by position through KY_COMPONENT_TYPE, so the
// order of these fields must match the order inside the macro: name, create, clone. If a field is
// added or moved, the macro has to change with it.
struct KyGameComponentType
{
    // The key under which both functions are registered, spelled as in the XML. It is independent
    // of the class name: "alienantenna" belongs to KyDuvevAntennaComponent, and
    // "triggertoremovecomponent" keeps a suffix that the other names do without. Renaming a class
    // therefore leaves the data alone, while changing this text cuts off the XML that uses the old
    // one. The rows point at string literals, so the pointer stays valid for the whole run and
    // nothing has to free it.
    const char* m_typeName;
    // Handed to the factory by RegisterCreateFunctions, and so set up in both ways of registering.
    KyComponentFactory::CreateFunction m_create;
    // Handed to the factory only by RegisterComponentTypes. A program that calls
    // RegisterCreateFunctions alone does not register this half of the row.
    KyComponentFactory::CloneFunction m_clone;
};

// Builds a row from the XML name and the class, so that the create and clone functions of a row
// are named through the same class and cannot be mixed up between two rows. The class must offer
// Create and Clone under exactly these names, accessible from here and convertible to the
// factory's function types, or the row does not compile. A class that inherits one of them without
// declaring its own still compiles, and its row then points at the base class's function, so a new
// component should be checked for both. The macro is undefined again after the table.
#define KY_COMPONENT_TYPE(TypeName, ClassName) {TypeName, &ClassName::Create, &ClassName::Clone}

// XML type name and class of every game component, grouped by the subsystem
// that owns the class.
const KyGameComponentType kComponentTypes[] = {
    // Physics and collision
    KY_COMPONENT_TYPE("collision", KyComponentCollision),

    // Level creation
    KY_COMPONENT_TYPE("enemyspawn", KyEnemySpawnComponent),
    KY_COMPONENT_TYPE("gamemodedirector", KyGameModeDirectorComponent),
    KY_COMPONENT_TYPE("levelchunk", KyLevelChunkComponent),

    // Gameplay and level components
    KY_COMPONENT_TYPE("activevisualcontainer", KyActiveVisualContainerComponent),
    KY_COMPONENT_TYPE("alienantenna", KyDuvevAntennaComponent),
    KY_COMPONENT_TYPE("alienwaterfall", KyDuvevWaterfallComponent),
    KY_COMPONENT_TYPE("attachtocamera", KyAttachToCameraComponent),
    KY_COMPONENT_TYPE("breakableshield", KyBreakableShieldComponent),
    KY_COMPONENT_TYPE("cameratarget", KyCameraTargetComponent),
    KY_COMPONENT_TYPE("carryobject", KyCarryObjectComponent),
    KY_COMPONENT_TYPE("checkpointpickupreceiver", KyCheckpointPickupReceiverComponent),
    KY_COMPONENT_TYPE("childcollision", KyChildCollisionComponent),
    KY_COMPONENT_TYPE("cinematiccatalyst", KyCinematicCatalystComponent),
    KY_COMPONENT_TYPE("colortint", KyColorTintComponent),
    KY_COMPONENT_TYPE("continueplatform", KyContinuePlatformComponent),
    KY_COMPONENT_TYPE("debugactionlog", KyDebugActionLogComponent),
    KY_COMPONENT_TYPE("decalreceiver", KyDecalReceiverComponent),
    KY_COMPONENT_TYPE("dissolve", KyDissolveComponent),
    KY_COMPONENT_TYPE("enemyguideexist", KyEnemyGuideExistComponent),
    KY_COMPONENT_TYPE("ephemeral", KyEphemeralComponent),
    KY_COMPONENT_TYPE("explodepush", KyExplodePushComponent),
    KY_COMPONENT_TYPE("foregroundblur", KyForegroundBlurComponent),
    KY_COMPONENT_TYPE("gaze", KyGazeComponent),
    KY_COMPONENT_TYPE("gorepiece", KyGorePieceComponent),
    KY_COMPONENT_TYPE("graphic", KyGraphicComponent),
    KY_COMPONENT_TYPE("graphicadjustment", KyGraphicAdjustmentComponent),
    KY_COMPONENT_TYPE("graphicanimator", KyGraphicAnimatorComponent),
    KY_COMPONENT_TYPE("hazard", KyHazardComponent),
    KY_COMPONENT_TYPE("hazardclearzone", KyHazardClearZoneComponent),
    KY_COMPONENT_TYPE("hazardheight", KyHazardHeightComponent),
    KY_COMPONENT_TYPE("hazardnetwork", KyHazardNetworkComponent),
    KY_COMPONENT_TYPE("hazardpressureshooter", KyHazardPressureShooterComponent),
    KY_COMPONENT_TYPE("hazardshooter", KyHazardShooterComponent),
    KY_COMPONENT_TYPE("hazardspinner", KyHazardSpinnerComponent),
    KY_COMPONENT_TYPE("healthdamagedropevent", KyHealthDamageDropEventComponent),
    KY_COMPONENT_TYPE("healthdeathdropevent", KyHealthDeathDropEventComponent),
    KY_COMPONENT_TYPE("healthkillmsgreceiver", KyHealthKillMessageReceiverComponent),
    KY_COMPONENT_TYPE("inheritmotion", KyInheritMotionComponent),
    KY_COMPONENT_TYPE("insertbeam", KyInsertBeamComponent),
    KY_COMPONENT_TYPE("knitspawner", KyKnitSpawnerComponent),
    KY_COMPONENT_TYPE("levelcolortint", KyLevelColorTintComponent),
    KY_COMPONENT_TYPE("lifetime", KyLifeTimeComponent),
    KY_COMPONENT_TYPE("lightningrod", KyLightningRodComponent),
    KY_COMPONENT_TYPE("messagerouter", KyMessageRouterComponent),
    KY_COMPONENT_TYPE("multiplayertuning", KyMultiplayerTuningComponent),
    KY_COMPONENT_TYPE("networkposition", KyNetworkPositionComponent),
    KY_COMPONENT_TYPE("objectivetarget", KyObjectiveTargetComponent),
    KY_COMPONENT_TYPE("onetime", KyOneTimeComponent),
    KY_COMPONENT_TYPE("onscreen", KyOnScreenComponent),
    KY_COMPONENT_TYPE("palette", KyPaletteComponent),
    KY_COMPONENT_TYPE("parallax", KyParallaxComponent),
    KY_COMPONENT_TYPE("particleemitter", KyParticleEmitterComponent),
    KY_COMPONENT_TYPE("prop", KyPropComponent),
    KY_COMPONENT_TYPE("pushvector", KyPushVectorComponent),
    KY_COMPONENT_TYPE("scissor", KyScissorComponent),
    KY_COMPONENT_TYPE("separatedamagereceiver", KySeparateDamageReceiverComponent),
    KY_COMPONENT_TYPE("shopkid", KyShopKidComponent),
    KY_COMPONENT_TYPE("siblinggraphic", KySiblingGraphicComponent),
    KY_COMPONENT_TYPE("silhouette", KySilhouetteComponent),
    KY_COMPONENT_TYPE("soundemitter", KySoundEmitterComponent),
    KY_COMPONENT_TYPE("spawnentitywave", KySpawnEntityWaveComponent),
    KY_COMPONENT_TYPE("spawner", KySpawnerComponent),
    KY_COMPONENT_TYPE("spawnnonenemy", KySpawnNonEnemyComponent),
    KY_COMPONENT_TYPE("storystatemachine", KyStoryStateMachineComponent),
    KY_COMPONENT_TYPE("timer", KyTimerComponent),
    KY_COMPONENT_TYPE("triggerresponse", KyTriggerResponseComponent),
    KY_COMPONENT_TYPE("triggertoremovecomponent", KyTriggerToRemoveComponent),
    KY_COMPONENT_TYPE("tunablevars", KyTunableVariablesComponent),
    KY_COMPONENT_TYPE("turbinetarget", KyTurbineTargetComponent),
    KY_COMPONENT_TYPE("turbinezone", KyTurbineZoneComponent),
    KY_COMPONENT_TYPE("vehicle", KyVehicleComponent),
    KY_COMPONENT_TYPE("wraparound", KyWraparoundComponent),

    // Player character
    KY_COMPONENT_TYPE("aliencorpse", KyDuvevCorpseComponent),
    KY_COMPONENT_TYPE("armory", KyArmoryComponent),
    KY_COMPONENT_TYPE("beamweapon", KyBeamWeaponComponent),
    KY_COMPONENT_TYPE("character", KyCharacterComponent),
    KY_COMPONENT_TYPE("charstatemachine", KyCharacterStateMachineComponent),
    KY_COMPONENT_TYPE("equipmentdisplay", KyEquipmentDisplayComponent),
    KY_COMPONENT_TYPE("fauxaliencontrol", KyFauxDuvevControlComponent),
    KY_COMPONENT_TYPE("movementstats", KyMovementStatsComponent),
    KY_COMPONENT_TYPE("playercontrol", KyPlayerControlComponent),
    KY_COMPONENT_TYPE("playerinvokebuffcontainer", KyPlayerInvokeBuffContainerComponent),
    KY_COMPONENT_TYPE("playerpushwall", KyPlayerPushWallComponent),

    // Combat components
    KY_COMPONENT_TYPE("armor", KyArmorComponent),
    KY_COMPONENT_TYPE("buffshare", KyBuffShareComponent),
    KY_COMPONENT_TYPE("charactersounds", KyCharacterSoundsComponent),
    KY_COMPONENT_TYPE("defendcharacterstatemachine", KyDefendCharacterStateMachineComponent),
    KY_COMPONENT_TYPE("deflect", KyDeflectComponent),
    KY_COMPONENT_TYPE("energyshield", KyEnergyShieldComponent),
    KY_COMPONENT_TYPE("fbishield", KyFbiShieldComponent),
    KY_COMPONENT_TYPE("genericcharacterstatemachine", KyGenericCharacterStateMachineComponent),
    KY_COMPONENT_TYPE("health", KyHealthComponent),
    KY_COMPONENT_TYPE("projectile", KyProjectileComponent),
    KY_COMPONENT_TYPE("projectiledeflector", KyProjectileDeflectorComponent),
    KY_COMPONENT_TYPE("projectiledetonate", KyProjectileDetonateComponent),
    KY_COMPONENT_TYPE("projectilefollow", KyProjectileFollowComponent),
    KY_COMPONENT_TYPE("projectilereflector", KyProjectileReflectorComponent),
    KY_COMPONENT_TYPE("proximitymine", KyProximityMineComponent),
    KY_COMPONENT_TYPE("reliccontainer", KyRelicContainerComponent),
    KY_COMPONENT_TYPE("relicspawnassist", KyRelicSpawnAssistComponent),
    KY_COMPONENT_TYPE("shieldbattery", KyShieldBatteryComponent),
    KY_COMPONENT_TYPE("shieldbatterytarget", KyShieldBatteryTargetComponent),
    KY_COMPONENT_TYPE("slideonhit", KySlideOnHitComponent),
    KY_COMPONENT_TYPE("statuseffect", KyStatusEffectComponent),
    KY_COMPONENT_TYPE("statuseffectcontainer", KyStatusEffectContainerComponent),
    KY_COMPONENT_TYPE("statuseffectlibrary", KyStatusEffectLibraryComponent),
    KY_COMPONENT_TYPE("stickyitemcontainer", KyStickyItemContainerComponent),
    KY_COMPONENT_TYPE("visibledamagestate", KyVisibleDamageStateComponent),

    // AI director and common enemy AI
    KY_COMPONENT_TYPE("alienai", KyDuvevAIComponent),
    KY_COMPONENT_TYPE("despawnwhenoffscreen", KyDespawnWhenOffScreenComponent),
    KY_COMPONENT_TYPE("enemycommon", KyEnemyCommonComponent),
    KY_COMPONENT_TYPE("eyesight", KyEyeSightComponent),
    KY_COMPONENT_TYPE("generalmelee", KyGeneralMeleeComponent),
    KY_COMPONENT_TYPE("generalmovement", KyGeneralMovementComponent),
    KY_COMPONENT_TYPE("kidai", KyKidAiComponent),
    KY_COMPONENT_TYPE("kidwhispersai", KyKidWhispersAiComponent),
    KY_COMPONENT_TYPE("minion", KyMinionComponent),
    KY_COMPONENT_TYPE("retreatreceiver", KyRetreatMessageReceiverComponent),

    // FBI enemies
    KY_COMPONENT_TYPE("fbiai", KyFbiAiComponent),
    KY_COMPONENT_TYPE("fbibulldogzerai", KyFbiBulldogzerAiComponent),
    KY_COMPONENT_TYPE("fbihackerai", KyFbiHackerAiComponent),
    KY_COMPONENT_TYPE("fbijetpackai", KyFbiJetpackAiComponent),
    KY_COMPONENT_TYPE("fbiminimechstatemachine", KyFbiMiniMechStateMachineComponent),
    KY_COMPONENT_TYPE("fbishieldguyai", KyFbiShieldGuyAiComponent),
    KY_COMPONENT_TYPE("fbiskyvanai", KyFbiSkyVanAiComponent),
    KY_COMPONENT_TYPE("fbiskyvanstatemachine", KyFbiSkyVanStateMachineComponent),
    KY_COMPONENT_TYPE("fbisniperai", KyFbiSniperAiComponent),
    KY_COMPONENT_TYPE("fbistatemachine", KyFbiStateMachineComponent),
    KY_COMPONENT_TYPE("fbisurfmissilestatemachine", KyFbiSurfMissileStateMachineComponent),
    KY_COMPONENT_TYPE("fbivanai", KyFbiVanAiComponent),
    KY_COMPONENT_TYPE("fbivanstatemachine", KyFbiVanStateMachineComponent),

    // Robot and creature enemies
    KY_COMPONENT_TYPE("arenawallstatemachine", KyArenaWallStateMachineComponent),
    KY_COMPONENT_TYPE("bombardstatemachine", KyBombardStateMachineComponent),
    KY_COMPONENT_TYPE("digestorai", KyDigestorAiComponent),
    KY_COMPONENT_TYPE("digestorstatemachine", KyDigestorStateMachineComponent),
    KY_COMPONENT_TYPE("droneai", KyDroneAiComponent),
    KY_COMPONENT_TYPE("dronestatemachine", KyDroneStateMachineComponent),
    KY_COMPONENT_TYPE("flybotai", KyFlyBotAiComponent),
    KY_COMPONENT_TYPE("flybotstatemachine", KyFlyBotStateMachineComponent),
    KY_COMPONENT_TYPE("frogbotai", KyFrogBotAiComponent),
    KY_COMPONENT_TYPE("frogbotstatemachine", KyFrogBotStateMachineComponent),
    KY_COMPONENT_TYPE("hunterai", KyHunterAiComponent),
    KY_COMPONENT_TYPE("hunterstatemachine", KyHunterStateMachineComponent),
    KY_COMPONENT_TYPE("inchwormai", KyInchwormAiComponent),
    KY_COMPONENT_TYPE("inchwormstatemachine", KyInchwormStateMachineComponent),
    KY_COMPONENT_TYPE("keybotai", KyKeyBotAiComponent),
    KY_COMPONENT_TYPE("keybotstatemachine", KyKeyBotStateMachineComponent),
    KY_COMPONENT_TYPE("miniwaspstatemachine", KyMiniWaspStateMachineComponent),
    KY_COMPONENT_TYPE("spiderbotai", KySpiderbotAiComponent),
    KY_COMPONENT_TYPE("spiderbotstatemachine", KySpiderbotStateMachineComponent),
    KY_COMPONENT_TYPE("turretai", KyTurretAiComponent),
    KY_COMPONENT_TYPE("turretstatemachine", KyTurretStateMachineComponent),

    // Mission objectives and trackers
    KY_COMPONENT_TYPE("extract", KyExtractComponent),

    // HUD, cameras and chat
    KY_COMPONENT_TYPE("bosshealthbar", KyBossHealthBarComponent),
    KY_COMPONENT_TYPE("buttonglyph", KyButtonGlyphComponent),
    KY_COMPONENT_TYPE("directionindicator", KyDirectionIndicatorComponent),
    KY_COMPONENT_TYPE("levelhud", KyLevelHudComponent),
    KY_COMPONENT_TYPE("positionalmarkermanager", KyPositionalMarkerManagerComponent),
    KY_COMPONENT_TYPE("reloadweaponhud", KyReloadWeaponHudComponent),
    KY_COMPONENT_TYPE("reminderutility", KyReminderUtilityComponent),
    KY_COMPONENT_TYPE("score", KyScoreComponent),
    KY_COMPONENT_TYPE("triggerbuttondisplay", KyTriggerButtonDisplayComponent),

    // Story scripting and tutorial
    KY_COMPONENT_TYPE("trigger", KyTriggerComponent),
    KY_COMPONENT_TYPE("tutorialtaskmanager", KyTutorialTaskManagerComponent),

    // Loot, inventory and pickups
    KY_COMPONENT_TYPE("coingenerator", KyCoinGeneratorComponent),
    KY_COMPONENT_TYPE("coinpickupitem", KyCoinPickupItemComponent),
    KY_COMPONENT_TYPE("droppedequipment", KyDroppedEquipmentComponent),
    KY_COMPONENT_TYPE("faxmachine", KyFaxMachineComponent),
    KY_COMPONENT_TYPE("heartpickup", KyHeartPickupComponent),
    KY_COMPONENT_TYPE("intelpickup", KyIntelPickupComponent),
    KY_COMPONENT_TYPE("itemcarrier", KyItemCarrierComponent),
    KY_COMPONENT_TYPE("juicegenerator", KyJuiceGeneratorComponent),
    KY_COMPONENT_TYPE("juiceorb", KyJuiceOrbComponent),
    KY_COMPONENT_TYPE("juicepickupitem", KyJuicePickupItemComponent),
    KY_COMPONENT_TYPE("lostitem", KyLostItemComponent),
    KY_COMPONENT_TYPE("missionboostpickupitem", KyMissionBoostPickupItemComponent),
    KY_COMPONENT_TYPE("mothershipcoinpickup", KyMothershipCoinPickupItemComponent),
    KY_COMPONENT_TYPE("pickupitem", KyPickupItemComponent),
    KY_COMPONENT_TYPE("powerupcontainer", KyPowerupContainerComponent),
    KY_COMPONENT_TYPE("powerupdispenser", KyPowerupDispenserComponent),
    KY_COMPONENT_TYPE("powerupitem", KyPowerupItemComponent),
    KY_COMPONENT_TYPE("rewarddispenser", KyRewardDispenserComponent),
    KY_COMPONENT_TYPE("specialitem", KySpecialItemPickupComponent),
    KY_COMPONENT_TYPE("vacuumtarget", KyVacuumTargetComponent),

    // Mothership boss
    KY_COMPONENT_TYPE("bossmothershipensfiststatemachine", KyBossMothershipEnSFistStateMachineComponent),
    KY_COMPONENT_TYPE("bossmothershipfiststogetherfiststatemachine",
                      KyBossMothershipFistsTogetherFistStateMachineComponent),
    KY_COMPONENT_TYPE("bossmothershipgrabarmstatemachine", KyBossMothershipGrabArmStateMachineComponent),
    KY_COMPONENT_TYPE("bossmothershipmainstatemachine", KyBossMothershipMainStateMachineComponent),
    KY_COMPONENT_TYPE("bossmothershipmbeamarmstatemachine", KyBossMothershipMBeamArmStateMachineComponent),
    KY_COMPONENT_TYPE("bossmothershipprobelauncherstatemachine", KyBossMothershipProbeLauncherStateMachineComponent),
    KY_COMPONENT_TYPE("bossmothershipthrowhandsfiststatemachine",
                      KyBossMothershipThrowHandsFistStateMachineComponent),
    KY_COMPONENT_TYPE("mothershipbosstractorbeamstatemachine", KyMothershipBossTractorBeamStateMachineComponent),
    KY_COMPONENT_TYPE("mothershipmainai", KyBossMothershipMainAiComponent),
    KY_COMPONENT_TYPE("mothershipprobeai", KyMothershipProbeAiComponent),
    KY_COMPONENT_TYPE("mothershipprobestatemachine", KyMothershipProbeStateMachineComponent),
    KY_COMPONENT_TYPE("multipiecearm", KyMultiPieceArmComponent),
    KY_COMPONENT_TYPE("risingboulderstatemachine", KyRisingBoulderStateMachineComponent),
    KY_COMPONENT_TYPE("tractorbeam", KyTractorBeamComponent),

    // Other bosses
    KY_COMPONENT_TYPE("bosscommon", KyBossCommonComponent),
    KY_COMPONENT_TYPE("bustletronai", KyBustletronAiComponent),
    KY_COMPONENT_TYPE("bustletronstatemachine", KyBustletronStateMachineComponent),
    KY_COMPONENT_TYPE("bustletronwheel", KyBustletronWheelComponent),
    KY_COMPONENT_TYPE("installballai", KyInstallBallAiComponent),
    KY_COMPONENT_TYPE("installballaitunablevars", KyInstallBallAiTunablesComponent),
    KY_COMPONENT_TYPE("installballstatemachine", KyInstallBallStateMachineComponent),
    KY_COMPONENT_TYPE("juicemanai", KyJuicemanAiComponent),
    KY_COMPONENT_TYPE("juicemanstatemachine", KyJuicemanStateMachineComponent),
    KY_COMPONENT_TYPE("megabotstatemachine", KyMegabotStateMachineComponent),
    KY_COMPONENT_TYPE("waspai", KyWaspAiComponent),
    KY_COMPONENT_TYPE("waspstatemachine", KyWaspStateMachineComponent),
};

#undef KY_COMPONENT_TYPE
} // namespace

namespace
{
// The vehicle messages find a character's vehicle through the ride links of
// the character components.
bool ResolveCharacterMount(const KyEntityHandle& character, KyEntityHandle& mount)
{
    // The output is written in either case, so a character without a mount leaves a null handle in
    // it, replacing what the caller had there. The return value says whether the handle can be
    // used.
    mount = KyCharacterUtils::GetMount(character);
    return !mount.IsNull();
}
}  // namespace

// The full setup: the mount lookup, the create functions and the clone functions. It relies on
// RegisterCreateFunctions for the middle part, so the two entry points cannot drift apart in which
// types they can create. Code that only needs to build components by name can call that function
// instead of this one.
void KyGameComponentUtils::RegisterComponentTypes()
{
    // The message class belongs to the engine's entity code, while the ride links are kept by the
    // game's character components. Passing a function in lets the messages reach a mount without
    // the engine code including game headers. The resolver is a plain function without data of its
    // own, so it has no lifetime to look after and setting it again with the same function changes
    // nothing.
    KyVehicleMessage::SetMountResolver(&ResolveCharacterMount);
    // Also adds the ignored editor tags, so they need no call of their own here.
    RegisterCreateFunctions();
    // A second pass over the same rows, under the same names. Each type that got a create function
    // above thus gets its clone function too, and a row added to the table is picked up by both
    // loops without further work.
    for (const KyGameComponentType& type : kComponentTypes)
        KyComponentFactory::RegisterCloneFunction(type.m_typeName, type.m_clone);
}

// The part of the setup that is enough to make components from their XML names. It leaves the
// clone functions and the vehicle mount resolver untouched, so code that copies components or
// sends vehicle messages to mounted characters needs RegisterComponentTypes instead.
void KyGameComponentUtils::RegisterCreateFunctions()
{
    // The name is the only thing that tells the types apart at registration, so a new row needs a
    // name that is not yet in the table. The order of the rows decides only the order of these
    // calls and the index used by GetComponentTypeName.
    for (const KyGameComponentType& type : kComponentTypes)
        KyComponentFactory::RegisterCreateFunction(type.m_typeName, type.m_create);
    // Editor-only elements of entity XML.
    KyComponentFactory::AddIgnoredTag("editorguide");
    // Neither of the two tags has a row in kComponentTypes. They have no create or clone function
    // from here, are not included in GetComponentTypeCount and are not returned by
    // GetComponentTypeName. A further element that should be skipped rather than built belongs
    // here and not in the table.
    KyComponentFactory::AddIgnoredTag("editorgraphic");
}

// Closes the factory as a whole instead of taking the rows back one by one, so it does not matter
// here which of the two registration functions was used before. The table itself is constant and
// is not affected: the count and the names can still be asked for afterwards.
void KyGameComponentUtils::UnregisterComponentTypes() { KyComponentFactory::Shutdown(); }

// Worked out by the compiler from the size of the array, so it follows the table when rows are
// added or removed and there is no number to keep up to date. This works because kComponentTypes
// is a true array in this scope; the same expression on a pointer to the first row would give a
// wrong count. It counts table rows, not what the factory currently holds.
size_t KyGameComponentUtils::GetComponentTypeCount() { return sizeof(kComponentTypes) / sizeof(kComponentTypes[0]); }

// Together with GetComponentTypeCount this lets a caller list the type names, with index running
// from 0 to the count minus 1. Index 0 gives "collision" and index 1 gives "enemyspawn". The order
// is that of the table, which is grouped rather than sorted, and an index shifts when a row is
// inserted before it. Code that has to remember a type should therefore keep the name and not the
// index.
const char* KyGameComponentUtils::GetComponentTypeName(size_t index)
{
    // The test keeps the read inside the array: an index equal to the count is already one past
    // the last row and gives null. Because size_t is unsigned, a negative number passed in turns
    // into a very large one and is caught by the same test. Callers have to be ready for null
    // before using the result as text.
    return index < GetComponentTypeCount() ? kComponentTypes[index].m_typeName : nullptr;
}
