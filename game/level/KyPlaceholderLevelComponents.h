#pragma once

#include <cstdint>

#include "engine/entity/KyPlaceholderComponent.h"
#include "game/level/KyGraphicComponent.h"
#include "game/level/KyLevelChunkComponent.h"

// Placeholders (see KyPlaceholderComponent.h) for the components of level creation and of the gameplay
// and level components, under their class and XML type names; game/KyGameComponentUtils.cpp registers
// them.

KY_PLACEHOLDER_COMPONENT(KyBreakableShieldComponent, KyPlaceholderComponent, "breakableshield", 0);
KY_PLACEHOLDER_COMPONENT(KyCameraTargetComponent, KyPlaceholderComponent, "cameratarget", 0);
KY_PLACEHOLDER_COMPONENT(KyColorTintComponent, KyPlaceholderComponent, "colortint", 0);
KY_PLACEHOLDER_COMPONENT(KyContinuePlatformComponent, KyPlaceholderComponent, "continueplatform", 0);
KY_PLACEHOLDER_COMPONENT(KyDecalReceiverComponent, KyPlaceholderComponent, "decalreceiver", 0);
KY_PLACEHOLDER_COMPONENT(KyGorePieceComponent, KyPlaceholderComponent, "gorepiece", 0);
KY_PLACEHOLDER_COMPONENT(KyGraphicAdjustmentComponent, KyPlaceholderComponent, "graphicadjustment", 0);
KY_PLACEHOLDER_COMPONENT(KyGraphicAnimatorComponent, KyPlaceholderComponent, "graphicanimator", 0);
KY_PLACEHOLDER_COMPONENT(KyHazardPressureShooterComponent, KyPlaceholderComponent, "hazardpressureshooter", 0);
KY_PLACEHOLDER_COMPONENT(KyHazardShooterComponent, KyPlaceholderComponent, "hazardshooter", 0);
KY_PLACEHOLDER_COMPONENT(KyHazardSpinnerComponent, KyPlaceholderComponent, "hazardspinner", 0);
KY_PLACEHOLDER_COMPONENT(KyLevelColorTintComponent, KyPlaceholderComponent, "levelcolortint", 0);
KY_PLACEHOLDER_COMPONENT(KyMultiplayerTuningComponent, KyPlaceholderComponent, "multiplayertuning", 0);
KY_PLACEHOLDER_COMPONENT(KyPushVectorComponent, KyPlaceholderComponent, "pushvector", 0);
KY_PLACEHOLDER_COMPONENT(KySeparateDamageReceiverComponent, KyPlaceholderComponent, "separatedamagereceiver", 0);
KY_PLACEHOLDER_COMPONENT(KySilhouetteComponent, KyPlaceholderComponent, "silhouette", 0);
KY_PLACEHOLDER_COMPONENT(KyStoryStateMachineComponent, KyPlaceholderComponent, "storystatemachine", 0);
KY_PLACEHOLDER_COMPONENT(KyTurbineTargetComponent, KyPlaceholderComponent, "turbinetarget", 0);
KY_PLACEHOLDER_COMPONENT(KyTurbineZoneComponent, KyPlaceholderComponent, "turbinezone", 0);
KY_PLACEHOLDER_COMPONENT(KyVehicleComponent, KyPlaceholderComponent, "vehicle", 0);
