#include "game/actors/KyPlaceholderBossComponents.h"

KY_DEFINE_TYPE_RECORD(KyBaseBossMothershipAppendageStateMachineComponent, KyComponentBase::GetStaticType())

KY_DEFINE_PLACEHOLDER_COMPONENT(KyBossMothershipEnSFistStateMachineComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyBossMothershipFistsTogetherFistStateMachineComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyBossMothershipGrabArmStateMachineComponent,
                                KyBaseBossMothershipAppendageStateMachineComponent)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyBossMothershipMBeamArmStateMachineComponent,
                                KyBaseBossMothershipAppendageStateMachineComponent)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyBossMothershipProbeLauncherStateMachineComponent,
                                KyBaseBossMothershipAppendageStateMachineComponent)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyBossMothershipThrowHandsFistStateMachineComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyMothershipProbeAiComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyMothershipProbeStateMachineComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyMultiPieceArmComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyRisingBoulderStateMachineComponent, KyComponentBase)
